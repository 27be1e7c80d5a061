// The <aa|bb> class's J and K gradient (derivative integrals and their contraction into the
// per-atom accumulators, full-matrix mode) of benzene in 6-31G**, beside libint2's first-derivative
// integrals over the same unique quartets contracted with the same density. Single thread.
//
// The job is prepared once in $TMPDIR by the job maker (looked up beside this program as
// ../tools/tarvex_mkjob).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "files/strip_store.h"
#include "frame/memory.h"
#include "integrals/driver/class_aabb.h"
#include "integrals/driver/drivers.h"
#include "integrals/driver/entry.h"
#include "integrals/driver/onecentre_pairs.h"
#include "integrals/driver/tables.h"
#include "integrals/gradients/gradacc.h"
#include "integrals/support/libint_oracle.h"
#include "integrals/support/whole_matrix.h"
#include "state/atoms.h"
#include "state/blocks.h"
#include "bench_job.h"

using namespace tarvex;

namespace {

const char* kBenzene =
    "12\nbenzene\nC 0.000000 1.396792 0.0\nC 1.209657 0.698396 0.0\nC 1.209657 -0.698396 0.0\n"
    "C 0.000000 -1.396792 0.0\nC -1.209657 -0.698396 0.0\nC -1.209657 0.698396 0.0\n"
    "H 0.000000 2.484212 0.0\nH 2.151390 1.242106 0.0\nH 2.151390 -1.242106 0.0\n"
    "H 0.000000 -2.484212 0.0\nH -2.151390 -1.242106 0.0\nH -2.151390 1.242106 0.0\n";

bool load_job() {
  if (!bench::load_bench_job("grad", kBenzene, "6-31g.bas", "6-31G**")) return false;
  INTMODE.w94_1(4) = 1;
  return true;
}

void BM_PackageAabbGradient(benchmark::State& state) {
  if (!load_job()) {
    state.SkipWithError("the job could not be prepared (is tarvex_mkjob built?)");
    return;
  }
  const int n = JOBDIMS.nfb;
  const auto d = bench::density(n);
  WRSTRIP(n, n, 5, 0, d.data());
  testing::jk_requests(2);
  RUNCTL.levj = RUNCTL.levk = 2;
  MOLDIMS.igrad = 1;
  GhgpCall c;
  ghgp_begin(1, c);
  // Density and both requests' matrices: D, in the package's order, strip and atom blocks.
  testing::whole_matrix_inputs(c, 2, true);
  testing::mark_atom_pairs(true);
  for (auto _ : state) {
    AABB(MKDAABB, GTDAABB, AABBFOK, bw_real(GHGPARR.itrunk));
    benchmark::DoNotOptimize(GRADAABB.gradj(1, 1));
  }
  release_setup_arrays();
  ghgp_end(c);
  MOLDIMS.igrad = 0;
  state.SetLabel("benzene 6-31G** nbf " + std::to_string(n));
}

void BM_LibintAabbGradient(benchmark::State& state) {
  if (!load_job()) {
    state.SkipWithError("the job could not be prepared (is tarvex_mkjob built?)");
    return;
  }
  const oracle::OracleBasis basis = testing::job_basis().basis;
  const int natom = MOLDIMS.natom;
  const std::size_t n = basis.nbf, ns = basis.shells.size();
  const auto d = bench::density(static_cast<int>(n));
  // Unique quartets: a shell pair on one atom against a shell pair on a later atom.
  std::vector<std::pair<std::size_t, std::size_t>> pairs;
  for (std::size_t s1 = 0; s1 < ns; ++s1)
    for (std::size_t s2 = 0; s2 <= s1; ++s2)
      if (basis.atom[s1] == basis.atom[s2]) pairs.emplace_back(s1, s2);
  std::vector<double> gj(3 * natom), gk(3 * natom);
  oracle::EriEngine eri(basis.max_nprim(), basis.max_l(), 1);
  for (auto _ : state) {
    for (const auto& [a, b] : pairs)
      for (const auto& [c, e] : pairs) {
        if (basis.atom[c] <= basis.atom[a]) continue;
        const auto v = eri.compute_deriv1(basis.shells[a], basis.shells[b], basis.shells[c], basis.shells[e]);
        if (v[0] == nullptr) continue;
        const double w = (a == b ? 1.0 : 2.0) * (c == e ? 1.0 : 2.0) * 2.0;
        const std::size_t na = basis.shells[a].size(), nb = basis.shells[b].size();
        const std::size_t nc = basis.shells[c].size(), nd = basis.shells[e].size();
        const std::size_t fa = basis.first[a], fb = basis.first[b], fc = basis.first[c], fd = basis.first[e];
        const int at[4] = {basis.atom[a], basis.atom[b], basis.atom[c], basis.atom[e]};
        for (std::size_t q = 0; q < 12; ++q) {
          double ej = 0, ek = 0;
          for (std::size_t i = 0, x = 0; i < na; ++i)
            for (std::size_t i2 = 0; i2 < nb; ++i2)
              for (std::size_t i3 = 0; i3 < nc; ++i3)
                for (std::size_t i4 = 0; i4 < nd; ++i4, ++x) {
                  const double y = v[q][x];
                  const std::size_t mu = fa + i, nu = fb + i2, la = fc + i3, si = fd + i4;
                  ej += d[mu + n * nu] * d[la + n * si] * y;
                  ek += (d[mu + n * la] * d[nu + n * si] + d[mu + n * si] * d[nu + n * la]) * y;
                }
          gj[(at[q / 3] - 1) + natom * (q % 3)] += w * ej;
          gk[(at[q / 3] - 1) + natom * (q % 3)] += 0.5 * w * ek;
        }
      }
    benchmark::DoNotOptimize(gj.data());
    benchmark::DoNotOptimize(gk.data());
  }
  state.SetLabel("benzene 6-31G** nbf " + std::to_string(n));
}

BENCHMARK(BM_PackageAabbGradient)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibintAabbGradient)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
