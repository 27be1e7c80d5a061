// The per-atom orthonormal atomic functions of one angular type each (strip label 24, with the
// counts natxa and the types ltypxa of the guess records) that the atomic guesses project on.
#pragma once
#include <vector>

namespace tarvex::mkjob {

// Highest angular momentum with angular types (g).
constexpr int kMaxTypedL = 4;

// Angular type of the real solid harmonic (l, m): l*l+1 .. (l+1)*(l+1). p: x, y, z are 2, 3, 4;
// from d on the order is m = +l .. -l (cosine-type m > 0 first), so d is xx-yy, xz, 2zz-xx-yy,
// yz, xy (5..9).
int angular_type(int l, int m);

// Builds them from the overlap S (nfb x nfb, program normalisation) for every atom whose shells
// are s to g. A Cartesian shell of level l spans the harmonics of l, l-2, ... (r^2k times a
// harmonic of l-2k); each is typed by its harmonic and the functions of each type are
// orthonormalised type by type in the atom's overlap. W receives the nfb x nfb matrix
// (atom-diagonal blocks). False when an atom carries shells above g (then nothing is filled).
bool build_atomic_functions(const std::vector<double>& S, std::vector<double>& W);

}  // namespace tarvex::mkjob
