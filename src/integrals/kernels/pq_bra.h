// Bra-side [p|q] formation: the R blocks of a batch summed over the bra primitive pairs, one
// group per bra term and ket level, each primitive pair weighted by the term's coefficient
// 2^(ib+ia+k) A^ib B^ia (A+B)^k.
//
// A term is a quadruple (t, ib, ia, k); a term list is passed as its first quadruple, a level
// list as its first entry, an MX triple as (largest ib, largest ia, largest k).
#pragma once
#include <cstdint>

namespace tarvex {

// Bra-side groups of a batch of ni items, M bra and nk ket primitive pairs each.
//   A, B (ni, M); F0 (ni, nk, M); R levels of block length ni*nk*M; OUT blocks of ni*nk;
//   X (ni, M, .) extra factors read when FLAG > 0; AP, BP, SP (ni, M, .); C (ni, nk, M).
void RTOPQBC(const std::int32_t& ni, const std::int32_t& M, const std::int32_t& nk,
             const std::int32_t* terms, const std::int32_t& nterm, const std::int32_t* mx,
             const std::int32_t* levels, const std::int32_t& nlev, const double* A,
             const double* B, const double* F0, const double* R, double* OUT, const double* X,
             double* AP, double* BP, double* SP, double* C, const std::int32_t& FLAG);

// Powers over cnt elements: AP(:, j) = A^(j+1) (j < mxb), BP(:, j) = B^(j+1) (j < mxa),
// SP(:, j) = (A+B)^j (j <= mxk); columns 1-based.
void PREP(const std::int32_t& cnt, const std::int32_t* MX, const double* A, const double* B,
          double* AP, double* BP, double* SP);

// Coefficient of one term for every item and primitive pair, replicated over nk ket slices:
// C (ni, nk, M) = s 2^sum A^ib B^ia (A+B)^k [X(:, :, FLAG)]. Needs sum >= 1 or FLAG >= 1.
void COEFS(const std::int32_t& ni, const std::int32_t& M, const std::int32_t& nk,
           const std::int32_t* term, const std::int32_t& sum, const std::int32_t& FLAG,
           const double* X, const double* A, const double* B, const double* AP, const double* BP,
           const double* SP, double* C, const double& s);

// OUT(i, 1, q) = s F1(i, q) F2(i, q) ..., factors (ni, M), OUT (ni, nk, M), left to right.
void ONEFAC(const std::int32_t& ni, const std::int32_t& M, const std::int32_t& nk, const double& s,
            const double* F1, double* OUT);
void TWOFAC(const std::int32_t& ni, const std::int32_t& M, const std::int32_t& nk, const double& s,
            const double* F1, const double* F2, double* OUT);
void THRFAC(const std::int32_t& ni, const std::int32_t& M, const std::int32_t& nk, const double& s,
            const double* F1, const double* F2, const double* F3, double* OUT);
void IVFAC(const std::int32_t& ni, const std::int32_t& M, const std::int32_t& nk, const double& s,
           const double* F1, const double* F2, const double* F3, const double* F4, double* OUT);

}  // namespace tarvex
