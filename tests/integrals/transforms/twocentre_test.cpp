// Two-centre pair transforms (generated straight-line members and step programs) against an
// independent E-coefficient expansion, through the dispatcher and member by member.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "integrals/driver/tables.h"
#include "integrals/transforms/generated/twocentre.h"
#include "integrals/transforms/steplower.h"
#include "integrals/transforms/trnsfm.h"
#include "state/blocks.h"
#include "integrals/transforms/pair_oracle.h"

namespace tarvex {
namespace {

using testing::kPairLa;
using testing::kPairLb;

class TwoCentre : public ::testing::Test {
 protected:
  void SetUp() override {
    set_standard_basis_constants();
    setup_integral_tables();
  }
};

// A batch of n random items of pair type t: input blocks in a, pair vectors in g, expected normalised
// components and their term magnitudes.
struct Batch {
  int type, n;
  std::vector<double> a, b, g, want, mag;
  Batch(int t, int nitems, unsigned seed, std::size_t blocks = 0) : type(t), n(nitems) {
    std::mt19937 rng(seed);
    const int la = kPairLa[t], lb = kPairLb[t];
    const std::size_t nb = blocks ? blocks : std::max(NTRBUF(t), NHBLK(t, 2));
    a.assign(nb * n, 0.0);
    b.assign(nb * n, -7.0);
    g.assign(3 * n, 0.0);
    const int np = NCARTPR(t);
    want.assign(np * n, 0.0);
    mag.assign(np * n, 0.0);
    std::vector<double> v, m;
    for (int e = 0; e < n; ++e) {
      const testing::PairItem it = testing::random_item(rng, la + lb);
      const std::vector<double> blk = testing::two_centre_blocks(it, t);
      for (std::size_t k = 0; k < blk.size(); ++k) a[e + n * k] = blk[k];
      for (int d = 0; d < 3; ++d) g[e + n * d] = it.g[d];
      testing::expand_pair(it, la, lb, v, m);
      for (int k = 0; k < np; ++k) {
        const double f = testing::pair_norm(la, lb, k);
        want[e + n * k] = f * v[k];
        mag[e + n * k] = std::fabs(f) * m[k];
      }
    }
  }
  // Largest error of the first NCARTPR blocks of r relative to the term magnitudes.
  double error(const double* r) const {
    double worst = 0.0;
    for (std::size_t i = 0; i < want.size(); ++i)
      worst = std::max(worst, std::fabs(r[i] - want[i]) / std::max(mag[i], 1e-300));
    return worst;
  }
};

TEST_F(TwoCentre, EveryPairTypeMatchesTheExpansionThroughTheDispatcher) {
  for (int t = 1; t <= 14; ++t)
    for (int n : {1, 3, 4, 9}) {
      SCOPED_TRACE(::testing::Message() << "type " << t << " n " << n);
      Batch bt(t, n, 100 * t + n);
      TRNSFM(bt.a.data(), bt.b.data(), t, 2, n, bt.g.data());
      EXPECT_LT(bt.error(bt.b.data()), 1e-13);
    }
}

TEST_F(TwoCentre, WithBothCentresAtOnePlaceTheOneCentreValuesRemain) {
  // G = 0: only the terms (t, 0, 0, k) count, and they are the one-centre list of degree la + lb.
  const int n = 3;
  for (int t = 2; t <= 14; ++t) {
    Batch bt(t, n, 70 + t);
    std::fill(bt.g.begin(), bt.g.end(), 0.0);
    std::vector<double> one(std::max(NHBLK(t, 1), NCARTPR(t)) * n), b1(one.size());
    int src = 0, dst = 0;
    for (int q = IFTERM(t, 2); q < IFTERM(t, 2) + NTERM(t, 2); ++q) {
      const int nc = ncart(TERMQ(1, q));
      if (TERMQ(2, q) == 0 && TERMQ(3, q) == 0) {
        // The one-centre term (L - 2s, 0, 0, s) follows the levels L, L - 2, .., L - 2s + 2.
        const int s = TERMQ(4, q);
        int at = 0;
        for (int s2 = 0; s2 < s; ++s2) at += ncart(kPairLa[t] + kPairLb[t] - 2 * s2);
        std::copy(bt.a.begin() + src * n, bt.a.begin() + (src + nc) * n, one.begin() + at * n);
        dst += nc;
      }
      src += nc;
    }
    ASSERT_EQ(dst, NHBLK(t, 1));
    TRNSFM(bt.a.data(), bt.b.data(), t, 2, n, bt.g.data());
    TRNSFM(one.data(), b1.data(), t, 1, n, nullptr);
    for (int i = 0; i < NCARTPR(t) * n; ++i) EXPECT_NEAR(bt.b[i], b1[i], 1e-14 * (1.0 + std::fabs(b1[i]))) << t;
  }
}

TEST_F(TwoCentre, CentreCountsOtherThanOneRouteAsTwo) {
  for (int ncen : {0, 3}) {
    Batch bt(12, 5, 7);
    TRNSFM(bt.a.data(), bt.b.data(), 12, ncen, 5, bt.g.data());
    EXPECT_LT(bt.error(bt.b.data()), 1e-13);
  }
}

TEST_F(TwoCentre, ItemsNeverMix) {
  // Item 3 of a batch of 6 equals the same item alone.
  for (int t : {4, 8, 11, 14}) {
    Batch big(t, 6, 3 + t);
    TRNSFM(big.a.data(), big.b.data(), t, 2, 6, big.g.data());
    Batch one(t, 6, 3 + t);
    std::vector<double> a1(one.a.size() / 6), b1(one.b.size() / 6), g1(3);
    for (std::size_t k = 0; k < a1.size(); ++k) a1[k] = one.a[3 + 6 * k];
    for (int d = 0; d < 3; ++d) g1[d] = one.g[3 + 6 * d];
    TRNSFM(a1.data(), b1.data(), t, 2, 1, g1.data());
    for (int k = 0; k < NCARTPR(t); ++k) EXPECT_EQ(b1[k], big.b[3 + 6 * k]) << t << " " << k;
  }
}

TEST_F(TwoCentre, NoItemsTouchNothing) {
  for (int t = 1; t <= 14; ++t)
    for (int n : {0, -2}) {
      std::vector<double> a(1600, 1.5), b(1600, 2.5), g(3, 0.5);
      TRNSFM(a.data(), b.data(), t, 2, n, g.data());
      EXPECT_TRUE(std::all_of(a.begin(), a.end(), [](double x) { return x == 1.5; })) << t;
      EXPECT_TRUE(std::all_of(b.begin(), b.end(), [](double x) { return x == 2.5; })) << t;
    }
}

TEST_F(TwoCentre, SmallTypesKeepTheirInputAndEveryTypeUpToFdKeepsBBeyondItsResult) {
  for (int t = 1; t <= 8; ++t) {
    Batch bt(t, 5, 11 * t);
    const std::vector<double> a0 = bt.a;
    TRNSFM(bt.a.data(), bt.b.data(), t, 2, 5, bt.g.data());
    if (t <= 3) {
      EXPECT_EQ(bt.a, a0) << t;
    }
    for (std::size_t i = NCARTPR(t) * 5; i < bt.b.size(); ++i) ASSERT_EQ(bt.b[i], -7.0) << t;
  }
}

TEST_F(TwoCentre, ArraysOfExactlyTheWorkSizeSuffice) {
  // The sanitizer build catches any access beyond NTRBUF blocks.
  for (int t = 9; t <= 14; ++t) {
    Batch bt(t, 3, 5 * t, std::max(NTRBUF(t), NHBLK(t, 2)));
    TRNSFM(bt.a.data(), bt.b.data(), t, 2, 3, bt.g.data());
    EXPECT_LT(bt.error(bt.b.data()), 1e-13) << t;
  }
}

TEST_F(TwoCentre, ProductsOfRatiosUseTheirOwnWords) {
  // With dnorm 1, fnorm1 2 and fnorm2 5 the f-d outputs scale by 1, 5 (xxy, xy) and 6 (xyz, xy); the d-d
  // outputs pairing two xy-type components are tripled.
  DFCONST.dnorm = 1.0;
  FNORM.fnorm1 = 2.0;
  FNORM.fnorm2 = 5.0;
  struct Case {
    int type, block;
    double factor;
  } cases[] = {{8, 1, 1.0}, {8, 7, 5.0}, {8, 25, 6.0}, {8, 24, 5.0}, {8, 0, 1.0}, {5, 7, 3.0}, {5, 1, 1.0},
               {5, 0, 1.0}, {6, 4, 5.0}, {6, 1, 2.0}, {7, 3, 2.0}};
  for (const Case& c : cases) {
    Batch bt(c.type, 2, 40 + c.type);
    const double f = testing::pair_norm(kPairLa[c.type], kPairLb[c.type], c.block);
    TRNSFM(bt.a.data(), bt.b.data(), c.type, 2, 2, bt.g.data());
    for (int e = 0; e < 2; ++e) {
      const double raw = bt.want[e + 2 * c.block] / f;
      EXPECT_NEAR(bt.b[e + 2 * c.block], c.factor * raw, 1e-12 * bt.mag[e + 2 * c.block] / f * c.factor)
          << c.type << " " << c.block;
    }
  }
}

TEST_F(TwoCentre, AnchorsOfTheRule) {
  // Unit inputs pick single coefficients: PS2C, PP2C and the g-s and g-p step programs.
  const double gx = 0.7, gy = -0.4, gz = 1.3;
  auto run = [&](int t, int blk) {
    std::vector<double> a(std::max(NTRBUF(t), NHBLK(t, 2)), 0.0), b(a.size(), 0.0), g{gx, gy, gz};
    a[blk] = 1.0;
    if (t >= 9) {
      STEPLOWER(a.data(), b.data(), 1, g.data(), t - 9);
      return (kPairLa[t] + kPairLb[t]) % 2 ? b : a;
    }
    TRNSFM(a.data(), b.data(), t, 2, 1, g.data());
    return b;
  };
  EXPECT_DOUBLE_EQ(run(1, 3)[0], gx);
  EXPECT_DOUBLE_EQ(run(2, 13)[1], -gx * gy);
  EXPECT_DOUBLE_EQ(run(2, 10)[4], 0.0);
  EXPECT_DOUBLE_EQ(run(2, 11)[4], -gy);
  // gs xxxx: I0 + 4 Gx I15 + 6 Gx^2 I25 + 6 I31 + 4 Gx^3 I37 + 12 Gx I40 + Gx^4 I43 + 6 Gx^2 I44 + 3 I45.
  const std::pair<int, double> gs[] = {{0, 1}, {15, 4 * gx}, {25, 6 * gx * gx}, {31, 6}, {37, 4 * gx * gx * gx},
                                       {40, 12 * gx}, {43, gx * gx * gx * gx}, {44, 6 * gx * gx}, {45, 3}};
  for (auto [blk, c] : gs) EXPECT_NEAR(run(10, blk)[0], c, 1e-14) << blk;
  // gp (xxxx, x): the second shell brings -G: -Gx^5 from the term (0, 1, 4, 0) at block 120.
  EXPECT_NEAR(run(11, 120)[0], -std::pow(gx, 5), 1e-14);
}

}  // namespace
}  // namespace tarvex
