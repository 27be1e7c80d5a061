// Primitive and contracted (ab|cd) integrals of every pair type through the dispatcher on both sides of a
// batch, against libint2. The [p|q] blocks are formed here from Hermite Coulomb integrals (Boys series
// and the R recursion); the dispatcher turns the bra side, the block transpose follows, then the ket side.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "integrals/driver/tables.h"
#include "integrals/support/libint_oracle.h"
#include "integrals/transforms/pair_oracle.h"
#include "integrals/transforms/trnsfm.h"
#include "state/blocks.h"

namespace tarvex {
namespace {

using testing::kPairLa;
using testing::kPairLb;
using testing::lex_components;
using V3 = std::array<double, 3>;

constexpr double kPi = 3.14159265358979323846;

// F_m(T), m = 0..mmax, each by its series (all terms positive).
std::vector<double> boys(int mmax, double t) {
  std::vector<double> f(mmax + 1);
  for (int m = 0; m <= mmax; ++m) {
    double term = 1.0 / (2 * m + 1), sum = term;
    for (int k = 1; k < 2000 && term > 1e-18 * sum; ++k) {
      term *= 2.0 * t / (2 * m + 2 * k + 1);
      sum += term;
    }
    f[m] = std::exp(-t) * sum;
  }
  return f;
}

// R_tuv(PQ) = d^t/dPx d^u/dPy d^v/dPz F_0(rho |P - Q|^2), all t + u + v <= L, by the usual recursion.
struct Rint {
  int L;
  std::vector<double> r;  // (t, u, v) at ((t (L+1)) + u)(L+1) + v
  double operator()(int t, int u, int v) const { return r[(t * (L + 1) + u) * (L + 1) + v]; }
  Rint(int lmax, double rho, const V3& pq) : L(lmax), r((L + 1) * (L + 1) * (L + 1), 0.0) {
    const double t2 = rho * (pq[0] * pq[0] + pq[1] * pq[1] + pq[2] * pq[2]);
    const std::vector<double> f = boys(L, t2);
    // R^n over all (t, u, v) with t + u + v <= L - n, n = L down to 0, one slab of S values each.
    const std::size_t S = r.size();
    std::vector<double> rn((L + 1) * S, 0.0);
    auto at = [&](int t, int u, int v) { return static_cast<std::size_t>((t * (L + 1) + u) * (L + 1) + v); };
    for (int n = L; n >= 0; --n) {
      double* c = rn.data() + n * S;
      const double* up = rn.data() + (n + 1) * S;  // read only for n < L
      c[at(0, 0, 0)] = std::pow(-2.0 * rho, n) * f[n];
      for (int s = 1; s <= L - n; ++s)
        for (int t = s; t >= 0; --t)
          for (int u = s - t; u >= 0; --u) {
            const int v = s - t - u;
            double x;
            if (t > 0)
              x = (t > 1 ? (t - 1) * up[at(t - 2, u, v)] : 0.0) + pq[0] * up[at(t - 1, u, v)];
            else if (u > 0)
              x = (u > 1 ? (u - 1) * up[at(t, u - 2, v)] : 0.0) + pq[1] * up[at(t, u - 1, v)];
            else
              x = (v > 1 ? (v - 1) * up[at(t, u, v - 2)] : 0.0) + pq[2] * up[at(t, u, v - 1)];
            c[at(t, u, v)] = x;
          }
    }
    std::copy(rn.begin(), rn.begin() + S, r.begin());
  }
};

// A shell pair of type t (first shell of the higher degree), on one centre or two.
struct Pair {
  int type;
  bool one;  // both shells on one atom
  V3 a, b;
  std::vector<double> ea, eb, ca, cb;  // exponents and raw coefficients of the two shells
  int la() const { return kPairLa[type]; }
  int lb() const { return kPairLb[type]; }
  int centres() const { return one ? 1 : 2; }
  int nhblk() const { return NHBLK(type, centres()); }
};

Pair random_pair(std::mt19937& rng, int type, bool one, int nprim) {
  std::uniform_real_distribution<double> x(-0.9, 0.9), e(0.35, 2.5), c(0.3, 1.0);
  Pair p{type, one, {x(rng), x(rng), x(rng)}, {}, {}, {}, {}, {}};
  p.b = one ? p.a : V3{x(rng), x(rng), x(rng)};
  for (int k = 0; k < nprim; ++k) {
    p.ea.push_back(e(rng) * (k + 1));
    p.eb.push_back(e(rng) * (k + 1));
    p.ca.push_back(c(rng));
    p.cb.push_back(c(rng));
  }
  return p;
}

// The Hermite blocks of a pair for one primitive pair: term by term, the factor of each block and its
// Hermite component.
struct HermiteBlock {
  double f;
  std::array<int, 3> h;
};
std::vector<HermiteBlock> hermite_blocks(const Pair& pr, double alpha, double beta) {
  std::vector<HermiteBlock> out;
  const double p = alpha + beta;
  const int c = pr.centres();
  for (int q = IFTERM(pr.type, c); q < IFTERM(pr.type, c) + NTERM(pr.type, c); ++q) {
    const int lev = TERMQ(1, q), ib = TERMQ(2, q), ia = TERMQ(3, q), k = TERMQ(4, q);
    const double f = std::pow(beta / p, ia) * std::pow(alpha / p, ib) * std::pow(0.5 / p, lev + k);
    for (const auto& h : lex_components(lev)) out.push_back({f, h});
  }
  return out;
}

// One side's transform as a make routine calls it: n blocks, g the pair vector of each item
// replicated over the other side's count.
void side(std::vector<double>& x, std::vector<double>& y, const Pair& pr, int nb, int other,
          const std::vector<V3>& g) {
  const int n = nb * other;
  std::vector<double> gr(3 * n);
  for (int d = 0; d < 3; ++d)
    for (int m = 0; m < other; ++m)
      for (int e = 0; e < nb; ++e) gr[e + nb * m + n * d] = g[e][d];
  TRNSFM(x.data(), y.data(), pr.type, pr.centres(), n, gr.data());
}

// (ab|cd) of nb quartets through the dispatcher: bra pairs bra[e], ket pairs ket[e] (all of one type per
// side); the result is (nb, NCARTPR(bra), NCARTPR(ket)), or with ket type 0 (nb, NCARTPR(bra)).
std::vector<double> pair_integrals(const std::vector<Pair>& bra, const std::vector<Pair>& ket) {
  const int nb = static_cast<int>(bra.size());
  const int tb = bra[0].type, tk = ket[0].type;
  const int mb = bra[0].nhblk(), mk = ket[0].nhblk();
  const int pb = NCARTPR(tb), pk = NCARTPR(tk);
  const std::size_t cap = static_cast<std::size_t>(nb) *
                          std::max<std::size_t>(std::max(NTRBUF(tb), mb) * mk, std::max(NTRBUF(tk), mk) * pb);
  std::vector<double> x(cap, 0.0), y(cap, 0.0);
  const int lsum = bra[0].la() + bra[0].lb() + ket[0].la() + ket[0].lb();
  for (int e = 0; e < nb; ++e) {
    const Pair &pb_ = bra[e], &pk_ = ket[e];
    for (std::size_t i = 0; i < pb_.ea.size(); ++i)
      for (std::size_t j = 0; j < pb_.eb.size(); ++j)
        for (std::size_t k = 0; k < pk_.ea.size(); ++k)
          for (std::size_t l = 0; l < pk_.eb.size(); ++l) {
            const double a = pb_.ea[i], b = pb_.eb[j], c = pk_.ea[k], d = pk_.eb[l];
            const double p = a + b, q = c + d;
            V3 pq;
            double ab2 = 0.0, cd2 = 0.0;
            for (int w = 0; w < 3; ++w) {
              pq[w] = (a * pb_.a[w] + b * pb_.b[w]) / p - (c * pk_.a[w] + d * pk_.b[w]) / q;
              ab2 += (pb_.a[w] - pb_.b[w]) * (pb_.a[w] - pb_.b[w]);
              cd2 += (pk_.a[w] - pk_.b[w]) * (pk_.a[w] - pk_.b[w]);
            }
            const double pref = pb_.ca[i] * pb_.cb[j] * pk_.ca[k] * pk_.cb[l] * 2.0 * std::pow(kPi, 2.5) /
                                (p * q * std::sqrt(p + q)) * std::exp(-a * b / p * ab2 - c * d / q * cd2);
            const Rint r(lsum, p * q / (p + q), pq);
            const auto hb = hermite_blocks(pb_, a, b);
            const auto hk = hermite_blocks(pk_, c, d);
            for (int cb = 0; cb < mb; ++cb)
              for (int rk = 0; rk < mk; ++rk) {
                const auto& u = hb[cb].h;
                const auto& v = hk[rk].h;
                const double s = (v[0] + v[1] + v[2]) % 2 ? -1.0 : 1.0;  // the ket's sign: d/dQ = -d/dP
                x[e + nb * (rk + mk * cb)] +=
                    pref * hb[cb].f * hk[rk].f * s * r(u[0] + v[0], u[1] + v[1], u[2] + v[2]);
              }
          }
  }
  std::vector<V3> gb(nb), gk(nb);
  for (int e = 0; e < nb; ++e)
    for (int w = 0; w < 3; ++w) {
      gb[e][w] = bra[e].b[w] - bra[e].a[w];
      gk[e][w] = ket[e].b[w] - ket[e].a[w];
    }
  // Bra side: x (nb, mk, mb) -> y (nb, mk, pb) -> x (nb, pb, mk).
  side(x, y, bra[0], nb, mk, gb);
  TRNSPS(y.data(), x.data(), mk, pb, nb);
  if (tk == 0) return std::vector<double>(x.begin(), x.begin() + nb * pb);
  side(x, y, ket[0], nb, pb, gk);
  return std::vector<double>(y.begin(), y.begin() + nb * pb * pk);
}

class PairLibint : public ::testing::Test {
 protected:
  void SetUp() override {
    set_standard_basis_constants();
    setup_integral_tables();
  }

  // Runs nb quartets and compares with libint2's raw shells: ours = libint2 x prod NORMC (component
  // ratios), and with libint2's normalised primitives ours x prod N(alpha, l) = libint2 x prod NORMC.
  void check(int tb, bool oneb, int tk, bool onek, int nprim, unsigned seed) {
    SCOPED_TRACE(::testing::Message() << "bra " << tb << (oneb ? " one" : " two") << " centre(s), ket " << tk
                                      << (onek ? " one" : " two") << ", primitives " << nprim);
    std::mt19937 rng(seed);
    const int nb = 2;
    std::vector<Pair> bra, ket;
    for (int e = 0; e < nb; ++e) {
      bra.push_back(random_pair(rng, tb, oneb, nprim));
      ket.push_back(random_pair(rng, tk, onek, nprim));
    }
    const std::vector<double> ours = pair_integrals(bra, ket);
    const int pb = NCARTPR(tb), pk = NCARTPR(tk);
    const int lmax = 4;
    oracle::EriEngine eri(nprim, lmax);
    for (int e = 0; e < nb; ++e) {
      const Pair &B = bra[e], &K = ket[e];
      const bool norm = nprim == 1;
      auto shell = [&](const V3& at, int l, const std::vector<double>& ex, const std::vector<double>& co) {
        return norm ? oracle::normalised_shell(at, l, ex, {1.0}) : oracle::raw_shell(at, l, ex, co);
      };
      const auto ref = eri.quartet(shell(B.a, B.la(), B.ea, B.ca), shell(B.b, B.lb(), B.eb, B.cb),
                                   shell(K.a, K.la(), K.ea, K.ca), shell(K.b, K.lb(), K.eb, K.cb));
      // Ratio ours / libint2 per quartet apart from the component ratios.
      double scale = 1.0;
      if (norm)
        scale = B.ca[0] * B.cb[0] * K.ca[0] * K.cb[0] /
                (oracle::prim_norm(B.ea[0], B.la()) * oracle::prim_norm(B.eb[0], B.lb()) *
                 oracle::prim_norm(K.ea[0], K.la()) * oracle::prim_norm(K.eb[0], K.lb()));
      const auto ca = lex_components(B.la()), cb = lex_components(B.lb());
      const auto cc = lex_components(K.la()), cd = lex_components(K.lb());
      double big = 0.0;
      for (double v : ref) big = std::max(big, std::fabs(v));
      double worst = 0.0;
      for (std::size_t a = 0; a < ca.size(); ++a)
        for (std::size_t b = 0; b < cb.size(); ++b)
          for (std::size_t c = 0; c < cc.size(); ++c)
            for (std::size_t d = 0; d < cd.size(); ++d) {
              const double nc = oracle::normc(ca[a][0], ca[a][1], ca[a][2]) * oracle::normc(cb[b][0], cb[b][1], cb[b][2]) *
                                oracle::normc(cc[c][0], cc[c][1], cc[c][2]) * oracle::normc(cd[d][0], cd[d][1], cd[d][2]);
              const double want = scale * nc * ref[((a * cb.size() + b) * cc.size() + c) * cd.size() + d];
              const std::size_t ib = a * cb.size() + b, ik = c * cd.size() + d;
              const double got = ours[e + nb * (ib + pb * ik)];
              worst = std::max(worst, std::fabs(got - want) / (scale * big));
            }
      EXPECT_LT(worst, 1e-12) << "quartet " << e;
      (void)pk;
    }
  }
};

// Every two-centre pair type on the bra side, each with a different ket type (every type 1..14 once) and
// with an s-s ket; primitive shells.
TEST_F(PairLibint, PrimitiveTwoCentrePairsOfEveryType) {
  for (int t = 1; t <= 14; ++t) {
    check(t, false, (7 * t) % 15, false, 1, 10 + t);
    check(t, false, 0, false, 1, 50 + t);
  }
}

TEST_F(PairLibint, ContractedTwoCentrePairsOfEveryType) {
  for (int t = 1; t <= 14; ++t) check(t, false, (4 * t) % 15 == 0 ? 3 : (4 * t) % 15, false, 2, 90 + t);
}

// One-centre and two-centre pairs through the dispatcher alike, on either side.
TEST_F(PairLibint, OneCentreAndTwoCentreSidesAlike) {
  for (int t = 2; t <= 14; ++t) {
    check(t, true, (7 * t) % 15 == 1 ? 2 : (7 * t) % 15, false, 1, 200 + t);
    check((11 * t) % 15 == 0 ? 5 : (11 * t) % 15, false, t, true, 2, 300 + t);
  }
}

}  // namespace
}  // namespace tarvex
