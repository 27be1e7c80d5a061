// Overlap polynomial, small overlap eigenvalues and dipole integrals.
#include "numlib/population.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "recio/recio.h"
#include "state/blocks.h"
#include "support/output.h"
#include "support/scratch.h"

namespace tarvex {
namespace {

// Returns the output argument by value, so that each check below can be a single expression.
double cvlpy(std::int32_t la, std::int32_t lb, double xa, double xb, double w) {
  double r = 0;
  CVLPY(la, lb, xa, xb, w, r);
  return r;
}

TEST(Cvlpy, ClosedFormulasEqualTheRecurrence) {
  const double pts[][3] = {{0.3, -0.7, 0.45}, {-1.3, 0.2, 0.05}, {2.0, 1.5, 1.7}, {0.0, 0.0, 0.9}};
  for (const auto& p : pts)
    for (int la = 0; la <= 8; ++la)
      for (int lb = 0; lb <= 8; ++lb) {
        const double ref = cvlpy_recurrence(la, lb, p[0], p[1], p[2]);
        // The polynomial has total degree la + lb in the distances and sqrt(w), so the allowed
        // rounding error grows with that power. The added 1.0 keeps the base at 1 or more, so the
        // tolerance is at least 1e-14.
        const double scale = std::pow(std::fabs(p[0]) + std::fabs(p[1]) + std::sqrt(p[2]) + 1.0, la + lb);
        EXPECT_NEAR(cvlpy(la, lb, p[0], p[1], p[2]), ref, 1e-14 * scale) << la << " " << lb;
        // Exchanging the factors exchanges the distances.
        EXPECT_NEAR(cvlpy(lb, la, p[1], p[0], p[2]), ref, 1e-14 * scale) << la << " " << lb;
      }
}

TEST(Cvlpy, KnownValues) {
  const double xa = 0.3, xb = -0.7, w = 0.45;
  EXPECT_DOUBLE_EQ(cvlpy(0, 0, xa, xb, w), 1.0);
  EXPECT_DOUBLE_EQ(cvlpy(1, 0, xa, xb, w), xa);
  EXPECT_DOUBLE_EQ(cvlpy(1, 1, xa, xb, w), xa * xb + w / 2);
  EXPECT_DOUBLE_EQ(cvlpy(2, 0, xa, xb, w), xa * xa + w / 2);
  EXPECT_DOUBLE_EQ(cvlpy(0, 2, xa, xb, w), xb * xb + w / 2);
  // A squared displacement averages to w/2 and odd powers to 0, so I(2, 1) = xa^2 xb + 2 xa (w/2)
  // + xb (w/2). Here that is -0.063 - 0.0225 = -0.0855.
  EXPECT_NEAR(cvlpy(2, 1, xa, xb, w), xa * xa * xb + (xa + xb / 2) * w, 1e-15);
  // Above the closed formulas: I(6, 1) from the recurrence.
  const double h = w / 2;
  // The even moments h, 3h^2 and 15h^3 are weighted by the binomials 15, 15 and 1, which gives the
  // factors 15, 45 and 15.
  const double i60 = std::pow(xa, 6) + 15 * std::pow(xa, 4) * h + 45 * xa * xa * h * h + 15 * h * h * h;
  const double i50 = std::pow(xa, 5) + 10 * std::pow(xa, 3) * h + 15 * xa * h * h;
  EXPECT_NEAR(cvlpy(6, 1, xa, xb, w), xb * i60 + 6 * h * i50, 1e-14);
}

TEST(Cvlpy, PowerAboveEightIsFatal) {
  testing::ScratchDir dir("cvlpy");
  const std::string out = testing::unit66_fatal_output(
      [] {
        double r;
        // The expected message shows the powers 9 and 1 each raised by one, as 10 and 2.
        CVLPY(1, 9, 0.1, 0.2, 0.3, r);
      },
      dir.path() / "fatal.txt");
  EXPECT_NE(out.find(" Illegal call to cvlpy           10           2"), std::string::npos) << out;
}

TEST(Smalle, MarksSmallEigenvaluesStrictly) {
  testing::ScratchDir dir("smalle");
  JOBDIMS.nfb = 5;
  const double thr = 1e-5;
  const double ev[5] = {1.0, 0.5e-5, 1e-5, -2e-6, 1e-9};
  for (int i = 0; i < 5; ++i) SEVAL(i + 1) = ev[i];
  const std::int32_t isym[5] = {1, 2, 1, 0, -3};
  std::int32_t iuse[5];
  JOBOPTS.iprt(22) = 1;
  SMALLE(thr, isym, iuse);
  // The negative eigenvalue -2e-6 counts as small, and its label 0 becomes -1. The label -3 keeps
  // its value although 1e-9 is below the threshold.
  const std::int32_t want[5] = {1, -1, 1, -1, -3};  // equal to thr kept; already excluded kept
  for (int i = 0; i < 5; ++i) EXPECT_EQ(iuse[i], want[i]) << i;

  // Unit 66 becomes the output unit for the second call only, and is closed before the file is
  // read back.
  recio::OpenSpec conn;
  conn.file = "out.txt";
  conn.status = "replace";
  recio::open(66, conn);
  const std::int32_t saved = IOUNIT.iout;
  IOUNIT.iout = 66;
  JOBOPTS.iprt(22) = 2;
  SMALLE(thr, isym, iuse);
  IOUNIT.iout = saved;
  JOBOPTS.iprt(22) = 0;
  recio::close(66);
  const std::string out = testing::slurp(dir.path() / "out.txt");
  // Each pair is a label and its eigenvalue to six decimals, so 1e-9 prints as 0.000000. This line
  // holds the labels passed in, the next one those handed back.
  EXPECT_NE(out.find("   1   1.000000   2   0.000005   1   0.000010   0  -0.000002  -3   0.000000\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("   1   1.000000  -1   0.000005   1   0.000010  -1  -0.000002  -3   0.000000\n"),
            std::string::npos);
  EXPECT_NE(out.find(" Warning: small eigenvalue of S, number            2  has value "), std::string::npos) << out;
  EXPECT_NE(out.find(" The corresponding eigenvector is not used"), std::string::npos);
}

}  // namespace
}  // namespace tarvex
