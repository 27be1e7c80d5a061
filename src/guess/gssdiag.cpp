/*
 * Turns superposed atomic orbitals into starting orbitals in strip 6 by one of three
 * diagonalisations. Each variant first runs superpose, which fills and orders c, and reads noccg
 * and the sorted arrays of GUESSORB only afterwards. Variants 10 and 13 go through SVALGSS, which
 * leaves a matrix in w, and DIAGSS, which replaces it by eigenvectors and rotates c; variant 11
 * builds a density over the orthonormal basis for DVALGSS. The buffers c, w and t hold different
 * matrices along the way, so a result needed later goes to a strip first. ORTHAT and ORTHTOP
 * orthonormalise orbitals independently of the variants.
 */
#include "guess/gssdiag.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string_view>

#include "files/strip_store.h"
#include "frame/fatal.h"
#include "frame/memory.h"
#include "frame/timing.h"
#include "guess/guessrec.h"
#include "guess/superpos.h"
#include "numlib/blasnames.h"
#include "numlib/diablk.h"
#include "numlib/population.h"
#include "numlib/vecalg.h"
#include "print/orbprint.h"
#include "recio/recio.h"
#include "state/blocks.h"

namespace tarvex {

namespace {

using I4 = std::int32_t;

I4 iout() { return IOUNIT.iout; }

FArray<I4, MXBF> g_class;  // diagonalisation classes of the orthonormal functions

void put_ints(std::string_view title, const I4* v, I4 n) {
  recio::write_list(iout(), title);
  if (n > 0) recio::write(iout(), "(16I5)", recio::arr(v, static_cast<std::size_t>(n)));
}

void put_reals(std::string_view title, const double* v, I4 n) {
  recio::write_list(iout(), title);
  if (n > 0) recio::write(iout(), "(6F12.6)", recio::arr(v, static_cast<std::size_t>(n)));
}

// The n x n corner of a (leading dimension ld), column by column, in the format fmt.
void put_corner(std::string_view title, const double* a, I4 ld, I4 n, std::string_view fmt) {
  recio::write_list(iout(), title);
  for (I4 j = 1; j <= n; ++j)
    recio::write(iout(), fmt, recio::arr(a + static_cast<std::size_t>(j - 1) * ld, static_cast<std::size_t>(n)));
}

// Zero-based offset of the one-based element (i, j): at(2, 3, 10) = 1 + 2 * 10 = 21. Both factors
// are widened before the product, so a large matrix does not overflow 32 bits.
std::size_t at(I4 i, I4 j, I4 ld) {
  return static_cast<std::size_t>(i - 1) + static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(ld);
}

// The common start of the variants: raw superposition, stored under lblgss, then ordered.
void superpose(const I4& mx, double* c, double* w) {
  ATMGSS11(mx, c, w);
  GUESSORB.iatgss = 1;
  // The raw orbitals have to reach their strip before GSSORD reorders c in place.
  WRSTRIP(JOBDIMS.nfb, GUESSDIM.noccg, GUESSORB.lblgss, 0, c);
  GSSORD(mx, c);
}

// Allocates c, w and t, runs the variant and releases them.
void with_work(void (*variant)(const I4&, double*, double*, double*), std::string_view nc,
               std::string_view nw, std::string_view nt) {
  // A 64-bit n makes the sizes n * mx and n * n 64-bit products. mx is the larger of two needs,
  // since c and t serve both as strip buffers and as guess-orbital matrices.
  const std::int64_t n = JOBDIMS.nfb;
  const I4 mx = std::max(RUNCTL.mtrip, ATOMORBS.ngssorb);
  std::int64_t ic = 0, iw = 0, it = 0;
  FMALLOC(nc, 2, n * mx, ic);
  FMALLOC(nw, 2, n * n, iw);
  FMALLOC(nt, 2, n * mx, it);
  variant(mx, bw_real(ic), bw_real(iw), bw_real(it));
  FFREE(it);
  FFREE(iw);
  FFREE(ic);
}

}  // namespace

void ZINITGSS10() { with_work(INITGSS10, "cgssin  ", "olapin  ", "tmpini  "); }
void ZINITGSS11() { with_work(INITGSS11, "cgssin12", "olapin12", "tmpini12"); }
void ZINITGSS13() { with_work(INITGSS13, "cgssin  ", "olapin  ", "tmpini  "); }

void INITGSS10(const std::int32_t& mx, double* c, double* w, double* t) {
  superpose(mx, c, w);
  double t1 = 0, t2 = 0;
  TIME1(t1, t2);
  // Mode 2 puts egsort itself on the diagonal; mode 1 keeps the -1 of the negated overlap and adds
  // a tenth of egsort.
  const I4 mode = JOBOPTS.iopt(384) == 1 ? 2 : 1;
  SVALGSS(mx, c, w, t, mode);
  DIAGSS(0, mx, c, w, t);
  WRSTRIP(JOBDIMS.nfb, GUESSDIM.noccg, 6, 0, c);
  TIME2(t1, t2, " -S ValGss");
}

void SVALGSS(const std::int32_t& mx, double* c, double* o, double* t, const std::int32_t& mode) {
  (void)mx;
  const int io = iout();
  const I4 n = JOBDIMS.nfb;
  const I4 ng = GUESSDIM.noccg;
  const I4 p = JOBOPTS.iprt(10);
  GuessorbBlock& O = GUESSORB;
  // Shifts for inner (emin) and unoccupied (emax) orbitals; the defaults hold unless the matching
  // option word is 1.
  const double emin = JOBOPTS.iopt(382) == 1 ? JOBOPTS.opt(382) : -1000.0;
  const double emax = JOBOPTS.iopt(383) == 1 ? JOBOPTS.opt(383) : 100.0;
  if (STATEKW.iguess != 12 && p >= 3) recio::write_list(io, " Initial guess: diagonalize valence space");
  // The result occupies an ng x ng corner of the nfb x nfb matrix o, so more guess orbitals than
  // basis functions cannot be handled.
  if (ng > n) {
    GIVEUP();
    recio::write_list(io, " Noccg > nfb ", ng, n);
    SPLAT();
  }
  RDSTRIP(n, n, 2, 0, o);
  if (p >= 8) {
    put_corner(" overlap matrix over AOs ", o, n, n, "(13F6.3)");
    for (I4 i = 1; i <= ng; ++i) {
      recio::write_list(io, " occupied orbitals ", i);
      recio::write(io, "(5F16.12)", recio::arr(c + at(1, i, n), static_cast<std::size_t>(n)));
    }
  }
  if (ng < 1) return;
  // t = S c, then o = c^T t. The second product overwrites the basis overlap in o, which is no
  // longer needed.
  SGEMM("n", "n", n, ng, n, 1.0, o, n, c, n, 0.0, t, n);
  SGEMM("t", "n", ng, ng, n, 1.0, c, n, t, n, 0.0, o, n);
  if (p >= 3) {
    recio::write_list(io, " Diagonal element of S_valence");
    for (I4 i = 1; i <= ng; i += 6) {
      double v[6];
      const I4 k = std::min<I4>(6, ng - i + 1);
      for (I4 m = 0; m < k; ++m) v[m] = o[at(i + m, i + m, n)];
      recio::write(io, "(6F12.6)", recio::arr(v, static_cast<std::size_t>(k)));
    }
  }
  for (I4 i = 1; i <= ng; ++i) {
    const double d = o[at(i, i, n)];
    // Written as a negated comparison so that a NaN also ends here, before the square root and the
    // division.
    if (!(d >= double(0.1f))) {
      GIVEUP();
      recio::write_list(io, " olap(i,i)<0.1 ", i, d);
      SPLAT();
    }
    const double f = 1.0 / std::sqrt(d);
    // Row i and column i are both scaled, so the diagonal gets the factor twice: d = 4 gives f =
    // 0.5 and 4 -> 2 -> 1. Later diagonal elements are untouched by this step, so each d is still
    // the unscaled one when read.
    for (I4 j = 1; j <= ng; ++j) o[at(i, j, n)] *= f;
    for (I4 j = 1; j <= ng; ++j) o[at(j, i, n)] *= f;
  }
  if (mode == 0) {
    for (I4 i = 1; i <= ng; ++i) O.igdx(i) = 1;
  } else {
    // With the sign reversed, bonding combinations come lowest: two orbitals of overlap 0.5 give
    // -1.5 for their sum and -0.5 for their difference.
    for (I4 j = 1; j <= ng; ++j)
      for (I4 i = 1; i <= ng; ++i) o[at(i, j, n)] = -o[at(i, j, n)];
    if (mode == 2)
      for (I4 i = 1; i <= ng; ++i) o[at(i, i, n)] = O.egsort(i);
    // Takes the values egss holds on entry, so they must be set before the call. This mode leaves
    // igdx as it was.
    if (mode == 3)
      for (I4 i = 1; i <= ng; ++i) o[at(i, i, n)] = O.egss(i);
    if (mode == 1 || mode == 2) {
      // Example for mode 1 with the default shifts, starting from -1: an inner orbital ends at
      // -1001 in class 1; one with egsort = -0.5 at -1.05 in class 2; the same with keysort above
      // 4 at 98.95 in class 3.
      for (I4 i = 1; i <= ng; ++i) {
        double& d = o[at(i, i, n)];
        if (i <= GUESSDIM.ncorg) {
          d += emin;
          O.igdx(i) = 1;
        } else {
          if (mode == 1) d += 0.1 * O.egsort(i);
          O.igdx(i) = 2;
          if (O.keysort(i) > 4.0) {
            d += emax;
            O.igdx(i) = 3;
          }
        }
      }
    }
  }
  if (p >= 3) {
    recio::write_list(io, " Array igdx ", ng, n, mx);
    recio::write(io, "(16I5)", recio::arr(&O.igdx(1), static_cast<std::size_t>(ng)));
  }
  if (p >= 5) put_corner(" overlap matrix over occupied space", o, n, ng, "(5F16.12)");
}

void DIAGSS(const std::int32_t& norm, const std::int32_t& mx, double* c, double* o, double* t) {
  (void)norm;
  (void)mx;
  const int io = iout();
  const I4 n = JOBDIMS.nfb;
  const I4 ng = GUESSDIM.noccg;
  const I4 p = JOBOPTS.iprt(10);
  GuessorbBlock& O = GUESSORB;
  if (p >= 2) put_ints(" diagonalization index ", &O.igdx(1), ng);
  if (ng < 1) return;
  // o enters as the matrix and leaves as its eigenvectors, which the product below and INITGSS13
  // both read.
  ZDIABLK(1, 0, ng, o, n, &O.egss(1), &O.igdx(1));
  if (p >= 2) {
    put_reals(" Eigenvalue of Initial Guess Matrix", &O.egss(1), ng);
    recio::write_list(io, " Eigenvector of Initial Guess Matrix");
    for (I4 j = 1; j <= ng; ++j) {
      recio::write_list(io, j, O.egss(j));
      recio::write(io, "(5F16.12)", recio::arr(o + at(1, j, n), static_cast<std::size_t>(ng)));
    }
  }
  // The product needs its own target because c is an input; only the first ng columns are copied
  // back.
  SGEMM("n", "n", n, ng, ng, 1.0, c, n, o, n, 0.0, t, n);
  std::copy(t, t + at(1, ng + 1, n), c);
}

void INITGSS11(const std::int32_t& mx, double* c, double* w, double* t) {
  const int io = iout();
  const I4 n = JOBDIMS.nfb;
  const I4 p = JOBOPTS.iprt(10);
  superpose(mx, c, w);
  const I4 ng = GUESSDIM.noccg;
  if (p >= 2) recio::write_list(io, " Initial guess: Diagonalize Initial Density matrix ");
  for (I4 j = 1; j <= ng; ++j) {
    // Scaling each orbital by the root of its occupation lets a plain product c c^T carry the
    // weights: occupation 2 contributes 2 times the orbital's outer product. Occupations must not
    // be negative.
    const double f = std::sqrt(GUESSORB.occsort(j));
    for (I4 i = 1; i <= n; ++i) c[at(i, j, n)] *= f;
  }
  if (p >= 2) put_reals(" Initial orbital occupation", &GUESSORB.occsort(1), ng);
  // c becomes X' S c, the coefficients over the orthonormal basis. w is loaded twice, first with S
  // and then with X', and finally receives the density.
  RDSTRIP(n, n, 2, 0, w);
  SGEMM("n", "n", n, ng, n, 1.0, w, n, c, n, 0.0, t, n);
  RDSTRIP(n, n, 3, 0, w);
  SGEMM("n", "n", n, ng, n, 1.0, w, n, t, n, 0.0, c, n);
  SGEMM("n", "t", n, n, ng, 1.0, c, n, c, n, 0.0, w, n);
  DVALGSS(mx, w, c, t);
}

void DVALGSS(const std::int32_t& mx, double* d, double* c, double* t) {
  (void)mx;
  const I4 n = JOBDIMS.nfb;
  const I4 p = JOBOPTS.iprt(10);
  const std::size_t nn = static_cast<std::size_t>(n) * static_cast<std::size_t>(n);
  // The density is negated so that ascending eigenvalues mean descending occupation; an occupation
  // of 2 appears as -2 in egss.
  for (std::size_t k = 0; k < nn; ++k) d[k] = -d[k];
  I4* cls = g_class.data();
  // The classes must be filled before ZDIABLK, which uses them to decide which functions may mix.
  SMALLE(CUTOFFS.cut(20), &isymso(1), cls);
  ZDIABLK(1, 2, n, d, n, &GUESSORB.egss(1), cls);
  if (p >= 2) {
    put_ints(" Index for diagonalization", cls, n);
    put_reals(" Eigenvalue of Initial guess Matrix ", &GUESSORB.egss(1), n);
  }
  // The eigenvectors are saved to strip 9 because d is reloaded with X next; the product of X and
  // strip 9 gives the orbitals over the original basis in strip 6.
  WRSTRIP(n, n, 9, 0, d);
  RDSTRIP(n, n, 1, 0, d);
  OOCNXN("n", d, 9, 6, c, t);
}

void INITGSS13(const std::int32_t& mx, double* c, double* w, double* t) {
  const int io = iout();
  const I4 n = JOBDIMS.nfb;
  const I4 p = JOBOPTS.iprt(10);
  GuessorbBlock& O = GUESSORB;
  superpose(mx, c, w);
  const I4 ng = GUESSDIM.noccg;
  double t1 = 0, t2 = 0;
  TIME1(t1, t2);
  SVALGSS(mx, c, w, t, 0);
  // Each element is the overlap times the mean of the two egsort values: -1.0 and -0.5 with
  // overlap 0.2 give -0.15. On the diagonal the overlap is 1, which leaves egsort(i).
  for (I4 i = 1; i <= ng; ++i)
    for (I4 j = 1; j <= ng; ++j) t[at(j, i, n)] = 0.5 * (O.egsort(i) + O.egsort(j)) * w[at(j, i, n)];
  // Saved now because SVALGSS and DIAGSS both use t as work space.
  WRSTRIP(n, ng, 8, 0, t);
  if (p >= 4) put_corner(" Huckel matrix over occupied space", t, n, ng, "(10F8.3)");
  SVALGSS(mx, c, w, t, 0);
  DIAGSS(0, mx, c, w, t);
  WRSTRIP(n, ng, 6, 0, c);
  RDSTRIP(n, ng, 8, 0, t);
  // Transforms the Huckel matrix to the overlap eigenvectors V in w, as V^T H V. c is only scratch
  // here, its orbitals being in strip 6 already; t and then w end with the result.
  SGEMM("n", "n", ng, ng, ng, 1.0, t, n, w, n, 0.0, c, n);
  SGEMM("t", "n", ng, ng, ng, 1.0, w, n, c, n, 0.0, t, n);
  for (I4 j = 1; j <= ng; ++j)
    for (I4 i = 1; i <= ng; ++i) w[at(i, j, n)] = t[at(i, j, n)];
  if (p >= 2) {
    recio::write_list(io, " Huckel diagonal elements ");
    for (I4 i = 1; i <= ng; i += 6) {
      double v[6];
      const I4 k = std::min<I4>(6, ng - i + 1);
      for (I4 m = 0; m < k; ++m) v[m] = t[at(i + m, i + m, n)];
      recio::write(io, "(6F12.6)", recio::arr(v, static_cast<std::size_t>(k)));
    }
  }
  if (p >= 4) put_corner(" Huckel matrix over occupied space", t, n, ng, "(10F8.3)");
  TIME2(t1, t2, " -S Huckel");
}

void PRTGSS(const double* c, const double* e, const std::int32_t& n) {
  put_reals(" Eigenvalues of Initial Guess Matrix", e, n);
  recio::write_list(iout(), " Initial Guess Orbital Order ", n);
  NUPRTEV(c, n, 0, e);
}

void ZPRTGSS(const std::int32_t& lbl, const double* e, const std::int32_t& n) {
  const std::int64_t nf = JOBDIMS.nfb;
  std::int64_t ia = 0;
  FMALLOC("prtgss  ", 2, nf * nf, ia);
  RDSTRIP(JOBDIMS.nfb, n, lbl, 0, bw_real(ia));
  PRTGSS(bw_real(ia), e, n);
  FFREE(ia);
}

// Works column by column: orbital i is normalised, then its component is removed from all later
// ones. The same steps on s keep it equal to the overlap of the changed orbitals, so it is never
// recomputed. Example: s11 = 4, s21 = 2, s22 = 2 give x = 0.5, s21 = 1 and s22 = 2 - 1 = 1.
void ORTHAT(double* a, const std::int32_t& lda, const std::int32_t& m, const std::int32_t& n,
            double* s, const std::int32_t& lds) {
  for (I4 i = 1; i <= n; ++i) {
    const double sii = s[at(i, i, lds)];
    // Zero, negative or NaN means that nothing usable is left of orbital i once the earlier ones
    // are projected out.
    if (!(sii > 0.0)) {
      GIVEUP();
      recio::write_list(iout(), " Orthat: Can't renormalize orbital ", i, sii);
      SPLAT();
    }
    const double x = 1.0 / std::sqrt(sii);
    for (I4 k = i; k <= n; ++k) s[at(k, i, lds)] *= x;
    for (I4 k = 1; k <= m; ++k) a[at(k, i, lda)] *= x;
    for (I4 j = i + 1; j <= n; ++j) {
      const double v = s[at(j, i, lds)];
      for (I4 k = j; k <= n; ++k) s[at(k, j, lds)] -= v * s[at(k, i, lds)];
      for (I4 k = 1; k <= m; ++k) a[at(k, j, lda)] -= v * a[at(k, i, lda)];
    }
  }
}

void ZORTHTOP() {
  const std::int64_t n = JOBDIMS.nfb, nocc = JOBDIMS.nocc;
  std::int64_t is = 0, it = 0, ic = 0, io = 0;
  FMALLOC("olapotop", 2, n * n, is);
  FMALLOC("tmportht", 2, n * nocc, it);
  FMALLOC("evslotop", 2, n * nocc, ic);
  FMALLOC("ol2ortop", 2, nocc * nocc, io);
  ORTHTOP(bw_real(is), bw_real(it), bw_real(ic), bw_real(io));
  FFREE(io);
  FFREE(ic);
  FFREE(it);
  FFREE(is);
}

void ORTHTOP(double* s, double* t, double* c, double* o) {
  const I4 n = JOBDIMS.nfb, nocc = JOBDIMS.nocc;
  if (nocc < 1) return;
  RDSTRIP(n, nocc, 6, 0, c);
  RDSTRIP(n, n, 2, 0, s);
  // o = c^T S c is the overlap of the occupied orbitals, stored with leading dimension nocc, not
  // nfb. ORTHE needs it together with c.
  SGEMM("n", "n", n, nocc, n, 1.0, s, n, c, n, 0.0, t, n);
  SGEMM("t", "n", nocc, nocc, n, 1.0, c, n, t, n, 0.0, o, nocc);
  ORTHE(c, o);
  WRSTRIP(n, nocc, 6, 0, c);
}

}  // namespace tarvex
