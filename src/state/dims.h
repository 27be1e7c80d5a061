// Job dimensions, state keywords and small switch blocks.
#pragma once
#include <cstdint>

#include "state/types.h"

namespace tarvex {

// Record 3.
struct MoldimsBlock {
  std::int32_t natom;   // atoms, at most 200
  std::int32_t w3_2;
  std::int32_t nham;    // number of Hamiltonians
  IArr<2> w3_4;         // words 4 and 5 of record 3
  std::int32_t igrad;   // derivative switch
  std::int32_t w3_6;
};
static_assert(sizeof(MoldimsBlock) == 7 * 4);
extern MoldimsBlock MOLDIMS;

// Records 4 and 37.
struct JobdimsBlock {
  std::int32_t nfb;     // basis functions, the N of every strip matrix, at most 5000
  IArr<6> w4_2;
  std::int32_t ncore;   // doubly occupied orbitals
  std::int32_t nopen;   // singly occupied orbitals
  std::int32_t npairel; // orbitals of the GVB pairs, 2 per pair
  std::int32_t nocc;    // occupied orbitals
  std::int32_t nvirt;   // nmo - nocc
  std::int32_t nmo;     // molecular orbitals
  std::int32_t ntrans;  // columns of the orbital strip
};
static_assert(sizeof(JobdimsBlock) == 14 * 4);
extern JobdimsBlock JOBDIMS;

// Record 38.
struct ElectronsBlock {
  std::int32_t nelec;
  std::int32_t nalpha;
  std::int32_t nbeta;
  std::int32_t nopham;  // open orbitals of the averaged Hamiltonians
};
static_assert(sizeof(ElectronsBlock) == 16);
extern ElectronsBlock ELECTRONS;

// Records 134, 113, 39 and 26, then npcent (not on the data file).
struct HamtypeBlock {
  std::int32_t iordlc;  // 1: order localised orbitals by one-electron energy
  std::int32_t ixtrlc;  // 1: order and extra localisation after Boys
  IArr<4> w113_1;
  std::int32_t iham;    // Hamiltonian type
  std::int32_t w39_2;
  std::int32_t iurohf;  // restricted open-shell form applied
  IArr<4> locmeth;      // localisation method words of the "local" mode
  std::int32_t npcent;  // population centres (set before each use)
};
static_assert(sizeof(HamtypeBlock) == 14 * 4);
extern HamtypeBlock HAMTYPE;

// Record 89.
struct ScfwordsBlock {
  RArr<2> w89_1;
  std::int32_t iscfm;   // SCF method word
  IArr<2> w89_3;
  std::int32_t irohfq;  // requested restricted open-shell form
};
static_assert(sizeof(ScfwordsBlock) == 16 + 16);
extern ScfwordsBlock SCFWORDS;

// Records 66 (first four words), 23 and 40.
struct StatekwBlock {
  std::int32_t iguess;   // initial-guess method
  std::int32_t idecon;   // orbital function order of guess input
  IArr<2> w66_3;
  std::int32_t igsssym;  // record 23 word 1: <= 1 symmetrise the guess and check occupations
  union {
    std::int32_t igssgvb;   // record 23 word 2
    std::int32_t igvbcalc;  // the same word as the GVB guess reads it
  };
  std::int32_t w23_3;
  std::int32_t w23_4;
  std::int32_t w23_5;    // frozen-core switch read by FREZMP
  std::int32_t locmode;  // record 23 word 6
  std::int32_t idft;     // DFT switch
  std::int32_t molchg;   // molecular charge
  std::int32_t multip;   // spin multiplicity
  std::int32_t ngvb;     // GVB pairs of this run
  std::int32_t ngvbin;   // GVB pairs given in the input
};
static_assert(sizeof(StatekwBlock) == 15 * 4);
extern StatekwBlock STATEKW;

// Record 24.
struct GeoflagBlock {
  std::int32_t linflag;  // 1: linear molecule
  IArr<2> w24_2;
};
extern GeoflagBlock GEOFLAG;

// Record 35, then words that are not on the data file.
struct CmpoptBlock {
  std::int32_t icomp;     // > 1: keep a copy of the orbitals read for comparisons
  std::int32_t ijkread;
  std::int32_t ncompvec;  // orbitals read when icomp > 1
};
extern CmpoptBlock CMPOPT;

// Record 36.
struct LewisBlock {
  IArr<3> w36_1;
  std::int32_t ilewis;  // 0: no Lewis file in use
  std::int32_t lewstr;  // choice of the structure
  std::int32_t w36_4;
};
static_assert(sizeof(LewisBlock) == 24);
extern LewisBlock LEWIS;

// Record 7: a count and the section switches of the restart file.
struct GenkwBlock {
  std::int32_t nswitch;
  IArr<50> iswitch;  // switch k > 0: carry section k into the restart file
};
static_assert(sizeof(GenkwBlock) == 51 * 4);
extern GenkwBlock GENKW;

// Record 94: word 4 is the full-matrix mode word of the integral package.
struct IntmodeBlock {
  IArr<4> w94_1;
};
extern IntmodeBlock INTMODE;

// Record 184.
struct PlotctlBlock {
  std::int32_t iplot;  // plot request
  IArr<4> w184_2;
  IArr<3> w184_3;
};
extern PlotctlBlock PLOTCTL;

// Record 150: 1 requests a rerun in the Abelian subgroup.
extern std::int32_t idoabe;

}  // namespace tarvex
