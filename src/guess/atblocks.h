// Atomic-orbital counts of the atomic guesses, the transition-metal atoms, copies of one atom
// pair's block of an N x N matrix into a 62 x 62 work matrix and back, the transformation of
// the atom-diagonal blocks, and the population report of the atomic-guess orbitals.
#pragma once
#include <cstdint>

#include "state/types.h"

namespace tarvex {

// Functions one atom block can hold.
constexpr std::int32_t kAtBlock = 62;
using AtBlock = RArr<62, 62>;

// Work matrices of the atom-block routines (column by column, leading dimension 62).
struct AtblocksBlock {
  AtBlock wa;
  AtBlock wb;
  AtBlock wc;
};
extern AtblocksBlock ATBLOCKS;

// Transition-metal atoms of the job (not saved): itmatm(1..ntmatm) in increasing order.
struct TmatomsBlock {
  std::int32_t ntmatm;
  IArr<MXATOM> itmatm;
};
extern TmatomsBlock TMATOMS;

// Extra valence p orbitals of the atomic guess (3 for the empty p subshell of groups 1 and 2,
// La, Ac and the d-block metals) and the transition-metal flag, by atomic number 0..103.
std::int32_t PEXTRA(std::int32_t z);
std::int32_t TMFLAG(std::int32_t z);

// ninner, natorb and ngssorb of ATOMORBS and the transition-metal list.
void SETATINF();

// w(i, j) := a(ibfa(ia)+i, ibfa(ja)+j), i = 1..nbfa(ia), j = 1..nbfa(ja); a is nfb x nfb, w
// 62 x 62 (the rest of w untouched). An atom with more than 62 functions is fatal.
void GETMAA(const double* a, double* w, const std::int32_t& ia, const std::int32_t& ja);
// The reverse copy.
void PUTMAA(double* a, const double* w, const std::int32_t& ia, const std::int32_t& ja);
inline void GETMAA(const double* a, AtBlock& w, const std::int32_t& ia, const std::int32_t& ja) {
  GETMAA(a, w.data(), ia, ja);
}
inline void PUTMAA(double* a, const AtBlock& w, const std::int32_t& ia, const std::int32_t& ja) {
  PUTMAA(a, w.data(), ia, ja);
}

// Every atom-diagonal block b_aa of atoms with basis functions := a_aa' b_aa a_aa.
void XFRMAA(const double* a, double* b);

// Overlaps and populations of the atomic-guess orbitals (GSSPOP with pool arrays).
void ZGSSPOP();
// w1: nfb x nfb; w2, w3: nfb x m, m >= noccg.
void GSSPOP(const std::int32_t& m, double* w1, double* w2, double* w3);

}  // namespace tarvex
