// Integral dumps on unit 18 (one line (4I5,2X,E22.14) per integral) and the MGVB scaling of
// an integral batch X(n, na nb, nc nd), item fastest, second shell's component fastest in a pair.
#pragma once
#include <cstdint>

namespace tarvex {

// Every integral with the plain indices I + component - 1; the counts from pair types tab, tcd.
void DMPBTCH(const std::int32_t& n, const std::int32_t& nij, const std::int32_t& tab,
             const std::int32_t& tcd, const std::int32_t* i1, const std::int32_t* i2,
             const std::int32_t* i3, const std::int32_t* i4, const double* x);
// Integrals of magnitude above 1, indexed through the component map of 6-component shells.
void DMPINT(const std::int32_t& n, const std::int32_t& na, const std::int32_t& nb,
            const std::int32_t& nc, const std::int32_t& nd, const std::int32_t* i1,
            const std::int32_t* i2, const std::int32_t* i3, const std::int32_t* i4,
            const double* x);
// X := X w(f1) w(f2) w(f3) w(f4), the MGVB weights of CARRY14 through the same map.
void DOMGVB(const std::int32_t& n, const std::int32_t& na, const std::int32_t& nb,
            const std::int32_t& nc, const std::int32_t& nd, const std::int32_t* i1,
            const std::int32_t* i2, const std::int32_t* i3, const std::int32_t* i4, double* x);

}  // namespace tarvex
