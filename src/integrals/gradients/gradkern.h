// Contraction kernels of the gradient accumulation: the derivative integrals of one batch with two
// density factors per item into a per-item gradient buffer, and the add steps into the per-atom
// accumulators.
//
// DI, plain layout: (n, 3, nc2, nc1, nc4, nc3); M layout: (n, nc2, nc1, 3, nc4, nc3). A kernel's
// name gives the shells (1 -> i, 2 -> j, 3 -> k, 4 -> l) whose components index D1 (first two
// digits) and D2 (last two); BUF(f, x) += sum D1 D2 DI. BUF is (n, 3); kernels never clear it.
#pragma once
#include <cstdint>

#include "integrals/driver/semble.h"

namespace tarvex {

using KernelFn = void (*)(const std::int32_t& n, const std::int32_t& nc1, const std::int32_t& nc2,
                          const std::int32_t& nc3, const std::int32_t& nc4, const double* di,
                          const double* d1, const double* d2, double* buf);

#define TARVEX_GRAD_KERNEL(name)                                                                   \
  void name(const std::int32_t& n, const std::int32_t& nc1, const std::int32_t& nc2,             \
            const std::int32_t& nc3, const std::int32_t& nc4, const double* di, const double* d1, \
            const double* d2, double* buf);
TARVEX_GRAD_KERNEL(J4321)
TARVEX_GRAD_KERNEL(J2143)
TARVEX_GRAD_KERNEL(J2143M)
TARVEX_GRAD_KERNEL(K1324)
TARVEX_GRAD_KERNEL(K1423)
TARVEX_GRAD_KERNEL(K2413)
TARVEX_GRAD_KERNEL(K2314)
TARVEX_GRAD_KERNEL(K1324M)
TARVEX_GRAD_KERNEL(K1423M)
TARVEX_GRAD_KERNEL(K2413M)
TARVEX_GRAD_KERNEL(K2314M)
#undef TARVEX_GRAD_KERNEL

// BUF(f, x) += sum over i, j of D1(f, j, i) DI(f, x, j, i); D1 (n, nc2, nc1), DI (n, 3, nc2, nc1).
void JASSGRAD(const std::int32_t& n, const std::int32_t& nc1, const std::int32_t& nc2, const double* di,
              const double* d1, double* buf);
void ZEROT(const std::int32_t& n, double* buf);

// G(BFATOM(ind(f)), x) += s BUF(f, x), items in order; GOUTK only for items whose INTMARK is set;
// GOUTN without a factor. G is an accumulator (200, 3).
void GOUT(const std::int32_t& n, const std::int32_t* ind, double* g, const double* buf, const double& s);
void GOUTK(const std::int32_t& n, const std::int32_t* ind, double* g, const double* buf, const double& s);
void GOUTN(const std::int32_t& n, const std::int32_t* ind, double* g, const double* buf);

// One request's contraction of one batch, with the arguments
//   n, nc1..nc4, icent, DI, D1, D2, BUF, den, aojk, dena, atjk, cvec, cold, ind1..ind4, jkwhat, onj,
//   onk, gj, gk, gather1, gather2, kreq, ipair:
// the density factors from the first gather (P: den, dena, or the request's orbital) and the
// second (Q: the request's slices of aojk and atjk).
using ContractSig = void(const std::int32_t& n, const std::int32_t& nc1, const std::int32_t& nc2,
                         const std::int32_t& nc3, const std::int32_t& nc4, const std::int32_t& icent,
                         const double* di, double* d1, double* d2, double* buf, const double* den,
                         const double* aojk, const double* dena, const double* atjk, const double* cvec,
                         const double* cold, const std::int32_t* ind1, const std::int32_t* ind2,
                         const std::int32_t* ind3, const std::int32_t* ind4, const std::int32_t& jkwhat,
                         const std::int32_t& onj, const std::int32_t& onk, double* gj, double* gk,
                         GatherFn gather1, GatherFn gather2, const std::int32_t& kreq, const std::int32_t& ipair);
// Coulomb (factor 2, into gj) when jkwhat 1 and onj 1, exchange (into gk) when jkwhat 2 and onk 1,
// added to the atom of the derivative centre icent (1..4; codes 3, 4 take the M layout).
ContractSig GRASSEM;
// The same for an <aa|bb> batch (shells 1, 2 on one atom, 3, 4 on the other): derivative on the
// bra atom, its negative added to the ket atom; exchange only for the items marked in INTMARK.
ContractSig GRAABB2;
// Coulomb only, ket side already contracted: D1(n, nc2, nc1) from Q (rows indb, columns inda),
// JASSGRAD, added without factor to the atoms of inda (icent 1) or indb.
void GRASSEMN(const std::int32_t& kreq, const std::int32_t& n, const std::int32_t& nc1, const std::int32_t& nc2,
              const std::int32_t& icent, const double* di, double* d1, double* d2, double* buf,
              const double* den, const double* aojk, const double* dena, const double* atjk,
              const double* cvec, const double* cold, const std::int32_t* inda, const std::int32_t* indb,
              const std::int32_t& jkwhat, const std::int32_t& onj, double* gj, GatherFn gather);

}  // namespace tarvex
