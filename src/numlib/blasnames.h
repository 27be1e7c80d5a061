// Single-precision names of the linear-algebra routines. Every one takes the arguments of its
// double-precision counterpart and forwards them unchanged to BLAS / LAPACK; all data are
// 8-byte reals. Job letters ("N", "T", "V", "U", ...) are passed as a pointer to their first
// character and forwarded with the length 1.
#pragma once
#include <cstdint>

namespace tarvex {

using blas_int = std::int32_t;

void SAXPY(const blas_int& n, const double& a, const double* x, const blas_int& incx, double* y,
           const blas_int& incy);
void SCOPY(const blas_int& n, const double* x, const blas_int& incx, double* y,
           const blas_int& incy);
void SSCAL(const blas_int& n, const double& a, double* x, const blas_int& incx);
void SSWAP(const blas_int& n, double* x, const blas_int& incx, double* y, const blas_int& incy);
blas_int ISAMAX(const blas_int& n, const double* x, const blas_int& incx);
double SASUM(const blas_int& n, const double* x, const blas_int& incx);
double SDOT(const blas_int& n, const double* x, const blas_int& incx, const double* y,
            const blas_int& incy);
double SNRM2(const blas_int& n, const double* x, const blas_int& incx);
void SGEMM(const char* transa, const char* transb, const blas_int& m, const blas_int& n,
           const blas_int& k, const double& alpha, const double* a, const blas_int& lda,
           const double* b, const blas_int& ldb, const double& beta, double* c,
           const blas_int& ldc);
void SGEMV(const char* trans, const blas_int& m, const blas_int& n, const double& alpha,
           const double* a, const blas_int& lda, const double* x, const blas_int& incx,
           const double& beta, double* y, const blas_int& incy);
void SGESV(const blas_int& n, const blas_int& nrhs, double* a, const blas_int& lda, blas_int* ipiv,
           double* b, const blas_int& ldb, blas_int& info);
void SPPTRF(const char* uplo, const blas_int& n, double* ap, blas_int& info);
double SLANSP(const char* norm, const char* uplo, const blas_int& n, const double* ap,
              double* work);
void SPPCON(const char* uplo, const blas_int& n, const double* ap, const double& anorm,
            double& rcond, double* work, blas_int* iwork, blas_int& info);
void SPPTRS(const char* uplo, const blas_int& n, const blas_int& nrhs, const double* ap, double* b,
            const blas_int& ldb, blas_int& info);
void SSYEV(const char* jobz, const char* uplo, const blas_int& n, double* a, const blas_int& lda,
           double* w, double* work, const blas_int& lwork, blas_int& info);
// The divide-and-conquer driver: the same eigenpairs as SSYEV, much faster for large matrices.
void SSYEVD(const char* jobz, const char* uplo, const blas_int& n, double* a, const blas_int& lda,
            double* w, double* work, const blas_int& lwork, blas_int* iwork, const blas_int& liwork,
            blas_int& info);
void SSTEQR(const char* compz, const blas_int& n, double* d, double* e, double* z,
            const blas_int& ldz, double* work, blas_int& info);

}  // namespace tarvex
