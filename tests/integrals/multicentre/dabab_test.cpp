// The <ab|ab> and <ab|cd> derivative integrals against central differences of the integrals at
// displaced atoms, on a molecule whose atom pairs reach every pair type up to d-d.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "files/strip_store.h"
#include "frame/memory.h"
#include "integrals/driver/drivers.h"
#include "integrals/driver/entry.h"
#include "integrals/driver/mkfock.h"
#include "integrals/driver/onecentre_job.h"
#include "integrals/driver/tables.h"
#include "integrals/gradients/gradacc.h"
#include "integrals/multicentre/abab.h"
#include "integrals/multicentre/four_centre_job.h"
#include "state/blocks.h"
#include "support/scratch.h"
#include "support/restore.h"
#include "support/package_words.h"

namespace tarvex::testing {
namespace {

using I4 = std::int32_t;

// Integrals of the class by function quartet (the four 1-based functions in the package's
// component order), one entry per permutation class; several enumerated quartets that land on
// one entry are summed.
struct Quartets {
  std::size_t npair = 0;
  std::vector<double> v;
  void reset(int nfb) {
    npair = static_cast<std::size_t>(nfb) * (nfb + 1) / 2;
    v.assign(npair * (npair + 1) / 2, 0.0);
  }
  static std::size_t pair(int i, int j) {
    const std::size_t a = std::max(i, j) - 1, b = std::min(i, j) - 1;
    return a * (a + 1) / 2 + b;
  }
  double& at(int m, int n, int l, int s) {
    const std::size_t p = pair(m, n), q = pair(l, s);
    const std::size_t a = std::max(p, q), b = std::min(p, q);
    return v[a * (a + 1) / 2 + b];
  }
};

Quartets g_plain;
std::vector<Quartets> g_deriv;  // (atom - 1) * 3 + direction
int g_calls = 0;

void keep(const I4& n, const I4& nab, const I4& ncd, const I4& ta, const I4& tb, const I4* i1,
          const I4* i2, const I4* i3, const I4* i4, double* x, double*, double*) {
  const int nb = ncart(pair_lb(ta)), nd = ncart(pair_lb(tb));
  for (int cd = 0; cd < ncd; ++cd)
    for (int ab = 0; ab < nab; ++ab)
      for (int q = 0; q < n; ++q)
        g_plain.at(i1[q] + ab / nb, i2[q] + ab % nb, i3[q] + cd / nd, i4[q] + cd % nd) +=
            x[q + n * (ab + nab * cd)];
}

// Centres 1, 2: quartet, direction, bra components, ket components; centres 3, 4: quartet, bra
// components, direction, ket components. Each centre's part goes to the atom of its shell.
void keep_deriv(const I4& n, const I4& l1, const I4& l2, const I4& l3, const I4& l4, const I4& c,
                const I4* i1, const I4* i2, const I4* i3, const I4* i4, const double* di) {
  ++g_calls;
  EXPECT_LE(n, 128);
  const int nb = ncart(l2 - 1), nd = ncart(l4 - 1);
  const int npb = ncart(l1 - 1) * nb, npk = ncart(l3 - 1) * nd;
  const I4* own = c == 1 ? i1 : c == 2 ? i2 : c == 3 ? i3 : i4;
  for (int cd = 0; cd < npk; ++cd)
    for (int ab = 0; ab < npb; ++ab)
      for (int d = 0; d < 3; ++d)
        for (int q = 0; q < n; ++q) {
          const int col = c <= 2 ? d + 3 * (ab + npb * cd) : ab + npb * (d + 3 * cd);
          g_deriv[(BFATOM(own[q]) - 1) * 3 + d].at(i1[q] + ab / nb, i2[q] + ab % nb, i3[q] + cd / nd,
                                                   i4[q] + cd % nd) += di[q + n * col];
        }
}

// Squared distances of the data file from the coordinates (the class drivers read both).
void distances() {
  for (int a = 1; a <= MOLDIMS.natom; ++a)
    for (int b = 1; b <= MOLDIMS.natom; ++b) {
      double r2 = 0;
      for (int x = 1; x <= 3; ++x) r2 += std::pow(ATOMS.coord(a, x) - ATOMS.coord(b, x), 2);
      ATPRMAT.rdistsq(a, b) = r2;
    }
}

// One full-matrix run of the four-centre driver: plain integrals into g_plain, or (deriv) the
// derivative integrals into g_deriv.
void run(bool deriv) {
  const int n = JOBDIMS.nfb;
  distances();
  GhgpCall c;
  begin_four_centre(deriv, 0.0, c);
  if (deriv) {
    g_deriv.assign(3 * MOLDIMS.natom, Quartets{});
    for (auto& q : g_deriv) q.reset(n);
    ABCD(GTDABAB, MKDABAB, ABABFOK, bw_real(GHGPARR.itrunk));
  } else {
    g_plain.reset(n);
    ABCD(GTABAB, MKABAB, keep, bw_real(GHGPARR.itrunk));
  }
  release_setup_arrays();
  ghgp_end(c);
  MOLDIMS.igrad = 0;
}

// Hydrogen peroxide, skewed: the O-O pair gives d-d bra and ket pairs, the O-H pairs d-p, the
// H-H pair p-p, and the 6-31G** sp shells become separate s and p shells of the derivative tables.
const char* kPeroxideXyz =
    "4\nperoxide\nO 0.02 0.71 -0.05\nO -0.03 -0.69 0.04\nH 0.88 0.93 0.31\nH -0.81 -0.97 -0.42\n";

TEST(DababClass, DerivativeIntegralsAreCentralDifferencesAndSumToZero) {
  const KeepPackageWords keep;
  ScratchDir dir;
  ASSERT_TRUE(make_job({"p", kPeroxideXyz, "6-31g.bas", "6-31G**", ""}, "job"));
  load("job");
  INTMODE.w94_1(4) = 1;
  CUTOFFS.cut(25) = 0.0;  // every primitive pair, so that no displacement changes the selection
  {
    const testing::Restore<GrababFn> hook(GRABAB, keep_deriv);
    run(true);
  }
  ASSERT_GT(g_calls, 0);
  const int natom = MOLDIMS.natom;
  const std::size_t nq = g_deriv[0].v.size();
  // Moving the whole molecule changes nothing: the atoms' derivatives sum to zero.
  double worst_sum = 0.0, largest = 0.0;
  for (int d = 0; d < 3; ++d)
    for (std::size_t e = 0; e < nq; ++e) {
      double s = 0.0;
      for (int a = 0; a < natom; ++a) {
        s += g_deriv[a * 3 + d].v[e];
        largest = std::max(largest, std::fabs(g_deriv[a * 3 + d].v[e]));
      }
      worst_sum = std::max(worst_sum, std::fabs(s));
    }
  EXPECT_GT(largest, 0.1);
  EXPECT_LT(worst_sum, 1e-9 * largest);
  // Five-point differences for one oxygen and one hydrogen (the table-interpolated Boys values
  // carry some 1e-9 relative noise, which a short step would magnify; the worst element is
  // some 1.5e-7 off, a wrong term would be off by percents).
  constexpr double h = 2e-2;
  for (int a : {1, 3}) {
    for (int x = 1; x <= 3; ++x) {
      const double c0 = ATOMS.coord(a, x);
      std::vector<double> fd(nq, 0.0);
      for (auto [s, w] : {std::pair{h, 8.0}, {-h, -8.0}, {2 * h, -1.0}, {-2 * h, 1.0}}) {
        ATOMS.coord(a, x) = c0 + s;
        run(false);
        for (std::size_t e = 0; e < nq; ++e) fd[e] += w * g_plain.v[e] / (12 * h);
      }
      ATOMS.coord(a, x) = c0;
      const std::vector<double>& di = g_deriv[(a - 1) * 3 + x - 1].v;
      double worst = 0.0;
      std::size_t nonzero = 0;
      for (std::size_t e = 0; e < nq; ++e) {
        worst = std::max(worst, std::fabs(di[e] - fd[e]) / std::max(1.0, std::fabs(fd[e])));
        nonzero += std::fabs(fd[e]) > 1e-6;
      }
      EXPECT_LT(worst, 5e-7) << "atom " << a << " direction " << x;
      EXPECT_GT(nonzero, 1000u);
    }
  }
  leave();
}

// The planner never offers more than 128 quartets, whatever the trunk.
TEST(DababClass, PlannerCapsAt128) {
  const KeepPackageWords keep;
  ABABCOM.icbra = 9;
  ABABCOM.icket = 4;
  const I4 saved = ATEICTL.ntrunk;
  ATEICTL.ntrunk = 100000000;
  for (const auto& l : {std::array<I4, 4>{1, 1, 1, 1}, {3, 3, 3, 3}, {3, 2, 2, 1}, {2, 1, 3, 3}}) {
    for (int k = 0; k < 4; ++k) ABABCOM.lsh(k + 1) = l[k];
    I4 nbat = 0;
    AbabPlan plan{};
    GTDABAB(nbat, 1000, plan, 0);
    EXPECT_EQ(nbat, 128);
  }
  ATEICTL.ntrunk = saved;
}

}  // namespace
}  // namespace tarvex::testing
