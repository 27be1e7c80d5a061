// The newer <aa|bc> class on benzene in cc-pVDZ: the class driver alone over whole matrices (J
// of one density, every ket pair taken), beside libint2 computing the same quartets (bra shell
// pair on one atom, ket shell pair on two other atoms, each unordered pair once) and contracting
// them into J both ways. Single thread.
//
// The job is prepared once in $TMPDIR by the job maker (looked up beside this program as
// ../tools/tarvex_mkjob), with a unit 87 that takes every ket pair.
#include <benchmark/benchmark.h>

#include <array>
#include <fstream>
#include <string>
#include <vector>

#include "files/strip_store.h"
#include "frame/memory.h"
#include "integrals/driver/drivers.h"
#include "integrals/driver/entry.h"
#include "integrals/driver/mkfock.h"
#include "integrals/multicentre/aabcn.h"
#include "integrals/support/libint_oracle.h"
#include "integrals/support/whole_matrix.h"
#include "state/blocks.h"
#include "bench_job.h"

using namespace tarvex;

namespace {

const char* kBenzene =
    "12\nbenzene\n"
    "C 0.0000 1.3970 0.0\nC 1.2098 0.6985 0.0\nC 1.2098 -0.6985 0.0\n"
    "C 0.0000 -1.3970 0.0\nC -1.2098 -0.6985 0.0\nC -1.2098 0.6985 0.0\n"
    "H 0.0000 2.4810 0.0\nH 2.1486 1.2405 0.0\nH 2.1486 -1.2405 0.0\n"
    "H 0.0000 -2.4810 0.0\nH -2.1486 -1.2405 0.0\nH -2.1486 1.2405 0.0\n";

void put(std::string& bytes, const void* data, std::uint32_t n) {
  bytes.append(reinterpret_cast<const char*>(&n), 4);
  bytes.append(static_cast<const char*>(data), n);
  bytes.append(reinterpret_cast<const char*>(&n), 4);
}

// Unit 87 with one large value for every pair of shell blocks.
void write_unit87() {
  std::string bytes;
  const int natom = MOLDIMS.natom;
  for (int ia = 1; ia <= natom; ++ia) {
    std::vector<std::int32_t> head(800, 0);
    std::int32_t n = 0;
    for (int a = 1; a <= natom; ++a) {
      head[a - 1] = n + 1;
      n += CSHELLS.nsbl1(ia) * CSHELLS.nsbl1(a);
    }
    head[200] = n;
    put(bytes, head.data(), 800 * 4);
    std::vector<double> v(static_cast<std::size_t>(n), 1.0);
    put(bytes, v.data(), static_cast<std::uint32_t>(8 * n));
  }
  std::ofstream("fort.87", std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool load_job() {
  if (!bench::load_bench_job("aabcn", kBenzene, "cc-pvdz.bas", "cc-pvdz")) return false;
  write_unit87();
  return true;
}

void BM_aabcn(benchmark::State& state) {
  if (!load_job()) {
    state.SkipWithError("the job could not be prepared (is tarvex_mkjob built?)");
    return;
  }
  const int n = JOBDIMS.nfb;
  const auto d = bench::density(n);
  WRSTRIP(n, n, 5, 0, d.data());
  INTMODE.w94_1(4) = 1;
  testing::jk_requests(1);
  RUNCTL.levj = 4;
  RUNCTL.levk = 1;
  for (auto _ : state) {
    state.PauseTiming();
    GhgpCall c;
    ghgp_begin(0, c);
    testing::whole_matrix_inputs(c, 1, false);
    state.ResumeTiming();
    AABCN(AABCFOKW, bw_real(ATEICTL.iapcut));
    state.PauseTiming();
    release_setup_arrays();
    ghgp_end(c);
    state.ResumeTiming();
  }
  state.SetLabel("benzene cc-pVDZ nbf " + std::to_string(n));
}

void BM_libint(benchmark::State& state) {
  if (!load_job()) {
    state.SkipWithError("the job could not be prepared (is tarvex_mkjob built?)");
    return;
  }
  const oracle::OracleBasis basis = testing::job_basis().basis;
  const std::size_t n = basis.nbf, ns = basis.shells.size();
  const auto d = bench::density(static_cast<int>(n));
  std::vector<double> J(n * n);
  oracle::EriEngine eri(basis.max_nprim(), basis.max_l());
  for (auto _ : state) {
    std::fill(J.begin(), J.end(), 0.0);
    for (std::size_t s1 = 0; s1 < ns; ++s1)
      for (std::size_t s2 = 0; s2 <= s1; ++s2) {
        if (basis.atom[s1] != basis.atom[s2]) continue;
        for (std::size_t s3 = 0; s3 < ns; ++s3)
          for (std::size_t s4 = 0; s4 < s3; ++s4) {
            if (basis.atom[s3] == basis.atom[s4]) continue;
            const auto &A = basis.shells[s1], &B = basis.shells[s2], &C = basis.shells[s3], &D = basis.shells[s4];
            const double* v = eri.compute(A, B, C, D);
            if (v == nullptr) continue;
            const double w = (s1 == s2 ? 1.0 : 2.0) * 2.0;
            const std::size_t na = A.size(), nb = B.size(), nc = C.size(), nd = D.size();
            const std::size_t f1 = basis.first[s1], f2 = basis.first[s2], f3 = basis.first[s3], f4 = basis.first[s4];
            for (std::size_t a = 0, e = 0; a < na; ++a)
              for (std::size_t b = 0; b < nb; ++b)
                for (std::size_t cc = 0; cc < nc; ++cc)
                  for (std::size_t dd = 0; dd < nd; ++dd, ++e) {
                    const double x = w * v[e];
                    J[(f1 + a) + n * (f2 + b)] += d[(f3 + cc) + n * (f4 + dd)] * x;
                    J[(f3 + cc) + n * (f4 + dd)] += d[(f1 + a) + n * (f2 + b)] * x;
                  }
          }
      }
    benchmark::DoNotOptimize(J.data());
  }
  state.SetLabel("benzene cc-pVDZ nbf " + std::to_string(n));
}

BENCHMARK(BM_aabcn)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_libint)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
