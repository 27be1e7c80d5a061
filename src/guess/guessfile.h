// Starting orbitals given as numbers: the &guess section of the input file (unit 12) or of a
// separate guess file (unit 24), optionally written in another basis set and then projected
// onto the current basis; stored as strip 6 and orthonormalised in the overlap metric.
//
// Section layout:
//   &guess [basgss=NAME]      opening word anywhere on its line ("$guess" too, any case)
//   header line               one per orbital, words not used (must not begin with $ or &)
//   c1 c2 ...                 the orbital's coefficients, over one or more lines
//   ...
//   &end                      any word beginning with $ or &
#pragma once
#include <cstdint>

#include "core/ftext.h"

namespace tarvex {

// Reads the orbitals (unit from FILETAB's guess-file entry), stores strip 6, checks the count
// against nocc, sets noccg and makes the occupied orbitals orthonormal (ORTHROT).
void ZKEYGUESS();

// Finds the section on iunit; gname: the guess-basis name (lower case, "#" read as "*");
// iproj := 1 when it differs from the molecule's basis name.
void KEYGSS0(std::int32_t& iproj, FText<16>& gname, std::int32_t iunit);

// Reads the orbitals into c (nfb x nfb), projects or converts them, writes strip 6, applies
// the GVB2P5 row order of iopt(134) and the comparison copy of icomp; norb: orbitals read.
void KEYGSS1(std::int32_t iproj, const FText<16>& gname, std::int32_t& norb, double* c,
             std::int32_t iunit);

// Orbital lines after the opening line: norb orbitals of ncoef coefficients into the columns of
// g (leading dimension ld, at most maxorb columns, zeroed first).
void INIGSS1(std::int32_t& norb, std::int32_t maxorb, std::int32_t ncoef, std::int32_t ld, double* g,
             std::int32_t iunit);

// c (nfb x nfb) := S_mix g over the first norb columns; g: guess-basis orbitals, leading
// dimension ldg; S_mix the overlap of the current basis with the guess basis.
void PROGESS(std::int32_t norb, double* c, const double* g, std::int32_t ldg);

// c := X X' c through the strip store (strips 6, 23; X = strip 1, X' = strip 3); w1, w2:
// mtrip x nfb each. Strip 6 holds the result too.
void XSMIXC(double* c, double* w1, double* w2);

}  // namespace tarvex
