// The Boys-function table against mpmath (30 digits) and the incomplete gamma functions
// against scipy.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "numlib/boys_table.h"
#include "support/scratch.h"

namespace tarvex {
namespace {

using testing::ScratchDir;

// Checks the table made by FNU against mpmath, and GSERU, GCFU and GAMM against scipy's incomplete
// gamma functions. One Python script, run in a scratch directory, writes the reference rows to
// ref.txt, and each test reads them until the stream ends. Both tests skip when the Python module
// they need is absent.
const std::string kScript = std::string(TARVEX_SOURCE_DIR) + "/tests/oracles/boys_table.py";

bool have_python(const char* modules) {
  return testing::run_command(std::string("/usr/bin/python3 -c 'import ") + modules +
                              "' >/dev/null 2>&1") == 0;
}

TEST(BoysTableOracle, EveryOtherRowAgainstMpmath) {
  if (!have_python("mpmath")) GTEST_SKIP() << "python3-mpmath not installed";
  ScratchDir dir;
  ASSERT_EQ(testing::run_command("/usr/bin/python3 " + kScript + " table ref.txt"), 0);
  constexpr int n = kBoysGrid;
  // Each order m is a column of n + 2 rows, so row g of order m is element m * (n + 2) + g.
  std::vector<double> t(static_cast<std::size_t>(n + 2) * 16);
  FNU(t.data(), n, 16);
  std::ifstream in("ref.txt");
  int g, m, count = 0;
  std::string val;
  double worst = 0.0;
  while (in >> g >> m >> val) {
    const double ref = std::stod(val);
    const double got = t[static_cast<std::size_t>(m) * (n + 2) + g];
    const double rel = std::fabs(got - ref) / std::fabs(ref);
    worst = std::max(worst, rel);
    EXPECT_LE(rel, 1e-12) << "row " << g << " order " << m << " got " << got << " ref " << val;
    // The extra row n + 1 must be an exact copy of row n.
    if (g == n) {
      EXPECT_EQ(t[static_cast<std::size_t>(m) * (n + 2) + n + 1], got);
    }
    ++count;
  }
  // The read loop ends quietly on a short or malformed file, so the count proves that enough rows
  // were compared.
  EXPECT_GT(count, 16 * 5000);
  RecordProperty("worst_relative_error", std::to_string(worst));
}

TEST(IncompleteGammaOracle, SeriesAndContinuedFractionAgainstScipy) {
  if (!have_python("scipy.special")) GTEST_SKIP() << "python3-scipy not installed";
  ScratchDir dir;
  ASSERT_EQ(testing::run_command("/usr/bin/python3 " + kScript + " gamma ref.txt"), 0);
  std::ifstream in("ref.txt");
  double a, x, lower, upper;
  int nser = 0, ncf = 0;
  while (in >> a >> x >> lower >> upper) {
    double r = 0.0;
    // The series converges quickly below a + 1 and the continued fraction above it. GSERU gives
    // the lower function, GCFU the upper.
    if (x < a + 1.0) {
      GSERU(r, a, x);
      EXPECT_LE(std::fabs(r - lower), 1e-12 * lower) << "a " << a << " x " << x;
      ++nser;
    } else {
      GCFU(r, a, x);
      // The fraction stops when two successive values agree to 1e-12.
      EXPECT_LE(std::fabs(r - upper), 5e-12 * upper) << "a " << a << " x " << x;
      ++ncf;
    }
    // GAMM takes the complete gamma function, here the sum of the two parts, and must return the
    // lower function on either side of the split.
    GAMM(r, a, x, lower + upper);
    EXPECT_LE(std::fabs(r - lower), 1e-12 * lower) << "a " << a << " x " << x;
  }
  EXPECT_GT(nser, 50);
  EXPECT_GT(ncf, 50);
}

}  // namespace
}  // namespace tarvex
