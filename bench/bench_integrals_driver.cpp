// Contraction kernels of the J/K build on full batches (128 quartets): the six kernels of one
// Coulomb and one exchange request, against the same sums as plain loops over the definition
// (component loops outside, batch loop inside, no specialisation).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "integrals/driver/march.h"
#include "integrals/driver/tables.h"

namespace {

using I4 = std::int32_t;
constexpr I4 kN = 128;

// Inputs for one pair-type combination. The fixed seed gives both benchmarks the same x and g. The
// products of two counts that index g and o must not exceed 225, the number of batch rows reserved
// there.
struct Data {
  I4 c[4];
  std::vector<double> x, g, o;
  Data(I4 ta, I4 tb) {
    tarvex::GETN1234(ta, c[0], c[1]);
    tarvex::GETN1234(tb, c[2], c[3]);
    std::mt19937_64 rng(1);
    std::uniform_real_distribution<double> u(-1, 1);
    x.resize(static_cast<std::size_t>(kN) * c[0] * c[1] * c[2] * c[3]);
    for (auto& v : x) v = u(rng);
    g.resize(static_cast<std::size_t>(kN) * 225);
    for (auto& v : g) v = u(rng);
    o.resize(g.size());
  }
};

const tarvex::MarchFn kKernels[6] = {tarvex::MARCHIJ, tarvex::MARCHKL, tarvex::MARCHJL,
                                     tarvex::MARCHIK, tarvex::MARCHJK, tarvex::MARCHIL};
// Rows run parallel to kKernels: the first two entries pick the output indices, the last two those
// of g. Row 2, {1, 3, 0, 2}, sums x times g(i0, i2) into o(i1, i3).
const int kShape[6][4] = {{0, 1, 2, 3}, {2, 3, 0, 1}, {1, 3, 0, 2},
                          {0, 2, 1, 3}, {1, 2, 0, 3}, {0, 3, 1, 2}};

void plain(int which, const Data& d, double* o) {
  const int* s = kShape[which];
  // The first two shapes, which keep bra and ket pairs together, carry a factor of 2; the four
  // mixed ones carry 1.
  const double fac = which < 2 ? 2.0 : 1.0;
  const int no1 = d.c[s[0]], no2 = d.c[s[1]], ng1 = d.c[s[2]];
  for (int e = 0; e < kN * no1 * no2; ++e) o[e] = 0.0;
  const int nbra = d.c[0] * d.c[1];
  int i[4];
  for (i[3] = 0; i[3] < d.c[3]; ++i[3])
    for (i[2] = 0; i[2] < d.c[2]; ++i[2])
      for (i[1] = 0; i[1] < d.c[1]; ++i[1])
        for (i[0] = 0; i[0] < d.c[0]; ++i[0]) {
          // In x the second index of each pair runs fastest, while in g and o the first does. With
          // all counts 3 and i = {1, 2, 0, 1}, the x row is (1*3 + 2) + 9*(0*3 + 1) = 14, starting
          // at 128 * 14 = 1792; for shape 0 the g row is 0 + 3*1 = 3.
          const double* xr = d.x.data() + kN * ((i[0] * d.c[1] + i[1]) + nbra * (i[2] * d.c[3] + i[3]));
          const double* gr = d.g.data() + kN * (i[s[2]] + ng1 * i[s[3]]);
          double* orow = o + kN * (i[s[0]] + no1 * i[s[1]]);
          for (int f = 0; f < kN; ++f) orow[f] += fac * xr[f] * gr[f];
        }
}

void BM_Kernels(benchmark::State& st) {
  Data d(static_cast<I4>(st.range(0)), static_cast<I4>(st.range(1)));
  for (auto _ : st) {
    for (auto k : kKernels) {
      k(kN, d.c[0], d.c[1], d.c[2], d.c[3], d.o.data(), d.g.data(), d.x.data());
      benchmark::DoNotOptimize(d.o.data());
    }
  }
  // An item is one quartet taken through all six kernels, so an iteration counts 128, not 768;
  // BM_PlainLoops counts alike, which keeps the rates comparable.
  st.SetItemsProcessed(st.iterations() * kN);
}

void BM_PlainLoops(benchmark::State& st) {
  Data d(static_cast<I4>(st.range(0)), static_cast<I4>(st.range(1)));
  for (auto _ : st) {
    for (int k = 0; k < 6; ++k) {
      plain(k, d, d.o.data());
      benchmark::DoNotOptimize(d.o.data());
    }
  }
  st.SetItemsProcessed(st.iterations() * kN);
}

// (bra, ket) pair types: ps|ss, pp|pp, dp|ps, dd|dd, fd|dp, ff|ff, gg|gg.
#define PAIRS Args({1, 0})->Args({2, 2})->Args({4, 1})->Args({5, 5})->Args({8, 4})->Args({9, 9})->Args({14, 14})
BENCHMARK(BM_Kernels)->PAIRS;
BENCHMARK(BM_PlainLoops)->PAIRS;

}  // namespace

BENCHMARK_MAIN();
