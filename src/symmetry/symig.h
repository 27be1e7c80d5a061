// Symmetry-pure trial orbitals: symmetrisation with and without orbital energies, the type
// split of a vector, clearing of unusable functions, and the orthonormality check.
#pragma once
#include <cstdint>

namespace tarvex {

// SYMIGXV with its work arrays from the pool.
void ZSYMIGXV(const std::int32_t& norb, const std::int32_t& nlab, const double* e);
// Orbitals 1..norb of strip 6 with energies e made symmetry-pure by a block diagonalisation
// over the types; labels isymmo(1..nlab); writes strips 23 and 6.
// a: nfb x nfb; b, w: nfb x m with m = max(nsymtyp + 1, mtrip, norb).
void SYMIGXV(const std::int32_t& norb, const std::int32_t& nlab, double* a, double* b, double* w,
             const double* e);
// SYMXV with its work arrays from the pool.
void ZSYMXV(const std::int32_t& norb);
// Orbitals 1..norb of strip 6 without energies: each keeps its part in the one type that carries
// it; writes strips 23 and 6. m (the width of b and w) is only printed.
void SYMXV(const std::int32_t& norb, const std::int32_t& m, double* a, double* b, double* w);
// w (nfb x ncol, ncol = nsymtyp + 1) := v split by the usage list use.
void SYMSPLIT(const std::int32_t* use, const double* v, double* w, const std::int32_t& ncol);
// Counts the functions with use(k) < 0 and the weight of b on them (columns 1..ncol); izero = 1
// clears those rows.
void BADSO(double* b, const std::int32_t& ncol, const std::int32_t* use, std::int32_t& nbad,
           double& wbad, const std::int32_t& izero);
// Orthonormality of the nocc orbitals c in the metric s: d := c' s c (nocc x nocc), w := s c.
void ORTHCHK(const double* c, const double* s, double* w, double* d, std::int32_t& nunnorm,
             std::int32_t& nnonorth, double& rms);

}  // namespace tarvex
