// DIABLK of a 2000 x 2000 symmetric matrix in 4 symmetry blocks (rows of the blocks interleaved)
// against DSYEV of the same four 500 x 500 blocks, each already contiguous.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "numlib/blasnames.h"
#include "numlib/diablk.h"
#include "state/blocks.h"

namespace {

using I4 = std::int32_t;
constexpr I4 kN = 2000;
constexpr I4 kBlocks = 4;
// The division must come out even: labels() gives 2000 / 500 = 4 contiguous blocks, and run_dsyev
// reads exactly kM rows for each label.
constexpr I4 kM = kN / kBlocks;

// Built on the first call and then shared read-only; the fixed seed gives DIABLK and the gathered
// blocks the same numbers. Entries between rows of different labels are random too, not zero.
const std::vector<double>& matrix() {
  static std::vector<double> a = [] {
    std::mt19937 rng(12345);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<double> v(static_cast<std::size_t>(kN) * kN);
    // Draws the triangle i <= j once and mirrors it, so the column-major matrix is exactly
    // symmetric.
    for (I4 j = 0; j < kN; ++j)
      for (I4 i = 0; i <= j; ++i) v[i + static_cast<std::size_t>(j) * kN] = v[j + static_cast<std::size_t>(i) * kN] = u(rng);
    return v;
  }();
  return a;
}

// Block labels count from 1. Interleaved, row 5 gets 5 % 4 + 1 = 2; contiguous, row 1999 gets 1999
// / 500 + 1 = 4.
std::vector<I4> labels(bool interleaved) {
  std::vector<I4> s(kN);
  for (I4 i = 0; i < kN; ++i) s[i] = interleaved ? i % kBlocks + 1 : i / kM + 1;
  return s;
}

void run_diablk(benchmark::State& state, bool interleaved) {
  tarvex::JOBOPTS.iopt.fill(0);
  tarvex::JOBOPTS.iprt.fill(0);
  const auto isym = labels(interleaved);
  std::vector<double> a(matrix().size()), e(kN), wk3(3 * kN);
  std::vector<I4> ilab(kN), icnt(kN), iperm(3 * kN);
  for (auto _ : state) {
    state.PauseTiming();
    // The call gets a writable array, so the input is restored, untimed, before each pass.
    a = matrix();
    state.ResumeTiming();
    tarvex::DIABLK(0, 0, kN, a.data(), kN, e.data(), isym.data(), wk3.data(), ilab.data(), icnt.data(),
                   iperm.data());
    benchmark::ClobberMemory();
  }
}
void BM_DiablkInterleaved(benchmark::State& state) { run_diablk(state, true); }
void BM_DiablkContiguous(benchmark::State& state) { run_diablk(state, false); }
BENCHMARK(BM_DiablkInterleaved)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_DiablkContiguous)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

// The same blocks, gathered once, each through DSYEV with its optimal workspace.
void run_dsyev(benchmark::State& state, bool interleaved) {
  const auto isym = labels(interleaved);
  std::vector<std::vector<double>> blocks(kBlocks);
  for (I4 b = 0; b < kBlocks; ++b) {
    std::vector<I4> rows;
    for (I4 i = 0; i < kN; ++i)
      if (isym[i] == b + 1) rows.push_back(i);
    // Keeps the ascending row order of the label. Interleaved, b = 1 collects rows 1, 5, 9, ...,
    // so its element (0, 1) is matrix element (1, 5).
    blocks[b].resize(static_cast<std::size_t>(kM) * kM);
    for (I4 j = 0; j < kM; ++j)
      for (I4 i = 0; i < kM; ++i)
        blocks[b][i + static_cast<std::size_t>(j) * kM] = matrix()[rows[i] + static_cast<std::size_t>(rows[j]) * kN];
  }
  double q = 0;
  I4 info = 0;
  std::vector<double> w(kM), blk;
  // A workspace length of -1 only asks for the optimal size, returned in q; the block is not
  // diagonalised here.
  tarvex::SSYEV("V", "U", kM, blocks[0].data(), kM, w.data(), &q, -1, info);
  const I4 lwork = static_cast<I4>(q);
  std::vector<double> work(lwork);
  for (auto _ : state) {
    for (I4 b = 0; b < kBlocks; ++b) {
      state.PauseTiming();
      // With "V" the eigenvectors overwrite the input, so blk is refilled untimed. One iteration
      // covers all four blocks, to compare with one DIABLK call.
      blk = blocks[b];
      state.ResumeTiming();
      tarvex::SSYEV("V", "U", kM, blk.data(), kM, w.data(), work.data(), lwork, info);
      benchmark::ClobberMemory();
    }
  }
}
void BM_DsyevInterleavedBlocks(benchmark::State& state) { run_dsyev(state, true); }
void BM_DsyevContiguousBlocks(benchmark::State& state) { run_dsyev(state, false); }
BENCHMARK(BM_DsyevInterleavedBlocks)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_DsyevContiguousBlocks)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
