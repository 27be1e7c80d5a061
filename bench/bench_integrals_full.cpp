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
#include "integrals/driver/entry.h"
#include "integrals/multicentre/class_driver.h"
#include "integrals/support/libint_oracle.h"
#include "integrals/multicentre/libint_unique_jk.h"
#include "numlib/boys_table.h"
#include "recio/recio.h"
#include "state/blocks.h"

#if __has_include("integrals/multicentre/aabc.h")
#define TARVEX_HAVE_AABC 1
#define TARVEX_UNIT87 " --unit87"  // the <aa|bc> driver's shell-pair bounds
#else
#define TARVEX_HAVE_AABC 0
#define TARVEX_UNIT87 ""
#endif

namespace fs = std::filesystem;
using namespace tarvex;

namespace {

const char* kBenzeneXyz =
    "12\nbenzene\nC 1.3915 0.0 0.0\nC 0.69575 1.20507 0.0\nC -0.69575 1.20507 0.0\n"
    "C -1.3915 0.0 0.0\nC -0.69575 -1.20507 0.0\nC 0.69575 -1.20507 0.0\nH 2.4715 0.0 0.0\n"
    "H 1.23575 2.14038 0.0\nH -1.23575 2.14038 0.0\nH -2.4715 0.0 0.0\nH -1.23575 -2.14038 0.0\n"
    "H 1.23575 -2.14038 0.0\n";

bool load_benzene() {
  static std::string dir;
  if (dir.empty()) {
    const fs::path src = fs::path(__FILE__).parent_path().parent_path();
    const fs::path exe = fs::read_symlink("/proc/self/exe");
    const fs::path mkjob = exe.parent_path().parent_path() / "tools" / "tarvex_mkjob";
    const fs::path base = fs::temp_directory_path() / ("tarvex-bench-full." + std::to_string(::getpid()));
    fs::create_directories(base);
    std::ofstream(base / "benzene.xyz") << kBenzeneXyz;
    const std::string cmd = mkjob.string() + " --xyz " + (base / "benzene.xyz").string() + " --basis-file " +
                            (src / "tests/data/basis/6-31g.bas").string() + " --basis '6-31G**' --dir " +
                            (base / "job").string() + " --cut 28=1e-15" TARVEX_UNIT87 " >" + (base / "mkjob.log").string() +
                            " 2>&1";
    if (!fs::exists(mkjob) || std::system(cmd.c_str()) != 0) return false;
    dir = (base / "job").string();
  }
  recio::close_all();
  fs::current_path(dir);
  READIT();
  MEMINIT();
  INITIO();
  FNU(BOYSTAB.data(), kBoysGrid, kBoysOrders);
  INTMODE.w94_1(4) = 1;
  CUTOFFS.cut(25) = 0.0;  // every primitive pair
  JOBOPTS.iopt(60) = 1;   // every atom pair, no symmetry skipping
  CUTOFFS.cut(21) = CUTOFFS.cut(24) = 0.0;  // every <aa|bc> ket pair of unit 87, all strong
  return true;
}

std::vector<double> density(int n) {
  std::mt19937_64 rng(1);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<double> d(static_cast<std::size_t>(n) * n);
  for (int c = 0; c < n; ++c)
    for (int r = 0; r <= c; ++r) d[r + static_cast<std::size_t>(n) * c] = d[c + static_cast<std::size_t>(n) * r] = u(rng);
  return d;
}

// Quartets of the classes that run (by the atoms of the four shells).
bool taken(int a, int b, int c, int d) { return TARVEX_HAVE_AABC || (a == b) == (c == d); }

void BM_package(benchmark::State& state) {
  if (!load_benzene()) {
    state.SkipWithError("the job could not be prepared (is tarvex_mkjob built?)");
    return;
  }
  const int n = JOBDIMS.nfb;
  const auto d = density(n);
  WRSTRIP(n, n, 5, 0, d.data());
  testing::every_class_requests();
  double total[3] = {0, 0, 0};
  for (auto _ : state) {
    if (TARVEX_HAVE_AABC) {
      ZGHGPINT(0);
    } else {
      double sec[3];
      testing::whole_matrix_classes(false, sec);
      for (int k = 0; k < 3; ++k) total[k] += sec[k];
    }
  }
  if (TARVEX_HAVE_AABC) {
    // One more call with the timing print level that shows the driver's class timers.
    const std::int32_t level = JOBOPTS.iprt(6);
    JOBOPTS.iprt(6) = 3;
    ZGHGPINT(0);
    JOBOPTS.iprt(6) = level;
  } else {
    const char* names[3] = {"aaaa", "aabb", "abcd"};
    for (int k = 0; k < 3; ++k)
      state.counters[names[k]] = benchmark::Counter(total[k], benchmark::Counter::kAvgIterations);
  }
  state.SetLabel("benzene 6-31G** nbf " + std::to_string(n));
}

void BM_libint(benchmark::State& state) {
  if (!load_benzene()) {
    state.SkipWithError("the job could not be prepared (is tarvex_mkjob built?)");
    return;
  }
  oracle::OracleBasis basis;
  for (int a = 1; a <= MOLDIMS.natom; ++a) {
    const std::array<double, 3> c = {ATOMS.coord(a, 1), ATOMS.coord(a, 2), ATOMS.coord(a, 3)};
    for (int s = 1; s <= ATSHELLS.nshat(a); ++s) {
      std::vector<double> ex, cf;
      for (int p = ATSHELLS.iprmlo(a, s); p <= ATSHELLS.iprmhi(a, s); ++p) {
        ex.push_back(BASPRIM.exprm(p, a));
        cf.push_back(BASPRIM.cfprm(p, a));
      }
      basis.add(oracle::raw_shell(c, ATSHELLS.lshat(a, s) - 1, ex, cf), a);
    }
  }
  const std::size_t n = basis.nbf;
  const auto d = density(static_cast<int>(n));
  std::vector<double> J(n * n), K(n * n);
  oracle::EriEngine eri(basis.max_nprim(), basis.max_l());
  for (auto _ : state) {
    oracle::libint_unique_jk(basis, eri, d, taken, J, K);
    benchmark::DoNotOptimize(J.data());
    benchmark::DoNotOptimize(K.data());
  }
  state.SetLabel("benzene 6-31G** nbf " + std::to_string(n));
}

BENCHMARK(BM_package)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_libint)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
