/*
 * Evaluates Hermite R integrals for n items at once from zero-m values, by a recursion that steps
 * the order m down while the degree grows. CALCR drives the general case with a vector V per item,
 * using CALCR1, CALCR2 and CALCRN for degrees 1, 2 and higher. CALCR1C and its helpers are the
 * same recursion with V = 0, where the terms multiplied by V drop out, and CALC0M1C supplies
 * zero-m values from one table entry per order. R is updated in place and holds levels from 1 up,
 * so the order of the level updates matters.
 */
#include "integrals/kernels/hermite_r.h"

#include <cmath>
#include <cstddef>

#include "integrals/kernels/components.h"
#include "numlib/boys_table.h"
#include "state/blocks.h"

// The item loops have run-time lengths: let the vectoriser take them with a remainder loop.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("vect-cost-model=dynamic")
#endif

namespace tarvex {

using kern::blk;
using kern::cpos;
using kern::rblock;

namespace {

using idx = std::ptrdiff_t;

// out = v * a
inline void vtimes(idx n, double* __restrict out, const double* __restrict v,
                   const double* __restrict a) {
  for (idx i = 0; i < n; ++i) out[i] = v[i] * a[i];
}
// out = v * a - b
inline void vtimes_minus(idx n, double* __restrict out, const double* __restrict v,
                         const double* __restrict a, const double* __restrict b) {
  for (idx i = 0; i < n; ++i) out[i] = v[i] * a[i] - b[i];
}
// out = v * a - f * b
inline void vtimes_minus_f(idx n, double* __restrict out, const double* __restrict v,
                           const double* __restrict a, double f, const double* __restrict b) {
  // The restrict qualifiers demand that out overlaps no input. The recursion respects this by
  // writing level j while reading only levels j - 1 and j - 2.
  for (idx i = 0; i < n; ++i) out[i] = v[i] * a[i] - f * b[i];
}
inline void zero(idx n, double* __restrict out) {
  for (idx i = 0; i < n; ++i) out[i] = 0.0;
}
// out = -g
inline void negate(idx n, double* __restrict out, const double* __restrict g) {
  for (idx i = 0; i < n; ++i) out[i] = -g[i];
}
// out = -f * b
inline void minus_f(idx n, double* __restrict out, double f, const double* __restrict b) {
  for (idx i = 0; i < n; ++i) out[i] = -f * b[i];
}

// The direction lowered for component (t, u, v): x if t >= 1, else y if u >= 1, else z;
// e_d its exponent and the positions of e - 1_d and e - 2_d in their levels.
struct Lowering {
  int d;
  std::int32_t ed, p1, p2;
};
// Needs a degree of at least 1. For (0, 2, 1) it lowers y with ed = 2, p1 = 4 (yz) and p2 = 2 (z).
// When the exponent is 1, p2 is -1 and must not be used as an offset; callers test ed == 1 first.
inline Lowering lowering(std::int32_t t, std::int32_t u, std::int32_t v) {
  if (t >= 1) return {0, t, cpos(t - 1, u, v), t >= 2 ? cpos(t - 2, u, v) : -1};
  if (u >= 1) return {1, u, cpos(t, u - 1, v), u >= 2 ? cpos(t, u - 2, v) : -1};
  return {2, v, cpos(t, u, v - 1), v >= 2 ? cpos(t, u, v - 2) : -1};
}

}  // namespace

// Column m becomes sqrt(2/pi) C sqrt(A) A^m times the table entry of order m. mcount must be at
// least 1, because the last column is scaled unconditionally after the loop.
void CALC0M1C(const double* C, const double* A, double* OUT, const std::int32_t& n,
              const std::int32_t& mcount) {
  if (n <= 0) return;
  const idx nn = n;
  const double c0 = std::sqrt(2.0 / DFCONST.pi);
  double* o0 = OUT;
  for (idx i = 0; i < nn; ++i) o0[i] = (c0 * C[i]) * std::sqrt(A[i]);
  for (std::int32_t m = 0; m + 1 < mcount; ++m) {
    double* __restrict om = OUT + blk(m, nn);
    double* __restrict om1 = OUT + blk(m + 1, nn);
    const double f = BOYSTAB(kBoysGrid, m);
    for (idx i = 0; i < nn; ++i) {
      // The next column has to be taken from this one before the table factor is applied,
      // otherwise the factors of lower orders would pile up in the higher ones.
      om1[i] = om[i] * A[i];
      om[i] = om[i] * f;
    }
  }
  const double f = BOYSTAB(kBoysGrid, mcount - 1);
  double* __restrict ol = OUT + blk(mcount - 1, nn);
  for (idx i = 0; i < nn; ++i) ol[i] = ol[i] * f;
}

void CALCR11C(const std::int32_t& n, double* R) {
  if (n <= 0) return;
  zero(3 * static_cast<idx>(n), R);
}

// With V = 0 only xx, yy and zz (blocks 0, 3, 5) survive, each equal to -Fm.
void CALCR21C(const std::int32_t& n, double* OUT2, const double* Fm) {
  if (n <= 0) return;
  const idx nn = n;
  negate(nn, OUT2 + blk(0, nn), Fm);
  zero(nn, OUT2 + blk(1, nn));
  zero(nn, OUT2 + blk(2, nn));
  negate(nn, OUT2 + blk(3, nn), Fm);
  zero(nn, OUT2 + blk(4, nn));
  negate(nn, OUT2 + blk(5, nn), Fm);
}

void CALCRN1C(const std::int32_t& n, const std::int32_t& j, double* OUTj, const double* INj2) {
  if (n <= 0) return;
  const idx nn = n;
  for (std::int32_t t = j; t >= 0; --t)
    for (std::int32_t u = j - t; u >= 0; --u) {
      const std::int32_t v = j - t - u;
      const Lowering lw = lowering(t, u, v);
      double* out = OUTj + blk(cpos(t, u, v), nn);
      // The lowered exponent is 1, so the only remaining term would carry V and the component
      // vanishes. Otherwise (4, 0, 0) becomes -3 times (2, 0, 0) of the previous step.
      if (lw.ed == 1)
        zero(nn, out);
      else
        minus_f(nn, out, static_cast<double>(lw.ed - 1), INj2 + blk(lw.p2, nn));
    }
}

void CALCR1C(const std::int32_t& n, const std::int32_t& L, double* R, const double* F) {
  if (L == 0 || n <= 0) return;
  const idx nn = n;
  CALCR11C(n, R);
  // Same update order as in CALCR: level 4 must read level 2 before CALCR21C overwrites it with
  // the value of the new order.
  for (std::int32_t m = L - 1; m >= 1; --m) {
    for (std::int32_t j = L - m + 1; j >= 3; --j) {
      const std::int32_t jm2 = j - 2;
      CALCRN1C(n, j, R + blk(rblock(j), nn), R + blk(rblock(jm2), nn));
    }
    CALCR21C(n, R + blk(rblock(2), nn), F + blk(m, nn));
    CALCR11C(n, R);
  }
}

void CALCR1(const std::int32_t& n, double* R1, const double* V, const double* Fm) {
  if (n <= 0) return;
  const idx nn = n;
  for (int d = 0; d < 3; ++d) vtimes(nn, R1 + blk(d, nn), V + blk(d, nn), Fm);
}

void CALCR2(const std::int32_t& n, double* R2, const double* V, const double* R1,
            const double* Fm) {
  if (n <= 0) return;
  const idx nn = n;
  const double* vx = V;
  const double* vy = V + nn;
  const double* vz = V + 2 * nn;
  const double* rx = R1;
  const double* ry = R1 + nn;
  const double* rz = R1 + 2 * nn;
  // The blocks run xx, xy, xz, yy, yz, zz. Only the squares lower an exponent of 2 and so subtract
  // Fm. R1 must still be the vector of the next higher order here.
  vtimes_minus(nn, R2 + blk(0, nn), vx, rx, Fm);
  vtimes(nn, R2 + blk(1, nn), vy, rx);
  vtimes(nn, R2 + blk(2, nn), vz, rx);
  vtimes_minus(nn, R2 + blk(3, nn), vy, ry, Fm);
  vtimes(nn, R2 + blk(4, nn), vz, ry);
  vtimes_minus(nn, R2 + blk(5, nn), vz, rz, Fm);
}

void CALCRN(const std::int32_t& n, const std::int32_t& j, double* OUTj, const double* V,
            const double* INj1, const double* INj2) {
  if (n <= 0) return;
  const idx nn = n;
  for (std::int32_t t = j; t >= 0; --t)
    for (std::int32_t u = j - t; u >= 0; --u) {
      const std::int32_t v = j - t - u;
      const Lowering lw = lowering(t, u, v);
      double* out = OUTj + blk(cpos(t, u, v), nn);
      const double* vd = V + blk(lw.d, nn);
      const double* r1 = INj1 + blk(lw.p1, nn);
      if (lw.ed == 1)
        vtimes(nn, out, vd, r1);
      else
        vtimes_minus_f(nn, out, vd, r1, static_cast<double>(lw.ed - 1), INj2 + blk(lw.p2, nn));
    }
}

void CALCR(const std::int32_t& n, const std::int32_t& L, double* R, const double* V,
           const double* F) {
  if (L == 0 || n <= 0) return;
  const idx nn = n;
  // The start uses the highest order, column L. Column 0 of F is never read, since R holds no
  // level 0.
  CALCR1(n, R, V, F + blk(L, nn));
  for (std::int32_t m = L - 1; m >= 1; --m) {
    // Levels are updated from the top down because each one reads the two below it as the previous
    // step left them. For L = 3, the step m = 2 forms R2 from F3 and F2, and m = 1 then forms R3
    // from those R2 and R1 before both are replaced.
    for (std::int32_t j = L - m + 1; j >= 3; --j) {
      const std::int32_t jm2 = j - 2;
      CALCRN(n, j, R + blk(rblock(j), nn), V, R + blk(rblock(j - 1), nn),
             jm2 >= 1 ? R + blk(rblock(jm2), nn) : nullptr);
    }
    // R2 before R1: CALCR2 needs the R1 built from column m + 1, which the next call overwrites
    // with column m.
    CALCR2(n, R + blk(rblock(2), nn), V, R, F + blk(m, nn));
    CALCR1(n, R, V, F + blk(m, nn));
  }
}

}  // namespace tarvex
