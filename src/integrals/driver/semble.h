// Density gather, contraction passes and result scatter of the J/K build.
//
// A gather fills the pair block G(f, a, b) (n x NA x NB, item fastest) with the density
// elements of the functions mu = IA(f) + a - 1 and nu = IB(f) + b - 1; a scatter adds such
// a block into one request's output. The pool arrays they read and write:
//   DEN   nfb x ncolden            density columns of the current strip block
//   DENA  nbfat x nbfat x natom     atom-diagonal density blocks
//   C     nfb x nocc                orbitals (package component order); COLD a second set
//   AOJKk nfb x ncolden             request k's output columns of the strip block
//   ATJKk nbfat x nbfat x natom     request k's atom-diagonal output blocks
// Which element a general gather or scatter uses is decided by STRIPPOS and BFATOM.
#pragma once
#include <cstdint>

namespace tarvex {

using GatherFn = void (*)(const std::int32_t& n, const std::int32_t& na, const std::int32_t& nb,
                          const std::int32_t* ia, const std::int32_t* ib, double* g,
                          const double* den, const double* dena, const double* c,
                          const double* cold, const std::int32_t& ip, const std::int32_t& iq);
using ScatterFn = void (*)(const std::int32_t& n, const std::int32_t& na, const std::int32_t& nb,
                           const std::int32_t* ia, const std::int32_t* ib, const double* v,
                           double* aojk, double* atjk, const std::int32_t& kflag);

// Gathers.
// The strip element (transposed when only the first shell's column is in the block), else the
// atom-diagonal element when both shells lie on one atom, else 0.
void FLIN(const std::int32_t& n, const std::int32_t& na, const std::int32_t& nb,
          const std::int32_t* ia, const std::int32_t* ib, double* g, const double* den,
          const double* dena, const double* c, const double* cold, const std::int32_t& ip,
          const std::int32_t& iq);
// The atom-diagonal element of the first shell's atom.
void FLINAA(const std::int32_t& n, const std::int32_t& na, const std::int32_t& nb,
            const std::int32_t* ia, const std::int32_t* ib, double* g, const double* den,
            const double* dena, const double* c, const double* cold, const std::int32_t& ip,
            const std::int32_t& iq);
// DEN(mu, nu - icoloff): the second shell's columns lie in the block.
void FLINBC(const std::int32_t& n, const std::int32_t& na, const std::int32_t& nb,
            const std::int32_t* ia, const std::int32_t* ib, double* g, const double* den,
            const double* dena, const double* c, const double* cold, const std::int32_t& ip,
            const std::int32_t& iq);
// Density of orbital ip: C(mu, ip) C(nu, ip), minus COLD's when jkcold is 1.
void FLINGVB(const std::int32_t& n, const std::int32_t& na, const std::int32_t& nb,
             const std::int32_t* ia, const std::int32_t* ib, double* g, const double* den,
             const double* dena, const double* c, const double* cold, const std::int32_t& ip,
             const std::int32_t& iq);
// Symmetrised transition density of orbitals ip and iq.
void FLINNE(const std::int32_t& n, const std::int32_t& na, const std::int32_t& nb,
            const std::int32_t* ia, const std::int32_t* ib, double* g, const double* den,
            const double* dena, const double* c, const double* cold, const std::int32_t& ip,
            const std::int32_t& iq);

// Scatters.
// Mirror of FLIN; a pair on two atoms outside the block is dropped. kflag 1 skips the items
// whose INTMARK is 0.
void FLOUT(const std::int32_t& n, const std::int32_t& na, const std::int32_t& nb,
           const std::int32_t* ia, const std::int32_t* ib, const double* v, double* aojk,
           double* atjk, const std::int32_t& kflag);
void FLOUTAA(const std::int32_t& n, const std::int32_t& na, const std::int32_t& nb,
             const std::int32_t* ia, const std::int32_t* ib, const double* v, double* aojk,
             double* atjk, const std::int32_t& kflag);
void FLOUTBC(const std::int32_t& n, const std::int32_t& na, const std::int32_t& nb,
             const std::int32_t* ia, const std::int32_t* ib, const double* v, double* aojk,
             double* atjk, const std::int32_t& kflag);
// As FLOUTAA and FLOUTBC for a block stored n x NB x NA.
void FLOUTAADEB(const std::int32_t& n, const std::int32_t& na, const std::int32_t& nb,
                const std::int32_t* ia, const std::int32_t* ib, const double* v, double* aojk,
                double* atjk, const std::int32_t& kflag);
void FLOUTBCDEB(const std::int32_t& n, const std::int32_t& na, const std::int32_t& nb,
                const std::int32_t* ia, const std::int32_t* ib, const double* v, double* aojk,
                double* atjk, const std::int32_t& kflag);

// Coulomb (jkwhat 1, jon 1) or exchange (jkwhat 2, kon 1) passes of request k over one batch.
// g and o are work blocks of n x (largest product of two counts); x the batch's integrals.
void SEMBLE(const std::int32_t& n, const std::int32_t& n1, const std::int32_t& n2,
            const std::int32_t& n3, const std::int32_t& n4, const std::int32_t* i1,
            const std::int32_t* i2, const std::int32_t* i3, const std::int32_t* i4,
            const std::int32_t& k, double* g, double* o, const double* x, const double* den,
            double* aojk, const double* dena, double* atjk, const double* c, const double* cold,
            const std::int32_t& ip, const std::int32_t& iq, GatherFn gcd, GatherFn gab,
            GatherFn gex, ScatterFn sab, ScatterFn scd, ScatterFn sex,
            const std::int32_t& jkwhat, const std::int32_t& jon, const std::int32_t& kon,
            const std::int32_t& kflag);

// INTMARK(f) := PAIRMARK(A, B) = 1 for the two atoms of item f; all four shells on one atom
// is fatal.
void CRAPOLA(const std::int32_t& n, const std::int32_t* i1, const std::int32_t* i2,
             const std::int32_t* i3, const std::int32_t* i4);

// Finished Coulomb blocks (n x NB x NA) of the newer <aa|bc> builder into request k's
// atom-diagonal (SEMBLEJAA) or strip (SEMBLEJBC) output.
void SEMBLEJAA(const std::int32_t& n, const std::int32_t& na, const std::int32_t& nb,
               const std::int32_t& k, const std::int32_t* ia, const std::int32_t* ib,
               const double* v, double* aojk, double* atjk);
void SEMBLEJBC(const std::int32_t& n, const std::int32_t& na, const std::int32_t& nb,
               const std::int32_t& k, const std::int32_t* ia, const std::int32_t* ib,
               const double* v, double* aojk, double* atjk);

// OUT(f, e, d) := T(d, IDX(f)) for d = 1..L, e = 1..m, f = 1..n (T has L rows).
void UKPDUMP(const std::int32_t& n, const std::int32_t& m, const std::int32_t& l,
             const std::int32_t* idx, const double* t, double* out);

// Offsets of request k's slices of "aojkghgp" and "atjkghgp".
std::int64_t aojk_slice(std::int32_t k);
std::int64_t atjk_slice(std::int32_t k);

}  // namespace tarvex
