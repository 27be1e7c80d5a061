// The integral classes that are built, over whole matrices, as the full-matrix driver runs them
// with one strip: the package's set-up for the request list in place (J and K under labels 31
// and 32), <aa|aa>, <aa|bb>, the four-centre driver (<ab|ab> alone for strip mode's gate,
// <ab|cd> otherwise), and the finish: atom blocks added, M + M', the main program's order,
// written under each request's label. sec, when given, receives the CPU seconds of the three.
#pragma once
#include <algorithm>
#include <cstddef>

#include "files/strip_store.h"
#include "frame/memory.h"
#include "frame/timing.h"
#include "integrals/driver/class_aaaa.h"
#include "integrals/driver/class_aabb.h"
#include "integrals/driver/drivers.h"
#include "integrals/driver/entry.h"
#include "integrals/driver/mkfock.h"
#include "integrals/driver/tables.h"
#include "integrals/multicentre/abab.h"
#include "state/blocks.h"

namespace tarvex::testing {

// Requests J (label 31) and K (label 32) of the density under label 5 at levels that run every
// class: levj 5, levk 2, every atom pair marked.
inline void every_class_requests() {
  JKLIST.njk = 2;
  for (int k = 1; k <= 2; ++k) {
    JKLIST.jkty(k) = 0;
    JKLIST.jkwhat(k) = k;
    JKLIST.jkrec(k) = 30 + k;
    JKLIST.jkpair(k) = JKLIST.jkpair2(k) = 0;
  }
  RUNCTL.levj = 5;
  RUNCTL.levk = 2;
  for (int a = 1; a <= MXATOM; ++a)
    for (int b = 1; b <= MXATOM; ++b) PAIRMARK(a, b) = 1;
}

inline void whole_matrix_classes(bool strip, double* sec = nullptr) {
  const int n = JOBDIMS.nfb, natom = MOLDIMS.natom, njk = JKLIST.njk;
  const std::int32_t mode = INTMODE.w94_1(4);
  INTMODE.w94_1(4) = 1;
  GhgpCall c;
  ghgp_begin(0, c);
  INTMODE.w94_1(4) = mode;
  const std::size_t nn = static_cast<std::size_t>(n) * n, nb = ATOMORBS.nbfat;
  double* den = bw_real(c.iden);
  double* f = bw_real(c.iaojk);
  double* dena = bw_real(c.idena);
  double* fa = bw_real(c.iatjk);
  RDSTRIP(n, n, 5, 0, den);
  SWAPMAT(den);
  std::fill(f, f + njk * nn, 0.0);
  std::fill(fa, fa + njk * nb * nb * natom, 0.0);
  auto blk = [&](int a, int i, int j) { return (i - 1) + nb * ((j - 1) + nb * (a - 1)); };
  auto el = [&](int a, int i, int j) {
    return (ATFUNCS.ibfa(a) + i - 1) + n * static_cast<std::size_t>(ATFUNCS.ibfa(a) + j - 1);
  };
  for (int a = 1; a <= natom; ++a)
    for (int j = 1; j <= ATFUNCS.nbfa(a); ++j)
      for (int i = 1; i <= ATFUNCS.nbfa(a); ++i) dena[blk(a, i, j)] = den[el(a, i, j)];
  STRIPPOS.iatlo = 1;
  STRIPPOS.iathi = natom;
  STRIPPOS.icoloff = 0;
  double* trunk = bw_real(GHGPARR.itrunk);
  auto timed = [&](int k, auto&& run) {
    const double t0 = cpu_seconds();
    run();
    if (sec) sec[k] = cpu_seconds() - t0;
  };
  for (int g = 1; g <= n; ++g) STRIPPOS.instrip(g) = 0;
  timed(0, [&] { AAAA(AAAAFOK, trunk); });
  for (int g = 1; g <= n; ++g) STRIPPOS.instrip(g) = 1;
  timed(1, [&] { AABB(MKAABB, GTAABB, AABBFOK, trunk); });
  timed(2, [&] {
    if (strip) ABAB(GTABAB, MKABAB, ABABFOK, trunk);
    else ABCD(GTABAB, MKABAB, ABABFOK, trunk);
  });
  release_setup_arrays();
  for (int k = 0; k < njk; ++k) {
    double* m = f + nn * k;
    for (int a = 1; a <= natom; ++a)
      for (int j = 1; j <= ATFUNCS.nbfa(a); ++j)
        for (int i = 1; i <= ATFUNCS.nbfa(a); ++i) m[el(a, i, j)] += fa[blk(a, i, j) + nb * nb * natom * k];
    for (int i = 0; i < n; ++i)
      for (int j = 0; j <= i; ++j) m[i + n * j] = m[j + n * i] = m[i + n * j] + m[j + n * i];
    SWAPBAK(m);
    WRSTRIP(n, n, JKLIST.jkrec(k + 1), 0, m);
  }
  ghgp_end(c);
}

}  // namespace tarvex::testing
