// Shared set-up of the kernel tests: the Boys table and pi, random batches, an independent
// Boys function and the closed-form Hermite integrals.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "numlib/boys_table.h"
#include "state/blocks.h"

namespace tarvex::testing {

// The Boys table and pi, as the package has them when integrals are formed.
inline void load_boys_table() {
  static bool done = false;
  if (done) return;
  DFCONST.pi = 3.14159265358979323846;
  FNU(BOYSTAB.data(), kBoysGrid, kBoysOrders);
  done = true;
}

inline std::vector<double> uniform(std::mt19937_64& rng, std::size_t n, double lo, double hi) {
  std::uniform_real_distribution<double> d(lo, hi);
  std::vector<double> v(n);
  for (auto& x : v) x = d(rng);
  return v;
}

// F_m(T) by its series e^-T sum_k (2T)^k / ((2m+1)(2m+3)..(2m+2k+1)): positive terms only.
inline long double boys_series(int m, long double T) {
  long double term = 1.0L / (2 * m + 1), sum = term;
  for (int k = 1; k < 2000; ++k) {
    term *= 2.0L * T / (2 * m + 2 * k + 1);
    sum += term;
    if (term < sum * 1e-21L) break;
  }
  return std::exp(-T) * sum;
}

inline long double ldfact(int n) {
  long double r = 1;
  for (int k = 2; k <= n; ++k) r *= k;
  return r;
}

// R_tuv (with X = P - Q) from the column values f_N = F block N by the closed form
//   R_tuv = sum_{i,j,k} c(t,i) c(u,j) c(v,k) (2X)^(t-2i) (2Y)^(u-2j) (2Z)^(v-2k) (-1/2)^N f_N,
//   c(t, i) = t!/(i!(t-2i)!), N = t+u+v-i-j-k,
// the derivatives of g(X^2+Y^2+Z^2) written out. mag gets the sum of the terms' sizes.
inline long double hermite_closed(int t, int u, int v, long double X, long double Y, long double Z,
                                  const std::vector<long double>& f, long double& mag) {
  auto c = [](int n, int i) { return ldfact(n) / (ldfact(i) * ldfact(n - 2 * i)); };
  long double sum = 0;
  mag = 0;
  for (int i = 0; 2 * i <= t; ++i)
    for (int j = 0; 2 * j <= u; ++j)
      for (int k = 0; 2 * k <= v; ++k) {
        const int N = t + u + v - i - j - k;
        const long double term = c(t, i) * c(u, j) * c(v, k) * std::pow(2 * X, t - 2 * i) *
                                 std::pow(2 * Y, u - 2 * j) * std::pow(2 * Z, v - 2 * k) *
                                 std::pow(-0.5L, N) * f[N];
        sum += term;
        mag += std::fabs(term);
      }
  return sum;
}

inline int ncart(int L) { return (L + 1) * (L + 2) / 2; }
inline int loffset(int L) { return L * (L + 1) * (L + 2) / 6; }
inline int cpos(int /*a*/, int b, int c) { return (b + c) * (b + c + 1) / 2 + c; }

}  // namespace tarvex::testing

namespace tarvex::testing {

// A term list (t, ib, ia, k) quadruples, its MX triple and a level list.
struct TermList {
  std::vector<std::int32_t> q;  // 4 per term
  std::int32_t mx[3] = {0, 0, 0};
  int size() const { return static_cast<int>(q.size() / 4); }
  const std::int32_t* term(int i) const { return q.data() + 4 * i; }
  void add(int t, int ib, int ia, int k) {
    q.insert(q.end(), {t, ib, ia, k});
    mx[0] = std::max(mx[0], ib);
    mx[1] = std::max(mx[1], ia);
    mx[2] = std::max(mx[2], k);
  }
  // Hermite blocks of the list.
  int nblk() const {
    int s = 0;
    for (int i = 0; i < size(); ++i) s += ncart(q[4 * i]);
    return s;
  }
};

// One centre, degree L: (L - 2s, 0, 0, s).
inline TermList one_centre_terms(int L) {
  TermList tl;
  for (int s = 0; 2 * s <= L; ++s) tl.add(L - 2 * s, 0, 0, s);
  return tl;
}
// Two centres (la, lb): every (t, ib, ia, k), ia <= la, ib <= lb, t = la+lb-ia-ib-2k >= 0.
inline TermList two_centre_terms(int la, int lb) {
  TermList tl;
  for (int ia = 0; ia <= la; ++ia)
    for (int ib = 0; ib <= lb; ++ib)
      for (int k = 0; la + lb - ia - ib - 2 * k >= 0; ++k) tl.add(la + lb - ia - ib - 2 * k, ib, ia, k);
  return tl;
}
inline std::vector<std::int32_t> levels_of(const TermList& tl) {
  std::vector<std::int32_t> lv;
  for (int i = 0; i < tl.size(); ++i) lv.push_back(tl.q[4 * i]);
  std::sort(lv.begin(), lv.end());
  lv.erase(std::unique(lv.begin(), lv.end()), lv.end());
  return lv;
}

// 2^(ib+ia+k) A^ib B^ia (A+B)^k
inline double term_coef(const std::int32_t* term, double A, double B) {
  return std::ldexp(1.0, term[1] + term[2] + term[3]) * std::pow(A, term[1]) * std::pow(B, term[2]) *
         std::pow(A + B, term[3]);
}

}  // namespace tarvex::testing
