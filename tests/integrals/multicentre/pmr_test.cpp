// R-integral coefficient arrays: summed with [0]^(m) values they give the Hermite R integrals of
// the general recursion and of the closed form; their contractions with ket vectors and with far
// values against direct sums over those R integrals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "integrals/driver/tables.h"
#include "integrals/kernels/hermite_r.h"
#include "integrals/multicentre/pipectl.h"
#include "integrals/multicentre/pmr.h"
#include "../kernels/kernel_setup.h"
#include "support/scratch.h"
#include "support/package_words.h"

namespace tarvex {
namespace {

using I4 = std::int32_t;
using testing::cpos;
using testing::loffset;
using testing::ncart;

// One set of random inputs and the coefficient arrays CALPMR builds from them, shared by the tests
// below. Components are numbered from 1 at level 1, so nh1 counts levels 1..L without level 0: L =
// 2 gives 3 + 6 = 9. Level 0 needs no coefficient, its integral is f at order 0.
struct PmrCase {
  I4 n, L, nh1;
  std::vector<double> pq, f;  // pq (n, 3); f (n, 0:L)
  std::vector<I4> nmr;
  std::vector<double> pmr;
  PmrCase(I4 n_, I4 L_, std::mt19937_64& rng) : n(n_), L(L_), nh1(loffset(L_ + 1) - 1) {
    pq = testing::uniform(rng, 3 * n, -1.5, 1.5);
    f = testing::uniform(rng, static_cast<std::size_t>(n) * (L + 1), 0.1, 1.0);
    // The fill of -5 is no valid slot, so an entry CALPMR leaves unwritten trips the ASSERT_GE(s,
    // 0) in the first test.
    nmr.assign(static_cast<std::size_t>(L) * nh1 + 1, -5);
    pmr.assign(static_cast<std::size_t>(n) * nh1 * pmr_slots(L) + 1, 0.0);
    CALPMR(n, L, nh1, nmr.data(), pmr.data(), pq.data());
  }
  // Slot, counted from 1, that holds the order-m coefficient of component c; 0 means that order
  // does not contribute.
  I4 slot(I4 m, I4 c) const { return nmr[(m - 1) + static_cast<std::size_t>(L) * (c - 1)]; }
  double p(I4 i, I4 c, I4 s) const {
    return pmr[i + static_cast<std::size_t>(n) * ((c - 1) + static_cast<std::size_t>(nh1) * (s - 1))];
  }
  // R_c(i) = sum_m Pmr [0]^(m).
  double r(I4 i, I4 c) const {
    double s = 0;
    // Order 0 is left out because it enters level 0 alone. The slot test is also a bounds guard:
    // p() subtracts 1 from the slot, so slot 0 would index before the component's data.
    for (I4 m = 1; m <= L; ++m)
      if (slot(m, c)) s += p(i, c, slot(m, c)) * f[i + static_cast<std::size_t>(n) * m];
    return s;
  }
};

// Checks each component of levels 1..L against two independent references: the closed form in long
// double and the recursion in CALCR, both from the same pq and f.
TEST(Pmr, SummedOverOrdersGivesTheHermiteIntegrals) {
  std::mt19937_64 rng(3);
  for (I4 L = 1; L <= 9; ++L) {
    PmrCase pc(7, L, rng);
    std::vector<double> R(static_cast<std::size_t>(pc.n) * pc.nh1);
    CALCR(pc.n, L, R.data(), pc.pq.data(), pc.f.data());
    for (I4 l = 1; l <= L; ++l)
      for (I4 t = l; t >= 0; --t)
        for (I4 u = l - t; u >= 0; --u) {
          // loffset counts the components of all lower levels including level 0, and cpos starts
          // at 0, so xx gets 4 + 0 = 4 in the numbering from 1 that leaves level 0 out.
          const I4 v = l - t - u, c = loffset(l) + cpos(t, u, v);
          I4 nslots = 0;
          for (I4 m = 1; m <= L; ++m) {
            const I4 s = pc.slot(m, c);
            ASSERT_GE(s, 0);
            ASSERT_LE(s, pmr_slots(L));
            nslots += s != 0;
          }
          EXPECT_LE(nslots, pmr_slots(L));
          for (I4 i = 0; i < pc.n; ++i) {
            std::vector<long double> fl(L + 1);
            for (I4 m = 0; m <= L; ++m) fl[m] = pc.f[i + static_cast<std::size_t>(pc.n) * m];
            long double mag = 0;
            // The vector enters the closed form with its sign reversed. Even levels would not
            // notice, but odd levels would change sign without it. The tolerance scales with mag
            // rather than with the result, since terms of opposite sign can cancel.
            const long double ref = testing::hermite_closed(t, u, v, -(long double)pc.pq[i],
                                                            -(long double)pc.pq[i + pc.n],
                                                            -(long double)pc.pq[i + 2 * pc.n], fl, mag);
            const double got = pc.r(i, c);
            EXPECT_NEAR(got, (double)ref, 1e-13 * (double)mag + 1e-300) << L << " " << c;
            EXPECT_NEAR(got, R[i + static_cast<std::size_t>(pc.n) * (c - 1)], 1e-13 * (double)mag + 1e-300);
          }
        }
  }
}

TEST(Pmr, LowLevelsAndTheSlotCount) {
  std::mt19937_64 rng(5);
  // L = 0 touches nothing.
  I4 nmr0 = 77;
  double pmr0 = 3.0, pq0[3] = {1, 2, 3};
  CALPMR(1, 0, 0, &nmr0, &pmr0, pq0);
  EXPECT_EQ(nmr0, 77);
  EXPECT_EQ(pmr0, 3.0);
  PmrCase one(4, 1, rng);
  // At level 1 the integral is one vector component times the order-1 value, hence a single slot
  // holding pq itself.
  for (I4 c = 1; c <= 3; ++c) {
    EXPECT_EQ(one.slot(1, c), 1);
    for (I4 i = 0; i < 4; ++i) EXPECT_EQ(one.p(i, c, 1), one.pq[i + 4 * (c - 1)]);
  }
  PmrCase two(4, 2, rng);
  // R_xx = x*x [0]^(2) - [0]^(1): with x = 0.5 the coefficients are 0.25 for order 2 and -1 for
  // order 1, whatever the row.
  const I4 xx = 4;  // first component of level 2
  ASSERT_NE(two.slot(1, xx), 0);
  ASSERT_NE(two.slot(2, xx), 0);
  for (I4 i = 0; i < 4; ++i) {
    EXPECT_EQ(two.p(i, xx, two.slot(1, xx)), -1.0);
    EXPECT_DOUBLE_EQ(two.p(i, xx, two.slot(2, xx)), two.pq[i] * two.pq[i]);
  }
  EXPECT_EQ(two.slot(1, xx + 1), 0);  // xy: order 2 only
  // A level l component uses at most the orders l - l/2 to l (integer division), so L/2 + 1 slots
  // are enough for L >= 1. For L = 4, xxxx needs orders 2, 3 and 4, which makes 3.
  const I4 want[10] = {0, 1, 2, 2, 3, 3, 4, 4, 5, 5};
  for (I4 L = 0; L <= 9; ++L) EXPECT_EQ(pmr_slots(L), want[L]);
}

// Bra levels in list order (not sorted), a ket term list, L = their largest sum.
struct Contraction {
  // Level 2 stands before level 1 so that a position taken from the sorted level order would
  // differ from the one taken from the list.
  std::vector<I4> levk{0, 2, 1};
  testing::TermList ket = testing::two_centre_terms(1, 1);
  // These sizes follow levk and must change with it: NB is 1 + 6 + 3 = 10 positions, and nh1 = 35
  // - 1 = 34 covers the levels 1..4 that the sums can reach.
  I4 NB = 1 + 6 + 3, L = 4, nh1 = loffset(5) - 1, H2 = ket.nblk(), mxtrip = loffset(3);
  // The -1 fill stays visible where PQTAB writes nothing, which the table test expects for level 0
  // plus level 0.
  std::vector<I4> pqidx = std::vector<I4>(static_cast<std::size_t>(NB) * mxtrip, -1);
  Contraction() {
    PQTAB(nh1, NB, ket.size(), 0, 3, levk.data(), ket.q.data(), pqidx.data());
  }
  // Bra position p (1-based) -> its level and triple, from the list order.
  void bra(I4 p, I4& l, I4& t, I4& u, I4& v) const {
    // Walks the list with a and then b descending, the component order within a level. Position 2
    // is (2,0,0) of level 2 and position 8 is (1,0,0) of level 1. The outputs stay unset if p
    // exceeds NB.
    I4 q = 0;
    for (I4 lb : levk)
      for (I4 a = lb; a >= 0; --a)
        for (I4 b = lb - a; b >= 0; --b)
          if (++q == p) {
            l = lb, t = a, u = b, v = lb - a - b;
            return;
          }
  }
  // Number of the component of bra position p plus ket block column kk (0 for level 0).
  I4 sum(I4 p, I4 kk) const {
    // Adds the two triples and numbers the result as in PmrCase: x on both sides gives (2,0,0),
    // component 4. Columns run through the ket terms in list order; a kk beyond the last column
    // returns -1.
    I4 l = 0, t = 0, u = 0, v = 0;
    bra(p, l, t, u, v);
    I4 col = 0;
    for (int r = 0; r < ket.size(); ++r) {
      const I4 lt = ket.q[4 * r];
      for (I4 a = lt; a >= 0; --a)
        for (I4 b = lt - a; b >= 0; --b)
          if (++col == kk) return l + lt == 0 ? 0 : loffset(l + lt) + cpos(t + a, u + b, v + lt - a - b);
    }
    return -1;
  }
};

TEST(Pmr, ComponentSumTableAndBraPositions) {
  Contraction c;
  // LPOS is looked up by level and gives the number of positions before it in the list: 0 for
  // level 0, 1 for level 2, 1 + 6 = 7 for level 1.
  EXPECT_EQ(LPOS(0), 0);
  EXPECT_EQ(LPOS(2), 1);
  EXPECT_EQ(LPOS(1), 7);
  for (I4 p = 1; p <= c.NB; ++p) {
    I4 kk = 0;
    for (int r = 0; r < c.ket.size(); ++r) {
      const I4 t = c.ket.q[4 * r];
      for (I4 k = 1; k <= ncart(t); ++k) {
        ++kk;
        const I4 want = c.sum(p, kk);
        // The table's second index is the ket triple, not the block column kk, so ket terms of
        // equal level read the same entries.
        const I4 got = c.pqidx[(p - 1) + static_cast<std::size_t>(c.NB) * (ktrip(t) + k - 1)];
        if (want == 0) {
          EXPECT_EQ(got, -1);  // both levels 0: not written
        } else {
          EXPECT_EQ(got, want) << p << " " << kk;
        }
      }
    }
  }
}

// sum_m PMRUQ(i, m, p) [0]^(m)(i) against sum_kk R_(p+kk)(i) UQD(i, kk).
void expect_pmruq(const Contraction& c, const PmrCase& pc, const std::vector<double>& uqd,
                  const std::vector<double>& pmruq, const std::vector<I4>& lohi, I4 p, I4 r0) {
  // Rows before r0 are not checked here; the caller with far rows tests those itself.
  const I4 n = pc.n;
  for (I4 i = r0; i < n; ++i) {
    double want = 0, mag = 0, got = 0;
    for (I4 kk = 1; kk <= c.H2; ++kk) {
      // Component 0 stands for level 0 on both sides, which pc.r cannot supply, so the order-0
      // value is used directly.
      const I4 cc = c.sum(p, kk);
      const double r = cc == 0 ? pc.f[i] : pc.r(i, cc);
      want += r * uqd[i + static_cast<std::size_t>(n) * (kk - 1)];
      mag += std::fabs(r * uqd[i + static_cast<std::size_t>(n) * (kk - 1)]);
    }
    for (I4 m = 0; m <= c.L; ++m) {
      const double v = pmruq[i + static_cast<std::size_t>(n) * (m + (c.L + 1) * (p - 1))];
      // lohi holds the lowest order of each position in its first NB entries and the highest in
      // the next NB. Orders outside that range must be exactly zero, not merely small.
      if (m < lohi[p - 1] || m > lohi[p - 1 + c.NB]) {
        EXPECT_EQ(v, 0.0);
      }
      got += v * pc.f[i + static_cast<std::size_t>(n) * m];
    }
    EXPECT_NEAR(got, want, 1e-13 * mag) << "p " << p << " row " << i;
  }
}

TEST(Pmr, ContractionWithKetVectors) {
  const testing::KeepPackageWords keep;
  std::mt19937_64 rng(8);
  Contraction c;
  PmrCase pc(12, c.L, rng);
  const auto uqd = testing::uniform(rng, static_cast<std::size_t>(pc.n) * c.H2, -1, 1);
  std::vector<I4> iclsl(16, 1), lohi(2 * c.NB, -7);
  const std::size_t npm = static_cast<std::size_t>(pc.n) * (c.L + 1) * c.NB;
  // The 99 fill would spoil the sums if the routine added to old contents or skipped an order.
  std::vector<double> pmruq(npm, 99.0);
  PIPECTL.istr0ok = 1;
  PMRBYUQK(c.NB, pc.n, pc.nh1, c.L, c.ket.size(), iclsl.data(), 3, c.levk.data(), c.ket.q.data(),
           lohi.data(), pc.nmr.data(), pc.pmr.data(), uqd.data(), pmruq.data(), c.pqidx.data());
  EXPECT_EQ(lohi[0], 0);  // ss: order 0 from the level-0 ket terms
  for (I4 p = 1; p <= c.NB; ++p) expect_pmruq(c, pc, uqd, pmruq, lohi, p, 0);

  // A level with iclsl = 0 is left alone; the positions of the levels after it keep their place.
  std::vector<double> part(npm, 99.0);
  std::vector<I4> lohi2(2 * c.NB, -7);
  // iclsl is indexed by level, not by place in the list: this switches off level 2, which owns
  // positions 2 to 7.
  iclsl[2] = 0;
  PMRBYUQK(c.NB, pc.n, pc.nh1, c.L, c.ket.size(), iclsl.data(), 3, c.levk.data(), c.ket.q.data(),
           lohi2.data(), pc.nmr.data(), pc.pmr.data(), uqd.data(), part.data(), c.pqidx.data());
  for (I4 p = 2; p <= 7; ++p) {
    EXPECT_EQ(lohi2[p - 1], -7);
    EXPECT_EQ(part[static_cast<std::size_t>(pc.n) * (c.L + 1) * (p - 1)], 99.0);
  }
  for (I4 p : {1, 8, 9, 10}) expect_pmruq(c, pc, uqd, part, lohi2, p, 0);
  EXPECT_EQ(LPOS(1), 7);

  // istr0ok = 0: nothing is computed.
  std::vector<double> none(npm, 99.0);
  PIPECTL.istr0ok = 0;
  PMRBYUQK(c.NB, pc.n, pc.nh1, c.L, c.ket.size(), iclsl.data(), 3, c.levk.data(), c.ket.q.data(),
           lohi2.data(), pc.nmr.data(), pc.pmr.data(), uqd.data(), none.data(), c.pqidx.data());
  for (double v : none) ASSERT_EQ(v, 99.0);
  // The switch is package state, so it has to be on again before the next call.
  PIPECTL.istr0ok = 1;

  // Near primitive pairs only: ndo = 3, ncon = 4, ncl = 2 (rows 0..5 far).
  std::vector<double> near(npm, 99.0);
  iclsl[2] = 1;
  PMRBYUQKCL(c.NB, 3, 2, 2, 4, pc.nh1, c.L, c.ket.size(), iclsl.data(), 3, c.levk.data(),
             c.ket.q.data(), lohi2.data(), pc.nmr.data(), pc.pmr.data(), uqd.data(), near.data(),
             c.pqidx.data());
  // Row d + 3 * kc belongs to ket pair kc, so the two far pairs fill rows 0..5. Those rows must
  // come back as zeros in place of the 99 fill, and the sums are checked from row 6.
  for (I4 p = 1; p <= c.NB; ++p) {
    expect_pmruq(c, pc, uqd, near, lohi2, p, 6);
    for (I4 m = 0; m <= c.L; ++m)
      for (I4 i = 0; i < 6; ++i)
        EXPECT_EQ(near[i + static_cast<std::size_t>(pc.n) * (m + (c.L + 1) * (p - 1))], 0.0);
  }
}

TEST(Pmr, FarIntegralsAndTheirProjection) {
  const testing::KeepPackageWords keep;
  std::mt19937_64 rng(9);
  Contraction c;
  const I4 ndo = 3, ncon = 4, ncl = 2, nr = ndo * ncl;
  PmrCase pc(ndo * ncon, c.L, rng);
  const auto zcl = testing::uniform(rng, static_cast<std::size_t>(nr) * (c.L + 1), 0.1, 1);
  // One column more than nh1: column 0 holds level 0, so a component number, including the 0 from
  // sum(), is directly the column.
  std::vector<double> rcl(static_cast<std::size_t>(nr) * (pc.nh1 + 1), 5.0);
  PMRZEROCL(pc.nh1, c.L, 0, ndo, ncon, ncl, zcl.data(), pc.pmr.data(), pc.nmr.data(), rcl.data());
  // Reference: the general recursion on the far rows with the far values.
  std::vector<double> V(3 * nr), R(static_cast<std::size_t>(nr) * pc.nh1);
  // Packs the far rows for CALCR: pq has 12 rows per direction, V only the 6 far ones.
  for (I4 d = 0; d < 3; ++d)
    for (I4 i = 0; i < nr; ++i) V[i + nr * d] = pc.pq[i + pc.n * d];
  CALCR(nr, c.L, R.data(), V.data(), zcl.data());
  for (I4 i = 0; i < nr; ++i) {
    EXPECT_EQ(rcl[i], zcl[i]);
    for (I4 cc = 1; cc <= pc.nh1; ++cc)
      EXPECT_NEAR(rcl[i + static_cast<std::size_t>(nr) * cc], R[i + static_cast<std::size_t>(nr) * (cc - 1)], 1e-13);
  }
  const auto uqd = testing::uniform(rng, static_cast<std::size_t>(pc.n) * c.H2, -1, 1);
  // The fill of 4 shows that the projection overwrites its output instead of adding to it.
  std::vector<double> clproj(static_cast<std::size_t>(ndo) * c.NB, 4.0);
  CLASPROJ(0, c.NB, ndo, ncon, ncl, pc.nh1, c.ket.size(), nullptr, 3, c.levk.data(),
           c.pqidx.data(), c.ket.q.data(), rcl.data(), uqd.data(), clproj.data());
  for (I4 p = 1; p <= c.NB; ++p)
    for (I4 d = 0; d < ndo; ++d) {
      // The projection sums over ket columns and far ket pairs, leaving one value per item and bra
      // position. uqd steps by all 12 rows per column but rcl by the 6 far rows, so the same row d
      // + ndo * kc is used with two strides.
      double want = 0;
      for (I4 kk = 1; kk <= c.H2; ++kk)
        for (I4 kc = 0; kc < ncl; ++kc)
          want += uqd[d + ndo * kc + static_cast<std::size_t>(pc.n) * (kk - 1)] *
                  rcl[d + ndo * kc + static_cast<std::size_t>(nr) * c.sum(p, kk)];
      EXPECT_NEAR(clproj[d + ndo * (p - 1)], want, 1e-13);
    }
}

TEST(PmrDeathTest, IndexTableEntryBeyondTheOrders) {
  testing::ScratchDir dir;
  const I4 lmaxk = 3, L = 2, nh1 = 9;
  std::vector<I4> nmra(static_cast<std::size_t>(lmaxk) * nh1, 1), nmr(static_cast<std::size_t>(L) * nh1);
  // A table of ones is accepted first, so the later exit can only come from the changed entry.
  NMRLOAD(nh1, L, nmr.data(), nmra.data(), lmaxk);
  EXPECT_EQ(nmr[0], 1);
  // Order 2 of component 5, inside the part that is copied for L = 2. The value 4 exceeds L, lmaxk
  // and the slot count alike.
  nmra[lmaxk * 4 + 1] = 4;
  EXPECT_EXIT(NMRLOAD(nh1, L, nmr.data(), nmra.data(), lmaxk), ::testing::ExitedWithCode(1),
              "NM TO LARGE R M NMR lmax.1");
}

}  // namespace
}  // namespace tarvex
