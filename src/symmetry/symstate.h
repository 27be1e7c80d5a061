// Resetting the symmetry state to the trivial group C1.
#pragma once

namespace tarvex {

// C1 state when the symmetry file holds one operation: isymm and iratm unchanged,
// symrot(., ., 1) the identity, every function and orbital of type 1, lcomp filled.
void PRESYM();
// Switches symmetry off: isymm = 0, the C1 counts and names, iratm = 1 for every atom;
// functions and orbitals already marked unusable (type <= 0) stay so.
void SYMMOFF();

}  // namespace tarvex
