// One-electron integrals of a contracted Cartesian Gaussian basis (overlap, kinetic energy,
// nuclear attraction), computed with libint2 for the job maker.
#pragma once
#include <array>
#include <vector>

namespace tarvex::mkjob {

// One contracted Cartesian shell: angular level l (0 = s), centre, exponents and coefficients
// that already carry the primitive normalisation of the x^l component (libint2's convention).
struct CShell {
  int l = 0;
  std::array<double, 3> centre{};
  std::vector<double> exps;
  std::vector<double> coefs;  // raw contraction coefficients as in the basis file
};

struct PointCharge {
  double z;
  std::array<double, 3> r;
};

// Matrices in the order of the shells, components of a shell in lexicographic order
// (xx, xy, xz, yy, yz, zz), column-major n x n, each component normalised like x^l.
struct OneElectron {
  int n = 0;
  std::vector<double> S, T, V;
  // Normalised coefficients per shell (primitive normalisation and contraction renormalisation
  // of the x^l component folded in).
  std::vector<std::vector<double>> norm_coefs;
};

// The highest shell level l the one-electron integrals take (libint2's build limit).
int max_shell_level();

OneElectron one_electron_integrals(const std::vector<CShell>& shells,
                                   const std::vector<PointCharge>& nuclei);

}  // namespace tarvex::mkjob
