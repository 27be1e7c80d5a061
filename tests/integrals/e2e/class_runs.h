// Runs of the integral package's multi-atom classes for the end-to-end tests and benchmarks,
// free of the test framework: the requests that run every class (J under label 31, K under 32,
// levj 5, levk 2, every atom pair marked), no screening, a fixed density D as the package's
// density and, in a gradient run, as each request's own matrix; through the package entry, or the
// classes over whole matrices with a chosen <aa|bc> driver and the CPU seconds of each class.
#pragma once
#include <algorithm>
#include <array>
#include <cstddef>
#include <random>
#include <vector>

#include "files/strip_store.h"
#include "frame/memory.h"
#include "frame/timing.h"
#include "integrals/driver/class_aabb.h"
#include "integrals/driver/drivers.h"
#include "integrals/driver/entry.h"
#include "integrals/driver/mkfock.h"
#include "integrals/gradients/gradacc.h"
#include "integrals/multicentre/aabc.h"
#include "integrals/multicentre/aabcn.h"
#include "integrals/multicentre/abab.h"
#include "integrals/multicentre/class_driver.h"
#include "integrals/multicentre/procabcn.h"
#include "integrals/support/libint_oracle.h"
#include "state/blocks.h"

namespace tarvex::testing {

// The classes by the atoms of the four shells.
enum GradClass { kAabb, kAabc, kAbab, kClasses };

// A positive semidefinite D (R R' / n, R uniform in [-1, 1]), like a density: its Coulomb energy
// does not cancel.
inline std::vector<double> psd_density(int n, unsigned seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  const std::size_t m = static_cast<std::size_t>(n);
  std::vector<double> r(m * m), d(m * m, 0.0);
  for (double& x : r) x = u(rng);
  for (std::size_t j = 0; j < m; ++j)
    for (std::size_t k = 0; k < m; ++k)
      for (std::size_t i = 0; i < m; ++i) d[i + m * j] += r[i + m * k] * r[j + m * k] / n;
  return d;
}

// No screening: every primitive pair, every atom pair (no symmetry skipping), and every ket pair
// of the three-centre classes at their full level whatever its unit-87 bound.
inline void every_pair_computed() {
  CUTOFFS.cut(25) = 0.0;
  CUTOFFS.cut(21) = CUTOFFS.cut(24) = 0.0;
  JOBOPTS.iopt(60) = 1;
}

// J (label 31) and K (label 32) of D at the class levels that run every class, in full-matrix
// or strip mode; each request's label holds D as well, which a gradient run reads as the
// request's own matrix.
inline void every_class_call(const std::vector<double>& d, bool full, bool gradient) {
  const int n = JOBDIMS.nfb;
  every_class_requests();
  WRSTRIP(n, n, 5, 0, d.data());
  if (gradient)
    for (int k = 1; k <= 2; ++k) WRSTRIP(n, n, JKLIST.jkrec(k), 0, d.data());
  INTMODE.w94_1(4) = full ? 1 : 0;
  MOLDIMS.igrad = gradient ? 1 : 0;
  ZGHGPINT(gradient ? 1 : 0);
  MOLDIMS.igrad = 0;
}

// Which <aa|bc> driver a whole-matrix run takes: none, the older or the newer generation (with
// its exchange-type builders on).
enum class Aabc { none, older, newer };

// The multi-atom classes over whole matrices with one strip, as the full-matrix driver runs them:
// <aa|bb>, the chosen <aa|bc> driver, then <ab|cd> (full) or <ab|ab> (strip mode's gate), those
// of them that classes selects (bits 1 << GradClass), each
// with its derivative twin in a gradient run (the requests' matrices D as the outputs' starting
// values), else J and K finished (atom blocks added, M + M', the main program's order) into j
// and k. The one-centre class is left out: its integrals do not move with the atom.
constexpr unsigned kAllClasses = (1u << kAabb) | (1u << kAabc) | (1u << kAbab);
inline void multi_atom_classes(const std::vector<double>& d, bool full, bool gradient, Aabc aabc, std::vector<double>* j = nullptr,
                               std::vector<double>* k = nullptr, double* sec = nullptr, unsigned classes = kAllClasses) {
  const int n = JOBDIMS.nfb, natom = MOLDIMS.natom;
  every_class_requests();
  WRSTRIP(n, n, 5, 0, d.data());
  INTMODE.w94_1(4) = 1;
  MOLDIMS.igrad = gradient ? 1 : 0;
  GhgpCall c;
  ghgp_begin(gradient ? 1 : 0, c);
  INTMODE.w94_1(4) = full ? 1 : 0;
  const std::size_t nn = static_cast<std::size_t>(n) * n, nb = ATOMORBS.nbfat;
  double* den = bw_real(c.iden);
  double* f = bw_real(c.iaojk);
  double* dena = bw_real(c.idena);
  double* fa = bw_real(c.iatjk);
  std::copy(d.begin(), d.end(), den);
  SWAPMAT(den);
  auto blk = [&](int a, int r, int s) { return (r - 1) + nb * ((s - 1) + nb * (a - 1)); };
  auto el = [&](int a, int r, int s) {
    return (ATFUNCS.ibfa(a) + r - 1) + n * static_cast<std::size_t>(ATFUNCS.ibfa(a) + s - 1);
  };
  for (int q = 0; q < 2; ++q) {
    for (std::size_t e = 0; e < nn; ++e) f[e + nn * q] = gradient ? den[e] : 0.0;
    for (int a = 1; a <= natom; ++a)
      for (int s = 1; s <= ATFUNCS.nbfa(a); ++s)
        for (int r = 1; r <= ATFUNCS.nbfa(a); ++r) {
          dena[blk(a, r, s)] = den[el(a, r, s)];
          fa[blk(a, r, s) + nb * nb * natom * q] = gradient ? den[el(a, r, s)] : 0.0;
        }
  }
  STRIPPOS.iatlo = 1;
  STRIPPOS.iathi = natom;
  STRIPPOS.icoloff = 0;
  for (int g = 1; g <= n; ++g) STRIPPOS.instrip(g) = 1;
  double* trunk = bw_real(GHGPARR.itrunk);
  auto timed = [&](int cls, auto&& run) {
    if ((classes & (1u << cls)) == 0) return;
    const double t0 = cpu_seconds();
    run();
    if (sec) sec[cls] = cpu_seconds() - t0;
  };
  timed(kAabb, [&] {
    if (gradient) AABB(MKDAABB, GTDAABB, AABBFOK, trunk);
    else AABB(MKAABB, GTAABB, AABBFOK, trunk);
  });
  timed(kAabc, [&] {
    if (aabc == Aabc::older) AABC(AABCFOK, bw_real(ATEICTL.iapcut));
    if (aabc != Aabc::newer) return;
    AABCNEXCH.nkexch = 1;  // the exchange-type builders on, as the strip gate sets them for K
    AABCN(AABCFOKW, bw_real(ATEICTL.iapcut));
    AABCNEXCH.nkexch = 0;
  });
  timed(kAbab, [&] {
    const AbabPlanFn plan = gradient ? GTDABAB : GTABAB;
    const AbabMakeFn make = gradient ? MKDABAB : MKABAB;
    if (full) ABCD(plan, make, ABABFOK, trunk);
    else ABAB(plan, make, ABABFOK, trunk);
  });
  release_setup_arrays();
  MOLDIMS.igrad = 0;
  if (!gradient)
    for (int q = 0; q < 2; ++q) {
      double* m = f + nn * q;
      for (int a = 1; a <= natom; ++a)
        for (int s = 1; s <= ATFUNCS.nbfa(a); ++s)
          for (int r = 1; r <= ATFUNCS.nbfa(a); ++r) m[el(a, r, s)] += fa[blk(a, r, s) + nb * nb * natom * q];
      for (int r = 0; r < n; ++r)
        for (int s = 0; s <= r; ++s) m[r + n * s] = m[s + n * r] = m[r + n * s] + m[s + n * r];
      SWAPBAK(m);
      if (std::vector<double>* out = q == 0 ? j : k) out->assign(m, m + nn);
    }
  ghgp_end(c);
}

// The job's basis as raw libint2 shells (coefficients as the data file holds them).
inline oracle::OracleBasis raw_job_basis() {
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
  return basis;
}

}  // namespace tarvex::testing
