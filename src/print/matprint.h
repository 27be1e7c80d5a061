// Printers of matrices, vectors and tables on the output unit iout.
//
// Matrices are column-major with leading dimension lda, element (i, j) at a[(i-1) + (j-1)*lda].
// At iprt(99) >= 2 the numeric printers write one checksum line (sum of squares) instead of the
// body; the title is still printed.
#pragma once
#include <cstdint>
#include <string_view>

#include "core/ftext.h"

namespace tarvex {

// a(1..nrow, 1..ncol), five columns a block: 1PE15.6 / F12.6.
void OUTMAT(std::string_view title, std::int32_t lda, std::int32_t nrow, std::int32_t ncol,
            const double* a);
void OUTMAT2(std::string_view title, std::int32_t lda, std::int32_t nrow, std::int32_t ncol,
             const double* a);
// v(1..n): five a line in 1PE15.6 / six a line in F12.6.
void OUTVEC(std::string_view title, std::int32_t n, const double* v);
void OUTVEC2(std::string_view title, std::int32_t n, const double* v);
// Lower triangle of a(1..n, 1..n).
void OUTSYM(std::string_view title, std::int32_t lda, std::int32_t n, const double* a);

// Lower triangle of the nfb x nfb matrix a in the external basis order (iopt(57) = 0), else
// OUTSYM; with label > 0 the matrix is first read from that strip into a.
void OUTDCN(std::string_view title, std::int32_t mode, std::int32_t label, std::int32_t lda,
            double* a);
// The converted nfbtru x nfbtru lower triangle. row: nfb reals; inv: nfb x 3 integers; cnt: nfb
// integers (work).
void DCNPRT(std::string_view title, std::int32_t mode, std::int32_t lda, const double* a,
            double* row, std::int32_t* inv, std::int32_t* cnt);
// row(jlo..jhi) := elements (i, jlo..jhi) of the converted matrix; inv and cnt as DCNPRT
// builds them. mode < 1: coefficient space, mode >= 1: operators.
void MKDCN(const double* a, std::int32_t mode, std::int32_t lda, double* row, std::int32_t i,
           std::int32_t jlo, std::int32_t jhi, const std::int32_t* inv, const std::int32_t* cnt);

// Rows (trans beginning with "n") or columns of a, ten F12.6 values a line.
void OUTMAT3(std::string_view trans, std::string_view title, std::int32_t lda, std::int32_t nrow,
             std::int32_t ncol, const double* a);
// Per column, the entries above 1.0e-10 with the labels of type codes ioff + i.
void OUTSPDF(std::string_view title, std::int32_t lda, std::int32_t ioff, std::int32_t nrow,
             std::int32_t ncol, const double* a);
// Sum of squares of every atom-pair block of the nfb x nfb matrix a.
void OUTPAIR(std::string_view title, const double* a);
// head, the lower triangle of the integer atom-pair table ia (leading dimension 200) with atom
// labels, tail; on unit iunit.
void PRTMATA(const std::int32_t* ia, std::int32_t iunit, std::string_view head,
             std::string_view tail);
// iel(1..103) / sym(1..103) in the rows of the periodic table.
void WRTELMI(const std::int32_t* iel);
void WRTELMA(const FText<2>* sym);

}  // namespace tarvex
