// One-centre J and K of the package entry on real jobs against libint2's one-centre quartets.
#include <gtest/gtest.h>

#include <random>

#include "files/strip_store.h"
#include "integrals/driver/entry.h"
#include "integrals/driver/onecentre_job.h"
#include "state/blocks.h"
#include "support/package_words.h"
#include "support/scratch.h"

namespace tarvex::testing {
namespace {

struct Case {
  JobSpec job;
  int intmode;  // word 4 of INTMODE: 0 strip mode
};

// GoogleTest finds this overload by argument-dependent lookup and prints the job name for a
// parameter instead of its raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.job.name; }

class JkatanTest : public ::testing::TestWithParam<Case> {};

TEST_P(JkatanTest, EqualsLibintOneCentre) {
  const KeepPackageWords keep;
  const Case& c = GetParam();
  ScratchDir dir;
  ASSERT_TRUE(make_job(c.job, "job")) << slurp("job.log");
  load("job");
  INTMODE.w94_1(4) = c.intmode;
  const int n = JOBDIMS.nfb;
  std::mt19937_64 rng(7);
  const Mat d = random_density(n, rng);
  // Both matrices start as the density because JKATAN takes its input and returns its result in
  // the same array. The second call therefore needs its own copy; reusing j would feed it the
  // Coulomb matrix.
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
  // The comparisons that follow use local matrices only, so they can come after this call.
  leave();
  EXPECT_LT(max_diff(j, jr), 1e-10) << c.job.name;
  EXPECT_LT(max_diff(k, kr), 1e-10) << c.job.name;
}

// Symmetry skipping: an atom whose iatpr word is negative contributes nothing, the others are
// scaled by their iatprfac word.
TEST(JkatanSymmetry, SkippedAndScaledAtoms) {
  const KeepPackageWords keep;
  ScratchDir dir;
  ASSERT_TRUE(make_job({"w", kWaterXyz, "6-31g.bas", "6-31G**", ""}, "job"));
  load("job");
  INTMODE.w94_1(4) = 0;
  SYMFLAGS.nfoldop = 2;
  JOBOPTS.iopt(60) = 0;
  // The diagonal entries (a, a) stand for the one-centre case of atom a. Atom 2 is marked
  // negative, so its factor is left unset.
  ATPRSYM.iatpr(1, 1) = 1;
  ATPRSYM.iatpr(2, 2) = -1;
  ATPRSYM.iatpr(3, 3) = 1;
  ATPRSYM.iatprfac(1, 1) = 2;
  ATPRSYM.iatprfac(3, 3) = 1;
  const int n = JOBDIMS.nfb;
  std::mt19937_64 rng(9);
  const Mat d = random_density(n, rng);
  Mat k(d);
  JKATAN(k.data(), 2);
  Mat kr;
  oracle_jk(job_basis(), d, nullptr, &kr);
  // Indexed by atom number minus one: a block on atom 1 must be twice the reference, on atom 2
  // exactly zero, and on atom 3 unchanged.
  const double scale[] = {2.0, 0.0, 1.0};
  double dev = 0.0;
  // Only elements whose two functions share an atom are compared. Storage is column-major and
  // 0-based, while BFATOM counts functions from 1.
  for (int c = 0; c < n; ++c)
    for (int r = 0; r < n; ++r)
      if (BFATOM(r + 1) == BFATOM(c + 1))
        dev = std::max(dev, std::fabs(k[r + n * c] - scale[BFATOM(r + 1) - 1] * kr[r + n * c]));
  EXPECT_LT(dev, 1e-10);
  EXPECT_EQ(AABCFLG.isymsk, 0);
  leave();
}

const std::string kCols = " --strip-columns 12";
// The job name becomes the test name suffix, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Jobs, JkatanTest,
    ::testing::Values(Case{{"water_631gss_full", kWaterXyz, "6-31g.bas", "6-31G**", ""}, 1},
                      Case{{"water_631gss_strips", kWaterXyz, "6-31g.bas", "6-31G**", kCols}, 0},
                      Case{{"water_ccpvtz_strips", kWaterXyz, "cc-pvtz.bas", "cc-pvtz", kCols}, 0},
                      Case{{"water_ccpvtz_full", kWaterXyz, "cc-pvtz.bas", "cc-pvtz", ""}, 1},
                      Case{{"oxygen_g_strip", kOxygenXyz, "cc-pvtz-g.bas", "cc-pvtz-g", ""}, 0},
                      Case{{"iron_631gs_full", kIronXyz, "fe-6-31gs.bas", "6-31g*", ""}, 1},
                      Case{{"iron_15prim_s_strip", kIronXyz, "fe-big-s.bas", "fe-big-s", ""}, 0}),
    [](const auto& info) { return info.param.job.name; });

}  // namespace
}  // namespace tarvex::testing
