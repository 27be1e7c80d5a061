// Orbital coefficients and Cartesian Hessians turned with the molecule, the Hessian files
// (unit 89, input Hessian unit 36: record 1 the order nh, record 2 the nh x nh matrix by
// columns) and the &hess section of the restart file.
#pragma once
#include <cstdint>

namespace tarvex {

// c (nfb x norb) := the columns rotated shell by shell with rot (3 x 3); work: nfb x norb.
void ORBSROT(double* c, double* work, std::int32_t norb, const double* rot);
// h (n x n) := B h B', B = diag(R, ..., R), R = rot (itrans = 0) or rot' (itrans != 0).
void HESSROT(std::int32_t itrans, const double* rot, double* h, std::int32_t n, double* work);
// Reads the Hessian file into h (leading dimension n) and sets nh; nh > n is refused.
void RDHESS(double* h, std::int32_t n, std::int32_t& nh);
void SAVHESS(const double* h, std::int32_t n, std::int32_t nh);
void RDHESSIN(double* h, std::int32_t n, std::int32_t& nh);
void SAVHESSIN(const double* h, std::int32_t n, std::int32_t nh);
// Lower triangle of the nh x nh Hessian in blocks of five columns.
void OUTHESS(std::int32_t unit, const double* h, std::int32_t n, std::int32_t nh);
// Update-history form: nupd/2 columns of h, then the step and gradient vector sets.
void OUTHESC(std::int32_t unit, const double* h, std::int32_t n, std::int32_t nh,
             std::int32_t nupd);
// Counts over the Cartesian atoms of the Z-matrix.
void CARTIN(std::int32_t& iallcart, std::int32_t& nfix, std::int32_t& nscanc, std::int32_t& nstar,
            std::int32_t& nfixq);

}  // namespace tarvex
