// The one-atom pieces of the GVB lone pairs: Boys localisation over an atom's functions, its
// pair rotation, and the overlap and dipole integrals between the functions of two atoms.
#pragma once
#include <cstdint>

namespace tarvex {

// d (nfb x nfb) := K[d], the exchange matrix of the density, from the one-centre integrals of
// the atoms switched on (one request: strip 5 in, strip 10 out).
void KATAN(double* d);

// Boys-localises the n orbitals c(1..nbf, 1..n) (leading dimension ld) with their dipole
// matrices rx, ry, rz (n x n, leading dimension ld), all rotated in place; w1, w2 work.
void DOBOYS1(const std::int32_t& nbf, const std::int32_t& n, const std::int32_t& ld, double* c, double* rx,
             double* ry, double* rz, double* w1, double* w2);
// Rotation of the orbital pair with dipole vectors di, dj and transition dipole dij: c, s.
void DO2X2A(const std::int32_t& i, const std::int32_t& j, const double* di, const double* dj, const double* dij,
            double& c, double& s);
// Overlap s and dipole integrals x, y, z (about the origin) between the functions of atom ia
// (rows) and atom ja (columns), leading dimension ld; primitive tables as in BASPRIM.
void DINTAB(const std::int32_t& ia, const std::int32_t& ja, const std::int32_t& ldc, const std::int32_t& ldp,
            const std::int32_t* nprm, const std::int32_t* lprm, const std::int32_t* iprmfn, const double* exprm,
            const double* cfprm, const double* coord, double* s, double* x, double* y, double* z,
            const std::int32_t& ld, const std::int32_t& ld2);

}  // namespace tarvex
