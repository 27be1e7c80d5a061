/*
 * Checks CALCR and CALCR1C, which turn columns of scaled Boys values into the Hermite integrals of
 * levels 1 to L, and CALC0M1C, which fills such columns for coinciding centres. make_batch draws
 * random items and stores the inputs twice: as the double columns the routines read, and per item
 * for the closed form. After a routine has filled R, check_levels compares it with that closed
 * form. Further tests use hand-worked numbers, empty batches and sentinel values to pin down what
 * gets written.
 */
#include "integrals/kernels/hermite_r.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "integrals/kernels/kernel_setup.h"

namespace tarvex {
namespace {

using testing::cpos;
using testing::loffset;
using testing::ncart;

// Columns c (2 alpha)^m F_m(alpha |V|^2) of n random items, and the expected integrals of
// every level 1..L from the closed form; V = 0 for one centre.
struct Batch {
  int n, L;
  // Item index runs fastest: x, y and z of item i sit at V[i], V[n + i] and V[2n + i], and order m
  // at F[m * n + i]. R has no level 0, so its first column is the x component of level 1.
  std::vector<double> V, F, R;
  std::vector<std::vector<long double>> f;  // per item, m = 0..L
};

Batch make_batch(std::mt19937_64& rng, int n, int L, bool one_centre) {
  Batch b{n, L, {}, {}, {}, {}};
  const auto alpha = testing::uniform(rng, n, 0.1, 5.0);
  const auto c = testing::uniform(rng, n, 0.5, 2.0);
  b.V = one_centre ? std::vector<double>(3 * n, 0.0) : testing::uniform(rng, 3 * n, -1.5, 1.5);
  b.F.assign(static_cast<std::size_t>(n) * (L + 1), 0.0);
  b.f.resize(n);
  for (int i = 0; i < n; ++i) {
    const long double r2 = std::pow((long double)b.V[i], 2) + std::pow((long double)b.V[n + i], 2) +
                           std::pow((long double)b.V[2 * n + i], 2);
    for (int m = 0; m <= L; ++m) {
      const long double val = c[i] * std::pow(2.0L * alpha[i], m) * testing::boys_series(m, alpha[i] * r2);
      b.F[static_cast<std::size_t>(m) * n + i] = static_cast<double>(val);
      // The reference takes the value already rounded to double, so it starts from exactly the
      // input the routine sees and the comparison measures only the recursion's own error.
      b.f[i].push_back(static_cast<long double>(b.F[static_cast<std::size_t>(m) * n + i]));
    }
  }
  // At L = 0 there are no components; the minimum of one column leaves a sentinel to show that
  // nothing is written.
  b.R.assign(static_cast<std::size_t>(n) * std::max(loffset(L + 1) - 1, 1), -777.0);
  return b;
}

// Every component of levels 1..L against the closed form, to 1e-12 of the terms' size.
void check_levels(const Batch& b) {
  const int n = b.n;
  for (int j = 1; j <= b.L; ++j)
    for (int t = j; t >= 0; --t)
      for (int u = j - t; u >= 0; --u) {
        const int v = j - t - u;
        const int blk = loffset(j) - 1 + cpos(t, u, v);
        for (int i = 0; i < n; ++i) {
          long double mag = 0;
          // The closed form is handed minus V: the routines' level 1 is +V F1, as in the
          // hand-worked case 2 * 0.5.
          const long double ref = testing::hermite_closed(t, u, v, -(long double)b.V[i], -(long double)b.V[n + i],
                                                          -(long double)b.V[2 * n + i], b.f[i], mag);
          const double got = b.R[static_cast<std::size_t>(blk) * n + i];
          // Terms of opposite sign can cancel, so the bound scales with mag, not with the result;
          // 1e-300 keeps it above zero when mag vanishes.
          ASSERT_NEAR(got, (double)ref, 1e-12 * (double)mag + 1e-300)
              << "L " << b.L << " (" << t << "," << u << "," << v << ") item " << i;
        }
      }
}

TEST(HermiteR, GeneralRecursionMatchesClosedFormEveryLevel) {
  std::mt19937_64 rng(11);
  for (int L = 0; L <= 16; ++L) {
    Batch b = make_batch(rng, 7, L, false);
    const std::vector<double> F = b.F, V = b.V;
    CALCR(b.n, L, b.R.data(), b.V.data(), b.F.data());
    EXPECT_EQ(b.F, F);
    EXPECT_EQ(b.V, V);
    if (L == 0)
      EXPECT_EQ(b.R[0], -777.0);
    else
      check_levels(b);
  }
}

TEST(HermiteR, OneCentreRecursionMatchesClosedFormEveryLevel) {
  std::mt19937_64 rng(12);
  for (int L = 0; L <= 16; ++L) {
    Batch b = make_batch(rng, 5, L, true);
    // Block L is never read: poison it.
    for (int i = 0; i < b.n; ++i) b.F[static_cast<std::size_t>(L) * b.n + i] = L > 0 ? NAN : b.F[i];
    // b.f was filled before the poisoning, so the reference stays finite and a NaN read from block
    // L would fail the comparison.
    CALCR1C(b.n, L, b.R.data(), b.F.data());
    if (L == 0)
      EXPECT_EQ(b.R[0], -777.0);
    else
      check_levels(b);
  }
}

TEST(HermiteR, GeneralRecursionWithZeroVectorEqualsOneCentre) {
  std::mt19937_64 rng(13);
  Batch b = make_batch(rng, 3, 9, true);
  std::vector<double> R1 = b.R;
  CALCR(b.n, b.L, b.R.data(), b.V.data(), b.F.data());
  CALCR1C(b.n, b.L, R1.data(), b.F.data());
  // No tolerance here: for V = 0 both recursions have to agree exactly.
  for (std::size_t e = 0; e < R1.size(); ++e) EXPECT_EQ(R1[e] + 0.0, b.R[e] + 0.0) << e;
}

TEST(HermiteR, SmallLevelsByHand) {
  // n = 1: V = (2, 3, 5), F blocks 1.5, 0.5, 0.25, 0.125.
  const std::vector<double> V = {2, 3, 5}, F = {1.5, 0.5, 0.25, 0.125};
  // With n = 1 a column is one element: level 1 fills 0 to 2, level 2 fills 3 to 8 in the order
  // xx, xy, xz, yy, yz, zz, and level 3 starts at 9.
  std::vector<double> R(loffset(4) - 1, 0.0);
  CALCR(1, 1, R.data(), V.data(), F.data());
  EXPECT_EQ(R[0], 2 * 0.5);
  EXPECT_EQ(R[2], 5 * 0.5);
  CALCR(1, 2, R.data(), V.data(), F.data());
  EXPECT_EQ(R[3], 4 * 0.25 - 0.5);  // xx
  EXPECT_EQ(R[4], 6 * 0.25);        // xy
  EXPECT_EQ(R[6], 9 * 0.25 - 0.5);  // yy
  CALCR(1, 3, R.data(), V.data(), F.data());
  EXPECT_EQ(R[9], 8 * 0.125 - 3 * 2 * 0.25);  // xxx = Vx^3 F3 - 3 Vx F2
  // One centre, level 2 = (-F1, 0, 0, -F1, 0, -F1), level 1 zero; level 4 from F2.
  std::vector<double> R1(loffset(5) - 1, 9.0);
  CALCR1C(1, 2, R1.data(), F.data());
  EXPECT_EQ((std::vector<double>(R1.begin(), R1.begin() + 9)),
            (std::vector<double>{0, 0, 0, -0.5, 0, 0, -0.5, 0, -0.5}));
  // F ends at order 3, so this call relies on block L = 4 not being read. An odd exponent gives
  // zero; xxxx gives 3 F2 = 0.75 and xxyy gives F2 = 0.25.
  CALCR1C(1, 4, R1.data(), F.data());
  const int l4 = loffset(4) - 1;
  EXPECT_EQ(R1[l4 + cpos(4, 0, 0)], 3 * 0.25);
  EXPECT_EQ(R1[l4 + cpos(2, 2, 0)], 0.25);
  EXPECT_EQ(R1[l4 + cpos(3, 1, 0)], 0.0);
  EXPECT_EQ(R1[l4 + cpos(1, 1, 2)], 0.0);
  EXPECT_EQ(R1[l4 + cpos(0, 2, 2)], 0.25);
  EXPECT_EQ(R1[l4 + cpos(0, 0, 4)], 3 * 0.25);
  for (int e = 0; e < 3; ++e) EXPECT_EQ(R1[e], 0.0);
  // These elements began as 9.0, so the zeros of odd levels must be written out, not left to the
  // caller.
  for (int e = 9; e < 19; ++e) EXPECT_EQ(R1[e], 0.0);  // level 3
}

TEST(HermiteR, EmptyBatchWritesNothing) {
  const std::vector<double> V = {1, 1, 1}, F = {1, 1, 1};
  std::vector<double> R(8, 4.0);
  // A negative count has to behave like zero.
  for (int n : {0, -2}) {
    CALCR(n, 2, R.data(), V.data(), F.data());
    CALCR1C(n, 2, R.data(), F.data());
  }
  EXPECT_EQ(R, std::vector<double>(8, 4.0));
}

TEST(BoysColumns, OneCentreColumns) {
  testing::load_boys_table();
  const double c0 = std::sqrt(2.0 / DFCONST.pi);
  // C = A = 1: column m = sqrt(2/pi)/(2m+1).
  std::vector<double> C(3, 1.0), A(3, 1.0), out(3 * 16, -1.0);
  CALC0M1C(C.data(), A.data(), out.data(), 3, 16);
  for (int m = 0; m < 16; ++m)
    for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(out[m * 3 + i], c0 / (2 * m + 1));
  // mcount = 1 writes column 0 only.
  std::vector<double> out1(2 * 2, -1.0), C2 = {2.0, 0.5}, A2 = {4.0, 9.0};
  // By hand, sqrt(A) is 2 and 3, giving 4 c0 and 1.5 c0; element 2 opens column 1 and must keep
  // its sentinel.
  CALC0M1C(C2.data(), A2.data(), out1.data(), 2, 1);
  EXPECT_EQ(out1[0], (c0 * 2.0) * 2.0);
  EXPECT_EQ(out1[1], (c0 * 0.5) * 3.0);
  EXPECT_EQ(out1[2], -1.0);
  // General: sqrt(2/pi) C A^(m+1/2) F_m(0).
  std::mt19937_64 rng(3);
  const auto Cr = testing::uniform(rng, 5, 0.1, 3.0), Ar = testing::uniform(rng, 5, 0.1, 9.0);
  std::vector<double> outr(5 * 12);
  CALC0M1C(Cr.data(), Ar.data(), outr.data(), 5, 12);
  for (int m = 0; m < 12; ++m)
    for (int i = 0; i < 5; ++i)
      EXPECT_NEAR(outr[m * 5 + i], c0 * Cr[i] * std::pow(Ar[i], m + 0.5) / (2 * m + 1),
                  1e-14 * std::fabs(outr[m * 5 + i]));
}

}  // namespace
}  // namespace tarvex
