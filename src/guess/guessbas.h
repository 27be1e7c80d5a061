// The guess basis: the basis set in which orbitals from outside the molecular basis are
// written (atomic initial-guess file, orbitals given in another basis), loaded per atom from the
// basis-set file, and the overlaps of its functions with each other and with the molecular
// basis. All functions are contracted Cartesian Gaussians normalised like the molecular basis.
//
// Order of use: GSSBAS for every atom concerned, then FIXGSSB, then RENORMG (once); SINTAB and
// SMIXAB afterwards, any number of times.
#pragma once
#include <cstdint>

#include "core/ftext.h"
#include "state/types.h"

namespace tarvex {

constexpr std::int32_t kGssShells = 150;  // primitive shells per atom

// One slot per atom (not saved). Tables of primitive shells are (shell, atom).
struct GuessbasBlock {
  IArr<MXATOM> nashg;             // primitive shells of the atom (0: none loaded)
  IArr<MXATOM> nafg;              // guess-basis functions of the atom
  IArr<MXATOM> nastg;             // guess-basis functions before the atom
  std::int32_t ncong;             // contracted shells of the atom loaded last
  IArr<150> nprcong;              // their primitive counts
  RArr<150, MXATOM> zash;         // exponent
  RArr<150, MXATOM> coefg;        // contraction coefficient as read
  RArr<150, MXATOM> rcoefg;       // coefficient with the primitive's normalisation
  IArr<150, MXATOM> lash;         // level code 1 s, 2 p, ...
  IArr<150, MXATOM> jcontg;       // primitives at a shell's first primitive, else a mark < 0
  IArr<150, MXATOM> nfshg;        // guess-basis functions before the primitive's shell
  IArr<150, MXATOM> iftru;        // words of the basis-file reader, unused by the guess
  IArr<150, MXATOM> kss;
  RArr<150, MXATOM> mgvbg;        // scale factors of the reader, unused by the guess
  IArr<MXATOM> nd56g;             // 5d/6d word of the reader
  IArr<MXATOM> lpcorg;            // ECP core electrons of the atom in the guess basis
  IArr<MXATOM> lpmaxg;            // highest ECP level
  IArr<16, MXATOM> necptg;        // ECP terms per level
  IArr<150, MXATOM> necpng;       // ECP term powers
  RArr<150, MXATOM> ecpx2g;       // ECP term exponents
  RArr<150, MXATOM> ecpx1g;       // ECP term coefficients
};
extern GuessbasBlock GUESSBAS;

// Loads the guess basis `name` of atom ia from the basis-set file (unit 11) into its slot.
void GSSBAS(const std::int32_t& ia, const FText<16>& name);

// Contraction bookkeeping of every slot (nfshg, rcoefg, nastg, nafg); nfbg: all guess functions.
void FIXGSSB(std::int32_t& nfbg);

// Normalises every contracted shell of the guess basis to a first component of unit
// self-overlap; an uncontracted shell keeps a positive coefficient. Tables are mxsh x mxat
// (shell, atom); coord is mxat x 3 (the ATOMS layout).
void RENORMG(const std::int32_t& nfbg, const std::int32_t& mxat, const std::int32_t& mxsh,
             const std::int32_t* nashg, const std::int32_t* lash, const std::int32_t* nfshg,
             const double* zash, double* rcoefg, double* coefg, const double* coord);

// s(i, j) := <guess function i of atom ia | guess function j of atom ib> (s: ld1 x ld2, functions
// numbered from 1 within each atom). Nothing is changed when either atom has no shells.
void SINTAB(const std::int32_t& ia, const std::int32_t& ib, const std::int32_t& ld1,
            const std::int32_t& ld2, double* s, const std::int32_t& mxat, const std::int32_t& mxsh,
            const std::int32_t* nashg, const std::int32_t* lash, const std::int32_t* nfshg,
            const double* zash, const double* rcoefg, const double* coord);

// s(i, j) := <molecular function i of atom ia | guess function j of atom ib>. The molecular
// tables (nprm, lprm, iprmfn, exprm, cfprm of BASPRIM; mxat1 x mxsh1 layout) come first, the
// guess tables second. A block larger than ld1 x ld2 is fatal.
void SMIXAB(const std::int32_t& ia, const std::int32_t& ib, const std::int32_t& ld1,
            const std::int32_t& ld2, double* s, const std::int32_t& mxat1,
            const std::int32_t& mxsh1, const std::int32_t* nprm, const std::int32_t* lprm,
            const std::int32_t* iprmfn, const double* exprm, const double* cfprm,
            const double* coord1, const std::int32_t& mxat2, const std::int32_t& mxsh2,
            const std::int32_t* nashg, const std::int32_t* lash, const std::int32_t* nfshg,
            const double* zash, const double* rcoefg, const double* coord2);

// Shorthands over the global tables (BASPRIM, GUESSBAS, ATOMS).
void RENORMG(const std::int32_t& nfbg);
void SINTAB(const std::int32_t& ia, const std::int32_t& ib, const std::int32_t& ld1,
            const std::int32_t& ld2, double* s);
void SMIXAB(const std::int32_t& ia, const std::int32_t& ib, const std::int32_t& ld1,
            const std::int32_t& ld2, double* s);

// Copies the guess basis of atom ia into the slot of atom ja.
void COPYBSG(const std::int32_t& ia, const std::int32_t& ja);

}  // namespace tarvex
