/*
 * Restores orbitals from the unformatted file inptrn and makes them the current strip 6. READTR
 * walks through the records strictly in sequence, because counts and flags from earlier ones
 * decide which records follow and how long their lists are. It then decodes the integer
 * coefficients, reorders columns and rows, and compares the file with the current job before it
 * stores anything. ZREADTR supplies the memory and passes the result on to ORTHIG through strip 6,
 * which corrects it only if the check finds deviations.
 */
#include "guess/inptrn.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "files/strip_store.h"
#include "frame/fatal.h"
#include "frame/memory.h"
#include "numlib/basorder.h"
#include "numlib/diablk.h"
#include "numlib/vecalg.h"
#include "recio/recio.h"
#include "state/blocks.h"
#include "symmetry/symig.h"

namespace tarvex {

namespace {

using I4 = std::int32_t;
using I8 = std::int64_t;

constexpr I4 kUnit = 70;
// The kMax values are limits for counts found in the file; capacity applies them before a count
// sizes a vector or a loop.
constexpr I4 kMaxBlk = 9;
constexpr I4 kMaxTna = 100;
constexpr I4 kMaxHam = 150;
constexpr I4 kMaxTab = 5000;

I4 iout() { return IOUNIT.iout; }

// One unformatted record and a read position; a read past its end is a read error.
struct Record {
  // next replaces the whole content, so one Record can be reused from record to record.
  std::vector<unsigned char> bytes;
  std::size_t pos = 0;
  // Only a view of the routine's name, used for error reports; the callers here pass string
  // literals, which outlive it.
  std::string_view who;
  void take(void* dst, std::size_t n) {
    if (pos + n > bytes.size()) RDERROR(kUnit, who);
    // Bytes are copied as they lie, so the file must have the byte order and number formats of
    // this machine. A length of 0 is allowed for empty lists.
    if (n > 0) std::memcpy(dst, bytes.data() + pos, n);
    pos += n;
  }
  I4 i4() {
    I4 v = 0;
    take(&v, 4);
    return v;
  }
  double r8() {
    double v = 0.0;
    take(&v, 8);
    return v;
  }
  void skip(std::size_t n) {
    if (pos + n > bytes.size()) RDERROR(kUnit, who);
    pos += n;
  }
};

[[noreturn]] void unexpected_eof() {
  GIVEUP();
  recio::write_list(iout(), " error reading input trans matrix: unexpected EOF");
  SPLAT();
}

// Next record of the file; its end is fatal with the EOF message (READTR) or through RDERROR
// (the record readers).
void next(Record& r, std::string_view who, bool eof_is_rderror = false) {
  r.who = who;
  // The unread rest of the previous record is dropped; a record's trailing fields therefore need
  // no skipping.
  r.pos = 0;
  const int st = recio::read_record(kUnit, r.bytes);
  if (st == recio::END && !eof_is_rderror) unexpected_eof();
  if (st != 0) RDERROR(kUnit, who);
}

// A count the reader cannot hold is refused before anything is stored.
void capacity(std::string_view name, I4 v, I4 lim) {
  // Negative counts are refused as well, since they would become huge once converted to an
  // unsigned length.
  if (v >= 0 && v <= lim) return;
  GIVEUP();
  recio::write_list(iout(), " trans matrix file inptrn: ", name, v, " outside 0 ..", lim);
  SPLAT();
}

void wrong_nbf() {
  GIVEUP();
  recio::write_list(iout(), " wrong number of basis functions in trans matrix");
  SPLAT();
}

void print_orbitals(I4 tnorb, I4 tnbf, const double* c) {
  const I4 nfb = JOBDIMS.nfb;
  for (I4 i = 1; i <= tnorb; ++i) {
    recio::write_list(iout(), i, " <- orbital   number");
    recio::write(iout(), "(9F8.5)", recio::arr(c + static_cast<std::size_t>(nfb) * (i - 1), static_cast<std::size_t>(tnbf)));
  }
}

}  // namespace

void RDTRAN1(I4 tnsym, char* names, I4* isym1, I4* isym2, I4 tnocc, I4* iocc, I4 tnshl, double* fshl,
             I4 tnorb, double* eorb, I4 tna, double* ta1, double* ta2, I4 iunit) {
  (void)iunit;
  Record r;
  next(r, "rdtran1", true);
  // The order of these calls is the layout of the record. The caller's arrays must hold the given
  // counts.
  r.take(names, 8 * static_cast<std::size_t>(tnsym));
  r.take(isym1, 4 * static_cast<std::size_t>(tnsym));
  r.take(isym2, 4 * static_cast<std::size_t>(tnsym));
  r.take(iocc, 4 * static_cast<std::size_t>(tnocc));
  r.take(fshl, 8 * static_cast<std::size_t>(tnshl));
  r.take(eorb, 8 * static_cast<std::size_t>(tnorb));
  r.take(ta1, 8 * static_cast<std::size_t>(tna));
  r.take(ta2, 8 * static_cast<std::size_t>(tna));
}

void RDTRAN2(double* g1, double* g2, I4* igvborb, double* gp, I4* igp, I4 tnpair, I4 tngvb, I4 iunit) {
  (void)iunit;
  Record r;
  next(r, "rdtran2", true);
  r.take(g1, 8 * static_cast<std::size_t>(tngvb));
  r.take(g2, 8 * static_cast<std::size_t>(tngvb));
  r.take(igvborb, 4 * static_cast<std::size_t>(tngvb));
  r.take(gp, 8 * static_cast<std::size_t>(tnpair));
  r.take(igp, 4 * static_cast<std::size_t>(tnpair));
}

void READTR(I4& tnorb, double* c, I4* ic) {
  const I4 nfb = JOBDIMS.nfb;
  const std::size_t nn = static_cast<std::size_t>(nfb) * static_cast<std::size_t>(nfb);
  recio::OpenSpec conn;
  conn.file = "inptrn";
  conn.status = "old";
  conn.form = "unformatted";
  if (recio::open(kUnit, conn) != 0) OPERROR("inptrn", "readtr");

  Record r;
  // Record 1: header blocks of ten reals.
  next(r, "readtr");
  // The first integer gives the number of blocks; each takes 80 bytes, ten reals of 8.
  const I4 tnblk = r.i4();
  capacity("header blocks", tnblk, kMaxBlk);
  r.skip(80 * static_cast<std::size_t>(tnblk));
  // Record 2 and, with its first flag, records 2a to 2c.
  next(r, "readtr");
  I4 tflags[10];
  for (I4& f : tflags) f = r.i4();
  if (tflags[0] != 0) {
    next(r, "readtr");
    (void)r.i4();
    next(r, "readtr");
    r.skip(16);
    I4 tk[5];
    for (I4& k : tk) k = r.i4();
    // The number of further records follows from the second and fifth integers: tk[4] = 2 with
    // tk[1] nonzero gives 3 * 2 + 1 + 2 = 9. The max keeps a negative product from reducing the
    // total.
    const I4 nskip = std::max<I4>(3 * tk[4] + 1, 0) + (tk[1] != 0 ? 2 : 0);
    for (I4 k = 0; k < nskip; ++k) {
      next(r, "readtr");
      (void)r.i4();
    }
  }
  // Record 3: the counts.
  next(r, "readtr");
  const double tenuc = r.r8();
  char tspin[8];
  r.take(tspin, 8);
  I4 tnbf = r.i4();
  tnorb = r.i4();
  const I4 tnsym = r.i4(), tnocc = r.i4(), tnshl = r.i4(), tnpair = r.i4(), tngvb = r.i4();
  const I4 tna = r.i4();
  (void)r.i4();  // TNB
  const I4 tnham = r.i4();
  // The matrices have nfb rows and nfb columns, so neither count may exceed nfb.
  capacity("basis functions", tnbf, nfb);
  capacity("orbitals", tnorb, nfb);
  capacity("symmetry types", tnsym, kMaxTab);
  capacity("occupied orbitals", tnocc, std::min(kMaxTab, tnorb));
  capacity("shells", tnshl, kMaxTab);
  capacity("gvb pairs", tnpair, kMaxTab);
  capacity("gvb orbitals", tngvb, kMaxTab);
  // The unpacking below looks up 2 * tnpair entries of tgvborb, which has only tngvb from the
  // file.
  capacity("gvb pairs x 2", 2 * tnpair, tngvb);
  capacity("tna", tna, kMaxTna);
  capacity("hamiltonians", tnham, kMaxHam);

  // Record 4 and, with pairs, record 5.
  {
    // The contents are not used later, but the record has to be consumed to reach the next one.
    // One spare element keeps the arrays non-empty when a count is 0.
    std::vector<char> names(8 * static_cast<std::size_t>(tnsym) + 1);
    std::vector<I4> is1(tnsym + 1), is2(tnsym + 1), iocc(tnocc + 1);
    std::vector<double> fshl(tnshl + 1), eorb(tnorb + 1), ta1(tna + 1), ta2(tna + 1);
    RDTRAN1(tnsym, names.data(), is1.data(), is2.data(), tnocc, iocc.data(), tnshl, fshl.data(), tnorb,
            eorb.data(), tna, ta1.data(), ta2.data(), kUnit);
  }
  // Declared outside the block because the column order further down depends on it.
  std::vector<I4> tgvborb(static_cast<std::size_t>(tngvb) + 1, 0);
  if (tnpair != 0) {
    std::vector<double> g1(tngvb + 1), g2(tngvb + 1), gp(tnpair + 1);
    std::vector<I4> igp(tnpair + 1);
    RDTRAN2(g1.data(), g2.data(), tgvborb.data(), gp.data(), igp.data(), tnpair, tngvb, kUnit);
    // The natural orbitals must be distinct occupied orbitals of the file.
    std::vector<char> seen(static_cast<std::size_t>(tnocc) + 1, 0);
    for (I4 k = 0; k < 2 * tnpair; ++k) {
      const I4 o = tgvborb[k];
      // Exactly 2 * tnpair distinct orbitals are needed: the unpacking first places the tnocc - 2
      // * tnpair others and expects the pairs to fill the remaining occupied columns.
      if (o < 1 || o > tnocc || seen[o]) {
        GIVEUP();
        recio::write_list(iout(), " trans matrix file inptrn: bad gvb orbital ", k + 1, o);
        SPLAT();
      }
      seen[o] = 1;
    }
  }
  // Record 6: scale and coded coefficients.
  std::fill(ic, ic + nn, 0);
  next(r, "readtr");
  const double tscale = r.r8();
  // The file packs tnbf integers per orbital, while memory uses a stride of nfb; the rows between
  // stay zero.
  for (I4 k = 1; k <= tnorb; ++k) r.take(ic + static_cast<std::size_t>(nfb) * (k - 1), 4 * static_cast<std::size_t>(tnbf));
  // Record 7: Hamiltonian coefficients, read past.
  if (tnham != 0) {
    next(r, "readtr");
    // 16 bytes for each of the tnham x tnham entries.
    r.skip(16 * static_cast<std::size_t>(tnham) * static_cast<std::size_t>(tnham));
  }
  recio::close(kUnit);

  // Unpack: occupied orbitals that are no natural orbitals, first natural orbitals, second
  // natural orbitals, then the rest in place.
  std::fill(c, c + nn, 0.0);
  auto copy_col = [&](I4 to, I4 from) {
    double* d = c + static_cast<std::size_t>(nfb) * (to - 1);
    const I4* s = ic + static_cast<std::size_t>(nfb) * (from - 1);
    // Coefficients are integers times one common factor: with tscale 1.0e-6, 707107 stands for
    // 0.707107.
    for (I4 i = 0; i < tnbf; ++i) d[i] = tscale * static_cast<double>(s[i]);
  };
  // For tnocc 6 and pairs (3,4) and (5,6), orbitals 1 and 2 come first, then the first partners 3
  // and 5, then the second partners 4 and 6. The new columns 1..6 thus hold 1,2,3,5,4,6.
  I4 kk = 0;
  for (I4 k = 1; k <= tnocc; ++k) {
    bool gvb = false;
    for (I4 j = 0; j < 2 * tnpair; ++j) gvb = gvb || tgvborb[j] == k;
    if (!gvb) copy_col(++kk, k);
  }
  for (I4 p = 1; p <= tnpair; ++p) {
    ++kk;
    copy_col(kk, tgvborb[2 * p - 2]);
    copy_col(kk + tnpair, tgvborb[2 * p - 1]);
  }
  // The occupied columns are filled exactly up to tnocc, so the others can keep their numbers.
  for (I4 k = tnocc + 1; k <= tnorb; ++k) copy_col(k, k);

  // Rows from the GVB2P5 order into the internal (or, with idecon 0, the external) order.
  std::vector<I4> p(static_cast<std::size_t>(nfb)), q(3 * static_cast<std::size_t>(nfb), 0);
  PSBFSRT(p.data());
  print_orbitals(tnorb, tnbf, c);
  const bool convert = STATEKW.idecon == 0;
  if (convert) {
    // With idecon 0 the file must have one row per function of the external order. IVECDCN then
    // brings p to the same order, so that its first tnbf entries fit these rows.
    if (tnbf != DCNTAB.nfbtru) wrong_nbf();
    std::vector<I4> w(static_cast<std::size_t>(nfb));
    IVECDCN(p.data(), w.data());
  }
  for (I4 k = 1; k <= tnbf; ++k) {
    const I4 pk = p[k - 1];
    // Inverts p: (3,1,2) becomes (2,3,1).
    if (pk >= 1 && pk <= tnbf) q[pk - 1] = k;  // other entries stay 0 and are refused below
  }
  if (tnbf > 0 && tnorb > 0) {
    const I4 zero = 0;
    SORTMATI(zero, tnbf, tnorb, c, nfb, q.data());
  }
  if (convert) {
    // The sorting above works on tnbf rows. DCNMAT then turns them into nfb rows, and tnbf has to
    // follow for the printout and the size check below.
    DCNMAT(c, nfb, tnorb);
    tnbf = nfb;
  }
  print_orbitals(tnorb, tnbf, c);

  // Comparison with the current job.
  const double enuc = ENERGIES(2);
  const I4 o = iout();
  recio::write_list(o, " ");
  recio::write_list(o, " reading trans matrix file inptrn");
  recio::write_list(o, " ");
  recio::write(o, "(29X,A,6X,A)", "trans matrix", "current run");
  recio::write(o, "(29X,A,6X,A)", "------------", "-----------");
  recio::write(o, "(2X,A,2F19.11)", "nuclear rep. energy..", tenuc, enuc);
  const char* row = "(2X,A,5X,I8,10X,I8)";
  // Differences in the rows of this table are only reported, except for the basis functions, which
  // are tested below together with the nuclear energy.
  recio::write(o, row, "basis functions......", tnbf, nfb);
  recio::write(o, row, "occupied orbitals....", tnocc, JOBDIMS.nocc);
  recio::write(o, row, "total orbitals.......", tnorb, JOBDIMS.nmo);
  recio::write(o, row, "gvb pairs............", tnpair, STATEKW.ngvb);
  recio::write(o, row, "gvb orbitals.........", tngvb, JOBDIMS.npairel);
  recio::write(o, row, "hamiltonians.........", tnham, MOLDIMS.nham);
  recio::write(o, row, "shells...............", tnshl, SHELLS.nshl);
  recio::write(o, row, "symmetry types.......", tnsym, SYMTYPES.nsymtyp);
  recio::write(o, "(2X,A,5X,A8,10X,A8)", "spin state...........", std::string_view(tspin, 8));

  if (tnbf != nfb) wrong_nbf();
  // The nuclear repulsion energy serves as a fingerprint of the geometry: a difference of 0.00003
  // passes, one of 0.0002 stops the job.
  if (std::fabs(enuc - tenuc) > double(1.0e-4f)) {
    GIVEUP();
    recio::write_list(o, " nuclear repulsion energy does not match input");
    recio::write_list(o, " geometry used to build trans matrix is probably");
    recio::write_list(o, " different than that used for current run");
    SPLAT();
  }
  // Written last, so a file refused by the tests above leaves strip 6 untouched.
  WRSTRIP(nfb, nfb, 6, 0, c);
}

void ORTHIG(double* c, double* s, double* t, double* m) {
  const I4 nfb = JOBDIMS.nfb, zero = 0;
  // The orbitals come from the strip, not from the caller; on entry all four arguments are mere
  // work space.
  RDSTRIP(nfb, nfb, 6, zero, c);
  RDSTRIP(nfb, nfb, 2, zero, s);
  I4 nn = 0, no = 0;
  double rms = 0.0;
  ORTHCHK(c, s, t, m, nn, no, rms);
  // ORTHCHK reports through nn and no. If both are 0 the orbitals stay exactly as read and strip 6
  // is not rewritten; otherwise ORTHE works on c with the matrix m that was passed to the check.
  if (nn != 0 || no != 0) {
    ORTHE(c, m);
    WRSTRIP(nfb, nfb, 6, zero, c);
  }
}

void ZREADTR() {
  // Held in 64 bits so that the products below do not overflow: nfb = 50000 already gives 2.5e9
  // elements.
  const I8 nfb = JOBDIMS.nfb, nocc = JOBDIMS.nocc;
  I8 pc = 0, pic = 0, ps = 0, pt = 0, pm = 0;
  FMALLOC("c readtr", 2, nfb * nfb, pc);
  FMALLOC("icreadtr", 1, nfb * nfb, pic);
  I4 tnorb = 0;
  READTR(tnorb, bw_real(pc), bw_int(pic));
  // The integer matrix is needed only for decoding, so it is released before the overlap matrix of
  // the same order is allocated.
  FFREE(pic);
  FMALLOC("s readtr", 2, nfb * nfb, ps);
  // Sized with the current job's nocc, not the file's count, since ORTHIG takes its dimensions
  // from JOBDIMS.
  FMALLOC("temprdtr", 2, nfb * nocc, pt);
  FMALLOC("olmordtr", 2, nocc * nocc, pm);
  ORTHIG(bw_real(pc), bw_real(ps), bw_real(pt), bw_real(pm));
  FFREE(pm);
  FFREE(pt);
  FFREE(ps);
  FFREE(pc);
}

}  // namespace tarvex
