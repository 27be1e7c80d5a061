// The <aa|bb> class at levj = levk = 2 from a test driver: the entry's set-up, the class alone
// over whole matrices, and the full-matrix finish, against libint2 over the quartets with the
// bra pair on one atom and the ket pair on another.
#include <gtest/gtest.h>

#include <random>

#include "files/strip_store.h"
#include "frame/memory.h"
#include "integrals/driver/class_aabb.h"
#include "integrals/driver/drivers.h"
#include "integrals/driver/entry.h"
#include "integrals/driver/onecentre_job.h"
#include "integrals/support/whole_matrix.h"
#include "integrals/driver/tables.h"
#include "state/blocks.h"
#include "support/scratch.h"
#include "support/package_words.h"

namespace tarvex::testing {
namespace {

bool aa_bb(int a, int b, int c, int d) { return a == b && c == d && a != c; }

// Runs <aa|bb> for requests J (label 31) and K (label 32) of d; exchange only for the atom pairs
// marked in PAIRMARK.
void run_aabb(const Mat& d, bool mark) {
  const int n = JOBDIMS.nfb, natom = MOLDIMS.natom;
  WRSTRIP(n, n, 5, 0, d.data());
  jk_requests(2);
  RUNCTL.levj = RUNCTL.levk = 2;
  GhgpCall c;
  ghgp_begin(0, c);
  whole_matrix_inputs(c, 2, false);
  const std::size_t nn = static_cast<std::size_t>(n) * n, nb = ATOMORBS.nbfat;
  double* f = bw_real(c.iaojk);
  double* fa = bw_real(c.iatjk);
  auto blk = [&](int a, int i, int j) { return (i - 1) + nb * ((j - 1) + nb * (a - 1)); };
  auto el = [&](int a, int i, int j) { return (ATFUNCS.ibfa(a) + i - 1) + n * static_cast<std::size_t>(ATFUNCS.ibfa(a) + j - 1); };
  mark_atom_pairs(mark);
  AABB(MKAABB, GTAABB, AABBFOK, bw_real(GHGPARR.itrunk));
  release_setup_arrays();
  for (int k = 0; k < 2; ++k) {
    double* m = f + nn * k;
    for (int a = 1; a <= natom; ++a)
      for (int j = 1; j <= ATFUNCS.nbfa(a); ++j)
        for (int i = 1; i <= ATFUNCS.nbfa(a); ++i) m[el(a, i, j)] += fa[blk(a, i, j) + nb * nb * natom * k];
    for (int i = 0; i < n; ++i)
      for (int j = 0; j <= i; ++j) m[i + n * j] = m[j + n * i] = m[i + n * j] + m[j + n * i];
    SWAPBAK(m);
    WRSTRIP(n, n, 31 + k, 0, m);
  }
  ghgp_end(c);
}

// The two-centre Boys values come from the linear interpolation in the tabulated grid, good to
// some 1e-9 relative: the class agrees with libint2 to 1e-7 absolute, not to the 1e-10 of the
// one-centre class (whose Boys values are exact).
constexpr double kTol = 1e-7;

TEST(AabbClass, JAndKAtLevelTwo) {
  const KeepPackageWords keep;
  ScratchDir dir;
  ASSERT_TRUE(make_job({"w", kWaterXyz, "6-31g.bas", "6-31G**", ""}, "job"));
  load("job");
  INTMODE.w94_1(4) = 1;
  const int n = JOBDIMS.nfb;
  std::mt19937_64 rng(5);
  const Mat d = random_density(n, rng);
  Mat jr, kr;
  oracle_jk(job_basis(), d, &jr, &kr, aa_bb);
  Mat j(static_cast<std::size_t>(n) * n), k(j);
  run_aabb(d, true);
  RDSTRIP(n, n, 31, 0, j.data());
  RDSTRIP(n, n, 32, 0, k.data());
  EXPECT_LT(max_diff(j, jr), kTol);
  EXPECT_LT(max_diff(k, kr), kTol);
  // Without PAIRMARK the exchange passes add nothing; Coulomb is unaffected.
  run_aabb(d, false);
  RDSTRIP(n, n, 31, 0, j.data());
  RDSTRIP(n, n, 32, 0, k.data());
  EXPECT_LT(max_diff(j, jr), kTol);
  EXPECT_EQ(max_diff(k, Mat(k.size(), 0.0)), 0.0);
  EXPECT_EQ(MEMTAB.narrays, 0);
  leave();
}

}  // namespace
}  // namespace tarvex::testing
