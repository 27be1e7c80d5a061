// Basis description: functions by atom, primitives, shells, angular tables, constants,
// basis-order conversion, effective core potentials.
#pragma once
#include <cstdint>

#include "state/types.h"

namespace tarvex {

// Records 128, 129, 52 and 54. The functions of atom a are ibfa(a)+1 .. ibfa(a)+nbfa(a).
struct AtfuncsBlock {
  IArr<MXBF> ibftyp;     // type code of each basis function (1..165)
  IArr<MXATOM> w129_1;
  IArr<2> w129_2;        // word 201 of record 129 is w129_2(1)
  IArr<MXATOM> nbfa;     // functions of each atom
  IArr<MXATOM> w52_2;
  IArr<MXATOM> w52_3;
  IArr<MXATOM + 1> ibfa;  // functions before each atom
  IArr<MXATOM + 1> w54_2;
  IArr<MXATOM + 1> w54_3;
};
static_assert(sizeof(AtfuncsBlock) == (5000 + 202 + 600 + 603) * 4);
extern AtfuncsBlock ATFUNCS;

// Records 55 and 147, then the atomic-orbital counts of the guesses (not on the data file).
struct AtomorbsBlock {
  std::int32_t nbfat;      // largest number of basis functions on one atom
  std::int32_t w55_2;
  std::int32_t noelec;     // 1: no occupied orbitals (dry run)
  IArr<MXATOM + 1> ninner_;  // ninner(0..200), see ninner()
  IArr<MXATOM> natorb;     // inner plus valence atomic orbitals of each atom
  std::int32_t ngssorb;    // inner plus valence orbitals of the atomic guess
  std::int32_t northo;
  // Inner-shell orbitals: ninner(0) the molecule's total, ninner(a) those of atom a.
  std::int32_t& ninner(long a) { return ninner_(a + 1); }
  const std::int32_t& ninner(long a) const { return ninner_(a + 1); }
};
extern AtomorbsBlock ATOMORBS;

// Record 49: Cartesian components by level. NCARTL(c) and LOFFSET(c) are indexed by the
// level code c = L + 1 (1 = s): components of level L, and components of all levels below L.
struct AngtabBlock {
  RArr<51, 51> cnrm;     // cnrm(component, level code): normalisation factor
  IArr<51, 51, 3> ipow;  // x, y, z power plus one of each component
  IArr<30> NCARTL;
  IArr<31> LOFFSET;
};
static_assert(sizeof(AngtabBlock) == 2601 * 8 + (7803 + 30 + 31) * 4);
extern AngtabBlock ANGTAB;

// Records 53, 16, 17, 18, 11, 12, 13 and 20: per atom up to 150 primitive shells.
// The second basis (exprm2) is not on the data file.
struct BasprimBlock {
  IArr<MXATOM> nprm;        // primitive shells of each atom
  IArr<MXATOM> w53_2;
  IArr<MXATOM> w53_3;
  IArr<150, MXATOM> ishl;   // record 16
  union {
    IArr<150, MXATOM> ncontr;  // record 17: contraction degree at a shell's first primitive
    IArr<150, MXATOM> jcont;
  };
  IArr<150, MXATOM> iprmfn;  // functions of the atom before the primitive's shell
  RArr<150, MXATOM> exprm;   // exponent
  RArr<150, MXATOM> cfread;  // record 12: contraction coefficient as read
  IArr<150, MXATOM> lprm;    // level code
  RArr<150, MXATOM> cfprm;   // normalised contraction coefficient
  RArr<150, MXATOM> exprm2;  // exponents of the second basis
};
extern BasprimBlock BASPRIM;

// Record 19.
struct BasnamesBlock {
  FText<16> bname0;          // basis-set name of the molecule
  TArr<16, MXATOM> bname;    // basis-set name of each atom
};
static_assert(sizeof(BasnamesBlock) == 16 * 201);
extern BasnamesBlock BASNAMES;

// Record 96: shell items per atom (an sp shell is two items, s then p).
struct AtshellsBlock {
  IArr<MXATOM> nshat;
  union {
    IArr<MXATOM, 36> iprmlo;   // first primitive shell of the item
    IArr<MXATOM, 36> ipfshat;
  };
  union {
    IArr<MXATOM, 36> iprmhi;   // last primitive shell of the item
    IArr<MXATOM, 36> iplshat;
  };
  IArr<MXATOM, 36> lshat;      // level code 1 = s .. 5 = g
};
static_assert(sizeof(AtshellsBlock) == (200 + 3 * 7200) * 4);
extern AtshellsBlock ATSHELLS;

// Records 48, 98 and 97: contracted shells (superblocks) per atom. The tables of the
// second basis (iprmlo2, iprmhi2) are not on the data file.
struct CshellsBlock {
  IArr<MXBF> isrflg;            // record 48: short-range flag of each basis function
  union {
    IArr<MXATOM, 36> nblkf;     // functions of the contracted shell (4 for sp)
    IArr<MXATOM, 36> ncmpsh;
    IArr<MXATOM, 36> nbfcsh;
  };
  IArr<MXATOM, 36> ifstrt;
  IArr<MXATOM, 36> mama;
  union {
    IArr<MXATOM, 36> iprlo;     // first primitive position of the shell (1..150)
    IArr<MXATOM, 36> iprmlo;
    IArr<MXATOM, 36> icstr2;
  };
  union {
    IArr<MXATOM, 36> iprhi;     // last primitive position of the shell
    IArr<MXATOM, 36> iprmhi;
    IArr<MXATOM, 36> icend2;
  };
  union {
    IArr<MXATOM, 36> iprsh;     // shift to the positions the integral code uses
    IArr<MXATOM, 36> iskip2;
  };
  union {
    IArr<MXATOM> nsbl;          // contracted shells of each atom
    IArr<MXATOM> nsha;
  };
  IArr<MXATOM> nsbl1;
  IArr<MXATOM> nsbl2;
  IArr<MXATOM, 36> iprmlo2;
  IArr<MXATOM, 36> iprmhi2;
};
extern CshellsBlock CSHELLS;

// Record 57: double factorials by level code ((2L - 1)!! for L = code - 1) and constants.
struct DfconstBlock {
  RArr<17> dfact;
  double dnorm;   // normalisation ratio of the d components xy, xz, yz
  double pi;
  union {
    double ovlfac;  // pi^(3/2), the overlap factor of a Gaussian product
    double pi32;
  };
  double w57_4;
  double w57_5;
  double twopi;
};
static_assert(sizeof(DfconstBlock) == 23 * 8);
extern DfconstBlock DFCONST;

// Record 59, then the f normalisation ratios derived by the integral package.
struct FnormBlock {
  RArr<6> w59_1;   // words 5 and 6: squared f normalisation ratios
  double fnorm1;   // sqrt of word 5 (xxy-type components)
  double fnorm2;   // sqrt of word 6 (xyz)
};
extern FnormBlock FNORM;

// Record 51: tables by basis-function type code.
struct TmtabBlock {
  IArr<165> iangcls;  // angular class of a type code: 1 s, 2 p, 3 d
  IArr<165> w51_2;
  IArr<165> w51_3;
};
extern TmtabBlock TMTAB;

// Records 174, 175 and 173: conversion from the internal to the external function order.
struct DcntabBlock {
  RArr<MXBF> dcnfac;     // normalisation factor of each internal function
  IArr<MXBF> idcn;       // external position of each internal function (sign ignored)
  std::int32_t nfbtru;   // functions of the external order
  std::int32_t w173_2;
};
static_assert(sizeof(DcntabBlock) == 5000 * 12 + 8);
extern DcntabBlock DCNTAB;

// Record 179.
struct EcpdataBlock {
  IArr<MXATOM> lecpmx;        // highest angular term of the ECP, -1 none
  IArr<MXATOM> necp;          // electrons replaced by the ECP
  IArr<16, MXATOM> necpterm;  // terms of each projection
};
extern EcpdataBlock ECPDATA;

// Records 180, 181 and 182: per atom up to 150 ECP terms.
struct EcpprimBlock {
  RArr<150, MXATOM> zecp;    // exponent
  RArr<150, MXATOM> cecp;    // coefficient
  IArr<150, MXATOM> npecp;   // power of 1/r
};
extern EcpprimBlock ECPPRIM;

// Guess counts; natxa and ltypxa come from records 176 and 177.
struct GuessdimBlock {
  std::int32_t noccg;      // guess orbitals
  std::int32_t nfbg;       // functions counted by the guess
  std::int32_t ncorg;      // inner guess orbitals
  IArr<MXATOM> natxa;      // orthonormal atomic functions of each atom
  IArr<MXBF> ltypxa;       // angular type of each orthonormal atomic function
};
extern GuessdimBlock GUESSDIM;

}  // namespace tarvex
