// Symmetry records S1 to S14 of the data file, after record 208 when isymm > 0.
#pragma once
#include <cstdint>

namespace tarvex {

void SYMSAVE(const std::int32_t& iunit);
void SYMREAD(const std::int32_t& iunit);

}  // namespace tarvex
