// Derivative batches of the older <aa|bc> class: the all-quantum path of MKAABC one Hermite level
// higher, the bra pair type raised and lowered on its first shell and the ket pair type on each
// of its shells, combined into derivative integrals and handed to GRAABC for the bra atom (centre
// 1) and the two ket atoms (centres 3 and 4). Bra and ket pair types up to d-d.
#pragma once
#include <cstdint>

#include "integrals/multicentre/mkaabc.h"

namespace tarvex {

// The builder contract of the older driver; ZCL, RCL and FOK are not read. Calls with a classical
// or mixed split end the run.
AabcBuild MKDAABC;

// Layout of an all-quantum derivative sub-batch: NSB and the 20 start words (1-based, from the
// free trunk word itrmark). A free trunk too small for one item is fatal.
void GTDOF5(std::int32_t& NSB, const std::int32_t& lev, const std::int32_t& t,
            const std::int32_t& np, const std::int32_t& ncon, const std::int32_t& Ltot,
            std::int32_t& BFA, std::int32_t& BFB, std::int32_t& KFAB, std::int32_t& PQR,
            std::int32_t& RHO2, std::int32_t& TARG, std::int32_t& PREF, std::int32_t& GV,
            std::int32_t& RH, std::int32_t& XB, std::int32_t& IND, std::int32_t& XK,
            std::int32_t& VH, std::int32_t& FZ, std::int32_t& GREP, std::int32_t& VH2,
            std::int32_t& WK1, std::int32_t& WK2, std::int32_t& WK3, std::int32_t& WK4);

// The derivative kernel of one sub-batch of n items (batch arrays from its first item, leading
// dimension nb); AP1..AP3 the first three parts of "aa pairs"; mode the class part code.
void AVANTD(const std::int32_t& n, const std::int32_t& nb, const std::int32_t& lev,
            const std::int32_t& t, const std::int32_t& p, const std::int32_t& kk,
            const std::int32_t& np, const std::int32_t& ncon, const std::int32_t& kcl,
            const std::int32_t& nq, const std::int32_t& Ltot, const double* ABD,
            const double* PQCL, const double* PQQ, const double* R2PQ, const double* SKD,
            const double* UBCD, double* BFA, double* BFB, double* KFAB, double* GV, double* PQR,
            double* RHO2, double* TARG, double* PREF, double* RH, double* XB, double* XK,
            double* VH, double* FZ, double* GREP, double* VH2, double* WK1, double* WK2,
            double* WK3, double* WK4, std::int32_t* IND, const double* AP1, const double* AP2,
            const double* AP3, const std::int32_t& mode);

}  // namespace tarvex
