// The one-centre road from Boys columns to Cartesian integrals against libint2, for every
// one-centre quartet of s to g shells.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "integrals/driver/tables.h"
#include "integrals/kernels/kernel_setup.h"
#include "integrals/kernels/onecentre_chain.h"
#include "integrals/support/libint_oracle.h"

namespace tarvex {
namespace {

using testing::cpos;
using testing::ncart;

void setup_tables() {
  set_standard_basis_constants();
  setup_integral_tables();
  testing::load_boys_table();
}

// Our pair component (ca, cb | cc, cd): the monomial integral times the components' ratios.
struct Comp {
  int x, y, z;
};
std::vector<Comp> comps(int l) {
  std::vector<Comp> c;
  for (const auto& e : oracle::cart_components(l)) c.push_back({e[0], e[1], e[2]});
  return c;
}
double ratio(const Comp& c) { return NORMC(cpos(c.x, c.y, c.z) + 1, c.x + c.y + c.z); }

// Checks item i of a chain against a libint2 quartet given in the chain's component order.
// scale_ours multiplies our pair components, scale_ref the reference ones.
void check_item(const testing::OneCentreChain& ch, const double* res, int i, int la, int lb, int lc, int ld,
                const std::vector<double>& ref, double scale_ours, bool ratios) {
  const auto A = comps(la), B = comps(lb), C = comps(lc), D = comps(ld);
  double big = 0;
  for (double v : ref) big = std::max(big, std::fabs(v));
  const int nb = ncart(la + lb);
  std::size_t e = 0;
  for (const auto& a : A)
    for (const auto& b : B)
      for (const auto& c : C)
        for (const auto& d : D) {
          const int mb = cpos(a.x + b.x, a.y + b.y, a.z + b.z), mk = cpos(c.x + d.x, c.y + d.y, c.z + d.z);
          double ours = res[i + ch.ni * (mb + nb * mk)] * scale_ours;
          double theirs = ref[e++];
          if (ratios) {
            ours *= ratio(a) * ratio(b) * ratio(c) * ratio(d);
            theirs *= oracle::normc(a.x, a.y, a.z) * oracle::normc(b.x, b.y, b.z) * oracle::normc(c.x, c.y, c.z) *
                      oracle::normc(d.x, d.y, d.z);
          }
          // Odd quartets vanish by symmetry: libint2 leaves rounding noise there.
          ASSERT_NEAR(ours, theirs, 1e-12 * std::max(std::fabs(theirs), 1e-3 * big) + 1e-14)
              << "(" << la << lb << "|" << lc << ld << ") item " << i << " component " << e - 1;
        }
}

TEST(OneCentreLibint, EveryPrimitiveQuartetOfSToG) {
  setup_tables();
  const std::array<double, 3> centre{0.3, -1.1, 0.7};
  oracle::EriEngine eri(1, 4);
  std::mt19937_64 rng(61);
  const int ni = 3;
  int quartets = 0;
  for (int la = 0; la <= 4; ++la)
    for (int lb = 0; lb <= la; ++lb)
      for (int lc = 0; lc <= 4; ++lc)
        for (int ld = 0; ld <= lc; ++ld) {
          testing::OneCentreChain ch(ni, 1, 1, la, lb, lc, ld);
          ch.ea = testing::uniform(rng, ni, 0.2, 6.0);
          ch.eb = testing::uniform(rng, ni, 0.2, 6.0);
          ch.ec = testing::uniform(rng, ni, 0.2, 6.0);
          ch.ed = testing::uniform(rng, ni, 0.2, 6.0);
          ch.prepare();
          const double* res = ch.run();
          for (int i = 0; i < ni; ++i) {
            const auto ref = eri.quartet(oracle::normalised_shell(centre, la, {ch.ea[i]}, {1.0}),
                                         oracle::normalised_shell(centre, lb, {ch.eb[i]}, {1.0}),
                                         oracle::normalised_shell(centre, lc, {ch.ec[i]}, {1.0}),
                                         oracle::normalised_shell(centre, ld, {ch.ed[i]}, {1.0}));
            // ours x prod N(alpha, l) = libint2's x prod NORMC
            const double n = oracle::prim_norm(ch.ea[i], la) * oracle::prim_norm(ch.eb[i], lb) *
                             oracle::prim_norm(ch.ec[i], lc) * oracle::prim_norm(ch.ed[i], ld);
            check_item(ch, res, i, la, lb, lc, ld, ref, n, true);
          }
          ++quartets;
        }
  EXPECT_EQ(quartets, 225);
}

TEST(OneCentreLibint, ContractedShellsSumTheirPrimitivePairs) {
  // Several bra and ket primitive pairs per item: the sums over both sides against libint2's
  // raw contracted shells.
  setup_tables();
  const std::array<double, 3> centre{-0.4, 0.2, 1.3};
  oracle::EriEngine eri(3, 4);
  std::mt19937_64 rng(62);
  for (auto [la, lb, lc, ld] : {std::array{2, 2, 3, 1}, {4, 4, 4, 4}, {1, 0, 4, 1}, {3, 3, 0, 0}}) {
    const int ni = 2;
    const int pa = 2, pb = 3, pc = 3, pd = 2;  // primitives of the four shells
    testing::OneCentreChain ch(ni, pa * pb, pc * pd, la, lb, lc, ld);
    std::vector<std::vector<double>> exps(4 * ni), cofs(4 * ni);
    const int np[4] = {pa, pb, pc, pd};
    for (int i = 0; i < ni; ++i)
      for (int s = 0; s < 4; ++s) {
        exps[4 * i + s] = testing::uniform(rng, np[s], 0.2, 6.0);
        cofs[4 * i + s] = testing::uniform(rng, np[s], 0.2, 1.0);
      }
    for (int i = 0; i < ni; ++i) {
      for (int a = 0; a < pa; ++a)
        for (int b = 0; b < pb; ++b) {
          const int q = a * pb + b;
          ch.ea[i + ni * q] = exps[4 * i][a];
          ch.eb[i + ni * q] = exps[4 * i + 1][b];
          ch.wb[i + ni * q] = cofs[4 * i][a] * cofs[4 * i + 1][b];
        }
      for (int c = 0; c < pc; ++c)
        for (int d = 0; d < pd; ++d) {
          const int j = c * pd + d;
          ch.ec[i + ni * j] = exps[4 * i + 2][c];
          ch.ed[i + ni * j] = exps[4 * i + 3][d];
          ch.wk[i + ni * j] = cofs[4 * i + 2][c] * cofs[4 * i + 3][d];
        }
    }
    ch.prepare();
    const double* res = ch.run();
    for (int i = 0; i < ni; ++i) {
      const auto ref = eri.quartet(oracle::raw_shell(centre, la, exps[4 * i], cofs[4 * i]),
                                   oracle::raw_shell(centre, lb, exps[4 * i + 1], cofs[4 * i + 1]),
                                   oracle::raw_shell(centre, lc, exps[4 * i + 2], cofs[4 * i + 2]),
                                   oracle::raw_shell(centre, ld, exps[4 * i + 3], cofs[4 * i + 3]));
      check_item(ch, res, i, la, lb, lc, ld, ref, 1.0, false);
    }
  }
}

TEST(OneCentreLibint, RepeatedRunsGiveTheSameBits) {
  // The road keeps no state: a second batch in between leaves the first batch's result as it was.
  setup_tables();
  std::mt19937_64 rng(63);
  testing::OneCentreChain a(4, 1, 1, 4, 3, 2, 1), b(5, 2, 1, 1, 1, 4, 4);
  for (auto* ch : {&a, &b}) {
    ch->ea = testing::uniform(rng, ch->ni * ch->M, 0.2, 6.0);
    ch->eb = testing::uniform(rng, ch->ni * ch->M, 0.2, 6.0);
    ch->ec = testing::uniform(rng, ch->ni * ch->nk, 0.2, 6.0);
    ch->ed = testing::uniform(rng, ch->ni * ch->nk, 0.2, 6.0);
    ch->prepare();
  }
  const double* r = a.run();
  const std::vector<double> first(r, r + 4 * 21 * 6);
  b.run();
  r = a.run();
  EXPECT_EQ(first, std::vector<double>(r, r + 4 * 21 * 6));
}

}  // namespace
}  // namespace tarvex
