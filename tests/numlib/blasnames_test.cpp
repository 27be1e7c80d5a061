/*
 * Calls the S-prefixed BLAS and LAPACK names on arrays of doubles and compares the results with
 * small cases that can be worked by hand. In the vector test the calls share x and y, so each
 * expected value depends on the calls before it. The matrix test does the same with a packed
 * matrix that is measured, factored and then used to solve. The last test passes a bad job letter
 * in a child process and follows the error into the console, output and job files.
 */
#include "numlib/blasnames.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

#include "frame/fatal.h"
#include "frame/startup.h"
#include "recio/recio.h"
#include "state/blocks.h"
#include "support/scratch.h"

namespace tarvex {
namespace {

using tarvex::testing::ScratchDir;
using tarvex::testing::slurp;

TEST(BlasNames, VectorRoutinesForward) {
  std::vector<double> x = {1, -4, 2}, y = {10, 20, 30};
  // y becomes 2 * (1, -4, 2) + (10, 20, 30) = (12, 12, 34), which the dot product below then uses.
  SAXPY(3, 2.0, x.data(), 1, y.data(), 1);
  EXPECT_EQ(y, (std::vector<double>{12, 12, 34}));
  EXPECT_EQ(SDOT(3, x.data(), 1, y.data(), 1), 12 - 48 + 68);
  EXPECT_EQ(SASUM(3, x.data(), 1), 7.0);
  EXPECT_DOUBLE_EQ(SNRM2(3, x.data(), 1), std::sqrt(21.0));
  // The index is 1-based: -4, the largest in magnitude, is element 2.
  EXPECT_EQ(ISAMAX(3, x.data(), 1), 2);
  SSCAL(2, -1.0, x.data(), 2);  // strided: x(1), x(3)
  EXPECT_EQ(x, (std::vector<double>{-1, -4, -2}));
  SSWAP(3, x.data(), 1, y.data(), 1);
  EXPECT_EQ(x, (std::vector<double>{12, 12, 34}));
  SCOPY(3, x.data(), 1, y.data(), 1);
  EXPECT_EQ(y, x);
}

TEST(BlasNames, MatrixRoutinesForwardTheJobLetters) {
  // A (2x3), B (2x2), C := A' B (3x2), column-major.
  const double a[6] = {1, 2, 3, 4, 5, 6};
  const double b[4] = {1, 0, 1, 1};
  double c[6] = {};
  // Entry (i, j) is column i of A times column j of B: (3, 4) times (1, 1) gives 7 at c[4].
  SGEMM("T", "N", 3, 2, 2, 1.0, a, 2, b, 2, 0.0, c, 3);
  const double want[6] = {1, 3, 5, 3, 7, 11};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(c[i], want[i]) << i;
  double y[3] = {1, 1, 1};
  const double x[2] = {1, -1};
  // The sizes 2 and 3 are those of A before transposing. Column 1 gives 1 - 2 = -1, so y[0] = 2 *
  // -1 + 1 = -1.
  SGEMV("T", 2, 3, 2.0, a, 2, x, 1, 1.0, y, 1);
  EXPECT_EQ(y[0], -1);
  EXPECT_EQ(y[2], -1);

  double s[9] = {2, 1, 0, 1, 2, 1, 0, 1, 2};
  double w[3], work[64];
  blas_int info = -1;
  // Eigenvalues come back in ascending order: 2 - sqrt(2), 2, 2 + sqrt(2).
  SSYEV("V", "U", 3, s, 3, w, work, 64, info);
  EXPECT_EQ(info, 0);
  EXPECT_NEAR(w[0], 2 - std::sqrt(2.0), 1e-14);
  EXPECT_NEAR(w[2], 2 + std::sqrt(2.0), 1e-14);

  // Packed upper triangle of [[4,2],[2,3]]: Cholesky, norm, condition, solve.
  double ap[3] = {4, 2, 3};
  // The norm must be taken before SPPTRF overwrites ap with the factor, because SPPCON needs the
  // norm of the original matrix. The column sums are 6 and 5.
  EXPECT_EQ(SLANSP("1", "U", 2, ap, work), 6.0);
  SPPTRF("U", 2, ap, info);
  EXPECT_EQ(info, 0);
  double rcond = 0;
  blas_int iwork[2];
  SPPCON("U", 2, ap, 6.0, rcond, work, iwork, info);
  EXPECT_EQ(info, 0);
  // The inverse has 1-norm 0.75, so the exact reciprocal condition is 1 / (6 * 0.75), about 0.22.
  EXPECT_GT(rcond, 0.1);
  double rhs[2] = {8, 7};  // 4x + 2y = 8, 2x + 3y = 7
  SPPTRS("U", 2, 1, ap, rhs, 2, info);
  EXPECT_NEAR(rhs[0], 1.25, 1e-14);
  EXPECT_NEAR(rhs[1], 1.5, 1e-14);

  // The zero in the first pivot position forces a row exchange; the solution is the right-hand
  // side swapped.
  double g[4] = {0, 1, 1, 0}, gb[2] = {3, 5};
  blas_int piv[2];
  SGESV(2, 1, g, 2, piv, gb, 2, info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(gb[0], 5);
  EXPECT_EQ(gb[1], 3);

  // With "V" the routine updates the matrix passed in z, so z starts as the identity.
  double d[2] = {1, 1}, e[1] = {1}, z[4] = {1, 0, 0, 1};
  SSTEQR("V", 2, d, e, z, 2, work, info);
  EXPECT_EQ(info, 0);
  EXPECT_NEAR(d[0], 0.0, 1e-15);
  EXPECT_NEAR(d[1], 2.0, 1e-15);
}

TEST(BlasNames, ABadArgumentLandsInTheProgramsHandler) {
  GTEST_FLAG_SET(death_test_style, "fast");
  ScratchDir dir;
  // Standard output is redirected and the units are set up inside the child, leaving the parent's
  // own untouched.
  EXPECT_EXIT(
      {
        const int fd = ::open("console", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(fd, 1);
        SETIONUM();
        STDIO("job");
        const double a[1] = {1};
        const double b[1] = {1};
        double c[1] = {0};
        SGEMM("X", "N", 1, 1, 1, 1.0, a, 1, b, 1, 0.0, c, 1);
      },
      ::testing::ExitedWithCode(1), "");
  // The message names DGEMM although SGEMM was called, which shows that the call was forwarded.
  EXPECT_EQ(slurp("console"), " ** On entry to DGEMM  parameter number  1 had an illegal value\n");
  const std::string out = slurp("out");
  EXPECT_NE(out.find("  ERROR: fatal error -- debug information follows\n"), std::string::npos);
  EXPECT_NE(out.find("  Tarvex cannot recover from this error and will now abort.\n"),
            std::string::npos);
  EXPECT_NE(out.find(" Reason for exit: No error text returned (see output file for details)\n"),
            std::string::npos);
  EXPECT_EQ(slurp("job.txt"), "  ERROR: fatal error -- see standard output\n");
}

}  // namespace
}  // namespace tarvex
