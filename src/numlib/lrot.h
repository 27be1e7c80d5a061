// Transformation matrices of the Cartesian components of one shell type under a linear map of
// the coordinates (a point-group operation or an orientation matrix).
#pragma once
#include <cstdint>

namespace tarvex {

// Global component number of the component with powers (ex, ey, ez), 0..8 each: the 9 x 9 x 9
// table of data-file record 87, icmpxyz(ex + 1, ey + 1, ez + 1).
std::int32_t& icmpxyz(int ex1, int ey1, int ez1);

// r: 3 x 3 map (column-major); t: result with leading dimension ld; ltype: shell type code
// (1 = s, 2 = p, ...). Row j of t expands component j at the mapped coordinates r x over the
// components of the type, scaled by cnrm(j) / cnrm(c). Prints the matrix when iprint >= 2.
void GETLROT(const double* r, double* t, const std::int32_t& ld, const std::int32_t& ltype,
             const std::int32_t& iprint);
// The companion on the transposed map, summed into t(c, j), scaled by cnrm(c) / cnrm(j).
void GETLROT1(const double* r, double* t, const std::int32_t& ld, const std::int32_t& ltype,
              const std::int32_t& iprint);

}  // namespace tarvex
