// Symmetry-blocked diagonalisation, canonical degenerate eigenvectors, permutations and signs.
#include "numlib/diablk.h"

#include <cmath>
#include <cstdint>
#include <string_view>
#include <vector>
#include <algorithm>

#include "frame/fatal.h"
#include "frame/memory.h"
#include "numlib/blasnames.h"
#include "numlib/sorts.h"
#include "numlib/vecalg.h"
#include "recio/recio.h"
#include "state/blocks.h"
#include "state/dims.h"

namespace tarvex {

namespace {

using I4 = std::int32_t;
using I8 = std::int64_t;

// Widened single-precision thresholds.
const double kDegen = double(1.0e-10f);  // degeneracy, and the margin of SGNEVEC
const double kSig = double(1.0e-6f);     // significant component
const double kTiny = double(1.0e-17f);   // equal magnitudes, significant signs, zeroing

inline double& el(double* a, I8 lda, I8 i, I8 j) { return a[(i - 1) + (j - 1) * lda]; }

// Text up to its last non-blank.
std::string_view trimmed(std::string_view s) {
  std::size_t n = s.size();
  while (n > 0 && s[n - 1] == ' ') --n;
  return s.substr(0, n);
}

// Checks indx(1..n) and turns it into a list of exchanges: afterwards indx(n + i) holds the
// position that position i is exchanged with (i itself when it stays), for i = 1..n in order.
// indx(2n + 1..3n) is workspace. An index outside 1..n, or one that repeats, is fatal.
void plan_exchanges(I4 n, I4* indx, const char* routine) {
  I4* where = indx + n;     // where the item wanted at each position now lies
  I4* wanted = indx + 2 * n;  // which position the item now at each place is wanted for
  for (I4 p = 0; p < n; ++p) wanted[p] = 0;
  for (I4 k = 1; k <= n; ++k) {
    const I4 ik = indx[k - 1];
    if (ik < 1 || ik > n || wanted[ik - 1] != 0) {
      // A repeated index is refused as well: the gather would lose an item.
      GIVEUP();
      recio::write_list(IOUNIT.iout, std::string_view(routine), k, ik);
      SPLAT();
    }
    where[k - 1] = ik;
    wanted[ik - 1] = k;
  }
  for (I4 i = 1; i <= n; ++i) {
    const I4 p = where[i - 1];
    if (p != i) {
      // The item now at i goes to p, where the position that wants it will find it.
      const I4 q = wanted[i - 1];
      where[q - 1] = p;
      wanted[p - 1] = q;
      wanted[i - 1] = i;
    }
  }
}

}  // namespace

// ---- permutations ----

namespace {
// The planned exchanges applied to v(1..n) in order, then the order reversed when idir < 0.
template <typename T>
void apply_exchanges(I4 idir, I4 n, const I4* swap, T* v) {
  for (I4 i = 1; i <= n; ++i) {
    const I4 p = swap[i - 1];
    if (p != i) {
      const T t = v[i - 1];
      v[i - 1] = v[p - 1];
      v[p - 1] = t;
    }
  }
  if (idir < 0)
    for (I4 i = 1; i <= n / 2; ++i) {
      const T t = v[i - 1];
      v[i - 1] = v[n - i];
      v[n - i] = t;
    }
}
}  // namespace

void SORTMATI(const I4& idir, const I4& nrow, const I4& ncol, double* a, const I4& lda, I4* indx) {
  const I4 n = nrow;
  if (n < 1) return;
  plan_exchanges(n, indx, " bad index array in sortmati ");
  const I4* swap = indx + n;
  // The row exchanges are applied column by column (contiguous memory); the result is the
  // same as exchanging whole rows in order.
  for (I8 j = 1; j <= ncol; ++j) apply_exchanges(idir, n, swap, a + (j - 1) * static_cast<I8>(lda));
}

void SORTMATJ(const I4& idir, const I4& ncol, const I4& nrow, double* a, const I4& lda, I4* indx) {
  const I4 n = ncol;
  if (n < 1) return;
  plan_exchanges(n, indx, " bad index array in sortmatj ");
  const I4* swap = indx + n;
  const I4 one = 1;
  for (I4 i = 1; i <= n; ++i) {
    const I4 p = swap[i - 1];
    if (p != i) SSWAP(nrow, a + (i - 1) * static_cast<I8>(lda), one, a + (p - 1) * static_cast<I8>(lda), one);
  }
  if (idir < 0)
    for (I4 i = 1; i <= n / 2; ++i)
      SSWAP(nrow, a + (i - 1) * static_cast<I8>(lda), one, a + static_cast<I8>(n - i) * lda, one);
}

namespace {
template <typename T>
void sort_entries(I4 idir, I4 n, T* v, I4* indx, const char* routine) {
  if (n < 1) return;
  plan_exchanges(n, indx, routine);
  apply_exchanges(idir, n, indx + n, v);
}
}  // namespace

void SORTVEC(const I4& idir, const I4& n, double* v, I4* indx) {
  sort_entries(idir, n, v, indx, " bad index array in sortvec ");
}

void SORTIVEC(const I4& idir, const I4& n, I4* iv, I4* indx) {
  sort_entries(idir, n, iv, indx, " bad index array in sortivec ");
}

// ---- signs ----

void SGNEVEC(const I4& nrow, const I4& ncol, double* c, const I4& ldc) {
  for (I8 j = 1; j <= ncol; ++j) {
    double* col = c + (j - 1) * static_cast<I8>(ldc);
    if (nrow < 1) continue;
    I4 piv = 1;
    double x = std::fabs(col[0]);
    for (I4 d = 1; d <= nrow; ++d) {
      const double y = std::fabs(col[d - 1]);
      // (y > x) first: the margin only matters for the few entries that pass it.
      if (y > x && y > x * (1.0 + d * kDegen)) {
        piv = d;
        x = y;
      }
    }
    if (col[piv - 1] < 0.0)
      for (I4 k = 0; k < nrow; ++k) col[k] = -col[k];
  }
}

void SGN2EVEC(const I4& nrow, const I4& ncol, double* c, const I4& ldc) {
  for (I8 j = 1; j <= ncol; ++j) {
    double* col = c + (j - 1) * static_cast<I8>(ldc);
    for (I4 k = 0; k < nrow; ++k) {
      if (std::fabs(col[k]) > kSig) {
        if (col[k] < 0.0)
          for (I4 l = 0; l < nrow; ++l) col[l] = -col[l];
        break;
      }
    }
  }
}

// ---- zeroing ----

void ZEROSPC(double* a, const I4* isym) {
  const I8 n = JOBDIMS.nfb;
  for (I8 j = 1; j <= n; ++j)
    for (I8 i = 1; i <= n; ++i)
      if (i != j && (isym[i - 1] != isym[j - 1] || isym[i - 1] < 0 || isym[j - 1] < 0)) {
        el(a, n, i, j) = 0.0;
        el(a, n, j, i) = 0.0;
      }
}

void ZEROSP(const I4& n, double* a) {
  for (I4 i = 0; i < n; ++i) a[i] = 0.0;
}

// ---- canonical degenerate vectors ----

namespace {

// The eliminations of a degenerate run are applied lazily, a group at a time: each open column
// then takes a whole group of eliminations while it sits in the cache, instead of the whole run
// being swept once per elimination. Every element still sees its eliminations one by one in the
// original order, with the zeroing after each, so the result is the same bit for bit.
constexpr I4 kLazyGroup = 32;

struct LazyEliminations {
  I8 ld = 0;
  I4 n = 0;        // rows 1..n are zeroed after an elimination, rows n+1..ld are not
  I4 first = 0;    // first column of the run
  I4 count = 0;    // eliminations pending in this group
  I4 rs = 1;       // rows rs..re were brought up to date during this group...
  I4 re = 0;
  std::vector<I4> mark;      // ...each after the first mark(row - rs) eliminations
  I4 pivot[kLazyGroup] = {};  // column of each pending elimination (closed and final)
  std::vector<double> t;     // factor of each pending elimination, by column; 0: not applied
  std::size_t width = 0;     // columns of the run

  double& factor(I4 m, I4 j) { return t[static_cast<std::size_t>(m) * width + static_cast<std::size_t>(j - first)]; }

  static double eliminate(double x, double f, double l, bool zero) {
    const double y = x - f * l;
    return zero && std::fabs(y) <= kTiny ? 0.0 : y;
  }

  // Rows k0..k1 of column cj take elimination (f, l).
  void sweep(double* cj, const double* l, double f, I8 k0, I8 k1) const {
    const I8 kz = std::min<I8>(k1, n);
    for (I8 k = k0; k <= kz; ++k) {
      const double y = cj[k - 1] - f * l[k - 1];
      cj[k - 1] = std::fabs(y) <= kTiny ? 0.0 : y;
    }
    for (I8 k = std::max<I8>(k0, I8{n} + 1); k <= k1; ++k) cj[k - 1] = cj[k - 1] - f * l[k - 1];
  }

  // Column j up to date on every row.
  void settle(double* c, I4 j) {
    double* cj = &el(c, ld, 1, j);
    for (I4 m = 0; m < count; ++m) {
      const double f = factor(m, j);
      if (f == 0.0) continue;
      const double* l = &el(c, ld, 1, pivot[m]);
      if (re >= rs) {
        sweep(cj, l, f, 1, rs - 1);
        for (I4 k = rs; k <= re; ++k)
          if (m >= mark[static_cast<std::size_t>(k - rs)]) cj[k - 1] = eliminate(cj[k - 1], f, l[k - 1], k <= n);
        sweep(cj, l, f, I8{re} + 1, ld);
      } else {
        sweep(cj, l, f, 1, ld);
      }
    }
  }

  // Row r of the open columns up to date (r has not been touched in this group).
  void settle_row(double* c, I4 r, I4 last) {
    if (re < rs) rs = r;
    re = r;
    mark[static_cast<std::size_t>(r - rs)] = count;
    if (count == 0) return;
    for (I4 j = first; j <= last; ++j) {
      double& x = el(c, ld, r, j);
      for (I4 m = 0; m < count; ++m) {
        const double f = factor(m, j);
        if (f != 0.0) x = eliminate(x, f, el(c, ld, r, pivot[m]), r <= n);
      }
    }
  }

  // Every open column up to date; a new group starts after row r.
  void flush(double* c, I4 last, I4 r) {
    for (I4 j = first; j <= last; ++j) settle(c, j);
    count = 0;
    rs = r + 1;
    re = r;
  }

  void swap_factors(I4 j1, I4 j2) {
    for (I4 m = 0; m < count; ++m) std::swap(factor(m, j1), factor(m, j2));
  }
};

}  // namespace

void DAYGLO(const I4& mode, const I4& lda, const I4& n, const I4& len, const I4& start, const I4& ioff,
            double* c, double* /*work*/, double* e) {
  const I8 ld = lda;
  const I4 first = ioff + start - 1;
  I4 last = first + len - 1;
  const I4 rend = ioff + n - 1;  // last row of the block
  const I4 one = 1;
  LazyEliminations lazy;
  lazy.ld = ld;
  lazy.n = n;
  lazy.first = first;
  lazy.rs = ioff;
  lazy.re = ioff - 1;
  lazy.mark.assign(static_cast<std::size_t>(n), 0);
  lazy.width = static_cast<std::size_t>(len);
  if (mode == 1) lazy.t.assign(static_cast<std::size_t>(kLazyGroup) * lazy.width, 0.0);
  double best = 0.0;
  I4 jbest = first;
  for (I4 r = ioff; r <= rend; ++r) {
    lazy.settle_row(c, r, last);
    for (I4 j = first; j <= last; ++j) {
      const double x = std::fabs(el(c, ld, r, j));
      if (x > best + kSig) {
        jbest = j;
        best = x;
      } else if (JOBOPTS.iopt(20) == 1 && best > kSig && std::fabs(x - best) <= kSig && j != jbest) {
        // A tie reads and may flip whole columns: bring them all up to date first.
        if (lazy.count > 0) lazy.flush(c, last, r);
        // The first later row where the magnitudes differ decides.
        bool decided = false;
        for (I4 rr = r + 1; rr <= rend; ++rr) {
          const double xj = std::fabs(el(c, ld, rr, j));
          const double xb = std::fabs(el(c, ld, rr, jbest));
          if (std::fabs(xj - xb) > kTiny) {
            if (xj > xb) {
              jbest = j;
              best = x;
            }
            decided = true;
            break;
          }
        }
        if (!decided) {
          // Equal magnitudes throughout: the first-component sign, then the first row of
          // opposite signs picks the column with the positive entry.
          SGN2EVEC(n, one, &el(c, ld, ioff, j), lda);
          SGN2EVEC(n, one, &el(c, ld, ioff, jbest), lda);
          bool found = false;
          for (I4 rr = ioff; rr <= rend; ++rr) {
            const double cj = el(c, ld, rr, j);
            const double cb = el(c, ld, rr, jbest);
            if ((cj > kTiny && cb < -kTiny) || (cb > kTiny && cj < -kTiny)) {
              if (cj > kTiny) {
                jbest = j;
                best = x;
              }
              found = true;
              break;
            }
          }
          if (!found) {
            GIVEUP();
            recio::write_list(IOUNIT.iout, " DayGlo: identical eigenvectors ");
            SPLAT();
          }
        }
      }
    }
    if (best > kSig) {
      if (jbest != last) {
        SSWAP(lda, &el(c, ld, 1, jbest), one, &el(c, ld, 1, last), one);
        lazy.swap_factors(jbest, last);
        const double t = e[jbest - 1];
        e[jbest - 1] = e[last - 1];
        e[last - 1] = t;
      }
      if (mode == 1) {
        // Column last is fixed: up to date now, its row-r entry eliminated from the others.
        lazy.settle(c, last);
        const double piv = el(c, ld, r, last);
        const I4 m = lazy.count;
        lazy.pivot[m] = last;
        for (I4 j = first; j <= last - 1; ++j) {
          const double t = el(c, ld, r, j) / piv;
          lazy.factor(m, j) = std::fabs(t) > kTiny ? t : 0.0;
        }
        lazy.factor(m, last) = 0.0;
        ++lazy.count;
      }
      --last;
      best = 0.0;
      jbest = first;
      if (last < first) return;
      if (lazy.count == kLazyGroup) lazy.flush(c, last, r);
    }
  }
  if (last > first) {
    GIVEUP();
    recio::write_list(IOUNIT.iout, " DayGlo: could not sort all orbitals ");
    SPLAT();
  }
  lazy.flush(c, last, rend);
}

void GIGOLO(const I4& mode, const I4& /*iprint*/, const I4& n, const I4& ioff, const I4& lda, double* e,
            double* c, double* work) {
  if (n <= 1) return;
  I4 start = 1;  // start of the current run, relative to ioff
  for (I4 k = 2; k <= n; ++k) {
    // Neighbours closer than the threshold belong to one run. The distance is taken in
    // magnitude so that a descending spectrum is treated like an ascending one.
    const double gap = std::fabs(e[ioff + k - 2] - e[ioff + k - 3]);
    if (gap > kDegen) {
      const I4 len = k - start;
      if (len >= 2) DAYGLO(mode, lda, n, len, start, ioff, c, work, e);
      start = k;
    }
  }
  const I4 len = n + 1 - start;
  if (len >= 2) DAYGLO(mode, lda, n, len, start, ioff, c, work, e);
}

// ---- eigensolver wrapper ----

void OSSYEV(std::string_view name, const I4& n, double* a, const I4& lda, double* w, double* work,
            const I4& lwork, I4& info) {
  SSYEV("V", "U", n, a, lda, w, work, lwork, info);
  if (info != 0) {
    GIVEUP();
    recio::write(IOUNIT.iout, "(A,A)", info < 0 ? " bad input to ossyev in " : " diagonalization failed in ",
                 trimmed(name));
    recio::write(IOUNIT.iout, "(A,I4)", " return code = ", info);
    SPLAT();
  }
  if (JOBOPTS.iopt(16) != -1) {
    if (n < 1) {
      GIVEUP();
      recio::write(IOUNIT.iout, "(A)", " Gigolo: called for no orbitals ");
      recio::write(IOUNIT.iout, "(A,A)", " from ", trimmed(name));
      SPLAT();
    }
    const I4 one = 1;
    GIGOLO(one, JOBOPTS.iprt(169), n, one, lda, w, a, work);
    ORTHD(a, lda, n, n);
  }
}

// ---- blocked diagonalisation ----

namespace {

// Blocks from this size on go to the divide-and-conquer driver: the same eigenpairs, with the
// degenerate runs made canonical afterwards as for the QR driver, at a fraction of the time.
constexpr I4 kDivideAndConquer = 128;

void block_eigen(I4 m, double* a, I4 lda, double* e, double* wk3, I4 lwork, I4& info) {
  if (m < kDivideAndConquer) {
    SSYEV("V", "U", m, a, lda, e, wk3, lwork, info);
    return;
  }
  const I4 lw = 1 + 6 * m + 2 * m * m, liw = 3 + 5 * m;
  std::vector<double> work(static_cast<std::size_t>(lw));
  std::vector<I4> iwork(static_cast<std::size_t>(liw));
  SSYEVD("V", "U", m, a, lda, e, work.data(), lw, iwork.data(), liw, info);
}

}  // namespace

void DIABLK(const I4& ideg, const I4& isort, const I4& n, double* a, const I4& lda, double* e,
            const I4* isym, double* wk3, I4* ilab, I4* icnt, I4* iperm) {
  if (n < 1) return;
  const I8 ld = lda;
  const I4 iout = IOUNIT.iout;
  const bool prt = JOBOPTS.iprt(169) > 1;

  // 1. Canonical degenerate vectors?
  const I4 i16 = JOBOPTS.iopt(16);
  const bool canon = i16 == 1 || (i16 != -1 && ideg == 1);

  // 2. Decouple rows of different labels, and rows of negative label from all others.
  for (I8 j = 1; j <= n; ++j) {
    const I4 lj = isym[j - 1];
    double* col = &el(a, ld, 1, j);
    for (I8 i = 1; i <= n; ++i) {
      const I4 li = isym[i - 1];
      if ((li != lj || li < 0) && i != j) col[i - 1] = 0.0;
    }
  }
  for (I4 k = 0; k < n; ++k) wk3[k] = 0.0;

  // 3. Distinct labels in the order of first appearance, with their row counts.
  I4 nblk = 0;
  for (I4 i = 0; i < n; ++i) {
    I4 b = 0;
    while (b < nblk && ilab[b] != isym[i]) ++b;
    if (b == nblk) {
      ilab[nblk] = isym[i];
      icnt[nblk] = 0;
      ++nblk;
    }
    ++icnt[b];
  }
  if (prt) {
    recio::write_list(iout, " Number of Block  ", nblk);
    recio::write_list(iout, " Label of each Block  ");
    recio::write(iout, "(16I5)", recio::arr(ilab, static_cast<std::size_t>(nblk)));
    recio::write_list(iout, " Number of elements in each Block  ");
    recio::write(iout, "(16I5)", recio::arr(icnt, static_cast<std::size_t>(nblk)));
  }

  // 4. Rows of each block together, blocks in the order above, rows in increasing order.
  {
    I4 p = 0;
    for (I4 b = 0; b < nblk; ++b)
      for (I4 i = 1; i <= n; ++i)
        if (isym[i - 1] == ilab[b]) iperm[p++] = i;
  }
  const I4 zero = 0;
  SORTMATI(zero, n, n, a, lda, iperm);
  SORTMATJ(zero, n, n, a, lda, iperm);

  // 5. Descending within blocks: diagonalise -A.
  if (isort == -1)
    for (I8 j = 1; j <= n; ++j)
      for (I8 i = 1; i <= n; ++i) el(a, ld, i, j) = -el(a, ld, i, j);

  // 6. Each block.
  {
    I4 s = 1;
    const I4 lwork = 3 * lda;
    for (I4 b = 0; b < nblk; ++b) {
      const I4 m = icnt[b];
      if (ilab[b] < 0) {
        for (I4 k = s; k < s + m; ++k) {
          e[k - 1] = el(a, ld, k, k);
          el(a, ld, k, k) = 1.0;
        }
      } else {
        I4 info = 0;
        block_eigen(m, &el(a, ld, s, s), lda, e + (s - 1), wk3, lwork, info);
        if (info < 0) {
          GIVEUP();
          recio::write_list(iout, " bad input to ssyev in diablk ", info);
          SPLAT();
        }
        if (info > 0) {
          GIVEUP();
          recio::write_list(iout, " diagonalization failed in diablk ", info);
          SPLAT();
        }
        if (canon) {
          const I4 one = 1;
          GIGOLO(one, JOBOPTS.iprt(169), m, s, lda, e, a, wk3);
        }
        ORTHD(&el(a, ld, s, s), lda, m, m);
      }
      s += m;
    }
  }

  // 7. Eigenvalues of A again.
  if (isort == -1)
    for (I4 k = 0; k < n; ++k) e[k] = -e[k];

  // 8. Signs.
  if (canon)
    SGN2EVEC(n, n, a, lda);
  else
    SGNEVEC(n, n, a, lda);

  // 9. Put back: row i returns from its blocked position.
  {
    I4 p = 0;
    for (I4 b = 0; b < nblk; ++b)
      for (I4 i = 1; i <= n; ++i)
        if (isym[i - 1] == ilab[b]) iperm[i - 1] = ++p;
  }
  SORTMATI(zero, n, n, a, lda, iperm);
  SORTMATJ(zero, n, n, a, lda, iperm);
  SORTVEC(zero, n, e, iperm);

  // 10. The whole spectrum in order.
  if (isort > 1 || isort < -1) {
    INDEXX(n, e, iperm);
    SORTMATJ(isort, n, n, a, lda, iperm);
    SORTVEC(isort, n, e, iperm);
    if (canon) {
      const I4 two = 2, one = 1;
      GIGOLO(two, JOBOPTS.iprt(169), n, one, lda, e, a, wk3);
    }
  }

  // 11. Eigenvectors.
  if (prt) {
    recio::write_list(iout, " Eigenvectors From Zdiablk");
    for (I4 j = 1; j <= n; ++j) {
      recio::write(iout, "(2X,I3,1X,F14.9)", j, e[j - 1]);
      recio::write(iout, "(7F11.8)", recio::arr(&el(a, ld, 1, j), static_cast<std::size_t>(lda)));
    }
  }
}

void ZDIABLK(const I4& ideg, const I4& isort, const I4& n, double* a, const I4& lda, double* e,
             const I4* isym) {
  std::int64_t iwk3 = 0, it1 = 0, it2 = 0, it3 = 0;
  FMALLOC("wk3     ", 2, 3 * static_cast<I8>(lda), iwk3);
  FMALLOC("itmp1   ", 1, lda, it1);
  FMALLOC("itmp2   ", 1, lda, it2);
  FMALLOC("itmp3   ", 1, 3 * static_cast<I8>(lda), it3);
  DIABLK(ideg, isort, n, a, lda, e, isym, bw_real(iwk3), bw_int(it1), bw_int(it2), bw_int(it3));
  FFREE(it3);
  FFREE(it2);
  FFREE(it1);
  FFREE(iwk3);
}

}  // namespace tarvex
