// Orbital symmetrisation by direct use of the group's operations, and the symmetric
// orthonormalisation of the occupied orbitals.
#pragma once
#include <cstdint>

namespace tarvex {

// Symmetrises orbitals i1..i2 of strip label 6 in place (work arrays from the pool).
void ZSYMORBS(const std::int32_t& i1, const std::int32_t& i2);
// c (nfb x nc) := the average of each orbital's matched images over the accepted operations.
// c2, s: nfb x nc work; w1, w2: nc x fold_block_size() work. Fatal when no operation is accepted.
void SYMORBS(const std::int32_t& nc, double* c, double* c2, double* s, double* w1, double* w2);
// p := the coefficients q of atom ia (nc rows, one column per function of the atom) carried by
// operation g: per shell, q times the shell's Cartesian matrix.
void ROTORBS(const std::int32_t& ia, const double* q, double* p, const std::int32_t& g, const std::int32_t& nc);
// The same on all nocc orbitals in c, looser acceptance; writes them to strip label 6.
void OLDSYMORBS(double* c, double* c2, double* s, double* w1, double* w2);
// Loewdin orthonormalisation of the occupied orbitals of strip label 6. a, b: nfb x nfb work;
// c: nfb x nocc.
void SYMORTH(double* a, double* c, double* b);

}  // namespace tarvex
