/*
 * Supplies the steps that builders of <aa|bc> batches string together: strided inputs are copied
 * into dense arrays of n rows, bra factors and prefactors are spread over the quartets, finished
 * Hermite blocks become Cartesian ones and the build routine is called. Bra data are read through
 * a BraPair made from the pool pointers of aa_parts. A layout planner takes the item count mc from
 * items_fitting and turns share offsets into start words with word. The dense arrays must be
 * filled before the kernels run, to_cartesian follows the kernels, and hand_off comes last.
 */
#include "integrals/multicentre/mkaabc_parts.h"

#include <algorithm>

#include "frame/fatal.h"
#include "frame/memory.h"
#include "integrals/driver/tables.h"
#include "integrals/multicentre/batch_index.h"
#include "integrals/transforms/trnsfm.h"
#include "numlib/blasnames.h"
#include "recio/recio.h"
#include "state/atei.h"
#include "state/blocks.h"

namespace tarvex::aabc {

// Slab B lies np * npk * nk doubles after slab A: 12 for np = 3, npk = 2, nk = 2. ap4 may be null
// as long as moment is not called on the result.
BraPair bra_pair(const double* ap1, const double* ap2, const double* ap3, const double* ap4, I4 p,
                 I4 k) {
  BraPair b;
  b.np = ATEICTL.nprimk;
  b.npk = ATEICTL.npairk;
  b.nk = ATKINDS.nkind;
  b.w = ap1;
  b.h = ap2;
  b.fa = ap3;
  b.fb = ap3 + b.np * b.npk * b.nk;
  b.mom = ap4;
  b.p = p;
  b.k = k;
  return b;
}

void aa_parts(const double*& ap1, const double*& ap2, const double*& ap3, const double*& ap4) {
  ap1 = bw_real(ATEICTL.iaapr(1));
  ap2 = bw_real(ATEICTL.iaapr(2));
  ap3 = bw_real(ATEICTL.iaapr(3));
  ap4 = bw_real(ATEICTL.iaapr(4));
}

void gather(I4 n, I4 m, idx ld, const double* src, I4 off, double* dst) {
  for (I4 j = 0; j < m; ++j) {
    const double* s = src + ld * (off + j);
    double* d = dst + static_cast<idx>(n) * j;
    for (I4 i = 0; i < n; ++i) d[i] = s[i];
  }
}

void bra_factors(I4 n, I4 nq, I4 q0, const BraPair& bp, double* fa, double* fb) {
  for (I4 j = 0; j < nq; ++j) {
    const double a = bp.a(q0 + j + 1), b = bp.b(q0 + j + 1);
    double* x = fa + static_cast<idx>(n) * j;
    double* y = fb + static_cast<idx>(n) * j;
    for (I4 i = 0; i < n; ++i) x[i] = a, y[i] = b;
  }
}

void quartet_prefactors(I4 n, I4 nk, I4 nq, I4 q0, const BraPair& bp, idx ld, const double* ubcd,
                        I4 koff, double* pref) {
  for (I4 j = 0; j < nq; ++j) {
    const double w = bp.weight(q0 + j + 1);
    for (I4 k = 0; k < nk; ++k) {
      const double* u = ubcd + ld * (koff + k);
      double* x = pref + static_cast<idx>(n) * (k + static_cast<idx>(nk) * j);
      for (I4 i = 0; i < n; ++i) x[i] = w * u[i];
    }
  }
}

void replicate_pq(I4 n, I4 nk, I4 nq, idx ld, const double* v1, I4 n1, const double* v2,
                  double* pqr) {
  const idx blk = static_cast<idx>(n) * nk, quart = blk * nq;
  // v2 is packed for the nk - n1 pairs it serves: with nk = 5 and n1 = 2, pair k = 3 reads its
  // column 1. v1 may be null when n1 is 0, and v2 when n1 equals nk.
  const idx ld2 = static_cast<idx>(nk - n1);
  for (I4 c = 0; c < 3; ++c) {
    double* first = pqr + quart * c;
    for (I4 k = 0; k < nk; ++k) {
      const double* s = k < n1 ? v1 + ld * (k + static_cast<idx>(n1) * c)
                               : v2 + ld * ((k - n1) + ld2 * c);
      double* d = first + static_cast<idx>(n) * k;
      for (I4 i = 0; i < n; ++i) d[i] = s[i];
    }
    for (I4 j = 1; j < nq; ++j) std::copy(first, first + blk, first + blk * j);
  }
}

void moments(I4 n, I4 nk, const BraPair& bp, I4 s, double* bcl) {
  const idx blk = static_cast<idx>(n) * nk;
  for (I4 c = 1; c <= 4; ++c) std::fill(bcl + blk * (c - 1), bcl + blk * c, bp.moment(c, s));
}

void to_cartesian(I4 n, I4 lev, I4 t, double* VH, double* VC, const double* GV, double* GREP) {
  if (lev == 0 && t == 0) return;
  if (lev == 0) {
    TRNSFM(VH, VC, t, 2, n, GV);
    return;
  }
  if (t == 0) {
    if (lev >= 2) TRNSFM(VH, VC, lev, 1, n, GREP);
    return;
  }
  const I4 nhk = NHBLK(t, 2), nca = NCARTPR(lev);
  if (lev == 1) {
    // Both branches must leave the transposed block in VH, the input of the ket transform below;
    // this one copies it back because TRNSPS wrote to VC.
    TRNSPS(VH, VC, nhk, nca, n);
    const blas_int len = nca * nhk * n, one = 1;
    SCOPY(len, VC, one, VH, one);
  } else {
    const I4 rows = nhk * n;
    TRNSFM(VH, VC, lev, 1, rows, GREP);
    TRNSPS(VC, VH, nhk, nca, n);
  }
  // The ket transform sees nca * n rows, so the n ket vectors in GV are first repeated for each
  // bra component.
  DUPDMC(n, nca, GV, GREP);
  const I4 rows = nca * n;
  TRNSFM(VH, VC, t, 2, rows, GREP);
}

void hand_off(AabcFokFn fok, I4 n, I4 lev, I4 t, const I4* ind, double* vc, I4 mode) {
  const std::int64_t m2 = static_cast<std::int64_t>(STRIPPOS.mxcomp) * STRIPPOS.mxcomp;
  // The products are formed in 64 bits. With n = 128 and mxcomp = 6, dv takes 4608 words and fv
  // 27648 when ifull4 is set.
  const std::int64_t nfv = n * m2 * (ATEICTL.ifull4 != 0 ? STRIPPOS.mxcomp : 1), ndv = n * m2;
  std::int64_t ifv, idv;
  FMALLOC("fv      ", 2, nfv, ifv);
  FMALLOC("dv      ", 2, ndv, idv);
  fok(n, NCARTPR(lev), NCARTPR(t), lev, t, ind, vc, mode, bw_real(ifv), bw_real(idv));
  FFREE(idv);
  FFREE(ifv);
}

Lists::Lists(I4 lev, I4 t)
    : bt(&TERMQ(1, IFTERM(lev, 1))), bmx(&MXTERM(1, lev, 1)), lv(&LEVLST(IFLEV(t, 2))),
      kt(&TERMQ(1, IFTERM(t, 2))), kmx(&MXTERM(1, t, 2)), nbt(NTERM(lev, 1)), nlv(NLEV(t, 2)),
      nkt(NTERM(t, 2)) {}

I4 word(std::int64_t s, I4 mc) { return static_cast<I4>(1 + s * mc); }

I4 items_fitting(std::int64_t d, const char* who) {
  const std::int64_t fr = static_cast<std::int64_t>(ATEICTL.ntrunk) - ATEICTL.itrmark;
  // The division rounds down, so 1000 free words at 300 per item give 3 items; a d of zero or less
  // takes the fatal path.
  const std::int64_t mc = d > 0 ? fr / d : 0;
  if (mc < 1) {
    GIVEUP();
    recio::write_list(IOUNIT.iout, " trunk too small for one item in ", who, d, fr);
    SPLAT();
  }
  return static_cast<I4>(mc);
}

}  // namespace tarvex::aabc
