// Vector helpers, orthonormalisation of orbital sets, and products and copies of the job's
// nfb x nfb matrices in the strip store, handled one strip at a time.
//
// Matrices are column-major 8-byte reals passed by the address of their first element; a matrix
// of the strip store is named by its label. Label 9 is the scratch matrix of ABANXN.
#pragma once
#include <cstdint>
#include <string_view>

namespace tarvex {

// ---- vectors and small matrices ----
void VZERO(double* v, const std::int32_t& n);
// Leading n x n block of a (leading dimension lda) := 0.
void MZERO(double* a, const std::int32_t& lda, const std::int32_t& n);
// ia(i1..i2) := iv; a(i1..i2) := v. ldum (the declared length) is not used.
void IFILL(std::int32_t* ia, const std::int32_t& ldum, const std::int32_t& i1, const std::int32_t& i2,
           const std::int32_t& iv);
void RFILL(double* a, const std::int32_t& ldum, const std::int32_t& i1, const std::int32_t& i2,
           const double& v);
// c := a x b for 3-vectors.
void VPROD(double* c, const double* a, const double* b);
// Scales v(1..n) to unit length; a zero vector is fatal.
void NORMAL(const std::int32_t& n, double* v);
// Column k of v (leading dimension ld, length n) made orthogonal to columns i1..i2 in order.
void SCHMIDT(const std::int32_t& n, const std::int32_t& ld, double* v, const std::int32_t& k,
             const std::int32_t& i1, const std::int32_t& i2);
// b(i, j) := a(i0 + i, j0 + j), i = 1..n, j = 1..m; a has leading dimension nfb, b has n.
void DINC(const std::int32_t& n, const std::int32_t& m, const std::int32_t& i0, const std::int32_t& j0,
          const double* a, double* b);
// Transposes the leading n x n block of a in place.
void TRNSPOZ(double* a, const std::int32_t& lda, const std::int32_t& n);

// ---- orthonormalisation ----
// Modified Gram-Schmidt of the m columns of c (length n) in order, with one second pass for a
// column that lost more than nine tenths of its length.
void ORTHD(double* c, const std::int32_t& ldc, const std::int32_t& n, const std::int32_t& m);
// Orthonormalises the nocc occupied orbitals c(:, 1..nocc) (leading dimension nfb) given their
// overlap matrix s (nocc x nocc, lower triangle used and overwritten).
void ORTHE(double* c, double* s);

// ---- matrices of the strip store (order nfb) ----
// First ncol columns of matrix lbla copied to lblb.
void COPYNXN(const std::int32_t& lbla, const std::int32_t& lblb, const std::int32_t& ncol);
// lblb := lblb + alpha lbla.
void ZAXPYNXN(const double& alpha, const std::int32_t& lbla, const std::int32_t& lblb);
// d := d + c(1) M(l0+1) + ... + c(n) M(l0+n); w is an nfb x nfb work matrix.
void MADDNXN(const std::int32_t& l0, const std::int32_t& n, const double* c, double* d, double* w);
// Matrix lblc := op(a) x matrix lblb, op "n" (a) or "t" (a transposed); a is in memory and is
// unchanged on return; w1, w2 hold one strip each (nfb x mtrip). lblb may equal lblc.
void OOCNXN(std::string_view op, double* a, const std::int32_t& lblb, const std::int32_t& lblc,
            double* w1, double* w2);
// Triple products through matrix 9 := A B:
//   lblq >= 0: X = Q (A B); lblq < 0: X = B^T (A B).
//   lblout >= 0: matrix lblout := X (a then holds Q, or B); lblout < 0: a := X.
void ABANXN(double* a, const std::int32_t& lblout, const std::int32_t& lblb, const std::int32_t& lblq,
            double* w1, double* w2);
// Matrix lbla := B^T A B with A = matrix lbla, B = matrix lblb.
void ZABANXN(const std::int32_t& lbla, const std::int32_t& lblb);

}  // namespace tarvex
