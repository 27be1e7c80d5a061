// Metal corrections of the guess model matrix of the transition-metal guess: every guess
// orbital classed by its relation to the metal atoms, the ligand couplings deflated through
// the metal s (and d) orbitals, and the metal s diagonal, d block and d-s / d-p couplings
// corrected with terms from the metal-ligand couplings, weighted by ligand occupation.
#pragma once
#include <cstdint>

#include "state/types.h"

namespace tarvex {

constexpr std::int32_t kMaxGss = MXBF;  // guess orbitals

// Per-guess-orbital arrays of the transition-metal guess (not saved); they travel with the
// orbitals whenever the guess reorders them.
struct TmguessBlock {
  IArr<kMaxGss> iatm;    // position of the orbital's atom in the metal list, 0 off the metals
  IArr<kMaxGss> iotm;    // -1 off the metals and core; 0 s, 1..5 d, 6.. p of a metal
  IArr<kMaxGss> lclgss;  // angular class (1 s, 2 p, 3 d) of the largest coefficient
  IArr<kMaxGss> iocgss;  // -2 core, 2 doubly, 1 singly, 0 virtual, -1 not assigned
  IArr<kMaxGss + 1> igdxsv;      // saved labels; entry noccg + 1 the restore switch
  IArr<3 * kMaxGss> ipermtm;     // a permutation of the guess orbitals (+ work)
  IArr<kMaxGss> imatch;          // position before the final pass of each orbital
  IArr<MXATOM> ns, np, nd;       // s, p, d orbitals found on each metal
};
extern TmguessBlock TMGUESS;

// Angular class of the basis function of largest |coefficient| in the nfb-long column c.
std::int32_t largest_class(const double* c);

// Classifies the guess orbitals of cgssin (nfb x m) and deflates the ligand couplings of the
// model matrix olap (noccg x noccg, leading dimension nfb).
void FXNONTM(const std::int32_t& m, const double* cgssin, double* olap);
// Corrects olap around the metal atoms; k = 1, 2, 3; iocgss the occupation codes.
void FXTM5X5(const std::int32_t& k, double* olap, const std::int32_t* iocgss);

}  // namespace tarvex
