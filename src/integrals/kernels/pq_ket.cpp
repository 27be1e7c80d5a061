#include "integrals/kernels/pq_ket.h"

#include <cstddef>

#include "integrals/kernels/components.h"
#include "integrals/kernels/pq_bra.h"
#include "integrals/kernels/primsums.h"

// The item loops have run-time lengths: let the vectoriser take them with a remainder loop.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("vect-cost-model=dynamic")
#endif

namespace tarvex {

using idx = std::ptrdiff_t;
using kern::ncart;

void RTOPQKC(const std::int32_t& ni, const std::int32_t& mk, const std::int32_t* braterms,
             const std::int32_t& nbra, const std::int32_t* levels, const std::int32_t& nlev,
             const std::int32_t* ketterms, const std::int32_t& nket, const std::int32_t* mx,
             const double* A, const double* B, const double* IN, double* WORK, double* OUT,
             const std::int32_t& /*nbrablk*/, const std::int32_t& X, const double* XF, double* AP,
             double* BP, double* SP, double* C, const std::int32_t& FLAG, PqOutputFn output) {
  if (ni <= 0 || mk <= 0) return;
  const std::int32_t cnt = mk * ni;
  PREP(cnt, mx, A, B, AP, BP, SP);
  const idx gblen = static_cast<idx>(ni) * mk;  // block length of IN
  const std::int32_t one = 1;
  idx r0 = 0;
  for (std::int32_t ik = 0; ik < nket; ++ik) {
    const std::int32_t* kt = ketterms + 4 * ik;
    const std::int32_t tau = kt[0];
    const double s = tau % 2 != 0 ? -1.0 : 1.0;
    const std::int32_t sum = kt[1] + kt[2] + kt[3];
    const bool plain = sum == 0 && FLAG == 0;
    // The coefficient is the same for every bra term.
    if (!plain) COEFS(ni, mk, one, kt, sum, FLAG, XF, A, B, AP, BP, SP, C, s);
    idx c0 = 0;
    idx g = 0;  // runs on through the groups of all bra terms
    for (std::int32_t ib = 0; ib < nbra; ++ib) {
      const std::int32_t* bt = braterms + 4 * ib;
      const std::int32_t t = bt[0];
      // The group of this bra term at ket level tau; held in locals so nothing carries over.
      idx g0 = -1;
      for (std::int32_t il = 0; il < nlev; ++il) {
        if (levels[il] == tau) g0 = g;
        g += ncart(t + levels[il]);
      }
      const std::int32_t ncomp = ncart(t + tau);
      const double* group = IN + gblen * g0;
      if (g0 < 0)  // a level missing from the list contributes nothing
        for (idx e = 0; e < static_cast<idx>(ni) * ncomp; ++e) WORK[e] = 0.0;
      else if (plain)
        VASTRO(ni, mk, ncomp, group, WORK, s);
      else
        CONTRA(ni, mk, ncomp, C, group, WORK);
      output(ni, bt, kt, X, WORK, OUT + static_cast<idx>(ni) * (r0 + X * c0));
      c0 += ncart(t);
    }
    r0 += ncart(tau);
  }
}

namespace {

template <bool Add>
inline void run(idx len, const double* __restrict from, double* __restrict to) {
  if constexpr (Add) {
    for (idx e = 0; e < len; ++e) to[e] = to[e] + from[e];
  } else {
    for (idx e = 0; e < len; ++e) to[e] = from[e];
  }
}

// Runs of whole blocks: a ket group a_k against one bra component is a run of consecutive
// WORK blocks and of consecutive OUT rows.
template <bool Add>
void spread(std::int32_t ni, const std::int32_t* braterm, const std::int32_t* ketterm,
            std::int32_t X, const double* WORK, double* OUT) {
  if (ni <= 0) return;
  const idx n = ni;
  const std::int32_t t = braterm[0], tau = ketterm[0];
  // Bra component (t, 0, 0) against every ket component.
  run<Add>(n * ncart(tau), WORK, OUT);
  // Every other bra component against the ket component (tau, 0, 0).
  for (std::int32_t c = 1; c < ncart(t); ++c)
    run<Add>(n, WORK + n * c, OUT + n * (static_cast<idx>(X) * c));
  for (std::int32_t ak = 1; ak <= tau; ++ak) {
    const idx row = ak * (ak + 1) / 2;
    for (std::int32_t ab = 1; ab <= t; ++ab) {
      const idx w0 = (ab + ak) * (ab + ak + 1) / 2;
      const idx col0 = ab * (ab + 1) / 2;
      for (std::int32_t l = 0; l <= ab; ++l)
        run<Add>(n * (ak + 1), WORK + n * (w0 + l), OUT + n * (row + X * (col0 + l)));
    }
  }
}

}  // namespace

void SMEAR(const std::int32_t& ni, const std::int32_t* braterm, const std::int32_t* ketterm,
           const std::int32_t& X, const double* WORK, double* OUT) {
  spread<false>(ni, braterm, ketterm, X, WORK, OUT);
}

void SANDWICH(const std::int32_t& ni, const std::int32_t* braterm, const std::int32_t* ketterm,
              const std::int32_t& X, const double* WORK, double* OUT) {
  spread<true>(ni, braterm, ketterm, X, WORK, OUT);
}

}  // namespace tarvex
