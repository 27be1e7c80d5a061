#include "files/restore_checks.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

#include "files/strip_store.h"
#include "frame/fatal.h"
#include "recio/recio.h"
#include "state/blocks.h"

namespace tarvex::datafile {

namespace {

constexpr long kAnyLo = std::numeric_limits<std::int32_t>::min();
constexpr long kAnyHi = std::numeric_limits<std::int32_t>::max();
constexpr long kPrims = 150;   // primitive shells per atom
constexpr long kItems = 36;    // shell items and contracted shells per atom
constexpr long kLevels = 30;   // level codes of NCARTL
constexpr long kTypes = 165;   // basis-function type codes
constexpr long kTerms = 15;    // terms per component of the transformation table
constexpr long kShells = 150;  // shells and Hamiltonians of the occupied-space model
constexpr long kPairs = 500;   // GVB pairs with orbitals
constexpr long kPairTable = 1000;  // entries of the GVB pair table
constexpr long kSlots = 10000; // strip-directory slots
constexpr long kLabels = 5000; // strip labels
constexpr long kCounter = 1000000000;  // lookup counters of the keyword registry

long natom() { return MOLDIMS.natom; }
long nfb() { return JOBDIMS.nfb; }

bool sym() { return SYMFLAGS.isymm > 0; }
long pairs() { return natom() * (natom() + 1) / 2; }

// Primitive shells of atom a; level code of its primitive p.
long prims(long a) { return BASPRIM.nprm(a); }
long lev(long p, long a) { return BASPRIM.lprm(p, a); }

Bound scalar(const char* rec, const char* word, const std::int32_t& x, long (*lo)(long, long),
             long (*hi)(long, long)) {
  return Bound{rec, word, &x, -1, [](long) -> long { return 1; }, []() -> long { return 1; }, lo, hi};
}
Bound vec(const char* rec, const char* word, const std::int32_t* first, long (*n)(long),
          long (*lo)(long, long), long (*hi)(long, long)) {
  return Bound{rec, word, first, 0, n, []() -> long { return 1; }, lo, hi};
}
// Per-atom columns of ld rows (atoms 1..natom), rows(a) of them in use.
Bound per_atom(const char* rec, const char* word, const std::int32_t* first, long ld,
               long (*rows)(long), long (*lo)(long, long), long (*hi)(long, long)) {
  return Bound{rec, word, first, ld, rows, natom, lo, hi};
}
// Tables of 200 rows (atoms) by kItems columns: every atom row of the kItems columns;
// entries beyond the atom's count take any value.
Bound atom_rows(const char* rec, const char* word, const std::int32_t* first,
                long (*lo)(long, long), long (*hi)(long, long)) {
  return Bound{rec, word, first, MXATOM, [](long) { return natom(); },
               []() -> long { return kItems; }, lo, hi};
}

#define LO(expr) [](long r, long c) -> long { (void)r; (void)c; return (expr); }
#define HI(expr) [](long r, long c) -> long { (void)r; (void)c; return (expr); }
#define N(expr) [](long c) -> long { (void)c; return (expr); }
#define C(expr) []() -> long { return (expr); }

}  // namespace

const std::vector<Bound>& restore_bounds() {
  static const std::vector<Bound> table = {
    // Dimensions first: every later bound uses them.
    scalar("3", "natom", MOLDIMS.natom, LO(0), HI(MXATOM)),
    scalar("4", "nfb", JOBDIMS.nfb, LO(0), HI(MXBF)),
    scalar("3", "nham", MOLDIMS.nham, LO(0), HI(kShells)),
    scalar("5", "nhead", FILETAB.nhead, LO(0), HI(20)),
    scalar("8", "nkywd", KEYREG.nkywd, LO(0), HI(129)),
    // Lookup counters: room left for the lookups of many more runs.
    scalar("8", "nlook", KEYREG.nlook, LO(0), HI(kCounter)),
    scalar("8", "nprobe", KEYREG.nprobe, LO(0), HI(kCounter)),
    // Cartesian components by level code, within the 165 type codes.
    vec("49", "NCARTL", &ANGTAB.NCARTL(1), N(kLevels), LO(0), HI(51)),
    vec("49", "LOFFSET", &ANGTAB.LOFFSET(1), N(kLevels), LO(0), HI(kTypes - ANGTAB.NCARTL(r))),
    // Primitive shells of each atom.
    vec("53", "nprm", &BASPRIM.nprm(1), N(natom()), LO(0), HI(kPrims)),
    per_atom("13", "lprm", &BASPRIM.lprm(1, 1), kPrims, prims, LO(1), HI(kLevels)),
    per_atom("17", "ncontr", &BASPRIM.ncontr(1, 1), kPrims, prims, LO(-kPrims), HI(kPrims)),
    // Functions of each atom and of each primitive's shell.
    vec("52", "nbfa", &ATFUNCS.nbfa(1), N(natom()), LO(0), HI(nfb())),
    vec("54", "ibfa", &ATFUNCS.ibfa(1), N(natom()), LO(0), HI(nfb() - ATFUNCS.nbfa(r))),
    per_atom("18", "iprmfn", &BASPRIM.iprmfn(1, 1), kPrims, prims, LO(0),
             HI(nfb() - ANGTAB.NCARTL(lev(r, c)))),
    scalar("55", "nbfat", ATOMORBS.nbfat, LO(0), HI(nfb())),
    // Shell items (96) and contracted shells (97, 98) of each atom.
    vec("96", "nshat", &ATSHELLS.nshat(1), N(natom()), LO(0), HI(kItems)),
    atom_rows("96", "iprmhi", &ATSHELLS.iprmhi(1, 1),
              LO(c <= ATSHELLS.nshat(r) ? 1 : kAnyLo),
              HI(c <= ATSHELLS.nshat(r) ? prims(r) : kAnyHi)),
    atom_rows("96", "iprmlo", &ATSHELLS.iprmlo(1, 1),
              LO(c <= ATSHELLS.nshat(r) ? 1 : kAnyLo),
              HI(c <= ATSHELLS.nshat(r) ? ATSHELLS.iprmhi(r, c) : kAnyHi)),
    atom_rows("96", "lshat", &ATSHELLS.lshat(1, 1), LO(c <= ATSHELLS.nshat(r) ? 1 : kAnyLo),
              HI(c <= ATSHELLS.nshat(r) ? kLevels : kAnyHi)),
    vec("97", "nsbl", &CSHELLS.nsbl(1), N(natom()), LO(0), HI(kItems)),
    vec("97", "nsbl1", &CSHELLS.nsbl1(1), N(natom()), LO(0), HI(kItems)),
    vec("97", "nsbl2", &CSHELLS.nsbl2(1), N(natom()), LO(0), HI(kItems)),
    atom_rows("98", "nblkf", &CSHELLS.nblkf(1, 1), LO(c <= CSHELLS.nsbl(r) ? 0 : kAnyLo),
              HI(c <= CSHELLS.nsbl(r) ? nfb() : kAnyHi)),
    atom_rows("98", "iprhi", &CSHELLS.iprhi(1, 1), LO(c <= CSHELLS.nsbl(r) ? 0 : kAnyLo),
              HI(c <= CSHELLS.nsbl(r) ? kPrims : kAnyHi)),
    atom_rows("98", "iprlo", &CSHELLS.iprlo(1, 1), LO(c <= CSHELLS.nsbl(r) ? 0 : kAnyLo),
              HI(c <= CSHELLS.nsbl(r) ? kPrims : kAnyHi)),
    // Atoms: element tables run over atomic numbers 0..103.
    vec("60", "iatno", &ATOMS.iatno(1), N(natom()), LO(0), HI(103)),
    vec("60", "nzel", &ATOMS.nzel(1), N(natom()), LO(0), HI(103)),
    vec("179", "lecpmx", &ECPDATA.lecpmx(1), N(natom()), LO(-1), HI(15)),
    vec("179", "necp", &ECPDATA.necp(1), N(natom()), LO(0), HI(103)),
    per_atom("179", "necpterm", &ECPDATA.necpterm(1, 1), 16, N(16), LO(0), HI(kPrims)),
    vec("176", "natxa", &GUESSDIM.natxa(1), N(natom()), LO(0), HI(nfb())),
    // Orbital counts.
    scalar("37", "nmo", JOBDIMS.nmo, LO(0), HI(nfb())),
    scalar("37", "ncore", JOBDIMS.ncore, LO(0), HI(nfb())),
    scalar("37", "nopen", JOBDIMS.nopen, LO(0), HI(nfb())),
    scalar("37", "npairel", JOBDIMS.npairel, LO(0), HI(nfb())),
    scalar("37", "nocc", JOBDIMS.nocc, LO(0), HI(nfb())),
    scalar("37", "nvirt", JOBDIMS.nvirt, LO(-nfb()), HI(nfb())),
    scalar("37", "ntrans", JOBDIMS.ntrans, LO(0), HI(nfb())),
    scalar("38", "nelec", ELECTRONS.nelec, LO(0), HI(2 * MXBF)),
    scalar("38", "nalpha", ELECTRONS.nalpha, LO(0), HI(MXBF)),
    scalar("38", "nbeta", ELECTRONS.nbeta, LO(0), HI(MXBF)),
    scalar("38", "nopham", ELECTRONS.nopham, LO(0), HI(MXBF)),
    // Charge and multiplicity within what 200 atoms and 5000 functions allow, pairs within
    // the pair table, the guess code within the method codes.
    scalar("40", "molchg", STATEKW.molchg, LO(-2 * MXBF), HI(103 * MXATOM)),
    scalar("40", "multip", STATEKW.multip, LO(0), HI(MXBF + 1)),
    scalar("40", "ngvb", STATEKW.ngvb, LO(0), HI(kPairTable)),
    scalar("40", "ngvbin", STATEKW.ngvbin, LO(0), HI(kPairTable)),
    scalar("66", "iguess", STATEKW.iguess, LO(-1000), HI(1000)),
    // Pair orbitals (the pair table itself is checked by the sorpa mode).
    vec("83", "norbpr", &GVBCOEF.norbpr(1), N(std::min<long>(STATEKW.ngvb, kPairs)), LO(0),
        HI(nfb())),
    vec("83", "iorbpr", &GVBCOEF.iorbpr(1), N(std::min<long>(STATEKW.ngvb, kPairs)), LO(0),
        HI(nfb())),
    vec("83", "iorbpr", &GVBCOEF.iorbpr(kPairs + 1), N(std::min<long>(STATEKW.ngvb, kPairs)),
        LO(0), HI(nfb())),
    // Shells and Hamiltonians of the occupied-space model.
    scalar("84", "nshl", SHELLS.nshl, LO(0), HI(kShells)),
    vec("84", "norbsh", &SHELLS.norbsh(1), N(SHELLS.nshl), LO(0), HI(nfb())),
    vec("84", "norbhm", &SHELLS.norbhm(1), N(MOLDIMS.nham), LO(0), HI(nfb())),
    vec("84", "ishham", &SHELLS.ishham(1), N(MOLDIMS.nham), LO(0), HI(kShells)),
    scalar("84", "ncrshlst", SHELLS.ncrshlst, LO(0), HI(kShells)),
    scalar("84", "nopshlst", SHELLS.nopshlst, LO(0), HI(kShells)),
    scalar("84", "nprshlst", SHELLS.nprshlst, LO(0), HI(kShells)),
    scalar("84", "ncrhamst", SHELLS.ncrhamst, LO(0), HI(kShells)),
    scalar("84", "nophamst", SHELLS.nophamst, LO(0), HI(kShells)),
    scalar("84", "nprhamst", SHELLS.nprhamst, LO(0), HI(kShells)),
    vec("85", "ishorb", &SHELLS.ishorb(1), N(nfb()), LO(0), HI(kShells)),
    vec("86", "ihorb", &SHELLS.ihorb(1), N(nfb()), LO(0), HI(kShells)),
    // Saved snapshot: ncore .. ntrans, then nham, copied back into the live counts.
    vec("189", "hfcount", &HFSNAP.hfcount(1), N(4), LO(0), HI(nfb())),
    vec("189", "hfcount", &HFSNAP.hfcount(5), N(1), LO(-nfb()), HI(nfb())),
    vec("189", "hfcount", &HFSNAP.hfcount(6), N(2), LO(0), HI(nfb())),
    vec("189", "hfcount", &HFSNAP.hfcount(8), N(1), LO(0), HI(kShells)),
    // Strip geometry and the strip-store directories.
    scalar("101", "nstrip", STRIPGEOM.nstrip, LO(0), HI(kLabels)),
    vec("102", "ncol", &STRIPGEOM.ncol(1), N(std::min(long{STRIPGEOM.nstrip}, nfb())), LO(0),
        HI(nfb())),
    vec("101", "iatstr", &STRIPGEOM.iatstr(1), N(natom()), LO(0), HI(STRIPGEOM.nstrip)),
    scalar("103", "mtrip", RUNCTL.mtrip, LO(0), HI(MXBF)),
    scalar("103", "mxstrip", RUNCTL.mxstrip, LO(0), HI(kLabels)),
    scalar("104", "numnxn", STRIPDIR.numnxn, LO(0), HI(kSlots)),
    scalar("104", "nxnlook", STRIPDIR.nxnlook, LO(0), HI(kSlots)),
    vec("104", "indnxn", &STRIPDIR.indnxn(1), N(kLabels), LO(kAnyLo),
        HI(kSlots - STRIPGEOM.nstrip)),
    scalar("105", "ntrilen", NXNLDIR.ntrilen, LO(0), HI(nfb() * (nfb() + 1) / 2)),
    scalar("105", "ntrirec", NXNLDIR.ntrirec, LO(0), HI(kSlots)),
    vec("105", "indtri", &NXNLDIR.indtri(1), N(kLabels), LO(kAnyLo), HI(NXNLDIR.ntrirec)),
    scalar("120", "npc", PTCHG.npc, LO(0), HI(20000)),
    scalar("62", "natom2", CARRY62.natom2, LO(0), HI(MXATOM)),
    scalar("62", "natom3", CARRY62.natom3, LO(0), HI(MXATOM)),
    // Virtual orbitals of the orbital print (-1 or less than 1: all).
    scalar("100", "w100_1", CARRY100.w100_1, LO(kAnyLo), HI(nfb())),
    // Transformation table by component: terms, and the source component of each term.
    vec("122", "ntrterm", &CARRY122.ntrterm(1), N(kTypes), LO(0), HI(kTerms)),
    Bound{"122", "itrterm", &CARRY122.itrterm(1, 1), kTerms, N(CARRY122.ntrterm(c)), C(kTypes),
          LO(1), HI(51)},
    // Z-matrix and scans.
    scalar("137", "nscan", ZVARTAB.nscan, LO(0), HI(5)),
    vec("137", "nzpts", &ZVARTAB.nzpts(1), N(ZVARTAB.nscan), LO(0), HI(51)),
    vec("137", "izidx", &ZVARTAB.izidx(1), N(ZVARTAB.nscan), LO(0), HI(ZVARTAB.nzpts(r))),
    scalar("139", "nic", ZMATCNT.nic, LO(0), HI(3600)),
    Bound{"140", "icat", &ZMATTAB.icat(1, 1), 3600, N(ZMATCNT.nic), C(4), LO(0), HI(natom())},
    scalar("142", "nzvar", ZMATDEF.nzvar, LO(0), HI(600)),
    Bound{"142", "izmat", &ZMATDEF.izmat(1, 1), MXATOM, N(natom()), C(3), LO(0), HI(natom())},
    Bound{"142", "iv", &ZMATDEF.iv(1, 1), MXATOM, N(natom()), C(3), LO(-ZMATDEF.nzvar),
          HI(ZMATDEF.nzvar)},
    // Pending command lines for the driver.
    scalar("157", "ncmd", NEXTCMD.ncmd, LO(0), HI(100)),
    // Symmetry: operations, types and the type of each function and orbital.
    scalar("164", "ngrdop", SYMFLAGS.ngrdop, LO(0), HI(NOPMX)),
    scalar("164", "nfoldop", SYMFLAGS.nfoldop, LO(0), HI(NOPMX)),
    scalar("166", "nsymop", SYMOPS.nsymop, LO(0), HI(NOPMX)),
    scalar("170", "nsymtyp", SYMTYPES.nsymtyp, LO(0), HI(NOPMX)),
    vec("170", "mapirr", &SYMTYPES.mapirr(1), N(SYMTYPES.nsymtyp), LO(0), HI(NOPMX)),
    vec("167", "nbfsym", &nbfsym(1), N(SYMTYPES.nsymtyp), LO(0), HI(nfb())),
    vec("168", "isymso", &isymso(1), N(nfb()), LO(kAnyLo),
        HI(std::max<long>(SYMTYPES.nsymtyp, 1))),
    vec("169", "isymmo", &isymmo(1), N(nfb()), LO(kAnyLo),
        HI(std::max<long>(SYMTYPES.nsymtyp, 1))),
    vec("172", "lcomp", &lcomp(1), N(35), LO(0), HI(kLevels)),
    // The symmetry records, restored when isymm > 0: atom images, inverse operations, pair
    // tables and the subgroups of atoms and pairs.
    Bound{"S5", "iopmap", &SYMOPS.iopmap(1, 1), MXATOM, N(sym() ? natom() : 0),
          C(sym() ? SYMOPS.nsymop : 0), LO(1), HI(natom())},
    vec("S6", "iopinv", &SYMOPS.iopinv(1), N(sym() ? SYMOPS.nsymop : 0), LO(1),
        HI(SYMOPS.nsymop)),
    vec("S7", "iratm", &ATPRSYM.iratm(1), N(sym() ? natom() : 0), LO(-natom()), HI(natom())),
    Bound{"S7", "iatpr", &ATPRSYM.iatpr(1, 1), MXATOM, N(sym() ? natom() : 0),
          C(sym() ? natom() : 0), LO(-pairs()), HI(pairs())},
    Bound{"S7", "iopatpr", &ATPRSYM.iopatpr(1, 1), MXATOM, N(sym() ? natom() : 0),
          C(sym() ? natom() : 0), LO(-SYMOPS.nsymop), HI(SYMOPS.nsymop)},
    Bound{"S9", "nirrep", &SYMOPS.nirrep, -1, N(sym() ? 1 : 0), C(1), LO(0), HI(NOPMX)},
    Bound{"S12", "nsubgr", &SUBGROUPS.nsubgr, -1, N(sym() ? 1 : 0), C(1), LO(0), HI(NOPMX)},
    vec("S12", "nopsub", &SUBGROUPS.nopsub(1), N(sym() ? SUBGROUPS.nsubgr : 0), LO(0),
        HI(NOPMX)),
    vec("S12", "ncmpop", &SUBGROUPS.ncmpop(1), N(sym() ? SUBGROUPS.nsubgr : 0), LO(0),
        HI(NOPMX)),
    vec("S13", "isubat", &SUBGROUPS.isubat(1), N(sym() ? natom() : 0), LO(0),
        HI(SUBGROUPS.nsubgr)),
    Bound{"S13", "isubpr", &SUBGROUPS.isubpr(1, 1), MXATOM, N(sym() ? natom() : 0),
          C(sym() ? natom() : 0), LO(0), HI(SUBGROUPS.nsubgr)},
    // Basis-order conversion.
    scalar("173", "nfbtru", DCNTAB.nfbtru, LO(0), HI(MXBF)),
    vec("175", "idcn", &DCNTAB.idcn(1), N(nfb()), LO(-MXBF), HI(MXBF)),
  };
  return table;
}

#undef LO
#undef HI
#undef N
#undef C

StartUnits start_units() { return {IOUNIT.iout, RUNCTL.ilog}; }

namespace {

[[noreturn]] void bad_unit(const StartUnits& before, const char* rec, const char* word,
                           std::int32_t value) {
  // The message goes where start-up sent the output.
  IOUNIT.iout = before.iout;
  RUNCTL.ilog = before.ilog;
  GIVEUP();
  recio::write(IOUNIT.iout, "(1x,a)",
               std::string("Data file record ") + rec + ": " + word + " = " +
                   std::to_string(value) + " names no output unit");
  SPLAT();
}

std::string element_name(const Bound& b, long r, long c) {
  if (b.ld < 0) return b.word;
  if (b.ld == 0) return std::string(b.word) + "(" + std::to_string(r) + ")";
  return std::string(b.word) + "(" + std::to_string(r) + "," + std::to_string(c) + ")";
}

// Size of the file of a store unit (its connection's, else its default name; 0 when missing),
// and its name for messages.
std::int64_t store_size(int unit, std::string& name) {
  const recio::UnitInfo info = recio::inquire(unit);
  if (info.opened) recio::flush(unit);
  name = info.opened && !info.name.empty() ? info.name : recio::default_file_name(unit);
  struct stat s {};
  return ::stat(name.c_str(), &s) == 0 ? s.st_size : 0;
}

[[noreturn]] void bad_directory(const char* rec, const std::string& text) {
  GIVEUP();
  recio::write(IOUNIT.iout, "(1x,a)", std::string("Data file record ") + rec + ": " + text);
  SPLAT();
}

std::string strip_name(std::int32_t label, long k) {
  return "label " + std::to_string(label) + " strip " + std::to_string(k);
}

// The strip directory against the store: every record a label names lies within numnxn and
// within the file, no record is named twice, every label's slots lie within nxnlook and apart
// from every other label's. A slot of a label kept in the pool beyond numnxn holds a pool offset
// of the process that saved it, not a record (cleared after the checks). The packed store's
// records are scratch of the process that wrote them: only no record may be named twice.
void check_store_directories() {
  const long nstrip = STRIPGEOM.nstrip;
  std::string name81;
  const std::int64_t rec81 = std::int64_t{8} * RUNCTL.mtrip * JOBDIMS.nfb;
  const std::int64_t size81 = store_size(81, name81);
  const std::int64_t held81 = rec81 > 0 ? size81 / rec81 : 0;
  const std::string file81 = " of unit 81";
  std::vector<std::pair<std::int32_t, std::int32_t>> bases;  // (base, label)
  std::vector<std::pair<std::int32_t, long>> owner(static_cast<std::size_t>(STRIPDIR.numnxn) + 1, {0, 0});
  for (std::int32_t label = 1; label <= kLabels; ++label) {
    const std::int32_t base = STRIPDIR.indnxn(label);
    if (base < 0) continue;
    bases.push_back({base, label});
    if (base + nstrip > STRIPDIR.nxnlook)
      bad_directory("104", "label " + std::to_string(label) + " has slots up to " + std::to_string(base + nstrip) +
                               ", beyond nxnlook = " + std::to_string(STRIPDIR.nxnlook));
    for (long k = 1; k <= nstrip; ++k) {
      const std::int32_t v = STRIPDIR.inxn(base + k);
      if (v <= 0 || saved_pool_offset(label, v)) continue;
      const std::string rec = " record " + std::to_string(v) + file81;
      const std::string what = strip_name(label, k) + " names" + rec;
      if (v > STRIPDIR.numnxn) bad_directory("104", what + ", beyond numnxn = " + std::to_string(STRIPDIR.numnxn));
      if (rec81 > 0 && v > held81)
        bad_directory("104", what + ", beyond the end of " + name81 + " (" + std::to_string(held81) + " records)");
      auto& o = owner[static_cast<std::size_t>(v)];
      if (o.first != 0)
        bad_directory("104", strip_name(o.first, o.second) + " and " + strip_name(label, k) + " both name" + rec);
      o = {label, k};
    }
  }
  std::sort(bases.begin(), bases.end());
  for (std::size_t i = 1; i < bases.size(); ++i)
    if (bases[i].first < bases[i - 1].first + nstrip)
      bad_directory("104", "labels " + std::to_string(bases[i - 1].second) + " and " + std::to_string(bases[i].second) +
                               " share slots of the strip directory");
  if (rec81 > 0 && STRIPDIR.numnxn > held81)
    bad_directory("104", "numnxn = " + std::to_string(STRIPDIR.numnxn) + " records" + file81 + ", but " + name81 +
                             " holds " + std::to_string(held81));

  std::vector<std::int32_t> owner82(static_cast<std::size_t>(NXNLDIR.ntrirec) + 1, 0);
  for (std::int32_t label = 1; label <= kLabels; ++label) {
    const std::int32_t r = NXNLDIR.indtri(label);
    if (r < 1) continue;
    const std::string rec = " record " + std::to_string(r) + " of unit 82";
    auto& o = owner82[static_cast<std::size_t>(r)];
    if (o != 0) bad_directory("105", "labels " + std::to_string(o) + " and " + std::to_string(label) + " both name" + rec);
    o = label;
  }
}

}  // namespace

void check_restored(const StartUnits& before) {
  if (!takes_lines(RUNCTL.ilog)) bad_unit(before, "1", "ilog", RUNCTL.ilog);
  if (!takes_lines(IOUNIT.iout)) bad_unit(before, "2", "iout", IOUNIT.iout);
  for (const Bound& b : restore_bounds()) {
    const long ncols = b.cols();
    for (long c = 1; c <= ncols; ++c) {
      const long nrows = b.rows(c);
      for (long r = 1; r <= nrows; ++r) {
        const long v = b.base[(r - 1) + (c - 1) * b.ld];
        const long lo = b.lo(r, c), hi = b.hi(r, c);
        if (v >= lo && v <= hi) continue;
        GIVEUP();
        recio::write(IOUNIT.iout, "(1x,a)",
                     std::string("Data file record ") + b.record + ": " + element_name(b, r, c) +
                         " = " + std::to_string(v) + " is outside " + std::to_string(lo) +
                         " .. " + std::to_string(hi));
        SPLAT();
      }
    }
  }
  check_store_directories();
}

}  // namespace tarvex::datafile
