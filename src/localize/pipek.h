// Population (Pipek-Mezey) localisation of one block of orbital columns of strip 6: 2x2
// rotations that maximise the sum of squared Mulliken populations of the orbitals on the
// population centres (atoms or single basis functions).
#pragma once
#include <cstdint>
#include <string_view>

#include "core/farray.h"

namespace tarvex {

// Population centres: the functions lcfirst(A) .. lcfirst(A)+lccount(A)-1 of centre A;
// HAMTYPE.npcent holds their number. Not on the data file.
struct LoccentBlock {
  FArray<std::int32_t, 5000> lcfirst;
  FArray<std::int32_t, 5000> lccount;
};
extern LoccentBlock LOCCENT;

// Fills the centre table for kind "atom " (the atoms) or "basis" (the basis functions).
void WHICHPIPEK(std::string_view kind);
// Localises columns i1..i2 of strip 6 on the centres of the last WHICHPIPEK and writes them back.
void GETPIPEK(const std::int32_t& i1, const std::int32_t& i2);
// Up to nsweep sweeps; c and sc = S c (nfb x n) are rotated together.
void DOPIPEK(const std::int32_t& n, std::int32_t& iter, std::int32_t& nconv, const double& cutoff,
             double& maxrot, double& sum, double* c, double* sc);
// Angle of the rotation of orbitals k and l from their columns of C and S C.
void PIPEK2X2(const std::int32_t& k, const std::int32_t& l, const double* ck, const double* sck,
              const double* cl, const double* scl, double& cs, double& sn, double& theta);

// The population sum over the n orbitals (a helper of the sweeps, also used by the tests).
double pipek_sum(std::int32_t n, const double* c, const double* sc);

}  // namespace tarvex
