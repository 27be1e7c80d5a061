/*
 * Passes S-named linear-algebra calls on to the D-named Fortran routines of BLAS and LAPACK. A
 * wrapper turns its reference arguments into the addresses Fortran expects, adds the text lengths
 * and hands back the function value or leaves the results in the caller's arrays. Nothing is
 * checked or copied on the way, so array sizes, leading dimensions and workspace are the caller's
 * duty, and LAPACK failures show only in info. Matrices are column-major. The packed routines
 * belong together: SPPTRF factors the matrix that SPPCON and SPPTRS then use.
 */
#include "numlib/blasnames.h"

#include <cstddef>

// Fortran interfaces of BLAS and LAPACK; a text argument carries a hidden length at the end.
extern "C" {
// Scalars are passed by address too, and the trailing underscore is part of the symbol the linker
// looks for.
void daxpy_(const int* n, const double* a, const double* x, const int* incx, double* y,
            const int* incy);
void dcopy_(const int* n, const double* x, const int* incx, double* y, const int* incy);
void dscal_(const int* n, const double* a, double* x, const int* incx);
void dswap_(const int* n, double* x, const int* incx, double* y, const int* incy);
int idamax_(const int* n, const double* x, const int* incx);
double dasum_(const int* n, const double* x, const int* incx);
double ddot_(const int* n, const double* x, const int* incx, const double* y, const int* incy);
double dnrm2_(const int* n, const double* x, const int* incx);
// Two text arguments need two trailing lengths, given after the last ordinary argument and in the
// same order.
void dgemm_(const char* transa, const char* transb, const int* m, const int* n, const int* k,
            const double* alpha, const double* a, const int* lda, const double* b, const int* ldb,
            const double* beta, double* c, const int* ldc, std::size_t, std::size_t);
void dgemv_(const char* trans, const int* m, const int* n, const double* alpha, const double* a,
            const int* lda, const double* x, const int* incx, const double* beta, double* y,
            const int* incy, std::size_t);
void dgesv_(const int* n, const int* nrhs, double* a, const int* lda, int* ipiv, double* b,
            const int* ldb, int* info);
void dpptrf_(const char* uplo, const int* n, double* ap, int* info, std::size_t);
double dlansp_(const char* norm, const char* uplo, const int* n, const double* ap, double* work,
               std::size_t, std::size_t);
void dppcon_(const char* uplo, const int* n, const double* ap, const double* anorm, double* rcond,
             double* work, int* iwork, int* info, std::size_t);
void dpptrs_(const char* uplo, const int* n, const int* nrhs, const double* ap, double* b,
             const int* ldb, int* info, std::size_t);
void dsyev_(const char* jobz, const char* uplo, const int* n, double* a, const int* lda, double* w,
            double* work, const int* lwork, int* info, std::size_t, std::size_t);
void dsyevd_(const char* jobz, const char* uplo, const int* n, double* a, const int* lda, double* w,
             double* work, const int* lwork, int* iwork, const int* liwork, int* info, std::size_t,
             std::size_t);
void dsteqr_(const char* compz, const int* n, double* d, double* e, double* z, const int* ldz,
             double* work, int* info, std::size_t);
}

namespace tarvex {

// The wrappers pass the address of a blas_int where an int pointer is declared, so the two must
// have the same size.
static_assert(sizeof(blas_int) == sizeof(int), "the library takes 4-byte integers");

void SAXPY(const blas_int& n, const double& a, const double* x, const blas_int& incx, double* y,
           const blas_int& incy) {
  // A literal given for n or a is bound to a temporary that lives until the call returns, so
  // taking its address works.
  daxpy_(&n, &a, x, &incx, y, &incy);
}
void SCOPY(const blas_int& n, const double* x, const blas_int& incx, double* y,
           const blas_int& incy) {
  dcopy_(&n, x, &incx, y, &incy);
}
void SSCAL(const blas_int& n, const double& a, double* x, const blas_int& incx) {
  dscal_(&n, &a, x, &incx);
}
void SSWAP(const blas_int& n, double* x, const blas_int& incx, double* y, const blas_int& incy) {
  dswap_(&n, x, &incx, y, &incy);
}
// The index returned counts from 1, so a C++ caller subtracts 1 before using it; n below 1 gives
// 0.
blas_int ISAMAX(const blas_int& n, const double* x, const blas_int& incx) {
  return idamax_(&n, x, &incx);
}
double SASUM(const blas_int& n, const double* x, const blas_int& incx) {
  return dasum_(&n, x, &incx);
}
double SDOT(const blas_int& n, const double* x, const blas_int& incx, const double* y,
            const blas_int& incy) {
  return ddot_(&n, x, &incx, y, &incy);
}
double SNRM2(const blas_int& n, const double* x, const blas_int& incx) {
  return dnrm2_(&n, x, &incx);
}
// Computes c := alpha op(a) op(b) + beta c, with k the inner dimension. With beta = 0 the old c is
// not read and may be uninitialised; c must not overlap a or b.
void SGEMM(const char* transa, const char* transb, const blas_int& m, const blas_int& n,
           const blas_int& k, const double& alpha, const double* a, const blas_int& lda,
           const double* b, const blas_int& ldb, const double& beta, double* c,
           const blas_int& ldc) {
  dgemm_(transa, transb, &m, &n, &k, &alpha, a, &lda, b, &ldb, &beta, c, &ldc, 1, 1);
}
// m and n describe a as stored, whatever trans says: with "T", x has m elements and y has n.
void SGEMV(const char* trans, const blas_int& m, const blas_int& n, const double& alpha,
           const double* a, const blas_int& lda, const double* x, const blas_int& incx,
           const double& beta, double* y, const blas_int& incy) {
  dgemv_(trans, &m, &n, &alpha, a, &lda, x, &incx, &beta, y, &incy, 1);
}
// Destroys both inputs: a becomes its LU factors and b the solutions. A positive info means a zero
// pivot, and b then holds no solution.
void SGESV(const blas_int& n, const blas_int& nrhs, double* a, const blas_int& lda, blas_int* ipiv,
           double* b, const blas_int& ldb, blas_int& info) {
  dgesv_(&n, &nrhs, a, &lda, ipiv, b, &ldb, &info);
}
// ap holds one triangle packed by columns, n(n+1)/2 reals, so 6 for n = 3. The factor replaces it;
// a positive info means the matrix is not positive definite.
void SPPTRF(const char* uplo, const blas_int& n, double* ap, blas_int& info) {
  dpptrf_(uplo, &n, ap, &info, 1);
}
// For the condition estimate this norm must be taken before SPPTRF overwrites ap.
double SLANSP(const char* norm, const char* uplo, const blas_int& n, const double* ap,
              double* work) {
  return dlansp_(norm, uplo, &n, ap, work, 1, 1);
}
// ap is the factor from SPPTRF, but anorm is the norm of the matrix before factoring.
void SPPCON(const char* uplo, const blas_int& n, const double* ap, const double& anorm,
            double& rcond, double* work, blas_int* iwork, blas_int& info) {
  dppcon_(uplo, &n, ap, &anorm, &rcond, work, iwork, &info, 1);
}
// uplo must be the one given to SPPTRF; the solutions replace b.
void SPPTRS(const char* uplo, const blas_int& n, const blas_int& nrhs, const double* ap, double* b,
            const blas_int& ldb, blas_int& info) {
  dpptrs_(uplo, &n, &nrhs, ap, b, &ldb, &info, 1);
}
// Eigenvalues come back in w in ascending order. With jobz "V" the vectors replace a; with "N" the
// triangle that was read is still destroyed.
void SSYEV(const char* jobz, const char* uplo, const blas_int& n, double* a, const blas_int& lda,
           double* w, double* work, const blas_int& lwork, blas_int& info) {
  dsyev_(jobz, uplo, &n, a, &lda, w, work, &lwork, &info, 1, 1);
}
// Needs an integer workspace besides the real one, and with "V" the real one grows as n squared,
// so sizes meant for SSYEV do not suffice.
void SSYEVD(const char* jobz, const char* uplo, const blas_int& n, double* a, const blas_int& lda,
            double* w, double* work, const blas_int& lwork, blas_int* iwork, const blas_int& liwork,
            blas_int& info) {
  dsyevd_(jobz, uplo, &n, a, &lda, w, work, &lwork, iwork, &liwork, &info, 1, 1);
}
// Works on a tridiagonal matrix: d is replaced by the eigenvalues and the off-diagonal e is
// destroyed.
void SSTEQR(const char* compz, const blas_int& n, double* d, double* e, double* z,
            const blas_int& ldz, double* work, blas_int& info) {
  dsteqr_(compz, &n, d, e, z, &ldz, work, &info, 1);
}

}  // namespace tarvex
