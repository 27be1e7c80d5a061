// Group tables derived from the operations: multiplication table, inverses, shell matrices,
// atom and atom-pair orbits, stabiliser subgroups and their cosets, the sort order of the
// operations; and the matrix of an operation from its order, power, determinant and axis.
#pragma once
#include <cstdint>

namespace tarvex {

// The driver: every step below, then the Abelian subgroup and the cubic axes (nothing when
// isymm is 0).
void SETSYM0();
void TBLMUL();
void SYMGEO();
void ROTINV();
void SETDFGOP();
void IRATOM();
void IRATMPR();
void ATMGRP();
void ATPRGRP();
void COMPGRP();
void ORDSYM();
// r (3 x 3, column-major): rotation by 2 pi m / n about the axis (theta, phi), combined with
// the reflection through the plane perpendicular to it when idet = -1 and m is odd.
void MAKESYMF(const std::int32_t& n, const std::int32_t& m, const std::int32_t& idet, const double& theta,
              const double& phi, double* r);

}  // namespace tarvex
