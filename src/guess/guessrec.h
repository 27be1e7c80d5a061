// Guess records: what every guess method of the dulm mode hands to the driver. The counts live
// in GUESSDIM (state/basis.h, two of its maps come from the data file); the per-orbital and
// per-atom tables of the guess orbitals in GUESSORB. Neither block is saved.
#pragma once
#include <cstdint>

#include "state/basis.h"
#include "state/types.h"

namespace tarvex {

struct GuessorbBlock {
  std::int32_t iatgss;     // 1 once a guess has been built from atomic orbitals
  std::int32_t lblgss;     // strip label of the raw guess
  // Per guess orbital.
  RArr<MXBF> egss;         // energy or ordering value
  RArr<MXBF> occgss;       // occupation fraction 0..1
  RArr<MXBF> keygss;       // ordering key
  IArr<MXBF> iatomg;       // atom of the orbital
  IArr<MXBF> ltypg;        // angular type 1..16
  // Per atom.
  IArr<MXATOM> ioffg;      // guess orbitals of the atoms before it
  IArr<MXATOM> natoccg;    // guess orbitals of the atom
  // Sorted copies.
  RArr<MXBF> egsort;
  RArr<MXBF> keysort;
  RArr<MXBF> occsort;
  IArr<MXBF> iordg;        // position before sorting
  IArr<MXBF> igdx;         // diagonalisation class
};
extern GuessorbBlock GUESSORB;

}  // namespace tarvex
