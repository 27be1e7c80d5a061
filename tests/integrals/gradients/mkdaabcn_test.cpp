// The newer <aa|bc> derivative batch builder on one bra one-centre pair against a ket list:
// with no lowered type on a side, the derivative integrals of that side are the twin builder's
// Cartesian blocks of the raised pair; the contraction orders and the batching give the same
// derivative integrals on every centre; strategy 0 hands on the bra atom only and carries the ket
// side in the increments; a trunk too small for one item is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <tuple>
#include <utility>
#include <vector>

#include "frame/memory.h"
#include "integrals/driver/mkfock.h"
#include "integrals/driver/tables.h"
#include "integrals/gradients/dassem.h"
#include "integrals/gradients/gradacc.h"
#include "integrals/gradients/mkdaabcn.h"
#include "integrals/kernels/components.h"
#include "integrals/multicentre/aabcn_prep.h"
#include "integrals/multicentre/mkaabcn.h"
#include "integrals/multicentre/pipectl.h"
#include "integrals/multicentre/pmr.h"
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

// Derivative integrals handed on, by (first index column, centre code), in item order.
std::map<std::pair<I4, I4>, V> g_der;
std::vector<std::tuple<I4, I4, I4>> g_calls;  // (type, centre, first column) per call
void take_der(const I4& n, const I4& t, const I4& icent, const I4& jc1, const I4&, const I4*,
              const double* di, const I4&) {
  V& v = g_der[{jc1, icent}];
  const I4 nc = 3 * NCARTPR(t);
  for (I4 i = 0; i < n; ++i)
    for (I4 c = 0; c < nc; ++c) v.push_back(di[i + n * c]);
  g_calls.emplace_back(t, icent, jc1);
}
// Twin's blocks, by side.
using testing::g_bra;
using testing::g_ket;
using testing::take_bra;
using testing::take_ket;

I4 unsigned_type(I4 t) { return t == 666 ? -1 : std::abs(t); }

// One call's data at class level L + 1 (the derivative level): bra levels of ta, ta+ and ta-,
// component sums of every ket type the builder reads, coefficient arrays of the raised and
// lowered ket types, zero-m dumps of orders 0..L+1.
struct Call : testing::PackageTables {
  // The sinks this call redirects, put back when it ends.
  const testing::Restore<GraabcnzFn> deriv_hook{GRAABCNZ};
  const testing::Restore<AabcnOutBlock> sinks{AABCNOUT};
  static constexpr I4 npr = 2, ndo = 6, nblk = 5, ncon = 3, kWide = 64;
  I4 ta, tb;
  I4 L = LTOTPR[ta] + LTOTPR[tb], Lp = L + 1, nh1 = kern::loffset(Lp + 1) - 1, NB = 0;
  I4 nlevk = 0, mxtrip = 0, hA = NHBLK(ta, 1), H2 = NHBLK(tb, 2), tB = NTERM(tb, 2);
  std::vector<I4> levk, pqidx, nmr, lohi, kiat, kbf, ket_types;
  V pq, pmr, rhod, ucd, uqd, pmruq, dbra, zacc, clproj, clzero, dump1, dump2, ubcd, gpair, trunk;
  V ucdk[4];
  std::unique_ptr<testing::OneBraPair> bra;
  Call(I4 bra_type, I4 ket_type) : ta(bra_type), tb(ket_type) {
    MEMINIT();
    std::mt19937_64 rng(77);
    auto rnd = [&](std::size_t n, double lo, double hi) { return testing::uniform(rng, n, lo, hi); };
    for (I4 t : {ta, LRAISE(ta, 1), unsigned_type(LLOWER(ta, 1))}) {
      if (t < 0) continue;
      const I4* bt = &TERMQ(1, IFTERM(t, 1));
      for (I4 r = 0; r < NTERM(t, 1); ++r)
        if (std::find(levk.begin(), levk.end(), bt[4 * r]) == levk.end()) levk.push_back(bt[4 * r]);
    }
    nlevk = static_cast<I4>(levk.size());
    for (I4 l : levk) NB += ncart(l);
    ket_types = {tb};
    for (I4 s = 1; s <= 2; ++s)
      for (I4 t : {unsigned_type(LRAISE(tb, s)), unsigned_type(LLOWER(tb, s))})
        if (t >= 0) ket_types.push_back(t);
    for (I4 t : ket_types) {
      I4 m = 0;
      QVECMAX(m, NTERM(t, 2), &TERMQ(1, IFTERM(t, 2)));
      mxtrip = std::max(mxtrip, m);
    }
    pqidx.assign(static_cast<std::size_t>(NB) * mxtrip, 0);
    // Raised bra levels meet only the plain ket levels: the table's sums may pass level L + 1.
    const I4 wide = kern::loffset(Lp + 2) - 1;
    for (I4 t : ket_types) PQTAB(wide, NB, NTERM(t, 2), 0, nlevk, levk.data(), &TERMQ(1, IFTERM(t, 2)), pqidx.data());
    const I4 n = ndo * ncon;
    pq = rnd(3 * n, -1.2, 1.2);
    nmr.assign(static_cast<std::size_t>(Lp) * nh1, 0);
    pmr.assign(static_cast<std::size_t>(n) * nh1 * pmr_slots(Lp), 0.0);
    CALPMR(n, Lp, nh1, nmr.data(), pmr.data(), pq.data());
    // Bra and ket densities with room for the twin's raised pair types.
    rhod = rnd(static_cast<std::size_t>(ndo) * kWide, -1, 1);
    ucd = rnd(static_cast<std::size_t>(n) * tB, -1, 1);
    for (I4 k = 0; k < 4; ++k) ucdk[k] = rnd(static_cast<std::size_t>(n) * kWide, -1, 1);
    const I4* kt = &TERMQ(1, IFTERM(tb, 2));
    testing::pmr_by_uq(NB, n, ndo, nh1, Lp, tB, kt, H2, levk, nmr, pmr, ucd, rhod, pqidx, uqd, lohi, pmruq);
    dbra = rnd(static_cast<std::size_t>(ndo) * kWide, -1, 1);
    clproj = rnd(static_cast<std::size_t>(ndo) * NB, -1, 1);
    clzero.assign(static_cast<std::size_t>(ndo) * NB, 0.0);
    zacc.assign(pmruq.size(), 0.0);
    dump1 = rnd(static_cast<std::size_t>(nblk) * ncon * npr * (Lp + 1), 0.1, 1.0);
    dump2 = rnd(static_cast<std::size_t>(nblk) * ncon * npr * (Lp + 1), 0.1, 1.0);
    ubcd = rnd(static_cast<std::size_t>(n), 0.5, 1.5);
    gpair = rnd(3 * static_cast<std::size_t>(ndo), -2, 2);
    kiat.assign(ndo, 1);
    kbf.assign(2 * ndo, 0);
    for (I4 i = 0; i < ndo; ++i) kbf[i] = 20 + i, kbf[i + ndo] = 40 + i;
    bra = std::make_unique<testing::OneBraPair>(npr, rng);
    GRAABCNZ = take_der;
    AABCNOUT = {take_bra, take_ket};
  }
  ~Call() { bra.reset(); }
  void reset(I4 s, I4 words) {
    AABCNFLG.istrat = s;
    ATEICTL.itrmark = 1;
    ATEICTL.ntrunk = words + 1;
    trunk.assign(static_cast<std::size_t>(words) + 1, 0.0);
    std::fill(zacc.begin(), zacc.end(), 0.0);
    std::fill(clzero.begin(), clzero.end(), 0.0);
    g_der.clear();
    g_calls.clear();
    g_bra.clear();
    g_ket.clear();
  }
  // The derivative builder with strategy s, a free trunk of `words` and ncl far ket pairs, jb
  // classical bra pairs.
  std::map<std::pair<I4, I4>, V> run(I4 s, I4 words, I4 ncl, I4 jb, I4* ibst2_out = nullptr) {
    reset(s, words);
    I4 ibst1 = 0, ibst2 = 0, ibst3 = 0, zero = 0, mode = 3, o = 0, p = 1, kind = 1;
    const I4 nq = ncon - ncl;
    MKDAABCN(NB, ibst1, ibst2, ibst3, zero, zero, Lp, nblk, ndo, ncon, ncl, nq, npr, jb, p, kind,
             nh1, ta, tb, L, mode, o, kiat.data(), kbf.data(), nullptr, pqidx.data(), nullptr,
             rhod.data(), gpair.data(), nullptr, nullptr, nullptr, ubcd.data(), nullptr, nullptr,
             nullptr, pmruq.data(), lohi.data(), nullptr, nmr.data(), pmr.data(), zacc.data(),
             dbra.data(), ucd.data(), ucdk[0].data(), ucdk[1].data(), ucdk[2].data(),
             ucdk[3].data(), nullptr, clproj.data(), clzero.data(), nullptr, dump1.data(),
             dump2.data(), trunk.data(), nullptr);
    if (ibst2_out) *ibst2_out = ibst2;
    return g_der;
  }
  // The twin builder on pair types (a, b) at this call's level, ket coefficients u and ket pair
  // vectors g: its bra and ket Cartesian blocks.
  std::pair<V, V> twin(I4 s, I4 a, I4 b, const V& u, const V& g) {
    reset(s, 400000);
    I4 ibst1 = 0, ibst2 = 0, ibst3 = 0, zero = 0, mode = 3, o = 0, p = 1, kind = 1;
    const I4 nq = ncon;
    MKAABCN(NB, ibst1, ibst2, ibst3, zero, zero, Lp, nblk, ndo, ncon, zero, nq, npr, zero, p, kind,
            nh1, a, b, Lp, mode, o, kiat.data(), kbf.data(), nullptr, pqidx.data(), nullptr,
            rhod.data(), g.data(), nullptr, nullptr, nullptr, ubcd.data(), nullptr, nullptr,
            nullptr, pmruq.data(), lohi.data(), nullptr, nmr.data(), pmr.data(), zacc.data(),
            dbra.data(), u.data(), nullptr, clproj.data(), clzero.data(), nullptr, dump1.data(),
            dump2.data(), trunk.data(), nullptr);
    return {g_bra, g_ket};
  }
};

// The prefactors of the bra primitive pairs ("aa pairs" part 1) scaled by 2(A+B) and back.
struct AaWeights {
  double* w = bw_real(ATEICTL.iaapr(1));
  const double* fa = bw_real(ATEICTL.iaapr(3));
  mutable V saved;
  void scale_by_2apb(I4 npr) const {
    saved.assign(w, w + npr);
    for (I4 j = 0; j < npr; ++j) w[j] *= 2.0 * (fa[j] + fa[j + npr]);
  }
  void restore(I4 npr) const { std::copy(saved.begin(), saved.begin() + npr, w); }
};

using testing::expect_close;
using testing::scale_of;
void expect_same(const std::map<std::pair<I4, I4>, V>& a, const std::map<std::pair<I4, I4>, V>& b) {
  ASSERT_EQ(a.size(), b.size());
  for (const auto& [k, v] : a) {
    ASSERT_TRUE(b.count(k)) << k.first << " " << k.second;
    expect_close(v, b.at(k), "centre");
  }
}

TEST(Mkdaabcn, WithoutLoweredTypesTheDerivativesAreTheRaisedPairsOfTheTwin) {
  // (ss|ss): bra derivative = the twin's (ps|ss) bra blocks; side 1 = the twin's (ss|ps) ket
  // blocks with the raised side-1 coefficients; side 2 the same with the side-2 coefficients and
  // the pair vectors negated (the raised pair sp is ps with its shells swapped).
  {
  Call c(0, 0);
  for (I4 s : {1, 3}) {
    const auto d = c.run(s, 400000, 0, 0);
    ASSERT_EQ(d.size(), 3u);
    EXPECT_EQ(g_calls.size(), 3u);
    V neg = c.gpair;
    for (double& x : neg) x = -x;
    expect_close(c.twin(s, 1, 0, c.ucd, c.gpair).first, d.at({1, 1}), "bra");
    expect_close(c.twin(s, 0, 1, c.ucdk[0], c.gpair).second, d.at({3, 1}), "ket side 1");
    expect_close(c.twin(s, 0, 1, c.ucdk[2], neg).second, d.at({3, 2}), "ket side 2");
  }
  }
  // (ss|ps): side 2 raises to pp and has no lowered type.
  Call k(0, 1);
  const auto d = k.run(1, 400000, 0, 0);
  expect_close(k.twin(1, 0, 2, k.ucdk[2], k.gpair).second, d.at({3, 2}), "ps side 2");
}

// Item rows (n, nc) of a hand-off to columns.
V columns(const V& rows, I4 n) {
  const std::size_t nc = rows.size() / n;
  V c(rows.size());
  for (I4 i = 0; i < n; ++i)
    for (std::size_t k = 0; k < nc; ++k) c[i + n * k] = rows[i * nc + k];
  return c;
}
// Derivative rows from the twin's raised and lowered blocks through the assembly.
V assembled(const V& raised, const V& lowered, I4 n, I4 t, I4 flag, I4 ncen) {
  V in = columns(raised, n);
  const V low = columns(lowered, n);
  in.insert(in.end(), low.begin(), low.end());
  V out(static_cast<std::size_t>(n) * 3 * NCARTPR(t));
  DASSEM(in.data(), out.data(), n, t, flag, ncen);
  V rows(out.size());
  const std::size_t nc = out.size() / n;
  for (I4 i = 0; i < n; ++i)
    for (std::size_t k = 0; k < nc; ++k) rows[i * nc + k] = out[i + n * k];
  return rows;
}

TEST(Mkdaabcn, LoweredTypesAssembleWithTheTwinsBlocks) {
  // pp bra, ps ket: the bra atom from the twin's dp and ps bra blocks, the lowered ones with every
  // bra primitive pair weighted by 2(A+B) (its terms' third power raised by one); the first ket
  // atom from the twin's ds and ss ket blocks with the raised and lowered side-1 coefficients.
  Call c(2, 1);
  const AaWeights aa;
  for (I4 s : {1, 3}) {
    const auto d = c.run(s, 400000, 0, 0);
    const V raised = c.twin(s, LRAISE(2, 1), 1, c.ucd, c.gpair).first;
    aa.scale_by_2apb(Call::npr);
    const V lowered = c.twin(s, std::abs(LLOWER(2, 1)), 1, c.ucd, c.gpair).first;
    aa.restore(Call::npr);
    expect_close(assembled(raised, lowered, Call::nblk, 2, 1, 1), d.at({1, 1}), "bra atom");
    const V k1 = c.twin(s, 2, LRAISE(1, 1), c.ucdk[0], c.gpair).second;
    const V k0 = c.twin(s, 2, LLOWER(1, 1), c.ucdk[1], c.gpair).second;
    expect_close(assembled(k1, k0, Call::nblk, 1, 1, 2), d.at({3, 1}), "first ket atom");
  }
}

TEST(Mkdaabcn, ContractionOrdersAgreeOnEveryCentre) {
  // pp bra against a ps ket: bra raised and lowered, side 1 raised and lowered, side 2 raised.
  for (auto [ta, tb] : {std::pair<I4, I4>{2, 1}, {1, 2}}) {
    Call c(ta, tb);
    const auto ref = c.run(1, 400000, 0, 0);
    ASSERT_EQ(ref.size(), 3u);
    for (const auto& [k, v] : ref) EXPECT_EQ(v.size(), static_cast<std::size_t>(c.nblk) * 3 * NCARTPR(k.first == 1 ? ta : tb));
    expect_same(ref, c.run(3, 400000, 0, 0));
    // Strategy 0: the bra atom alone, the ket side carried by the increments.
    I4 ibst2 = 0;
    const auto z = c.run(0, 400000, 0, 0, &ibst2);
    ASSERT_EQ(z.size(), 1u);
    expect_close(ref.at({1, 1}), z.at({1, 1}), "strategy 0 bra");
    EXPECT_EQ(ibst2, 1);
    EXPECT_GT(scale_of(c.zacc), 0.0);
    // The mixed path: far and near ket pairs and classical bra pairs, both orders.
    const auto m1 = c.run(1, 400000, 1, 1);
    expect_same(m1, c.run(3, 400000, 1, 1));
    // Classical path: the bra atom only, from the moments.
    const auto cl = c.run(1, 400000, c.ncon, c.npr);
    ASSERT_EQ(cl.size(), 1u);
    EXPECT_GT(scale_of(cl.at({1, 1})), 0.0);
    EXPECT_GT(scale_of(c.clzero), 0.0);
  }
}

TEST(Mkdaabcn, SeveralBatchesGiveTheIntegralsOfOne) {
  Call c(2, 1);
  for (I4 s : {1, 3}) {
    const auto one = c.run(s, 400000, 0, 0);
    const I4 per = 400000 / DAABCNWK.nfit;
    const auto two = c.run(s, 2 * per + 1, 0, 0);
    EXPECT_EQ(DAABCNWK.n, 2);
    expect_same(one, two);
  }
}

TEST(Mkdaabcn, TrunkTooSmallForOneItem) {
  testing::expect_fatal(
      [] {
        Call c(2, 1);
        c.run(1, 60, 0, 0);
      },
      "Need to much in gtof5");
}

}  // namespace
}  // namespace tarvex
