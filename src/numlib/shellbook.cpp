// Basis and shell bookkeeping.
#include "numlib/shellbook.h"

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "frame/fatal.h"
#include "recio/recio.h"
#include "state/atoms.h"
#include "state/basis.h"
#include "state/dims.h"
#include "state/runctl.h"

namespace tarvex {

SudoTables SUDOTAB{};
CrudeExponents CRUDEXP{};

namespace {

constexpr std::int32_t kMaxZ = 103;
constexpr std::int32_t kMaxAtoms = 200;
constexpr std::int32_t kMaxShells = 36;

struct ZRange {
  std::int32_t lo, hi, value;
};

constexpr std::array<std::int32_t, kMaxZ + 1> build_table(std::initializer_list<ZRange> ranges) {
  std::array<std::int32_t, kMaxZ + 1> t{};
  for (const ZRange& r : ranges)
    for (std::int32_t z = r.lo; z <= r.hi; ++z) t[z] = r.value;
  return t;
}

// Orbitals of a minimal basis: one per occupied atomic subshell component of the ground-state
// configuration, the open valence shell counted whole.
constexpr auto kNatorb = build_table({{1, 2, 1},    {3, 4, 2},    {5, 10, 5},   {11, 12, 6},
                                      {13, 18, 9},  {19, 20, 10}, {21, 30, 15}, {31, 36, 18},
                                      {37, 38, 19}, {39, 48, 24}, {49, 54, 27}, {55, 56, 28},
                                      {57, 57, 33}, {58, 80, 40}, {81, 86, 43}, {87, 88, 44},
                                      {89, 89, 49}, {90, 103, 56}});
// Core orbitals: the closed shells below the valence shell.
constexpr auto kNcore = build_table({{1, 2, 0},   {3, 10, 1},   {11, 18, 5},  {19, 30, 9},
                                     {31, 36, 14}, {37, 48, 18}, {49, 54, 23}, {55, 71, 27},
                                     {72, 80, 34}, {81, 86, 39}, {87, 103, 43}});

// Per-atom counts handed to COUNTCOR2 by COUNTCOR and FREZMP.
std::int32_t g_icor[kMaxAtoms];
std::int32_t g_imin[kMaxAtoms];

// Offsets of unit 87 and the value vector behind them.
std::int32_t g_sudo_off[kMaxAtoms];
std::vector<double> g_sudo_val;

[[noreturn]] void bad_atomic_number(std::int32_t iatom, std::int32_t z) {
  GIVEUP();
  recio::write_list(IOUNIT.iout, " countcor2: atomic number out of range for atom ", iatom, z);
  SPLAT();
}

// The read-error line, then which file was read, what was wrong with it and where it comes from.
[[noreturn]] void sudo_read_error(std::string_view why) {
  GIVEUP();
  const int u = IOUNIT.iout;
  recio::write(u, "(1x,a,i3,a,a)", "Error reading from unit", 87, " in subr ", "rdsudo");
  const recio::UnitInfo info = recio::inquire(87);
  const std::string file = info.opened ? info.name : recio::default_file_name(87);
  recio::write_list(u, std::string("unit 87 is the file ") + file + ": " + std::string(why));
  recio::write_list(u, "its shell-pair bounds are written by the job maker: tarvex_mkjob --unit87");
  SPLAT();
}

// The shell counts of the atoms must fit the 36 x 36 blocks of the table.
void check_sudo_counts(std::int32_t iatom) {
  const std::int32_t natom = MOLDIMS.natom;
  bool ok = natom >= 0 && natom <= kMaxAtoms && iatom >= 1 && iatom <= kMaxAtoms;
  for (std::int32_t a = 1; ok && a <= natom; ++a)
    ok = CSHELLS.nsbl1(a) >= 0 && CSHELLS.nsbl1(a) <= kMaxShells;
  if (ok) ok = CSHELLS.nsbl1(iatom) >= 0 && CSHELLS.nsbl1(iatom) <= kMaxShells;
  if (ok) return;
  GIVEUP();
  recio::write_list(IOUNIT.iout, " rdsudo: atom or shell count out of range for atom ", iatom);
  SPLAT();
}

// Smallest exponent of shell s of atom a, over primitives lo..hi of the exponent table ex.
template <typename Lo, typename Hi, typename Ex>
double smallest_exponent(const Lo& lo, const Hi& hi, const Ex& ex, std::int32_t a, std::int32_t s) {
  double e = 1.0e6;
  for (std::int32_t p = lo(a, s); p <= hi(a, s); ++p)
    if (ex(p, a) < e) e = ex(p, a);
  return e;
}

}  // namespace

std::int32_t NATORBZ(std::int32_t z) { return kNatorb.at(static_cast<std::size_t>(z)); }
std::int32_t NCOREZ(std::int32_t z) { return kNcore.at(static_cast<std::size_t>(z)); }

void COUNTCOR2(std::int32_t& ncor, std::int32_t& nmin, std::int32_t* icor, std::int32_t* imin) {
  ncor = 0;
  nmin = 0;
  for (std::int32_t i = 1; i <= MOLDIMS.natom; ++i) {
    const std::int32_t necp = ECPDATA.necp(i);
    const std::int32_t h = JOBOPTS.iopt(222) == 1 ? (necp + 1) / 2 : necp / 2;
    if (ATOMFLAGS(i, 4) == 0) {
      icor[i - 1] = 0;
      imin[i - 1] = 0;
    } else {
      const std::int32_t z = ATOMS.iatno(i);
      if (z < 0 || z > kMaxZ) bad_atomic_number(i, z);
      icor[i - 1] = kNcore[z] - h;
      imin[i - 1] = kNatorb[z] - h;
    }
    ncor += icor[i - 1];
    nmin += imin[i - 1];
  }
}

void COUNTCOR(std::int32_t& ncor, std::int32_t& nmin) { COUNTCOR2(ncor, nmin, g_icor, g_imin); }

void FREZMP(std::int32_t& nfrz) {
  std::int32_t ncor = 0, nmin = 0;
  COUNTCOR2(ncor, nmin, g_icor, g_imin);
  nfrz = STATEKW.w23_5 >= 2 ? ncor : 0;
}

void SETJCONT(const std::int32_t& n, const std::int32_t& ngrp, const std::int32_t* ncnt,
              std::int32_t* jcont) {
  for (std::int32_t i = 0; i < n; ++i) jcont[i] = 0;
  std::int32_t off = 0;
  for (std::int32_t g = 0; g < ngrp; ++g) {
    const std::int32_t c = ncnt[g];
    jcont[off] = c;
    for (std::int32_t k = 2; k <= c; ++k) jcont[off + k - 1] = -(off + 1);
    off += c;
  }
}

void SETNFSH(const std::int32_t& nat, const std::int32_t& ld, const std::int32_t* nsh,
             const std::int32_t* lsh, const std::int32_t* iflag, std::int32_t* ifsh,
             std::int32_t& ntot) {
  auto at = [&](long s, long a) { return (s - 1) + (a - 1) * static_cast<long>(ld); };
  ntot = 0;
  for (std::int32_t a = 1; a <= nat; ++a) {
    for (std::int32_t s = 1; s <= nsh[a - 1]; ++s) {
      if (iflag[at(s, a)] >= 1) {
        ifsh[at(s, a)] = ntot;
        ntot += ANGTAB.NCARTL(lsh[at(s, a)]);
      } else {
        if (s == 1) {
          GIVEUP();
          recio::write_list(IOUNIT.iout, " Fatal error : ns = 1 in setting nfsh()");
          SPLAT();
        }
        ifsh[at(s, a)] = ifsh[at(s - 1, a)];
      }
    }
  }
}

void SETRCOEF(const std::int32_t& nat, const std::int32_t& ld, const std::int32_t* nsh,
              const std::int32_t* lsh, const double* alpha, const double* coef, double* rcoef) {
  auto at = [&](long s, long a) { return (s - 1) + (a - 1) * static_cast<long>(ld); };
  for (std::int32_t a = 1; a <= nat; ++a) {
    for (std::int32_t s = 1; s <= nsh[a - 1]; ++s) {
      const long k = at(s, a);
      const std::int32_t lcode = lsh[k];
      const double l = lcode - 1;
      rcoef[k] = std::pow(2.0, l + 0.75) * std::pow(alpha[k], l / 2.0 + 0.75) * coef[k] /
                 std::sqrt(DFCONST.pi32 * DFCONST.dfact(lcode));
    }
  }
}

void RDSUDO(const std::int32_t& iatom) {
  check_sudo_counts(iatom);
  const std::int32_t natom = MOLDIMS.natom;
  const std::int32_t ni = CSHELLS.nsbl1(iatom);

  // Record 1: the offsets of all 200 atoms and the length of the value vector.
  std::vector<unsigned char> rec;
  if (recio::read_record(87, rec) != 0) sudo_read_error("it is missing or ends before this atom's records");
  if (rec.size() < (kMaxAtoms + 1) * sizeof(std::int32_t)) sudo_read_error("a start-position record is short");
  std::memcpy(g_sudo_off, rec.data(), kMaxAtoms * sizeof(std::int32_t));
  std::int32_t nw = 0;
  std::memcpy(&nw, rec.data() + kMaxAtoms * sizeof(std::int32_t), sizeof nw);
  if (nw < 0) sudo_read_error("a value count is negative");

  // Record 2: the values, always present (empty when nw is 0), so that the next call reads the
  // next atom's pair of records.
  if (recio::read_record(87, rec) != 0) sudo_read_error("it ends before this atom's values");
  if (rec.size() < static_cast<std::size_t>(nw) * sizeof(double))
    sudo_read_error("a value record is shorter than its count");
  g_sudo_val.resize(static_cast<std::size_t>(nw));
  if (nw > 0) std::memcpy(g_sudo_val.data(), rec.data(), g_sudo_val.size() * sizeof(double));

  // Every atom's block must lie inside the value vector, and its values are magnitudes: a NaN
  // or a negative one would drop pairs that matter. Checked for all atoms before the table is
  // touched, so a bad file leaves it as it was. (Entries outside the blocks are not read.)
  for (std::int32_t a = 1; a <= natom; ++a) {
    const std::int32_t off = g_sudo_off[a - 1];
    if (off == 0) continue;
    const std::int64_t need = static_cast<std::int64_t>(ni) * CSHELLS.nsbl1(a);
    if (off < 1 || static_cast<std::int64_t>(off) - 1 + need > nw)
      sudo_read_error("a start position and the shell counts of this job reach past the values");
    for (std::int64_t k = off - 1; k < off - 1 + need; ++k) {
      const double v = g_sudo_val[static_cast<std::size_t>(k)];
      if (!std::isfinite(v) || v < 0.0) sudo_read_error("a value is negative or not a finite number");
    }
  }
  // The atom's block with itself: the bound of a shell with itself is never 0, so a file that
  // leaves that block out or zeroes its diagonal would drop one-centre pairs that matter.
  if (ni > 0 && iatom <= natom) {
    const std::int32_t own = g_sudo_off[iatom - 1];
    if (own == 0) sudo_read_error("the start position of this atom's block with itself is 0");
    for (std::int64_t i = 0; i < ni; ++i)
      if (g_sudo_val[static_cast<std::size_t>(own - 1 + i * ni + i)] == 0.0)
        sudo_read_error("a shell's bound with itself is 0");
  }

  // The file of this job holds one pair of records per atom: a record after the last atom's
  // pair belongs to a job with more atoms. (The callers rewind before they start again.)
  if (iatom == natom && recio::read_record(87, rec) == 0)
    sudo_read_error("it holds records past this job's last atom (the file of another job)");

  for (std::int32_t a = 1; a <= natom; ++a) {
    const std::int32_t nj = CSHELLS.nsbl1(a);
    const std::int32_t off = g_sudo_off[a - 1];
    std::size_t p = off == 0 ? 0 : static_cast<std::size_t>(off) - 1;
    for (std::int32_t i = 1; i <= ni; ++i)
      for (std::int32_t j = 1; j <= nj; ++j) SUDOTAB.t(i, j, a) = off == 0 ? 0.0 : g_sudo_val[p++];
  }
  SYMSUDO(iatom);
}

void SYMSUDO(const std::int32_t& iatom) {
  check_sudo_counts(iatom);
  const std::int32_t ni = CSHELLS.nsbl1(iatom);
  for (std::int32_t a = 1; a <= MOLDIMS.natom; ++a) {
    const std::int32_t nj = CSHELLS.nsbl1(a);
    for (std::int32_t i = 1; i <= ni; ++i)
      for (std::int32_t j = 1; j <= nj; ++j) SUDOTAB.u(j, i, a) = SUDOTAB.t(i, j, a);
  }
}

void CRUDEST() {
  auto lo = [](std::int32_t a, std::int32_t s) { return CSHELLS.iprmlo(a, s); };
  auto hi = [](std::int32_t a, std::int32_t s) { return CSHELLS.iprmhi(a, s); };
  auto ex = [](std::int32_t p, std::int32_t a) { return BASPRIM.exprm(p, a); };
  for (std::int32_t a = 1; a <= MOLDIMS.natom; ++a)
    for (std::int32_t s = 1; s <= CSHELLS.nsbl1(a); ++s)
      CRUDEXP.expmin(a, s) = smallest_exponent(lo, hi, ex, a, s);
}

void CRUDEST2ND() {
  CRUDEST();
  auto lo = [](std::int32_t a, std::int32_t s) { return CSHELLS.iprmlo2(a, s); };
  auto hi = [](std::int32_t a, std::int32_t s) { return CSHELLS.iprmhi2(a, s); };
  auto ex = [](std::int32_t p, std::int32_t a) { return BASPRIM.exprm2(p, a); };
  for (std::int32_t a = 1; a <= MOLDIMS.natom; ++a)
    for (std::int32_t s = 1; s <= CSHELLS.nsbl2(a); ++s)
      CRUDEXP.expmin2(a, s) = smallest_exponent(lo, hi, ex, a, s);
}

void PROCUCV(const std::int32_t& iatom, double* uc, double* ucv, const double* c, const double* v) {
  const long n = JOBDIMS.nfb, nocc = JOBDIMS.nocc, nb = ATOMORBS.nbfat;
  for (long k = 0; k < nb * nocc; ++k) uc[k] = 0.0;
  for (long k = 0; k < nb * n; ++k) ucv[k] = 0.0;
  const long ib = ATFUNCS.ibfa(iatom);
  for (long k = 1; k <= nocc; ++k)
    for (long p = 1; p <= ATFUNCS.nbfa(iatom); ++p)
      uc[(p - 1) + (k - 1) * nb] = c[(ib + p - 1) + (k - 1) * n];
  for (long nu = 1; nu <= n; ++nu)
    for (long p = 1; p <= ATFUNCS.nbfa(iatom); ++p)
      ucv[(p - 1) + (nu - 1) * nb] = v[(ib + p - 1) + (nu - 1) * n];
}

void NSTWO(const std::int32_t& iflag) {
  for (std::int32_t a = 1; a <= kMaxAtoms; ++a) CSHELLS.nsbl2(a) = iflag == 1 ? 0 : CSHELLS.nsbl(a);
}

}  // namespace tarvex
