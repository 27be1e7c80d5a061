// Stand-in until the package tables arrive.
#pragma once
#include <cmath>
namespace tarvex {
inline double TWOPOW(int j) { return std::ldexp(1.0, j); }
}  // namespace tarvex
