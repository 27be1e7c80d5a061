// Boys-function cut-offs and interpolated Boys values against mpmath.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "integrals/driver/calc0m.h"
#include "integrals/driver/tables.h"
#include "numlib/boys_table.h"
#include "support/output.h"
#include "support/scratch.h"

namespace tarvex {
namespace {

using testing::ScratchDir;
using testing::slurp;

const std::string kOracle =
    std::string(TARVEX_SOURCE_DIR) + "/tests/integrals/driver/boys_oracle.py";

bool have_mpmath() {
  return testing::run_command("/usr/bin/python3 -c 'import mpmath' >/dev/null 2>&1") == 0;
}

// "key m value" lines of the oracle.
std::map<std::pair<std::string, int>, double> oracle(const std::string& mode,
                                                     const std::vector<std::string>& in) {
  {
    std::ofstream f("in.txt");
    for (const auto& s : in) f << s << "\n";
  }
  EXPECT_EQ(testing::run_command("/usr/bin/python3 " + kOracle + " " + mode + " in.txt ref.txt"), 0);
  std::map<std::pair<std::string, int>, double> r;
  std::ifstream f("ref.txt");
  std::string key, val;
  int m;
  while (f >> key >> m >> val) r[{key, m}] = std::stod(val);
  return r;
}

// The job's Boys table, filled once with every order.
void boys_table() {
  static const bool done = (FNU(BOYSTAB.data(), kBoysGrid, kBoysOrders), true);
  (void)done;
}

TEST(BoysCutoffs, EveryOrderAgainstMpmathForSeveralThresholds) {
  if (!have_mpmath()) GTEST_SKIP() << "python3-mpmath not installed";
  ScratchDir dir;
  const std::vector<std::string> eps = {"1e-6", "1e-8", "1e-10", "1e-12", "1e-14", "1e-15", "1e-16", "1e-20"};
  const auto ref = oracle("tcut", eps);
  for (const auto& e : eps) {
    fill_tcut(std::stod(e));
    for (int m = 0; m <= kMaxBoysOrder; ++m) {
      const double want = ref.at({e, m});
      EXPECT_NEAR(TCUT(m), want, 1e-12 * want) << "eps " << e << " order " << m;
      // GRAMMA is Gamma(m + 1/2).
      double g;
      GRAMMA(m, g);
      EXPECT_NEAR(g, std::tgamma(m + 0.5), 1e-14 * g) << m;
    }
  }
}

// eps = 0 has no root: each order stops where x^(m - 1/2) e^(-x) has fallen below 1e-14 (within
// one step: above 1e-15), order 0 at 31.748; the orders increase.
TEST(BoysCutoffs, ZeroThresholdStopsWhereTheFunctionVanishes) {
  fill_tcut(0.0);
  EXPECT_NEAR(TCUT(0), 31.748032, 1e-6);
  for (int m = 0; m <= kMaxBoysOrder; ++m) {
    const double x = TCUT(m), f = std::pow(x, m - 0.5) * std::exp(-x);
    EXPECT_LT(f, 1e-14) << "order " << m << " x " << x;
    EXPECT_GT(f, 1e-15) << "order " << m << " x " << x;
    if (m > 0) {
      EXPECT_GT(x, TCUT(m - 1) + 2.0) << m;
    }
  }
}

// A threshold so small that its root lies beyond 500 steps of about 1 from the start.
TEST(BoysCutoffsDeath, NoConvergenceIsFatal) {
  ScratchDir dir;
  EXPECT_EXIT(
      {
        testing::to_out_file();
        double x = 3.0;
        CALCTCUT(1e-300, 0, x);
      },
      ::testing::ExitedWithCode(1), "");
  const std::string out = slurp("out");
  EXPECT_NE(out.find("inadequate convergence in 500 iterations, calctcut"), std::string::npos)
      << out;
  EXPECT_NE(out.find(" eps,g,m,x0,error   0.1000000-299     0    0.1772454E+01"), std::string::npos) << out;
}

// Largest relative errors of the linear interpolation in the 10000-step table, per order,
// measured over the T values of the test below (T in [0, 1e5], densest in [1, 50] where the
// grid is coarsest relative to the functions' curvature); the test allows 1.5 times these.
constexpr double kMeasured[17] = {3.5e-09, 1.65e-08, 4.7e-08, 1.23e-07, 2.36e-07, 3.9e-07,
                                  5.92e-07, 8.84e-07, 1.27e-06, 1.8e-06, 2.46e-06, 3.3e-06,
                                  4.26e-06, 5.48e-06, 6.95e-06, 8.77e-06, 1.094e-05};

TEST(BoysValues, InterpolationAgainstMpmathEveryOrder) {
  if (!have_mpmath()) GTEST_SKIP() << "python3-mpmath not installed";
  ScratchDir dir;
  set_standard_basis_constants();
  boys_table();
  std::mt19937_64 rng(5);
  std::vector<double> t = {0.0, 1.0, 0.5, 1.0 / 3.0, 3.0, 4.0, 9999.0, 1e5};
  std::uniform_real_distribution<double> u(0.0, 1.0);
  for (int i = 0; i < 60; ++i) t.push_back(u(rng));
  for (int i = 0; i < 600; ++i) t.push_back(1.0 + 49.0 * u(rng));
  for (int i = 0; i < 30; ++i) t.push_back(std::exp(std::log(50.0) + u(rng) * std::log(2000.0)));
  std::vector<std::string> keys;
  for (double v : t) {
    std::ostringstream s;
    s.precision(17);
    s << v;
    keys.push_back(s.str());
  }
  for (std::size_t i = 0; i < t.size(); ++i) t[i] = std::stod(keys[i]);
  const auto ref = oracle("boys", keys);
  const int n = static_cast<int>(t.size()), m = kBoysOrders;  // M = 17: a g-g quartet
  std::vector<double> a(n), c(n), out(static_cast<std::size_t>(n) * m);
  for (int i = 0; i < n; ++i) {
    a[i] = 0.2 + 2.5 * u(rng);
    c[i] = -1.0 + 3.0 * u(rng);
  }
  std::vector<double> tt = t, cc = c, aa = a, ob(out.size()), cb(n, -5.0), ab = a;
  CALC0M(tt.data(), cc.data(), aa.data(), out.data(), n, m);
  CALC0MB(tt.data(), cb.data(), ab.data(), ob.data(), n, m);
  const double s = std::sqrt(2.0 / DFCONST.pi);
  double worst[17] = {};
  for (int i = 0; i < n; ++i) {
    // C holds the grid value, A is divided by T above 1.
    EXPECT_EQ(cc[i], 10000.0 / (t[i] + 1.0));
    EXPECT_EQ(cb[i], cc[i]);
    EXPECT_EQ(aa[i], t[i] > 1.0 ? a[i] / t[i] : a[i]);
    for (int k = 0; k < m; ++k) {
      const double want = s * c[i] * std::pow(a[i], k + 0.5) * ref.at({keys[i], k});
      const double got = out[i + static_cast<std::size_t>(n) * k];
      const double rel = std::fabs(got - want) / std::fabs(want);
      worst[k] = std::max(worst[k], rel);
      EXPECT_LE(rel, 1.5 * kMeasured[k]) << "T " << keys[i] << " order " << k;
      const double wantb = s * std::pow(a[i], k + 0.5) * ref.at({keys[i], k});
      EXPECT_LE(std::fabs(ob[i + static_cast<std::size_t>(n) * k] - wantb),
                1.5 * kMeasured[k] * std::fabs(wantb));
    }
  }
  // T = 0 falls on the last grid row: exact reciprocals.
  for (int k = 0; k < m; ++k)
    EXPECT_NEAR(out[static_cast<std::size_t>(n) * k],
                s * c[0] * std::pow(a[0], k + 0.5) / (2 * k + 1), 1e-15 * std::fabs(out[n * k]));
  std::ostringstream rec;
  for (double w : worst) rec << w << " ";
  RecordProperty("worst_relative_error_by_order", rec.str());
}

TEST(BoysValues, ScaleAndSingleOrder) {
  set_standard_basis_constants();
  boys_table();
  double t[2] = {0.25, 7.0}, c[2] = {1.0, 1.0}, a[2] = {1.0, 1.0}, out[2];
  CALC0M(t, c, a, out, 2, 1);
  EXPECT_NEAR(out[0], std::sqrt(2.0 / DFCONST.pi) * 0.886226925452758 * std::erf(0.5) / 0.5, 1e-9);
  const double sc[2] = {2.0, -3.0};
  double f[4] = {1, 2, 3, 4};
  SCALE0M(2, 2, sc, f);
  EXPECT_EQ(f[0], 2.0);
  EXPECT_EQ(f[1], -6.0);
  EXPECT_EQ(f[2], 6.0);
  EXPECT_EQ(f[3], -12.0);
}

TEST(BoysValuesDeath, OrderBeyondTheTableIsFatal) {
  ScratchDir dir;
  double t[1] = {1.0}, c[1] = {1.0}, a[1] = {1.0}, out[18];
  EXPECT_EXIT(
      {
        testing::to_out_file();
        CALC0M(t, c, a, out, 1, kBoysOrders + 1);
      },
      ::testing::ExitedWithCode(1), "");
  EXPECT_NE(slurp("out").find(" calc0m: Boys order beyond the table:           17"),
            std::string::npos)
      << slurp("out");
}

}  // namespace
}  // namespace tarvex
