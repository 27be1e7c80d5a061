// The atomic superposition guess: every atom's orbitals from the atomic initial-guess file,
// projected onto the atom's functions of the molecular basis, kept in shell order and placed
// block by block into one coefficient matrix; then all guess orbitals in the order of their
// keys (inner, occupied valence by decreasing occupation, unoccupied valence).
#pragma once
#include <cstdint>

namespace tarvex {

// c: nfb x mx, receives the raw guess in its first noccg columns; w: nfb x nfb work. Fills
// GUESSDIM (noccg, nfbg), the per-orbital GUESSORB tables and the guess basis.
void ATMGSS11(const std::int32_t& mx, double* c, double* w);

// Projects the natocc orbitals of atom ia (cgss, 62 x 62, over its iabf guess functions) onto
// its molecular functions in place, through the atom's orthonormal functions xa (62 x 62, its
// block of strip 24); ltyp(1..natocc) receives the angular type of each projected orbital.
void ATPROJG(const std::int32_t& ia, const std::int32_t& iabf, const std::int32_t& natocc,
             double* cgss, const double* xa, std::int32_t* ltyp);

// Orders the noccg guess orbitals of c (nfb x mx) by key; sets ncorg and the sorted copies.
void GSSORD(const std::int32_t& mx, double* c);

}  // namespace tarvex
