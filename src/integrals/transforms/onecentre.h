// One-centre transforms: the Hermite blocks of a one-centre pair of total degree L (terms
// s = 0 .. L/2 of degree L - 2s, one after the other, lexicographic inside a term) become the
// (L+1)(L+2)/2 Cartesian monomial components of degree L:
//   out(a, b, c) = sum h(a, i) h(b, j) h(c, k) in(term i+j+k, (a-2i, b-2j, c-2k)),
//   h(m, k) = m! / (2^k k! (m-2k)!).
// in and out are separate arrays of blocks of n; out is only written.
#pragma once
#include <cstdint>

namespace tarvex {

void DS1C(const double* in, double* out, const std::int32_t& n);  // degree 2
void FS1C(const double* in, double* out, const std::int32_t& n);  // degree 3
void GS1C(const double* in, double* out, const std::int32_t& n);  // degree 4
void HS1C(const double* in, double* out, const std::int32_t& n);  // degree 5
void IS1C(const double* in, double* out, const std::int32_t& n);  // degree 6
void JS1C(const double* in, double* out, const std::int32_t& n);  // degree 7
void KS1C(const double* in, double* out, const std::int32_t& n);  // degree 8
// Entries with no effect.
void LS1C(const double* in, double* out, const std::int32_t& n);
void MS1C(const double* in, double* out, const std::int32_t& n);
void NS1C(const double* in, double* out, const std::int32_t& n);

}  // namespace tarvex
