// The four-centre classes (every quartet whose bra and ket pairs each sit on two atoms) of a
// water dimer in a polarised double-zeta-like basis: the full-matrix driver with J and K beside
// libint2 over the same unique quartets (integrals and the J/K contraction), single thread.
#include <benchmark/benchmark.h>

#include <random>

#include "integrals/driver/mkfock.h"
#include "integrals/multicentre/abab.h"
#include "integrals/multicentre/abab_job.h"

namespace tarvex {
namespace {

std::vector<testing::JobAtom> water_dimer() {
  const auto f = testing::four_atoms();
  auto o2 = f[0], h3 = f[1], h4 = f[2];
  for (auto* a : {&o2, &h3, &h4}) {
    a->r[0] += 0.4;
    a->r[1] += 5.2;
    a->r[2] -= 0.7;
  }
  return {f[0], f[1], f[2], o2, h3, h4};
}

void BM_AbcdJK(benchmark::State& st) {
  testing::AbabJob job(water_dimer());
  std::mt19937_64 rng(1);
  job.fill(rng);
  for (auto _ : st) {
    ABCD(GTABAB, MKABAB, ABABFOK, job.trunk());
    benchmark::DoNotOptimize(job.out(1)[0]);
  }
}
BENCHMARK(BM_AbcdJK)->Unit(benchmark::kMillisecond);

// libint2 over the unique quartets of shell pairs on two atoms, J and K as four-fold updates.
void BM_LibintJK(benchmark::State& st) {
  oracle::OracleBasis basis;
  const auto atoms = water_dimer();
  for (std::size_t a = 0; a < atoms.size(); ++a)
    for (const auto& s : atoms[a].shells) basis.add(oracle::raw_shell(atoms[a].r, s.l, s.e, s.c), int(a) + 1);
  const std::size_t n = basis.nbf, ns = basis.shells.size();
  std::vector<double> d(n * n, 0.1), j(n * n), k(n * n);
  std::vector<std::pair<std::size_t, std::size_t>> pairs;
  for (std::size_t s1 = 0; s1 < ns; ++s1)
    for (std::size_t s2 = 0; s2 < s1; ++s2)
      if (basis.atom[s1] != basis.atom[s2]) pairs.emplace_back(s1, s2);
  oracle::EriEngine eri(basis.max_nprim(), basis.max_l());
  for (auto _ : st) {
    for (std::size_t p = 0; p < pairs.size(); ++p)
      for (std::size_t q = 0; q <= p; ++q) {
        const auto [a, b] = pairs[p];
        const auto [c, e] = pairs[q];
        const double* v = eri.compute(basis.shells[a], basis.shells[b], basis.shells[c], basis.shells[e]);
        if (v == nullptr) continue;
        const std::size_t na = basis.shells[a].size(), nb = basis.shells[b].size();
        const std::size_t nc = basis.shells[c].size(), nd = basis.shells[e].size();
        const std::size_t fa = basis.first[a], fb = basis.first[b], fc = basis.first[c], fd = basis.first[e];
        for (std::size_t i = 0, x = 0; i < na; ++i)
          for (std::size_t i2 = 0; i2 < nb; ++i2)
            for (std::size_t i3 = 0; i3 < nc; ++i3)
              for (std::size_t i4 = 0; i4 < nd; ++i4, ++x) {
                const double w = v[x];
                const std::size_t mu = fa + i, nu = fb + i2, la = fc + i3, si = fd + i4;
                j[mu + n * nu] += 2 * w * d[la + n * si];
                j[la + n * si] += 2 * w * d[mu + n * nu];
                k[mu + n * la] += w * d[nu + n * si];
                k[nu + n * si] += w * d[mu + n * la];
                k[mu + n * si] += w * d[nu + n * la];
                k[nu + n * la] += w * d[mu + n * si];
              }
      }
    benchmark::DoNotOptimize(j[0]);
    benchmark::DoNotOptimize(k[0]);
  }
}
BENCHMARK(BM_LibintJK)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarvex

BENCHMARK_MAIN();
