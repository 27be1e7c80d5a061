// Zero-m expansion, contraction and finish kernels against direct loops over their index
// formulas; the expansion also against the Hermite integrals it stands for.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <random>
#include <vector>

#include "integrals/driver/tables.h"
#include "integrals/kernels/hermite_r.h"
#include "integrals/multicentre/pipectl.h"
#include "integrals/multicentre/pmr.h"
#include "integrals/multicentre/zerom_kernels.h"
#include "../kernels/kernel_setup.h"

namespace tarvex {
namespace {

using I4 = std::int32_t;
using V = std::vector<double>;
using testing::loffset;
using testing::ncart;

// Column-major offset of 0-based indices with the given extents.
std::size_t at(std::initializer_list<I4> ext, std::initializer_list<I4> ix) {
  // The first index runs fastest, so at({4, 3}, {1, 2}) is 1 + 4 * 2 = 9. Indices are not checked
  // against their extents.
  std::size_t off = 0, stride = 1;
  auto e = ext.begin();
  for (I4 i : ix) {
    off += stride * static_cast<std::size_t>(i);
    // The extents advance once per index, so ext needs at least as many entries as ix. The last
    // extent only enters a stride that is no longer used, and so never changes the offset.
    stride *= static_cast<std::size_t>(*e++);
  }
  return off;
}

V rnd(std::mt19937_64& rng, std::size_t n) { return testing::uniform(rng, n, -1.0, 1.0); }

// Bra terms: one-centre d (levels 2, 0); ket terms: two-centre p-s (levels 1, 0).
struct Lists {
  // The seven positions of NB are the six components of level 2 and the single one of level 0. L
  // is the highest sum of a bra and a ket level, 2 + 1, and nh1 counts the Hermite components of
  // orders 1 to L, leaving order 0 to a column of its own.
  testing::TermList bra = testing::one_centre_terms(2);
  testing::TermList ket = testing::two_centre_terms(1, 0);
  std::vector<I4> levk{2, 0};
  I4 NB = 7, L = 3, nh1 = loffset(4) - 1;
  std::vector<I4> IT;
  Lists() {
    // Entries that PQTAB does not fill stay at -1, which lets a test tell a missing component sum
    // from a real column number.
    IT.assign(static_cast<std::size_t>(NB) * loffset(2), -1);
    PQTAB(nh1, NB, ket.size(), 0, 2, levk.data(), ket.q.data(), IT.data());
  }
  // (block column, term, level, bra position from 1) of every component of a list.
  struct Comp {
    I4 col, term, level, k;
  };
  // Columns are numbered through the whole list in term order: for the bra list, columns 0 to 5
  // belong to term 0 (level 2) and column 6 to term 1 (level 0). Each term takes four integers in
  // q, with its level first.
  static std::vector<Comp> comps(const testing::TermList& tl) {
    std::vector<Comp> out;
    I4 col = 0;
    for (int r = 0; r < tl.size(); ++r)
      for (I4 k = 0; k < ncart(tl.q[4 * r]); ++k) out.push_back({col++, r, tl.q[4 * r], k});
    return out;
  }
  // A position depends on level and component but not on the term, unlike the block column. Arrays
  // indexed by position are therefore addressed with pos - 1, and those indexed by block column
  // with col.
  I4 pos(const Comp& c) const { return LPOS(c.level) + c.k + 1; }
  // Gives the column of Z that holds the Hermite component for the sum of a bra and a ket
  // component. Two level-0 components give column 0 without a look at the table, because the
  // order-0 value is stored ahead of the nh1 others.
  I4 sum(const Comp& b, const Comp& k) const {
    return b.level + k.level == 0 ? 0 : IT[(pos(b) - 1) + static_cast<std::size_t>(NB) * (ktrip(k.level) + k.k)];
  }
};

// CALCR builds the same integrals by another route from the same vectors and order values, so
// agreement checks the coefficients from CALPMR as well as the expansion that applies them.
TEST(ZeromKernels, ExpansionGivesTheHermiteIntegrals) {
  std::mt19937_64 rng(21);
  // n items, g >= n rows in the class-wide Pmr; f ket primitive pairs, r bra pairs.
  const I4 n = 5, g = 8, f = 3, r = 2, L = 4, nh1 = loffset(L + 1) - 1, M = pmr_slots(L), off = 1;
  // The column ahead of the f used ones and the rows beyond n hold random data too, so a kernel
  // that drops the offset or takes n for the leading dimension gives wrong numbers.
  const I4 h = f + off;
  V pq = rnd(rng, static_cast<std::size_t>(g) * h * 3);
  std::vector<I4> nmr(static_cast<std::size_t>(L) * nh1);
  V pmr(static_cast<std::size_t>(g) * h * nh1 * M);
  // Rows and ket columns are handed over as one run of g * h points. This must come before both
  // expansions, which read the slot table and the coefficients it fills.
  CALPMR(g * h, L, nh1, nmr.data(), pmr.data(), pq.data());
  // X (n, f, r, 0:L): [0]^(m) values, positive.
  V X = testing::uniform(rng, static_cast<std::size_t>(n) * f * r * (L + 1), 0.1, 1.0);
  V Z(static_cast<std::size_t>(n) * f * r * (nh1 + 1), 0.0);
  ZEROMPMR(n, g, nh1, L, L, nh1, h, f, off, r, nmr.data(), Z.data(), X.data(), pmr.data());
  for (I4 s = 0; s < r; ++s)
    for (I4 v = 0; v < f; ++v) {
      // The R integrals of these rows by the general recursion.
      V F(static_cast<std::size_t>(n) * (L + 1)), PQ(3 * static_cast<std::size_t>(n)),
          R(static_cast<std::size_t>(n) * nh1);
      // CALCR is given arrays of n rows, so the order values and vectors of one ket and bra pair
      // are first packed out of the wider blocks, with off + v choosing the ket column.
      for (I4 i = 0; i < n; ++i) {
        for (I4 m = 0; m <= L; ++m) F[i + n * m] = X[at({n, f, r, L + 1}, {i, v, s, m})];
        for (I4 d = 0; d < 3; ++d) PQ[i + n * d] = pq[at({g, h, 3}, {i, off + v, d})];
      }
      CALCR(n, L, R.data(), PQ.data(), F.data());
      for (I4 i = 0; i < n; ++i) {
        // Order 0 is compared exactly because the expansion has nothing to compute for it. R has
        // no such column, which is why column c of Z is held against column c - 1 of R.
        EXPECT_EQ(Z[at({n, f, r, nh1 + 1}, {i, v, s, 0})], F[i]);
        for (I4 c = 1; c <= nh1; ++c)
          EXPECT_NEAR(Z[at({n, f, r, nh1 + 1}, {i, v, s, c})], R[i + n * (c - 1)], 1e-12);
      }
    }

  // PMRZMCON: the same per bra term, with the bra pair index first.
  const I4 nq = 2;
  // Here the order comes before the last index, in X2 as well as in Z2, while ZEROMPMR has it
  // last. The leading n and f and the coefficient block are shared by both calls.
  V X2 = testing::uniform(rng, static_cast<std::size_t>(n) * f * (L + 1) * nq, 0.1, 1.0);
  V Z2(static_cast<std::size_t>(n) * f * (nh1 + 1) * nq, 0.0);
  PMRZMCON(n, g, nh1, L, L, nq, nh1, h, f, off, nmr.data(), Z2.data(), X2.data(), pmr.data());
  for (I4 q = 0; q < nq; ++q)
    for (I4 s = 0; s < f; ++s)
      for (I4 i = 0; i < n; ++i) {
        V F(L + 1);
        for (I4 m = 0; m <= L; ++m) F[m] = X2[at({n, f, L + 1, nq}, {i, s, m, q})];
        for (I4 c = 1; c <= nh1; ++c) {
          double want = 0;
          // The slot table gives, for an order m and a component c, a slot counted from 1, or 0
          // where that order does not contribute. Order 0 takes no part in these sums and shows up
          // only in column 0.
          for (I4 m = 1; m <= L; ++m) {
            const I4 sl = nmr[(m - 1) + L * (c - 1)];
            if (sl) want += pmr[at({g, h, nh1, M}, {i, off + s, c - 1, sl - 1})] * F[m];
          }
          EXPECT_NEAR(Z2[at({n, f, nh1 + 1, nq}, {i, s, c, q})], want, 1e-13);
        }
        EXPECT_EQ(Z2[at({n, f, nh1 + 1, nq}, {i, s, 0, q})], F[0]);
      }
}

// Each term weights the primitive pairs with its own coefficient, built from the two factors in A
// and B, and the weighted values are summed over the pairs at every order m.
TEST(ZeromKernels, BraContractionsWithTermCoefficients) {
  std::mt19937_64 rng(22);
  const I4 n = 6, npr = 3, ncon = 2, top = 2;
  testing::TermList tl = testing::two_centre_terms(1, 1);
  const I4 nterm = tl.size();
  V A = testing::uniform(rng, static_cast<std::size_t>(n) * npr, 0.2, 2.0);
  V B = testing::uniform(rng, static_cast<std::size_t>(n) * npr, 0.2, 2.0);
  const std::size_t wk = static_cast<std::size_t>(n) * npr * 8;
  V AP(wk), BP(wk), SP(wk), C(wk * ncon);
  V X = rnd(rng, static_cast<std::size_t>(n) * ncon * npr * (top + 1));
  // The filler of 7.0 would show in every comparison if the contraction added to its output, so
  // the test also requires that it replaces what is there.
  V OUT(static_cast<std::size_t>(n) * ncon * (top + 1) * nterm, 7.0);
  const I4 zero = 0;
  ZEROMCONTRA(zero, zero, zero, n, npr, ncon, top, zero, tl.q.data(), nterm, tl.mx, A.data(),
              B.data(), X.data(), OUT.data(), nullptr, AP.data(), BP.data(), SP.data(), C.data(),
              zero, zero);
  for (I4 rr = 0; rr < nterm; ++rr)
    for (I4 m = 0; m <= top; ++m)
      for (I4 j = 0; j < ncon; ++j)
        for (I4 i = 0; i < n; ++i) {
          // The coefficient depends on item and primitive pair but not on the contraction, whereas
          // X folds item and contraction into one index. With n = 6, item 2 of contraction 1 is
          // row 8 of X and still uses row 2 of A and B.
          double want = 0;
          for (I4 t = 0; t < npr; ++t)
            want += testing::term_coef(tl.term(rr), A[i + n * t], B[i + n * t]) *
                    X[at({n * ncon, npr, top + 1}, {i + n * j, t, m})];
          EXPECT_NEAR(OUT[at({n * ncon, top + 1, nterm}, {i + n * j, m, rr})], want, 1e-12);
        }

  // ZEROMCONTRAKP: replace, then add the same once more.
  const I4 ntk = 2;
  V Xk = rnd(rng, static_cast<std::size_t>(n) * npr * (top + 1) * ntk);
  // The first pass has to remove the 3.0 and the second has to keep the result of the first, so
  // the outcome is exactly twice the sum. Swapping the two passes would leave it only once.
  V O2(static_cast<std::size_t>(n) * (top + 1) * nterm * ntk, 3.0);
  for (I4 plus : {0, 1})
    ZEROMCONTRAKP(plus, n, npr, top, zero, tl.q.data(), nterm, ntk, tl.mx, A.data(), B.data(),
                  Xk.data(), O2.data(), nullptr, AP.data(), BP.data(), SP.data(), C.data());
  for (I4 kk = 0; kk < ntk; ++kk)
    for (I4 rr = 0; rr < nterm; ++rr)
      for (I4 m = 0; m <= top; ++m)
        for (I4 i = 0; i < n; ++i) {
          // There is no contraction index in this variant. Instead a ket term index kk comes last
          // in both arrays, and the bra coefficients are the same for each kk.
          double want = 0;
          for (I4 t = 0; t < npr; ++t)
            want += testing::term_coef(tl.term(rr), A[i + n * t], B[i + n * t]) *
                    Xk[at({n, npr, top + 1, ntk}, {i, t, m, kk})];
          EXPECT_NEAR(O2[at({n, top + 1, nterm, ntk}, {i, m, rr, kk})], 2 * want, 1e-12);
        }
}

TEST(ZeromKernels, KetContractionsAddIntoTheirOutput) {
  std::mt19937_64 rng(23);
  // Of the six columns of Bc only 2, 3 and 4 are used (off = 2, nqp = 3). Those on either side are
  // random and would spoil the sums if they were read.
  const I4 n = 5, g = 7, top = 2, nqp = 3, off = 2, l = 6, ntb = 2, ntk = 3, npr = 2;
  V Bc = rnd(rng, static_cast<std::size_t>(g) * l * ntk);
  V X = rnd(rng, static_cast<std::size_t>(n) * nqp * (top + 1) * ntb);
  V base = rnd(rng, static_cast<std::size_t>(n) * (top + 1) * ntb * ntk);
  // Both outputs start from the same random values, so a routine that overwrites instead of adding
  // fails the comparison with base below.
  V O1 = base, O2 = base;
  ZMKSUM(g, top, n, nqp, off, l, ntb, ntk, Bc.data(), X.data(), O1.data());
  CONTRAUK(n, top, ntb, ntk, g, l, nqp, off, X.data(), O2.data(), Bc.data());
  // Exact equality asks more than equal sums: the two routines must also round alike, so changing
  // the order of summation in just one of them can break this line.
  EXPECT_EQ(O1, O2);
  for (I4 o = 0; o < ntk; ++o)
    for (I4 t = 0; t < ntb; ++t)
      for (I4 u = 0; u <= top; ++u)
        for (I4 i = 0; i < n; ++i) {
          double want = base[at({n, top + 1, ntb, ntk}, {i, u, t, o})];
          for (I4 v = 0; v < nqp; ++v)
            want += X[at({n, nqp, top + 1, ntb}, {i, v, u, t})] * Bc[at({g, l, ntk}, {i, off + v, o})];
          EXPECT_NEAR(O1[at({n, top + 1, ntb, ntk}, {i, u, t, o})], want, 1e-14);
        }
  V Xp = rnd(rng, static_cast<std::size_t>(n) * nqp * npr * (top + 1));
  // The start value of 1.0 has to survive in each result, hence want also begins at 1.0. The bra
  // pair index stays open here and only the ket pairs are summed.
  V O3(static_cast<std::size_t>(n) * npr * (top + 1) * ntk, 1.0);
  ZEROMCONTRAK(g, l, n, npr, nqp, off, top, ntk, Xp.data(), O3.data(), Bc.data());
  for (I4 k = 0; k < ntk; ++k)
    for (I4 s = 0; s <= top; ++s)
      for (I4 t = 0; t < npr; ++t)
        for (I4 i = 0; i < n; ++i) {
          double want = 1.0;
          for (I4 v = 0; v < nqp; ++v)
            want += Bc[at({g, l, ntk}, {i, off + v, k})] * Xp[at({n, nqp, npr, top + 1}, {i, v, t, s})];
          EXPECT_NEAR(O3[at({n, npr, top + 1, ntk}, {i, t, s, k})], want, 1e-14);
        }
}

// Checks the contraction over orders and ket pairs when each bra position has its own range of
// orders, including an empty range, and both settings of the add flag.
TEST(ZeromKernels, BraFinishKeepsToEachPositionsOrders) {
  std::mt19937_64 rng(24);
  Lists ls;
  const I4 n = 4, g = 6, f = 2, off = 1, h = 4, L = 3, mt = 3, nterm = ls.bra.size(), ncl = 7;
  V P = rnd(rng, static_cast<std::size_t>(g) * h * (mt + 1) * ls.NB);
  V X = rnd(rng, static_cast<std::size_t>(n) * f * (L + 1) * nterm);
  // Order ranges: one position with none, one with a narrow range.
  std::vector<I4> R(2 * ls.NB);
  // R has two columns of NB entries, the lowest order first and the highest second. By default
  // each position takes all orders 0 to L.
  for (I4 p = 0; p < ls.NB; ++p) R[p] = 0, R[p + ls.NB] = L;
  // After clamping, the range -1 to -1 becomes 0 to -1, so the loop over orders does not run and
  // the result is zero.
  R[1] = -1, R[1 + ls.NB] = -1;
  // The fourth position takes orders 1 and 2 only. Orders 0 and 3 hold random values in both P and
  // X, so including either would be noticed.
  R[3] = 1, R[3 + ls.NB] = 2;
  // With flag 0 the 9.0 must vanish from each column, even from the one without orders, where no
  // product is ever formed to replace it.
  V OUT(static_cast<std::size_t>(n) * ncl, 9.0);
  const I4 zero = 0;
  BRAFIN(zero, g, n, h, f, off, L, ls.NB, mt, ls.bra.q.data(), nterm, ncl, R.data(), P.data(),
         X.data(), OUT.data());
  for (const auto& c : Lists::comps(ls.bra)) {
    const I4 pos = ls.pos(c);
    for (I4 i = 0; i < n; ++i) {
      double want = 0;
      // P is looked up by position and X by term, so the components of one term share X and differ
      // only through P and their order range.
      for (I4 s = std::max(0, R[pos - 1]); s <= std::min(L, R[pos - 1 + ls.NB]); ++s)
        for (I4 v = 0; v < f; ++v)
          want += P[at({g, h, mt + 1, ls.NB}, {i, off + v, s, pos - 1})] * X[at({n, f, L + 1, nterm}, {i, v, s, c.term})];
      EXPECT_NEAR(OUT[i + n * c.col], want, 1e-14) << c.col;
    }
  }
  EXPECT_EQ(OUT[n * 1], 0.0);  // position 2 (xy): no orders
  // flag 1 adds to what is there.
  V again = OUT;
  const I4 one = 1;
  BRAFIN(one, g, n, h, f, off, L, ls.NB, mt, ls.bra.q.data(), nterm, ncl, R.data(), P.data(),
         X.data(), again.data());
  for (std::size_t i = 0; i < OUT.size(); ++i) EXPECT_NEAR(again[i], 2 * OUT[i], 1e-14);
}

// Both finishes read the same block Z. The bra finish weights it with ket values and sums over the
// ket components, and the ket finish does the reverse, so one pair of loops yields both
// references.
TEST(ZeromKernels, BraAndKetFinishesThroughTheComponentSums) {
  std::mt19937_64 rng(25);
  Lists ls;
  const I4 n = 4, g = 5, top = ls.nh1, ntb = ls.bra.size(), ntk = ls.ket.size();
  const I4 nbc = ls.bra.nblk(), nkc = ls.ket.nblk();
  V Z = rnd(rng, static_cast<std::size_t>(n) * (top + 1) * ntb * ntk);
  V Yk = rnd(rng, static_cast<std::size_t>(g) * nkc), Yb = rnd(rng, static_cast<std::size_t>(g) * nbc);
  // The references start at zero although these start at 5.0, so flag 0 has to make both routines
  // replace their output.
  V OB(static_cast<std::size_t>(n) * nbc, 5.0), OK(static_cast<std::size_t>(n) * nkc, 5.0);
  const I4 zero = 0;
  BRAFIN1A(ls.NB, zero, g, n, zero, zero, zero, top, zero, ls.IT.data(), ls.bra.q.data(), ntb,
           nbc, ls.ket.q.data(), ntk, Z.data(), OB.data(), Yk.data());
  KETFIN1A(ls.NB, zero, g, n, top, ls.IT.data(), ls.bra.q.data(), ntb, nkc, ls.ket.q.data(), ntk,
           Z.data(), OK.data(), Yb.data());
  V wb(static_cast<std::size_t>(n) * nbc, 0.0), wk(static_cast<std::size_t>(n) * nkc, 0.0);
  for (const auto& b : Lists::comps(ls.bra))
    for (const auto& k : Lists::comps(ls.ket)) {
      const I4 ix = ls.sum(b, k);
      // A -1 left in the table would index in front of Z, so the test stops here instead of going
      // on with a bad column.
      ASSERT_GE(ix, 0);
      for (I4 i = 0; i < n; ++i) {
        const double z = Z[at({n, top + 1, ntb, ntk}, {i, ix, b.term, k.term})];
        wb[i + n * b.col] += z * Yk[i + g * k.col];
        wk[i + n * k.col] += z * Yb[i + g * b.col];
      }
    }
  for (std::size_t i = 0; i < wb.size(); ++i) EXPECT_NEAR(OB[i], wb[i], 1e-14);
  for (std::size_t i = 0; i < wk.size(); ++i) EXPECT_NEAR(OK[i], wk[i], 1e-14);

  // BRAFINKCL: the ket primitive pair kept in Z and Y.
  const I4 f = 2, k2 = 3;
  V Zk = rnd(rng, static_cast<std::size_t>(n) * f * (top + 1) * ntb);
  V Yv = rnd(rng, static_cast<std::size_t>(g) * k2 * nkc);
  V O3(static_cast<std::size_t>(n) * nbc, 1.0);
  BRAFINKCL(ls.NB, zero, g, n, k2, f, zero, top, zero, ls.IT.data(), ls.bra.q.data(), ntb, nbc,
            ls.ket.q.data(), ntk, zero, Zk.data(), O3.data(), Yv.data());
  // Zk has no ket term index. The ket component therefore selects only the Hermite column and the
  // weight in Yv, and the pair sum runs inside the component sum.
  for (const auto& b : Lists::comps(ls.bra))
    for (I4 i = 0; i < n; ++i) {
      double want = 0;
      for (const auto& k : Lists::comps(ls.ket))
        for (I4 v = 0; v < f; ++v)
          want += Zk[at({n, f, top + 1, ntb}, {i, v, ls.sum(b, k), b.term})] * Yv[at({g, k2, nkc}, {i, v, k.col})];
      EXPECT_NEAR(O3[i + n * b.col], want, 1e-14);
    }
}

// Runs three routines on the same input: KETINCB may leave out levels, while KETINC and UPAARK
// take them all and must agree to the last bit.
TEST(ZeromKernels, KetIncrementSkipsClassicalLevels) {
  std::mt19937_64 rng(26);
  Lists ls;
  const I4 n = 3, g = 5, h = 3, f = 2, off = 1, L = 2, mt = 3, nterm = ls.bra.size();
  V Y = rnd(rng, static_cast<std::size_t>(g) * ls.bra.nblk());
  V X = rnd(rng, static_cast<std::size_t>(n) * f * (L + 1) * nterm);
  const std::size_t nz = static_cast<std::size_t>(g) * h * (mt + 1) * ls.NB;
  V acc(nz, 0.5), all(nz, 0.5), other(nz, 0.5);
  // The flags are looked up by level, not by term. A one lets the level through and a zero leaves
  // it out.
  std::vector<I4> iclsl(16, 1);
  iclsl[2] = 0;  // the first term (level 2) is classical
  const I4 zero = 0;
  KETINCB(g, n, h, f, off, L, mt, zero, ls.bra.q.data(), nterm, zero, zero, acc.data(), Y.data(),
          X.data(), iclsl.data());
  KETINC(g, n, h, f, off, L, mt, ls.bra.q.data(), nterm, zero, all.data(), Y.data(), X.data());
  UPAARK(L, mt, zero, g, n, h, f, off, zero, nterm, ls.bra.q.data(), Y.data(), X.data(),
         other.data(), zero);
  EXPECT_EQ(all, other);
  for (const auto& c : Lists::comps(ls.bra)) {
    const I4 pos = ls.pos(c);
    for (I4 s = 0; s <= L; ++s)
      for (I4 v = 0; v < f; ++v)
        for (I4 i = 0; i < n; ++i) {
          const std::size_t o = at({g, h, mt + 1, ls.NB}, {i, off + v, s, pos - 1});
          // Each target element receives a single product, the weight of the component's block
          // column times the value of its term, with no sum over pairs or orders.
          const double inc = Y[i + g * c.col] * X[at({n, f, L + 1, nterm}, {i, v, s, c.term})];
          EXPECT_NEAR(all[o], 0.5 + inc, 1e-15);
          // A skipped level must leave the 0.5 as it was and still count its block columns.
          // Otherwise the level-0 term would take the weight of column 0 instead of column 6.
          EXPECT_NEAR(acc[o], c.level == 2 ? 0.5 : 0.5 + inc, 1e-15);
        }
  }
  // The level-0 term read its weight from column 6, after the skipped level-2 columns.
  EXPECT_NE(acc[at({g, h, mt + 1, ls.NB}, {0, off, 0, LPOS(0)})], 0.5);
}

TEST(ZeromKernels, ClassicalBraFinishAndCopies) {
  std::mt19937_64 rng(27);
  Lists ls;
  const I4 n = 4, g = 6, nterm = ls.bra.size(), ncl = ls.bra.nblk();
  // Terms with moments 0 and 1.
  V A = rnd(rng, static_cast<std::size_t>(g) * ls.NB), B = rnd(rng, static_cast<std::size_t>(g) * ncl);
  // One column per moment. The fourth integer of a term in q selects the column, so terms with
  // different moments read different values.
  V C = rnd(rng, static_cast<std::size_t>(n) * 4);
  V OUT(static_cast<std::size_t>(n) * ncl, 3.0), D(static_cast<std::size_t>(g) * ls.NB, 0.25);
  const I4 zero = 0;
  // One call works in both directions: OUT is replaced by C times A, and D gains C times B. A and
  // D go by position, B and OUT by block column.
  BRAFINCL(zero, ncl, g, n, nterm, ls.bra.q.data(), A.data(), B.data(), C.data(), OUT.data(), D.data());
  for (const auto& c : Lists::comps(ls.bra)) {
    const I4 pos = ls.pos(c), k = ls.bra.q[4 * c.term + 3];
    for (I4 i = 0; i < n; ++i) {
      EXPECT_NEAR(OUT[i + n * c.col], C[i + n * k] * A[i + g * (pos - 1)], 1e-15);
      EXPECT_NEAR(D[i + g * (pos - 1)], 0.25 + C[i + n * k] * B[i + g * c.col], 1e-15);
    }
    EXPECT_EQ(D[n + g * (pos - 1)], 0.25);  // rows beyond n untouched
  }

  // COPYZ repacks rows 1..n of a class-wide block; ZEROZ clears.
  const I4 cc = 2, dd = 3, ee = 2;
  V S = rnd(rng, static_cast<std::size_t>(g) * cc * dd * ee), Dn(static_cast<std::size_t>(n) * cc * dd * ee);
  COPYZ(g, n, cc, dd, ee, S.data(), Dn.data());
  // The three trailing extents are walked as 2 * 3 * 2 = 12 columns. Only the row stride changes,
  // from g to n, so the values must match exactly.
  for (I4 j = 0; j < cc * dd * ee; ++j)
    for (I4 i = 0; i < n; ++i) EXPECT_EQ(Dn[i + n * j], S[i + g * j]);
  // The count is in elements, not rows or columns: with n = 4, five elements are the first column
  // and one value of the second. The next element keeps its copied random value.
  ZEROZ(5, Dn.data());
  EXPECT_EQ(Dn[4], 0.0);
  EXPECT_NE(Dn[5], 0.0);

  // UPCKPRIME: plain copies for terms without powers, S times the coefficients otherwise.
  testing::TermList tl = testing::two_centre_terms(1, 0);
  const I4 npr = 2, m = 1;
  V Af = testing::uniform(rng, static_cast<std::size_t>(n) * npr, 0.3, 1.5);
  V Bf = testing::uniform(rng, static_cast<std::size_t>(n) * npr, 0.3, 1.5);
  const std::size_t wk = static_cast<std::size_t>(n) * npr * 6;
  V AP(wk), BP(wk), SP(wk), Cw(wk), Sv = rnd(rng, static_cast<std::size_t>(g) * tl.nblk());
  V O(static_cast<std::size_t>(n) * npr * tl.nblk(), 0.0);
  UPCKPRIME(g, zero, n, npr, m, zero, zero, tl.q.data(), tl.size(), tl.mx, Af.data(), Bf.data(),
            nullptr, AP.data(), BP.data(), SP.data(), Cw.data(), Sv.data(), O.data());
  // Sv has no primitive index, so one value per item and component is spread over all npr
  // primitive pairs and scaled by the coefficient of each.
  for (const auto& c : Lists::comps(tl))
    for (I4 t = 0; t < npr; ++t)
      for (I4 i = 0; i < n; ++i)
        EXPECT_NEAR(O[at({n, npr, tl.nblk()}, {i, t, c.col})],
                    Sv[i + g * c.col] * testing::term_coef(tl.term(c.term), Af[i + n * t], Bf[i + n * t]), 1e-14);
}

}  // namespace
}  // namespace tarvex
