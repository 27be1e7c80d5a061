/*
 * Converts the shells to libint2 form, gives each one its offset in the function order, then fills
 * three dense matrices one shell pair at a time. The library must be initialised before any shell
 * or engine is built, and each engine is destroyed on leaving fill, ahead of the finalize call.
 */
#include "one_electron.h"

#include <libint2.hpp>

namespace tarvex::mkjob {

int max_shell_level() { return LIBINT_MAX_AM; }

OneElectron one_electron_integrals(const std::vector<CShell>& shells,
                                   const std::vector<PointCharge>& nuclei) {
  libint2::initialize();
  std::vector<libint2::Shell> ls;
  ls.reserve(shells.size());
  for (const auto& s : shells) {
    libint2::svector<double> e(s.exps.begin(), s.exps.end());
    libint2::svector<double> c(s.coefs.begin(), s.coefs.end());
    // The flag false selects Cartesian components. The constructor folds the normalisation into
    // its coefficients, so norm_coefs is taken from ls and not from the input.
    ls.emplace_back(e, libint2::svector<libint2::Shell::Contraction>{{s.l, false, c}},
                    std::array<double, 3>{s.centre[0], s.centre[1], s.centre[2]});
  }
  OneElectron out;
  std::vector<std::size_t> first(ls.size());
  std::size_t n = 0, maxnprim = 0;
  int maxl = 0;
  for (std::size_t i = 0; i < ls.size(); ++i) {
    // Shells s, p, d get offsets 0, 1, 4, and n ends at 10.
    first[i] = n;
    n += ls[i].size();
    maxnprim = std::max(maxnprim, ls[i].nprim());
    maxl = std::max(maxl, ls[i].contr[0].l);
    out.norm_coefs.emplace_back(ls[i].contr[0].coeff.begin(), ls[i].contr[0].coeff.end());
  }
  out.n = static_cast<int>(n);
  out.S.assign(n * n, 0.0);
  out.T.assign(n * n, 0.0);
  out.V.assign(n * n, 0.0);

  std::vector<std::pair<double, std::array<double, 3>>> q;
  for (const auto& p : nuclei) q.push_back({p.z, p.r});

  auto fill = [&](libint2::Operator op, std::vector<double>& m) {
    libint2::Engine eng(op, maxnprim, maxl, 0);
    if (op == libint2::Operator::nuclear) eng.set_params(q);
    const auto& buf = eng.results();
    for (std::size_t a = 0; a < ls.size(); ++a)
      for (std::size_t b = 0; b < ls.size(); ++b) {
        eng.compute(ls[a], ls[b]);
        // A null buffer marks a pair screened out as negligible; its elements keep the zeros from
        // assign.
        if (buf[0] == nullptr) continue;
        const std::size_t na = ls[a].size(), nb = ls[b].size();
        // The buffer runs fastest over b, the matrix over a, hence the two index forms.
        for (std::size_t i = 0; i < na; ++i)
          for (std::size_t j = 0; j < nb; ++j)
            m[(first[a] + i) + (first[b] + j) * n] = buf[0][i * nb + j];
      }
  };
  fill(libint2::Operator::overlap, out.S);
  fill(libint2::Operator::kinetic, out.T);
  fill(libint2::Operator::nuclear, out.V);
  libint2::finalize();
  return out;
}

}  // namespace tarvex::mkjob
