// Boys-function table and the incomplete gamma function.
//
// The table holds table(g, m) for rows g = 0..n+1 (fastest) and orders m = 0..nord-1, as
// (n + 2) x nord 8-byte reals, column-major. Row g stands for T = (n - g)/g (g = n/(T + 1)):
//   row 0              Gamma(m + 1/2)/2             (the limit T -> infinity)
//   rows 1 .. n/2-1    T^(m+1/2) F_m(T) = gamma(m + 1/2, T)/2     (T > 1)
//   rows n/2 .. n-1    F_m(T)                                     (T <= 1)
//   rows n and n+1     1/(2m + 1)                   (T = 0; n+1 pads the interpolation)
// The integral kernels use n = 10000 and 17 orders (0..16: a quartet of four g shells).
#pragma once
#include <cstdint>

namespace tarvex {

// Largest number of orders the builders handle: orders 0..16.
constexpr std::int32_t kBoysOrders = 17;
// Grid of the table the integral kernels read.
constexpr std::int32_t kBoysGrid = 10000;

// Fills table(0:n+1, 0:m-1) from the incomplete gamma function (1 <= m <= kBoysOrders, n >= 1).
void FNU(double* table, const std::int32_t& n, const std::int32_t& m);
// result = gamma(a, x), the lower incomplete gamma function, by its power series (a > 0).
void GSERU(double& result, const double& a, const double& x);
// result = Gamma(a, x), the upper incomplete gamma function, by its continued fraction
// (meant for x >= a + 1).
void GCFU(double& result, const double& a, const double& x);
// result = gamma(a, x), given gam = Gamma(a): the series below x = a + 1, else gam - Gamma(a, x).
void GAMM(double& result, const double& a, const double& x, const double& gam);
// Fills the same table by the older method: an error-function approximation and recursions.
void FNUOLD(double* table, const std::int32_t& n, const std::int32_t& m);

}  // namespace tarvex
