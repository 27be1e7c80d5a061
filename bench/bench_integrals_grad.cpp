// The <aa|bb> class's J and K gradient (derivative integrals and their contraction into the
// per-atom accumulators, full-matrix mode) of benzene in 6-31G**, beside libint2's first-derivative
// integrals over the same unique quartets contracted with the same density. Single thread.
//
// The job is prepared once in $TMPDIR by the job maker (looked up beside this program as
// ../tools/tarvex_mkjob).
#include <benchmark/benchmark.h>
#include <unistd.h>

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
#include "integrals/driver/class_aabb.h"
#include "integrals/driver/drivers.h"
#include "integrals/driver/entry.h"
#include "integrals/driver/onecentre_pairs.h"
#include "integrals/driver/tables.h"
#include "integrals/gradients/gradacc.h"
#include "integrals/support/libint_oracle.h"
#include "numlib/boys_table.h"
#include "recio/recio.h"
#include "state/atoms.h"
#include "state/blocks.h"

namespace fs = std::filesystem;
using namespace tarvex;

namespace {

const char* kBenzene =
    "12\nbenzene\nC 0.000000 1.396792 0.0\nC 1.209657 0.698396 0.0\nC 1.209657 -0.698396 0.0\n"
    "C 0.000000 -1.396792 0.0\nC -1.209657 -0.698396 0.0\nC -1.209657 0.698396 0.0\n"
    "H 0.000000 2.484212 0.0\nH 2.151390 1.242106 0.0\nH 2.151390 -1.242106 0.0\n"
    "H 0.000000 -2.484212 0.0\nH -2.151390 -1.242106 0.0\nH -2.151390 1.242106 0.0\n";

bool load_job() {
  static std::string dir;
  if (dir.empty()) {
    const fs::path src = fs::path(__FILE__).parent_path().parent_path();
    const fs::path exe = fs::read_symlink("/proc/self/exe");
    const fs::path mkjob = exe.parent_path().parent_path() / "tools" / "tarvex_mkjob";
    const fs::path base = fs::temp_directory_path() / ("tarvex-bench-grad." + std::to_string(::getpid()));
    fs::create_directories(base);
    std::ofstream(base / "mol.xyz") << kBenzene;
    const std::string cmd = mkjob.string() + " --xyz " + (base / "mol.xyz").string() + " --basis-file " +
                            (src / "tests/data/basis/6-31g.bas").string() + " --basis '6-31G**' --dir " +
                            (base / "job").string() + " --cut 28=1e-15 >" + (base / "mkjob.log").string() + " 2>&1";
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

void BM_PackageAabbGradient(benchmark::State& state) {
  if (!load_job()) {
    state.SkipWithError("the job could not be prepared (is tarvex_mkjob built?)");
    return;
  }
  const int n = JOBDIMS.nfb, natom = MOLDIMS.natom;
  const auto d = density(n);
  WRSTRIP(n, n, 5, 0, d.data());
  JKLIST.njk = 2;
  for (int k = 1; k <= 2; ++k) {
    JKLIST.jkty(k) = 0;
    JKLIST.jkwhat(k) = k;
    JKLIST.jkrec(k) = 30 + k;
  }
  RUNCTL.levj = RUNCTL.levk = 2;
  MOLDIMS.igrad = 1;
  GhgpCall c;
  ghgp_begin(1, c);  // the requests' matrices are the outputs' starting values (set below)
  // Density and both requests' matrices: D, in the package's order, strip and atom blocks.
  const std::size_t nn = static_cast<std::size_t>(n) * n, nb = ATOMORBS.nbfat;
  double* den = bw_real(c.iden);
  RDSTRIP(n, n, 5, 0, den);
  SWAPMAT(den);
  for (int k = 0; k < 2; ++k) std::copy(den, den + nn, bw_real(c.iaojk) + nn * k);
  for (int k = 0; k <= 2; ++k) {
    double* blocks = k == 0 ? bw_real(c.idena) : bw_real(c.iatjk) + nb * nb * natom * (k - 1);
    for (int a = 1; a <= natom; ++a)
      for (int j = 1; j <= ATFUNCS.nbfa(a); ++j)
        for (int i = 1; i <= ATFUNCS.nbfa(a); ++i)
          blocks[(i - 1) + nb * ((j - 1) + nb * (a - 1))] =
              den[(ATFUNCS.ibfa(a) + i - 1) + n * static_cast<std::size_t>(ATFUNCS.ibfa(a) + j - 1)];
  }
  STRIPPOS.iatlo = 1;
  STRIPPOS.iathi = natom;
  STRIPPOS.icoloff = 0;
  for (int g = 1; g <= n; ++g) STRIPPOS.instrip(g) = 1;
  for (int a = 1; a <= natom; ++a)
    for (int b = 1; b <= natom; ++b) PAIRMARK(a, b) = 1;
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
  oracle::OracleBasis basis;
  const int natom = MOLDIMS.natom;
  for (int a = 1; a <= natom; ++a) {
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
  const std::size_t n = basis.nbf, ns = basis.shells.size();
  const auto d = density(static_cast<int>(n));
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
