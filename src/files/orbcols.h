// Columns of a stored orbital matrix (nfb rows, ntrans columns) in and out of the strip store.
#pragma once
#include <cstdint>

namespace tarvex {

// a (nfb x (i2-i1+1)) := columns i1..i2 of the matrix under label; w: nfb x ntrans work.
void GETORBS(const std::int32_t& label, const std::int32_t& i1, const std::int32_t& i2, double* a, double* w);
// Columns i1..i2 of the matrix under label := a; the other columns keep their stored values.
void PUTORBS(const std::int32_t& label, const std::int32_t& i1, const std::int32_t& i2, const double* a, double* w);

}  // namespace tarvex
