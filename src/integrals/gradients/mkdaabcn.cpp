#include "integrals/gradients/mkdaabcn.h"

#include "frame/fatal.h"

namespace tarvex {

using I4 = std::int32_t;

DaabcnFinBlock DAABCNFIN{};
DaabcnwkBlock DAABCNWK{};

void MKDAABCN(const I4&, I4&, I4&, I4&, const I4&, const I4&, const I4&, const I4&, const I4&,
              const I4&, const I4&, const I4&, const I4&, const I4&, const I4&, const I4&,
              const I4&, const I4&, const I4&, const I4&, const I4&, const I4&, const I4*,
              const I4*, const I4*, const I4*, const double*, const double*, const double*,
              const double*, const double*, const double*, const double*, const double*,
              const double*, const double*, const double*, const I4*, const double*, const I4*,
              const double*, double*, const double*, const double*, const double*, const double*,
              const double*, const double*, const double*, const double*, double*, double*,
              const double*, const double*, double*, const void*) {
  DIE("MKDAABCN not built");
}

}  // namespace tarvex
