// The package's normalisation words and component tables as the pair transforms read them.
#pragma once
#include <cstdint>

#include "integrals/driver/tables.h"
#include "state/blocks.h"

namespace tarvex {

inline double pair_fnorm1() { return FNORM.fnorm1; }
inline double pair_fnorm2() { return FNORM.fnorm2; }
// 0-based position of x^a y^b z^c among the components of its degree.
inline std::int32_t pair_xyzidx(int a, int b, int c) { return XYZIDX(a, b, c); }
// Cartesian components of degree l.
inline std::int32_t pair_ncart(int l) { return ncart(l); }
// Ratio of component i (from 1, lexicographic) of degree l.
inline double pair_normc(int i, int l) { return NORMC(i, l); }

}  // namespace tarvex
