// Boys columns of one-centre quartets and the Hermite R-integral recursions.
//
// Batch arrays: blocks of n reals, element i of every block belonging to item i.
// F (column array): block m = [0]^(m), m = 0..L. R: levels 1..L, level j from block
// j(j+1)(j+2)/6 - 1 on, its (j+1)(j+2)/2 components (t, u, v) in lexicographic order.
// V: three blocks (x, y, z), the centre difference Q - P.
#pragma once
#include <cstdint>

namespace tarvex {

// OUT(:, m) = sqrt(2/pi) C A^(m+1/2) F_m(0), m = 0..mcount-1 (1 <= mcount <= 16).
void CALC0M1C(const double* C, const double* A, double* OUT, const std::int32_t& n,
              const std::int32_t& mcount);

// One-centre recursion (V = 0): levels 1..L of R from blocks 1..L-1 of F.
void CALCR1C(const std::int32_t& n, const std::int32_t& L, double* R, const double* F);
// Level j >= 3 from level j-2 (one centre).
void CALCRN1C(const std::int32_t& n, const std::int32_t& j, double* OUTj, const double* INj2);
// Level 2 from one column (one centre): (-G, 0, 0, -G, 0, -G).
void CALCR21C(const std::int32_t& n, double* OUT2, const double* Fm);
// Level 1 of one centre: zeros.
void CALCR11C(const std::int32_t& n, double* R);

// General recursion: levels 1..L of R from blocks 1..L of F and V.
void CALCR(const std::int32_t& n, const std::int32_t& L, double* R, const double* V,
           const double* F);
void CALCR1(const std::int32_t& n, double* R1, const double* V, const double* Fm);
void CALCR2(const std::int32_t& n, double* R2, const double* V, const double* R1,
            const double* Fm);
void CALCRN(const std::int32_t& n, const std::int32_t& j, double* OUTj, const double* V,
            const double* INj1, const double* INj2);

}  // namespace tarvex
