/*
 * Builds derivative integrals for one bra pair type on one atom against its ket pair list, one
 * batch of items at a time. MKDAABCN derives the raised and lowered types, has dplan lay out the
 * trunk, and for each batch runs a classical, quantum or mixed path that fills Hermite block
 * buffers through dquantum_pass and dclassical_part. The buffers are then transformed, assembled
 * and passed to GRAABCNZ, bra atom before ket atoms. DAABCNWK and AABCNFLG are shared state: the
 * plan must be set before a path runs, and the finish words decide whether a finish clears or adds
 * and whether the ket stage runs.
 */
#include "integrals/gradients/mkdaabcn.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>

#include "frame/fatal.h"
#include "frame/memory.h"
#include "integrals/driver/calc0m.h"
#include "integrals/driver/tables.h"
#include "integrals/gradients/dassem.h"
#include "integrals/gradients/gradacc.h"
#include "integrals/kernels/components.h"
#include "integrals/multicentre/aa_pairs.h"
#include "integrals/multicentre/batch_index.h"
#include "integrals/multicentre/mkaabck.h"
#include "integrals/multicentre/zerom_kernels.h"
#include "integrals/transforms/trnsfm.h"
#include "numlib/blasnames.h"
#include "state/atei.h"
#include "state/blocks.h"

namespace tarvex {

// Rewritten by each planner call, so its offsets hold only for the batches of the current MKDAABCN
// call.
DaabcnwkBlock DAABCNWK{};

namespace {

using idx = std::ptrdiff_t;
using I4 = std::int32_t;

// Words per item and offsets of one derivative plan (Pm, Qx as the planner derives them; nacc
// accumulators: 1 for the single-pass planner, 6 for the mixed one). Strategy 2 is not chosen in
// gradient mode; should it come, it is planned and run as strategy 3, the other ket-first order.
void dplan(I4 npr, I4 ncon, I4 hm1, I4 L, I4 hA, I4 hB, I4 tA, I4 tB, I4 cA, I4 cB, I4 Pm, I4 Qx,
           I4 nacc) {
  const I4 H = hm1 + 1, Kx = std::max(npr, ncon), cx = std::max(cA, cB);
  const I4 s = AABCNFLG.istrat, acc = nacc * H * tA * tB;
  // Under strategy 1 the accumulators lie on top of the zero-m values, so Z is the larger of the
  // two needs. This works because ZEROMPMR has consumed those values before the first ket sum
  // clears an accumulator.
  const I4 Z = s == 1 ? std::max(acc, (L + 1) * Pm) : (L + 1) * Pm;
  // Hermite block of the strategy-3 mixed plan: all ncon ket pairs of one bra term list.
  const I4 herm3 = nacc == 1 ? H * Qx * tA : H * ncon * tA;
  I4 W;
  // Common to the three sums are 4 moment columns, the 2 npr words of the factor arrays fa and fb,
  // and 11 Kx for ap and bp (3 Kx each) and sp (5 Kx). The rest are the zero-m, coefficient,
  // Hermite and contracted blocks of the strategy.
  switch (s) {
    case 0: W = 11 * Kx + 2 * npr + (L + 3) * Pm + (L + 1) * Qx * tA + 4; break;
    case 1: W = 11 * Kx + 2 * npr + Z + Pm + H * Pm + H * Qx * tA + 4; break;
    default:
      W = 11 * Kx + 2 * npr + 2 * Pm + herm3 + Z + std::max(acc, (L + 1) * Qx * tA) + 4;
  }
  // The fixed part holds 4 index words, 3 vector words, two bra and four ket buffers of raised
  // size; hA = 4 and hB = 10 give 8 + 40 + 7 = 55. The transform area (5 cx) and the contraction
  // scratch (W) start at the same word P0, hence the maximum: transforms start only after the
  // passes of the batch are done.
  const I4 T = (2 * hA + 4 * hB + 7) + std::max(5 * cx, W);
  const I4 nf = ket_plan_quotient(T);
  DaabcnwkBlock& w = DAABCNWK;
  // The pair order words are not derived here, so they are carried across the reset of the block.
  const I4 ord[2] = {w.iord[0], w.iord[1]};
  w = DaabcnwkBlock{};
  w.iord[0] = ord[0], w.iord[1] = ord[1];
  w.nfit = nf;
  // Offsets below are spaced by nf while batches hold at most n items. Since n never exceeds nf,
  // each array fits its slot even when the cap applies.
  w.n = std::min(nf, kMxbtaabc);
  w.iind = 1;
  w.ibrar = 4 * nf + 1;
  w.iket1r = w.ibrar + hA * nf;
  w.ibral = w.iket1r + hB * nf;
  w.iket2r = w.ibral + hA * nf;
  w.iket1l = w.iket2r + hB * nf;
  w.iket2l = w.iket1l + hB * nf;
  w.ivec = w.iket2l + hB * nf;
  const I4 P0 = 4 * nf + 1 + (2 * hA + 4 * hB + 3) * nf;
  w.imom = w.iwork = P0;
  w.ider = P0 + 2 * cx * nf;
  w.iboys = P0 + 4 * nf;
  const I4 X = P0 + 4 * nf + Z * nf;
  // The weight products and fa share this start. The products must therefore be used up by SCALE0M
  // before fa and fb are filled.
  w.iprod = w.ifa = X;
  w.ifb = X + npr * nf;
  w.iap = X + 2 * npr * nf;
  w.ibp = w.iap + 3 * Kx * nf;
  w.isp = w.ibp + 3 * Kx * nf;
  w.icoef = w.iap + 11 * Kx * nf;
  w.idum = 1;
  const I4 herm = w.icoef + Pm * nf;
  I4 acc0;
  if (s == 0) {
    w.ilast = herm;
    acc0 = 1;
  } else if (s == 1) {
    w.ilast = herm + H * Pm * nf;
    acc0 = w.iboys;
  } else {
    // Here the accumulators lie on the contracted block instead. PMRZMCON has already carried that
    // block into the Hermite block, which is what the ket sums read.
    w.ilast = herm + herm3 * nf;
    acc0 = w.ilast;
  }
  // ilast: the contracted block; iacc: lowered bra, raised bra, raised ket 1, 2, lowered ket 1, 2.
  for (I4 k = 0; k < 6; ++k) w.iacc[k] = nacc == 1 ? acc0 : acc0 + k * H * tA * tB * nf;
  // Hermite block of strategies 1 and 3.
  w.iherm = s == 0 ? 1 : herm;
}

using aapr::AaPairs;
using aapr::aa_pairs;

// One bra type of a pass: the type, its term list and maxima, its block buffer and finish word.
struct BraPart {
  I4 t;
  const I4 *terms, *mx;
  I4 nterm;
  double* buf;
  I4* fin;
  I4 acc;
};
// One ket type of a pass: the type, its coefficient array, block buffer, finish word.
struct KetPart {
  I4 t;
  const double* ucd;
  double* buf;
  I4* fin;
  I4 acc;
};

struct Parts {
  BraPart bra[2];
  I4 nbra;
  KetPart ket[4];
  I4 nket;
};

// Lists the block buffers to fill, leaving out lowered types that do not exist. The last field
// picks the accumulator: 0 lowered bra, 1 raised bra, 2 and 3 raised ket, 4 and 5 lowered ket.
Parts parts_of(const AabcnBatch& c, const DaabcnTypes& d) {
  const DaabcnwkBlock& w = DAABCNWK;
  AabcflgBlock& f = AABCNFLG;
  Parts p{};
  if (d.tam >= 0)
    p.bra[p.nbra++] = {d.tam, d.lterms, d.lmx, NTERM(d.tam, 1), c.at(w.ibral), &f.ifin2, 0};
  p.bra[p.nbra++] = {d.tap, &TERMQ(1, IFTERM(d.tap, 1)), d.rmx, NTERM(d.tap, 1), c.at(w.ibrar),
                     &f.ifin1, 1};
  const I4 rbuf[2] = {w.iket1r, w.iket2r}, lbuf[2] = {w.iket1l, w.iket2l};
  I4* rfin[2] = {&f.ifin3, &f.ifin4};
  I4* lfin[2] = {&f.ifin5, &f.ifin6};
  for (I4 s = 0; s < 2; ++s) {
    // The ucdk pointers are set once for all batches and still point at item 1, unlike c.ucd, so
    // the batch start is added here.
    p.ket[p.nket++] = {d.tkp[s], d.ucdk[2 * s] + (c.f - 1), c.at(rbuf[s]), rfin[s], 2 + s};
    if (d.tkm[s] >= 0)
      p.ket[p.nket++] = {d.tkm[s], d.ucdk[2 * s + 1] + (c.f - 1), c.at(lbuf[s]), lfin[s], 4 + s};
  }
  return p;
}

// One derivative quantum pass over bra primitive pairs poff+1..poff+npp and ket primitive pairs
// voff+1..voff+nqp with the [0]^(m) source S (nblk, nqp, npp, 0:L'); avant: the strategy-0 bra
// finishes clear their buffers and leave their words alone.
void dquantum_pass(const AabcnBatch& c, const DaabcnTypes& d, I4 poff, I4 npp, I4 voff, I4 nqp,
                   const double* S, bool avant) {
  const DaabcnwkBlock& w = DAABCNWK;
  const I4 nb = c.nb, L = c.L, H = c.H, hm1 = H - 1, zero = 0;
  const AaPairs aa = aa_pairs();
  double* X = c.at(w.iprod);
  double* boys = c.at(w.iboys);
  double* con = c.at(w.ilast);
  double* herm = c.at(w.iherm);
  const idx g = c.ndo, nbl = nb;
  for (I4 t = 0; t < npp; ++t) {
    // One weight per bra primitive pair times the ket coefficient of each item. The products are
    // stored with items fastest, then ket pairs, then bra pairs, matching the zero-m columns they
    // scale.
    const double wt = aa.w[aa.at(poff + t + 1, c.p, c.kind)];
    for (I4 v = 0; v < nqp; ++v) {
      const double* u = c.ubcd + g * (voff + v);
      double* x = X + nbl * (v + static_cast<idx>(nqp) * t);
      for (I4 i = 0; i < nb; ++i) x[i] = wt * u[i];
    }
  }
  const I4 lp1 = L + 1, cnt = nb * nqp * npp;
  // The source spans all nblk items and is read-only, so the rows of this batch are copied out
  // before SCALE0M scales them in place.
  COPYZ(c.nblk, nb, nqp, npp, lp1, S + (c.f - 1), boys);
  SCALE0M(lp1, cnt, X, boys);
  double* fa = c.at(w.ifa);
  double* fb = c.at(w.ifb);
  // The bra factors do not depend on the item; they are spread over nb entries so that the
  // contraction can run over items with plain vector loops.
  for (I4 t = 0; t < npp; ++t) {
    const idx k = aa.at(poff + t + 1, c.p, c.kind);
    std::fill_n(fa + nbl * t, nb, aa.fa[k]);
    std::fill_n(fb + nbl * t, nb, aa.fb[k]);
  }
  double* ap = c.at(w.iap);
  double* bp = c.at(w.ibp);
  double* sp = c.at(w.isp);
  double* co = c.at(w.icoef);
  const Parts P = parts_of(c, d);
  auto contra = [&](const I4* terms, I4 nterm, const I4* mx, I4 top, const double* in) {
    ZEROMCONTRA(zero, zero, zero, nb, npp, nqp, top, zero, terms, nterm, mx, fa, fb, in, con,
                nullptr, ap, bp, sp, co, zero, zero);
  };
  const I4 s = AABCNFLG.istrat;
  // Strategy 0 finishes the bra blocks directly from the contracted zero-m values. Its ket
  // contribution goes into the caller's zacc, flagged by ibst2, so no ket buffer is filled and
  // ifin3 to ifin6 keep their values.
  if (s == 0) {
    for (I4 b = 0; b < P.nbra; ++b) {
      const BraPart& q = P.bra[b];
      contra(q.terms, q.nterm, q.mx, L, boys);
      const I4 flag = avant ? 0 : *q.fin, ncl = NHBLK(q.t, 1);
      BRAFIN(flag, c.ndo, nb, c.ncon, nqp, voff, L, c.NB, c.lsum, q.terms, q.nterm, ncl, c.lohi,
             c.pmruq, con, q.buf);
      if (!avant) *q.fin = 1;
    }
    contra(c.bterms, c.tA, c.bmx, L, boys);
    KETINCB(c.ndo, nb, c.ncon, nqp, voff, L, c.lsum, zero, c.bterms, c.tA, zero, zero, c.zacc,
            c.dbra, con, AABCNFLG.iclsl);
    *c.ibst2 = 1;
    return;
  }
  // Accumulator of one part, cleared, filled from the Hermite-level bra contraction in `in`.
  auto ketsum = [&](I4 acc, I4 ntb, I4 ntk, const double* ucd, const double* in) {
    // In a single-pass plan the six accumulator offsets coincide, so a part must be finished into
    // its buffer before ketsum is called for the next one.
    double* a = c.at(w.iacc[acc]);
    ZEROZ(nb * H * ntb * ntk, a);
    if (s == 1)
      ZMKSUM(c.ndo, hm1, nb, nqp, voff, c.ncon, ntb, ntk, ucd, in, a);
    else
      CONTRAUK(nb, hm1, ntb, ntk, c.ndo, c.ncon, nqp, voff, in, a, ucd);
    return a;
  };
  // Bra contraction of one term list up to the Hermite level: into con (strategy 1) or through
  // con into herm (strategy 3); returns the array the ket sums read.
  auto hermite = [&](const I4* terms, I4 nterm, const I4* mx) -> const double* {
    // The Hermite index takes the place of the order m here: the R integrals were already formed
    // per primitive pair, so one contraction over hm1 + 1 levels is enough.
    if (s == 1) {
      contra(terms, nterm, mx, hm1, herm);
      return con;
    }
    contra(terms, nterm, mx, L, boys);
    // PMRZMCON adds into herm, and an earlier term list has left its values there, so the block is
    // cleared for each list.
    ZEROZ(nqp * nb * H * nterm, herm);
    PMRZMCON(nb, c.ndo, c.nh1, L, c.lsum, nterm, hm1, c.ncon, nqp, voff, c.nmr, herm, con, c.pmr);
    return herm;
  };
  // Strategy 1 forms the Hermite integrals once for all primitive pairs, before the part loops,
  // because the first accumulator overwrites boys.
  if (s == 1) {
    ZEROZ(nb * npp * nqp * H, herm);
    ZEROMPMR(nb, c.ndo, c.nh1, L, c.lsum, hm1, c.ncon, nqp, voff, npp, c.nmr, herm, boys, c.pmr);
  }
  for (I4 b = 0; b < P.nbra; ++b) {
    const BraPart& q = P.bra[b];
    // A bra part needs its own bra contraction but uses the undifferentiated ket coefficients
    // c.ucd; the ket parts below do the reverse.
    const double* a = ketsum(q.acc, q.nterm, c.tB, c.ucd, hermite(q.terms, q.nterm, q.mx));
    BRAFIN1A(c.NB, *q.fin, c.ndo, nb, zero, zero, zero, hm1, zero, c.pqidx, q.terms, q.nterm,
             NHBLK(q.t, 1), c.kterms, c.tB, a, q.buf, c.rhod);
    *q.fin = 1;
  }
  // One contraction of the plain bra list serves all ket parts. It survives the loop because the
  // accumulators overlap boys in strategy 1 and con in strategy 3, never the array returned here.
  const double* in = hermite(c.bterms, c.tA, c.bmx);
  for (I4 k = 0; k < P.nket; ++k) {
    const KetPart& q = P.ket[k];
    const I4 ntk = NTERM(q.t, 2);
    const double* a = ketsum(q.acc, c.tA, ntk, q.ucd, in);
    KETFIN1A(c.NB, *q.fin, c.ndo, nb, hm1, c.pqidx, c.bterms, c.tA, NHBLK(q.t, 2),
             &TERMQ(1, IFTERM(q.t, 2)), ntk, a, q.buf, c.dbra);
    *q.fin = 1;
  }
}

// Classical bra blocks of the raised and lowered types with the moments of j quantum-kept bra
// primitive pairs, and the classical ket increments of the plain type.
void dclassical_part(const AabcnBatch& c, const DaabcnTypes& d, I4 j) {
  const AaPairs aa = aa_pairs();
  const DaabcnwkBlock& w = DAABCNWK;
  AabcflgBlock& f = AABCNFLG;
  double* mom = c.at(w.imom);
  // The four moment columns are constant over the items, but are stored per item because BRAFINCLD
  // and BETAK multiply them elementwise.
  for (I4 q = 1; q <= 4; ++q) std::fill_n(mom + static_cast<idx>(c.nb) * (q - 1), c.nb, aa.m(c.p, c.kind, q, j));
  *c.ibst3 = 1;
  // The finish word is still 0 if no quantum pass has run in this batch, and the buffer is then
  // cleared; after a quantum pass it is 1 and the classical part is added on top.
  if (d.tam >= 0) {
    BRAFINCLD(f.ifin2, NHBLK(d.tam, 1), c.ndo, c.nb, NTERM(d.tam, 1), d.lterms, c.clproj, mom,
              c.at(w.ibral));
    f.ifin2 = 1;
  }
  BRAFINCLD(f.ifin1, NHBLK(d.tap, 1), c.ndo, c.nb, NTERM(d.tap, 1), &TERMQ(1, IFTERM(d.tap, 1)),
            c.clproj, mom, c.at(w.ibrar));
  f.ifin1 = 1;
  const I4 u = 0;
  // The ket side is not finished here: the plain bra density is folded with the moments into
  // clzero, which the caller receives with ibst3 set.
  BETAK(u, c.ndo, c.nb, c.tA, c.bterms, c.dbra, mom, c.clzero);
}

void clear_fins() {
  AabcflgBlock& f = AABCNFLG;
  f.ifin1 = f.ifin2 = f.ifin3 = f.ifin4 = f.ifin5 = f.ifin6 = 0;
}

// Calls f(block column, bra position) for every component of every term, both from 0.
template <typename F>
void for_positions(const I4* terms, I4 nterm, F&& f) {
  // The column runs on across terms while the position restarts at LPOS(t). Terms of degree 1 and
  // then 0 take columns 0 to 2 and then column 3.
  I4 col = 0;
  for (I4 r = 0; r < nterm; ++r) {
    const I4 t = terms[4 * r];
    for (I4 cc = 0; cc < kern::ncart(t); ++cc) f(r, col++, LPOS(t) + cc);
  }
}

}  // namespace

void BRAFINCLD(const I4& flag, const I4& ncl, const I4& g, const I4& n, const I4& nterm,
               const I4* terms, const double* A, const double* C, double* OUT) {
  // Two strides are in play: C and OUT are packed to the batch length n, whereas A keeps the full
  // leading dimension g of the caller's array.
  const idx nn = n, gg = g;
  if (flag == 0) std::fill_n(OUT, nn * ncl, 0.0);
  for_positions(terms, nterm, [&](I4 r, I4 col, I4 pos) {
    const double* m = C + nn * terms[4 * r + 3];
    const double* a = A + gg * pos;
    double* o = OUT + nn * col;
    for (idx i = 0; i < nn; ++i) o[i] += m[i] * a[i];
  });
}

// Mirror image of BRAFINCLD: the running column indexes the input and the bra position the output.
// D is never cleared here, so terms sharing a position add up, as do repeated calls.
void BETAK(const I4&, const I4& g, const I4& n, const I4& nterm, const I4* terms, const double* Y,
           const double* C, double* D) {
  const idx nn = n, gg = g;
  for_positions(terms, nterm, [&](I4 r, I4 col, I4 pos) {
    const double* m = C + nn * terms[4 * r + 3];
    const double* y = Y + gg * col;
    double* o = D + gg * pos;
    for (idx i = 0; i < nn; ++i) o[i] += m[i] * y[i];
  });
}

void CLASSICNEWD(const AabcnBatch& c, const DaabcnTypes& d) {
  *c.ibst3 = 1;
  // Must come before the classical part, or words left at 1 by the previous batch would make it
  // add to stale buffers.
  clear_fins();
  dclassical_part(c, d, 0);
}

void AVANTNEWD(const AabcnBatch& c, const DaabcnTypes& d) {
  clear_fins();
  dquantum_pass(c, d, 0, c.npr, 0, c.ncon, c.dump1, true);
}

void GOULASHNEWD(const AabcnBatch& c, const DaabcnTypes& d, I4 jb, I4 ncl, I4 nq) {
  // The three steps tile the primitive pair rectangle. With npr = 10, jb = 4, ncl = 6 and nq = 3,
  // the first pass takes 10 x 3 = 30 products, the second bra pairs 5 to 10 with the 6 classical
  // ket pairs, 36, and the classical part the remaining 4 x 6 = 24, in total 90 = 10 x 9.
  clear_fins();
  if (nq > 0) dquantum_pass(c, d, 0, c.npr, ncl, nq, c.dump1, false);
  if (ncl > 0 && c.npr - jb > 0) dquantum_pass(c, d, jb, c.npr - jb, 0, ncl, c.dump2, false);
  if (jb > 0) dclassical_part(c, d, c.npr - jb);
}

void GTDOF5N(const I4& npr, const I4& ncon, const I4& hm1, const I4& L, const I4& hA, const I4& hB,
             const I4& tA, const I4& tB, const I4& cA, const I4& cB) {
  dplan(npr, ncon, hm1, L, hA, hB, tA, tB, cA, cB, npr * ncon, ncon, 1);
}

void GTDOF6N(const I4& npr, const I4& ncon, const I4& hm1, const I4& L, const I4& hA, const I4& hB,
             const I4& tA, const I4& tB, const I4& cA, const I4& cB, const I4& jb, const I4& ncl,
             const I4& nq) {
  // Both passes reuse the same scratch, so it is sized for the larger one: npr = 10, jb = 4, ncl =
  // 6, nq = 3 give max(30, 36) = 36 primitive products and max(6, 3) = 6 ket pairs.
  dplan(npr, ncon, hm1, L, hA, hB, tA, tB, cA, cB, std::max(npr * nq, (npr - jb) * ncl),
        std::max(ncl, nq), 6);
}

void MKDAABCN(const I4& NB, I4& ibst1, I4& ibst2, I4& ibst3, const I4&, const I4&, const I4& lsum,
              const I4& nblk, const I4& ndo, const I4& ncon, const I4& ncl, const I4& nq,
              const I4& npr, const I4& jb, const I4& p, const I4& kind, const I4& nh1,
              const I4& ta, const I4& tb, const I4& L, const I4& mode, const I4& o,
              const I4* kiat, const I4* kbf, const I4*, const I4* pqidx, const double*,
              const double* rhod, const double* gpair, const double*, const double*,
              const double*, const double* ubcd, const double*, const double*, const double*,
              const double* pmruq, const I4* lohi, const double*, const I4* nmr,
              const double* pmr, double* zacc, const double* dbra, const double* ucd,
              const double* ucdr1, const double* ucdl1, const double* ucdr2,
              const double* ucdl2, const double*, const double* clproj, double* clzero,
              double*, const double* dump1, const double* dump2, double* ftrunk, const void*) {
  // A derivative raises the level by one. For L = 2, Lp is 3 and the Hermite indices of degrees 0
  // to 3 number 20, so hm1 is 19.
  const I4 Lp = L + 1, hm1 = kern::loffset(Lp + 1) - 1;
  DaabcnTypes d{};
  d.tap = LRAISE(ta, 1);
  // 666 marks a shell that cannot be lowered and becomes -1. The sign of a type is dropped here,
  // as table lookups need the bare type; the ket transforms below fetch the signed value again.
  d.tam = LLOWER(ta, 1) == 666 ? -1 : std::abs(LLOWER(ta, 1));
  for (I4 s = 0; s < 2; ++s) {
    d.tkp[s] = std::abs(LRAISE(tb, s + 1));
    d.tkm[s] = LLOWER(tb, s + 1) == 666 ? -1 : std::abs(LLOWER(tb, s + 1));
  }
  d.ucdk[0] = ucdr1, d.ucdk[1] = ucdl1, d.ucdk[2] = ucdr2, d.ucdk[3] = ucdl2;
  for (I4 k = 0; k < 3; ++k) d.rmx[k] = MXTERM(k + 1, d.tap, 1);
  if (d.tam >= 0) {
    const I4 nt = NTERM(d.tam, 1), lmx[3] = {MXTERM(1, d.tam, 1), MXTERM(2, d.tam, 1), MXTERM(3, d.tam, 1)};
    static constexpr I4 kOff[3] = {0, 0, 1};
    // The list is built in d.lterms because TERMQ is shared; kOff adds one to the third power
    // only.
    SETPNB(d.lterms, &TERMQ(1, IFTERM(d.tam, 1)), nt, d.lmx, lmx, kOff);
  }
  // Raised sizes: bra ta+, the larger raised ket type.
  const I4 hA = NHBLK(d.tap, 1), tA = NTERM(d.tap, 1), cA = NCARTPR(d.tap);
  const I4 hB = std::max(NHBLK(d.tkp[0], 2), NHBLK(d.tkp[1], 2));
  const I4 tB = std::max(NTERM(d.tkp[0], 2), NTERM(d.tkp[1], 2));
  const I4 cB = std::max(NCARTPR(d.tkp[0]), NCARTPR(d.tkp[1]));
  // Classical requires that neither side keeps a quantum pair. Quantum holds as soon as one side
  // has no classical pair, since a product is classical only if both of its pairs are.
  const bool classical = npr - jb == 0 && nq == 0, quantum = ncl == 0 || jb == 0;
  if (classical || quantum)
    GTDOF5N(npr, ncon, hm1, Lp, hA, hB, tA, tB, cA, cB);
  else
    GTDOF6N(npr, ncon, hm1, Lp, hA, hB, tA, tB, cA, cB, jb, ncl, nq);
  DaabcnwkBlock& w = DAABCNWK;
  const I4 n = w.n;
  const I4 bmx[3] = {MXTERM(1, ta, 1), MXTERM(2, ta, 1), MXTERM(3, ta, 1)};
  AabcnBatch c{};
  c.NB = NB, c.lsum = lsum, c.nblk = nblk, c.ndo = ndo, c.ncon = ncon, c.npr = npr, c.p = p;
  c.kind = kind, c.nh1 = nh1, c.ta = ta, c.tb = tb, c.L = Lp, c.H = hm1 + 1;
  c.hA = NHBLK(ta, 1), c.hB = NHBLK(tb, 2), c.tA = NTERM(ta, 1), c.tB = NTERM(tb, 2);
  c.ibst1 = &ibst1, c.ibst2 = &ibst2, c.ibst3 = &ibst3;
  c.bterms = &TERMQ(1, IFTERM(ta, 1)), c.kterms = &TERMQ(1, IFTERM(tb, 2)), c.bmx = bmx;
  c.pqidx = pqidx, c.lohi = lohi, c.nmr = nmr, c.ft = ftrunk;
  c.dump1 = dump1, c.dump2 = dump2;
  I4* ind = reinterpret_cast<I4*>(ftrunk + (w.iind - 1));
  double* vec = c.at(w.ivec);
  double* work = c.at(w.iwork);
  double* der = c.at(w.ider);
  double* dum = c.at(1);
  const I4 one = 1, two = 2;
  const I4 kb[2] = {w.iket1r, w.iket2r}, kl[2] = {w.iket1l, w.iket2l};
  // The last batch may be shorter: 300 items with n = 128 run as 128, 128 and 44.
  for (I4 f = 1; f <= nblk; f += n) {
    const I4 nb = std::min(nblk, f + n - 1) - f + 1;
    const idx r = f - 1;
    c.nb = nb, c.f = f;
    // Only the start moves to the first item of the batch; the leading dimension stays ndo. The
    // dumps and ucdk are not shifted here, as dquantum_pass and parts_of add the offset
    // themselves.
    c.rhod = rhod + r, c.ubcd = ubcd + r, c.pmruq = pmruq + r, c.pmr = pmr + r, c.dbra = dbra + r;
    c.ucd = ucd + r, c.clproj = clproj + r, c.zacc = zacc + r, c.clzero = clzero + r;
    NOIR(nb, ndo, one, p, kiat + (o + f - 1), kbf + (o + f - 1), gpair + r, ind, vec,
         AABCNPOS.ipair1, AABCNPOS.ipair2);
    if (classical)
      CLASSICNEWD(c, d);
    else if (quantum)
      AVANTNEWD(c, d);
    else
      GOULASHNEWD(c, d, jb, ncl, nq);
    // Bra atom: raised then lowered Cartesian blocks side by side, assembled.
    if (d.tap == 1) {
      const blas_int cnt = hA * nb;
      SCOPY(cnt, c.at(w.ibrar), one, work, one);
    } else {
      TRNSFM(c.at(w.ibrar), work, d.tap, one, nb, dum);
    }
    if (d.tam >= 0) {
      // The lowered block must follow the raised Cartesian columns without a gap, since DASSEM
      // receives a single array holding both.
      double* low = work + static_cast<idx>(NCARTPR(d.tap)) * nb;
      if (d.tam <= 1) {
        const blas_int cnt = NHBLK(d.tam, 1) * nb;
        SCOPY(cnt, c.at(w.ibral), one, low, one);
      } else {
        TRNSFM(c.at(w.ibral), low, d.tam, one, nb, dum);
      }
    }
    const double* db = work;
    // An s-s bra has no lowered block, so the raised integrals go to GRAABCNZ unassembled.
    if (ta != 0) {
      DASSEM(work, der, nb, ta, one, one);
      db = der;
    }
    const I4 c1 = 1, c2 = 2, c3 = 3, c4 = 4;
    GRAABCNZ(nb, ta, c1, c1, c2, ind, db, mode);
    const AabcflgBlock& fin = AABCNFLG;
    // After strategy 0 or a purely classical batch no ket buffer holds a finish, and reading one
    // would pick up old trunk contents. The ket share of such batches sits in zacc or clzero.
    if (fin.ifin3 + fin.ifin4 + fin.ifin5 + fin.ifin6 == 0) continue;
    // Ket atoms, side 1 then side 2, with the item vectors signed for the shell order in use.
    I4 flip = 0;
    for (I4 s = 1; s <= 2; ++s) {
      // The signed type is needed here because OTTERLL is given the shell order together with
      // flip, which carries the state of vec from one call to the next and starts at 0 with each
      // batch's new vectors.
      I4 tk = LRAISE(tb, s);
      OTTERLL(nb, tk, w.iord, flip, vec);
      TRNSFM(c.at(kb[s - 1]), work, tk, two, nb, vec);
      const bool lowered = LLOWER(tb, s) != 666;
      if (lowered) {
        I4 tl = LLOWER(tb, s);
        OTTERLL(nb, tl, w.iord, flip, vec);
        double* low = work + static_cast<idx>(NCARTPR(tk)) * nb;
        if (tl == 0) {
          const blas_int cnt = nb;
          SCOPY(cnt, c.at(kl[s - 1]), one, low, one);
        } else {
          TRNSFM(c.at(kl[s - 1]), low, tl, two, nb, vec);
        }
      }
      const double* dk = work;
      // Side s may have nothing to lower even when tb is not 0, for example the s shell of an s-p
      // pair; its raised block is then passed on directly.
      if (tb != 0 && lowered) {
        DASSEM(work, der, nb, tb, s, two);
        dk = der;
      }
      GRAABCNZ(nb, tb, s, c3, c4, ind, dk, mode);
    }
  }
}

}  // namespace tarvex
