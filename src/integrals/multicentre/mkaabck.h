// Ket side of the newer <aa|bc> class: after every bra pair of a ket group has been contracted
// with its density, the sums collected per combination and ket primitive pair (ZACC, quantum,
// by order m and bra Hermite position; CLZERO, classical, by bra position) are contracted with
// the ket's per-term coefficients into ket Hermite blocks, transformed to the Cartesian
// components of the ket pair and handed to the Coulomb scatter (AABCNOUT.ket, AABCFOKWB unless
// a caller replaces it).
//
// Arrays of the call have leading dimension ndo (combinations) or ndo*ncon (combination fastest,
// then ket primitive pair): ZACC (ndo*ncon, 0:L, NB), Pmr (ndo*ncon, nh1, slots) with its slot
// table NMR (L, nh1), UCD (ndo, ncon, NTERM(t,2)), RCL (ndo, ncl, 0:nh1), CLZERO (ndo, NB), KBF
// (ndo, 2), GPAIR (ndo, 3). Bra positions run over the components of every level of the kind's
// list LEVK(1..NLEVK) in list order, as PQTAB, KETINCB and BRAFINCL count them. Sub-batch
// arrays have leading dimension n: VKET (n, NHBLK(t,2)), RUCL (n, 0:nh1', NTERM(t,2)).
#pragma once
#include <cstdint>

namespace tarvex {

// Ket-finished flag: 1 after a finish ran in the last assembly, 0 when nothing was accumulated.
struct KetdoneBlock {
  std::int32_t ketdone;
};
extern KetdoneBlock KETDONE;

// Sub-batch plan: length nsb (at most 128), the uncapped quotient mc and the 1-based word
// offsets in the free trunk.
struct KetawkBlock {
  std::int32_t nsb, mc;
  std::int32_t iind, igv, irucl, ivket, ivkc;
};
extern KetawkBlock KETAWK;

// Plan for nterm ket terms, nh1p = LOFFSET(Ls+1) - 1 and nkp = max(NHBLK(t,2), NTRBUF(t)); a
// trunk too small for one item is fatal ("Need to much in gtof5").
void GTOFKET(const std::int32_t& nterm, const std::int32_t& nh1p, const std::int32_t& nkp);

// IND(i,3..4) = KB(i,1..2); with t not 0 also GOUT(i,1..3) = GIN(i,1..3). KB, GIN leading
// dimension ndo; IND (n, 4), GOUT (n, 3).
void NOIRKET(const std::int32_t& n, const std::int32_t& ndo, const std::int32_t& t,
             const std::int32_t* kb, std::int32_t* ind, const double* gin, double* gout);

// RUCL(i,c,q) = sum over the far pairs kp = 1..ncl of UCD(i,kp,q) RCL(i,kp,c), c = 0..nh1p.
void MKDELRQ(const std::int32_t& n, const std::int32_t& nh1p, const std::int32_t& ndo,
             const std::int32_t& ncl, const std::int32_t& ncon, const std::int32_t& nterm,
             const double* rcl, double* rucl, const double* ucd);

// Quantum finish: VKET(i,col) += UCD(i,kp,q) Pmr(i,kp,c,NMR(m,c)) ZACC(i,kp,m,pos) over the
// ket primitive pairs k0+1..k0+nk, the orders m = 1..L and the bra positions of the levels with
// iclsl not 0 (c = PQIDX(pos, column of the ket component); both levels 0: ZACC order 0).
// init 0 clears VKET first. nsub, KIDS, DBRA and work are not read.
void KETFIN(const std::int32_t& init, const std::int32_t& nsub, const std::int32_t& ndo,
            const std::int32_t& n, const std::int32_t& ncon, const std::int32_t& nk,
            const std::int32_t& k0, const std::int32_t& nhb2, const std::int32_t& nterm,
            const std::int32_t& nh1, const std::int32_t& NB, const std::int32_t& nlevk,
            const std::int32_t* levk, const std::int32_t& L, const std::int32_t* kterms,
            const std::int32_t* kids, const std::int32_t* nmr, const double* dbra,
            const std::int32_t* pqidx, const double* pmr, const double* zacc, const double* ucd,
            double* work, double* vket);

// Classical finish: MKDELRQ, then VKET(i,col) += CLZERO(i,pos) RUCL(i,c,q) over every bra level,
// c the component of the summed exponent triples (0 when both levels are 0). VKET is cleared
// first when ketdone is 0. A combined component beyond level Ls is fatal ("N rpointer found").
void KETFINCL(const std::int32_t& ncon, const std::int32_t& ncl, const std::int32_t& ketdone,
              const std::int32_t& nhb2, const std::int32_t& ndo, const std::int32_t& n,
              const std::int32_t& nh1p, const std::int32_t& nterm, const std::int32_t& nlevk,
              const std::int32_t* levk, const std::int32_t* kterms, const double* clzero,
              double* rucl, double* vket, const double* rcl, const double* ucd);

// The finishes that the accumulation asks for (quantum when istrat is 0 and ibst2 is set,
// classical when ibst3 is set); KETDONE says whether one ran.
void KETASSEM(const std::int32_t& ibst2, const std::int32_t& ibst3, const std::int32_t& nh1p,
              const std::int32_t& nsub, const std::int32_t& nh1, const std::int32_t& L,
              const std::int32_t& NB, const std::int32_t& n, const std::int32_t& ndo,
              const std::int32_t& t, const std::int32_t& ncon, const std::int32_t& ncl,
              const std::int32_t& nq, const std::int32_t& nhb2, const std::int32_t* kids,
              const std::int32_t& nlevk, const std::int32_t* levk, const std::int32_t* lohi,
              const std::int32_t* nmr, const double* dbra, const std::int32_t* pqidx,
              double* vket, const double* zacc, const double* pmr, const double* clzero,
              double* rucl, const double* ucd, double* work, const double* rcl);

// The 47 arguments of the pipeline's call (positions as PROCABCN passes them); the ones the
// assembly only carries are declared but ignored. kind: the bra atom kind (its level list and
// NHCMPK); count: the combinations; first: their offset in KBF; ftrunk: the free trunk (word
// itrmark).
void MKAABCK(const std::int32_t& ibst1, const std::int32_t& ibst2, const std::int32_t& ibst3,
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
             const double* rcl, const double* a41, const double* clzero, double* a43,
             double* a44, double* a45, double* ftrunk, const void* a47);

// Shared with the gradient twin and the <aa|bc> batch planners.
// Items of words each that fit the free trunk; a trunk too small for one item is fatal.
std::int32_t ket_plan_quotient(std::int32_t words);
// The sums of one call as the quantum finishes read them, at the sub-batch's first row.
struct KetSums {
  std::int32_t ndo, n, ncon, nh1, NB, L, nlevk;
  const std::int32_t *levk, *nmr, *pqidx;
  const double *pmr, *zacc;
};
// vk(i,col) += coef(i,kp,q) Pmr(i,kp,c,slot) ZACC(i,kp,m,pos) over kp = k0+1..k0+nk, the orders
// and the bra positions whose level has iclsl set and (when levgrd is given) levgrd(entry) 0.
void ket_quantum_finish(const KetSums& s, std::int32_t k0, std::int32_t nk, std::int32_t nterm,
                        const std::int32_t* kterms, const double* coef, const std::int32_t* iclsl,
                        const std::int32_t* levgrd, double* vk);

// vk(i,col) += CLZERO(i,pos) RUCL(i,c,q) (RUCL (n, 0:nhp, nterm)) over the bra positions whose
// level has levgrd(entry) 0 (every level when levgrd is null); c from pqidx (NB rows) when given,
// else from the summed exponent triples, where a component beyond nhp is fatal.
void ket_classical_add(std::int32_t n, std::int32_t ndo, std::int32_t nhp, std::int32_t nterm,
                       const std::int32_t* kterms, std::int32_t nlevk, const std::int32_t* levk,
                       const std::int32_t* levgrd, std::int32_t NB, const std::int32_t* pqidx,
                       const double* clzero, const double* rucl, double* vk);

}  // namespace tarvex
