// Ket-side [p|q] formation: the bra-side groups summed over the ket primitive pairs with the
// signed ket coefficients, spread into the matrix of Hermite block pairs by an output routine.
#pragma once
#include <cstdint>

namespace tarvex {

// Output routine: places WORK (level t + tau) into OUT at (ket term's first row, bra term's
// first column): block (pos(ek) + X pos(eb)) gets WORK block pos(eb + ek).
using PqOutputFn = void (*)(const std::int32_t& ni, const std::int32_t* braterm,
                            const std::int32_t* ketterm, const std::int32_t& X, const double* WORK,
                            double* OUT);

// IN: bra-side groups (blocks of ni*mk); WORK: one level of blocks of ni; OUT (ni, X, .):
// block (r, c) at (r + X c) ni, r ket Hermite block, c bra Hermite block.
void RTOPQKC(const std::int32_t& ni, const std::int32_t& mk, const std::int32_t* braterms,
             const std::int32_t& nbra, const std::int32_t* levels, const std::int32_t& nlev,
             const std::int32_t* ketterms, const std::int32_t& nket, const std::int32_t* mx,
             const double* A, const double* B, const double* IN, double* WORK, double* OUT,
             const std::int32_t& nbrablk, const std::int32_t& X, const double* XF, double* AP,
             double* BP, double* SP, double* C, const std::int32_t& FLAG, PqOutputFn output);

// Stores (SMEAR) or adds (SANDWICH) the work level into OUT.
void SMEAR(const std::int32_t& ni, const std::int32_t* braterm, const std::int32_t* ketterm,
           const std::int32_t& X, const double* WORK, double* OUT);
void SANDWICH(const std::int32_t& ni, const std::int32_t* braterm, const std::int32_t* ketterm,
              const std::int32_t& X, const double* WORK, double* OUT);

}  // namespace tarvex
