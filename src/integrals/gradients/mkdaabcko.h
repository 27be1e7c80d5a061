// Derivative batches of the exchange-type <aa|bc> builder: for every batch the derivatives of the
// batch's integrals with respect to the bra atom (centre code 1) and the atoms of the first and
// second ket shells (codes 3, 4), from the integrals of raised and lowered pair types, handed to
// the exchange gradient accumulation GRAABCK. Bra and ket pair types 0..5 (up to d-d).
#pragma once
#include <cstdint>

namespace tarvex {

// Start words (1-based, free trunk) of the batch arrays, the batch length nbat (at most 128) and
// the words per item of the layout.
struct DaabckoLayout {
  std::int32_t nbat, words;
  std::int32_t IND, GV, GREP, XK, XB, WK1, WK2, WK3, WK4, BFA, BFB, BFAQ, BFBQ, PREF, PREFF, FZ,
      FZF, RH, RHF, PQR, PQRF, F0C, RHC, BCL, VH, VH2, KFAB, KFABF, RES1, RES2;
};
extern DaabckoLayout DAABCKOWK;

// Layouts of the classical, quantum and mixed strategies (a2 = nbp - nbc).
void GTDOF44(std::int32_t& nbat, const std::int32_t& itb, const std::int32_t& itk,
             const std::int32_t& nbp, const std::int32_t& nkp, const std::int32_t& nkc,
             const std::int32_t& ltot, std::int32_t& KFABF, std::int32_t& GV, std::int32_t& RHC,
             std::int32_t& XB, std::int32_t& IND, std::int32_t& XK, std::int32_t& VH,
             std::int32_t& F0C, std::int32_t& GREP, std::int32_t& VH2, std::int32_t& WK1,
             std::int32_t& WK2, std::int32_t& WK3, std::int32_t& WK4, std::int32_t& BCL);
void GTDOF55(std::int32_t& nbat, const std::int32_t& itb, const std::int32_t& itk,
             const std::int32_t& nbp, const std::int32_t& nkp, const std::int32_t& ltot,
             std::int32_t& BFA, std::int32_t& BFB, std::int32_t& KFAB, std::int32_t& PQR,
             std::int32_t& RES1, std::int32_t& RES2, std::int32_t& PREF, std::int32_t& GV,
             std::int32_t& RH, std::int32_t& XB, std::int32_t& IND, std::int32_t& XK,
             std::int32_t& VH, std::int32_t& FZ, std::int32_t& GREP, std::int32_t& VH2,
             std::int32_t& WK1, std::int32_t& WK2, std::int32_t& WK3, std::int32_t& WK4);
void GTDOF66(std::int32_t& nbat, const std::int32_t& itb, const std::int32_t& itk,
             const std::int32_t& nbp, const std::int32_t& nkp, const std::int32_t& nkc,
             const std::int32_t& nkq, const std::int32_t& ltot, const std::int32_t& a2,
             std::int32_t& BFA, std::int32_t& BFB, std::int32_t& BFAQ, std::int32_t& BFBQ,
             std::int32_t& KFAB, std::int32_t& KFABF, std::int32_t& PQR, std::int32_t& PQRF,
             std::int32_t& PREF, std::int32_t& PREFF, std::int32_t& GV, std::int32_t& RH,
             std::int32_t& RHF, std::int32_t& RHC, std::int32_t& XB, std::int32_t& IND,
             std::int32_t& XK, std::int32_t& VH, std::int32_t& FZ, std::int32_t& FZF,
             std::int32_t& F0C, std::int32_t& GREP, std::int32_t& VH2, std::int32_t& WK1,
             std::int32_t& WK2, std::int32_t& WK3, std::int32_t& WK4, std::int32_t& BCL);

// Everything one batch's builder reads: the call's arguments at the batch's first item s.
struct DaabckoBatch {
  std::int32_t n, nitem, nrd, ldi, itb, itk, ipbra, kbra, nbp, nbc, nkp, nkc, nkq, ltot, ipart;
  const double *ABD, *PQCL, *PQQ, *UBCD, *ZCL, *zm1, *zm2, *RCLX;
  double* trunk;
};
// Builders: prologue, the three centres' evaluations, transforms and assembly, three GRAABCK calls.
void CLASSICD(const DaabckoBatch& b);
void AVANTDD(const DaabckoBatch& b);
void GOULASHD(const DaabckoBatch& b);

// The 28 arguments of MKAABCKO in the same order and the caller's J/K routine (not read). zm1 and
// zm2 carry ltot+2 zero-m columns, RCLX the classical R integrals of levels 1..ltot+1.
void MKDAABCKO(const std::int32_t& nitem, const std::int32_t& ldi, const std::int32_t& nkp,
               const std::int32_t& nkc, const std::int32_t& nkq, const std::int32_t& nbp,
               const std::int32_t& nbc, const std::int32_t& ipbra, const std::int32_t& kbra,
               const std::int32_t& itb, const std::int32_t& itk, const std::int32_t& ltot,
               const std::int32_t& ipart, const std::int32_t& ioff, const std::int32_t* KIAT,
               const std::int32_t* iket, const double* GPAIR, const double* PQCL,
               const double* PQQ, const double* R2PQ, const double* UBCD, const double* SKD,
               const double* ABD, const double* ZCL, const double* zm1, const double* zm2,
               const double* RCLX, double* trunk, const void* fok);

}  // namespace tarvex
