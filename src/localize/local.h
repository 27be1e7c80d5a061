// The "local" mode: localisation of the core, doubly and singly occupied orbitals of strip 6,
// block by block, by the Boys criterion or by Mulliken populations.
#pragma once
#include <cstdint>

namespace tarvex {

// The mode driver; called once by the main program.
void LOCAL();
// Localises columns i1..i2 of strip 6 with method meth (0 none, 1 Boys, 2 atomic populations,
// 3 basis-function populations).
void GETLOCAL(const std::int32_t& meth, const std::int32_t& i1, const std::int32_t& i2);
// ORBENER(1..nocc) := energies of the localised orbitals from those of the input orbitals
// (strip 18). w1, w2: nfb x nocc work; w3: nfb x nfb work.
void EBOYS(double* w1, double* w2, double* w3);

}  // namespace tarvex
