// The occupied-space model: limits of its tables and the pair energies that are not saved.
//
// The saved blocks of the model live in src/state: JOBDIMS (ncore, nopen, npairel, nocc, nvirt),
// ELECTRONS, HAMTYPE (iham, iurohf), SCFWORDS (iscfm), MOLDIMS (nham), SHELLS, FABCOEF, OCCVEC,
// GVBCOEF (norbpr, iorbpr) and ATOMORBS (noelec).
#pragma once
#include <cstdint>

#include "state/types.h"

namespace tarvex {

constexpr std::int32_t MXHAM = 150;    // shells and Hamiltonians
constexpr std::int32_t MXOCC = 1000;   // occupied orbitals
constexpr std::int32_t MXPAIR = 500;   // GVB pairs
constexpr std::int32_t MXORBPOS = MXBF;  // orbital positions of the shell maps

// Energy lowering of each GVB pair (only printed; not on the data file).
extern RArr<MXPAIR> elowpr;

}  // namespace tarvex
