#include "integrals/multicentre/oldbl.h"

#include "state/basis.h"

namespace tarvex {

// Every four-component (sp) block met before the shell takes one shell number off.
void OLDBL(const std::int32_t& ia, const std::int32_t& k, std::int32_t& kb) {
  kb = k;
  for (std::int32_t i = 1; i < kb; ++i)
    if (CSHELLS.nblkf(ia, i) == 4) --kb;
}

}  // namespace tarvex
