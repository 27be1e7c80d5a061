// Blocked diagonalisation, canonical degenerate vectors, permutations and sign rules.
#include "numlib/diablk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "frame/memory.h"
#include "numlib/blasnames.h"
#include "numlib/vecalg.h"
#include "recio/recio.h"
#include "state/blocks.h"
#include "state/dims.h"
#include "state/runctl.h"
#include "support/output.h"
#include "support/matrices.h"
#include "support/scratch.h"


namespace tarvex {
namespace {

using I4 = std::int32_t;
using Mat = std::vector<double>;  // column-major

// Sets the shared job options for the lifetime of the object, so a test must keep it in scope
// around its calls. In these tests the first argument controls the degenerate treatment (0 leaves
// it to the caller's ideg, 1 forces it on, -1 off) and the second switches on tie handling in
// DAYGLO.
struct Options {
  Options(int i16 = 0, int i20 = 0) {
    JOBOPTS.iopt(16) = i16;
    JOBOPTS.iopt(20) = i20;
    JOBOPTS.iprt(169) = 0;
    JOBOPTS.iprt(198) = 0;
    IOUNIT.iout = 6;
  }
  // Restores the two options alone. A test that raises a print level has to reset it itself.
  ~Options() {
    JOBOPTS.iopt(16) = 0;
    JOBOPTS.iopt(20) = 0;
  }
};

using testing::random_symmetric;

// Eigenvalues and vectors of a symmetric matrix by plain LAPACK.
void lapack_eig(int n, Mat& a, std::vector<double>& w) {
  // The matrix is overwritten by its eigenvectors, stored by column, and w receives the
  // eigenvalues in ascending order.
  w.assign(n, 0.0);
  I4 info = 0;
  const I4 lwork = 64 * n;
  std::vector<double> work(lwork);
  SSYEV("V", "U", n, a.data(), n, w.data(), work.data(), lwork, info);
  // A fatal assertion needs a function returning void, which is why the results come back through
  // the arguments. It leaves this helper but not the calling test.
  ASSERT_EQ(info, 0);
}

// A symmetric matrix Q diag(ev) Q^T with a random orthogonal Q.
Mat with_spectrum(const std::vector<double>& ev, unsigned seed) {
  const int n = static_cast<int>(ev.size());
  // The eigenvectors of a random symmetric matrix serve as the random orthogonal Q.
  Mat q = random_symmetric(n, seed);
  std::vector<double> w;
  lapack_eig(n, q, w);
  Mat a(static_cast<std::size_t>(n) * n, 0.0);
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      double s = 0;
      for (int k = 0; k < n; ++k) s += q[i + k * n] * ev[k] * q[j + k * n];
      a[i + j * n] = s;
    }
  // Rounding can make the sums for (i, j) and (j, i) differ in the last bits, so the lower
  // triangle is copied to the upper one to make the symmetry exact.
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < j; ++i) a[i + j * n] = a[j + i * n];
  return a;
}

// Largest element of |A V - V diag(e)|, an absolute error. Both matrices must be packed with
// leading dimension n, and a vector paired with the wrong eigenvalue shows up here even if both
// are correct by themselves.
double residual(int n, const Mat& a0, const Mat& v, const std::vector<double>& e) {
  double worst = 0;
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      double s = 0;
      for (int k = 0; k < n; ++k) s += a0[i + k * n] * v[k + j * n];
      worst = std::max(worst, std::fabs(s - e[j] * v[i + j * n]));
    }
  return worst;
}

// Largest deviation of V^T V from the unit matrix, covering both the norms and the mutual overlaps
// of the columns.
double orthonormality(int n, const Mat& v) {
  double worst = 0;
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      double s = 0;
      for (int k = 0; k < n; ++k) s += v[k + i * n] * v[k + j * n];
      worst = std::max(worst, std::fabs(s - (i == j ? 1.0 : 0.0)));
    }
  return worst;
}

// Supplies the work arrays, sized by lda, and forwards to DIABLK. On return a holds the
// eigenvectors in place of the matrix. A negative lda means the matrix is packed.
void diablk(int ideg, int isort, int n, Mat& a, std::vector<double>& e, const std::vector<I4>& isym,
            int lda = -1) {
  if (lda < 0) lda = n;
  e.assign(n, 0.0);
  std::vector<double> wk3(3 * lda);
  std::vector<I4> ilab(lda), icnt(lda), iperm(3 * lda);
  DIABLK(ideg, isort, n, a.data(), lda, e.data(), isym.data(), wk3.data(), ilab.data(), icnt.data(),
         iperm.data());
}

// ---------------------------------------------------------------- permutations

TEST(Permutations, GatherThenOptionalReversal) {
  struct Case {
    int idir;
    std::vector<I4> indx;
    std::vector<double> in, out;
  };
  // Element k of the result is in(indx(k)): with {3, 1, 2}, the input 10, 20, 30 becomes 30, 10,
  // 20. A negative idir then reverses that to 20, 10, 30. Only the sign matters, as the cases with
  // 1 and -2 show.
  const Case cases[] = {
      {0, {3, 1, 2}, {10, 20, 30}, {30, 10, 20}},
      {-1, {3, 1, 2}, {10, 20, 30}, {20, 10, 30}},
      {1, {1, 2, 3, 4}, {1, 2, 3, 4}, {1, 2, 3, 4}},
      {-2, {1, 2, 3, 4}, {1, 2, 3, 4}, {4, 3, 2, 1}},
      {0, {2, 3, 4, 5, 1}, {1, 2, 3, 4, 5}, {2, 3, 4, 5, 1}},
      {0, {5, 4, 3, 2, 1}, {1, 2, 3, 4, 5}, {5, 4, 3, 2, 1}},
      {0, {1}, {7}, {7}},
  };
  for (const auto& c : cases) {
    const I4 n = static_cast<I4>(c.indx.size());
    std::vector<I4> ix(c.indx);
    // The index array is three times as long as the permutation, and the tail is work space. The
    // filler -99 makes sure nothing depends on its initial contents.
    ix.resize(3 * n, -99);
    std::vector<double> v(c.in);
    SORTVEC(c.idir, n, v.data(), ix.data());
    EXPECT_EQ(v, c.out);
    EXPECT_TRUE(std::equal(c.indx.begin(), c.indx.end(), ix.begin()));  // 1..n unchanged
    std::vector<I4> iv(c.in.begin(), c.in.end());
    // Reuses the index array of the previous call, which works because its first n entries come
    // back unchanged.
    SORTIVEC(c.idir, n, iv.data(), ix.data());
    EXPECT_EQ(std::vector<double>(iv.begin(), iv.end()), c.out);
  }
}

TEST(Permutations, RowsAndColumnsOfAMatrixWithLeadingDimension) {
  std::mt19937 rng(3);
  const int nrow = 37, ncol = 23, lda = 41;
  Mat a(static_cast<std::size_t>(lda) * ncol);
  for (auto& x : a) x = std::uniform_real_distribution<double>(-1, 1)(rng);
  for (int idir : {0, -1}) {
    std::vector<I4> pr(nrow), pc(ncol);
    for (int i = 0; i < nrow; ++i) pr[i] = i + 1;
    for (int i = 0; i < ncol; ++i) pc[i] = i + 1;
    std::shuffle(pr.begin(), pr.end(), rng);
    std::shuffle(pc.begin(), pc.end(), rng);
    // The sorting calls get copies with added work space, and pr and pc stay as they are for the
    // check below.
    std::vector<I4> ir(pr), ic(pc);
    ir.resize(3 * nrow);
    ic.resize(3 * ncol);
    Mat b(a);
    // The first extent is the one being permuted, so rows pass nrow, ncol and columns pass ncol,
    // nrow.
    SORTMATI(idir, nrow, ncol, b.data(), lda, ir.data());
    SORTMATJ(idir, ncol, nrow, b.data(), lda, ic.data());
    for (int j = 1; j <= ncol; ++j)
      for (int i = 1; i <= nrow; ++i) {
        // With a negative idir, row 1 comes from the last index entry, pr(37), and row 37 from
        // pr(1). Columns follow the same rule.
        const int si = pr[(idir < 0 ? nrow + 1 - i : i) - 1];
        const int sj = pc[(idir < 0 ? ncol + 1 - j : j) - 1];
        ASSERT_EQ(b[(i - 1) + (j - 1) * lda], a[(si - 1) + (sj - 1) * lda]) << i << " " << j;
      }
    // Rows below nrow (inside lda) are not touched.
    for (int j = 0; j < ncol; ++j)
      for (int i = nrow; i < lda; ++i) ASSERT_EQ(b[i + j * lda], a[i + j * lda]);
  }
}

using testing::to_out_file;

TEST(PermutationsFatal, BadAndRepeatedIndicesAreRefused) {
  struct Case {
    const char* what;
    // A plain function pointer accepts lambdas that capture nothing, so the data they work on has
    // to be static.
    void (*call)();
    const char* text;  // message, then k and indx(k) in free form
    // The position in the index array and the value found there. For a repeated index the later
    // occurrence is reported: {2, 1, 2} gives k = 3 with value 2.
    I4 k, ik;
  };
  static double v[16];
  static I4 iv[16];
  const Case cases[] = {
      {"col zero", [] { I4 ix[9] = {1, 0, 3}; SORTMATJ(0, 3, 1, v, 1, ix); }, " bad index array in sortmatj ", 2, 0},
      {"row big", [] { I4 ix[9] = {4, 1, 2}; SORTMATI(0, 3, 2, v, 3, ix); }, " bad index array in sortmati ", 1, 4},
      {"vec neg", [] { I4 ix[9] = {1, 2, -3}; SORTVEC(0, 3, v, ix); }, " bad index array in sortvec ", 3, -3},
      {"ivec repeat", [] { I4 ix[9] = {2, 1, 2}; SORTIVEC(0, 3, iv, ix); }, " bad index array in sortivec ", 3, 2},
      {"col repeat", [] { I4 ix[9] = {1, 1, 3}; SORTMATJ(-1, 3, 1, v, 1, ix); }, " bad index array in sortmatj ", 2, 1},
  };
  for (const auto& c : cases) {
    testing::ScratchDir dir(c.what);
    EXPECT_EXIT((to_out_file(), c.call()), ::testing::ExitedWithCode(1), "") << c.what;
    const std::string out = testing::slurp(dir.path() / "out");
    std::string expect = std::string(" ") + c.text;
    char nums[64];
    // Both integers are expected right-justified in fields of twelve characters, directly after
    // the message text.
    std::snprintf(nums, sizeof nums, "%12d%12d", c.k, c.ik);
    expect += nums;
    EXPECT_NE(out.find(expect), std::string::npos) << c.what << "\n" << out;
  }
}

// ---------------------------------------------------------------- sign rules

TEST(SignRules, MarginAndFirstSignificantComponent) {
  struct Case {
    bool second;  // SGN2EVEC
    std::vector<double> in, out;
  };
  // SGNEVEC makes the component of largest size positive, and a later one takes over only by
  // exceeding the current one by a small relative margin. In the first case -0.6 - 1e-11 is within
  // that margin, so the positive 0.6 decides and nothing flips. SGN2EVEC makes the first component
  // that is not negligible positive. It passes over 1e-7 to reach -0.3, and a vector of negligible
  // entries stays unchanged.
  const Case cases[] = {
      {false, {0.6, -0.6 - 1.0e-11, 0.5}, {0.6, -0.6 - 1.0e-11, 0.5}},
      {false, {0.6, -0.7, 0.5}, {-0.6, 0.7, -0.5}},
      {false, {-0.6, 0.6, 0.5}, {0.6, -0.6, -0.5}},  // tie: the first wins
      {false, {0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}},
      {true, {1.0e-7, -0.3, 0.9}, {-1.0e-7, 0.3, -0.9}},
      {true, {-1.0e-7, 0.3, -0.9}, {-1.0e-7, 0.3, -0.9}},
      {true, {1.0e-7, -5.0e-7, 0.0}, {1.0e-7, -5.0e-7, 0.0}},
  };
  for (const auto& c : cases) {
    std::vector<double> v(c.in);
    const I4 n = static_cast<I4>(v.size());
    if (c.second)
      SGN2EVEC(n, 1, v.data(), n);
    else
      SGNEVEC(n, 1, v.data(), n);
    EXPECT_EQ(v, c.out);
  }
  // The margin grows with the row: row 3 must exceed x (1 + 3e-10).
  std::vector<double> w = {0.5, 0.1, -0.5 * (1 + 2.0e-10)};
  SGNEVEC(3, 1, w.data(), 3);
  // An excess of 2e-10 is below the margin of row 3, so row 1 still decides and stays positive.
  EXPECT_GT(w[0], 0.0);
  w = {0.5, 0.1, -0.5 * (1 + 4.0e-10)};
  SGNEVEC(3, 1, w.data(), 3);
  // An excess of 4e-10 is enough for the negative row 3 to become the deciding component, so the
  // whole vector is flipped.
  EXPECT_LT(w[0], 0.0);
}

// ---------------------------------------------------------------- DIABLK

TEST(Diablk, NegativeLabelsNeedNoEigensolver) {
  Options opt;
  const int n = 4;
  Mat a = random_symmetric(n, 5);
  const Mat a0 = a;
  std::vector<double> e;
  // Rows 1 and 3 share the label -1 but are still not coupled: a negative label makes a row a
  // block of its own. Its eigenvalue is the diagonal element and its vector a unit vector, both
  // exact.
  diablk(0, 0, n, a, e, {-1, -2, -1, -3});
  for (int i = 0; i < n; ++i) {
    EXPECT_EQ(e[i], a0[i + i * n]);
    for (int j = 0; j < n; ++j) EXPECT_EQ(a[i + j * n], i == j ? 1.0 : 0.0);
  }
}

TEST(Diablk, EigenvectorsReturnToTheRowsOfTheirBlock) {
  Options opt;
  // Labels (1, 2, 1): rows 1 and 3 form one block.
  Mat a = {2.0, 0.3, 1.0, 0.3, 5.0, 0.2, 1.0, 0.2, 2.0};
  std::vector<double> e;
  // Rows 1 and 3 give the block {2, 1; 1, 2} with eigenvalues 1 and 3, and row 2 keeps its
  // diagonal 5. The elements 0.3 and 0.2 between different labels are ignored. With isort 0 the
  // values are put back on the rows of their block, giving 1, 5, 3 and not an overall order.
  diablk(0, 0, 3, a, e, {1, 2, 1});
  EXPECT_NEAR(e[0], 1.0, 1e-14);
  EXPECT_NEAR(e[1], 5.0, 1e-14);
  EXPECT_NEAR(e[2], 3.0, 1e-14);
  const double r = std::sqrt(0.5);
  // Columns 1 and 3 have two components of equal size, so the first one is made positive.
  const Mat want = {r, 0.0, -r, 0.0, 1.0, 0.0, r, 0.0, r};
  for (int k = 0; k < 9; ++k) EXPECT_NEAR(a[k], want[k], 1e-14) << k;
}

// Interleaved labels, every isort; residuals against the decoupled matrix.
TEST(Diablk, OrdersOfTheEigenvalues) {
  const int n = 30;
  std::vector<I4> isym(n);
  // The labels cycle through 1 to 4 so that no block is contiguous. Two rows are then turned into
  // single blocks with a shared negative label.
  for (int i = 0; i < n; ++i) isym[i] = (i * 7) % 4 + 1;
  isym[5] = -1;
  isym[11] = -1;
  Mat a0 = random_symmetric(n, 11);
  // The matrix that is effectively diagonalised: elements between different labels are dropped, as
  // are the off-diagonal elements of negative labels. Residuals against the full matrix would not
  // vanish.
  Mat dec = a0;
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i)
      if (i != j && (isym[i] != isym[j] || isym[i] < 0)) dec[i + j * n] = 0.0;
  for (int i16 : {0, 1, -1}) {
    Options opt(i16);
    // Values above 1 sort the whole spectrum upwards and values below -1 downwards. From -1 to 1
    // the eigenvalues stay on the rows of their label, descending for -1 and ascending otherwise.
    for (int isort : {-1, 0, 1, 2, -2}) {
      Mat a = a0;
      std::vector<double> e;
      diablk(0, isort, n, a, e, isym);
      EXPECT_LT(residual(n, dec, a, e), 1e-12) << isort;
      EXPECT_LT(orthonormality(n, a), 1e-13) << isort;
      if (isort > 1) {
        EXPECT_TRUE(std::is_sorted(e.begin(), e.end()));
      }
      if (isort < -1) {
        EXPECT_TRUE(std::is_sorted(e.rbegin(), e.rend()));
      }
      if (isort >= -1 && isort <= 1) {
        // Within each label, in increasing row order.
        for (int lab = 1; lab <= 4; ++lab) {
          // Collects the eigenvalues of one label in row order, so the order is checked inside a
          // block even though its rows are scattered.
          std::vector<double> eb;
          for (int i = 0; i < n; ++i)
            if (isym[i] == lab) eb.push_back(e[i]);
          if (isort == -1)
            EXPECT_TRUE(std::is_sorted(eb.rbegin(), eb.rend())) << lab;
          else
            EXPECT_TRUE(std::is_sorted(eb.begin(), eb.end())) << lab;
        }
        // An eigenvector of a block has no component outside the block's rows.
        for (int j = 0; j < n; ++j)
          for (int i = 0; i < n; ++i)
            if (isym[i] != isym[j] || (isym[i] < 0 && i != j)) {
              // Exactly zero, not merely small. This holds just for the orders that keep columns
              // on their block's rows, since a global sort separates a column from its label.
              EXPECT_EQ(a[i + j * n], 0.0);
            }
      }
    }
  }
}

TEST(Diablk, LeadingDimensionLargerThanN) {
  Options opt;
  const int n = 9, lda = 13;
  Mat s = random_symmetric(n, 21);
  // The filler 42 in rows n + 1 to lda reveals any write into the padding.
  Mat a(static_cast<std::size_t>(lda) * n, 42.0);
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) a[i + j * lda] = s[i + j * n];
  std::vector<I4> isym = {2, 1, 2, 1, 1, 2, 3, 3, 2};
  std::vector<double> e;
  diablk(0, 2, n, a, e, isym, lda);
  Mat v(static_cast<std::size_t>(n) * n);
  for (int j = 0; j < n; ++j) {
    // Packed copy, because the residual helper takes n as the leading dimension.
    for (int i = 0; i < n; ++i) v[i + j * n] = a[i + j * lda];
    for (int i = n; i < lda; ++i) EXPECT_EQ(a[i + j * lda], 42.0);
  }
  // Decoupled only now, after the full matrix went to the solver, so the solver has to ignore the
  // elements between labels itself.
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i)
      if (isym[i] != isym[j]) s[i + j * n] = 0.0;
  EXPECT_LT(residual(n, s, v, e), 1e-13);
}

// Degenerate eigenvectors are made canonical: the result does not depend on the basis of the
// degenerate subspace that the eigensolver happens to return.
TEST(Diablk, CanonicalDegenerateVectorsDoNotDependOnTheSolversBasis) {
  // Counting from 0, columns 1 to 3 belong to the triple value 0.5 and columns 5 and 6 to the pair
  // 3.0. The rotations below stay inside these two sets.
  const std::vector<double> ev = {-1.0, 0.5, 0.5, 0.5, 2.0, 3.0, 3.0, 4.0};
  const int n = static_cast<int>(ev.size());
  const Mat a0 = with_spectrum(ev, 99);
  for (int i20 : {0, 1}) {
    Options opt(0, i20);
    Mat a = a0;
    std::vector<double> e;
    // With the degenerate option at 0, ideg = 1 is what turns the canonical treatment on.
    diablk(1, 0, n, a, e, std::vector<I4>(n, 1));
    for (int k = 0; k < n; ++k) EXPECT_NEAR(e[k], ev[k], 1e-13);
    EXPECT_LT(orthonormality(n, a), 1e-13);
    // Any other orthonormal basis of the eigenspaces, through the same canonical steps.
    std::mt19937 rng(5 + i20);
    Mat b = a;
    // A plane rotation of two columns. It keeps them orthonormal, and because both have the same
    // eigenvalue, the results are still eigenvectors.
    auto rotate = [&](int c1, int c2, double th) {
      for (int i = 0; i < n; ++i) {
        const double x = b[i + c1 * n], y = b[i + c2 * n];
        b[i + c1 * n] = std::cos(th) * x - std::sin(th) * y;
        b[i + c2 * n] = std::sin(th) * x + std::cos(th) * y;
      }
    };
    std::uniform_real_distribution<double> ang(0.0, 6.28);
    for (int rep = 0; rep < 4; ++rep) {
      rotate(1, 2, ang(rng));
      rotate(2, 3, ang(rng));
      rotate(1, 3, ang(rng));
      rotate(5, 6, ang(rng));
    }
    // Rotations alone cannot change the orientation of a basis. Negating one column adds a
    // reflection, so the sign rule is exercised as well.
    for (int i = 0; i < n; ++i) b[i + 2 * n] = -b[i + 2 * n];
    std::vector<double> eb(e), wk(3 * n);
    // The comparison is element by element, so directions, order and signs all have to agree after
    // these three steps. Their order is part of the rule being tested.
    GIGOLO(1, 0, n, 1, n, eb.data(), b.data(), wk.data());
    ORTHD(b.data(), n, n, n);
    SGN2EVEC(n, n, b.data(), n);
    for (int k = 0; k < n * n; ++k) EXPECT_NEAR(b[k], a[k], 1e-10) << k;
    for (int k = 0; k < n; ++k) EXPECT_NEAR(eb[k], e[k], 1e-14);
  }
}

// The whole spectrum in descending order keeps that order when its degenerate runs are made
// canonical: runs are found by the size of the gap, not its sign.
TEST(Diablk, DescendingSpectrumWithCanonicalRuns) {
  const std::vector<double> ev = {-2.0, -1.0, 0.5, 0.5, 0.5, 1.5, 3.0, 3.0, 4.0, 6.0};
  const int n = static_cast<int>(ev.size());
  const Mat a0 = with_spectrum(ev, 123);
  // Forces the canonical treatment on, although the calls below pass ideg = 0.
  Options opt(1);
  Mat a = a0;
  std::vector<double> e;
  // In descending order every step is zero or negative, for example 0.5 - 1.5 = -1. A test on the
  // signed gap would join the entire spectrum into one run and mix vectors of different
  // eigenvalues.
  diablk(0, -2, n, a, e, std::vector<I4>(n, 1));
  for (int k = 0; k < n; ++k) EXPECT_NEAR(e[k], ev[n - 1 - k], 1e-13) << k;
  EXPECT_LT(residual(n, a0, a, e), 1e-13);
  EXPECT_LT(orthonormality(n, a), 1e-13);
  // Ascending, the same vectors in the mirrored order.
  Mat b = a0;
  std::vector<double> eb;
  diablk(0, 2, n, b, eb, std::vector<I4>(n, 1));
  for (int k = 0; k < n; ++k) EXPECT_NEAR(eb[k], ev[k], 1e-13);
  EXPECT_LT(residual(n, a0, b, eb), 1e-13);
}

// With the degenerate treatment off, the largest-component sign rule is used.
TEST(Diablk, SignRuleFollowsTheDegenerateSwitch) {
  const int n = 12;
  const Mat a0 = random_symmetric(n, 17);
  struct Case { int i16, ideg; bool canon; };
  // An option value of 0 follows ideg, while 1 and -1 override it in either direction. The third
  // field tells which sign rule must then hold.
  for (const Case c : {Case{0, 0, false}, Case{0, 1, true}, Case{1, 0, true}, Case{-1, 1, false}}) {
    Options opt(c.i16);
    Mat a = a0;
    std::vector<double> e;
    diablk(c.ideg, 0, n, a, e, std::vector<I4>(n, 4));
    for (int j = 0; j < n; ++j) {
      const double* v = &a[j * n];
      if (c.canon) {
        // The search needs no bound: a normalised vector of length 12 has a component of at least
        // 1/sqrt(12), about 0.29.
        int k = 0;
        while (std::fabs(v[k]) <= 1e-6) ++k;
        EXPECT_GT(v[k], 0.0) << j;
      } else {
        // The strict comparison keeps the first of equally large components, as the sign rule
        // does.
        int k = 0;
        for (int i = 1; i < n; ++i)
          if (std::fabs(v[i]) > std::fabs(v[k])) k = i;
        EXPECT_GT(v[k], 0.0) << j;
      }
    }
  }
}

TEST(Diablk, PrintsBlocksAndEigenvectorsAtLevelTwo) {
  testing::ScratchDir dir;
  {
    Options opt;
    to_out_file();
    JOBOPTS.iprt(169) = 2;
    Mat a = {2.0, 0.0, 1.0, 0.0, 5.0, 0.0, 1.0, 0.0, 2.0};
    std::vector<double> e;
    diablk(0, 0, 3, a, e, {1, -2, 1});
    // Set back by hand, since Options does not restore print levels when it goes out of scope.
    JOBOPTS.iprt(169) = 0;
    // The unit is closed before the file is read, so that the complete output is there.
    recio::close(6);
  }
  std::string out = testing::slurp(dir.path() / "out");
  // An entry outside the block is a zero whose sign follows the column's sign flip.
  for (std::size_t p; (p = out.find("-0.00000000")) != std::string::npos;) out[p] = ' ';
  // Each eigenvalue is followed by its vector written across the line. Label 1 owns rows 1 and 3
  // and label -2 owns row 2, hence two blocks with 2 and 1 elements, and the values again appear
  // on the rows of their blocks.
  const std::string want =
      "  Number of Block             2\n"
      "  Label of each Block  \n"
      "    1   -2\n"
      "  Number of elements in each Block  \n"
      "    2    1\n"
      "  Eigenvectors From Zdiablk\n"
      "    1    1.000000000\n"
      " 0.70710678 0.00000000-0.70710678\n"
      "    2    5.000000000\n"
      " 0.00000000 1.00000000 0.00000000\n"
      "    3    3.000000000\n"
      " 0.70710678 0.00000000 0.70710678\n";
  EXPECT_EQ(out, want);
}

TEST(Diablk, PoolWrapperReleasesItsArrays) {
  Options opt;
  // Starts the pool's bookkeeping afresh, so that the counts below belong to this one call.
  MEMINIT();
  const int n = 6;
  Mat a = random_symmetric(n, 8), b = a;
  std::vector<double> e, e2(n);
  const std::vector<I4> isym = {1, 2, 1, 2, 1, 2};
  diablk(0, 2, n, a, e, isym);
  ZDIABLK(0, 2, n, b.data(), n, e2.data(), isym.data());
  EXPECT_EQ(a, b);
  EXPECT_EQ(e, e2);
  EXPECT_EQ(MEMTAB.narrays, 0);
  // The peak of four corresponds to the four work arrays that the diablk helper supplies by hand:
  // wk3, ilab, icnt and iperm. None of them may remain after the call.
  EXPECT_EQ(MEMTAB.maxarrays, 4);
}

// ---------------------------------------------------------------- OSSYEV, GIGOLO, DAYGLO

TEST(Ossyev, EigenpairsAndCanonicalVectors) {
  const std::vector<double> ev = {1.0, 1.0, 2.0, 5.0, 5.0, 5.0};
  const int n = 6;
  const Mat a0 = with_spectrum(ev, 4);
  // OSSYEV has no ideg argument: the treatment is on at 0 and switched off by -1.
  for (int i16 : {0, -1}) {
    Options opt(i16);
    Mat a = a0;
    std::vector<double> w(n), work(64 * n);
    // Starts at a nonzero value, so the check proves that the routine sets info.
    I4 info = -5;
    OSSYEV("caller", n, a.data(), n, w.data(), work.data(), 64 * n, info);
    EXPECT_EQ(info, 0);
    EXPECT_LT(residual(n, a0, a, w), 1e-13);
    EXPECT_LT(orthonormality(n, a), 1e-13);
    if (i16 != -1) {
      // Canonical: in each degenerate pair/triple the last column is the one that is largest
      // at the earliest row (the others have no component there).
      EXPECT_LT(std::fabs(a[0 + 0 * n]), 1e-12);
    }
  }
}

TEST(Gigolo, NothingForOneOrNoVector) {
  Options opt;
  Mat c = {-0.3, 1.0};
  std::vector<double> e = {1.0};
  // With fewer than two vectors there is nothing to make canonical. The null work array shows that
  // it is not needed then, and even the negative leading component keeps its sign.
  GIGOLO(1, 0, 1, 1, 2, e.data(), c.data(), nullptr);
  GIGOLO(1, 0, 0, 1, 2, e.data(), c.data(), nullptr);
  EXPECT_EQ(c, (Mat{-0.3, 1.0}));
}

TEST(Dayglo, OrderAndEliminateARun) {
  Options opt;
  // Two degenerate columns; row 1 decides: column 1 is the clearly largest there.
  const double r = std::sqrt(0.5);
  // The columns are (0.9, 0.1, r) and (0.2, -0.4, r). The eigenvalues differ by 5e-11, which is
  // enough to tell whether they move along with their columns.
  Mat c = {0.9, 0.1, r, 0.2, -0.4, r};
  std::vector<double> e = {1.0, 1.0 + 5e-11};
  // Mode 2 only orders: the column that is largest in row 1 goes to the end of the run, together
  // with its eigenvalue.
  DAYGLO(2, 3, 3, 2, 1, 1, c.data(), nullptr, e.data());
  EXPECT_EQ(c, (Mat{0.2, -0.4, r, 0.9, 0.1, r}));
  EXPECT_EQ(e, (std::vector<double>{1.0 + 5e-11, 1.0}));
  // Mode 1 also eliminates. With t = 0.2/0.9, about 0.222, row 2 of column 1 becomes -0.4 - 0.0222
  // = -0.4222. The column is not normalised again here.
  DAYGLO(1, 3, 3, 2, 1, 1, c.data(), nullptr, e.data());
  // Column 2 is the largest in row 1 and stays; its row-1 component is removed from column 1.
  const double t = 0.2 / 0.9;
  EXPECT_EQ(c[3], 0.9);
  EXPECT_EQ(c[4], 0.1);
  EXPECT_EQ(c[5], r);
  // The eliminated element may keep a rounding residue, so it is bounded rather than compared with
  // zero.
  EXPECT_LE(std::fabs(c[0]), 3e-17);
  EXPECT_EQ(c[1], -0.4 - t * 0.1);
  EXPECT_EQ(c[2], r - t * r);
  EXPECT_EQ(e, (std::vector<double>{1.0 + 5e-11, 1.0}));
}

TEST(DaygloFatal, IdenticalAndUnsortableVectors) {
  struct Case {
    const char* what;
    void (*call)();
    const char* text;
  };
  const Case cases[] = {
      {"identical",
       [] {
         // Ties must be switched on for this case: equal columns tie in every row, so no later row
         // can separate them.
         Options opt(0, 1);
         static double c[] = {0.6, 0.8, 0.6, 0.8};
         static double e[] = {1.0, 1.0};
         DAYGLO(1, 2, 2, 2, 1, 1, c, nullptr, e);
       },
       " DayGlo: identical eigenvectors "},
      {"unsortable",
       [] {
         Options opt;
         // The entries of 1e-8 are too small to serve as pivots, so both rows pass without a
         // column being chosen.
         static double c[] = {1e-8, 0.0, 0.0, 1e-8};
         static double e[] = {1.0, 1.0};
         DAYGLO(1, 2, 2, 2, 1, 1, c, nullptr, e);
       },
       " DayGlo: could not sort all orbitals "},
      {"no orbitals",
       [] {
         Options opt;
         double a = 0, w = 0, work[4];
         I4 info = 0;
         // Order zero ends the run, and the message gives the caller's name without its trailing
         // blanks.
         OSSYEV("myname   ", 0, &a, 1, &w, work, 4, info);
       },
       " Gigolo: called for no orbitals \n from myname\n"},
      {"bad input",
       [] {
         Options opt;
         double a = 0, w = 0, work[4];
         I4 info = 0;
         // The leading dimension 1 is smaller than the order 2, which is an invalid argument for
         // the eigensolver.
         OSSYEV("myname   ", 2, &a, 1, &w, work, 4, info);
       },
       // The library's argument check comes first: its handler ends the run.
       "  ERROR: fatal error -- debug information follows\n"},
  };
  for (const auto& c : cases) {
    testing::ScratchDir dir(c.what);
    EXPECT_EXIT((to_out_file(), c.call()), ::testing::ExitedWithCode(1), "") << c.what;
    const std::string out = testing::slurp(dir.path() / "out");
    EXPECT_NE(out.find(c.text), std::string::npos) << c.what << "\n" << out;
  }
}

TEST(Zerospc, DecouplesByLabel) {
  // ZEROSPC has no size argument and takes the order of the matrix from here.
  JOBDIMS.nfb = 4;
  Mat a(16);
  for (int k = 0; k < 16; ++k) a[k] = k + 1;
  const I4 isym[] = {1, 2, 1, -1};
  ZEROSPC(a.data(), isym);
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 4; ++i) {
      // Rows 1 and 3 share label 1, so element (1, 3) keeps its 9. The row labelled -1 keeps
      // nothing but its diagonal.
      const bool keep = i == j || (isym[i] == isym[j] && isym[i] >= 0);
      EXPECT_EQ(a[i + 4 * j], keep ? i + 4 * j + 1 : 0.0) << i << j;
    }
  // One element longer than the count passed, to show that clearing stops after four.
  std::vector<double> z(5, 3.0);
  ZEROSP(4, z.data());
  EXPECT_EQ(z, (std::vector<double>{0, 0, 0, 0, 3.0}));
}

}  // namespace
}  // namespace tarvex

// ---------------------------------------------------------------- DAYGLO in groups

namespace tarvex {
namespace {

// The run swept once per elimination over the whole matrix, as the rule reads (ties decided by
// a later row only; the fixtures never need the sign rule).
void dayglo_sweeps(int lda, int n, int len, int ioff, Mat& c, std::vector<double>& e, bool ties = false) {
  // The thresholds are single-precision constants widened to double, which differ slightly from
  // the double literals. A bitwise comparison needs exactly these values.
  const double sig = double(1.0e-6f), tiny = double(1.0e-17f);
  auto at = [&](int i, int j) -> double& { return c[(i - 1) + static_cast<std::size_t>(j - 1) * lda]; };
  // Columns first to last are the part of the run still to be settled. It shrinks from the right,
  // one column per accepted pivot.
  int first = ioff, last = ioff + len - 1;
  double best = 0.0;
  int jbest = first;
  for (int r = ioff; r <= ioff + n - 1; ++r) {
    for (int j = first; j <= last; ++j) {
      const double x = std::fabs(at(r, j));
      // A later column must be larger by more than sig to take over. With 0.5 in hand, 0.5000005
      // is not enough and the earlier column stays.
      if (x > best + sig) {
        jbest = j;
        best = x;
      } else if (ties && best > sig && std::fabs(x - best) <= sig && j != jbest) {
        bool decided = false;
        // The first later row where the two columns differ in size by more than tiny settles the
        // tie, whichever of them it favours.
        for (int rr = r + 1; rr <= ioff + n - 1 && !decided; ++rr) {
          const double xj = std::fabs(at(rr, j)), xb = std::fabs(at(rr, jbest));
          if (std::fabs(xj - xb) > tiny) {
            if (xj > xb) {
              jbest = j;
              best = x;
            }
            decided = true;
          }
        }
        ASSERT_TRUE(decided) << "the fixture must not need the sign rule";
      }
    }
    // A row without a clear entry yields no pivot. The run keeps its length and the next row is
    // tried.
    if (best > sig) {
      if (jbest != last) {
        // Full columns of lda rows are exchanged, including rows outside the block, and the
        // eigenvalue goes with its column.
        for (int k = 1; k <= lda; ++k) std::swap(at(k, jbest), at(k, last));
        std::swap(e[jbest - 1], e[last - 1]);
      }
      const double piv = at(r, last);
      for (int j = first; j < last; ++j) {
        const double t = at(r, j) / piv;
        // A negligible factor skips the update and also the zeroing below, so the tiny entries of
        // that column survive. The grouped version has to reproduce this as well.
        if (std::fabs(t) <= tiny) continue;
        for (int k = 1; k <= lda; ++k) at(k, j) = at(k, j) - t * at(k, last);
        // Runs over rows 1 to n whatever ioff is, while the subtraction above covers all lda rows.
        // The ranges matter because the results are compared bit by bit.
        for (int k = 1; k <= n; ++k)
          if (std::fabs(at(k, j)) <= tiny) at(k, j) = 0.0;
      }
      // The pivot column is final. A run of three columns is thus settled in the order 3, 2, 1,
      // and the search state is reset for the next row.
      --last;
      best = 0.0;
      jbest = first;
      if (last < first) return;
    }
  }
}

// A long run (many groups of eliminations), rows beyond the block and a block that does not
// start at row 1: the grouped eliminations give the sweeps' result bit for bit.
TEST(Dayglo, GroupedEliminationsEqualSweepsBitForBit) {
  struct Case {
    int lda, n, len, ioff;
  };
  // The first case has ten rows below the block, the second works on rows 11 to 130 and columns 11
  // to 100, and the third fills its matrix completely.
  for (const Case k : {Case{260, 250, 200, 1}, Case{140, 120, 90, 11}, Case{70, 70, 70, 1}}) {
    Options opt;
    std::mt19937_64 gen(17 + k.len);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    Mat c(static_cast<std::size_t>(k.lda) * (k.ioff + k.len - 1));
    for (auto& x : c) x = u(gen);
    // Some tiny and zero entries so that the zeroing and the skipped factors take part.
    for (std::size_t i = 0; i < c.size(); i += 37) c[i] = 1e-18;
    for (std::size_t i = 5; i < c.size(); i += 53) c[i] = 0.0;
    std::vector<double> e(static_cast<std::size_t>(k.ioff + k.len - 1));
    // Nearly equal but distinct values, so that the comparison of e also checks the sequence of
    // column exchanges.
    for (std::size_t i = 0; i < e.size(); ++i) e[i] = 1.0 + 1e-12 * static_cast<double>(i);
    Mat ref = c;
    std::vector<double> eref = e;
    dayglo_sweeps(k.lda, k.n, k.len, k.ioff, ref, eref);
    DAYGLO(1, k.lda, k.n, k.len, 1, k.ioff, c.data(), nullptr, e.data());
    // A bytewise comparison of the whole array also tells -0.0 from 0.0, which == would not, and
    // covers the rows and columns outside the block.
    EXPECT_EQ(0, std::memcmp(c.data(), ref.data(), c.size() * sizeof(double))) << k.len;
    EXPECT_EQ(e, eref);
  }
}

// Ties (iopt(20) = 1) in the middle of a long run: entries on a coarse grid tie often, and a
// tie reads later rows and may flip whole columns.
TEST(Dayglo, TiesInALongRunEqualSweepsBitForBit) {
  Options opt(0, 1);
  const int n = 150, len = 120;
  std::mt19937_64 gen(5);
  std::uniform_int_distribution<int> q(-4, 4);
  Mat c(static_cast<std::size_t>(n) * len);
  // Nine possible values from -0.5 to 0.5, or five different sizes, spread over 120 columns make
  // ties unavoidable. Multiples of 0.125 are exact in binary, so the first ties are exact too.
  for (auto& x : c) x = 0.125 * q(gen);
  std::vector<double> e(len);
  for (int i = 0; i < len; ++i) e[i] = 2.0 + 1e-12 * i;
  Mat ref = c;
  std::vector<double> eref = e;
  // The reference must follow the tie rule as well, and it stops the comparison if a tie would
  // need the sign rule that it does not implement.
  dayglo_sweeps(n, n, len, 1, ref, eref, true);
  DAYGLO(1, n, n, len, 1, 1, c.data(), nullptr, e.data());
  EXPECT_EQ(0, std::memcmp(c.data(), ref.data(), c.size() * sizeof(double)));
  EXPECT_EQ(e, eref);
}

}  // namespace
}  // namespace tarvex
