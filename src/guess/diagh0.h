// The one-electron Hamiltonian guess: eigenvectors of H0 in the orthonormal basis of the job,
// one symmetry block at a time.
//
// Strip labels read: 17 H0, 1 X (orthonormal basis over the basis functions), 3 X'. Written:
// 8 X' H0 X, 9 (scratch of ABANXN), 6 the guess orbitals. Results also in GUESSORB.egss and,
// for the single atom, GUESSDIM.noccg.
#pragma once

namespace tarvex {

// DIAGH0 with its work arrays from the pool.
void ZDIAGH0();
// All nfb eigenvectors, ascending over the whole matrix. h: nfb x nfb; w1, w2: mtrip x nfb
// strip buffers.
void DIAGH0(double* h, double* w1, double* w2);

// DIAGV with its work arrays from the pool.
void ZDIAGV();
// A single atom with symmetry: the eigenvectors block by block, then the atom's inner and
// valence orbitals in shell order as the first noccg orbitals. Arguments as DIAGH0.
void DIAGV(double* h, double* w1, double* w2);

}  // namespace tarvex
