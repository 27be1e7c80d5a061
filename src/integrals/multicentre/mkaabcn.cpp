/*
 * Builds the bra and ket blocks for a run of items in batches, then hands them to replaceable
 * output routines. MKAABCN first has plan divide the caller's trunk into work areas, whose 1-based
 * offsets sit in the shared AABCNWK. Per batch it gathers indices with NOIR and fills the blocks
 * through the classical, quantum or mixed builder. The two flags ifin1 and ifin2 in AABCNFLG link
 * these steps: builders reset them, passes raise them once a block holds data, and the driver
 * reads ifin1 to decide whether a ket block exists. Planning must precede building, and building
 * must precede transformation, because the work areas overlap.
 */
#include "integrals/multicentre/mkaabcn.h"

#include <algorithm>
#include <cstddef>

#include "frame/fatal.h"
#include "frame/memory.h"
#include "integrals/driver/calc0m.h"
#include "integrals/driver/mkfock.h"
#include "integrals/driver/tables.h"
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

// Holds the latest plan. Every GTOF5N or GTOF6N call overwrites it, so its offsets must not be
// kept across calls.
AabcnwkBlock AABCNWK{};
// MKAABCN calls the scatter through these two pointers, first bra and then ket, so a replacement
// must accept the same arguments.
AabcnOutBlock AABCNOUT{AABCFOKW, AABCFOKWB};
AabcnPairPosBlock AABCNPOS{};

namespace {

using idx = std::ptrdiff_t;
using I4 = std::int32_t;

// Words per item and offsets of one plan (Pm, Qx as the planner derives them).
void plan(I4 npr, I4 ncon, I4 hm1, I4 L, I4 hA, I4 hB, I4 tA, I4 tB, I4 cA, I4 cB, I4 Pm, I4 Qx) {
  const I4 H = hm1 + 1, Kx = std::max(npr, ncon), hx = std::max({hA, hB, cA, cB});
  const I4 s = AABCNFLG.istrat;
  // The boys area first holds the (L+1)*Pm source values and later a half-contracted intermediate,
  // so it is sized for the larger of the two.
  const I4 zq = std::max(H * Qx * tA, (L + 1) * Pm), zn = std::max(H * npr * tB, (L + 1) * Pm);
  I4 T;
  if (L >= 1) {
    I4 W;
    switch (s) {
      case 0: W = 2 * npr + (L + 3) * Pm + 7 * Kx + (L + 1) * Qx * tA + 4; break;
      case 1: W = 2 * npr + Pm + zq + std::max(H * tA * tB, H * Pm) + 7 * Kx + 4; break;
      case 2: W = 2 * npr + Pm + zn + std::max(H * tA * tB, H * Pm) + 7 * Kx + 4; break;
      default: W = 2 * npr + 2 * Pm + zq + std::max(H * tA * tB, (L + 1) * Qx * tA) + 7 * Kx + 4;
    }
    // The 7 covers four index words and three vector words per item. hx competes with W because
    // the transformed output later overwrites the work area. Strategy 0 with L = 1, npr = 6, ncon
    // = 4, tA = 3, Pm = 24 and Qx = 4 gives W = 12 + 96 + 42 + 24 + 4 = 178.
    T = (hA + hB + 7) + std::max(hx, W);
  } else {
    I4 V;
    switch (s) {
      case 0: V = (L + 1) * Pm + std::max((L + 1) * Qx * tA, Pm); break;
      case 1: V = Pm + zq + std::max(H * tA * tB, H * Pm); break;
      case 2: V = Pm + zn + std::max(H * tA * tB, H * Pm); break;
      default: V = Pm + zq + std::max(H * tA * tB, (L + 1) * Qx * tA);
    }
    T = (hA + hB + 11) + V;
  }
  const I4 nf = ket_plan_quotient(T);
  AabcnwkBlock& w = AABCNWK;
  w = AabcnwkBlock{};
  w.nfit = nf;
  // The cap lowers the batch length but not the spacing: all offsets below scale with nf, so a
  // batch of n items fits in areas laid out for nf.
  w.n = std::min(nf, kMxbtaabc);
  w.iind = 1;
  w.ibra = 4 * nf + 1;
  w.iket = w.ibra + hA * nf;
  // With nf = 10, hA = 3 and hB = 4, ibra is 41, iket 71, ivec 111 and b0 141, leaving 30 words
  // for the vectors.
  const I4 b0 = 4 * nf + 1 + (hA + hB + 3) * nf;
  w.imom = b0;
  // Offsets that a layout does not set stay at 1, which is also where the index words begin.
  w.ivec = w.idum = w.ifa = w.ifb = w.iap = w.ibp = w.isp = w.icoef = 1;
  if (L >= 1) {
    w.ivec = w.iket + hB * nf;
    // The output shares its start with the moments, so the classical part must have consumed them
    // before a transform writes here.
    w.iout = b0;
    w.iboys = b0 + 4 * nf;
    const I4 Z = s == 0 ? (L + 1) * Pm : s == 2 ? zn : zq;
    const I4 X = b0 + 4 * nf + Z * nf;
    // The product array lies over the exponent and pair scratch. This works because the product is
    // used up by the scaling before fa and fb are filled.
    w.iprod = w.ifa = X;
    w.ifb = X + npr * nf;
    w.iap = X + 2 * npr * nf;
    w.ibp = w.iap + 2 * Kx * nf;
    w.isp = w.iap + 4 * Kx * nf;
    w.icoef = w.iap + 7 * Kx * nf;
    w.ilast = w.icoef + Pm * nf;
  } else {
    w.iout = w.ibra;
    if (s == 0) {
      w.iboys = b0 + 4 * nf;
      // Here the product array shares its place with last, which the contraction writes only after
      // the scaling is done.
      w.iprod = w.ilast = w.iboys + Pm * nf;
    } else {
      w.iboys = b0 + 4 * nf + Pm * nf;
      w.iprod = b0 + 4 * nf;
      w.ilast = w.iboys + (s == 2 ? zn : zq) * nf;
    }
  }
}

using aapr::AaPairs;
using aapr::aa_pairs;

}  // namespace

namespace {

// One quantum pass over bra primitive pairs poff+1..poff+npp and ket primitive pairs
// voff+1..voff+nqp with the [0]^(m) source S (nblk, nqp, npp, 0:L); avant: the strategy-0 bra
// finish clears the buffer and leaves ifin2 alone.
void quantum_pass(const AabcnBatch& c, I4 poff, I4 npp, I4 voff, I4 nqp, const double* S,
                  bool avant) {
  const AabcnwkBlock& w = AABCNWK;
  const I4 nb = c.nb, L = c.L, H = c.H, hm1 = H - 1, zero = 0;
  const AaPairs aa = aa_pairs();
  double* X = c.at(w.iprod);
  double* boys = c.at(w.iboys);
  double* last = c.at(w.ilast);
  double* fa = c.at(w.ifa);
  double* fb = c.at(w.ifb);
  const idx g = c.ndo;
  // 1. product array; 2. the batch's values; 3. scaled.
  for (I4 t = 0; t < npp; ++t) {
    // The bra weight and the ket factor are folded into one number per item and primitive pair, so
    // the scaling below needs a single multiplication for each order m.
    const double wt = aa.wgt(poff + t + 1, c.p, c.kind);
    for (I4 v = 0; v < nqp; ++v) {
      const double* u = c.ubcd + g * (voff + v);
      double* x = X + static_cast<idx>(nb) * (v + static_cast<idx>(nqp) * t);
      for (I4 i = 0; i < nb; ++i) x[i] = wt * u[i];
    }
  }
  const I4 lp1 = L + 1, cnt = nb * nqp * npp;
  // S has leading dimension nblk and starts at the call's first item, so the batch start f - 1 is
  // added here; the copy is packed to nb.
  COPYZ(c.nblk, nb, nqp, npp, lp1, S + (c.f - 1), boys);
  SCALE0M(lp1, cnt, X, boys);
  // This must follow SCALE0M, since fa and fb overwrite the product array. With L = 0 their
  // offsets are 1, and filling them would destroy the index words needed at hand-off.
  if (L > 0)
    for (I4 t = 0; t < npp; ++t) {
      const double a = aa.a(poff + t + 1, c.p, c.kind), b = aa.b(poff + t + 1, c.p, c.kind);
      for (I4 i = 0; i < nb; ++i) fa[i + static_cast<idx>(nb) * t] = a, fb[i + static_cast<idx>(nb) * t] = b;
    }
  double* ap = c.at(w.iap);
  double* bp = c.at(w.ibp);
  double* sp = c.at(w.isp);
  double* co = c.at(w.icoef);
  double* bra = c.at(w.ibra);
  double* ket = c.at(w.iket);
  const I4 s = AABCNFLG.istrat;
  const double* fin = nullptr;
  switch (s) {
    case 0: {
      ZEROMCONTRA(zero, zero, zero, nb, npp, nqp, L, zero, c.bterms, c.tA, c.bmx, fa, fb, boys, last,
                  nullptr, ap, bp, sp, co, zero, zero);
      const I4 flag = avant ? 0 : AABCNFLG.ifin2;
      BRAFIN(flag, c.ndo, nb, c.ncon, nqp, voff, L, c.NB, c.lsum, c.bterms, c.tA, c.hA, c.lohi,
             c.pmruq, last, bra);
      if (!avant) AABCNFLG.ifin2 = 1;
      // Strategy 0 accumulates its ket side in the caller's zacc instead of the ket block. ifin1
      // therefore stays 0 and the driver skips the ket hand-off.
      if (*c.ibst1 == 0) {
        KETINCB(c.ndo, nb, c.ncon, nqp, voff, L, c.lsum, zero, c.bterms, c.tA, zero, zero, c.zacc,
                c.dbra, last, AABCNFLG.iclsl);
        *c.ibst2 = 1;
      }
      return;
    }
    case 1:
      // Data moves from boys to last, back to boys with the bra contracted, then to last with the
      // ket contracted. The second clearing of last has to wait until the bra contraction has read
      // it.
      ZEROZ(nb * npp * nqp * H, last);
      ZEROMPMR(nb, c.ndo, c.nh1, L, c.lsum, hm1, c.ncon, nqp, voff, npp, c.nmr, last, boys, c.pmr);
      ZEROMCONTRA(zero, zero, zero, nb, npp, nqp, hm1, zero, c.bterms, c.tA, c.bmx, fa, fb, last,
                  boys, nullptr, ap, bp, sp, co, zero, zero);
      ZEROZ(nb * H * c.tA * c.tB, last);
      ZMKSUM(c.ndo, hm1, nb, nqp, voff, c.ncon, c.tA, c.tB, c.ucd, boys, last);
      fin = last;
      break;
    case 2:
      ZEROZ(nb * npp * nqp * H, last);
      ZEROMPMR(nb, c.ndo, c.nh1, L, c.lsum, hm1, c.ncon, nqp, voff, npp, c.nmr, last, boys, c.pmr);
      // Same steps as strategy 1, but the ket is contracted before the bra, so the intermediate is
      // sized by npp and tB rather than nqp and tA.
      ZEROZ(nb * npp * H * c.tB, boys);
      ZEROMCONTRAK(c.ndo, c.ncon, nb, npp, nqp, voff, hm1, c.tB, last, boys, c.ucd);
      ZEROMCONTRAKP(zero, nb, npp, hm1, zero, c.bterms, c.tA, c.tB, c.bmx, fa, fb, boys, last,
                    nullptr, ap, bp, sp, co);
      fin = last;
      break;
    default:
      // The bra is contracted first, while the values are still indexed by order m, and PMRZMCON
      // then works on the shorter contracted array.
      ZEROMCONTRA(zero, zero, zero, nb, npp, nqp, L, zero, c.bterms, c.tA, c.bmx, fa, fb, boys, last,
                  nullptr, ap, bp, sp, co, zero, zero);
      ZEROZ(nqp * nb * H * c.tA, boys);
      PMRZMCON(nb, c.ndo, c.nh1, L, c.lsum, c.tA, hm1, c.ncon, nqp, voff, c.nmr, boys, last, c.pmr);
      ZEROZ(nb * c.tA * c.tB * H, last);
      CONTRAUK(nb, hm1, c.tA, c.tB, c.ndo, c.ncon, nqp, voff, boys, last, c.ucd);
      fin = last;
  }
  // ifin1 and ifin2 tell the finishing routines whether an earlier pass of this batch has already
  // put data in the block; they are raised only after the call that reads them.
  KETFIN1A(c.NB, AABCNFLG.ifin1, c.ndo, nb, hm1, c.pqidx, c.bterms, c.tA, c.hB, c.kterms, c.tB,
           fin, ket, c.dbra);
  AABCNFLG.ifin1 = 1;
  BRAFIN1A(c.NB, AABCNFLG.ifin2, c.ndo, nb, zero, zero, zero, hm1, zero, c.pqidx, c.bterms, c.tA,
           c.hA, c.kterms, c.tB, fin, bra, c.rhod);
  AABCNFLG.ifin2 = 1;
}

// Classical bra blocks with the moments of j quantum-kept bra primitive pairs.
void classical_part(const AabcnBatch& c, I4 j, I4 flag) {
  const AaPairs aa = aa_pairs();
  double* mom = c.at(AABCNWK.imom);
  for (I4 q = 1; q <= 4; ++q) {
    const double v = aa.m(c.p, c.kind, q, j);
    // The moments depend on the bra pair alone, so the same value is repeated for every item of
    // the batch.
    for (I4 i = 0; i < c.nb; ++i) mom[i + static_cast<idx>(c.nb) * (q - 1)] = v;
  }
  *c.ibst3 = 1;
  BRAFINCL(flag, c.hA, c.ndo, c.nb, c.tA, c.bterms, c.clproj, c.dbra, mom, c.at(AABCNWK.ibra),
           c.clzero);
}

}  // namespace

// No bra pair is kept for the quantum part, so j is 0, and flag 0 marks the bra block as not yet
// filled.
void CLASSICNEW(const AabcnBatch& c) {
  AABCNFLG.ifin1 = AABCNFLG.ifin2 = 0;
  classical_part(c, 0, 0);
}

// One pass covers all npr by ncon primitive pairs.
void AVANTNEW(const AabcnBatch& c) {
  AABCNFLG.ifin1 = AABCNFLG.ifin2 = 0;
  quantum_pass(c, 0, c.npr, 0, c.ncon, c.dump1, true);
}

// Splits the primitive rectangle in up to three parts that add into the same blocks. With npr = 6,
// jb = 4, ncl = 3 and nq = 2, the first pass takes 6 by 2 pairs, the second bra pairs 5 and 6 with
// ket pairs 1 to 3, and the classical part the remaining 4 by 3.
void GOULASHNEW(const AabcnBatch& c, I4 jb, I4 ncl, I4 nq) {
  AABCNFLG.ifin1 = AABCNFLG.ifin2 = 0;
  if (nq > 0) quantum_pass(c, 0, c.npr, ncl, nq, c.dump1, false);
  if (ncl > 0 && c.npr - jb > 0) quantum_pass(c, jb, c.npr - jb, 0, ncl, c.dump2, false);
  if (jb > 0) {
    classical_part(c, c.npr - jb, AABCNFLG.ifin2);
    AABCNFLG.ifin2 = 1;
  }
}

void GTOF5N(const I4& npr, const I4& ncon, const I4& hm1, const I4& L, const I4& hA, const I4& hB,
            const I4& tA, const I4& tB, const I4& cA, const I4& cB) {
  plan(npr, ncon, hm1, L, hA, hB, tA, tB, cA, cB, npr * ncon, ncon);
}

// The two quantum passes run one after the other in the same areas, so the larger decides the
// size: npr = 6, jb = 4, ncl = 3, nq = 2 give Pm = max(12, 6) = 12 and Qx = 3.
void GTOF6N(const I4& npr, const I4& ncon, const I4& hm1, const I4& L, const I4& hA, const I4& hB,
            const I4& tA, const I4& tB, const I4& cA, const I4& cB, const I4& jb, const I4& ncl,
            const I4& nq) {
  plan(npr, ncon, hm1, L, hA, hB, tA, tB, cA, cB, std::max(npr * nq, (npr - jb) * ncl),
       std::max(ncl, nq));
}

void MKAABCN(const I4& NB, I4& ibst1, I4& ibst2, I4& ibst3, const I4&, const I4&, const I4& lsum,
             const I4& nblk, const I4& ndo, const I4& ncon, const I4& ncl, const I4& nq,
             const I4& npr, const I4& jb, const I4& p, const I4& kind, const I4& nh1, const I4& ta,
             const I4& tb, const I4& L, const I4& mode, const I4& o, const I4* kiat, const I4* kbf,
             const I4*, const I4* pqidx, const double*, const double* rhod, const double* gpair,
             const double*, const double*, const double*, const double* ubcd, const double*,
             const double*, const double*, const double* pmruq, const I4* lohi, const double*,
             const I4* nmr, const double* pmr, double* zacc, const double* dbra, const double* ucd,
             const double*, const double* clproj, double* clzero, double*, const double* dump1,
             const double* dump2, double* ftrunk, const void*) {
  const I4 hm1 = kern::loffset(L + 1) - 1, hA = NHBLK(ta, 1), hB = NHBLK(tb, 2);
  const I4 tA = NTERM(ta, 1), tB = NTERM(tb, 2), cA = NCARTPR(ta), cB = NCARTPR(tb);
  // classical is tested first and wins if both hold. The mixed branch is left with ncl and jb
  // nonzero and at least one quantum pass to run.
  const bool classical = npr - jb == 0 && nq == 0, quantum = ncl == 0 || jb == 0;
  if (classical || quantum)
    GTOF5N(npr, ncon, hm1, L, hA, hB, tA, tB, cA, cB);
  else
    GTOF6N(npr, ncon, hm1, L, hA, hB, tA, tB, cA, cB, jb, ncl, nq);
  const AabcnwkBlock& w = AABCNWK;
  const I4 n = w.n;
  const I4 bmx[3] = {MXTERM(1, ta, 1), MXTERM(2, ta, 1), MXTERM(3, ta, 1)};
  AabcnBatch c{};
  c.NB = NB, c.lsum = lsum, c.nblk = nblk, c.ndo = ndo, c.ncon = ncon, c.npr = npr, c.p = p;
  c.kind = kind, c.nh1 = nh1, c.ta = ta, c.tb = tb, c.L = L, c.H = hm1 + 1, c.hA = hA, c.hB = hB;
  c.tA = tA, c.tB = tB, c.ibst1 = &ibst1, c.ibst2 = &ibst2, c.ibst3 = &ibst3;
  c.bterms = &TERMQ(1, IFTERM(ta, 1)), c.kterms = &TERMQ(1, IFTERM(tb, 2)), c.bmx = bmx;
  c.pqidx = pqidx, c.lohi = lohi, c.nmr = nmr, c.ft = ftrunk;
  I4* ind = reinterpret_cast<I4*>(ftrunk + (w.iind - 1));
  double* vec = ftrunk + (w.ivec - 1);
  double* bra = ftrunk + (w.ibra - 1);
  double* ket = ftrunk + (w.iket - 1);
  double* out = ftrunk + (w.iout - 1);
  const I4 one = 1, two = 2, copyvec = tb != 0 ? 1 : 0;
  for (I4 f = 1; f <= nblk; f += n) {
    // The last batch may be short: nblk = 300 with n = 128 gives 128, 128 and 44 items.
    const I4 nb = std::min(nblk, f + n - 1) - f + 1;
    const idx r = f - 1;
    c.nb = nb, c.f = f;
    c.rhod = rhod + r, c.ubcd = ubcd + r, c.pmruq = pmruq + r, c.pmr = pmr + r, c.dbra = dbra + r;
    c.ucd = ucd + r, c.clproj = clproj + r, c.zacc = zacc + r, c.clzero = clzero + r;
    // These two are not advanced to the batch, unlike the arrays above, because quantum_pass adds
    // f - 1 itself.
    c.dump1 = dump1, c.dump2 = dump2;
    // kiat and kbf are addressed from row o of the full lists, whereas gpair starts at the call's
    // first item and is shifted by r alone.
    NOIR(nb, ndo, copyvec, p, kiat + (o + f - 1), kbf + (o + f - 1), gpair + r, ind, vec,
         AABCNPOS.ipair1, AABCNPOS.ipair2);
    if (classical)
      CLASSICNEW(c);
    else if (quantum)
      AVANTNEW(c);
    else
      GOULASHNEW(c, jb, ncl, nq);
    // Hand-off, bra side then ket side.
    if (L == 0) {
      AABCNOUT.bra(nb, cA, ta, mode, ind, bra);
      if (AABCNFLG.ifin1 == 1) AABCNOUT.ket(nb, cB, tb, mode, ind, ket);
      continue;
    }
    if (ta == 0) {
      const blas_int cnt = hA * nb;
      SCOPY(cnt, bra, one, out, one);
    } else if (ta == 1) {
      TRNSPS(bra, out, hA, one, nb);
    } else {
      TRNSFM(bra, out, ta, one, nb, ftrunk + (w.idum - 1));
    }
    // The bra must be handed off before the ket transform, which reuses out. The ket block and its
    // vectors lie below out, so the bra transform leaves them intact.
    AABCNOUT.bra(nb, cA, ta, mode, ind, out);
    if (AABCNFLG.ifin1 != 1) continue;
    if (tb == 0) {
      const blas_int cnt = hB * nb;
      SCOPY(cnt, ket, one, out, one);
    } else {
      TRNSFM(ket, out, tb, two, nb, vec);
    }
    AABCNOUT.ket(nb, cB, tb, mode, ind, out);
  }
}

}  // namespace tarvex
