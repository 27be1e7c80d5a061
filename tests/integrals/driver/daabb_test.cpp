// The <aa|bb> derivative integrals of the bra atom against central differences of the integrals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <map>
#include <tuple>

#include "files/strip_store.h"
#include "frame/memory.h"
#include "integrals/driver/class_aabb.h"
#include "integrals/driver/drivers.h"
#include "integrals/driver/entry.h"
#include "integrals/driver/onecentre_job.h"
#include "integrals/support/whole_matrix.h"
#include "integrals/driver/tables.h"
#include "state/atoms.h"
#include "state/blocks.h"
#include "support/scratch.h"
#include "support/output.h"
#include "support/restore.h"
#include "support/package_words.h"

namespace tarvex::testing {
namespace {

using Key = std::tuple<int, int, int, int, int, int, int>;  // I1..I4, bra atom, bra and ket component
// Both callbacks fill this and run clears it first. Keys hold function indices and the bra atom,
// so values from separate runs pair up whatever order the batches arrive in.
std::map<Key, double> g_val;
// The callbacks get no atom list as an argument, so traced leaves the current batch's here for
// them.
const I4* g_a1 = nullptr;

// The batch index runs fastest in x, then ab, then cd: with n = 10 and nab = 3, element i = 2, ab
// = 1, cd = 1 is x[2 + 10 * (1 + 3 * 1)] = x[42].
void keep(const I4& n, const I4& nab, const I4& ncd, const I4& /*tab*/, const I4& /*tcd*/, const I4* i1,
          const I4* i2, const I4* i3, const I4* i4, double* x, double*, double*) {
  for (int cd = 0; cd < ncd; ++cd)
    for (int ab = 0; ab < nab; ++ab)
      for (int i = 0; i < n; ++i)
        g_val[{i1[i], i2[i], i3[i], i4[i], g_a1[i], ab, cd}] = x[i + n * (ab + nab * cd)];
}

// The bra dimension is three times the pair count because each bra component carries three
// directions, direction running fastest.
void keep_deriv(I4 n, I4 la, I4 lb, I4 lc, I4 ld, I4 ncen, const I4* i1, const I4* i2, const I4* i3,
                const I4* i4, const double* di) {
  EXPECT_EQ(ncen, 1);
  const int nab = 3 * NCARTPR(pair_type(la, lb)), ncd = NCARTPR(pair_type(lc, ld));
  for (int cd = 0; cd < ncd; ++cd)
    for (int ab = 0; ab < nab; ++ab)
      for (int i = 0; i < n; ++i)
        g_val[{i1[i], i2[i], i3[i], i4[i], g_a1[i], ab, cd}] = di[i + n * (ab + nab * cd)];
}

// The maker is a template parameter so that each instance is a plain function AABB can take. g_a1
// must be set before mk runs, since the callbacks read it.
template <MakeFn mk>
void traced(const I4& n, const I4& m1, const I4& m2, const I4& la, const I4& lb, const I4& lc, const I4& ld,
            double* trunk, const I4* r, const I4* p1, const I4* p2, const I4* o1, const I4* o2, const I4* a1,
            const I4* a2, const double* w, const double* h, const double* e, const double* dist, FokFn fok) {
  g_a1 = a1;
  mk(n, m1, m2, la, lb, lc, ld, trunk, r, p1, p2, o1, o2, a1, a2, w, h, e, dist, fok);
}

// The density is zero because the results are taken from the callbacks, not from J or K. The map
// is returned by value, so the next run may clear g_val.
std::map<Key, double> run(bool deriv) {
  g_val.clear();
  const int n = JOBDIMS.nfb;
  Mat d(static_cast<std::size_t>(n) * n, 0.0);
  WRSTRIP(n, n, 5, 0, d.data());
  jk_requests(1);
  RUNCTL.levj = RUNCTL.levk = 2;
  JOBOPTS.iopt(60) = 1;
  GhgpCall c;
  ghgp_begin(0, c);
  whole_strip();
  mark_atom_pairs(true);
  if (deriv) {
    AABB(traced<MKDAABB>, GTDAABB, keep, bw_real(GHGPARR.itrunk));
  } else {
    AABB(traced<MKAABB>, GTAABB, keep, bw_real(GHGPARR.itrunk));
  }
  release_setup_arrays();
  ghgp_end(c);
  return g_val;
}

TEST(DaabbClass, DerivativeIntegralsAreCentralDifferences) {
  const KeepPackageWords keep;
  ScratchDir dir;
  ASSERT_TRUE(make_job({"w", kWaterXyz, "6-31g.bas", "6-31G**", ""}, "job"));
  load("job");
  INTMODE.w94_1(4) = 1;
  const testing::Restore<GraabbFn> hook(GRAABB, keep_deriv);
  const std::map<Key, double> di = run(true);
  ASSERT_FALSE(di.empty());
  // Five-point differences: the tabulated Boys values carry some 1e-9 relative noise, which a
  // short step would magnify past the tolerance.
  constexpr double h = 2e-2;
  int checked = 0;
  for (int x = 1; x <= 3; ++x) {
    for (int a = 1; a <= MOLDIMS.natom; ++a) {
      const double c0 = ATOMS.coord(a, x);
      // Each shift starts from the saved c0, so displacements do not accumulate.
      auto at = [&](double s) {
        ATOMS.coord(a, x) = c0 + s;
        return run(false);
      };
      const std::map<Key, double> vp = at(h), vm = at(-h), vp2 = at(2 * h), vm2 = at(-2 * h);
      ATOMS.coord(a, x) = c0;
      for (const auto& [k, v] : vp) {
        // Only the bra atom's derivative is formed, so integrals whose bra sits on another atom
        // are skipped.
        if (std::get<4>(k) != a) continue;
        const int ab = std::get<5>(k);
        // Component ab = 2 in direction x = 3 is looked up as 3 * 2 + 3 - 1 = 8.
        const Key kd{std::get<0>(k), std::get<1>(k), std::get<2>(k), std::get<3>(k), a, 3 * ab + x - 1,
                     std::get<6>(k)};
        const auto it = di.find(kd);
        ASSERT_NE(it, di.end());
        // The h^2 error terms cancel. Noise of 1e-9 per value grows to at most 18e-9 / 0.24 =
        // 7.5e-8, under the 1e-7 tolerance.
        const double fd = (8 * (v - vm.at(k)) - (vp2.at(k) - vm2.at(k))) / (12 * h);
        EXPECT_NEAR(it->second, fd, 1e-7 * std::max(1.0, std::abs(fd))) << "atom " << a << " dir " << x;
        ++checked;
      }
    }
  }
  // Guards against passing with hardly any integrals compared.
  EXPECT_GT(checked, 100);
  leave();
}

}  // namespace
}  // namespace tarvex::testing
