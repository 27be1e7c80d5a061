// OOCNXN of a 2000 x 2000 product with the right factor and the result in the strip store
// (file layout), against the same product done in memory: the matrix read whole, one DGEMM,
// the result written whole.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <vector>

#include "files/strip_store.h"
#include "frame/memory.h"
#include "frame/scratch.h"
#include "numlib/blasnames.h"
#include "numlib/vecalg.h"
#include "recio/recio.h"
#include "state/blocks.h"

namespace {

using I4 = std::int32_t;
constexpr I4 kN = 2000;
constexpr I4 kMtrip = 100;

// Runs its body once per process, since every benchmark here calls it and they share one store.
// The working directory is changed before the files are removed because their names are relative.
// The strip directory is emptied together with the files, so that it holds no entries for data
// that is gone.
void setup_store() {
  using namespace tarvex;
  static bool done = false;
  if (done) return;
  done = true;
  const auto dir = std::filesystem::temp_directory_path() / "tarvex_bench_oocnxn";
  std::filesystem::create_directories(dir);
  std::filesystem::current_path(dir);
  std::filesystem::remove("fort.81");
  std::filesystem::remove("fort.82");
  JOBDIMS.nfb = kN;
  RUNCTL.mtrip = kMtrip;
  I4 nstrip = 0;
  // Cuts the columns into strips of kMtrip with any remainder in a last, shorter one, counted from
  // 1. Here 2000 / 100 gives 20 full strips and left reaches 0 exactly.
  for (I4 left = kN; left > 0; left -= kMtrip) STRIPGEOM.ncol(++nstrip) = left < kMtrip ? left : kMtrip;
  STRIPGEOM.nstrip = nstrip;
  STRIPDIR.numnxn = 0;
  STRIPDIR.nxnlook = 0;
  STRIPDIR.indnxn.fill(-10000);
  STRIPDIR.inxn.fill(0);
  IOUNIT.iout = 6;
  JOBOPTS.iopt.fill(0);
  JOBOPTS.iprt.fill(0);
  ATOMORBS.noelec = 0;
  MEMINIT();
  INITIO();
}

// Fills a matrix with reproducible values from 1/977 to 1 that repeat every 977 elements. With
// salt 1, element 0 is 1/(1 + 1) = 0.5 and element 1 is 1/(1 + 8) = 1/9.
std::vector<double> filled(unsigned salt) {
  std::vector<double> v(static_cast<std::size_t>(kN) * kN);
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = 1.0 / (1.0 + static_cast<double>((i * 7 + salt) % 977));
  return v;
}

std::vector<double>& left() {
  static std::vector<double> a = filled(1);
  return a;
}

// Must follow setup_store, which removes the store's files. Matrix 30 is the right factor and is
// only read afterwards; 31 starts as a copy of it and takes the products.
void store_right() {
  static bool done = false;
  if (done) return;
  done = true;
  const auto b = filled(2);
  tarvex::WRSTRIP(kN, kN, 30, 0, b.data());
  tarvex::WRSTRIP(kN, kN, 31, 0, b.data());
}

void BM_OocnxnStrips(benchmark::State& state) {
  setup_store();
  store_right();
  // Each work array holds one strip, 2000 x 100 doubles or 1.6 MB, against 32 MB for a whole
  // matrix.
  std::vector<double> w1(static_cast<std::size_t>(kN) * kMtrip), w2(w1.size());
  for (auto _ : state) {
    tarvex::OOCNXN("n", left().data(), 30, 31, w1.data(), w2.data());
    benchmark::ClobberMemory();
  }
}
// Wall-clock time is measured, so that waiting for the files counts as well as processor time.
BENCHMARK(BM_OocnxnStrips)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

void BM_InMemoryDgemm(benchmark::State& state) {
  setup_store();
  store_right();
  std::vector<double> b(static_cast<std::size_t>(kN) * kN), c(b.size());
  for (auto _ : state) {
    // The read and the write stay inside the timed loop, since the strip version also does its
    // file traffic there.
    tarvex::RDSTRIP(kN, kN, 30, 0, b.data());
    tarvex::SGEMM("N", "N", kN, kN, kN, 1.0, left().data(), kN, b.data(), kN, 0.0, c.data(), kN);
    tarvex::WRSTRIP(kN, kN, 31, 0, c.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_InMemoryDgemm)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

void BM_OocnxnTransposed(benchmark::State& state) {
  setup_store();
  store_right();
  std::vector<double> w1(static_cast<std::size_t>(kN) * kMtrip), w2(w1.size());
  for (auto _ : state) {
    // Differs from BM_OocnxnStrips in the first argument alone; all matrices are square, so the
    // same data and work arrays fit.
    tarvex::OOCNXN("t", left().data(), 30, 31, w1.data(), w2.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_OocnxnTransposed)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
