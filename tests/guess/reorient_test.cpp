// The reorientation search of read orbitals: orbitals of a tilted water molecule turned by a
// signed axis permutation are found again by the search and stored without orthonormalisation;
// the columns behind the checked ones stay as they were.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "frame/memory.h"
#include "guess/reorient.h"
#include "oracles/dulm_job.h"
#include "restart/hessout.h"
#include "state/blocks.h"
#include "support/scratch.h"

namespace {

using namespace tarvex;
using namespace tarvex::dulmtest;
using tarvex::testing::ScratchDir;
using tarvex::testing::slurp;

TEST(Reorient, AxisTableIsTheSignedPermutations) {
  std::vector<std::vector<double>> seen;
  for (int k = 1; k <= 47; ++k) {
    std::vector<double> r(9);
    axis_candidate(k, r.data());
    // Orthogonal with entries 0 and +-1, not the identity, all different.
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        double d = 0.0;
        for (int m = 0; m < 3; ++m) d += r[i + 3 * m] * r[j + 3 * m];
        EXPECT_EQ(d, i == j ? 1.0 : 0.0) << k;
      }
    const double det = r[0] * (r[4] * r[8] - r[7] * r[5]) - r[3] * (r[1] * r[8] - r[7] * r[2]) +
                       r[6] * (r[1] * r[5] - r[4] * r[2]);
    const bool proper = k <= 9 || (k >= 20 && k <= 33);
    EXPECT_EQ(det, proper ? 1.0 : -1.0) << k;
    for (const auto& s : seen) EXPECT_NE(s, r) << k;
    seen.push_back(r);
  }
  std::vector<double> r6(9);
  axis_candidate(6, r6.data());
  EXPECT_EQ(r6, (std::vector<double>{0, 1, 0, 1, 0, 0, 0, 0, -1}));
}

TEST(Reorient, SearchFindsTheTurnOfTheMolecule) {
  ScratchDir scratch;
  tarvex::testing::spit("tilted.xyz",
                        "3\n\nO 0.10 0.20 0.05\nH 0.81 0.52 -0.31\nH -0.47 0.73 0.42\n");
  ASSERT_TRUE(make_job("job", "--set iguess=0", "tilted.xyz")) << slurp("mkjob.log");
  ASSERT_EQ(run_tarvex("job"), 0) << slurp("job/out");
  load_job("job");
  const int n = JOBDIMS.nfb, nocc = JOBDIMS.nocc;
  const Mat c0 = read_strip(6, n), S = read_strip(2, n);
  // The occupied orbitals as written for the molecule turned by candidate 6 (its own inverse).
  Mat c1 = c0, w(c0.size());
  std::vector<double> r(9);
  axis_candidate(6, r.data());
  ORBSROT(c1.data(), w.data(), nocc, r.data());
  EXPECT_GT(orthonormality_error(c1, S, n, nocc), 1e-2);
  WRSTRIP(n, n, 6, 0, c1.data());
  JOBOPTS.iopt(165) = 1;
  std::int64_t pc = 0, ps = 0, pt = 0, pm = 0;
  FMALLOC("transkey", 2, std::int64_t{n} * nocc, pc);
  FMALLOC("skeygues", 2, std::int64_t{n} * n, ps);
  FMALLOC("tmpkeygu", 2, std::int64_t{n} * nocc, pt);
  FMALLOC("olmokeyg", 2, std::int64_t{nocc} * nocc, pm);
  ORTHROT(bw_real(pc), bw_real(ps), bw_real(pt), bw_real(pm));
  const Mat c = read_strip(6, n);
  for (int j = 1; j <= nocc; ++j)
    for (int i = 1; i <= n; ++i) EXPECT_NEAR(el(c, n, i, j), el(c0, n, i, j), 1e-12) << i << " " << j;
  for (int j = nocc + 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i) EXPECT_EQ(el(c, n, i, j), el(c1, n, i, j)) << i << " " << j;
  leave_job();
}

}  // namespace
