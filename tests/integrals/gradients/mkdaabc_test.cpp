// The older <aa|bc> derivative builder against differences of its non-derivative twin: the
// derivative integrals handed to the gradient accumulation (caught through its pointer) equal
// the central differences of MKAABC's integrals at moved atoms, for the bra atom and both ket
// atoms, every bra pair type up to d-d against every ket type up to d-d; they sum to zero over
// the three centres of each quartet.
//
// In gradient mode the ket prefactors carry one more power of h = 1/(2 zeta) (EKET's exponent
// L + igradp + 1.5), so the derivative batches take UBCD times SKD of the plain batch. The Boys
// values come from the interpolated table (about 1e-9 relative), so a difference over a step d
// carries about 1e-9 / d of noise: Richardson's combination of the steps 2e-3 and 4e-3 bohr keeps
// both that and the step error near 1e-6 relative to the largest derivative.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <map>
#include <set>

#include "integrals/gradients/gradacc.h"
#include "integrals/gradients/mkdaabc.h"
#include "integrals/multicentre/aabc.h"
#include "integrals/multicentre/aabc_batch_job.h"
#include "integrals/support/class_job.h"
#include "support/output.h"
#include "support/package_words.h"
#include "support/restore.h"

namespace tarvex::testing {
namespace {

// (four functions, atom, direction 0..2) -> derivative integral.
using Derivs = std::map<std::array<I4, 6>, double>;
Derivs g_derivs;
// (four functions) -> sum over the centres, per direction.
std::map<std::array<I4, 5>, double> g_sums;
I4 g_calls = 0;

I4 atom_of(I4 f) {
  for (I4 a = 1; a <= MOLDIMS.natom; ++a)
    if (f > ATFUNCS.ibfa(a) && f <= ATFUNCS.ibfa(a) + ATFUNCS.nbfa(a)) return a;
  return 0;
}

void capture_grad(const I4& n, const I4& tb, const I4& tk, const I4& icent, const I4* i1,
                  const I4* i2, const I4* i3, const I4* i4, const double* di, const I4&) {
  ++g_calls;
  const I4 nbra = NCARTPR(tb), nket = NCARTPR(tk), lb = pair_lb(tb), ld = pair_lb(tk);
  for (I4 v = 0; v < nket; ++v)
    for (I4 u = 0; u < nbra; ++u)
      for (I4 d = 0; d < 3; ++d)
        for (I4 i = 0; i < n; ++i) {
          const std::size_t c = icent == 1 ? d + 3 * (u + static_cast<std::size_t>(nbra) * v)
                                           : u + nbra * (d + 3 * static_cast<std::size_t>(v));
          const double x = di[i + static_cast<std::size_t>(n) * c];
          const std::array<I4, 4> f = {i1[i] + u / ncart(lb), i2[i] + u % ncart(lb),
                                       i3[i] + v / ncart(ld), i4[i] + v % ncart(ld)};
          const I4 at = atom_of(f[icent == 1 ? 0 : icent - 1]);
          const bool fresh = g_derivs.emplace(std::array<I4, 6>{f[0], f[1], f[2], f[3], at, d}, x).second;
          if (fresh) g_sums[{f[0], f[1], f[2], f[3], d}] += x;
        }
}

struct DimerJob : ::testing::Test {
  static void SetUpTestSuite() {
    dir = new ScratchDir("mkdaabc");
    job = new AabcBatchJob({"dimer", kWaterDimerXyz, "6-31g.bas", "6-31G**", ""});
  }
  static void TearDownTestSuite() {
    delete job;
    delete dir;
  }
  static inline ScratchDir* dir = nullptr;
  static inline AabcBatchJob* job = nullptr;
};

// One call per (bra pair, ket type): the bra atoms 1 (oxygen) and 2 (hydrogen) against the ket
// pairs of the second water, every primitive pair near.
struct Case {
  I4 kk, p;
  std::vector<BatchItem> items;
};
std::vector<Case> cases(AabcBatchJob& job) {
  std::vector<Case> out;
  for (I4 a : {1, 2}) {
    const I4 kk = ATKINDS.kindat(a);
    std::set<I4> seen;
    for (I4 p = 1; p <= AAPRTAB.npraa(kk); ++p) {
      if (!seen.insert(AAPRTAB.IPRTYP(p, kk)).second) continue;
      for (I4 t = 0; t <= 5; ++t) {
        Case c{kk, p, {}};
        for (const KetEntry& e : job.entries(t, [](I4 b, I4 cc) { return b >= 4 && cc >= 4; }))
          c.items.push_back({a, e});
        if (!c.items.empty()) out.push_back(c);
      }
    }
  }
  return out;
}

void rdist() {
  for (I4 a = 1; a <= MOLDIMS.natom; ++a)
    for (I4 b = 1; b <= MOLDIMS.natom; ++b) {
      double s = 0;
      for (I4 d = 1; d <= 3; ++d) s += std::pow(ATOMS.coord(a, d) - ATOMS.coord(b, d), 2);
      ATPRMAT.rdistsq(a, b) = s;
    }
}

Quartets plain(AabcBatchJob& job, const std::vector<Case>& cs) {
  Quartets q;
  for (const Case& c : cs)
    for (const BatchArrays& B : grouped(c.items, c.p, c.kk, 0)) {
      const Capture& got = run_older(job, B, 0);
      q.insert(got.values.begin(), got.values.end());
    }
  return q;
}

TEST_F(DimerJob, DerivativesEqualDifferencesOfThePlainIntegrals) {
  const KeepPackageWords keep;
  const std::vector<Case> cs = cases(*job);
  std::set<I4> types;
  for (const Case& c : cs) types.insert(AAPRTAB.IPRTYP(c.p, c.kk));
  EXPECT_EQ(types.size(), 6u);  // ss .. dd bra pairs
  // Derivative integrals through the gradient pointer.
  g_derivs.clear();
  g_sums.clear();
  {
    const testing::Restore<GraabcFn> hook(GRAABC, capture_grad);
    for (const Case& c : cs)
      for (BatchArrays B : grouped(c.items, c.p, c.kk, 0)) {
        ASSERT_EQ(B.kcl, 0);
        for (std::size_t i = 0; i < B.ubcd.size(); ++i) B.ubcd[i] *= B.skd[i];
        const I4 zero = 0, mode = 3;
        MKDAABC(B.nb, B.nb, B.ncon, zero, B.ncon, B.np, zero, B.p, B.kk, B.lev, B.t, B.Ltot, mode,
                zero, B.kiat.data(), B.ifun.data(), B.gpair.data(), B.pqcl.data(), B.pqq.data(),
                B.r2pq.data(), B.ubcd.data(), B.skd.data(), B.abd.data(), B.zcl.data(), B.rcl.data(),
                job->trunk() + (ATEICTL.itrmark - 1), nullptr);
      }
  }
  ASSERT_GT(g_derivs.size(), 1000u);
  double big = 0, sum = 0;
  for (const auto& [k, v] : g_derivs) big = std::max(big, std::fabs(v));
  for (const auto& [k, v] : g_sums) sum = std::max(sum, std::fabs(v));
  std::printf("[ measured ] %zu derivative integrals, largest %.3e; largest sum over centres %.3e\n",
              g_derivs.size(), big, sum);
  EXPECT_LT(sum, 1e-10 * big);
  // Central differences at moved atoms.
  double dev = 0;
  for (I4 at : {1, 2, 4, 5, 6})
    for (I4 d = 0; d < 3; ++d) {
      auto moved = [&](double h) {
        ATOMS.coord(at, d + 1) += h;
        rdist();
        Quartets q = plain(*job, cs);
        ATOMS.coord(at, d + 1) -= h;
        rdist();
        return q;
      };
      const double h = 2e-3;
      const Quartets p1 = moved(h), m1 = moved(-h), p2 = moved(2 * h), m2 = moved(-2 * h);
      for (const auto& [key, v] : p1) {
        const std::array<I4, 4> f = functions_of(key);
        const double d1 = (v - m1.at(key)) / (2 * h), d2 = (p2.at(key) - m2.at(key)) / (4 * h);
        const double fd = (4 * d1 - d2) / 3;
        const auto it = g_derivs.find({f[0], f[1], f[2], f[3], at, d});
        const double an = it == g_derivs.end() ? 0.0 : it->second;
        dev = std::max(dev, std::fabs(an - fd));
      }
    }
  std::printf("[ measured ] largest deviation from the differences %.3e (relative %.3e)\n", dev,
              dev / big);
  EXPECT_LT(dev, 3e-6 * big);
}

// Calls the driver never makes in gradient mode end the run (status 1), and so do pair types
// beyond d-d.
TEST_F(DimerJob, ClassicalOrMixedCallsAreRefused) {
  const KeepPackageWords keep;
  const std::vector<Case> cs = cases(*job);
  const BatchArrays B = grouped(cs[0].items, cs[0].p, cs[0].kk, 0)[0];
  auto call = [&](I4 kcl, I4 nq, I4 q0, I4 t) {
    to_out_file();
    MKDAABC(B.nb, B.nb, B.ncon, kcl, nq, B.np, q0, B.p, B.kk, B.lev, t, B.Ltot, 3, 0,
            B.kiat.data(), B.ifun.data(), B.gpair.data(), B.pqcl.data(), B.pqq.data(),
            B.r2pq.data(), B.ubcd.data(), B.skd.data(), B.abd.data(), B.zcl.data(), B.rcl.data(),
            job->trunk() + (ATEICTL.itrmark - 1), nullptr);
  };
  GTEST_FLAG_SET(death_test_style, "fast");
  EXPECT_EXIT(call(B.ncon, 0, B.np, B.t), ::testing::ExitedWithCode(1), "");
  EXPECT_NE(slurp("out").find("gtof4!?!?  We shouldnt be here."), std::string::npos);
  EXPECT_EXIT(call(1, B.ncon - 1, 1, B.t), ::testing::ExitedWithCode(1), "");
  EXPECT_NE(slurp("out").find("gtof6!?!?  We shouldnt be here."), std::string::npos);
  // An f-s ket pair: beyond the derivative assembly.
  EXPECT_EXIT(call(0, B.ncon, 0, 6), ::testing::ExitedWithCode(1), "");
  EXPECT_NE(slurp("out").find(" mkdaabc: derivative integrals beyond d-d pairs, types"), std::string::npos);
}


// The class driver in gradient mode: every combination all quantum, the ket prefactors one power
// of h up, the derivative builder in place of the plain one. Its derivative integrals, summed per
// atom where a quartet has two centres on one atom (bra atom a = b or c), equal the central
// differences of the driver's plain integrals at moved atoms (far ket pairs classical there: the
// classical form is exact to the Boys cut-off, so the switch between near and far is invisible).
// The water dimer in 6-31G keeps the differences of the whole class quick.
Derivs g_driver;
void add_grad(const I4& n, const I4& tb, const I4& tk, const I4& icent, const I4* i1, const I4* i2,
              const I4* i3, const I4* i4, const double* di, const I4&) {
  const I4 nbra = NCARTPR(tb), nket = NCARTPR(tk), lb = pair_lb(tb), ld = pair_lb(tk);
  for (I4 v = 0; v < nket; ++v)
    for (I4 u = 0; u < nbra; ++u)
      for (I4 d = 0; d < 3; ++d)
        for (I4 i = 0; i < n; ++i) {
          const std::size_t c = icent == 1 ? d + 3 * (u + static_cast<std::size_t>(nbra) * v)
                                           : u + nbra * (d + 3 * static_cast<std::size_t>(v));
          const std::array<I4, 4> f = {i1[i] + u / ncart(lb), i2[i] + u % ncart(lb),
                                       i3[i] + v / ncart(ld), i4[i] + v % ncart(ld)};
          const I4 at = atom_of(f[icent == 1 ? 0 : icent - 1]);
          g_driver[{f[0], f[1], f[2], f[3], at, d}] += di[i + static_cast<std::size_t>(n) * c];
        }
}

struct DriverJob : ::testing::Test {
  static void SetUpTestSuite() {
    dir = new ScratchDir("daabc");
    job = new AabcBatchJob({"dimer", kWaterDimerXyz, "6-31g.bas", "6-31G", "--unit87"});
  }
  static void TearDownTestSuite() {
    delete job;
    delete dir;
  }
  static inline ScratchDir* dir = nullptr;
  static inline AabcBatchJob* job = nullptr;
};

void move_atom(I4 at, I4 d, double h) {
  ATOMS.coord(at, d + 1) += h;
  rdist();
  const I4 na = MOLDIMS.natom;
  double* dist = bw_real(ATEICTL.idist);
  for (I4 i = 1; i <= na; ++i)
    for (I4 j = 1; j <= na; ++j)
      for (I4 k = 1; k <= 3; ++k)
        dist[(i - 1) + na * ((j - 1) + static_cast<std::size_t>(na) * (k - 1))] =
            ATOMS.coord(j, k) - ATOMS.coord(i, k);
}

TEST_F(DriverJob, GradientModeEqualsDifferencesOfTheClass) {
  const KeepPackageWords keep;
  STRIPPOS.iatlo = 1;
  STRIPPOS.iathi = MOLDIMS.natom;
  for (I4 g = 1; g <= JOBDIMS.nfb; ++g) STRIPPOS.instrip(g) = 1;
  CUTOFFS.cut(21) = CUTOFFS.cut(24) = 0.0;
  const double* apcut = bw_real(ATEICTL.iapcut);
  g_driver.clear();
  {
    const testing::Restore<GraabcFn> hook(GRAABC, add_grad);
    const testing::Restore<I4> grad(ATEICTL.igradp, 1);
    AABC(capture_fok, apcut);
  }
  ATEICTL.igradp = 0;
  double big = 0;
  for (const auto& [k, v] : g_driver) big = std::max(big, std::fabs(v));
  ASSERT_GT(g_driver.size(), 10000u);
  auto plain = [&] {
    g_capture = Capture{};
    AABC(capture_fok, apcut);
    return g_capture.values;
  };
  const std::size_t nq = plain().size();
  double dev = 0;
  const double h = 1e-3;
  for (I4 at = 1; at <= MOLDIMS.natom; ++at)
    for (I4 d = 0; d < 3; ++d) {
      move_atom(at, d, h);
      const Quartets p = plain();
      move_atom(at, d, -2 * h);
      const Quartets m = plain();
      move_atom(at, d, h);
      ASSERT_EQ(p.size(), nq);
      for (const auto& [key, v] : p) {
        const std::array<I4, 4> f = functions_of(key);
        const auto it = g_driver.find({f[0], f[1], f[2], f[3], at, d});
        const double an = it == g_driver.end() ? 0.0 : it->second;
        dev = std::max(dev, std::fabs(an - (v - m.at(key)) / (2 * h)));
      }
    }
  std::printf("[ measured ] %zu quartets, largest derivative %.3e, deviation %.3e (relative %.3e)\n",
              nq, big, dev, dev / big);
  EXPECT_LT(dev, 1e-5 * big);
}

}  // namespace
}  // namespace tarvex::testing
