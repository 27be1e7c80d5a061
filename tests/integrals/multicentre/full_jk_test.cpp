// Complete J and K of real molecules at class levels that run every class (levj 5, levk 2, every
// atom pair marked), against libint2's J and K with no screening of primitive pairs, for random
// and core-Hamiltonian (SCF-like) densities. Full-matrix mode: all quartets. Strip mode, whose
// gate has <ab|ab> but no <ab|cd>: J over <aa|aa>, <aa|bb>, <aa|bc> and <ab|ab>; K likewise but
// for <aa|bc> only where the one-centre pair's atom is one of the other pair's atoms (the
// exchange that strip mode's <aa|bc> drivers give at levk 2).
//
// While an <aa|bc> class driver is not part of the build, the same jobs run the classes that are
// through a test driver that does what the full-matrix driver does with one strip (the package's
// set-up, <aa|aa>, <aa|bb>, the four-centre driver, the finish), and libint2 takes the same
// quartets.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "files/strip_store.h"
#include "integrals/driver/entry.h"
#include "integrals/driver/onecentre_job.h"
#include "integrals/multicentre/abab.h"
#include "integrals/multicentre/class_driver.h"
#include "integrals/multicentre/libint_unique_jk.h"
#include "numlib/diablk.h"
#include "state/blocks.h"
#include "support/package_words.h"
#include "support/scratch.h"

// The <aa|bc> drivers read the per-atom shell-pair bounds of unit 87, which the job maker writes
// on request.
#define TARVEX_UNIT87 " --unit87"

namespace tarvex::testing {
namespace {

// Classes by the atoms of the four shells: <aa|bc> has one pair on one atom, the other on two.
bool aabc_type(int a, int b, int c, int d) { return (a == b) != (c == d); }
bool same_pair(int a, int b, int c, int d) { return std::min(a, b) == std::min(c, d) && std::max(a, b) == std::max(c, d); }
// Strip mode has no <ab|cd>: its quartets are those with a one-centre pair or one atom pair twice.
bool strip_all(int a, int b, int c, int d) { return a == b || c == d || same_pair(a, b, c, d); }
// Strip mode's exchange at levk 2 takes <aa|bc> only where the one-centre pair's atom is one of
// the other pair's two.
bool strip_all_k(int a, int b, int c, int d) {
  if (!aabc_type(a, b, c, d)) return strip_all(a, b, c, d);
  return a == b ? (a == c || a == d) : (c == a || c == b);
}

// Core-Hamiltonian guess: the lowest nocc orbitals of H0 (label 17) in the orthonormal basis X
// (label 1), D = 2 C C'.
Mat core_density() {
  const int n = JOBDIMS.nfb, m = JOBDIMS.nmo, nocc = JOBDIMS.nocc;
  Mat x(static_cast<std::size_t>(n) * n), h(x.size());
  RDSTRIP(n, n, 1, 0, x.data());
  RDSTRIP(n, n, 17, 0, h.data());
  Mat hx(static_cast<std::size_t>(n) * m, 0.0), a(static_cast<std::size_t>(m) * m, 0.0);
  for (int j = 0; j < m; ++j)
    for (int k = 0; k < n; ++k)
      for (int i = 0; i < n; ++i) hx[i + n * j] += h[i + n * static_cast<std::size_t>(k)] * x[k + n * static_cast<std::size_t>(j)];
  for (int j = 0; j < m; ++j)
    for (int i = 0; i < m; ++i)
      for (int k = 0; k < n; ++k) a[i + m * static_cast<std::size_t>(j)] += x[k + n * static_cast<std::size_t>(i)] * hx[k + n * static_cast<std::size_t>(j)];
  std::vector<double> w(m), work(64 * static_cast<std::size_t>(m) + 64);
  I4 info = 0;
  OSSYEV("fulljk  ", m, a.data(), m, w.data(), work.data(), static_cast<I4>(work.size()), info);
  Mat d(static_cast<std::size_t>(n) * n, 0.0);
  for (int o = 0; o < nocc; ++o) {
    std::vector<double> cvec(n, 0.0);
    for (int k = 0; k < m; ++k)
      for (int i = 0; i < n; ++i) cvec[i] += x[i + n * static_cast<std::size_t>(k)] * a[k + m * static_cast<std::size_t>(o)];
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) d[i + n * static_cast<std::size_t>(j)] += 2.0 * cvec[i] * cvec[j];
  }
  return d;
}

Mat label(int l) {
  const int n = JOBDIMS.nfb;
  Mat m(static_cast<std::size_t>(n) * n);
  RDSTRIP(n, n, l, 0, m.data());
  return m;
}

double max_abs(const Mat& a) {
  double m = 0.0;
  for (double v : a) m = std::max(m, std::fabs(v));
  return m;
}

struct Case {
  JobSpec job;
  bool random;  // random density, else the core-Hamiltonian guess
  bool strip;   // strip mode too (benzene's is left to the smaller molecules: it takes long)
};

// Water dimer, benzene and water in cc-pVTZ (f on oxygen).
const char* kWaterDimerXyz =
    "6\nwater dimer\nO -1.551007 -0.114520 0.000000\nH -1.934259 0.762503 0.000000\n"
    "H -0.599677 0.040712 0.000000\nO 1.350625 0.111469 0.000000\nH 1.680398 -0.373741 -0.758561\n"
    "H 1.680398 -0.373741 0.758561\n";
const char* kBenzeneXyz =
    "12\nbenzene\nC 1.3915 0.0 0.0\nC 0.69575 1.20507 0.0\nC -0.69575 1.20507 0.0\n"
    "C -1.3915 0.0 0.0\nC -0.69575 -1.20507 0.0\nC 0.69575 -1.20507 0.0\nH 2.4715 0.0 0.0\n"
    "H 1.23575 2.14038 0.0\nH -1.23575 2.14038 0.0\nH -2.4715 0.0 0.0\nH -1.23575 -2.14038 0.0\n"
    "H 1.23575 -2.14038 0.0\n";
// Hydrogen cyanide with an s shell of 20 or 30 primitives on H, or with four s shells of the
// same 20 (the s shells of all-electron bases of the 3d metals are that long, and contracted
// several times: some 3400 primitive pairs on one atom); carbon monoxide with g functions on
// both atoms.
const char* kHcnXyz = "3\nhydrogen cyanide\nH 0.0 0.0 -1.0640\nC 0.0 0.0 0.0\nN 0.0 0.0 1.1560\n";
const char* kCoXyz = "2\ncarbon monoxide\nC 0.0 0.0 0.0\nO 0.0 0.0 1.1283\n";

const Case kCases[] = {
    {{"water_dimer", kWaterDimerXyz, "6-31g.bas", "6-31G**", TARVEX_UNIT87}, true, true},
    {{"water_dimer", kWaterDimerXyz, "6-31g.bas", "6-31G**", TARVEX_UNIT87}, false, true},
    {{"benzene", kBenzeneXyz, "6-31g.bas", "6-31G**", TARVEX_UNIT87}, false, false},
    {{"water_ccpvtz", kWaterXyz, "cc-pvtz.bas", "cc-pvtz", TARVEX_UNIT87}, true, true},
    {{"water_ccpvtz", kWaterXyz, "cc-pvtz.bas", "cc-pvtz", TARVEX_UNIT87}, false, true},
    {{"hcn_s20", kHcnXyz, "cc-pvdz-h-s20.bas", "cc-pvdz", TARVEX_UNIT87}, false, true},
    {{"hcn_s30", kHcnXyz, "cc-pvdz-h-s30.bas", "cc-pvdz", TARVEX_UNIT87}, true, true},
    {{"co_g", kCoXyz, "cc-pvtz-g.bas", "cc-pvtz-g", TARVEX_UNIT87}, false, true},
    // Some 45 s under the sanitizers (4 s in the normal build), which the normal build runs.
#if !defined(__SANITIZE_ADDRESS__)
    {{"hcn_4s20", kHcnXyz, "cc-pvdz-h-4s20.bas", "cc-pvdz", TARVEX_UNIT87}, false, true},
#endif
};

class FullJk : public ::testing::TestWithParam<Case> {};

// The multi-centre Boys values come from the interpolated table, some 1e-9 relative, so 1e-10
// absolute is out of reach: an element may be off by 1e-10 per unit of the density's summed
// magnitudes plus 2e-9 of the largest element (measured: at most a quarter of that; random
// densities some 3e-11 of the summed magnitudes, the core guesses some 7e-10 of the largest).
constexpr double kPerDensity = 1e-10, kRel = 2e-9;

// libint2's J and K as oracle_jk gives them, each distinct shell quartet computed once with its
// permutational weight (take must not change under the quartet's permutations).
void libint_jk(const Mat& d, const oracle::QuartetFilter& take, Mat& j, Mat& k) {
  const JobBasis jb = job_basis();
  const std::size_t n = jb.basis.nbf;
  Mat dt(d.size()), jl(n * n), kl(n * n);
  for (std::size_t c = 0; c < n; ++c)
    for (std::size_t r = 0; r < n; ++r) dt[jb.lex[r] + n * jb.lex[c]] = d[r + n * c] * jb.norm[jb.lex[r]] * jb.norm[jb.lex[c]];
  oracle::EriEngine eng(jb.basis.max_nprim(), jb.basis.max_l());
  oracle::libint_unique_jk(jb.basis, eng, dt, take, jl, kl);
  j.assign(n * n, 0.0);
  k.assign(n * n, 0.0);
  for (std::size_t c = 0; c < n; ++c)
    for (std::size_t r = 0; r < n; ++r) {
      const std::size_t lr = jb.lex[r], lc = jb.lex[c];
      const double f = 0.25 * jb.norm[lr] * jb.norm[lc];
      j[r + n * c] = (jl[lr + n * lc] + jl[lc + n * lr]) * f;
      k[r + n * c] = (kl[lr + n * lc] + kl[lc + n * lr]) * f;
    }
}

// J against libint2 over the quartets takej selects, K over those takek selects (the same when
// it is empty).
void compare(const Mat& d, const oracle::QuartetFilter& takej, const oracle::QuartetFilter& takek,
             const std::string& what) {
  Mat jr, kr, unused;
  libint_jk(d, takej, jr, kr);
  if (takek) libint_jk(d, takek, unused, kr);
  const Mat j = label(31), k = label(32);
  double sd = 0.0;
  for (double v : d) sd += std::fabs(v);
  const double tj = kPerDensity * sd + kRel * max_abs(jr), tk = kPerDensity * sd + kRel * max_abs(kr);
  EXPECT_LT(max_diff(j, jr), tj) << what << " J, largest " << max_abs(jr);
  EXPECT_LT(max_diff(k, kr), tk) << what << " K, largest " << max_abs(kr);
}

TEST_P(FullJk, EqualsLibint) {
  const KeepPackageWords keep;
  const Case& c = GetParam();
  ScratchDir dir;
  ASSERT_TRUE(make_job(c.job, "job"));
  load("job");
  CUTOFFS.cut(25) = 0.0;
  CUTOFFS.cut(21) = CUTOFFS.cut(24) = 0.0;  // every <aa|bc> ket pair of unit 87, all strong
  JOBOPTS.iopt(60) = 1;  // no symmetry skipping: every atom pair computed
  const int n = JOBDIMS.nfb;
  std::mt19937_64 rng(7);
  const Mat d = c.random ? random_density(n, rng) : core_density();
  every_class_requests();
  for (int strip : {0, 1}) {
    if (strip && !c.strip) continue;
    WRSTRIP(n, n, 5, 0, d.data());
    const std::string what = c.job.name + (strip ? " strip" : " full");
    INTMODE.w94_1(4) = strip ? 0 : 1;
    ZGHGPINT(0);
    if (strip) compare(d, strip_all, strip_all_k, what);
    else compare(d, oracle::any_quartet, {}, what);
    EXPECT_EQ(max_diff(label(5), d), 0.0) << what;
  }
  leave();
}

INSTANTIATE_TEST_SUITE_P(Molecules, FullJk, ::testing::ValuesIn(kCases), [](const auto& info) {
  return info.param.job.name + (info.param.random ? "_random" : "_core");
});

}  // namespace
}  // namespace tarvex::testing
