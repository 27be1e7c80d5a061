/*
 * Builds the description of the occupied space: electron and orbital counts, the maps from orbital
 * to shell and Hamiltonian, and the occupations and coupling coefficients. SETHAMS drives it, and
 * its steps depend on each other: counts come first, GVBINIT numbers the pair orbitals, SHELLINIT
 * fills the maps, and FABINIT sets the occupations and calls AB_CALC for the coefficients. Results
 * go to shared state blocks. The methods agree on the shell order core, open, first and second
 * natural orbitals, so a change of order in one must be made in the others.
 */
#include "guess/shellmodel.h"

#include <array>

#include "frame/fatal.h"
#include "guess/hamsection.h"
#include "guess/model_records.h"
#include "guess/model_reports.h"
#include "numlib/vecalg.h"
#include "recio/recio.h"
#include "state/atoms.h"
#include "state/basis.h"
#include "state/dims.h"
#include "state/orbitals.h"
#include "state/runctl.h"
#include "state/symmetry.h"

namespace tarvex {

namespace {

std::int32_t iout() { return IOUNIT.iout; }

// Rows of the averaged-Hamiltonian tables: atomic numbers zlo..zhi, then NCLAVG, NOPAVG,
// NCLAVL, NOPAVL.
struct AvgRow {
  // The first two counts serve iham 1, the last two iham 4; each pair holds closed-shell
  // electrons, then open orbitals. Atomic number 6 gives 4 and 3 for iham 1 but 2 and 4 for iham
  // 4, where the outer s orbital counts as open too.
  std::int32_t zlo, zhi, nclavg, nopavg, nclavl, nopavl;
};
constexpr AvgRow kAvgRows[] = {
    {1, 1, 0, 1, 0, 1},        {2, 2, 2, 0, 2, 0},        {3, 3, 2, 1, 2, 4},
    {4, 4, 4, 0, 2, 4},        {5, 9, 4, 3, 2, 4},        {10, 10, 10, 0, 10, 0},
    {11, 11, 10, 1, 10, 4},    {12, 12, 12, 0, 10, 4},    {13, 17, 12, 3, 10, 4},
    {18, 18, 18, 0, 18, 0},    {19, 19, 18, 1, 18, 4},    {20, 20, 20, 0, 18, 4},
    {21, 29, 20, 5, 18, 9},    {30, 30, 30, 0, 28, 4},    {31, 35, 30, 3, 28, 4},
    {36, 36, 36, 0, 36, 0},    {37, 37, 36, 1, 36, 4},    {38, 38, 38, 0, 36, 4},
    {39, 47, 38, 5, 36, 9},    {48, 48, 48, 0, 46, 4},    {49, 53, 48, 3, 46, 4},
    {54, 54, 54, 0, 54, 0},    {55, 55, 54, 1, 54, 4},    {56, 56, 56, 0, 54, 4},
    {57, 57, 56, 5, 54, 9},    {58, 70, 56, 7, 54, 16},   {71, 71, 56, 7, 68, 9},
    {72, 79, 70, 5, 68, 9},    {80, 80, 80, 0, 78, 4},    {81, 85, 80, 3, 78, 4},
    {86, 86, 86, 0, 86, 0},    {87, 87, 86, 1, 86, 4},    {88, 88, 88, 0, 86, 4},
    {89, 89, 88, 5, 86, 9},    {90, 102, 88, 7, 86, 16},  {103, 103, 88, 7, 100, 9},
};
constexpr std::int32_t kMaxZ = 103;

// The rows cover 1 to kMaxZ without gaps or overlaps, so the first match is the only one.
const AvgRow& avg_row(std::int32_t z) {
  for (const AvgRow& r : kAvgRows) {
    if (z >= r.zlo && z <= r.zhi) return r;
  }
  GIVEUP();
  recio::write_list(iout(), " Average Hamiltonian needs an atomic number from 1 to ", kMaxZ);
  recio::write_list(iout(), " atomic number found: ", z);
  SPLAT();
}

[[noreturn]] void fatal2(const char* l1, const char* l2) {
  GIVEUP();
  recio::write_list(iout(), l1);
  recio::write_list(iout(), l2);
  SPLAT();
}

// Closed-shell electrons must pair up (the test also passes negative even counts).
void check_closed(std::int32_t closed) {
  if (closed % 2 == 0) return;
  const std::int32_t io = iout();
  const char* f = "(A,I4)";
  GIVEUP();
  recio::write(io, f, " Odd number of electrons in closed-shell orbitals");
  recio::write(io, f, " ");
  recio::write(io, f, "   Total number of electrons: ", ELECTRONS.nelec);
  recio::write(io, f, "   Number of closed-shell electrons: ", closed);
  recio::write(io, f, "   Number of open-shell electrons: ", JOBDIMS.nopen);
  recio::write(io, f, "   Number of GVB pair electrons: ", JOBDIMS.npairel);
  recio::write(io, f, " ");
  recio::write(io, f, "   Multiplicity: ", STATEKW.multip);
  recio::write(io, f, "   Molecular charge: ", STATEKW.molchg);
  recio::write(io, f, " ");
  recio::write(io, f, " Please check the input file for incorrect spin multiplicity");
  recio::write(io, f, " (multip), incorrect molecular charge (molchg), or missing ");
  recio::write(io, f, " atoms in the geometry.");
  SPLAT();
}

// The tables of the model must hold the state before the built-in rules fill them.
void check_capacity() {
  const std::int32_t io = iout();
  // Second orbitals of the pairs are stored from MXPAIR + 1 on, so a larger pair number would run
  // from the first half of the tables into the second.
  if (STATEKW.ngvb > MXPAIR) {
    GIVEUP();
    recio::write_list(io, " too many gvb pairs ", STATEKW.ngvb, MXPAIR);
    SPLAT();
  }
  if (MOLDIMS.nham > MXHAM) {
    GIVEUP();
    recio::write_list(io, " too many hamiltonians and shells ", MOLDIMS.nham, MXHAM);
    SPLAT();
  }
  if (JOBDIMS.nocc > MXOCC) {
    GIVEUP();
    recio::write_list(io, " too many occupied orbitals ", JOBDIMS.nocc, MXOCC);
    SPLAT();
  }
}

// Orbital count of subshell l (1 s, 2 p, 3 d, 4 f).
constexpr std::int32_t subshell_orbs(std::int32_t l) { return 2 * l - 1; }

}  // namespace

std::int32_t NCLAVG(std::int32_t z) { return avg_row(z).nclavg; }
std::int32_t NOPAVG(std::int32_t z) { return avg_row(z).nopavg; }
std::int32_t NCLAVL(std::int32_t z) { return avg_row(z).nclavl; }
std::int32_t NOPAVL(std::int32_t z) { return avg_row(z).nopavl; }

// SHELLINIT counts orbitals by adding to norbsh and norbhm, so this must run before each rebuild.
// The coefficients set for shell 1 are the closed-shell values that AB_CALC also derives from fi =
// 1, namely 2 and -1.
void HAMPRE() {
  auto& S = SHELLS;
  for (std::int32_t i = 1; i <= JOBDIMS.nfb; ++i) {
    S.ishorb(i) = 0;
    S.ihorb(i) = 0;
  }
  S.ishham.fill(0);
  S.norbsh.fill(0);
  S.norbhm.fill(0);
  S.ncrshlst = S.nopshlst = S.nprshlst = 0;
  S.ncrhamst = S.nophamst = S.nprhamst = 0;
  FABCOEF.fi(1) = 1.0;
  FABCOEF.aj(1, 1) = 2.0;
  FABCOEF.bk(1, 1) = -1.0;
}

// Refuses combinations that the chosen iham cannot describe, before any count is derived from
// them. iham 0 passes without a test.
void HAMCHK() {
  const std::int32_t iham = HAMTYPE.iham;
  const auto& K = STATEKW;
  if (iham == 1 || iham == 4) {
    if (MOLDIMS.natom != 1) {
      fatal2(" Can only do Average Hamiltonian ", " for single atom at this point");
    }
    if (K.ngvb != 0) fatal2(" Can not do Average Hamiltonian ", " with GVB orbitals present ");
    if (K.multip != 1) {
      fatal2(" Can do Average Hamiltonian ", " with singlet only, e.i., multip=1");
    }
  } else if (iham == 2) {
    if (K.ngvb != 0) {
      fatal2(" Can not do Open shell singlet Hamiltonian ", " with GVB orbitals present ");
    }
    if (K.multip != 1) {
      fatal2(" Can do Open shell singlet Hamiltonian ", " with singlet only, e.i., multip=1");
    }
  } else if (iham == 3 || iham == 5) {
    if (K.ngvb != 0) {
      fatal2(" Can not do user defined Hamiltonian ", " with GVB orbitals present ");
    }
    if (K.multip != 1) recio::write_list(iout(), " warning : multiplet info ignored");
  }
}

void GVBINIT() {
  auto& G = GVBCOEF;
  const std::int32_t ngvb = STATEKW.ngvb;
  JOBDIMS.npairel = 0;
  for (std::int32_t k = 1; k <= ngvb; ++k) {
    G.norbpr(k) = 2;
    elowpr(k) = 0.0;
    JOBDIMS.npairel += G.norbpr(k);
  }
  // All first orbitals are numbered before all second ones. With ncore = 3, nopen = 1 and two
  // pairs, the first orbitals are 5 and 6 and the second ones 7 and 8.
  std::int32_t n = JOBDIMS.ncore + JOBDIMS.nopen;
  for (std::int32_t k = 1; k <= ngvb; ++k) G.iorbpr(k) = ++n;
  for (std::int32_t k = 1; k <= ngvb; ++k) G.iorbpr(MXPAIR + k) = ++n;
}

void SHELLINIT() {
  auto& S = SHELLS;
  const auto& J = JOBDIMS;
  const std::int32_t iham = HAMTYPE.iham;
  const std::int32_t ngvb = STATEKW.ngvb;
  std::int32_t s = 1, h = 1, io = 0;
  S.ncrshlst = 1;
  S.ncrhamst = 1;
  for (std::int32_t i = 1; i <= J.ncore; ++i) {
    S.ishorb(i) = 1;
    S.ihorb(i) = 1;
    ++io;
  }
  if (J.ncore > 0) S.ishham(1) = 1;
  // Puts one orbital into the current shell and Hamiltonian; the loops below advance h for each
  // orbital, but s only where a new shell begins.
  auto place = [&](std::int32_t orb) {
    S.ishorb(orb) = s;
    S.ihorb(orb) = h;
    S.ishham(h) = s;
  };
  if ((iham == 0 || iham == 1) && J.nopen > 0) {
    // The open orbitals share shell 2 and differ in their Hamiltonian. With ncore = 3 and nopen =
    // 2, orbitals 4 and 5 are both in shell 2 and belong to Hamiltonians 2 and 3.
    s = 2;
    S.nopshlst = 2;
    S.nophamst = 2;
    for (std::int32_t k = 1; k <= J.nopen; ++k) {
      ++io;
      ++h;
      place(io);
    }
  } else if (iham == 2) {
    S.nopshlst = s + 1;
    S.nophamst = h + 1;
    for (std::int32_t k = 1; k <= J.nopen; ++k) {
      // Each open orbital gets a shell of its own here, because AB_CALC sets the coupling between
      // the two separately from the coupling within each.
      ++s;
      ++h;
      ++io;
      place(io);
    }
  } else if (iham == 4) {
    S.nopshlst = s + 1;
    S.nophamst = h + 1;
    FArray<double, 4> xnell;
    SETXNELL(xnell, ELECTRONS.nopham, ELECTRONS.nelec - 2 * J.ncore);
    for (std::int32_t l = 1; l <= 4; ++l) {
      // A subshell without electrons gets no shell number. FABINIT and AB_CALC repeat this test,
      // which keeps their numbering in step. With nopham = 4 and 4 open electrons, s is shell 2
      // with Hamiltonian 2, and p is shell 3 with Hamiltonians 3 to 5.
      if (!(xnell(l) > 0.0)) continue;
      ++s;
      for (std::int32_t k = 1; k <= subshell_orbs(l); ++k) {
        ++io;
        ++h;
        place(io);
      }
    }
  }
  if (ngvb > 0) {
    S.nprshlst = s + 1;
    S.nprhamst = h + 1;
    for (std::int32_t half = 0; half < 2; ++half) {
      for (std::int32_t k = 1; k <= ngvb; ++k) {
        ++s;
        ++h;
        ++io;
        place(GVBCOEF.iorbpr(half * MXPAIR + k));
      }
    }
  }
  S.nshl = s;
  MOLDIMS.nham = h;
  // io counts the orbitals that were placed. It falls short of nocc when, for example, iham is 4
  // and there are no electrons left for the open subshells.
  if (io != J.nocc) {
    GIVEUP();
    recio::write_list(iout(), " gvbinit: nocc count incorrect");
    recio::write_list(iout(), " nocc = ", J.nocc, " iorb = ", io);
    SPLAT();
  }
  for (std::int32_t i = 1; i <= J.nocc; ++i) {
    S.norbsh(S.ishorb(i)) += 1;
    S.norbhm(S.ihorb(i)) += 1;
  }
}

void FABINIT() {
  auto& F = FABCOEF;
  const auto& J = JOBDIMS;
  const std::int32_t iham = HAMTYPE.iham;
  const std::int32_t nel = ELECTRONS.nelec - 2 * J.ncore;
  std::int32_t c = 0;
  F.fi(1) = 1.0;  // the core shell exists whatever ncore is
  // c is the last shell filled. It must advance just as s does in SHELLINIT, or occupations land
  // on the wrong shells.
  c = 1;
  if (J.nopen > 0) {
    if (iham == 0) {
      F.fi(++c) = 0.5;
    } else if (iham == 1) {
      // Six electrons with ncore = 2 leave 2 for 3 open orbitals: fi = 2 / 6 = 0.333333, where 1
      // means doubly occupied.
      F.fi(++c) = double(nel) / double(2 * ELECTRONS.nopham);
    } else if (iham == 2) {
      F.fi(c + 1) = 0.5;
      F.fi(c + 2) = 0.5;
      c += 2;
    } else if (iham == 4) {
      FArray<double, 4> xnell;
      SETXNELL(xnell, ELECTRONS.nopham, nel);
      for (std::int32_t l = 1; l <= 4; ++l) {
        if (xnell(l) > 0.0) F.fi(++c) = xnell(l) / double(2 * subshell_orbs(l));
      }
    }
  }
  for (std::int32_t half = 0; half < 2; ++half) {
    for (std::int32_t k = 1; k <= STATEKW.ngvb; ++k) {
      // Coefficients 0.8 and -0.6 give occupations 0.64 and 0.36, which add up to 1, one electron
      // pair.
      const double ci = GVBCOEF.cicoef(half * MXPAIR + k);
      F.fi(++c) = ci * ci;
    }
  }
  AB_CALC();
}

// Divides nel open electrons among s, p, d and f by fixed weights. An nop other than 4, 9 or 16
// leaves all four at zero, and so does nel = 0.
void SETXNELL(FArray<double, 4>& xnell, const std::int32_t& nop, const std::int32_t& nel) {
  xnell.fill(0.0);
  const double e = nel;
  if (nop == 4) {
    xnell(1) = e * 0.25;
    xnell(2) = e * 3.0 * 0.25;
  } else if (nop == 9) {
    // The weights 0.875, 0.125 and 5 add up to 6, so 6 electrons give s 0.875, p 0.125 and d 5.
    xnell(1) = e * 0.875 / 6.0;
    xnell(2) = e * 0.125 / 6.0;
    xnell(3) = e * 5.0 / 6.0;
  } else if (nop == 16) {
    // s, p, d and f all get a share, so that every one of the 16 orbitals has a shell;
    // the weights add up to the divisor.
    xnell(1) = e * 0.875 / 8.5;
    xnell(2) = e * 0.125 / 8.5;
    xnell(3) = e * 0.5 / 8.5;
    xnell(4) = e * 7.0 / 8.5;
  }
}

void AB_CALC() {
  auto& F = FABCOEF;
  const auto& S = SHELLS;
  const auto& J = JOBDIMS;
  const std::int32_t iham = HAMTYPE.iham;
  const std::int32_t nshl = S.nshl;
  // Every pair of shells first gets the plain product form; the blocks below then overwrite the
  // entries that need another coupling. The occupations must be final before this loop.
  for (std::int32_t i = 1; i <= nshl; ++i) {
    for (std::int32_t j = 1; j <= nshl; ++j) {
      F.aj(j, i) = 2.0 * F.fi(i) * F.fi(j);
      F.bk(j, i) = -F.fi(i) * F.fi(j);
    }
  }
  const std::int32_t s = S.nopshlst;
  if (iham == 0 && J.nopen > 0) {
    if (J.nopen == 1 && JOBOPTS.iopt(301) < 0) {
      F.aj(s, s) = 0.0;
      F.bk(s, s) = 0.0;
    } else {
      // aj keeps 2 * 0.5 * 0.5 = 0.5 while bk goes from -0.25 to -0.5. For an orbital with itself
      // J equals K, so the two terms cancel.
      F.bk(s, s) = -0.5;
    }
  }
  if (iham == 1 && J.nopen > 0) {
    AVGSAM(ELECTRONS.nopham, double(ELECTRONS.nelec - 2 * J.ncore), F.aj(s, s), F.bk(s, s));
  }
  if (iham == 4) {
    FArray<double, 4> xnell;
    SETXNELL(xnell, ELECTRONS.nopham, ELECTRONS.nelec - 2 * J.ncore);
    std::array<std::int32_t, 5> shl{};  // shell of each present subshell, 0 when absent
    std::int32_t next = s;
    for (std::int32_t l = 1; l <= 4; ++l) {
      if (xnell(l) > 0.0) shl[l] = next++;
    }
    for (std::int32_t l = 1; l <= 4; ++l) {
      if (shl[l] == 0) continue;
      const std::int32_t sl = shl[l];
      AVGSAM(subshell_orbs(l), xnell(l), F.aj(sl, sl), F.bk(sl, sl));
      for (std::int32_t m = 1; m <= 4; ++m) {
        if (m == l || shl[m] == 0) continue;
        const std::int32_t sm = shl[m];
        double a = 0.0, b = 0.0;
        // Each pair of subshells comes up twice with the roles swapped. AVGDIF is symmetric in
        // them, so the second pass stores the same coupling again.
        AVGDIF(subshell_orbs(l), subshell_orbs(m), xnell(l), xnell(m), a, b);
        F.aj(sl, sm) = F.aj(sm, sl) = a;
        F.bk(sl, sm) = F.bk(sm, sl) = b;
      }
    }
  }
  if (iham == 2) {
    const std::int32_t t = s + 1;
    // Neither singly occupied orbital acts on itself; the two couple through 0.5 J + 0.5 K, with
    // the plus sign of K that belongs to the open-shell singlet.
    F.aj(s, s) = F.bk(s, s) = F.aj(t, t) = F.bk(t, t) = 0.0;
    F.aj(s, t) = F.aj(t, s) = 0.5;
    F.bk(s, t) = F.bk(t, s) = 0.5;
  }
  for (std::int32_t k = 1; k <= STATEKW.ngvb; ++k) {
    const std::int32_t sp = S.ishorb(GVBCOEF.iorbpr(k));
    const std::int32_t sq = S.ishorb(GVBCOEF.iorbpr(MXPAIR + k));
    const double cp = GVBCOEF.cicoef(k);
    const double cq = GVBCOEF.cicoef(MXPAIR + k);
    // Within a pair the product form is replaced. For 0.8 and -0.6 the diagonal aj are 1.28 and
    // 0.72, the diagonal bk -0.64 and -0.36, and the only cross term is bk = -0.48. Couplings to
    // other shells keep the product form.
    F.aj(sp, sp) = 2.0 * F.fi(sp);
    F.aj(sq, sq) = 2.0 * F.fi(sq);
    F.aj(sp, sq) = F.aj(sq, sp) = 0.0;
    F.bk(sp, sp) = -F.fi(sp);
    F.bk(sq, sq) = -F.fi(sq);
    F.bk(sp, sq) = F.bk(sq, sp) = cp * cq;
  }
}

// Averages the coupling inside one open subshell of m orbitals with n electrons. Up to m electrons
// count as na, those beyond m as nb. For m = 3 and n = 4, na = 3, nb = 1, t = 6 and d = 12, so a =
// 10/12 = 0.833333 and b = -0.5.
void AVGSAM(const std::int32_t& m, const double& n, double& a, double& b) {
  double nb = n - m;
  if (nb < 0.0) nb = 0.0;
  double na = n - nb;
  if (m == 0) {
    a = 0.0;
    b = 0.0;
  } else if (m == 1) {
    // A single orbital needs its own branch because d would be zero. One electron gives 0 and 0,
    // two give the closed-shell values 2 and -1.
    a = 2.0 * nb;
    b = -nb;
  } else {
    // na * (na - 1) is negative between 0 and 1, so a share below one electron is dropped instead
    // of giving a negative pair count.
    if (na < 1.0) na = 0.0;
    if (nb < 1.0) nb = 0.0;
    const double t = na * (na - 1.0) + nb * (nb - 1.0);
    const double d = 2.0 * m * (m - 1);
    a = (2.0 * na * nb + t - 2.0 * nb) / d;
    b = -t / d;
  }
  recio::write(iout(), "(A,I5,3F12.6)", " AVGSAM ", m, n, a, b);
}

void AVGDIF(const std::int32_t& ma, const std::int32_t& mb, const double& ea, const double& eb,
            double& a, double& b) {
  // ba and bb are the electrons beyond half filling. Full s and p subshells have ba = 1, bb = 3
  // and ua = ub = 0, which gives a = 12/6 = 2 and b = -6/6 = -1, the closed-shell coupling. With 1
  // and 3 electrons, a is 0.5 and b is -0.5.
  double ba = ea - ma;
  if (ba < 0.0) ba = 0.0;
  double bb = eb - mb;
  if (bb < 0.0) bb = 0.0;
  const double ua = ma - ba;
  const double ub = mb - bb;
  const double d = 2.0 * ma * mb;
  a = (ua * ub + 2.0 * ua * bb + 2.0 * ub * ba + 4.0 * ba * bb) / d;
  b = -(ua * ub + ua * bb + ub * ba + 2.0 * ba * bb) / d;
  recio::write(iout(), "(A,2I5,4F12.6)", " AVGDIF ", ma, mb, ea, eb, a, b);
}

// Gives the last n core orbitals a Hamiltonian each while they stay in shell 1, so their
// occupation does not change. From then on they count as open, not core.
void ADDHAM(const std::int32_t& n) {
  auto& S = SHELLS;
  auto& J = JOBDIMS;
  if (n > J.ncore - 1) {
    GIVEUP();
    recio::write_list(iout(), " Need at least one remaining orbital in core");
    SPLAT();
  }
  if (n < 0 || MOLDIMS.nham + n > MXHAM) {
    GIVEUP();
    recio::write_list(iout(), " addham: cannot add ", n, " hamiltonians to ", MOLDIMS.nham);
    SPLAT();
  }
  // Runs downwards so that no entry is overwritten before it is moved: with nham = 3 and n = 1,
  // entry 3 goes to 4 before 2 goes to 3.
  for (std::int32_t h = MOLDIMS.nham; h >= 2; --h) {
    S.norbhm(h + n) = S.norbhm(h);
    S.ishham(h + n) = S.ishham(h);
  }
  for (std::int32_t i = J.ncore + 1; i <= J.nocc; ++i) S.ihorb(i) += n;
  for (std::int32_t k = 1; k <= n; ++k) {
    // With ncore = 5 and n = 2, orbitals 4 and 5 get Hamiltonians 2 and 3. ncore must keep its old
    // value until these entries are set.
    const std::int32_t i = J.ncore - n + k;
    S.ihorb(i) = 1 + k;
    S.norbhm(1 + k) = 1;
    S.ishham(1 + k) = 1;
  }
  S.norbhm(1) = J.ncore - n;
  MOLDIMS.nham += n;
  J.ncore -= n;
  J.nopen += n;
}

void SETHAMS(const std::int32_t& ip) {
  auto& J = JOBDIMS;
  auto& E = ELECTRONS;
  auto& S = SHELLS;
  auto& F = FABCOEF;
  const auto& K = STATEKW;
  const std::int32_t io = iout();

  // 1, 2: pair orbitals and electrons.
  J.npairel = 2 * K.ngvb;
  std::int32_t nel = 0;
  for (std::int32_t ia = 1; ia <= MOLDIMS.natom; ++ia) {
    // Only atoms with flag 4 above zero contribute electrons.
    if (ATOMFLAGS(ia, 4) > 0) nel += ATOMS.nzel(ia);
  }
  E.nelec = nel - K.molchg;

  // 3, 4.
  HAMPRE();
  HAMCHK();

  // 5: electron and orbital counts.
  const std::int32_t iham0 = HAMTYPE.iham;
  std::int32_t closed = 0;
  switch (iham0) {
    case 0:
      // A doublet with 9 electrons and no pairs has nopen = 1, closed = 8 and ncore = 4, hence 5
      // alpha and 4 beta electrons.
      J.nopen = K.multip - 1;
      closed = E.nelec - J.npairel - J.nopen;
      check_closed(closed);
      J.ncore = closed / 2;
      E.nalpha = K.ngvb + J.ncore + J.nopen;
      E.nbeta = K.ngvb + J.ncore;
      break;
    case 1: {
      const AvgRow& r = avg_row(ATOMS.iatno(1));
      E.nopham = r.nopavg;
      if (E.nopham == 0) HAMTYPE.iham = 0;
      // Electrons replaced by the core potential are not in orbitals, so they come off the table's
      // closed count.
      closed = r.nclavg - ECPDATA.necp(1);
      check_closed(closed);
      J.ncore = closed / 2;
      // x is the number of open electrons beyond half filling. For 8 electrons, ncore = 2 and
      // nopham = 3, x is 1, which gives 3 beta and 5 alpha; for 6 electrons x is cut to 0, giving
      // 2 and 4.
      std::int32_t x = E.nelec - 2 * J.ncore - E.nopham;
      if (x < 0) x = 0;
      E.nbeta = J.ncore + x;
      E.nalpha = E.nelec - J.ncore - x;
      J.nopen = E.nopham;
      break;
    }
    case 2:
      J.nopen = 2;
      closed = E.nelec - 2;
      check_closed(closed);
      J.ncore = closed / 2;
      E.nalpha = E.nbeta = J.ncore + 1;
      break;
    case 3:
      KEYHAM2();
      break;
    case 4: {
      const AvgRow& r = avg_row(ATOMS.iatno(1));
      closed = r.nclavl - ECPDATA.necp(1);
      E.nopham = r.nopavl;
      if (E.nopham == 0) HAMTYPE.iham = 0;
      check_closed(closed);
      J.ncore = closed / 2;
      E.nalpha = E.nbeta = 0;
      J.nopen = E.nopham;
      break;
    }
    case 5:
      KEYHAM1();
      break;
    default:
      break;  // the counts restored from the data file stay
  }

  // 6: the built-in shell model.
  if (iham0 != 3 && iham0 != 5) {
    // One Hamiltonian for the core and one for each open or pair orbital. It is set here so that
    // check_capacity can test it before SHELLINIT counts again while filling the tables.
    MOLDIMS.nham = J.npairel + J.nopen + 1;
    J.nocc = J.nopen + J.ncore + J.npairel;
    // Without any occupied orbital, one placeholder core orbital keeps the maps and array sizes
    // from being empty; noelec = 1 tells the other methods about it.
    if (J.nocc == 0) {
      ATOMORBS.noelec = 1;
      J.nocc = 1;
      J.ncore = 1;
    }
    check_capacity();
    // SHELLINIT places pair orbitals by the numbers from GVBINIT, and FABINIT needs the shell maps
    // and start words from SHELLINIT.
    if (K.ngvb > 0) GVBINIT();
    SHELLINIT();
    FABINIT();
  }

  // 7: restricted open-shell form.
  HAMTYPE.iurohf = 0;
  const std::int32_t iham = HAMTYPE.iham;
  if (SCFWORDS.irohfq > 0 && K.multip > 1 && iham != 2 && iham != 3 && iham != 5 &&
      K.ngvb == 0 && JOBOPTS.iopt(229) != 229) {
    HAMTYPE.iurohf = SCFWORDS.irohfq;
    // The maps and counters built above are cleared again, because all open orbitals now share one
    // shell and one Hamiltonian.
    HAMPRE();
    MOLDIMS.nham = 2;
    S.nshl = 2;
    F.fi(1) = 1.0;
    F.fi(2) = 0.5;
    S.ncrshlst = 1;
    S.nopshlst = 2;
    S.nprshlst = 0;
    S.ncrhamst = 1;
    S.nophamst = 2;
    S.nprhamst = 0;
    // Here aj depends on its first index only, 1.0 for the closed shell and 0.5 for the open one,
    // so the table is not symmetric as the one from AB_CALC is.
    F.aj(1, 1) = 1.0;
    F.aj(2, 1) = 0.5;
    F.aj(1, 2) = 1.0;
    F.aj(2, 2) = 0.5;
    F.bk(1, 1) = -0.5;
    F.bk(2, 1) = -0.5;
    F.bk(1, 2) = -0.5;
    F.bk(2, 2) = 0.0;
    for (std::int32_t i = 1; i <= J.nocc; ++i) {
      const std::int32_t v = i <= J.ncore ? 1 : 2;
      S.ishorb(i) = v;
      S.ihorb(i) = v;
    }
    S.ishham(1) = 1;
    S.ishham(2) = 2;
    S.norbsh(1) = S.norbhm(1) = J.ncore;
    S.norbsh(2) = S.norbhm(2) = J.nopen;
  }

  // 8, 9.
  if (JOBOPTS.iprt(222) > 1) recio::write_list(io, " iurohf ", HAMTYPE.iurohf);
  if (K.multip > 1 && K.idft != 0 && HAMTYPE.iurohf == 0) {
    GIVEUP();
    recio::write_list(io, " Can't do idft<>0 and irohf=0");
    SPLAT();
  }

  // 10, 11: occupations and virtual count.
  VZERO(OCCVEC.data(), J.nfb);
  // Occupations are taken after the restricted open-shell step, which may have replaced both
  // shells and fi. Entries beyond nocc stay zero.
  for (std::int32_t i = 1; i <= J.nocc; ++i) OCCVEC(i) = F.fi(S.ishorb(i));
  J.nvirt = J.nmo - J.nocc;

  // 12: reports.
  if (JOBOPTS.iprt(149) > 1 || ip > 0) {
    ORBOUT(io);
    HAMOUT(ip);
  }

  // 13: occupied orbitals that the input's pairs would need.
  const std::int32_t v = (2 * K.ngvbin + E.nelec + J.nopen) / 2;
  if (v > MXOCC) {
    GIVEUP();
    recio::write_list(io, " too many occupied orbitals ", v, MXOCC);
    SPLAT();
  }

  // 14: symmetry and the SCF method word.
  if (SYMFLAGS.isymm > 2 && J.npairel > 0) {
    fatal2(" symmetry not yet compatible with open shells", " set isymm=0, 1, or 2 and restart");
  }
  // Changes 0 to 3 and 1 to 4 and leaves other values alone, so a second call for a job with both
  // pairs and open shells has no further effect.
  auto bump = [] {
    if (SCFWORDS.iscfm == 0) SCFWORDS.iscfm = 3;
    else if (SCFWORDS.iscfm == 1) SCFWORDS.iscfm = 4;
  };
  if (K.ngvb > 0) bump();
  if (J.nopen > 0 && HAMTYPE.iurohf == 0) bump();
}

}  // namespace tarvex
