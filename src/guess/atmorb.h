// Element shell tables and the shell order of an atom's inner and valence orbitals.
//
// Angular types of orbitals and orthonormal atomic functions: 1 s; 2..4 p; 5..9 d; 10..16 f
// (a shell of angular momentum l has the types l*l + 1 .. (l + 1)*(l + 1)).
#pragma once
#include <cstdint>
#include <string_view>

#include "core/ftext.h"

namespace tarvex {

// cornam(Z) and valnam(Z) of ELEMENTS for Z = 1..103.
void ATMORB();
// Copies element i1 of the table a (texts of len characters, element 1 at a) into i1+1..i2.
void FCPSTR(char* a, std::int32_t len, std::int32_t i1, std::int32_t i2);
// Expands the shell text str (len characters, tokens of two: principal number and letter) into
// n orbitals with their angular types ltyp(1..n) and tokens names(1..n).
void COUNTEL(std::string_view str, std::int32_t len, std::int32_t& n, std::int32_t* ltyp,
             FText<2>* names);
// Chooses the inner and valence orbitals of atom ia among natocc orbitals of types ltyp (in,
// sorted by energy), in shell order: nkeep of them, iord(1..nkeep) their positions and
// ltyp(1..nkeep) their types on return. nfa is printed only; necp the atom's ECP electrons.
void ORDERAT(const std::int32_t& ia, const std::int32_t& natocc, std::int32_t& nkeep,
             const std::int32_t& nfa, const std::int32_t& necp, std::int32_t* ltyp, std::int32_t* iord);

}  // namespace tarvex
