// Random numbers, ordering by one-electron energy and bond-space diagonalisation of the
// localisation mode.
#include "localize/locutil.h"

#include <cmath>
#include <cstddef>
#include <vector>

#include "files/strip_store.h"
#include "frame/fatal.h"
#include "numlib/blasnames.h"
#include "numlib/diablk.h"
#include "numlib/sorts.h"
#include "recio/recio.h"
#include "state/blocks.h"

namespace tarvex {

// State of RAN1, kept between calls and zero until a call with a negative seed fills it.
RanstateBlock RANSTATE{};

namespace {

using I4 = std::int32_t;

// Moduli, multipliers and increments of three linear congruential generators: the first two form
// the random values, the third picks a table slot.
constexpr I4 M1 = 259200, IA1 = 7141, IC1 = 54773;
constexpr I4 M2 = 134456, IA2 = 8121, IC2 = 28411;
constexpr I4 M3 = 243000, IA3 = 4561, IC3 = 51349;
constexpr double RM1 = 1.0 / M1, RM2 = 1.0 / M2;

// The product is formed in 64 bits. For x in 0..m-1 the result is again in 0..m-1, which keeps the
// slot chosen in RAN1 within its table.
I4 step(I4 ia, I4 x, I4 ic, I4 m) { return static_cast<I4>((static_cast<std::int64_t>(ia) * x + ic) % m); }

I4 iout() { return IOUNIT.iout; }
void blank() { recio::write_list(iout()); }
// Offset of column j, counted from 1, in a column-major array with leading dimension n: n = 10 and
// j = 3 give 20. Both factors are widened before multiplying.
std::size_t col(I4 n, I4 j) { return static_cast<std::size_t>(n) * static_cast<std::size_t>(j - 1); }

// Tables of the bond-space analysis.
struct XtrTables {
  FArray<I4, MXBF, 4> pres;  // atoms with a population above 0.33 in each orbital
  FArray<I4, MXBF> npres;
  FArray<I4, MXBF> pairs_a;  // bond-pair spaces (atom A < atom B)
  FArray<I4, MXBF> pairs_b;
  // The leading dimension 124 is repeated as ldh in XTRLOCO, and the length 372 of work as lwork;
  // each pair must change together.
  FArray<double, 124, 124> hab;
  FArray<double, 124> eig;
  FArray<double, 372> work;
  FArray<double, MXATOM> pop;
};
XtrTables g_xt;

// Scratch of ORDBOYS.
FArray<double, MXBF> g_h;
FArray<I4, 3 * MXBF> g_indx;

void put_values(const double* h, I4 n) {
  if (n > 0) recio::write(iout(), "(8F10.3)", recio::arr(h, static_cast<std::size_t>(n)));
}

// Rows 1..m of the m x m matrix a (leading dimension ld), eight numbers a line.
void put_rows(const double* a, I4 ld, I4 m) {
  std::vector<double> row(static_cast<std::size_t>(m));
  for (I4 r = 1; r <= m; ++r) {
    for (I4 k = 1; k <= m; ++k) row[static_cast<std::size_t>(k - 1)] = a[(r - 1) + col(ld, k)];
    recio::write(iout(), "(8F10.4)", recio::arr(row.data(), row.size()));
  }
}

}  // namespace

// Shuffled generator: a slot of the 97-entry table supplies the result and is then refilled. The
// second generator adds a fraction below one step of the first, giving finer spacing while values
// stay in [0, 1).
void RAN1(std::int32_t& idum, double& x) {
  RanstateBlock& s = RANSTATE;
  if (idum < 0) {
    // Subtracting a negative seed adds its size: -23531 gives 54773 + 23531 = 78304. The 64-bit
    // sum also holds for the most negative seed.
    s.ix1 = static_cast<I4>((static_cast<std::int64_t>(IC1) - idum) % M1);
    s.ix1 = step(IA1, s.ix1, IC1, M1);
    s.ix2 = s.ix1 % M2;
    s.ix1 = step(IA1, s.ix1, IC1, M1);
    s.ix3 = s.ix1 % M3;
    for (int j = 1; j <= 97; ++j) {
      s.ix1 = step(IA1, s.ix1, IC1, M1);
      s.ix2 = step(IA2, s.ix2, IC2, M2);
      s.r(j) = (static_cast<double>(s.ix1) + static_cast<double>(s.ix2) * RM2) * RM1;
    }
    // Making the seed positive keeps later calls with the same variable from filling the table
    // again.
    idum = 1;
  }
  s.ix1 = step(IA1, s.ix1, IC1, M1);
  s.ix2 = step(IA2, s.ix2, IC2, M2);
  s.ix3 = step(IA3, s.ix3, IC3, M3);
  // The slot lies in 1..97, since ix3 is at most M3 - 1. For example, ix3 = 121500 gives 48.5, cut
  // to 48, hence slot 49.
  const I4 j = 1 + static_cast<I4>((97LL * s.ix3) / M3);
  x = s.r(j);
  s.r(j) = (static_cast<double>(s.ix1) + static_cast<double>(s.ix2) * RM2) * RM1;
}

// The key of orbital i is its expectation value c_i' H c_i, with H read from strip 17 into t. The
// columns of c are reordered in place, and t is left holding H.
void ORDBOYS(const std::int32_t& n, double* c, double* t) {
  const I4 nfb = JOBDIMS.nfb, one = 1;
  const bool print = JOBOPTS.iprt(150) >= 2;
  if (n < 1) return;
  if (n > MXBF) DIE("ordboys: more orbitals than the order table holds");
  RDSTRIP(nfb, nfb, 17, 0, t);
  if (print) {
    recio::write_list(iout(), " Ordered the Orbitals using their", " One-Electron Hamiltonian Value ");
    blank();
    recio::write_list(iout(), " Un-Ordered One Electron Hamiltonian Value ");
    blank();
  }
  std::vector<double> hc(static_cast<std::size_t>(nfb));
  for (I4 i = 1; i <= n; ++i) {
    const double* ci = c + col(nfb, i);
    SGEMV("n", nfb, nfb, 1.0, t, nfb, ci, one, 0.0, hc.data(), one);
    g_h(i) = SDOT(nfb, ci, one, hc.data(), one);
  }
  if (print) put_values(g_h.data(), n);
  // One index is applied to both the columns and their values, so the second printed list matches
  // the new column order.
  INDEXX(n, g_h.data(), g_indx.data());
  SORTMATJ(one, n, nfb, c, nfb, g_indx.data());
  SORTVEC(one, n, g_h.data(), g_indx.data());
  if (print) {
    blank();
    recio::write_list(iout(), " Ordered One Electron Hamiltonian Value ");
    blank();
    put_values(g_h.data(), n);
  }
}

// Works in three passes: Mulliken populations assign each orbital to its main atoms, orbitals on
// the same two atoms are grouped, and each group is replaced by the eigenvectors of H within it.
// Because a group is mixed by an orthogonal matrix, the space it spans is unchanged. The tables
// are shared statics, so calls must not overlap.
void XTRLOCO(const std::int32_t& n, double* t, double* c, double* w1, double* w2) {
  const I4 nfb = JOBDIMS.nfb, natom = MOLDIMS.natom, one = 1;
  const I4 ip = JOBOPTS.iprt(150);
  // These limits are single-precision values widened to double, so they differ slightly from the
  // double literals 0.0099 and 0.33, which matters for a population right at a limit.
  const double plist = double(0.0099f), pbond = double(0.33f);
  XtrTables& x = g_xt;
  if (n > MXBF) DIE("xtrloco: more orbitals than the bond tables hold");

  RDSTRIP(nfb, nfb, 2, 0, t);
  recio::write_list(iout(), " Diagonalize One-electron Hamiltonian ", " foreach Bond Centered Set of Orbitals");
  blank();
  recio::write_list(iout(), " Analyse Wavefunction ...");
  blank();
  recio::write_list(iout(), " Atomic Population for each Orbital ");
  recio::write_list(iout(), "         Atom        Atom     ... ");
  recio::write_list(iout(), " Orb.  Label/Pop.  Label/Pop. ... ");

  std::vector<double> sc(static_cast<std::size_t>(nfb));
  for (I4 i = 1; i <= n; ++i) {
    const double* ci = c + col(nfb, i);
    SGEMV("n", nfb, nfb, 1.0, t, nfb, ci, one, 0.0, sc.data(), one);
    std::vector<I4> listed;
    for (I4 a = 1; a <= natom; ++a) {
      // Mulliken population of atom a: the sum of c(mu) times (S c)(mu) over its functions, which
      // follow offset ibfa(a). For a normalised orbital the populations add up to 1 if the atoms
      // cover the whole basis.
      double p = 0.0;
      const I4 f0 = ATFUNCS.ibfa(a);
      for (I4 mu = f0 + 1; mu <= f0 + ATFUNCS.nbfa(a); ++mu) p += ci[mu - 1] * sc[static_cast<std::size_t>(mu - 1)];
      x.pop(a) = p;
      // The size is tested because Mulliken populations can be negative.
      if (std::fabs(p) > plist) listed.push_back(a);
    }
    for (std::size_t k0 = 0; k0 < listed.size(); k0 += 6) {
      std::vector<recio::Item> items = recio::detail::items(i);
      for (std::size_t k = k0; k < listed.size() && k < k0 + 6; ++k) {
        const I4 a = listed[k];
        items.push_back(recio::detail::make_item(ATLABELS.atlab(a)));
        items.push_back(recio::detail::make_item(x.pop(a)));
      }
      recio::write_formatted(iout(), "(I5,3X,6(1X,A4,F5.2,2X))", items);
    }
    x.npres(i) = 0;
    for (I4 a : listed) {
      if (x.pop(a) > pbond) {
        // The count stops at 4 to stay within pres; a further atom replaces the fourth entry. That
        // loses nothing needed later, as a count above 2 ends the run below.
        if (x.npres(i) < 4) ++x.npres(i);
        x.pres(i, x.npres(i)) = a;
      }
    }
    if (x.npres(i) > 2) {
      GIVEUP();
      recio::write_list(iout(), " Fail to further localize in bond pair space");
      recio::write_list(iout(), " Some orbitals are localized on more than 2 atoms");
      SPLAT();
    }
  }

  blank();
  recio::write_list(iout(), " Atoms present in each orbital ");
  recio::write_list(iout(), " Orbital atom1 atom2 atom3 ... ");
  for (I4 i = 1; i <= n; ++i) {
    std::vector<recio::Item> items = recio::detail::items(i);
    for (I4 k = 1; k <= x.npres(i); ++k) items.push_back(recio::detail::make_item(x.pres(i, k)));
    recio::write_formatted(iout(), "(I7,10I6)", items);
  }
  blank();

  I4 npair = 0;
  for (I4 i = 1; i <= n; ++i) {
    // Orbitals with one main atom, or none, join no pair and keep their columns unchanged.
    if (x.npres(i) != 2) continue;
    bool known = false;
    // Comparing in one order is enough: atoms were listed in ascending order, so the first of a
    // pair is always the lower number.
    for (I4 p = 1; p <= npair && !known; ++p) known = x.pairs_a(p) == x.pres(i, 1) && x.pairs_b(p) == x.pres(i, 2);
    if (!known) {
      ++npair;
      x.pairs_a(npair) = x.pres(i, 1);
      x.pairs_b(npair) = x.pres(i, 2);
    }
  }
  recio::write_list(iout(), " Number of Bond Pair Space Found ", npair);
  recio::write_list(iout(), " atom_A atom_B ");
  for (I4 p = 1; p <= npair; ++p) recio::write(iout(), "(16I5)", x.pairs_a(p), x.pairs_b(p));

  // t changes here from the overlap to the one-electron matrix, so the populations must be
  // finished by now.
  RDSTRIP(nfb, nfb, 17, 0, t);
  blank();
  recio::write_list(iout(), " Diagonalize each Bond Pair Space");
  blank();

  for (I4 p = 1; p <= npair; ++p) {
    const I4 ka = x.pairs_a(p), kb = x.pairs_b(p);
    const I4 bonded = BONDTAB.ibond(ka, kb);
    if (bonded != 1) {
      GIVEUP();
      recio::write_list(iout(), " Should only get a bond pair between atoms");
      recio::write_list(iout(), " which are nearest neighbors ", ka, kb);
      recio::write_list(iout(), " Nbondpair,NayVal ", p, bonded);
      SPLAT();
    }
    std::vector<I4> members;
    for (I4 i = 1; i <= n; ++i)
      if (x.npres(i) == 2 && x.pres(i, 1) == ka && x.pres(i, 2) == kb) members.push_back(i);
    const I4 m = static_cast<I4>(members.size());
    // The one-electron matrix of a space holds at most 124 orbitals.
    if (m > 2 * ATOMORBS.nbfat || m > 124) {
      GIVEUP();
      recio::write_list(iout(), " Too many orbitals founs for this bond pair", m);
      SPLAT();
    }
    // A single orbital is already its own eigenvector, so there is nothing to mix.
    if (m <= 1) continue;
    if (ip > 1) {
      recio::write_list(iout(), " Doing bond pair ", p);
      recio::write_list(iout(), " Number of Orbitals in this bond pair", m);
    }
    for (I4 k = 1; k <= m; ++k)
      SCOPY(nfb, c + col(nfb, members[static_cast<std::size_t>(k - 1)]), one, w1 + col(nfb, k), one);
    SGEMM("n", "n", nfb, m, nfb, 1.0, t, nfb, w1, nfb, 0.0, w2, nfb);
    const I4 ldh = 124;
    // Forms (H W)' W, which equals W' H W because H is symmetric.
    SGEMM("t", "n", m, m, nfb, 1.0, w2, nfb, w1, nfb, 0.0, x.hab.data(), ldh);
    if (ip >= 4) {
      recio::write_list(iout(), " Matrix Hab ");
      put_rows(x.hab.data(), ldh, m);
    }
    const I4 lwork = 372;
    I4 info = 0;
    OSSYEV("boys    ", m, x.hab.data(), ldh, x.eig.data(), x.work.data(), lwork, info);
    // After OSSYEV, hab holds the eigenvectors instead of the matrix, and they combine the
    // gathered columns in w1 into the new orbitals.
    SGEMM("n", "n", nfb, m, m, 1.0, w1, nfb, x.hab.data(), ldh, 0.0, w2, nfb);
    if (ip >= 4) {
      recio::write_list(iout(), " Eigenvalues of Hab ");
      recio::write(iout(), "(8F10.4)", recio::arr(x.eig.data(), static_cast<std::size_t>(m)));
      recio::write_list(iout(), " Eigenvectors Matrix for Hab ");
      put_rows(x.hab.data(), ldh, m);
    }
    // The new orbitals go back into the columns the group came from: for members 3 and 7, the
    // first eigenvector lands in column 3 and the second in column 7.
    for (I4 k = 1; k <= m; ++k)
      SCOPY(nfb, w2 + col(nfb, k), one, c + col(nfb, members[static_cast<std::size_t>(k - 1)]), one);
  }
}

}  // namespace tarvex
