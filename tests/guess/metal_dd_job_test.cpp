// iguess 30 on [CuCl4]2- as a user makes the job: the job maker with the formal charges per atom
// (Cu +2 doublet, each chloride -1), its atomic guess file and its default cut-offs. The d-d
// step runs (five placements of the d9 hole, its integrals from the package) and the run ends
// with status 0: orthonormal orbitals, four doubly occupied d orbitals and the hole in the fifth.
#include <gtest/gtest.h>

#include <string>

#include "oracles/dulm_job.h"
#include "support/output.h"

namespace {

using namespace tarvex;
using namespace tarvex::dulmtest;
using tarvex::testing::ScratchDir;
using tarvex::testing::slurp;
using tarvex::testing::spit;

bool has(const std::string& s, const std::string& w) { return s.find(w) != std::string::npos; }

TEST(MetalDdJob, CopperChlorideRunsTheDdStepWithTheJobMakersDefaults) {
  ScratchDir scratch;
  if (!have_psi4()) GTEST_SKIP() << "psi4 is not installed";
  spit("cucl4.xyz", "5\n[CuCl4]2- square planar\nCu 0 0 0\nCl 2.26 0 0\nCl -2.26 0 0\nCl 0 2.26 0\nCl 0 -2.26 0\n");
  const std::string cmd = std::string(TARVEX_MKJOB) + " --xyz cucl4.xyz --basis-file " + kSrc +
                          "/examples/basis/6-31g.bas --basis 6-31G --charge -2 --mult 2 --set iguess=30 "
                          "--atomic-guess --formal Cu1,2,2 --formal Cl2,-1 --formal Cl3,-1 --formal Cl4,-1 "
                          "--formal Cl5,-1 --iprt 10=3 --dir job >mkjob.log 2>&1";
  ASSERT_EQ(tarvex::testing::run_command(cmd), 0) << slurp("mkjob.log");
  ASSERT_EQ(run_tarvex("job"), 0) << slurp("job/out");
  const std::string out = slurp("job/out");
  EXPECT_TRUE(has(out, " number of possible configs            5\n")) << out;
  EXPECT_TRUE(has(out, "The lowest energy configuration seems to be \n                         2  2  2  2  1\n"));
  EXPECT_TRUE(has(out, "  end of program dulm\n"));

  load_job("job");
  const int n = JOBDIMS.nfb, ncore = JOBDIMS.ncore;
  EXPECT_EQ(JOBDIMS.nopen, 1);
  EXPECT_EQ(CUTOFFS.cut(28), 1e-12);  // the job maker's own value
  const Mat c = read_strip(6, n), s = read_strip(2, n);
  EXPECT_LT(orthonormality_error(c, s, n, n), 1e-10);
  // Mulliken populations of the copper d functions (types 5..10) in the doubly occupied
  // orbitals and in the open one.
  const double closed = d_population(c, s, 1, 1, ncore).all, open = d_population(c, s, 1, ncore + 1, JOBDIMS.nocc).all;
  EXPECT_NEAR(2.0 * closed, 8.0, 0.05);
  EXPECT_NEAR(open, 1.0, 0.05);
  leave_job();
}

}  // namespace
