// Singular-value decomposition A = U W V' (Golub-Reinsch).
#pragma once
#include <cstdint>

namespace tarvex {

// a (mp x n, column storage, m rows used) is replaced by the first n columns of U; w(1..n) gets
// the singular values (not negative, unsorted); v (np x n) gets V itself. Requires
// n <= m <= 10000; anything else ends the run.
void SVDCMP(double* a, const std::int32_t& m, const std::int32_t& n, const std::int32_t& mp,
            const std::int32_t& np, double* w, double* v);

}  // namespace tarvex
