// One million F12.6 fields written to a file: the record layer against snprintf.
// Both write the same text (ten fields a line); the ratio of the two times is the figure of merit.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "recio/recio.h"

namespace {

constexpr int kFields = 1000000;
constexpr int kPerLine = 10;

const std::vector<double>& values() {
  static const std::vector<double> v = [] {
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> u(-1000.0, 1000.0);
    std::vector<double> x(kFields);
    for (double& e : x) e = u(rng);
    return x;
  }();
  return v;
}

void BM_RecioF12_6(benchmark::State& state) {
  const auto& x = values();
  for (auto _ : state) {
    tarvex::recio::OpenSpec conn;
    conn.file = "bench_recio.txt";
    conn.status = "replace";
    tarvex::recio::open(90, conn);
    for (int i = 0; i < kFields; i += kPerLine)
      tarvex::recio::write(90, "(10f12.6)", tarvex::recio::arr(x.data() + i, kPerLine));
    tarvex::recio::close(90);
  }
  state.SetItemsProcessed(state.iterations() * kFields);
}

void BM_SnprintfF12_6(benchmark::State& state) {
  const auto& x = values();
  for (auto _ : state) {
    std::FILE* f = std::fopen("bench_snprintf.txt", "w");
    char line[kPerLine * 12 + 2];
    for (int i = 0; i < kFields; i += kPerLine) {
      int n = 0;
      for (int k = 0; k < kPerLine; ++k) n += std::snprintf(line + n, sizeof line - n, "%12.6f", x[i + k]);
      line[n++] = '\n';
      std::fwrite(line, 1, n, f);
    }
    std::fclose(f);
  }
  state.SetItemsProcessed(state.iterations() * kFields);
}

BENCHMARK(BM_RecioF12_6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SnprintfF12_6)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
