// libint2 as the oracle of the integral package's tests and benchmarks.
//
// Shells are Cartesian, components in lexicographic order (xx, xy, xz, yy, yz, zz), which is
// libint2's standard order too.  Two kinds of shell:
//  - raw: the primitives x^lx y^ly z^lz exp(-a r^2) with the coefficients as given (no
//    normalisation at all);
//  - normalised: libint2's own convention, every primitive scaled so that its x^l component has
//    unit norm, the contraction renormalised to unit norm.
// The relation to a component-normalised Cartesian function is one factor per component,
// normc(lx, ly, lz) = sqrt((2L-1)!! / ((2lx-1)!! (2ly-1)!! (2lz-1)!!)).
//
// libint2 itself is compiled in libint_oracle.cpp alone: its headers are heavy to compile.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace tarvex::oracle {

inline double double_factorial_odd(int n) {  // (n)!! for odd n >= -1
  double r = 1.0;
  for (int k = n; k > 1; k -= 2) r *= k;
  return r;
}

// Ratio between the x^l-normalised and the component-normalised function of (lx, ly, lz).
inline double normc(int lx, int ly, int lz) {
  const int l = lx + ly + lz;
  return std::sqrt(double_factorial_odd(2 * l - 1) /
                   (double_factorial_odd(2 * lx - 1) * double_factorial_odd(2 * ly - 1) *
                    double_factorial_odd(2 * lz - 1)));
}

// Norm of the x^l component of a primitive of exponent a: 1/sqrt(<x^l e^-ar2 | x^l e^-ar2>).
inline double prim_norm(double a, int l) {
  const double pi = 3.14159265358979323846;
  return std::pow(2.0 * a / pi, 0.75) * std::pow(4.0 * a, 0.5 * l) /
         std::sqrt(double_factorial_odd(2 * l - 1));
}

// Exponent triples of degree l in lexicographic order (decreasing lx, then decreasing ly).
inline std::vector<std::array<int, 3>> cart_components(int l) {
  std::vector<std::array<int, 3>> c;
  for (int lx = l; lx >= 0; --lx)
    for (int ly = l - lx; ly >= 0; --ly) c.push_back({lx, ly, l - lx - ly});
  return c;
}

struct ShellImpl;  // the libint2 shell, built once

// One contracted Cartesian shell.
struct OShell {
  std::array<double, 3> centre{};
  int l = 0;
  std::vector<double> exps, coefs;
  std::shared_ptr<const ShellImpl> impl;
  std::size_t size() const { return static_cast<std::size_t>((l + 1) * (l + 2) / 2); }
  std::size_t nprim() const { return exps.size(); }
};

OShell raw_shell(const std::array<double, 3>& centre, int l, const std::vector<double>& exps,
                 const std::vector<double>& coefs);
OShell normalised_shell(const std::array<double, 3>& centre, int l, const std::vector<double>& exps,
                        const std::vector<double>& coefs);

// One Coulomb engine per (max primitives, max l), no screening of primitives.
class EriEngine {
 public:
  EriEngine(std::size_t max_nprim, int max_l, int deriv = 0);
  ~EriEngine();
  EriEngine(const EriEngine&) = delete;
  EriEngine& operator=(const EriEngine&) = delete;

  // (ab|cd) over the Cartesian components, a's component slowest and d's fastest; zeros when
  // libint2 screened the whole quartet away.
  std::vector<double> quartet(const OShell& a, const OShell& b, const OShell& c, const OShell& d);
  // The same without a copy: libint2's own buffer, or nullptr when screened away.
  const double* compute(const OShell& a, const OShell& b, const OShell& c, const OShell& d);
  // First derivatives (an engine made with deriv 1): twelve buffers, the x, y, z derivatives on
  // the centre of a, then of b, c and d, each laid out as quartet(); all nullptr when screened away.
  std::array<const double*, 12> compute_deriv1(const OShell& a, const OShell& b, const OShell& c, const OShell& d);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A basis of shells with the atom of each shell and the first function of each shell.
struct OracleBasis {
  std::vector<OShell> shells;
  std::vector<int> atom;           // atom of each shell, 1-based like the program's tables
  std::vector<std::size_t> first;  // 0-based first function of each shell
  std::size_t nbf = 0;

  void add(const OShell& s, int atom_of_shell) {
    shells.push_back(s);
    atom.push_back(atom_of_shell);
    first.push_back(nbf);
    nbf += s.size();
  }
  std::size_t max_nprim() const {
    std::size_t m = 1;
    for (const auto& s : shells) m = std::max(m, s.nprim());
    return m;
  }
  int max_l() const {
    int m = 0;
    for (const auto& s : shells) m = std::max(m, s.l);
    return m;
  }
};

// Which quartets (by the atoms of the four shells) a contraction takes.
using QuartetFilter = std::function<bool(int, int, int, int)>;

inline bool one_centre(int a, int b, int c, int d) { return a == b && b == c && c == d; }
inline bool any_quartet(int, int, int, int) { return true; }

// J(ij) = sum_kl (ij|kl) D(kl) and K(ij) = sum_kl (ik|jl) D(kl) over the selected quartets,
// every ordered quartet once (no permutational shortcuts, so a filter that is not symmetric
// under the quartet's permutations selects exactly what it says).  Matrices are nbf x nbf,
// column-major.
void coulomb_exchange(const OracleBasis& basis, const std::vector<double>& dens, const QuartetFilter& take,
                      std::vector<double>* jmat, std::vector<double>* kmat);

// Per-atom gradients (natom x 3, column-major, atom fastest) of E_J = sum D(ij) D(kl) (ij|kl) and
// E_K = sum D(ik) D(jl) (ij|kl) over the selected ordered quartets, with D (symmetric) held fixed:
// each quartet's derivative on the centre of each of its four shells goes to that shell's atom.
// With a filter that selects one class, this is the class's own part of the gradient. libint2
// computes each unique quartet once, for all of its orderings the filter takes.
void coulomb_exchange_gradient(const OracleBasis& basis, const std::vector<double>& dens, int natom,
                               const QuartetFilter& take, std::vector<double>* gj, std::vector<double>* gk);

}  // namespace tarvex::oracle
