// Small helpers shared by the routines of the transition-metal guess.
#pragma once
#include <cstddef>
#include <cstdint>

#include "state/blocks.h"

namespace tarvex::tmwork {

// Offset of element (i, j) of a column-major matrix of leading dimension ld.
inline std::size_t at(std::int32_t i, std::int32_t j, std::int32_t ld) {
  return static_cast<std::size_t>(i - 1) + static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(ld);
}

// opt(n) when iopt(n) = 1, else the default.
inline double opt_or(std::int32_t n, double dflt) { return JOBOPTS.iopt(n) == 1 ? JOBOPTS.opt(n) : dflt; }

inline std::int32_t iout() { return IOUNIT.iout; }

}  // namespace tarvex::tmwork
