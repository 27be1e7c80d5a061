/*
 * Checks the one-centre transforms of degree 2 to 8, which turn concatenated blocks of degree L, L
 * - 2 and so on into the Cartesian components of degree L. Random batches are compared with a
 * direct long double evaluation of the generating rule, and small integer inputs with sums written
 * out by hand. Further tests isolate the degree-zero block and confirm that empty batches and the
 * no-op entries write nothing. Inputs and outputs both keep the batch index fastest.
 */
#include "integrals/transforms/onecentre.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "integrals/kernels/kernel_setup.h"
#include "numlib/lrot.h"
#include "support/angular.h"

namespace tarvex {
namespace {

using testing::cpos;
using testing::ncart;

using OneCentreFn = void (*)(const double*, double*, const std::int32_t&);
// Indexed by degree L. Slots 0 and 1 are null, so callers must start at 2.
const OneCentreFn kMembers[] = {nullptr, nullptr, DS1C, FS1C, GS1C, HS1C, IS1C, JS1C, KS1C};

// Input components per item, summed over the blocks: 45 + 28 + 15 + 6 + 1 = 95 for L = 8.
int nin(int L) {
  int s = 0;
  for (int d = L; d >= 0; d -= 2) s += ncart(d);
  return s;
}

// The generating rule written out directly, in long double.
long double hpair(int m, int k) {
  // Number of ways to pick k disjoint pairs from m factors, for 2k <= m: hpair(4, 1) = 24 / 4 = 6
  // and hpair(4, 2) = 24 / 8 = 3.
  return testing::ldfact(m) / (std::pow(2.0L, k) * testing::ldfact(k) * testing::ldfact(m - 2 * k));
}
std::vector<long double> by_rule(int L, const std::vector<double>& in, int n) {
  // first[s] is where the block of degree L - 2s starts: 0, 15, 21 for L = 4.
  std::vector<int> first(L / 2 + 1, 0);
  for (int s = 1; s <= L / 2; ++s) first[s] = first[s - 1] + ncart(L - 2 * s + 2);
  std::vector<long double> out(static_cast<std::size_t>(ncart(L)) * n, 0);
  for (int a = L; a >= 0; --a)
    for (int b = L - a; b >= 0; --b) {
      const int c = L - a - b, o = cpos(a, b, c);
      for (int i = 0; 2 * i <= a; ++i)
        for (int j = 0; 2 * j <= b; ++j)
          for (int k = 0; 2 * k <= c; ++k) {
            // Taking i, j, k pairs out of x, y, z lowers the degree by 2 (i + j + k), which
            // selects the block. For xxxx this gives I0 + 6 I15 + 3 I21.
            const int blk = first[i + j + k] + cpos(a - 2 * i, b - 2 * j, c - 2 * k);
            for (int e = 0; e < n; ++e)
              out[static_cast<std::size_t>(o) * n + e] += hpair(a, i) * hpair(b, j) * hpair(c, k) * in[blk * n + e];
          }
    }
  return out;
}

TEST(OneCentreTransforms, EveryMemberFollowsTheRule) {
  std::mt19937_64 rng(51);
  for (int L = 2; L <= 8; ++L)
    for (int n : {1, 3, 8}) {
      const auto in = testing::uniform(rng, static_cast<std::size_t>(nin(L)) * n, -1, 1);
      const auto in0 = in;
      std::vector<double> out(static_cast<std::size_t>(ncart(L)) * n + 5, NAN);  // NaN before: no effect
      kMembers[L](in.data(), out.data(), n);
      const auto ref = by_rule(L, in, n);
      // The tolerance scales with 420, the largest coefficient up to degree 8, which is hpair(8,
      // 3).
      for (std::size_t e = 0; e < ref.size(); ++e)
        ASSERT_NEAR(out[e], (double)ref[e], 1e-13 * 420) << "L " << L << " element " << e;
      // The five spare elements must still be NaN, so a write just past the result is caught.
      for (std::size_t e = ref.size(); e < out.size(); ++e) EXPECT_TRUE(std::isnan(out[e]));
      EXPECT_EQ(in, in0);
    }
}

TEST(OneCentreTransforms, Anchors) {
  // Inputs Ik = k + 1 (n = 1): exact small integers.
  auto run = [](int L) {
    std::vector<double> in(nin(L)), out(ncart(L));
    for (std::size_t k = 0; k < in.size(); ++k) in[k] = double(k + 1);
    kMembers[L](in.data(), out.data(), 1);
    return out;
  };
  auto I = [](int k) { return double(k + 1); };
  // In numbers, the first element is 1 + 7 = 8.
  EXPECT_EQ(run(2), (std::vector<double>{I(0) + I(6), I(1), I(2), I(3) + I(6), I(4), I(5) + I(6)}));
  EXPECT_EQ(run(3), (std::vector<double>{I(0) + 3 * I(10), I(1) + I(11), I(2) + I(12), I(3) + I(10), I(4),
                                         I(5) + I(10), I(6) + 3 * I(11), I(7) + I(12), I(8) + I(11),
                                         I(9) + 3 * I(12)}));
  const auto g = run(4);
  EXPECT_EQ(g[0], I(0) + 6 * I(15) + 3 * I(21));
  // Component xxyy: itself, then yy or xx left after one pair, then the constant: 4 + 16 + 19 + 22
  // = 61.
  EXPECT_EQ(g[3], I(3) + I(15) + I(18) + I(21));
  EXPECT_EQ(g[4], I(4) + I(19));
  EXPECT_EQ(g[8], I(8) + I(16));
  EXPECT_EQ(g[12], I(12) + I(18) + I(20) + I(21));
  EXPECT_EQ(g[14], I(14) + 6 * I(20) + 3 * I(21));
  const auto k = run(8);
  EXPECT_EQ(k[0], I(0) + 28 * I(45) + 210 * I(73) + 420 * I(88) + 105 * I(94));
  EXPECT_EQ(k[10], I(10) + 6 * I(48) + 6 * I(55) + 3 * I(73) + 36 * I(76) + 3 * I(83) + 18 * I(88) +
                       18 * I(91) + 9 * I(94));
  EXPECT_EQ(k[34], I(34) + 15 * I(64) + 45 * I(81) + 15 * I(89));
}

TEST(OneCentreTransforms, UnitDegreeZeroBlockOfDegreeEight) {
  std::vector<double> in(95, 0.0), out(45);
  // Element 94 is the last input, the single component of degree zero.
  in[94] = 1.0;
  KS1C(in.data(), out.data(), 1);
  for (int a = 8; a >= 0; --a)
    for (int b = 8 - a; b >= 0; --b) {
      const int c = 8 - a - b;
      // An odd power cannot be paired off completely, so it gets nothing from this block. For zero
      // powers dfact(-1) must be 1.
      const double v = out[cpos(a, b, c)];
      if (a % 2 || b % 2 || c % 2)
        EXPECT_EQ(v, 0.0);
      else  // (a-1)!! (b-1)!! (c-1)!!
        EXPECT_EQ(v, testing::dfact(a - 1) * testing::dfact(b - 1) * testing::dfact(c - 1)) << a << b << c;
    }
  EXPECT_EQ(out[cpos(8, 0, 0)], 105.0);
  EXPECT_EQ(out[cpos(6, 2, 0)], 15.0);
  EXPECT_EQ(out[cpos(4, 4, 0)], 9.0);
  EXPECT_EQ(out[cpos(4, 2, 2)], 3.0);
}

TEST(OneCentreTransforms, EmptyBatchAndNoOpEntries) {
  // The buffers fit degree 8, the largest used, and the 7.0 fill reveals any write by any call.
  std::vector<double> in(95, 1.0), out(45, 7.0);
  for (int L = 2; L <= 8; ++L)
    for (int n : {0, -4}) kMembers[L](in.data(), out.data(), n);
  for (auto fn : {LS1C, MS1C, NS1C}) fn(in.data(), out.data(), 1);
  EXPECT_EQ(out, std::vector<double>(45, 7.0));
}

}  // namespace
}  // namespace tarvex
