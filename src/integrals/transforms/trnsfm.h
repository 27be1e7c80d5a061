// The pair-transform dispatcher: the Hermite index of one side of a batch array becomes the
// normalised Cartesian components of that side's shell pair, in pair order (first shell major).
#pragma once
#include <cstdint>

namespace tarvex {

// a: the side's Hermite blocks (one- or two-centre term list of `type`), work space for two-centre
// types d-p and up; b: the result in blocks 0 .. NCARTPR(type) - 1; type 1..14 (ps .. gg); ncen 1 one
// centre, anything else two centres; n: block length; g: pair vector (three blocks of n, two centres only).
void TRNSFM(double* a, double* b, const std::int32_t& type, const std::int32_t& ncen, const std::int32_t& n,
            const double* g);

// b(:, j, i) = a(:, i, j): a is (n, m1, m2), b is (n, m2, m1).
void TRNSPS(const double* a, double* b, const std::int32_t& m1, const std::int32_t& m2, const std::int32_t& n);

// out block k = NORMC(i, la) NORMC(j, lb) in block k, k = (i - 1) NCARTL(lb) + j - 1; in may be out.
void NORM2C(const double* in, double* out, const std::int32_t& n, const std::int32_t& la, const std::int32_t& lb);

// In place: the monomials of degree la + lb in the first blocks of b become the normalised pair
// components of (la, lb).
void REBLOCK(double* b, const std::int32_t& n, const std::int32_t& la, const std::int32_t& lb);

}  // namespace tarvex
