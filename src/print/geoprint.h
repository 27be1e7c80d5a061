// Report printers: the geometry in bohr and angstroms, the cut-off table, polarizabilities.
#pragma once
#include <cstdint>

namespace tarvex {

// Atoms 1..n of the coordinate block xyz (x(200), y(200), z(200)), in bohr.
void OUTGEO(const std::int32_t& n, const double* xyz);
// The 36 cut-off thresholds with their labels.
void CUTOUT();
// ipol = 1 prints alpha (3 x 3); ihyp > 0 prints beta (3 x 3 x 3), ihyp = 2 with beta(x,y,z).
void POLAROUT(const std::int32_t& ipol, const std::int32_t& ihyp, const double* alpha, const double* beta);

}  // namespace tarvex
