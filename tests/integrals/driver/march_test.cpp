// The six contraction kernels against the defining sums, on random batches of every pair-type
// combination.
#include "integrals/driver/march.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "integrals/driver/tables.h"

namespace tarvex {
namespace {

struct Kernel {
  const char* name;
  MarchFn fn;
  int o1, o2, g1, g2;  // shell indices 0..3 of the output and density pairs
  double factor;
};
const Kernel kKernels[] = {
    {"MARCHIJ", MARCHIJ, 0, 1, 2, 3, 2.0}, {"MARCHKL", MARCHKL, 2, 3, 0, 1, 2.0},
    {"MARCHJL", MARCHJL, 1, 3, 0, 2, 1.0}, {"MARCHIK", MARCHIK, 0, 2, 1, 3, 1.0},
    {"MARCHJK", MARCHJK, 1, 2, 0, 3, 1.0}, {"MARCHIL", MARCHIL, 0, 3, 1, 2, 1.0},
};

// Plain loops over the definition: the reference value and the sum of the magnitudes of its
// terms (the scale of its rounding error).
void naive(const Kernel& k, int n, const int (&c)[4], const std::vector<double>& x,
           const std::vector<double>& g, std::vector<double>& ref, std::vector<double>& mag) {
  const int no1 = c[k.o1], no2 = c[k.o2], ng1 = c[k.g1];
  ref.assign(static_cast<std::size_t>(n) * no1 * no2, 0.0);
  mag = ref;
  const int nbra = c[0] * c[1];
  int i[4];
  for (i[0] = 0; i[0] < c[0]; ++i[0])
    for (i[1] = 0; i[1] < c[1]; ++i[1])
      for (i[2] = 0; i[2] < c[2]; ++i[2])
        for (i[3] = 0; i[3] < c[3]; ++i[3])
          for (int f = 0; f < n; ++f) {
            const double xv = x[f + n * ((i[0] * c[1] + i[1]) + nbra * (i[2] * c[3] + i[3]))];
            const double gv = g[f + n * (i[k.g1] + ng1 * i[k.g2])];
            const std::size_t e = f + n * (i[k.o1] + no1 * i[k.o2]);
            ref[e] += k.factor * xv * gv;
            mag[e] += std::fabs(k.factor * xv * gv);
          }
}

TEST(Kernels, EveryPairTypeCombinationMatchesTheDefiningSums) {
  std::mt19937_64 rng(2024);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  double worst = 0.0;
  for (int ta = 0; ta < kNPairTypes; ++ta)
    for (int tb = 0; tb < kNPairTypes; ++tb) {
      int c[4];
      GETN1234(ta, c[0], c[1]);
      GETN1234(tb, c[2], c[3]);
      // 5 items: one group of four and a remainder; 128 for some of the s, p, d ones.
      const int n = (ta <= 5 && tb <= 5 && (ta + tb) % 4 == 0) ? 128 : 5;
      std::vector<double> x(static_cast<std::size_t>(n) * c[0] * c[1] * c[2] * c[3]);
      for (auto& v : x) v = u(rng);
      for (const Kernel& k : kKernels) {
        std::vector<double> g(static_cast<std::size_t>(n) * c[k.g1] * c[k.g2]);
        for (auto& v : g) v = u(rng);
        std::vector<double> ref, mag;
        naive(k, n, c, x, g, ref, mag);
        // Garbage before the call, a sentinel after the output block.
        std::vector<double> o(ref.size() + 7, std::nan(""));
        k.fn(n, c[0], c[1], c[2], c[3], o.data(), g.data(), x.data());
        for (std::size_t e = 0; e < ref.size(); ++e) {
          const double err = std::fabs(o[e] - ref[e]);
          ASSERT_LE(err, 1e-13 * mag[e]) << k.name << " types " << ta << " " << tb << " at " << e;
          if (mag[e] > 0) worst = std::max(worst, err / mag[e]);
        }
        for (std::size_t e = ref.size(); e < o.size(); ++e)
          ASSERT_TRUE(std::isnan(o[e])) << k.name << " wrote past its block";
      }
    }
  RecordProperty("worst_relative_error", std::to_string(worst));
}

TEST(Kernels, SmallCasesAndEdges) {
  // ss|ss: MARCHIJ doubles, MARCHIK does not.
  const double x[2] = {0.5, -3.0}, g[2] = {4.0, 2.0};
  double o[2];
  MARCHIJ(2, 1, 1, 1, 1, o, g, x);
  EXPECT_EQ(o[0], 4.0);
  EXPECT_EQ(o[1], -12.0);
  MARCHIK(2, 1, 1, 1, 1, o, g, x);
  EXPECT_EQ(o[0], 2.0);
  EXPECT_EQ(o[1], -6.0);
  // n = 0 writes nothing.
  double keep[4] = {7, 7, 7, 7};
  for (const Kernel& k : kKernels) k.fn(0, 15, 15, 15, 15, keep, g, x);
  for (double v : keep) EXPECT_EQ(v, 7.0);
  // ps|ps in MARCHJL: O(f, 1, 1) = sum over a, c of X(f, a, c) G(f, a, c).
  std::vector<double> xp(9), gp(9);
  for (int i = 0; i < 9; ++i) {
    xp[i] = i + 1;
    gp[i] = 0.5 * (9 - i);
  }
  double sum = 0;
  for (int i = 0; i < 9; ++i) sum += xp[i] * gp[i];
  MARCHJL(1, 3, 1, 3, 1, o, gp.data(), xp.data());
  EXPECT_EQ(o[0], sum);
  // The same quartets together and one at a time (f shells: the general path).
  const int n = 5, c[4] = {10, 3, 6, 6};
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<double> xb(n * 30 * 36), gb(n * 10 * 6), ob(n * 3 * 6), one(3 * 6);
  for (auto& v : xb) v = u(rng);
  for (auto& v : gb) v = u(rng);
  MARCHJL(n, c[0], c[1], c[2], c[3], ob.data(), gb.data(), xb.data());
  for (int f = 0; f < n; ++f) {
    std::vector<double> x1(30 * 36), g1(60);
    for (std::size_t e = 0; e < x1.size(); ++e) x1[e] = xb[f + n * e];
    for (std::size_t e = 0; e < g1.size(); ++e) g1[e] = gb[f + n * e];
    MARCHJL(1, c[0], c[1], c[2], c[3], one.data(), g1.data(), x1.data());
    for (std::size_t e = 0; e < one.size(); ++e) EXPECT_NEAR(one[e], ob[f + n * e], 1e-14);
  }
}

}  // namespace
}  // namespace tarvex
