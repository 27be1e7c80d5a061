/*
 * Computes derivative integrals of a batch for the bra atom and for both ket atoms, and passes
 * them to GRAABC. MKDAABC checks the request, has GTDOF5 lay out the work array, and calls NOIR
 * and then AVANTD for each sub-batch. AVANTD builds the R integrals once, one level higher than
 * the plain integrals need, and reuses them for every centre. Each centre takes a raised and,
 * where it exists, a lowered pair type through the bra and ket steps, the Cartesian transformation
 * and DASSEM. The layout LAYD and the two shifted term lists are global scratch, so calls must not
 * overlap.
 */
#include "integrals/gradients/mkdaabc.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <string_view>
#include <cstring>

#include "frame/fatal.h"
#include "integrals/driver/calc0m.h"
#include "integrals/driver/onecentre_pairs.h"
#include "integrals/driver/tables.h"
#include "integrals/gradients/dassem.h"
#include "integrals/gradients/gradacc.h"
#include "integrals/kernels/components.h"
#include "integrals/kernels/hermite_r.h"
#include "integrals/kernels/pq_bra.h"
#include "integrals/kernels/pq_ket.h"
#include "integrals/multicentre/batch_index.h"
#include "integrals/multicentre/mkaabc_parts.h"
#include "integrals/transforms/trnsfm.h"
#include "recio/recio.h"
#include "state/atei.h"
#include "state/blocks.h"

namespace tarvex {

namespace {

using I4 = std::int32_t;
using I8 = std::int64_t;

constexpr I4 kNone = 666;  // no lowered pair
constexpr I4 kMaxDerivType = 5;  // d-d, the range of the derivative assembly

// Layout words of the current call.
struct Layout {
  I4 NSB, BFA, BFB, KFAB, PQR, RHO2, TARG, PREF, GV, RH, XB, IND, XK, VH, FZ, GREP, VH2, WK1, WK2,
      WK3, WK4;
};
Layout LAYD{};

// A term list (quadruples) with its three maxima; shifted copies live here until the next shift.
struct TermList {
  // Borrowed pointers, either into the global tables or into a ShiftedList.
  const I4* terms;
  I4 n;
  const I4* mx;
};
// The returned list points into this object, so a second shift on the same object changes every
// list obtained from it before.
struct ShiftedList {
  I4 q[4 * kNTerms];
  I4 mx[3];
  TermList shift(const TermList& src, I4 s1, I4 s2, I4 s3) {
    const I4 off[3] = {s1, s2, s3};
    SETPNB(q, src.terms, src.n, mx, src.mx, off);
    return {q, src.n, mx};
  }
};
// One for each side, so that a shifted bra list and a shifted ket list can be in use together. The
// ket loop of AVANTD relies on this: it keeps its bra list while g_ket is shifted again and again.
ShiftedList g_bra, g_ket;

TermList bra_list(I4 type) { return {&TERMQ(1, IFTERM(type, 1)), NTERM(type, 1), &MXTERM(1, type, 1)}; }
TermList ket_list(I4 type) { return {&TERMQ(1, IFTERM(type, 2)), NTERM(type, 2), &MXTERM(1, type, 2)}; }

}  // namespace

void GTDOF5(I4& NSB, const I4& lev, const I4& t, const I4& np, const I4& ncon, const I4& Ltot,
            I4& BFA, I4& BFB, I4& KFAB, I4& PQR, I4& RHO2, I4& TARG, I4& PREF, I4& GV, I4& RH,
            I4& XB, I4& IND, I4& XK, I4& VH, I4& FZ, I4& GREP, I4& VH2, I4& WK1, I4& WK2, I4& WK3,
            I4& WK4) {
  const I8 P = static_cast<I8>(np) * ncon, mx = std::max(np, ncon);
  // Sized for R integrals up to level Ltot + 1: ncmpD counts the components of all levels, nlD
  // those of the top level alone.
  const I8 ncmpD = kern::loffset(Ltot + 2) - 1, nlD = kern::ncart(Ltot + 1);
  const I4 lR = LRAISE(lev, 1), lLc = LLOWER(lev, 1), tR1 = LRAISE(t, 1), tR2 = std::abs(LRAISE(t, 2));
  // A block is stored both before and after its transformation, so the larger of the block count
  // and the Cartesian count decides.
  const I8 nbB = std::max(NHBLK(lR, 1), NCARTPR(lR));
  const I8 nkB = std::max({NCARTPR(tR1), NCARTPR(tR2), NHBLK(tR2, 2), NHBLK(tR1, 2)});
  const I8 npqD = std::max(NPQCMP(lR, tR1, 1, 2), NPQCMP(lR, tR2, 1, 2));
  const I8 ncB = NCARTPR(lR) + (lLc == kNone ? 0 : NCARTPR(std::abs(lLc)));
  // Per-item offsets.
  const I8 oBFA = 4, oBFB = 4 + np, oKFAB = 4 + 2 * static_cast<I8>(np), oGV = oKFAB + 2 * static_cast<I8>(ncon),
           oRH = oGV + 3, oFZ = oRH + ncmpD * P, oPQR = oFZ + (Ltot + 2) * P, oRHO2 = oPQR + 3 * P,
           oTARG = oRHO2 + P, oPREF = oTARG + P, E1 = oPREF + P;
  // The second phase reuses storage of the first. VH starts one slab of P words into FZ and runs
  // over the higher FZ values and over PQR, RHO2, TARG and PREF, which are no longer read after
  // CALCR. The first FZ slab stays intact because RTOPQBC still gets FZ.
  const I8 oVH = oFZ + P, oXK = oVH + 3 * nkB * nbB, oWK1 = oXK + nlD, oWK2 = oWK1 + 3 * mx,
           oWK3 = oWK2 + 3 * mx, oWK4 = oWK3 + 5 * mx, oXB = oWK4 + P, oVH2 = oXB + npqD * ncon,
           oGREP = oVH2 + 3 * nkB * nbB, E2 = oGREP + 3 * ncB;
  // The two phases overlap, so an item needs the larger of their ends, not the sum.
  const I8 W = std::max(E1, E2);
  NSB = std::min(aabc::items_fitting(W, "gtdof5"), 128);
  // Converts a per-item offset to a 1-based word. With NSB = 100, BFA at offset 4 starts at word
  // 401.
  auto word = [&](I8 o) { return static_cast<I4>(1 + o * NSB); };
  IND = word(0), BFA = word(oBFA), BFB = word(oBFB), KFAB = word(oKFAB), GV = word(oGV);
  RH = word(oRH), FZ = word(oFZ), PQR = word(oPQR), RHO2 = word(oRHO2), TARG = word(oTARG);
  PREF = word(oPREF), VH = word(oVH), XK = word(oXK), WK1 = word(oWK1), WK2 = word(oWK2);
  WK3 = word(oWK3), WK4 = word(oWK4), XB = word(oXB), VH2 = word(oVH2), GREP = word(oGREP);
}

void AVANTD(const I4& n, const I4& nb, const I4& lev, const I4& t, const I4& p, const I4& kk,
            const I4& np, const I4& ncon, const I4& kcl, const I4& /*nq*/, const I4& Ltot,
            const double* ABD, const double* PQCL, const double* PQQ, const double* R2PQ,
            const double* SKD, const double* UBCD, double* BFA, double* BFB, double* KFAB,
            double* GV, double* PQR, double* RHO2, double* TARG, double* PREF, double* RH,
            double* XB, double* XK, double* VH, double* FZ, double* GREP, double* VH2,
            double* WK1, double* WK2, double* WK3, double* WK4, I4* IND, const double* AP1,
            const double* AP2, const double* AP3, const I4& mode) {
  const aabc::BraPair bp = aabc::bra_pair(AP1, AP2, AP3, nullptr, p, kk);
  const I8 N = n, nc = static_cast<I8>(n) * ncon;
  // Factors, replicated P - A, prefactors, zero-m values and R integrals one level up.
  aabc::bra_factors(n, np, 0, bp, BFA, BFB);
  // KFAB holds two factors of nc values each, the second taken from the columns of ABD after the
  // first ncon. E selects them by the numbers 1 and 2.
  aabc::gather(n, ncon, nb, ABD, 0, KFAB);
  aabc::gather(n, ncon, nb, ABD, ncon, KFAB + nc);
  aabc::replicate_pq(n, ncon, np, nb, PQCL, kcl, PQQ, PQR);
  for (I4 q = 0; q < np; ++q) {
    const double h = bp.half(q + 1);
    for (I4 k = 0; k < ncon; ++k) {
      const double* s = SKD + static_cast<I8>(nb) * k;
      const double* r2 = R2PQ + static_cast<I8>(nb) * k;
      // Items run fastest, then ket contractions, then bra primitives, the same order in all
      // arrays given to CALC0M.
      const I8 o = N * (k + static_cast<I8>(ncon) * q);
      for (I4 i = 0; i < n; ++i) {
        // With h = 0.2, s = 0.3 and r2 = 4, rho is 2 and the argument is 2 * 4 * 0.5 = 4.
        const double rho = 1.0 / (h + s[i]);
        RHO2[o + i] = rho;
        TARG[o + i] = rho * r2[i] * 0.5;
      }
    }
  }
  aabc::quartet_prefactors(n, ncon, np, 0, bp, nb, UBCD, 0, PREF);
  // Ltot + 2 values, orders 0 to Ltot + 1, are what R integrals of level Ltot + 1 need.
  const I4 cnt = n * ncon * np, m = Ltot + 2, L1 = Ltot + 1;
  CALC0M(TARG, PREF, RHO2, FZ, cnt, m);
  // The last reader of PQR. The first call of E below may overwrite it through VH.
  CALCR(cnt, L1, RH, PQR, FZ);

  const I4 zero = 0;
  // E: bra type bt with list bl against ket type kt with list kl, ket factors in order (o1, o2).
  auto E = [&](I4 bt, const TermList& bl, I4 kt, const TermList& kl, I4 o1, I4 o2, double* out) {
    const I4* lv = &LEVLST(IFLEV(kt, 2));
    const I4 nlv = NLEV(kt, 2), nhb = NHBLK(bt, 1), nhk = NHBLK(kt, 2);
    // The bra step leaves its result in XB, from which the ket step makes the output. Both XB and
    // XK are overwritten by each call of E.
    RTOPQBC(n, np, ncon, bl.terms, bl.n, bl.mx, lv, nlv, BFA, BFB, FZ, RH, XB, nullptr, WK1, WK2,
            WK3, WK4, zero);
    // Taking the two factors by number lets the caller exchange them when the ket pair is used in
    // reversed order.
    RTOPQKC(n, ncon, bl.terms, bl.n, lv, nlv, kl.terms, kl.n, kl.mx, KFAB + nc * (o1 - 1),
            KFAB + nc * (o2 - 1), XB, XK, out, nhb, nhk, nullptr, WK1, WK2, WK3, WK4, zero, SMEAR);
  };
  auto copy = [](const double* a, double* b, I8 cntv) { std::memcpy(b, a, sizeof(double) * cntv); };
  const I4 one = 1, two = 2;
  const I4 *i1 = IND, *i2 = IND + N, *i3 = IND + 2 * N, *i4 = IND + 3 * N;
  const I4 NHB2 = NHBLK(t, 2), NHB1 = NHBLK(lev, 1), nct = NCARTPR(t), ncl = NCARTPR(lev);

  // Bra atom: the bra pair raised and lowered on its first shell.
  {
    const I4 lR = LRAISE(lev, 1), lLc = LLOWER(lev, 1);
    const TermList kl = g_ket.shift(ket_list(t), 0, 0, 1);
    E(lR, bra_list(lR), t, kl, 1, 2, VH);
    const I4 rows = n * NHB2;
    // Type 1 needs no bra transformation and is only copied. The same test for the lowered type
    // also admits type 0.
    if (lR == 1) copy(VH, VH2, static_cast<I8>(rows) * NCARTPR(lR));
    else TRNSFM(VH, VH2, lR, one, rows, GV);
    I4 ncB = NCARTPR(lR);
    if (lLc != kNone) {
      const I4 lL = std::abs(lLc);
      const TermList bl = g_bra.shift(bra_list(lL), 0, 0, 1);
      E(lL, bl, t, kl, 1, 2, VH);
      // The lowered block goes right behind the raised components, so that DASSEM finds both in
      // one array.
      double* dst = VH2 + static_cast<I8>(rows) * NCARTPR(lR);
      if (lL <= 1) copy(VH, dst, static_cast<I8>(rows) * NCARTPR(lL));
      else TRNSFM(VH, dst, lL, one, rows, GV);
      ncB += NCARTPR(lL);
    }
    if (t != 0) {
      // TRNSFM works on the last index, so the ket index is moved there. The bra components then
      // count as rows, and DUPDMC repeats the geometry for each of them.
      TRNSPS(VH2, VH, NHB2, ncB, n);
      DUPDMC(n, ncB, GV, GREP);
      const I4 m2 = n * ncB;
      TRNSFM(VH, VH2, t, two, m2, GREP);
    }
    const I4 c1 = 1;
    // With lev 0 there is nothing to lower, and the raised block is already the derivative.
    if (lev == 0) {
      GRAABC(n, lev, t, c1, i1, i2, i3, i4, VH2, mode);
    } else if (t == 0) {
      DASSEM(VH2, VH, n, lev, one, one);
      GRAABC(n, lev, t, c1, i1, i2, i3, i4, VH, mode);
    } else {
      // DASSEM combines bra components and needs them last, so they are moved there with the ket
      // components as rows, and moved back afterwards. c3 covers three directions for each of the
      // ncl components.
      TRNSPS(VH2, VH, ncB, nct, n);
      const I4 m2 = n * nct, c3 = 3 * ncl;
      DASSEM(VH, VH2, m2, lev, one, one);
      TRNSPS(VH2, VH, nct, c3, n);
      GRAABC(n, lev, t, c1, i1, i2, i3, i4, VH, mode);
    }
  }

  // Ket atoms: the ket pair raised and lowered on each of its shells.
  const TermList bl = g_bra.shift(bra_list(lev), 0, 0, 0);
  I4 iord[2] = {1, 2};
  I4 flip = 0;
  auto ket_transform = [&](I4 type, double* blk) {
    // blk (n, NHBLK(type,2), NHB1) to (n, NHB1, NCARTPR(type)) in place, through VH2.
    TRNSPS(blk, VH2, NHBLK(type, 2), NHB1, n);
    // With lev 0 the rows are just the n items, so GV fits as it is. Otherwise each item's
    // geometry is repeated for its NHB1 bra blocks.
    if (lev == 0) {
      TRNSFM(VH2, blk, type, two, n, GV);
    } else {
      DUPDMC(n, NHB1, GV, GREP);
      const I4 m2 = n * NHB1;
      TRNSFM(VH2, blk, type, two, m2, GREP);
    }
  };
  for (I4 s = 1; s <= 2; ++s) {
    I4 tk = LRAISE(t, s);
    // Takes the signed type and sets the factor order for E. It must run before the type is used
    // as an index and before the block is transformed.
    OTTERLL(n, tk, iord, flip, GV);
    // The extra shift goes with the raised shell. Side 1 uses the first slot, and side 2 the
    // second, (0, 1, 0), unless flip is 1, when it also uses the first, (1, 0, 0).
    const TermList kr = s == 1 || flip == 1 ? g_ket.shift(ket_list(tk), 1, 0, 0)
                                            : g_ket.shift(ket_list(tk), 0, 1, 0);
    E(lev, bl, tk, kr, iord[0], iord[1], VH);
    ket_transform(tk, VH);
    I4 nkc = NCARTPR(tk);
    // Centre codes 3 and 4 stand for the two ket shells. The bra part above uses code 1.
    const I4 cs = s + 2;
    const bool lowered = LLOWER(t, s) != kNone;
    if (lowered) {
      I4 tl = LLOWER(t, s);
      OTTERLL(n, tl, iord, flip, GV);
      const TermList kw = g_ket.shift(ket_list(tl), 0, 0, 2);
      // Valid only after the raised block has been transformed, because its size is now
      // NCARTPR(tk) rather than the block count. VH2 is scratch in ket_transform, so both blocks
      // have to stay in VH.
      double* place = VH + static_cast<I8>(NCARTPR(tk)) * NHB1 * n;
      E(lev, bl, tl, kw, iord[0], iord[1], place);
      // Type 0 has one block and one component, so it needs neither transposing nor transforming.
      if (tl != 0) ket_transform(tl, place);
      nkc += NCARTPR(tl);
    }
    const I4 m2 = n * ncl;
    // Bra types above 1 still need their own transformation: the bra index is moved last,
    // transformed with n * nkc rows and moved back. The result is then in VH2, whereas for types 0
    // and 1 it stays in VH, which is why the buffers of the calls below are exchanged.
    if (lev > 1) {
      TRNSPS(VH, VH2, NHB1, nkc, n);
      const I4 m3 = n * nkc;
      TRNSFM(VH2, VH, lev, one, m3, GV);
      TRNSPS(VH, VH2, nkc, ncl, n);
      if (lowered) {
        DASSEM(VH2, VH, m2, t, s, two);
        GRAABC(n, lev, t, cs, i1, i2, i3, i4, VH, mode);
      } else {
        GRAABC(n, lev, t, cs, i1, i2, i3, i4, VH2, mode);
      }
    } else if (lowered) {
      DASSEM(VH, VH2, m2, t, s, two);
      GRAABC(n, lev, t, cs, i1, i2, i3, i4, VH2, mode);
    } else {
      GRAABC(n, lev, t, cs, i1, i2, i3, i4, VH, mode);
    }
  }
}

void MKDAABC(const I4& cnt, const I4& nb, const I4& ncon, const I4& kcl, const I4& nq,
             const I4& np, const I4& q0, const I4& p, const I4& kk, const I4& lev, const I4& t,
             const I4& Ltot, const I4& mode, const I4& lo, const I4* KIAT, const I4* IFUN,
             const double* GPAIR, const double* PQCL, const double* PQQ, const double* R2PQ,
             const double* UBCD, const double* SKD, const double* ABD, const double* /*ZCL*/,
             const double* /*RCL*/, double* FREE, AabcFokFn /*FOK*/) {
  const I4 nclsp = np - q0;
  // Both argument checks come before the test for an empty batch, so a contradictory request stops
  // the program even when cnt is 0.
  if (nclsp == 0 && nq == 0) DIE("gtof4!?!?  We shouldnt be here.");
  if (!(kcl == 0 || q0 == 0)) DIE("gtof6!?!?  We shouldnt be here.");
  if (cnt <= 0) return;
  // Also keeps lev and t within range before GTDOF5 uses them to index the raising and lowering
  // tables.
  if (lev < 0 || lev > kMaxDerivType || t < 0 || t > kMaxDerivType) {
    GIVEUP();
    recio::write_list(IOUNIT.iout, " mkdaabc: derivative integrals beyond d-d pairs, types", lev, t);
    SPLAT();
  }
  Layout& w = LAYD;
  GTDOF5(w.NSB, lev, t, np, ncon, Ltot, w.BFA, w.BFB, w.KFAB, w.PQR, w.RHO2, w.TARG, w.PREF, w.GV,
         w.RH, w.XB, w.IND, w.XK, w.VH, w.FZ, w.GREP, w.VH2, w.WK1, w.WK2, w.WK3, w.WK4);
  auto at = [FREE](I4 word) { return FREE + (word - 1); };
  I4* IND = reinterpret_cast<I4*>(at(w.IND));
  const double *ap1, *ap2, *ap3, *ap4;
  aabc::aa_parts(ap1, ap2, ap3, ap4);
  // Rounded up: cnt = 200 with NSB = 90 gives 3 sub-batches, of 90, 90 and 20 items.
  const I4 nsub = (cnt + w.NSB - 1) / w.NSB, copyg = 1;
  for (I4 s = 0; s < nsub; ++s) {
    const I4 i0 = 1 + s * w.NSB, n = std::min((s + 1) * w.NSB, cnt) - i0 + 1;
    const std::ptrdiff_t r = i0 - 1;
    // KIAT and IFUN are read from lo onwards, while the other arrays start at the batch's first
    // item. IND and GV must be filled here because AVANTD only reads them.
    NOIR(n, nb, copyg, p, KIAT + (lo + r), IFUN + (lo + r), GPAIR + r, IND, at(w.GV),
         AAPRTAB.IPAIR1.data(), AAPRTAB.IPAIR2.data());
    // nb remains the column length of the batch arrays, so adding r selects the same items in
    // every column.
    AVANTD(n, nb, lev, t, p, kk, np, ncon, kcl, nq, Ltot, ABD + r, PQCL + r, PQQ + r, R2PQ + r,
           SKD + r, UBCD + r, at(w.BFA), at(w.BFB), at(w.KFAB), at(w.GV), at(w.PQR), at(w.RHO2),
           at(w.TARG), at(w.PREF), at(w.RH), at(w.XB), at(w.XK), at(w.VH), at(w.FZ), at(w.GREP),
           at(w.VH2), at(w.WK1), at(w.WK2), at(w.WK3), at(w.WK4), IND, ap1, ap2, ap3, mode);
  }
}

}  // namespace tarvex
