// Conversions between the internal basis order and normalisation and the external order of the
// suite's other programs (DCNTAB: idcn, dcnfac, nfbtru), and the Tco orbitals X' S C.
#pragma once
#include <cstdint>

namespace tarvex {

// dst := 0, then dst(|idcn(i)|) = src(i) / dcnfac(i), i = 1..nfb (functions with idcn 0 skipped).
void VECDCN(const double* src, double* dst);
// dst(i) = src(|idcn(i)|) * dcnfac(i), i = 1..nfb (0 for a function with idcn 0).
void DCNVEC(const double* src, double* dst);
// The first nfb entries of each of the ncol columns of a (leading dimension lda), in place.
void MATDCN(double* a, std::int32_t lda, std::int32_t ncol);
void DCNMAT(double* a, std::int32_t lda, std::int32_t ncol);
// ivec(a) := |idcn(ivec(a))|, a = 1..nfb; itmp: work list of nfb integers. Prints as it works.
void IVECDCN(std::int32_t* ivec, std::int32_t* itmp);
// Permutation from shell-by-shell to component-by-component order within runs of equal shells,
// atom by atom; iperm(1..nfb). Prints each atom's part.
void PSBFSRT(std::int32_t* iperm);

// Strip 23 := X' S C over all nfb columns (pool work arrays).
void ZGETTCO();
// The same with a (nfb x nfb) and w1, w2 (mtrip x nfb each) from the caller.
void GETTCO(double* a, double* w1, double* w2);
// Strip 23 := X' S C, in core over the occupied columns when nocc = ntrans.
void ZSETTCO();
void SETTCO(std::int32_t m, double* a, double* w1, double* w2);
// Strip lbl := C' S X; printed at iprt(118) >= 2.
void MO2CO(std::int32_t lbl, double* a, double* w1, double* w2);

}  // namespace tarvex
