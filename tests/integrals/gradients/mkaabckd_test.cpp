// The <aa|bc> ket-side derivative assembly on the physical model of ket_model.h: the derivative
// integrals handed to GRAABCNZ for the atom of each ket shell equal the central differences of
// the ket blocks that MKAABCK hands to the scatter when that atom moves, for every ket type up
// to d-d and for the quantum, the classical and the combined accumulations. Also the strategy
// gate and the refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <tuple>
#include <vector>

#include "integrals/driver/mkfock.h"
#include "integrals/gradients/gradacc.h"
#include "integrals/gradients/mkaabckd.h"
#include "integrals/multicentre/mkaabck.h"
#include "../multicentre/fatal_check.h"
#include "../multicentre/ket_model.h"
#include "support/restore.h"

namespace tarvex {
namespace {

using testing::I4;
using testing::KetModel;
using testing::V;

constexpr I4 kWords = 600000;

// Ket blocks of the scatter by the item's first function on b.
std::map<I4, V> g_blocks;
void keep_ket(const I4& n, const I4& np, const I4&, const I4&, const I4* ind, const double* v) {
  for (I4 i = 0; i < n; ++i)
    for (I4 c = 0; c < np; ++c) g_blocks[ind[i + 2 * n]].push_back(v[i + n * c]);
}

// Derivative integrals by (side, item's first function on b).
std::map<std::pair<I4, I4>, V> g_deriv;
I4 g_type = -1;
void keep_deriv(const I4& n, const I4& t, const I4& icent, const I4& jc1, const I4& jc2, const I4* ind,
                const double* di, const I4& ipart) {
  EXPECT_EQ(t, g_type);
  EXPECT_EQ(jc1, 3);
  EXPECT_EQ(jc2, 4);
  EXPECT_EQ(ipart, 2);
  const I4 nd = 3 * NCARTPR(t);
  for (I4 i = 0; i < n; ++i) {
    V& d = g_deriv[{icent, ind[i + 2 * n]}];
    EXPECT_TRUE(d.empty());
    for (I4 c = 0; c < nd; ++c) d.push_back(di[i + n * c]);
  }
}

struct Trunk {
  V w;
  explicit Trunk(I4 words) : w(static_cast<std::size_t>(words) + 1, std::numeric_limits<double>::quiet_NaN()) {
    ATEICTL.itrmark = 1;
    ATEICTL.ntrunk = words + 1;
  }
};

std::map<I4, V> blocks(const KetModel& m, I4 ibst2, I4 ibst3) {
  g_blocks.clear();
  const testing::Restore<AabcnOutBlock> sinks(AABCNOUT, {AABCNOUT.bra, keep_ket});
  Trunk tr(kWords);
  AABCNFLG.istrat = 0;
  const I4 z = 0, nq = m.ncon - m.ncl, mode = 2;
  std::vector<I4> kids(m.ndo, 1), lohi(2 * m.NB, 0);
  double* T = tr.w.data();
  MKAABCK(z, ibst2, ibst3, z, z, m.L, m.ndo, m.ndo, m.ncon, m.ncl, nq, m.kind, m.nh1, m.NB, z, m.t,
          m.L, mode, z, nullptr, m.kbf.data(), kids.data(), nullptr, m.pqidx.data(),
          m.gpair.data(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
          lohi.data(), m.nmr.data(), m.pmr.data(), m.zacc.data(), nullptr, m.ucd.data(),
          m.rcl.data(), nullptr, m.clzero.data(), T, T, T, T, nullptr);
  return g_blocks;
}

std::map<std::pair<I4, I4>, V> derivatives(const KetModel& m, I4 ibst2, I4 ibst3, I4 istrat = 0,
                                            I4 words = kWords) {
  g_deriv.clear();
  g_type = m.t;
  const testing::Restore<GraabcnzFn> hook(GRAABCNZ, keep_deriv);
  Trunk tr(words);
  AABCNFLG.istrat = istrat;
  const I4 z = 0, nq = m.ncon - m.ncl, mode = 2;
  std::vector<I4> kids(m.ndo, 1), lohi(2 * m.NB, 0);
  double* T = tr.w.data();
  MKAABCKD(z, ibst2, ibst3, z, z, m.L, m.ndo, m.ndo, m.ncon, m.ncl, nq, m.kind, m.nh1, m.NB, z, m.t,
           m.L, mode, z, nullptr, m.kbf.data(), kids.data(), nullptr, m.pqidx.data(),
           m.gpair.data(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
           lohi.data(), m.nmr.data(), m.pmr.data(), m.zacc.data(), nullptr, m.ucd.data(),
           m.ucr[0].data(), m.ucl[0].data(), m.ucr[1].data(), m.ucl[1].data(), m.rcl.data(), nullptr,
           m.clzero.data(), T, T, T, T, T, T, T, nullptr);
  return g_deriv;
}

TEST(Mkaabckd, DerivativesAreCentralDifferencesOfTheKetBlocks) {
  const double h = 1e-4;
  // (ket type, far pairs, quantum accumulation, classical accumulation, bra kind with pp)
  const std::tuple<I4, I4, I4, I4, bool> cases[] = {
      {0, 1, 1, 1, false}, {0, 1, 1, 1, true}, {1, 1, 1, 1, true}, {2, 0, 1, 0, true},
      {2, 2, 0, 1, true},  {3, 1, 1, 1, true}, {4, 1, 1, 1, true}, {5, 1, 1, 1, true}};
  for (const auto& [t, ncl, ibst2, ibst3, pp] : cases) {
    SCOPED_TRACE(::testing::Message() << "ket type " << t << ", far " << ncl << ", quantum " << ibst2
                                      << ", classical " << ibst3 << ", pp bra " << pp);
    for (I4& f : AABCNFLG.iclsl) f = 1;
    KetModel g(t, 4, 3, ncl, true, pp);
    const auto dv = derivatives(g, ibst2, ibst3);
    ASSERT_EQ(dv.size(), 2u * g.ndo);
    EXPECT_EQ(KETDONE.ketdone, 1);
    KetModel m(t, 4, 3, ncl, false, pp);
    const I4 np = NCARTPR(t);
    for (I4 s = 1; s <= 2; ++s) {
      V& atom = s == 1 ? m.B : m.C;
      for (I4 d = 0; d < 3; ++d) {
        m.move(atom, d, h);
        const auto up = blocks(m, ibst2, ibst3);
        m.move(atom, d, -2 * h);
        const auto down = blocks(m, ibst2, ibst3);
        m.move(atom, d, h);
        for (I4 i = 0; i < m.ndo; ++i) {
          const I4 key = m.kbf[i];
          const V& di = dv.at({s, key});
          double scale = 0;
          for (double x : up.at(key)) scale = std::max(scale, std::fabs(x));
          for (I4 c = 0; c < np; ++c) {
            const double fd = (up.at(key)[c] - down.at(key)[c]) / (2 * h);
            EXPECT_NEAR(di[d + 3 * c], fd, 2e-7 * std::max(scale, 1e-3))
                << "side " << s << " direction " << d << " item " << i << " component " << c;
          }
        }
      }
    }
  }
}

TEST(Mkaabckd, StrategyGateAndSubBatches) {
  for (I4& f : AABCNFLG.iclsl) f = 1;
  KetModel g(2, 5, 3, 1, true);
  const auto all = derivatives(g, 1, 1);
  // Sub-batches of two items give the same integrals.
  const I4 W = kWords / KETAWKD.mc;
  const auto split = derivatives(g, 1, 1, 0, 2 * W + W / 2);
  EXPECT_EQ(KETAWKD.nsb, 2);
  ASSERT_EQ(split.size(), all.size());
  for (const auto& [k, v] : all)
    for (std::size_t c = 0; c < v.size(); ++c) EXPECT_NEAR(split.at(k)[c], v[c], 1e-13 * std::max(1.0, std::fabs(v[c])));
  // Another strategy in force: nothing is finished, with or without a classical part.
  EXPECT_TRUE(derivatives(g, 1, 0, 1).empty());
  EXPECT_TRUE(derivatives(g, 1, 1, 3).empty());
  EXPECT_EQ(KETDONE.ketdone, 0);
  // Nothing accumulated.
  EXPECT_TRUE(derivatives(g, 0, 0).empty());
}

TEST(Mkaabckd, LayoutHoldsEveryRaisedAndLoweredType) {
  // The plan sizes its four ket buffers, RUCL and the Cartesian blocks by side 2's raised type.
  setup_integral_tables();
  for (I4 t = 0; t <= 5; ++t) {
    const I4 r2 = std::abs(LRAISE(t, 2));
    for (I4 s = 1; s <= 2; ++s)
      for (I4 code : {LRAISE(t, s), LLOWER(t, s)}) {
        if (code == 666) continue;
        const I4 tt = std::abs(code);
        EXPECT_LE(NHBLK(tt, 2), NHBLK(r2, 2)) << t << " " << tt;
        EXPECT_LE(NTERM(tt, 2), NTERM(r2, 2)) << t << " " << tt;
        EXPECT_LE(NCARTPR(tt), std::max(NCARTPR(r2), 6)) << t << " " << tt;
      }
  }
}

TEST(Mkaabckd, Refusals) {
  testing::expect_fatal(
      [] {
        KetModel g(1, 3, 2, 0, true);
        derivatives(g, 1, 0, 0, 60);
      },
      "Need to much in gtof5");
  // Ket types beyond d-d have no derivative assembly.
  testing::expect_fatal(
      [] {
        KetModel g(5, 2, 2, 0, true);
        g.t = 6;
        derivatives(g, 1, 0);
      },
      "pair types above dd are not supported");
}

}  // namespace
}  // namespace tarvex
