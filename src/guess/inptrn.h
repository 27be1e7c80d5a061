// The orbital matrix file "inptrn" (unit 70, unformatted sequential): a trans matrix written by
// another program of the suite for the same molecule and basis, its coefficient rows in the
// GVB2P5 function order and its coefficients stored as integers times a scale.
//
// Records: 1 header blocks; 2 ten flags (2a-2c follow when flag 1 is set); 3 the counts;
// 4 symmetry, occupation and energy tables; 5 the GVB tables (pairs only); 6 scale and coded
// coefficients; 7 Hamiltonian coefficients (with Hamiltonians only).
#pragma once
#include <cstdint>

namespace tarvex {

// Reads "inptrn" into strip 6 and orthonormalises the occupied orbitals (work arrays from the
// pool).
void ZREADTR();

// Reads the file: c (nfb x nfb) the orbitals in the internal function order and in the order
// core/open, first natural orbitals, second natural orbitals, virtuals; ic (nfb x nfb) the coded
// coefficients. Writes strip 6; tnorb: the file's orbital count.
void READTR(std::int32_t& tnorb, double* c, std::int32_t* ic);

// Record 4: names (tnsym x 8 characters), isym1, isym2 (tnsym), iocc (tnocc), fshl (tnshl),
// eorb (tnorb), ta1, ta2 (tna).
void RDTRAN1(std::int32_t tnsym, char* names, std::int32_t* isym1, std::int32_t* isym2,
             std::int32_t tnocc, std::int32_t* iocc, std::int32_t tnshl, double* fshl,
             std::int32_t tnorb, double* eorb, std::int32_t tna, double* ta1, double* ta2,
             std::int32_t iunit);

// Record 5: g1, g2 (tngvb reals), igvborb (tngvb), gp (tnpair reals), igp (tnpair).
void RDTRAN2(double* g1, double* g2, std::int32_t* igvborb, double* gp, std::int32_t* igp,
             std::int32_t tnpair, std::int32_t tngvb, std::int32_t iunit);

// Checks the first nocc orbitals of strip 6 in the overlap metric and orthonormalises them
// when needed. c, s: nfb x nfb; t: nfb x nocc; m: nocc x nocc.
void ORTHIG(double* c, double* s, double* t, double* m);

}  // namespace tarvex
