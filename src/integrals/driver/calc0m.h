// Boys-function values of a batch by linear interpolation in BOYSTAB:
// OUT(i, m + 1) = sqrt(2/pi) C(i) A(i)^(m + 1/2) F_m(T(i)), m = 0..M-1, item fastest.
#pragma once
#include <cstdint>

namespace tarvex {

// M from 1 to 17 (orders 0..16, the table's columns); a larger M is fatal. On return A(i) is
// divided by T(i) where T(i) > 1 and C(i) holds the grid value 10000/(T(i) + 1).
void CALC0M(double* t, double* c, double* a, double* out, const std::int32_t& n,
            const std::int32_t& m);
// As CALC0M with C taken as 1 (C is only written, with the grid value).
void CALC0MB(double* t, double* c, double* a, double* out, const std::int32_t& n,
             const std::int32_t& m);
// F(i, j) := S(i) F(i, j), i = 1..N, j = 1..M.
void SCALE0M(const std::int32_t& m, const std::int32_t& n, const double* s, double* f);

}  // namespace tarvex
