// Boys localisation of one block of orbital columns of strip 6: sweeps of 2x2 rotations that
// maximise the sum of squared distances between orbital centroids, with a unitary extrapolation
// step when the rotation angles of successive sweeps shrink geometrically.
//
// Matrices are column-major 8-byte reals passed by the address of their first element.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

namespace tarvex {

// Localises columns i1..i2 of strip 6 and writes them back.
void GETBOYS(const std::int32_t& i1, const std::int32_t& i2);
// x, y, z (n x n) := C' D C for the dipole strips 26, 27, 28; c nfb x n, w nfb x n work,
// t nfb x nfb work.
void MODIP(const std::int32_t& n, const double* c, double* w, double* t, double* x, double* y, double* z);
// Up to nsweep sweeps of 2x2 rotations (ordered in the first call of a block, drawn afterwards).
void DOBOYS(const std::int32_t& n, std::int32_t& iter, std::int32_t& nconv, const double& cutoff,
            double& maxrot, double& sumsq, double* c, double* x, double* y, double* z);
// Up to nsweep ordered sweeps with the unitary extrapolation. w1 nfb x n, w2, w3, k, p n x n.
void UNIBOYS(const std::int32_t& n, std::int32_t& iter, std::int32_t& nconv, const double& cutoff,
             double& maxrot, double& sumsq, double* c, double* x, double* y, double* z, double* w1,
             double* w2, double* w3, double* k, double* p);
// Angle of the rotation of orbitals k and l. a, b: the centroids (x, y, z) of k and l; c: their
// couplings; all three are replaced by their rotated values. k and l are not used.
void DO2X2(const std::int32_t& k, const std::int32_t& l, double* a, double* b, double* c, double& cs,
           double& sn, double& theta);
// Plane rotation of columns i and j of a (rows k1..k2): new i = cs i + sn j, new j = cs j - sn i;
// with mode other than 1 also of rows i and j (columns k1..k2). w1, w2: k2 reals of work.
void ROT2X2(const std::int32_t& k1, const std::int32_t& k2, const std::int32_t& i, const std::int32_t& j,
            const double& cs, const double& sn, const std::int32_t& mode, double* a,
            const std::int32_t& lda, double* w1, double* w2);
// k (n x n) := exp(k) by its Taylor series, at most 40 terms; nterm the terms used, err the size
// of the last. w1, w2, w3: n x n work.
void EXPMTX2(const std::int32_t& n, std::int32_t& nterm, const double& tol, double& err, double* k,
             double* w1, double* w2, double* w3);
// Fock matrix over the occupied orbitals at iprt(173) > 1; w1, w2 nfb x nocc, w3 nfb x nfb.
void FBOYS(double* w1, double* w2, double* w3);

// Shared by the localisers: sweeps per call (iopt(150), 40 below 1).
std::int32_t localize_sweeps();
// Shared by the localisers: the n localised orbitals c put back as columns i1..i2 of strip 6,
// first ordered by ORDBOYS where iordlc is 1 (nsq reals of pool scratch for the copy).
void store_localized(std::int32_t n, std::int32_t i1, std::int32_t i2, std::int64_t nsq, double* c);
// Shared by the localisers: the final test of the largest rotation of the last sweep against
// the cut-off (nothing, a warning, or the fatal end of the run).
void check_final_rotation(double maxrot, double cutoff);
// Shared by the localisers: the pairs (k, l) of one sweep of a block of n orbitals, in fixed
// order (k = 1..n, l = 1..k-1) or drawn from RAN1 (n draws of k, each with n draws of l).
void localize_pairs(std::int32_t n, bool ordered, std::vector<std::pair<std::int32_t, std::int32_t>>& pairs);
// Shared scratch vectors of the 2x2 rotations (5000 reals each).
double* rot_scratch1();
double* rot_scratch2();

}  // namespace tarvex
