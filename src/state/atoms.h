// Molecule: atoms, geometry, labels, connectivity, point charges, element tables.
#pragma once
#include <cstdint>

#include "state/types.h"

namespace tarvex {

// Record 60. Geometry in bohr: coord(i, 1..3) = x, y, z of atom i.
struct AtomsBlock {
  RArr<MXATOM, 3> coord;
  RArr<MXATOM> zchg;   // nuclear charge
  IArr<MXATOM> nzel;   // electrons the atom contributes
  IArr<MXATOM> iatno;  // atomic number
};
static_assert(sizeof(AtomsBlock) == 600 * 8 + 200 * 8 + 200 * 4 + 200 * 4);
extern AtomsBlock ATOMS;

// Record 63: per-atom flags (200 x 6). Column 1: the atom carries basis functions;
// column 4: the atom counts for electrons.
extern IArr<MXATOM, 6> ATOMFLAGS;

// Record 61.
struct OrientBlock {
  RArr<MXATOM, 3> w61_1;
  RArr<3, 3> rotmat;  // rotation between the input and the current orientation
  std::int32_t irot;  // 1 when such a rotation exists
};
extern OrientBlock ORIENT;

// Record 88: per-atom properties.
struct AtpropsBlock {
  RArr<MXATOM> vdw;
  RArr<MXATOM> vdw2;
  RArr<MXATOM> atmass;  // atomic masses
  RArr<MXATOM> cov;
};
static_assert(sizeof(AtpropsBlock) == 800 * 8);
extern AtpropsBlock ATPROPS;

// Record 162.
struct AtlabelsBlock {
  TArr<4, MXATOM> atlab;    // current label of each atom
  TArr<3, MXATOM> w162_2;
  TArr<4, MXATOM> atlabin;  // labels under which the input named the atoms
};
static_assert(sizeof(AtlabelsBlock) == 200 * 11);
extern AtlabelsBlock ATLABELS;

// Record 77 and the column records of ibond after it.
struct BondtabBlock {
  double w77_1;
  IArr<MXATOM, MXATOM> ibond;  // 1 = bonded
};
extern BondtabBlock BONDTAB;

// Column records after record 66: five atom-pair matrices.
struct AtprmatBlock {
  RArr<MXATOM, MXATOM> rdist;    // distance of atoms a and b
  RArr<MXATOM, MXATOM> rdistsq;  // squared distance
  RArr<MXATOM, MXATOM> w66m3;
  RArr<MXATOM, MXATOM> w66m4;
  RArr<MXATOM, MXATOM> w66m5;
};
extern AtprmatBlock ATPRMAT;

// Record 144: formal charges and multiplicities (999 = not given).
struct FrmchgBlock {
  RArr<MXATOM> w144_1;
  RArr<MXATOM> w144_2;
  IArr<MXATOM> iformal;
  IArr<MXATOM> imultf;
};
extern FrmchgBlock FRMCHG;

// Record 120: external point charges.
struct PtchgBlock {
  RArr<20000, 3> pcxyz;
  RArr<20000> pcq;
  std::int32_t npc;
};
extern PtchgBlock PTCHG;

// Record 21: atom kinds.
struct AtkindsBlock {
  IArr<8> nkat;          // atoms per kind
  IArr<8> kofs;          // offset of each kind in katlst
  IArr<MXATOM> kindat;   // kind of each atom
  IArr<MXATOM> katlst;   // atoms ordered by kind
  IArr<8> w21_5;
  std::int32_t nkind;    // number of kinds, at most 8
};
static_assert(sizeof(AtkindsBlock) == (8 + 8 + 200 + 200 + 8 + 1) * 4);
extern AtkindsBlock ATKINDS;

// Record 159: element symbols by atomic number 0..103, then the shell texts built by
// each dulm run (not on the data file).
struct ElementsBlock {
  TArr<2, 104> symup_;   // symbol of element z at (z + 1)
  TArr<2, 104> symlow_;  // lower-case symbol, left-justified
  TArr<30, 103> cornam;  // inner shells of element Z = 1..103
  TArr<6, 103> valnam;   // valence shells
  FText<2>& symbol(long z) { return symup_(z + 1); }
  FText<2>& symlow(long z) { return symlow_(z + 1); }
};
extern ElementsBlock ELEMENTS;

// Record 161: the ten digit characters "0" to "9".
extern FText<10> DIGITS;

// One atom pair's shell matrices, read from unit 61 by ROTRD: a 3-vector, then the square
// matrices of the p, d, f and g shells by their Cartesian components.
struct PairrotBlock {
  RArr<3> pairv;
  RArr<3, 3> rotp;
  RArr<6, 6> rotd;
  RArr<10, 10> rotf;
  RArr<15, 15> rotg;
};
static_assert(sizeof(PairrotBlock) == 373 * 8);
extern PairrotBlock PAIRROT;

}  // namespace tarvex
