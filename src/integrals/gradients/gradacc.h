// Gradient accumulation of derivative-integral batches: each routine contracts one batch (n <= 128
// items) with the density factors of every J/K request and adds the result to that request's
// per-atom gradient accumulators. The builders call them through these pointers, so a test can
// put its own routine in their place to look at the derivative integrals themselves.
#pragma once
#include <cstdint>

namespace tarvex {

// <aa|bc> batches of the older generation (GRAABC) and of the exchange-type builders (GRAABCK):
// pair types of bra and ket, the derivative centre (1..4), the items' first functions of the four
// shells, the derivative integrals and the class part code.
using GraabcFn = void (*)(const std::int32_t& n, const std::int32_t& itype12, const std::int32_t& itype34,
                          const std::int32_t& icent, const std::int32_t* ind1, const std::int32_t* ind2,
                          const std::int32_t* ind3, const std::int32_t* ind4, const double* di,
                          const std::int32_t& ipart);
// <ab|ab> batches: the four level codes, the derivative centre, first functions, integrals.
using GrababFn = void (*)(const std::int32_t& n, const std::int32_t& lev1, const std::int32_t& lev2,
                          const std::int32_t& lev3, const std::int32_t& lev4, const std::int32_t& icent,
                          const std::int32_t* ind1, const std::int32_t* ind2, const std::int32_t* ind3,
                          const std::int32_t* ind4, const double* di);
// Batches of the newer <aa|bc> generation: bra pair type, centre code (1: atom of index column
// jc1, else that of jc2), the two index columns, the index table IND(n, 4), integrals, part code.
using GraabcnzFn = void (*)(const std::int32_t& n, const std::int32_t& itype12, const std::int32_t& icent,
                            const std::int32_t& jc1, const std::int32_t& jc2, const std::int32_t* ind,
                            const double* di, const std::int32_t& ipart);

extern GraabcFn GRAABC;
extern GraabcFn GRAABCK;
extern GrababFn GRABAB;
extern GraabcnzFn GRAABCNZ;

}  // namespace tarvex
