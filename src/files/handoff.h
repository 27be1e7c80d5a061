// Hand-off to the suite's driver: the "runflags" file (unit 22) and the pending command lines
// (unit 70, 80 characters each).
#pragma once
#include <cstdint>

namespace tarvex {

// icode: 0 after a normal run, -1 to ask for a rerun in the Abelian subgroup.
void NEXTUP(const std::int32_t& icode);

}  // namespace tarvex
