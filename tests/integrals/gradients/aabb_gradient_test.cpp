// The <aa|bb> class in gradient mode on real molecules, a fixed density D for every request
// (P = Q = D): its accumulators against libint2's first-derivative integrals over the same
// quartets and against central differences of the class's own J and K energies.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "files/strip_store.h"
#include "frame/memory.h"
#include "integrals/driver/class_aabb.h"
#include "integrals/driver/drivers.h"
#include "integrals/driver/entry.h"
#include "integrals/driver/onecentre_job.h"
#include "integrals/support/whole_matrix.h"
#include "integrals/driver/refusal.h"
#include "integrals/driver/tables.h"
#include "integrals/gradients/gradacc.h"
#include "state/atoms.h"
#include "state/blocks.h"
#include "support/scratch.h"
#include "support/package_words.h"

namespace tarvex::testing {
namespace {

bool aa_bb(int a, int b, int c, int d) { return a == b && c == d && a != c; }

const char* kDimerXyz =
    "6\nwater dimer\nO -1.551007 -0.114520 0.000000\nH -1.934259 0.762503 0.000000\n"
    "H -0.599677 0.040712 0.000000\nO 1.350625 0.111469 0.000000\nH 1.680398 -0.373741 -0.758561\n"
    "H 1.680398 -0.373741 0.758561\n";
const char* kBenzeneXyz =
    "12\nbenzene\nC 0.000000 1.396792 0.0\nC 1.209657 0.698396 0.0\nC 1.209657 -0.698396 0.0\n"
    "C 0.000000 -1.396792 0.0\nC -1.209657 -0.698396 0.0\nC -1.209657 0.698396 0.0\n"
    "H 0.000000 2.484212 0.0\nH 2.151390 1.242106 0.0\nH 2.151390 -1.242106 0.0\n"
    "H 0.000000 -2.484212 0.0\nH -2.151390 -1.242106 0.0\nH -2.151390 1.242106 0.0\n";
const std::string kDz = std::string(TARVEX_SOURCE_DIR) + "/tests/data/basis/cc-pvdz.bas";

using Grad = std::vector<double>;  // natom x 3, atom fastest

// Requests J (label 31) and K (label 32) of d; the class alone over whole matrices, exchange
// kept for every atom pair. In gradient mode each request's own matrix is d as well.
void run_class(const Mat& d) {
  const int n = JOBDIMS.nfb, natom = MOLDIMS.natom;
  WRSTRIP(n, n, 5, 0, d.data());
  jk_requests(2);
  RUNCTL.levj = RUNCTL.levk = 2;
  // A gradient run takes the requests' matrices as the outputs' starting values.
  const bool grad = MOLDIMS.igrad != 0;
  GhgpCall c;
  ghgp_begin(grad ? 1 : 0, c);
  whole_matrix_inputs(c, 2, grad);
  const std::size_t nn = static_cast<std::size_t>(n) * n, nb = ATOMORBS.nbfat;
  double* f = bw_real(c.iaojk);
  double* fa = bw_real(c.iatjk);
  mark_atom_pairs(true);
  if (grad) AABB(MKDAABB, GTDAABB, AABBFOK, bw_real(GHGPARR.itrunk));
  else AABB(MKAABB, GTAABB, AABBFOK, bw_real(GHGPARR.itrunk));
  release_setup_arrays();
  if (!grad)
    for (int k = 0; k < 2; ++k) {
      double* m = f + nn * k;
      KNEAD(fa + nb * nb * natom * k, m);
      SWAPBAK(m);
      WRSTRIP(n, n, 31 + k, 0, m);
    }
  mark_atom_pairs(false);
  ghgp_end(c);
}

// tr(D J[D]) and tr(D K[D]) of the class.
std::pair<double, double> class_energies(const Mat& d) {
  MOLDIMS.igrad = 0;
  run_class(d);
  const int n = JOBDIMS.nfb;
  Mat j(d.size()), k(d.size());
  RDSTRIP(n, n, 31, 0, j.data());
  RDSTRIP(n, n, 32, 0, k.data());
  double ej = 0, ek = 0;
  for (std::size_t e = 0; e < d.size(); ++e) {
    ej += d[e] * j[e];
    ek += d[e] * k[e];
  }
  return {ej, ek};
}

std::pair<Grad, Grad> class_gradient(const Mat& d) {
  GRADAABB = GradBlock{};
  MOLDIMS.igrad = 1;
  run_class(d);
  MOLDIMS.igrad = 0;
  const int natom = MOLDIMS.natom;
  Grad gj(3 * natom), gk(3 * natom);
  for (int x = 1; x <= 3; ++x)
    for (int a = 1; a <= natom; ++a) {
      gj[(a - 1) + natom * (x - 1)] = GRADAABB.gradj(a, x);
      gk[(a - 1) + natom * (x - 1)] = GRADAABB.gradk(a, x);
    }
  return {gj, gk};
}

// libint2's gradients of E_J and E_K over the <aa|bb> quartets, D in its normalisation and order.
std::pair<Grad, Grad> oracle_gradient(const Mat& d) {
  const JobBasis jb = job_basis();
  Grad gj, gk;
  oracle::coulomb_exchange_gradient(jb.basis, to_libint(jb, d), MOLDIMS.natom, aa_bb, &gj, &gk);
  return {gj, gk};
}

// R R' / n for a random symmetric R: positive semidefinite like a density, so that its Coulomb
// energy does not cancel.
Mat semidefinite_density(int n, std::mt19937_64& rng) {
  const Mat r = random_density(n, rng);
  Mat d(r.size(), 0.0);
  const std::size_t m = static_cast<std::size_t>(n);
  for (std::size_t j = 0; j < m; ++j)
    for (std::size_t i = 0; i < m; ++i)
      for (std::size_t k = 0; k < m; ++k) d[i + m * j] += r[i + m * k] * r[j + m * k] / n;
  return d;
}

double scale(const Grad& g) {
  double m = 0;
  for (double v : g) m = std::max(m, std::fabs(v));
  return m;
}

struct Case {
  const char* name;
  const char* xyz;
  std::string basis_file, basis;
  int fd_atoms;  // atoms whose displacements are differenced (all when 0)
};

class AabbGradient : public ::testing::TestWithParam<Case> {};

// The accumulators hold a quarter of the class's gradient: gradj = (1/4) dE_J/dR and
// gradk = (1/4) dE_K/dR, E_J = tr(D J[D]) and E_K = tr(D K[D]) over the <aa|bb> quartets with D
// fixed. A unique quartet of distinct shells adds 2 D(ij) D(kl) dI on each atom to gradj, which
// E_J counts 8 times (its eight orderings); it adds D(ik) D(jl) + D(il) D(jk) times dI to gradk,
// which E_K counts 4 times. The class's weights keep that ratio for quartets with repeated shells.
constexpr double kFactor = 0.25;
// Measured: J within 5e-9 and K within 1.3e-8 of the largest component over the three molecules;
// the two-centre Boys values (linear interpolation, some 1e-9 relative) bound what can be reached.
constexpr double kLibintTol = 5e-8;

TEST_P(AabbGradient, AgainstLibintAndFiniteDifferences) {
  const KeepPackageWords keep;
  const Case cs = GetParam();
  ScratchDir dir;
  ASSERT_TRUE(make_job({cs.name, cs.xyz, cs.basis_file, cs.basis, ""}, "job"));
  load("job");
  INTMODE.w94_1(4) = 1;
  const int n = JOBDIMS.nfb, natom = MOLDIMS.natom;
  std::mt19937_64 rng(17);
  const Mat d = semidefinite_density(n, rng);
  const auto [gj, gk] = class_gradient(d);
  const auto [oj, ok] = oracle_gradient(d);
  const double sj = scale(oj), sk = scale(ok);
  ASSERT_GT(sj, 1e-3);
  ASSERT_GT(sk, 1e-3);
  double sumj[3] = {0, 0, 0}, sumk[3] = {0, 0, 0}, dj = 0, dk = 0;
  for (int a = 0; a < natom; ++a)
    for (int x = 0; x < 3; ++x) {
      const int e = a + natom * x;
      dj = std::max(dj, std::fabs(gj[e] - kFactor * oj[e]) / (kFactor * sj));
      dk = std::max(dk, std::fabs(gk[e] - kFactor * ok[e]) / (kFactor * sk));
      sumj[x] += gj[e];
      sumk[x] += gk[e];
    }
  // The two-centre Boys values are interpolated (some 1e-9 relative, amplified in the
  // differences of near-cancelling quartets): relative to the largest component, measured.
  EXPECT_LT(dj, kLibintTol);
  EXPECT_LT(dk, kLibintTol);
  std::printf("%s: largest deviation from libint2 relative to scale: J %.2e K %.2e\n", cs.name, dj, dk);
  // The class's integrals depend on the two atoms' difference only: no net force.
  for (int x = 0; x < 3; ++x) {
    EXPECT_NEAR(sumj[x], 0.0, 1e-10 * sj);
    EXPECT_NEAR(sumk[x], 0.0, 1e-10 * sk);
  }
  // Five-point differences of the class's energies at displaced atoms (coordinates in bohr
  // inside the package; the step is short against the molecule, long against the Boys noise).
  constexpr double h = 1e-2;
  double fdj = 0, fdk = 0;
  const int na = cs.fd_atoms == 0 ? natom : cs.fd_atoms;
  for (int a = 1; a <= na; ++a)
    for (int x = 1; x <= 3; ++x) {
      const double c0 = ATOMS.coord(a, x);
      auto at = [&](double s) {
        ATOMS.coord(a, x) = c0 + s;
        return class_energies(d);
      };
      const auto p1 = at(h), m1 = at(-h), p2 = at(2 * h), m2 = at(-2 * h);
      ATOMS.coord(a, x) = c0;
      const double fj = (8 * (p1.first - m1.first) - (p2.first - m2.first)) / (12 * h);
      const double fk = (8 * (p1.second - m1.second) - (p2.second - m2.second)) / (12 * h);
      const int e = (a - 1) + natom * (x - 1);
      fdj = std::max(fdj, std::fabs(gj[e] - kFactor * fj) / (kFactor * sj));
      fdk = std::max(fdk, std::fabs(gk[e] - kFactor * fk) / (kFactor * sk));
    }
  EXPECT_LT(fdj, 1e-6);
  EXPECT_LT(fdk, 1e-6);
  std::printf("%s: largest deviation from the differences relative to scale: J %.2e K %.2e\n", cs.name, fdj, fdk);
  EXPECT_EQ(MEMTAB.narrays, 0);
  leave();
}

INSTANTIATE_TEST_SUITE_P(Molecules, AabbGradient,
                         ::testing::Values(Case{"water", kWaterXyz, "6-31g.bas", "6-31G**", 0},
                                           Case{"dimer", kDimerXyz, "6-31g.bas", "6-31G**", 0},
                                           Case{"benzene", kBenzeneXyz, kDz, "cc-pvdz", 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// The oracle's gradient over the orderings a filter takes (here a one-sided one, bra pair on one
// atom and ket pair on two) against central differences of libint2's own energies over the same
// ordered quartets: the check behind the other classes' comparisons.
TEST(AabbGradientEntry, OracleGradientOfAnyFilter) {
  const KeepPackageWords keep;
  ScratchDir dir;
  ASSERT_TRUE(make_job({"w", kWaterXyz, "6-31g.bas", "6-31G", ""}, "job"));
  load("job");
  const int n = JOBDIMS.nfb, natom = MOLDIMS.natom;
  std::mt19937_64 rng(9);
  const Mat d = random_density(n, rng);
  const oracle::QuartetFilter take = [](int a, int b, int c, int dd) { return a == b && c != dd; };
  Grad gj, gk;
  oracle::coulomb_exchange_gradient(job_basis().basis, d, natom, take, &gj, &gk);
  auto energies = [&] {
    const JobBasis jb = job_basis();
    Mat j, k;
    oracle::coulomb_exchange(jb.basis, d, take, &j, &k);
    double ej = 0, ek = 0;
    for (std::size_t e = 0; e < d.size(); ++e) {
      ej += d[e] * j[e];
      ek += d[e] * k[e];
    }
    return std::pair{ej, ek};
  };
  constexpr double h = 1e-4;
  const double sj = scale(gj), sk = scale(gk);
  ASSERT_GT(sj, 1e-2);
  for (int a = 1; a <= natom; ++a)
    for (int x = 1; x <= 3; ++x) {
      const double c0 = ATOMS.coord(a, x);
      ATOMS.coord(a, x) = c0 + h;
      const auto p = energies();
      ATOMS.coord(a, x) = c0 - h;
      const auto m = energies();
      ATOMS.coord(a, x) = c0;
      const int e = (a - 1) + natom * (x - 1);
      EXPECT_NEAR(gj[e], (p.first - m.first) / (2 * h), 1e-6 * sj) << "J atom " << a << " dir " << x;
      EXPECT_NEAR(gk[e], (p.second - m.second) / (2 * h), 1e-6 * sk) << "K atom " << a << " dir " << x;
    }
  leave();
}

// Through the package entry, strip by strip: gradient mode with levj 2 runs the derivative <aa|bb>
// class alone (the one-centre class has nothing to differentiate), the request's matrix read as
// the starting value of its output (iacc 1); the outputs and the density keep what they held.
TEST(AabbGradientEntry, StripModeCoulomb) {
  const KeepPackageWords keep;
  ScratchDir dir;
  ASSERT_TRUE(make_job({"w", kWaterXyz, "6-31g.bas", "6-31G**", " --strip-columns 12"}, "job"));
  load("job");
  ASSERT_GT(STRIPGEOM.nstrip, 1);
  const int n = JOBDIMS.nfb, natom = MOLDIMS.natom;
  std::mt19937_64 rng(5);
  const Mat d = semidefinite_density(n, rng);
  WRSTRIP(n, n, 5, 0, d.data());
  WRSTRIP(n, n, 31, 0, d.data());
  JKLIST.njk = 1;
  JKLIST.jkty(1) = 0;
  JKLIST.jkwhat(1) = 1;
  JKLIST.jkrec(1) = 31;
  RUNCTL.levj = 2;
  RUNCTL.levk = 0;
  MOLDIMS.igrad = 1;
  GRADAABB = GRADAABC = GRADABAB = GradBlock{};
  ZGHGPINT(1);
  MOLDIMS.igrad = 0;
  const auto [oj, ok] = oracle_gradient(d);
  const double sj = scale(oj);
  for (int x = 1; x <= 3; ++x)
    for (int a = 1; a <= natom; ++a) {
      EXPECT_NEAR(GRADAABB.gradj(a, x), kFactor * oj[(a - 1) + natom * (x - 1)], kLibintTol * kFactor * sj);
      EXPECT_EQ(GRADAABB.gradk(a, x), 0.0);
      EXPECT_EQ(GRADAABC.gradj(a, x), 0.0);
    }
  Mat back(d.size());
  for (int label : {5, 31}) {
    RDSTRIP(n, n, label, 0, back.data());
    EXPECT_LT(max_diff(back, d), 1e-15) << "label " << label;
  }
  EXPECT_EQ(MEMTAB.narrays, 0);
  leave();
}

// Refusals of a gradient run before anything is computed: a shell above d anywhere (the
// derivative assembly differentiates pairs up to d-d), and a call without the requests' matrices
// (iacc 0), with which every contribution would be zero.
TEST(AabbGradientEntry, Refusals) {
  const KeepPackageWords keep;
  struct Case {
    const char* basis_file;
    const char* basis;
    std::int32_t iacc;
    std::vector<std::string> needles;
  };
  for (const Case& cs : {Case{"cc-pvtz.bas", "cc-pvtz", 1, {"gradients reach shells up to d", "has type code            4"}},
                         Case{"6-31g.bas", "6-31G**", 0, {"a gradient run reads each request's matrix", "iacc =            0"}}}) {
    ScratchDir outer;
    ASSERT_TRUE(make_job({"w", kWaterXyz, cs.basis_file, cs.basis, ""}, "job"));
    const std::string job = std::filesystem::absolute("job").string();
    expect_refusal(
        [&] {
          std::filesystem::copy(job, ".", std::filesystem::copy_options::recursive);
          load(".");
          MOLDIMS.igrad = 1;
          const Mat d(static_cast<std::size_t>(JOBDIMS.nfb) * JOBDIMS.nfb, 0.1);
          WRSTRIP(JOBDIMS.nfb, JOBDIMS.nfb, 5, 0, d.data());
          JKLIST.njk = 1;
          JKLIST.jkty(1) = 0;
          JKLIST.jkwhat(1) = 1;
          JKLIST.jkrec(1) = 31;
          RUNCTL.levj = 2;
          RUNCTL.levk = 0;
        },
        [&] { ZGHGPINT(cs.iacc); }, cs.needles);
  }
}

}  // namespace
}  // namespace tarvex::testing
