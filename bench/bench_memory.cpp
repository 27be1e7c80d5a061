// Pool allocation and release in the pattern of the allocate-and-call wrappers (nested,
// released in reverse order), against the C heap.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "frame/memory.h"
#include "state/blocks.h"

namespace {

// The pool is set up before the timed loop, so that its set-up cost stays out of the figures.
void BM_PoolNested(benchmark::State& state) {
  const int depth = static_cast<int>(state.range(0));
  tarvex::MEMINIT();
  std::vector<std::int64_t> ipt(static_cast<std::size_t>(depth));
  for (auto _ : state) {
    // Each level asks for 10 items more than the one before: depth 4 takes 1000, 1010, 1020 and
    // 1030. The handle in ipt[k] is what the release below needs.
    for (int k = 0; k < depth; ++k) tarvex::FMALLOC("work    ", 2, 1000 + 10 * k, ipt[k]);
    benchmark::DoNotOptimize(tarvex::bw_real(ipt[0]));
    for (int k = depth - 1; k >= 0; --k) tarvex::FFREE(ipt[k]);
  }
}
BENCHMARK(BM_PoolNested)->Arg(4)->Arg(64);

void BM_MallocNested(benchmark::State& state) {
  const int depth = static_cast<int>(state.range(0));
  std::vector<void*> p(static_cast<std::size_t>(depth));
  for (auto _ : state) {
    // Eight bytes an item plus 32: 8032 bytes at k = 0, 8112 at k = 1.
    for (int k = 0; k < depth; ++k) p[k] = std::malloc(8 * (1000 + 10 * k) + 32);
    benchmark::DoNotOptimize(p[0]);
    for (int k = depth - 1; k >= 0; --k) std::free(p[k]);
  }
}
BENCHMARK(BM_MallocNested)->Arg(4)->Arg(64);

}  // namespace

BENCHMARK_MAIN();
