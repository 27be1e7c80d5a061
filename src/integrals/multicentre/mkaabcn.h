// Coulomb batches of the newer <aa|bc> class: one bra shell pair on one atom against a list of
// ket shell pairs on two other atoms, cut into batches that fit the free trunk, turned from
// [0]^(m) values into bra and ket Hermite blocks by the classical, quantum or mixed path, then
// transformed to Cartesian pair components and handed to the J/K build.
#pragma once
#include <cstdint>

#include "integrals/driver/onecentre_pairs.h"

namespace tarvex {

// The builder words (strategy, level flags, finish words) live in the class drivers' block.
inline AabcflgBlock& AABCNFLG = AABCFLG;

// Batch plan: length n (at most 128), the uncapped quotient nfit, and the 1-based word offsets
// of the batch arrays within the free trunk (1 for an array the path does not use).
struct AabcnwkBlock {
  std::int32_t n, nfit;
  std::int32_t iind, ibra, iket, ivec, imom, iout, iboys, iprod, ifa, ifb, iap, ibp, isp, icoef,
      ilast, idum;
};
extern AabcnwkBlock AABCNWK;

// Hand-off of the finished blocks (n, np): the bra side and the ket side of the J/K build.
using AabcnSink = void (*)(const std::int32_t& n, const std::int32_t& np, const std::int32_t& t,
                           const std::int32_t& iclass, const std::int32_t* idx, const double* v);
struct AabcnOutBlock {
  AabcnSink bra, ket;
};
extern AabcnOutBlock AABCNOUT;  // AABCFOKW and AABCFOKWB unless a caller replaces them

// One-centre pair position tables IPAIR1 / IPAIR2 (666, atoms) of the one-centre set-up, read
// by NOIR for the bra shell positions.
struct AabcnPairPosBlock {
  const std::int32_t* ipair1;
  const std::int32_t* ipair2;
};
extern AabcnPairPosBlock AABCNPOS;

// Everything a path reads, at the batch's first item (f), for nb items.
struct AabcnBatch {
  std::int32_t NB, lsum, nblk, ndo, ncon, npr, p, kind, nh1, ta, tb, L, H, hA, hB, tA, tB, nb, f;
  std::int32_t *ibst1, *ibst2, *ibst3;
  const std::int32_t *bterms, *kterms, *bmx, *pqidx, *lohi, *nmr;
  const double *rhod, *ubcd, *pmruq, *pmr, *dbra, *ucd, *clproj, *dump1, *dump2;
  double *zacc, *clzero, *ft;
  double* at(std::int32_t off) const { return ft + (off - 1); }
};
// Paths: every pair classical; every pair quantum (all ncon ket pairs); mixed.
void CLASSICNEW(const AabcnBatch& c);
void AVANTNEW(const AabcnBatch& c);
void GOULASHNEW(const AabcnBatch& c, std::int32_t jb, std::int32_t ncl, std::int32_t nq);

// Planners: words per item by the strategy AABCNFLG.istrat; a trunk too small for one item is
// fatal. hm1 = LOFFSET(L+1) - 1.
void GTOF5N(const std::int32_t& npr, const std::int32_t& ncon, const std::int32_t& hm1,
            const std::int32_t& L, const std::int32_t& hA, const std::int32_t& hB,
            const std::int32_t& tA, const std::int32_t& tB, const std::int32_t& cA,
            const std::int32_t& cB);
void GTOF6N(const std::int32_t& npr, const std::int32_t& ncon, const std::int32_t& hm1,
            const std::int32_t& L, const std::int32_t& hA, const std::int32_t& hB,
            const std::int32_t& tA, const std::int32_t& tB, const std::int32_t& cA,
            const std::int32_t& cB, const std::int32_t& jb, const std::int32_t& ncl,
            const std::int32_t& nq);

// The 52 arguments of the pipeline's call; the ones marked "not read" by the class are declared
// but ignored. Arrays with leading dimension ndo start at the call's first combination; the
// zero-m dumps have leading dimension nblk. ftrunk: the free trunk (word itrmark).
void MKAABCN(const std::int32_t& NB, std::int32_t& ibst1, std::int32_t& ibst2,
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
             const double* a36, const double* pmruq, const std::int32_t* lohi, const double* a39,
             const std::int32_t* nmr, const double* pmr, double* zacc, const double* dbra,
             const double* ucd, const double* a45, const double* clproj, double* clzero,
             double* a48, const double* dump1, const double* dump2, double* ftrunk,
             const void* a52);

}  // namespace tarvex
