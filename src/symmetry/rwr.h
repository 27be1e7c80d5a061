// Symmetry of the RWR matrices: operation lists of an RWR set, irreducible and equivalent sets,
// the per-atom tables of an RWR basis, atom-pair blocks of packed RWR matrices, their shell
// transformation and the folding of a packed matrix over the group.
#pragma once
#include <cstdint>

#include "state/types.h"

namespace tarvex {

constexpr int MXRWRSH = 5000;  // shells of one RWR basis

// The RWR description. Other programs of the suite produce it; these routines only read it
// (and rebuild the per-atom tables and the set tables).
struct RwrdescBlock {
  std::int32_t nrwr;                  // the set worked on
  std::int32_t nrwrset;               // sets; the last is the long-range set
  std::int32_t nsrrwr;                // short-range sets, 1..nsrrwr
  IArr<201> iarwr;                    // atom of each short-range set
  IArr<2> nshrwr;                     // shells of basis 1 and basis 2
  IArr<MXRWRSH, 2> katrwr;            // atom of each shell
  IArr<MXRWRSH, 2> ltrwr;             // type code of each shell (negative: shell order)
  std::int32_t mxnafd;                // functions of one atom the right-hand-side blocks hold
  // Per-atom tables of the current basis (USEIBC).
  IArr<MXATOM> nafrwr;                // functions of each atom
  IArr<MXATOM> ncrwr;                 // shells of each atom
  IArr<MXATOM> iasrwr;                // shells before each atom
  IArr<MXATOM> nastrw;                // functions before each atom
  // Set tables (SYMRWR0).
  IArr<201> irrwr;                    // position among the irreducible sets, or minus the image set
  IArr<201> irwrgr;                   // stabiliser subgroup of the set
  IArr<201> irwrop;                   // operation onto the representative set
};
extern RwrdescBlock RWRDESC;

// Operation lists for set nrwr and the pair tables over them; lskip = 1 when the set is not
// irreducible.
void SYMRWR1(std::int32_t& lskip);
void SYMRWR0();
// Per-atom tables from basis m (1 or 2); nt is the expected number of functions.
void USEIBC(const std::int32_t& nrwr, const std::int32_t& nt, const std::int32_t& m);
// mode < 0: b := block (ia, ib) of the packed matrix p (order n); mode > 0: block := b.
void EXCHRWR(double* p, const std::int32_t& n, double* b, const std::int32_t& ld, const std::int32_t& mode,
             const std::int32_t& ia, const std::int32_t& ib);
// c := Ra b Rb' over the shells of basis 1 (w: work; blocks of ld rows).
void ROTRWR(const std::int32_t& ia, const std::int32_t& ib, const double* b, double* c, double* w,
            const std::int32_t& iop, const std::int32_t& ld);
// Folds the packed matrix p over the fold operations (w1, w2, w3, a: ld x ld work).
void FOLDRWR(double* p, const std::int32_t& n, double* w1, double* w2, double* w3, double* a, const std::int32_t& ld);

// Shell matrix of type code t under operation iop as ROTRWR uses it: k components, the matrix
// with leading dimension ldr (scratch: room for 45 x 45 reals).
const double* rwr_shell_matrix(std::int32_t t, std::int32_t iop, std::int32_t& k, std::int32_t& ldr, double* scratch);

}  // namespace tarvex
