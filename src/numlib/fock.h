// Fock and density matrices in the AO basis, the conversion of a square matrix from a second
// basis order into the working order, and a Gaussian damping of point weights.
// Matrices are column-major 8-byte reals of order N = nfb unless said otherwise.
#pragma once
#include <cstdint>

namespace tarvex {

// f = s H0 + sum over Hamiltonians h of (cJ_h J_h + cK_h K_h): the Fock matrix of shell iflag
// (0: the closed-shell combination; 0..3 for the restricted open-shell form). w: N x N work.
void GETFOCK(const std::int32_t& iflag, double* f, double* w);
// c (N x nocc) := the occupied orbitals; d := scale times their occupation-weighted density.
void DENTAL(const double& scale, double* d, double* c);
// Rows of the weighted density (scale times) that belong to the functions of atom iatom:
// da is nbfat x N; c holds the orbitals on entry.
void DENTALA(const std::int32_t& iatom, const double& scale, double* da, const double* c);
// c (N x nocc) := the occupied orbitals; dc := core density, dt := density of all occupied
// orbitals, both with unit weights.
void DENTALB(double* dc, double* dt, double* c);
// RTNDCN with its integer work arrays taken from the pool.
void ZRTNDCN(const double* a, double* b, const std::int32_t& n, const std::int32_t& m,
             const std::int32_t& mode);
// b (m x m, working order) from a (n x n, second order) by the conversion table of DCNTAB:
// mode < 1 picks the first member of each group and divides by its factors, mode >= 1 sums
// all members weighted by their factors. map (n x 3) and cnt (n) are integer work arrays.
void RTNDCN(const double* a, double* b, const std::int32_t& n, const std::int32_t& m,
            std::int32_t* map, std::int32_t* cnt, const std::int32_t& mode);
// Weights pts(k, 4) of n points (pts: ld x 4, columns x, y, z, weight) damped by
// exp(-alpha |r_k - R_iatom|^2); wmax the largest damped weight (0 when n = 0).
void FIXWGT(double* pts, const std::int32_t& ld, const std::int32_t& n, double& wmax,
            const std::int32_t& iatom, const double& alpha);

}  // namespace tarvex
