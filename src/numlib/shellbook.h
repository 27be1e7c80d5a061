// Basis and shell bookkeeping: core and minimal-basis orbital counts per atom, the basis
// description of the atomic initial guess, the per-atom shell-pair table of unit 87, and the
// smallest exponents of the contracted shells.
#pragma once
#include <cstdint>

#include "core/farray.h"

namespace tarvex {

// Minimal-basis and core orbitals by atomic number 0..103 (0: ghost atom).
std::int32_t NATORBZ(std::int32_t z);
std::int32_t NCOREZ(std::int32_t z);

// Totals and per-atom counts (icor, imin: natom entries) of core and minimal-basis orbitals,
// less the electron pairs that an effective core potential replaces.
void COUNTCOR2(std::int32_t& ncor, std::int32_t& nmin, std::int32_t* icor, std::int32_t* imin);
void COUNTCOR(std::int32_t& ncor, std::int32_t& nmin);
// Frozen core orbitals: the core total when word 5 of record 23 is at least 2, else 0.
void FREZMP(std::int32_t& nfrz);

// Contraction-group marks of n primitives in ngrp consecutive groups of ncnt(g) members: the
// first member holds the group size, the others -(position of the first member).
void SETJCONT(const std::int32_t& n, const std::int32_t& ngrp, const std::int32_t* ncnt,
              std::int32_t* jcont);
// Functions before each shell (tables ld x nat); a shell with iflag < 1 continues the one
// before it. ntot: all functions.
void SETNFSH(const std::int32_t& nat, const std::int32_t& ld, const std::int32_t* nsh,
             const std::int32_t* lsh, const std::int32_t* iflag, std::int32_t* ifsh,
             std::int32_t& ntot);
// Coefficients of normalised primitives x^L exp(-alpha r^2) (tables ld x nat).
void SETRCOEF(const std::int32_t& nat, const std::int32_t& ld, const std::int32_t* nsh,
              const std::int32_t* lsh, const double* alpha, const double* coef, double* rcoef);

// Shell-pair values of one atom against every atom, read from unit 87 (t), and the per-atom
// transpose (u): t(i, j, a) for shells i of the atom read, j of atom a.
struct SudoTables {
  FArray<double, 36, 36, 200> t;
  FArray<double, 36, 36, 200> u;
};
extern SudoTables SUDOTAB;
// RDSUDO reads the next pair of records of unit 87 (200 start positions and a count, then the
// values) and ends the run with the read-error message, the file's name and what is wrong with
// it, when a record is missing or short, when a start position or the count does not fit what
// the shell counts need, when a value of a block is negative or not finite, or when the atom's
// block with itself is missing (start position 0) or has a 0 on its diagonal; nothing is filled
// then.
void RDSUDO(const std::int32_t& iatom);
void SYMSUDO(const std::int32_t& iatom);

// Smallest primitive exponent of each contracted shell (atom fastest), of the basis and of the
// second basis.
struct CrudeExponents {
  FArray<double, 200, 36> expmin;
  FArray<double, 200, 36> expmin2;
};
extern CrudeExponents CRUDEXP;
void CRUDEST();
void CRUDEST2ND();

// uc (nbfat x nocc) and ucv (nbfat x N) receive the rows of c (N x nocc) and v (N x N) that
// belong to atom iatom; the rest of uc and ucv is zero.
void PROCUCV(const std::int32_t& iatom, double* uc, double* ucv, const double* c, const double* v);
// iflag = 1: no second basis (nsbl2 = 0); otherwise nsbl2 = nsbl.
void NSTWO(const std::int32_t& iflag);

}  // namespace tarvex
