// Component bookkeeping of the kernels: counts and lexicographic positions of the index
// triples (a, b, c) of a degree (a descending, then b descending).
#pragma once
#include <cstddef>
#include <cstdint>

namespace tarvex::kern {

// Components of degree L, (L+1)(L+2)/2.
constexpr std::int32_t ncart(std::int32_t L) { return (L + 1) * (L + 2) / 2; }
// Components of all degrees below L, L(L+1)(L+2)/6.
constexpr std::int32_t loffset(std::int32_t L) { return L * (L + 1) * (L + 2) / 6; }
// 0-based position of (a, b, c) among the components of degree a + b + c.
constexpr std::int32_t cpos(std::int32_t /*a*/, std::int32_t b, std::int32_t c) {
  const std::int32_t da = b + c;
  return da * (da + 1) / 2 + c;
}
// First block of level j in an R array (levels from 1).
constexpr std::int32_t rblock(std::int32_t j) { return loffset(j) - 1; }

// Element offset of block k of blocks of n.
constexpr std::ptrdiff_t blk(std::int32_t k, std::ptrdiff_t n) { return n * k; }

}  // namespace tarvex::kern
