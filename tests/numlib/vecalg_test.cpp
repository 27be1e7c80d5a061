// Vector helpers, orthonormalisation and strip-store matrix products.
#include "numlib/vecalg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "files/strip_store.h"
#include "frame/memory.h"
#include "frame/scratch.h"
#include "numlib/blasnames.h"
#include "recio/recio.h"
#include "state/blocks.h"
#include "support/output.h"
#include "support/scratch.h"

namespace tarvex {
namespace {

using I4 = std::int32_t;
using Mat = std::vector<double>;

// Columns are stored one after another with nr as the leading dimension. The generator is seeded
// afresh in each call, so the same arguments give the same matrix, and tests that need independent
// matrices pass different seeds.
Mat random_matrix(int nr, int nc, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  Mat a(static_cast<std::size_t>(nr) * nc);
  for (auto& x : a) x = u(rng);
  return a;
}

// Plain triple loop over n x n column-stored matrices, the in-memory reference for the strip-store
// products. With ta the element a(k,i) replaces a(i,k), which gives A^T B; b is never transposed.
Mat matmul(int n, const Mat& a, const Mat& b, bool ta = false) {
  Mat c(static_cast<std::size_t>(n) * n, 0.0);
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      double s = 0;
      for (int k = 0; k < n; ++k) s += (ta ? a[k + i * n] : a[i + k * n]) * b[k + j * n];
      c[i + j * n] = s;
    }
  return c;
}

// The loop runs over the length of a, so b must hold at least as many elements.
double maxdiff(const Mat& a, const Mat& b) {
  double w = 0;
  for (std::size_t k = 0; k < a.size(); ++k) w = std::max(w, std::fabs(a[k] - b[k]));
  return w;
}

using testing::to_out_file;

// The fatal-path harness: the call runs in a child writing "out" in a scratch directory.
std::string fatal_output(const char* tag, void (*setup)(), void (*call)()) {
  // The directory is made before the child starts, so the child's "out" lands in it and the parent
  // can read it after the child has exited.
  testing::ScratchDir dir(tag);
  // The comma expression runs in the child: first the output unit is connected, then the optional
  // setup fills the state blocks, then the call under test ends the process. Blocks changed by
  // setup therefore keep their old values in the parent. The void() arm gives both branches of the
  // conditional the same type when setup is null.
  EXPECT_EXIT((to_out_file(), setup ? setup() : void(), call()), ::testing::ExitedWithCode(1), "") << tag;
  return testing::slurp(dir.path() / "out");
}

// ---------------------------------------------------------------- small helpers

TEST(VectorHelpers, FillsZerosProductsAndBlocks) {
  std::vector<double> v(5, 2.0);
  VZERO(v.data(), 3);
  EXPECT_EQ(v, (std::vector<double>{0, 0, 0, 2, 2}));
  // A negative length has to leave the vector alone.
  VZERO(v.data(), -1);
  std::vector<I4> iv(6, 0);
  // The bounds are 1-based and inclusive: 2 to 4 sets iv[1], iv[2] and iv[3].
  IFILL(iv.data(), 6, 2, 4, 7);
  EXPECT_EQ(iv, (std::vector<I4>{0, 7, 7, 7, 0, 0}));
  IFILL(iv.data(), 6, 5, 4, 9);  // i2 < i1: nothing
  EXPECT_EQ(iv, (std::vector<I4>{0, 7, 7, 7, 0, 0}));
  RFILL(v.data(), 5, 4, 5, -1.5);
  EXPECT_EQ(v, (std::vector<double>{0, 0, 0, -1.5, -1.5}));

  const double a[] = {1, 2, 3}, b[] = {-2, 0.5, 4};
  double c[3];
  // The cross product a x b is (6.5, -10, 4.5). These values and their partial products are exact
  // in binary, so the comparisons need no tolerance.
  VPROD(c, a, b);
  EXPECT_EQ(c[0], 2 * 4 - 3 * 0.5);
  EXPECT_EQ(c[1], 3 * -2 - 1 * 4);
  EXPECT_EQ(c[2], 1 * 0.5 - 2 * -2);

  Mat m = random_matrix(5, 4, 1);  // lda 5, 4 columns
  Mat t = m;
  // Only the leading 4 x 4 block is transposed in place. The fifth row is padding of the leading
  // dimension 5 and must keep its values, hence the two cases in the check.
  TRNSPOZ(t.data(), 5, 4);
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 5; ++i) EXPECT_EQ(t[i + 5 * j], i < 4 ? m[j + 5 * i] : m[i + 5 * j]);
  MZERO(t.data(), 5, 3);
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 5; ++i) {
      if (i < 3 && j < 3) {
        EXPECT_EQ(t[i + 5 * j], 0.0);
      }
    }

  // DINC is passed no leading dimension for the big matrix, so nfb has to match its order, 6,
  // before the call.
  JOBDIMS.nfb = 6;
  Mat big = random_matrix(6, 6, 2);
  Mat blk(2 * 3);
  // A 2 x 3 block is copied from behind row offset 1 and column offset 2, so blk(1,1) is big(2,3),
  // element 1 + 6 * 2 = 13 of the array.
  DINC(2, 3, 1, 2, big.data(), blk.data());
  for (int j = 1; j <= 3; ++j)
    for (int i = 1; i <= 2; ++i) EXPECT_EQ(blk[(i - 1) + 2 * (j - 1)], big[(1 + i - 1) + 6 * (2 + j - 1)]);
}

TEST(VectorHelpers, NormalAndSchmidt) {
  // The length is 5, so the expected components are 3/5 and -4/5.
  std::vector<double> v = {3.0, 0.0, -4.0};
  NORMAL(3, v.data());
  EXPECT_NEAR(v[0], 0.6, 2e-16);
  EXPECT_NEAR(v[2], -0.8, 2e-16);

  // Columns 1 and 2 orthonormal; column 3 is projected against them, not normalised.
  Mat c = {1, 0, 0, 0, 0.6, 0.8, 2, 1, 3};
  // Column 3 is (2, 1, 3). Column 1 takes away the 2; the overlap with column 2 is 0.6 + 2.4 = 3,
  // which leaves (0, 1 - 1.8, 3 - 2.4) = (0, -0.8, 0.6).
  SCHMIDT(3, 3, c.data(), 3, 1, 2);
  const double d = 1 * 0.6 + 3 * 0.8;
  EXPECT_NEAR(c[6], 0.0, 1e-15);
  EXPECT_NEAR(c[7], 1 - d * 0.6, 1e-15);
  EXPECT_NEAR(c[8], 3 - d * 0.8, 1e-15);
  const Mat before = c;
  SCHMIDT(3, 3, c.data(), 3, 2, 1);  // i1 > i2: unchanged
  EXPECT_EQ(c, before);
}

TEST(VectorHelpersFatal, ZeroVectorCannotBeNormalised) {
  const std::string out = fatal_output("normal", nullptr, [] {
    double v[2] = {0.0, 0.0};
    NORMAL(2, v);
  });
  EXPECT_NE(out.find("  Can't normalize vector, subroutine normal \n"), std::string::npos) << out;
}

// ---------------------------------------------------------------- ORTHD / ORTHE

// Q of a QR factorisation with positive diagonal R, by classical Householder-free Gram-Schmidt
// in long double (a reference independent of the code under test).
Mat reference_q(int n, int m, const Mat& c, int ldc) {
  // The result is packed with leading dimension n, whatever ldc is. The columns of c must be
  // linearly independent, since each is divided by the length that remains after the projections.
  std::vector<long double> q(static_cast<std::size_t>(n) * m);
  for (int j = 0; j < m; ++j) {
    for (int k = 0; k < n; ++k) q[k + j * n] = c[k + j * ldc];
    // The second pass removes the small overlaps that rounding leaves after the first one.
    for (int pass = 0; pass < 2; ++pass)
      for (int i = 0; i < j; ++i) {
        long double d = 0;
        for (int k = 0; k < n; ++k) d += q[k + i * n] * q[k + j * n];
        for (int k = 0; k < n; ++k) q[k + j * n] -= d * q[k + i * n];
      }
    long double s = 0;
    for (int k = 0; k < n; ++k) s += q[k + j * n] * q[k + j * n];
    // Dividing by the positive root fixes the sign of each column. Without this convention Q would
    // be determined only up to a sign per column and could not be compared element by element.
    s = std::sqrt(s);
    for (int k = 0; k < n; ++k) q[k + j * n] /= s;
  }
  return Mat(q.begin(), q.end());
}

TEST(Orthd, MatchesQrWithPositiveDiagonal) {
  JOBOPTS.iprt(198) = 0;
  const int n = 40, m = 25, ldc = 43;
  // The matrix has 43 rows but only 40 are orthogonalised. The last three hold random numbers too,
  // so any write to the padding shows up in the exact comparison below.
  Mat c = random_matrix(ldc, m, 9);
  const Mat c0 = c;
  ORTHD(c.data(), ldc, n, m);
  const Mat q = reference_q(n, m, c0, ldc);
  for (int j = 0; j < m; ++j) {
    for (int k = 0; k < n; ++k) EXPECT_NEAR(c[k + j * ldc], q[k + j * n], 1e-13);
    for (int k = n; k < ldc; ++k) EXPECT_EQ(c[k + j * ldc], c0[k + j * ldc]);
  }
}

// A large set is projected in groups of columns: the result is bit for bit the
// plain column-by-column modified Gram-Schmidt.
TEST(Orthd, LargeSetsGiveTheSequentialResultBitForBit) {
  JOBOPTS.iprt(198) = 0;
  const int n = 320, m = 300;
  Mat c = random_matrix(n, m, 77);
  Mat ref = c;
  for (int j = 0; j < m; ++j) {
    double* cj = &ref[static_cast<std::size_t>(j) * n];
    for (int i = 0; i < j; ++i) {
      const double* ci = &ref[static_cast<std::size_t>(i) * n];
      const double d = SDOT(n, ci, 1, cj, 1);
      // The cutoff is a float constant widened to double, which differs slightly from the double
      // 1.0e-17. Bitwise agreement depends on the same cutoff, the same order of projections and
      // the same rounding.
      if (std::fabs(d) >= double(1.0e-17f)) SAXPY(n, -d, ci, 1, cj, 1);
    }
    // The squares are summed in long double and the factor is rounded to double once; a sum in
    // double could change the last bits.
    long double s = 0;
    for (int k = 0; k < n; ++k) s += static_cast<long double>(cj[k]) * cj[k];
    const double f = static_cast<double>(1.0L / std::sqrt(s));
    // This reference makes a single pass over the earlier columns, so it is comparable only while
    // no column shrinks enough to need a second one. The assertion confirms that for the chosen
    // seed.
    ASSERT_LE(f, 10.0);
    for (int k = 0; k < n; ++k) {
      const double x = f * cj[k];
      cj[k] = std::fabs(x) < double(1.0e-17f) ? 0.0 : x;
    }
  }
  ORTHD(c.data(), n, n, m);
  EXPECT_EQ(c, ref);
}

TEST(Orthd, NearlyParallelColumnIsOrthogonalisedTwice) {
  JOBOPTS.iprt(198) = 0;
  // Projecting out the first column leaves (0, 0.0999), and the factor 1 / 0.0999 is about 10.01,
  // just beyond the limit of 10 asserted in the test above.
  Mat c = {1.0, 0.0, 0.995, 0.0999};
  ORTHD(c.data(), 2, 2, 2);
  EXPECT_EQ(c[0], 1.0);
  EXPECT_EQ(c[1], 0.0);
  EXPECT_EQ(c[2], 0.0);
  EXPECT_EQ(c[3], 1.0);
  // With no columns the array must stay as it is.
  Mat none = {5.0};
  ORTHD(none.data(), 1, 1, 0);
  EXPECT_EQ(none[0], 5.0);
}

TEST(Orthd, ReportsTheLargestOverlap) {
  testing::ScratchDir dir;
  to_out_file();
  JOBOPTS.iprt(198) = 2;
  JOBOPTS.iprt(6) = 0;
  // The overlaps are 0.6 for columns 1 and 2, 0 for 1 and 3, and 0.4 for 2 and 3, so the report
  // has to name the pair 1, 2.
  Mat c = {1.0, 0.0, 0.0, 0.6, 0.8, 0.0, 0.0, 0.5, 0.5};
  ORTHD(c.data(), 3, 3, 3);
  // The print option is global; it is reset so that later tests run without the report. Closing
  // the unit then completes the file before it is read.
  JOBOPTS.iprt(198) = 0;
  recio::close(6);
  const std::string out = testing::slurp(dir.path() / "out");
  EXPECT_EQ(out.rfind("  Largest Off-Diagonal in Orthd            1           2", 0), 0u) << out;
  EXPECT_NE(out.find("0.59999999999999998"), std::string::npos) << out;
}

TEST(OrthdFatal, ColumnsThatCannotBeRenormalised) {
  // Two equal columns: the second loses all its length.
  const std::string out = fatal_output("orthd", nullptr, [] {
    static double c[] = {0.6, 0.8, 0.6, 0.8};
    ORTHD(c, 2, 2, 2);
  });
  EXPECT_NE(out.find("\n\n\n      orthd: vector no.  2 can't be renormalized\n"), std::string::npos) << out;
}

TEST(Orthe, GramSchmidtOfTheOccupiedOrbitals) {
  const int nfb = 12, nocc = 5;
  JOBDIMS.nfb = nfb;
  JOBDIMS.nocc = nocc;
  Mat c = random_matrix(nfb, nocc, 31);
  const Mat c0 = c;
  // Only the lower triangle, i >= j, is filled with the overlaps of the orbitals; the upper one
  // stays zero.
  Mat s(nocc * nocc, 0.0);
  for (int j = 0; j < nocc; ++j)
    for (int i = j; i < nocc; ++i) {
      double d = 0;
      for (int k = 0; k < nfb; ++k) d += c[k + i * nfb] * c[k + j * nfb];
      s[i + j * nocc] = d;
    }
  ORTHE(c.data(), s.data());
  const Mat q = reference_q(nfb, nocc, c0, nfb);
  EXPECT_LT(maxdiff(c, q), 1e-13);
}

TEST(OrtheFatal, ZeroOrNegativeDiagonal) {
  const std::string out = fatal_output(
      "orthe", [] { JOBDIMS.nfb = 2; JOBDIMS.nocc = 2; },
      [] {
        static double c[] = {1, 0, 1, 0};
        // These overlaps fit two equal unit orbitals: once the first is projected out, the second
        // diagonal element is 1 - 1 * 1 = 0.
        static double s[] = {1, 1, 1, 1};  // the second orbital equals the first
        ORTHE(c, s);
      });
  EXPECT_NE(out.find("  Orthe: Can't renormalize orbital            2\n"), std::string::npos) << out;
}

// ---------------------------------------------------------------- strip-store products

// A fresh strip store of order nfb with strips of mtrip columns (the last one shorter).
class StripProducts : public ::testing::Test {
 protected:
  // 23 is not a multiple of 5, so the tests also cover a short strip: (23 + 4) / 5 = 5 strips, of
  // 5, 5, 5, 5 and 3 columns.
  static constexpr int nfb = 23;
  static constexpr int mtrip = 5;
  void SetUp() override {
    dir_ = std::make_unique<testing::ScratchDir>();
    IOUNIT.iout = 6;
    JOBOPTS.iopt(5) = 0;
    JOBOPTS.iprt(99) = 0;
    JOBOPTS.iprt(5) = 0;
    JOBOPTS.iopt(70) = 0;
    JOBOPTS.iopt(71) = 0;
    ATOMORBS.noelec = 0;
    JOBDIMS.nfb = nfb;
    RUNCTL.mtrip = mtrip;
    STRIPGEOM.nstrip = (nfb + mtrip - 1) / mtrip;
    for (int k = 1; k <= STRIPGEOM.nstrip; ++k) STRIPGEOM.ncol(k) = std::min(mtrip, nfb - (k - 1) * mtrip);
    // The strip directory is global and outlives a test, so it is emptied here before the store is
    // initialised.
    STRIPDIR.numnxn = 0;
    STRIPDIR.nxnlook = 0;
    STRIPDIR.indnxn.fill(-10000);
    STRIPDIR.inxn.fill(0);
    MEMINIT();
    INITIO();
    // Each work array holds one full strip, nfb x mtrip.
    w1_.assign(static_cast<std::size_t>(nfb) * mtrip, 0.0);
    w2_.assign(static_cast<std::size_t>(nfb) * mtrip, 0.0);
  }
  void TearDown() override {
    // The units are closed before the directory that holds their files goes away.
    recio::close_all();
    dir_.reset();
  }
  void put(int label, const Mat& m) { WRSTRIP(nfb, nfb, label, 0, m.data()); }
  Mat get(int label, int ncol = nfb) {
    Mat m(static_cast<std::size_t>(nfb) * ncol);
    RDSTRIP(nfb, ncol, label, 0, m.data());
    return m;
  }
  std::unique_ptr<testing::ScratchDir> dir_;
  Mat w1_, w2_;
};

TEST_F(StripProducts, OocnxnAgainstInMemoryProducts) {
  for (int pool : {0, 1}) {
    JOBOPTS.iopt(5) = pool;
    const Mat a = random_matrix(nfb, nfb, 41), b = random_matrix(nfb, nfb, 42);
    // The in-place product at the end of the loop body overwrites label 30, so b has to be stored
    // again for the second round.
    put(30, b);
    Mat am = a;
    OOCNXN("n", am.data(), 30, 31, w1_.data(), w2_.data());
    EXPECT_EQ(am, a);
    EXPECT_LT(maxdiff(get(31), matmul(nfb, a, b)), 1e-13);
    // A whole word is accepted as the operation; this one begins with the lower-case t.
    OOCNXN("transposed", am.data(), 30, 32, w1_.data(), w2_.data());
    EXPECT_EQ(am, a);
    EXPECT_LT(maxdiff(get(32), matmul(nfb, a, b, true)), 1e-13);
    // In place: lblb = lblc.
    OOCNXN("n", am.data(), 30, 30, w1_.data(), w2_.data());
    EXPECT_LT(maxdiff(get(30), matmul(nfb, a, b)), 1e-13);
  }
}

TEST_F(StripProducts, AbanxnTripleProducts) {
  const Mat a = random_matrix(nfb, nfb, 51), b = random_matrix(nfb, nfb, 52), q = random_matrix(nfb, nfb, 53);
  put(40, b);
  put(41, q);
  const Mat ab = matmul(nfb, a, b);
  const Mat qab = matmul(nfb, q, ab);
  const Mat btab = matmul(nfb, b, ab, true);
  struct Case {
    // A negative lblq selects X = B^T A B instead of X = Q A B. A negative lblout leaves X in a;
    // otherwise X goes to that label and a comes back holding the left factor, q or b.
    int lblout, lblq;
    const Mat* x;
    const Mat* a_after;  // nullptr: a receives X
  };
  const Case cases[] = {{42, 41, &qab, &q}, {-1, 41, &qab, nullptr}, {43, -1, &btab, &b},
                        {-1, -1, &btab, nullptr}, {9, -1, &btab, &b}};
  for (const auto& c : cases) {
    Mat am = a;
    ABANXN(am.data(), c.lblout, 40, c.lblq, w1_.data(), w2_.data());
    if (c.a_after) {
      EXPECT_EQ(am, *c.a_after) << c.lblout << " " << c.lblq;
      EXPECT_LT(maxdiff(get(c.lblout), *c.x), 1e-12) << c.lblout << " " << c.lblq;
    } else {
      EXPECT_LT(maxdiff(am, *c.x), 1e-12) << c.lblq;
    }
  }
  // Matrix lbla := B^T A B through the pool.
  put(44, a);
  ZABANXN(44, 40);
  EXPECT_LT(maxdiff(get(44), btab), 1e-12);
  // No pool array may be left allocated after the call.
  EXPECT_EQ(MEMTAB.narrays, 0);
}

TEST_F(StripProducts, CopiesAndSums) {
  const Mat a = random_matrix(nfb, nfb, 61), b = random_matrix(nfb, nfb, 62);
  put(50, a);
  put(51, b);
  // Seven columns are one full strip and two columns of the next, so the copy ends inside a strip.
  // Only those seven are read back.
  COPYNXN(50, 52, 7);
  const Mat c7 = get(52, 7);
  EXPECT_EQ(c7, Mat(a.begin(), a.begin() + nfb * 7));
  ZAXPYNXN(-0.5, 50, 51);
  Mat want(b);
  for (std::size_t k = 0; k < want.size(); ++k) want[k] = b[k] + -0.5 * a[k];
  EXPECT_LT(maxdiff(get(51), want), 1e-15);
  put(53, a);
  put(54, b);
  Mat d(nfb * nfb, 1.0), w(nfb * nfb);
  const double coef[] = {2.0, -3.0};
  // The label passed is the one before the first matrix: 52 with a count of 2 adds matrices 53 and
  // 54. The sum is added to what d already holds, here 1, giving 1 + 2a - 3b.
  MADDNXN(52, 2, coef, d.data(), w.data());
  for (std::size_t k = 0; k < d.size(); ++k) EXPECT_NEAR(d[k], (1.0 + 2.0 * a[k]) + -3.0 * b[k], 1e-14);
  EXPECT_EQ(MEMTAB.narrays, 0);
}

TEST(OocnxnFatal, OnlyLowerCaseOpLetters) {
  for (const char* op : {"N", "T", "x", ""}) {
    testing::ScratchDir dir(op);
    // Null matrices suffice because the operation letter is rejected before they are used.
    EXPECT_EXIT((to_out_file(), JOBDIMS.nfb = 2, OOCNXN(op, nullptr, 1, 2, nullptr, nullptr)),
                ::testing::ExitedWithCode(1), "");
    const std::string out = testing::slurp(dir.path() / "out");
    // An empty operation is reported as a single blank.
    const std::string want = std::string("  Illegal to oocnxn, first variable: ") + (*op ? op : " ") + "\n";
    EXPECT_NE(out.find(want), std::string::npos) << out;
  }
}

}  // namespace
}  // namespace tarvex
