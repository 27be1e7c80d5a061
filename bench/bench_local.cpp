// One sweep of the Boys and of the population localisation over a block of 40 orbitals in 400
// basis functions (20 centres of 20 functions), against a population sweep that forms S C
// afresh for the two columns of every rotation instead of rotating S C with C; and one Boys sweep
// over 160 orbitals in 1000 functions, ordered (the first call of a block) and drawn (later calls).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "frame/memory.h"
#include "localize/boys.h"
#include "localize/locutil.h"
#include "localize/pipek.h"
#include "numlib/blasnames.h"
#include "state/blocks.h"

namespace {

using I4 = std::int32_t;
constexpr I4 kN = 400, kM = 40, kCent = 20;

struct Data {
  std::vector<double> c, s, x, y, z;
};

// Orthonormal-ish orbitals (m of them over nfb functions) with S = 1 + small couplings; random
// symmetric dipole blocks.
Data make_data(I4 nfb, I4 m) {
  Data v;
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  v.c.resize(static_cast<std::size_t>(nfb) * m);
  for (double& e : v.c) e = u(rng) / 20.0;
  v.s.assign(static_cast<std::size_t>(nfb) * nfb, 0.0);
  for (I4 i = 0; i < nfb; ++i) v.s[i + static_cast<std::size_t>(nfb) * i] = 1.0;
  for (auto* d : {&v.x, &v.y, &v.z}) {
    d->resize(static_cast<std::size_t>(m) * m);
    for (I4 j = 0; j < m; ++j)
      for (I4 i = 0; i <= j; ++i) (*d)[i + static_cast<std::size_t>(m) * j] = (*d)[j + static_cast<std::size_t>(m) * i] = u(rng);
  }
  return v;
}

const Data& data() {
  static const Data d = make_data(kN, kM);
  return d;
}

void setup() {
  static const bool pool = [] {
    tarvex::MEMINIT();  // the sweeps take their work arrays from the pool
    return true;
  }();
  (void)pool;
  tarvex::JOBOPTS.iopt.fill(0);
  tarvex::JOBOPTS.iprt.fill(0);
  tarvex::JOBOPTS.iopt(150) = 1;  // one sweep a call
  tarvex::JOBDIMS.nfb = kN;
  tarvex::HAMTYPE.npcent = kCent;
  for (I4 a = 1; a <= kCent; ++a) {
    tarvex::LOCCENT.lcfirst(a) = (a - 1) * (kN / kCent) + 1;
    tarvex::LOCCENT.lccount(a) = kN / kCent;
  }
}

void BM_BoysSweep(benchmark::State& state) {
  setup();
  for (auto _ : state) {
    Data d = data();
    I4 iter = 0, nconv = 0;
    double maxrot = 0, sumsq = 0;
    tarvex::DOBOYS(kM, iter, nconv, 1e-8, maxrot, sumsq, d.c.data(), d.x.data(), d.y.data(), d.z.data());
    benchmark::DoNotOptimize(d.c.data());
  }
}
BENCHMARK(BM_BoysSweep)->Unit(benchmark::kMillisecond);

// Ten sweeps over 160 orbitals in 1000 functions: ordered (argument 0, 12720 rotations each) or
// drawn (argument 1, about 25000 each); the counter is the time of one sweep.
void BM_BoysSweep160(benchmark::State& state) {
  constexpr I4 nfb = 1000, m = 160, sweeps = 10;
  static const Data base = make_data(nfb, m);
  setup();
  tarvex::JOBDIMS.nfb = nfb;
  tarvex::JOBOPTS.iopt(150) = sweeps;
  const bool drawn = state.range(0) != 0;
  I4 seed = -23531;
  double x = 0;
  tarvex::RAN1(seed, x);
  for (auto _ : state) {
    state.PauseTiming();
    Data d = base;
    state.ResumeTiming();
    I4 iter = drawn ? 1 : 0, nconv = 0;
    double maxrot = 0, sumsq = 0;
    tarvex::DOBOYS(m, iter, nconv, 0.0, maxrot, sumsq, d.c.data(), d.x.data(), d.y.data(), d.z.data());
    benchmark::DoNotOptimize(d.c.data());
  }
  state.counters["sweep_s"] = benchmark::Counter(sweeps, benchmark::Counter::kIsIterationInvariantRate |
                                                             benchmark::Counter::kInvert);
}
BENCHMARK(BM_BoysSweep160)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_PipekSweep(benchmark::State& state) {
  setup();
  for (auto _ : state) {
    Data d = data();
    std::vector<double> sc = d.c;  // S = 1
    I4 iter = 0, nconv = 0;
    double maxrot = 0, sum = 0;
    tarvex::DOPIPEK(kM, iter, nconv, 1e-8, maxrot, sum, d.c.data(), sc.data());
    benchmark::DoNotOptimize(d.c.data());
  }
}
BENCHMARK(BM_PipekSweep)->Unit(benchmark::kMillisecond);

void BM_PipekSweepRebuildingSC(benchmark::State& state) {
  setup();
  const I4 one = 1;
  for (auto _ : state) {
    Data d = data();
    std::vector<double> sc = d.c;
    for (I4 k = 1; k <= kM; ++k)
      for (I4 l = 1; l < k; ++l) {
        double* ck = d.c.data() + static_cast<std::size_t>(kN) * (k - 1);
        double* cl = d.c.data() + static_cast<std::size_t>(kN) * (l - 1);
        double* sk = sc.data() + static_cast<std::size_t>(kN) * (k - 1);
        double* sl = sc.data() + static_cast<std::size_t>(kN) * (l - 1);
        tarvex::SGEMV("n", kN, kN, 1.0, d.s.data(), kN, ck, one, 0.0, sk, one);
        tarvex::SGEMV("n", kN, kN, 1.0, d.s.data(), kN, cl, one, 0.0, sl, one);
        double cs = 0, sn = 0, theta = 0;
        tarvex::PIPEK2X2(k, l, ck, sk, cl, sl, cs, sn, theta);
        tarvex::ROT2X2(one, kN, k, l, cs, sn, one, d.c.data(), kN, tarvex::rot_scratch1(), tarvex::rot_scratch2());
      }
    benchmark::DoNotOptimize(d.c.data());
  }
}
BENCHMARK(BM_PipekSweepRebuildingSC)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
