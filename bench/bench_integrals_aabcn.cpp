// The newer <aa|bc> class on benzene in cc-pVDZ: the class driver alone over whole matrices (J
// of one density, every ket pair taken), beside libint2 computing the same quartets (bra shell
// pair on one atom, ket shell pair on two other atoms, each unordered pair once) and contracting
// them into J both ways. Single thread.
//
// The job is prepared once in $TMPDIR by the job maker (looked up beside this program as
// ../tools/tarvex_mkjob), with a unit 87 that takes every ket pair.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <array>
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
#include "integrals/driver/drivers.h"
#include "integrals/driver/entry.h"
#include "integrals/driver/mkfock.h"
#include "integrals/multicentre/aabcn.h"
#include "integrals/support/libint_oracle.h"
#include "numlib/boys_table.h"
#include "recio/recio.h"
#include "state/blocks.h"

namespace fs = std::filesystem;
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
  static std::string dir;
  const fs::path src = fs::path(__FILE__).parent_path().parent_path();
  if (dir.empty()) {
    const fs::path exe = fs::read_symlink("/proc/self/exe");
    const fs::path mkjob = exe.parent_path().parent_path() / "tools" / "tarvex_mkjob";
    const fs::path base = fs::temp_directory_path() / ("tarvex-bench-aabcn." + std::to_string(::getpid()));
    fs::create_directories(base);
    std::ofstream(base / "benzene.xyz") << kBenzene;
    const std::string cmd = mkjob.string() + " --xyz " + (base / "benzene.xyz").string() + " --basis-file " +
                            (src / "tests/data/basis/cc-pvdz.bas").string() + " --basis cc-pvdz --dir " +
                            (base / "job").string() + " --cut 28=1e-15 >" + (base / "mkjob.log").string() + " 2>&1";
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
  write_unit87();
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

// The package's set-up for a J request in whole-matrix mode, the density and its atom blocks.
void begin(GhgpCall& c) {
  const int n = JOBDIMS.nfb, natom = MOLDIMS.natom;
  ghgp_begin(0, c);
  const std::size_t nn = static_cast<std::size_t>(n) * n, nb = ATOMORBS.nbfat;
  double* den = bw_real(c.iden);
  RDSTRIP(n, n, 5, 0, den);
  SWAPMAT(den);
  std::fill(bw_real(c.iaojk), bw_real(c.iaojk) + nn, 0.0);
  std::fill(bw_real(c.iatjk), bw_real(c.iatjk) + nb * nb * natom, 0.0);
  double* dena = bw_real(c.idena);
  for (int a = 1; a <= natom; ++a)
    for (int j = 1; j <= ATFUNCS.nbfa(a); ++j)
      for (int i = 1; i <= ATFUNCS.nbfa(a); ++i)
        dena[(i - 1) + nb * ((j - 1) + nb * (a - 1))] =
            den[(ATFUNCS.ibfa(a) + i - 1) + n * static_cast<std::size_t>(ATFUNCS.ibfa(a) + j - 1)];
  STRIPPOS.iatlo = 1;
  STRIPPOS.iathi = natom;
  STRIPPOS.icoloff = 0;
  for (int g = 1; g <= n; ++g) STRIPPOS.instrip(g) = 1;
}

void BM_aabcn(benchmark::State& state) {
  if (!load_job()) {
    state.SkipWithError("the job could not be prepared (is tarvex_mkjob built?)");
    return;
  }
  const int n = JOBDIMS.nfb;
  const auto d = density(n);
  WRSTRIP(n, n, 5, 0, d.data());
  INTMODE.w94_1(4) = 1;
  JKLIST.njk = 1;
  JKLIST.jkty(1) = 0;
  JKLIST.jkwhat(1) = 1;
  JKLIST.jkrec(1) = 31;
  RUNCTL.levj = 4;
  RUNCTL.levk = 1;
  for (auto _ : state) {
    state.PauseTiming();
    GhgpCall c;
    begin(c);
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
  oracle::OracleBasis basis;
  for (int a = 1; a <= MOLDIMS.natom; ++a) {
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
