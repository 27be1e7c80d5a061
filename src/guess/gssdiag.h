// The atomic guess variants and their diagonalisations: iguess 10 (the guess orbitals mixed
// over a small matrix of their overlaps and energies, inner and unoccupied valence orbitals
// shifted apart), 11 (natural orbitals of the occupation-weighted superposition density) and
// 13 (overlap eigenvectors, with a Huckel matrix beside them).
//
// Matrices are column-major with leading dimension nfb; a matrix over the guess orbitals
// occupies the upper-left noccg x noccg corner. c and t are nfb x mx, w nfb x nfb.
#pragma once
#include <cstdint>

namespace tarvex {

// Pool wrappers: mx = max(mtrip, ngssorb), the work arrays allocated and released here.
void ZINITGSS10();
void ZINITGSS11();
void ZINITGSS13();
void INITGSS10(const std::int32_t& mx, double* c, double* w, double* t);
void INITGSS11(const std::int32_t& mx, double* c, double* w, double* t);
void INITGSS13(const std::int32_t& mx, double* c, double* w, double* t);

// The matrix o over the noccg guess orbitals of c: mode 0 their normalised overlap; modes 1,
// 2 and 3 its negative with the diagonal of the mode (see the variants). Sets igdx in modes
// 0, 1 and 2; t is work.
void SVALGSS(const std::int32_t& mx, double* c, double* o, double* t, const std::int32_t& mode);
// Diagonalises o by igdx classes; c := c times the eigenvectors, egss := the eigenvalues.
void DIAGSS(const std::int32_t& norm, const std::int32_t& mx, double* c, double* o, double* t);
// Natural orbitals of the density d (over the orthonormal basis) into strip 6, most occupied
// first; egss := minus their occupation weights. c and t serve as strip buffers.
void DVALGSS(const std::int32_t& mx, double* d, double* c, double* t);

// The n orbitals of c (nfb rows) with the values e; the same for n columns of strip lbl.
void PRTGSS(const double* c, const double* e, const std::int32_t& n);
void ZPRTGSS(const std::int32_t& lbl, const double* e, const std::int32_t& n);

// Modified Gram-Schmidt of the n columns (length m) of a given their overlap s (lower triangle
// used and updated).
void ORTHAT(double* a, const std::int32_t& lda, const std::int32_t& m, const std::int32_t& n,
            double* s, const std::int32_t& lds);
// Orthonormalises the nocc orbitals of strip 6 in place. s: nfb x nfb, t and c: nfb x nocc,
// o: nocc x nocc.
void ZORTHTOP();
void ORTHTOP(double* s, double* t, double* c, double* o);

}  // namespace tarvex
