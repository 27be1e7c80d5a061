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
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <functional>
#include <vector>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wdeprecated-copy"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wclass-memaccess"
#pragma GCC diagnostic ignored "-Wstringop-overread"
#pragma GCC diagnostic ignored "-Wrestrict"
#pragma GCC diagnostic ignored "-Warray-bounds"
#include <libint2.hpp>
#pragma GCC diagnostic pop

namespace tarvex::oracle {

// Once per process; harmless to call again.
inline void libint_init() {
  static const bool done = [] {
    libint2::initialize();
    return true;
  }();
  (void)done;
}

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

inline libint2::Shell raw_shell(const std::array<double, 3>& centre, int l,
                                const std::vector<double>& exps,
                                const std::vector<double>& coefs) {
  libint2::svector<double> a(exps.begin(), exps.end());
  libint2::svector<double> c(coefs.begin(), coefs.end());
  return libint2::Shell(a, {{l, false, c}}, centre, false);
}

inline libint2::Shell normalised_shell(const std::array<double, 3>& centre, int l,
                                       const std::vector<double>& exps,
                                       const std::vector<double>& coefs) {
  libint2::svector<double> a(exps.begin(), exps.end());
  libint2::svector<double> c(coefs.begin(), coefs.end());
  return libint2::Shell(a, {{l, false, c}}, centre, true);
}

// One Coulomb engine per (max primitives, max l), no screening of primitives.
class EriEngine {
 public:
  EriEngine(std::size_t max_nprim, int max_l, int deriv = 0)
      : engine_((libint_init(), libint2::Operator::coulomb), max_nprim, max_l, deriv) {
    engine_.set_precision(0.0);
  }

  // (ab|cd) over the Cartesian components, a's component slowest and d's fastest; empty when
  // libint2 screened the whole quartet away.
  std::vector<double> quartet(const libint2::Shell& a, const libint2::Shell& b,
                              const libint2::Shell& c, const libint2::Shell& d) {
    engine_.compute(a, b, c, d);
    const std::size_t n = a.size() * b.size() * c.size() * d.size();
    const double* r = engine_.results()[0];
    if (r == nullptr) return std::vector<double>(n, 0.0);
    return std::vector<double>(r, r + n);
  }

  libint2::Engine& engine() { return engine_; }

 private:
  libint2::Engine engine_;
};

// A basis of shells with the atom of each shell and the first function of each shell.
struct OracleBasis {
  std::vector<libint2::Shell> shells;
  std::vector<int> atom;   // atom of each shell, 1-based like the program's tables
  std::vector<std::size_t> first;  // 0-based first function of each shell
  std::size_t nbf = 0;

  void add(const libint2::Shell& s, int atom_of_shell) {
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
    for (const auto& s : shells) m = std::max(m, static_cast<int>(s.contr[0].l));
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
inline void coulomb_exchange(const OracleBasis& basis, const std::vector<double>& dens,
                             const QuartetFilter& take, std::vector<double>* jmat,
                             std::vector<double>* kmat) {
  const std::size_t n = basis.nbf;
  if (jmat) jmat->assign(n * n, 0.0);
  if (kmat) kmat->assign(n * n, 0.0);
  EriEngine eri(basis.max_nprim(), basis.max_l());
  const std::size_t ns = basis.shells.size();
  for (std::size_t s1 = 0; s1 < ns; ++s1)
    for (std::size_t s2 = 0; s2 < ns; ++s2)
      for (std::size_t s3 = 0; s3 < ns; ++s3)
        for (std::size_t s4 = 0; s4 < ns; ++s4) {
          if (!take(basis.atom[s1], basis.atom[s2], basis.atom[s3], basis.atom[s4])) continue;
          const auto& A = basis.shells[s1];
          const auto& B = basis.shells[s2];
          const auto& C = basis.shells[s3];
          const auto& D = basis.shells[s4];
          const auto v = eri.quartet(A, B, C, D);
          const std::size_t na = A.size(), nb = B.size(), nc = C.size(), nd = D.size();
          for (std::size_t a = 0; a < na; ++a)
            for (std::size_t b = 0; b < nb; ++b)
              for (std::size_t c = 0; c < nc; ++c)
                for (std::size_t d = 0; d < nd; ++d) {
                  const double x = v[((a * nb + b) * nc + c) * nd + d];
                  const std::size_t i = basis.first[s1] + a, j = basis.first[s2] + b;
                  const std::size_t k = basis.first[s3] + c, l = basis.first[s4] + d;
                  // (ij|kl): J(i,j) += D(k,l) x; K(i,k) += D(j,l) x
                  if (jmat) (*jmat)[i + n * j] += dens[k + n * l] * x;
                  if (kmat) (*kmat)[i + n * k] += dens[j + n * l] * x;
                }
        }
}

}  // namespace tarvex::oracle
