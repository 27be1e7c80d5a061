// Printers of the molecular basis set: names and primitive shells, normalised coefficients,
// the dealiasing basis, the per-atom and per-superblock bookkeeping, effective core potentials.
#pragma once
#include <cstdint>

#include "state/types.h"

namespace tarvex {

// The dealiasing basis, laid out like the primitive tables: shells per atom, then per shell
// its contraction, level code, first function, exponent and coefficient. Not on the data file.
struct DealbasBlock {
  IArr<MXATOM> ndeal;
  IArr<150, MXATOM> jcont;
  IArr<150, MXATOM> l;
  IArr<150, MXATOM> nfsh;
  RArr<150, MXATOM> z;
  RArr<150, MXATOM> rcoef;
};
extern DealbasBlock DEALBAS;

void PRINTBF();
void PRINTBF1();
void PRINTDF();
void PRINTBL();
void PRINTECP();

}  // namespace tarvex
