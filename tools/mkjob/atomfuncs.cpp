/*
 * Turns the Cartesian shells of each atom into orthonormal functions of a single angular type.
 * build_atomic_functions reads the powers of a shell's components through function_shape, writes
 * each harmonic as a polynomial with solid_harmonic and times_r2, and maps its monomials back onto
 * the shell's components as a coefficient vector. The vectors of equal type are then
 * orthonormalised in the atom's block of S. The tables ATFUNCS, ANGTAB, JOBDIMS and MOLDIMS must
 * be filled beforehand; GUESSDIM and W are written only after the last atom has passed.
 */
#include "mkjob/atomfuncs.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <map>
#include <utility>

#include "state/blocks.h"

namespace tarvex::mkjob {

namespace {

using Powers = std::array<int, 3>;
using Poly = std::map<Powers, double>;  // coefficients of x^a y^b z^c

// Level code and powers of basis function f (from its type code).
void function_shape(int f, int& code, int pw[3]) {
  // The level is the last one whose offset lies below the type: with offsets 0, 1, 4, type 3 gives
  // code 2 and component 2. The ipow table holds each power plus one, hence the subtraction.
  const int t = ATFUNCS.ibftyp(f);
  code = 1;
  while (ANGTAB.LOFFSET(code + 1) < t) ++code;
  const int c = t - ANGTAB.LOFFSET(code);
  for (int m = 0; m < 3; ++m) pw[m] = ANGTAB.ipow(c, code, m + 1) - 1;
}

// Multiplying before dividing keeps each intermediate a whole number: binom(4, 2) runs 1, 3, 6. A
// k outside 0..n gives 0.
double binom(int n, int k) {
  if (k < 0 || k > n) return 0.0;
  double r = 1.0;
  for (int i = 1; i <= k; ++i) r = r * (n - k + i) / i;
  return r;
}

// Real solid harmonic r^l Y_lm as a polynomial (unnormalised): cosine type for m >= 0, sine
// type for m < 0.
Poly solid_harmonic(int l, int m) {
  Poly p;
  // Stepping k by 2 from k0 picks the even powers of y for the cosine type and the odd ones for
  // the sine type. For l = 2, m = 0 the loops give z^2 - x^2/2 - y^2/2; the exponents of each term
  // add up to l.
  const int am = std::abs(m), k0 = m < 0 ? 1 : 0;
  for (int t = 0; t <= (l - am) / 2; ++t)
    for (int u = 0; u <= t; ++u)
      for (int k = k0; k <= am; k += 2) {
        const double sign = ((t + (k - k0) / 2) % 2) ? -1.0 : 1.0;
        const double c = sign * std::pow(0.25, t) * binom(l, t) * binom(l - t, am + t) * binom(t, u) * binom(am, k);
        p[{2 * t + am - 2 * u - k, 2 * u + k, l - 2 * t - am}] += c;
      }
  return p;
}

// p times (x^2 + y^2 + z^2)^k.
Poly times_r2(Poly p, int k) {
  // Each pass raises the degree by 2, and k = 0 returns p as it came. Terms can cancel and stay in
  // the map with coefficient 0, as x^2 y^2 does in (x^2 - y^2) r^2.
  for (int s = 0; s < k; ++s) {
    Poly q;
    for (const auto& [e, c] : p)
      for (int d = 0; d < 3; ++d) {
        Powers f = e;
        f[d] += 2;
        q[f] += c;
      }
    p = std::move(q);
  }
  return p;
}

}  // namespace

int angular_type(int l, int m) {
  if (l == 0) return 1;
  if (l == 1) return m == 1 ? 2 : (m == -1 ? 3 : 4);
  return l * l + 1 + (l - m);
}

bool build_atomic_functions(const std::vector<double>& S, std::vector<double>& W) {
  const int n = JOBDIMS.nfb;
  constexpr int kTypes = (kMaxTypedL + 1) * (kMaxTypedL + 1);
  std::vector<double> out(static_cast<std::size_t>(n) * n, 0.0);
  // Both arrays count from 1, like the records they are copied to, so entry 0 is unused.
  std::vector<int> natxa(MOLDIMS.natom + 1, 0), ltypxa(n + 1, 0);
  for (int a = 1; a <= MOLDIMS.natom; ++a) {
    const int nb = ATFUNCS.nbfa(a), off = ATFUNCS.ibfa(a);
    std::vector<std::pair<int, std::vector<double>>> raw;  // (type, vector over the atom)
    // Each turn takes one whole shell, so the components of a shell must stand next to each other.
    for (int i = 0; i < nb;) {
      int code, pw[3];
      function_shape(off + i + 1, code, pw);
      const int l = code - 1, ncart = ANGTAB.NCARTL(code);
      if (l > kMaxTypedL) return false;
      std::map<Powers, int> where;  // component powers -> position in the atom
      for (int k = 0; k < ncart; ++k) {
        int c2, p[3];
        function_shape(off + i + k + 1, c2, p);
        where[{p[0], p[1], p[2]}] = i + k;
      }
      // Harmonics of l, l-2, ...; each component order as the types run (m = +l'.. -l', p: x, y, z).
      for (int lh = l; lh >= 0; lh -= 2) {
        const int ms[3] = {1, -1, 0};
        for (int j = 0; j < 2 * lh + 1; ++j) {
          const int m = lh == 1 ? ms[j] : lh - j;
          std::vector<double> v(nb, 0.0);
          double big = 0.0;
          for (const auto& [e, c] : times_r2(solid_harmonic(lh, m), (l - lh) / 2)) {
            if (c == 0.0) continue;
            // The lookup throws if the shell lacks a monomial of degree l, so its components must
            // cover them all.
            const int at = where.at(e);
            // Over functions of unit norm: the power's coefficient over its normalisation.
            const int comp = ATFUNCS.ibftyp(off + at + 1) - ANGTAB.LOFFSET(code);
            v[at] = c / ANGTAB.cnrm(comp, code);
            big = std::max(big, std::fabs(v[at]));
          }
          // This scale does not survive: the vector is normalised in the overlap further down.
          for (double& x : v) x /= big;
          raw.push_back({angular_type(lh, m), std::move(v)});
        }
      }
      // The harmonics of a shell are as many as its Cartesian components (f: 7 + 3 = 10), so the
      // atom's columns fill its block exactly.
      i += ncart;
    }
    auto dot = [&](const std::vector<double>& u, const std::vector<double>& v) {
      double s = 0;
      for (int i = 0; i < nb; ++i)
        for (int j = 0; j < nb; ++j) s += u[i] * S[(off + i) + static_cast<std::size_t>(n) * (off + j)] * v[j];
      return s;
    };
    int col = 0;
    // Columns come out sorted by type and, within a type, in shell order. The list done starts
    // afresh for each type, so functions of different types are not orthogonalised against each
    // other.
    for (int t = 1; t <= kTypes; ++t) {
      std::vector<std::vector<double>> done;
      for (auto& [ty, v] : raw) {
        if (ty != t) continue;
        // The second pass removes the overlap that rounding leaves after the first.
        for (int pass = 0; pass < 2; ++pass)
          for (const auto& u : done) {
            const double s = dot(u, v);
            for (int i = 0; i < nb; ++i) v[i] -= s * u[i];
          }
        const double nv = std::sqrt(dot(v, v));
        for (double& x : v) x /= nv;
        done.push_back(v);
        ++col;
        for (int i = 0; i < nb; ++i) out[(off + i) + static_cast<std::size_t>(n) * (off + col - 1)] = v[i];
        ltypxa[off + col] = t;
      }
    }
    natxa[a] = col;
  }
  for (int a = 1; a <= MOLDIMS.natom; ++a) GUESSDIM.natxa(a) = natxa[a];
  for (int i = 1; i <= n; ++i) GUESSDIM.ltypxa(i) = ltypxa[i];
  W = std::move(out);
  return true;
}

}  // namespace tarvex::mkjob
