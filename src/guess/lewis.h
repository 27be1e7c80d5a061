// Formal charges of one Lewis structure, read from the Lewis-structure file (unit 16).
#pragma once
#include <cstdint>

#include "state/types.h"

namespace tarvex {

// Formal charge of each atom for this run (not saved).
extern IArr<MXATOM> lewchg;

// Fills lewchg(1..natom) from unit 16 when ilewis of LEWIS is set; zeros otherwise.
void DULMLEWD();

}  // namespace tarvex
