// Vector helpers, orthonormalisation, and strip-store matrix products.
#include "numlib/vecalg.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <system_error>
#include <vector>

#include "files/strip_store.h"
#include "frame/fatal.h"
#include "frame/memory.h"
#include "frame/timing.h"
#include "numlib/blasnames.h"
#include "recio/recio.h"
#include "state/blocks.h"

namespace tarvex {

namespace {

using I4 = std::int32_t;
using I8 = std::int64_t;

const double kTiny = double(1.0e-17f);   // overlaps too small to project, and zeroing
const double kEmpty = double(1.0e-12f);  // squared length of a column that is gone

inline double& el(double* a, I8 lda, I8 i, I8 j) { return a[(i - 1) + (j - 1) * lda]; }
inline const double& el(const double* a, I8 lda, I8 i, I8 j) { return a[(i - 1) + (j - 1) * lda]; }

constexpr I4 kOne = 1;

}  // namespace

// ---- vectors and small matrices ----

void VZERO(double* v, const I4& n) {
  for (I4 i = 0; i < n; ++i) v[i] = 0.0;
}

void MZERO(double* a, const I4& lda, const I4& n) {
  for (I8 j = 1; j <= n; ++j)
    for (I8 i = 1; i <= n; ++i) el(a, lda, i, j) = 0.0;
}

void IFILL(I4* ia, const I4& /*ldum*/, const I4& i1, const I4& i2, const I4& iv) {
  for (I4 i = i1; i <= i2; ++i) ia[i - 1] = iv;
}

void RFILL(double* a, const I4& /*ldum*/, const I4& i1, const I4& i2, const double& v) {
  for (I4 i = i1; i <= i2; ++i) a[i - 1] = v;
}

void VPROD(double* c, const double* a, const double* b) {
  const double c1 = a[1] * b[2] - a[2] * b[1];
  const double c2 = a[2] * b[0] - a[0] * b[2];
  const double c3 = a[0] * b[1] - a[1] * b[0];
  c[0] = c1;
  c[1] = c2;
  c[2] = c3;
}

void NORMAL(const I4& n, double* v) {
  const double r = SNRM2(n, v, kOne);
  if (r == 0.0) {
    GIVEUP();
    recio::write_list(IOUNIT.iout, " Can't normalize vector, subroutine normal ");
    SPLAT();
  }
  SSCAL(n, 1.0 / r, v, kOne);
}

void SCHMIDT(const I4& n, const I4& ld, double* v, const I4& k, const I4& i1, const I4& i2) {
  double* vk = &el(v, ld, 1, k);
  for (I4 i = i1; i <= i2; ++i) {
    const double* vi = &el(v, ld, 1, i);
    const double d = SDOT(n, vi, kOne, vk, kOne);
    SAXPY(n, -d, vi, kOne, vk, kOne);
  }
}

void DINC(const I4& n, const I4& m, const I4& i0, const I4& j0, const double* a, double* b) {
  const I8 nfb = JOBDIMS.nfb;
  for (I8 j = 1; j <= m; ++j)
    for (I8 i = 1; i <= n; ++i) el(b, n, i, j) = el(a, nfb, i0 + i, j0 + j);
}

void TRNSPOZ(double* a, const I4& lda, const I4& n) {
  for (I8 j = 2; j <= n; ++j)
    for (I8 i = 1; i < j; ++i) {
      const double t = el(a, lda, i, j);
      el(a, lda, i, j) = el(a, lda, j, i);
      el(a, lda, j, i) = t;
    }
}

// ---- orthonormalisation ----

namespace {

// Projects column j of c off column i (both length n): one step of modified Gram-Schmidt.
// The overlap is kept per column, first occurrence of the largest, in the order of the steps.
struct ColumnMax {
  double big = 0.0;
  I4 i = 0;
};
inline void project(I4 n, const double* ci, double* cj, I4 i, ColumnMax& mx) {
  const double d = SDOT(n, ci, kOne, cj, kOne);
  const double ad = std::fabs(d);
  if (ad >= kTiny) SAXPY(n, -d, ci, kOne, cj, kOne);
  if (ad > mx.big) {
    mx.big = ad;
    mx.i = i;
  }
}

// Columns handled together: their projections on the columns before the group do not depend on
// one another, so they are done first, then the group is finished column by column. Every
// column still sees its projections in the order 1, 2, ..., j-1 with the same operands, so the
// result does not depend on the grouping.
constexpr I4 kGroup = 64;

// Projections of columns j0..j1 on columns 1..j0-1.
void project_group(I4 n, double* c, I4 ldc, I4 j0, I4 j1, ColumnMax* mx) {
  for (I4 j = j0; j <= j1; ++j) {
    double* cj = &el(c, ldc, 1, j);
    for (I4 i = 1; i < j0; ++i) project(n, &el(c, ldc, 1, i), cj, i, mx[j - j0]);
  }
}

}  // namespace

void ORTHD(double* c, const I4& ldc, const I4& n, const I4& m) {
  double tu = 0, ts = 0;
  TIME1(tu, ts);
  double big = 0.0;
  I4 ibig = 0, jbig = 0;
  ColumnMax mx[kGroup];
  for (I4 j0 = 1; j0 <= m; j0 += kGroup) {
    const I4 j1 = std::min<I4>(m, j0 + kGroup - 1);
    for (I4 j = j0; j <= j1; ++j) mx[j - j0] = ColumnMax{};
    project_group(n, c, ldc, j0, j1, mx);
    for (I4 j = j0; j <= j1; ++j) {
      double* cj = &el(c, ldc, 1, j);
      ColumnMax& mj = mx[j - j0];
      for (int pass = 1;; ++pass) {
        for (I4 i = pass == 1 ? j0 : 1; i < j; ++i) project(n, &el(c, ldc, 1, i), cj, i, mj);
        long double s = 0.0L;
        for (I4 k = 0; k < n; ++k) s += static_cast<long double>(cj[k]) * cj[k];
        bool lost = std::fabs(static_cast<double>(s)) < kEmpty;
        if (!lost) {
          const double f = static_cast<double>(1.0L / std::sqrt(s));
          for (I4 k = 0; k < n; ++k) {
            const double x = f * cj[k];
            cj[k] = std::fabs(x) < kTiny ? 0.0 : x;
          }
          // More than nine tenths of the length went to the projections: once more.
          if (f > 10.0) {
            if (pass == 1) continue;
            lost = true;
          }
        }
        if (lost) {
          GIVEUP();
          recio::write(IOUNIT.iout, "(/,/,5X,A,I2,A)", " orthd: vector no. ", j, " can't be renormalized");
          SPLAT();
        }
        break;
      }
      if (mj.big > big) {
        big = mj.big;
        ibig = mj.i;
        jbig = j;
      }
    }
  }
  if (JOBOPTS.iprt(198) > 1) {
    recio::write_list(IOUNIT.iout, " Largest Off-Diagonal in Orthd ", ibig, jbig, big);
    TIME2(tu, ts, " -orthd   ");
  }
}

void ORTHE(double* c, double* s) {
  const I4 nfb = JOBDIMS.nfb;
  const I8 nocc = JOBDIMS.nocc;
  for (I4 i = 1; i <= nocc; ++i) {
    const double d = el(s, nocc, i, i);
    // A diagonal that is not positive is no overlap of a real orbital (its root would poison
    // the orbitals with NaN): refused like a zero one.
    if (!(d > 0.0)) {
      GIVEUP();
      recio::write_list(IOUNIT.iout, " Orthe: Can't renormalize orbital ", i);
      SPLAT();
    }
    const double f = 1.0 / std::sqrt(d);
    for (I8 k = i; k <= nocc; ++k) el(s, nocc, k, i) *= f;
    SSCAL(nfb, f, &el(c, nfb, 1, i), kOne);
    for (I4 j = i + 1; j <= nocc; ++j) {
      const double t = el(s, nocc, j, i);
      for (I8 k = j; k <= nocc; ++k) el(s, nocc, k, j) -= t * el(s, nocc, k, i);
      SAXPY(nfb, -t, &el(c, nfb, 1, i), kOne, &el(c, nfb, 1, j), kOne);
    }
  }
}

// ---- matrices of the strip store ----

void COPYNXN(const I4& lbla, const I4& lblb, const I4& ncol) {
  const I4 nfb = JOBDIMS.nfb;
  std::int64_t ip = 0;
  FMALLOC("copynxn ", 2, static_cast<I8>(nfb) * ncol, ip);
  RDSTRIP(nfb, ncol, lbla, 0, bw_real(ip));
  WRSTRIP(nfb, ncol, lblb, 0, bw_real(ip));
  FFREE(ip);
}

void ZAXPYNXN(const double& alpha, const I4& lbla, const I4& lblb) {
  const I4 nfb = JOBDIMS.nfb;
  const I8 nn = static_cast<I8>(nfb) * nfb;
  std::int64_t ia = 0, ib = 0;
  FMALLOC("aofaofoc", 2, nn, ia);
  FMALLOC("aovaofoc", 2, nn, ib);
  RDSTRIP(nfb, nfb, lbla, 0, bw_real(ia));
  RDSTRIP(nfb, nfb, lblb, 0, bw_real(ib));
  SAXPY(static_cast<I4>(nn), alpha, bw_real(ia), kOne, bw_real(ib), kOne);
  WRSTRIP(nfb, nfb, lblb, 0, bw_real(ib));
  FFREE(ib);
  FFREE(ia);
}

void MADDNXN(const I4& l0, const I4& n, const double* c, double* d, double* w) {
  const I4 nfb = JOBDIMS.nfb;
  const I4 nn = nfb * nfb;
  for (I4 i = 1; i <= n; ++i) {
    RDSTRIP(nfb, nfb, l0 + i, 0, w);
    SAXPY(nn, c[i - 1], w, kOne, d, kOne);
  }
}

void OOCNXN(std::string_view op, double* a, const I4& lblb, const I4& lblc, double* w1, double* w2) {
  const char c0 = op.empty() ? ' ' : op[0];
  if (c0 != 'n' && c0 != 't') {
    GIVEUP();
    recio::write_list(IOUNIT.iout, " Illegal to oocnxn, first variable: ", std::string_view(&c0, 1));
    SPLAT();
  }
  // op(a) is handed to the product as it stands: a is never modified.
  const char* trans = c0 == 't' ? "T" : "N";
  const I4 nfb = JOBDIMS.nfb;
  const I4 nstrip = STRIPGEOM.nstrip;
  for (I4 k = 1; k <= nstrip; ++k) {
    const I4 nc = STRIPGEOM.ncol(k);
    RDSTRIP(nfb, nc, lblb, k, w1);
    SGEMM(trans, "N", nfb, nc, nfb, 1.0, a, nfb, w1, nfb, 0.0, w2, nfb);
    WRSTRIP(nfb, nc, lblc, k, w2);
  }
}

void ABANXN(double* a, const I4& lblout, const I4& lblb, const I4& lblq, double* w1, double* w2) {
  const I4 nfb = JOBDIMS.nfb;
  const I4 scratch = 9;
  OOCNXN("n", a, lblb, scratch, w1, w2);  // matrix 9 := A B
  const char* op = lblq >= 0 ? "n" : "t";
  RDSTRIP(nfb, nfb, lblq >= 0 ? lblq : lblb, 0, a);
  if (lblout >= 0) {
    OOCNXN(op, a, scratch, lblout, w1, w2);
  } else {
    OOCNXN(op, a, scratch, scratch, w1, w2);
    RDSTRIP(nfb, nfb, scratch, 0, a);
  }
}

void ZABANXN(const I4& lbla, const I4& lblb) {
  const I4 nfb = JOBDIMS.nfb;
  const I8 strip = static_cast<I8>(nfb) * RUNCTL.mtrip;
  std::int64_t it = 0, iw2 = 0, iw1 = 0;
  FMALLOC("tempgvir", 2, static_cast<I8>(nfb) * nfb, it);
  FMALLOC("tmpgvirt", 2, strip, iw2);
  FMALLOC("wk1lgvir", 2, strip, iw1);
  RDSTRIP(nfb, nfb, lbla, 0, bw_real(it));
  ABANXN(bw_real(it), lbla, lblb, -1, bw_real(iw1), bw_real(iw2));
  FFREE(iw1);
  FFREE(iw2);
  FFREE(it);
}

}  // namespace tarvex
