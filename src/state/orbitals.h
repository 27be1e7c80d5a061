// The occupied-space model, GVB pairs, orbital energies and the saved snapshot.
#pragma once
#include <cstdint>

#include "state/types.h"

namespace tarvex {

// nshl (record 84), ishorb (85), ihorb (86), then the rest of record 84.
struct ShellsBlock {
  std::int32_t nshl;       // number of shells
  IArr<MXBF> ishorb;       // shell of each occupied orbital
  IArr<MXBF> ihorb;        // Hamiltonian of each occupied orbital
  IArr<1000> ishham;       // shell of each Hamiltonian
  IArr<150> norbsh;        // orbitals in each shell
  IArr<150> norbhm;        // orbitals in each Hamiltonian
  std::int32_t ncrshlst;   // first core, open and pair shell (0: none)
  std::int32_t nopshlst;
  std::int32_t nprshlst;
  std::int32_t ncrhamst;   // first core, open and pair Hamiltonian (0: none)
  std::int32_t nophamst;
  std::int32_t nprhamst;
};
static_assert(sizeof(ShellsBlock) == (1 + 10000 + 1000 + 300 + 6) * 4);
extern ShellsBlock SHELLS;

// Record 81: shell occupations and coupling coefficients.
struct FabcoefBlock {
  RArr<150> fi;
  RArr<150, 150> aj;  // Coulomb coefficients
  RArr<150, 150> bk;  // exchange coefficients
};
static_assert(sizeof(FabcoefBlock) == (150 + 45000) * 8);
extern FabcoefBlock FABCOEF;

// Record 82: occupation of each orbital.
extern RArr<MXBF> OCCVEC;

// Record 83: pair k at k and 500 + k.
struct GvbcoefBlock {
  union {
    RArr<1000> cicoef;  // CI coefficients of the first and second natural orbital
    RArr<1000> cigvb;
  };
  IArr<500> norbpr;     // natural orbitals per pair
  union {
    IArr<1000> iorbpr;  // orbital numbers of the first and second natural orbital
    IArr<1000> iorbgvb;
  };
};
static_assert(sizeof(GvbcoefBlock) == 8000 + 6000);
extern GvbcoefBlock GVBCOEF;

// Record 132: the GVB pair table, entries 1..ngvb.
struct GvbpairsBlock {
  IArr<1000> iatgvba;  // atom A
  IArr<1000> iatgvbb;  // atom B (= A for an atomic pair)
  IArr<1000> itypgvb;  // pair type
  IArr<1000> iattgvb;  // attribute carried with the pair
};
static_assert(sizeof(GvbpairsBlock) == 16000);
extern GvbpairsBlock GVBPAIRS;

// Record 45: energies or ordering values of the current orbitals.
extern RArr<MXBF> ORBENER;
// Record 41: word 1 the energy, words 2 to 4 the nuclear repulsion parts.
extern RArr<6> ENERGIES;
// Record 131: eigenvalues of the overlap matrix.
extern RArr<MXBF> SEVAL;

// Records 190, 189 and 188: snapshot copied back by HFREAD.
struct HfsnapBlock {
  IArr<6> w190_1;
  IArr<8> hfcount;   // ncore .. ntrans, then nham
  RArr<MXBF> hfener; // orbital energies
  RArr<4> hfenergy;  // ENERGIES words 1 to 4
};
static_assert(sizeof(HfsnapBlock) == 56 + 40032);
extern HfsnapBlock HFSNAP;

}  // namespace tarvex
