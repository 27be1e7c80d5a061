/*
 * Checks the two steps that turn Hermite R columns into [p|q] blocks, together with the scaled
 * variant of the bra step, by comparing the kernels with the same sums written as plain loops. Bra
 * output is grouped by term, then by level, then by component, and the ket step reads that layout,
 * so both halves of the tests walk it the same way. Coefficients follow term_coef: a power of two
 * times powers of A, B and A+B. Random data covers the general case, and small hand-computed
 * inputs fix the constants and the index order. Output and work arrays mostly start as NaN, so an
 * element that was never written fails its comparison.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "integrals/kernels/components.h"
#include "integrals/kernels/kernel_setup.h"
#include "integrals/kernels/pq_bra.h"
#include "integrals/kernels/pq_classic.h"
#include "integrals/kernels/pq_ket.h"
#include "support/output.h"
#include "support/scratch.h"

namespace tarvex {
namespace {

using testing::cpos;
using testing::loffset;
using testing::ncart;
using testing::TermList;

// Work arrays of one side, sized for the list's MX triple.
struct SideWork {
  // AP serves ib, BP ia and SP k, each with one column of cnt values per unit of its maximum. The
  // lower bound of 1 keeps a pointer to real storage when a maximum is 0. C holds one coefficient
  // per item, ket and primitive pair.
  std::vector<double> AP, BP, SP, C;
  SideWork(int cnt, int nk, const TermList& tl)
      : AP(cnt * std::max(tl.mx[0], 1), NAN), BP(cnt * std::max(tl.mx[1], 1), NAN),
        SP(cnt * std::max(tl.mx[2], 1), NAN), C(cnt * nk, NAN) {}
};

// Any NaN makes the comparison false, so unwritten output is reported. The absolute 1e-300 only
// matters when ref is zero or nearly so.
double rel_close(double got, double ref) { return std::fabs(got - ref) <= 1e-14 * std::fabs(ref) + 1e-300; }

// The bra-side result: per group (term, level) and component, sum over q of the coefficient
// times R, the extra factor included when flag > 0.
void check_bra(int ni, int M, int nk, const TermList& bra, const std::vector<std::int32_t>& lev, int flag) {
  // The seed depends on flag, so a failing case repeats with the same numbers. An ASSERT here
  // leaves only this helper; the calling test goes on with its next case.
  std::mt19937_64 rng(21 + flag);
  const int N = ni * nk, blen = N * M;
  // lev must be ascending and not empty, because its last entry is taken as the highest level.
  int maxJ = 0;
  for (int i = 0; i < bra.size(); ++i) maxJ = std::max(maxJ, bra.q[4 * i] + lev.back());
  const auto A = testing::uniform(rng, ni * M, 0.2, 3), B = testing::uniform(rng, ni * M, 0.2, 3);
  const auto F0 = testing::uniform(rng, blen, -1, 1);
  // R begins at order 1, since order 0 lies in F0. Order J starts at column loffset(J) - 1, which
  // is 0, 3 and 9 for J = 1, 2 and 3. The minimum of one column keeps the vector non-empty when
  // maxJ is 0.
  const auto R = testing::uniform(rng, static_cast<std::size_t>(blen) * std::max(loffset(maxJ + 1) - 1, 1), -1, 1);
  // Three sets of ni*M factors; flag f > 0 selects set f - 1, so flag 2 must skip the first ni*M
  // values.
  const auto X = testing::uniform(rng, ni * M * 3, 0.5, 1.5);
  int nout = 0;
  for (int i = 0; i < bra.size(); ++i)
    for (int l : lev) nout += ncart(bra.q[4 * i] + l);
  std::vector<double> OUT(static_cast<std::size_t>(N) * nout, NAN);
  SideWork w(ni * M, nk, bra);
  RTOPQBC(ni, M, nk, bra.q.data(), bra.size(), bra.mx, lev.data(), static_cast<int>(lev.size()), A.data(),
          B.data(), F0.data(), R.data(), OUT.data(), X.data(), w.AP.data(), w.BP.data(), w.SP.data(),
          w.C.data(), flag);
  // b counts components over all groups and is never reset, which makes it the output column that
  // the kernel has to fill next.
  int b = 0;
  for (int it = 0; it < bra.size(); ++it)
    for (int l : lev) {
      const int J = bra.q[4 * it] + l;
      for (int c = 0; c < ncart(J); ++c, ++b)
        for (int j = 0; j < nk; ++j)
          for (int i = 0; i < ni; ++i) {
            double ref = 0;
            for (int q = 0; q < M; ++q) {
              double coef = testing::term_coef(bra.term(it), A[i + ni * q], B[i + ni * q]);
              if (flag > 0) coef *= X[i + ni * q + ni * M * (flag - 1)];
              // The bra pair q is the slowest index of the R columns. A and B have no ket index,
              // so one coefficient serves all nk kets of an (item, q).
              const int e = i + ni * j + N * q;
              ref += coef * (J == 0 ? F0[e] : R[static_cast<std::size_t>(blen) * (loffset(J) - 1 + c) + e]);
            }
            ASSERT_TRUE(rel_close(OUT[static_cast<std::size_t>(N) * b + i + ni * j], ref))
                << "term " << it << " level " << l << " comp " << c << " flag " << flag;
          }
    }
  // Confirms that the walk above covered every column of OUT.
  EXPECT_EQ(b, nout);
}

TEST(BraSide, GroupsEqualTheWeightedPrimitiveSums) {
  // Two-centre d-p bra against a p-p ket; one-centre f against a one-centre d ket; flags 0 and 2.
  for (int flag : {0, 2}) {
    const TermList dp = testing::two_centre_terms(2, 1);
    check_bra(3, 4, 2, dp, testing::levels_of(testing::two_centre_terms(1, 1)), flag);
    check_bra(5, 3, 3, testing::one_centre_terms(3), testing::levels_of(testing::one_centre_terms(2)), flag);
    // With t = 0 and level 0 the only group has order 0, so the sum is taken from F0 and never
    // from R.
    check_bra(2, 11, 1, testing::one_centre_terms(0), {0}, flag);
  }
}

TEST(BraSide, PlainSumAndCoefficientExamples) {
  // s-s bra, s-s ket: block 0 = sum over q of F0.
  const int ni = 2, M = 3;
  // Two items for each of three primitive pairs: item 0 owns 1, 10, 100 and item 1 owns 2, 20,
  // 200.
  const std::vector<double> F0 = {1, 2, 10, 20, 100, 200}, A = {1, 1, 1, 1, 1, 1};
  std::vector<double> OUT(2), work(64);
  const std::int32_t ss[4] = {0, 0, 0, 0}, mx[3] = {0, 0, 0}, lev[1] = {0};
  // R may be null because the only group has order 0, and the factor array may be null because
  // flag is 0. With an MX triple of zeros no powers are needed, so the work pointers can share one
  // buffer.
  RTOPQBC(ni, M, 1, ss, 1, mx, lev, 1, A.data(), A.data(), F0.data(), nullptr, OUT.data(), nullptr,
          work.data(), work.data(), work.data(), work.data(), 0);
  EXPECT_EQ(OUT, (std::vector<double>{111, 222}));
  // Coefficients 16 A^2 B^2, 16 A B^2 (A+B), 4 A (A+B), 16 B^3 (A+B).
  const double a = 1.5, bb = 0.75;
  const std::vector<double> Av = {a}, Bv = {bb};
  // PREP must run once before the coef calls, with maxima that cover all of them: ib up to 2, ia
  // up to 3, k up to 1.
  const std::int32_t mxall[3] = {2, 3, 1};
  std::vector<double> AP(2), BP(2), SP(1), C(1);
  PREP(1, mxall, Av.data(), Bv.data(), AP.data(), BP.data(), SP.data());
  auto coef = [&](std::int32_t t, std::int32_t ib, std::int32_t ia, std::int32_t k) {
    const std::int32_t term[4] = {t, ib, ia, k};
    // The fifth argument is the exponent of two, ib + ia + k, which the caller works out.
    COEFS(1, 1, 1, term, ib + ia + k, 0, nullptr, Av.data(), Bv.data(), AP.data(), BP.data(), SP.data(),
          C.data(), 1.0);
    return C[0];
  };
  // ib goes with A and ia with B. Here the power of two is 2^(2+2) = 16, giving 16 * 2.25 * 0.5625
  // = 20.25.
  EXPECT_DOUBLE_EQ(coef(0, 2, 2, 0), 16 * a * a * bb * bb);
  EXPECT_DOUBLE_EQ(coef(0, 1, 2, 1), 16 * a * bb * bb * (a + bb));
  EXPECT_DOUBLE_EQ(coef(1, 1, 0, 1), 4 * a * (a + bb));
  // The only case with a cube: ia = 3 and k = 1 give 2^4 B^3 (A+B), and exchanging the roles of A
  // and B would change the value.
  EXPECT_DOUBLE_EQ(coef(0, 0, 3, 1), 16 * bb * bb * bb * (a + bb));
  EXPECT_DOUBLE_EQ(coef(0, 0, 0, 1), 2 * (a + bb));
  // An MX triple (1, 1, 0) leaves the power arrays untouched.
  std::vector<double> P(3, 5.0);
  // PREP has nothing to store for a maximum of 1, since COEFS is handed A and B themselves, and
  // nothing for k = 0. The three pointers address one element each, so any write would replace a
  // 5.
  const std::int32_t mx110[3] = {1, 1, 0};
  PREP(1, mx110, Av.data(), Bv.data(), P.data(), P.data() + 1, P.data() + 2);
  EXPECT_EQ(P, std::vector<double>(3, 5.0));
  // nk = 3: three equal ket slices per bra primitive pair.
  const std::vector<double> A2 = {1, 2, 3, 4}, B2 = {5, 6, 7, 8};
  std::vector<double> C3(2 * 3 * 2, NAN), sp(4);
  const std::int32_t mx001[3] = {0, 0, 1}, t1[4] = {0, 0, 0, 1};
  // PREP counts items times bra pairs, 2 * 2 = 4, without the kets. AP and BP may be null because
  // ib and ia are at most 0.
  PREP(4, mx001, A2.data(), B2.data(), nullptr, nullptr, sp.data());
  COEFS(2, 2, 3, t1, 1, 0, nullptr, A2.data(), B2.data(), nullptr, nullptr, sp.data(), C3.data(), 1.0);
  for (int q = 0; q < 2; ++q)
    for (int j = 0; j < 3; ++j)
      for (int i = 0; i < 2; ++i) EXPECT_EQ(C3[i + 2 * j + 6 * q], 2 * (A2[i + 2 * q] + B2[i + 2 * q]));
}

// The ket-side result for a given IN.
struct KetCase {
  // lev fixes the layout of the input: each bra term owns one group per entry, whether or not a
  // ket term uses that level.
  TermList bra, ket;
  std::vector<std::int32_t> lev;
};

// Forms the result as (ni, ket blocks, bra blocks) directly from the definition. Every t in the
// ket list must occur in kc.lev, because g0 is used as an offset without a check.
std::vector<double> expected_ket(int ni, int mk, const KetCase& kc, const std::vector<double>& IN,
                                 const std::vector<double>& A, const std::vector<double>& B) {
  const int X = kc.ket.nblk(), nb = kc.bra.nblk();
  std::vector<double> OUT(static_cast<std::size_t>(ni) * X * nb);
  int r0 = 0;
  for (int ik = 0; ik < kc.ket.size(); ++ik) {
    const int tau = kc.ket.q[4 * ik];
    // Differentiating a function of P - Q with respect to Q gives a factor -1 per order, hence
    // (-1)^tau.
    const double sgn = tau % 2 ? -1.0 : 1.0;
    int c0 = 0, g = 0;
    for (int ib = 0; ib < kc.bra.size(); ++ib) {
      const int t = kc.bra.q[4 * ib];
      // g runs through all groups again for each ket term, and g0 keeps the start of the one with
      // level tau. For bra terms t = 1, 0 and levels 0, 1 the groups start at 0, 3, 9 and 10, so t
      // = 1 with tau = 1 reads from 3.
      int g0 = -1;
      for (int l : kc.lev) {
        if (l == tau) g0 = g;
        g += ncart(t + l);
      }
      for (int ta = t; ta >= 0; --ta)
        for (int ua = t - ta; ua >= 0; --ua)
          for (int tk = tau; tk >= 0; --tk)
            for (int uk = tau - tk; uk >= 0; --uk) {
              const int va = t - ta - ua, vk = tau - tk - uk;
              // Bra and ket derivatives merge by adding their indices: bra y with ket z becomes
              // (0,1,1), component 4 of order 2.
              const int comp = cpos(ta + tk, ua + uk, va + vk);
              const int r = r0 + cpos(tk, uk, vk), c = c0 + cpos(ta, ua, va);
              for (int i = 0; i < ni; ++i) {
                double sum = 0;
                for (int j = 0; j < mk; ++j)
                  sum += sgn * testing::term_coef(kc.ket.term(ik), A[i + ni * j], B[i + ni * j]) *
                         IN[static_cast<std::size_t>(ni) * mk * (g0 + comp) + i + ni * j];
                OUT[static_cast<std::size_t>(ni) * (r + X * c) + i] = sum;
              }
            }
      c0 += ncart(t);
    }
    r0 += ncart(tau);
  }
  return OUT;
}

// OUT is taken by value: left empty it starts as NaN, which suits an output function that
// overwrites, while an adding one needs the caller's earlier result.
std::vector<double> run_ket(int ni, int mk, const KetCase& kc, const std::vector<double>& IN,
                            const std::vector<double>& A, const std::vector<double>& B, PqOutputFn fn,
                            std::vector<double> OUT = {}) {
  const int X = kc.ket.nblk(), nb = kc.bra.nblk();
  if (OUT.empty()) OUT.assign(static_cast<std::size_t>(ni) * X * nb, NAN);
  SideWork w(ni * mk, 1, kc.ket);
  // 45 is ncart(8), so the highest bra t plus the highest ket t may not exceed 8; the largest
  // cases here reach 7.
  std::vector<double> WORK(static_cast<std::size_t>(ni) * 45, NAN);
  RTOPQKC(ni, mk, kc.bra.q.data(), kc.bra.size(), kc.lev.data(), static_cast<int>(kc.lev.size()), kc.ket.q.data(),
          kc.ket.size(), kc.ket.mx, A.data(), B.data(), IN.data(), WORK.data(), OUT.data(), nb, X, nullptr,
          w.AP.data(), w.BP.data(), w.SP.data(), w.C.data(), 0, fn);
  return OUT;
}

// The size follows the bra-side layout, one column set per (bra term, level) pair, with mk ket
// pairs still unsummed.
std::vector<double> random_in(std::mt19937_64& rng, int ni, int mk, const KetCase& kc) {
  int nin = 0;
  for (int i = 0; i < kc.bra.size(); ++i)
    for (int l : kc.lev) nin += ncart(kc.bra.q[4 * i] + l);
  return testing::uniform(rng, static_cast<std::size_t>(ni) * mk * nin, -1, 1);
}

void expect_close(const std::vector<double>& got, const std::vector<double>& ref) {
  // Sizes are compared first because the loop indexes both vectors by the length of got.
  ASSERT_EQ(got.size(), ref.size());
  for (std::size_t e = 0; e < got.size(); ++e) ASSERT_TRUE(rel_close(got[e], ref[e])) << e << " " << got[e] << " " << ref[e];
}

TEST(KetSide, BlockPairsEqualTheSignedKetSums) {
  std::mt19937_64 rng(31);
  const int ni = 3, mk = 2;
  const std::vector<KetCase> cases = {
      {testing::two_centre_terms(1, 0), testing::two_centre_terms(1, 0),
       testing::levels_of(testing::two_centre_terms(1, 0))},
      {testing::two_centre_terms(2, 1), testing::two_centre_terms(2, 2),
       testing::levels_of(testing::two_centre_terms(2, 2))},
      {testing::one_centre_terms(4), testing::one_centre_terms(3), testing::levels_of(testing::one_centre_terms(3))},
      {testing::one_centre_terms(0), testing::one_centre_terms(0), {0}},
  };
  for (const KetCase& kc : cases) {
    const auto IN = random_in(rng, ni, mk, kc);
    const auto A = testing::uniform(rng, ni * mk, 0.2, 3), B = testing::uniform(rng, ni * mk, 0.2, 3);
    expect_close(run_ket(ni, mk, kc, IN, A, B, SMEAR), expected_ket(ni, mk, kc, IN, A, B));
  }
}

TEST(KetSide, SecondCallSeesNothingOfTheFirst) {
  // Two calls in a row with different lists and data: the matched group of the first call
  // must not leak into the second.
  std::mt19937_64 rng(32);
  const int ni = 4, mk = 3;
  KetCase first{testing::two_centre_terms(2, 2), testing::two_centre_terms(2, 1),
                testing::levels_of(testing::two_centre_terms(2, 1))};
  KetCase second{testing::one_centre_terms(2), testing::one_centre_terms(4),
                 testing::levels_of(testing::one_centre_terms(4))};
  // Returning to the first case checks the change from the shorter lists to the longer ones as
  // well as the reverse.
  for (const KetCase* kc : {&first, &second, &first}) {
    const auto IN = random_in(rng, ni, mk, *kc);
    const auto A = testing::uniform(rng, ni * mk, 0.2, 3), B = testing::uniform(rng, ni * mk, 0.2, 3);
    expect_close(run_ket(ni, mk, *kc, IN, A, B, SMEAR), expected_ket(ni, mk, *kc, IN, A, B));
  }
  // A ket level missing from the level list contributes zeros, not an earlier group.
  KetCase missing{testing::one_centre_terms(1), testing::one_centre_terms(2), {0}};
  const std::vector<double> A(ni * mk, 1.0);
  const auto IN = random_in(rng, ni, mk, missing);
  const auto out = run_ket(ni, mk, missing, IN, A, A, SMEAR);
  // The ket list has t = 2 and t = 0, hence 6 + 1 = 7 rows per bra column. Rows 0 to 5 belong to
  // the missing level 2; row 6 has its level and is not checked. OUT began as NaN, so the zeros
  // must really be written.
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 6; ++r)
      for (int i = 0; i < ni; ++i) EXPECT_EQ(out[static_cast<std::size_t>(ni) * (r + 7 * c) + i], 0.0);
}

TEST(KetSide, SandwichAddsOntoSmear) {
  std::mt19937_64 rng(33);
  const int ni = 2, mk = 2;
  KetCase kc{testing::two_centre_terms(1, 1), testing::two_centre_terms(1, 0),
             testing::levels_of(testing::two_centre_terms(1, 0))};
  const auto IN = random_in(rng, ni, mk, kc);
  const auto A = testing::uniform(rng, ni * mk, 0.2, 3), B = testing::uniform(rng, ni * mk, 0.2, 3);
  const auto once = run_ket(ni, mk, kc, IN, A, B, SMEAR);
  const auto twice = run_ket(ni, mk, kc, IN, A, B, SANDWICH, once);
  // Exact equality holds because x + x is exact in binary floating point.
  for (std::size_t e = 0; e < once.size(); ++e) EXPECT_EQ(twice[e], 2 * once[e]);
}

TEST(KetSide, SmearOfTwoPLevels) {
  // Bra level 1 against ket level 1: column x gets WORK 0 1 2, y 1 3 4, z 2 4 5.
  const std::int32_t p[4] = {1, 0, 0, 0};
  const std::vector<double> WORK = {0, 1, 2, 3, 4, 5};
  std::vector<double> OUT(9, NAN);
  // The output function only spreads WORK over the block. The values stay positive although the
  // ket level is odd, so the sign has to be in WORK beforehand.
  SMEAR(1, p, p, 3, WORK.data(), OUT.data());
  EXPECT_EQ(OUT, (std::vector<double>{0, 1, 2, 1, 3, 4, 2, 4, 5}));
}

TEST(ClassicalScaling, GroupsAreScaledLevels) {
  std::mt19937_64 rng(41);
  const int ni = 3, nk = 2, N = ni * nk;
  // One-centre d bra against a two-centre p-s ket level list (0, 1); ib, ia entries ignored.
  TermList bra;
  // The non-zero ib and ia would change the results if they entered the factor; only k, here 0 and
  // 1, selects a column set of S.
  bra.add(2, 3, 1, 0);
  bra.add(0, 2, 2, 1);
  const std::vector<std::int32_t> lev = {0, 1};
  const auto F0 = testing::uniform(rng, N, -1, 1);
  // Orders 1 to 3 are needed, 3 + 6 + 10 = 19 columns.
  const auto R = testing::uniform(rng, static_cast<std::size_t>(N) * (loffset(4) - 1), -1, 1);
  const auto S = testing::uniform(rng, N * 2, 0.5, 2);
  std::vector<double> OUT(N * (6 + 10 + 1 + 3), NAN);
  RTOPQBCL(ni, 0, nk, bra.q.data(), 2, lev.data(), 2, F0.data(), R.data(), OUT.data(), S.data());
  int b = 0;
  // Each pair is (order, k) in output order: the term t = 2 with levels 0 and 1, then t = 0 with
  // both. Each element is a single product, so no tolerance is needed.
  for (auto [J, k] : {std::pair{2, 0}, {3, 0}, {0, 1}, {1, 1}})
    for (int c = 0; c < ncart(J); ++c, ++b)
      for (int i = 0; i < N; ++i)
        EXPECT_EQ(OUT[N * b + i], S[N * k + i] * (J == 0 ? F0[i] : R[N * (loffset(J) - 1 + c) + i]));
  // Three and four components give the same products.
  std::vector<double> o3(3 * N), o4(4 * N);
  IRAN(N, 3, R.data(), S.data(), o3.data());
  IRAN(N, 4, R.data(), S.data(), o4.data());
  EXPECT_EQ(o3, std::vector<double>(o4.begin(), o4.begin() + 3 * N));
}

// An impossible component count ends the run as a failure (status 1), with the kernel's line.
TEST(ClassicalScalingDeathTest, NoComponentsStopsTheRun) {
  // The fast style forks at the statement, so the child works with the scratch directory already
  // made; the threadsafe style would run the test body again.
  GTEST_FLAG_SET(death_test_style, "fast");
  testing::ScratchDir dir("iran");
  const double x = 1.0;
  double y = 0.0;
  // Redirection happens inside the death statement and therefore only in the child. The parent
  // reads the file once the child has exited.
  EXPECT_EXIT((testing::to_out_file(), IRAN(1, 0, &x, &x, &y)), ::testing::ExitedWithCode(1), "");
  const std::string out = testing::slurp("out");
  EXPECT_NE(out.find(" The Wrath of Allah is upon us!\n"), std::string::npos) << out;
}

}  // namespace
}  // namespace tarvex
