// Ket pair densities in the two-centre Hermite functions and the scaled ket vectors, against the
// expansion written out for s-s and p-s pairs and the term coefficients in closed form.
#include <gtest/gtest.h>

#include <cmath>
#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "integrals/driver/tables.h"
#include "integrals/multicentre/ket_scale.h"
#include "integrals/transforms/generated/exptables.h"
#include "state/blocks.h"
#include "fatal_check.h"
#include "../kernels/kernel_setup.h"

namespace tarvex {
namespace {

using I4 = std::int32_t;

// Three atoms of ten functions each; shell item 1 starts at function 1, item 2 at function 2 of
// its atom. The density strip holds columns 6..30 (icoloff 5).
struct KetJob {
  // dist(i, j, d) is a 3 x 3 x 3 column-major array holding component d of the vector from atom i
  // to atom j. den has 30 rows and stores the strip's 25 columns only.
  std::vector<double> dist, den;
  // The constructor writes the package's global blocks as well as its own arrays, so a job has to
  // exist before MKGAMBC or shell_base is called.
  KetJob() {
    setup_integral_tables();
    MOLDIMS.natom = 3;
    JOBDIMS.nfb = 30;
    STRIPPOS.icoloff = 5;
    const double xyz[3][3] = {{0, 0, 0}, {1.2, -0.3, 0.4}, {-0.7, 1.1, 2.0}};
    for (I4 a = 1; a <= 3; ++a) {
      ATFUNCS.ibfa(a) = 10 * (a - 1);
      ATSHELLS.ipfshat(a, 1) = 1;
      // Item 2 points at slot 3 rather than 2, so its function offset is read from iprmfn(3, a).
      // For atom 2 that is 11, one past the atom's own offset of 10.
      ATSHELLS.ipfshat(a, 2) = 3;
      BASPRIM.iprmfn(1, a) = 10 * (a - 1);  // functions of the molecule before the shell
      BASPRIM.iprmfn(3, a) = 10 * (a - 1) + 1;
    }
    dist.resize(27);
    for (I4 i = 0; i < 3; ++i)
      for (I4 j = 0; j < 3; ++j)
        for (I4 d = 0; d < 3; ++d) dist[i + 3 * (j + 3 * d)] = xyz[j][d] - xyz[i][d];
    std::mt19937_64 rng(31);
    den = testing::uniform(rng, 30 * 25, -1, 1);
  }
  // Row and column are 1-based molecular functions, and col must lie in 6..30. D(1, 11) reads
  // den[0 + 30 * 5], that is den[150].
  double D(I4 row, I4 col) const { return den[(row - 1) + 30 * (col - 6)]; }
};

// Sub-items (b, c, item b, item c, entry) with leading dimension 128.
std::vector<I4> subitems(const std::vector<std::array<I4, 4>>& items) {
  std::vector<I4> s(128 * 5, 0);
  for (std::size_t k = 0; k < items.size(); ++k) {
    for (int c = 0; c < 4; ++c) s[k + 128 * c] = items[k][c];
    // The entry number is 1-based and follows the order of the list, not the order of the atom
    // pairs.
    s[k + 128 * 4] = static_cast<I4>(k + 1);
  }
  return s;
}

TEST(KetScale, SsAndPsDensities) {
  KetJob job;
  // Two atom pairs (1,2) and (3,2), c on the strip; sub-items in mixed order.
  const std::vector<std::array<I4, 4>> items = {{1, 2, 1, 1}, {3, 2, 2, 1}, {1, 2, 2, 2}};
  auto sub = subitems(items);
  // All b atoms come first, then all c atoms: (1,2) and (3,2) are stored as 1, 3, 2, 2. Sub-items
  // 0 and 2 share the first pair with another pair's sub-item between them, so a result stored in
  // pair order would fail.
  const I4 pairs[4] = {1, 3, 2, 2};
  for (I4 t : {0, 1}) {
    // ifill is a 1-based trunk position, hence the ifill - 1 below. For p-s, H = 4 and maxblk = 12
    // give ifill = 51; three sub-items fill positions 51 to 62, and istart must come back as 63,
    // the next free one.
    const I4 H = NHBLK(t, 2), maxblk = NCARTPR(t) * H, nsub = 3, ifill = maxblk * 3 + maxblk + 3;
    std::vector<double> trunk(ifill + nsub * H + 10, 0.0);
    I4 istart = 0;
    MKGAMBC(maxblk, ifill, istart, nsub, sub.data(), t, 2, pairs, job.dist.data(), job.den.data(),
            trunk.data());
    EXPECT_EQ(istart, ifill + nsub * H);
    const double* rho = trunk.data() + ifill - 1;
    for (I4 s = 0; s < nsub; ++s) {
      const I4 b = items[s][0], c = items[s][1];
      const I4 fb = shell_base(b, items[s][2]), fc = shell_base(c, items[s][3]);
      if (t == 0) {
        EXPECT_EQ(rho[s], 2 * job.D(fb + 1, fc + 1));
        continue;
      }
      // x, y, z: one product each; the level-0 function weights them by the pair vector.
      double lvl0 = 0;
      // The three level-1 functions precede the level-0 one, which is column 3. For atoms 1 and 2
      // the pair vector is (1.2, -0.3, 0.4), so level 0 is 2 * (1.2 Dx - 0.3 Dy + 0.4 Dz).
      for (I4 d = 0; d < 3; ++d) {
        EXPECT_DOUBLE_EQ(rho[s + nsub * d], 2 * job.D(fb + 1 + d, fc + 1));
        lvl0 += 2 * job.D(fb + 1 + d, fc + 1) * job.dist[(b - 1) + 3 * ((c - 1) + 3 * d)];
      }
      EXPECT_NEAR(rho[s + nsub * 3], lvl0, 1e-15);
    }
  }
}

TEST(KetScale, DdDensitiesFollowTheExpansionTable) {
  KetJob job;
  const std::vector<std::array<I4, 4>> items = {{3, 2, 1, 1}, {3, 2, 2, 1}};
  auto sub = subitems(items);
  // Both sub-items lie on this one pair and differ only in the shell on b, so they share the
  // expansion but need different density blocks.
  const I4 pairs[2] = {3, 2};
  const I4 t = 5, H = NHBLK(t, 2), maxblk = NCARTPR(t) * H, ifill = maxblk * 2 + maxblk + 3;
  std::vector<double> trunk(ifill + 2 * H + 10, 0.0);
  I4 istart = 0;
  MKGAMBC(maxblk, ifill, istart, 2, sub.data(), t, 1, pairs, job.dist.data(), job.den.data(),
          trunk.data());
  double g[3];
  // This is the vector from atom 3 to atom 2, the same b-to-c direction as in the p-s case.
  // Reversing it would flip the sign of the odd powers in the expansion.
  for (I4 d = 0; d < 3; ++d) g[d] = job.dist[2 + 3 * (1 + 3 * d)];
  std::vector<I4> comp(H * 36), cnt(H);
  std::vector<double> coef(H * 36);
  DD2CM(1, comp.data(), cnt.data(), coef.data(), g);
  for (I4 s = 0; s < 2; ++s) {
    const I4 fb = shell_base(3, items[s][2]), fc = shell_base(2, items[s][3]);
    for (I4 h = 0; h < H; ++h) {
      double want = 0;
      for (I4 k = 0; k < cnt[h]; ++k) {
        // comp numbers the 36 products from 1, with the c component running fastest. An entry of 9
        // gives cp = 8, which is component 1 on b and 2 on c, counted from 0.
        const I4 cp = comp[h + H * k] - 1;
        want += 2 * job.D(fb + 1 + cp / 6, fc + 1 + cp % 6) * coef[h + H * k];
      }
      EXPECT_NEAR(trunk[ifill - 1 + s + 2 * h], want, 1e-13) << h;
    }
  }
}

TEST(KetScale, TermCoefficientsAndScaledVectors) {
  setup_integral_tables();
  std::mt19937_64 rng(32);
  for (I4 t : {0, 1, 4, 5}) {
    // The n rows run over the sub-items first and the contraction pairs second. The density has no
    // contraction index, so row i uses rho at i % nsub.
    const I4 nsub = 3, ncon = 4, n = nsub * ncon, H = NHBLK(t, 2), nterm = NTERM(t, 2);
    const I4* terms = &TERMQ(1, IFTERM(t, 2));
    const I4 mx[3] = {MXTERM(1, t, 2), MXTERM(2, t, 2), MXTERM(3, t, 2)};
    auto alpha = testing::uniform(rng, n, 0.2, 3.0), beta = testing::uniform(rng, n, 0.2, 3.0);
    auto rho = testing::uniform(rng, nsub * H, -1, 1);
    std::vector<double> uq(n * H), uc(n * nterm), uc2(n * nterm), p1(3 * n), p2(3 * n), p3(5 * n);
    USCALE(H, nsub, ncon, terms, nterm, mx, alpha.data(), beta.data(), rho.data(), uq.data(),
           p1.data(), p2.data(), p3.data(), uc.data());
    QSCALE(nsub, ncon, terms, nterm, mx, alpha.data(), beta.data(), p1.data(), p2.data(), p3.data(),
           uc2.data());
    // The comparison is exact: USCALE and QSCALE must form the term coefficients with identical
    // rounding.
    EXPECT_EQ(uc, uc2);
    I4 pos = 0;
    for (I4 r = 0; r < nterm; ++r) {
      const I4* q = terms + 4 * r;
      for (I4 i = 0; i < n; ++i) {
        const double a = alpha[i], b = beta[i];
        // A term is (level, power of a, power of b, power of a + b), with a factor of 2 for each
        // power and a minus sign for odd levels. As an illustration, (1, 1, 0, 1) at a = 0.5, b =
        // 1 gives -1 * 4 * 0.5 * 1.5 = -3.
        const double want = (q[0] % 2 ? -1.0 : 1.0) * std::ldexp(1.0, q[1] + q[2] + q[3]) *
                            std::pow(a, q[1]) * std::pow(b, q[2]) * std::pow(a + b, q[3]);
        EXPECT_NEAR(uc[i + n * r], want, 1e-13 * std::fabs(want)) << t << " term " << r;
        for (I4 c = 0; c < ncart(q[0]); ++c)
          EXPECT_NEAR(uq[i + n * (pos + c)], uc[i + n * r] * rho[i % nsub + nsub * (pos + c)], 1e-15 * std::fabs(want) + 1e-300);
      }
      // Components of successive terms lie side by side, so pos moves on by the component count of
      // the level. Ending at H shows that the list covers each Hermite column once.
      pos += ncart(q[0]);
    }
    EXPECT_EQ(pos, H);
  }
}

TEST(KetScale, OneCentreVariantSpreadsTermCoefficients) {
  setup_integral_tables();
  set_standard_basis_constants();
  std::mt19937_64 rng(33);
  const I4 t = 5, ld = NHBLK(t, 1), npp = 4, nprod = NCARTPR(t), nterm = NTERM(t, 1);
  const I4* terms = &TERMQ(1, IFTERM(t, 1));
  const I4 mx[3] = {MXTERM(1, t, 1), MXTERM(2, t, 1), MXTERM(3, t, 1)};
  std::vector<I4> comp(ld * 40), cnt(ld);
  std::vector<double> coef(ld * 40);
  DD1CM(ld, comp.data(), cnt.data(), coef.data());
  auto a = testing::uniform(rng, npp, 0.3, 2.0), b = testing::uniform(rng, npp, 0.3, 2.0);
  // out starts at 0.5 instead of zero to check that UAASCAO adds to what is already there; want
  // starts from the same value.
  std::vector<double> p1(3 * npp), p2(3 * npp), p3(5 * npp), uc(npp), out(npp * nprod, 0.5);
  UAASCAO(npp, a.data(), b.data(), terms, nterm, mx, ld, cnt.data(), comp.data(), coef.data(),
          p1.data(), p2.data(), p3.data(), uc.data(), out.data());
  std::vector<double> want(npp * nprod, 0.5);
  I4 h = 0;
  for (I4 r = 0; r < nterm; ++r) {
    const I4* q = terms + 4 * r;
    // h carries on across terms, because the rows of the DD1CM table follow the component order of
    // the term list. Each row spreads its term's coefficient over the cnt[h] products named,
    // 1-based, in comp.
    for (I4 c = 0; c < ncart(q[0]); ++c, ++h)
      for (I4 k = 0; k < cnt[h]; ++k)
        for (I4 i = 0; i < npp; ++i)
          want[i + npp * (comp[h + ld * k] - 1)] +=
              (q[0] % 2 ? -1.0 : 1.0) * std::ldexp(1.0, q[1] + q[2] + q[3]) * std::pow(a[i], q[1]) *
              std::pow(b[i], q[2]) * std::pow(a[i] + b[i], q[3]) * coef[h + ld * k];
  }
  EXPECT_EQ(h, ld);
  // Contributions of opposite sign can cancel in a product, so the tolerance has an absolute part
  // beside the relative one.
  for (std::size_t i = 0; i < out.size(); ++i) EXPECT_NEAR(out[i], want[i], 1e-12 * (1 + std::fabs(want[i])));
}

TEST(KetScale, Refusals) {
  setup_integral_tables();
  testing::expect_fatal(
      [] {
        // These arrays hold only a few entries, so the call has to stop before it writes out a
        // full transform.
        double g[3] = {1, 0, 0}, gam[4];
        I4 ic[4], nc[4];
        TRNSFMGAM(6, 24, 1, g, gam, ic, nc);
      },
      "finish trnsfgm for df..");
  testing::expect_fatal(
      [] {
        const I4 t = 1, nterm = NTERM(t, 2);
        const I4* terms = &TERMQ(1, IFTERM(t, 2));
        const I4 mx[3] = {MXTERM(1, t, 2), MXTERM(2, t, 2), MXTERM(3, t, 2)};
        std::vector<double> a(4, 1.0), w(100, 0.0);
        // The column count is one more than the components of the term list add up to, which is
        // the mismatch USCALE must detect. One zeroed array can serve as density, work space and
        // output, since only the message is checked.
        USCALE(NHBLK(t, 2) + 1, 1, 4, terms, nterm, mx, a.data(), a.data(), w.data(), w.data(),
               w.data(), w.data(), w.data(), w.data());
      },
      "NQ SUM WRONG IN UCON IQP NQ");
}

}  // namespace
}  // namespace tarvex
