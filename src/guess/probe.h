// The "probe" mode: the occupied orbitals of strip 6 projected onto the symmetry-adapted
// orthonormal basis of the current job, cleaned of every component outside their own symmetry
// type, orthonormalised again shell by shell and completed by the virtual space.
//
// Strip labels read: 6 orbitals, 2 overlap S, 3 X', 1 X. Written: 6.
#pragma once

namespace tarvex {

// Driver of the mode.
void PROBE();

// NEWWVFN with its work arrays from the pool, timed as "newwvfn   ".
void ZNEWWVFN();
// a, b: nfb x nocc; s: nfb x nfb. Does nothing when noelec = 1.
void NEWWVFN(double* a, double* b, double* s);

}  // namespace tarvex
