// Control words of the newer <aa|bc> pipeline and the Hermite component numbering its arrays
// share.
//
// Hermite components of levels 1..L are numbered c = 1..nh1 (nh1 = LOFFSET(L+1) - 1): component
// k (from 1, lexicographic) of level l is c = LOFFSET(l) + k - 1; level 0 has no number (its R
// value is [0]^(0)). A ket component k (from 1) of level t has the column ktrip(t) + k of the
// component-sum table PQIDX, its number among the components of levels 0, 1, ...: the column
// LTRIP(t) + k - 1 of its exponent triple in XYZTRIP(3, 680).
#pragma once
#include <cstdint>

#include "integrals/kernels/components.h"

namespace tarvex {

struct PipectlBlock {
  std::int32_t istr0ok;  // 1 allows strategy 0 and the Pmr-by-ket contraction
  std::int32_t mxntk;    // largest ket term count of the list
  std::int32_t mxtrip;   // largest ket component column reached (QVECMAX)
  std::int32_t lmaxk;    // highest Hermite level of the current batch
  std::int32_t nhupk;    // LOFFSET(lmaxk + 1) - 1
  std::int32_t ngrpk;    // ket groups
};
extern PipectlBlock PIPECTL;

// Components of levels 0..t-1: the column before level t's first component in PQIDX.
constexpr std::int32_t ktrip(std::int32_t t) { return kern::loffset(t); }

// Slots of the R-integral coefficient array for the level sum L: floor(L/2) + 1, 0 for L = 0.
constexpr std::int32_t pmr_slots(std::int32_t L) { return L == 0 ? 0 : L / 2 + 1; }

}  // namespace tarvex
