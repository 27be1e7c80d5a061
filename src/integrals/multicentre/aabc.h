// Class driver of the older <aa|bc> generation: the ket shell pairs (b any atom, c an atom of the
// current strip block, c != b) that pass the unit-87 test, listed by their number of significant
// primitive pairs; for each full list the ket primitive-pair data, the bra atoms each entry
// needs binned by how many ket primitive pairs are far from the bra atom, and per bin the batch
// laid out in the trunk and handed, bra pair by bra pair, to the batch builder.
#pragma once
#include <cstdint>

#include "integrals/multicentre/mkaabc.h"

namespace tarvex {

// Once per strip block (PARTLY) or for the whole matrix (FULLY): FOK the J/K build routine, apcut
// the primitive-pair cut-offs (mxprmk, nkind, mxprmk, nkind). The builder is MKAABC, or MKDAABC
// when the gradient switch igradp is set.
void AABC(AabcFokFn FOK, const double* apcut);

// Far-field keys of every one-centre primitive pair of each kind for ket level L, sorted:
// SHPKEYS.NKEY, SHPKEY, SHPIDX. HZ the second part of "aa pairs".
void RPOINT(const std::int32_t& L, const double* HZ);

// One list: n entries KL(128, 4) = (b, c, r, s) of ncon significant primitive pairs each, marks
// KM(128), ket pair type t at level L.
void PROCBC(const std::int32_t& t, const std::int32_t& ncon, const std::int32_t* KL,
            const std::int32_t& n, const std::int32_t* KM, const std::int32_t& L,
            const double* apcut, AabcFokFn FOK);

// One bin of nb combinations with kcl far ket pairs each: IB(128, 2) the list entry (column 1)
// and the bra atom (column 2) of each, DM(nb) their smallest squared far distances.
void PROCABC(const std::int32_t& t, const std::int32_t& ncon, const std::int32_t& kcl,
             const std::int32_t* KL, const std::int32_t* IB, const std::int32_t& nb,
             const std::int32_t& Lp, const std::int32_t& L, const std::int32_t& icatk,
             AabcBuildFn BUILD, const std::int32_t& kk, const double* DM, AabcFokFn FOK,
             double* TRUNK);

// Batch data of nb combinations (IB as for PROCABC) with every ket pair near; DIST the atom-pair
// vectors (natom, natom, 3).
void GENDAT(const std::int32_t& ncon, const std::int32_t* KL, const std::int32_t* IB,
            const std::int32_t& nb, std::int32_t* KIAT, std::int32_t* IFUN, double* GPAIR,
            double* PQQ, double* R2PQ, double* UBCD, double* SKD, double* ABD,
            const double* DIST);

// The same with kcl far pairs first, in ISORT order, and the far pairs' classical zero-m values
// ZCL (nb, kcl, 0:Lp) and R integrals RCL (nb, kcl, levels 1..Lp).
void GENCLDAT(const std::int32_t& kcl, const std::int32_t& nq, const std::int32_t& ncon,
              const std::int32_t* KL, const std::int32_t* IB, const std::int32_t& nb,
              std::int32_t* KIAT, std::int32_t* IFUN, double* GPAIR, double* PQCL, double* PQQ,
              double* R2PQ, double* UBCD, double* SKD, double* ABD, double* ZCL, double* RCL,
              const std::int32_t& Lp, const std::int32_t* ISORT, const double* DIST);

}  // namespace tarvex
