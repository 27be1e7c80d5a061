/*
 * Checks Fock-matrix, density and basis-order routines against sums formed directly in the test.
 * The fixture writes random symmetric matrices to an empty strip store and keeps copies in memory,
 * so results computed from the store can be compared with sums over the copies. Dimensions, shell
 * assignments and coefficients reach the routines through shared global blocks, which a test sets
 * before its call. Fatal paths run in a child process, whose output file the parent then searches.
 */
#include "numlib/fock.h"
#include "numlib/geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "files/strip_store.h"
#include "frame/memory.h"
#include "frame/scratch.h"
#include "recio/recio.h"
#include "state/blocks.h"
#include "support/scratch.h"
#include "support/strip_setup.h"

namespace tarvex {
namespace {

using testing::ScratchDir;
using testing::slurp;

constexpr std::int32_t N = 5;
constexpr std::int32_t kBase = 30;  // J and K of Hamiltonian h under kBase + 2h - 1, kBase + 2h

using Mat = std::vector<double>;

// Draws the upper triangle and mirrors it. The same seed gives the same matrix again, so a failure
// can be reproduced.
Mat symmetric(unsigned seed) {
  std::mt19937 g(seed);
  std::uniform_real_distribution<double> d(-1.0, 1.0);
  Mat a(N * N);
  for (int j = 0; j < N; ++j)
    for (int i = 0; i <= j; ++i) a[i + j * N] = a[j + i * N] = d(g);
  return a;
}

// Occupation-weighted density formed directly from the orbital columns.
Mat density(const Mat& c, const std::vector<double>& wts) {
  Mat d(N * N, 0.0);
  // The number of weights fixes how many leading columns count: {2.0, 2.0} gives 2 c1 c1^T + 2 c2
  // c2^T.
  for (std::size_t k = 0; k < wts.size(); ++k)
    for (int j = 0; j < N; ++j)
      for (int i = 0; i < N; ++i) d[i + j * N] += wts[k] * c[i + k * N] * c[j + k * N];
  return d;
}

// A size mismatch ends just this helper, since ASSERT_EQ returns from the function it stands in;
// the calling test goes on. With tol 0.0 the elements must be equal.
void expect_near(const Mat& a, const Mat& b, double tol = 1e-13) {
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(a[i], b[i], tol) << "element " << i;
}

class FockDensity : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("FORT81");
    unsetenv("FORT82");
    JOBDIMS.nfb = N;
    RUNCTL.mxstrip = 5000;
    IOUNIT.iout = 6;
    RUNCTL.ilog = 0;
    testing::empty_strip_store(N, 2);  // strips of 2, 2 and 1 columns
    CARRY186.w186_1(1) = kBase;
    h0 = symmetric(1);
    WRSTRIP(N, N, 17, 0, h0.data());
    // With kBase = 30, J1 and K1 go under 31 and 32, J2 and K2 under 33 and 34.
    for (int h = 1; h <= 2; ++h) {
      jm[h] = symmetric(10 + h);
      km[h] = symmetric(20 + h);
      WRSTRIP(N, N, kBase + 2 * h - 1, 0, jm[h].data());
      WRSTRIP(N, N, kBase + 2 * h, 0, km[h].data());
    }
    orbs = symmetric(7);
    WRSTRIP(N, N, 6, 0, orbs.data());
    HAMTYPE.iurohf = 0;
    // The blocks are global, so values from an earlier test in the same process would otherwise
    // leak into tests that set just the entries they need.
    FABCOEF.fi.fill(0.0);
    FABCOEF.aj.fill(0.0);
    FABCOEF.bk.fill(0.0);
  }
  void TearDown() override { recio::close_all(); }

  // s H0 + sum of cJ J_h + cK K_h.
  Mat combo(double s, std::vector<double> c) const {
    Mat f(N * N);
    for (int i = 0; i < N * N; ++i) {
      f[i] = s * h0[i];
      // Coefficients come in (cJ, cK) pairs: four values cover two Hamiltonians, and h = 2 takes
      // c[2] and c[3].
      for (int h = 1; h <= static_cast<int>(c.size()) / 2; ++h)
        f[i] += c[2 * h - 2] * jm[h][i] + c[2 * h - 1] * km[h][i];
    }
    return f;
  }
  Mat fock(std::int32_t iflag) {
    Mat f(N * N), w(N * N);
    GETFOCK(iflag, f.data(), w.data());
    return f;
  }

  ScratchDir dir_{"fock"};
  // Index 0 of jm and km stays empty so that h can run from 1, as in the storage keys.
  Mat h0, orbs, jm[3], km[3];
};

TEST_F(FockDensity, ClosedShellFock) {
  MOLDIMS.nham = 1;
  SHELLS.ishham(1) = 1;
  FABCOEF.fi(1) = 1.0;
  expect_near(fock(0), combo(1.0, {2.0, -1.0}));
}

TEST_F(FockDensity, ShellFockFromCouplingCoefficients) {
  MOLDIMS.nham = 2;
  SHELLS.ishham(1) = 1;
  SHELLS.ishham(2) = 2;
  FABCOEF.fi(1) = 1.0;
  // This value scales H0 in the Fock matrix of shell 2, and in the flag 0 matrix it gives
  // Hamiltonian 2 the factors 2 fi = 1 and -fi = -0.5.
  FABCOEF.fi(2) = 0.5;
  FABCOEF.aj(2, 1) = 1.0;
  FABCOEF.bk(2, 1) = -0.5;
  FABCOEF.aj(2, 2) = 0.5;
  FABCOEF.bk(2, 2) = -0.5;
  // Shell 2: 0.5 H0 + J1 - 0.5 K1 + 0.5 J2 - 0.5 K2.
  expect_near(fock(2), combo(0.5, {1.0, -0.5, 0.5, -0.5}));
  // Shell 0: 2 fi J - fi K over both Hamiltonians.
  expect_near(fock(0), combo(1.0, {2.0, -1.0, 1.0, -0.5}));
}

TEST_F(FockDensity, RestrictedOpenShellFock) {
  MOLDIMS.nham = 2;
  HAMTYPE.iurohf = 1;
  // The fixture left FABCOEF at zero, so these nonzero factors do not come from it. J1 + J2 is
  // common to the four flags; flags 0 and 1 take half of each K, flag 2 all of K1 and flag 3 all
  // of K2.
  expect_near(fock(0), combo(1.0, {1.0, -0.5, 1.0, -0.5}));
  expect_near(fock(1), combo(1.0, {1.0, -0.5, 1.0, -0.5}));
  expect_near(fock(2), combo(1.0, {1.0, -1.0, 1.0, 0.0}));
  expect_near(fock(3), combo(1.0, {1.0, 0.0, 1.0, -1.0}));
}

TEST_F(FockDensity, UnsupportedFlagsAreFatal) {
  MOLDIMS.nham = 2;
  struct Case {
    std::int32_t iurohf, iflag;
  } cases[] = {{1, 4}, {1, -1}, {0, -1}, {-1, 0}};
  for (const Case& c : cases) {
    // The block runs in a child process, so its open unit and its iurohf do not reach the parent;
    // the file does. Status "replace" keeps the previous case's text from satisfying the searches
    // below.
    EXPECT_EXIT(
        {
          recio::OpenSpec s;
          s.file = "out";
          s.status = "replace";
          recio::open(6, s);
          HAMTYPE.iurohf = c.iurohf;
          fock(c.iflag);
        },
        ::testing::ExitedWithCode(1), "");
    const std::string out = slurp("out");
    EXPECT_NE(out.find(" Unrecognized flag to getfock"), std::string::npos) << out;
    EXPECT_NE(out.find(std::to_string(c.iflag)), std::string::npos) << out;
  }
}

TEST_F(FockDensity, ClosedShellDensity) {
  JOBDIMS.ncore = 2;
  JOBDIMS.nocc = 2;
  Mat d(N * N), c(N * 2);
  // With ncore equal to nocc there are no open orbitals, so both columns get the full scale 2.0.
  DENTAL(2.0, d.data(), c.data());
  expect_near(d, density(orbs, {2.0, 2.0}));
  for (int i = 0; i < N * 2; ++i) EXPECT_EQ(c[i], orbs[i]);
  Mat dc(N * N), dt(N * N);
  DENTALB(dc.data(), dt.data(), c.data());
  expect_near(dc, density(orbs, {1.0, 1.0}));
  expect_near(dt, dc, 0.0);
}

TEST_F(FockDensity, HighSpinDensity) {
  // Two doubly occupied orbitals and two singly occupied ones of shell 2 (fi = 1/2).
  JOBDIMS.ncore = 2;
  JOBDIMS.nocc = 4;
  SHELLS.ishorb(3) = 2;
  SHELLS.ishorb(4) = 2;
  FABCOEF.fi(2) = 0.5;
  Mat d(N * N), c(N * 4);
  // Core orbitals take the scale itself, the open ones 2.0 * fi(2) = 1.0.
  DENTAL(2.0, d.data(), c.data());
  expect_near(d, density(orbs, {2.0, 2.0, 1.0, 1.0}));
  Mat dc(N * N), dt(N * N);
  DENTALB(dc.data(), dt.data(), c.data());
  expect_near(dc, density(orbs, {1.0, 1.0}));
  expect_near(dt, density(orbs, {1.0, 1.0, 1.0, 1.0}));

  // Without core orbitals every orbital is weighted by its shell's occupation.
  JOBDIMS.ncore = 0;
  // Orbital 3 keeps shell 2 from the first half, so the weights are fi(1), fi(2), fi(2).
  JOBDIMS.nocc = 3;
  SHELLS.ishorb(1) = 1;
  SHELLS.ishorb(2) = 2;
  FABCOEF.fi(1) = 1.0;
  Mat d2(N * N), c2(N * 3);
  DENTAL(1.0, d2.data(), c2.data());
  expect_near(d2, density(orbs, {1.0, 0.5, 0.5}));
}

TEST_F(FockDensity, AtomRowsOfTheDensity) {
  JOBDIMS.ncore = 1;
  JOBDIMS.nocc = 3;
  SHELLS.ishorb(2) = 2;
  SHELLS.ishorb(3) = 2;
  FABCOEF.fi(2) = 0.5;
  ATOMORBS.nbfat = 4;  // leading dimension
  // Two functions precede the atom, so its three functions are zero-based rows 2, 3 and 4 of the
  // full density.
  ATFUNCS.ibfa(2) = 2;
  ATFUNCS.nbfa(2) = 3;
  Mat da(4 * N, -9.0);
  DENTALA(2, 3.0, da.data(), orbs.data());
  const Mat d = density(orbs, {3.0, 1.5, 1.5});
  for (int nu = 0; nu < N; ++nu) {
    for (int p = 0; p < 3; ++p) EXPECT_NEAR(da[p + nu * 4], d[(2 + p) + nu * N], 1e-13);
    EXPECT_EQ(da[3 + nu * 4], -9.0);  // row beyond the atom's functions untouched
  }
}

TEST_F(FockDensity, BasisOrderConversion) {
  const Mat a = symmetric(3);
  // Identity conversion: b = a in both modes.
  for (int k = 1; k <= N; ++k) {
    DCNTAB.idcn(k) = k;
    DCNTAB.dcnfac(k) = 1.0;
  }
  for (std::int32_t mode : {0, 1}) {
    Mat b(N * N);
    ZRTNDCN(a.data(), b.data(), N, N, mode);
    expect_near(b, a, 0.0);
  }
  // Five external functions onto three working ones: groups {1}, {2, 4, 5} (idcn -2 counts
  // as 2) and {3}.
  const std::int32_t idcn[] = {1, 2, 3, -2, 2};
  const double fac[] = {1.0, 0.5, 2.0, 0.25, 4.0};
  for (int k = 1; k <= N; ++k) {
    DCNTAB.idcn(k) = idcn[k - 1];
    DCNTAB.dcnfac(k) = fac[k - 1];
  }
  const std::vector<std::vector<int>> groups = {{1}, {2, 4, 5}, {3}};
  auto A = [&](int i, int j) { return a[(i - 1) + (j - 1) * N]; };
  Mat b0(9), b1(9);
  std::vector<std::int32_t> map(3 * N), cnt(N);
  // Mode 0 reads one element, from the first member of each group, and divides by the factors: (1,
  // 2) is A(2, 1) / (0.5 * 1.0). Mode 1 sums over the members with the factors as multipliers: 0.5
  // A(2, 1) + 0.25 A(4, 1) + 4 A(5, 1).
  RTNDCN(a.data(), b0.data(), N, 3, map.data(), cnt.data(), 0);
  ZRTNDCN(a.data(), b1.data(), N, 3, 1);
  for (int i = 1; i <= 3; ++i) {
    for (int j = 1; j <= 3; ++j) {
      const int lo = std::min(i, j), hi = std::max(i, j);
      const int kl = groups[lo - 1][0], kh = groups[hi - 1][0];
      EXPECT_DOUBLE_EQ(b0[(i - 1) + (j - 1) * 3], A(kh, kl) / (fac[kh - 1] * fac[kl - 1]));
      double s = 0.0;
      for (int ks : groups[hi - 1])
        for (int kt : groups[lo - 1]) s += fac[ks - 1] * fac[kt - 1] * A(ks, kt);
      EXPECT_NEAR(b1[(i - 1) + (j - 1) * 3], s, 1e-14) << i << " " << j;
    }
  }
  EXPECT_EQ(cnt[1], 3);
  // The map has leading dimension N with the group as row, so this is the third member of group 2.
  EXPECT_EQ(map[1 + 2 * N], 5);
}

TEST_F(FockDensity, BadConversionTableIsFatal) {
  for (int k = 1; k <= N; ++k) {
    DCNTAB.idcn(k) = 1;  // four or more members in one group
    DCNTAB.dcnfac(k) = 1.0;
  }
  const Mat a = symmetric(3);
  EXPECT_EXIT(
      {
        recio::OpenSpec s;
        s.file = "out";
        s.status = "replace";
        recio::open(6, s);
        Mat b(N * N);
        ZRTNDCN(a.data(), b.data(), N, N, 1);
      },
      ::testing::ExitedWithCode(1), "");
  EXPECT_NE(slurp("out").find("rtndcn: bad basis-order conversion entry"), std::string::npos);
}

// The orbital diagonal of a stored matrix (a geometry-family routine that reads the store).
TEST_F(FockDensity, OrbitalDiagonalOfAStoredMatrix) {
  std::vector<double> e(3), wm(N * N), ww(N * 3);
  // Record 17 holds H0, so e[k] must be c_k^T H0 c_k.
  DIANERG(17, e.data(), wm.data(), ww.data(), orbs.data(), 3);
  for (int k = 0; k < 3; ++k) {
    double ref = 0.0;
    for (int i = 0; i < N; ++i)
      for (int j = 0; j < N; ++j) ref += orbs[i + k * N] * h0[i + j * N] * orbs[j + k * N];
    EXPECT_NEAR(e[k], ref, 1e-13) << k;
  }
}

TEST(FixWeights, GaussianDamping) {
  // Atom 2 sits at (1, 0, -1), which puts the three points at squared distances 0, 1 and 1.
  ATOMS.coord(2, 1) = 1.0;
  ATOMS.coord(2, 2) = 0.0;
  ATOMS.coord(2, 3) = -1.0;
  constexpr int ld = 4;
  // Columns x, y, z, weight of three points (the fourth row is not a point).
  double pts[ld * 4] = {1.0, 2.0, 1.0, 9.0,   0.0, 0.0, 1.0, 9.0,
                        -1.0, -1.0, -1.0, 9.0, 0.5, 2.0, 4.0, 7.0};
  double wmax = -1.0;
  // With zero points wmax is still reset, from -1 to 0, and the weights stay.
  FIXWGT(pts, ld, 0, wmax, 2, 0.5);
  EXPECT_EQ(wmax, 0.0);
  EXPECT_EQ(pts[12], 0.5);
  FIXWGT(pts, ld, 3, wmax, 2, 0.5);
  EXPECT_DOUBLE_EQ(pts[12], 0.5);
  EXPECT_DOUBLE_EQ(pts[13], 2.0 * std::exp(-0.5));
  EXPECT_DOUBLE_EQ(pts[14], 4.0 * std::exp(-0.5 * 1.0));
  EXPECT_EQ(pts[15], 7.0);
  EXPECT_DOUBLE_EQ(wmax, 4.0 * std::exp(-0.5));
}

}  // namespace
}  // namespace tarvex
