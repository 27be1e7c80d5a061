// The exchange-type <aa|bc> derivative builder: every batch hands on the bra atom and the two ket
// atoms in this order with the derivative integrals of the pair types; several batches give the
// integrals of one; for an s-s ket, exchanging the two ket shells (factors swapped, pair vector
// negated) turns the second ket atom's derivatives into the first one's; pair types beyond d-d
// and a trunk too small for one item are refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "frame/memory.h"
#include "integrals/driver/tables.h"
#include "integrals/gradients/gradacc.h"
#include "integrals/gradients/mkdaabcko.h"
#include "integrals/kernels/components.h"
#include "integrals/multicentre/mkaabcn.h"
#include "state/atei.h"
#include "state/blocks.h"
#include "../multicentre/fatal_check.h"
#include "integrals/support/block_compare.h"
#include "integrals/support/bra_pair_setup.h"
#include "integrals/support/builder_call.h"
#include "../kernels/kernel_setup.h"
#include "support/restore.h"

namespace tarvex {
namespace {

using I4 = std::int32_t;
using V = std::vector<double>;

// Derivative integrals by centre code, item rows in order; the calls' (centre, types, part).
std::map<I4, V> g_der;
std::vector<std::vector<I4>> g_calls;
void take(const I4& n, const I4& tb, const I4& tk, const I4& icent, const I4* i1, const I4*,
          const I4* i3, const I4*, const double* di, const I4& ipart) {
  V& v = g_der[icent];
  const I4 nc = 3 * NCARTPR(tb) * NCARTPR(tk);
  for (I4 i = 0; i < n; ++i)
    for (I4 c = 0; c < nc; ++c) v.push_back(di[i + n * c]);
  g_calls.push_back({icent, tb, tk, ipart, n, i1[0], i3[0]});
}

// One call: nitem items of rows ioff+1.., nbp bra pairs, nkc far and nkq near ket pairs.
struct Call : testing::PackageTables {
  const testing::Restore<GraabcFn> deriv_hook{GRAABCK};  // put back when the call ends
  static constexpr I4 nitem = 5, ldi = 8, ioff = 2, nbp = 2;
  I4 itb, itk, nkc, nkq, nbc, nkp = nkc + nkq;
  I4 ltot = 0, nrd = 0;
  std::vector<I4> kiat, iket;
  V gpair, pqcl, pqq, ubcd, abd, zcl, zm1, zm2, rclx, trunk;
  std::unique_ptr<testing::OneBraPair> bra;
  Call(I4 b, I4 k, I4 far, I4 near, I4 classical_bra)
      : itb(b), itk(k), nkc(far), nkq(near), nbc(classical_bra) {
    MEMINIT();
    const I4 lt[6] = {0, 1, 2, 2, 3, 4};
    ltot = lt[itb < 6 ? itb : 0] + lt[itk < 6 ? itk : 0];
    nrd = kern::loffset(ltot + 2) - 1;
    std::mt19937_64 rng(91);
    auto rnd = [&](std::size_t n, double lo, double hi) { return testing::uniform(rng, n, lo, hi); };
    gpair = rnd(3 * ldi, -2, 2);
    pqcl = rnd(static_cast<std::size_t>(ldi) * std::max(nkc, 1) * 3, -1.5, 1.5);
    pqq = rnd(static_cast<std::size_t>(ldi) * std::max(nkq, 1) * 3, -1.5, 1.5);
    ubcd = rnd(static_cast<std::size_t>(ldi) * nkp, 0.5, 1.5);
    abd = rnd(static_cast<std::size_t>(ldi) * nkp * 2, 0.2, 0.8);
    zcl = rnd(static_cast<std::size_t>(ldi) * std::max(nkc, 1), 0.1, 1.0);
    const I4 z1 = nbc == 0 ? nkp : nkq;
    zm1 = rnd(static_cast<std::size_t>(nitem) * std::max(z1, 1) * nbp * (ltot + 2), 0.1, 1.0);
    zm2 = rnd(static_cast<std::size_t>(nitem) * std::max(nkc, 1) * nbp * (ltot + 2), 0.1, 1.0);
    rclx = rnd(static_cast<std::size_t>(ldi) * std::max(nkc, 1) * nrd, -1, 1);
    kiat.assign(ldi, 1);
    iket.assign(2 * ldi, 0);
    for (I4 i = 0; i < ldi; ++i) iket[i] = 20 + i, iket[i + ldi] = 40 + i;
    bra = std::make_unique<testing::OneBraPair>(nbp, rng);
    GRAABCK = take;
  }
  ~Call() { bra.reset(); }
  std::map<I4, V> run(I4 words) {
    ATEICTL.itrmark = 1;
    ATEICTL.ntrunk = words + 1;
    trunk.assign(static_cast<std::size_t>(words) + 1, 0.0);
    g_der.clear();
    g_calls.clear();
    const I4 ipbra = 1, kbra = 1, ipart = 3;
    MKDAABCKO(nitem, ldi, nkp, nkc, nkq, nbp, nbc, ipbra, kbra, itb, itk, ltot, ipart, ioff,
              kiat.data(), iket.data(), gpair.data(), pqcl.data(), pqq.data(), nullptr,
              ubcd.data(), nullptr, abd.data(), zcl.data(), zm1.data(), zm2.data(), rclx.data(),
              trunk.data(), nullptr);
    return g_der;
  }
  // The same items with the two ket shells exchanged (s-s kets only).
  void swap_ket_shells() {
    for (double& g : gpair) g = -g;
    for (I4 k = 0; k < nkp; ++k)
      for (I4 i = 0; i < ldi; ++i)
        std::swap(abd[i + ldi * k], abd[i + ldi * (k + nkp)]);
  }
};

using testing::expect_close;
using testing::scale_of;

struct Case {
  I4 itb, itk, nkc, nkq, nbc;
};
// Quantum (nbc = 0), mixed (far and near ket pairs, one classical bra pair), classical.
const Case kCases[] = {{0, 0, 2, 1, 0}, {1, 0, 2, 1, 1}, {2, 1, 2, 1, 0}, {0, 2, 2, 1, 1},
                       {3, 1, 2, 0, 2}, {1, 4, 2, 1, 0}, {2, 2, 2, 1, 1}, {5, 0, 1, 1, 0}};

TEST(Mkdaabcko, ThreeCentresPerBatchAndSeveralBatchesGiveOne) {
  for (const Case& k : kCases) {
    SCOPED_TRACE(::testing::Message() << "types " << k.itb << " " << k.itk << " nbc " << k.nbc);
    Call c(k.itb, k.itk, k.nkc, k.nkq, k.nbc);
    const auto one = c.run(400000);
    ASSERT_GE(DAABCKOWK.nbat, Call::nitem);
    ASSERT_EQ(g_calls.size(), 3u);
    for (std::size_t j = 0; j < 3; ++j) {
      const std::vector<I4> want = {j == 0 ? 1 : static_cast<I4>(j) + 2, k.itb, k.itk, 3, Call::nitem, 2, 20 + Call::ioff};
      EXPECT_EQ(g_calls[j], want);
    }
    for (const auto& [centre, v] : one) {
      EXPECT_EQ(v.size(), static_cast<std::size_t>(Call::nitem) * 3 * NCARTPR(k.itb) * NCARTPR(k.itk));
      for (double x : v) ASSERT_TRUE(std::isfinite(x));
      EXPECT_GT(scale_of(v), 0.0) << centre;
    }
    // A trunk for two items: three batches of 2, 2 and 1.
    const auto several = c.run(2 * DAABCKOWK.words + 1);
    EXPECT_EQ(DAABCKOWK.nbat, 2);
    EXPECT_EQ(g_calls.size(), 9u);
    for (const auto& [centre, v] : one) expect_close(v, several.at(centre), "batched");
  }
}

TEST(Mkdaabcko, ExchangingTheShellsOfAnSsKetExchangesItsAtoms) {
  for (const Case& k : {Case{0, 0, 2, 1, 0}, Case{1, 0, 2, 1, 1}, Case{2, 0, 2, 0, 2}, Case{4, 0, 1, 2, 0}}) {
    SCOPED_TRACE(::testing::Message() << "bra type " << k.itb << " nbc " << k.nbc);
    Call c(k.itb, k.itk, k.nkc, k.nkq, k.nbc);
    const auto a = c.run(400000);
    c.swap_ket_shells();
    const auto b = c.run(400000);
    expect_close(a.at(3), b.at(4), "first ket atom from the second");
    expect_close(a.at(4), b.at(3), "second ket atom from the first");
    expect_close(a.at(1), b.at(1), "bra atom");
  }
}

TEST(Mkdaabcko, RefusesTypesBeyondDdAndATrunkTooSmall) {
  testing::expect_fatal(
      [] {
        Call c(6, 0, 2, 1, 0);
        c.run(400000);
      },
      "pair types beyond d-d");
  testing::expect_fatal(
      [] {
        Call c(2, 1, 2, 1, 0);
        c.run(40);
      },
      "trunk too small for one <aa|bc> derivative item");
}

}  // namespace
}  // namespace tarvex
