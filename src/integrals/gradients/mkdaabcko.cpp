#include "integrals/gradients/mkdaabcko.h"

#include "frame/fatal.h"

namespace tarvex {

using I4 = std::int32_t;

DaabckoLayout DAABCKOWK{};

void MKDAABCKO(const I4&, const I4&, const I4&, const I4&, const I4&, const I4&, const I4&,
               const I4&, const I4&, const I4&, const I4&, const I4&, const I4&, const I4&,
               const I4*, const I4*, const double*, const double*, const double*, const double*,
               const double*, const double*, const double*, const double*, const double*,
               const double*, const double*, double*, const void*) {
  DIE("MKDAABCKO not built");
}

}  // namespace tarvex
