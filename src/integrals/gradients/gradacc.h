// Gradient accumulation of derivative-integral batches: each routine contracts one batch (n <= 128
// items) with the density factors of every J/K request and adds the result to that request's
// per-atom gradient accumulators. The builders call them through these pointers, so a test can
// put its own routine in their place to look at the derivative integrals themselves.
#pragma once
#include <cstdint>

#include "state/types.h"

namespace tarvex {

// Per-atom gradient accumulators (row = atom, column = direction) of the Coulomb (gradj) and
// exchange (gradk) contributions. They start at zero with the process and only grow: nothing
// clears them.
struct GradBlock {
  RArr<MXATOM, 3> gradj;
  RArr<MXATOM, 3> gradk;
};
extern GradBlock GRADAABB;  // <aa|bb>
extern GradBlock GRADAABC;  // <aa|bc>, both generations
extern GradBlock GRADABAB;  // <ab|ab>, <ab|cd>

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

// The drivers the pointers start with. A batch beyond 128 items, a pair type outside 0..14 or a
// level code outside 1..5, and a request kind (jkty) other than 0 or 1 end the run with a message.
void graabc_accumulate(const std::int32_t& n, const std::int32_t& itype12, const std::int32_t& itype34,
                       const std::int32_t& icent, const std::int32_t* ind1, const std::int32_t* ind2,
                       const std::int32_t* ind3, const std::int32_t* ind4, const double* di,
                       const std::int32_t& ipart);
void graabck_accumulate(const std::int32_t& n, const std::int32_t& itype12, const std::int32_t& itype34,
                        const std::int32_t& icent, const std::int32_t* ind1, const std::int32_t* ind2,
                        const std::int32_t* ind3, const std::int32_t* ind4, const double* di,
                        const std::int32_t& ipart);
void grabab_accumulate(const std::int32_t& n, const std::int32_t& lev1, const std::int32_t& lev2,
                       const std::int32_t& lev3, const std::int32_t& lev4, const std::int32_t& icent,
                       const std::int32_t* ind1, const std::int32_t* ind2, const std::int32_t* ind3,
                       const std::int32_t* ind4, const double* di);
void graabcnz_accumulate(const std::int32_t& n, const std::int32_t& itype12, const std::int32_t& icent,
                         const std::int32_t& jc1, const std::int32_t& jc2, const std::int32_t* ind,
                         const double* di, const std::int32_t& ipart);
// <aa|bb> batches (the GRAABB pointer of the class): exchange only for the items CRAPOLA marks.
void graabb_accumulate(std::int32_t n, std::int32_t lev1, std::int32_t lev2, std::int32_t lev3,
                       std::int32_t lev4, std::int32_t icent, const std::int32_t* ind1, const std::int32_t* ind2,
                       const std::int32_t* ind3, const std::int32_t* ind4, const double* di);

// GRADAABC.gradj *= 8 over the atoms of the job.
void EIGHTAM();

extern GraabcFn GRAABC;
extern GraabcFn GRAABCK;
extern GrababFn GRABAB;
extern GraabcnzFn GRAABCNZ;

}  // namespace tarvex
