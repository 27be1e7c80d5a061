// Hermite R integrals as coefficient arrays over the Boys orders, and their contractions.
//
// R_c = sum_m Pmr(i, c, NMR(m, c)) [0]^(m)(i) for the components c = 1..nh1 of levels 1..L.
//   NMR(L, nh1): slot of order m in component c, 0 when [0]^(m) does not occur in R_c.
//   Pmr(n, nh1, M): the coefficient columns, M = pmr_slots(L).
// Bra component positions p = 1..NB count the components of the bra kind's levels levk(1..nlevk)
// in list order; LPOS(level) is the position before the level's first component.
// Term lists are runs of quadruples (t, ib, ia, k); a ket term of level t owns ncart(t)
// consecutive ket components kk.
#pragma once
#include <cstdint>

namespace tarvex {

// Coefficients of the downward recursion for the n vectors pq(n, 3) from the bra atom to the
// product centres. L = 0 does nothing.
void CALPMR(const std::int32_t& n, const std::int32_t& L, const std::int32_t& nh1,
            std::int32_t* nmr, double* pmr, const double* pq);
// Level 1 at order m: Pmr(:, c, 1) = pq(:, c), NMR(m, c) = 1.
void CALCR1M(const std::int32_t& m, const std::int32_t& n, const std::int32_t& L,
             const std::int32_t& nh1, double* pmr, const double* pq, std::int32_t* nmr);
// Level 2 from level 1, with the constant -1 at order m0.
void CALCR2M(const std::int32_t& m0, const std::int32_t& n, const std::int32_t& L,
             const std::int32_t& nh1, double* pmr2, const double* pmr, const double* pq,
             std::int32_t* nmr2, const std::int32_t* nmr);
// Level l >= 3 from levels l-1 and l-2; arrays from the first component of their level.
void CALCRNM(const std::int32_t& n, const std::int32_t& L, const std::int32_t& nh1,
             const std::int32_t& l, double* pmrl, const double* pq, const double* pmrl1,
             const double* pmrl2, std::int32_t* nmrl, const std::int32_t* nmrl1,
             const std::int32_t* nmrl2);
// nmr(1..L*ncol) = 0.
void ZERONMR(const std::int32_t& L, const std::int32_t& ncol, std::int32_t* nmr);
// Slots 1..ns of a Pmr array of n rows and nh1 components set to 0.
void PMRZERO(const std::int32_t& n, const std::int32_t& ns, const std::int32_t& nh1, double* pmr);
// NMR(L, nh1) from a table with leading dimension lmaxk; an entry above L+1 is fatal.
void NMRLOAD(const std::int32_t& nh1, const std::int32_t& L, std::int32_t* nmr,
             const std::int32_t* nmra, const std::int32_t& lmaxk);

// Component-sum table PQIDX(NB, mxtrip): PQIDX(p, ktrip(t) + k) = number c of the product of
// bra position p and ket component k of level t (not written when both levels are 0).
void PQTAB(const std::int32_t& nh1, const std::int32_t& NB, const std::int32_t& nterm,
           const std::int32_t& nbound, const std::int32_t& nlevk, const std::int32_t* levk,
           const std::int32_t* terms, std::int32_t* pqidx);

// PMRUQ(n, 0:L, NB) = sum over ket components of Pmr times UQD(n, kk), per bra position and
// order, for the levels with iclsl(level) = 1; LOHI(NB, 2) the lowest and highest order reached
// (-1, -1 when none). Runs only while PIPECTL.istr0ok is non-zero.
void PMRBYUQK(const std::int32_t& NB, const std::int32_t& n, const std::int32_t& nh1,
              const std::int32_t& L, const std::int32_t& nterm, const std::int32_t* iclsl,
              const std::int32_t& nlevk, const std::int32_t* levk, const std::int32_t* terms,
              std::int32_t* lohi, const std::int32_t* nmr, const double* pmr, const double* uqd,
              double* pmruq, const std::int32_t* pqidx);
// The same over the near primitive pairs ncl+1..ncon of each combination: Pmr (ndo, ncon, nh1,
// M), UQD (ndo, ncon, H2), PMRUQ (ndo, ncon, 0:L, NB); the far columns of PMRUQ are set to 0.
void PMRBYUQKCL(const std::int32_t& NB, const std::int32_t& ndo, const std::int32_t& ncl,
                const std::int32_t& nq, const std::int32_t& ncon, const std::int32_t& nh1,
                const std::int32_t& L, const std::int32_t& nterm, const std::int32_t* iclsl,
                const std::int32_t& nlevk, const std::int32_t* levk, const std::int32_t* terms,
                std::int32_t* lohi, const std::int32_t* nmr, const double* pmr, const double* uqd,
                double* pmruq, const std::int32_t* pqidx);
// Far R integrals RCL(ndo, ncl, 0:nh1) from ZCL(ndo, ncl, 0:L) and Pmr (ndo, ncon, nh1, M).
void PMRZEROCL(const std::int32_t& nh1, const std::int32_t& L, const std::int32_t& L2,
               const std::int32_t& ndo, const std::int32_t& ncon, const std::int32_t& ncl,
               const double* zcl, const double* pmr, const std::int32_t* nmr, double* rcl);
// CLPROJ(ndo, NB) = sum over ket components kk and far columns kc of UQD(:, kc, kk) RCL(:, kc, c).
void CLASPROJ(const std::int32_t& nsub, const std::int32_t& NB, const std::int32_t& ndo,
              const std::int32_t& ncon, const std::int32_t& ncl, const std::int32_t& nh1,
              const std::int32_t& nterm, const std::int32_t* kids, const std::int32_t& nlevk,
              const std::int32_t* levk, const std::int32_t* pqidx, const std::int32_t* terms,
              const double* rcl, const double* uqd, double* clproj);

// Debug print of Pmr(2, ir, 1), ir = 1..nh, on unit 0.
void PRINTME(const std::int32_t& n, const std::int32_t& nh, const double* pmr);
// out(i, m, b) += sum_{c <= nc} a(i, c, b) z(i, c, m), i = 1..n: a (n, ncomp, nb), z (n, ncomp,
// 0:L), out (n, 0:L, nb); nx is not read.
void PZEROS(const std::int32_t& nx, const std::int32_t& ncomp, const std::int32_t& n,
            const std::int32_t& nc, const std::int32_t& L, const std::int32_t& nb, const double* a,
            const double* z, double* out);

}  // namespace tarvex
