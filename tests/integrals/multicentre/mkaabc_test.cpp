// The older <aa|bc> batch builder on batches of a real job (two waters, 6-31G**): the integrals
// it hands to the build routine are libint2's (aa'|bc) of the same shells, for the quantum path,
// the classical path of far batches and the mixed path; the three agree where more than one
// applies; sub-batches and item offsets give the same integrals as one call; a trunk too small
// for one item is refused.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "integrals/multicentre/aabc_batch_job.h"
#include "integrals/multicentre/mkaabc.h"
#include "fatal_check.h"
#include "support/package_words.h"

namespace tarvex::testing {
namespace {

TEST_F(WaterPair, QuantumBatchesAreLibintIntegrals) {
  std::set<int> branches;
  int calls = 0;
  double worst = 0;
  for (I4 k = 1; k <= ATKINDS.nkind; ++k)
    for (I4 p = 1; p <= AAPRTAB.npraa(k); ++p)
      for (I4 t = 0; t <= 5; ++t) {
        const auto its = items(k, t, second, both_second);
        if (its.empty()) continue;
        for (const BatchArrays& B : grouped(its, p, k, 0)) {
          ASSERT_EQ(B.kcl, 0);
          const Capture c = run_older(*job, B, 0);
          expect_same_when_packed([&] { return run_older(*job, B, 0); }, c.values, "quantum");
          ASSERT_EQ(c.ta, B.lev);
          ASSERT_EQ(c.tb, B.t);
          double dev, scale;
          job->against_oracle(c.values, dev, scale);
          ASSERT_GT(scale, 0.0);
          EXPECT_LE(dev, kTol * scale) << "bra pair " << p << " kind " << k << " ket type " << t;
          worst = std::max(worst, dev / scale);
          branches.insert(branch(B));
          ++calls;
        }
      }
  EXPECT_EQ(branches.size(), 4u);
  EXPECT_GT(calls, 100);
  RecordProperty("worst_relative", std::to_string(worst));
}

// Ket pairs of the second molecule seen from the first: every primitive pair far, every bra
// primitive pair may be classical. The classical, quantum and mixed paths (with and without a
// near group) give libint2's integrals and agree with each other.
TEST_F(WaterPair, FarBatchesAgreeOnEveryPath) {
  std::set<std::pair<int, int>> seen;
  double worst = 0;
  for (I4 k = 1; k <= ATKINDS.nkind; ++k)
    for (I4 p = 1; p <= AAPRTAB.npraa(k); ++p)
      for (I4 t = 0; t <= 5; t += (p % 2 == 0 ? 2 : 1)) {
        const auto its = items(k, t, first, both_second);
        if (its.empty()) continue;
        for (const BatchArrays& B : grouped(its, p, k)) {
          ASSERT_EQ(B.kcl, B.ncon);
          ASSERT_EQ(B.q0max, B.np);
          const Quartets quantum = run_older(*job, B, 0).values;
          const Quartets classic = run_older(*job, B, B.np).values;
          {
            expect_same_when_packed([&] { return run_older(*job, B, B.np); }, classic, "classical");
            expect_same_when_packed([&] { return run_older(*job, B, B.np / 2); }, run_older(*job, B, B.np / 2).values, "mixed");
          }
          double dev, scale;
          job->against_oracle(classic, dev, scale);
          EXPECT_LE(dev, kTol * scale) << "classical, pair " << p << " kind " << k << " t " << t;
          job->against_oracle(quantum, dev, scale);
          EXPECT_LE(dev, kTol * scale) << "quantum, pair " << p << " kind " << k << " t " << t;
          EXPECT_LE(max_dev(classic, quantum), kTol * scale);
          worst = std::max(worst, max_dev(classic, quantum) / scale);
          seen.insert({kClassical, branch(B)});
          seen.insert({kQuantum, branch(B)});
          if (B.np > 1) {
            const I4 q0 = B.np / 2;
            EXPECT_LE(max_dev(run_older(*job, B, q0).values, classic), kTol * scale) << "mixed far";
            seen.insert({path_of(B, q0), branch(B)});
          }
        }
      }
  // Half of the far pairs counted near: mixed batches with a near group.
  for (I4 k = 1; k <= ATKINDS.nkind; ++k)
    for (I4 p = 1; p <= AAPRTAB.npraa(k); p += 2)
      for (I4 t = 0; t <= 5; ++t) {
        const auto its = items(k, t, first, both_second);
        if (its.empty()) continue;
        const BatchArrays whole = batch_arrays({its[0]}, p, k);
        if (whole.ncon < 2) continue;
        for (const BatchArrays& B : grouped(its, p, k, whole.ncon / 2)) {
          if (B.ncon != whole.ncon) continue;
          ASSERT_GT(B.nq, 0);
          const I4 q0 = std::max(1, B.q0max / 2);
          const Capture c = run_older(*job, B, q0);
          expect_same_when_packed([&] { return run_older(*job, B, q0); }, c.values, "mixed, near group");
          double dev, scale;
          job->against_oracle(c.values, dev, scale);
          EXPECT_LE(dev, kTol * scale) << "mixed with near group, pair " << p << " t " << t;
          seen.insert({path_of(B, q0), branch(B)});
        }
      }
  for (int b = 0; b < 4; ++b) {
    EXPECT_TRUE(seen.count({kClassical, b})) << "classical branch " << b;
    EXPECT_TRUE(seen.count({kMixed, b})) << "mixed branch " << b;
  }
  RecordProperty("worst_relative", std::to_string(worst));
}

// 200 items of one call (a p-s bra pair of hydrogen against p-s kets, all near; and a far batch
// on the mixed path): two batches of 128 and 72, or many short ones from a small trunk, or two
// calls split at an item offset, hand over the same integrals.
TEST_F(WaterPair, SubBatchesAndOffsetsGiveTheSameIntegrals) {
  auto two_hundred = [](std::vector<BatchItem> v) {
    while (v.size() < 200) v.insert(v.end(), v.begin(), v.end());
    v.resize(200);
    return v;
  };
  const I4 kh = ATKINDS.kindat(2), pps = 4;
  std::vector<BatchArrays> groups = grouped(items(kh, 1, any_atom, any_pair), pps, kh, 0, 100000);
  std::sort(groups.begin(), groups.end(), [](const auto& x, const auto& y) { return x.nb > y.nb; });
  const I4 ko = ATKINDS.kindat(1), pspd = 8;
  const BatchArrays far = grouped(items(ko, 2, first, both_second), pspd, ko)[0];
  ASSERT_GT(far.np, 1);
  const std::pair<BatchArrays, I4> cases[] = {
      {batch_arrays(two_hundred(groups[0].items), pps, kh, 0), 0},
      {batch_arrays(two_hundred(far.items), pspd, ko), far.np / 2}};
  for (const auto& [B, q0] : cases) {
    ASSERT_EQ(B.nb, 200);
    const Capture one = run_older(*job, B, q0);
    EXPECT_EQ(one.calls, 2);
    EXPECT_EQ(one.largest, 128);
    Quartets split = run_older(*job, B, q0, 0, 77).values;
    const Capture rest = run_older(*job, B, q0, 77, 123);
    EXPECT_EQ(rest.calls, 1);
    split.insert(rest.values.begin(), rest.values.end());
    EXPECT_EQ(split, one.values);
    SmallTrunk small([&] { return run_older(*job, B, q0); });
    const Capture many = run_older(*job, B, q0);
    EXPECT_EQ(many.calls, (200 + many.largest - 1) / many.largest);
    EXPECT_EQ(many.values, one.values);
  }
}

// f pair types in cc-pVTZ: bra f-s .. f-f on an oxygen, kets up to f-d within a molecule and f-f
// between the two oxygens, on every path; the two-centre f-f ket transform also in packed trunks.
TEST_F(WaterPairTz, FPairTypesOnEveryPath) {
  std::set<std::pair<int, int>> seen;
  auto check = [&](const BatchArrays& B, I4 q0, const char* what) {
    const Capture c = run_older(*job, B, q0);
    double dev, scale;
    job->against_oracle(c.values, dev, scale);
    ASSERT_GT(scale, 0.0);
    EXPECT_LE(dev, kTol * scale) << what << ": pair " << B.p << " kind " << B.kk << " t " << B.t
                                 << " q0 " << q0;
    if (B.t == 9) expect_same_when_packed([&] { return run_older(*job, B, q0); }, c.values, what);
    seen.insert({B.lev, B.t});
  };
  for_f_combinations([&](I4 k, I4 p, I4 t, std::size_t least) {
    for (const BatchArrays& B : grouped(items(k, t, second, both_second), p, k, 1000, 128, least)) {
      check(B, 0, "near, quantum");
      if (B.kcl > 0 && B.q0max > 0) check(B, B.q0max, "near, mixed");
    }
    for (const BatchArrays& B : grouped(items(k, t, first, both_second), p, k, 1000, 128, least)) {
      check(B, B.np, "far, classical");
      if (B.np > 1) check(B, B.np / 2, "far, mixed");
    }
    for (const BatchArrays& B : grouped(items(k, t, any_atom, oxygens), p, k, 1000, 128, least)) {
      check(B, 0, "oxygen pair, quantum");
      if (B.kcl > 0 && B.q0max > 0) check(B, B.q0max, "oxygen pair, mixed");
    }
  });
  for (I4 f = 6; f <= 9; ++f) {
    EXPECT_TRUE(seen.count({f, 0}) && seen.count({0, f})) << "f pair type " << f;
  }
  EXPECT_TRUE(seen.count({9, 9}));
}

// g pair types (bra s-s and g-s on an oxygen against kets g-s .. g-g, bra g-g against g-s) through
// the older builder, also in packed trunks: the g term lists raise the factors to the fourth
// power, and the two-centre g kets use the result array of their transform as work space; a g-g
// bra against a g-g ket fits the package's trunk.
TEST_F(WaterPairG, GPairTypesThroughTheOlderBuilder) {
  std::set<std::pair<int, int>> seen;
  for (I4 k = 1; k <= ATKINDS.nkind; ++k)
    for (I4 p = 1; p <= AAPRTAB.npraa(k); ++p) {
      const I4 lev = AAPRTAB.IPRTYP(p, k);
      if (!(lev == 0 || lev == 10 || lev == 14) || !f_test_pair(p, k) || (kLightG && lev != 10)) continue;
      for (I4 t = 10; t <= 14; t += (lev == 14 ? 4 : 1)) {
        if (kLightG && t != 14) continue;
        for (const BatchArrays& B : grouped(items(k, t, any_atom, oxygens), p, k, 1000, 128, 12)) {
          const Capture c = run_older(*job, B, 0);
          double dev, scale;
          job->against_oracle(c.values, dev, scale);
          ASSERT_GT(scale, 0.0);
          EXPECT_LE(dev, kTol * scale) << "pair type " << lev << " ket type " << t;
          expect_same_when_packed([&] { return run_older(*job, B, 0); }, c.values, "g types");
          seen.insert({lev, t});
        }
      }
    }
  EXPECT_TRUE(seen.count({10, 14}));
  if (!kLightG) {
    EXPECT_TRUE(seen.count({0, 14}) && seen.count({14, 10}) && seen.count({14, 14}));
  }
}

TEST_F(WaterPair, TrunkTooSmallForOneItemIsRefused) {
  const KeepPackageWords keep;
  const I4 ko = ATKINDS.kindat(1);
  const BatchArrays B = grouped(items(ko, 4, second, both_second), 10, ko, 0)[0];
  const I4 saved = ATEICTL.ntrunk;
  ATEICTL.ntrunk = ATEICTL.itrmark + 20;
  expect_fatal([&] { run_older(*job, B, 0); }, "trunk too small for one item in gtof5");
  ATEICTL.ntrunk = saved;
}

}  // namespace
}  // namespace tarvex::testing
