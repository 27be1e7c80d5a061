// The complete J and K gradient of benzene in 6-31G** (120 Cartesian functions): every
// multi-atom class's derivative integrals and their contraction into the per-atom accumulators,
// full-matrix mode at class levels that run every class, no screening of primitive pairs, beside
// libint2's first-derivative integrals over every unique quartet contracted with the same
// density. Single thread.
//
// The package side runs the classes over whole matrices as the full-matrix driver does (the
// one-centre class has nothing to differentiate); its CPU seconds per class are the counters
// aabb, aabc and abcd. The package entry itself is timed beside it.
//
// The job is prepared once in $TMPDIR by the job maker (../tools/tarvex_mkjob beside this program).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_job.h"
#include "files/datafile.h"
#include "frame/memory.h"
#include "frame/scratch.h"
#include "integrals/e2e/class_runs.h"
#include "numlib/boys_table.h"
#include "recio/recio.h"

namespace fs = std::filesystem;
using namespace tarvex;

namespace {

const char* kBenzeneXyz =
    "12\nbenzene\nC 1.3915 0.0 0.0\nC 0.69575 1.20507 0.0\nC -0.69575 1.20507 0.0\nC -1.3915 0.0 0.0\n"
    "C -0.69575 -1.20507 0.0\nC 0.69575 -1.20507 0.0\nH 2.4715 0.0 0.0\nH 1.23575 2.14038 0.0\n"
    "H -1.23575 2.14038 0.0\nH -2.4715 0.0 0.0\nH -1.23575 -2.14038 0.0\nH 1.23575 -2.14038 0.0\n";

bool load_benzene() {
  if (!bench::load_bench_job("grad-full", kBenzeneXyz, "6-31g.bas", "6-31G**", " --unit87")) return false;
  testing::every_pair_computed();
  return true;
}

void BM_package(benchmark::State& state) {
  if (!load_benzene()) {
    state.SkipWithError("the job could not be prepared (is tarvex_mkjob built?)");
    return;
  }
  const auto d = testing::psd_density(JOBDIMS.nfb, 1);
  double total[testing::kClasses] = {0, 0, 0};
  for (auto _ : state) {
    double sec[testing::kClasses];
    testing::multi_atom_classes(d, true, true, testing::Aabc::older, nullptr, nullptr, sec);
    for (int k = 0; k < testing::kClasses; ++k) total[k] += sec[k];
    benchmark::DoNotOptimize(GRADABAB.gradj(1, 1));
  }
  const char* names[testing::kClasses] = {"aabb", "aabc", "abcd"};
  for (int k = 0; k < testing::kClasses; ++k)
    state.counters[names[k]] = benchmark::Counter(total[k], benchmark::Counter::kAvgIterations);
  state.SetLabel("benzene 6-31G** nbf " + std::to_string(JOBDIMS.nfb));
}

// The same through the package entry (its set-up, the refusal checks and the strip store).
void BM_package_entry(benchmark::State& state) {
  if (!load_benzene()) {
    state.SkipWithError("the job could not be prepared (is tarvex_mkjob built?)");
    return;
  }
  const auto d = testing::psd_density(JOBDIMS.nfb, 1);
  for (auto _ : state) {
    testing::every_class_call(d, true, true);
    benchmark::DoNotOptimize(GRADABAB.gradj(1, 1));
  }
  state.SetLabel("benzene 6-31G** nbf " + std::to_string(JOBDIMS.nfb));
}

void BM_libint(benchmark::State& state) {
  if (!load_benzene()) {
    state.SkipWithError("the job could not be prepared (is tarvex_mkjob built?)");
    return;
  }
  const oracle::OracleBasis basis = testing::raw_job_basis();
  const auto d = testing::psd_density(static_cast<int>(basis.nbf), 1);
  std::vector<double> gj, gk;
  for (auto _ : state) {
    oracle::coulomb_exchange_gradient(basis, d, MOLDIMS.natom, oracle::any_quartet, &gj, &gk);
    benchmark::DoNotOptimize(gj.data());
    benchmark::DoNotOptimize(gk.data());
  }
  state.SetLabel("benzene 6-31G** nbf " + std::to_string(basis.nbf));
}

BENCHMARK(BM_package)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_package_entry)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_libint)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
