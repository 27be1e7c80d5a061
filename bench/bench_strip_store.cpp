// A 2000 x 2000 matrix through the strip store (file layout) against one fwrite / fread of the
// same bytes. Strips of 100 columns (20 whole records) and of 96 columns (the last of 21 strips
// holds 80 columns and is padded through a pool array).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "files/strip_store.h"
#include "frame/memory.h"
#include "frame/scratch.h"
#include "recio/recio.h"
#include "state/blocks.h"

namespace {

constexpr std::int32_t kN = 2000;

std::filesystem::path bench_dir() {
  auto d = std::filesystem::temp_directory_path() / "tarvex_bench_strips";
  std::filesystem::create_directories(d);
  return d;
}

// Rebuilds the store only when the strip width changes. Google Benchmark may enter a benchmark
// function several times for one argument, and those later entries keep the existing store. The
// first call passes the test because current starts at 0, which is no width in use.
void setup_store(std::int32_t mtrip) {
  using namespace tarvex;
  static std::int32_t current = 0;
  if (current == mtrip) return;
  current = mtrip;
  // Units are closed before their files are removed; a unit still connected would go on using the
  // deleted file.
  recio::close_all();
  std::filesystem::current_path(bench_dir());
  std::filesystem::remove("fort.81");
  std::filesystem::remove("fort.82");
  JOBDIMS.nfb = kN;
  RUNCTL.mtrip = mtrip;
  std::int32_t nstrip = 0;
  // For a width of 96, twenty passes take 1920 columns, and the 80 left go into ncol(21). For 100
  // the loop ends after strip 20 with nothing left.
  for (std::int32_t left = kN; left > 0; left -= mtrip) STRIPGEOM.ncol(++nstrip) = left < mtrip ? left : mtrip;
  STRIPGEOM.nstrip = nstrip;
  STRIPDIR.numnxn = 0;
  STRIPDIR.nxnlook = 0;
  STRIPDIR.indnxn.fill(-10000);
  STRIPDIR.inxn.fill(0);
  IOUNIT.iout = 6;
  JOBOPTS.iopt.fill(0);
  JOBOPTS.iprt.fill(0);
  MEMINIT();
  INITIO();
}

std::vector<double>& matrix() {
  static std::vector<double> a = [] {
    std::vector<double> v(static_cast<std::size_t>(kN) * kN);
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = 1.0 / (1.0 + static_cast<double>(i % 977));
    return v;
  }();
  return a;
}

void BM_StripStoreWriteRead(benchmark::State& state) {
  setup_store(static_cast<std::int32_t>(state.range(0)));
  auto& a = matrix();
  std::vector<double> b(a.size());
  for (auto _ : state) {
    tarvex::WRSTRIP(kN, kN, 30, 0, a.data());
    tarvex::RDSTRIP(kN, kN, 30, 0, b.data());
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
  // Checked after the loop, so the comparison is not timed; it sees the last read only. The
  // elements of a are all nonzero while b starts as zeros, so a read that delivered nothing would
  // show.
  if (b != a) state.SkipWithError("round trip differs");
  // Each pass counts the matrix twice, once written and once read: 4,000,000 x 8 x 2 = 64,000,000
  // bytes.
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(a.size()) * 8 * 2);
}
BENCHMARK(BM_StripStoreWriteRead)->Arg(100)->Arg(96)->Unit(benchmark::kMillisecond);

void BM_FwriteFread(benchmark::State& state) {
  auto& a = matrix();
  std::vector<double> b(a.size());
  // A full path, so this benchmark does not depend on setup_store having changed the working
  // directory.
  const std::string file = (bench_dir() / "plain.dat").string();
  std::FILE* f = std::fopen(file.c_str(), "w+b");
  for (auto _ : state) {
    std::fseek(f, 0, SEEK_SET);
    std::fwrite(a.data(), 8, a.size(), f);
    // A stream open for update needs a flush or a seek between writing and reading. The flush also
    // puts the handover to the system inside the timed write.
    std::fflush(f);
    std::fseek(f, 0, SEEK_SET);
    if (std::fread(b.data(), 8, b.size(), f) != b.size()) state.SkipWithError("short read");
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
  std::fclose(f);
  std::filesystem::remove(file);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(a.size()) * 8 * 2);
}
BENCHMARK(BM_FwriteFread)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
