// The shared data file: record table, restore and save, the gfortran oracle, fatal paths.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "files/datafile.h"
#include "files/symrec.h"
#include "frame/fatal.h"
#include "recio/recio.h"
#include "state/blocks.h"
#include "support/records.h"
#include "support/scratch.h"

namespace {

namespace fs = std::filesystem;
using namespace tarvex;
using tarvex::testing::ScratchDir;
using tarvex::testing::slurp;
using tarvex::testing::spit;

// ---- every block of the state ----
struct BlockRef {
  // The name is the block's own identifier as text; p and n give its raw storage in bytes, which
  // lets the helpers clear, fill and compare blocks without knowing their types.
  const char* name;
  void* p;
  std::size_t n;
};
#define B(x) BlockRef { #x, static_cast<void*>(&x), sizeof(x) }
// The order of this list carries meaning: the position selects the byte pattern, and the saved
// images are the blocks laid end to end in this order. Writer and reader of an image must
// therefore walk the same list.
const std::vector<BlockRef>& all_blocks() {
  static const std::vector<BlockRef> v = {
      B(MOLDIMS), B(JOBDIMS), B(ELECTRONS), B(HAMTYPE), B(SCFWORDS), B(STATEKW), B(GEOFLAG),
      B(CMPOPT), B(LEWIS), B(GENKW), B(INTMODE), B(PLOTCTL), B(idoabe), B(ATOMS), B(ATOMFLAGS),
      B(ORIENT), B(ATPROPS), B(ATLABELS), B(BONDTAB), B(ATPRMAT), B(FRMCHG), B(PTCHG), B(ATKINDS),
      B(ELEMENTS), B(DIGITS), B(PAIRROT), B(ATFUNCS), B(ATOMORBS), B(ANGTAB), B(BASPRIM),
      B(BASNAMES), B(ATSHELLS), B(CSHELLS), B(DFCONST), B(FNORM), B(TMTAB), B(DCNTAB), B(ECPDATA),
      B(ECPPRIM), B(GUESSDIM), B(SHELLS), B(FABCOEF), B(OCCVEC), B(GVBCOEF), B(GVBPAIRS),
      B(ORBENER), B(ENERGIES), B(SEVAL), B(HFSNAP), B(FILETAB), B(KEYREG), B(NEXTCMD),
      B(STRIPGEOM), B(STRIPDIR), B(NXNLDIR), B(CUTOFFS), B(ZVARTAB), B(ZMATCNT), B(ZMATTAB),
      B(ZMATDEF), B(ZVARNAM), B(SYMFLAGS), B(SYMOPS), B(OPAXES), B(SYMTYPES), B(nbfsym),
      B(isymso), B(isymmo), B(symref), B(lcomp), B(multab), B(ATPRSYM), B(SUBGROUPS), B(CUBAXES),
      B(ABELSUB), B(SHELLROT), B(ROTSYM), B(RWRSETS), B(JKLIST), B(ATEICTL), B(STRIPPOS),
      B(INTSTAT), B(BOYSTAB), B(IOUNIT), B(RUNCTL), B(JOBOPTS), B(CPUTOT), B(CARRY14), B(CARRY46),
      B(CARRY47), B(CARRY62), B(CARRY99), B(CARRY114), B(CARRY122), B(CARRY123), B(CARRY135),
      B(CARRY9), B(CARRY10), B(CARRY15), B(CARRY22), B(CARRY25), B(CARRY27), B(CARRY28),
      B(CARRY29), B(CARRY30), B(CARRY31), B(CARRY32), B(CARRY33), B(CARRY34), B(CARRY42),
      B(CARRY43), B(CARRY44), B(CARRY50), B(CARRY56), B(CARRY58), B(CARRY64), B(CARRY69),
      B(CARRY70), B(CARRY71), B(CARRY72), B(CARRY73), B(CARRY74), B(CARRY75), B(CARRY76),
      B(CARRY78), B(CARRY79), B(CARRY80), B(CARRY87), B(CARRY90), B(CARRY91), B(CARRY92),
      B(CARRY93), B(CARRY95), B(CARRY100), B(CARRY106), B(CARRY107), B(CARRY108), B(CARRY109),
      B(CARRY110), B(CARRY111), B(CARRY112), B(CARRY115), B(CARRY116), B(CARRY117), B(CARRY118),
      B(CARRY119), B(CARRY121), B(CARRY124), B(CARRY125), B(CARRY126), B(CARRY127), B(CARRY130),
      B(CARRY133), B(CARRY136), B(CARRY138), B(CARRY141), B(CARRY145), B(CARRY146), B(CARRY148),
      B(CARRY149), B(CARRY152), B(CARRY153), B(CARRY155), B(CARRY156), B(CARRY160), B(CARRY163),
      B(CARRY178), B(CARRY183), B(CARRY185), B(CARRY186), B(CARRY187), B(CARRY191), B(CARRY192),
      B(CARRY193), B(CARRY194), B(CARRY195), B(CARRY196), B(CARRY197), B(CARRY198), B(CARRY199),
      B(CARRY200), B(CARRY201), B(CARRY202), B(CARRY203), B(CARRY204), B(CARRY205), B(CARRY206),
      B(CARRY207), B(CARRY208),
  };
  return v;
}
#undef B

// Clears the unit numbers and run controls along with everything else in the list, so child_frame
// has to run after it, not before.
void zero_blocks() {
  for (const BlockRef& b : all_blocks()) std::memset(b.p, 0, b.n);
}

// A distinct byte pattern over every block.
unsigned char pattern_byte(std::size_t block, std::size_t i) {
  // The byte depends only on the block's position and the offset within it, so a repeated call
  // gives the same value. Mixing both in makes data restored to a wrong block or offset very
  // likely to differ.
  std::uint64_t h = (block + 1) * 0x9E3779B97F4A7C15ull ^ (i * 0xC2B2AE3D27D4EB4Full);
  h ^= h >> 29;
  return static_cast<unsigned char>(h * 0xBF58476D1CE4E5B9ull >> 56);
}
void pattern_blocks() {
  // The counts natom, nfb and isymm receive pattern bytes too. A caller must set them to real
  // values before anything expands the record table.
  const auto& v = all_blocks();
  for (std::size_t b = 0; b < v.size(); ++b) {
    auto* p = static_cast<unsigned char*>(v[b].p);
    for (std::size_t i = 0; i < v[b].n; ++i) p[i] = pattern_byte(b, i);
  }
}

// ---- the layout as the file format gives it (independent of the code's table) ----
struct LItem {
  char t;            // I, R or T
  std::size_t tlen;  // T: characters per element
  // Number of elements, not bytes: for type T the size in bytes is n times tlen.
  long n;
};
struct LRow {
  std::string id, kind;
  std::vector<LItem> items;  // plain rows; group rows hold one item of their element type
};

// Bytes of one element: 4 for I, 8 for R, and the character length for T.
std::size_t elem_size(const LItem& it) { return it.t == 'I' ? 4 : it.t == 'R' ? 8 : it.tlen; }

std::vector<LRow> load_layout() {
  // Each line holds a record id, a kind and a comma-separated item list without blanks. If the
  // file cannot be opened the result is empty, and the comparisons of record counts then fail.
  std::ifstream in(std::string(TARVEX_TEST_DATA) + "/state/layout.txt");
  std::vector<LRow> rows;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    LRow r;
    std::string items;
    ls >> r.id >> r.kind >> items;
    std::stringstream is(items);
    std::string tok;
    while (std::getline(is, tok, ',')) {
      LItem it{tok[0], 0, 1};
      std::size_t pos = 1;
      if (it.t == 'T') it.tlen = std::stoul(tok.substr(1), &pos), ++pos;
      // A token such as T16[3] means three elements of 16 characters. Without a bracket the item
      // is a single element, as set when it was created.
      const auto lb = tok.find('[');
      if (lb != std::string::npos) it.n = std::stol(tok.substr(lb + 1));
      r.items.push_back(it);
    }
    rows.push_back(r);
  }
  return rows;
}

// One segment of a physical record: count elements of item k of record r, numbered from e0+1.
struct Seg {
  // The fields r, k and e0 locate the segment in the value formulas ival, rval and tval, so each
  // element has an expected value that follows from its place in the format alone.
  LItem it;
  long count, r, k, e0;
};
struct Rec {
  std::string id;
  std::vector<Seg> segs;
  std::size_t bytes() const {
    std::size_t n = 0;
    for (const Seg& s : segs) n += s.count * elem_size(s.it);
    return n;
  }
};

// Symmetry records get keys above 300, so S13 becomes 313 while record 60 stays 60. Both kinds can
// then share the same value formulas.
long rkey(const std::string& id) { return id[0] == 'S' ? 300 + std::stol(id.substr(1)) : std::stol(id); }

// Turns the layout rows into the physical records of a file with these counts, in file order. The
// flags fixed and sym choose which part is produced; the order and number must agree with the list
// from ours(), since the two are compared index by index.
std::vector<Rec> physical(long natom, long nfb, bool fixed, bool sym) {
  // The layout is parsed on the first call and kept for the rest of the process.
  static const std::vector<LRow> layout = load_layout();
  std::vector<Rec> out;
  std::string last;
  int pairs = 0;
  for (const LRow& row : layout) {
    const bool is_sym = row.id[0] == 'S';
    if ((is_sym && !sym) || (!is_sym && !fixed)) continue;
    const long r = rkey(row.id);
    // Pair groups are numbered within one record id, so the counter restarts when the id changes.
    if (row.id != last) pairs = 0, last = row.id;
    const LItem& it = row.items[0];
    if (row.kind == "plain") {
      Rec rec{row.id, {}};
      for (std::size_t k = 0; k < row.items.size(); ++k)
        rec.segs.push_back({row.items[k], row.items[k].n, r, long(k + 1), 0});
      out.push_back(rec);
    } else if (row.kind == "nvec") {
      // A vector over the functions is one record of nfb elements, and no record at all when nfb
      // is zero.
      if (nfb > 0) out.push_back({row.id, {{it, nfb, r, 1, 0}}});
    } else if (row.kind == "peratom") {
      // One record per atom with the full 150 slots, whatever number is in use. Atom 2 starts
      // after element 150, so its third element is number 153.
      for (long a = 1; a <= natom; ++a) out.push_back({row.id, {{it, 150, r, 1, (a - 1) * 150}}});
    } else if (row.kind == "cols36") {
      // 36 records of natom elements each. The columns are 200 apart in storage, so column 36
      // begins after element 7000 however few atoms there are.
      if (natom > 0)
        for (long k = 1; k <= 36; ++k) out.push_back({row.id, {{it, natom, r, 1, (k - 1) * 200}}});
    } else if (row.kind == "pair") {
      // The pair groups of a record take item numbers 101, 102 and so on, which keeps their values
      // apart from those of the plain items. Each group is written as natom columns of natom
      // elements.
      ++pairs;
      for (long j = 1; j <= natom; ++j)
        out.push_back({row.id, {{it, natom, r, 100 + pairs, (j - 1) * 200}}});
    }
  }
  return out;
}

// Values of the oracle files; the counts natom, nfb and isymm stand at their words.
struct Counts {
  std::int32_t natom, nfb, isymm;
};
std::int32_t ival(long r, long k, long e, const Counts& c) {
  if (r == 1) return 0;  // the log unit
  if (r == 2) return 6;  // the output unit and its copy
  // The three counts must hold real values because restoring uses them to decide which group
  // records follow.
  if (k == 1 && e == 1) {
    if (r == 3) return c.natom;
    if (r == 4) return c.nfb;
    if (r == 164) return c.isymm;
  }
  // For record 3, item 5, element 1 this gives 300009 + 5045 + 1 = 305055. The arithmetic is
  // 64-bit, and the remainder keeps the result within a 4-byte integer.
  return static_cast<std::int32_t>((r * 100003LL + k * 1009LL + e) % 1000000007LL);
}
double rval(long r, long k, long e) {
  // The grouping of the sum matters: the generated Fortran adds the terms in the same order, and
  // the results are compared for exact equality.
  return (double(r) + double(k) * 0.01) + double(e) * 1.0e-7;
}
// Here e counts characters, not elements. Record 165, item 1, character 1 gives 167 mod 26 = 11,
// the letter L.
char tval(long r, long k, long e) { return static_cast<char>('A' + (r + k + e) % 26); }

// Builds the payload of one record in the machine's own byte order, with the segments joined
// without padding and without the length markers that frame() adds.
std::string expected_bytes(const Rec& rec, const Counts& c) {
  std::string out;
  for (const Seg& s : rec.segs) {
    if (s.it.t == 'I') {
      for (long i = 1; i <= s.count; ++i) {
        const std::int32_t v = ival(s.r, s.k, s.e0 + i, c);
        out.append(reinterpret_cast<const char*>(&v), 4);
      }
    } else if (s.it.t == 'R') {
      for (long i = 1; i <= s.count; ++i) {
        const double v = rval(s.r, s.k, s.e0 + i);
        out.append(reinterpret_cast<const char*>(&v), 8);
      }
    } else {
      for (long i = 1; i <= s.count * long(s.it.tlen); ++i) out.push_back(tval(s.r, s.k, s.e0 + i));
    }
  }
  return out;
}

std::string frame(const std::vector<std::string>& payloads) {
  std::string f;
  for (const std::string& p : payloads) {
    // Each record is enclosed by its length as a 4-byte integer before and after the data, the
    // form gfortran uses for sequential unformatted files. A payload of 12 bytes therefore takes
    // 20 bytes.
    const std::uint32_t n = static_cast<std::uint32_t>(p.size());
    f.append(reinterpret_cast<const char*>(&n), 4);
    f += p;
    f.append(reinterpret_cast<const char*>(&n), 4);
  }
  return f;
}
using tarvex::testing::unframe;

// The code's own physical records, in file order, for the counts now in the blocks.
std::vector<datafile::Physical> ours(bool sym) {
  // The expansion depends on natom and nfb as they stand in the blocks, so these must be set or
  // restored before the call.
  std::vector<datafile::Physical> v;
  for (const auto& row : datafile::fixed_rows())
    for (auto& p : datafile::expand(row, false)) v.push_back(p);
  if (sym)
    for (const auto& row : datafile::symmetry_rows())
      for (auto& p : datafile::expand(row, false)) v.push_back(p);
  return v;
}
std::string gather(const datafile::Physical& p) {
  std::string s;
  for (const auto& sp : p.spans) s.append(static_cast<const char*>(sp.p), sp.bytes);
  return s;
}
void scatter(const datafile::Physical& p, const std::string& bytes) {
  // Inverse of gather(): the bytes are dealt out over the spans in order. The string must hold at
  // least as many bytes as the spans together.
  std::size_t off = 0;
  for (const auto& sp : p.spans) {
    std::memcpy(sp.p, bytes.data() + off, sp.bytes);
    off += sp.bytes;
  }
}

// Blocks hold the oracle values for these counts (scattered through the code's table).
void fill_oracle(const Counts& c) {
  zero_blocks();
  // The counts go in first because ours() sizes the group records from them. The scatter later
  // writes the same values again as part of records 3, 4 and 164.
  MOLDIMS.natom = c.natom;
  JOBDIMS.nfb = c.nfb;
  SYMFLAGS.isymm = c.isymm;
  const auto mine = ours(c.isymm > 0);
  const auto want = physical(c.natom, c.nfb, true, c.isymm > 0);
  // Records are paired by index, so a different number would put values into the wrong items.
  // Aborting makes the child's expected exit code fail.
  if (mine.size() != want.size()) std::abort();
  for (std::size_t i = 0; i < mine.size(); ++i) scatter(mine[i], expected_bytes(want[i], c));
}

// In a child process: output unit 6 on "out", as a run has it.
void child_frame() {
  recio::OpenSpec s;
  s.file = "out";
  // Appending keeps what an earlier child of the same test wrote to the file.
  s.position = "append";
  recio::open(6, s);
  IOUNIT.iout = 6;
  RUNCTL.ilog = 0;
}

// The record transfer in a fresh state; checks every physical record against the oracle values.
[[noreturn]] void read_and_check(const Counts& c) {
  zero_blocks();
  child_frame();
  datafile::restore_records();
  // The code's side is expanded with the counts just restored and the expected side with those of
  // the case. A wrongly restored count therefore tends to show up as a different number of
  // records.
  const auto mine = ours(c.isymm > 0);
  const auto want = physical(c.natom, c.nfb, true, c.isymm > 0);
  int bad = 0;
  if (mine.size() != want.size()) bad = 1;
  for (std::size_t i = 0; !bad && i < mine.size(); ++i)
    if (gather(mine[i]) != expected_bytes(want[i], c)) {
      std::fprintf(stderr, "mismatch in %s\n", mine[i].label.c_str());
      bad = 2;
    }
  // The exit code is the verdict seen by the parent: 0 for a match, 1 for a different number of
  // records, 2 for different contents. The comparison stops at the first record that differs.
  std::exit(bad);
}

// Generates a program that computes the expected values by itself and either writes them or
// compares them with a file. Since the values come from the formulas and the layout file, the
// compiled program checks the record format independently of the C++ table.
std::string fortran_program(const std::vector<Rec>& recs, const Counts& c, bool write) {
  std::ostringstream f;
  // The wrapper types allow arrays of vectors with different lengths. A segment uses the slot
  // numbered by its position in the record, so these 12 slots limit a record to 12 segments.
  f << "program oracle\n  implicit none\n"
       "  type iv\n    integer(4), allocatable :: v(:)\n  end type\n"
       "  type rv\n    real(8), allocatable :: v(:)\n  end type\n"
       "  type tv\n    character(len=1), allocatable :: v(:)\n  end type\n"
       "  type(iv) :: ia(12)\n  type(rv) :: ra(12)\n  type(tv) :: ta(12)\n"
       "  integer :: nbad, ios\n  nbad = 0\n";
  f << "  open(50, file='fort.50', form='unformatted', status='"
    << (write ? "replace" : "old") << "')\n";
  for (const Rec& rec : recs) {
    std::ostringstream list;
    for (std::size_t j = 0; j < rec.segs.size(); ++j) {
      const Seg& s = rec.segs[j];
      // Text is passed as single characters, so an item of 3 elements with 16 characters becomes a
      // vector of 48.
      const long n = s.it.t == 'T' ? s.count * long(s.it.tlen) : s.count;
      const char* slot = s.it.t == 'I' ? "ia" : s.it.t == 'R' ? "ra" : "ta";
      const char* fill = s.it.t == 'I' ? "fi" : s.it.t == 'R' ? "fr" : "ft";
      f << "  call " << fill << "(" << slot << "(" << j + 1 << "), " << n << ", " << s.r << ", "
        << s.k << ", " << s.e0 << ")\n";
      list << (j ? ", " : "") << slot << "(" << j + 1 << ")%v";
    }
    if (write) {
      f << "  write(50) " << list.str() << "\n";
    } else {
      // Read into copies, then compare with the filled values.
      f << "  block\n";
      for (std::size_t j = 0; j < rec.segs.size(); ++j) {
        const char t = rec.segs[j].it.t;
        f << "    " << (t == 'I' ? "integer(4)" : t == 'R' ? "real(8)" : "character(len=1)")
          << ", allocatable :: x" << j + 1 << "(:)\n";
      }
      // The copies are assigned from the filled vectors first, which allocates them with the right
      // length. The read needs allocated targets to know how many elements to take from the
      // record.
      for (std::size_t j = 0; j < rec.segs.size(); ++j) {
        const char t = rec.segs[j].it.t;
        const char* slot = t == 'I' ? "ia" : t == 'R' ? "ra" : "ta";
        f << "    x" << j + 1 << " = " << slot << "(" << j + 1 << ")%v\n";
      }
      // Using iostat lets the program count a failed read and go on, so one run reports the
      // problems of several records.
      f << "    read(50, iostat=ios) ";
      for (std::size_t j = 0; j < rec.segs.size(); ++j) f << (j ? ", " : "") << "x" << j + 1;
      f << "\n    if (ios /= 0) then\n      nbad = nbad + 1\n      print *, 'READ ', '" << rec.id
        << "'\n    end if\n";
      for (std::size_t j = 0; j < rec.segs.size(); ++j) {
        const char t = rec.segs[j].it.t;
        const char* slot = t == 'I' ? "ia" : t == 'R' ? "ra" : "ta";
        f << "    if (any(x" << j + 1 << " /= " << slot << "(" << j + 1 << ")%v)) then\n"
          << "      nbad = nbad + 1\n      print *, 'DIFF ', '" << rec.id << "'\n    end if\n";
      }
      f << "  end block\n";
    }
  }
  if (!write)
    f << "  read(50, iostat=ios) ios\n  if (ios == 0) then\n    nbad = nbad + 1\n"
         "    print *, 'EXTRA'\n  end if\n";
  // The total goes out as text and the program still ends normally when it is not zero, so a
  // caller must look for the line NBAD 0.
  f << "  close(50)\n  print '(A,I0)', 'NBAD ', nbad\n";
  f << "contains\n";
  // Mirrors ival() in 64-bit arithmetic, with the case's counts written into the source as
  // constants. A change to either formula must be made in both.
  f << "  integer(4) function iv0(r, k, e)\n    integer :: r, k\n    integer(8) :: e\n"
       "    iv0 = int(mod(int(r, 8) * 100003_8 + int(k, 8) * 1009_8 + e, 1000000007_8), 4)\n"
       "    if (r == 1) iv0 = 0\n    if (r == 2) iv0 = 6\n"
       "    if (k == 1 .and. e == 1) then\n"
       "      if (r == 3) iv0 = "
    << c.natom << "\n      if (r == 4) iv0 = " << c.nfb << "\n      if (r == 164) iv0 = " << c.isymm
    << "\n    end if\n  end function\n";
  f << "  subroutine fi(x, n, r, k, e0)\n    type(iv) :: x\n    integer :: n, r, k, e0, i\n"
       "    if (allocated(x%v)) deallocate(x%v)\n    allocate(x%v(n))\n"
       "    do i = 1, n\n      x%v(i) = iv0(r, k, int(e0 + i, 8))\n    end do\n  end subroutine\n";
  f << "  subroutine fr(x, n, r, k, e0)\n    type(rv) :: x\n    integer :: n, r, k, e0, i\n"
       "    if (allocated(x%v)) deallocate(x%v)\n    allocate(x%v(n))\n"
       "    do i = 1, n\n      x%v(i) = (dble(r) + dble(k) * 0.01d0) + dble(e0 + i) * 1.0d-7\n"
       "    end do\n  end subroutine\n";
  f << "  subroutine ft(x, n, r, k, e0)\n    type(tv) :: x\n    integer :: n, r, k, e0, i\n"
       "    if (allocated(x%v)) deallocate(x%v)\n    allocate(x%v(n))\n"
       "    do i = 1, n\n      x%v(i) = achar(65 + mod(r + k + e0 + i, 26))\n    end do\n"
       "  end subroutine\n";
  f << "end program\n";
  return f.str();
}

// Compiles and runs a generated Fortran program in the working directory; returns its output.
bool run_fortran(const std::string& src, std::string& output) {
  spit("oracle.f90", src);
  // A compiler error and a failing run both return false. Their messages stay in gfortran.log and
  // oracle.out, from which the tests build their failure text.
  if (tarvex::testing::run_command("gfortran -O0 -o oracle oracle.f90 > gfortran.log 2>&1") != 0)
    return false;
  if (tarvex::testing::run_command("./oracle > oracle.out 2>&1") != 0) return false;
  output = slurp("oracle.out");
  return true;
}

std::string out_text() { return slurp("out"); }

// The file system refuses writes beyond n bytes of any file (this process only).
void limit_file_size(rlim_t n) {
  // By default the signal sent on exceeding the limit would kill the process. Ignored, it leaves
  // the write to fail with an error, which is the path under test.
  signal(SIGXFSZ, SIG_IGN);
  struct rlimit lim;
  lim.rlim_cur = n;
  // Lowering the hard limit cannot be undone by an ordinary process, so this belongs in a child
  // that is about to end.
  lim.rlim_max = n;
  setrlimit(RLIMIT_FSIZE, &lim);
}

// ---- the record table against the file format ----

// These tests change the blocks in this process: keep them as the other tests find them.
class DataFileTable : public ::testing::Test {
 protected:
  // The test framework builds a new fixture for each test, so saved_ starts empty and appending
  // yields exactly one image. TearDown walks the same list with the same offsets.
  void SetUp() override {
    for (const auto& b : all_blocks()) saved_.append(static_cast<const char*>(b.p), b.n);
  }
  void TearDown() override {
    std::size_t off = 0;
    for (const auto& b : all_blocks()) std::memcpy(b.p, saved_.data() + off, b.n), off += b.n;
  }
  std::string saved_;
};

TEST_F(DataFileTable, EveryPhysicalRecordHasTheFormatsSize) {
  // The cases cover an ordinary size, 200 atoms with 5000 functions, no atoms or functions, and
  // one of each. Only sizes are compared here, so the blocks may stay zero apart from the counts.
  for (const Counts c : {Counts{3, 20, 1}, Counts{200, 5000, 1}, Counts{0, 0, 1}, Counts{1, 1, 1}}) {
    zero_blocks();
    MOLDIMS.natom = c.natom;
    JOBDIMS.nfb = c.nfb;
    const auto mine = ours(true);
    const auto want = physical(c.natom, c.nfb, true, true);
    ASSERT_EQ(mine.size(), want.size()) << "natom " << c.natom << " nfb " << c.nfb;
    for (std::size_t i = 0; i < mine.size(); ++i)
      ASSERT_EQ(mine[i].bytes(), want[i].bytes())
          << mine[i].label << " (format record " << want[i].id << ")";
  }
}

TEST_F(DataFileTable, PhysicalRecordCounts) {
  zero_blocks();
  MOLDIMS.natom = 3;
  JOBDIMS.nfb = 20;
  // 183 records do not depend on the counts, nfb > 0 adds 14, each atom adds 10 per-atom records
  // and 7 matrix columns, and natom > 0 adds 36 columns: 183 + 14 + 30 + 36 + 21 = 284.
  EXPECT_EQ(datafile::count_fixed_records(), 284);
  MOLDIMS.natom = 0;
  JOBDIMS.nfb = 0;
  EXPECT_EQ(datafile::count_fixed_records(), 183);
  MOLDIMS.natom = 0;
  JOBDIMS.nfb = 7;
  EXPECT_EQ(datafile::count_fixed_records(), 183 + 14);
  MOLDIMS.natom = 2;
  JOBDIMS.nfb = 0;
  EXPECT_EQ(datafile::count_fixed_records(), 183 + 20 + 36 + 14);
  MOLDIMS.natom = -4;  // a negative count writes no group records
  JOBDIMS.nfb = -1;
  EXPECT_EQ(datafile::count_fixed_records(), 183);
}

TEST_F(DataFileTable, NoTwoItemsShareStorageAndLabelsNameTheRecords) {
  zero_blocks();
  // The large counts stretch the group items far enough that an overlap between neighbours would
  // show, which small counts could hide.
  MOLDIMS.natom = 200;
  JOBDIMS.nfb = 5000;
  std::vector<std::pair<const char*, const char*>> spans;
  for (const auto& p : ours(true))
    for (const auto& s : p.spans) {
      const char* b = static_cast<const char*>(s.p);
      spans.push_back({b, b + s.bytes});
    }
  std::sort(spans.begin(), spans.end());
  // Once the spans are sorted by start, comparing neighbours is enough to find an overlap. Equal
  // addresses are allowed, since one item may begin where the previous one ends.
  for (std::size_t i = 1; i < spans.size(); ++i)
    ASSERT_LE(spans[i - 1].second, spans[i].first) << "overlapping items in the record table";
  // With two atoms, groups expand to several records each, so the labels must include the atom or
  // column to stay distinct.
  MOLDIMS.natom = 2;
  JOBDIMS.nfb = 5;
  const auto v = ours(true);
  EXPECT_EQ(v.front().label, "record 1");
  std::set<std::string> labels;
  for (const auto& p : v) labels.insert(p.label);
  EXPECT_EQ(labels.size(), v.size());
  EXPECT_TRUE(labels.count("record 11 (atom 2)"));
  EXPECT_TRUE(labels.count("record 47 (column 36)"));
  EXPECT_TRUE(labels.count("column 2 of rdistsq after record 66"));
  EXPECT_TRUE(labels.count("column 1 of isubpr after record S13"));
}

// ---- restore and save ----

TEST(DataFile, RestoresFramedRecordsWithEveryGroup) {
  // The cases combine groups present and absent with symmetry on and off, including symmetry
  // records in a file without atoms. Each case has its own directory so that no file carries over.
  for (const Counts c : {Counts{2, 5, 0}, Counts{3, 20, 1}, Counts{0, 0, 0}, Counts{0, 0, 2}}) {
    ScratchDir dir("datafile");
    std::vector<std::string> payloads;
    for (const Rec& r : physical(c.natom, c.nfb, true, c.isymm > 0))
      payloads.push_back(expected_bytes(r, c));
    spit("fort.50", frame(payloads));
    EXPECT_EXIT(read_and_check(c), ::testing::ExitedWithCode(0), "")
        << "natom " << c.natom << " nfb " << c.nfb << " isymm " << c.isymm;
  }
}

// A failed condition is reported and remembered, but the checks continue, so one run names each
// field that is wrong. The macro needs a local variable bad.
#define CHECK(cond) \
  if (!(cond)) std::fprintf(stderr, "failed: %s\n", #cond), bad = 1

[[noreturn]] void check_named_fields(const Counts& c) {
  zero_blocks();
  child_frame();
  datafile::restore_records();
  int bad = 0;
  CHECK(MOLDIMS.natom == 2 && JOBDIMS.nfb == 5 && SYMFLAGS.isymm == 1);
  // Each line ties a named field to its record, item and element. Here igrad must come from record
  // 3, item 5, element 1; swapping two fields of the same type in the table would pass the size
  // tests but fail here.
  CHECK(MOLDIMS.igrad == ival(3, 5, 1, c));
  CHECK(JOBDIMS.ntrans == ival(37, 7, 1, c));
  CHECK(JOBOPTS.iprt(5) == ival(65, 3, 5, c));
  CHECK(JOBOPTS.opt(2) == rval(65, 1, 2));
  CHECK(ATOMS.coord(2, 1) == rval(60, 1, 2) && ATOMS.iatno(200) == ival(60, 4, 200, c));
  // Storage is by column with 150 rows, so (3,2) is element 150 + 3 = 153.
  CHECK(BASPRIM.exprm(3, 2) == rval(11, 1, 153));
  CHECK(BASPRIM.cfprm(150, 1) == rval(20, 1, 150));
  // With nfb = 5 only five values are on the file, so the sixth must still hold the zero from
  // before the restore.
  CHECK(ORBENER(5) == rval(45, 1, 5) && ORBENER(6) == 0.0);
  // Item 102 is the second pair group of record 66. Row 3 lies beyond the two atoms and must stay
  // untouched.
  CHECK(ATPRMAT.rdistsq(2, 1) == rval(66, 102, 2) && ATPRMAT.rdistsq(3, 1) == 0.0);
  CHECK(BONDTAB.ibond(1, 2) == ival(77, 101, 201, c));
  CHECK(CARRY47.w47_1(2, 36) == ival(47, 1, 35 * 200 + 2, c));
  CHECK(STATEKW.iguess == ival(66, 1, 1, c) && STATEKW.idft == ival(23, 2, 1, c) && STATEKW.locmode == ival(23, 1, 6, c));
  CHECK(STATEKW.ngvbin == ival(40, 4, 1, c));
  CHECK(CPUTOT.totsys == rval(67, 2, 1) && RUNCTL.mtrip == ival(103, 2, 1, c));
  CHECK(SYMTYPES.grpnam.c[0] == tval(165, 1, 1));
  CHECK(SYMOPS.iopmap(1, 2) == ival(305, 2, 201, c));
  CHECK(ATPRSYM.iopatpr(2, 1) == ival(307, 102, 2, c));
  CHECK(ABELSUB.chartab(120, 120) == rval(314, 1, 14400));
  CHECK(SUBGROUPS.isubpr(1, 2) == ival(313, 101, 201, c));
  // The last character of the twentieth line, reached by counting characters through the whole
  // item: 20 * 256.
  CHECK(FILETAB.headln(20).c[255] == tval(6, 3, 20 * 256));
  std::exit(bad);
}
#undef CHECK

TEST(DataFile, NamedFieldsLandWhereTheFormatPutsThem) {
  ScratchDir dir("datafile");
  const Counts c{2, 5, 1};
  std::vector<std::string> payloads;
  for (const Rec& r : physical(c.natom, c.nfb, true, true)) payloads.push_back(expected_bytes(r, c));
  spit("fort.50", frame(payloads));
  EXPECT_EXIT(check_named_fields(c), ::testing::ExitedWithCode(0), "");
}

TEST(DataFile, SaveThenRestoreInANewProcessIsBitForBit) {
  for (const Counts c : {Counts{3, 20, 1}, Counts{3, 20, 0}, Counts{0, 0, 0}, Counts{0, 0, 1}}) {
    ScratchDir dir("datafile");
    EXPECT_EXIT(
        {
          pattern_blocks();
          MOLDIMS.natom = c.natom;
          JOBDIMS.nfb = c.nfb;
          SYMFLAGS.isymm = c.isymm;
          child_frame();
          SAVEIT();
          // Keep the saved image of every block for the reader.
          std::string image;
          for (const auto& b : all_blocks()) image.append(static_cast<const char*>(b.p), b.n);
          spit("image", image);
          std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    // For 3 atoms, 20 functions and symmetry on, this expects 14 + 9 = 23 symmetry records and 183
    // + 14 + 30 + 36 + 21 = 284 others, 307 in total.
    const long nsym = c.isymm > 0 ? 14 + 3L * c.natom : 0;
    const long nfix = 183 + (c.nfb > 0 ? 14 : 0) + 10L * c.natom + (c.natom > 0 ? 36 : 0) + 7L * c.natom;
    EXPECT_EQ(static_cast<long>(unframe(slurp("fort.50")).size()), nfix + nsym);
    // The new file is built under this name, which must be gone after a successful save.
    EXPECT_FALSE(fs::exists("fort.50.saving"));
    EXPECT_EXIT(
        {
          zero_blocks();
          child_frame();
          datafile::restore_records();
          const std::string image = slurp("image");
          // Every word on the file comes back; every word that is not stays as it started.
          std::string want(image.size(), '\0');
          std::string got;
          for (const auto& b : all_blocks()) got.append(static_cast<const char*>(b.p), b.n);
          // Map each span into the image through its block.
          const auto& blocks = all_blocks();
          for (const auto& p : ours(c.isymm > 0))
            for (const auto& s : p.spans) {
              // The image has no addresses, so the span is located by finding the block that
              // contains it; o is the offset of that block within the image.
              const char* q = static_cast<const char*>(s.p);
              std::size_t o = 0;
              for (const auto& b : blocks) {
                const char* bp = static_cast<const char*>(b.p);
                if (q >= bp && q + s.bytes <= bp + b.n) {
                  // Only bytes that belong to a record are copied into the expected image. The
                  // rest stays zero, so the final comparison also catches a restore that writes
                  // outside the recorded items.
                  std::memcpy(&want[o + (q - bp)], &image[o + (q - bp)], s.bytes);
                  break;
                }
                o += b.n;
              }
            }
          std::exit(got == want ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
  }
}

TEST(DataFile, CountsOfZeroWriteNoGroupRecords) {
  ScratchDir dir("datafile");
  EXPECT_EXIT(
      {
        fill_oracle({0, 0, 0});
        child_frame();
        SAVEIT();
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  // Comparing the unframed records in order checks both their number and that the groups leave no
  // empty records behind.
  const auto recs = unframe(slurp("fort.50"));
  ASSERT_EQ(recs.size(), 183u);
  // With nfb = 0 the record after record 13's group is record 15.
  const auto want = physical(0, 0, true, false);
  for (std::size_t i = 0; i < recs.size(); ++i) ASSERT_EQ(recs[i], expected_bytes(want[i], {0, 0, 0}));
  EXPECT_EQ(want[10].id, "15");
}

// ---- gfortran oracle ----

TEST(DataFileOracle, GfortranWrittenFileIsRestored) {
  if (!tarvex::testing::have_program("gfortran")) GTEST_SKIP() << "gfortran not installed";
  for (const Counts c : {Counts{2, 5, 0}, Counts{2, 5, 1}, Counts{0, 0, 0}}) {
    ScratchDir dir("dforacle");
    std::string out;
    // The compiled program writes fort.50 in the scratch directory, and the child then restores it
    // from there.
    ASSERT_TRUE(run_fortran(fortran_program(physical(c.natom, c.nfb, true, c.isymm > 0), c, true), out))
        << slurp("gfortran.log") << slurp("oracle.out");
    EXPECT_EXIT(read_and_check(c), ::testing::ExitedWithCode(0), "")
        << "natom " << c.natom << " nfb " << c.nfb << " isymm " << c.isymm;
  }
}

TEST(DataFileOracle, GfortranReadsWhatSaveitWrites) {
  if (!tarvex::testing::have_program("gfortran")) GTEST_SKIP() << "gfortran not installed";
  for (const Counts c : {Counts{2, 5, 0}, Counts{2, 5, 1}}) {
    ScratchDir dir("dforacle");
    EXPECT_EXIT(
        {
          fill_oracle(c);
          child_frame();
          SAVEIT();
          std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    std::string out;
    ASSERT_TRUE(run_fortran(fortran_program(physical(c.natom, c.nfb, true, c.isymm > 0), c, false), out))
        << slurp("gfortran.log") << slurp("oracle.out");
    // The program's exit status says nothing about mismatches, so the printed total decides. Its
    // last read must also fail, or it counts an extra record.
    EXPECT_NE(out.find("NBAD 0"), std::string::npos) << out.substr(0, 2000);
  }
}

// ---- failures ----

TEST(DataFileFailure, EmptyOrMissingFileEndsTheRun) {
  // An empty file and a missing one must lead to the same message and exit code. Should READIT
  // return, the child would exit with 0 and the expectation would fail.
  for (bool make_empty : {true, false}) {
    ScratchDir dir("dffail");
    if (make_empty) spit("fort.50", "");
    EXPECT_EXIT(
        {
          child_frame();
          READIT();
          std::exit(0);
        },
        ::testing::ExitedWithCode(1), "");
    EXPECT_NE(out_text().find(" is empty; no data restored"), std::string::npos) << out_text();
    EXPECT_NE(out_text().find(" unit           50"), std::string::npos) << out_text();
  }
}

// Bytes of address space the process holds now (the measure RLIMIT_AS limits).
[[maybe_unused]] std::uint64_t address_space_in_use() {
  std::ifstream statm("/proc/self/statm");
  // The first number in this Linux file is the total mapped size in pages. If it cannot be read
  // the result is 0.
  std::uint64_t pages = 0;
  statm >> pages;
  return pages * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
}

// A damaged length marker at the head of the file: the read fails at the end of the file
// instead of reserving the 2 GB the marker names. The child may grow by 1 GB past what it holds
// when the limit is set (what the test process already maps, the pool's range and the BLAS
// threads' stacks among it, depends on the machine).
TEST(DataFileFailure, HugeLengthMarkerIsAnEmptyFileNotAHugeAllocation) {
  ScratchDir dir("dffail");
  std::string head(4, '\0');
  // The marker claims 2147483632 bytes while the file has only 68. Address-sanitizer builds skip
  // the memory limit because they reserve a very large address range themselves.
  const std::int32_t marker = 0x7ffffff0;
  std::memcpy(head.data(), &marker, 4);
  spit("fort.50", head + std::string(64, 'x'));
  EXPECT_EXIT(
      {
        child_frame();
#if !defined(__SANITIZE_ADDRESS__)
        struct rlimit lim;
        lim.rlim_cur = lim.rlim_max = address_space_in_use() + (rlim_t{1} << 30);
        setrlimit(RLIMIT_AS, &lim);
#endif
        READIT();
        std::exit(0);
      },
      ::testing::ExitedWithCode(1), "");
  EXPECT_NE(out_text().find(" is empty; no data restored"), std::string::npos) << out_text();
}

TEST(DataFileFailure, Fort50EnvironmentNameIsUsed) {
  ScratchDir dir("dffail");
  const Counts c{1, 2, 0};
  std::vector<std::string> payloads;
  for (const Rec& r : physical(c.natom, c.nfb, true, false)) payloads.push_back(expected_bytes(r, c));
  spit("job.dat", frame(payloads));
  // The variable is set inside the child, so it does not leak into later tests.
  EXPECT_EXIT(
      {
        setenv("FORT50", "job.dat", 1);
        read_and_check(c);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(
      {
        setenv("FORT50", "job.dat", 1);
        zero_blocks();
        child_frame();
        datafile::restore_records();
        SAVEIT();
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  // Restoring and saving without a change must reproduce the file byte for byte, under the name
  // taken from the environment.
  EXPECT_EQ(slurp("job.dat"), frame(payloads));
  EXPECT_FALSE(fs::exists("fort.50"));
}

// A file whose records carry the given counts, with record `cut` shortened by `drop` bytes.
std::string crafted(const Counts& c, const std::string& cut = "", std::size_t drop = 0) {
  std::vector<std::string> payloads;
  // The record sizes follow counts clamped to 200 and 5000, while the values written keep the raw
  // ones. A case with 250 atoms thus has a well-formed file whose record 3 says 250.
  const Counts layout{std::min<std::int32_t>(c.natom, 200), std::min<std::int32_t>(c.nfb, 5000),
                      c.isymm};
  for (const Rec& r : physical(layout.natom, layout.nfb, true, c.isymm > 0)) {
    std::string p = expected_bytes(r, c);
    // Setting drop to 0 after use shortens only the first physical record with this id, so for
    // record 11 it is the one of atom 1.
    if (r.id == cut && drop) p.resize(p.size() - drop), drop = 0;
    payloads.push_back(p);
  }
  return frame(payloads);
}

// READIT from zeroed blocks in a child, which must end the run; returns what it wrote.
std::string failed_read_output() {
  // Returning from READIT leads to exit code 0 and fails the expectation, so the output is useful
  // only when the run ended through the fatal path.
  EXPECT_EXIT(
      {
        zero_blocks();
        child_frame();
        READIT();
        std::exit(0);
      },
      ::testing::ExitedWithCode(1), "");
  return out_text();
}

TEST(DataFileFailure, CountsBeyondTheBlocksEndTheRunNamingTheRecord) {
  struct Case {
    Counts c;
    const char* want;
  };
  for (const Case& k : {Case{{250, 5, 0}, "record 3"}, Case{{2, 6000, 0}, "record 4"}}) {
    ScratchDir dir("dffail");
    spit("fort.50", crafted(k.c));
    const std::string out = failed_read_output();
    EXPECT_NE(out.find(k.want), std::string::npos) << out;
    EXPECT_NE(out.find("exceeds the limit"), std::string::npos) << out;
    EXPECT_NE(out.find("ERROR: fatal error"), std::string::npos) << out;
  }
}

TEST(DataFileFailure, ShortRecordsEndTheRunNamingTheRecord) {
  struct Case {
    const char* rec;
    std::size_t drop;
    const char* want;
  };
  // The blank after the number is part of the match: without it, "record 1" would also be found in
  // a message about record 11.
  for (const Case& k : {Case{"60", 8, "record 60 "}, Case{"11", 4, "record 11 (atom 1)"},
                        Case{"S14", 8, "record S14"}, Case{"1", 4, "record 1 "}}) {
    ScratchDir dir("dffail");
    spit("fort.50", crafted({2, 5, 1}, k.rec, k.drop));
    const std::string out = failed_read_output();
    EXPECT_NE(out.find(k.want), std::string::npos) << out;
    EXPECT_NE(out.find("shorter than its layout"), std::string::npos) << out;
  }
}

TEST(DataFileFailure, FileCutShortAndMissingSymmetryRecords) {
  for (const char* mode : {"cut", "nosym"}) {
    ScratchDir dir("dffail");
    auto recs = unframe(crafted({2, 5, 1}));
    // The first mode keeps 100 records, fewer than the 267 fixed ones for these counts. The other
    // keeps those in full but drops the symmetry records that isymm = 1 announces, so reading
    // fails at S1 instead.
    if (std::string(mode) == "cut") recs.resize(100);
    else recs.resize(physical(2, 5, true, false).size());
    spit("fort.50", frame(recs));
    const std::string out = failed_read_output();
    EXPECT_NE(out.find("End of file on unit"), std::string::npos) << out;
    EXPECT_NE(out.find(std::string(mode) == "cut" ? "readit" : "record S1 in subr symread"),
              std::string::npos)
        << out;
  }
}

TEST(DataFileFailure, FatalErrorInARunLeavesTheDataFileUnchanged) {
  ScratchDir dir("dffail");
  const std::string before = crafted({2, 5, 1});
  spit("fort.50", before);
  EXPECT_EXIT(
      {
        zero_blocks();
        child_frame();
        datafile::restore_records();
        JOBDIMS.nocc = 77;  // the run changes its state, then fails
        DIE("something went wrong");
      },
      ::testing::ExitedWithCode(1), "");
  // The changed nocc exists only in memory. Comparing the whole file shows that the fatal exit
  // does not save the state on its way out.
  EXPECT_EQ(slurp("fort.50"), before);
}

TEST(DataFileFailure, SaveThatFailsHalfWayKeepsTheOldFile) {
  ScratchDir dir("dffail");
  const std::string before = crafted({2, 5, 0});
  spit("fort.50", before);
  EXPECT_EXIT(
      {
        zero_blocks();
        child_frame();
        datafile::restore_records();
        JOBDIMS.nocc = 77;
        // The file system refuses writes beyond 200000 bytes of any file.
        limit_file_size(200000);
        SAVEIT();
        std::exit(0);
      },
      ::testing::ExitedWithCode(1), "");
  // The old file must survive whole and the partial new one must be removed, which holds only if
  // the save replaces the old file after the new one is complete.
  EXPECT_EQ(slurp("fort.50"), before);
  EXPECT_FALSE(fs::exists("fort.50.saving"));
  const std::string out = out_text();
  EXPECT_NE(out.find("saveit"), std::string::npos) << out;
}

// In a child: the data file restored from zeroed blocks, then saved.
[[noreturn]] void restore_then_save() {
  zero_blocks();
  child_frame();
  datafile::restore_records();
  SAVEIT();
  std::exit(0);
}

TEST(DataFileFailure, NewFileThatCannotBeCreatedKeepsTheOldFile) {
  ScratchDir dir("dffail");
  const std::string before = crafted({2, 5, 0});
  spit("fort.50", before);
  // A directory cannot be opened for writing as a file, so the save fails before any data is
  // written.
  fs::create_directory("fort.50.saving");  // the place of the new file is taken
  EXPECT_EXIT(restore_then_save(), ::testing::ExitedWithCode(1), "");
  EXPECT_EQ(slurp("fort.50"), before);
  EXPECT_NE(out_text().find("in subr saveit"), std::string::npos) << out_text();
}

// A file left by an interrupted save is removed first, never written through: here it is a
// link to a file that must stay as it is.
TEST(DataFileFailure, StaleSavingFileIsReplacedNotWrittenThrough) {
  ScratchDir dir("dffail");
  spit("fort.50", crafted({2, 5, 0}));
  spit("victim", "keep me");
  fs::create_symlink("victim", "fort.50.saving");
  EXPECT_EXIT(restore_then_save(), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(slurp("victim"), "keep me");
  // symlink_status looks at the link itself, whereas a plain exists would follow it to its target.
  // The name must be gone altogether once the save has finished.
  EXPECT_FALSE(fs::exists(fs::symlink_status("fort.50.saving")));
  EXPECT_EQ(slurp("fort.50"), crafted({2, 5, 0}));
}

// One atom more than the 200 the blocks hold must stop the save before a data file appears, so the
// message and the missing file are both checked.
TEST(DataFileFailure, SaveRefusesCountsBeyondTheBlocks) {
  ScratchDir dir("dffail");
  EXPECT_EXIT(
      {
        zero_blocks();
        child_frame();
        MOLDIMS.natom = 201;
        SAVEIT();
        std::exit(0);
      },
      ::testing::ExitedWithCode(1), "");
  EXPECT_NE(out_text().find("natom ="), std::string::npos) << out_text();
  EXPECT_FALSE(fs::exists("fort.50"));
}

}  // namespace
