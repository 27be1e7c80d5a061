// Exchange batches of the newer <aa|bc> pipeline: one bra one-centre shell pair against nitem
// items (bra atom with one ket shell pair) whose ket data and zero-m columns the pipeline has
// prepared, built by the classical, quantum or mixed strategy, transformed to Cartesian pair
// components and handed to the exchange scatter.
#pragma once
#include <cstdint>

#include "integrals/multicentre/mkaabc.h"

namespace tarvex {

// The exchange scatter the builder calls: AABCKFOK unless a caller replaces it.
struct AabckoOutBlock {
  AabcFokFn fok;
};
extern AabckoOutBlock AABCKOOUT;

// Item arrays 17..24 and 27 with leading dimension ldi from the call's first item; KIAT and
// iket(ldi, 2) from their first row (item i at row ioff + i); zm1 (nitem, nkp or nkq, nbp,
// 0:ltot) and zm2 (nitem, nkc, nbp - nbc, 0:ltot) from the call's first item; R2PQ and SKD are
// not read; trunk the free trunk word itrmark.
void MKAABCKO(const std::int32_t& nitem, const std::int32_t& ldi, const std::int32_t& nkp,
              const std::int32_t& nkc, const std::int32_t& nkq, const std::int32_t& nbp,
              const std::int32_t& nbc, const std::int32_t& ipbra, const std::int32_t& kbra,
              const std::int32_t& itb, const std::int32_t& itk, const std::int32_t& ltot,
              const std::int32_t& ipart, const std::int32_t& ioff, const std::int32_t* KIAT,
              const std::int32_t* iket, const double* GPAIR, const double* PQCL,
              const double* PQQ, const double* R2PQ, const double* UBCD, const double* SKD,
              const double* ABD, const double* ZCL, const double* zm1, const double* zm2,
              const double* RCLX, double* trunk);

// Layouts (quantum, mixed): nbat items per batch (at most 128) and the 1-based start words in
// the free trunk; the free trunk too small for one item is fatal.
void GTOF5K(std::int32_t& nbat, const std::int32_t& itb, const std::int32_t& itk,
            const std::int32_t& nbp, const std::int32_t& nkp, const std::int32_t& nr,
            const std::int32_t& npq, const std::int32_t& ncl, const std::int32_t& ltot,
            const std::int32_t& nbb, const std::int32_t& nbk, const std::int32_t& ntra,
            const std::int32_t& ntrb, std::int32_t& BFA, std::int32_t& BFB, std::int32_t& KFA,
            std::int32_t& KFB, std::int32_t& PQR, std::int32_t& RES1, std::int32_t& RES2,
            std::int32_t& PREF, std::int32_t& GV, std::int32_t& RH, std::int32_t& XB,
            std::int32_t& IND, std::int32_t& XK, std::int32_t& VH, std::int32_t& FZ,
            std::int32_t& GREP, std::int32_t& VC, std::int32_t& WK1, std::int32_t& WK2,
            std::int32_t& WK3, std::int32_t& WK4);
void GTOF6K(std::int32_t& nbat, const std::int32_t& itb, const std::int32_t& itk,
            const std::int32_t& nbp, const std::int32_t& nbc, const std::int32_t& nkc,
            const std::int32_t& nkq, const std::int32_t& nr, const std::int32_t& npq,
            const std::int32_t& ncl, const std::int32_t& ltot, const std::int32_t& nbb,
            const std::int32_t& nbk, const std::int32_t& ntra, const std::int32_t& ntrb,
            std::int32_t& BFA, std::int32_t& BFB, std::int32_t& KFA, std::int32_t& KFB,
            std::int32_t& PQR, std::int32_t& RES1, std::int32_t& RES2, std::int32_t& PREF,
            std::int32_t& GV, std::int32_t& RH, std::int32_t& XB, std::int32_t& IND,
            std::int32_t& XK, std::int32_t& VH, std::int32_t& FZ, std::int32_t& GREP,
            std::int32_t& VC, std::int32_t& WK1, std::int32_t& WK2, std::int32_t& WK3,
            std::int32_t& WK4, std::int32_t& RHC, std::int32_t& F0C, std::int32_t& BCL,
            std::int32_t& BFAQ, std::int32_t& BFBQ, std::int32_t& KFAF, std::int32_t& KFBF,
            std::int32_t& PQRF, std::int32_t& RES3, std::int32_t& RES4, std::int32_t& PREFF);

// Builders: leave the batch's Hermite blocks (n, nhk, nhb) at VH. AP1..AP4 the "aa pairs" parts
// (AP2 not read); zm1, zm2 from the batch's first item, leading dimension nitem.
void AVANTK(const std::int32_t& nitem, const std::int32_t& n, const std::int32_t& ldi,
            const std::int32_t& itb, const std::int32_t& itk, const std::int32_t& ipbra,
            const std::int32_t& kbra, const std::int32_t& nbp, const std::int32_t& nkp,
            const std::int32_t& nkc, const std::int32_t& nkq, const std::int32_t& nr,
            const std::int32_t& ltot, const std::int32_t& nhb, const std::int32_t& nhk,
            const double* ABD, const double* PQCL, const double* PQQ, const double* R2PQ,
            const double* SKD, const double* UBCD, double* BFA, double* BFB, double* KFA,
            double* KFB, double* PQR, double* RES1, double* RES2, double* PREF, double* RH,
            double* XB, double* XK, double* VH, double* FZ, double* VC, double* WK1,
            double* WK2, double* WK3, double* WK4, const double* AP1, const double* AP2,
            const double* AP3, const double* zm1, const double* zm2);
void GOULASHK(const std::int32_t& nitem, const std::int32_t& n, const std::int32_t& ldi,
              const std::int32_t& itb, const std::int32_t& itk, const std::int32_t& ipbra,
              const std::int32_t& kbra, const std::int32_t& nbp, const std::int32_t& nkp,
              const std::int32_t& a2, const std::int32_t& nkq, const std::int32_t& nkc,
              const std::int32_t& nr, const std::int32_t& ltot, const std::int32_t& nhb,
              const std::int32_t& nhk, const double* ABD, const double* PQCL, const double* PQQ,
              const double* R2PQ, const double* SKD, const double* UBCD, double* BFA,
              double* BFB, double* KFA, double* KFB, double* PQR, double* RES1, double* RES2,
              double* PREF, double* RH, double* XB, double* XK, double* VH, double* FZ,
              double* VC, double* WK1, double* WK2, double* WK3, double* WK4, double* RHC,
              double* F0C, double* BCL, double* BFAQ, double* BFBQ, double* KFAF, double* KFBF,
              double* PQRF, double* RES3, double* RES4, double* PREFF, const double* ZCL,
              const double* RCLX, const double* AP1, const double* AP2, const double* AP3,
              const double* AP4, const double* zm1, const double* zm2);

}  // namespace tarvex
