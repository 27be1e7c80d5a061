// The dulm mode: the Hartree-Fock initial guess. Restores the job, builds the occupied-space
// model, builds starting orbitals by the method that iguess names, completes the orbital set,
// makes it symmetry-pure, applies the &orbman rotations, checks the occupations, fixes the
// signs, stores the orbitals as strip 6 and hands the job on.
#pragma once
#include <cstdint>

namespace tarvex {

// Driver of the mode.
void DULM();

// Prints the first n orbitals of strip 6 with the values e(1..n); flag 0 with isymm = 8 labels
// them by the symmetry of their Tco orbitals first.
void ZPRTORB(const std::int32_t& n, const std::int32_t& flag, const double* e);

// Sign conventions applied in place to the first ncol columns of strip lbl (a: nfb x ncol
// work): the largest component positive (SGNTAO), the first significant one positive (SGN2TAO).
void SGNTAO(const std::int32_t& lbl, const std::int32_t& ncol, double* a);
void SGN2TAO(const std::int32_t& lbl, const std::int32_t& ncol, double* a);

}  // namespace tarvex
