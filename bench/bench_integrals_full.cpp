// Complete J and K of benzene in 6-31G** (120 Cartesian functions) in full-matrix mode at class
// levels that run every class, no screening of primitive pairs, beside libint2 computing the same
// quartets (unique shell quartets with their permutational weights) and contracting them with
// the same density. Single thread.
//
// While the <aa|bc> class drivers are not part of the build, both sides take the quartets of the
// classes that are (every quartet but <aa|bc>): the package through the whole-matrix class
// driver of the tests, whose CPU seconds per class are reported as counters (aaaa, aabb, abcd).
// With them built, the package side is the entry itself; one more call after the timed ones
// prints the full-matrix driver's class timers (the split by class).
//
// The job is prepared once in $TMPDIR by the job maker (../tools/tarvex_mkjob beside this program).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "files/datafile.h"
#include "files/strip_store.h"
#include "frame/memory.h"
#include "frame/scratch.h"
#include "bench_job.h"
#include "integrals/driver/entry.h"
#include "integrals/e2e/class_runs.h"
#include "integrals/multicentre/class_driver.h"
#include "integrals/support/libint_oracle.h"
#include "integrals/multicentre/libint_unique_jk.h"
#include "numlib/boys_table.h"
#include "recio/recio.h"
#include "state/blocks.h"

#define TARVEX_UNIT87 " --unit87"  // the <aa|bc> driver's shell-pair bounds

namespace fs = std::filesystem;
using namespace tarvex;

namespace {

const char* kBenzeneXyz =
    "12\nbenzene\nC 1.3915 0.0 0.0\nC 0.69575 1.20507 0.0\nC -0.69575 1.20507 0.0\n"
    "C -1.3915 0.0 0.0\nC -0.69575 -1.20507 0.0\nC 0.69575 -1.20507 0.0\nH 2.4715 0.0 0.0\n"
    "H 1.23575 2.14038 0.0\nH -1.23575 2.14038 0.0\nH -2.4715 0.0 0.0\nH -1.23575 -2.14038 0.0\n"
    "H 1.23575 -2.14038 0.0\n";

bool load_benzene() {
  if (!bench::load_bench_job("full", kBenzeneXyz, "6-31g.bas", "6-31G**", TARVEX_UNIT87)) return false;
  INTMODE.w94_1(4) = 1;
  CUTOFFS.cut(25) = 0.0;  // every primitive pair
  JOBOPTS.iopt(60) = 1;   // every atom pair, no symmetry skipping
  CUTOFFS.cut(21) = CUTOFFS.cut(24) = 0.0;  // every <aa|bc> ket pair of unit 87, all strong
  return true;
}

void BM_package(benchmark::State& state) {
  if (!load_benzene()) {
    state.SkipWithError("the job could not be prepared (is tarvex_mkjob built?)");
    return;
  }
  const int n = JOBDIMS.nfb;
  const auto d = bench::density(n);
  WRSTRIP(n, n, 5, 0, d.data());
  testing::every_class_requests();
  for (auto _ : state) ZGHGPINT(0);
  // One more call with the timing print level that shows the driver's class timers.
  const std::int32_t level = JOBOPTS.iprt(6);
  JOBOPTS.iprt(6) = 3;
  ZGHGPINT(0);
  JOBOPTS.iprt(6) = level;
  state.SetLabel("benzene 6-31G** nbf " + std::to_string(n));
}

void BM_libint(benchmark::State& state) {
  if (!load_benzene()) {
    state.SkipWithError("the job could not be prepared (is tarvex_mkjob built?)");
    return;
  }
  const oracle::OracleBasis basis = testing::raw_job_basis();
  const std::size_t n = basis.nbf;
  const auto d = bench::density(static_cast<int>(n));
  std::vector<double> J(n * n), K(n * n);
  oracle::EriEngine eri(basis.max_nprim(), basis.max_l());
  for (auto _ : state) {
    oracle::libint_unique_jk(basis, eri, d, oracle::any_quartet, J, K);
    benchmark::DoNotOptimize(J.data());
    benchmark::DoNotOptimize(K.data());
  }
  state.SetLabel("benzene 6-31G** nbf " + std::to_string(n));
}

BENCHMARK(BM_package)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_libint)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
