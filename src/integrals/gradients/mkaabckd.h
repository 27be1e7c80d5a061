// Gradient twin of the <aa|bc> ket-side assembly: from the same accumulations (ZACC, CLZERO)
// it finishes the ket blocks of the pair types raised and lowered by one on each ket shell
// (side 1 the shell on atom b, side 2 the shell on atom c), transforms them to Cartesian
// components, combines raised and lowered blocks into derivative integrals (DASSEM) and hands
// each side to GRAABCNZ, which adds the contribution to the atom of that ket shell.
//
// Arrays as for MKAABCK (integrals/multicentre/mkaabck.h); the four coefficient arrays UCR1,
// UCL1, UCR2, UCL2 (raised side 1, lowered side 1, raised side 2, lowered side 2) are shaped
// like UCD, (ndo, ncon, NTERM(type,2)). Ket pair types 0..5 (up to d-d).
#pragma once
#include <cstdint>

namespace tarvex {

// Sub-batch plan: length nsb (at most 128), the uncapped quotient mc and the 1-based word
// offsets in the free trunk.
struct KetawkdBlock {
  std::int32_t nsb, mc;
  std::int32_t iind, igv, irucl, ivkr1, ivkr2, ivkl1, ivkl2, ivkc, idvk;
};
extern KetawkdBlock KETAWKD;

// Plan for nhd = LOFFSET(Ls+2) - 1, nhbm = NHBLK(tR2,2), ntm = NTERM(tR2,2), the Cartesian floor
// ncmin (6) and ncr = NCARTPR(tR2); a trunk too small for one item is fatal ("Need to much in
// gtof5").
void GTOFKETD(const std::int32_t& nhd, const std::int32_t& nhbm, const std::int32_t& ntm,
              const std::int32_t& ncmin, const std::int32_t& ncr);

// Quantum finish of one raised or lowered type: KETFIN with the type's own terms and
// coefficients, skipping the bra levels that only gradient mode added (levgrd 1). kids, dbra and
// work are not read.
void KETFINDER(const std::int32_t& init, const std::int32_t& nsub, const std::int32_t& ndo,
               const std::int32_t& n, const std::int32_t& ncon, const std::int32_t& nk,
               const std::int32_t& k0, const std::int32_t& nhbx, const std::int32_t& nterm,
               const std::int32_t& nh1, const std::int32_t& NB, const std::int32_t& nlevk,
               const std::int32_t* levk, const std::int32_t& L, const std::int32_t* kterms,
               const std::int32_t* kids, const std::int32_t* nmr, const double* dbra,
               const std::int32_t* pqidx, const std::int32_t* levgrd, const double* pmr,
               const double* zacc, const double* coef, double* work, double* vk);

// Classical finish of one type: RUCL for levels up to nhx, VK cleared first when qflag is 0,
// then VK(i,col) += CLZERO(i,pos) RUCL(i,PQIDX(pos,ket column),q) over the bra levels with
// levgrd 0.
void KETFINCLD(const std::int32_t& ncon, const std::int32_t& ncl, const std::int32_t& nhx,
               const std::int32_t& qflag, const std::int32_t& nhbx, const std::int32_t& ndo,
               const std::int32_t& NB, const std::int32_t& n, const std::int32_t& nh1,
               const std::int32_t& nterm, const std::int32_t& nlevk, const std::int32_t* levk,
               const std::int32_t* levgrd, const std::int32_t* pqidx, const std::int32_t* kterms,
               const double* clzero, double* rucl, const double* rcl, const double* coef,
               double* vk);

// The raised and lowered finishes of both sides; KETDONE (integrals/multicentre/mkaabck.h) says
// whether one ran. maxtyp: the kind's largest one-centre pair type; ltotpr: la + lb by pair type;
// nhbx is set to the block count of the last type finished.
void KETASSEMD(const std::int32_t& ibst2, const std::int32_t& ibst3, const std::int32_t& nsub,
               const std::int32_t& nh1, const std::int32_t& L, const std::int32_t& NB,
               const std::int32_t& n, const std::int32_t& ndo, const std::int32_t& t,
               const std::int32_t& ncon, const std::int32_t& ncl, const std::int32_t& nq,
               const std::int32_t& maxtyp, const std::int32_t* ltotpr, std::int32_t& nhbx,
               const std::int32_t* kids, const std::int32_t& nlevk, const std::int32_t* levk,
               const std::int32_t* lohi, const std::int32_t* nmr, const double* dbra,
               const std::int32_t* pqidx, const std::int32_t* levgrd, double* vkr1, double* vkr2,
               double* vkl1, double* vkl2, const double* zacc, const double* pmr,
               const double* clzero, double* rucl, const double* rcl, const double* ucd,
               const double* ucr1, const double* ucr2, const double* ucl1, const double* ucl2,
               double* work);

// The 54 arguments of the pipeline's call: 1..39 as MKAABCK, then the four coefficient arrays,
// RCL, CLPROJ, CLZERO, the trunk positions, the free trunk (word itrmark) and the J/K routine.
// mode goes to GRAABCNZ as its part code.
void MKAABCKD(const std::int32_t& ibst1, const std::int32_t& ibst2, const std::int32_t& ibst3,
              const std::int32_t& nsub, const std::int32_t& a5, const std::int32_t& L,
              const std::int32_t& count, const std::int32_t& ndo, const std::int32_t& ncon,
              const std::int32_t& ncl, const std::int32_t& nq, const std::int32_t& kind,
              const std::int32_t& nh1, const std::int32_t& NB, const std::int32_t& a15,
              const std::int32_t& t, const std::int32_t& lsum, const std::int32_t& mode,
              const std::int32_t& first, const std::int32_t* a20, const std::int32_t* kbf,
              const std::int32_t* kids, const double* dbra, const std::int32_t* pqidx,
              const double* gpair, const double* a26, const double* a27, const double* a28,
              const double* a29, const double* a30, const double* a31, const double* a32,
              const double* a33, const std::int32_t* lohi, const std::int32_t* nmr,
              const double* pmr, const double* zacc, const double* a38, const double* ucd,
              const double* ucr1, const double* ucl1, const double* ucr2, const double* ucl2,
              const double* rcl, const double* a45, const double* clzero, double* a47,
              double* a48, double* a49, double* a50, double* a51, double* a52, double* ftrunk,
              const void* a54);

}  // namespace tarvex
