// Contraction kernels of the J/K build: for every shell quartet of a batch at once, contract
// the integrals x(f; a, b, c, d) = X(f, (a-1) N2 + b, (c-1) N4 + d) with a gathered density
// block over two shell indices, leaving a block over the other two.
//
//   kernel    O holds    G holds   factor
//   MARCHIJ   (a, b)     (c, d)    2      Coulomb
//   MARCHKL   (c, d)     (a, b)    2      Coulomb
//   MARCHJL   (b, d)     (a, c)    1      exchange
//   MARCHIK   (a, c)     (b, d)    1      exchange
//   MARCHJK   (b, c)     (a, d)    1      exchange
//   MARCHIL   (a, d)     (b, c)    1      exchange
//
// O and G are n x (count of the lower-numbered shell) x (count of the other), item fastest.
// O is overwritten (only its first n x counts elements); G and X are only read.
#pragma once
#include <cstdint>

namespace tarvex {

void MARCHIJ(const std::int32_t& n, const std::int32_t& n1, const std::int32_t& n2,
             const std::int32_t& n3, const std::int32_t& n4, double* o, const double* g,
             const double* x);
void MARCHKL(const std::int32_t& n, const std::int32_t& n1, const std::int32_t& n2,
             const std::int32_t& n3, const std::int32_t& n4, double* o, const double* g,
             const double* x);
void MARCHJL(const std::int32_t& n, const std::int32_t& n1, const std::int32_t& n2,
             const std::int32_t& n3, const std::int32_t& n4, double* o, const double* g,
             const double* x);
void MARCHIK(const std::int32_t& n, const std::int32_t& n1, const std::int32_t& n2,
             const std::int32_t& n3, const std::int32_t& n4, double* o, const double* g,
             const double* x);
void MARCHJK(const std::int32_t& n, const std::int32_t& n1, const std::int32_t& n2,
             const std::int32_t& n3, const std::int32_t& n4, double* o, const double* g,
             const double* x);
void MARCHIL(const std::int32_t& n, const std::int32_t& n1, const std::int32_t& n2,
             const std::int32_t& n3, const std::int32_t& n4, double* o, const double* g,
             const double* x);

// The routine-argument form of a kernel.
using MarchFn = void (*)(const std::int32_t&, const std::int32_t&, const std::int32_t&,
                         const std::int32_t&, const std::int32_t&, double*, const double*,
                         const double*);

}  // namespace tarvex
