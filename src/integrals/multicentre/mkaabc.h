// Batches of the older <aa|bc> class: one bra one-centre shell pair against up to nb ket items
// that the class driver laid out in the trunk, cut into sub-batches that fit the free trunk,
// built in Hermite form by the classical, quantum or mixed kernel, transformed to Cartesian
// pair components and handed to the J/K build.
//
// Batch arrays of the driver (leading dimension nb, item fastest): KIAT(nb) bra atoms, IFUN(nb,2)
// first functions of the two ket shells (4-byte integers), GPAIR(nb,3) R_c - R_b, PQCL(nb,kcl,3)
// and PQQ(nb,nq,3) P - R_a of the far and near ket primitive pairs, R2PQ, UBCD, SKD (nb,ncon)
// and ABD(nb,ncon,2) with the far pairs first, ZCL(nb,kcl,0:*) and RCL(nb,kcl,*) the classical
// zero-m values and R integrals of the far pairs.
#pragma once
#include <cstdint>

namespace tarvex {

// The <aa|bc> J/K build routine: n items, NCARTPR of the bra and ket pair types, the types, the
// index vector idx(n,4), the integrals x(n, npa, npb), the class mode and two work arrays.
using AabcFokFn = void (*)(const std::int32_t& n, const std::int32_t& npa, const std::int32_t& npb,
                           const std::int32_t& ta, const std::int32_t& tb, const std::int32_t* idx,
                           double* x, const std::int32_t& mode, double* fv, double* dv);

// The builder contract of the older <aa|bc> driver (MKAABC and its derivative twin): items
// lo+1..lo+cnt, bra primitive pairs 1..q0 classical and q0+1..np quantum. KIAT and IFUN from
// their first element, GPAIR .. RCL from item lo+1, FREE the trunk word itrmark.
using AabcBuild = void(
    const std::int32_t& cnt, const std::int32_t& nb, const std::int32_t& ncon,
    const std::int32_t& kcl, const std::int32_t& nq, const std::int32_t& np,
    const std::int32_t& q0, const std::int32_t& p, const std::int32_t& kk,
    const std::int32_t& lev, const std::int32_t& t, const std::int32_t& Ltot,
    const std::int32_t& mode, const std::int32_t& lo, const std::int32_t* KIAT,
    const std::int32_t* IFUN, const double* GPAIR, const double* PQCL, const double* PQQ,
    const double* R2PQ, const double* UBCD, const double* SKD, const double* ABD,
    const double* ZCL, const double* RCL, double* FREE, AabcFokFn FOK);
using AabcBuildFn = AabcBuild*;

AabcBuild MKAABC;

// Layouts: NSB (items per sub-batch, at most 128) and the 1-based start words, counted from the
// free trunk word itrmark, of the work arrays; a word of an array the layout does not use is 1.
// The free trunk (ntrunk - itrmark of ATEICTL) too small for one item is fatal.
// Fully classical sub-batch.
void GTOF4(std::int32_t& NSB, const std::int32_t& lev, const std::int32_t& t,
           const std::int32_t& kcl, const std::int32_t& ncmp, const std::int32_t& npq,
           const std::int32_t& nl, const std::int32_t& Ltot, const std::int32_t& nbp,
           const std::int32_t& nkp, const std::int32_t& ntra, const std::int32_t& ntrb,
           std::int32_t& KFA, std::int32_t& KFB, std::int32_t& GV, std::int32_t& XB,
           std::int32_t& IND, std::int32_t& XK, std::int32_t& VH, std::int32_t& GREP,
           std::int32_t& VC, std::int32_t& WK1, std::int32_t& WK2, std::int32_t& WK3,
           std::int32_t& WK4, std::int32_t& RHC, std::int32_t& F0C, std::int32_t& BCL);
// All quantum.
void GTOF5(std::int32_t& NSB, const std::int32_t& lev, const std::int32_t& t,
           const std::int32_t& np, const std::int32_t& ncon, const std::int32_t& ncmp,
           const std::int32_t& npq, const std::int32_t& nl, const std::int32_t& Ltot,
           const std::int32_t& nbp, const std::int32_t& nkp, const std::int32_t& ntra,
           const std::int32_t& ntrb, std::int32_t& BFA, std::int32_t& BFB, std::int32_t& KFA,
           std::int32_t& KFB, std::int32_t& PQR, std::int32_t& RHO2, std::int32_t& TARG,
           std::int32_t& PREF, std::int32_t& GV, std::int32_t& RH, std::int32_t& XB,
           std::int32_t& IND, std::int32_t& XK, std::int32_t& VH, std::int32_t& FZ,
           std::int32_t& GREP, std::int32_t& VC, std::int32_t& WK1, std::int32_t& WK2,
           std::int32_t& WK3, std::int32_t& WK4);
// Mixed.
void GTOF6(std::int32_t& NSB, const std::int32_t& lev, const std::int32_t& t,
           const std::int32_t& np, const std::int32_t& q0, const std::int32_t& kcl,
           const std::int32_t& nq, const std::int32_t& ncmp, const std::int32_t& npq,
           const std::int32_t& nl, const std::int32_t& Ltot, const std::int32_t& nbp,
           const std::int32_t& nkp, const std::int32_t& ntra, const std::int32_t& ntrb,
           std::int32_t& BFA, std::int32_t& BFB, std::int32_t& KFA, std::int32_t& KFB,
           std::int32_t& PQR, std::int32_t& RHO2, std::int32_t& TARG, std::int32_t& PREF,
           std::int32_t& GV, std::int32_t& RH, std::int32_t& XB, std::int32_t& IND,
           std::int32_t& XK, std::int32_t& VH, std::int32_t& FZ, std::int32_t& GREP,
           std::int32_t& VC, std::int32_t& WK1, std::int32_t& WK2, std::int32_t& WK3,
           std::int32_t& WK4, std::int32_t& RHC, std::int32_t& F0C, std::int32_t& BCL,
           std::int32_t& BFAQ, std::int32_t& BFBQ, std::int32_t& KFAF, std::int32_t& KFBF,
           std::int32_t& PQRF, std::int32_t& RHO2F, std::int32_t& TARGF, std::int32_t& PREFF);

// Kernels: leave the sub-batch's Hermite blocks VH(n, NHB2, NHB1) (ket block before bra block).
// Batch arrays from the sub-batch's first item, leading dimension nb; AP1..AP4 the four parts
// of "aa pairs".
// Every bra primitive pair classical, all kcl ket pairs far (bra moments of split point s = 1).
void CLASSIC(const std::int32_t& n, const std::int32_t& nb, const std::int32_t& lev,
             const std::int32_t& t, const std::int32_t& p, const std::int32_t& kk,
             const std::int32_t& kcl, const std::int32_t& np, const std::int32_t& ncmp,
             const std::int32_t& NHB1, const std::int32_t& NHB2, const double* ABD,
             const double* ZCL, const double* RCL, double* KFA, double* KFB, double* XB,
             double* XK, double* VH, double* WK1, double* WK2, double* WK3, double* WK4,
             double* RHC, double* F0C, double* BCL, const double* AP4);
// Every bra and ket primitive pair quantum.
void AVANT(const std::int32_t& n, const std::int32_t& nb, const std::int32_t& lev,
           const std::int32_t& t, const std::int32_t& p, const std::int32_t& kk,
           const std::int32_t& np, const std::int32_t& ncon, const std::int32_t& kcl,
           const std::int32_t& nq, const std::int32_t& ncmp, const std::int32_t& Ltot,
           const std::int32_t& NHB1, const std::int32_t& NHB2, const double* ABD,
           const double* PQCL, const double* PQQ, const double* R2PQ, const double* SKD,
           const double* UBCD, double* BFA, double* BFB, double* KFA, double* KFB, double* PQR,
           double* RHO2, double* TARG, double* PREF, double* GV, double* RH, double* XB,
           std::int32_t* IND, double* XK, double* VH, double* FZ, double* GREP, double* VC,
           double* WK1, double* WK2, double* WK3, double* WK4, const double* AP1,
           const double* AP2, const double* AP3);
// Near part, far quantum part (bra pairs q0+1..np) and classical part (bra pairs 1..q0).
void GOULASH(const std::int32_t& n, const std::int32_t& nb, const std::int32_t& lev,
             const std::int32_t& t, const std::int32_t& p, const std::int32_t& kk,
             const std::int32_t& np, const std::int32_t& ncon, const std::int32_t& nclsp,
             const std::int32_t& nq, const std::int32_t& kcl, const std::int32_t& ncmp,
             const std::int32_t& Ltot, const std::int32_t& NHB1, const std::int32_t& NHB2,
             const double* ABD, const double* PQCL, const double* PQQ, const double* R2PQ,
             const double* SKD, const double* UBCD, double* BFA, double* BFB, double* BFAQ,
             double* BFBQ, double* KFA, double* KFB, double* KFAF, double* KFBF, double* PQR,
             double* PQRF, double* RHO2, double* TARG, double* PREF, double* RHO2F,
             double* TARGF, double* PREFF, double* FZ, double* RH, double* XB, double* XK,
             double* VH, double* WK1, double* WK2, double* WK3, double* WK4, double* F0C,
             double* RHC, double* BCL, const double* ZCL, const double* RCL, const double* AP1,
             const double* AP2, const double* AP3, const double* AP4);

}  // namespace tarvex
