// Jobs for the newer <aa|bc> class: a job-maker job, a unit 87 in the record layout the class
// reads (one record pair per atom: the start of each atom's block and the count, then the
// values), the package entry in strip mode at levj 4, and libint2's J over the same quartets.
#pragma once
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "files/strip_store.h"
#include "integrals/driver/drivers.h"
#include "integrals/driver/entry.h"
#include "integrals/driver/mkfock.h"
#include "integrals/multicentre/aabcn.h"
#include "integrals/multicentre/procabcn.h"
#include "integrals/driver/onecentre_job.h"
#include "integrals/support/class_job.h"
#include "state/blocks.h"

namespace tarvex::testing {

// Unit 87 of the loaded job with the value v for every pair of shell blocks. Faults: a file cut
// in the middle of its records, or a start position that points past the values.
enum class Unit87 { good, truncated, bad_start };
inline void write_unit87(double v, Unit87 fault = Unit87::good, const std::string& file = "fort.87") {
  const int natom = MOLDIMS.natom;
  std::string bytes;
  auto put = [&](const void* data, std::uint32_t n) {
    bytes.append(reinterpret_cast<const char*>(&n), 4);
    bytes.append(static_cast<const char*>(data), n);
    bytes.append(reinterpret_cast<const char*>(&n), 4);
  };
  for (int ia = 1; ia <= natom; ++ia) {
    std::vector<std::int32_t> head(800, 0);
    std::int32_t n = 0;
    for (int a = 1; a <= natom; ++a) {
      head[a - 1] = n + 1;
      n += CSHELLS.nsbl1(ia) * CSHELLS.nsbl1(a);
    }
    head[200] = n;
    if (fault == Unit87::bad_start && ia == natom) head[natom - 1] = n;
    put(head.data(), 800 * 4);
    std::vector<double> vals(static_cast<std::size_t>(n), v);
    put(vals.data(), static_cast<std::uint32_t>(8 * n));
  }
  if (fault == Unit87::truncated) bytes.resize(bytes.size() / 2);
  std::ofstream(file, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline void jk_request(int k, int what, int rec) {
  JKLIST.jkty(k) = 0;
  JKLIST.jkwhat(k) = what;
  JKLIST.jkrec(k) = rec;
  JKLIST.jkpair(k) = JKLIST.jkpair2(k) = 0;
}

// Copies the job directory `job` into the working directory and restores it, lets `unit87`
// write or damage its unit 87, then asks for J at levj 4 (and K at levk 2 when with_k) of a
// random density, in driver mode `mode` (INTMODE word 4: 0 strips, 1 full matrix).
inline void prepare_job_copy(const std::string& job, const std::function<void()>& unit87, int mode = 0,
                             bool with_k = false, std::uint64_t seed = 3) {
  std::filesystem::copy(job, ".", std::filesystem::copy_options::recursive);
  load(".");
  unit87();
  INTMODE.w94_1(4) = mode;
  const int n = JOBDIMS.nfb;
  std::mt19937_64 rng(seed);
  const Mat d = random_density(n, rng);
  WRSTRIP(n, n, 5, 0, d.data());
  JKLIST.njk = with_k ? 2 : 1;
  jk_request(1, 1, 31);
  if (with_k) jk_request(2, 2, 32);
  RUNCTL.levj = 4;
  RUNCTL.levk = with_k ? 2 : 1;
}

inline Mat read_label(int label) {
  const int n = JOBDIMS.nfb;
  Mat m(static_cast<std::size_t>(n) * n);
  RDSTRIP(n, n, label, 0, m.data());
  return m;
}

// J of d through the package entry in strip mode at levj 4, levk 1 (the classes up to <aa|bc>).
inline Mat entry_j(const Mat& d) {
  const int n = JOBDIMS.nfb;
  INTMODE.w94_1(4) = 0;
  WRSTRIP(n, n, 5, 0, d.data());
  JKLIST.njk = 1;
  jk_request(1, 1, 31);
  RUNCTL.levj = 4;
  RUNCTL.levk = 1;
  ZGHGPINT(0);
  return read_label(31);
}

// The class driver alone over whole matrices (every ket pair through the Coulomb builder), J and
// K of d for the given levels, pair marks on every atom pair when mark is set; the exchange-type
// builder runs while nkexch is positive.
// In gradient mode (MOLDIMS.igrad set by the caller) the requests' matrices are d as well and the
// class adds to the gradient accumulators instead.
inline void class_alone(const Mat& d, int levj, int levk, bool mark, int nkexch, Mat& j, Mat& k) {
  const bool grad = MOLDIMS.igrad != 0;
  const int n = JOBDIMS.nfb, natom = MOLDIMS.natom;
  INTMODE.w94_1(4) = 1;
  WRSTRIP(n, n, 5, 0, d.data());
  JKLIST.njk = 2;
  jk_request(1, 1, 31);
  jk_request(2, 2, 32);
  RUNCTL.levj = levj;
  RUNCTL.levk = levk;
  for (int a = 1; a <= MXATOM; ++a)
    for (int b = 1; b <= MXATOM; ++b) PAIRMARK(a, b) = mark ? 1 : 0;
  AABCNEXCH.nkexch = nkexch;
  if (grad) {
    WRSTRIP(n, n, 31, 0, d.data());
    WRSTRIP(n, n, 32, 0, d.data());
  }
  GhgpCall c;
  ghgp_begin(grad ? 1 : 0, c);
  const std::size_t nn = static_cast<std::size_t>(n) * n, nb = ATOMORBS.nbfat;
  double* den = bw_real(c.iden);
  double* f = bw_real(c.iaojk);
  double* dena = bw_real(c.idena);
  double* fa = bw_real(c.iatjk);
  RDSTRIP(n, n, 5, 0, den);
  SWAPMAT(den);
  for (int q = 0; q < 2; ++q) std::copy(den, den + nn, f + nn * q);
  if (!grad) std::fill(f, f + 2 * nn, 0.0);
  std::fill(fa, fa + 2 * nb * nb * natom, 0.0);
  auto blk = [&](int a, int r, int s) { return (r - 1) + nb * ((s - 1) + nb * (a - 1)); };
  auto el = [&](int a, int r, int s) {
    return (ATFUNCS.ibfa(a) + r - 1) + n * static_cast<std::size_t>(ATFUNCS.ibfa(a) + s - 1);
  };
  for (int a = 1; a <= natom; ++a)
    for (int s = 1; s <= ATFUNCS.nbfa(a); ++s)
      for (int r = 1; r <= ATFUNCS.nbfa(a); ++r) {
        dena[blk(a, r, s)] = den[el(a, r, s)];
        if (grad)
          for (int q = 0; q < 2; ++q) fa[blk(a, r, s) + nb * nb * natom * q] = den[el(a, r, s)];
      }
  STRIPPOS.iatlo = 1;
  STRIPPOS.iathi = natom;
  STRIPPOS.icoloff = 0;
  for (int g = 1; g <= n; ++g) STRIPPOS.instrip(g) = 1;
  AABCN(AABCFOKW, bw_real(ATEICTL.iapcut));
  AABCNEXCH.nkexch = 0;
  release_setup_arrays();
  for (int q = 0; q < 2 && !grad; ++q) {
    double* m = f + nn * q;
    for (int a = 1; a <= natom; ++a)
      for (int s = 1; s <= ATFUNCS.nbfa(a); ++s)
        for (int r = 1; r <= ATFUNCS.nbfa(a); ++r) m[el(a, r, s)] += fa[blk(a, r, s) + nb * nb * natom * q];
    for (int r = 0; r < n; ++r)
      for (int s = 0; s <= r; ++s) m[r + n * s] = m[s + n * r] = m[r + n * s] + m[s + n * r];
    SWAPBAK(m);
    (q == 0 ? j : k).assign(m, m + nn);
  }
  ghgp_end(c);
}

// Quartets with at least one pair on one atom: <aa|aa>, <aa|bb>, and <aa|bc> with its mirror.
inline bool up_to_aabc(int a, int b, int c, int d) { return a == b || c == d; }
inline bool up_to_aabb(int a, int b, int c, int d) { return (a == b && c == d); }

inline double max_abs(const Mat& a) {
  double m = 0.0;
  for (double x : a) m = std::max(m, std::fabs(x));
  return m;
}

}  // namespace tarvex::testing
