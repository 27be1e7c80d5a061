/*
 * Sums the R blocks of a batch over the bra primitive pairs, giving one group of ni*nk blocks per
 * bra term and ket level. RTOPQBC drives it: PREP first tabulates the powers of A, B and A+B, then
 * COEFS turns each term into a coefficient array C by way of ONEFAC to IVFAC, and CONTRA or VASTRO
 * does the sum. C is scratch, overwritten by each term that needs it and shared by that term's
 * levels. The power tables must therefore be filled before the first COEFS call and stay untouched
 * until the last.
 */
#include "integrals/kernels/pq_bra.h"

#include <cstddef>

#include "integrals/kernels/components.h"
#include "integrals/kernels/primsums.h"
#include "integrals/driver/tables.h"

// The item loops have run-time lengths: let the vectoriser take them with a remainder loop.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("vect-cost-model=dynamic")
#endif

namespace tarvex {

using kern::rblock;
using idx = std::ptrdiff_t;

namespace {

// Blocks 2..nblk of out (n items each): every block the one before times x, block 1 given.
inline void power_blocks(idx n, const double* x, std::int32_t nblk, double* out) {
  // Block j reads block j-1, so the blocks must be built in ascending order; nblk below 2 leaves
  // block 1 alone.
  for (std::int32_t j = 2; j <= nblk; ++j) {
    const double* __restrict prev = out + n * (j - 2);
    double* __restrict cur = out + n * (j - 1);
    for (idx i = 0; i < n; ++i) cur[i] = prev[i] * x[i];
  }
}

}  // namespace

void PREP(const std::int32_t& cnt, const std::int32_t* MX, const double* A, const double* B,
          double* AP, double* BP, double* SP) {
  if (cnt <= 0) return;
  const idx n = cnt;
  const std::int32_t mxb = MX[0], mxa = MX[1], mxk = MX[2];
  // The first power is never stored, since A itself serves for it: AP starts at the square. With
  // mxb = 3, AP gets A^2 and A^3 in two blocks; with mxb <= 1 it is not touched.
  if (mxb > 1) {
    for (idx i = 0; i < n; ++i) AP[i] = A[i] * A[i];
    power_blocks(n, A, mxb - 1, AP);
  }
  if (mxa > 1) {
    for (idx i = 0; i < n; ++i) BP[i] = B[i] * B[i];
    power_blocks(n, B, mxa - 1, BP);
  }
  // SP does start at the first power, as the sum A+B exists nowhere else. Passing SP as both x and
  // out works because block 1 is only read once it has been set.
  if (mxk > 0) {
    for (idx i = 0; i < n; ++i) SP[i] = A[i] + B[i];
    power_blocks(n, SP, mxk, SP);
  }
}

// Fills only the first of the nk ket slices of each primitive pair, hence the stride ni*nk in OUT
// against ni in F1. COEFS copies it to the others.
void ONEFAC(const std::int32_t& ni, const std::int32_t& M, const std::int32_t& nk, const double& s,
            const double* F1, double* OUT) {
  if (ni <= 0 || M <= 0) return;
  const idx n = ni, slice = static_cast<idx>(ni) * nk;
  for (idx q = 0; q < M; ++q) {
    const double* __restrict f1 = F1 + n * q;
    double* __restrict o = OUT + slice * q;
    for (idx i = 0; i < n; ++i) o[i] = s * f1[i];
  }
}

void TWOFAC(const std::int32_t& ni, const std::int32_t& M, const std::int32_t& nk, const double& s,
            const double* F1, const double* F2, double* OUT) {
  if (ni <= 0 || M <= 0) return;
  const idx n = ni, slice = static_cast<idx>(ni) * nk;
  for (idx q = 0; q < M; ++q) {
    const double* __restrict f1 = F1 + n * q;
    const double* __restrict f2 = F2 + n * q;
    double* __restrict o = OUT + slice * q;
    for (idx i = 0; i < n; ++i) o[i] = s * f1[i] * f2[i];
  }
}

void THRFAC(const std::int32_t& ni, const std::int32_t& M, const std::int32_t& nk, const double& s,
            const double* F1, const double* F2, const double* F3, double* OUT) {
  if (ni <= 0 || M <= 0) return;
  const idx n = ni, slice = static_cast<idx>(ni) * nk;
  for (idx q = 0; q < M; ++q) {
    const double* __restrict f1 = F1 + n * q;
    const double* __restrict f2 = F2 + n * q;
    const double* __restrict f3 = F3 + n * q;
    double* __restrict o = OUT + slice * q;
    for (idx i = 0; i < n; ++i) o[i] = s * f1[i] * f2[i] * f3[i];
  }
}

void IVFAC(const std::int32_t& ni, const std::int32_t& M, const std::int32_t& nk, const double& s,
           const double* F1, const double* F2, const double* F3, const double* F4, double* OUT) {
  if (ni <= 0 || M <= 0) return;
  const idx n = ni, slice = static_cast<idx>(ni) * nk;
  for (idx q = 0; q < M; ++q) {
    const double* __restrict f1 = F1 + n * q;
    const double* __restrict f2 = F2 + n * q;
    const double* __restrict f3 = F3 + n * q;
    const double* __restrict f4 = F4 + n * q;
    double* __restrict o = OUT + slice * q;
    for (idx i = 0; i < n; ++i) o[i] = s * f1[i] * f2[i] * f3[i] * f4[i];
  }
}

void COEFS(const std::int32_t& ni, const std::int32_t& M, const std::int32_t& nk,
           const std::int32_t* term, const std::int32_t& sum, const std::int32_t& FLAG,
           const double* X, const double* A, const double* B, const double* AP, const double* BP,
           const double* SP, double* C, const double& s) {
  if (ni <= 0 || M <= 0) return;
  const idx cnt = static_cast<idx>(ni) * M;
  const std::int32_t ib = term[1], ia = term[2], k = term[3];
  const double* f[4];
  int nf = 0;
  // FLAG is a 1-based column of X. The factors are collected in the fixed order X, A, B, A+B,
  // which is also the order of multiplication.
  if (FLAG > 0) f[nf++] = X + cnt * (FLAG - 1);
  // Offsets follow the tables of PREP: for (ib, ia, k) = (3, 1, 2) the factors are AP block 2
  // (A^3), B itself and SP block 2, so THRFAC runs with scale s * 2^6.
  if (ib > 0) f[nf++] = ib == 1 ? A : AP + cnt * (ib - 2);
  if (ia > 0) f[nf++] = ia == 1 ? B : BP + cnt * (ia - 2);
  if (k > 0) f[nf++] = SP + cnt * (k - 1);
  const double scale = sum >= 1 ? s * TWOPOW(sum) : s;
  switch (nf) {
    case 1: ONEFAC(ni, M, nk, scale, f[0], C); break;
    case 2: TWOFAC(ni, M, nk, scale, f[0], f[1], C); break;
    case 3: THRFAC(ni, M, nk, scale, f[0], f[1], f[2], C); break;
    case 4: IVFAC(ni, M, nk, scale, f[0], f[1], f[2], f[3], C); break;
    // With no factor C is not written at all, so callers must skip COEFS when sum and FLAG are
    // both 0.
    default: break;
  }
  // The same coefficient for every ket primitive pair.
  const idx n = ni, slice = static_cast<idx>(ni) * nk;
  // CONTRA treats each (item, ket pair) as an item of its own, so it needs the coefficient in all
  // nk slices.
  for (idx q = 0; q < M; ++q) {
    const double* __restrict first = C + slice * q;
    for (idx j = 1; j < nk; ++j) {
      double* __restrict cj = C + slice * q + n * j;
      for (idx i = 0; i < n; ++i) cj[i] = first[i];
    }
  }
}

void RTOPQBC(const std::int32_t& ni, const std::int32_t& M, const std::int32_t& nk,
             const std::int32_t* terms, const std::int32_t& nterm, const std::int32_t* mx,
             const std::int32_t* levels, const std::int32_t& nlev, const double* A,
             const double* B, const double* F0, const double* R, double* OUT, const double* X,
             double* AP, double* BP, double* SP, double* C, const std::int32_t& FLAG) {
  const std::int32_t N = ni * nk;
  if (ni <= 0 || nk <= 0 || M <= 0) return;
  const std::int32_t cnt = M * ni;
  PREP(cnt, mx, A, B, AP, BP, SP);
  const idx blen = static_cast<idx>(N) * M;  // block length of F0 and R
  // Running count of component blocks written to OUT. It gives terms outermost and levels within
  // them, the order in which RTOPQKC steps through the groups.
  idx b = 0;
  const double s = 1.0;
  for (std::int32_t it = 0; it < nterm; ++it) {
    const std::int32_t* term = terms + 4 * it;
    const std::int32_t t = term[0];
    const std::int32_t sum = term[1] + term[2] + term[3];
    // A term without powers or extra factor has coefficient s for every primitive pair, so VASTRO
    // sums without C.
    const bool plain = sum == 0 && FLAG == 0;
    if (!plain) COEFS(ni, M, nk, term, sum, FLAG, X, A, B, AP, BP, SP, C, s);
    for (std::int32_t il = 0; il < nlev; ++il) {
      const std::int32_t J = t + levels[il];
      const std::int32_t ncomp = kern::ncart(J);
      // R begins at level 1; level 0 lives in F0.
      const double* in = J == 0 ? F0 : R + blen * rblock(J);
      double* out = OUT + static_cast<idx>(N) * b;
      if (plain)
        VASTRO(N, M, ncomp, in, out, s);
      else
        CONTRA(N, M, ncomp, C, in, out);
      // For example t = 1 with levels 0 and 1 writes levels 1 and 2, so b advances by 3 and then
      // 6.
      b += ncomp;
    }
  }
}

}  // namespace tarvex
