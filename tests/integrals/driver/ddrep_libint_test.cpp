// The d-d Coulomb values of the d-d repulsion choice and the exchange values of the lone-pair
// exchange request, over the five d orbitals of an iron atom, against libint2's (ii|jj) and
// (ij|ij) over the same orbitals.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "files/strip_store.h"
#include "guess/ddrep.h"
#include "gvb/gvblone.h"
#include "integrals/driver/onecentre_job.h"
#include "state/blocks.h"
#include "support/package_words.h"
#include "support/scratch.h"

namespace tarvex::testing {
namespace {

TEST(DdRepulsion, DShellCoulombAndExchangeEqualLibint) {
  const KeepPackageWords keep;
  ScratchDir dir;
  ASSERT_TRUE(make_job({"iron", kIronXyz, "fe-6-31gs.bas", "6-31g*", ""}, "job")) << slurp("job.log");
  load("job");
  const int n = JOBDIMS.nfb;
  Mat S(static_cast<std::size_t>(n) * n);
  RDSTRIP(n, n, 2, 0, S.data());
  int d0 = 0;  // first function of the first d shell
  for (int i = 1; i <= n && d0 == 0; ++i)
    if (ATFUNCS.ibftyp(i) >= 5 && ATFUNCS.ibftyp(i) <= 10) d0 = i;
  ASSERT_GT(d0, 0);
  // Five d combinations (components xx yy zz xy xz yz of the shell), orthonormalised in S.
  const double comb[5][6] = {{0, 0, 0, 1, 0, 0}, {0, 0, 0, 0, 1, 0}, {0, 0, 0, 0, 0, 1}, {1, -1, 0, 0, 0, 0},
                             {-1, -1, 2, 0, 0, 0}};
  Mat c(static_cast<std::size_t>(n) * 5, 0.0);
  auto col = [&](int k) { return c.data() + static_cast<std::size_t>(n) * k; };
  auto sdot = [&](const double* a, const double* b) {
    double s = 0;
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) s += a[i] * S[i + static_cast<std::size_t>(n) * j] * b[j];
    return s;
  };
  for (int k = 0; k < 5; ++k) {
    for (int q = 0; q < 6; ++q) col(k)[d0 - 1 + q] = comb[k][q];
    for (int l = 0; l < k; ++l) {
      const double o = sdot(col(l), col(k));
      for (int i = 0; i < n; ++i) col(k)[i] -= o * col(l)[i];
    }
    const double nn = std::sqrt(sdot(col(k), col(k)));
    for (int i = 0; i < n; ++i) col(k)[i] /= nn;
  }
  const JobBasis jb = job_basis();
  Mat work(static_cast<std::size_t>(n) * n);
  double worst_j = 0, worst_k = 0;
  for (int jd = 0; jd < 5; ++jd) {
    Mat d(static_cast<std::size_t>(n) * n);
    for (int b = 0; b < n; ++b)
      for (int a = 0; a < n; ++a) d[a + static_cast<std::size_t>(n) * b] = col(jd)[a] * col(jd)[b];
    Mat jr, kr;
    oracle_jk(jb, d, &jr, &kr);
    Mat jm(d), km(d);
    DSHELLJ(1, 5, c.data(), jm.data(), work.data());
    KATAN(km.data());
    for (int id = 0; id < 5; ++id) {
      double jl = 0, kl = 0, kp = 0;
      for (int a = 0; a < n; ++a)
        for (int b = 0; b < n; ++b) {
          const double w = col(id)[a] * col(id)[b];
          jl += w * jr[a + static_cast<std::size_t>(n) * b];
          kl += w * kr[a + static_cast<std::size_t>(n) * b];
          kp += w * km[a + static_cast<std::size_t>(n) * b];
        }
      worst_j = std::max(worst_j, std::abs(jm[id + static_cast<std::size_t>(n) * id] - jl));  // (ii|jj)
      worst_k = std::max(worst_k, std::abs(kp - kl));                                          // (ij|ij)
      if (id == jd) {
        EXPECT_NEAR(jl, kl, 1e-12);  // (ii|ii) both ways
      }
    }
  }
  leave();
  EXPECT_LT(worst_j, 1e-10);
  EXPECT_LT(worst_k, 1e-10);
}

}  // namespace
}  // namespace tarvex::testing
