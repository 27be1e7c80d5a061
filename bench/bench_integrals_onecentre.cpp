// The one-centre road of a g-g | g-g batch of primitive quartets, from the Boys columns to the
// Cartesian integrals, against libint2 on the same primitive quartets (single thread).
//   OneCentre_Monomials: Boys columns .. the 45 x 45 monomial integrals per quartet;
//   OneCentre_PairComponents: the same and the spread to the 225 x 225 normalised pair
//     components (the form libint2 returns);
//   Libint2: libint2's 225 x 225 integrals of the same quartets, one quartet per call.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "integrals/driver/tables.h"
#include "integrals/kernels/onecentre_chain.h"
// A false alarm of GCC 12 inside boost's small vector, inlined from libint2's Shell.
#pragma GCC diagnostic ignored "-Wstringop-overread"
#include "integrals/support/libint_oracle.h"
#include "numlib/boys_table.h"
#include "state/blocks.h"

namespace {

using tarvex::testing::OneCentreChain;

struct Setup {
  Setup() {
    tarvex::set_standard_basis_constants();
    tarvex::setup_integral_tables();
    tarvex::FNU(tarvex::BOYSTAB.data(), tarvex::kBoysGrid, tarvex::kBoysOrders);
  }
};

OneCentreChain make_chain(int ni) {
  static Setup once;
  OneCentreChain ch(ni, 1, 1, 4, 4, 4, 4);
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> u(0.2, 6.0);
  for (auto* v : {&ch.ea, &ch.eb, &ch.ec, &ch.ed})
    for (auto& x : *v) x = u(rng);
  ch.prepare();
  return ch;
}

// Per pair component of g-g: its monomial position and the product of the two ratios.
struct Spread {
  std::vector<int> mono;
  std::vector<double> factor;
  Spread() {
    const auto g = tarvex::oracle::cart_components(4);
    for (const auto& a : g)
      for (const auto& b : g) {
        const int y = a[1] + b[1], z = a[2] + b[2];
        mono.push_back((y + z) * (y + z + 1) / 2 + z);
        factor.push_back(tarvex::oracle::normc(a[0], a[1], a[2]) * tarvex::oracle::normc(b[0], b[1], b[2]));
      }
  }
};

void OneCentre_Monomials(benchmark::State& state) {
  const int ni = static_cast<int>(state.range(0));
  OneCentreChain ch = make_chain(ni);
  for (auto _ : state) benchmark::DoNotOptimize(ch.run());
  state.SetItemsProcessed(state.iterations() * ni);
}

void OneCentre_PairComponents(benchmark::State& state) {
  const int ni = static_cast<int>(state.range(0));
  OneCentreChain ch = make_chain(ni);
  static const Spread sp;
  std::vector<double> out(static_cast<std::size_t>(ni) * 225 * 225);
  for (auto _ : state) {
    const double* mono = ch.run();  // (ni, 45, 45)
    for (int k = 0; k < 225; ++k)
      for (int b = 0; b < 225; ++b) {
        const double f = sp.factor[b] * sp.factor[k];
        const double* __restrict from = mono + static_cast<std::size_t>(ni) * (sp.mono[b] + 45 * sp.mono[k]);
        double* __restrict to = out.data() + static_cast<std::size_t>(ni) * (b + 225 * k);
        for (int i = 0; i < ni; ++i) to[i] = f * from[i];
      }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * ni);
}

void Libint2(benchmark::State& state) {
  const int ni = static_cast<int>(state.range(0));
  OneCentreChain ch = make_chain(ni);
  const std::array<double, 3> centre{0.3, -1.1, 0.7};
  std::vector<tarvex::oracle::OShell> q;
  q.reserve(4 * static_cast<std::size_t>(ni));
  for (int i = 0; i < ni; ++i)
    for (const auto* e : {&ch.ea, &ch.eb, &ch.ec, &ch.ed})
      q.emplace_back(tarvex::oracle::normalised_shell(centre, 4, {(*e)[i]}, {1.0}));
  tarvex::oracle::EriEngine eri(1, 4);
  for (auto _ : state)
    for (int i = 0; i < ni; ++i) benchmark::DoNotOptimize(eri.compute(q[4 * i], q[4 * i + 1], q[4 * i + 2], q[4 * i + 3]));
  state.SetItemsProcessed(state.iterations() * ni);
}

}  // namespace

BENCHMARK(OneCentre_Monomials)->Arg(16)->Arg(128)->Unit(benchmark::kMicrosecond);
BENCHMARK(OneCentre_PairComponents)->Arg(16)->Arg(128)->Unit(benchmark::kMicrosecond);
BENCHMARK(Libint2)->Arg(16)->Arg(128)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
