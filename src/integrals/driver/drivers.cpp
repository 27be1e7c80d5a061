// Strip and full-matrix drivers of the integral package.
#include "integrals/driver/drivers.h"

#include <string_view>

#include "files/strip_store.h"
#include "frame/fatal.h"
#include "frame/memory.h"
#include "frame/timing.h"
#include "integrals/driver/class_aaaa.h"
#include "integrals/driver/class_aabb.h"
#include "integrals/driver/mkfock.h"
#include "integrals/driver/onecentre_pairs.h"
#include "integrals/driver/tables.h"
#include "integrals/multicentre/aabc.h"
#include "integrals/multicentre/aabcn.h"
#include "integrals/multicentre/abab.h"
#include "recio/recio.h"
#include "state/blocks.h"

namespace tarvex {

// Runs the integral classes and turns what they accumulate into symmetric output matrices. PARTLY
// walks the strips with one strip of density and of each output in core, and folds in the atom
// blocks only after the last strip; FULLY keeps whole matrices in memory and writes each one once
// at the end. Both copy the atom-diagonal density blocks into DA, give FA its starting values, and
// steer the class routines through shared blocks such as STRIPPOS and ATEICTL. They expect the
// entry's set-up to be complete and release its set-up arrays themselves.
GhgpArrays GHGPARR{};

namespace {

using I4 = std::int32_t;

// CPU time of each class: <aa|aa>, <aa|bb>, <aa|bc>, <ab|ab> (or <ab|cd>).
struct ClassTimers {
  double u[4] = {0, 0, 0, 0}, s[4] = {0, 0, 0, 0};
  template <typename F>
  void run(int k, F&& f) {
    // TIME4 has to leave elapsed rather than absolute times in tu and ts, because they are summed
    // here; in strip mode a class is timed once per strip.
    double tu, ts;
    TIME1(tu, ts);
    f();
    TIME4(tu, ts);
    u[k] += tu;
    s[k] += ts;
  }
  void print(bool full) const {
    TIME3(u[0], s[0], "<aa|aa>   ");
    TIME3(u[1], s[1], "<aa|bb>   ");
    TIME3(u[2], s[2], "<aa|bc>   ");
    TIME3(u[3], s[3], full ? "<ab|cd>   " : "<ab|ab>   ");
  }
};

double* trunk() { return bw_real(GHGPARR.itrunk); }

// Planner and make routine must come from the same family, because the make routine reads the
// trunk through the offsets the planner laid out.
void run_aabb() {
  if (ATEICTL.igradp != 0) AABB(MKDAABB, GTDAABB, AABBFOK, trunk());
  else AABB(MKAABB, GTAABB, AABBFOK, trunk());
}

// <ab|ab> (strip mode) or <ab|cd> (full-matrix mode) with the routines of the gradient switch.
void run_four_centre(void (*drv)(AbabPlanFn, AbabMakeFn, FokFn, double*)) {
  if (ATEICTL.igradp != 0) drv(GTDABAB, MKDABAB, ABABFOK, trunk());
  else drv(GTABAB, MKABAB, ABABFOK, trunk());
}

std::int64_t nn() { return static_cast<std::int64_t>(JOBDIMS.nfb); }

// Element (r, c) of atom a's diagonal block in DA-shaped arrays (request slice k, 0-based).
double& atblk(double* a, I4 r, I4 c, I4 atom, I4 k = 0) {
  // r, c and atom count from 1, k from 0. With nbfat 5 and natom 2, element (2,3) of atom 2 in
  // slice 0 sits at 1 + 5 (2 + 5 * 1) = 36. The 64-bit nb keeps the products from overflowing 4
  // bytes.
  const std::int64_t nb = ATOMORBS.nbfat;
  return a[(r - 1) + nb * ((c - 1) + nb * ((atom - 1) + static_cast<std::int64_t>(MOLDIMS.natom) * k))];
}

}  // namespace

// ghgp_end does not free these four, so every path out of a driver has to come through here
// exactly once.
void release_setup_arrays() {
  FFREE(GHGPARR.itrunk);
  FFREE(GHGPARR.idist);
  FFREE(GHGPARR.iapcut);
  FFREE(GHGPARR.iaapr);
}

void STRIP0(const I4& n, const I4& m, double* a) {
  const std::int64_t e = static_cast<std::int64_t>(n) * m;
  for (std::int64_t i = 0; i < e; ++i) a[i] = 0.0;
}

// ibfa(a) counts the functions ahead of atom a, so its function i is row o + i - 1 from 0. The
// closing loop visits each pair i >= j once and writes both halves: 0.3 and 0.1 across the
// diagonal both become 0.4, while a diagonal 0.5 is added to itself and becomes 1.0.
void KNEAD(const double* fak, double* m) {
  const std::int64_t n = nn(), nb = ATOMORBS.nbfat;
  for (I4 a = 1; a <= MOLDIMS.natom; ++a) {
    const I4 o = ATFUNCS.ibfa(a);
    for (I4 j = 1; j <= ATFUNCS.nbfa(a); ++j)
      for (I4 i = 1; i <= ATFUNCS.nbfa(a); ++i)
        m[(o + i - 1) + n * (o + j - 1)] += fak[(i - 1) + nb * ((j - 1) + nb * (a - 1))];
  }
  for (std::int64_t i = 0; i < n; ++i)
    for (std::int64_t j = 0; j <= i; ++j) {
      const double s = m[i + n * j] + m[j + n * i];
      m[i + n * j] = s;
      m[j + n * i] = s;
    }
}

// Mode 0 prints class 4 alone, since the drivers ask for it before the multi-centre classes have
// run; any other mode prints the remaining five.
void SPEWSUM(const I4& mode) {
  const I4 io = IOUNIT.iout;
  auto one = [&](int cls, const char* total, const char* line) {
    recio::write_list(io, total, INTSTAT.total(cls));
    if (JOBOPTS.iprt(99) >= 3)
      for (I4 i = 0; i <= 14; ++i)
        for (I4 j = 0; j <= 14; ++j)
          recio::write(io, "(A,2I4,G22.15)", line, i, j, INTSTAT.stat(i + 1, j + 1, cls));
  };
  if (mode == 0) {
    one(4, " sum of squares of aa|aa integrals ", " s. of s. of aa|aa ");
    return;
  }
  one(1, " sum of squares of aa|bc K only terms ", " s. of s. of aa|bc K only terms ");
  one(2, " sum of squares of aa|bc J only terms ", " s. of s. of aa|bc J only terms ");
  one(3, " sum of squares of aa|bc J & K terms ", " s. of s. of aa|bc J & K terms ");
  one(5, " sum of squares of aa|bb integrals ", " s. of s. of aa|bb integrals ");
  one(6, " sum of squares of ab|ab integrals ", " s. of s. of ab|ab integrals ");
}

void LOADUP(const I4& iacc, double* d, double* f, double* da, double* fa) {
  const I4 n = JOBDIMS.nfb;
  I4 c0 = 0;
  for (I4 b = 1; b <= STRIPGEOM.nstrip; ++b) {
    const I4 nc = STRIPGEOM.ncol(b);
    RDSTRIP(n, nc, 5, b, d);
    if (iacc == 1)
      for (I4 k = 1; k <= JKLIST.njk; ++k) RDSTRIP(n, nc, JKLIST.jkrec(k), b, f + nn() * ATEICTL.ncolden * (k - 1));
    for (I4 a = 1; a <= MOLDIMS.natom; ++a) {
      if (STRIPGEOM.iatstr(a) != b) continue;
      const I4 o = ATFUNCS.ibfa(a);
      for (I4 j = 1; j <= ATFUNCS.nbfa(a); ++j)
        for (I4 i = 1; i <= ATFUNCS.nbfa(a); ++i) {
          // c0 columns precede strip b, so they are taken off the column index: with c0 = 10 and o
          // = 12, the atom's first function is buffer column 2, counted from 0. This needs all
          // columns of an atom to lie in the one strip that iatstr names.
          const std::int64_t e = (o + i - 1) + nn() * (o + j - c0 - 1);
          atblk(da, i, j, a) = d[e];
          for (I4 k = 1; k <= JKLIST.njk; ++k)
            atblk(fa, i, j, a, k - 1) = iacc == 1 ? f[e + nn() * ATEICTL.ncolden * (k - 1)] : 0.0;
        }
    }
    c0 += nc;
  }
}

void PARTLY(const I4& iacc, double* d, double* f, double* da, double* fa) {
  const I4 n = JOBDIMS.nfb;
  const std::int64_t fk = nn() * ATEICTL.ncolden;  // words of one request's output columns
  bool fflag = false;
  // A single function with a type code from 11 to 19 bars the AABCN route below for every strip.
  for (I4 g = 1; g <= n; ++g) fflag = fflag || (ATFUNCS.ibftyp(g) >= 11 && ATFUNCS.ibftyp(g) <= 19);
  LOADUP(iacc, d, f, da, fa);
  if (ATOMORBS.noelec == 1) {
    release_setup_arrays();
    return;
  }
  for (I4 g = 1; g <= n; ++g) STRIPPOS.instrip(g) = 0;
  ClassTimers tm;
  const I4 levj = RUNCTL.levj, levk = RUNCTL.levk;
  tm.run(0, [&] {
    // Integrals with all four functions on one atom do not change when that atom moves, so they
    // add nothing to a gradient.
    if (ATEICTL.igradp == 0 && (levj != 0 || levk != 0)) AAAA(AAAAFOK, trunk());
  });
  if (JOBOPTS.iprt(99) >= 2) SPEWSUM(0);
  const bool one_centre = MOLDIMS.natom == 1 || (levj < 2 && levk < 2);
  if (one_centre) {
    // The strip loop is skipped here, yet the closing pass reads every output label, so zero
    // matrices have to be stored first. With iacc 1 the labels already hold matrices.
    if (iacc == 0)
      for (I4 b = 1; b <= STRIPGEOM.nstrip; ++b)
        for (I4 k = 1; k <= JKLIST.njk; ++k) {
          STRIP0(n, STRIPGEOM.ncol(b), f + fk * (k - 1));
          WRSTRIP(n, STRIPGEOM.ncol(b), JKLIST.jkrec(k), b, f + fk * (k - 1));
        }
  } else {
    STRIPPOS.icoloff = 0;
    for (I4 b = 1; b <= STRIPGEOM.nstrip; ++b) {
      STRIPPOS.iblk = b;
      const I4 nc = STRIPGEOM.ncol(b);
      RDSTRIP(n, nc, 5, b, d);
      for (I4 k = 1; k <= JKLIST.njk; ++k) {
        if (iacc == 1) RDSTRIP(n, nc, JKLIST.jkrec(k), b, f + fk * (k - 1));
        else STRIP0(n, nc, f + fk * (k - 1));
      }
      // Zero means no atom found yet. Atoms are met in rising order, so iatlo keeps the first and
      // iathi ends on the last one of the strip.
      STRIPPOS.iatlo = 0;
      for (I4 a = 1; a <= MOLDIMS.natom; ++a)
        if (STRIPGEOM.iatstr(a) == b) {
          STRIPPOS.iathi = a;
          if (STRIPPOS.iatlo == 0) STRIPPOS.iatlo = a;
        }
      // With icoloff 10 and nc 5, functions 11 to 15 are flagged. icoloff may move on only when
      // the strip's classes are done, hence its update at the bottom of the loop.
      for (I4 g = 1; g <= n; ++g)
        STRIPPOS.instrip(g) = (g > STRIPPOS.icoloff && g <= STRIPPOS.icoloff + nc) ? 1 : 0;
      // The levels open the classes in steps: levj 2 admits <aa|bb>, 4 <aa|bc> and 5 <ab|ab>,
      // while levk 2 admits the last two at once. levj 4 with levk 1 thus runs the first two only.
      tm.run(1, [&] {
        if (levj >= 2) run_aabb();
      });
      tm.run(2, [&] {
        if (levj >= 4 || levk >= 2) {
          if (MOLDIMS.nham <= 1 && STATEKW.ngvb <= 0 && !fflag) {
            AABCN(AABCFOKW, bw_real(ATEICTL.iapcut));
            // Leaves only the lambda, so the class is still timed and the strip carries on.
            return;
          }
          AABC(AABCFOK, bw_real(ATEICTL.iapcut));
        }
      });
      tm.run(3, [&] {
        if (levj >= 5 || levk >= 2) run_four_centre(ABAB);
      });
      // In a gradient run the request labels hold input matrices, which must not be overwritten.
      if (ATEICTL.igradp == 0)
        for (I4 k = 1; k <= JKLIST.njk; ++k) WRSTRIP(n, nc, JKLIST.jkrec(k), b, f + fk * (k - 1));
      STRIPPOS.icoloff += nc;
      if (JOBOPTS.iprt(99) >= 2) SPEWSUM(1);
    }
  }
  tm.print(false);
  release_setup_arrays();
  std::int64_t itmp;
  FMALLOC("tmpknead", 2, nn() * nn(), itmp);
  double* tmp = bw_real(itmp);
  // Strip number 0 addresses the whole matrix, needed now because adding the transpose reaches
  // across strips.
  const I4 whole = 0;
  RDSTRIP(n, n, 5, whole, tmp);
  SWAPBAK(tmp);
  WRSTRIP(n, n, 5, whole, tmp);
  const std::int64_t fak = static_cast<std::int64_t>(ATOMORBS.nbfat) * ATOMORBS.nbfat * MOLDIMS.natom;
  for (I4 k = 1; k <= JKLIST.njk; ++k) {
    RDSTRIP(n, n, JKLIST.jkrec(k), whole, tmp);
    // The atom blocks are in the package's component order, so they have to go in before SWAPBAK.
    // A gradient run only gets the stored order back.
    if (ATEICTL.igradp == 0) KNEAD(fa + fak * (k - 1), tmp);
    SWAPBAK(tmp);
    WRSTRIP(n, n, JKLIST.jkrec(k), whole, tmp);
  }
  FFREE(itmp);
}

void FULLY(const I4& iacc, double* d, double* f, double* da, double* fa) {
  const I4 n = JOBDIMS.nfb;
  const std::int64_t fk = nn() * nn();
  STRIPPOS.iatlo = 1;
  STRIPPOS.iathi = MOLDIMS.natom;
  STRIPPOS.icoloff = 0;
  if (ATOMORBS.noelec == 1) {
    release_setup_arrays();
    return;
  }
  const I4 whole = 0;
  RDSTRIP(n, n, 5, whole, d);
  // ghgp_begin reorders stored labels in strip mode only, so here the copy in core is reordered
  // and label 5 stays as it was.
  SWAPMAT(d);
  for (I4 k = 1; k <= JKLIST.njk; ++k) {
    double* fkp = f + fk * (k - 1);
    if (iacc == 1) {
      RDSTRIP(n, n, JKLIST.jkrec(k), whole, fkp);
      SWAPMAT(fkp);
    } else {
      STRIP0(n, n, fkp);
    }
  }
  auto each_atom_element = [&](auto&& fn) {
    for (I4 a = 1; a <= MOLDIMS.natom; ++a) {
      const I4 o = ATFUNCS.ibfa(a);
      for (I4 j = 1; j <= ATFUNCS.nbfa(a); ++j)
        for (I4 i = 1; i <= ATFUNCS.nbfa(a); ++i) fn(a, i, j, (o + i - 1) + nn() * (o + j - 1));
    }
  };
  each_atom_element([&](I4 a, I4 i, I4 j, std::int64_t e) {
    atblk(da, i, j, a) = d[e];
    for (I4 k = 1; k <= JKLIST.njk; ++k) atblk(fa, i, j, a, k - 1) = f[e + fk * (k - 1)];
  });
  for (I4 g = 1; g <= n; ++g) STRIPPOS.instrip(g) = 0;
  ClassTimers tm;
  tm.run(0, [&] {
    if (ATEICTL.igradp == 0) AAAA(AAAAFOK, trunk());
  });
  if (JOBOPTS.iprt(99) >= 2) SPEWSUM(0);
  // There is no finer gate as in PARTLY: once either level reaches 2, all three multi-centre
  // classes run, with every function flagged as in the strip.
  if (MOLDIMS.natom != 1 && (RUNCTL.levj >= 2 || RUNCTL.levk >= 2)) {
    for (I4 g = 1; g <= n; ++g) STRIPPOS.instrip(g) = 1;
    tm.run(1, [&] { run_aabb(); });
    tm.run(2, [&] { AABC(AABCFOK, bw_real(ATEICTL.iapcut)); });
    tm.run(3, [&] { run_four_centre(ABCD); });
    if (JOBOPTS.iprt(99) >= 2) SPEWSUM(1);
  }
  tm.print(true);
  release_setup_arrays();
  // Returning before the write leaves the requests' stored matrices, input to the gradient,
  // untouched.
  if (ATEICTL.igradp != 0) return;
  each_atom_element([&](I4 a, I4 i, I4 j, std::int64_t e) {
    for (I4 k = 1; k <= JKLIST.njk; ++k) f[e + fk * (k - 1)] += atblk(fa, i, j, a, k - 1);
  });
  // The same finish as KNEAD, done in place: atom blocks first, then the transpose, and the
  // reordering last.
  for (I4 k = 1; k <= JKLIST.njk; ++k) {
    double* m = f + fk * (k - 1);
    for (std::int64_t i = 0; i < nn(); ++i)
      for (std::int64_t j = 0; j <= i; ++j) {
        const double s = m[i + nn() * j] + m[j + nn() * i];
        m[i + nn() * j] = s;
        m[j + nn() * i] = s;
      }
    SWAPBAK(m);
    WRSTRIP(n, n, JKLIST.jkrec(k), whole, m);
  }
}

}  // namespace tarvex
