/*
 * Computes batches of <aa|bc> integrals for one bra pair and a list of items, splitting the
 * primitive quartets into a quantum part and a classical part in which bra pairs enter as moments.
 * MKAABCKO picks one of three strategies from the pair counts, has the matching planner lay out
 * the trunk, and for each batch fills the index array, runs the strategy's kernel, transforms VH
 * to Cartesian form in VC and hands it to the build routine. The planners overlay arrays whose
 * lifetimes do not meet, so the order of steps in the kernels and the offsets in GTOF5K and GTOF6K
 * depend on each other. The plan is kept in KOL, and AABCKOOUT holds the build routine.
 */
#include "integrals/multicentre/mkaabcko.h"

#include <algorithm>
#include <cstddef>

#include "integrals/driver/calc0m.h"
#include "integrals/driver/mkfock.h"
#include "integrals/driver/onecentre_pairs.h"
#include "integrals/driver/tables.h"
#include "integrals/kernels/components.h"
#include "integrals/kernels/hermite_r.h"
#include "integrals/kernels/pq_bra.h"
#include "integrals/kernels/pq_classic.h"
#include "integrals/kernels/pq_ket.h"
#include "integrals/kernels/primsums.h"
#include "integrals/multicentre/batch_index.h"
#include "integrals/multicentre/mkaabc_parts.h"
#include "integrals/multicentre/zerom_kernels.h"
#include "numlib/blasnames.h"
#include "state/atei.h"

namespace tarvex {

// Build routine that receives each finished batch through hand_off; it starts out as AABCKFOK and
// can be replaced here.
AabckoOutBlock AABCKOOUT{AABCKFOK};

namespace {

using aabc::I4;
using aabc::idx;
using aabc::Lists;
using aabc::word;
using L8 = std::int64_t;

// Layout words of the current call and the batch size.
struct KoLayout {
  // nbat can be smaller than the item count the words were laid out for, because the planners cap
  // it after placing the arrays.
  I4 nbat;
  I4 BFA, BFB, KFA, KFB, PQR, RES1, RES2, PREF, GV, RH, XB, IND, XK, VH, FZ, GREP, VC, WK1, WK2,
      WK3, WK4, RHC, F0C, BCL, BFAQ, BFBQ, KFAF, KFBF, PQRF, RES3, RES4, PREFF;
};
// Rewritten by the planner at each MKAABCKO call. A planner sets just the words it has parameters
// for, so the others keep values from earlier calls and must not be used by its strategy.
KoLayout KOL{};

// Positions in item shares (-1: not placed, the word stays 1).
struct Slots {
  // IND is the one array with a default position: it opens the trunk, and the layouts start the
  // next array 4 shares later or further on.
  L8 BFA = -1, BFB = -1, KFA = -1, KFB = -1, PQR = -1, RES1 = -1, RES2 = -1, PREF = -1, GV = -1,
     RH = -1, XB = -1, IND = 0, XK = -1, VH = -1, FZ = -1, GREP = -1, VC = -1, WK1 = -1,
     WK2 = -1, WK3 = -1, WK4 = -1, RHC = -1, F0C = -1, BCL = -1, BFAQ = -1, BFBQ = -1, KFAF = -1,
     KFBF = -1, PQRF = -1, RES3 = -1, RES4 = -1, PREFF = -1;
};

// Word 1 for an unplaced array is also where IND starts, so it serves as an address to pass along,
// not as storage to write to.
void place(I4& w, L8 s, I4 mc) { w = s >= 0 ? word(s, mc) : 1; }
// The words that both quantum-type layouts set.
void place_quantum(const Slots& s, I4 mc, I4& BFA, I4& BFB, I4& KFA, I4& KFB, I4& PQR, I4& RES1,
                   I4& RES2, I4& PREF, I4& GV, I4& RH, I4& XB, I4& IND, I4& XK, I4& VH, I4& FZ,
                   I4& GREP, I4& VC, I4& WK1, I4& WK2, I4& WK3, I4& WK4) {
  place(BFA, s.BFA, mc), place(BFB, s.BFB, mc), place(KFA, s.KFA, mc), place(KFB, s.KFB, mc);
  place(PQR, s.PQR, mc), place(RES1, s.RES1, mc), place(RES2, s.RES2, mc);
  place(PREF, s.PREF, mc), place(GV, s.GV, mc), place(RH, s.RH, mc), place(XB, s.XB, mc);
  place(IND, s.IND, mc), place(XK, s.XK, mc), place(VH, s.VH, mc), place(FZ, s.FZ, mc);
  place(GREP, s.GREP, mc), place(VC, s.VC, mc), place(WK1, s.WK1, mc), place(WK2, s.WK2, mc);
  place(WK3, s.WK3, mc), place(WK4, s.WK4, mc);
}


// One quantum part: quartets (n, nk, nq) of ket pairs koff+1.. and bra pairs q0+1.., zero-m
// columns from zm (nitem, nk, nq, 0:ltot), the vectors from v1 (first n1 ket pairs) and v2.
// The result goes to VH, stored or added.
struct Part {
  // koff and q0 count the pairs skipped before the block starts; they pick the columns of UBCD and
  // the bra pair data, while the arrays below already start at the block.
  I4 nk, koff, nq, q0;
  const double *zm, *v1, *v2;
  // With n1 = 0 all vectors come from v2 and v1 may be null; with n1 = nk it is the other way
  // round.
  I4 n1;
  const double *bfa, *bfb, *kfa, *kfb;
  double *pref, *pqr;
};
// FZ receives the zero-m values packed from nitem to n rows and scaled by the prefactors. CALCR
// turns them into RH, then the bra contraction goes to XB and the ket contraction to VH. After
// CALCR, PREF and PQR are no longer read, and the layouts place later arrays over them.
void quantum_part(const Lists& L, I4 nitem, I4 n, I4 ldi, I4 ltot, I4 nhb, I4 nhk,
                  const aabc::BraPair& bp, const double* UBCD, const Part& q, double* FZ,
                  double* RH, double* XB, double* XK, double* VH, double* W1, double* W2,
                  double* W3, double* W4, bool add) {
  aabc::quartet_prefactors(n, q.nk, q.nq, q.q0, bp, ldi, UBCD, q.koff, q.pref);
  const I4 lp1 = ltot + 1, cnt = n * q.nk * q.nq, m1 = 1, zero = 0;
  COPYZ(nitem, n, q.nk, q.nq, lp1, q.zm, FZ);
  SCALE0M(lp1, cnt, q.pref, FZ);
  const double one = 1.0;
  if (ltot == 0) {
    const I4 rows = n * q.nk;
    // Without angular momentum the integral is a plain double sum: first over the bra pairs,
    // leaving n * nk values in XB, then over the ket pairs.
    VASTRO(rows, q.nq, m1, FZ, XB, one);
    if (!add) {
      VASTRO(n, q.nk, m1, XB, VH, one);
    } else {
      // The sum is formed in XK and then added, so that what an earlier part left in VH is kept.
      VASTRO(n, q.nk, m1, XB, XK, one);
      const blas_int len = n, inc = 1;
      SAXPY(len, one, XK, inc, VH, inc);
    }
    return;
  }
  aabc::replicate_pq(n, q.nk, q.nq, ldi, q.v1, q.n1, q.v2, q.pqr);
  CALCR(cnt, ltot, RH, q.pqr, FZ);
  RTOPQBC(n, q.nq, q.nk, L.bt, L.nbt, L.bmx, L.lv, L.nlv, q.bfa, q.bfb, FZ, RH, XB, nullptr, W1,
          W2, W3, W4, zero);
  // SANDWICH adds to VH where SMEAR stores, which lets two quantum parts share one result block.
  RTOPQKC(n, q.nk, L.bt, L.nbt, L.lv, L.nlv, L.kt, L.nkt, L.kmx, q.kfa, q.kfb, XB, XK, VH, nhb,
          nhk, nullptr, W1, W2, W3, W4, zero, add ? SANDWICH : SMEAR);
}

}  // namespace

// Sizes are counted in shares, words per item, with a bra pairs and b ket pairs; d is the total
// for one item. Arrays that are not needed at the same time get the same shares, so a new or
// longer-lived array needs a check against all the offsets here.
void GTOF5K(I4& nbat, const I4& itb, const I4& itk, const I4& nbp, const I4& nkp, const I4& nr,
            const I4& npq, const I4& ncl, const I4& ltot, const I4& nbb, const I4& nbk,
            const I4& ntra, const I4& /*ntrb*/, I4& BFA, I4& BFB, I4& KFA, I4& KFB, I4& PQR,
            I4& RES1, I4& RES2, I4& PREF, I4& GV, I4& RH, I4& XB, I4& IND, I4& XK, I4& VH, I4& FZ,
            I4& GREP, I4& VC, I4& WK1, I4& WK2, I4& WK3, I4& WK4) {
  const L8 a = nbp, b = nkp, ab = a * b, c = std::max(a, b);
  Slots s;
  L8 d;
  if (ltot == 0) {
    // For a = 2 and b = 3, d is 28: FZ takes shares 4 to 9, XB starts at 10, VH at 13, and PREF
    // fills 22 to 27.
    d = 4 * ab + 4;
    s.FZ = 4;
    s.XB = 4 + ab;
    s.VH = s.VC = 4 + ab + b;
    s.PREF = 4 + 3 * ab;
  } else {
    const bool gv = itk != 0;
    const L8 hb = itb == 0 ? nbk : itk == 0 ? nbb : static_cast<L8>(nbb) * nbk;
    // The arrays behind the first FZ column are live in two stages: the higher FZ columns, PQR and
    // PREF up to CALCR, and afterwards VH, XK, the work arrays and XB. w is the larger need of the
    // two.
    L8 w = std::max((ltot + 6) * ab, (npq + a) * b + 7 * c + ncl + hb);
    // With both types above 0, VH and VC each take hb shares, and GREP behind them takes three
    // vectors for up to ntra bra components.
    if (itb != 0 && itk != 0) w = std::max(w, 2 * hb + 3 * static_cast<L8>(ntra));
    // A result on XK that the transforms also use as work needs the room of VH.
    else if (itb == 0 || itb >= 2) w = std::max(w, 2 * hb);
    const L8 r0 = 4 + 2 * a + 2 * b + (gv ? 3 : 0), f0 = r0 + nr * ab;
    d = r0 + w + (nr + 1) * ab;
    s.BFA = 4, s.BFB = 4 + a, s.KFA = 4 + 2 * a, s.KFB = 4 + 2 * a + b;
    s.RH = r0;
    s.FZ = f0;
    s.PQR = f0 + (ltot + 1) * ab;
    s.RES1 = f0 + (ltot + 4) * ab, s.RES2 = f0 + (ltot + 5) * ab;
    s.PREF = f0 + (ltot + 6) * ab;
    // VH starts one column of a * b shares after FZ, so the first FZ column survives for the bra
    // contraction while the higher ones, used up by CALCR, are overwritten.
    s.VH = f0 + ab;
    s.XK = f0 + ab + hb;
    s.WK1 = s.XK + ncl, s.WK2 = s.WK1 + 2 * c, s.WK3 = s.WK2 + 2 * c, s.WK4 = s.WK3 + 3 * c;
    s.XB = s.WK4 + ab;
    if (itb == 0) {
      // An s bra has one component, so the ket vectors need no repetition and GREP can coincide
      // with GV.
      s.GV = s.GREP = 4 + 2 * a + 2 * b;
      s.VC = s.XK;
    } else if (itk == 0) {
      s.GV = s.RES1;
      // A p bra with an s ket needs no transform, so the result stays in VH; from itb = 2 on the
      // transform writes to XK, whose contents are used up by then.
      s.VC = itb == 1 ? s.VH : s.XK;
    } else {
      s.GV = 4 + 2 * a + 2 * b;
      s.VC = s.XK;
      s.GREP = f0 + ab + 2 * hb;
    }
  }
  const I4 mc = aabc::items_fitting(d, "gtof5k");
  place_quantum(s, mc, BFA, BFB, KFA, KFB, PQR, RES1, RES2, PREF, GV, RH, XB, IND, XK, VH, FZ, GREP,
                VC, WK1, WK2, WK3, WK4);
  // The words above rest on the uncapped mc, so the cap shortens the batches without moving any
  // array.
  nbat = std::min(mc, kMxbtaabc);
}

// Plans for both quantum parts and the classical one. The parts run one after another, so FZ and
// RH are shared and sized by sx, the larger of a * q quartets (all bra pairs with the q ket pairs)
// and a2 * m (the last a2 bra pairs with the m ket pairs).
void GTOF6K(I4& nbat, const I4& itb, const I4& itk, const I4& nbp, const I4& nbc, const I4& nkc,
            const I4& nkq, const I4& nr, const I4& npq, const I4& ncl, const I4& ltot,
            const I4& nbb, const I4& nbk, const I4& ntra, const I4& /*ntrb*/, I4& BFA, I4& BFB,
            I4& KFA, I4& KFB, I4& PQR, I4& RES1, I4& RES2, I4& PREF, I4& GV, I4& RH, I4& XB,
            I4& IND, I4& XK, I4& VH, I4& FZ, I4& GREP, I4& VC, I4& WK1, I4& WK2, I4& WK3, I4& WK4,
            I4& RHC, I4& F0C, I4& BCL, I4& BFAQ, I4& BFBQ, I4& KFAF, I4& KFBF, I4& PQRF, I4& RES3,
            I4& RES4, I4& PREFF) {
  const L8 a = nbp, a2 = nbp - nbc, m = nkc, q = nkq, mm = std::max(m, q);
  const L8 cm = std::max({a, m, q}), sx = std::max(a * q, a2 * m), t3 = std::max({a2 * m, m, a * q});
  const L8 P = static_cast<L8>(nbb) * nbk;
  Slots s;
  L8 d;
  if (ltot == 0) {
    // For a = 3, a2 = 1, m = 2 and q = 4, x is 12, y is 36 and d is 53: FZ starts at 5, XB at 17,
    // XK at 19, F0C at 27, and PREF fills 41 to 52.
    const L8 x = std::max(a2 * m, a * q), y = std::max(6 * m, 3 * x);
    d = x + y + 5;
    s.VH = s.VC = 4;
    s.FZ = 5;
    s.PREF = 5 + 3 * a * q;
    s.PREFF = 5 + 3 * a2 * m;
    s.XB = 5 + x;
    s.XK = s.BCL = 5 + x + m;
    s.F0C = 5 + x + 5 * m;
  } else if (itb == 0) {
    const L8 w7 = std::max(7 * cm + t3 + (nr + 5) * m, 6 * a * q) + npq * mm + ncl;
    const L8 w2 = std::max((ltot + 1 + nr) * sx + 6 * a2 * m, P);
    d = w7 + w2 + P + 2 * (m + q) + 7;
    const L8 e0 = 7 + 2 * q + 2 * m;
    s.GV = s.GREP = 4;
    s.KFA = 7, s.KFAF = 7 + q, s.KFB = 7 + q + m, s.KFBF = 7 + 2 * q + m;
    s.PQR = e0, s.RES1 = e0 + 3 * a * q, s.RES2 = e0 + 4 * a * q, s.PREF = e0 + 5 * a * q;
    // The work arrays start on PQR: they are first used after CALCR has consumed the vectors and
    // prefactors of the part.
    s.WK1 = e0, s.WK2 = e0 + 2 * cm, s.WK3 = e0 + 4 * cm, s.WK4 = e0 + 7 * cm;
    const L8 c0 = e0 + 7 * cm + t3;
    s.F0C = c0, s.RHC = c0 + m, s.BCL = c0 + (nr + 1) * m;
    // XB has to lie behind F0C, RHC and BCL, because RTOPQBCL reads these three while it writes
    // XB.
    const L8 p0 = std::max(c0 + (nr + 5) * m, e0 + 6 * a * q);
    s.XB = p0;
    s.XK = p0 + npq * mm;
    const L8 f0 = std::max(p0 + npq * mm + ncl, e0 + 6 * a * q);
    s.FZ = s.VC = f0;
    s.RH = f0 + (ltot + 1) * sx;
    s.PQRF = f0 + (ltot + 1 + nr) * sx;
    s.RES3 = s.PQRF + 3 * a2 * m, s.RES4 = s.PQRF + 4 * a2 * m, s.PREFF = s.PQRF + 5 * a2 * m;
    // VC lies on FZ, which is free once VH is complete. VH must therefore start at least P shares
    // later, or the ket transform would write over its own input.
    s.VH = std::max(f0 + P, s.PQRF + 6 * a2 * m);
  } else if (itk == 0) {
    const L8 w = std::max((nr + 5) * m, 7 * cm + 3 * a * q + t3);
    d = w + npq * mm + npq * ncl + (ltot + 1 + nr) * sx + P + 6 * a2 * m + 3 * a * q +
        2 * (a + q + a2 + m) + 4;
    const L8 e0 = 4 + 2 * a + 2 * q + 2 * a2 + 2 * m, c0 = e0 + 3 * a * q + 3 * a2 * m;
    s.BFA = 4, s.BFB = 4 + a, s.KFA = 4 + 2 * a, s.KFB = 4 + 2 * a + q;
    s.BFAQ = 4 + 2 * a + 2 * q, s.BFBQ = s.BFAQ + a2;
    s.KFAF = 4 + 2 * a + 2 * q + 2 * a2, s.KFBF = s.KFAF + m;
    s.PQR = s.GV = e0;
    s.PQRF = e0 + 3 * a * q;
    // The classical inputs may cover PREF and the work arrays because GOULASHK loads them after
    // both quantum parts are finished.
    s.F0C = c0, s.RHC = c0 + m, s.BCL = c0 + (nr + 1) * m;
    s.PREF = c0 + 2 * a * q;
    s.WK1 = c0 + 3 * a * q, s.WK2 = s.WK1 + 2 * cm, s.WK3 = s.WK2 + 2 * cm, s.WK4 = s.WK3 + 3 * cm;
    const L8 p0 = std::max(c0 + (nr + 5) * m, c0 + 3 * a * q + 7 * cm + sx);
    s.XB = p0;
    s.XK = p0 + npq * mm;
    const L8 f0 = std::max(p0 + npq * mm + ncl, c0 + 3 * a * q);
    s.FZ = f0;
    s.RH = f0 + (ltot + 1) * sx;
    s.VH = f0 + (ltot + 1 + nr) * sx;
    // The bra transform's result on XK must end before VH, its input.
    if (itb >= 2) s.VH = std::max(s.VH, s.XK + nbb);
    s.RES3 = s.VH + P, s.RES4 = s.VH + P + a2 * m, s.PREFF = s.VH + P + 2 * a2 * m;
    s.VC = itb == 1 ? s.VH : s.XK;
    // VH may have been pushed back for the bra transform, which moves PREFF, the last array, along
    // with it; the total has to cover its new end.
    d = std::max(d, s.PREFF + a2 * m);
  } else {
    const L8 t1 = std::max(npq * mm + ncl, 6 * a * q);
    const L8 t2 = std::max((nr + 5) * m, (ltot + 1 + nr) * sx);
    const L8 w = std::max(t1 + t2 + 2 * (a + a2) + 6 * a2 * m, P);
    d = w + 7 * cm + P + sx + 3 * static_cast<L8>(ntra) + 2 * (m + q) + 7;
    const L8 e0 = 7 + 2 * q + 2 * m;
    s.KFA = 4, s.KFB = 4 + q, s.KFAF = 4 + 2 * q, s.KFBF = 4 + 2 * q + m;
    s.GV = 4 + 2 * q + 2 * m;
    // VC may start on PQR and XK and run over the arrays behind them, since all of these are used
    // up when the Cartesian transform begins.
    s.PQR = s.XK = s.VC = e0;
    s.RES1 = e0 + 3 * a * q, s.RES2 = e0 + 4 * a * q, s.PREF = e0 + 5 * a * q;
    s.XB = e0 + ncl;
    const L8 f0 = std::max(e0 + ncl + npq * mm, e0 + 6 * a * q);
    s.FZ = s.F0C = f0;
    s.RH = f0 + (ltot + 1) * sx;
    s.RHC = f0 + m, s.BCL = f0 + (nr + 1) * m;
    // The bra factors are filled before the first part and BFAQ and BFBQ are read by the second,
    // so they start behind whichever is longer, FZ with RH or the classical inputs.
    const L8 b0 = f0 + std::max((nr + 5) * m, (ltot + 1 + nr) * sx);
    s.BFA = b0, s.BFB = b0 + a, s.BFAQ = b0 + 2 * a, s.BFBQ = b0 + 2 * a + a2;
    s.PQRF = b0 + 2 * a + 2 * a2;
    s.RES3 = s.PQRF + 3 * a2 * m, s.RES4 = s.PQRF + 4 * a2 * m, s.PREFF = s.PQRF + 5 * a2 * m;
    const L8 r = std::max(e0 + P, s.PQRF + 6 * a2 * m);
    // VH clears both the P shares of VC and the last prefactor array, so neither the parts nor the
    // transform writes over it by way of those.
    s.VH = r;
    s.WK1 = r + P, s.WK2 = s.WK1 + 2 * cm, s.WK3 = s.WK2 + 2 * cm, s.WK4 = s.WK3 + 3 * cm;
    s.GREP = s.WK4 + sx;
  }
  const I4 mc = aabc::items_fitting(d, "gtof6k");
  place_quantum(s, mc, BFA, BFB, KFA, KFB, PQR, RES1, RES2, PREF, GV, RH, XB, IND, XK, VH, FZ, GREP,
                VC, WK1, WK2, WK3, WK4);
  place(RHC, s.RHC, mc), place(F0C, s.F0C, mc);
  place(BCL, s.BCL, mc), place(BFAQ, s.BFAQ, mc), place(BFBQ, s.BFBQ, mc);
  place(KFAF, s.KFAF, mc), place(KFBF, s.KFBF, mc), place(PQRF, s.PQRF, mc);
  place(RES3, s.RES3, mc), place(RES4, s.RES4, mc), place(PREFF, s.PREFF, mc);
  nbat = std::min(mc, kMxbtaabc);
}

// Treats all nbp * nkp quartets as one quantum part that stores into VH. The first nkc ket pairs
// take their vectors from PQCL, the others from PQQ, and all zero-m values come from zm1.
void AVANTK(const I4& nitem, const I4& n, const I4& ldi, const I4& itb, const I4& itk,
            const I4& ipbra, const I4& kbra, const I4& nbp, const I4& nkp, const I4& nkc,
            const I4& /*nkq*/, const I4& /*nr*/, const I4& ltot, const I4& nhb, const I4& nhk,
            const double* ABD, const double* PQCL, const double* PQQ, const double* /*R2PQ*/,
            const double* /*SKD*/, const double* UBCD, double* BFA, double* BFB, double* KFA,
            double* KFB, double* PQR, double* /*RES1*/, double* /*RES2*/, double* PREF,
            double* RH, double* XB, double* XK, double* VH, double* FZ, double* /*VC*/,
            double* WK1, double* WK2, double* WK3, double* WK4, const double* AP1,
            const double* AP2, const double* AP3, const double* zm1, const double* /*zm2*/) {
  const aabc::BraPair bp = aabc::bra_pair(AP1, AP2, AP3, nullptr, ipbra, kbra);
  // At ltot = 0 the factor arrays are not placed and their words fall on IND, which is already
  // filled for this batch, so they must not be written.
  if (ltot > 0) {
    aabc::bra_factors(n, nbp, 0, bp, BFA, BFB);
    aabc::gather(n, nkp, ldi, ABD, 0, KFA);
    aabc::gather(n, nkp, ldi, ABD, nkp, KFB);
  }
  const Part all{nkp, 0, nbp, 0, zm1, PQCL, PQQ, nkc, BFA, BFB, KFA, KFB, PREF, PQR};
  quantum_part(Lists(itb, itk), nitem, n, ldi, ltot, nhb, nhk, bp, UBCD, all, FZ, RH, XB, XK, VH,
               WK1, WK2, WK3, WK4, false);
}

// Splits the quartets three ways. With nbp = 5, a2 = 2, m = 4 and q = 6, the first part takes 5 *
// 6 = 30 quartets and the second 2 * 4 = 8; the remaining 3 * 4 = 12 enter through the moments of
// the first nbc = 3 bra pairs. The order matters, because the first part to run stores into VH and
// the others add.
void GOULASHK(const I4& nitem, const I4& n, const I4& ldi, const I4& itb, const I4& itk,
              const I4& ipbra, const I4& kbra, const I4& nbp, const I4& nkp, const I4& a2,
              const I4& nkq, const I4& nkc, const I4& nr, const I4& ltot, const I4& nhb,
              const I4& nhk, const double* ABD, const double* PQCL, const double* PQQ,
              const double* /*R2PQ*/, const double* /*SKD*/, const double* UBCD, double* BFA,
              double* BFB, double* KFA, double* KFB, double* PQR, double* /*RES1*/,
              double* /*RES2*/, double* PREF, double* RH, double* XB, double* XK, double* VH,
              double* FZ, double* /*VC*/, double* WK1, double* WK2, double* WK3, double* WK4,
              double* RHC, double* F0C, double* BCL, double* BFAQ, double* BFBQ, double* KFAF,
              double* KFBF, double* PQRF, double* /*RES3*/, double* /*RES4*/, double* PREFF,
              const double* ZCL, const double* RCLX, const double* AP1, const double* AP2,
              const double* AP3, const double* AP4, const double* zm1, const double* zm2) {
  const Lists L(itb, itk);
  const aabc::BraPair bp = aabc::bra_pair(AP1, AP2, AP3, AP4, ipbra, kbra);
  const I4 nbc = nbp - a2, m = nkc, q = nkq, zero = 0;
  // Factors of an s side are skipped here and below: the layouts give them no room of their own,
  // and writing them would destroy IND.
  if (itb != 0) {
    aabc::bra_factors(n, nbp, 0, bp, BFA, BFB);
    aabc::bra_factors(n, a2, nbc, bp, BFAQ, BFBQ);
  }
  if (itk != 0) {
    aabc::gather(n, m, ldi, ABD, 0, KFAF);
    aabc::gather(n, m, ldi, ABD, nkp, KFBF);
    // ABD holds nkp columns of A followed by nkp of B, and within each the m classical ket pairs
    // come first, so the other q start at column m.
    aabc::gather(n, q, ldi, ABD, m, KFA);
    aabc::gather(n, q, ldi, ABD, nkp + m, KFB);
  }
  if (q != 0) {
    const Part near{q, m, nbp, 0, zm1, nullptr, PQQ, 0, BFA, BFB, KFA, KFB, PREF, PQR};
    quantum_part(L, nitem, n, ldi, ltot, nhb, nhk, bp, UBCD, near, FZ, RH, XB, XK, VH, WK1, WK2,
                 WK3, WK4, false);
  }
  if (m != 0 && a2 != 0) {
    const Part far{m, 0, a2, nbc, zm2, PQCL, nullptr, m, BFAQ, BFBQ, KFAF, KFBF, PREFF, PQRF};
    // The second part adds if the first has run; with q = 0 VH holds nothing yet, and it has to
    // store.
    quantum_part(L, nitem, n, ldi, ltot, nhb, nhk, bp, UBCD, far, FZ, RH, XB, XK, VH, WK1, WK2,
                 WK3, WK4, q != 0);
  }
  // The classical part always adds. That is sound because the mixed strategy has m above 0 and
  // either q or a2 above 0, so one of the quantum parts has already stored into VH.
  if (nbc != 0) {
    aabc::gather(n, m, ldi, ZCL, 0, F0C);
    aabc::gather(n, m * nr, ldi, RCLX, 0, RHC);
    // Split point a2 + 1 selects the moments that go with a2 quantum bra pairs; they are the same
    // for all items and ket pairs.
    aabc::moments(n, m, bp, a2 + 1, BCL);
    RTOPQBCL(n, nbc, m, L.bt, L.nbt, L.lv, L.nlv, F0C, RHC, XB, BCL);
    RTOPQKC(n, m, L.bt, L.nbt, L.lv, L.nlv, L.kt, L.nkt, L.kmx, KFAF, KFBF, XB, XK, VH, nhb, nhk,
            nullptr, WK1, WK2, WK3, WK4, zero, SANDWICH);
  }
}

// Pointers to per-item arrays point at the first item of the call, whereas KIAT and iket are
// shifted by ioff. trunk is the free work area, addressed in 1-based words.
void MKAABCKO(const I4& nitem, const I4& ldi, const I4& nkp, const I4& nkc, const I4& nkq,
              const I4& nbp, const I4& nbc, const I4& ipbra, const I4& kbra, const I4& itb,
              const I4& itk, const I4& ltot, const I4& ipart, const I4& ioff, const I4* KIAT,
              const I4* iket, const double* GPAIR, const double* PQCL, const double* PQQ,
              const double* R2PQ, const double* UBCD, const double* SKD, const double* ABD,
              const double* ZCL, const double* zm1, const double* zm2, const double* RCLX,
              double* trunk) {
  if (nitem <= 0) return;
  const I4 nhb = NHBLK(itb, 1), nhk = NHBLK(itk, 2);
  // VH and VC may hold either Hermite or Cartesian components, so each side is sized for the
  // larger of the two.
  const I4 nbb = std::max(nhb, NTRBUF(itb)), nbk = std::max(nhk, NTRBUF(itk));
  const I4 nr = kern::loffset(ltot + 1) - 1, npq = NPQCMP(itb, itk, 1, 2), ncl = kern::ncart(ltot);
  const I4 ntra = NTRBUF(itb), ntrb = NTRBUF(itk), a2 = nbp - nbc;
  KoLayout& w = KOL;
  enum { classical, quantum, mixed } strategy;
  // No quantum bra pair and no quantum ket pair leaves just the moments. This test comes first, so
  // the next branch is reached with some quantum work to do.
  if (a2 == 0 && nkq == 0) {
    strategy = classical;
    GTOF4(w.nbat, itb, itk, nkc, nr, npq, ncl, ltot, nbb, nbk, ntra, ntrb, w.KFA, w.KFB, w.GV,
          w.XB, w.IND, w.XK, w.VH, w.GREP, w.VC, w.WK1, w.WK2, w.WK3, w.WK4, w.RHC, w.F0C, w.BCL);
  } else if (nkc == 0 || nbc == 0) {
    // Without classical ket pairs or without classical bra pairs no quartet can use the moments,
    // and one quantum part covers everything.
    strategy = quantum;
    GTOF5K(w.nbat, itb, itk, nbp, nkp, nr, npq, ncl, ltot, nbb, nbk, ntra, ntrb, w.BFA, w.BFB,
           w.KFA, w.KFB, w.PQR, w.RES1, w.RES2, w.PREF, w.GV, w.RH, w.XB, w.IND, w.XK, w.VH, w.FZ,
           w.GREP, w.VC, w.WK1, w.WK2, w.WK3, w.WK4);
  } else {
    strategy = mixed;
    GTOF6K(w.nbat, itb, itk, nbp, nbc, nkc, nkq, nr, npq, ncl, ltot, nbb, nbk, ntra, ntrb, w.BFA,
           w.BFB, w.KFA, w.KFB, w.PQR, w.RES1, w.RES2, w.PREF, w.GV, w.RH, w.XB, w.IND, w.XK,
           w.VH, w.FZ, w.GREP, w.VC, w.WK1, w.WK2, w.WK3, w.WK4, w.RHC, w.F0C, w.BCL, w.BFAQ,
           w.BFBQ, w.KFAF, w.KFBF, w.PQRF, w.RES3, w.RES4, w.PREFF);
  }
  auto at = [trunk](I4 word) { return trunk + (word - 1); };
  I4* IND = reinterpret_cast<I4*>(at(w.IND));
  double* GV = at(w.GV);
  double* VH = at(w.VH);
  double* VC = at(w.VC);
  const double *ap1, *ap2, *ap3, *ap4;
  aabc::aa_parts(ap1, ap2, ap3, ap4);
  // Rounded up: 260 items with nbat = 100 give 3 batches, and the last starts at item 201 with n =
  // 60.
  const I4 nbatch = (nitem + w.nbat - 1) / w.nbat;
  for (I4 b = 0; b < nbatch; ++b) {
    const I4 s = b * w.nbat + 1, n = std::min((b + 1) * w.nbat, nitem) - s + 1;
    // Inputs are shifted by r rows and keep their leading dimensions: ldi for most arrays, nitem
    // for zm1 and zm2, which is why the kernels receive both.
    const idx r = s - 1;
    // IND and GV must be ready before the kernels run, as they stay in the trunk until the
    // transform and the hand-over read them.
    NOIR(n, ldi, itk, ipbra, KIAT + (ioff + r), iket + (ioff + r), GPAIR + r, IND, GV,
         AAPRTAB.IPAIR1.data(), AAPRTAB.IPAIR2.data());
    switch (strategy) {
      case classical:
        CLASSIC(n, ldi, itb, itk, ipbra, kbra, nkc, nbp, nr, nhb, nhk, ABD + r, ZCL + r, RCLX + r,
                at(w.KFA), at(w.KFB), at(w.XB), at(w.XK), VH, at(w.WK1), at(w.WK2), at(w.WK3),
                at(w.WK4), at(w.RHC), at(w.F0C), at(w.BCL), ap4);
        break;
      case quantum:
        AVANTK(nitem, n, ldi, itb, itk, ipbra, kbra, nbp, nkp, nkc, nkq, nr, ltot, nhb, nhk,
               ABD + r, PQCL + r, PQQ + r, R2PQ, SKD, UBCD + r, at(w.BFA), at(w.BFB), at(w.KFA),
               at(w.KFB), at(w.PQR), at(w.RES1), at(w.RES2), at(w.PREF), at(w.RH), at(w.XB),
               at(w.XK), VH, at(w.FZ), VC, at(w.WK1), at(w.WK2), at(w.WK3), at(w.WK4), ap1, ap2,
               ap3, zm1 + r, zm2);
        break;
      case mixed:
        GOULASHK(nitem, n, ldi, itb, itk, ipbra, kbra, nbp, nkp, a2, nkq, nkc, nr, ltot, nhb, nhk,
                 ABD + r, PQCL + r, PQQ + r, R2PQ, SKD, UBCD + r, at(w.BFA), at(w.BFB), at(w.KFA),
                 at(w.KFB), at(w.PQR), at(w.RES1), at(w.RES2), at(w.PREF), at(w.RH), at(w.XB),
                 at(w.XK), VH, at(w.FZ), VC, at(w.WK1), at(w.WK2), at(w.WK3), at(w.WK4),
                 at(w.RHC), at(w.F0C), at(w.BCL), at(w.BFAQ), at(w.BFBQ), at(w.KFAF), at(w.KFBF),
                 at(w.PQRF), at(w.RES3), at(w.RES4), at(w.PREFF), ZCL + r, RCLX + r, ap1, ap2, ap3,
                 ap4, zm1 + r, zm2 + r);
        break;
    }
    // At ltot = 0 the result is already final, and GTOF5K and GTOF6K put VC on VH, so VC can be
    // handed over as it is.
    if (ltot != 0) aabc::to_cartesian(n, itb, itk, VH, VC, GV, at(w.GREP));
    aabc::hand_off(AABCKOOUT.fok, n, itb, itk, IND, VC, ipart);
  }
}

}  // namespace tarvex
