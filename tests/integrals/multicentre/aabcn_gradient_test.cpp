// The newer <aa|bc> class in gradient mode, through the package entry in strip mode (levj 4, J
// only), against libint2's derivative integrals over the same quartets: the Coulomb accumulator
// of the class holds a quarter of dE_J/dR, E_J = tr(D J[D]) over the class's quartets with D
// fixed (the factor of the other classes' accumulators).
#include <gtest/gtest.h>

#include <random>

#include "integrals/gradients/gradacc.h"
#include "integrals/multicentre/aabcn_job.h"
#include "integrals/support/whole_matrix.h"
#include "support/scratch.h"
#include "support/restore.h"
#include "support/package_words.h"

namespace tarvex::testing {
namespace {

bool aabc_only(int a, int b, int c, int d) { return (a == b && c != d) || (c == d && a != b); }

// A positive semi-definite density of the job's size.
Mat density(int n, unsigned seed) {
  std::mt19937_64 rng(seed);
  const Mat r = random_density(n, rng);
  Mat d(r.size(), 0.0);
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i)
      for (int k = 0; k < n; ++k)
        d[i + n * static_cast<std::size_t>(j)] +=
            r[i + n * static_cast<std::size_t>(k)] * r[j + n * static_cast<std::size_t>(k)] / n;
  return d;
}

void check_gradient(const JobSpec& mol) {
  ScratchDir dir;
  ASSERT_TRUE(make_job(mol, "job"));
  load("job");
  write_unit87(1.0);
  const int n = JOBDIMS.nfb, natom = MOLDIMS.natom;
  const Mat d = density(n, 47);
  INTMODE.w94_1(4) = 0;
  WRSTRIP(n, n, 5, 0, d.data());
  WRSTRIP(n, n, 31, 0, d.data());
  JKLIST.njk = 1;
  jk_request(1, 1, 31);
  RUNCTL.levj = 4;
  RUNCTL.levk = 0;
  MOLDIMS.igrad = 1;
  GRADAABB = GRADAABC = GRADABAB = GradBlock{};
  const testing::Restore<GraabcnzFn> hook(GRAABCNZ, graabcnz_accumulate);
  ZGHGPINT(1);
  MOLDIMS.igrad = 0;
  const JobBasis jb = job_basis();
  const Mat dt = to_libint(jb, d);
  std::vector<double> gj, gk;
  oracle::coulomb_exchange_gradient(jb.basis, dt, natom, aabc_only, &gj, nullptr);
  double scale = 0, err = 0;
  for (double v : gj) scale = std::max(scale, std::fabs(0.25 * v));
  for (int x = 1; x <= 3; ++x)
    for (int a = 1; a <= natom; ++a) {
      const double want = 0.25 * gj[(a - 1) + natom * (x - 1)];
      err = std::max(err, std::fabs(GRADAABC.gradj(a, x) - want));
      EXPECT_EQ(GRADAABC.gradk(a, x), 0.0);
    }
  std::printf("[ measured ] %s: <aa|bc> J gradient relative error %.3e (largest %.3e)\n",
              mol.name.c_str(), err / scale, scale);
  EXPECT_GT(scale, 1e-3) << mol.name;
  EXPECT_LT(err, 5e-8 * scale) << mol.name;
  leave();
}

// Water dimer in 6-31G** (sp shells, far ket pairs) and ethylene in cc-pVDZ (d shells, so
// lowered types on both sides); several strips for the dimer.
TEST(AabcnGradient, CoulombGradientOfTheClass) {
  const KeepPackageWords keep;
  const JobSpec jobs[] = {
      {"water dimer 6-31G**", kWaterDimerXyz, "6-31g.bas", "6-31G**", " --strip-columns 12"},
      {"ethylene cc-pVDZ", kEthyleneXyz, "cc-pvdz.bas", "cc-pvdz", ""},
  };
  for (const auto& mol : jobs) check_gradient(mol);
}

// The exchange-type derivative builder, the class alone over whole matrices with pair marks:
// the exchange accumulator holds a quarter of dE_K/dR over the quartets whose bra atom is one of
// the ket atoms, the Coulomb one a quarter of dE_J/dR over the class.
TEST(AabcnGradient, ExchangeGradientOfMarkedPairs) {
  const KeepPackageWords keep;
  ScratchDir dir;
  ASSERT_TRUE(make_job({"water dimer 6-31G**", kWaterDimerXyz, "6-31g.bas", "6-31G**", ""}, "job"));
  load("job");
  write_unit87(1.0);
  const int n = JOBDIMS.nfb, natom = MOLDIMS.natom;
  const Mat d = density(n, 59);
  GRADAABB = GRADAABC = GRADABAB = GradBlock{};
  const testing::Restore<GraabcnzFn> hook(GRAABCNZ, graabcnz_accumulate);
  const testing::Restore<GraabcFn> hook_k(GRAABCK, graabck_accumulate);
  MOLDIMS.igrad = 1;
  Mat j, k;
  class_alone(d, 4, 2, true, 1, j, k);
  MOLDIMS.igrad = 0;
  const JobBasis jb = job_basis();
  const Mat dt = to_libint(jb, d);
  std::vector<double> gj, gk;
  oracle::coulomb_exchange_gradient(jb.basis, dt, natom, aabc_only, &gj, nullptr);
  oracle::coulomb_exchange_gradient(jb.basis, dt, natom, class_filter(AtomClass::aaab), nullptr, &gk);
  double sj = 0, sk = 0, ej = 0, ek = 0;
  for (int x = 1; x <= 3; ++x)
    for (int a = 1; a <= natom; ++a) {
      const int e = (a - 1) + natom * (x - 1);
      sj = std::max(sj, std::fabs(0.25 * gj[e]));
      sk = std::max(sk, std::fabs(0.25 * gk[e]));
      ej = std::max(ej, std::fabs(GRADAABC.gradj(a, x) - 0.25 * gj[e]));
      ek = std::max(ek, std::fabs(GRADAABC.gradk(a, x) - 0.25 * gk[e]));
    }
  std::printf("[ measured ] water dimer 6-31G**: marked pairs, J gradient %.3e, K gradient %.3e relative\n",
              ej / sj, ek / sk);
  EXPECT_LT(ej, 5e-8 * sj);
  EXPECT_LT(ek, 5e-8 * sk);
  leave();
}

}  // namespace
}  // namespace tarvex::testing
