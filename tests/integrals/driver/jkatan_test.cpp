// One-centre J and K of the package entry on real jobs against libint2's one-centre quartets.
#include <gtest/gtest.h>

#include <random>

#include "files/strip_store.h"
#include "integrals/driver/entry.h"
#include "integrals/driver/onecentre_job.h"
#include "state/blocks.h"
#include "support/scratch.h"

namespace tarvex::testing {
namespace {

struct Case {
  JobSpec job;
  int intmode;  // word 4 of INTMODE: 0 strip mode
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.job.name; }

class JkatanTest : public ::testing::TestWithParam<Case> {};

TEST_P(JkatanTest, EqualsLibintOneCentre) {
  const Case& c = GetParam();
  ScratchDir dir;
  ASSERT_TRUE(make_job(c.job, "job")) << slurp("job.log");
  load("job");
  INTMODE.w94_1(4) = c.intmode;
  const int n = JOBDIMS.nfb;
  std::mt19937_64 rng(7);
  const Mat d = random_density(n, rng);
  Mat j(d), k(d);
  JKATAN(j.data(), 1);
  JKATAN(k.data(), 2);
  // Label 5 holds the density again, in the main program's order.
  Mat back(d.size());
  RDSTRIP(n, n, 5, 0, back.data());
  EXPECT_EQ(max_diff(back, d), 0.0);
  const JobBasis jb = job_basis();
  Mat jr, kr;
  oracle_jk(jb, d, &jr, &kr);
  leave();
  EXPECT_LT(max_diff(j, jr), 1e-10) << c.job.name;
  EXPECT_LT(max_diff(k, kr), 1e-10) << c.job.name;
}

const std::string kCols = " --strip-columns 12";
INSTANTIATE_TEST_SUITE_P(
    Jobs, JkatanTest,
    ::testing::Values(Case{{"water_631gss_full", kWaterXyz, "6-31g.bas", "6-31G**", ""}, 1},
                      Case{{"water_631gss_strips", kWaterXyz, "6-31g.bas", "6-31G**", kCols}, 0},
                      Case{{"water_ccpvtz_strips", kWaterXyz, "cc-pvtz.bas", "cc-pvtz", kCols}, 0},
                      Case{{"water_ccpvtz_full", kWaterXyz, "cc-pvtz.bas", "cc-pvtz", ""}, 1},
                      Case{{"oxygen_g_strip", kOxygenXyz, "cc-pvtz-g.bas", "cc-pvtz-g", ""}, 0},
                      Case{{"iron_631gs_full", kIronXyz, "fe-6-31gs.bas", "6-31g*", ""}, 1},
                      Case{{"iron_20prim_s_strip", kIronXyz, "fe-big-s.bas", "fe-big-s", ""}, 0}),
    [](const auto& info) { return info.param.job.name; });

}  // namespace
}  // namespace tarvex::testing
