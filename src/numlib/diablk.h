// Symmetry-blocked diagonalisation, canonical degenerate eigenvectors, in-place permutations of
// rows, columns and vectors, and the eigenvector sign conventions.
//
// Matrices are column-major with a leading dimension and are passed by the address of their
// first element; index arrays are 1-based in the descriptions.
#pragma once
#include <cstdint>
#include <string_view>

namespace tarvex {

// DIABLK with its work arrays taken from the pool.
void ZDIABLK(const std::int32_t& ideg, const std::int32_t& isort, const std::int32_t& n, double* a,
             const std::int32_t& lda, double* e, const std::int32_t* isym);

// Diagonalises the symmetric n x n matrix a block by block (rows of equal label isym form one
// block; rows of a negative label are not mixed with any other row). On return the columns of a
// hold the eigenvectors and e(1..n) the eigenvalues.
//   ideg   canonical degenerate vectors (1) unless iopt(16) is 1 or -1
//   isort  -1 descending / 0, 1 ascending within each block; > 1 all ascending; < -1 all descending
// Work: wk3 3*lda reals, ilab and icnt lda integers, iperm 3*lda integers.
void DIABLK(const std::int32_t& ideg, const std::int32_t& isort, const std::int32_t& n, double* a,
            const std::int32_t& lda, double* e, const std::int32_t* isym, double* wk3,
            std::int32_t* ilab, std::int32_t* icnt, std::int32_t* iperm);

// SSYEV("V", "U", ...) with checks and, unless iopt(16) = -1, canonical degenerate vectors.
void OSSYEV(std::string_view name, const std::int32_t& n, double* a, const std::int32_t& lda,
            double* w, double* work, const std::int32_t& lwork, std::int32_t& info);

// Runs of degenerate eigenvalues among e(ioff..ioff+n-1), each made canonical by DAYGLO.
// mode 1: order and eliminate; mode 2: order only. iprint is not used.
void GIGOLO(const std::int32_t& mode, const std::int32_t& iprint, const std::int32_t& n,
            const std::int32_t& ioff, const std::int32_t& lda, double* e, double* c, double* work);
// One run of len degenerate eigenvectors: columns ioff+start-1 .. ioff+start+len-2 of c,
// rows ioff .. ioff+n-1.
void DAYGLO(const std::int32_t& mode, const std::int32_t& lda, const std::int32_t& n,
            const std::int32_t& len, const std::int32_t& start, const std::int32_t& ioff, double* c,
            double* work, double* e);

// Gathers by indx(1..n) (element i receives what was at indx(i)); then, when idir < 0, reverses
// the order. indx has 3n entries: n+1..3n are workspace, 1..n are left unchanged.
void SORTMATI(const std::int32_t& idir, const std::int32_t& nrow, const std::int32_t& ncol, double* a,
              const std::int32_t& lda, std::int32_t* indx);
void SORTMATJ(const std::int32_t& idir, const std::int32_t& ncol, const std::int32_t& nrow, double* a,
              const std::int32_t& lda, std::int32_t* indx);
void SORTVEC(const std::int32_t& idir, const std::int32_t& n, double* v, std::int32_t* indx);
void SORTIVEC(const std::int32_t& idir, const std::int32_t& n, std::int32_t* iv, std::int32_t* indx);

// Sign conventions for the ncol columns of c (nrow long): the largest component positive, with
// a relative margin for near ties (SGNEVEC); the first significant component positive (SGN2EVEC).
void SGNEVEC(const std::int32_t& nrow, const std::int32_t& ncol, double* c, const std::int32_t& ldc);
void SGN2EVEC(const std::int32_t& nrow, const std::int32_t& ncol, double* c, const std::int32_t& ldc);

// Zeroes the elements of the nfb x nfb matrix a that couple rows of different labels, or a row
// of negative label with any other row; the diagonal stays.
void ZEROSPC(double* a, const std::int32_t* isym);
// a(1..n) := 0.
void ZEROSP(const std::int32_t& n, double* a);

}  // namespace tarvex
