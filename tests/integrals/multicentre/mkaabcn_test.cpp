// The newer <aa|bc> batch builder on one bra pair (p-p on one atom) against a p-s ket list: the
// four contraction orders give the same bra and ket blocks, several batches equal one batch, the
// ket side of strategy 0 carried by the accumulated increments equals the finished ket blocks, and
// a trunk too small for one item is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "frame/memory.h"
#include "integrals/driver/mkfock.h"
#include "integrals/driver/tables.h"
#include "integrals/kernels/components.h"
#include "integrals/multicentre/aabcn_prep.h"
#include "integrals/multicentre/mkaabcn.h"
#include "integrals/multicentre/pipectl.h"
#include "integrals/multicentre/pmr.h"
#include "integrals/transforms/trnsfm.h"
#include "state/atei.h"
#include "state/blocks.h"
#include "fatal_check.h"
#include "integrals/support/block_compare.h"
#include "integrals/support/bra_pair_setup.h"
#include "integrals/support/builder_call.h"
#include "../kernels/kernel_setup.h"
#include "support/restore.h"
#include "support/package_words.h"

namespace tarvex {
namespace {

using I4 = std::int32_t;
using V = std::vector<double>;

using testing::g_bra;
using testing::g_ket;
using testing::take_bra;
using testing::take_ket;

struct Call : testing::PackageTables {
  const testing::Restore<AabcnOutBlock> sinks{AABCNOUT};  // put back when the call ends
  static constexpr I4 npr = 2, ndo = 6, nblk = 5, ncon = 3;
  I4 ta, tb;
  I4 L = LTOTPR[ta] + LTOTPR[tb], nh1 = kern::loffset(L + 1) - 1, NB = 0, nlevk = 0, mxtrip = 0;
  I4 hA = NHBLK(ta, 1), H2 = NHBLK(tb, 2), tB = NTERM(tb, 2);
  std::vector<I4> levk, pqidx, nmr, lohi, kiat, kbf;
  V pq, pmr, rhod, ucd, uqd, pmruq, dbra, zacc, clproj, clzero, dump1, dump2, ubcd, gpair, trunk;
  std::unique_ptr<testing::OneBraPair> pair;
  explicit Call(I4 bra_type = 2, I4 ket_type = 1) : ta(bra_type), tb(ket_type) {
    MEMINIT();
    std::mt19937_64 rng(51);
    auto rnd = [&](std::size_t n, double lo, double hi) { return testing::uniform(rng, n, lo, hi); };
    // The bra kind's levels: those of the p-p one-centre list, in order of first appearance.
    const I4* bt = &TERMQ(1, IFTERM(ta, 1));
    for (I4 r = 0; r < NTERM(ta, 1); ++r)
      if (std::find(levk.begin(), levk.end(), bt[4 * r]) == levk.end()) levk.push_back(bt[4 * r]);
    nlevk = static_cast<I4>(levk.size());
    for (I4 l : levk) NB += ncart(l);
    const I4* kt = &TERMQ(1, IFTERM(tb, 2));
    QVECMAX(mxtrip, tB, kt);
    pqidx.assign(static_cast<std::size_t>(NB) * mxtrip, 0);
    PQTAB(nh1, NB, tB, 0, nlevk, levk.data(), kt, pqidx.data());
    const I4 n = ndo * ncon;
    pq = rnd(3 * n, -1.2, 1.2);
    nmr.assign(static_cast<std::size_t>(L) * nh1, 0);
    pmr.assign(static_cast<std::size_t>(n) * nh1 * pmr_slots(L), 0.0);
    CALPMR(n, L, nh1, nmr.data(), pmr.data(), pq.data());
    rhod = rnd(static_cast<std::size_t>(ndo) * H2, -1, 1);
    ucd = rnd(static_cast<std::size_t>(n) * tB, -1, 1);
    testing::pmr_by_uq(NB, n, ndo, nh1, L, tB, kt, H2, levk, nmr, pmr, ucd, rhod, pqidx, uqd, lohi, pmruq);
    dbra = rnd(static_cast<std::size_t>(ndo) * hA, -1, 1);
    clproj = rnd(static_cast<std::size_t>(ndo) * NB, -1, 1);
    clzero.assign(static_cast<std::size_t>(ndo) * NB, 0.0);
    zacc.assign(pmruq.size(), 0.0);
    dump1 = rnd(static_cast<std::size_t>(nblk) * ncon * npr * (L + 1), 0.1, 1.0);
    dump2 = rnd(static_cast<std::size_t>(nblk) * ncon * npr * (L + 1), 0.1, 1.0);
    ubcd = rnd(static_cast<std::size_t>(n), 0.5, 1.5);
    gpair = rnd(3 * static_cast<std::size_t>(ndo), -2, 2);
    kiat.assign(ndo, 1);
    kbf.assign(2 * ndo, 0);
    for (I4 i = 0; i < ndo; ++i) kbf[i] = 20 + i, kbf[i + ndo] = 40 + i;
    // Pair position tables and "aa pairs": one kind, one pair, two primitive pairs.
    pair = std::make_unique<testing::OneBraPair>(npr, rng);
    AABCNOUT = {take_bra, take_ket};
  }
  ~Call() { pair.reset(); }
  // Runs the builder with strategy s and a free trunk of `words`; returns the bra and ket blocks.
  void run(I4 s, I4 words, I4 ncl, I4 jb, V& bra, V& ket) {
    AABCNFLG.istrat = s;
    ATEICTL.itrmark = 1;
    ATEICTL.ntrunk = words + 1;
    trunk.assign(static_cast<std::size_t>(words) + 1, 0.0);
    g_bra.clear();
    g_ket.clear();
    I4 ibst1 = 0, ibst2 = 0, ibst3 = 0, zero = 0, mode = 3, o = 0, p = 1, kind = 1;
    const I4 nq = ncon - ncl;
    std::fill(zacc.begin(), zacc.end(), 0.0);
    std::fill(clzero.begin(), clzero.end(), 0.0);
    MKAABCN(NB, ibst1, ibst2, ibst3, zero, zero, L, nblk, ndo, ncon, ncl, nq, npr, jb, p, kind,
            nh1, ta, tb, L, mode, o, kiat.data(), kbf.data(), nullptr, pqidx.data(), nullptr,
            rhod.data(), gpair.data(), nullptr, nullptr, nullptr, ubcd.data(), nullptr, nullptr,
            nullptr, pmruq.data(), lohi.data(), nullptr, nmr.data(), pmr.data(), zacc.data(),
            dbra.data(), ucd.data(), nullptr, clproj.data(), clzero.data(), nullptr, dump1.data(),
            dump2.data(), trunk.data(), nullptr);
    bra = g_bra;
    ket = g_ket;
    if (s == 0) {
      EXPECT_EQ(ibst2, 1);
    }
  }
};

using testing::expect_close;
using testing::scale_of;

TEST(Mkaabcn, ContractionOrdersAgreeOnTheQuantumPath) {
  const testing::KeepPackageWords keep;
  Call c;
  V bra[4], ket[4];
  for (I4 s = 0; s < 4; ++s) c.run(s, 200000, 0, 0, bra[s], ket[s]);
  ASSERT_EQ(bra[0].size(), static_cast<std::size_t>(c.nblk) * NCARTPR(c.ta));
  EXPECT_GT(scale_of(bra[0]), 0.0);
  EXPECT_TRUE(ket[0].empty());  // strategy 0: the ket side goes through the increments
  for (I4 s = 1; s < 4; ++s) {
    expect_close(bra[0], bra[s], "bra");
    ASSERT_EQ(ket[s].size(), static_cast<std::size_t>(c.nblk) * NCARTPR(c.tb));
    expect_close(ket[1], ket[s], "ket");
  }
  // Several batches (a trunk for two items) equal one batch.
  c.run(1, 200000, 0, 0, bra[0], ket[0]);
  // Words per item from the plan of a large trunk; then a trunk for two items.
  ATEICTL.itrmark = 1;
  ATEICTL.ntrunk = 1 + 1000000;
  const I4 hm1 = kern::loffset(c.L + 1) - 1;
  GTOF5N(c.npr, c.ncon, hm1, c.L, c.hA, c.H2, NTERM(c.ta, 1), c.tB, NCARTPR(c.ta), NCARTPR(c.tb));
  const I4 words = 2 * (1000000 / AABCNWK.nfit) + 2;
  V b2, k2;
  c.run(1, words, 0, 0, b2, k2);
  EXPECT_LT(AABCNWK.n, c.nblk);
  expect_close(bra[0], b2, "batched bra");
  expect_close(ket[0], k2, "batched ket");
}

TEST(Mkaabcn, ContractionOrdersAgreeOnTheMixedPath) {
  Call c;
  V bra[4], ket[4];
  for (I4 s = 0; s < 4; ++s) c.run(s, 200000, 1, 1, bra[s], ket[s]);
  for (I4 s = 1; s < 4; ++s) {
    expect_close(bra[0], bra[s], "bra");
    expect_close(ket[1], ket[s], "ket");
  }
  // The classical path (every bra pair far, no near ket pair): moments times the projections.
  V cb, ck;
  c.run(1, 200000, c.ncon, c.npr, cb, ck);
  EXPECT_TRUE(ck.empty());
  EXPECT_GT(scale_of(cb), 0.0);
}

TEST(Mkaabcn, SsBraPairsWithAndWithoutTransforms) {
  // (ss|ss): L = 0, blocks handed off as they are; (ss|ps): the bra copied, the ket transformed.
  for (auto [ta, tb] : {std::pair<I4, I4>{0, 0}, {0, 1}, {2, 0}}) {
    Call c(ta, tb);
    V bra[4], ket[4];
    for (I4 s = 0; s < 4; ++s) c.run(s, 200000, 0, 0, bra[s], ket[s]);
    ASSERT_EQ(bra[1].size(), static_cast<std::size_t>(c.nblk) * NCARTPR(ta));
    ASSERT_EQ(ket[1].size(), static_cast<std::size_t>(c.nblk) * NCARTPR(tb));
    EXPECT_GT(scale_of(bra[1]), 0.0);
    for (I4 s = 1; s < 4; ++s) {
      expect_close(bra[0], bra[s], "bra");
      expect_close(ket[1], ket[s], "ket");
    }
  }
}

TEST(Mkaabcn, TrunkTooSmallForOneItem) {
  testing::expect_fatal(
      [] {
        Call c;
        V b, k;
        c.run(1, 50, 0, 0, b, k);
      },
      "Need to much in gtof5");
}

}  // namespace
}  // namespace tarvex
