// Mulliken populations, the small-overlap-eigenvalue test and dipole integrals.
#pragma once
#include <cstdint>

namespace tarvex {

// Mulliken populations of the occupied orbitals per basis function and per atom (printed).
void ZMULLPOP();
// s: nfb x nfb (receives S), sc: nfb x nocc (S C), c: nfb x nocc (the orbitals).
void MULLPOP(double* s, double* sc, double* c);

// iuse(i) = isym(i), or -1 where isym(i) >= 0 and |SEVAL(i)| < thr (strictly).
void SMALLE(double thr, const std::int32_t* isym, std::int32_t* iuse);

// Dipole integral matrices <mu|x|nu>, <mu|y|nu>, <mu|z|nu> about the origin, as strips 26..28.
void DIPOLE();
// nprm(nat); lprm, iprmfn, exprm, cfprm: ldprm x nat; coord: ldat x 3; dx, dy, dz: n x n.
void DINTS(std::int32_t n, std::int32_t ldat, std::int32_t nat, std::int32_t ldprm,
           const std::int32_t* nprm, const std::int32_t* lprm, const std::int32_t* iprmfn,
           const double* exprm, const double* cfprm, const double* coord, double* dx, double* dy,
           double* dz);

// One-dimensional overlap polynomial I(la, lb) of two Cartesian Gaussian factors (powers 0..8);
// xa = x_P - x_A, xb = x_P - x_B, w = 1/(alpha + beta).
void CVLPY(std::int32_t la, std::int32_t lb, double xa, double xb, double w, double& r);
// The two-index recurrence alone (the reference of the closed formulas).
double cvlpy_recurrence(std::int32_t la, std::int32_t lb, double xa, double xb, double w);

}  // namespace tarvex
