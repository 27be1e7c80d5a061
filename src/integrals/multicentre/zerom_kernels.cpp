/*
 * Column kernels that turn batched integral intermediates into block columns, nearly all through
 * one primitive: an element-wise multiply-add over the n batch items. Expansion kernels build
 * components from orders through a slot table, contraction kernels sum over bra or ket primitives,
 * and the finishes and increments scatter term blocks into output or accumulator columns. The
 * caller owns the arrays and passes the extents, and nothing is bounds-checked. The finishes and
 * increments share one term walk, so their column numbering agrees. Several public entries differ
 * only in argument order and forward to a shared helper.
 */
#include "integrals/multicentre/zerom_kernels.h"

#include <cstddef>

#include "integrals/driver/tables.h"
#include "integrals/kernels/components.h"
#include "integrals/kernels/pq_bra.h"
#include "integrals/kernels/primsums.h"
#include "integrals/multicentre/pipectl.h"

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("vect-cost-model=dynamic")
#endif

namespace tarvex {

namespace {

using idx = std::ptrdiff_t;
using I4 = std::int32_t;

// The __restrict qualifiers promise that out overlaps neither input, which lets the loop
// vectorise; passing overlapping columns is undefined behaviour.
inline void axpy_prod(idx n, double* __restrict out, const double* __restrict a,
                      const double* __restrict b) {
  for (idx i = 0; i < n; ++i) out[i] += a[i] * b[i];
}
inline void copy(idx n, double* __restrict out, const double* __restrict a) {
  for (idx i = 0; i < n; ++i) out[i] = a[i];
}
// Columns are taken as packed with stride n, so this suits OUT blocks of leading dimension n and
// not arrays of leading dimension g.
inline void clear_cols(idx n, idx ncol, double* out) {
  for (idx j = 0; j < ncol; ++j)
    for (idx i = 0; i < n; ++i) out[i + n * j] = 0.0;
}
// Sum of the three powers after the level in a term quadruple. Zero means the term carries no
// factor, which lets the contractions take the plain path.
inline I4 nfac(const I4* term) { return term[1] + term[2] + term[3]; }

// Calls f(block column from 0, position from 0 in the level's list, level) for every component
// of every term, in term order.
template <typename F>
void for_term_components(const I4* terms, I4 nterm, F&& f) {
  // The column runs on across terms and is never reset: if the first term has 3 components, the
  // second starts at column 3. It advances before f runs its body, so a callback that returns
  // early still leaves later columns in place.
  I4 col = 0;
  for (I4 r = 0; r < nterm; ++r) {
    const I4 t = terms[4 * r];
    // The callback also receives the term index r as its first argument, ahead of the column, for
    // picking the per-term block of X or Z.
    for (I4 cc = 0; cc < kern::ncart(t); ++cc) f(r, col++, cc, t);
  }
}

// Position (from 0, over levels 0, 1, ...) of bra position pos plus ket component ck of level tk.
inline I4 sum_position(const I4* IT, I4 nr, I4 pos, I4 tb, I4 tk, I4 ck) {
  // This must come before the lookup: for two level-0 operands the table is not read at all, so IT
  // need not hold an entry for that case.
  if (tb + tk == 0) return 0;
  // pos counts from 1 but ck from 0. With nr = 10, pos = 3 and ktrip(tk) + ck = 2 the entry read
  // is IT[22].
  return IT[(pos - 1) + static_cast<idx>(nr) * (ktrip(tk) + ck)];
}

// Bra-by-ket finish: OUT(:, col(bra or ket)) += Z(:, idx, rb, rk) Y(:, col(other)).
void finish_1a(I4 nr, I4 flag, I4 g, I4 n, I4 top, const I4* IT, const I4* bterms, I4 ntb,
               I4 ncl, const I4* kterms, I4 ntk, const double* Z, double* OUT, const double* Y,
               bool into_bra) {
  // OUT and Z are packed with stride n while Y has stride g. zb is the size of one (bra term, ket
  // term) block of Z, holding top + 1 positions, so each looked-up position must stay within
  // 0..top.
  const idx nn = n, gg = g, zb = nn * (top + 1);
  // Clearing happens once, before any accumulation. A non-zero flag keeps earlier contents, so
  // successive batches can add up. ncl has to count columns of the side being written: bra columns
  // when into_bra is set, ket columns otherwise.
  if (flag == 0) clear_cols(nn, ncl, OUT);
  for_term_components(bterms, ntb, [&](I4 rb, I4 cB, I4 cb, I4 tb) {
    const I4 pos = LPOS(tb) + cb + 1;
    for_term_components(kterms, ntk, [&](I4 rk, I4 cK, I4 ck, I4 tk) {
      const I4 ix = sum_position(IT, nr, pos, tb, tk, ck);
      // The block depends on the terms rb and rk, and the components enter only through ix.
      // Component pairs with the same sum therefore read the same column of Z.
      const double* z = Z + nn * ix + zb * (rb + static_cast<idx>(ntb) * rk);
      if (into_bra)
        axpy_prod(nn, OUT + nn * cB, z, Y + gg * cK);
      else
        axpy_prod(nn, OUT + nn * cK, z, Y + gg * cB);
    });
  });
}

// OUT(:, off+v, s, pos) += Y(:, c) X(:, v, s, r) for the terms that pass the level test.
void ket_increment(I4 g, I4 n, I4 h, I4 f, I4 off, I4 L, I4 mt, const I4* terms, I4 nterm,
                   double* OUT, const double* Y, const double* X, const I4* iclsl) {
  // OUT and Y step by g, X by n, and only the first n rows of an OUT column are touched. L must
  // not exceed mt and off + f must not exceed h, or the writes spill into the columns of another
  // order or position. With h = 4, off = 2, v = 1, s = 1, mt = 2 and pos = 2 the column is 2 + 4 *
  // (1 + 3 * 1) = 18.
  const idx nn = n, gg = g;
  for_term_components(terms, nterm, [&](I4 r, I4 c, I4 cc, I4 t) {
    // A null iclsl accepts every level. Skipping here drops the contribution but not the term's
    // columns in Y, since the walk has already counted them.
    if (iclsl && iclsl[t] == 0) return;
    const I4 pos = LPOS(t) + cc + 1;
    const double* y = Y + gg * c;
    for (I4 s = 0; s <= L; ++s)
      for (I4 v = 1; v <= f; ++v)
        axpy_prod(nn, OUT + gg * ((off + v - 1) + static_cast<idx>(h) * (s + static_cast<idx>(mt + 1) * (pos - 1))), y,
                  X + nn * ((v - 1) + static_cast<idx>(f) * (s + static_cast<idx>(L + 1) * r)));
  });
}

// OUT(:, u, t, o) += sum_v X(:, v, u, t) B(:, off+v, o).
void ket_sum(I4 g, I4 top, I4 n, I4 nqp, I4 off, I4 l, I4 ntb, I4 ntk, const double* B,
             const double* X, double* OUT) {
  // Nothing is cleared here, so OUT must hold zeros or a partial sum on entry. off selects the
  // slice of ket primitives that X covers: X counts v from 0, B from off, which allows a long ket
  // list to be worked through in pieces.
  const idx nn = n, gg = g;
  for (I4 o = 0; o < ntk; ++o)
    for (I4 t = 0; t < ntb; ++t)
      for (I4 u = 0; u <= top; ++u) {
        // The target column is fixed for the whole v loop; u runs fastest, then the bra term, then
        // the ket term.
        double* out = OUT + nn * (u + static_cast<idx>(top + 1) * (t + static_cast<idx>(ntb) * o));
        for (I4 v = 0; v < nqp; ++v)
          axpy_prod(nn, out, X + nn * (v + static_cast<idx>(nqp) * (u + static_cast<idx>(top + 1) * t)),
                    B + gg * ((off + v) + static_cast<idx>(l) * o));
      }
}

}  // namespace

void ZEROZ(I4c& m, double* a) {
  for (idx i = 0; i < m; ++i) a[i] = 0.0;
}

void COPYZ(I4c& g, I4c& n, I4c& c, I4c& d, I4c& e, const double* S, double* D) {
  // Widening c first makes the whole product 64-bit. The three trailing extents are equal on both
  // sides, so they collapse into one run of columns and only the stride changes from g to n.
  const idx nn = n, gg = g, ncol = static_cast<idx>(c) * d * e;
  for (idx j = 0; j < ncol; ++j) copy(nn, D + nn * j, S + gg * j);
}

void ZEROMPMR(I4c& n, I4c& g, I4c& c, I4c& nq, I4c& ldT, I4c& nk, I4c& h, I4c& f, I4c& off,
              I4c& r, const I4* T, double* Z, const double* X, const double* P) {
  // The product is formed in the wide type because nn leads it. The same block size steps Z by
  // component and X by order.
  const idx nn = n, gg = g, blk = nn * f * r;  // one component / order of Z and X
  // Component 0 is assigned, but components 1..nk are only added to, so the caller must have set
  // them beforehand.
  copy(blk, Z, X);
  for (I4 q = 1; q <= nq; ++q)
    for (I4 k = 1; k <= nk; ++k) {
      // Slots count from 1 and 0 marks an order that does not contribute to the component, hence
      // the skip before s - 1 is used as an index. With ldT = 3, q = 2 and k = 3 the entry is
      // T[7].
      const I4 s = T[(q - 1) + static_cast<idx>(ldT) * (k - 1)];
      if (s == 0) continue;
      for (I4 sr = 0; sr < r; ++sr)
        for (I4 v = 1; v <= f; ++v)
          axpy_prod(nn, Z + blk * k + nn * ((v - 1) + static_cast<idx>(f) * sr),
                    P + gg * ((off + v - 1) + static_cast<idx>(h) * ((k - 1) + static_cast<idx>(c) * (s - 1))),
                    X + blk * q + nn * ((v - 1) + static_cast<idx>(f) * sr));
    }
}

void PMRZMCON(I4c& n, I4c& g, I4c& c, I4c& nt, I4c& ldT, I4c& nq, I4c& h, I4c& f, I4c& r,
              I4c& off, const I4* T, double* Z, const double* X, const double* P) {
  // Here h is the number of components and f the primitive extent of P, unlike in ZEROMPMR, where
  // h is the primitive extent and f a loop bound.
  const idx nn = n, gg = g;
  for (I4 q = 0; q < nq; ++q) {
    // Z and X have different strides per bra term, h + 1 components against nt + 1 orders, so the
    // two pointers are advanced separately.
    double* zq = Z + nn * r * (h + 1) * q;
    const double* xq = X + nn * r * (nt + 1) * q;
    // As in ZEROMPMR, the copy sets component 0 only; components 1..h accumulate onto what Z
    // already holds.
    copy(nn * r, zq, xq);
    for (I4 t = 1; t <= nt; ++t)
      for (I4 j = 1; j <= h; ++j) {
        const I4 s = T[(t - 1) + static_cast<idx>(ldT) * (j - 1)];
        if (s == 0) continue;
        for (I4 sr = 1; sr <= r; ++sr)
          axpy_prod(nn, zq + nn * ((sr - 1) + static_cast<idx>(r) * j),
                    P + gg * ((off + sr - 1) + static_cast<idx>(f) * ((j - 1) + static_cast<idx>(c) * (s - 1))),
                    xq + nn * ((sr - 1) + static_cast<idx>(r) * t));
      }
  }
}

void ZEROMCONTRA(I4c&, I4c&, I4c&, I4c& n, I4c& npr, I4c& ncon, I4c& top, I4c& flag,
                 const I4* terms, I4c& nterm, const I4* mx, const double* A, const double* B,
                 const double* X, double* OUT, const double* E, double* AP, double* BP,
                 double* SP, double* C, I4c&, I4c&) {
  // The ncon contractions are folded into the row count, so VASTRO and CONTRA see one long column
  // of n * ncon rows per primitive.
  const I4 cnt = npr * n, rows = n * ncon, nj = top + 1;
  // Runs once ahead of the term loop, because AP, BP and SP are handed to COEFS for each term that
  // needs coefficients. C is scratch reused from term to term.
  PREP(cnt, mx, A, B, AP, BP, SP);
  for (I4 r = 0; r < nterm; ++r) {
    const I4* term = terms + 4 * r;
    double* out = OUT + static_cast<idx>(rows) * nj * r;
    const I4 sum = nfac(term);
    // flag does not control clearing here: a non-zero value sends even a term without powers
    // through COEFS, which also takes E. Only a term with no powers and flag 0 reduces to a plain
    // sum over primitives.
    if (sum == 0 && flag == 0) {
      VASTRO(rows, npr, nj, X, out, 1.0);
    } else {
      COEFS(n, npr, ncon, term, sum, flag, E, A, B, AP, BP, SP, C, 1.0);
      CONTRA(rows, npr, nj, C, X, out);
    }
  }
}

void ZEROMCONTRAKP(I4c& plus, I4c& n, I4c& npr, I4c& top, I4c& flag, const I4* terms, I4c& ntb,
                   I4c& ntk, const I4* mx, const double* A, const double* B, const double* X,
                   double* OUT, const double* E, double* AP, double* BP, double* SP, double* C) {
  const I4 cnt = npr * n, nj = top + 1, one = 1;
  const idx xs = static_cast<idx>(n) * npr * nj, os = static_cast<idx>(n) * nj;
  PREP(cnt, mx, A, B, AP, BP, SP);
  for (I4 r = 0; r < ntb; ++r) {
    const I4* term = terms + 4 * r;
    const I4 sum = nfac(term);
    const bool plain = sum == 0 && flag == 0;
    // The coefficients depend on the bra term alone, so they are built once outside the ket loop
    // and reused for all ntk blocks. This is why the bra loop is the outer one although OUT stores
    // the bra index faster than the ket index.
    if (!plain) COEFS(n, npr, one, term, sum, flag, E, A, B, AP, BP, SP, C, 1.0);
    for (I4 kk = 0; kk < ntk; ++kk) {
      const double* x = X + xs * kk;
      double* out = OUT + os * (r + static_cast<idx>(ntb) * kk);
      if (plain) {
        // plus selects the accumulating variants on both paths.
        if (plus)
          VASTROPLUS(n, npr, nj, x, out, 1.0);
        else
          VASTRO(n, npr, nj, x, out, 1.0);
      } else if (plus) {
        CONTRAPLUS(n, npr, nj, C, x, out);
      } else {
        CONTRA(n, npr, nj, C, x, out);
      }
    }
  }
}

void ZMKSUM(I4c& g, I4c& top, I4c& n, I4c& nqp, I4c& off, I4c& l, I4c& ntb, I4c& ntk,
            const double* B, const double* X, double* OUT) {
  ket_sum(g, top, n, nqp, off, l, ntb, ntk, B, X, OUT);
}

void CONTRAUK(I4c& n, I4c& top, I4c& ntb, I4c& ntk, I4c& g, I4c& l, I4c& nqp, I4c& off,
              const double* X, double* OUT, const double* B) {
  ket_sum(g, top, n, nqp, off, l, ntb, ntk, B, X, OUT);
}

void ZEROMCONTRAK(I4c& g, I4c& l, I4c& n, I4c& npr, I4c& nqp, I4c& off, I4c& top, I4c& ntk,
                  const double* X, double* OUT, const double* B) {
  // The bra primitive t stays uncontracted, and X runs over v, then t, then s. That differs from
  // ket_sum, where the order index comes before the bra term. Results are added, so OUT needs
  // starting values.
  const idx nn = n, gg = g;
  for (I4 k = 0; k < ntk; ++k)
    for (I4 s = 0; s <= top; ++s)
      for (I4 t = 0; t < npr; ++t) {
        double* out = OUT + nn * (t + static_cast<idx>(npr) * (s + static_cast<idx>(top + 1) * k));
        for (I4 v = 0; v < nqp; ++v)
          axpy_prod(nn, out, B + gg * ((off + v) + static_cast<idx>(l) * k),
                    X + nn * (v + static_cast<idx>(nqp) * (t + static_cast<idx>(npr) * s)));
      }
}

void BRAFIN(I4c& flag, I4c& g, I4c& n, I4c& h, I4c& f, I4c& off, I4c& L, I4c& nr, I4c& mt,
            const I4* terms, I4c& nterm, I4c& ncl, const I4* R, const double* P, const double* X,
            double* OUT) {
  const idx nn = n, gg = g;
  if (flag == 0) clear_cols(nn, ncl, OUT);
  for_term_components(terms, nterm, [&](I4 r, I4 c, I4 cc, I4 t) {
    const I4 pos = LPOS(t) + cc + 1;
    // The order range is clamped to 0..L, the orders X holds. A table row of -1 and 5 with L = 3
    // gives s = 0..3; a range that ends below its start adds nothing.
    const I4 lo = R[pos - 1] < 0 ? 0 : R[pos - 1];
    const I4 hi = R[pos - 1 + nr] > L ? L : R[pos - 1 + nr];
    for (I4 s = lo; s <= hi; ++s)
      for (I4 v = 1; v <= f; ++v)
        axpy_prod(nn, OUT + nn * c,
                  P + gg * ((off + v - 1) + static_cast<idx>(h) * (s + static_cast<idx>(mt + 1) * (pos - 1))),
                  X + nn * ((v - 1) + static_cast<idx>(f) * (s + static_cast<idx>(L + 1) * r)));
  });
}

void BRAFIN1A(I4c& nr, I4c& flag, I4c& g, I4c& n, I4c&, I4c&, I4c&, I4c& top, I4c&, const I4* IT,
              const I4* bterms, I4c& ntb, I4c& ncl, const I4* kterms, I4c& ntk, const double* Z,
              double* OUT, const double* Y) {
  // ncl counts bra columns here, and Y is read by ket column.
  finish_1a(nr, flag, g, n, top, IT, bterms, ntb, ncl, kterms, ntk, Z, OUT, Y, true);
}

void KETFIN1A(I4c& nr, I4c& flag, I4c& g, I4c& n, I4c& top, const I4* IT, const I4* bterms,
              I4c& ntb, I4c& ncl, const I4* kterms, I4c& ntk, const double* Z, double* OUT,
              const double* Y) {
  // ncl counts ket columns here, and Y is read by bra column.
  finish_1a(nr, flag, g, n, top, IT, bterms, ntb, ncl, kterms, ntk, Z, OUT, Y, false);
}

void KETINCB(I4c& g, I4c& n, I4c& h, I4c& f, I4c& off, I4c& L, I4c& mt, I4c&, const I4* terms,
             I4c& nterm, I4c&, I4c&, double* OUT, const double* Y, const double* X,
             const I4* iclsl) {
  ket_increment(g, n, h, f, off, L, mt, terms, nterm, OUT, Y, X, iclsl);
}

void BRAFINCL(I4c& flag, I4c& ncl, I4c& g, I4c& n, I4c& nterm, const I4* terms, const double* A,
              const double* B, const double* C, double* OUT, double* D) {
  const idx nn = n, gg = g;
  // Only OUT obeys flag. D is added to in either case, so the caller sets its starting values.
  if (flag == 0) clear_cols(nn, ncl, OUT);
  for_term_components(terms, nterm, [&](I4 r, I4 c, I4 cc, I4 t) {
    const I4 pos = LPOS(t) + cc + 1;
    // The last entry of the quadruple picks the column of C, counted from 0, and that column
    // serves both updates below.
    const double* mom = C + nn * terms[4 * r + 3];
    axpy_prod(nn, OUT + nn * c, mom, A + gg * (pos - 1));
    // D is addressed by bra position rather than by block column, so terms of equal level add into
    // the same D columns while their OUT columns stay separate.
    axpy_prod(nn, D + gg * (pos - 1), mom, B + gg * c);
  });
}

void KETINC(I4c& g, I4c& n, I4c& h, I4c& f, I4c& off, I4c& L, I4c& mt, const I4* terms,
            I4c& nterm, I4c&, double* OUT, const double* Y, const double* X) {
  ket_increment(g, n, h, f, off, L, mt, terms, nterm, OUT, Y, X, nullptr);
}

void UPAARK(I4c& L, I4c& mt, I4c&, I4c& g, I4c& n, I4c& h, I4c& f, I4c& off, I4c&, I4c& nterm,
            const I4* terms, const double* Y, const double* X, double* OUT, I4c&) {
  ket_increment(g, n, h, f, off, L, mt, terms, nterm, OUT, Y, X, nullptr);
}

void BRAFINKCL(I4c& nr, I4c& flag, I4c& g2, I4c& n, I4c& k2, I4c& f, I4c&, I4c& top, I4c&,
               const I4* IT, const I4* bterms, I4c& ntb, I4c& ncl, const I4* kterms, I4c& ntk,
               I4c&, const double* Z, double* OUT, const double* Y) {
  const idx nn = n, gg = g2;
  if (flag == 0) clear_cols(nn, ncl, OUT);
  for_term_components(bterms, ntb, [&](I4 rb, I4 cB, I4 cb, I4 tb) {
    const I4 pos = LPOS(tb) + cb + 1;
    // The ket term index is ignored because Z has no ket term dimension: ket terms share the block
    // of the bra term, and the sum over v happens here with Y carrying the primitive index.
    for_term_components(kterms, ntk, [&](I4, I4 cK, I4 ck, I4 tk) {
      const I4 ix = sum_position(IT, nr, pos, tb, tk, ck);
      for (I4 v = 0; v < f; ++v)
        axpy_prod(nn, OUT + nn * cB, Z + nn * (v + static_cast<idx>(f) * (ix + static_cast<idx>(top + 1) * rb)),
                  Y + gg * (v + static_cast<idx>(k2) * cK));
    });
  });
}

void UPBSC(I4c& nc, I4c& g, I4c& n, I4c& npr, I4c& m, const double* S, double* OUT,
           const double* C) {
  const idx nn = n, gg = g;
  for (I4 j = 0; j < nc; ++j)
    for (I4 t = 0; t < npr; ++t) {
      double* __restrict o = OUT + nn * (t + static_cast<idx>(npr) * j);
      const double* __restrict s = S + gg * j;
      // Steps over m columns per primitive, so the first of each group of m is used. The result is
      // assigned, not added.
      const double* __restrict c = C + nn * m * t;
      for (idx i = 0; i < nn; ++i) o[i] = s[i] * c[i];
    }
}

void UPBSCO(I4c& nc, I4c& g, I4c& n, I4c& npr, I4c&, const double* S, double* OUT) {
  const idx nn = n, gg = g;
  // Repeats each source column npr times, which equals UPBSC with coefficients of one and avoids
  // reading C.
  for (I4 j = 0; j < nc; ++j)
    for (I4 t = 0; t < npr; ++t) copy(nn, OUT + nn * (t + static_cast<idx>(npr) * j), S + gg * j);
}

void UPCKPRIME(I4c& g, I4c&, I4c& n, I4c& npr, I4c& m, I4c&, I4c& flag, const I4* terms,
               I4c& nterm, const I4* mx, const double* A, const double* B, const double* E,
               double* AP, double* BP, double* SP, double* C, const double* S, double* OUT) {
  const I4 cnt = npr * n, zero = 0;
  PREP(cnt, mx, A, B, AP, BP, SP);
  // j0 is the first component column of the current term and must grow by nc on both paths. With
  // npr = 4 and a first term of 3 components, the second term reads from S column 3 and writes
  // from OUT column 12.
  I4 j0 = 0;
  for (I4 r = 0; r < nterm; ++r) {
    const I4* term = terms + 4 * r;
    const I4 nc = kern::ncart(term[0]);
    const I4 sum = nfac(term);
    const double* s = S + static_cast<idx>(g) * j0;
    double* out = OUT + static_cast<idx>(n) * npr * j0;
    if (sum == 0 && flag == 0) {
      // UPBSCO ignores its fifth argument, so zero merely fills the place of m.
      UPBSCO(nc, g, n, npr, zero, s, out);
    } else {
      COEFS(n, npr, m, term, sum, flag, E, A, B, AP, BP, SP, C, 1.0);
      UPBSC(nc, g, n, npr, m, s, out, C);
    }
    j0 += nc;
  }
}

}  // namespace tarvex
