// Point-group symmetry state. Operations 1..nsymop, atoms 1..natom, types 1..nsymtyp.
#pragma once
#include <cstdint>

#include "state/types.h"

namespace tarvex {

// Record 164.
struct SymflagsBlock {
  std::int32_t isymm;    // symmetry switch: <= 0 off
  std::int32_t igrdsym;  // grid symmetry level
  std::int32_t ngrdop;   // entries of igrdop
  std::int32_t nfoldop;  // entries of ifoldop
};
static_assert(sizeof(SymflagsBlock) == 16);
extern SymflagsBlock SYMFLAGS;

// The operations: record 166 (nsymop, nopord, noppow, nopdet), S5, S6 and S9.
struct SymopsBlock {
  IArr<NOPMX> igrdop;          // operations used for grids (not saved)
  IArr<NOPMX> ifoldop;         // operations used for folding (not saved)
  std::int32_t nirrep;         // irreducible representations
  IArr<NOPMX> irrdim;          // dimension of each representation
  std::int32_t nonabel;        // 1: some irrdim >= 2
  RArr<3, 3, NOPMX> symrot;    // matrix of each operation
  IArr<MXATOM, NOPMX> iopmap;  // image atom of each atom under each operation
  RArr<6, 6, NOPMX> dcrot;     // Cartesian d components under each operation
  IArr<NOPMX> iopinv;          // inverse of each operation
  std::int32_t nsymop;         // operations, 1..120
  IArr<NOPMX> nopord;          // order n
  IArr<NOPMX> noppow;          // power m
  IArr<NOPMX> nopdet;          // +1 proper, -1 improper
};
extern SymopsBlock SYMOPS;

// S1: axes of the operations.
struct OpaxesBlock {
  RArr<NOPMX> optheta;      // polar angle
  RArr<NOPMX> opphi;        // azimuth
  RArr<3, NOPMX> opaxis;    // unit axis
};
static_assert(sizeof(OpaxesBlock) == 600 * 8);
extern OpaxesBlock OPAXES;

// Record 170, then record 165; abenam is not saved.
struct SymtypesBlock {
  std::int32_t nsymtyp;      // symmetry types
  IArr<NOPMX> nsyimg;        // code of each type (1 or 2)
  IArr<NOPMX> mapirr;        // representation of each type
  FText<8> grpnam;           // point group ("C1")
  TArr<8, NOPMX> opnam;      // name of each operation
  TArr<8, NOPMX> symnam;     // name of each symmetry type
  FText<8> abenam;           // name of the Abelian subgroup (not saved)
};
extern SymtypesBlock SYMTYPES;

// Records 167 to 172.
extern IArr<NOPMX> nbfsym;   // basis functions of each symmetry type
extern IArr<MXBF> isymso;    // type of each symmetry-adapted function; <= 0 unusable
extern IArr<MXBF> isymmo;    // type of each orbital
extern RArr<3> symref;       // reference point for orbit representatives
extern IArr<35> lcomp;       // level plus one of each Cartesian component s..g

// Multiplication table (not saved).
extern IArr<NOPMX, NOPMX> multab;

// Atom and atom-pair tables; S7 holds iratm, iatpr and iopatpr.
struct AtprsymBlock {
  IArr<MXATOM, MXATOM> iatprfac;  // weight of each irreducible pair (not saved)
  IArr<MXATOM> iratm;             // orbit table
  IArr<MXATOM, MXATOM> iatpr;     // pair table
  IArr<MXATOM, MXATOM> iopatpr;   // operation onto the representative pair
};
extern AtprsymBlock ATPRSYM;

// Stabiliser subgroups: S13 (isubat, isubpr), S12, S11.
struct SubgroupsBlock {
  IArr<MXATOM> isubat;              // subgroup that leaves each atom in place
  IArr<MXATOM, MXATOM> isubpr;      // subgroup that leaves both atoms of a pair in place
  std::int32_t nsubgr;              // subgroups found
  IArr<NOPMX> nopsub;               // operations of each subgroup
  IArr<NOPMX> ncmpop;               // complementary operations of each subgroup
  IArr<NOPMX, NOPMX> isubgr;        // operations of each subgroup
  IArr<NOPMX, NOPMX> icmpop;        // coset representatives of each subgroup
};
extern SubgroupsBlock SUBGROUPS;

// S10 (cubaxes, icubic) and S8 (opsort, opkey).
struct CubaxesBlock {
  RArr<3, 3> cubaxes;   // axes of the three perpendicular two-fold rotations
  std::int32_t icubic;  // 1: grids oriented by the cubic axes
  IArr<NOPMX> opsort;   // operations in decreasing order of opkey
  IArr<NOPMX> opkey;    // sort key of each operation
};
extern CubaxesBlock CUBAXES;

// S14: the character table, or after the Abelian-subgroup step the integer fields at its
// start. The record moves the area's 115200 bytes as they stand.
struct AbelsubBlock {
  union {
    RArr<NOPMX, NOPMX> chartab;  // chartab(type, operation)
    struct {
      std::int32_t nabel;        // operations of the Abelian subgroup
      IArr<NOPMX> iabel;         // its operations
      std::int32_t ncabel;       // complementary operations
      IArr<NOPMX> icabel;
    };
  };
};
static_assert(sizeof(AbelsubBlock) == 115200);
extern AbelsubBlock ABELSUB;

// S4, S3, S2: shell transformation matrices of every operation.
struct ShellrotBlock {
  RArr<6, 6, NOPMX> dsrot;      // d shell in the basis's order and normalisation
  RArr<10, 10, NOPMX> fcrot;    // Cartesian f components
  RArr<10, 10, NOPMX> fsrot;    // f shell in the basis's order and normalisation
  RArr<15, 15, NOPMX> gcrot;    // Cartesian g components
  RArr<15, 15, NOPMX> gsrot;    // g shell in the basis's order and normalisation
};
extern ShellrotBlock SHELLROT;

// Record 154.
struct RotsymBlock {
  RArr<3> w154_1;
  std::int32_t w154_2;
  std::int32_t nrotsym;  // rotational symmetry number
};
extern RotsymBlock ROTSYM;

// Record 151: function tables of the RWR sets.
struct RwrsetsBlock {
  IArr<202> ibrwr;     // functions before set m
  IArr<MXBF> iorig;    // function number of each entry
  IArr<MXBF> lcrwr;    // component code of each entry
  IArr<MXBF> w151_4;
};
extern RwrsetsBlock RWRSETS;

}  // namespace tarvex
