// Golub-Reinsch SVD: Householder bidiagonalisation, accumulation of the transformations, and
// implicit-shift QR sweeps on the bidiagonal form. Hypotenuses are formed directly and the
// negligibility tests compare against the largest bidiagonal row norm in double precision.
#include "numlib/svd.h"

#include <algorithm>
#include <cmath>

#include "frame/fatal.h"
#include "recio/recio.h"
#include "state/runctl.h"

namespace tarvex {

namespace {

// Length of g_rv1, which is indexed by column up to n; SVDCMP holds m to the same limit.
constexpr std::int32_t kNmax = 10000;

// Superdiagonal of the bidiagonal form; kept between calls, carries nothing over.
double g_rv1[kNmax];

// Magnitude of a with the sign of b; a zero b counts as positive, so the result is zero only when
// a is.
inline double fsign(double a, double b) { return b >= 0.0 ? std::fabs(a) : -std::fabs(a); }

// True when x is negligible beside anorm.
inline bool negligible(double x, double anorm) {
  // Relative test by rounding: with anorm = 1, x = 1e-17 is lost in the sum and passes, 1e-15 is
  // not. With anorm = 0 only an exact zero passes.
  return std::fabs(x) + anorm == anorm;
}

}  // namespace

// a serves in turn as input, as store for the Householder vectors and as U, so the phases must run
// in this order. All calls share g_rv1 as workspace and must not overlap.
void SVDCMP(double* a_, const std::int32_t& m, const std::int32_t& n, const std::int32_t& mp,
            const std::int32_t& np, double* w_, double* v_) {
  if (n > kNmax || m > kNmax) {
    GIVEUP();
    recio::write_list(IOUNIT.iout, " svdcmp: increase nmax up to ", n, m);
    SPLAT();
  }
  // The left-hand accumulation walks all n columns of a; a wide matrix would run past its rows.
  if (m < n) {
    GIVEUP();
    recio::write_list(IOUNIT.iout, " svdcmp: fewer rows than columns, m and n are ", m, n);
    recio::write_list(IOUNIT.iout, " svdcmp: pad the matrix with zero rows so that m >= n");
    SPLAT();
  }

  const long lda = mp, ldv = np;
  auto a = [&](long i, long j) -> double& { return a_[(i - 1) + (j - 1) * lda]; };
  auto v = [&](long i, long j) -> double& { return v_[(i - 1) + (j - 1) * ldv]; };
  auto w = [&](long i) -> double& { return w_[i - 1]; };
  auto rv1 = [&](long i) -> double& { return g_rv1[i - 1]; };

  double g = 0.0, scale = 0.0, anorm = 0.0;
  double s, f, h, c, x, y, z;
  long l = 0, nm = 0;

  // Householder reduction to upper bidiagonal form.
  for (long i = 1; i <= n; ++i) {
    l = i + 1;
    // Superdiagonal left by the row step of the previous pass, scaled back. On the first pass both
    // factors are 0, so rv1(1) = 0, which the splitting search relies on.
    rv1(i) = scale * g;
    g = 0.0;
    s = 0.0;
    scale = 0.0;
    if (i <= m) {
      for (long k = i; k <= m; ++k) scale += std::fabs(a(k, i));
      if (scale != 0.0) {
        for (long k = i; k <= m; ++k) {
          // Dividing by the sum of magnitudes keeps the squares from overflowing or underflowing;
          // an all-zero column skips the reflection and gets w(i) = 0.
          a(k, i) /= scale;
          s += a(k, i) * a(k, i);
        }
        f = a(i, i);
        // g takes the sign opposite to f, so f - g adds magnitudes and cannot cancel. For a column
        // (3, 4): scale = 7, f = 3/7, s = 25/49, g = -5/7, hence w(i) = -5; signs are put right
        // only at convergence.
        g = -fsign(std::sqrt(s), f);
        h = f * g - s;
        a(i, i) = f - g;
        for (long j = l; j <= n; ++j) {
          s = 0.0;
          for (long k = i; k <= m; ++k) s += a(k, i) * a(k, j);
          f = s / h;
          for (long k = i; k <= m; ++k) a(k, j) += f * a(k, i);
        }
        for (long k = i; k <= m; ++k) a(k, i) *= scale;
      }
    }
    w(i) = scale * g;
    g = 0.0;
    s = 0.0;
    scale = 0.0;
    if (i <= m && i != n) {
      for (long k = l; k <= n; ++k) scale += std::fabs(a(i, k));
      if (scale != 0.0) {
        for (long k = l; k <= n; ++k) {
          a(i, k) /= scale;
          s += a(i, k) * a(i, k);
        }
        f = a(i, l);
        g = -fsign(std::sqrt(s), f);
        h = f * g - s;
        a(i, l) = f - g;
        // The part of rv1 from l on is only scratch here; later passes overwrite it with the true
        // superdiagonal.
        for (long k = l; k <= n; ++k) rv1(k) = a(i, k) / h;
        for (long j = l; j <= m; ++j) {
          s = 0.0;
          for (long k = l; k <= n; ++k) s += a(j, k) * a(i, k);
          for (long k = l; k <= n; ++k) a(j, k) += s * rv1(k);
        }
        for (long k = l; k <= n; ++k) a(i, k) *= scale;
      }
    }
    // Largest row sum of the bidiagonal form, the yardstick for every later negligible test.
    anorm = std::max(anorm, std::fabs(w(i)) + std::fabs(rv1(i)));
  }

  // Right-hand transformations into v.
  for (long i = n; i >= 1; --i) {
    if (i < n) {
      // g and l come from the previous pass (column i + 1): g is the superdiagonal of row i. Zero
      // means that row had no reflection, so v keeps its identity part. a(i, l) * g equals the h
      // of the reduction up to scaling.
      if (g != 0.0) {
        for (long j = l; j <= n; ++j) v(j, i) = (a(i, j) / a(i, l)) / g;  // two divisions keep clear of underflow
        for (long j = l; j <= n; ++j) {
          s = 0.0;
          for (long k = l; k <= n; ++k) s += a(i, k) * v(k, j);
          for (long k = l; k <= n; ++k) v(k, j) += s * v(k, i);
        }
      }
      for (long j = l; j <= n; ++j) {
        v(i, j) = 0.0;
        v(j, i) = 0.0;
      }
    }
    v(i, i) = 1.0;
    g = rv1(i);
    l = i;
  }

  // Left-hand transformations into a (needs m >= n).
  for (long i = n; i >= 1; --i) {
    l = i + 1;
    g = w(i);
    // These entries held the row reflection vectors; v has already consumed them, so they can be
    // cleared for U.
    for (long j = l; j <= n; ++j) a(i, j) = 0.0;
    if (g != 0.0) {
      g = 1.0 / g;
      for (long j = l; j <= n; ++j) {
        s = 0.0;
        for (long k = l; k <= m; ++k) s += a(k, i) * a(k, j);
        f = (s / a(i, i)) * g;
        for (long k = i; k <= m; ++k) a(k, j) += f * a(k, i);
      }
      for (long j = i; j <= m; ++j) a(j, i) *= g;
    } else {
      // No reflection was stored for this column; clearing it and adding 1 to the diagonal below
      // leaves a unit vector.
      for (long j = i; j <= m; ++j) a(j, i) = 0.0;
    }
    a(i, i) += 1.0;
  }

  // Diagonalisation of the bidiagonal form.
  for (long k = n; k >= 1; --k) {
    for (int its = 1; its <= 30; ++its) {
      bool cancel = true;
      // Looks upward from k for the start l of an unsplit block. Since rv1(1) = 0, the loop breaks
      // at l = 1 at the latest, before w(0) could be read.
      for (l = k; l >= 1; --l) {
        nm = l - 1;
        if (negligible(rv1(l), anorm)) {  // rv1(1) is always 0
          cancel = false;
          break;
        }
        if (negligible(w(nm), anorm)) break;
      }
      if (cancel) {
        // w(nm) is negligible: cancel rv1(l) by rotations on rows l..k.
        c = 0.0;
        // With c = 0 and s = 1 the first step takes all of rv1(l) into f and sets rv1(l) to 0;
        // later steps chase the remainder along the rows until it is negligible.
        s = 1.0;
        for (long i = l; i <= k; ++i) {
          f = s * rv1(i);
          rv1(i) = c * rv1(i);
          if (negligible(f, anorm)) break;
          g = w(i);
          h = std::sqrt(f * f + g * g);
          w(i) = h;
          h = 1.0 / h;
          c = g * h;
          s = -(f * h);
          for (long j = 1; j <= m; ++j) {
            y = a(j, nm);
            z = a(j, i);
            a(j, nm) = (y * c) + (z * s);
            a(j, i) = -(y * s) + (z * c);
          }
        }
      }
      z = w(k);
      if (l == k) {  // converged
        // Negating w(k) together with column k of v leaves the product U W V' unchanged.
        if (z < 0.0) {
          w(k) = -z;
          for (long j = 1; j <= n; ++j) v(j, k) = -v(j, k);
        }
        break;
      }
      // Tested after convergence, so a value that settles on the last pass is still accepted; at
      // most 29 sweeps are made for each k.
      if (its == 30) {
        GIVEUP();
        recio::write_list(IOUNIT.iout, "no convergence in 30 iterations");
        SPLAT();
      }
      // Shift from the bottom 2 x 2 minor.
      x = w(l);
      nm = k - 1;
      y = w(nm);
      g = rv1(nm);
      h = rv1(k);
      f = ((y - z) * (y + z) + (g - h) * (g + h)) / (2.0 * h * y);
      g = std::sqrt(f * f + 1.0);
      // Giving the root the sign of f makes the denominator at least 1 in magnitude, so it cannot
      // vanish.
      f = ((x - z) * (x + z) + h * ((y / (f + fsign(g, f))) - h)) / x;
      // One QR sweep.
      c = 1.0;
      s = 1.0;
      for (long j = l; j <= nm; ++j) {
        const long i = j + 1;
        g = rv1(i);
        y = w(i);
        h = s * g;
        g = c * g;
        z = std::sqrt(f * f + h * h);
        rv1(j) = z;
        c = f / z;
        s = h / z;
        f = (x * c) + (g * s);
        g = -(x * s) + (g * c);
        h = y * s;
        y = y * c;
        // The rotation of columns j and i goes into v; it creates an entry below the diagonal, h,
        // which the second rotation, gathered in a, removes.
        for (long jj = 1; jj <= n; ++jj) {
          x = v(jj, j);
          z = v(jj, i);
          v(jj, j) = (x * c) + (z * s);
          v(jj, i) = -(x * s) + (z * c);
        }
        z = std::sqrt(f * f + h * h);
        w(j) = z;
        // When z is 0 both f and h are 0 and any rotation serves, so c and s keep their previous
        // values.
        if (z != 0.0) {
          z = 1.0 / z;
          c = f * z;
          s = h * z;
        }
        f = (c * g) + (s * y);
        x = -(s * g) + (c * y);
        for (long jj = 1; jj <= m; ++jj) {
          y = a(jj, j);
          z = a(jj, i);
          a(jj, j) = (y * c) + (z * s);
          a(jj, i) = -(y * s) + (z * c);
        }
      }
      // The first step of the sweep wrote its z into rv1(l), which lies outside the block; it must
      // be 0 again before the next search.
      rv1(l) = 0.0;
      rv1(k) = f;
      w(k) = x;
    }
  }
}

}  // namespace tarvex
