// The <aa|bc> ket-side assembly on the physical model of ket_model.h: the quantum and the
// classical ket finishes against the bra-side projections of the same accumulations (PMRBYUQK
// and CLASPROJ, read one ket component at a time), the finish flags, sub-batches, the strategy
// gate, and the refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <random>
#include <utility>
#include <vector>

#include "frame/memory.h"
#include "integrals/driver/mkfock.h"
#include "integrals/multicentre/batch_index.h"
#include "integrals/multicentre/mkaabck.h"
#include "fatal_check.h"
#include "ket_model.h"
#include "support/restore.h"
#include "support/package_words.h"

namespace tarvex {
namespace {

using testing::I4;
using testing::KetModel;
using testing::V;

// Ket components of the type's term list, in block-column order: (term, component).
std::vector<std::pair<I4, I4>> ket_columns(I4 t) {
  std::vector<std::pair<I4, I4>> cols;
  const I4* q = &TERMQ(1, IFTERM(t, 2));
  for (I4 r = 0; r < NTERM(t, 2); ++r)
    for (I4 u = 0; u < ncart(q[4 * r]); ++u) cols.push_back({r, u});
  return cols;
}

// UQD of the unit density on ket column kk: UCD of its term in that column, 0 elsewhere.
V unit_uqd(const KetModel& m, I4 kk) {
  const I4 n = m.ndo * m.ncon, H2 = NHBLK(m.t, 2);
  V uqd(static_cast<std::size_t>(n) * H2, 0.0);
  const I4 q = ket_columns(m.t)[kk].first;
  for (I4 r = 0; r < n; ++r) uqd[r + static_cast<std::size_t>(n) * kk] = m.ucd[r + static_cast<std::size_t>(n) * q];
  return uqd;
}

// KETASSEM over all combinations: the Hermite blocks VKET (ndo, NHBLK(t,2)).
V assemble(const KetModel& m, I4 ibst2, I4 ibst3, double prefill = 0.0) {
  const I4 H2 = NHBLK(m.t, 2), nterm = NTERM(m.t, 2), nq = m.ncon - m.ncl, zero = 0;
  V vket(static_cast<std::size_t>(m.ndo) * H2, prefill);
  V rucl(static_cast<std::size_t>(m.ndo) * (m.nh1 + 1) * nterm, prefill);
  std::vector<I4> kids(m.ndo, 1), lohi(2 * m.NB, 0);
  AABCNFLG.istrat = 0;
  KETASSEM(ibst2, ibst3, m.nh1, zero, m.nh1, m.L, m.NB, m.ndo, m.ndo, m.t, m.ncon, m.ncl, nq, H2,
           kids.data(), m.nlevk, m.levk.data(), lohi.data(), m.nmr.data(), nullptr,
           m.pqidx.data(), vket.data(), m.zacc.data(), m.pmr.data(), m.clzero.data(),
           rucl.data(), m.ucd.data(), nullptr, m.rcl.data());
  return vket;
}

// The quantum ket block of column kk: sum over primitive pairs, orders and the quantum bra
// positions of ZACC times the PMRUQ of the unit density on kk.
V quantum_reference(const KetModel& m, I4 kk, const I4* iclsl) {
  const I4 n = m.ndo * m.ncon;
  V uqd = unit_uqd(m, kk), pmruq(static_cast<std::size_t>(n) * (m.L + 1) * m.NB, 0.0);
  std::vector<I4> lohi(2 * m.NB, 0);
  PIPECTL.istr0ok = 1;
  PMRBYUQK(m.NB, n, m.nh1, m.L, NTERM(m.t, 2), iclsl, m.nlevk, m.levk.data(),
           &TERMQ(1, IFTERM(m.t, 2)), lohi.data(), m.nmr.data(), m.pmr.data(), uqd.data(),
           pmruq.data(), m.pqidx.data());
  V ref(m.ndo, 0.0);
  I4 pos = 0;
  for (I4 l : m.levk)
    for (I4 v = 0; v < ncart(l); ++v, ++pos) {
      if (iclsl[l] == 0) continue;
      for (I4 o = 0; o <= m.L; ++o)
        for (I4 r = 0; r < n; ++r) {
          const std::size_t e = r + static_cast<std::size_t>(n) * (o + static_cast<std::size_t>(m.L + 1) * pos);
          ref[r % m.ndo] += m.zacc[e] * pmruq[e];
        }
    }
  return ref;
}

// The classical ket block of column kk: CLZERO against the CLASPROJ of the unit density on kk.
V classical_reference(const KetModel& m, I4 kk) {
  V uqd = unit_uqd(m, kk), clproj(static_cast<std::size_t>(m.ndo) * m.NB, 0.0);
  std::vector<I4> kids(m.ndo, 1);
  const I4 zero = 0;
  CLASPROJ(zero, m.NB, m.ndo, m.ncon, m.ncl, m.nh1, NTERM(m.t, 2), kids.data(), m.nlevk,
           m.levk.data(), m.pqidx.data(), &TERMQ(1, IFTERM(m.t, 2)), m.rcl.data(), uqd.data(),
           clproj.data());
  V ref(m.ndo, 0.0);
  for (I4 pos = 0; pos < m.NB; ++pos)
    for (I4 i = 0; i < m.ndo; ++i) ref[i] += m.clzero[i + m.ndo * pos] * clproj[i + m.ndo * pos];
  return ref;
}

double max_abs(const V& v) {
  double s = 0;
  for (double x : v) s = std::max(s, std::fabs(x));
  return s;
}

void expect_column(const V& vket, I4 ndo, I4 kk, const V& ref, const char* what) {
  const double tol = 1e-12 * std::max(1.0, max_abs(ref));
  for (I4 i = 0; i < ndo; ++i)
    EXPECT_NEAR(vket[i + static_cast<std::size_t>(ndo) * kk], ref[i], tol) << what << " column " << kk << " item " << i;
}

void set_levels(I4 value) {
  for (I4& f : AABCNFLG.iclsl) f = value;
}

TEST(Mkaabck, FinishesEqualTheBraSideProjections) {
  // Ket types ss .. dd, all near and with far pairs; the quantum and the classical finish
  // alone (the classical one clears the garbage in its buffer) and both into one buffer.
  for (I4 t : {0, 1, 2, 3, 4, 5})
    for (I4 ncl : {0, 2}) {
      SCOPED_TRACE(::testing::Message() << "ket type " << t << ", far pairs " << ncl);
      KetModel m(t, 5, 3, ncl, false);
      set_levels(1);
      const V q = assemble(m, 1, 0);
      EXPECT_EQ(KETDONE.ketdone, 1);
      const V c = assemble(m, 0, 1, std::numeric_limits<double>::quiet_NaN());
      EXPECT_EQ(KETDONE.ketdone, 1);
      const V both = assemble(m, 1, 1);
      const I4 H2 = NHBLK(t, 2);
      for (I4 kk = 0; kk < H2; ++kk) {
        const V rq = quantum_reference(m, kk, AABCNFLG.iclsl);
        const V rc = classical_reference(m, kk);
        expect_column(q, m.ndo, kk, rq, "quantum");
        expect_column(c, m.ndo, kk, rc, "classical");
        V rs(m.ndo);
        for (I4 i = 0; i < m.ndo; ++i) rs[i] = rq[i] + rc[i];
        expect_column(both, m.ndo, kk, rs, "both");
      }
      EXPECT_GT(max_abs(q), 0.0);
      if (ncl > 0) {
        EXPECT_GT(max_abs(c), 0.0);
      }
    }
}

TEST(Mkaabck, QuantumFinishSkipsClassicalLevelsByTheirPositions) {
  const testing::KeepPackageWords keep;
  // Level 0 only classical, level 2 quantum: the quantum sums of level 2 stand at the bra
  // positions after level 0's, where the increments put them.
  KetModel m(1, 4, 3, 1, false);
  ASSERT_EQ(m.levk.front(), 0);
  set_levels(1);
  AABCNFLG.iclsl[0] = 0;
  const V q = assemble(m, 1, 0);
  for (I4 kk = 0; kk < NHBLK(1, 2); ++kk)
    expect_column(q, m.ndo, kk, quantum_reference(m, kk, AABCNFLG.iclsl), "quantum");
  EXPECT_GT(max_abs(q), 0.0);
  set_levels(1);
}

// Cartesian ket blocks handed to the scatter, by the item's first function on b.
std::map<I4, V> g_blocks;
I4 g_calls = 0;
void keep_ket(const I4& n, const I4& np, const I4&, const I4&, const I4* ind, const double* v) {
  ++g_calls;
  for (I4 i = 0; i < n; ++i) {
    V& b = g_blocks[ind[i + 2 * n]];
    EXPECT_TRUE(b.empty());
    EXPECT_EQ(ind[i + 3 * n], ind[i + 2 * n] + 200);
    for (I4 c = 0; c < np; ++c) b.push_back(v[i + n * c]);
  }
}

// MKAABCK over count combinations from `first`, with a free trunk of `words`.
std::map<I4, V> run_mkaabck(const KetModel& m, I4 ibst2, I4 ibst3, I4 istrat, I4 words,
                            I4 first = 0, I4 count = -1) {
  if (count < 0) count = m.ndo - first;
  g_blocks.clear();
  g_calls = 0;
  const testing::Restore<AabcnOutBlock> sinks(AABCNOUT, {AABCNOUT.bra, keep_ket});
  ATEICTL.itrmark = 1;
  ATEICTL.ntrunk = words + 1;
  V trunk(static_cast<std::size_t>(words) + 1, std::numeric_limits<double>::quiet_NaN());
  AABCNFLG.istrat = istrat;
  const I4 z = 0, nq = m.ncon - m.ncl, mode = 2, NB = m.NB;
  std::vector<I4> kids(m.ndo, 1), lohi(2 * NB, 0);
  // The arrays that carry the combinations' rows start at `first`, as the pipeline passes them.
  // KBF is offset by `first` inside the call.
  const std::size_t f = first;
  MKAABCK(z, ibst2, ibst3, z, z, m.L, count, m.ndo, m.ncon, m.ncl, nq, m.kind, m.nh1, NB, z, m.t,
          m.L, mode, first, nullptr, m.kbf.data(), kids.data(), nullptr, m.pqidx.data(),
          m.gpair.data() + f, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
          nullptr, lohi.data(), m.nmr.data(), m.pmr.data() + f, m.zacc.data() + f, nullptr,
          m.ucd.data() + f, m.rcl.data() + f, nullptr, m.clzero.data() + f, trunk.data(), nullptr,
          trunk.data(), trunk.data(), nullptr);
  return g_blocks;
}

void expect_same(const std::map<I4, V>& a, const std::map<I4, V>& b, const char* what) {
  ASSERT_EQ(a.size(), b.size()) << what;
  for (const auto& [k, v] : a) {
    const V& w = b.at(k);
    ASSERT_EQ(v.size(), w.size()) << what;
    for (std::size_t c = 0; c < v.size(); ++c) EXPECT_NEAR(v[c], w[c], 1e-13 * std::max(1.0, std::fabs(v[c]))) << what;
  }
}

TEST(Mkaabck, SubBatchesAndTheStrategyGate) {
  for (I4 t : {0, 2, 4}) {
    SCOPED_TRACE(::testing::Message() << "ket type " << t);
    KetModel m(t, 5, 3, 1, false);
    set_levels(1);
    const auto one = run_mkaabck(m, 1, 1, 0, 400000);
    ASSERT_EQ(one.size(), 5u);
    EXPECT_EQ(g_calls, 1);
    EXPECT_EQ(one.begin()->second.size(), static_cast<std::size_t>(NCARTPR(t)));
    // A trunk for two items: three sub-batches, the same blocks.
    const I4 W = (400000) / KETAWK.mc;
    expect_same(one, run_mkaabck(m, 1, 1, 0, 2 * W + W / 2), "sub-batches");
    EXPECT_EQ(KETAWK.nsb, 2);
    EXPECT_EQ(g_calls, 3);
    // The last three combinations alone.
    const auto tail = run_mkaabck(m, 1, 1, 0, 400000, 2);
    ASSERT_EQ(tail.size(), 3u);
    for (const auto& [k, v] : tail) expect_same({{k, v}}, {{k, one.at(k)}}, "tail");
    // An ss ket goes to the scatter as its Hermite block.
    if (t == 0) {
      const V v = assemble(m, 1, 1);
      for (I4 i = 0; i < m.ndo; ++i) EXPECT_DOUBLE_EQ(one.at(m.kbf[i])[0], v[i]);
    }
    // Nothing accumulated: no finish and no scatter.
    EXPECT_TRUE(run_mkaabck(m, 0, 0, 0, 400000).empty());
    EXPECT_EQ(KETDONE.ketdone, 0);
    // Another strategy in force: without a classical part nothing runs, with one only the
    // classical finish runs.
    EXPECT_TRUE(run_mkaabck(m, 1, 0, 2, 400000).empty());
    expect_same(run_mkaabck(m, 0, 1, 0, 400000), run_mkaabck(m, 1, 1, 3, 400000), "gate");
  }
}

TEST(Mkaabck, SsBraAgainstSsKetNeedsNoTransform) {
  // Level sum 0: the blocks are [0]^(0) sums as they stand.
  KetModel m(0, 5, 3, 1, false, false);
  ASSERT_EQ(m.L, 0);
  set_levels(1);
  const V v = assemble(m, 1, 1);
  EXPECT_GT(max_abs(v), 0.0);
  const V rq = quantum_reference(m, 0, AABCNFLG.iclsl), rc = classical_reference(m, 0);
  const auto b = run_mkaabck(m, 1, 1, 0, 400000);
  ASSERT_EQ(b.size(), 5u);
  for (I4 i = 0; i < m.ndo; ++i) {
    EXPECT_NEAR(v[i], rq[i] + rc[i], 1e-13 * max_abs(v));
    EXPECT_DOUBLE_EQ(b.at(m.kbf[i])[0], v[i]);
  }
}

// The Coulomb builder of the newer class on one pp bra pair against the model's ket list, with
// random bra data: its ket blocks (handed off by strategies 1 to 3) and its accumulations
// (strategy 0 and the classical part) are two roads to the same ket side.
struct BraRun {
  static constexpr I4 npr = 2, ta = 2;
  const KetModel& m;
  V rhod, pmruq, dbra, clproj, ubcd, dump1, dump2;
  std::vector<I4> lohi, kiat, ip1, ip2;
  std::int64_t pool = 0;
  explicit BraRun(const KetModel& km) : m(km) {
    MEMINIT();
    std::mt19937_64 rng(3);
    auto rnd = [&](std::size_t n, double lo, double hi) { return testing::uniform(rng, n, lo, hi); };
    const I4 n = m.ndo * m.ncon, H2 = NHBLK(m.t, 2), lab = LTOTPR[ta] + LTOTPR[m.t];
    rhod = rnd(static_cast<std::size_t>(m.ndo) * H2, -1, 1);
    V uqd(static_cast<std::size_t>(n) * H2, 0.0);
    for (I4 kk = 0; kk < H2; ++kk) {
      const I4 q = ket_columns(m.t)[kk].first;
      for (I4 r = 0; r < n; ++r)
        uqd[r + static_cast<std::size_t>(n) * kk] = m.ucd[r + static_cast<std::size_t>(n) * q] * rhod[r % m.ndo + m.ndo * kk];
    }
    lohi.assign(2 * m.NB, 0);
    pmruq.assign(static_cast<std::size_t>(n) * (m.L + 1) * m.NB, 0.0);
    PIPECTL.istr0ok = 1;
    PMRBYUQK(m.NB, n, m.nh1, m.L, NTERM(m.t, 2), AABCNFLG.iclsl, m.nlevk, m.levk.data(),
             &TERMQ(1, IFTERM(m.t, 2)), lohi.data(), m.nmr.data(), m.pmr.data(), uqd.data(),
             pmruq.data(), m.pqidx.data());
    dbra = rnd(static_cast<std::size_t>(m.ndo) * NHBLK(ta, 1), -1, 1);
    clproj = rnd(static_cast<std::size_t>(m.ndo) * m.NB, -1, 1);
    ubcd = rnd(static_cast<std::size_t>(n), 0.5, 1.5);
    dump1 = rnd(static_cast<std::size_t>(n) * npr * (lab + 1), 0.1, 1.0);
    dump2 = rnd(static_cast<std::size_t>(n) * npr * (lab + 1), 0.1, 1.0);
    kiat.assign(m.ndo, 1);
    ip1.assign(kOneCentrePairs * 200, 0);
    ip2.assign(kOneCentrePairs * 200, 0);
    ip1[0] = 2, ip2[0] = 5;
    AABCNPOS = {ip1.data(), ip2.data()};
    // "aa pairs" of one kind with one pair of two primitive pairs, its four parts (weights,
    // factors, moments) in one pool array.
    ATKINDS.nkind = 1;
    ATEICTL.nprimk = npr;
    ATEICTL.npairk = 1;
    const V vals = rnd(npr + npr + 2 * npr + 4 * (npr + 1), 0.3, 2.0);
    FMALLOC("aa pairs", 2, static_cast<std::int64_t>(vals.size()), pool);
    std::copy(vals.begin(), vals.end(), bw_real(pool));
    const I4 starts[4] = {0, npr, 2 * npr, 4 * npr};
    for (int q = 0; q < 4; ++q) ATEICTL.iaapr(q + 1) = static_cast<I4>(pool + starts[q]);
  }
  ~BraRun() { FFREE(pool); }
  // One block of every combination with strategy s; the accumulations go to zacc and clzero,
  // the handed-off ket blocks to the returned map.
  std::map<I4, V> run(I4 s, I4 jb, V& zacc, V& clzero, I4& ibst2, I4& ibst3) {
    g_blocks.clear();
    const testing::Restore<AabcnOutBlock> sinks(
        AABCNOUT, {[](const I4&, const I4&, const I4&, const I4&, const I4*, const double*) {}, keep_ket});
    AABCNFLG.istrat = s;
    V trunk(400001, 0.0);
    ATEICTL.itrmark = 1;
    ATEICTL.ntrunk = 400001;
    zacc.assign(m.zacc.size(), 0.0);
    clzero.assign(m.clzero.size(), 0.0);
    I4 ibst1 = 0, z = 0, mode = 2, o = 0, p = 1;
    ibst2 = ibst3 = 0;
    const I4 nq = m.ncon - m.ncl, lab = LTOTPR[ta] + LTOTPR[m.t];
    MKAABCN(m.NB, ibst1, ibst2, ibst3, z, z, m.L, m.ndo, m.ndo, m.ncon, m.ncl, nq, npr, jb, p,
            m.kind, m.nh1, ta, m.t, lab, mode, o, kiat.data(), m.kbf.data(), nullptr,
            m.pqidx.data(), nullptr, rhod.data(), m.gpair.data(), nullptr, nullptr, nullptr,
            ubcd.data(), nullptr, nullptr, nullptr, pmruq.data(), lohi.data(), nullptr,
            m.nmr.data(), m.pmr.data(), zacc.data(), dbra.data(), m.ucd.data(), nullptr,
            clproj.data(), clzero.data(), nullptr, dump1.data(), dump2.data(), trunk.data(),
            nullptr);
    return g_blocks;
  }
};

TEST(Mkaabck, AccumulationsOfTheCoulombBuilderGiveItsKetBlocks) {
  // Quantum path (no far pair) and mixed path (one far ket pair, one far bra pair).
  for (I4 t : {0, 1, 2, 4})
    for (I4 ncl : {0, 1}) {
      SCOPED_TRACE(::testing::Message() << "ket type " << t << ", far pairs " << ncl);
      set_levels(1);
      KetModel m(t, 5, 3, ncl, false);
      BraRun b(m);
      const I4 jb = ncl;
      KetModel acc = m;
      I4 ibst2 = 0, ibst3 = 0;
      const auto direct = b.run(1, jb, acc.zacc, acc.clzero, ibst2, ibst3);
      EXPECT_EQ(ibst2, 0);
      EXPECT_EQ(ibst3, ncl);
      ASSERT_EQ(direct.size(), 5u);
      // Strategy 1 leaves only a classical part for the assembly.
      const auto rest = ncl > 0 ? run_mkaabck(acc, ibst2, ibst3, 0, 400000) : std::map<I4, V>{};
      b.run(0, jb, acc.zacc, acc.clzero, ibst2, ibst3);
      EXPECT_EQ(ibst2, 1);
      const auto assembled = run_mkaabck(acc, ibst2, ibst3, 0, 400000);
      ASSERT_EQ(assembled.size(), 5u);
      for (const auto& [k, v] : direct) {
        const V& w = assembled.at(k);
        ASSERT_EQ(v.size(), w.size());
        double scale = 0;
        for (double x : w) scale = std::max(scale, std::fabs(x));
        EXPECT_GT(scale, 0.0);
        for (std::size_t c = 0; c < v.size(); ++c) {
          const double want = v[c] + (ncl > 0 ? rest.at(k)[c] : 0.0);
          EXPECT_NEAR(w[c], want, 1e-12 * scale) << "item " << k << " component " << c;
        }
      }
    }
}

TEST(Mkaabck, Refusals) {
  const testing::KeepPackageWords keep;
  testing::expect_fatal(
      [] {
        KetModel m(2, 3, 2, 0, false);
        set_levels(1);
        run_mkaabck(m, 1, 0, 0, 100);
      },
      "Need to much in gtof5");
  // A classical finish asked for components beyond its R integrals.
  testing::expect_fatal(
      [] {
        KetModel m(2, 3, 2, 1, false);
        const I4 nterm = NTERM(2, 2), small = kern::loffset(2) - 1, zero = 0;
        V vket(static_cast<std::size_t>(m.ndo) * NHBLK(2, 2)), rucl(static_cast<std::size_t>(m.ndo) * (small + 1) * nterm);
        KETFINCL(m.ncon, m.ncl, zero, NHBLK(2, 2), m.ndo, m.ndo, small, nterm, m.nlevk, m.levk.data(),
                 &TERMQ(1, IFTERM(2, 2)), m.clzero.data(), rucl.data(), vket.data(), m.rcl.data(),
                 m.ucd.data());
      },
      "N rpointer found");
}

}  // namespace
}  // namespace tarvex
