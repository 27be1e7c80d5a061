// The dulm mode with the one-electron Hamiltonian guess on a cluster of 40 water molecules in
// 6-31G** (1000 basis functions), run in this process on a job from the job maker. The BLAS and
// LAPACK entries are wrapped here so that the time spent inside the library (outermost calls
// only) is reported beside the wall time of the whole mode: counter "linalg_share".
//
// BM_DulmCoreGuess runs with the strip store's rollback journal (as the program does), and
// BM_DulmCoreGuessNoJournal without it, for the journal's cost. Every run after the first
// overwrites the strips of the run before (one untimed run comes first), so the journal saves them.
//
// The job maker must be built (target tarvex_mkjob); it is looked up beside this program as
// ../tools/tarvex_mkjob. The job is prepared once in $TMPDIR.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "files/journal.h"
#include "guess/dulm.h"
#include "recio/recio.h"
#include "state/blocks.h"

namespace fs = std::filesystem;

namespace {

using clk = std::chrono::steady_clock;
double g_lib_seconds = 0.0;
int g_depth = 0;

template <typename F>
F real(const char* name) {
  static_assert(sizeof(F) == sizeof(void*));
  void* p = dlsym(RTLD_NEXT, name);
  if (!p) {
    std::fprintf(stderr, "bench_dulm: %s not found\n", name);
    std::abort();
  }
  F f;
  std::memcpy(&f, &p, sizeof f);
  return f;
}

// Times the outermost library call only (LAPACK calls BLAS inside).
template <typename R, typename Call>
R timed(Call&& call) {
  if (g_depth++ > 0) {
    if constexpr (std::is_void_v<R>) {
      call();
      --g_depth;
      return;
    } else {
      R r = call();
      --g_depth;
      return r;
    }
  }
  const auto t0 = clk::now();
  if constexpr (std::is_void_v<R>) {
    call();
    g_lib_seconds += std::chrono::duration<double>(clk::now() - t0).count();
    --g_depth;
  } else {
    R r = call();
    g_lib_seconds += std::chrono::duration<double>(clk::now() - t0).count();
    --g_depth;
    return r;
  }
}

}  // namespace

#include <cstring>
#include <type_traits>

extern "C" {
using sz = std::size_t;
void dgemm_(const char* ta, const char* tb, const int* m, const int* n, const int* k, const double* al,
            const double* a, const int* lda, const double* b, const int* ldb, const double* be, double* c,
            const int* ldc, sz l1, sz l2) {
  using F = void (*)(const char*, const char*, const int*, const int*, const int*, const double*, const double*,
                     const int*, const double*, const int*, const double*, double*, const int*, sz, sz);
  static F f = real<F>("dgemm_");
  timed<void>([&] { f(ta, tb, m, n, k, al, a, lda, b, ldb, be, c, ldc, l1, l2); });
}
void dgemv_(const char* t, const int* m, const int* n, const double* al, const double* a, const int* lda,
            const double* x, const int* incx, const double* be, double* y, const int* incy, sz l) {
  using F = void (*)(const char*, const int*, const int*, const double*, const double*, const int*, const double*,
                     const int*, const double*, double*, const int*, sz);
  static F f = real<F>("dgemv_");
  timed<void>([&] { f(t, m, n, al, a, lda, x, incx, be, y, incy, l); });
}
void dsyev_(const char* jz, const char* up, const int* n, double* a, const int* lda, double* w, double* work,
            const int* lwork, int* info, sz l1, sz l2) {
  using F = void (*)(const char*, const char*, const int*, double*, const int*, double*, double*, const int*,
                     int*, sz, sz);
  static F f = real<F>("dsyev_");
  timed<void>([&] { f(jz, up, n, a, lda, w, work, lwork, info, l1, l2); });
}
double ddot_(const int* n, const double* x, const int* incx, const double* y, const int* incy) {
  using F = double (*)(const int*, const double*, const int*, const double*, const int*);
  static F f = real<F>("ddot_");
  return timed<double>([&] { return f(n, x, incx, y, incy); });
}
void daxpy_(const int* n, const double* a, const double* x, const int* incx, double* y, const int* incy) {
  using F = void (*)(const int*, const double*, const double*, const int*, double*, const int*);
  static F f = real<F>("daxpy_");
  timed<void>([&] { f(n, a, x, incx, y, incy); });
}
void dscal_(const int* n, const double* a, double* x, const int* incx) {
  using F = void (*)(const int*, const double*, double*, const int*);
  static F f = real<F>("dscal_");
  timed<void>([&] { f(n, a, x, incx); });
}
void dcopy_(const int* n, const double* x, const int* incx, double* y, const int* incy) {
  using F = void (*)(const int*, const double*, const int*, double*, const int*);
  static F f = real<F>("dcopy_");
  timed<void>([&] { f(n, x, incx, y, incy); });
}
double dnrm2_(const int* n, const double* x, const int* incx) {
  using F = double (*)(const int*, const double*, const int*);
  static F f = real<F>("dnrm2_");
  return timed<double>([&] { return f(n, x, incx); });
}
void dswap_(const int* n, double* x, const int* incx, double* y, const int* incy) {
  using F = void (*)(const int*, double*, const int*, double*, const int*);
  static F f = real<F>("dswap_");
  timed<void>([&] { f(n, x, incx, y, incy); });
}
}

namespace {

// 40 waters on a 5 x 4 x 2 grid, 3.1 angstrom apart.
std::string cluster_xyz() {
  std::string s = "120\nwater cluster\n";
  char line[128];
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 4; ++j)
      for (int k = 0; k < 2; ++k) {
        const double x = 3.1 * i, y = 3.1 * j, z = 3.1 * k;
        std::snprintf(line, sizeof line, "O %.4f %.4f %.4f\n", x, y, z + 0.1173);
        s += line;
        std::snprintf(line, sizeof line, "H %.4f %.4f %.4f\n", x, y + 0.7572, z - 0.4692);
        s += line;
        std::snprintf(line, sizeof line, "H %.4f %.4f %.4f\n", x, y - 0.7572, z - 0.4692);
        s += line;
      }
  return s;
}

// The prepared job's directory, empty when it could not be made.
const fs::path& job_dir() {
  static fs::path dir = [] {
    const fs::path src = fs::path(__FILE__).parent_path().parent_path();
    const fs::path exe = fs::read_symlink("/proc/self/exe");
    const fs::path mkjob = exe.parent_path().parent_path() / "tools" / "tarvex_mkjob";
    const fs::path base = fs::temp_directory_path() / ("tarvex-bench-dulm." + std::to_string(::getpid()));
    fs::remove_all(base);
    fs::create_directories(base);
    static const fs::path keep = base;
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(keep, ec);
    });
    std::ofstream(base / "cluster.xyz") << cluster_xyz();
    const std::string cmd = mkjob.string() + " --xyz " + (base / "cluster.xyz").string() + " --basis-file " +
                            (src / "tests/data/basis/6-31g.bas").string() +
                            " --basis '6-31G**' --set iham=0 --set iguess=0 --dir " + (base / "job").string() +
                            " >" + (base / "mkjob.log").string() + " 2>&1";
    if (!fs::exists(mkjob) || std::system(cmd.c_str()) != 0) return fs::path();
    return base / "job";
  }();
  return dir;
}

void run_dulm(benchmark::State& state, bool journal) {
  const fs::path& dir = job_dir();
  if (dir.empty()) {
    state.SkipWithError("the job could not be prepared (is tarvex_mkjob built?)");
    return;
  }
  const fs::path old = fs::current_path();
  fs::current_path(dir);
  // One run of the mode; returns the wall time of DULM itself.
  auto one_run = [] {
    tarvex::recio::close_all();
    tarvex::recio::OpenSpec out;
    out.file = "out";
    out.status = "replace";
    out.form = "formatted";
    tarvex::recio::open(6, out);
    g_lib_seconds = 0.0;
    const auto t0 = clk::now();
    tarvex::DULM();
    const double s = std::chrono::duration<double>(clk::now() - t0).count();
    tarvex::recio::close_all();
    return s;
  };
  // One untimed run first, so that every timed run finds the strips of a run before it.
  static bool guessed = false;
  if (!guessed) {
    one_run();
    guessed = true;
  }
  tarvex::journal::set_enabled(journal);
  double lib = 0.0, wall = 0.0;
  for (auto _ : state) {
    wall += one_run();
    lib += g_lib_seconds;
  }
  state.counters["nfb"] = tarvex::JOBDIMS.nfb;
  state.counters["linalg_s"] = benchmark::Counter(lib, benchmark::Counter::kAvgIterations);
  state.counters["other_s"] = benchmark::Counter(wall - lib, benchmark::Counter::kAvgIterations);
  state.counters["linalg_share"] = wall > 0 ? lib / wall : 0.0;
  tarvex::journal::set_enabled(true);
  fs::current_path(old);
}

void BM_DulmCoreGuess(benchmark::State& state) { run_dulm(state, true); }
void BM_DulmCoreGuessNoJournal(benchmark::State& state) { run_dulm(state, false); }
BENCHMARK(BM_DulmCoreGuess)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_DulmCoreGuessNoJournal)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
