// The per-atom orthonormal atomic functions of one angular type each (strip label 24, with the
// counts natxa and the types ltypxa of the guess records) that the atomic guesses project on.
#pragma once
#include <vector>

namespace tarvex::mkjob {

// Builds them from the overlap S (nfb x nfb, program normalisation) for every atom whose shells
// are s, p or d: s types 1, p types 2..4 (x, y, z), d types 5..9 (xx-yy, xz, 2zz-xx-yy, yz, xy)
// plus the s-like combination xx+yy+zz, orthonormalised type by type in the atom's overlap.
// W receives the nfb x nfb matrix (atom-diagonal blocks). False when an atom carries f or
// higher shells (then nothing is filled).
bool build_atomic_functions(const std::vector<double>& S, std::vector<double>& W);

}  // namespace tarvex::mkjob
