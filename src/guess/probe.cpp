/*
 * Refits stored occupied orbitals to the basis and symmetry of the current job. PROBE runs
 * MEMINIT, INITIO and SYMSCF before it touches the orbitals, then NEWWVFN rewrites strip 6 and
 * ZGETVIRT follows when virtual orbitals are needed. NEWWVFN works on coefficients in the
 * orthonormal basis, where overlaps are plain dot products, and transforms back to basis functions
 * at the end.
 */
#include "guess/probe.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string_view>

#include "files/datafile.h"
#include "files/handoff.h"
#include "files/strip_store.h"
#include "frame/memory.h"
#include "frame/scratch.h"
#include "frame/timing.h"
#include "guess/getvirt.h"
#include "numlib/blasnames.h"
#include "numlib/population.h"
#include "numlib/vecalg.h"
#include "recio/recio.h"
#include "state/blocks.h"
#include "symmetry/symsetup.h"

namespace tarvex {

namespace {

using I4 = std::int32_t;

struct ProbeScratch {
  FArray<I4, MXBF> t;     // symmetry classes of the orthonormal functions
  FArray<double, MXBF> p; // squared norms after the removal
};
ProbeScratch g_pr;

I4 iout() { return IOUNIT.iout; }
std::size_t col(I4 n, I4 j) { return static_cast<std::size_t>(n) * static_cast<std::size_t>(j - 1); }

void put_ints(std::string_view title, const I4* v, I4 n) {
  recio::write_list(iout(), title);
  if (n > 0) recio::write(iout(), "(16I5)", recio::arr(v, static_cast<std::size_t>(n)));
}

// Column j of a (n rows) made orthogonal to columns i1..i2, when that range is not empty.
void schmidt(I4 n, double* a, I4 j, I4 i1, I4 i2) {
  if (i2 >= i1) SCHMIDT(n, n, a, j, i1, i2);
}

}  // namespace

void PROBE() {
  double t1 = 0, t2 = 0;
  TIME1(t1, t2);
  READIT();
  recio::write_list(iout(), "  ");
  recio::write_list(iout(), " start of program probe");
  MEMINIT();
  INITIO();
  SYMSCF();
  if (ATOMORBS.noelec != 1) {
    // A nonzero iopt(151) leaves the occupied orbitals as they stand; the virtual step below still
    // runs when nocc is less than ntrans.
    if (JOBOPTS.iopt(151) == 0) ZNEWWVFN();
    if (JOBDIMS.nocc < JOBDIMS.ntrans) ZGETVIRT();
  }
  if (JOBOPTS.iprt(5) > 1) MEMINFO(1);
  TIME2(t1, t2, "probe     ");
  TTIME(t1, t2, "probe     ");
  NEXTUP(0);
  SAVEIT();
  recio::write_list(iout(), " end of program probe");
  recio::write_list(iout(), "  ");
  if (JOBOPTS.iprt(2) != 0) recio::write_line(RUNCTL.ilog, "probe (project orbitals) done.");
}

void ZNEWWVFN() {
  double t1 = 0, t2 = 0;
  TIME1(t1, t2);
  const std::int64_t n = JOBDIMS.nfb;
  // nocc may be 0, and then one column is still requested from the pool; NEWWVFN returns without
  // using it.
  const std::int64_t m = std::max<std::int64_t>(JOBDIMS.nocc, 1);
  std::int64_t ia = 0, ib = 0, is = 0;
  FMALLOC("evslwvfn", 2, m * n, ia);
  FMALLOC("evecwvfn", 2, m * n, ib);
  FMALLOC("tempwvfn", 2, n * n, is);
  NEWWVFN(bw_real(ia), bw_real(ib), bw_real(is));
  FFREE(is);
  FFREE(ib);
  FFREE(ia);
  TIME2(t1, t2, "newwvfn   ");
}

void NEWWVFN(double* a, double* b, double* s) {
  if (ATOMORBS.noelec == 1) return;
  const I4 n = JOBDIMS.nfb, nocc = JOBDIMS.nocc;
  const I4 ncore = JOBDIMS.ncore, nopen = JOBDIMS.nopen, ngvb = STATEKW.ngvb;
  const I4 ip = JOBOPTS.iprt(169);
  if (nocc < 1) return;

  // The orbitals in the orthonormal basis: A := X' S C.
  RDSTRIP(n, nocc, 6, 0, a);
  RDSTRIP(n, n, 2, 0, s);
  // s holds three matrices in turn, S here, then X' and finally X, while a and b take turns as
  // input and result.
  SGEMM("n", "n", n, nocc, n, 1.0, s, n, a, n, 0.0, b, n);
  RDSTRIP(n, n, 3, 0, s);
  SGEMM("n", "n", n, nocc, n, 1.0, s, n, b, n, 0.0, a, n);

  GETMOSY(1, nocc, a);
  I4* t = g_pr.t.data();
  SMALLE(CUTOFFS.cut(20), &isymso(1), t);
  if (ip > 1) put_ints(" NEWWFN  : SO -> Symmetry type", t, n);

  // Every component outside the orbital's own symmetry type goes.
  double r = 0.0;
  for (I4 j = 1; j <= nocc; ++j) {
    double* aj = a + col(n, j);
    double sum = 0.0;
    for (I4 i = 1; i <= n; ++i) {
      if (isymso(i) != isymmo(j)) {
        r = std::max(r, std::fabs(aj[i - 1]));
        aj[i - 1] = 0.0;
      }
      // p(j) is the squared norm that is left. A normalised orbital that loses one component of
      // 0.1 keeps 0.99, so a small value marks an orbital that fits its symmetry type badly.
      sum += aj[i - 1] * aj[i - 1];
    }
    g_pr.p(j) = sum;
  }
  if (ip > 1) {
    put_ints(" NEWWFN  : MO -> Symmetry type", &isymmo(1), nocc);
    recio::write_list(iout(), " NEWWFN  : Projection ", r);
    recio::write(iout(), "(6F12.6)", recio::arr(g_pr.p.data(), static_cast<std::size_t>(nocc)));
  }

  // Orthonormalisation: core, first natural orbitals, open shells, the rest.
  const I4 g1 = ncore + nopen + 1, g2 = std::min(ncore + nopen + ngvb, nocc);
  for (I4 j = 1; j <= ncore; ++j) {
    schmidt(n, a, j, 1, j - 1);
    NORMAL(n, a + col(n, j));
  }
  for (I4 j = g1; j <= g2; ++j) {
    schmidt(n, a, j, 1, ncore);
    schmidt(n, a, j, g1, j - 1);
    NORMAL(n, a + col(n, j));
  }
  for (I4 j = ncore + 1; j <= ncore + nopen; ++j) {
    schmidt(n, a, j, 1, ncore);
    // These columns stand behind j but are already finished. Without pairs g2 is below g1, and
    // schmidt skips the empty range.
    schmidt(n, a, j, g1, g2);
    schmidt(n, a, j, ncore + 1, j - 1);
    NORMAL(n, a + col(n, j));
  }
  // Columns 1 to g2 are all finished now, so one range covers every orbital before j.
  for (I4 j = g2 + 1; j <= nocc; ++j) {
    schmidt(n, a, j, 1, j - 1);
    NORMAL(n, a + col(n, j));
  }

  // Back to the basis functions: C := X A.
  RDSTRIP(n, n, 1, 0, s);
  SGEMM("n", "n", n, nocc, n, 1.0, s, n, a, n, 0.0, b, n);
  WRSTRIP(n, nocc, 6, 0, b);
}

}  // namespace tarvex
