// Vector records: one vector, or the columns of a matrix, per binary record of a unit;
// the atom-pair shell matrices of unit 61 and the saved orbital-energy snapshot.
#pragma once
#include <cstdint>

namespace tarvex {

// One record of n 8-byte reals; a failed transfer ends the run ("... in subr rdvec/wrvec").
void RDVEC(const std::int32_t& iunit, const std::int32_t& n, double* a);
void WRVEC(const std::int32_t& iunit, const std::int32_t& n, const double* a);
// ncol records, column j of a (leading dimension lda) rows 1..n each.
void RDVEC2(const std::int32_t& iunit, double* a, const std::int32_t& lda, const std::int32_t& n,
            const std::int32_t& ncol);
void WRVEC2(const std::int32_t& iunit, const double* a, const std::int32_t& lda,
            const std::int32_t& n, const std::int32_t& ncol);
// The same for 4-byte integers.
void RDIVEC2(const std::int32_t& iunit, std::int32_t* ia, const std::int32_t& lda,
             const std::int32_t& n, const std::int32_t& ncol);
void WRIVEC2(const std::int32_t& iunit, const std::int32_t* ia, const std::int32_t& lda,
             const std::int32_t& n, const std::int32_t& ncol);
void RDIVEC(const std::int32_t& iunit, const std::int32_t& n, std::int32_t* ia);
void WRIVEC(const std::int32_t& iunit, const std::int32_t& n, const std::int32_t* ia);
// The first n reals of direct-access record irec.
void RDVECD(const std::int32_t& iunit, const std::int32_t& n, double* a, const std::int32_t& irec);
// PAIRROT := the record of atom pair (ia, ib) of unit 61.
void ROTRD(const std::int32_t& ia, const std::int32_t& ib);
// Copies the HFSNAP words into ORBENER, ENERGIES(1..4), JOBDIMS and nham.
void HFREAD();

}  // namespace tarvex
