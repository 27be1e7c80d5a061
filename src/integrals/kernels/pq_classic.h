// Classical bra-side groups: R blocks already free of the bra primitive pairs, scaled per
// term by the scale column of its contraction count k.
#pragma once
#include <cstdint>

namespace tarvex {

// F0 and R of block length N = ni*nk; S (N, .) column k+1 the scale of terms with count k;
// OUT groups as the bra-side formation writes them.
void RTOPQBCL(const std::int32_t& ni, const std::int32_t& unused, const std::int32_t& nk,
              const std::int32_t* terms, const std::int32_t& nterm, const std::int32_t* levels,
              const std::int32_t& nlev, const double* F0, const double* R, double* OUT,
              const double* S);

// OUT(:, j) = S * IN(:, j), j = 1..ncomp; ncomp < 1 stops the run.
void IRAN(const std::int32_t& N, const std::int32_t& ncomp, const double* IN, const double* S,
          double* OUT);

}  // namespace tarvex
