#include "integrals/gradients/mkdaabc.h"

#include "frame/fatal.h"

namespace tarvex {

void MKDAABC(const std::int32_t&, const std::int32_t&, const std::int32_t&, const std::int32_t&,
             const std::int32_t&, const std::int32_t&, const std::int32_t&, const std::int32_t&,
             const std::int32_t&, const std::int32_t&, const std::int32_t&, const std::int32_t&,
             const std::int32_t&, const std::int32_t&, const std::int32_t*, const std::int32_t*,
             const double*, const double*, const double*, const double*, const double*,
             const double*, const double*, const double*, const double*, double*, AabcFokFn) {
  DIE("<aa|bc> derivative integrals of the older generation are not built yet");
}

}  // namespace tarvex
