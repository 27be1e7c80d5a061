// The package's J and K gradients with every class running, on real molecules, through the
// package entry in full-matrix mode (the older <aa|bc> generation, <ab|cd>) and strip mode (the
// newer <aa|bc> generation with its exchange-type builders, <ab|ab>), and the newer generation over
// whole matrices: each class's accumulators against libint2's first-derivative integrals over that class's
// quartets, their sum against central differences of the package's own J and K energies at
// displaced atoms, and no net force on the molecule from any class.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "integrals/driver/refusal.h"
#include "integrals/e2e/gradient_job.h"
#include "support/package_words.h"
#include "support/scratch.h"

namespace tarvex::testing {
namespace {

const std::string kDz = std::string(TARVEX_SOURCE_DIR) + "/tests/data/basis/cc-pvdz.bas";
const char* kHcnXyz = "3\nhydrogen cyanide\nH 0.0 0.0 -1.0640\nC 0.0 0.0 0.0\nN 0.0 0.0 1.1560\n";

const char* const kClassName[kClasses] = {"<aa|bb>", "<aa|bc>", "<ab|ab>"};

// Each accumulator holds a quarter of its class's gradient, gradj = (1/4) dE_J/dR and
// gradk = (1/4) dE_K/dR, E_J = tr(D J[D]) and E_K = tr(D K[D]) over the class's quartets with D
// fixed: a unique quartet of distinct shells adds 2 D(ij) D(kl) dI per centre to gradj (the
// Coulomb factor 2 of the contractions), which E_J counts over its eight orderings, and
// D(ik) D(jl) + D(il) D(jk) times dI to gradk (two exchange steps of factor 1), which E_K counts
// four times. Every class carries the same quarter, so the sum over classes is a quarter of the
// whole gradient.
constexpr double kFactor = 0.25;
// The multi-centre Boys values come from the linearly interpolated table (some 1e-9 relative), so
// the deviations from libint2 are relative to each class's largest component: measured at most
// 5e-9 for J and 1.6e-8 for K (the <aa|bb> exchange of water); the differences at most 1.6e-7.
constexpr double kLibintTol = 5e-8;
constexpr double kFdTol = 1e-6;
constexpr double kSumTol = 1e-10;

struct Case {
  const char* name;
  const char* xyz;
  std::string basis_file, basis;
  bool full;     // full-matrix mode (every class, <ab|cd> included), else strip mode
  bool entry;    // through the package entry, else the classes over whole matrices
  Aabc aabc;     // the <aa|bc> driver of a whole-matrix run
  int fd_atoms;  // atoms whose displacements are differenced, from the first
};

class GradientAllClasses : public ::testing::TestWithParam<Case> {};

TEST_P(GradientAllClasses, AgainstLibintAndFiniteDifferences) {
  const KeepPackageWords keep;
  const Case cs = GetParam();
  ScratchDir dir;
  ASSERT_TRUE(make_job({cs.name, cs.xyz, cs.basis_file, cs.basis, "--unit87"}, "job"));
  load("job");
  every_pair_computed();
  const int natom = MOLDIMS.natom;
  const Mat d = psd_density(JOBDIMS.nfb, 17);
  const ClassGrads g = package_gradient(d, cs.full, cs.entry, cs.aabc);
  EXPECT_EQ(MEMTAB.narrays, 0);
  Grad tj(3 * natom, 0.0), tk(3 * natom, 0.0);
  for (int c = 0; c < kClasses; ++c) {
    if (c == kAabc && !cs.entry && cs.aabc == Aabc::none) {
      EXPECT_EQ(largest(g.j[c]), 0.0);  // nothing else adds into the <aa|bc> accumulators
      EXPECT_EQ(largest(g.k[c]), 0.0);
      continue;
    }
    // The <aa|bc> class's K: every combination in whole-matrix processing (the older generation
    // in full-matrix mode), else the marked pairs whose bra atom is a ket atom.
    const oracle::QuartetFilter take =
        c == kAabb   ? oracle::QuartetFilter(aabb_quartet)
        : c == kAabc ? oracle::QuartetFilter(aabc_quartet)
                     : oracle::QuartetFilter([&](int a, int b, int cc, int dd) { return abab_quartet(a, b, cc, dd, cs.full); });
    auto [oj, ok] = oracle_gradient(d, take);
    if (c == kAabc && !cs.full) ok = oracle_gradient(d, aaab_quartet).second;
    const double sj = kFactor * largest(oj), sk = kFactor * largest(ok);
    ASSERT_GT(sj, 1e-4) << kClassName[c];
    ASSERT_GT(sk, 1e-4) << kClassName[c];
    double dj = 0, dk = 0, sumj[3] = {0, 0, 0}, sumk[3] = {0, 0, 0};
    for (int x = 0; x < 3; ++x)
      for (int a = 0; a < natom; ++a) {
        const int e = a + natom * x;
        dj = std::max(dj, std::fabs(g.j[c][e] - kFactor * oj[e]) / sj);
        dk = std::max(dk, std::fabs(g.k[c][e] - kFactor * ok[e]) / sk);
        sumj[x] += g.j[c][e];
        sumk[x] += g.k[c][e];
        tj[e] += g.j[c][e];
        tk[e] += g.k[c][e];
      }
    std::printf("[ measured ] %s %s %s: deviation from libint2 relative to scale J %.2e K %.2e\n", cs.name,
                cs.full ? "full" : "strip", kClassName[c], dj, dk);
    EXPECT_LT(dj, kLibintTol) << kClassName[c];
    EXPECT_LT(dk, kLibintTol) << kClassName[c];
    // Each class's quartets are fixed by which atoms carry the shells, so a rigid shift of the
    // molecule leaves its energy unchanged: no net force from any class alone.
    for (int x = 0; x < 3; ++x) {
      EXPECT_NEAR(sumj[x], 0.0, kSumTol * sj) << kClassName[c] << " direction " << x + 1;
      EXPECT_NEAR(sumk[x], 0.0, kSumTol * sk) << kClassName[c] << " direction " << x + 1;
    }
  }
  const double sj = largest(tj), sk = largest(tk);
  // Five-point differences of the package's own energies, each from a job the job maker prepares
  // at the moved atom (the step in bohr is short against the molecule, long against the Boys
  // table's interpolation noise); D stays fixed in the AO basis.
  constexpr double h = 1e-2;
  double fdj = 0, fdk = 0;
  int moved = 0;
  for (int a = 1; a <= cs.fd_atoms; ++a)
    for (int x = 1; x <= 3; ++x) {
      auto at = [&](double s) {
        leave();
        const std::string job = "moved" + std::to_string(++moved);
        EXPECT_TRUE(make_job({cs.name, displaced_xyz(cs.xyz, a, x, s), cs.basis_file, cs.basis, "--unit87"}, job));
        load(job);
        every_pair_computed();
        return package_energies(d, cs.full, cs.entry, cs.aabc);
      };
      const auto p1 = at(h), m1 = at(-h), p2 = at(2 * h), m2 = at(-2 * h);
      const double fj = (8 * (p1.first - m1.first) - (p2.first - m2.first)) / (12 * h);
      const double fk = (8 * (p1.second - m1.second) - (p2.second - m2.second)) / (12 * h);
      const int e = (a - 1) + natom * (x - 1);
      fdj = std::max(fdj, std::fabs(tj[e] - kFactor * fj) / sj);
      fdk = std::max(fdk, std::fabs(tk[e] - kFactor * fk) / sk);
    }
  if (cs.fd_atoms == 0) {
    leave();
    return;
  }
  std::printf("[ measured ] %s %s: sum over classes against differences, relative to scale J %.2e K %.2e\n",
              cs.name, cs.full ? "full" : "strip", fdj, fdk);
  EXPECT_LT(fdj, kFdTol);
  EXPECT_LT(fdk, kFdTol);
  leave();
}

const Case kCases[] = {
    Case{"water_full", kWaterXyz, "6-31g.bas", "6-31G**", true, true, Aabc::none, 3},
    Case{"water_strip", kWaterXyz, "6-31g.bas", "6-31G**", false, true, Aabc::none, 3},
    Case{"dimer_full", kDimerXyz, "6-31g.bas", "6-31G**", true, true, Aabc::none, 3},
    Case{"dimer_strip", kDimerXyz, "6-31g.bas", "6-31G**", false, true, Aabc::none, 2},
    Case{"dimer_newer_exchange", kDimerXyz, "6-31g.bas", "6-31G**", false, false, Aabc::newer, 2},
    // An s shell of 20 and of 30 primitives on H (as long as the s shells of the 3d metals'
    // all-electron bases): more primitive pairs than the shorter contractions give.
    Case{"hcn_s20_full", kHcnXyz, "cc-pvdz-h-s20.bas", "cc-pvdz", true, true, Aabc::none, 0},
    Case{"hcn_s20_strip", kHcnXyz, "cc-pvdz-h-s20.bas", "cc-pvdz", false, true, Aabc::none, 1},
    Case{"hcn_s30_full", kHcnXyz, "cc-pvdz-h-s30.bas", "cc-pvdz", true, true, Aabc::none, 0},
    Case{"hcn_s30_strip", kHcnXyz, "cc-pvdz-h-s30.bas", "cc-pvdz", false, true, Aabc::none, 0},
    // Benzene (libint2's first derivatives over every quartet) takes minutes under the sanitizers:
    // the normal build runs it.
#if !defined(__SANITIZE_ADDRESS__)
    Case{"benzene_full", kBenzeneXyz, kDz, "cc-pvdz", true, true, Aabc::none, 0},
#endif
};

INSTANTIATE_TEST_SUITE_P(Molecules, GradientAllClasses, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// With f functions (water in cc-pVTZ) a gradient run at the levels of every class is refused
// before anything is computed, in both modes: the derivative assembly differentiates pairs up to
// d-d. Exit 1, the data file as it was.
TEST(GradientAllClassesRefusal, FFunctions) {
  const KeepPackageWords keep;
  for (const bool full : {true, false}) {
    ScratchDir outer;
    ASSERT_TRUE(make_job({"w", kWaterXyz, "cc-pvtz.bas", "cc-pvtz", "--unit87"}, "job"));
    const std::string job = std::filesystem::absolute("job").string();
    expect_refusal(
        [&] {
          std::filesystem::copy(job, ".", std::filesystem::copy_options::recursive);
          load(".");
          every_pair_computed();
          const Mat d = psd_density(JOBDIMS.nfb, 3);
          every_class_requests();
          const int n = JOBDIMS.nfb;
          for (int label : {5, 31, 32}) WRSTRIP(n, n, label, 0, d.data());
          INTMODE.w94_1(4) = full ? 1 : 0;
          MOLDIMS.igrad = 1;
        },
        [&] { ZGHGPINT(1); }, {"gradients reach shells up to d", "has type code            4"});
  }
}

}  // namespace
}  // namespace tarvex::testing
