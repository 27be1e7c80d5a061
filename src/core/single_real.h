// Thresholds that the program keeps as 4-byte reals and compares after widening.
#pragma once
namespace tarvex {
constexpr double widened(float x) { return static_cast<double>(x); }
}  // namespace tarvex
