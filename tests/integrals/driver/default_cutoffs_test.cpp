// The cut-offs the job maker writes unless told otherwise: cut(21) and cut(24) of the ket shell
// pairs of unit 87, cut(25) of the primitive pairs, cut(28) of the Boys asymptotics. J and K of
// every class at these values, on real molecules with core-Hamiltonian densities, against the
// same run with no screening and against libint2.
//
// The unscreened run differs from libint2 by the noise of the interpolated Boys values (some
// 1e-9 of the largest element: 3e-10 to 9e-10 here, 2.7e-9 for benzene's K); the defaults add
// at most 4.4e-11 (benzene's J, measured), so they hold J and K to the accuracy of the Boys
// values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <tuple>

#include "integrals/support/class_job.h"
#include "support/package_words.h"
#include "support/scratch.h"

namespace tarvex::testing {
namespace {

double abs_sum(const Mat& a) {
  double s = 0.0;
  for (double v : a) s += std::fabs(v);
  return s;
}

const char* kMethanolXyz =
    "6\nmethanol\nC -0.046520 0.662182 0.000000\nO -0.046520 -0.755932 0.000000\n"
    "H -1.086272 0.976963 0.000000\nH 0.437790 1.070095 0.888520\nH 0.437790 1.070095 -0.888520\n"
    "H 0.861923 -1.062111 0.000000\n";

// Every class at full level (levj 5, levk 2, every atom pair marked), whole-matrix mode.
ClassRun every_class() {
  ClassRun r;
  r.levj = 5;
  r.levk = 2;
  r.mode = 1;
  r.mark_all = true;
  return r;
}

// The screening the defaults add, relative to the largest element; libint2's comparison as in
// the complete J/K tests: 1e-10 per unit of the density's summed magnitudes plus 2e-9 of the
// largest element.
constexpr double kScreen = 1e-10, kPerDensity = 1e-10, kRel = 2e-9;

struct Case {
  JobSpec mol;
  bool libint;  // benzene's unscreened J and K against libint2 are the complete J/K tests' case
};

class DefaultCutoffs : public ::testing::TestWithParam<Case> {};

TEST_P(DefaultCutoffs, JAndKAsWithoutScreeningAndAsLibint) {
  const KeepPackageWords keep;
  const JobSpec& mol = GetParam().mol;
  ScratchDir dir;
  ClassJob job(mol);
  ASSERT_TRUE(job.made());
  {
    load(job.dir().string());
    EXPECT_EQ(CUTOFFS.cut(21), 1e-10);
    EXPECT_EQ(CUTOFFS.cut(24), 1e-10);
    EXPECT_EQ(CUTOFFS.cut(25), 1e-13);
    EXPECT_EQ(CUTOFFS.cut(28), 1e-12);
    leave();
  }
  const Mat d = job.scf_density();
  ClassRun none = every_class();
  none.cuts = {{21, 0.0}, {24, 0.0}, {25, 0.0}, {28, 0.0}};
  const JK got = job.run(d, every_class()), unscreened = job.run(d, none);
  const JK want = GetParam().libint ? job.reference(d, oracle::any_quartet) : JK{};
  const double sd = abs_sum(d);
  for (auto [name, g, u, w] : {std::tuple{"J", &got.j, &unscreened.j, &want.j},
                               std::tuple{"K", &got.k, &unscreened.k, &want.k}}) {
    const double scale = max_diff(*u, Mat(u->size(), 0.0)), screen = max_diff(*g, *u);
    std::printf("[ measured ] %s %s: largest %.3e; defaults - unscreened %.2e relative\n", mol.name.c_str(), name,
                scale, screen / scale);
    EXPECT_GT(scale, 1.0) << name;
    EXPECT_LT(screen, kScreen * scale) << mol.name << " " << name;
    if (w->empty()) continue;
    const double lib = max_diff(*g, *w);
    std::printf("[ measured ] %s %s: defaults - libint2 %.2e, unscreened - libint2 %.2e relative\n",
                mol.name.c_str(), name, lib / scale, max_diff(*u, *w) / scale);
    EXPECT_LT(lib, kPerDensity * sd + kRel * scale) << mol.name << " " << name;
  }
}

INSTANTIATE_TEST_SUITE_P(Molecules, DefaultCutoffs,
                         ::testing::Values(Case{{"water_dimer", kWaterDimerXyz, "6-31g.bas", "6-31G**", "--unit87"}, true},
                                           Case{{"methanol", kMethanolXyz, "cc-pvdz.bas", "cc-pvdz", "--unit87"}, true},
                                           Case{{"water_ccpvtz", kWaterXyz, "cc-pvtz.bas", "cc-pvtz", "--unit87"}, true},
                                           Case{{"benzene", benzene_xyz(), "6-31g.bas", "6-31G**", "--unit87"}, false}),
                         [](const auto& info) { return info.param.mol.name; });

}  // namespace
}  // namespace tarvex::testing
