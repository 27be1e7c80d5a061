// A benchmark's job: made once per program run in $TMPDIR/tarvex-bench-<tag>.<pid> by the job
// maker (looked up beside the benchmark program as ../tools/tarvex_mkjob) from an xyz text and a
// basis file of tests/data/basis, then restored on every call with the pool, the files and the
// Boys table set up (extra_args go to the job maker); and the density they run on.
#pragma once
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "files/datafile.h"
#include "frame/memory.h"
#include "frame/scratch.h"
#include "integrals/support/whole_matrix.h"
#include "numlib/boys_table.h"
#include "recio/recio.h"

namespace tarvex::bench {

// False when the job maker is missing or fails.
inline bool load_bench_job(const std::string& tag, const char* xyz, const std::string& basis_file,
                           const std::string& basis, const std::string& extra_args = "") {
  namespace fs = std::filesystem;
  static std::map<std::string, std::string> dirs;
  std::string& dir = dirs[tag];
  if (dir.empty()) {
    const fs::path src = fs::path(__FILE__).parent_path().parent_path();
    const fs::path exe = fs::read_symlink("/proc/self/exe");
    const fs::path mkjob = exe.parent_path().parent_path() / "tools" / "tarvex_mkjob";
    const fs::path base = fs::temp_directory_path() / ("tarvex-bench-" + tag + "." + std::to_string(::getpid()));
    fs::create_directories(base);
    std::ofstream(base / "mol.xyz") << xyz;
    const std::string cmd = mkjob.string() + " --xyz " + (base / "mol.xyz").string() + " --basis-file " +
                            (src / "tests/data/basis" / basis_file).string() + " --basis '" + basis + "' --dir " +
                            (base / "job").string() + extra_args + " >" + (base / "mkjob.log").string() + " 2>&1";
    if (!fs::exists(mkjob) || std::system(cmd.c_str()) != 0) return false;
    dir = (base / "job").string();
  }
  recio::close_all();
  fs::current_path(dir);
  READIT();
  MEMINIT();
  INITIO();
  static const bool boys = (FNU(BOYSTAB.data(), kBoysGrid, kBoysOrders), true);
  (void)boys;
  return true;
}

// The benchmarks' density: symmetric, elements uniform in [-1, 1], seed 1.
inline std::vector<double> density(int n) {
  std::mt19937_64 rng(1);
  return testing::random_density(n, rng);
}

}  // namespace tarvex::bench
