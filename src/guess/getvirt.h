// Completion of the orbital set: the virtual orbitals as the orthogonal complement of the
// occupied ones, sorted by symmetry type, and the block rotations that diagonalise the
// one-electron Hamiltonian (or the Fock matrix) over the orbitals.
//
// Strip labels: 6 orbitals C, 2 overlap S, 1 X and 3 X' (orthonormal basis), 17 H0; written:
// 23 occupied orbitals in the orthonormal basis, 9 eigenvectors, 10 virtual orbitals, 4 Fock.
#pragma once
#include <cstdint>

namespace tarvex {

void ZGETVIRT();
// a: nfb x nfb; b, w: m x nfb with m = max(mtrip, nocc).
void GETVIRT(const std::int32_t& m, double* a, double* b, double* w);

void ZH0DIAG();
// a: nfb x nfb; b, w: mtrip x nfb strip buffers.
void H0DIAG(double* a, double* b, double* w);

// Fock matrix of the current orbitals to strip 4 and, when nocc differs from ntrans, DIAGVIRT.
void ZNERGV(const std::int32_t& ip);
// f: nfb x nfb Fock matrix (replaced); b, w: mtrip x nfb strip buffers. Rotates the virtual
// orbitals within their symmetry types; ORBENER(nocc+1..ntrans) := their energies.
void DIAGVIRT(const std::int32_t& ip, double* f, double* b, double* w);

}  // namespace tarvex
