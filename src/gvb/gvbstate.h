// Pair counts of the GVB guess (not saved; rebuilt in every sorpa run).
#pragma once
#include <cstdint>

#include "state/types.h"

namespace tarvex {

struct GvbcountBlock {
  std::int32_t ndiat;  // bond pairs
  std::int32_t nlone;  // atomic pairs
};
extern GvbcountBlock GVBCOUNT;

struct GvbatomBlock {
  IArr<MXATOM> nlonat;   // lone pairs on each atom
  IArr<MXATOM> ndiatat;  // bond pairs touching each atom
  IArr<MXATOM> nvalat;   // valence atomic vectors of each atom
  IArr<MXATOM> npiat;    // bond pairs of type above 1 touching each atom
};
extern GvbatomBlock GVBATOM;

// Largest lone-pair count, largest bond count with lone pairs, by atomic number (-1: not tested).
std::int32_t LONEMAX(std::int32_t z);
std::int32_t DIATMAX(std::int32_t z);

}  // namespace tarvex
