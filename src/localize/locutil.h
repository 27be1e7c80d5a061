// Utilities of the localisation mode: the portable random-number generator that orders the
// random sweeps, the ordering of localised orbitals by one-electron energy, and the
// diagonalisation of the one-electron Hamiltonian within bond-centred orbital sets.
#pragma once
#include <cstdint>

#include "core/farray.h"

namespace tarvex {

// State of RAN1: three linear congruential generators and a shuffle table. Not on the data file;
// every process starts unseeded.
struct RanstateBlock {
  FArray<double, 97> r;  // shuffle table
  std::int32_t ix1;      // first generator, 0 .. 259199
  std::int32_t ix2;      // second generator, 0 .. 134455
  std::int32_t ix3;      // third generator, 0 .. 242999
};
extern RanstateBlock RANSTATE;

// Uniform deviate 0 <= x < 1. A negative idum (re)seeds the generator and is set to 1.
void RAN1(std::int32_t& idum, double& x);

// Orders the n columns of c (nfb rows) by ascending <i|H0|i>; t: nfb x nfb work (left holding H0).
void ORDBOYS(const std::int32_t& n, double* c, double* t);

// Replaces every set of bond orbitals of the block c (nfb x n) that sits on one atom pair by the
// eigenvectors of H0 within the set. t: nfb x nfb work; w1, w2: nfb x 2 nbfat work.
void XTRLOCO(const std::int32_t& n, double* t, double* c, double* w1, double* w2);

}  // namespace tarvex
