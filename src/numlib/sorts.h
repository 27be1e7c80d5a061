// Index sorts, extreme values, factorials and binomials, log-gamma, triple product,
// symmetrisation of a square matrix, the diffuse-basis test.
//
// Arrays are passed by the address of their first element and indexed from 1 in the
// descriptions: indx(1..n) receives a permutation of 1..n such that key(indx(1)),
// key(indx(2)), ... ascend; the keys are never changed.
#pragma once
#include <cstdint>

namespace tarvex {

// Heap sorts; equal keys come out in the order the heap produces (not the input order).
void INDEXX(const std::int32_t& n, const double* a, std::int32_t* indx);
void INDEXI(const std::int32_t& n, const std::int32_t* ia, std::int32_t* indx);
// Keys are the pairs (ia(i), ib(i)), compared by ia first, then by ib.
void INDEXI2(const std::int32_t& n, const std::int32_t* ia, const std::int32_t* ib, std::int32_t* indx);

// Selection sorts; equal keys keep their input order.
void NINDEXI(const std::int32_t& n, const std::int32_t* ia, std::int32_t* indx);
void NINDEXX(const std::int32_t& n, const double* a, std::int32_t* indx);
// Entries move only between positions that share a mark value.
void MNINDEXX(const std::int32_t& n, const double* a, const std::int32_t* mark, std::int32_t* indx);

// Largest / smallest of a(1..n); n = 0 is fatal.
void MAXVEC(const std::int32_t& n, const double* a, double& amax);
void MINVEC(const std::int32_t& n, const double* a, double& amin);

// r = x . (y cross z) for 3-vectors.
void VECPROT(double& r, const double* x, const double* y, const double* z);

// n! as a 4-byte integer, memoised. Exact for 0 <= n <= 12; from 13 on the value does not fit
// and 2147483647 (the largest 4-byte integer) is returned. n < 0 is fatal.
std::int32_t INFACT(const std::int32_t& n);
// Binomial coefficient from the factorials, integer division. Exact for 0 <= k <= n <= 12;
// for larger n the exact value, or 2147483647 when it does not fit.
std::int32_t MBINCO(const std::int32_t& n, const std::int32_t& k);
// Binomial coefficient from ln(n!), rounded to the nearest integer (saturated at the 4-byte range).
std::int32_t NBINCO(const std::int32_t& n, const std::int32_t& k);
// ln(n!), memoised for n <= 98; n < 0 is fatal.
double FACTLN(const std::int32_t& n);
// ln Gamma(x), x > 0, six-term Lanczos series.
double GAMMALN(const double& x);

// a and b (nfb x nfb, leading dimension nfb) both receive (A + A^T)/2 of the input a.
void SYMATRIX(double* a, double* b);

// iplus = 1 when a basis-set name of the job carries a "+", else 0; 0 whenever iopt(386) is set.
void FINDPLUS(std::int32_t& iplus);

}  // namespace tarvex
