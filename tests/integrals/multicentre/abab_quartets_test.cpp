// Quartet enumerators on hand-made class data: batch sizes, the quartet lists and the halving
// of the same-class enumeration; the heapsort of the atom-pair list; a trunk too small for one
// quartet.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <tuple>
#include <vector>

#include "integrals/driver/mkfock.h"
#include "integrals/multicentre/abab.h"
#include "integrals/multicentre/abab_job.h"
#include "support/scratch.h"

namespace tarvex {
namespace {

using I4 = std::int32_t;

// What the make routine was given.
struct Seen {
  std::vector<I4> sizes;
  std::vector<std::tuple<I4, I4, I4, I4>> quartets;
};
Seen seen;

void record(const I4& nb, const I4*, const double*, const double*, const I4*, const double*,
            const double*, const I4&, const AbabWork& w, FokFn) {
  seen.sizes.push_back(nb);
  for (I4 q = 0; q < nb; ++q) seen.quartets.emplace_back(w.lbra[q], w.lket[q], w.pbra[q], w.pket[q]);
}

// Two atom pairs in the chunk, kind pair (1,1): counts c = 2 (shell pairs 1..ns) per atom pair.
struct Enum : ::testing::Test {
  std::vector<I4> lists = std::vector<I4>(4 * 2000);
  std::vector<I4> ncp;
  AbabWork w{};
  void SetUp() override {
    seen = {};
    ABABCOM.nchunk = 2;
    ABABCOM.nchunk2 = 2;
    for (int s = 1; s <= 4; ++s) ABABCOM.ksh(s) = 1;
    ABABCOM.icbra = ABABCOM.icket = 2;
    ABABCOM.nstk(1, 1, 2) = 1;
    ABABCOM.ipstk(1, 1, 2) = 0;
    ABABSYM.isymkl = 0;
    // NCP(m, c), nchunk x 2: 20 shell pairs of count 2 on atom pair 1, 10 on atom pair 2.
    ncp = {0, 0, 20, 10};
    w.lbra = lists.data();
    w.lket = lists.data() + 2000;
    w.pbra = lists.data() + 4000;
    w.pket = lists.data() + 6000;
  }
};

TEST_F(Enum, QuibCapsAt128AndPairsInsideEachAtomPair) {
  QUIB(300, ncp.data(), nullptr, nullptr, nullptr, ncp.data(), nullptr, nullptr, nullptr, w, 0, record,
       ABABFOK);
  ASSERT_EQ(seen.quartets.size(), 20u * 20u + 10u * 10u);
  for (std::size_t b = 0; b + 1 < seen.sizes.size(); ++b) EXPECT_EQ(seen.sizes[b], 128);
  for (const auto& [lb, lk, pb, pk] : seen.quartets) {
    EXPECT_EQ(lb <= 20, lk <= 20);  // same atom pair
    EXPECT_EQ(pb, 2 * (lb - 1));
    EXPECT_EQ(pk, 2 * (lk - 1));
  }
}

TEST_F(Enum, QuibSameClassMakesKetNotAfterBra) {
  QUIB(50, ncp.data(), nullptr, nullptr, nullptr, ncp.data(), nullptr, nullptr, nullptr, w, 1, record,
       ABABFOK);
  EXPECT_EQ(seen.quartets.size(), 20u * 21u / 2 + 10u * 11u / 2);
  std::set<std::pair<I4, I4>> uniq;
  for (const auto& [lb, lk, pb, pk] : seen.quartets) {
    EXPECT_LE(lk, lb);
    EXPECT_EQ(lb <= 20, lk <= 20);
    uniq.insert({lb, lk});
  }
  EXPECT_EQ(uniq.size(), seen.quartets.size());
  EXPECT_EQ(*std::max_element(seen.sizes.begin(), seen.sizes.end()), 50);
}

TEST_F(Enum, AbuKeepsThePlannersBatchAndCrossesAtomPairs) {
  // Ket data of another class: nstk/ipstk tables of its own.
  std::vector<I4> kettab(2 * 6 * 6 * 169, 0);
  kettab[0 + 6 * (0 + 6 * 1)] = 1;
  kettab[6 * 6 * 169 + 0 + 6 * (0 + 6 * 1)] = 0;
  ABU(300, kettab.data(), ncp.data(), nullptr, nullptr, nullptr, ncp.data(), nullptr, nullptr, nullptr, w,
      0, record, ABABFOK);
  ASSERT_EQ(seen.quartets.size(), 30u * 30u);
  EXPECT_EQ(seen.sizes[0], 300);
  // Same class: ket atom pairs before the bra's only.
  seen = {};
  ABU(300, &ABABCOM.nstk(1, 1, 1), ncp.data(), nullptr, nullptr, nullptr, ncp.data(), nullptr, nullptr,
      nullptr, w, 1, record, ABABFOK);
  ASSERT_EQ(seen.quartets.size(), 10u * 20u);
  for (const auto& [lb, lk, pb, pk] : seen.quartets) {
    EXPECT_GT(lb, 20);
    EXPECT_LE(lk, 20);
    EXPECT_EQ(pk, 2 * (lk - 1));
  }
}

TEST(Sortpc, HeapsortCarriesBothLists) {
  std::mt19937 rng(3);
  for (int n : {2, 3, 7, 64}) {
    std::vector<double> key(n);
    std::vector<I4> a(n), b(n);
    for (int i = 0; i < n; ++i) {
      key[i] = std::uniform_real_distribution<double>(0, 10)(rng);
      a[i] = i;
      b[i] = 100 + i;
    }
    const auto orig = key;
    SORTPC(key.data(), a.data(), b.data(), n);
    EXPECT_TRUE(std::is_sorted(key.begin(), key.end()));
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(key[i], orig[a[i]]);
      EXPECT_EQ(b[i], 100 + a[i]);
    }
  }
}

// A trunk that holds no batch is refused before any batch loop runs.
TEST(AbcdDeath, TrunkTooSmallIsFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  testing::ScratchDir dir("abab");
  testing::AbabJob job(testing::four_atoms(), 1500);
  EXPECT_EXIT(ABCD(GTABAB, MKABAB, ABABFOK, job.trunk()), ::testing::ExitedWithCode(1), "trunk too small");
}

}  // namespace
}  // namespace tarvex
