// Primitive sums: for every item i and column j, the terms of the m primitives summed in
// ascending order (the order of the additions is fixed).
//   in(i, k, j) at i + n*k + n*m*j, c(i, k) at i + n*k, w(k) at k, out(i, j) at i + n*j.
// out must not overlap the inputs. n <= 0 or nj <= 0 does nothing; m >= 1.
#pragma once
#include <cstdint>

namespace tarvex {

// out(i, j) = sum_k c(i, k) * in(i, k, j)
void CONTRA(const std::int32_t& n, const std::int32_t& m, const std::int32_t& nj, const double* c,
            const double* in, double* out);
// out(i, j) = out(i, j) + sum_k c(i, k) * in(i, k, j), the old value the first addend
void CONTRAPLUS(const std::int32_t& n, const std::int32_t& m, const std::int32_t& nj,
                const double* c, const double* in, double* out);
// out(i, j) = sum_k w(k) * in(i, k, j)
void CONTRAM(const std::int32_t& n, const std::int32_t& m, const std::int32_t& nj, const double* w,
             const double* in, double* out);
// out(i, j) = sum_k s * in(i, k, j)
void VASTRO(const std::int32_t& n, const std::int32_t& m, const std::int32_t& nj, const double* in,
            double* out, const double& s);
// out(i, j) = out(i, j) + sum_k s * in(i, k, j)
void VASTROPLUS(const std::int32_t& n, const std::int32_t& m, const std::int32_t& nj,
                const double* in, double* out, const double& s);

}  // namespace tarvex
