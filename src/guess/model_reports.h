// Reports of the shell and Hamiltonian model: counts, shells with their coupling
// coefficients, and the GVB pair table.
#pragma once
#include <cstdint>

namespace tarvex {

// Electron and orbital counts on the given unit.
void ORBOUT(const std::int32_t& unit);
// Shells, occupations and coupling coefficients on iout; ip >= 3 adds the start words and the
// index lists; the pair table follows when there are GVB pairs.
void HAMOUT(const std::int32_t& ip);
// The GVB pair table on iout. Equal CI coefficients of a pair (no defined overlap) are fatal.
void PAIROUT();

}  // namespace tarvex
