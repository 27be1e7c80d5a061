// SVDCMP against numpy's singular values, plus the algebraic identities of the factorisation.
#include "numlib/svd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "recio/recio.h"
#include "state/blocks.h"
#include "support/scratch.h"

namespace tarvex {
namespace {

using testing::ScratchDir;

struct Mat {
  std::int32_t m, n, lda;
  std::vector<double> a;  // lda x n, column storage
  double& operator()(int i, int j) { return a[(i - 1) + (j - 1) * lda]; }
  double operator()(int i, int j) const { return a[(i - 1) + (j - 1) * lda]; }
};

Mat random_matrix(int m, int n, int lda, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  Mat x{m, n, lda, std::vector<double>(static_cast<size_t>(lda) * n, 777.0)};
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= m; ++i) x(i, j) = u(gen);
  return x;
}

// m x n matrix of rank r: product of m x r and r x n random factors.
Mat low_rank_matrix(int m, int n, int r, unsigned seed) {
  Mat b = random_matrix(m, r, m, seed), c = random_matrix(r, n, r, seed + 1);
  Mat x{m, n, m, std::vector<double>(static_cast<size_t>(m) * n, 0.0)};
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= m; ++i) {
      double s = 0.0;
      for (int k = 1; k <= r; ++k) s += b(i, k) * c(k, j);
      x(i, j) = s;
    }
  return x;
}

// Singular values from numpy (descending), or empty when numpy is missing.
std::vector<double> numpy_singular_values(const Mat& x) {
  ScratchDir dir("svd_numpy");
  {
    std::ofstream f("a.txt");
    f.precision(17);
    for (int i = 1; i <= x.m; ++i) {
      for (int j = 1; j <= x.n; ++j) f << x(i, j) << ' ';
      f << '\n';
    }
  }
  const std::string cmd =
      "/usr/bin/python3 -c \"import numpy as np; a=np.loadtxt('a.txt', ndmin=2); "
      "print(' '.join(repr(float(s)) for s in np.linalg.svd(a, compute_uv=False)))\" > sv.txt 2>/dev/null";
  if (testing::run_command(cmd) != 0) return {};
  std::istringstream in(testing::slurp("sv.txt"));
  std::vector<double> sv;
  double s;
  while (in >> s) sv.push_back(s);
  return sv;
}

struct Result {
  Mat u;  // m x n in the caller's leading dimension
  std::vector<double> w;
  Mat v;  // n x n in leading dimension ldv
};

Result run_svd(const Mat& x, int ldv) {
  Result r{x, std::vector<double>(x.n, -1.0),
           Mat{x.n, x.n, ldv, std::vector<double>(static_cast<size_t>(ldv) * x.n, 555.0)}};
  const std::int32_t mp = x.lda, np = ldv;
  SVDCMP(r.u.a.data(), x.m, x.n, mp, np, r.w.data(), r.v.a.data());
  return r;
}

double max_abs_diff_reconstruction(const Mat& x, const Result& r) {
  double d = 0.0;
  for (int i = 1; i <= x.m; ++i)
    for (int j = 1; j <= x.n; ++j) {
      double s = 0.0;
      for (int k = 1; k <= x.n; ++k) s += r.u(i, k) * r.w[k - 1] * r.v(j, k);
      d = std::max(d, std::fabs(s - x(i, j)));
    }
  return d;
}

// max |Q'Q - I| over the first ncol columns of q (rows 1..nrow).
double orthogonality_defect(const Mat& q, int nrow, int ncol) {
  double d = 0.0;
  for (int i = 1; i <= ncol; ++i)
    for (int j = 1; j <= ncol; ++j) {
      double s = 0.0;
      for (int k = 1; k <= nrow; ++k) s += q(k, i) * q(k, j);
      d = std::max(d, std::fabs(s - (i == j ? 1.0 : 0.0)));
    }
  return d;
}

struct OracleCase {
  const char* name;
  Mat x;
  int ldv;
};

TEST(Svdcmp, AgreesWithNumpyOnTallSquareAndRankDeficient) {
  std::vector<OracleCase> cases;
  cases.push_back({"tall 9x4, padded leading dimensions", random_matrix(9, 4, 12, 11u), 6});
  cases.push_back({"square 6x6", random_matrix(6, 6, 6, 12u), 6});
  cases.push_back({"tall 40x25", random_matrix(40, 25, 40, 13u), 25});
  cases.push_back({"rank 2 of 7x5", low_rank_matrix(7, 5, 2, 14u), 5});
  cases.push_back({"rank 3 of 6x6", low_rank_matrix(6, 6, 3, 16u), 6});
  {
    Mat dup = random_matrix(5, 4, 5, 18u);  // two equal columns
    for (int i = 1; i <= 5; ++i) dup(i, 3) = dup(i, 1);
    cases.push_back({"duplicated column 5x4", dup, 4});
  }
  cases.push_back({"single column 5x1", random_matrix(5, 1, 5, 19u), 1});
  // Upper bidiagonal with a zero on its diagonal: the splitting rotations must cancel it.
  cases.push_back({"bidiagonal with a zero pivot 4x4",
                   Mat{4, 4, 4, {1, 0, 0, 0, 2, 0, 0, 0, 0, 3, 1, 0, 0, 0, 4, 5}}, 4});
  {
    Mat graded = random_matrix(8, 6, 8, 20u);  // columns scaled from 1 down to 1e-10
    for (int j = 1; j <= 6; ++j)
      for (int i = 1; i <= 8; ++i) graded(i, j) *= std::pow(10.0, -2.0 * (j - 1));
    cases.push_back({"graded columns 8x6", graded, 6});
  }

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<double> ref = numpy_singular_values(c.x);
    if (ref.empty()) GTEST_SKIP() << "numpy (/usr/bin/python3) is not available";
    ASSERT_EQ(ref.size(), static_cast<size_t>(c.x.n));

    const Result r = run_svd(c.x, c.ldv);
    const double wmax = ref.front();
    std::vector<double> w = r.w;
    for (double s : w) EXPECT_GE(s, 0.0);
    std::sort(w.begin(), w.end(), std::greater<double>());
    for (int k = 0; k < c.x.n; ++k) EXPECT_NEAR(w[k], ref[k], 1e-12 * wmax) << "k = " << k + 1;

    EXPECT_LE(max_abs_diff_reconstruction(c.x, r), 1e-12 * wmax);
    EXPECT_LE(orthogonality_defect(r.u, c.x.m, c.x.n), 1e-12);
    EXPECT_LE(orthogonality_defect(r.v, c.x.n, c.x.n), 1e-12);
    // Padding rows of U and V are left alone.
    for (int j = 1; j <= c.x.n; ++j) {
      for (int i = c.x.m + 1; i <= c.x.lda; ++i) EXPECT_EQ(r.u(i, j), 777.0);
      for (int i = c.x.n + 1; i <= c.ldv; ++i) EXPECT_EQ(r.v(i, j), 555.0);
    }
  }
}

TEST(Svdcmp, DiagonalKeepsOrderAndPutsTheSignInTheVectors) {
  Mat x{2, 2, 2, {3.0, 0.0, 0.0, -2.0}};
  const Result r = run_svd(x, 2);
  EXPECT_DOUBLE_EQ(r.w[0], 3.0);
  EXPECT_DOUBLE_EQ(r.w[1], 2.0);
  EXPECT_LE(max_abs_diff_reconstruction(x, r), 1e-15);
  // The sign of -2 ends up in the singular vectors.
  EXPECT_DOUBLE_EQ(r.u(2, 2) * r.v(2, 2), -1.0);
  EXPECT_DOUBLE_EQ(r.u(1, 1) * r.v(1, 1), 1.0);
}

TEST(Svdcmp, UnsortedOutput) {
  // diag(1, 5, 2): the values come back in place, not sorted.
  Mat x{3, 3, 3, {1, 0, 0, 0, 5, 0, 0, 0, 2}};
  const Result r = run_svd(x, 3);
  EXPECT_DOUBLE_EQ(r.w[0], 1.0);
  EXPECT_DOUBLE_EQ(r.w[1], 5.0);
  EXPECT_DOUBLE_EQ(r.w[2], 2.0);
}

TEST(Svdcmp, ZeroMatrixGivesZeroSingularValues) {
  Mat x{4, 3, 4, std::vector<double>(12, 0.0)};
  const Result r = run_svd(x, 3);
  for (double s : r.w) EXPECT_EQ(s, 0.0);
  EXPECT_LE(orthogonality_defect(r.v, 3, 3), 0.0);
}

// Fatal paths run in a child that writes the output unit to the file "out".
class SvdcmpFatal : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "fast"); }
  static void to_file() {
    IOUNIT.iout = 6;
    RUNCTL.ilog = 0;
    recio::OpenSpec conn;
    conn.file = "out";
    conn.status = "replace";
    recio::open(6, conn);
  }
};

TEST_F(SvdcmpFatal, TooLargeStopsBeforeAnyWork) {
  ScratchDir dir("svd_nmax");
  double a[4] = {1, 2, 3, 4}, w[2], v[4];
  const std::int32_t m = 10001, n = 10001, mp = 2, np = 2;
  EXPECT_EXIT((to_file(), SVDCMP(a, m, n, mp, np, w, v)), ::testing::ExitedWithCode(1), "");
  const std::string out = testing::slurp("out");
  EXPECT_NE(out.find(" svdcmp: increase nmax up to        10001       10001"), std::string::npos) << out;
  EXPECT_NE(out.find("cannot recover"), std::string::npos);
}

TEST_F(SvdcmpFatal, WideMatrixIsRefused) {
  ScratchDir dir("svd_wide");
  std::vector<double> a(6, 1.0), w(3), v(9);
  const std::int32_t m = 2, n = 3, mp = 2, np = 3;
  EXPECT_EXIT((to_file(), SVDCMP(a.data(), m, n, mp, np, w.data(), v.data())),
              ::testing::ExitedWithCode(1), "");
  const std::string out = testing::slurp("out");
  EXPECT_NE(out.find("svdcmp: fewer rows than columns"), std::string::npos) << out;
}

}  // namespace
}  // namespace tarvex
