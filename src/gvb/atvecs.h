// Atomic vectors of the GVB guess: per atom an orthonormal set on its own functions (valence,
// inner shell, rest), from the input orbitals (ATSPC1), then the valence vectors rotated by
// their overlap with the occupied orbitals through the other atoms (ATSPC2). Strip 7 holds them.
#pragma once
#include <cstdint>

namespace tarvex {

// k = doubly occupied input orbitals used; a, b: nfb x nfb work matrices. Writes strips 5 and 7,
// lowers natorb, sets GVBATOM.nvalat.
void ATSPC1(const std::int32_t& k, double* a, double* b);
// w: nfb x 62 work matrix. Rewrites strip 7.
void ATSPC2(const std::int32_t& k, double* a, double* b, double* w);

}  // namespace tarvex
