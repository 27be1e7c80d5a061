// The newer <aa|bc> class through the package entry (strip mode, levj 4) against libint2.
//
// The class covers the quartets (aa|bc) with the bra pair on one atom a and the ket pair on two
// different atoms b and c, a any atom (b or c included), each unordered ket shell pair once; it
// adds to J both (aa|bc) D(bc) on the atom block of a and (bc|aa) D(aa) on the (b, c) elements.
// libint2 takes the ordered quartets (ab|cd) with a = b, c != d and their mirrors c = d, a != b.
// Its contribution is J(levj 4) - J(levj 2): the <aa|bb> and one-centre classes cancel.
//
// The two- and three-centre Boys values come from the linearly interpolated table (about 1e-9
// relative), which sets the tolerance: relative to the largest element of the contribution.
#include <gtest/gtest.h>

#include <random>

#include "integrals/multicentre/aabcn_job.h"
#include "support/scratch.h"

namespace tarvex::testing {
namespace {

bool aabc_only(int a, int b, int c, int d) { return (a == b && c != d) || (c == d && a != b); }

Mat diff(const Mat& a, const Mat& b) {
  Mat r(a.size());
  for (std::size_t i = 0; i < a.size(); ++i) r[i] = a[i] - b[i];
  return r;
}

// The class's J contribution of a random density, and libint2's; returns |error| / scale.
double class_error(const JobSpec& spec, double* scale = nullptr) {
  ScratchDir dir;
  EXPECT_TRUE(make_job(spec, "job"));
  load("job");
  write_unit87(1.0);
  const int n = JOBDIMS.nfb;
  std::mt19937_64 rng(17);
  const Mat d = random_density(n, rng);
  const Mat j4 = entry_j(d);
  RUNCTL.levj = 2;
  ZGHGPINT(0);
  const Mat j2 = read_label(31);
  Mat jr;
  oracle_jk(job_basis(), d, &jr, nullptr, aabc_only);
  const Mat got = diff(j4, j2);
  const double s = max_abs(jr), e = max_diff(got, jr);
  if (scale) *scale = s;
  leave();
  return e / s;
}

TEST(AabcnLibint, DISABLED_CoulombContributionOfTheClass) {
  const JobSpec jobs[] = {
      {"water dimer", kWaterDimerXyz, "6-31g.bas", "6-31G**", ""},
      {"ethylene", kEthyleneXyz, "cc-pvdz.bas", "cc-pvdz", ""},
  };
  for (const auto& spec : jobs) {
    double scale = 0;
    const double rel = class_error(spec, &scale);
    EXPECT_GT(scale, 1e-2) << spec.name;
    EXPECT_LT(rel, 1e-8) << spec.name << " scale " << scale;
    std::printf("[ measured ] %s: <aa|bc> J relative error %.3e (scale %.3e)\n", spec.name.c_str(), rel, scale);
  }
}

}  // namespace
}  // namespace tarvex::testing
