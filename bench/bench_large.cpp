// dulm and "local" on large water clusters beside psi4, in the same run.
//
// Jobs from the job maker: clusters of 32 and 64 waters in 6-31++G** (992 and 1984 basis
// functions) for dulm, 40 waters in 6-31G** (1000 functions) for Boys. BM_Dulm runs the real program on the job (iguess 0) with one and with four BLAS threads
// and psi4's whole core guess (basis, S, T, V and the diagonalisation) on the same molecule;
// BM_Boys localises the 160 valence orbitals of the 40-water guess with the local mode and with
// psi4's Boys localiser on the same orbitals. psi4 and its numpy run with one thread. Counters: the wall times and their ratio; the
// machines are noisy, so compare ratios of one run.
//
// Needs the program, the job maker (built beside this program) and psi4 (python3 -c "import psi4").
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "files/datafile.h"
#include "files/strip_store.h"
#include "frame/memory.h"
#include "frame/scratch.h"
#include "numlib/shellbook.h"
#include "recio/recio.h"
#include "state/blocks.h"

namespace fs = std::filesystem;

namespace {

const fs::path kSource = fs::path(__FILE__).parent_path().parent_path();

fs::path build_dir() { return fs::read_symlink("/proc/self/exe").parent_path().parent_path(); }

fs::path scratch_root() {
  static const fs::path root = [] {
    fs::path r = fs::temp_directory_path() / ("tarvex-bench-large." + std::to_string(::getpid()));
    fs::remove_all(r);
    fs::create_directories(r);
    static const fs::path keep = r;
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(keep, ec);
    });
    return r;
  }();
  return root;
}

// nw waters on a grid five wide and four deep, 3.1 angstrom apart.
std::string waters(int nw) {
  std::ostringstream s;
  s << 3 * nw << "\nwater cluster\n";
  char line[128];
  for (int w = 0; w < nw; ++w) {
    const double x = 3.1 * (w % 5), y = 3.1 * ((w / 5) % 4), z = 3.1 * (w / 20);
    std::snprintf(line, sizeof line, "O %.4f %.4f %.4f\nH %.4f %.4f %.4f\nH %.4f %.4f %.4f\n", x, y, z + 0.1173, x,
                  y + 0.7572, z - 0.4692, x, y - 0.7572, z - 0.4692);
    s << line;
  }
  return s.str();
}

int run(const std::string& cmd) { return std::system(cmd.c_str()); }

double seconds_of(const std::string& cmd, bool* ok) {
  const auto t0 = std::chrono::steady_clock::now();
  *ok = run(cmd) == 0;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// psi4's median time of a timings.py call, or a negative value.
double psi4_seconds(const std::string& args) {
  const fs::path out = scratch_root() / "psi4.time";
  const std::string cmd = "OPENBLAS_NUM_THREADS=1 OMP_NUM_THREADS=1 PYTHONPATH=/usr/lib/x86_64-linux-gnu /usr/bin/python3 " +
                          (kSource / "bench/psi4/timings.py").string() + " " + args + " >" + out.string() +
                          " 2>" + (scratch_root() / "psi4.err").string();
  if (run(cmd) != 0) return -1.0;
  double t = -1.0;
  std::ifstream(out) >> t;
  return t;
}

std::string basis_name(bool diffuse) { return diffuse ? "6-31++G**" : "6-31G**"; }

struct Job {
  fs::path dir, xyz;
};

// A cluster job of nw waters in 6-31G** or 6-31++G** (made once), empty when it could not be made.
const Job& cluster_job(int nw, bool diffuse) {
  static std::map<std::pair<int, bool>, Job> jobs;
  auto it = jobs.find({nw, diffuse});
  if (it != jobs.end()) return it->second;
  Job j;
  const fs::path base = scratch_root() / ("w" + std::to_string(nw) + (diffuse ? "d" : ""));
  fs::create_directories(base);
  j.xyz = base / "cluster.xyz";
  std::ofstream(j.xyz) << waters(nw);
  const fs::path mkjob = build_dir() / "tools" / "tarvex_mkjob";
  const std::string cmd = mkjob.string() + " --xyz " + j.xyz.string() + " --basis-file " +
                          (kSource / "tests/data/basis/6-31g.bas").string() +
                          " --basis '" + basis_name(diffuse) + "' --set iham=0 --set iguess=0 --dir " + (base / "job").string() + " >" +
                          (base / "mkjob.log").string() + " 2>&1";
  if (fs::exists(mkjob) && run(cmd) == 0) j.dir = base / "job";
  return jobs.emplace(std::make_pair(nw, diffuse), j).first->second;
}

std::string in_dir(const fs::path& dir, const std::string& what) {
  return "cd " + dir.string() + " && " + what + " >/dev/null 2>&1";
}

std::string tarvex_cmd(int threads) {
  return "OPENBLAS_NUM_THREADS=" + std::to_string(threads) + " " + (build_dir() / "tarvex").string() + " '*PATH*job'";
}

void BM_Dulm(benchmark::State& state) {
  const int nw = static_cast<int>(state.range(0));
  const Job& job = cluster_job(nw, true);
  if (job.dir.empty()) {
    state.SkipWithError("the job could not be prepared (are tarvex and tarvex_mkjob built?)");
    return;
  }
  const fs::path copy = job.dir.parent_path() / "dulm";
  double t1 = 0, t4 = 0;
  bool ok = true;
  for (auto _ : state) {
    for (int threads : {1, 4}) {
      fs::remove_all(copy);
      fs::copy(job.dir, copy, fs::copy_options::recursive);
      bool good = false;
      const double t = seconds_of(in_dir(copy, tarvex_cmd(threads)), &good);
      ok = ok && good;
      (threads == 1 ? t1 : t4) += t;
    }
  }
  if (!ok) {
    state.SkipWithError("the dulm run failed");
    return;
  }
  const double it = static_cast<double>(state.iterations());
  const double psi = psi4_seconds("core " + job.xyz.string() + " '" + basis_name(true) + "' 3");
  state.counters["nfb"] = 31 * nw;
  state.counters["tarvex_s"] = t1 / it;
  state.counters["tarvex_4thr_s"] = t4 / it;
  state.counters["threads_gain"] = t1 / t4;
  if (psi > 0) {
    state.counters["psi4_s"] = psi;
    state.counters["ratio_to_psi4"] = t1 / it / psi;
  }
}
BENCHMARK(BM_Dulm)->Arg(32)->Arg(64)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The 40-water job after dulm, with the valence block set for Boys (the core block untouched),
// and the valence orbitals written for psi4. Empty when it could not be made.
fs::path boys_job(int* nval) {
  static fs::path dir;
  static int m = 0;
  if (!dir.empty()) {
    *nval = m;
    return dir;
  }
  const Job& job = cluster_job(40, false);
  if (job.dir.empty()) return dir;
  const fs::path d = job.dir.parent_path() / "boys";
  fs::remove_all(d);
  fs::copy(job.dir, d, fs::copy_options::recursive);
  if (run(in_dir(d, tarvex_cmd(1))) != 0) return dir;
  const fs::path old = fs::current_path();
  tarvex::recio::close_all();
  fs::current_path(d);
  tarvex::READIT();
  tarvex::MEMINIT();
  tarvex::INITIO();
  // The valence block: the doubly occupied orbitals after the atomic cores.
  const int n = tarvex::JOBDIMS.nfb, ndocc = tarvex::JOBDIMS.ncore;
  std::int32_t ncl = 0, nmin = 0;
  tarvex::COUNTCOR(ncl, nmin);
  std::vector<double> c(static_cast<std::size_t>(n) * ndocc);
  tarvex::RDSTRIP(n, ndocc, 6, 0, c.data());
  m = ndocc - ncl;
  {
    std::ofstream f(d / "valence.txt");
    f << n << " " << m << "\n";
    char buf[40];
    for (int j = ncl; j < ndocc; ++j)
      for (int i = 0; i < n; ++i) {
        std::snprintf(buf, sizeof buf, "%.17e\n", c[static_cast<std::size_t>(j) * n + i]);
        f << buf;
      }
  }
  tarvex::HAMTYPE.locmeth(1) = 0;  // core block: none
  tarvex::HAMTYPE.locmeth(2) = 1;  // doubly occupied valence block: Boys
  tarvex::HAMTYPE.locmeth(3) = 0;
  tarvex::HAMTYPE.locmeth(4) = 1;
  tarvex::CUTOFFS.cut(13) = 1.0e-8;
  tarvex::SAVEIT();
  tarvex::recio::close_all();
  fs::current_path(old);
  std::ofstream(d / "nextex") << "local\n";
  dir = d;
  *nval = m;
  return dir;
}

void BM_Boys(benchmark::State& state) {
  int m = 0;
  const fs::path base = boys_job(&m);
  if (base.empty()) {
    state.SkipWithError("the local job could not be prepared");
    return;
  }
  const fs::path copy = base.parent_path() / "boysrun";
  double t = 0;
  bool ok = true;
  for (auto _ : state) {
    fs::remove_all(copy);
    fs::copy(base, copy, fs::copy_options::recursive);
    bool good = false;
    t += seconds_of(in_dir(copy, tarvex_cmd(1)), &good);
    ok = ok && good;
  }
  if (!ok) {
    state.SkipWithError("the local run failed");
    return;
  }
  const double it = static_cast<double>(state.iterations());
  const double psi = psi4_seconds("boys " + cluster_job(40, false).xyz.string() + " " + basis_name(false) + " " + (base / "valence.txt").string() + " 1");
  state.counters["orbitals"] = m;
  state.counters["tarvex_s"] = t / it;
  if (psi > 0) {
    state.counters["psi4_s"] = psi;
    state.counters["ratio_to_psi4"] = t / it / psi;
  }
}
BENCHMARK(BM_Boys)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
