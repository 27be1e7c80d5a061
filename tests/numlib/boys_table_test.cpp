/*
 * Checks a table of Boys function values against closed forms, the incomplete gamma routines
 * behind such values, and an older builder of the same table. Row g of an n-row grid stands for T
 * = (n - g) / g, so row 0 is the limit of infinite T, row n is T = 0 and row n + 1 is a pad. Rows
 * with T above 1 hold F_m(T) times T^(m + 1/2), which stays finite as T grows; the rest hold
 * F_m(T) itself. One table, built on first use, serves as the reference for several tests. The
 * death tests send unit 6 to a file in the child and read it back in the parent.
 */
#include "numlib/boys_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "recio/recio.h"
#include "state/blocks.h"
#include "support/scratch.h"

namespace tarvex {
namespace {

using testing::ScratchDir;
using testing::slurp;

constexpr int kN = kBoysGrid;
// Rows run from 0 to n + 1, hence two more than the grid size.
constexpr int kRows = kN + 2;

struct Table {
  std::vector<double> v;
  explicit Table(int m, double fill = 0.0) : v(static_cast<std::size_t>(kRows) * m, fill) {}
  // Storage is column-major: a whole column of rows for order 0, then order 1, and so on.
  double operator()(int g, int m) const { return v[static_cast<std::size_t>(m) * kRows + g]; }
};

const Table& full_table() {
  // Built once on the first call and shared afterwards, so callers get it as const.
  static Table t = [] {
    Table x(16);
    FNU(x.v.data(), kN, 16);
    return x;
  }();
  return t;
}

// Makes a fresh file the target of unit 6. In the death tests it is called inside the child, so
// the parent's unit stays as it was.
void output_to(const char* file) {
  recio::OpenSpec s;
  s.file = file;
  s.status = "replace";
  recio::open(6, s);
  IOUNIT.iout = 6;
  RUNCTL.ilog = 0;
}

TEST(BoysTable, LimitAndZeroRows) {
  const Table& t = full_table();
  const double expect0[] = {0.886226925452758, 0.443113462726379, 0.664670194089569,
                            1.66167548522392};
  for (int m = 0; m < 4; ++m) EXPECT_NEAR(t(0, m), expect0[m], 1e-14 * expect0[m]) << m;
  double gam = std::sqrt(std::atan(1.0) * 4.0) / 2.0;  // Gamma(1/2)/2
  for (int m = 0; m < 16; ++m) {
    EXPECT_NEAR(t(0, m), gam, 1e-14 * gam) << m;
    // Uses Gamma(m + 3/2) = (m + 1/2) Gamma(m + 1/2): 0.8862 * 0.5 = 0.4431, then * 1.5 = 0.6647,
    // then * 2.5 = 1.6617.
    gam *= (m + 0.5);
    // F_m(0) rows are exact reciprocals.
    EXPECT_EQ(t(kN, m), 1.0 / (2 * m + 1)) << m;
    // The pad row repeats the T = 0 row.
    EXPECT_EQ(t(kN + 1, m), 1.0 / (2 * m + 1)) << m;
  }
}

TEST(BoysTable, ScalingSwitchAtTEqualsOne) {
  const Table& t = full_table();
  // Row 5000 is T = 1: scaled and unscaled forms agree there.
  EXPECT_NEAR(t(5000, 0), 0.746824132812427, 1e-14);
  EXPECT_NEAR(t(5000, 1), 0.189472345820492, 1e-14);
  // Row 2000 is T = 4 and holds gamma(1/2, 4)/2 = (sqrt(pi)/2) erf(2), not F_0(4).
  EXPECT_NEAR(t(2000, 0), 0.882081390762422, 1e-14);
  const double f0_4 = 0.882081390762422 / 2.0;  // T^(1/2) F_0(4) / 2
  // An unscaled entry would be about 0.441, half of the stored 0.882, so the two forms cannot be
  // confused at this tolerance.
  EXPECT_GT(std::fabs(t(2000, 0) - f0_4), 0.1);
  // Row 4999 (T just above 1) is scaled, row 5001 (just below) is not: both near F_m(1).
  const double tabove = 5001.0 / 4999.0;
  for (int m = 0; m < 16; ++m) {
    // Dividing by T^(m + 1/2) undoes the scaling. T differs from 1 by about 4e-4, and the slope of
    // F_m is -F_(m+1), smaller in size than F_m, so the relative change stays below 1e-3.
    EXPECT_NEAR(t(4999, m) / std::pow(tabove, m + 0.5) / t(5000, m), 1.0, 1e-3) << m;
    EXPECT_NEAR(t(5001, m) / t(5000, m), 1.0, 1e-3) << m;
  }
  // Above T = 1 the scaled values rise towards the limit row.
  for (int m = 0; m < 16; m += 5)
    for (int g = 1; g < 5000; g += 97) EXPECT_LE(t(g, m), t(0, m) * (1 + 1e-15)) << g;
}

TEST(BoysTable, FillsTheGlobalTable) {
  // Exact equality with the reference is expected below because both are built from the same grid
  // and orders.
  FNU(BOYSTAB.data(), kBoysGrid, kBoysOrders);
  EXPECT_NEAR(BOYSTAB(5000, 1), 0.189472345820492, 1e-14);
  EXPECT_EQ(BOYSTAB(10001, 15), 1.0 / 31.0);
  for (int m = 0; m < 16; ++m)
    for (int g = 0; g < kRows; g += 101) ASSERT_EQ(BOYSTAB(g, m), full_table()(g, m));
}

TEST(BoysTable, OneOrderFillsOnlyColumnZero) {
  // The second column is filled with -7 and not requested, so a write past order 0 would show.
  Table t(2, -7.0);
  FNU(t.v.data(), kN, 1);
  EXPECT_EQ(t(kN, 0), 1.0);
  EXPECT_EQ(t(kN + 1, 0), 1.0);
  EXPECT_NEAR(t(5000, 0), 0.746824132812427, 1e-14);
  for (int g = 0; g < kRows; ++g) ASSERT_EQ(t(g, 1), -7.0) << g;
  // Same column as the full build.
  for (int g = 0; g < kRows; ++g) ASSERT_EQ(t(g, 0), full_table()(g, 0)) << g;
}

TEST(BoysTable, SmallGridUsesRealDivision) {
  // n = 4: rows 1..3 are T = 3, 1, 1/3.
  std::vector<double> t(6 * 2);
  // Six rows (0 to 5) and two orders make 12 values; t[6 + 4] is order 1 at T = 0. Integer
  // division would turn row 3's T = (4 - 3) / 3 into 0 instead of 1/3.
  FNU(t.data(), 4, 2);
  EXPECT_NEAR(t[2], 0.746824132812427, 1e-14);       // T = 1
  EXPECT_NEAR(t[1], std::sqrt(std::acos(-1.0)) / 2 * std::erf(std::sqrt(3.0)), 1e-14);
  const double x = 1.0 / 3.0;
  // T is below 1 here, so the entry is F_0 itself and the closed form is divided by sqrt(T); row 1
  // at T = 3 has no such division.
  EXPECT_NEAR(t[3], std::sqrt(std::acos(-1.0)) / 2 * std::erf(std::sqrt(x)) / std::sqrt(x),
              1e-14);
  EXPECT_EQ(t[6 + 4], 1.0 / 3.0);
}

TEST(IncompleteGamma, SeriesAtZeroAndKnownValues) {
  // Starts at a value the routine cannot return, so the check proves that r was written.
  double r = -1.0;
  GSERU(r, 0.5, 0.0);
  EXPECT_EQ(r, 0.0);
  // gamma(1, x) = 1 - e^-x, Gamma(1, x) = e^-x.
  GSERU(r, 1.0, 0.7);
  EXPECT_NEAR(r, 1.0 - std::exp(-0.7), 1e-14);
  GCFU(r, 1.0, 5.0);
  EXPECT_NEAR(r, std::exp(-5.0), 1e-14 * std::exp(-5.0));
  // GAMM picks the series below a + 1 and the continued fraction above.
  const double gam = std::sqrt(std::acos(-1.0));
  // With a = 0.5 the switch lies at 1.5: 0.2 and 1.2 fall below it, 3 and 30 above, and 1.5
  // exactly on it. The expected value is the lower function, sqrt(pi) * erf(sqrt(x)), on both
  // sides.
  for (double x : {0.2, 1.2, 1.5, 3.0, 30.0}) {
    GAMM(r, 0.5, x, gam);
    EXPECT_NEAR(r, gam * std::erf(std::sqrt(x)), 1e-12 * r) << x;
  }
}

TEST(IncompleteGammaDeath, SeriesWithNegativeArgumentStops) {
  ScratchDir dir;
  EXPECT_EXIT(
      {
        output_to("out");
        double r;
        GSERU(r, 0.5, -2.0);
      },
      ::testing::ExitedWithCode(1), "");
  const std::string out = slurp("out");
  EXPECT_NE(out.find(" GSERU : X < 0"), std::string::npos) << out;
  EXPECT_NE(out.find("-2.0"), std::string::npos) << out;
  // This stop exits with code 1 but prints no abort text of the kind the fatal handler writes.
  EXPECT_EQ(out.find("abort"), std::string::npos) << out;
}

TEST(IncompleteGammaDeath, NonConvergenceStops) {
  // Successive series terms grow by x / (a + k), so at x = 300 they keep growing until k is near
  // 300, far beyond the limit of 100 that the message reports.
  ScratchDir dir;
  // The series needs far more than 100 terms at x = 300.
  EXPECT_EXIT(
      {
        output_to("out1");
        double r;
        GSERU(r, 0.5, 300.0);
      },
      ::testing::ExitedWithCode(1), "");
  std::string out = slurp("out1");
  EXPECT_NE(out.find(" GSERU : A too large, ITMAX too small "), std::string::npos) << out;
  EXPECT_NE(out.find("100"), std::string::npos) << out;
  // The continued fraction converges far too slowly for x much below a.
  EXPECT_EXIT(
      {
        output_to("out2");
        double r;
        GCFU(r, 15.5, 1.0e-3);
      },
      ::testing::ExitedWithCode(1), "");
  out = slurp("out2");
  EXPECT_NE(out.find(" GCFU : A too large, ITMAX too small "), std::string::npos) << out;
  EXPECT_NE(out.find("15.5"), std::string::npos) << out;
}

TEST(BoysTableDeath, TooManyOrdersIsFatal) {
  ScratchDir dir;
  // The buffer has room for the extra order, so the refusal comes from the order limit and not
  // from a write past the end.
  std::vector<double> t(static_cast<std::size_t>(kRows) * (kBoysOrders + 1));
  EXPECT_EXIT(
      {
        output_to("out");
        FNU(t.data(), kN, kBoysOrders + 1);
      },
      ::testing::ExitedWithCode(1), "");
  EXPECT_NE(slurp("out").find("fnu: nu too large for lmx."), std::string::npos);
}

TEST(BoysTableOld, AgreesWithTheGammaBuilder) {
  Table t(16);
  JOBOPTS.iprt(148) = 0;
  // The old builder depends on global state: pi must be set before the call, and iprt(148)
  // controls the check print.
  DFCONST.pi = std::acos(-1.0);
  FNUOLD(t.v.data(), kN, 16);
  const Table& ref = full_table();
  for (int m = 0; m < 16; ++m) {
    EXPECT_NEAR(t(0, m), ref(0, m), 1e-14 * ref(0, m));
    EXPECT_EQ(t(kN + 1, m), 1.0 / (2 * m + 1));
    // T < 1 rows: downward recursion, accurate to rounding.
    for (int g = 5001; g < kN; g += 37) EXPECT_NEAR(t(g, m), ref(g, m), 1e-13) << g << " " << m;
    // Row n is tabulated at T = 1e-12.
    EXPECT_NEAR(t(kN, m), 1.0 / (2 * m + 1), 1e-12);
  }
  // T >= 1 rows: the error-function approximation is good to about 1.5e-7.
  for (int g = 1; g <= 5000; g += 41) EXPECT_NEAR(t(g, 0), ref(g, 0), 3e-7) << g;
  // These rows cover T from 1.5 down to 1, since (10000 - 4000) / 4000 = 1.5; order 3 is held to a
  // looser bound than order 0.
  for (int g = 4000; g <= 5000; g += 41) EXPECT_NEAR(t(g, 3), ref(g, 3), 1e-5) << g;
}

TEST(BoysTableOld, CheckPrint) {
  ScratchDir dir;
  output_to("out");
  JOBOPTS.iprt(148) = 2;
  DFCONST.pi = std::acos(-1.0);
  Table t(16);
  FNUOLD(t.v.data(), kN, 16);
  JOBOPTS.iprt(148) = 0;
  // The check ran in this process, so the unit must be closed before the file is read.
  recio::close(6);
  const std::string out = slurp("out");
  EXPECT_NE(out.find("\n Fnu table check\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\n   1    0.8862269254527568E+00    0.1000000000000000E+01\n"),
            std::string::npos)
      << out;
  // Order 2 at the limit row and the T = 0 pad row.
  EXPECT_NE(out.find("\n   2    0.44311346272637"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("\n  16    "), std::string::npos) << out;
  EXPECT_NE(out.find(" above should match these:\n"), std::string::npos);
  EXPECT_NE(out.find("   9    0.7017203646741720E+04    0.5882352941176472E-01\n"),
            std::string::npos);
}

TEST(BoysTableOldDeath, SizeChecks) {
  ScratchDir dir;
  // One spare row and one spare order, enough for both oversized requests below.
  std::vector<double> t(static_cast<std::size_t>(kRows + 1) * (kBoysOrders + 1));
  EXPECT_EXIT(
      {
        output_to("out1");
        FNUOLD(t.data(), kN, kBoysOrders + 1);
      },
      ::testing::ExitedWithCode(1), "");
  EXPECT_NE(slurp("out1").find(" fnu: nu too large for lmx."), std::string::npos);
  EXPECT_EXIT(
      {
        output_to("out2");
        FNUOLD(t.data(), kN + 1, 16);
      },
      ::testing::ExitedWithCode(1), "");
  EXPECT_NE(slurp("out2").find(" fnu: table larger than largest allowed."), std::string::npos);
}

}  // namespace
}  // namespace tarvex
