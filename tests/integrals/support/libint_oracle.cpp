// The one translation unit that compiles libint2 for the oracle.
#include "integrals/support/libint_oracle.h"

#include <algorithm>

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

// Holds the libint2 shell behind OShell::impl. It is shared and const, so copies of an OShell
// refer to the same libint2 shell.
struct ShellImpl {
  libint2::Shell shell;
};

namespace {

void libint_init() {
  // A function-local static is initialised once, on the first call, so any number of shells and
  // engines can be made in any order while libint2::initialize runs a single time.
  static const bool done = [] {
    libint2::initialize();
    return true;
  }();
  (void)done;
}

OShell make_shell(const std::array<double, 3>& centre, int l, const std::vector<double>& exps,
                  const std::vector<double>& coefs, bool normalise) {
  libint_init();
  OShell s;
  s.centre = centre;
  s.l = l;
  s.exps = exps;
  s.coefs = coefs;
  libint2::svector<double> a(exps.begin(), exps.end());
  libint2::svector<double> c(coefs.begin(), coefs.end());
  // The false in the contraction selects Cartesian components, so a shell of l has (l+1)(l+2)/2
  // functions, 10 for l = 3. With normalise false libint2 takes the coefficients as given, without
  // folding normalisation factors into them.
  s.impl = std::make_shared<const ShellImpl>(ShellImpl{libint2::Shell(a, {{l, false, c}}, centre, normalise)});
  return s;
}

}  // namespace

OShell raw_shell(const std::array<double, 3>& centre, int l, const std::vector<double>& exps,
                 const std::vector<double>& coefs) {
  return make_shell(centre, l, exps, coefs, false);
}

OShell normalised_shell(const std::array<double, 3>& centre, int l, const std::vector<double>& exps,
                        const std::vector<double>& coefs) {
  return make_shell(centre, l, exps, coefs, true);
}

struct EriEngine::Impl {
  libint2::Engine engine;
};

// Shells passed later must stay within max_nprim and max_l, which size the engine's work space.
// libint2 has to be initialised before an Engine is built, hence the call first. Precision 0 turns
// off primitive screening, so small contributions are kept in the reference values.
EriEngine::EriEngine(std::size_t max_nprim, int max_l, int deriv) {
  libint_init();
  impl_ = std::make_unique<Impl>(Impl{libint2::Engine(libint2::Operator::coulomb, max_nprim, max_l, deriv)});
  impl_->engine.set_precision(0.0);
}

EriEngine::~EriEngine() = default;

// The result points into the engine's own buffer: the next compute on this engine overwrites it,
// so use or copy it first. It is null when libint2 finds the whole quartet negligible.
const double* EriEngine::compute(const OShell& a, const OShell& b, const OShell& c, const OShell& d) {
  impl_->engine.compute(a.impl->shell, b.impl->shell, c.impl->shell, d.impl->shell);
  return impl_->engine.results()[0];
}

// Needs an engine built with deriv 1. Entry 3 * centre + xyz is the derivative block for one
// coordinate of one of the four shells; entries the engine does not supply stay null. The pointers
// share the lifetime of compute's result.
std::array<const double*, 12> EriEngine::compute_deriv1(const OShell& a, const OShell& b, const OShell& c,
                                                      const OShell& d) {
  impl_->engine.compute(a.impl->shell, b.impl->shell, c.impl->shell, d.impl->shell);
  std::array<const double*, 12> r{};
  const auto& res = impl_->engine.results();
  for (std::size_t i = 0; i < 12 && i < res.size(); ++i) r[i] = res[i];
  return r;
}

// Copies the block out of the engine buffer, so results of several calls can be held together; a
// null result becomes a block of zeros.
std::vector<double> EriEngine::quartet(const OShell& a, const OShell& b, const OShell& c, const OShell& d) {
  const std::size_t n = a.size() * b.size() * c.size() * d.size();
  const double* r = compute(a, b, c, d);
  if (r == nullptr) return std::vector<double>(n, 0.0);
  return std::vector<double>(r, r + n);
}

// Walks all ns^4 ordered quartets without using permutational symmetry, so the filter may accept
// some orderings and refuse others. With two s shells, J(0,0) therefore meets the (00|01) integral
// twice, through D(0,1) and D(1,0). Either output may be null; otherwise its old contents are
// discarded.
void coulomb_exchange(const OracleBasis& basis, const std::vector<double>& dens, const QuartetFilter& take,
                      std::vector<double>* jmat, std::vector<double>* kmat) {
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
          const double* v = eri.compute(A, B, C, D);
          if (v == nullptr) continue;
          const std::size_t na = A.size(), nb = B.size(), nc = C.size(), nd = D.size();
          for (std::size_t a = 0; a < na; ++a)
            for (std::size_t b = 0; b < nb; ++b)
              for (std::size_t c = 0; c < nc; ++c)
                for (std::size_t d = 0; d < nd; ++d) {
                  // libint2 blocks are row-major with the last shell fastest: with nb = 3, nc = 1,
                  // nd = 6, component (1,2,0,4) is at ((1*3+2)*1+0)*6+4 = 34. The matrices below
                  // are column-major instead.
                  const double x = v[((a * nb + b) * nc + c) * nd + d];
                  const std::size_t i = basis.first[s1] + a, j = basis.first[s2] + b;
                  const std::size_t k = basis.first[s3] + c, l = basis.first[s4] + d;
                  // (ij|kl): J(i,j) += D(k,l) x; K(i,k) += D(j,l) x
                  if (jmat) (*jmat)[i + n * j] += dens[k + n * l] * x;
                  if (kmat) (*kmat)[i + n * k] += dens[j + n * l] * x;
                }
        }
}

// The results are plain sums over the accepted ordered quartets, with no energy prefactor or
// exchange sign. Each is laid out (natom, 3), atoms running fastest. The density must be
// symmetric, since orderings are merged on that basis.
void coulomb_exchange_gradient(const OracleBasis& basis, const std::vector<double>& dens, int natom,
                               const QuartetFilter& take, std::vector<double>* gj, std::vector<double>* gk) {
  const std::size_t n = basis.nbf, na = static_cast<std::size_t>(natom);
  if (gj) gj->assign(3 * na, 0.0);
  if (gk) gk->assign(3 * na, 0.0);
  EriEngine eri(basis.max_nprim(), basis.max_l(), 1);
  const std::size_t ns = basis.shells.size();
  // Each unique quartet once; its distinct orderings that the filter takes count with their
  // density products: D symmetric, every ordering has D(ij) D(kl) for E_J, and for E_K either
  // D(ik) D(jl) (orderings 12|34, 21|43, 34|12, 43|21) or D(il) D(jk) (the other four).
  for (std::size_t s1 = 0; s1 < ns; ++s1)
    for (std::size_t s2 = 0; s2 <= s1; ++s2)
      for (std::size_t s3 = 0; s3 <= s1; ++s3)
        for (std::size_t s4 = 0; s4 <= (s3 == s1 ? s2 : s3); ++s4) {
          // The loop bounds keep pair 12 not below pair 34: two shells give 6 quartets instead of
          // 16.
          const std::size_t sh[4] = {s1, s2, s3, s4};
          // The row order matters: the test p < 4 below tells the two exchange pairings apart.
          static const int perm[8][4] = {{0, 1, 2, 3}, {1, 0, 3, 2}, {2, 3, 0, 1}, {3, 2, 1, 0},
                                         {1, 0, 2, 3}, {0, 1, 3, 2}, {3, 2, 0, 1}, {2, 3, 1, 0}};
          // Repeated shells make some orderings coincide, and each must count once. For shells
          // (1,1,1,0) the last four rows repeat the first four, leaving ca = 4 and cb = 0.
          std::array<std::array<std::size_t, 4>, 8> seen{};
          int nseen = 0, cj = 0, ca = 0, cb = 0;
          for (int p = 0; p < 8; ++p) {
            const std::array<std::size_t, 4> o = {sh[perm[p][0]], sh[perm[p][1]], sh[perm[p][2]], sh[perm[p][3]]};
            bool dup = false;
            for (int q = 0; q < nseen; ++q) dup = dup || seen[q] == o;
            if (dup) continue;
            seen[nseen++] = o;
            if (!take(basis.atom[o[0]], basis.atom[o[1]], basis.atom[o[2]], basis.atom[o[3]])) continue;
            ++cj;
            ++(p < 4 ? ca : cb);
          }
          // When the filter refuses every ordering, the costly derivative integrals are not
          // computed.
          if (cj == 0) continue;
          const auto& A = basis.shells[s1];
          const auto& B = basis.shells[s2];
          const auto& C = basis.shells[s3];
          const auto& D = basis.shells[s4];
          const auto v = eri.compute_deriv1(A, B, C, D);
          const std::size_t nA = A.size(), nB = B.size(), nC = C.size(), nD = D.size();
          const std::size_t f1 = basis.first[s1], f2 = basis.first[s2], f3 = basis.first[s3], f4 = basis.first[s4];
          for (std::size_t q = 0; q < 12; ++q) {
            if (v[q] == nullptr) continue;
            double ej = 0.0, ek = 0.0;
            for (std::size_t a = 0; a < nA; ++a)
              for (std::size_t b = 0; b < nB; ++b)
                for (std::size_t c = 0; c < nC; ++c)
                  for (std::size_t d = 0; d < nD; ++d) {
                    const double x = v[q][((a * nB + b) * nC + c) * nD + d];
                    const std::size_t i = f1 + a, j = f2 + b, k = f3 + c, l = f4 + d;
                    ej += dens[i + n * j] * dens[k + n * l] * x;
                    ek += (ca * dens[i + n * k] * dens[j + n * l] + cb * dens[i + n * l] * dens[j + n * k]) * x;
                  }
            // q / 3 picks the shell and q % 3 the coordinate; atoms are numbered from 1. For natom
            // = 3, q = 7 is y of the third shell, and on atom 2 it goes to row 1 + 3*1 = 4. Shells
            // on one atom add into the same row.
            const std::size_t row = static_cast<std::size_t>(basis.atom[sh[q / 3]] - 1) + na * (q % 3);
            // The Coulomb product is the same for every ordering, so the count multiplies the
            // finished sum; ek already carries ca and cb.
            if (gj) (*gj)[row] += cj * ej;
            if (gk) (*gk)[row] += ek;
          }
        }
}

}  // namespace tarvex::oracle
