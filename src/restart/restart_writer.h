// The restart input file (unit 68): a new input file in the job's input syntax holding the
// general keywords, the Z-matrix, the user's sections, the orbitals as a &guess section and the
// Hessian. mode 0: "restart.in"; > 0: "step.in" (ends with END_OF_INPUT); < 0: "iterxx.in".
#pragma once
#include <cstdint>

namespace tarvex {

// Allocates the nfb x nfb work array and calls INOUT. The modes call ZINOUT(0, 0, 0, 0).
void ZINOUT(std::int32_t mode, std::int32_t iorb, std::int32_t iforce, std::int32_t igeo);
// iorb < 0: no &guess part (1 with icomp = 1 adds the J/K matrices); iforce != 0: write even
// when the Hessian has been updated; igeo >= 1: energy and &geo, > 1: &grad, >= 4: &hess
// for any mode.
void INOUT(double* work, std::int32_t mode, std::int32_t iorb, std::int32_t iforce,
           std::int32_t igeo);

}  // namespace tarvex
