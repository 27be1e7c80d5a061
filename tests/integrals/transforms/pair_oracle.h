// Independent Hermite-to-Cartesian expansion of a Gaussian pair for the tests of the pair transforms:
// McMurchie-Davidson E coefficients by their recursion, and the Hermite input blocks of a pair's term
// list built from per-item Hermite values and exponents.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "integrals/driver/tables.h"

namespace tarvex::testing {

// Components of degree l in lexicographic order.
inline std::vector<std::array<int, 3>> lex_components(int l) {
  std::vector<std::array<int, 3>> c;
  for (int x = l; x >= 0; --x)
    for (int y = l - x; y >= 0; --y) c.push_back({x, y, l - x - y});
  return c;
}

inline int lex_pos(int a, int b, int c) {
  const int d = a + b + c;
  return (d - a) * (d - a + 1) / 2 + c;
}

// E(a, b, t) of one direction: x_A^a x_B^b = sum_t E(a, b, t) Lambda_t.
struct Ecoef {
  double e[5][5][10] = {};
  Ecoef(double xpa, double xpb, double inv2p) {
    e[0][0][0] = 1.0;
    for (int a = 0; a <= 4; ++a)
      for (int b = 0; b <= 4; ++b) {
        if (a == 0 && b == 0) continue;
        const bool raise_a = a > 0;
        const int a0 = raise_a ? a - 1 : a, b0 = raise_a ? b : b - 1;
        const double x = raise_a ? xpa : xpb;
        for (int t = 0; t <= a + b; ++t) {
          double v = x * e[a0][b0][t];
          if (t >= 1) v += inv2p * e[a0][b0][t - 1];
          if (t + 1 <= a0 + b0) v += (t + 1) * e[a0][b0][t + 1];
          e[a][b][t] = v;
        }
      }
  }
};

// One item of a two-centre pair: exponents, pair vector G = B - A and Hermite values Lambda(h).
struct PairItem {
  double alpha, beta, g[3];
  std::vector<double> lambda;  // by degree, then lexicographic position (all degrees <= la + lb)
  static int hindex(int hx, int hy, int hz) {
    const int d = hx + hy + hz;
    return d * (d + 1) * (d + 2) / 6 + lex_pos(hx, hy, hz);
  }
  double lam(int hx, int hy, int hz) const { return lambda[hindex(hx, hy, hz)]; }
};

inline PairItem random_item(std::mt19937& rng, int lmax) {
  std::uniform_real_distribution<double> ex(0.15, 4.0), gv(-1.5, 1.5), lv(-1.0, 1.0);
  PairItem it;
  it.alpha = ex(rng);
  it.beta = ex(rng);
  for (double& x : it.g) x = gv(rng);
  it.lambda.resize((lmax + 1) * (lmax + 2) * (lmax + 3) / 6);
  for (double& v : it.lambda) v = lv(rng);
  return it;
}

// Cartesian components (ca, cb) of the pair, unnormalised, with the sum of the magnitudes of their terms.
inline void expand_pair(const PairItem& it, int la, int lb, std::vector<double>& val, std::vector<double>& mag) {
  const double p = it.alpha + it.beta, inv2p = 0.5 / p;
  const Ecoef ex(it.beta / p * it.g[0], -it.alpha / p * it.g[0], inv2p);
  const Ecoef ey(it.beta / p * it.g[1], -it.alpha / p * it.g[1], inv2p);
  const Ecoef ez(it.beta / p * it.g[2], -it.alpha / p * it.g[2], inv2p);
  val.clear();
  mag.clear();
  for (const auto& a : lex_components(la))
    for (const auto& b : lex_components(lb)) {
      double s = 0.0, m = 0.0;
      for (int tx = 0; tx <= a[0] + b[0]; ++tx)
        for (int ty = 0; ty <= a[1] + b[1]; ++ty)
          for (int tz = 0; tz <= a[2] + b[2]; ++tz) {
            const double v = ex.e[a[0]][b[0]][tx] * ey.e[a[1]][b[1]][ty] * ez.e[a[2]][b[2]][tz] * it.lam(tx, ty, tz);
            s += v;
            m += std::fabs(v);
          }
      val.push_back(s);
      mag.push_back(m);
    }
}

// Two-centre Hermite blocks of pair type t for one item: block of term (lev, ib, ia, k), component h holds
// Lambda(h) (beta/p)^ia (alpha/p)^ib (1/(2p))^(lev + k).
inline std::vector<double> two_centre_blocks(const PairItem& it, int type) {
  std::vector<double> blk;
  const double p = it.alpha + it.beta;
  for (int q = IFTERM(type, 2); q < IFTERM(type, 2) + NTERM(type, 2); ++q) {
    const int lev = TERMQ(1, q), ib = TERMQ(2, q), ia = TERMQ(3, q), k = TERMQ(4, q);
    const double f = std::pow(it.beta / p, ia) * std::pow(it.alpha / p, ib) * std::pow(0.5 / p, lev + k);
    for (const auto& h : lex_components(lev)) blk.push_back(f * it.lam(h[0], h[1], h[2]));
  }
  return blk;
}

// One-centre blocks of degree L: term (L - 2s, 0, 0, s), component h holds Lambda(h) (1/(2p))^(L - s).
inline std::vector<double> one_centre_blocks(const PairItem& it, int L) {
  std::vector<double> blk;
  const double p = it.alpha + it.beta;
  for (int s = 0; 2 * s <= L; ++s)
    for (const auto& h : lex_components(L - 2 * s)) blk.push_back(std::pow(0.5 / p, L - s) * it.lam(h[0], h[1], h[2]));
  return blk;
}

// NORMC(i, l) NORMC(j, lb) of pair component k = i NCARTL(lb) + j (0-based).
inline double pair_norm(int la, int lb, int k) {
  const int nb = (lb + 1) * (lb + 2) / 2;
  return NORMC(k / nb + 1, la) * NORMC(k % nb + 1, lb);
}

constexpr int kPairLa[15] = {0, 1, 1, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 4};
constexpr int kPairLb[15] = {0, 0, 1, 0, 1, 2, 0, 1, 2, 3, 0, 1, 2, 3, 4};

}  // namespace tarvex::testing
