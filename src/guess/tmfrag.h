// Fragments of the transition-metal guess: every metal atom cut off from its ligands, and each
// fragment's doubly and singly occupied orbitals from its atoms, effective core potentials and
// the formal charges and multiplicities of the input.
#pragma once
#include <cstdint>

#include "state/types.h"

namespace tarvex {

// Built once per run before the transition-metal guess; not saved.
struct FragdataBlock {
  std::int32_t nfrag;
  IArr<MXATOM> ifrag;   // fragment of each atom, -1 for an atom not counted for electrons
  IArr<MXATOM> ichgfr;  // formal charge of each fragment, 999 none given
  IArr<MXATOM> imulfr;  // formal multiplicity of each fragment, 999 none given
  IArr<MXATOM> ndocfr;  // doubly occupied orbitals of each fragment
  IArr<MXATOM> nsocfr;  // singly occupied orbitals of each fragment
};
extern FragdataBlock FRAGDATA;

// Fragments and their formal charges and multiplicities, checked against the molecule; ends by
// calling GETNOFRAG.
void FROGFORMAL();
// ndocfr and nsocfr of every fragment, checked against ncore and nopen.
void GETNOFRAG();

}  // namespace tarvex
