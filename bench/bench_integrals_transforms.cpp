// The pair-transform dispatcher on one side of a batch: d-d, f-f and g-g pairs on two centres (generated
// straight-line code, step programs) and on one centre. Each iteration restores the Hermite input, which
// the two-centre transforms consume; BM_InputCopy times that copy alone.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "integrals/driver/tables.h"
#include "integrals/transforms/trnsfm.h"

namespace {

using tarvex::NCARTPR;
using tarvex::NHBLK;
using tarvex::NTRBUF;

struct Work {
  int n;
  std::vector<double> in, a, b, g;
  Work(int type, int ncen, int items) : n(items) {
    tarvex::set_standard_basis_constants();
    tarvex::setup_integral_tables();
    const int c = ncen == 1 ? 1 : 2;
    const std::size_t blocks = std::max({NTRBUF(type), NHBLK(type, c), NCARTPR(type)});
    in.resize(static_cast<std::size_t>(NHBLK(type, c)) * n + 512);
    for (std::size_t i = 0; i < in.size(); ++i) in[i] = std::sin(0.1 * i);
    a.assign(blocks * n, 0.0);
    b.assign(blocks * n, 0.0);
    g.resize(3 * n);
    for (std::size_t i = 0; i < g.size(); ++i) g[i] = 0.5 * std::cos(0.7 * i);
    const auto pa = reinterpret_cast<std::uintptr_t>(a.data()), pi = reinterpret_cast<std::uintptr_t>(in.data());
    skew = ((pa + 1024 - pi) % 4096) / sizeof(double);
    count = in.size() - 512;
  }
  // The input is copied from 1 KiB past the target's offset within a page: copies between buffers
  // whose distance is a multiple of 4 KiB run far slower on some processors.
  std::size_t skew = 0, count = 0;
  void restore() { std::memcpy(a.data(), in.data() + skew, count * sizeof(double)); }
};

// range(0): pair type, range(1): centre count, range(2): items per block.
void BM_Trnsfm(benchmark::State& state) {
  const int type = static_cast<int>(state.range(0)), ncen = static_cast<int>(state.range(1));
  Work w(type, ncen, static_cast<int>(state.range(2)));
  for (auto _ : state) {
    w.restore();
    tarvex::TRNSFM(w.a.data(), w.b.data(), type, ncen, w.n, w.g.data());
    benchmark::DoNotOptimize(w.b.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * w.n);
  state.counters["ns/item"] = benchmark::Counter(static_cast<double>(state.iterations()) * w.n,
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_InputCopy(benchmark::State& state) {
  const int type = static_cast<int>(state.range(0)), ncen = static_cast<int>(state.range(1));
  Work w(type, ncen, static_cast<int>(state.range(2)));
  for (auto _ : state) {
    w.restore();
    benchmark::DoNotOptimize(w.a.data());
    benchmark::ClobberMemory();
  }
}

void pair_args(benchmark::internal::Benchmark* b) {
  for (int type : {5, 9, 14})
    for (int ncen : {2, 1})
      for (int n : {128, 1024}) b->Args({type, ncen, n});
  b->ArgNames({"type", "ncen", "n"});
}

BENCHMARK(BM_Trnsfm)->Apply(pair_args);
BENCHMARK(BM_InputCopy)->Apply(pair_args);

}  // namespace

BENCHMARK_MAIN();
