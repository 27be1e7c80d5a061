/*
 * Forms the bra-side groups when no sum over bra primitive pairs is left to do. RTOPQBCL picks the
 * R level and the scale column for each term and ket level, and IRAN multiplies the blocks item by
 * item. The groups land in OUT in the order RTOPQBC uses, so the ket side can read either.
 */
#include "integrals/kernels/pq_classic.h"

#include <cstddef>

#include "integrals/kernels/components.h"
#include "frame/fatal.h"

// The item loops have run-time lengths: let the vectoriser take them with a remainder loop.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("vect-cost-model=dynamic")
#endif

namespace tarvex {

using idx = std::ptrdiff_t;

void IRAN(const std::int32_t& N, const std::int32_t& ncomp, const double* IN, const double* S,
          double* OUT) {
  const idx n = N;
  // Four or more columns are scaled one after another; one to three share a single item loop. The
  // products are the same either way.
  if (ncomp >= 4) {
    for (idx j = 0; j < ncomp; ++j) {
      const double* __restrict in = IN + n * j;
      double* __restrict out = OUT + n * j;
      for (idx i = 0; i < n; ++i) out[i] = S[i] * in[i];
    }
    return;
  }
  const double* __restrict in = IN;
  const double* __restrict sc = S;
  double* __restrict out = OUT;
  switch (ncomp) {
    case 1:
      for (idx i = 0; i < n; ++i) out[i] = sc[i] * in[i];
      break;
    case 2:
      for (idx i = 0; i < n; ++i) {
        out[i] = sc[i] * in[i];
        out[i + n] = sc[i] * in[i + n];
      }
      break;
    case 3:
      for (idx i = 0; i < n; ++i) {
        out[i] = sc[i] * in[i];
        out[i + n] = sc[i] * in[i + n];
        out[i + 2 * n] = sc[i] * in[i + 2 * n];
      }
      break;
    // Reached only for ncomp below 1, even when N is 0.
    default:
      DIE("The Wrath of Allah is upon us!");
  }
}

void RTOPQBCL(const std::int32_t& ni, const std::int32_t& /*unused*/, const std::int32_t& nk,
              const std::int32_t* terms, const std::int32_t& nterm, const std::int32_t* levels,
              const std::int32_t& nlev, const double* F0, const double* R, double* OUT,
              const double* S) {
  const std::int32_t N = ni * nk;
  const idx n = N;
  idx b = 0;
  for (std::int32_t it = 0; it < nterm; ++it) {
    const std::int32_t t = terms[4 * it], k = terms[4 * it + 3];
    // Only t and k of a term are read: terms with equal k share a column whatever their ib and ia,
    // and k = 0 takes the first column.
    const double* scale = S + n * k;
    for (std::int32_t il = 0; il < nlev; ++il) {
      const std::int32_t J = t + levels[il];
      const std::int32_t nc = kern::ncart(J);
      const double* in = J == 0 ? F0 : R + n * kern::rblock(J);
      IRAN(N, nc, in, scale, OUT + n * b);
      b += nc;
    }
  }
}

}  // namespace tarvex
