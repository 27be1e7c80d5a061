// Shell transformations under the group's operations, their action on atom-pair blocks, grid
// points under the grid operations, and two small vector helpers.
#pragma once
#include <cstdint>
#include <string_view>

namespace tarvex {

// t(1..n, 1..n) (leading dimension ld), n = NCARTL(ltype): shell type ltype under operation iop,
// opt "ao" over the Cartesian components or "sh" in the order and normalisation of the basis.
// inorm = 0 rescales t(i, j) by cnrm(j) / cnrm(i).
void GETROT(std::string_view opt, double* t, const std::int32_t& ld, const std::int32_t& iop,
            const std::int32_t& ltype, const std::int32_t& inorm);
// c := Ra b Rb' for the block b (rows: functions of atom ia, columns: of atom ib; leading
// dimension ld); w receives the intermediate product.
void ROTMAT(const std::int32_t& ia, const std::int32_t& ib, const double* b, double* c, double* w,
            const std::int32_t& iop, const std::int32_t& ld);
// c := Ra' b Rb.
void ROTTAM(const std::int32_t& ia, const std::int32_t& ib, const double* b, double* c, double* w,
            const std::int32_t& iop, const std::int32_t& ld);
// Points xyzw (128 x 4: x, y, z, weight) and atoms iat(1..n) as carried by grid operation
// igrdop(k); the batch is kept at k = 1. iflag := 1.
void SYMXYZ(const std::int32_t& k, const std::int32_t& n, const std::int32_t& m, std::int32_t& iflag,
            double* xyzw, std::int32_t* iat);
// Polar angles of the axis through v, with 0 <= phi <= pi.
void RTOPOL(const double* v, double& theta, double& phi);
// c := a x b.
void CROSS(const double* a, const double* b, double* c);

}  // namespace tarvex
