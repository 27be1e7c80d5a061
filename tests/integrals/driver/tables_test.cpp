// Term lists, pair-type and Cartesian tables of the integral package.
#include "integrals/driver/tables.h"
#include "support/package_words.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <tuple>
#include <vector>

namespace tarvex {
namespace {

using Q = std::tuple<int, int, int, int>;

class TablesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_standard_basis_constants();
    setup_integral_tables();
  }
  static std::vector<Q> list(int t, int c) {
    std::vector<Q> v;
    for (int q = IFTERM(t, c); q < IFTERM(t, c) + NTERM(t, c); ++q)
      v.emplace_back(TERMQ(1, q), TERMQ(2, q), TERMQ(3, q), TERMQ(4, q));
    return v;
  }
};

TEST_F(TablesTest, TermListsFollowTheirRules) {
  int next1 = 1, next2 = 26;
  int last_l = -1;
  for (int t = 0; t < kNPairTypes; ++t) {
    const int la = pair_la(t), lb = pair_lb(t), l = la + lb;
    // Two-centre: exactly the set {(i + j - 2k, lb - j, la - i, k)}.
    std::set<Q> want;
    for (int i = 0; i <= la; ++i)
      for (int j = 0; j <= lb; ++j)
        for (int k = 0; 2 * k <= i + j; ++k) want.emplace(i + j - 2 * k, lb - j, la - i, k);
    const auto two = list(t, 2);
    EXPECT_EQ(std::set<Q>(two.begin(), two.end()), want) << "type " << t;
    EXPECT_EQ(two.size(), want.size()) << "type " << t;
    EXPECT_EQ(IFTERM(t, 2), next2) << t;
    next2 += NTERM(t, 2);
    // Lists outside pp..fd in descending order.
    if (t < 2 || t > 8) {
      EXPECT_TRUE(std::is_sorted(two.rbegin(), two.rend())) << t;
    }
    // One-centre: (L - 2k, 0, 0, k), shared by the pair types of one L.
    const auto one = list(t, 1);
    ASSERT_EQ(static_cast<int>(one.size()), l / 2 + 1) << t;
    for (int k = 0; k <= l / 2; ++k) EXPECT_EQ(one[k], Q(l - 2 * k, 0, 0, k)) << t;
    if (l > last_l) {
      EXPECT_EQ(IFTERM(t, 1), next1) << t;
      next1 += NTERM(t, 1);
      last_l = l;
    }
    // Sizes derived from the lists.
    for (int c = 1; c <= 2; ++c) {
      const auto ls = list(t, c);
      int nh = 0, mib = 0, mia = 0, mk = 0;
      for (const auto& [tt, ib, ia, k] : ls) {
        nh += ncart(tt);
        mib = std::max(mib, ib);
        mia = std::max(mia, ia);
        mk = std::max(mk, k);
        // Every term's level is among the pair type's levels.
        bool found = false;
        for (int v = IFLEV(t, c); v < IFLEV(t, c) + NLEV(t, c); ++v) found |= LEVLST(v) == tt;
        EXPECT_TRUE(found) << t << " " << c << " level " << tt;
      }
      EXPECT_EQ(NHBLK(t, c), nh) << t << " " << c;
      EXPECT_EQ(MXTERM(1, t, c), mib);
      EXPECT_EQ(MXTERM(2, t, c), mia);
      EXPECT_EQ(MXTERM(3, t, c), mk);
      EXPECT_EQ(LEVLST(IFLEV(t, c) + NLEV(t, c) - 1), l) << "levels end at la + lb";
    }
    EXPECT_EQ(NCARTPR(t), ncart(la) * ncart(lb));
    int n1, n2;
    GETN1234(t, n1, n2);
    EXPECT_EQ(n1, ncart(la));
    EXPECT_EQ(n2, ncart(lb));
    EXPECT_EQ(t, pair_type(la + 1, lb + 1));
  }
  EXPECT_EQ(next1, 26);
  EXPECT_EQ(next2, 325);
}

TEST_F(TablesTest, StoredOrdersAndAnchors) {
  // dd and fd keep their stored orders (part of the transforms' block layout).
  const auto dd = list(5, 2);
  EXPECT_EQ(dd[0], Q(4, 0, 0, 0));
  EXPECT_EQ(dd[3], Q(3, 1, 0, 0));
  EXPECT_EQ(dd[15], Q(0, 2, 2, 0));
  const auto fd = list(8, 2);
  EXPECT_EQ(fd[3], Q(2, 0, 1, 1));
  EXPECT_EQ(fd[23], Q(0, 1, 0, 2));
  const auto ff = list(9, 2);
  EXPECT_EQ(ff[0], Q(6, 0, 0, 0));
  EXPECT_EQ(ff[1], Q(5, 1, 0, 0));
  EXPECT_EQ(ff[2], Q(5, 0, 1, 0));
  EXPECT_EQ(ff[3], Q(4, 2, 0, 0));
  // [p|q] block sizes: ss with anything one-centre is the ket's Hermite count.
  for (int t = 0; t < kNPairTypes; ++t) {
    int sum = 0;
    for (int v = IFLEV(t, 1); v < IFLEV(t, 1) + NLEV(t, 1); ++v) sum += ncart(LEVLST(v));
    EXPECT_EQ(NPQCMP(0, t, 1, 1), sum);
  }
  EXPECT_EQ(NPQCMP(1, 1, 2, 2), 3 + 6 + 1 + 3);  // terms 1000, 0010 with levels 0, 1
  EXPECT_EQ(TWOPOW(1), 2.0);
  EXPECT_EQ(TWOPOW(10), 1024.0);
  EXPECT_EQ(LLOWER(5, 1), -4);
  EXPECT_EQ(LRAISE(8, 2), 9);
  EXPECT_EQ(NTRBUF(14), 1506);
}

TEST_F(TablesTest, CartesianTables) {
  const testing::KeepPackageWords keep;
  for (int a = 0; a <= 9; ++a)
    for (int b = 0; b <= 9; ++b)
      for (int c = 0; c <= 9; ++c) {
        const int d = a + b + c;
        EXPECT_EQ(XYZIDX(a, b, c), d <= 9 ? (d - a) * (d - a + 1) / 2 + c : 0) << a << b << c;
      }
  // Triples level by level.
  EXPECT_EQ(LTRIP(0), 1);
  for (int l = 1; l <= 14; ++l) EXPECT_EQ(LTRIP(l), 1 + l * (l + 1) * (l + 2) / 6);
  for (int l = 0; l <= 9; ++l)
    for (int i = 0; i < ncart(l); ++i) {
      const int p = 3 * (LTRIP(l) - 1 + i) + 1;
      EXPECT_EQ(XYZIDX(XYZTRIP(p), XYZTRIP(p + 1), XYZTRIP(p + 2)), i);
      EXPECT_EQ(XYZTRIP(p) + XYZTRIP(p + 1) + XYZTRIP(p + 2), l);
    }
  // Normalisation ratios: d xy sqrt 3, f xxy sqrt 5, f xyz sqrt 15, g xxyy sqrt(105 / 9).
  EXPECT_DOUBLE_EQ(NORMC(1, 2), 1.0);
  EXPECT_DOUBLE_EQ(NORMC(2, 2), std::sqrt(3.0));
  EXPECT_DOUBLE_EQ(NORMC(2, 3), std::sqrt(5.0));
  EXPECT_DOUBLE_EQ(NORMC(5, 3), std::sqrt(15.0));
  EXPECT_DOUBLE_EQ(NORMC(4, 4), std::sqrt(105.0 / 9.0));
  EXPECT_DOUBLE_EQ(NORMC(153, 16), 1.0);  // z^16
  EXPECT_DOUBLE_EQ(FNORM.fnorm1, std::sqrt(5.0));
  EXPECT_DOUBLE_EQ(FNORM.fnorm2, std::sqrt(15.0));
  EXPECT_EQ(ATEICTL.sqrt27, std::sqrt(27.0));
}

}  // namespace
}  // namespace tarvex
