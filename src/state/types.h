// Shorthands for the fixed arrays of the global blocks.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/farray.h"
#include "core/ftext.h"

namespace tarvex {

template <std::size_t... D>
using IArr = FArray<std::int32_t, D...>;
template <std::size_t... D>
using RArr = FArray<double, D...>;
template <std::size_t L, std::size_t... D>
using TArr = FArray<FText<L>, D...>;

// Limits of the blocks.
constexpr int MXATOM = 200;   // atoms
constexpr int MXBF = 5000;    // basis functions and orbitals
constexpr int NOPMX = 120;    // symmetry operations, types, representations, subgroups

}  // namespace tarvex
