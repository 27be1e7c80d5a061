// The 2x2 steps of the localisers, the matrix exponential and the random-number generator.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "localize/boys.h"
#include "localize/locutil.h"
#include "localize/pipek.h"
#include "frame/memory.h"
#include "state/blocks.h"

namespace {

using namespace tarvex;

// |d'|^2 after a rotation by theta of two orbitals with centroids a, b and couplings c.
double pair_distance(const double* a, const double* b, const double* c, double theta) {
  const double cs = std::cos(theta), sn = std::sin(theta);
  double s = 0.0;
  for (int i = 0; i < 3; ++i) {
    const double ak = cs * cs * a[i] + sn * sn * b[i] + 2 * cs * sn * c[i];
    const double bl = sn * sn * a[i] + cs * cs * b[i] - 2 * cs * sn * c[i];
    s += (ak - bl) * (ak - bl);
  }
  return s;
}

TEST(Do2x2, AngleMaximisesTheCentroidDistanceAndUpdatesTheCentroids) {
  const double cases[][9] = {
      {0.3, -1.2, 0.5, -0.7, 0.4, 0.1, 0.25, -0.6, 0.05},
      {1.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.5, 0.0, 0.0},     // equal centroids, coupled
      {2.0, 0.0, 0.0, -1.0, 0.0, 0.0, 0.0, 0.0, 0.0},    // already apart, no coupling
      {0.1, 0.2, 0.3, 0.1, 0.2, 0.31, 0.9, -0.4, 0.2},
  };
  for (const auto& cs0 : cases) {
    double a[3] = {cs0[0], cs0[1], cs0[2]}, b[3] = {cs0[3], cs0[4], cs0[5]}, c[3] = {cs0[6], cs0[7], cs0[8]};
    const double a0[3] = {a[0], a[1], a[2]}, b0[3] = {b[0], b[1], b[2]}, c0[3] = {c[0], c[1], c[2]};
    double cs = 0, sn = 0, theta = 0;
    DO2X2(1, 2, a, b, c, cs, sn, theta);
    EXPECT_DOUBLE_EQ(cs, std::cos(theta));
    EXPECT_DOUBLE_EQ(sn, std::sin(theta));
    const double best = pair_distance(a0, b0, c0, theta);
    for (int k = 0; k <= 3600; ++k) EXPECT_LE(pair_distance(a0, b0, c0, k * std::numbers::pi / 3600), best + 1e-12);
    // The updated 3-vectors are those of the rotated dipole matrices.
    for (int i = 0; i < 3; ++i) {
      double m[4] = {a0[i], c0[i], c0[i], b0[i]};
      double w1[2], w2[2];
      ROT2X2(1, 2, 1, 2, cs, sn, 2, m, 2, w1, w2);
      EXPECT_NEAR(a[i], m[0], 1e-14);
      EXPECT_NEAR(b[i], m[3], 1e-14);
      EXPECT_NEAR(c[i], m[2], 1e-14);
      EXPECT_NEAR(m[1], m[2], 1e-14);
    }
  }
}

TEST(Do2x2, SameCentroidWithoutCouplingDoesNotRotate) {
  double a[3] = {0.5, 0.5, 0.5}, b[3] = {0.5, 0.5, 0.5}, c[3] = {0, 0, 0};
  double cs = 0, sn = 1, theta = 1;
  DO2X2(1, 2, a, b, c, cs, sn, theta);
  EXPECT_EQ(theta, 0.0);
  EXPECT_EQ(cs, 1.0);
  EXPECT_EQ(sn, 0.0);
}

TEST(Rot2x2, ColumnsAndRowsFollowTheOrbitalConvention) {
  // 3 x 3, rotate orbitals 1 and 3: new 1 = cs old 1 + sn old 3, new 3 = cs old 3 - sn old 1.
  double a[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9}, w1[3], w2[3];
  const double cs = 0.6, sn = 0.8;
  ROT2X2(1, 3, 1, 3, cs, sn, 1, a, 3, w1, w2);
  const double col1[3] = {cs * 1 + sn * 7, cs * 2 + sn * 8, cs * 3 + sn * 9};
  const double col3[3] = {cs * 7 - sn * 1, cs * 8 - sn * 2, cs * 9 - sn * 3};
  for (int r = 0; r < 3; ++r) {
    EXPECT_DOUBLE_EQ(a[r], col1[r]);
    EXPECT_DOUBLE_EQ(a[6 + r], col3[r]);
    EXPECT_DOUBLE_EQ(a[3 + r], 4.0 + r);
  }
  // Rows only over columns k1..k2 in mode 2.
  double b[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  ROT2X2(2, 2, 1, 2, cs, sn, 2, b, 3, w1, w2);
  const double a22 = cs * 5 - sn * 2;          // columns first (row 2 only) ...
  EXPECT_DOUBLE_EQ(b[1], cs * 2 + sn * 5);
  EXPECT_DOUBLE_EQ(b[4], cs * a22 - sn * 4);   // ... then rows (column 2 only)
  EXPECT_DOUBLE_EQ(b[3], cs * 4 + sn * a22);
  EXPECT_DOUBLE_EQ(b[0], 1.0);
  EXPECT_DOUBLE_EQ(b[6], 7.0);
}

TEST(Expmtx2, ExponentialOfAGeneratorIsTheRotation) {
  for (double t : {0.0, 0.01, 0.1, -0.08}) {
    double k[4] = {0.0, t, -t, 0.0}, w1[4], w2[4], w3[4];
    int nterm = 0;
    double err = 1.0;
    EXPMTX2(2, nterm, double(1.0e-16f), err, k, w1, w2, w3);
    EXPECT_NEAR(k[0], std::cos(t), 1e-15);
    EXPECT_NEAR(k[1], std::sin(t), 1e-15);
    EXPECT_NEAR(k[2], -std::sin(t), 1e-15);
    EXPECT_NEAR(k[3], std::cos(t), 1e-15);
    EXPECT_LT(err, 1e-16);
    EXPECT_LE(nterm, 40);
  }
  // A 3 x 3 generator: exp(K) is orthogonal with determinant 1.
  double k[9] = {0, 0.05, -0.02, -0.05, 0, 0.07, 0.02, -0.07, 0}, w1[9], w2[9], w3[9];
  int nterm = 0;
  double err = 0;
  EXPMTX2(3, nterm, double(1.0e-16f), err, k, w1, w2, w3);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      double s = 0;
      for (int r = 0; r < 3; ++r) s += k[r + 3 * i] * k[r + 3 * j];
      EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 1e-15);
    }
}

// Population sum of two orbitals rotated by theta.
double pair_population(const std::vector<double>& ck, const std::vector<double>& cl, double theta) {
  const double cs = std::cos(theta), sn = std::sin(theta);
  std::vector<double> c(ck.size() * 2);
  for (std::size_t i = 0; i < ck.size(); ++i) {
    c[i] = cs * ck[i] + sn * cl[i];
    c[ck.size() + i] = cs * cl[i] - sn * ck[i];
  }
  return pipek_sum(2, c.data(), c.data());  // S = 1
}

class Pipek2x2 : public ::testing::Test {
 protected:
  void SetUp() override {
    JOBDIMS.nfb = 4;
    JOBOPTS.iprt(150) = 0;
    HAMTYPE.npcent = 2;
    LOCCENT.lcfirst(1) = 1;
    LOCCENT.lccount(1) = 2;
    LOCCENT.lcfirst(2) = 3;
    LOCCENT.lccount(2) = 2;
  }
};

TEST_F(Pipek2x2, AngleMaximisesThePopulationSum) {
  const double h = std::sqrt(0.5);
  const std::vector<std::vector<double>> ks = {{0.8, 0.0, 0.6, 0.0}, {0.5, 0.5, 0.5, 0.5}};
  const std::vector<std::vector<double>> ls = {{0.0, 0.6, 0.0, -0.8}, {h, -h, 0.0, 0.0}};
  for (std::size_t t = 0; t < ks.size(); ++t) {
    const auto &ck = ks[t], &cl = ls[t];
    double cs = 0, sn = 0, theta = 0;
    PIPEK2X2(1, 2, ck.data(), ck.data(), cl.data(), cl.data(), cs, sn, theta);
    const double best = pair_population(ck, cl, theta);
    for (int k = 0; k <= 3600; ++k) EXPECT_LE(pair_population(ck, cl, k * std::numbers::pi / 3600), best + 1e-12);
  }
}

TEST_F(Pipek2x2, EqualPopulationsWithoutTransitionTurnByFortyFiveDegrees) {
  const double h = std::sqrt(0.5);
  const double ck[4] = {h, 0, h, 0}, cl[4] = {0, h, 0, h};
  double cs = 0, sn = 0, theta = 0;
  PIPEK2X2(1, 2, ck, ck, cl, cl, cs, sn, theta);
  EXPECT_DOUBLE_EQ(theta, std::numbers::pi / 4);
}

TEST(Ran1, SeedingRestartsTheSequenceAndDrawsStayInRange) {
  std::int32_t idum = -23531;
  double x = 0;
  RAN1(idum, x);
  EXPECT_EQ(idum, 1);
  std::vector<double> first;
  double sum = 0;
  for (int i = 0; i < 20000; ++i) {
    RAN1(idum, x);
    ASSERT_GE(x, 0.0);
    ASSERT_LT(x, 1.0);
    if (i < 50) first.push_back(x);
    sum += x;
  }
  EXPECT_EQ(idum, 1);
  EXPECT_NEAR(sum / 20000, 0.5, 0.01);
  idum = -23531;
  RAN1(idum, x);
  for (double f : first) {
    RAN1(idum, x);
    EXPECT_EQ(x, f);
  }
  // Another seed gives another sequence.
  idum = -7;
  RAN1(idum, x);
  RAN1(idum, x);
  EXPECT_NE(x, first[0]);
}

TEST(LocalizePairs, RandomDrawsNeverPickTheLastOrbital) {
  std::int32_t idum = -23531;
  double x = 0;
  RAN1(idum, x);
  std::vector<std::pair<std::int32_t, std::int32_t>> pairs;
  int drawn = 0;
  for (int s = 0; s < 50; ++s) {
    localize_pairs(4, false, pairs);
    for (auto [k, l] : pairs) {
      EXPECT_GE(k, 1);
      EXPECT_LE(k, 3);
      EXPECT_GE(l, 1);
      EXPECT_LE(l, 3);
      EXPECT_NE(k, l);
      ++drawn;
    }
  }
  EXPECT_GT(drawn, 50);
  localize_pairs(4, true, pairs);
  const std::vector<std::pair<std::int32_t, std::int32_t>> ordered = {{2, 1}, {3, 1}, {3, 2}, {4, 1}, {4, 2}, {4, 3}};
  EXPECT_EQ(pairs, ordered);
}

}  // namespace

namespace {

using Mat = std::vector<double>;

Mat product(const Mat& a, const Mat& b, int n, int p, int q, bool ta) {  // op(a) (n x p) times b (p x q)
  Mat c(static_cast<std::size_t>(n) * q, 0.0);
  for (int j = 0; j < q; ++j)
    for (int k = 0; k < p; ++k)
      for (int i = 0; i < n; ++i)
        c[i + static_cast<std::size_t>(n) * j] +=
            (ta ? a[k + static_cast<std::size_t>(p) * i] : a[i + static_cast<std::size_t>(n) * k]) * b[k + static_cast<std::size_t>(p) * j];
  return c;
}

// A Boys sweep is one orthogonal U of the orbital space: the orbitals become C U and every dipole
// matrix U' D U, whatever order the pairs are rotated in and however the work is grouped.
TEST(DoBoys, SweepsRotateOrbitalsAndDipolesByOneOrthogonalMatrix) {
  const int nfb = 30, n = 12;
  JOBDIMS.nfb = nfb;
  JOBOPTS.iprt(150) = 0;
  MEMINIT();
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  Mat c(static_cast<std::size_t>(nfb) * n), d[3];
  for (double& e : c) e = u(rng);
  for (auto& m : d) {
    m.assign(static_cast<std::size_t>(n) * n, 0.0);
    for (int j = 0; j < n; ++j)
      for (int i = 0; i <= j; ++i) m[i + static_cast<std::size_t>(n) * j] = m[j + static_cast<std::size_t>(n) * i] = u(rng);
  }
  for (bool first_call : {true, false}) {  // ordered pairs on the first call, random pairs later
    JOBOPTS.iopt(150) = 3;
    Mat c1 = c, x = d[0], y = d[1], z = d[2];
    std::int32_t iter = first_call ? 0 : 1, nconv = 0;
    double maxrot = 0, sumsq = 0;
    DOBOYS(n, iter, nconv, 1e-14, maxrot, sumsq, c1.data(), x.data(), y.data(), z.data());
    // U from the orbitals: C has full column rank, so U = (C'C)^-1 C' C1, found column by column
    // by least squares through the normal equations.
    Mat ctc = product(c, c, n, nfb, n, true), ctc1 = product(c, c1, n, nfb, n, true);
    // Solve ctc U = ctc1 by Gaussian elimination.
    Mat a = ctc, b = ctc1;
    for (int k = 0; k < n; ++k)
      for (int i = k + 1; i < n; ++i) {
        const double f = a[i + n * k] / a[k + n * k];
        for (int j = k; j < n; ++j) a[i + n * j] -= f * a[k + n * j];
        for (int j = 0; j < n; ++j) b[i + n * j] -= f * b[k + n * j];
      }
    for (int j = 0; j < n; ++j)
      for (int i = n - 1; i >= 0; --i) {
        double s = b[i + n * j];
        for (int k = i + 1; k < n; ++k) s -= a[i + n * k] * b[k + n * j];
        b[i + n * j] = s / a[i + n * i];
      }
    const Mat utu = product(b, b, n, n, n, true);
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) EXPECT_NEAR(utu[i + n * j], i == j ? 1.0 : 0.0, 1e-11);
    const Mat* out[3] = {&x, &y, &z};
    for (int q = 0; q < 3; ++q) {
      const Mat udu = product(b, product(d[q], b, n, n, n, false), n, n, n, true);
      for (std::size_t e = 0; e < udu.size(); ++e) EXPECT_NEAR((*out[q])[e], udu[e], 1e-11) << q << " " << e;
    }
  }
}

}  // namespace
