// Symmetry of the right-hand sides of the RWR sets.
#pragma once
#include <cstdint>

#include "state/types.h"

namespace tarvex {

// Column shells of the right-hand sides (USEIB): their number and type codes 1 (s) to 5 (g).
struct RhscolsBlock {
  std::int32_t nbcib;
  IArr<MXBF> ltyib;
};
extern RhscolsBlock RHSCOLS;

// nbcib, ltyib for the numj column functions of set mrwr.
void USEIB(const std::int32_t& mrwr, const std::int32_t& numj);
// x := R(h)' x Rc(iop)' for the rows of atom ic (x, y: ld rows, numj columns; y work),
// h = iopinv(iop).
void ROTRHS(const std::int32_t& ic, const std::int32_t& numj, double* x, double* y, const std::int32_t& ld,
            const std::int32_t& iop);
// Carries the right-hand sides x1 (ntnc x numj) of set nrwr atom by atom under irwrop(nrwr),
// reports the differences from the stored ones and, with isymm >= 8, stores them in x2 (nt x numj).
// w, w2: mxnafd x numj work.
void SYMRHS(const std::int32_t& nrwr, const std::int32_t& mrwr, const std::int32_t& ntnc, const std::int32_t& nt,
            const std::int32_t& numj, const std::int32_t& numx, const double* x1, double* x2, double* w, double* w2);

}  // namespace tarvex
