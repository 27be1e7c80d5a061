// One-centre J and K of a single atom through the package entry (both requests in one call,
// full-matrix mode), beside libint2 computing the same one-centre quartets (unique shell quartets
// with their permutational weights) and contracting them with the same density. Single thread.
//
// Jobs: Fe in 6-31G* and O in cc-pVTZ with a g shell, prepared once in $TMPDIR by the job maker
// (looked up beside this program as ../tools/tarvex_mkjob). The job maker leaves the atom kinds,
// the shells' first functions and the f normalisation words empty; they are filled here as the
// suite's earlier programs leave them.
#include <benchmark/benchmark.h>
#include <unistd.h>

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
#include "integrals/driver/entry.h"
#include "integrals/driver/onecentre_pairs.h"
#include "integrals/support/libint_oracle.h"
#include "integrals/multicentre/libint_unique_jk.h"
#include "numlib/boys_table.h"
#include "recio/recio.h"
#include "state/blocks.h"

namespace fs = std::filesystem;
using namespace tarvex;

namespace {

struct Atom {
  const char* name;
  const char* xyz;
  const char* basis_file;
  const char* basis;
};
const Atom kAtoms[] = {
    {"Fe_631Gs", "1\nFe\nFe 0 0 0\n", "tests/integrals/driver/data/fe-6-31gs.bas", "6-31g*"},
    {"O_ccpVTZ_g", "1\nO\nO 0 0 0\n", "tests/data/basis/cc-pvtz-g.bas", "cc-pvtz-g"},
};

// Prepares the job of atom k once and makes it the working directory's job.
bool load_job(int k) {
  static std::string dirs[2];
  const fs::path src = fs::path(__FILE__).parent_path().parent_path();
  if (dirs[k].empty()) {
    const fs::path exe = fs::read_symlink("/proc/self/exe");
    const fs::path mkjob = exe.parent_path().parent_path() / "tools" / "tarvex_mkjob";
    const fs::path base = fs::temp_directory_path() / ("tarvex-bench-1cjk." + std::to_string(::getpid()) + "." + std::to_string(k));
    fs::create_directories(base);
    std::ofstream(base / "atom.xyz") << kAtoms[k].xyz;
    const std::string cmd = mkjob.string() + " --xyz " + (base / "atom.xyz").string() + " --basis-file " +
                            (src / kAtoms[k].basis_file).string() + " --basis '" + kAtoms[k].basis + "' --dir " +
                            (base / "job").string() + " >" + (base / "mkjob.log").string() + " 2>&1";
    if (!fs::exists(mkjob) || std::system(cmd.c_str()) != 0) return false;
    dirs[k] = (base / "job").string();
  }
  recio::close_all();
  fs::current_path(dirs[k]);
  READIT();
  MEMINIT();
  INITIO();
  FNU(BOYSTAB.data(), kBoysGrid, kBoysOrders);
  FNORM.w59_1(5) = 5.0;
  FNORM.w59_1(6) = 15.0;
  ATKINDS.nkind = 1;
  ATKINDS.nkat(1) = 1;
  ATKINDS.kofs(1) = 1;
  ATKINDS.katlst(1) = 1;
  ATKINDS.kindat(1) = 1;
  for (int s = 1; s <= ATSHELLS.nshat(1); ++s) ISHBF(1, s) = BASPRIM.iprmfn(ATSHELLS.iprmlo(1, s), 1) + 1;
  INTMODE.w94_1(4) = 1;
  return true;
}

void BM_package(benchmark::State& state) {
  const int k = static_cast<int>(state.range(0));
  if (!load_job(k)) {
    state.SkipWithError("the job could not be prepared (is tarvex_mkjob built?)");
    return;
  }
  const int n = JOBDIMS.nfb;
  const auto d = bench::density(n);
  WRSTRIP(n, n, 5, 0, d.data());
  JKLIST.njk = 2;
  for (int q = 1; q <= 2; ++q) {
    JKLIST.jkty(q) = 0;
    JKLIST.jkwhat(q) = q;
    JKLIST.jkrec(q) = 30 + q;
  }
  RUNCTL.levj = RUNCTL.levk = 1;
  for (auto _ : state) ZGHGPINT(0);
  state.SetLabel(std::string(kAtoms[k].name) + " nbf " + std::to_string(n));
}

void BM_libint(benchmark::State& state) {
  const int k = static_cast<int>(state.range(0));
  if (!load_job(k)) {
    state.SkipWithError("the job could not be prepared (is tarvex_mkjob built?)");
    return;
  }
  const oracle::OracleBasis basis = testing::raw_job_basis();
  const std::size_t n = basis.nbf;
  const auto d = bench::density(static_cast<int>(n));
  std::vector<double> J(n * n), K(n * n);
  oracle::EriEngine eri(basis.max_nprim(), basis.max_l());
  for (auto _ : state) {
    oracle::libint_unique_jk(basis, eri, d, [](int, int, int, int) { return true; }, J, K);
    benchmark::DoNotOptimize(J.data());
    benchmark::DoNotOptimize(K.data());
  }
  state.SetLabel(std::string(kAtoms[k].name) + " nbf " + std::to_string(n));
}

BENCHMARK(BM_package)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_libint)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
