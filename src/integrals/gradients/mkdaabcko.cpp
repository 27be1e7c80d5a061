/*
 * Computes <aa|bc> exchange derivative integrals batch by batch and hands them to GRAABCK for the
 * bra atom and the two ket atoms. MKDAABCKO picks a classical, quantum or mixed strategy from the
 * pair counts, has the matching layout routine carve up the free trunk, then runs the kernel of
 * that strategy on one sub-batch after another. Each kernel first fills its factors, zero-m
 * columns and R integrals, and then calls centres, which evaluates raised and lowered pair types,
 * transforms them to Cartesians and assembles the derivatives. The layout lives in the global
 * DAABCKOWK, so it must be set before arrays_of turns it into pointers.
 */
#include "integrals/gradients/mkdaabcko.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdlib>

#include "frame/fatal.h"
#include "frame/memory.h"
#include "integrals/driver/calc0m.h"
#include "integrals/driver/onecentre_pairs.h"
#include "integrals/driver/tables.h"
#include "integrals/gradients/dassem.h"
#include "integrals/gradients/gradacc.h"
#include "integrals/kernels/components.h"
#include "integrals/kernels/hermite_r.h"
#include "integrals/kernels/pq_bra.h"
#include "integrals/kernels/pq_classic.h"
#include "integrals/kernels/pq_ket.h"
#include "integrals/multicentre/aa_pairs.h"
#include "integrals/multicentre/batch_index.h"
#include "integrals/multicentre/zerom_kernels.h"
#include "integrals/transforms/trnsfm.h"
#include "numlib/blasnames.h"
#include "recio/recio.h"
#include "state/atei.h"
#include "state/blocks.h"

namespace tarvex {

// Shared by the layout routines, which write it, and arrays_of, which reads it for the driver and
// again inside each kernel. One call of MKDAABCKO must therefore finish before another starts. A
// layout sets only the starts its strategy uses; the other fields keep what an earlier call left
// there, or zero.
DaabckoLayout DAABCKOWK{};

namespace {

using idx = std::ptrdiff_t;
using I4 = std::int32_t;

// Sizes shared by the three layouts.
struct Sizes {
  // Words per item: Q for an integral block such as VH or VH2, NPQr for the half-contracted XB per
  // ket pair, X for the bra columns that need their own copy of the ket vector, NCr for XK.
  I4 Q, NPQr, X, NCr;
};
Sizes sizes_of(I4 itb, I4 itk, I4 ltot) {
  // LRAISE and LLOWER can return a negative type, whose sign is not part of the type number, hence
  // the abs. The value 666 means that the shell cannot be lowered; -1 stands for it here so that X
  // leaves the lowered part out.
  const I4 tbr = LRAISE(itb, 1), tk1 = LRAISE(itk, 1), tk2 = std::abs(LRAISE(itk, 2));
  const I4 tbl = LLOWER(itb, 1) == 666 ? -1 : std::abs(LLOWER(itb, 1));
  // The larger of the Hermite and Cartesian counts is taken because the transforms write their
  // Cartesian result into the same arrays that held the Hermite block.
  const I4 Bbr = std::max(NHBLK(tbr, 1), NCARTPR(tbr));
  const I4 Bkr = std::max({NCARTPR(tk1), NCARTPR(tk2), NHBLK(tk1, 2), NHBLK(tk2, 2)});
  Sizes s;
  s.Q = 3 * Bkr * Bbr;
  s.NPQr = std::max(NPQCMP(tbr, tk1, 1, 2), NPQCMP(tbr, tk2, 1, 2));
  s.X = NCARTPR(tbr) + (tbl >= 0 ? NCARTPR(tbl) : 0);
  s.NCr = kern::ncart(ltot + 1);
  return s;
}

// Batch size from the words per item D; the starts use the clamped size.
I4 batch_of(I4 D) {
  // The item size is recorded before the check, so it is available even when the batch does not
  // fit.
  DAABCKOWK.words = D;
  // Integer division keeps whole items only: 10000 free words at 300 words per item give 33, which
  // is then capped at kMxbtaabc. Zero items is fatal, since the driver's loop advances by this
  // number.
  const I4 nl = (ATEICTL.ntrunk - ATEICTL.itrmark) / D;
  if (nl < 1) {
    I4 need = ATEICTL.itrmark + D;
    recio::write_list(IOUNIT.iout, " trunk too small for one <aa|bc> derivative item, words needed:",
                      need);
    SPLAT();
  }
  return std::min(nl, kMxbtaabc);
}

// Places arrays one after another from s: each call returns the start and advances by the size.
struct Cursor {
  I4 s;
  I4 take(I4 words) {
    const I4 r = s;
    s += words;
    return r;
  }
};

using aapr::AaPairs;
using aapr::aa_pairs;

// A term list with its count and maxima (possibly a shifted copy).
struct Terms {
  // After shifted, p points into this object's own q. A copied Terms would still point into the
  // object it was copied from, so pass these by reference and refill them in place.
  std::array<I4, 4 * 24> q{};
  I4 n = 0;
  I4 mx[3] = {0, 0, 0};
  const I4* p = nullptr;
  void plain(I4 t, I4 side) {
    p = &TERMQ(1, IFTERM(t, side));
    n = NTERM(t, side);
    for (I4 k = 0; k < 3; ++k) mx[k] = MXTERM(k + 1, t, side);
  }
  // The table list stays untouched: SETPNB gets the table terms, their maxima m0 and the offsets,
  // and the shifted list goes to q with its maxima in mx. Both bra and ket kernels take the list
  // through p, so they need not know which form it has.
  void shifted(I4 t, I4 side, I4 s1, I4 s2, I4 s3) {
    const I4 off[3] = {s1, s2, s3}, m0[3] = {MXTERM(1, t, side), MXTERM(2, t, side), MXTERM(3, t, side)};
    n = NTERM(t, side);
    SETPNB(q.data(), &TERMQ(1, IFTERM(t, side)), n, mx, m0, off);
    p = q.data();
  }
};

enum class Strategy { classical, quantum, mixed };

// The batch's arrays in the trunk.
struct Arrays {
  // The names ending in Q or F belong to the second quantum part of a mixed batch (quantum bra
  // pairs with far ket pairs); KFABF, RHC, F0C and BCL also serve the classical part.
  double *BFA, *BFB, *BFAQ, *BFBQ, *KFAB, *KFABF, *PQR, *PQRF, *PREF, *PREFF, *GV, *RH, *RHF, *RHC,
      *XB, *XK, *VH, *FZ, *FZF, *F0C, *GREP, *VH2, *WK1, *WK2, *WK3, *WK4, *BCL;
  I4* IND;
};
// Start words are 1-based, hence the s - 1. Use only the pointers whose starts were set by the
// layout of the current strategy.
Arrays arrays_of(double* trunk) {
  const DaabckoLayout& L = DAABCKOWK;
  auto at = [&](I4 s) { return trunk + (s - 1); };
  Arrays a;
  a.BFA = at(L.BFA), a.BFB = at(L.BFB), a.BFAQ = at(L.BFAQ), a.BFBQ = at(L.BFBQ);
  a.KFAB = at(L.KFAB), a.KFABF = at(L.KFABF), a.PQR = at(L.PQR), a.PQRF = at(L.PQRF);
  a.PREF = at(L.PREF), a.PREFF = at(L.PREFF), a.GV = at(L.GV), a.RH = at(L.RH), a.RHF = at(L.RHF);
  a.RHC = at(L.RHC), a.XB = at(L.XB), a.XK = at(L.XK), a.VH = at(L.VH), a.FZ = at(L.FZ);
  a.FZF = at(L.FZF), a.F0C = at(L.F0C), a.GREP = at(L.GREP), a.VH2 = at(L.VH2);
  a.WK1 = at(L.WK1), a.WK2 = at(L.WK2), a.WK3 = at(L.WK3), a.WK4 = at(L.WK4), a.BCL = at(L.BCL);
  // The index lists are 32-bit integers kept in trunk words. The layouts reserve at least four
  // words per item at the front, which leaves room for the four lists of n entries that centres
  // reads.
  a.IND = reinterpret_cast<I4*>(at(L.IND));
  return a;
}

// Quantum part of a prologue: prefactors, zero-m columns, P-Q vectors over npp bra pairs from
// bra pair j0+1 on and nqp ket pairs; pq(i, k, x) rows of the source (ldi, nqp, 3), u the
// prefactor column of the first ket pair.
void quantum_part(const DaabckoBatch& b, I4 j0, I4 npp, I4 nqp, const double* u, const double* pq,
                  const double* zm, double* PREF, double* FZ, double* PQR, double* RH) {
  const AaPairs aa = aa_pairs();
  const idx n = b.n, ld = b.ldi;
  for (I4 j = 0; j < npp; ++j) {
    // The bra pair weight is folded into the prefactor, so PREF has one column per ket pair and
    // bra pair, with the ket pair running faster. Column k + nqp * j is used the same way in PQR
    // and FZ.
    const double w = aa.w[aa.at(j0 + j + 1, b.ipbra, b.kbra)];
    for (I4 k = 0; k < nqp; ++k) {
      double* o = PREF + n * (k + static_cast<idx>(nqp) * j);
      for (idx i = 0; i < n; ++i) o[i] = w * u[i + ld * k];
    }
  }
  // The source vectors have no bra pair index, because both bra shells sit on one atom; the same
  // ket column is repeated for each bra pair.
  const idx blk = n * nqp * npp;
  for (I4 x = 0; x < 3; ++x)
    for (I4 j = 0; j < npp; ++j)
      for (I4 k = 0; k < nqp; ++k) {
        double* o = PQR + blk * x + n * (k + static_cast<idx>(nqp) * j);
        for (idx i = 0; i < n; ++i) o[i] = pq[i + ld * (k + static_cast<idx>(nqp) * x)];
      }
  // Derivatives need one Hermite level more than the integrals: for ltot = 2 there are four zero-m
  // columns (m = 0 to 3) and R integrals up to level 3.
  const I4 nm = b.ltot + 2, cnt = b.n * nqp * npp, lr = b.ltot + 1;
  // The order matters: COPYZ packs the columns into FZ, SCALE0M applies the prefactors there, and
  // CALCR builds RH from the scaled values. COPYZ is given nitem as the leading dimension of zm,
  // while the other sources are stepped with ldi.
  COPYZ(b.nitem, b.n, nqp, npp, nm, zm, FZ);
  SCALE0M(nm, cnt, PREF, FZ);
  CALCR(cnt, lr, RH, PQR, FZ);
}

// Each exponent factor is the same for all items, as the bra pair comes from a one-centre table,
// but it is spread over n rows to match the column form the bra kernel takes. j0 skips leading
// pairs, which lets a mixed batch address its quantum pairs alone.
void bra_factors(const DaabckoBatch& b, I4 j0, I4 npp, double* A, double* B) {
  const AaPairs aa = aa_pairs();
  for (I4 j = 0; j < npp; ++j) {
    const idx k = aa.at(j0 + j + 1, b.ipbra, b.kbra);
    std::fill_n(A + static_cast<idx>(b.n) * j, b.n, aa.fa[k]);
    std::fill_n(B + static_cast<idx>(b.n) * j, b.n, aa.fb[k]);
  }
}

// KF(i, k, c) = ABD(i, k0 + k, c), k = 1..nk.
void ket_factors(const DaabckoBatch& b, I4 k0, I4 nk, double* KF) {
  const idx n = b.n, ld = b.ldi;
  for (I4 c = 0; c < 2; ++c)
    for (I4 k = 0; k < nk; ++k)
      std::copy_n(b.ABD + ld * (k0 + k + static_cast<idx>(b.nkp) * c), n, KF + n * (k + static_cast<idx>(nk) * c));
}

// Repacks the precomputed classical zero-m and R columns from leading dimension ldi to n. RCLX
// must not be null here. The bra enters only through four moments per batch, already summed over
// its pairs, so BCL has no bra pair index; a2 tells the table how many quantum pairs the batch
// has.
void classical_data(const DaabckoBatch& b, const Arrays& a, I4 a2) {
  const AaPairs aa = aa_pairs();
  const idx n = b.n, ld = b.ldi, m = b.nkc;
  for (I4 k = 0; k < m; ++k) std::copy_n(b.ZCL + ld * k, n, a.F0C + n * k);
  for (I4 c = 1; c <= 4; ++c) std::fill_n(a.BCL + n * m * (c - 1), n * m, aa.m(b.ipbra, b.kbra, c, a2));
  for (I4 r = 0; r < b.nrd; ++r)
    for (I4 k = 0; k < m; ++k) std::copy_n(b.RCLX + ld * (k + m * r), n, a.RHC + n * (k + m * r));
}

// One evaluation: bra type bt with terms B, ket type kt with terms K, ket factor order (o1, o2),
// into out (n, NHBLK(kt, 2), NHBLK(bt, 1)).
void evaluate(Strategy st, const DaabckoBatch& b, const Arrays& a, I4 bt, const Terms& B, I4 kt,
              const Terms& K, I4 o1, I4 o2, double* out) {
  const I4* lev = &LEVLST(IFLEV(kt, 2));
  const I4 nlev = NLEV(kt, 2), nhb = NHBLK(bt, 1), nhk = NHBLK(kt, 2), zero = 0;
  const I4 n = b.n, m = b.nkc, q = b.nkq, a2 = b.nbp - b.nbc;
  // Second half of an evaluation: contracts XB over the ket pairs into out. o1 and o2 select which
  // factor column belongs to the first and second ket shell, so a flipped pair type is handled by
  // passing 2, 1 instead of moving data.
  auto ket = [&](I4 npk, const double* KF, PqOutputFn fn) {
    const idx col = static_cast<idx>(n) * npk;
    RTOPQKC(n, npk, B.p, B.n, lev, nlev, K.p, K.n, K.mx, KF + col * (o1 - 1), KF + col * (o2 - 1),
            a.XB, a.XK, out, nhb, nhk, nullptr, a.WK1, a.WK2, a.WK3, a.WK4, zero, fn);
  };
  // First half for quantum pairs: sums over the bra pairs into XB, which ket then consumes at
  // once. XB is reused by the next part, so the two calls must stay together.
  auto quantum = [&](I4 npb, I4 npk, const double* BA, const double* BB, const double* FZ,
                     const double* RH, const double* KF, PqOutputFn fn) {
    RTOPQBC(n, npb, npk, B.p, B.n, B.mx, lev, nlev, BA, BB, FZ, RH, a.XB, nullptr, a.WK1, a.WK2,
            a.WK3, a.WK4, zero);
    ket(npk, KF, fn);
  };
  auto classical = [&](I4 npb, PqOutputFn fn) {
    RTOPQBCL(n, npb, m, B.p, B.n, lev, nlev, a.F0C, a.RHC, a.XB, a.BCL);
    ket(m, a.KFABF, fn);
  };
  switch (st) {
    case Strategy::quantum: quantum(b.nbp, b.nkp, a.BFA, a.BFB, a.FZ, a.RH, a.KFAB, SMEAR); break;
    case Strategy::classical: classical(b.nbp, SMEAR); break;
    case Strategy::mixed:
      // Take nbp = 4, nbc = 2, nkc = 3, nkq = 1: this part covers 4 bra pairs by the 1 near ket
      // pair, the next one the 2 quantum bra pairs by the 3 far pairs, and the classical part the
      // other 2 bra pairs by the same 3. Together they cover all 16 combinations once.
      if (q != 0) quantum(b.nbp, q, a.BFA, a.BFB, a.FZ, a.RH, a.KFAB, SMEAR);
      // The first part that runs gets SMEAR and the later ones SANDWICH. Without near pairs this
      // part comes first; the mixed strategy then guarantees far pairs and quantum bra pairs, so
      // it does run before the classical part.
      if (m != 0 && a2 != 0)
        quantum(a2, m, a.BFAQ, a.BFBQ, a.FZF, a.RHF, a.KFABF, q == 0 ? SMEAR : SANDWICH);
      if (b.nbc != 0) classical(b.nbc, SANDWICH);
  }
}

void copy_words(idx words, const double* from, double* to) {
  const blas_int cnt = static_cast<blas_int>(words), one = 1;
  SCOPY(cnt, from, one, to, one);
}

// The three centres of one batch, prologue done.
void centres(Strategy st, const DaabckoBatch& b, const Arrays& a) {
  const I4 n = b.n, itb = b.itb, itk = b.itk, one = 1, two = 2;
  const I4 nhk = NHBLK(itk, 2), ncb = NCARTPR(itb), nck = NCARTPR(itk);
  const I4 tbr = LRAISE(itb, 1);
  const bool lowb = LLOWER(itb, 1) != 666;
  const I4 tbl = lowb ? std::abs(LLOWER(itb, 1)) : -1;
  // Both bra shells share a centre, so the bra transforms are given a zero separation vector.
  const double dummy[3] = {0.0, 0.0, 0.0};
  const I4 *i1 = a.IND, *i2 = a.IND + n, *i3 = a.IND + 2 * n, *i4 = a.IND + 3 * n;
  Terms BT, KT;
  // Bra atom: raised and lowered bra types against the ket type's terms with k + 1.
  KT.shifted(itk, 2, 0, 0, 1);
  // Turns the Hermite bra index of VH into Cartesians at the given place. Types 0 and 1 need no
  // transform and are copied as they are.
  auto bra_transform = [&](I4 t, double* to) {
    if (t < 2)
      copy_words(static_cast<idx>(n) * nhk * NCARTPR(t), a.VH, to);
    else
      TRNSFM(a.VH, to, t, one, n * nhk, dummy);
  };
  BT.plain(tbr, 1);
  evaluate(st, b, a, tbr, BT, itk, KT, 1, 2, a.VH);
  bra_transform(tbr, a.VH2);
  I4 ncbt = NCARTPR(tbr);
  if (lowb) {
    // The lowered type carries a shift of one in its third term index, which the raised type does
    // not. Its block is placed directly behind the raised one, because DASSEM reads both as one
    // run of ncbt columns.
    BT.shifted(tbl, 1, 0, 0, 1);
    evaluate(st, b, a, tbl, BT, itk, KT, 1, 2, a.VH);
    bra_transform(tbl, a.VH2 + static_cast<idx>(nhk) * ncbt * n);
    ncbt += NCARTPR(tbl);
  }
  // The ket transform works on the last index, so ket and bra are swapped first. It treats each
  // item and bra column as a row of its own, which is why GV is repeated ncbt times in GREP. For
  // itk = 0 there is nothing to transform.
  if (itk != 0) {
    TRNSPS(a.VH2, a.VH, nhk, ncbt, n);
    DUPDMC(n, ncbt, a.GV, a.GREP);
    TRNSFM(a.VH, a.VH2, itk, two, n * ncbt, a.GREP);
  }
  // An s-s bra has no lowered part and needs no assembly, so its raised block is the result as it
  // stands.
  const double* res = a.VH2;
  if (itb != 0 && itk == 0) {
    DASSEM(a.VH2, a.VH, n, itb, one, one);
    res = a.VH;
  } else if (itb != 0) {
    // DASSEM combines the last index, so the bra is moved there, assembled with n * nck rows, and
    // moved back to give (n, 3 * ncb, nck). With ncb = 3, the ncbt raised and lowered columns
    // become nb3 = 9.
    const I4 nb3 = 3 * ncb, rows = n * nck;
    TRNSPS(a.VH2, a.VH, ncbt, nck, n);
    DASSEM(a.VH, a.VH2, rows, itb, one, one);
    TRNSPS(a.VH2, a.VH, nck, nb3, n);
    res = a.VH;
  }
  const I4 c1 = 1;
  GRAABCK(n, itb, itk, c1, i1, i2, i3, i4, res, b.ipart);
  // Ket atoms: raised and lowered ket types on side v against the plain bra terms.
  BT.plain(itb, 1);
  const I4 nhb = NHBLK(itb, 1);
  // The order and flip flag live outside the loop and are passed, with GV, through each OTTERLL
  // call in turn, so the sequence of calls must be kept. The bra atom is done earlier, with the
  // fixed order 1, 2 and GV as NOIR left it.
  I4 iord[2] = {1, 2}, iflip = 0;
  // Ket transform of one block (n, NHBLK(t, 2), nhb) in place, through VH2.
  auto ket_transform = [&](I4 t, double* blk) {
    TRNSPS(blk, a.VH2, NHBLK(t, 2), nhb, n);
    if (itb != 0) {
      DUPDMC(n, nhb, a.GV, a.GREP);
      TRNSFM(a.VH2, blk, t, two, n * nhb, a.GREP);
    } else {
      // With an s-s bra there is a single bra column, so GV already has one row per item and needs
      // no copies.
      TRNSFM(a.VH2, blk, t, two, n, a.GV);
    }
  };
  // Bra transform of (n, nhb, nc) at VH into (n, ncb, nc) at VH2.
  auto bra_last = [&](I4 nc) {
    const I4 rows = n * nc;
    TRNSPS(a.VH, a.VH2, nhb, nc, n);
    TRNSFM(a.VH2, a.VH, itb, one, rows, dummy);
    TRNSPS(a.VH, a.VH2, nc, ncb, n);
  };
  for (I4 v = 1; v <= 2; ++v) {
    I4 t = LRAISE(itk, v);
    OTTERLL(n, t, iord, iflip, a.GV);
    // The extra power goes to the term index of the shell being differentiated. For the second
    // shell that is the second index, unless OTTERLL has flipped the pair, which makes it the
    // first.
    if (v == 1 || iflip == 1)
      KT.shifted(t, 2, 1, 0, 0);
    else
      KT.shifted(t, 2, 0, 1, 0);
    evaluate(st, b, a, itb, BT, t, KT, iord[0], iord[1], a.VH);
    ket_transform(t, a.VH);
    const double* r;
    const I4 rows = ncb * n;
    // Without a lowered type the raised block is already the derivative and DASSEM is skipped;
    // only the bra transform may remain. Bra types below 2 need none, so their result stays in VH.
    if (LLOWER(itk, v) == 666) {
      if (itb >= 2) {
        bra_last(NCARTPR(t));
        r = a.VH2;
      } else {
        r = a.VH;
      }
    } else {
      I4 u = LLOWER(itk, v);
      OTTERLL(n, u, iord, iflip, a.GV);
      KT.shifted(u, 2, 0, 0, 2);
      // The offset counts the Cartesian columns of the raised block, so the raised block must be
      // transformed before the lowered one is evaluated behind it. VH2 is scratch for both
      // transforms and holds nothing that is still needed.
      double* low = a.VH + static_cast<idx>(NCARTPR(t)) * nhb * n;
      evaluate(st, b, a, itb, BT, u, KT, iord[0], iord[1], low);
      if (u != 0) ket_transform(u, low);
      const I4 nckt = NCARTPR(t) + NCARTPR(u);
      if (itb < 2) {
        DASSEM(a.VH, a.VH2, rows, itk, v, two);
        r = a.VH2;
      } else {
        // Here the bra is transformed for raised and lowered columns together, which leaves them
        // in VH2; assembly therefore goes back to VH, the reverse of the branch above.
        bra_last(nckt);
        DASSEM(a.VH2, a.VH, rows, itk, v, two);
        r = a.VH;
      }
    }
    // Centre codes 3 and 4 are the first and second ket atom.
    const I4 code = v + 2;
    GRAABCK(n, itb, itk, code, i1, i2, i3, i4, r, b.ipart);
  }
}

}  // namespace

// Layout of the quantum strategy. Offsets are first counted in words per item and then multiplied
// by the batch size, so each array holds nbat rows per column.
void GTDOF55(I4& nbat, const I4& itb, const I4& itk, const I4& nbp, const I4& nkp, const I4& ltot,
             I4& BFA, I4& BFB, I4& KFAB, I4& PQR, I4& RES1, I4& RES2, I4& PREF, I4& GV, I4& RH,
             I4& XB, I4& IND, I4& XK, I4& VH, I4& FZ, I4& GREP, I4& VH2, I4& WK1, I4& WK2, I4& WK3,
             I4& WK4) {
  const Sizes z = sizes_of(itb, itk, ltot);
  const I4 a = nbp, b = nkp, ab = a * b, c = std::max(a, b), nrd = kern::loffset(ltot + 2) - 1;
  const I4 r0 = 7 + 2 * a + 2 * b, f0 = r0 + nrd * ab;
  I4 s[20];
  s[0] = 4, s[1] = 4 + a, s[2] = 4 + 2 * a, s[3] = f0 + (ltot + 2) * ab;  // BFA BFB KFAB PQR
  s[4] = f0 + (ltot + 5) * ab, s[5] = f0 + (ltot + 6) * ab, s[6] = f0 + (ltot + 7) * ab;
  s[7] = 4 + 2 * a + 2 * b, s[8] = r0;  // GV RH
  // The work arrays start one zero-m block after FZ and overlay its higher columns, PQR and PREF,
  // which are finished once CALCR has run. With ltot = 2 and ab = 6, FZ takes words f0 to f0 + 23,
  // PQR starts at f0 + 24 and PREF ends at f0 + 59, while VH starts at f0 + 6. Only the m = 0
  // columns survive for the bra kernel.
  Cursor k{f0 + ab};
  s[14] = k.take(z.Q);  // VH
  s[12] = k.take(z.NCr);  // XK
  s[17] = k.take(3 * c), s[18] = k.take(3 * c), s[19] = k.take(5 * c);
  const I4 wk4 = k.take(ab);
  s[9] = k.take(z.NPQr * b);  // XB
  s[16] = k.take(z.Q);        // VH2
  s[15] = k.take(3 * z.X);    // GREP
  // The two uses of the overlaid region can end at different places, so the item size is the
  // larger end.
  const I4 D = std::max(k.s, s[6] + ab);
  nbat = batch_of(D);
  auto at = [&](I4 w) { return 1 + w * nbat; };
  BFA = at(s[0]), BFB = at(s[1]), KFAB = at(s[2]), PQR = at(s[3]), RES1 = at(s[4]);
  RES2 = at(s[5]), PREF = at(s[6]), GV = at(s[7]), RH = at(s[8]), XB = at(s[9]), IND = 1;
  XK = at(s[12]), VH = at(s[14]), FZ = at(f0), GREP = at(s[15]), VH2 = at(s[16]);
  WK1 = at(s[17]), WK2 = at(s[18]), WK3 = at(s[19]), WK4 = at(wk4);
}

void GTDOF66(I4& nbat, const I4& itb, const I4& itk, const I4& nbp, const I4& nkp, const I4& nkc,
             const I4& nkq, const I4& ltot, const I4& a2, I4& BFA, I4& BFB, I4& BFAQ, I4& BFBQ,
             I4& KFAB, I4& KFABF, I4& PQR, I4& PQRF, I4& PREF, I4& PREFF, I4& GV, I4& RH, I4& RHF,
             I4& RHC, I4& XB, I4& IND, I4& XK, I4& VH, I4& FZ, I4& FZF, I4& F0C, I4& GREP,
             I4& VH2, I4& WK1, I4& WK2, I4& WK3, I4& WK4, I4& BCL) {
  // Layout of the mixed strategy, with separate arrays for the two quantum parts and the classical
  // one.
  const Sizes z = sizes_of(itb, itk, ltot);
  const I4 a = nbp, b = nkp, ab = a * b, c = std::max(a, b), m = nkc, q = nkq, aq = a * q;
  const I4 nrd = kern::loffset(ltot + 2) - 1;
  Cursor k{4};
  const I4 sBCL = k.take(4 * m), sBFA = k.take(a), sBFB = k.take(a), sBFAQ = k.take(a2);
  const I4 sBFBQ = k.take(a2), sKFAB = k.take(2 * q), sKFABF = k.take(2 * m), sGV = k.take(3);
  const I4 sRH = k.take(aq * nrd), sRHF = k.take(a2 * m * nrd), sRHC = k.take(m * nrd);
  const I4 sF0C = k.take(m), f0 = k.take((ltot + 2) * aq), f1 = k.take((ltot + 2) * a2 * m);
  const I4 sPQR = k.take(3 * aq), sPQRF = k.take(3 * a2 * m), sPREF = k.take(aq);
  const I4 sPREFF = k.take(ab);
  // Overlays the setup data from the second column block of FZF onward. FZ, the R arrays and F0C
  // lie below this point and survive. All prologues must therefore be complete before centres
  // writes to VH.
  Cursor v{f1 + ab};
  const I4 sVH = v.take(z.Q), sXK = v.take(z.NCr), s1 = v.take(3 * c), s2 = v.take(3 * c);
  const I4 s3 = v.take(5 * c), s4 = v.take(ab), sXB = v.take(z.NPQr * b), sVH2 = v.take(z.Q);
  const I4 sGREP = v.take(3 * z.X);
  const I4 D = std::max(v.s, sPREFF + ab);
  nbat = batch_of(D);
  auto at = [&](I4 w) { return 1 + w * nbat; };
  IND = 1, BCL = at(sBCL), BFA = at(sBFA), BFB = at(sBFB), BFAQ = at(sBFAQ), BFBQ = at(sBFBQ);
  KFAB = at(sKFAB), KFABF = at(sKFABF), GV = at(sGV), RH = at(sRH), RHF = at(sRHF);
  RHC = at(sRHC), F0C = at(sF0C), FZ = at(f0), FZF = at(f1), PQR = at(sPQR), PQRF = at(sPQRF);
  PREF = at(sPREF), PREFF = at(sPREFF), VH = at(sVH), XK = at(sXK), WK1 = at(s1), WK2 = at(s2);
  WK3 = at(s3), WK4 = at(s4), XB = at(sXB), VH2 = at(sVH2), GREP = at(sGREP);
}

void GTDOF44(I4& nbat, const I4& itb, const I4& itk, const I4& nbp, const I4& nkp, const I4& nkc,
             const I4& ltot, I4& KFABF, I4& GV, I4& RHC, I4& XB, I4& IND, I4& XK, I4& VH, I4& F0C,
             I4& GREP, I4& VH2, I4& WK1, I4& WK2, I4& WK3, I4& WK4, I4& BCL) {
  // Layout of the classical strategy. Nothing is overlaid here, since F0C and RHC are plain copies
  // without intermediate setup data, so the cursor's end is the item size.
  const Sizes z = sizes_of(itb, itk, ltot);
  const I4 a = nbp, b = nkp, ab = a * b, c = std::max(a, b), m = nkc;
  const I4 nrd = kern::loffset(ltot + 2) - 1;
  Cursor k{5};
  const I4 sBCL = k.take(4 * m), sKF = k.take(2 * m), sGV = k.take(3), sRHC = k.take(m * nrd);
  const I4 sF0C = k.take(m), sVH = k.take(z.Q), sXK = k.take(z.NCr), s1 = k.take(3 * c);
  const I4 s2 = k.take(3 * c), s3 = k.take(5 * c), s4 = k.take(ab), sXB = k.take(z.NPQr * b);
  const I4 sVH2 = k.take(z.Q), sGREP = k.take(3 * z.X);
  nbat = batch_of(k.s);
  auto at = [&](I4 w) { return 1 + w * nbat; };
  IND = 1, BCL = at(sBCL), KFABF = at(sKF), GV = at(sGV), RHC = at(sRHC), F0C = at(sF0C);
  VH = at(sVH), XK = at(sXK), WK1 = at(s1), WK2 = at(s2), WK3 = at(s3), WK4 = at(s4);
  XB = at(sXB), VH2 = at(sVH2), GREP = at(sGREP);
}

void AVANTDD(const DaabckoBatch& b) {
  const Arrays a = arrays_of(b.trunk);
  // Quantum treatment of all bra pairs with all ket pairs, far ones included; zm1 has to cover the
  // full nkp by nbp set here.
  bra_factors(b, 0, b.nbp, a.BFA, a.BFB);
  ket_factors(b, 0, b.nkp, a.KFAB);
  // P-Q vectors of the far pairs then the near pairs, for every bra pair.
  const idx n = b.n, ld = b.ldi, nq = n * b.nkp * b.nbp;
  const AaPairs aa = aa_pairs();
  for (I4 j = 0; j < b.nbp; ++j) {
    const double w = aa.w[aa.at(j + 1, b.ipbra, b.kbra)];
    for (I4 k = 0; k < b.nkp; ++k) {
      double* o = a.PREF + n * (k + static_cast<idx>(b.nkp) * j);
      for (idx i = 0; i < n; ++i) o[i] = w * b.UBCD[i + ld * k];
      for (I4 x = 0; x < 3; ++x) {
        // Ket pairs are numbered far first, then near, as in UBCD. With nkc = 2, k = 3 reads near
        // column 1 of PQQ.
        const double* src = k < b.nkc ? b.PQCL + ld * (k + static_cast<idx>(b.nkc) * x)
                                      : b.PQQ + ld * (k - b.nkc + static_cast<idx>(b.nkq) * x);
        std::copy_n(src, n, a.PQR + nq * x + n * (k + static_cast<idx>(b.nkp) * j));
      }
    }
  }
  const I4 nm = b.ltot + 2, cnt = b.n * b.nkp * b.nbp, lr = b.ltot + 1;
  COPYZ(b.nitem, b.n, b.nkp, b.nbp, nm, b.zm1, a.FZ);
  SCALE0M(nm, cnt, a.PREF, a.FZ);
  CALCR(cnt, lr, a.RH, a.PQR, a.FZ);
  centres(Strategy::quantum, b, a);
}

void GOULASHD(const DaabckoBatch& b) {
  const Arrays a = arrays_of(b.trunk);
  // Unlike in AVANTDD, zm1 covers only the near ket pairs here and zm2 the far pairs with the
  // quantum bra pairs. The classical bra pairs come first in the list, so the a2 quantum ones
  // start after nbc.
  const I4 m = b.nkc, q = b.nkq, a2 = b.nbp - b.nbc;
  bra_factors(b, 0, b.nbp, a.BFA, a.BFB);
  bra_factors(b, b.nbc, a2, a.BFAQ, a.BFBQ);
  ket_factors(b, m, q, a.KFAB);
  ket_factors(b, 0, m, a.KFABF);
  if (q != 0) quantum_part(b, 0, b.nbp, q, b.UBCD + static_cast<idx>(b.ldi) * m, b.PQQ, b.zm1, a.PREF, a.FZ, a.PQR, a.RH);
  if (m != 0 && a2 != 0) quantum_part(b, b.nbc, a2, m, b.UBCD, b.PQCL, b.zm2, a.PREFF, a.FZF, a.PQRF, a.RHF);
  if (b.nbc != 0) classical_data(b, a, a2);
  centres(Strategy::mixed, b, a);
}

void CLASSICD(const DaabckoBatch& b) {
  const Arrays a = arrays_of(b.trunk);
  // No bra factors are needed, as the bra pairs enter through their moments.
  ket_factors(b, 0, b.nkc, a.KFABF);
  classical_data(b, a, 0);
  centres(Strategy::classical, b, a);
}

void MKDAABCKO(const I4& nitem, const I4& ldi, const I4& nkp, const I4& nkc, const I4& nkq,
               const I4& nbp, const I4& nbc, const I4& ipbra, const I4& kbra, const I4& itb,
               const I4& itk, const I4& ltot, const I4& ipart, const I4& ioff, const I4* KIAT,
               const I4* iket, const double* GPAIR, const double* PQCL, const double* PQQ,
               const double*, const double* UBCD, const double*, const double* ABD,
               const double* ZCL, const double* zm1, const double* zm2, const double* RCLX,
               double* trunk, const void*) {
  // The raised term lists and the assembly cover pair types up to d-d.
  if (itb < 0 || itb > 5 || itk < 0 || itk > 5) {
    I4 b = itb, k = itk;
    recio::write_list(IOUNIT.iout, " <aa|bc> exchange derivatives: pair types beyond d-d", b, k);
    SPLAT();
  }
  DaabckoLayout& w = DAABCKOWK;
  const I4 a2 = nbp - nbc;
  Strategy st;
  // Classical needs both no quantum bra pair and no near ket pair. If far ket pairs or classical
  // bra pairs are missing, nothing can be treated classically and one quantum pass suffices. For
  // nbp = 4 and nbc = 4, a single near pair next to far ones already makes the batch mixed.
  if (nbp - nbc == 0 && nkq == 0) {
    st = Strategy::classical;
    GTDOF44(w.nbat, itb, itk, nbp, nkp, nkc, ltot, w.KFABF, w.GV, w.RHC, w.XB, w.IND, w.XK, w.VH,
            w.F0C, w.GREP, w.VH2, w.WK1, w.WK2, w.WK3, w.WK4, w.BCL);
  } else if (nkc == 0 || nbc == 0) {
    st = Strategy::quantum;
    GTDOF55(w.nbat, itb, itk, nbp, nkp, ltot, w.BFA, w.BFB, w.KFAB, w.PQR, w.RES1, w.RES2, w.PREF,
            w.GV, w.RH, w.XB, w.IND, w.XK, w.VH, w.FZ, w.GREP, w.VH2, w.WK1, w.WK2, w.WK3, w.WK4);
  } else {
    st = Strategy::mixed;
    GTDOF66(w.nbat, itb, itk, nbp, nkp, nkc, nkq, ltot, a2, w.BFA, w.BFB, w.BFAQ, w.BFBQ, w.KFAB,
            w.KFABF, w.PQR, w.PQRF, w.PREF, w.PREFF, w.GV, w.RH, w.RHF, w.RHC, w.XB, w.IND, w.XK,
            w.VH, w.FZ, w.FZF, w.F0C, w.GREP, w.VH2, w.WK1, w.WK2, w.WK3, w.WK4, w.BCL);
  }
  const I4 nbat = w.nbat, one = 1;
  const Arrays a = arrays_of(trunk);
  DaabckoBatch b{};
  b.nitem = nitem, b.nrd = kern::loffset(ltot + 2) - 1, b.ldi = ldi, b.itb = itb, b.itk = itk;
  b.ipbra = ipbra, b.kbra = kbra, b.nbp = nbp, b.nbc = nbc, b.nkp = nkp, b.nkc = nkc, b.nkq = nkq;
  b.ltot = ltot, b.ipart = ipart, b.trunk = trunk;
  // With nitem = 250 and nbat = 100 the batches have 100, 100 and 50 items. The start words stay
  // those computed for nbat; a shorter last batch packs its columns with n rows and so fits.
  for (I4 s = 1; s <= nitem; s += nbat) {
    const I4 n = std::min(nitem, s + nbat - 1) - s + 1;
    const idx r = s - 1;
    b.n = n;
    b.ABD = ABD + r, b.PQCL = PQCL + r, b.PQQ = PQQ + r, b.UBCD = UBCD + r, b.ZCL = ZCL + r;
    b.zm1 = zm1 + r, b.zm2 = zm2 ? zm2 + r : nullptr, b.RCLX = RCLX ? RCLX + r : nullptr;
    // Must run for each sub-batch before its kernel: centres takes the atom indices from IND and
    // the ket vector from GV, and passes GV on to OTTERLL as it goes.
    NOIR(n, ldi, one, ipbra, KIAT + (ioff + s - 1), iket + (ioff + s - 1), GPAIR + r, a.IND, a.GV,
         AAPRTAB.IPAIR1.data(), AAPRTAB.IPAIR2.data());
    switch (st) {
      case Strategy::classical: CLASSICD(b); break;
      case Strategy::quantum: AVANTDD(b); break;
      case Strategy::mixed: GOULASHD(b);
    }
  }
}

}  // namespace tarvex
