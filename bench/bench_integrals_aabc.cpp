// The older <aa|bc> class on benzene in 6-31G**: the class driver alone over whole matrices (J
// and K of one density, every ket pair strong), beside libint2 computing the same quartets (bra
// shell pair on one atom a, ket shell pair on two different atoms, a among them or not, each
// unordered pair once) and contracting them into J and K. Single thread.
//
// The job is prepared once in $TMPDIR by the job maker (looked up beside this program as
// ../tools/tarvex_mkjob), with a unit 87 that takes every ket pair.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench_job.h"
#include "files/datafile.h"
#include "integrals/e2e/class_runs.h"
#include "files/strip_store.h"
#include "frame/memory.h"
#include "frame/scratch.h"
#include "integrals/driver/drivers.h"
#include "integrals/driver/entry.h"
#include "integrals/driver/mkfock.h"
#include "integrals/driver/tables.h"
#include "integrals/multicentre/aabc.h"
#include "integrals/multicentre/libint_unique_jk.h"
#include "integrals/support/libint_oracle.h"
#include "numlib/boys_table.h"
#include "recio/recio.h"
#include "state/blocks.h"

namespace fs = std::filesystem;
using namespace tarvex;

namespace {

const char* kBenzene =
    "12\nbenzene\n"
    "C 0.0000 1.3970 0.0\nC 1.2098 0.6985 0.0\nC 1.2098 -0.6985 0.0\n"
    "C 0.0000 -1.3970 0.0\nC -1.2098 -0.6985 0.0\nC -1.2098 0.6985 0.0\n"
    "H 0.0000 2.4810 0.0\nH 2.1486 1.2405 0.0\nH 2.1486 -1.2405 0.0\n"
    "H 0.0000 -2.4810 0.0\nH -2.1486 -1.2405 0.0\nH -2.1486 1.2405 0.0\n";

bool load_job() {
  // The job maker's shell-pair bounds, with every ket pair taken and counted strong.
  if (!bench::load_bench_job("aabc", kBenzene, "6-31g.bas", "6-31G**", " --unit87")) return false;
  CUTOFFS.cut(21) = CUTOFFS.cut(24) = 0.0;
  return true;
}

// The package's set-up for a J request in whole-matrix mode, the density and its atom blocks.
void begin(GhgpCall& c) {
  const int n = JOBDIMS.nfb, natom = MOLDIMS.natom;
  ghgp_begin(0, c);
  const std::size_t nn = static_cast<std::size_t>(n) * n, nb = ATOMORBS.nbfat;
  double* den = bw_real(c.iden);
  RDSTRIP(n, n, 5, 0, den);
  SWAPMAT(den);
  std::fill(bw_real(c.iaojk), bw_real(c.iaojk) + 2 * nn, 0.0);
  std::fill(bw_real(c.iatjk), bw_real(c.iatjk) + 2 * nb * nb * natom, 0.0);
  double* dena = bw_real(c.idena);
  for (int a = 1; a <= natom; ++a)
    for (int j = 1; j <= ATFUNCS.nbfa(a); ++j)
      for (int i = 1; i <= ATFUNCS.nbfa(a); ++i)
        dena[(i - 1) + nb * ((j - 1) + nb * (a - 1))] =
            den[(ATFUNCS.ibfa(a) + i - 1) + n * static_cast<std::size_t>(ATFUNCS.ibfa(a) + j - 1)];
  STRIPPOS.iatlo = 1;
  STRIPPOS.iathi = natom;
  STRIPPOS.icoloff = 0;
  for (int g = 1; g <= n; ++g) STRIPPOS.instrip(g) = 1;
}

void BM_aabc(benchmark::State& state) {
  if (!load_job()) {
    state.SkipWithError("the job could not be prepared (is tarvex_mkjob built?)");
    return;
  }
  const int n = JOBDIMS.nfb;
  const auto d = bench::density(n);
  WRSTRIP(n, n, 5, 0, d.data());
  INTMODE.w94_1(4) = 1;
  JKLIST.njk = 2;
  for (int k = 1; k <= 2; ++k) {
    JKLIST.jkty(k) = 0;
    JKLIST.jkwhat(k) = k;
    JKLIST.jkrec(k) = 30 + k;
  }
  RUNCTL.levj = 4;
  RUNCTL.levk = 1;
  CUTOFFS.cut(21) = CUTOFFS.cut(24) = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    GhgpCall c;
    begin(c);
    state.ResumeTiming();
    AABC(AABCFOK, bw_real(ATEICTL.iapcut));
    state.PauseTiming();
    release_setup_arrays();
    ghgp_end(c);
    state.ResumeTiming();
  }
  state.SetLabel("benzene 6-31G** nbf " + std::to_string(n));
}

void BM_libint(benchmark::State& state) {
  if (!load_job()) {
    state.SkipWithError("the job could not be prepared (is tarvex_mkjob built?)");
    return;
  }
  const oracle::OracleBasis basis = testing::raw_job_basis();
  const std::size_t n = basis.nbf;
  const auto d = bench::density(static_cast<int>(n));
  std::vector<double> J(n * n), K(n * n);
  oracle::EriEngine eri(basis.max_nprim(), basis.max_l());
  auto aabc = [](int a, int b, int c, int dd) { return (a == b && c != dd) || (c == dd && a != b); };
  for (auto _ : state) {
    oracle::libint_unique_jk(basis, eri, d, aabc, J, K);
    benchmark::DoNotOptimize(J.data());
    benchmark::DoNotOptimize(K.data());
  }
  state.SetLabel("benzene 6-31G** nbf " + std::to_string(n));
}

BENCHMARK(BM_aabc)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_libint)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
