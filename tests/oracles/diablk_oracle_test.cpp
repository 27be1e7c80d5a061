// Blocked diagonalisation against scipy's eigh of each block, canonical degenerate vectors
// against scipy's (different) eigensolver basis, and the Gram-Schmidt routines against numpy's
// QR with positive diagonal.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "numlib/diablk.h"
#include "numlib/vecalg.h"
#include "state/blocks.h"
#include "support/matrices.h"
#include "support/scratch.h"

namespace tarvex {
namespace {

using I4 = std::int32_t;
using Mat = std::vector<double>;
using testing::ScratchDir;

// Checks DIABLK block by block against scipy, and ORTHD and ORTHE against numpy's QR. Matrices go
// to the Python script as text files in a scratch directory and the answers are read back the same
// way. Plain spectra are compared vector by vector; degenerate ones only after scipy's vectors
// have gone through the same canonical steps, and also through projectors that need no such step.
// The options and dimensions are global blocks, so each test sets those it relies on.
const std::string kScript = std::string(TARVEX_SOURCE_DIR) + "/tests/oracles/diablk.py";

bool have_python(const char* modules) {
  return testing::run_command(std::string("/usr/bin/python3 -c 'import ") + modules + "' >/dev/null 2>&1") == 0;
}

// 17 significant digits bring a double back unchanged, so the text files add no error of their
// own.
void write_numbers(std::FILE* f, const double* v, std::size_t n) {
  for (std::size_t k = 0; k < n; ++k) std::fprintf(f, "%.17g\n", v[k]);
}

// One label's eigenvalues and vectors; v[k][i] is the component of vector k on the block's i-th
// row, not on row i of the full matrix.
struct RefBlock {
  int label = 0;
  std::vector<double> w;
  std::vector<Mat> v;  // eigenvectors over the block's rows
};

// Sends the size, the labels and the full matrix, then reads for each block its label, its size m,
// m eigenvalues and m vectors of length m. If the script fails there is no file to read and the
// list is empty, which the callers' size assertions catch.
std::vector<RefBlock> scipy_blocks(int n, const Mat& a, const std::vector<I4>& isym) {
  std::FILE* f = std::fopen("mat.txt", "w");
  std::fprintf(f, "%d\n", n);
  for (I4 s : isym) std::fprintf(f, "%d ", s);
  std::fprintf(f, "\n");
  write_numbers(f, a.data(), a.size());
  std::fclose(f);
  EXPECT_EQ(testing::run_command("/usr/bin/python3 " + kScript + " eig mat.txt eig.txt"), 0);
  std::ifstream in("eig.txt");
  std::vector<RefBlock> out;
  RefBlock b;
  int m;
  while (in >> b.label >> m) {
    b.w.assign(m, 0.0);
    for (auto& x : b.w) in >> x;
    b.v.assign(m, Mat(m));
    for (auto& col : b.v)
      for (auto& x : col) in >> x;
    out.push_back(b);
  }
  return out;
}

using testing::random_symmetric;

// Rows come in ascending order. The tests depend on this, because the k-th row of a block also
// names the column that holds its k-th eigenvector.
std::vector<int> rows_of(const std::vector<I4>& isym, int label) {
  std::vector<int> r;
  for (int i = 0; i < static_cast<int>(isym.size()); ++i)
    if (isym[i] == label) r.push_back(i);
  return r;
}

// Supplies the work arrays. On return a holds the eigenvectors in place of the matrix, and e[col]
// belongs to column col.
void diablk(int ideg, int isort, int n, Mat& a, std::vector<double>& e, const std::vector<I4>& isym) {
  e.assign(n, 0.0);
  std::vector<double> wk3(3 * n);
  std::vector<I4> ilab(n), icnt(n), iperm(3 * n);
  DIABLK(ideg, isort, n, a.data(), n, e.data(), isym.data(), wk3.data(), ilab.data(), icnt.data(), iperm.data());
}

TEST(DiablkOracle, BlocksAgainstScipyEigh) {
  if (!have_python("scipy.linalg")) GTEST_SKIP() << "python3-scipy not installed";
  ScratchDir dir;
  JOBOPTS.iopt(16) = 0;
  JOBOPTS.iprt(169) = 0;
  JOBOPTS.iprt(198) = 0;
  const int n = 60;
  std::mt19937 rng(77);
  std::vector<I4> isym(n);
  // Labels are drawn at random, so the blocks are interleaved and out of numerical order; -1 marks
  // rows that are left out of the diagonalisation.
  const I4 choices[] = {3, 1, 7, 2, -1};
  for (auto& s : isym) s = choices[rng() % 5];
  const Mat a0 = random_symmetric(n, 78);
  const auto ref = scipy_blocks(n, a0, isym);
  ASSERT_GE(ref.size(), 4u);
  for (int isort : {0, -1}) {
    Mat a = a0;
    std::vector<double> e;
    diablk(0, isort, n, a, e, isym);
    for (const auto& b : ref) {
      const auto rows = rows_of(isym, b.label);
      const int m = static_cast<int>(rows.size());
      double scale = 0;
      for (double x : b.w) scale = std::max(scale, std::fabs(x));
      for (int k = 0; k < m; ++k) {
        // scipy's eigenvalues ascend, so for isort -1 the index is mirrored: in a block of 4, k =
        // 0 is compared with scipy's number 3.
        const int kk = isort == -1 ? m - 1 - k : k;  // descending within the block
        // Vectors stay in their block's own columns: a block on rows 2, 5 and 9 has its vectors in
        // columns 2, 5 and 9.
        const int col = rows[k];
        // The tolerance follows the block's largest eigenvalue, since a small eigenvalue carries a
        // rounding error of that scale.
        EXPECT_LE(std::fabs(e[col] - b.w[kk]), 1e-12 * scale) << "label " << b.label << " k " << k;
        for (int i = 0; i < m; ++i)
          EXPECT_NEAR(a[rows[i] + col * n], b.v[kk][i], 1e-10) << "label " << b.label << " k " << k << " i " << i;
      }
    }
    // Rows of negative label: their diagonal, unit vectors.
    for (int r : rows_of(isym, -1)) {
      EXPECT_EQ(e[r], a0[r + r * n]);
      EXPECT_EQ(a[r + r * n], 1.0);
    }
  }
}

// A symmetric matrix with degenerate eigenvalues in each of two interleaved blocks.
Mat degenerate_matrix(int n, const std::vector<I4>& isym, const std::map<I4, std::vector<double>>& spectra) {
  // Each block is Q diag(ev) Q^T with a random orthonormal Q, so its eigenvalues are known in
  // advance. Elements between different labels stay zero.
  Mat a(static_cast<std::size_t>(n) * n, 0.0);
  unsigned seed = 5;
  for (const auto& [label, ev] : spectra) {
    const auto rows = rows_of(isym, label);
    const int m = static_cast<int>(rows.size());
    std::mt19937 rng(seed++);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    Mat q(static_cast<std::size_t>(m) * m);
    for (auto& x : q) x = u(rng);
    ORTHD(q.data(), m, m, m);
    for (int j = 0; j < m; ++j)
      for (int i = 0; i < m; ++i) {
        double s = 0;
        for (int k = 0; k < m; ++k) s += q[i + k * m] * ev[k] * q[j + k * m];
        a[rows[i] + rows[j] * n] = s;
      }
    // Copies the lower triangle over the upper, because the two sums may round differently and the
    // matrix must be exactly symmetric.
    for (int j = 0; j < m; ++j)
      for (int i = 0; i < j; ++i) a[rows[i] + rows[j] * n] = a[rows[j] + rows[i] * n];
  }
  return a;
}

TEST(DiablkOracle, DegenerateBlocksAreCanonicalWhateverTheSolver) {
  if (!have_python("scipy.linalg")) GTEST_SKIP() << "python3-scipy not installed";
  ScratchDir dir;
  JOBOPTS.iprt(169) = 0;
  JOBOPTS.iprt(198) = 0;
  const int n = 14;
  std::vector<I4> isym(n);
  // Even rows get label 2 and odd rows label 5, seven of each, to match the seven eigenvalues per
  // label below.
  for (int i = 0; i < n; ++i) isym[i] = i % 2 ? 5 : 2;
  // Listed in ascending order, because ev[k] is compared directly with the k-th column of the
  // block.
  const std::map<I4, std::vector<double>> spectra = {{2, {-1.0, -1.0, 0.25, 0.25, 0.25, 2.0, 3.0}},
                                                     {5, {0.5, 1.0, 1.0, 1.0, 1.0, 4.0, 4.0}}};
  const Mat a0 = degenerate_matrix(n, isym, spectra);
  const auto ref = scipy_blocks(n, a0, isym);
  ASSERT_EQ(ref.size(), 2u);
  for (int i20 : {0, 1}) {
    for (int i16 : {0, 1}) {
      JOBOPTS.iopt(16) = i16;
      JOBOPTS.iopt(20) = i20;
      Mat a = a0;
      std::vector<double> e;
      diablk(i16 == 1 ? 0 : 1, 0, n, a, e, isym);  // canonical either way
      for (const auto& b : ref) {
        const auto rows = rows_of(isym, b.label);
        const int m = static_cast<int>(rows.size());
        const auto& ev = spectra.at(b.label);
        // scipy's basis of each eigenspace, through the same canonical steps.
        Mat v(static_cast<std::size_t>(m) * m);
        for (int k = 0; k < m; ++k)
          for (int i = 0; i < m; ++i) v[i + k * m] = b.v[k][i];
        std::vector<double> w(b.w), work(3 * m);
        // Any rotation within a degenerate eigenspace is equally valid, so the raw vectors of two
        // solvers need not agree. These three calls, in this order, bring scipy's vectors to the
        // form expected of DIABLK.
        GIGOLO(1, 0, m, 1, m, w.data(), v.data(), work.data());
        ORTHD(v.data(), m, m, m);
        SGN2EVEC(m, m, v.data(), m);
        for (int k = 0; k < m; ++k) {
          const int col = rows[k];
          // 4.0 is the largest eigenvalue in either spectrum, which makes the tolerance relative
          // to it.
          EXPECT_NEAR(e[col], ev[k], 1e-12 * 4.0);
          EXPECT_NEAR(e[col], b.w[k], 1e-12 * 4.0);
          for (int i = 0; i < m; ++i)
            EXPECT_NEAR(a[rows[i] + col * n], v[i + k * m], 1e-10)
                << "label " << b.label << " k " << k << " i " << i << " iopt20 " << i20;
        }
        // Projectors on each eigenspace agree with scipy's.
        for (int k0 = 0; k0 < m;) {
          // Finds the run of equal eigenvalues starting at k0. Exact equality works because ev
          // holds the constants typed above; for label 5 the runs are 0 to 0, 1 to 4 and 5 to 6.
          int k1 = k0;
          while (k1 + 1 < m && ev[k1 + 1] == ev[k0]) ++k1;
          for (int i = 0; i < m; ++i)
            for (int j = 0; j < m; ++j) {
              // A projector does not depend on the basis chosen, so this compares with scipy's
              // untouched vectors and does not rest on the canonical steps.
              double p = 0, q = 0;
              for (int k = k0; k <= k1; ++k) {
                p += a[rows[i] + rows[k] * n] * a[rows[j] + rows[k] * n];
                q += b.v[k][i] * b.v[k][j];
              }
              EXPECT_NEAR(p, q, 1e-10);
            }
          k0 = k1 + 1;
        }
      }
    }
  }
  // The option block outlives the test, so both switches go back to zero.
  JOBOPTS.iopt(16) = 0;
  JOBOPTS.iopt(20) = 0;
}

// The matrix is sent column by column, and q comes back in the same layout, so the results can be
// compared element by element.
Mat numpy_q(int n, int m, const Mat& c) {
  std::FILE* f = std::fopen("qr.txt", "w");
  std::fprintf(f, "%d %d\n", n, m);
  write_numbers(f, c.data(), c.size());
  std::fclose(f);
  EXPECT_EQ(testing::run_command("/usr/bin/python3 " + kScript + " qr qr.txt q.txt"), 0);
  std::ifstream in("q.txt");
  Mat q(static_cast<std::size_t>(n) * m);
  for (auto& x : q) in >> x;
  return q;
}

TEST(OrthonormalisationOracle, OrthdAndOrtheAgainstNumpyQr) {
  if (!have_python("numpy")) GTEST_SKIP() << "python3-numpy not installed";
  ScratchDir dir;
  JOBOPTS.iprt(198) = 0;
  const int n = 50, m = 30;
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  Mat c(static_cast<std::size_t>(n) * m);
  for (auto& x : c) x = u(rng);
  const Mat q = numpy_q(n, m, c);

  Mat d = c;
  // For independent columns, the QR factor with a positive diagonal is unique and equals the
  // Gram-Schmidt result, so signs need no adjustment.
  ORTHD(d.data(), n, n, m);
  for (std::size_t k = 0; k < d.size(); ++k) EXPECT_NEAR(d[k], q[k], 1e-12) << k;

  // ORTHE has no size arguments; the rows and columns are set through JOBDIMS.
  JOBDIMS.nfb = n;
  JOBDIMS.nocc = m;
  // Overlaps of the columns of c, with only the lower triangle filled; the upper one stays zero.
  Mat e = c, s(static_cast<std::size_t>(m) * m, 0.0);
  for (int j = 0; j < m; ++j)
    for (int i = j; i < m; ++i) {
      double t = 0;
      for (int k = 0; k < n; ++k) t += c[k + i * n] * c[k + j * n];
      s[i + j * m] = t;
    }
  ORTHE(e.data(), s.data());
  for (std::size_t k = 0; k < e.size(); ++k) EXPECT_NEAR(e[k], q[k], 1e-11) << k;
}

}  // namespace
}  // namespace tarvex
