// Orbital printers on the output unit and the atomic-guess writer ("atom.ig").
#pragma once
#include <cstdint>
#include <string_view>

namespace tarvex {

// Orbitals of strip 6 at print level `level` under the 10-character title.
void ZPRINTEV(std::int32_t level, std::string_view title);
// c: nfb x ncalloc work matrix; iwork: nfb integers.
void PRINTEV(std::int32_t level, std::string_view title, double* c, std::int32_t ncalloc,
             std::int32_t* iwork);
// Orbitals m+1..m+n of c (nfb rows) with occupations occ(m+1..m+n) and per-atom tables.
void NUPRTEV(const double* c, std::int32_t n, std::int32_t m, const double* occ);
void NUPRTEV0(const double* c, std::int32_t n, std::int32_t m, const double* occ,
              const std::int32_t* itype);
// Significant values v(1..nbfa(ia)) of atom ia; mode 1 orbital coefficients (external
// normalisation), mode 0 populations (summed per external function).
void ATPRTEV(std::int32_t ia, std::int32_t mode, const double* v, double thr);
// The same on the raw values in internal order.
void ATPRTEV0(std::int32_t ia, std::int32_t mode, const double* v, double thr);
// Orbitals m+1..m+n: the header line of each and the per-atom tables.
void CPRTEV(const double* c, std::int32_t n, std::int32_t m, const double* occ, const double* e,
            const std::int32_t* isym);
// Header line of orbital k.
void CPRTO(std::int32_t k, double occ, double e, std::int32_t isym);
// Coefficient table of the first ncol columns of c (converted in place to the external order).
void TROUT(double* c, std::int32_t ncol, std::int32_t* iwork);
// "atom.ig" for a one-atom job; iter is printed in its first line.
void ZPRTOCC(std::int32_t iter);
void PRTOCC(double* c, std::int32_t iter);

}  // namespace tarvex
