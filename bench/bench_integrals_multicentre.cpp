// Formula kernels of the newer <aa|bc> class on full batches: the R-integral coefficient array
// (built once per geometry) against the plain Hermite recursion (per set of [0]^(m) values), its
// contraction with the scaled ket vectors, and the exact [0]^(m) values of a batch.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "frame/memory.h"
#include "integrals/driver/tables.h"
#include "integrals/kernels/components.h"
#include "integrals/kernels/hermite_r.h"
#include "integrals/multicentre/pipectl.h"
#include "integrals/multicentre/pmr.h"
#include "integrals/multicentre/zerom.h"
#include "numlib/boys_table.h"
#include "state/atei.h"
#include "state/blocks.h"

namespace {

using I4 = std::int32_t;
using V = std::vector<double>;

V uniform(std::size_t n, double lo, double hi, unsigned seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(lo, hi);
  V v(n);
  for (auto& x : v) x = u(rng);
  return v;
}

// 128 combinations x 9 ket primitive pairs.
constexpr I4 kRows = 128 * 9;

void BM_Calpmr(benchmark::State& st) {
  const I4 L = static_cast<I4>(st.range(0)), nh1 = tarvex::kern::loffset(L + 1) - 1;
  V pq = uniform(3 * kRows, -2, 2, 1), pmr(static_cast<std::size_t>(kRows) * nh1 * tarvex::pmr_slots(L));
  std::vector<I4> nmr(static_cast<std::size_t>(L) * nh1);
  for (auto _ : st) {
    tarvex::CALPMR(kRows, L, nh1, nmr.data(), pmr.data(), pq.data());
    benchmark::DoNotOptimize(pmr.data());
  }
}
BENCHMARK(BM_Calpmr)->Arg(4)->Arg(8);

void BM_Calcr(benchmark::State& st) {
  const I4 L = static_cast<I4>(st.range(0)), nh1 = tarvex::kern::loffset(L + 1) - 1;
  V pq = uniform(3 * kRows, -2, 2, 1), f = uniform(static_cast<std::size_t>(kRows) * (L + 1), 0.1, 1, 2);
  V r(static_cast<std::size_t>(kRows) * nh1);
  for (auto _ : st) {
    tarvex::CALCR(kRows, L, r.data(), pq.data(), f.data());
    benchmark::DoNotOptimize(r.data());
  }
}
BENCHMARK(BM_Calcr)->Arg(4)->Arg(8);

// d-d bra levels (4, 2, 0) against a d-d ket list: the contraction of a whole batch.
void BM_PmrByUqk(benchmark::State& st) {
  tarvex::setup_integral_tables();
  const I4 tk = 5, L = 8, nh1 = tarvex::kern::loffset(L + 1) - 1;
  const std::vector<I4> levk{4, 2, 0};
  I4 NB = 0;
  for (I4 l : levk) NB += tarvex::ncart(l);
  const I4* terms = &tarvex::TERMQ(1, tarvex::IFTERM(tk, 2));
  const I4 nterm = tarvex::NTERM(tk, 2), H2 = tarvex::NHBLK(tk, 2);
  std::vector<I4> pqidx(static_cast<std::size_t>(NB) * tarvex::kern::loffset(5)), lohi(2 * NB);
  tarvex::PQTAB(nh1, NB, nterm, 0, 3, levk.data(), terms, pqidx.data());
  V pq = uniform(3 * kRows, -2, 2, 1), pmr(static_cast<std::size_t>(kRows) * nh1 * tarvex::pmr_slots(L));
  std::vector<I4> nmr(static_cast<std::size_t>(L) * nh1), iclsl(16, 1);
  tarvex::CALPMR(kRows, L, nh1, nmr.data(), pmr.data(), pq.data());
  V uqd = uniform(static_cast<std::size_t>(kRows) * H2, -1, 1, 3);
  V pmruq(static_cast<std::size_t>(kRows) * (L + 1) * NB);
  tarvex::PIPECTL.istr0ok = 1;
  for (auto _ : st) {
    tarvex::PMRBYUQK(NB, kRows, nh1, L, nterm, iclsl.data(), 3, levk.data(), terms, lohi.data(),
                     nmr.data(), pmr.data(), uqd.data(), pmruq.data(), pqidx.data());
    benchmark::DoNotOptimize(pmruq.data());
  }
}
BENCHMARK(BM_PmrByUqk);

// Exact [0]^(m) values, orders 0..8, of 128 combinations x 9 ket pairs x 6 bra exponent pairs.
void BM_ExactZeroM(benchmark::State& st) {
  tarvex::DFCONST.pi = 3.14159265358979323846;
  tarvex::FNU(tarvex::BOYSTAB.data(), tarvex::kBoysGrid, tarvex::kBoysOrders);
  const I4 nbat = 128, ncon = 9, nepk = 6, lz = 8;
  const std::size_t nn = static_cast<std::size_t>(nbat) * ncon * nepk;
  V r2 = uniform(static_cast<std::size_t>(nbat) * ncon, 0.0, 30.0, 4);
  V sk = uniform(static_cast<std::size_t>(nbat) * ncon, 0.05, 0.5, 5), sig = uniform(nepk, 0.05, 0.5, 6);
  V t(nn), w(nn), g(nn), out(nn * (lz + 1));
  for (auto _ : st) {
    tarvex::DOZEROMC(nbat, ncon, nepk, lz, sig.data(), r2.data(), sk.data(), t.data(), w.data(),
                     g.data(), out.data());
    benchmark::DoNotOptimize(out.data());
  }
  st.SetItemsProcessed(static_cast<std::int64_t>(st.iterations()) * static_cast<std::int64_t>(nn));
}
BENCHMARK(BM_ExactZeroM);

}  // namespace

BENCHMARK_MAIN();
