// The exchange-type <aa|bc> builder on batches of a real job (two waters, 6-31G**) with the
// zero-m columns the pipeline hands it: the classical, quantum and mixed strategies give
// libint2's (aa'|bc) and the older builder's integrals; 300 items go in batches of 128, 128 and
// 44 from an item offset; a trunk too small for one item is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "integrals/driver/mkfock.h"
#include "integrals/multicentre/aabc_batch_job.h"
#include "integrals/multicentre/mkaabc.h"
#include "integrals/multicentre/mkaabcko.h"
#include "fatal_check.h"
#include "support/package_words.h"

namespace tarvex::testing {
namespace {

// Zero-m columns Z(nitem, nk, nq, 0:ltot) of items f+1..f+nitem, ket pairs koff+1..koff+nk and
// bra pairs q0+1..q0+nq, without prefactor.
std::vector<double> zero_m(const BatchArrays& B, I4 f, I4 nitem, I4 koff, I4 nk, I4 q0, I4 nq) {
  const std::size_t cnt = static_cast<std::size_t>(nitem) * nk * nq;
  std::vector<double> t(std::max<std::size_t>(cnt, 1)), g(t.size()), w(t.size());
  std::vector<double> z(std::max<std::size_t>(cnt * (B.Ltot + 1), 1));
  const double* hz = bw_real(ATEICTL.iaapr(2));
  for (I4 j = 0; j < nq; ++j)
    for (I4 k = 0; k < nk; ++k)
      for (I4 i = 0; i < nitem; ++i) {
        const std::size_t e = i + nitem * (k + static_cast<std::size_t>(nk) * j);
        const std::size_t r = (f + i) + static_cast<std::size_t>(B.nb) * (koff + k);
        const double h = hz[(q0 + j) + ATEICTL.nprimk * ((B.p - 1) + static_cast<std::size_t>(ATEICTL.npairk) * (B.kk - 1))];
        w[e] = 1.0 / (h + B.skd[r]);
        t[e] = w[e] * B.r2pq[r] * 0.5;
      }
  const I4 n = static_cast<I4>(cnt), m = B.Ltot + 1;
  if (n > 0) CALC0MB(t.data(), g.data(), w.data(), z.data(), n, m);
  return z;
}

// Items f+1..f+nitem of B with bra pairs 1..nbc classical against the far group.
const Capture& run_ko(AabcBatchJob& job, const BatchArrays& B, I4 nbc, I4 f = 0, I4 nitem = -1,
                      I4 ipart = 1) {
  if (nitem < 0) nitem = B.nb - f;
  const bool quantum = B.kcl == 0 || nbc == 0;
  const std::vector<double> zm1 = quantum ? zero_m(B, f, nitem, 0, B.ncon, 0, B.np)
                                          : zero_m(B, f, nitem, B.kcl, B.nq, 0, B.np);
  const std::vector<double> zm2 = zero_m(B, f, nitem, 0, B.kcl, nbc, B.np - nbc);
  g_capture = Capture{};
  AABCKOOUT.fok = capture_fok;
  MKAABCKO(nitem, B.nb, B.ncon, B.kcl, B.nq, B.np, nbc, B.p, B.kk, B.lev, B.t, B.Ltot, ipart, f,
           B.kiat.data(), B.ifun.data(), B.gpair.data() + f, B.pqcl.data() + f, B.pqq.data() + f,
           B.r2pq.data() + f, B.ubcd.data() + f, B.skd.data() + f, B.abd.data() + f,
           B.zcl.data() + f, zm1.data(), zm2.data(), B.rcl.data() + f,
           job.trunk() + (ATEICTL.itrmark - 1));
  AABCKOOUT.fok = AABCKFOK;
  EXPECT_EQ(g_capture.mode, ipart);
  EXPECT_LE(g_capture.largest, 128);
  return g_capture;
}

TEST_F(WaterPair, ExchangeStrategiesAreLibintIntegrals) {
  std::set<std::pair<int, int>> seen;
  auto check = [&](const BatchArrays& B, I4 nbc, const char* what) {
    const Quartets ko = run_ko(*job, B, nbc).values;
    ASSERT_FALSE(ko.empty());
    expect_same_when_packed([&] { return run_ko(*job, B, nbc); }, ko, what);
    double dev, scale;
    job->against_oracle(ko, dev, scale);
    EXPECT_LE(dev, kTol * scale) << what << ": pair " << B.p << " kind " << B.kk << " t " << B.t
                                 << " nbc " << nbc;
    EXPECT_LE(max_dev(ko, run_older(*job, B, nbc).values), 1e-12 * scale) << what << " against the older builder";
    seen.insert({path_of(B, nbc), branch(B)});
  };
  for (I4 k = 1; k <= ATKINDS.nkind; ++k)
    for (I4 p = 1; p <= AAPRTAB.npraa(k); ++p)
      for (I4 t = 0; t <= 5; ++t) {
        // Near batches of the second molecule: as the pipeline splits them, and all quantum.
        for (const BatchArrays& B : grouped(items(k, t, second, both_second), p, k)) {
          check(B, 0, "near, quantum");
          if (B.kcl > 0 && B.q0max > 0) check(B, B.q0max, "near, mixed");
        }
        if ((p + t) % 2 != 0) continue;
        // Far batches: classical, mixed without and with a near group.
        for (const BatchArrays& B : grouped(items(k, t, first, both_second), p, k)) {
          ASSERT_EQ(B.kcl, B.ncon);
          check(B, B.np, "far, classical");
          if (B.np > 1) check(B, B.np / 2, "far, mixed");
        }
        const auto far = items(k, t, first, both_second);
        if (far.empty()) continue;
        const I4 ncon = batch_arrays({far[0]}, p, k).ncon;
        if (ncon > 1)
          for (const BatchArrays& B : grouped(far, p, k, ncon / 2))
            if (B.ncon == ncon) {
              check(B, std::max(1, B.q0max / 2), "far, mixed with a near group");
              check(B, B.np, "far, every bra pair classical, with a near group");
            }
      }
  for (int s = 0; s < 3; ++s)
    for (int b = 0; b < 4; ++b) EXPECT_TRUE(seen.count({s, b})) << "strategy " << s << " branch " << b;
}

// 317 items, the call from item 18 on (ioff 17): batches of 128, 128 and 44, the third from
// item 257 of the call; the same integrals as one call of the older builder over those items.
TEST_F(WaterPair, ExchangeBatchesFromAnItemOffset) {
  const I4 kh = ATKINDS.kindat(2), pps = 4, ko = ATKINDS.kindat(1), pspd = 8;
  std::vector<BatchArrays> near = grouped(items(kh, 1, any_atom, any_pair), pps, kh, 0, 100000);
  std::sort(near.begin(), near.end(), [](const auto& x, const auto& y) { return x.nb > y.nb; });
  const BatchArrays far = grouped(items(ko, 2, first, both_second), pspd, ko)[0];
  auto grow = [](std::vector<BatchItem> v) {
    while (v.size() < 317) v.insert(v.end(), v.begin(), v.end());
    v.resize(317);
    return v;
  };
  const std::pair<BatchArrays, I4> cases[] = {{batch_arrays(grow(near[0].items), pps, kh, 0), 0},
                                              {batch_arrays(grow(far.items), pspd, ko), far.np / 2}};
  for (const auto& [B, nbc] : cases) {
    const Capture c = run_ko(*job, B, nbc, 17, 300, 3);
    EXPECT_EQ(c.sizes, (std::vector<I4>{128, 128, 44}));
    double dev, scale;
    job->against_oracle(c.values, dev, scale);
    EXPECT_LE(dev, kTol * scale);
    EXPECT_LE(max_dev(c.values, run_older(*job, B, nbc, 17, 300).values), 1e-12 * scale);
    SmallTrunk small([&] { return run_ko(*job, B, nbc, 17, 300); });
    const Capture many = run_ko(*job, B, nbc, 17, 300);
    EXPECT_EQ(many.calls, (300 + many.largest - 1) / many.largest);
    EXPECT_EQ(many.values, c.values);
  }
}

// f pair types in cc-pVTZ on the three strategies, against libint2 and the older builder.
TEST_F(WaterPairTz, ExchangeFPairTypes) {
  std::set<int> paths;
  auto check = [&](const BatchArrays& B, I4 nbc) {
    const Quartets ko = run_ko(*job, B, nbc).values;
    ASSERT_FALSE(ko.empty());
    double dev, scale;
    job->against_oracle(ko, dev, scale);
    EXPECT_LE(dev, kTol * scale) << "pair " << B.p << " kind " << B.kk << " t " << B.t << " nbc " << nbc;
    EXPECT_LE(max_dev(ko, run_older(*job, B, nbc).values), 1e-12 * scale);
    if (B.t == 9) expect_same_when_packed([&] { return run_ko(*job, B, nbc); }, ko, "f-f ket");
    paths.insert(path_of(B, nbc));
  };
  for_f_combinations([&](I4 k, I4 p, I4 t, std::size_t least) {
    for (const BatchArrays& B : grouped(items(k, t, first, both_second), p, k, 1000, 128, least)) {
      check(B, B.np);
      if (B.np > 1) check(B, B.np / 2);
    }
    for (const BatchArrays& B : grouped(items(k, t, any_atom, oxygens), p, k, 1000, 128, least)) {
      check(B, 0);
      if (B.kcl > 0 && B.q0max > 0) check(B, B.q0max);
    }
  });
  EXPECT_EQ(paths.size(), 3u);
}

// g types (a g-s bra against g kets): the factor powers of the g term lists fit their work
// arrays also when the batches fill them.
TEST_F(WaterPairG, ExchangeGPairTypes) {
  const I4 k = ATKINDS.kindat(1);
  int runs = 0;
  for (I4 p = 1; p <= AAPRTAB.npraa(k); ++p) {
    if (AAPRTAB.IPRTYP(p, k) != 10 || !f_test_pair(p, k)) continue;
    for (I4 t = kLightG ? 14 : 10; t <= 14; t += 2)
      for (const BatchArrays& B : grouped(items(k, t, any_atom, oxygens), p, k, 1000, 128, 12)) {
        const Quartets ko = run_ko(*job, B, 0).values;
        double dev, scale;
        job->against_oracle(ko, dev, scale);
        ASSERT_GT(scale, 0.0);
        EXPECT_LE(dev, kTol * scale) << "ket type " << t;
        expect_same_when_packed([&] { return run_ko(*job, B, 0); }, ko, "g types");
        ++runs;
      }
  }
  EXPECT_GE(runs, kLightG ? 1 : 3);
}

TEST_F(WaterPair, ExchangeTrunkTooSmallForOneItemIsRefused) {
  const KeepPackageWords keep;
  const I4 ko = ATKINDS.kindat(1);
  const BatchArrays near = grouped(items(ko, 4, second, both_second), 10, ko)[0];
  const I4 saved = ATEICTL.ntrunk;
  ATEICTL.ntrunk = ATEICTL.itrmark + 20;
  expect_fatal([&] { run_ko(*job, near, 0); }, "trunk too small for one item in gtof5k");
  ATEICTL.ntrunk = saved;
}

}  // namespace
}  // namespace tarvex::testing
