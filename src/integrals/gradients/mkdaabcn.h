// Derivative batches of the newer <aa|bc> class: for one bra shell pair on one atom and its ket
// pair list, the Hermite blocks of the pair types one angular momentum up and one down on the bra
// and on each ket shell, transformed to Cartesian components, assembled into derivative integrals
// and handed to the gradient accumulation GRAABCNZ (centre codes 1: bra atom, 3, 4: ket atoms).
#pragma once
#include <cstdint>

#include "integrals/multicentre/mkaabcn.h"

namespace tarvex {

// The finish words of the six block buffers are AABCNFLG's ifin1 raised bra, ifin2 lowered bra,
// ifin3 / ifin4 raised ket side 1 / 2, ifin5 / ifin6 lowered ket side 1 / 2 (1: the buffer holds
// a finish).

// Batch plan of the derivative builder: length n (at most 128), the uncapped quotient nfit, the
// 1-based word offsets of the batch arrays in the free trunk (1 for an array the path does not
// use), and the pair order word of the ket transforms.
struct DaabcnwkBlock {
  std::int32_t n, nfit;
  std::int32_t iind, ibrar, iket1r, ibral, iket2r, iket1l, iket2l, ivec, imom, iwork, ider, iboys,
      iprod, ifa, ifb, iap, ibp, isp, icoef, ilast, iherm, iacc[6], idum;
  std::int32_t iord[2];
};
extern DaabcnwkBlock DAABCNWK;

// Raised and lowered types of the batch and the ket-side coefficient arrays (g, ncon, *) of the
// raised and lowered ket types, side 1 then side 2.
struct DaabcnTypes {
  std::int32_t tap, tam;        // ta+ and ta- (-1: none)
  std::int32_t tkp[2], tkm[2];  // tb+(s), tb-(s) without sign (-1: none)
  const double* ucdk[4];        // raised 1, lowered 1, raised 2, lowered 2
  std::int32_t lterms[4 * 16];  // term list of ta- with its third factor power raised by one
  std::int32_t lmx[3], rmx[3];  // maxima of that list and of the list of ta+
};

// Paths of one batch (the twin's batch description with the level raised by one).
void CLASSICNEWD(const AabcnBatch& c, const DaabcnTypes& d);
void AVANTNEWD(const AabcnBatch& c, const DaabcnTypes& d);
void GOULASHNEWD(const AabcnBatch& c, const DaabcnTypes& d, std::int32_t jb, std::int32_t ncl,
                 std::int32_t nq);

// Planners on the raised sizes (hm1 = LOFFSET(L'+1) - 1, L' the raised level); a trunk too small
// for one item is fatal.
void GTDOF5N(const std::int32_t& npr, const std::int32_t& ncon, const std::int32_t& hm1,
             const std::int32_t& L, const std::int32_t& hA, const std::int32_t& hB,
             const std::int32_t& tA, const std::int32_t& tB, const std::int32_t& cA,
             const std::int32_t& cB);
void GTDOF6N(const std::int32_t& npr, const std::int32_t& ncon, const std::int32_t& hm1,
             const std::int32_t& L, const std::int32_t& hA, const std::int32_t& hB,
             const std::int32_t& tA, const std::int32_t& tB, const std::int32_t& cA,
             const std::int32_t& cB, const std::int32_t& jb, const std::int32_t& ncl,
             const std::int32_t& nq);

// The two halves of the classical bra finish. BRAFINCLD: OUT(:, c) += C(:, k+1) A(:, pos) (OUT
// cleared in columns 1..ncl first when flag is 0). BETAK: D(:, pos) += C(:, k+1) Y(:, c).
// A, Y, D (g, *); C (n, 4); OUT (n, *).
void BRAFINCLD(const std::int32_t& flag, const std::int32_t& ncl, const std::int32_t& g,
               const std::int32_t& n, const std::int32_t& nterm, const std::int32_t* terms,
               const double* A, const double* C, double* OUT);
void BETAK(const std::int32_t& u1, const std::int32_t& g, const std::int32_t& n,
           const std::int32_t& nterm, const std::int32_t* terms, const double* Y, const double* C,
           double* D);

// The 56 arguments of the pipeline's call: 1..44 as MKAABCN's, (45)..(48) the ket coefficient
// arrays of raised side 1, lowered side 1, raised side 2, lowered side 2, then MKAABCN's 45..52.
// L is the class level of the underived integrals; dump1 / dump2 carry the orders 0..L+1.
// mode (21) is the part code passed to GRAABCNZ.
void MKDAABCN(const std::int32_t& NB, std::int32_t& ibst1, std::int32_t& ibst2,
              std::int32_t& ibst3, const std::int32_t& a5, const std::int32_t& a6,
              const std::int32_t& lsum, const std::int32_t& nblk, const std::int32_t& ndo,
              const std::int32_t& ncon, const std::int32_t& ncl, const std::int32_t& nq,
              const std::int32_t& npr, const std::int32_t& jb, const std::int32_t& p,
              const std::int32_t& kind, const std::int32_t& nh1, const std::int32_t& ta,
              const std::int32_t& tb, const std::int32_t& L, const std::int32_t& mode,
              const std::int32_t& o, const std::int32_t* kiat, const std::int32_t* kbf,
              const std::int32_t* a25, const std::int32_t* pqidx, const double* a27,
              const double* rhod, const double* gpair, const double* a30, const double* a31,
              const double* a32, const double* ubcd, const double* a34, const double* a35,
              const double* a36, const double* pmruq, const std::int32_t* lohi,
              const double* a39, const std::int32_t* nmr, const double* pmr, double* zacc,
              const double* dbra, const double* ucd, const double* ucdr1, const double* ucdl1,
              const double* ucdr2, const double* ucdl2, const double* a49, const double* clproj,
              double* clzero, double* a52, const double* dump1, const double* dump2,
              double* ftrunk, const void* a56);

}  // namespace tarvex
