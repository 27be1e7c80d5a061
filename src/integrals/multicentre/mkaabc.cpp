/*
 * Evaluates one <aa|bc> batch by classifying its primitive pairs, carving the free trunk into work
 * arrays to suit, and looping over sub-batches of at most NSB items. MKAABC picks the kernel and
 * its layout routine from the counts of near and far ket pairs and of classical and quantum bra
 * pairs. For each sub-batch NOIR fills the indices and geometry, the kernel builds Hermite blocks
 * in VH, to_cartesian turns them into VC unless Ltot is 0, and hand_off passes VC to the caller's
 * routine. The layouts let arrays with separate lifetimes share words, so the order of steps
 * inside a kernel is part of the layout's contract. The start words live in the shared LAY, which
 * every call that has items rewrites.
 */
#include "integrals/multicentre/mkaabc.h"

#include <algorithm>
#include <cstddef>

#include "integrals/driver/calc0m.h"
#include "integrals/driver/tables.h"
#include "integrals/kernels/components.h"
#include "integrals/kernels/hermite_r.h"
#include "integrals/kernels/pq_bra.h"
#include "integrals/kernels/pq_classic.h"
#include "integrals/kernels/pq_ket.h"
#include "integrals/kernels/primsums.h"
#include "integrals/multicentre/batch_index.h"
#include "integrals/multicentre/mkaabc_parts.h"
#include "numlib/blasnames.h"
#include "integrals/driver/onecentre_pairs.h"
#include "state/atei.h"

namespace tarvex {

namespace {

using aabc::I4;
using aabc::idx;
using aabc::Lists;
using aabc::word;

// Start words of the current call's layout (1 for an array the layout does not place).
struct Layout {
  I4 NSB;
  // Two names may hold the same word: the arrays then share storage because one is finished with
  // before the other is written. Moving a step in a kernel therefore means rechecking the layout
  // that serves it.
  I4 IND, GV, GREP, VH, VC, XB, XK, WK1, WK2, WK3, WK4, BFA, BFB, BFAQ, BFBQ, KFA, KFB, KFAF,
      KFBF, PQR, PQRF, RHO2, TARG, PREF, RHO2F, TARGF, PREFF, FZ, RH, F0C, RHC, BCL;
};
// One instance serves all calls and is read again on each pass of the sub-batch loop, so calls of
// MKAABC must not overlap and FOK must not call back into it.
Layout LAY{};

// Word 1 is the start of FREE itself, so pointers formed for absent arrays stay valid addresses.
// IND begins there too, so a kernel must not write through them.
void unplaced(std::initializer_list<I4*> words) {
  for (I4* w : words) *w = 1;
}


// Bra contraction of a quantum part (n items, nk ket and nq bra primitive pairs) into XB, then the
// ket contraction into VH (stored or added).
void quantum_contract(const Lists& L, I4 n, I4 nk, I4 nq, const double* fa, const double* fb,
                      const double* kfa, const double* kfb, double* FZ, double* RH, double* XB,
                      double* XK, double* VH, I4 NHB1, I4 NHB2, double* W1, double* W2,
                      double* W3, double* W4, bool add) {
  const I4 zero = 0;
  // XB carries the bra-contracted integrals to the ket step, so this call has to come first. The
  // zero-order term arrives in FZ and the higher components in RH.
  RTOPQBC(n, nq, nk, L.bt, L.nbt, L.bmx, L.lv, L.nlv, fa, fb, FZ, RH, XB, nullptr, W1, W2, W3,
          W4, zero);
  // SMEAR overwrites VH and SANDWICH adds to it. The first part of a sub-batch must store, since
  // VH still holds whatever earlier work left in those words.
  RTOPQKC(n, nk, L.bt, L.nbt, L.lv, L.nlv, L.kt, L.nkt, L.kmx, kfa, kfb, XB, XK, VH, NHB1, NHB2,
          nullptr, W1, W2, W3, W4, zero, add ? SANDWICH : SMEAR);
}

// Classical part: bra pairs through their moments against nk far ket pairs.
void classical_contract(const Lists& L, I4 n, I4 nb, I4 nk, I4 nbc, I4 ncmp, const double* ZCL,
                        const double* RCL, const aabc::BraPair& bp, I4 split, const double* kfa,
                        const double* kfb, double* F0C, double* RHC, double* BCL, double* XB,
                        double* XK, double* VH, I4 NHB1, I4 NHB2, double* W1, double* W2,
                        double* W3, double* W4, bool add) {
  // The batch arrays have leading dimension nb and the work arrays n, so columns are packed before
  // use. RCL's components lie kcl columns apart, so taking nk * ncmp consecutive columns is right
  // only when nk equals kcl, as it is for both callers.
  aabc::gather(n, nk, nb, ZCL, 0, F0C);
  aabc::gather(n, nk * ncmp, nb, RCL, 0, RHC);
  // The moments replace a loop over the classical bra pairs; split selects where the quantum ones
  // end. They fill the 4 values per item and ket pair that the layouts reserve for BCL.
  aabc::moments(n, nk, bp, split, BCL);
  const I4 zero = 0;
  RTOPQBCL(n, nbc, nk, L.bt, L.nbt, L.lv, L.nlv, F0C, RHC, XB, BCL);
  RTOPQKC(n, nk, L.bt, L.nbt, L.lv, L.nlv, L.kt, L.nkt, L.kmx, kfa, kfb, XB, XK, VH, NHB1, NHB2,
          nullptr, W1, W2, W3, W4, zero, add ? SANDWICH : SMEAR);
}

// RHO2, TARG, PREF of the quartets (n, nk, nq) of ket pairs koff+1.. and bra pairs q0+1.., then
// their zero-m columns FZ (n, nk, nq, 0:Ltot).
void boys_columns(I4 n, I4 nb, I4 nk, I4 koff, I4 nq, I4 q0, I4 Ltot, const aabc::BraPair& bp,
                  const double* R2PQ, const double* SKD, const double* UBCD, double* RHO2,
                  double* TARG, double* PREF, double* FZ) {
  for (I4 j = 0; j < nq; ++j) {
    // Bra pairs count from 1 in bp, while j counts from 0 within the chosen range. With q0 = 4, j
    // = 0 reads pair 5, the first quantum one.
    const double h = bp.half(q0 + j + 1);
    for (I4 k = 0; k < nk; ++k) {
      const double* s = SKD + static_cast<idx>(nb) * (koff + k);
      const double* r2 = R2PQ + static_cast<idx>(nb) * (koff + k);
      // Items run fastest, then ket pairs, then bra pairs, which is the order the later
      // contractions expect. With n = 8, nk = 3, k = 1 and j = 2 the column starts at 8 * (1 + 3 *
      // 2) = 56.
      const idx o = static_cast<idx>(n) * (k + static_cast<idx>(nk) * j);
      for (I4 i = 0; i < n; ++i) {
        // For h = 0.25, s = 0.25 and r2 = 4 this gives rho = 2 and a Boys argument of 2 * 4 * 0.5
        // = 4.
        const double rho = 1.0 / (h + s[i]);
        RHO2[o + i] = rho;
        TARG[o + i] = rho * r2[i] * 0.5;
      }
    }
  }
  aabc::quartet_prefactors(n, nk, nq, q0, bp, nb, UBCD, koff, PREF);
  const I4 cnt = n * nk * nq, m = Ltot + 1;
  // The quartets are passed as one flat vector of cnt entries, with one column for each order from
  // 0 to Ltot. TARG, PREF and RHO2 are inputs here, so FZ must not overlap them in any layout.
  CALC0M(TARG, PREF, RHO2, FZ, cnt, m);
}

}  // namespace

void GTOF4(I4& NSB, const I4& lev, const I4& t, const I4& kcl, const I4& ncmp, const I4& npq,
           const I4& /*nl*/, const I4& Ltot, const I4& nbp, const I4& nkp, const I4& ntra,
           const I4& /*ntrb*/, I4& KFA, I4& KFB, I4& GV, I4& XB, I4& IND, I4& XK, I4& VH,
           I4& GREP, I4& VC, I4& WK1, I4& WK2, I4& WK3, I4& WK4, I4& RHC, I4& F0C, I4& BCL) {
  const std::int64_t k = kcl;
  unplaced({&KFA, &KFB, &GV, &XB, &IND, &XK, &VH, &GREP, &VC, &WK1, &WK2, &WK3, &WK4, &RHC, &F0C,
            &BCL});
  std::int64_t d;
  if (Ltot == 0) {
    // The value d is the number of trunk words one item needs, and the offsets below are shares of
    // it. With k = 2 it is 14 + 3 + 4 = 21: b is 11, XB starts at 19 and ends at 21.
    d = 7 * k + std::max<std::int64_t>(k, 3) + 4;
    const I4 mc = aabc::items_fitting(d, "gtof4");
    IND = word(0, mc);
    KFA = word(4, mc);
    KFB = word(4 + k, mc);
    GV = F0C = XK = word(4 + 2 * k, mc);
    // GV may be overwritten by F0C and XK because no Cartesian transform follows for Ltot = 0. The
    // same slot must hold GV's 3 words per item even when k is smaller, hence the max.
    const std::int64_t b = 4 + 2 * k + std::max<std::int64_t>(k, 3);
    // BCL is used up by the bra step before the ket step stores VH. VC is the same array as VH,
    // since the integrals are handed off untransformed.
    BCL = VH = VC = word(b, mc);
    XB = word(b + 4 * k, mc);
    NSB = std::min(mc, kMxbtaabc);
  } else if (lev == 0) {
    const std::int64_t nk2 = std::max<std::int64_t>(nkp, npq * k);
    d = (ncmp + 15) * k + nk2 + nkp + 7;
    const I4 mc = aabc::items_fitting(d, "gtof4");
    IND = word(0, mc);
    KFA = word(4, mc);
    KFB = word(4 + k, mc);
    // GV has 3 shares of its own here, because the transform after the kernel still needs it.
    GV = GREP = word(4 + 2 * k, mc);
    F0C = XK = word(7 + 2 * k, mc);
    RHC = word(7 + 3 * k, mc);
    const std::int64_t b = 7 + 3 * k + ncmp * k;
    BCL = word(b, mc);
    WK1 = word(b + 4 * k, mc);
    WK2 = word(b + 6 * k, mc);
    WK3 = word(b + 8 * k, mc);
    WK4 = word(b + 11 * k, mc);
    // XB is dead once VH is complete, so the transform can write VC over it. The nk2 shares cover
    // the larger of the two uses.
    XB = VC = word(b + 12 * k, mc);
    VH = word(b + 12 * k + nk2, mc);
    NSB = std::min(mc, kMxbtaabc);
  } else if (t == 0) {
    const std::int64_t n1 = std::max<std::int64_t>((npq + ncmp + 7) * k, nbp);
    d = n1 + nbp + 4;
    const I4 mc = aabc::items_fitting(d, "gtof4");
    IND = word(0, mc);
    KFA = word(4, mc);
    KFB = word(4 + k, mc);
    GV = XK = RHC = word(4 + 2 * k, mc);
    F0C = word(4 + 2 * k + ncmp * k, mc);
    BCL = word(4 + 3 * k + ncmp * k, mc);
    const std::int64_t xb = 4 + 7 * k + ncmp * k;
    XB = word(xb, mc);
    // VC may start at share 4 and take nbp shares while VH is being read, so VH must begin past
    // both XB and that range. With k = 2, ncmp = 9, npq = 4 and nbp = 50, XB ends at 44 but VC at
    // 54, so VH starts at 54 and d is 104.
    VH = word(std::max<std::int64_t>(xb + npq * k, 4 + nbp), mc);
    // For lev below 2 VC coincides with VH; otherwise the result goes over the kernel's finished
    // scratch.
    VC = lev < 2 ? VH : KFA;
    NSB = std::min(mc, kMxbtaabc);
  } else {
    const std::int64_t pp = static_cast<std::int64_t>(nkp) * nbp;
    const std::int64_t n1 = std::max<std::int64_t>((npq + ncmp + 15) * k, pp);
    d = n1 + pp + 3 * static_cast<std::int64_t>(ntra) + 7;
    const I4 mc = aabc::items_fitting(d, "gtof4");
    IND = word(0, mc);
    KFA = VC = word(4, mc);
    KFB = word(4 + k, mc);
    F0C = XK = word(4 + 2 * k, mc);
    RHC = word(4 + 3 * k, mc);
    const std::int64_t b = 4 + 3 * k + ncmp * k;
    BCL = word(b, mc);
    XB = word(b + 4 * k, mc);
    const std::int64_t w = b + 4 * k + npq * k;
    WK1 = word(w, mc);
    WK2 = word(w + 2 * k, mc);
    WK3 = word(w + 4 * k, mc);
    WK4 = word(w + 7 * k, mc);
    // The transform writes pp shares of VC from share 4 on, over the kernel's scratch, while it
    // reads VH. GV and GREP follow VH so that neither the kernel nor VC touches them.
    const std::int64_t vh = std::max<std::int64_t>(w + 8 * k, 4 + pp);
    VH = word(vh, mc);
    GV = word(vh + pp, mc);
    GREP = word(vh + pp + 3, mc);
    NSB = std::min(mc, kMxbtaabc);
  }
}

void GTOF5(I4& NSB, const I4& lev, const I4& t, const I4& np, const I4& ncon, const I4& ncmp,
           const I4& npq, const I4& nl, const I4& Ltot, const I4& nbp, const I4& nkp,
           const I4& ntra, const I4& /*ntrb*/, I4& BFA, I4& BFB, I4& KFA, I4& KFB, I4& PQR,
           I4& RHO2, I4& TARG, I4& PREF, I4& GV, I4& RH, I4& XB, I4& IND, I4& XK, I4& VH, I4& FZ,
           I4& GREP, I4& VC, I4& WK1, I4& WK2, I4& WK3, I4& WK4) {
  unplaced({&BFA, &BFB, &KFA, &KFB, &PQR, &RHO2, &TARG, &PREF, &GV, &RH, &XB, &IND, &XK, &VH,
            &FZ, &GREP, &VC, &WK1, &WK2, &WK3, &WK4});
  const std::int64_t P = static_cast<std::int64_t>(np) * ncon, mx = std::max(np, ncon);
  if (Ltot == 0) {
    const I4 mc = aabc::items_fitting(4 * P + 4, "gtof5");
    IND = word(0, mc);
    FZ = word(4, mc);
    // The prefactor arrays are finished once FZ exists, so the sums reuse their space. With np = 3
    // and ncon = 2, P is 6: FZ takes shares 4 to 10, XB 10 to 12 and VH the one at 12, inside d =
    // 28.
    RHO2 = XB = word(4 + P, mc);
    TARG = word(4 + 2 * P, mc);
    PREF = word(4 + 3 * P, mc);
    VH = VC = word(4 + P + ncon, mc);
    NSB = std::min(mc, kMxbtaabc);
    return;
  }
  const bool both = lev != 0 && t != 0, gv = t != 0;
  // The room for one result block: a dimension whose type is 0 contributes a factor of one.
  const std::int64_t hb = lev == 0 ? nkp : t == 0 ? nbp : static_cast<std::int64_t>(nkp) * nbp;
  // Two successive uses of the same region compete here: the Boys inputs with FZ's higher columns,
  // then the contraction's work arrays with VH. Changing an offset below means changing the
  // matching term of this maximum.
  std::int64_t x = std::max<std::int64_t>((Ltot + 6) * P, (npq + np) * static_cast<std::int64_t>(ncon) + 7 * mx + nl + hb);
  // The result on XK is the work array of the two-centre transforms: give it the room of VH.
  if (!both && !(t == 0 && lev < 2)) x = std::max(x, 2 * hb);
  if (both) x = std::max(x, 2 * hb + 3 * static_cast<std::int64_t>(ntra));
  const std::int64_t r0 = 4 + 2 * static_cast<std::int64_t>(np) + 2 * ncon + (gv ? 3 : 0);
  const std::int64_t d = r0 + x + (ncmp + 1) * P;
  const I4 mc = aabc::items_fitting(d, "gtof5");
  IND = word(0, mc);
  BFA = word(4, mc);
  BFB = word(4 + np, mc);
  KFA = word(4 + 2 * np, mc);
  KFB = word(4 + 2 * np + ncon, mc);
  RH = word(r0, mc);
  const std::int64_t f0 = r0 + ncmp * P;
  FZ = word(f0, mc);
  PQR = word(f0 + (Ltot + 1) * P, mc);
  RHO2 = word(f0 + (Ltot + 4) * P, mc);
  TARG = word(f0 + (Ltot + 5) * P, mc);
  PREF = word(f0 + (Ltot + 6) * P, mc);
  // For t = 0 GV need not outlive the index step, so it sits on PQR and is overwritten by the
  // kernel.
  GV = gv ? word(4 + 2 * np + 2 * ncon, mc) : PQR;
  // The contraction still reads FZ's first column, P shares long, beside RH. The higher columns
  // have served once CALCR has run, so VH and the work arrays start directly after the first.
  const std::int64_t vh = f0 + P;
  VH = word(vh, mc);
  XK = word(vh + hb, mc);
  WK1 = word(vh + hb + nl, mc);
  WK2 = word(vh + hb + nl + 2 * mx, mc);
  WK3 = word(vh + hb + nl + 4 * mx, mc);
  WK4 = word(vh + hb + nl + 7 * mx, mc);
  XB = word(vh + hb + nl + 7 * mx + P, mc);
  if (lev == 0) {
    GREP = GV;
    VC = XK;
  } else if (t == 0) {
    VC = lev < 2 ? VH : XK;
  } else {
    // GREP lies behind both VH and VC because the transform uses it together with them.
    GREP = word(vh + 2 * hb, mc);
    VC = XK;
  }
  NSB = std::min(mc, kMxbtaabc);
}

void GTOF6(I4& NSB, const I4& lev, const I4& t, const I4& np, const I4& q0, const I4& kcl,
           const I4& nq, const I4& ncmp, const I4& npq, const I4& nl, const I4& Ltot,
           const I4& nbp, const I4& nkp, const I4& ntra, const I4& /*ntrb*/, I4& BFA, I4& BFB,
           I4& KFA, I4& KFB, I4& PQR, I4& RHO2, I4& TARG, I4& PREF, I4& GV, I4& RH, I4& XB,
           I4& IND, I4& XK, I4& VH, I4& FZ, I4& GREP, I4& VC, I4& WK1, I4& WK2, I4& WK3, I4& WK4,
           I4& RHC, I4& F0C, I4& BCL, I4& BFAQ, I4& BFBQ, I4& KFAF, I4& KFBF, I4& PQRF, I4& RHO2F,
           I4& TARGF, I4& PREFF) {
  using L8 = std::int64_t;
  unplaced({&BFA, &BFB, &KFA, &KFB, &PQR, &RHO2, &TARG, &PREF, &GV, &RH, &XB, &IND, &XK, &VH,
            &FZ, &GREP, &VC, &WK1, &WK2, &WK3, &WK4, &RHC, &F0C, &BCL, &BFAQ, &BFBQ, &KFAF, &KFBF,
            &PQRF, &RHO2F, &TARGF, &PREFF});
  const L8 ncl = np - q0, k = kcl, q = nq, a = np;
  // P1 counts the near quartets and P2 the far quantum ones. They are computed one after the
  // other, so shared arrays are sized by the larger. With np = 4, q0 = 3, kcl = 5 and nq = 2, P1
  // is 8, P2 is 5 and m2 is 8.
  const L8 P1 = a * q, P2 = ncl * k, m2 = std::max(P1, P2), m3 = std::max({P2, k, P1});
  const L8 mxa = std::max(k, q), mxb = std::max(a, mxa);
  const L8 pp = static_cast<L8>(nkp) * nbp;
  L8 d;
  // Positions in item shares; converted to words once mc is known.
  L8 sIND = 0, sVH = -1, sFZ = -1, sRHO2 = -1, sTARG = -1, sPREF = -1, sRHO2F = -1, sTARGF = -1,
     sPREFF = -1, sXB = -1, sXK = -1, sF0C = -1, sRHC = -1, sBCL = -1, sGV = -1, sGREP = -1,
     sKFA = -1, sKFB = -1, sKFAF = -1, sKFBF = -1, sPQR = -1, sPQRF = -1, sWK1 = -1, sWK2 = -1,
     sWK3 = -1, sWK4 = -1, sRH = -1, sBFA = -1, sBFB = -1, sBFAQ = -1, sBFBQ = -1, sVC = -1;
  if (Ltot == 0) {
    // The counts np = 4, q0 = 3, kcl = 5 and nq = 2 give max(30, 24) + 8 + 5 = 43 shares. XB then
    // starts at 13, XK and BCL at 18, and F0C at 38, ending at 43.
    d = std::max(6 * k, 3 * m2) + m2 + 5;
    sVH = sVC = 4;
    sFZ = 5;
    sRHO2 = 5 + P1, sTARG = 5 + 2 * P1, sPREF = 5 + 3 * P1;
    // The far tables may lie over the near ones because the near part has already been summed into
    // VH, which stays clear at share 4.
    sRHO2F = 5 + P2, sTARGF = 5 + 2 * P2, sPREFF = 5 + 3 * P2;
    sXB = 5 + m2;
    sXK = sBCL = 5 + m2 + k;
    sF0C = 5 + m2 + 5 * k;
  } else if (lev == 0) {
    sGV = sGREP = 4;
    sKFA = 7, sKFAF = 7 + q, sKFB = 7 + q + k, sKFBF = 7 + 2 * q + k;
    const L8 e0 = 7 + 2 * q + 2 * k;
    sPQR = e0, sRHO2 = e0 + 3 * P1, sTARG = e0 + 4 * P1, sPREF = e0 + 5 * P1;
    const L8 e1 = e0 + 6 * P1;
    // The work arrays reuse the near Boys inputs, which are finished before the contraction
    // begins.
    sWK1 = e0, sWK2 = e0 + 2 * mxb, sWK3 = e0 + 4 * mxb, sWK4 = e0 + 7 * mxb;
    sF0C = e0 + 7 * mxb + m3, sRHC = sF0C + k, sBCL = sRHC + ncmp * k;
    const L8 e2 = sBCL + 4 * k;
    sXB = std::max(e1, e2);
    sXK = sXB + npq * mxa;
    // FZ starts past XK, which is written while the primitives are still being contracted, and
    // past e1, where the near Boys inputs end.
    sFZ = sVC = std::max(sXK + nl, e1);
    sRH = sFZ + (Ltot + 1) * m2;
    sPQRF = sRH + ncmp * m2;
    sRHO2F = sPQRF + 3 * P2, sTARGF = sRHO2F + P2, sPREFF = sTARGF + P2;
    const L8 e3 = sPREFF + P2;
    // VH accumulates over up to three parts, so it must lie beyond every scratch array they use.
    // It must also clear the pp shares of VC, which start at FZ.
    sVH = std::max(sFZ + pp, e3);
    const L8 a1 = std::max(std::max(7 * mxb + m3 + (ncmp + 5) * k, 6 * P1) + npq * mxa + nl, 6 * P1);
    const L8 a2 = std::max((ncmp + Ltot + 1) * m2 + 6 * P2, pp);
    d = a1 + 2 * (k + q) + a2 + pp + 7;
  } else if (t == 0) {
    sBFA = 4, sBFB = 4 + a, sKFA = 4 + 2 * a, sKFB = 4 + 2 * a + q;
    sBFAQ = 4 + 2 * a + 2 * q, sBFBQ = sBFAQ + ncl;
    sKFAF = sBFBQ + ncl, sKFBF = sKFAF + k;
    const L8 e0 = sKFBF + k;
    sPQR = sGV = e0;
    sPQRF = e0 + 3 * P1;
    sRHO2 = sPQRF + 3 * P2, sTARG = sRHO2 + P1, sPREF = sTARG + P1;
    const L8 e1 = sPREF + P1;
    // The classical part runs last, so its inputs can take the place of the near prefactors.
    sF0C = sRHO2, sRHC = sF0C + k, sBCL = sRHC + ncmp * k;
    const L8 e2 = sBCL + 4 * k;
    sWK1 = e1, sWK2 = e1 + 2 * mxb, sWK3 = e1 + 4 * mxb, sWK4 = e1 + 7 * mxb;
    const L8 e3 = sWK4 + m2;
    sXB = std::max(e2, e3);
    sXK = sXB + npq * mxa;
    sFZ = std::max(sXK + nl, e1);
    sRH = sFZ + (Ltot + 1) * m2;
    // With the bra transform's result on XK, VH starts past its NCARTPR(lev) words.
    sVH = lev == 1 ? sRH + ncmp * m2 : std::max(sRH + ncmp * m2, sXK + nbp);
    sRHO2F = sVH + pp, sTARGF = sRHO2F + P2, sPREFF = sTARGF + P2;
    sVC = lev == 1 ? sVH : sXK;
    d = std::max((ncmp + 5) * k, 7 * mxb + 3 * P1 + m3) + npq * mxa + npq * nl +
        (Ltot + ncmp + 1) * m2 + pp + 6 * P2 + 2 * (a + q + ncl + k) + 3 * P1 + 4;
    // The start of VH can be pushed up by nbp, which the sum above does not follow term by term.
    // Taking the end of the last array as a lower bound keeps the layout inside the item's share.
    d = std::max(d, sPREFF + P2);
  } else {
    sKFA = 4, sKFB = 4 + q, sKFAF = 4 + 2 * q, sKFBF = 4 + 2 * q + k;
    sGV = 4 + 2 * q + 2 * k;
    const L8 e0 = sGV + 3;
    sPQR = sVC = sXK = e0;
    sRHO2 = e0 + 3 * P1, sTARG = e0 + 4 * P1, sPREF = e0 + 5 * P1;
    const L8 e1 = e0 + 6 * P1;
    sXB = e0 + nl;
    // F0C can share FZ's start because the classical part comes after both quantum parts. Both
    // stay clear of XB, which is filled from them.
    sFZ = sF0C = std::max(sXB + npq * mxa, e1);
    sRH = sFZ + (Ltot + 1) * m2;
    sRHC = sF0C + k, sBCL = sRHC + ncmp * k;
    // The bra factors are computed before any part runs and read in the quantum parts, so they sit
    // behind both the FZ and RH block and the classical block.
    sBFA = std::max(sBCL + 4 * k, sRH + ncmp * m2);
    sBFB = sBFA + a, sBFAQ = sBFB + a, sBFBQ = sBFAQ + ncl, sPQRF = sBFBQ + ncl;
    sRHO2F = sPQRF + 3 * P2, sTARGF = sRHO2F + P2, sPREFF = sTARGF + P2;
    const L8 e2 = sPREFF + P2;
    // VC reuses the region from e0 on, so VH has to start past its pp shares as well as past the
    // far tables.
    sVH = std::max(e0 + pp, e2);
    sWK1 = sVH + pp, sWK2 = sWK1 + 2 * mxb, sWK3 = sWK2 + 2 * mxb, sWK4 = sWK3 + 3 * mxb;
    sGREP = sWK4 + m2;
    const L8 b3 = std::max(std::max(npq * mxa + nl, 6 * P1) +
                               std::max((ncmp + 5) * k, (Ltot + ncmp + 1) * m2) +
                               2 * (ncl + a) + 6 * P2,
                           pp);
    d = 7 * mxb + b3 + 2 * (k + q) + pp + m2 + 3 * static_cast<L8>(ntra) + 7;
  }
  const I4 mc = aabc::items_fitting(d, "gtof6");
  auto set = [mc](I4& w, L8 s) {
    // A share of -1 marks an array this case leaves out; it keeps the word 1 set at the top.
    if (s >= 0) w = word(s, mc);
  };
  set(IND, sIND), set(VH, sVH), set(FZ, sFZ), set(RHO2, sRHO2), set(TARG, sTARG);
  set(PREF, sPREF), set(RHO2F, sRHO2F), set(TARGF, sTARGF), set(PREFF, sPREFF), set(XB, sXB);
  set(XK, sXK), set(F0C, sF0C), set(RHC, sRHC), set(BCL, sBCL), set(GV, sGV), set(GREP, sGREP);
  set(KFA, sKFA), set(KFB, sKFB), set(KFAF, sKFAF), set(KFBF, sKFBF), set(PQR, sPQR);
  set(PQRF, sPQRF), set(WK1, sWK1), set(WK2, sWK2), set(WK3, sWK3), set(WK4, sWK4), set(RH, sRH);
  set(BFA, sBFA), set(BFB, sBFB), set(BFAQ, sBFAQ), set(BFBQ, sBFBQ), set(VC, sVC);
  NSB = std::min(mc, kMxbtaabc);
}

void CLASSIC(const I4& n, const I4& nb, const I4& lev, const I4& t, const I4& p, const I4& kk,
             const I4& kcl, const I4& np, const I4& ncmp, const I4& NHB1, const I4& NHB2,
             const double* ABD, const double* ZCL, const double* RCL, double* KFA, double* KFB,
             double* XB, double* XK, double* VH, double* WK1, double* WK2, double* WK3,
             double* WK4, double* RHC, double* F0C, double* BCL, const double* AP4) {
  const Lists L(lev, t);
  // The bra pair gets just its fourth part, so nothing in this kernel may depend on the other
  // three.
  const aabc::BraPair bp = aabc::bra_pair(nullptr, nullptr, nullptr, AP4, p, kk);
  // Every ket pair is far here, so ABD's second slab follows kcl columns on.
  aabc::gather(n, kcl, nb, ABD, 0, KFA);
  aabc::gather(n, kcl, nb, ABD, kcl, KFB);
  classical_contract(L, n, nb, kcl, np, ncmp, ZCL, RCL, bp, 1, KFA, KFB, F0C, RHC, BCL, XB, XK,
                     VH, NHB1, NHB2, WK1, WK2, WK3, WK4, false);
}

void AVANT(const I4& n, const I4& nb, const I4& lev, const I4& t, const I4& p, const I4& kk,
           const I4& np, const I4& ncon, const I4& kcl, const I4& /*nq*/, const I4& /*ncmp*/,
           const I4& Ltot, const I4& NHB1, const I4& NHB2, const double* ABD, const double* PQCL,
           const double* PQQ, const double* R2PQ, const double* SKD, const double* UBCD,
           double* BFA, double* BFB, double* KFA, double* KFB, double* PQR, double* RHO2,
           double* TARG, double* PREF, double* /*GV*/, double* RH, double* XB, I4* /*IND*/,
           double* XK, double* VH, double* FZ, double* /*GREP*/, double* /*VC*/, double* WK1,
           double* WK2, double* WK3, double* WK4, const double* AP1, const double* AP2,
           const double* AP3) {
  const aabc::BraPair bp = aabc::bra_pair(AP1, AP2, AP3, nullptr, p, kk);
  // All ncon ket pairs go through the quantum path, far ones included, since this kernel also
  // serves batches with far pairs but no classical bra pairs.
  boys_columns(n, nb, ncon, 0, np, 0, Ltot, bp, R2PQ, SKD, UBCD, RHO2, TARG, PREF, FZ);
  const double one = 1.0;
  if (Ltot == 0) {
    const I4 rows = n * ncon, m1 = 1;
    // The bra pairs are summed first, leaving one value per item and ket pair, and the ket pairs
    // second. For s functions no Hermite recursion or contraction factors are needed.
    VASTRO(rows, np, m1, FZ, XB, one);
    VASTRO(n, ncon, m1, XB, VH, one);
    return;
  }
  // The first kcl ket columns come from PQCL and the rest from PQQ, matching the far-first order
  // of R2PQ, SKD and ABD.
  aabc::replicate_pq(n, ncon, np, nb, PQCL, kcl, PQQ, PQR);
  const I4 cnt = n * ncon * np;
  // This must precede the contraction, whose scratch lies on PQR and on the higher columns of FZ.
  CALCR(cnt, Ltot, RH, PQR, FZ);
  aabc::bra_factors(n, np, 0, bp, BFA, BFB);
  aabc::gather(n, ncon, nb, ABD, 0, KFA);
  aabc::gather(n, ncon, nb, ABD, ncon, KFB);
  quantum_contract(Lists(lev, t), n, ncon, np, BFA, BFB, KFA, KFB, FZ, RH, XB, XK, VH, NHB1, NHB2,
                   WK1, WK2, WK3, WK4, false);
}

void GOULASH(const I4& n, const I4& nb, const I4& lev, const I4& t, const I4& p, const I4& kk,
             const I4& np, const I4& ncon, const I4& nclsp, const I4& nq, const I4& kcl,
             const I4& ncmp, const I4& Ltot, const I4& NHB1, const I4& NHB2, const double* ABD,
             const double* PQCL, const double* PQQ, const double* R2PQ, const double* SKD,
             const double* UBCD, double* BFA, double* BFB, double* BFAQ, double* BFBQ,
             double* KFA, double* KFB, double* KFAF, double* KFBF, double* PQR, double* PQRF,
             double* RHO2, double* TARG, double* PREF, double* RHO2F, double* TARGF,
             double* PREFF, double* FZ, double* RH, double* XB, double* XK, double* VH,
             double* WK1, double* WK2, double* WK3, double* WK4, double* F0C, double* RHC,
             double* BCL, const double* ZCL, const double* RCL, const double* AP1,
             const double* AP2, const double* AP3, const double* AP4) {
  const Lists L(lev, t);
  const aabc::BraPair bp = aabc::bra_pair(AP1, AP2, AP3, AP4, p, kk);
  const I4 q0 = np - nclsp, m1 = 1;
  const double one = 1.0;
  // The layout for lev = 0 does not place these four arrays, so filling them would overwrite the
  // start of the trunk.
  if (lev != 0) {
    aabc::bra_factors(n, np, 0, bp, BFA, BFB);
    aabc::bra_factors(n, nclsp, q0, bp, BFAQ, BFBQ);
  }
  // ABD holds far pairs before near ones in each of its two slabs. With ncon = 5 and kcl = 3, KFAF
  // takes columns 0 to 2, KFA 3 and 4, KFBF 5 to 7, and KFB 8 and 9.
  if (t != 0) {
    aabc::gather(n, kcl, nb, ABD, 0, KFAF);
    aabc::gather(n, kcl, nb, ABD, ncon, KFBF);
    aabc::gather(n, nq, nb, ABD, kcl, KFA);
    aabc::gather(n, nq, nb, ABD, ncon + kcl, KFB);
  }
  // Near ket pairs against every bra pair.
  if (nq > 0) {
    // The near ket pairs start after the kcl far ones, and all np bra pairs take part: a near pair
    // is never treated classically.
    boys_columns(n, nb, nq, kcl, np, 0, Ltot, bp, R2PQ, SKD, UBCD, RHO2, TARG, PREF, FZ);
    if (Ltot == 0) {
      const I4 rows = n * nq;
      VASTRO(rows, np, m1, FZ, XB, one);
      VASTRO(n, nq, m1, XB, VH, one);
    } else {
      aabc::replicate_pq(n, nq, np, nb, nullptr, 0, PQQ, PQR);
      const I4 cnt = n * nq * np;
      CALCR(cnt, Ltot, RH, PQR, FZ);
      quantum_contract(L, n, nq, np, BFA, BFB, KFA, KFB, FZ, RH, XB, XK, VH, NHB1, NHB2, WK1, WK2,
                       WK3, WK4, false);
    }
  }
  // Far ket pairs against the quantum bra pairs q0+1..np.
  if (kcl > 0 && nclsp > 0) {
    boys_columns(n, nb, kcl, 0, nclsp, q0, Ltot, bp, R2PQ, SKD, UBCD, RHO2F, TARGF, PREFF, FZ);
    if (Ltot == 0) {
      const I4 rows = n * kcl;
      VASTRO(rows, nclsp, m1, FZ, XB, one);
      // Without near pairs nothing has been stored in VH yet, so the sum goes there directly.
      // Otherwise it is formed in XK and added, because VASTRO is used here as a storing call.
      if (nq == 0) {
        VASTRO(n, kcl, m1, XB, VH, one);
      } else {
        VASTRO(n, kcl, m1, XB, XK, one);
        const blas_int len = n, inc = 1;
        SAXPY(len, one, XK, inc, VH, inc);
      }
    } else {
      // These ket pairs are all far, so there is no near set of vectors to pass.
      aabc::replicate_pq(n, kcl, nclsp, nb, PQCL, kcl, nullptr, PQRF);
      const I4 cnt = n * kcl * nclsp;
      CALCR(cnt, Ltot, RH, PQRF, FZ);
      quantum_contract(L, n, kcl, nclsp, BFAQ, BFBQ, KFAF, KFBF, FZ, RH, XB, XK, VH, NHB1, NHB2,
                       WK1, WK2, WK3, WK4, nq > 0);
    }
  }
  // Far ket pairs against the classical bra pairs 1..q0.
  if (q0 > 0)
    classical_contract(L, n, nb, kcl, q0, ncmp, ZCL, RCL, bp, nclsp + 1, KFAF, KFBF, F0C, RHC, BCL,
                       XB, XK, VH, NHB1, NHB2, WK1, WK2, WK3, WK4, true);
}

void MKAABC(const I4& cnt, const I4& nb, const I4& ncon, const I4& kcl, const I4& nq, const I4& np,
            const I4& q0, const I4& p, const I4& kk, const I4& lev, const I4& t, const I4& Ltot,
            const I4& mode, const I4& lo, const I4* KIAT, const I4* IFUN, const double* GPAIR,
            const double* PQCL, const double* PQQ, const double* R2PQ, const double* UBCD,
            const double* SKD, const double* ABD, const double* ZCL, const double* RCL,
            double* FREE, AabcFokFn FOK) {
  if (cnt <= 0) return;
  // The component count leaves out the zero-order term, which travels separately in FZ or F0C.
  const I4 nclsp = np - q0, ncmp = kern::loffset(Ltot + 1) - 1, npq = NPQCMP(lev, t, 1, 2);
  const I4 nl = kern::ncart(Ltot), NHB1 = NHBLK(lev, 1), NHB2 = NHBLK(t, 2);
  // VH and VC can trade places in the transform, so a block is sized for the larger of its Hermite
  // and transform lengths.
  const I4 nbp = std::max(NHB1, NTRBUF(lev)), nkp = std::max(NHB2, NTRBUF(t));
  const I4 ntra = NTRBUF(lev), ntrb = NTRBUF(t);
  Layout& w = LAY;
  enum { classic, avant, goulash } kernel;
  // The order of these tests matters: a batch with no near and no quantum pairs has kcl > 0 and q0
  // > 0 only in the normal case, and it must be caught before the mixed kernel, which would add to
  // an unset VH.
  if (nclsp == 0 && nq == 0) {
    kernel = classic;
    GTOF4(w.NSB, lev, t, kcl, ncmp, npq, nl, Ltot, nbp, nkp, ntra, ntrb, w.KFA, w.KFB, w.GV, w.XB,
          w.IND, w.XK, w.VH, w.GREP, w.VC, w.WK1, w.WK2, w.WK3, w.WK4, w.RHC, w.F0C, w.BCL);
  } else if (kcl == 0 || q0 == 0) {
    kernel = avant;
    GTOF5(w.NSB, lev, t, np, ncon, ncmp, npq, nl, Ltot, nbp, nkp, ntra, ntrb, w.BFA, w.BFB, w.KFA,
          w.KFB, w.PQR, w.RHO2, w.TARG, w.PREF, w.GV, w.RH, w.XB, w.IND, w.XK, w.VH, w.FZ, w.GREP,
          w.VC, w.WK1, w.WK2, w.WK3, w.WK4);
  } else {
    kernel = goulash;
    GTOF6(w.NSB, lev, t, np, q0, kcl, nq, ncmp, npq, nl, Ltot, nbp, nkp, ntra, ntrb, w.BFA, w.BFB,
          w.KFA, w.KFB, w.PQR, w.RHO2, w.TARG, w.PREF, w.GV, w.RH, w.XB, w.IND, w.XK, w.VH, w.FZ,
          w.GREP, w.VC, w.WK1, w.WK2, w.WK3, w.WK4, w.RHC, w.F0C, w.BCL, w.BFAQ, w.BFBQ, w.KFAF,
          w.KFBF, w.PQRF, w.RHO2F, w.TARGF, w.PREFF);
  }
  auto at = [FREE](I4 word) { return FREE + (word - 1); };
  // The 4-byte indices are kept in double storage, so IND must be read as integers, both here and
  // by the receiving routine.
  I4* IND = reinterpret_cast<I4*>(at(w.IND));
  double* GV = at(w.GV);
  double* GREP = at(w.GREP);
  double* VH = at(w.VH);
  double* VC = at(w.VC);
  const double *ap1, *ap2, *ap3, *ap4;
  aabc::aa_parts(ap1, ap2, ap3, ap4);
  // Rounding up gives the last sub-batch the remainder. For cnt = 300 and NSB = 128 there are 3,
  // starting at items 1, 129 and 257, with 128, 128 and 44 items.
  const I4 nsub = (cnt + w.NSB - 1) / w.NSB;
  for (I4 s = 0; s < nsub; ++s) {
    const I4 i0 = 1 + s * w.NSB, n = std::min((s + 1) * w.NSB, cnt) - i0 + 1;
    const idx r = i0 - 1;  // row offset of the sub-batch in the arrays passed from item lo+1
    // KIAT and IFUN are passed from their first element and need lo added, while GPAIR already
    // starts at item lo + 1. With lo = 256 and r = 128 the offsets are 384 and 128. This call
    // comes before the kernel, which may reuse GV's words when t or Ltot is 0.
    NOIR(n, nb, t, p, KIAT + (lo + r), IFUN + (lo + r), GPAIR + r, IND, GV, AAPRTAB.IPAIR1.data(),
         AAPRTAB.IPAIR2.data());
    switch (kernel) {
      case classic:
        CLASSIC(n, nb, lev, t, p, kk, kcl, np, ncmp, NHB1, NHB2, ABD + r, ZCL + r, RCL + r,
                at(w.KFA), at(w.KFB), at(w.XB), at(w.XK), VH, at(w.WK1), at(w.WK2), at(w.WK3),
                at(w.WK4), at(w.RHC), at(w.F0C), at(w.BCL), ap4);
        break;
      case avant:
        AVANT(n, nb, lev, t, p, kk, np, ncon, kcl, nq, ncmp, Ltot, NHB1, NHB2, ABD + r, PQCL + r,
              PQQ + r, R2PQ + r, SKD + r, UBCD + r, at(w.BFA), at(w.BFB), at(w.KFA), at(w.KFB),
              at(w.PQR), at(w.RHO2), at(w.TARG), at(w.PREF), GV, at(w.RH), at(w.XB), IND,
              at(w.XK), VH, at(w.FZ), GREP, VC, at(w.WK1), at(w.WK2), at(w.WK3), at(w.WK4), ap1,
              ap2, ap3);
        break;
      case goulash:
        GOULASH(n, nb, lev, t, p, kk, np, ncon, nclsp, nq, kcl, ncmp, Ltot, NHB1, NHB2, ABD + r,
                PQCL + r, PQQ + r, R2PQ + r, SKD + r, UBCD + r, at(w.BFA), at(w.BFB), at(w.BFAQ),
                at(w.BFBQ), at(w.KFA), at(w.KFB), at(w.KFAF), at(w.KFBF), at(w.PQR), at(w.PQRF),
                at(w.RHO2), at(w.TARG), at(w.PREF), at(w.RHO2F), at(w.TARGF), at(w.PREFF),
                at(w.FZ), at(w.RH), at(w.XB), at(w.XK), VH, at(w.WK1), at(w.WK2), at(w.WK3),
                at(w.WK4), at(w.F0C), at(w.RHC), at(w.BCL), ZCL + r, RCL + r, ap1, ap2, ap3, ap4);
        break;
    }
    // For Ltot = 0 the three layouts give VH and VC the same word, so the values are already in
    // place.
    if (Ltot != 0) aabc::to_cartesian(n, lev, t, VH, VC, GV, GREP);
    // VC and IND are overwritten by the next sub-batch, so FOK has to finish with them before it
    // returns.
    aabc::hand_off(FOK, n, lev, t, IND, VC, mode);
  }
}

}  // namespace tarvex
