// The older and newer <aa|bc> generations side by side where both can run (one Hamiltonian, no
// GVB pairs, no f functions): each driver alone, J and K of the same density at the same levels
// and pair marks, against each other and against libint2 over the quartets they take.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "integrals/e2e/gradient_job.h"
#include "support/package_words.h"
#include "support/scratch.h"

namespace tarvex::testing {
namespace {

double largest_element(const Mat& a) {
  double m = 0.0;
  for (double x : a) m = std::max(m, std::fabs(x));
  return m;
}

// Both generations interpolate the same Boys table: relative to the largest element they agree
// far more closely than either agrees with libint2.
constexpr double kBetween = 1e-10, kLibint = 1e-8;

// The class alone in the strip build (strip mode's <aa|bc> work, one strip over every column):
// J of every combination, K of the marked pairs whose bra atom is a ket atom, the newer
// generation with its exchange-type builders on. Random and positive semidefinite densities.
TEST(AabcGenerations, OlderAndNewerDriversAgree) {
  const KeepPackageWords keep;
  ScratchDir dir;
  ASSERT_TRUE(make_job({"dimer", kDimerXyz, "6-31g.bas", "6-31G**", "--unit87"}, "job"));
  load("job");
  every_pair_computed();
  ASSERT_LE(MOLDIMS.nham, 1);
  ASSERT_LE(STATEKW.ngvb, 0);
  for (const unsigned seed : {5u, 23u}) {
    std::mt19937_64 rng(seed);
    const Mat d = seed == 5u ? psd_density(JOBDIMS.nfb, seed) : random_density(JOBDIMS.nfb, rng);
    Mat jo, ko, jn, kn;
    constexpr unsigned only = 1u << kAabc;
    multi_atom_classes(d, false, false, Aabc::older, &jo, &ko, nullptr, only);
    multi_atom_classes(d, false, false, Aabc::newer, &jn, &kn, nullptr, only);
    Mat jr, kr, unused;
    oracle_jk(job_basis(), d, &jr, &unused, aabc_quartet);
    oracle_jk(job_basis(), d, &unused, &kr, aaab_quartet);
    const double sj = largest_element(jr), sk = largest_element(kr);
    ASSERT_GT(sj, 1e-3);
    ASSERT_GT(sk, 1e-4);
    std::printf("[ measured ] seed %u: older vs newer J %.2e K %.2e; older vs libint2 J %.2e K %.2e; newer vs "
                "libint2 J %.2e K %.2e (relative to the largest element)\n",
                seed, max_diff(jo, jn) / sj, max_diff(ko, kn) / sk, max_diff(jo, jr) / sj, max_diff(ko, kr) / sk,
                max_diff(jn, jr) / sj, max_diff(kn, kr) / sk);
    EXPECT_LT(max_diff(jo, jn), kBetween * sj);
    EXPECT_LT(max_diff(ko, kn), kBetween * sk);
    EXPECT_LT(max_diff(jo, jr), kLibint * sj);
    EXPECT_LT(max_diff(ko, kr), kLibint * sk);
    // Whole-matrix processing (how the full-matrix driver runs the older generation): J agrees
    // too. K does not: there the older generation adds K for every combination, the newer one
    // still for the marked pairs whose bra atom is a ket atom only.
    Mat jw, jnw, kw;
    multi_atom_classes(d, true, false, Aabc::older, &jw, &kw, nullptr, only);
    multi_atom_classes(d, true, false, Aabc::newer, &jnw, &kw, nullptr, only);
    EXPECT_LT(max_diff(jw, jnw), kBetween * sj);
    EXPECT_LT(max_diff(jw, jo), kBetween * sj);
  }
  EXPECT_EQ(MEMTAB.narrays, 0);
  leave();
}

}  // namespace
}  // namespace tarvex::testing
