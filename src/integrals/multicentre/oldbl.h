// Shell numbers of ATSHELLS (an sp shell counts twice) to block numbers of CSHELLS (once).
#pragma once
#include <cstdint>

namespace tarvex {

void OLDBL(const std::int32_t& ia, const std::int32_t& k, std::int32_t& kb);

}  // namespace tarvex
