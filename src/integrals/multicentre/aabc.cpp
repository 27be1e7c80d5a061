/*
 * Computes integrals with two functions on one bra atom and a ket shell pair on two others, in
 * batches. AABC files the ket pairs that pass its tests in waiting lists by primitive-pair count,
 * and PROCBC takes a list when it is full or its shell class ends. PROCBC tabulates the ket
 * primitives and bins entry and bra-atom combinations by far count and category; PROCABC lays one
 * bin out in the trunk and calls the builder. The stages share file-level stores, so the code is
 * not reentrant. RPOINT must run for the ket level before PROCBC, since PROCABC reads its sorted
 * keys.
 */
#include "integrals/multicentre/aabc.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "frame/fatal.h"
#include "frame/memory.h"
#include "integrals/driver/onecentre_pairs.h"
#include "integrals/driver/tables.h"
#include "integrals/gradients/mkdaabc.h"
#include "integrals/kernels/components.h"
#include "integrals/kernels/hermite_r.h"
#include "integrals/multicentre/aabcn_prep.h"
#include "integrals/multicentre/oldbl.h"
#include "integrals/multicentre/zerom.h"
#include "numlib/shellbook.h"
#include "numlib/sorts.h"
#include "recio/recio.h"
#include "state/atei.h"
#include "state/blocks.h"

namespace tarvex {

namespace {

using I4 = std::int32_t;
using I8 = std::int64_t;

constexpr I4 kLd = kKetLd;              // entries of one list, items of one batch
constexpr I4 kBraPairs = kPairsPerAtom; // one-centre pairs of one kind

// Significant primitive pairs of one ket pair this job can have (far counts 0..g_npcn).
I4 g_npcn = kMaxKetPrims;
I4 bins() { return g_npcn + 1; }

// Waiting lists by contraction degree: KETLST(128, 4, npcn), KETMRK(128, npcn).
KetWaitLists g_wait;

// Ket primitive-pair data of the current list, (128, npcn) each.
KetPrimStore g_kp;

// Bins of bra-ket combinations: NBAT(0:npcn, 0:5); IBB(128, 2, 0:npcn, 5) the ket entry (column 1)
// and the bra atom (column 2) of each; BDMIN(128, 0:npcn, 5).
struct Bins {
  std::vector<I4> NBAT, IBB;
  std::vector<double> BDMIN;
  I4 ISORT[kLd];
};
Bins g_bin{};

// AABC calls this before it takes list pointers, and PROCBC calls it again while KL and KM may
// point into g_wait, so the limit has to stay the same during a run.
void size_ket_stores() {
  g_npcn = ket_prim_limit();
  g_wait.size_for(g_npcn);
  g_kp.size_for(g_npcn);
  const std::size_t nb = static_cast<std::size_t>(bins());
  if (g_bin.NBAT.size() == nb * 6) return;
  g_bin.NBAT.assign(nb * 6, 0);
  g_bin.IBB.assign(nb * 5 * 2 * kLd, 0);
  g_bin.BDMIN.assign(nb * 5 * kLd, 0.0);
}
// NFAR(666, 0:nprimk): sized by AABC for the largest count of primitive pairs of a bra pair.
std::vector<I4> g_nfar;

// Column 0 holds the batch limit for a far count and columns 1 to 5 the current fill of the bins.
// IBB and BDMIN have no column 0, which is why bin_at subtracts 1 from icat.
I4& nbat(I4 kcl, I4 icat) { return g_bin.NBAT[kcl + static_cast<std::size_t>(bins()) * icat]; }
I8 bin_at(I4 kcl, I4 icat) { return static_cast<I8>(kcl) + bins() * static_cast<I8>(icat - 1); }
I4* bin_items(I4 kcl, I4 icat) { return g_bin.IBB.data() + 2 * kLd * bin_at(kcl, icat); }
double* bin_dmin(I4 kcl, I4 icat) { return g_bin.BDMIN.data() + kLd * bin_at(kcl, icat); }
I4& nfar(I4 p, I4 q) { return g_nfar[(p - 1) + kBraPairs * static_cast<std::size_t>(q)]; }

I8 kp_at(I4 i, I4 k) { return (i - 1) + static_cast<I8>(kLd) * (k - 1); }


// Significant primitive pairs of shell r on b and s on c: primitives of r outer, of s inner.
template <typename Fn>
I4 each_prim_pair(I4 b, I4 c, I4 r, I4 s, const double* apcut, Fn&& fn) {
  // AABC calls this with an empty callback to count, PROCBC with one that stores. Both must meet
  // the same pairs in the same order, since the count picks the list and k picks the column in
  // g_kp.
  const I4 kb = ATKINDS.kindat(b), kc = ATKINDS.kindat(c), mx = ATEICTL.mxprmk;
  const double r2 = ATPRMAT.rdistsq(b, c);
  I4 k = 0;
  for (I4 pb = ATSHELLS.ipfshat(b, r); pb <= ATSHELLS.iplshat(b, r); ++pb)
    for (I4 pc = ATSHELLS.ipfshat(c, s); pc <= ATSHELLS.iplshat(c, s); ++pc) {
      // The cut-offs are laid out (mxprmk, nkind, mxprmk, nkind). With mx = 10, nkind = 2, pb = 3,
      // kb = 2, pc = 4 and kc = 1 the word is 2 + 10 * (1 + 2 * 3) = 72.
      const I8 w = (pb - 1) + mx * ((kb - 1) + ATKINDS.nkind * ((pc - 1) + static_cast<I8>(mx) * (kc - 1)));
      if (apcut[w] > r2) fn(++k, pb, pc);
    }
  return k;
}

[[noreturn]] void too_small(const char* what, I8 want) {
  GIVEUP();
  recio::write_list(IOUNIT.iout, what);
  const double w = static_cast<double>(want);
  const I4 nt = ATEICTL.ntrunk;
  recio::write_list(IOUNIT.iout, " words wanted and trunk size:", w, nt);
  SPLAT();
}

// Per-item data common to both gathers: bra atom, first functions of the ket shells, R_c - R_b.
void item_head(I4 m, I4 nb, const I4* KL, I4 i, I4 a, I4* KIAT, I4* IFUN, double* GPAIR,
               const double* DIST) {
  const I4 b = KL[i - 1], c = KL[i - 1 + kLd], r = KL[i - 1 + 2 * kLd], s = KL[i - 1 + 3 * kLd];
  const I4 na = MOLDIMS.natom;
  KIAT[m - 1] = a;
  IFUN[m - 1] = BASPRIM.iprmfn(ATSHELLS.ipfshat(b, r), b) + 1;
  IFUN[m - 1 + nb] = BASPRIM.iprmfn(ATSHELLS.ipfshat(c, s), c) + 1;
  for (I4 d = 0; d < 3; ++d)
    GPAIR[m - 1 + static_cast<I8>(nb) * d] = DIST[(b - 1) + na * ((c - 1) + static_cast<I8>(na) * d)];
}

// Ket pair k of entry i into slot j of row m (leading dimension nb).
void item_prim(I4 m, I4 nb, I4 ncon, I4 j, I4 i, I4 k, double d2, double* R2PQ, double* UBCD,
               double* SKD, double* ABD) {
  // Two leading dimensions meet here: e steps through the ket store by kLd, o through the batch by
  // nb.
  const I8 e = kp_at(i, k), o = (m - 1) + static_cast<I8>(nb) * (j - 1);
  R2PQ[o] = d2;
  UBCD[o] = g_kp.EKET[e];
  SKD[o] = g_kp.SKET[e];
  ABD[o] = g_kp.AKET[e];
  ABD[o + static_cast<I8>(nb) * ncon] = g_kp.BKET[e];
}

}  // namespace

// Turns each one-centre primitive pair into a squared distance 4 * HZ * tc, the bra counterpart of
// QEXT, and sorts these per kind. PROCABC walks the keys against sorted far distances in a single
// pass, so ascending order is essential. The cut-off depends on L, so the keys must be rebuilt
// when L changes.
void RPOINT(const I4& L, const double* HZ) {
  ShpkeysBlock& S = SHPKEYS;
  S.size_for_job();
  static std::vector<double> key;
  static std::vector<I4> pr, pq, ix;
  for (auto* v : {&pr, &pq, &ix}) v->resize(static_cast<std::size_t>(S.ld));
  key.resize(static_cast<std::size_t>(S.ld));
  const I4 nprimk = ATEICTL.nprimk, npairk = ATEICTL.npairk;
  for (I4 k = 1; k <= ATKINDS.nkind; ++k) {
    I4 n = 0;
    for (I4 p = 1; p <= AAPRTAB.npraa(k); ++p) n += AAPRTAB.NPPR(p, k);
    if (n > S.ld) {
      GIVEUP();
      const I4 lim = S.ld;
      recio::write_list(IOUNIT.iout, " nshp too small in rpoint: ", lim, n);
      SPLAT();
    }
    n = 0;
    for (I4 p = 1; p <= AAPRTAB.npraa(k); ++p) {
      const double tc = TCUT(L + LTOTPR[AAPRTAB.IPRTYP(p, k)]);
      for (I4 q = 1; q <= AAPRTAB.NPPR(p, k); ++q) {
        key[n] = 4.0 * HZ[(q - 1) + nprimk * ((p - 1) + static_cast<I8>(npairk) * (k - 1))] * tc;
        pr[n] = p;
        // Primitive q is stored as q - 1 because its key closes the group with q - 1 far bra
        // primitives: the key of q = 1 sets NFAR(p, 0), the count of items where none is far.
        pq[n] = q - 1;
        ++n;
      }
    }
    S.NKEY[k - 1] = n;
    if (n > 0) INDEXX(n, key.data(), ix.data());
    double* sk = S.SHPKEY.data() + static_cast<I8>(S.ld) * (k - 1);
    I4* si = S.SHPIDX.data() + 2 * static_cast<I8>(S.ld) * (k - 1);
    for (I4 j = 0; j < n; ++j) {
      sk[j] = key[ix[j] - 1];
      si[j] = pr[ix[j] - 1];
      si[j + S.ld] = pq[ix[j] - 1];
    }
  }
}

void GENDAT(const I4& ncon, const I4* KL, const I4* IB, const I4& nb, I4* KIAT, I4* IFUN,
            double* GPAIR, double* PQQ, double* R2PQ, double* UBCD, double* SKD, double* ABD,
            const double* DIST) {
  for (I4 m = 1; m <= nb; ++m) {
    const I4 i = IB[m - 1], a = IB[m - 1 + kLd];
    item_head(m, nb, KL, i, a, KIAT, IFUN, GPAIR, DIST);
    const double ax = ATOMS.coord(a, 1), ay = ATOMS.coord(a, 2), az = ATOMS.coord(a, 3);
    for (I4 k = 1; k <= ncon; ++k) {
      const I8 e = kp_at(i, k), o = (m - 1) + static_cast<I8>(nb) * (k - 1);
      const double dx = g_kp.PKX[e] - ax, dy = g_kp.PKY[e] - ay, dz = g_kp.PKZ[e] - az;
      const I8 pl = static_cast<I8>(nb) * ncon;
      PQQ[o] = dx, PQQ[o + pl] = dy, PQQ[o + 2 * pl] = dz;
      item_prim(m, nb, ncon, k, i, k, dx * dx + dy * dy + dz * dz, R2PQ, UBCD, SKD, ABD);
    }
  }
}

// Puts the far ket pairs of an item in columns 1 to kcl and the near ones after them. With ncon =
// 3, kcl = 1 and pair 2 far, pairs 1, 2 and 3 go to columns 2, 1 and 3. Rows follow ISORT, so
// items of one distance range are adjacent and PROCABC can pass a range as an offset.
void GENCLDAT(const I4& kcl, const I4& nq, const I4& ncon, const I4* KL, const I4* IB,
              const I4& nb, I4* KIAT, I4* IFUN, double* GPAIR, double* PQCL, double* PQQ,
              double* R2PQ, double* UBCD, double* SKD, double* ABD, double* ZCL, double* RCL,
              const I4& Lp, const I4* ISORT, const double* DIST) {
  if (static_cast<I8>(kcl) * nb > far_product_limit()) {
    GIVEUP();
    recio::write_list(IOUNIT.iout, "gencldat: Ugh.  kcl*nb > nbcfmxx*npcn. Bad.");
    SPLAT();
  }
  const I8 pf = static_cast<I8>(nb) * kcl, pn = static_cast<I8>(nb) * nq;
  for (I4 m = 1; m <= nb; ++m) {
    const I4 v = ISORT[m - 1];
    const I4 i = IB[v - 1], a = IB[v - 1 + kLd];
    item_head(m, nb, KL, i, a, KIAT, IFUN, GPAIR, DIST);
    const double ax = ATOMS.coord(a, 1), ay = ATOMS.coord(a, 2), az = ATOMS.coord(a, 3);
    I4 jf = 0, jq = 0;
    for (I4 k = 1; k <= ncon; ++k) {
      const I8 e = kp_at(i, k);
      const double dx = g_kp.PKX[e] - ax, dy = g_kp.PKY[e] - ay, dz = g_kp.PKZ[e] - az;
      const double d2 = dx * dx + dy * dy + dz * dz;
      // This test must stay the exact opposite of the one in PROCBC, with the same arithmetic,
      // because kcl was counted there. A pair with d2 equal to QEXT is near in both.
      if (d2 <= g_kp.QEXT[e]) {
        ++jq;
        if (jq <= nq) {
          const I8 o = (m - 1) + static_cast<I8>(nb) * (jq - 1);
          PQQ[o] = dx, PQQ[o + pn] = dy, PQQ[o + 2 * pn] = dz;
        }
        if (kcl + jq <= ncon) item_prim(m, nb, ncon, kcl + jq, i, k, d2, R2PQ, UBCD, SKD, ABD);
      } else {
        ++jf;
        if (jf <= kcl) {
          const I8 o = (m - 1) + static_cast<I8>(nb) * (jf - 1);
          PQCL[o] = dx, PQCL[o + pf] = dy, PQCL[o + 2 * pf] = dz;
          item_prim(m, nb, ncon, jf, i, k, d2, R2PQ, UBCD, SKD, ABD);
        }
      }
    }
    // jf + jq equals ncon, so a matching far count also proves the near count.
    if (jf != kcl) {
      GIVEUP();
      recio::write_list(IOUNIT.iout, "BUG! Scuse me but ikcl should always be");
      recio::write_list(IOUNIT.iout, " kcl here:", jf, kcl);
      SPLAT();
    }
  }
  // The far columns lie together at the front of UBCD and R2PQ, so they are handled as one run of
  // kcl * nb points. CALCR takes ZCL as input, so CLC0MCL3 has to come first.
  const I4 nfc = kcl * nb;
  CLC0MCL3(nfc, UBCD, R2PQ, ZCL, Lp);
  CALCR(nfc, Lp, RCL, PQCL, ZCL);
}

// Works through one bin in two sweeps: first the groups in which q0 primitives of a bra pair count
// as far, then the leading items with q0 = 0. NFAR(p, q) is a cumulative count in order of rising
// far distance, so group q0 covers ranks NFAR(p, q0 - 1) + 1 to NFAR(p, q0).
void PROCABC(const I4& t, const I4& ncon, const I4& kcl, const I4* KL, const I4* IB, const I4& nb,
             const I4& Lp, const I4& L, const I4& icatk, AabcBuildFn BUILD, const I4& kk,
             const double* DM, AabcFokFn FOK, double* TRUNK) {
  if (nb <= 0) return;
  const I4 nq = ncon - kcl;
  I4 tcutb = 10000;
  // Categories 2 and 3 stem from mark 1 and put a ceiling on the bra type, 0 for atomic number 1
  // and 2 otherwise. The first item's atom answers for the bin, which holds atoms of one kind.
  if (icatk == 2 || icatk == 3) tcutb = ATOMS.iatno(IB[kLd]) == 1 ? 0 : 2;
  // Trunk layout (1-based words).
  const I8 NB = nb, nR = kern::loffset(Lp + 1) - 1;
  // Each item takes 6 + 8 * ncon words plus its far share, the same sum PROCBC uses for its
  // limits, so both must change together. For nb = 10, ncon = 3 and kcl = 1, PQCL starts at word
  // 61, PQQ at 91, R2PQ at 151 and ZCL at 301.
  const I8 o1 = NB + 1, o2 = o1 + 2 * NB, o3 = o2 + 3 * NB, o4 = o3 + 3 * kcl * NB,
           o5 = o4 + 3 * nq * NB, o6 = o5 + ncon * NB, o7 = o6 + ncon * NB, o8 = o7 + ncon * NB,
           o9 = o8 + 2 * ncon * NB, o10 = o9 + (Lp + 1) * kcl * NB, top = o10 + nR * kcl * NB;
  if (top > ATEICTL.ntrunk) too_small("procabc: trunk too small for the batch", top);
  ATEICTL.itrmark = static_cast<I4>(top);
  I4* KIAT = reinterpret_cast<I4*>(TRUNK);
  I4* IFUN = reinterpret_cast<I4*>(TRUNK + (o1 - 1));
  double *GPAIR = TRUNK + (o2 - 1), *PQCL = TRUNK + (o3 - 1), *PQQ = TRUNK + (o4 - 1),
         *R2PQ = TRUNK + (o5 - 1), *UBCD = TRUNK + (o6 - 1), *SKD = TRUNK + (o7 - 1),
         *ABD = TRUNK + (o8 - 1), *ZCL = TRUNK + (o9 - 1), *RCL = TRUNK + (o10 - 1);
  double* FREE = TRUNK + (top - 1);
  const double* dist = bw_real(ATEICTL.idist);
  const I4 npr = AAPRTAB.npraa(kk);
  // Mode and bra type of pair p; false when the pair is skipped.
  auto bra_mode = [&](I4 p, I4& mode, I4& lev) {
    // Above the ceiling, category 2 drops the bra pair, while category 3 still carries its
    // PAIRMARK share and goes on with mode 1.
    mode = MODETAB[icatk];
    lev = AAPRTAB.IPRTYP(p, kk);
    if (lev > tcutb) {
      if (icatk != 3) return false;
      mode = 1;
    }
    return true;
  };
  if (kcl > 0) {
    I4* ISORT = g_bin.ISORT;
    INDEXX(nb, DM, ISORT);
    const I4 nkey = SHPKEYS.NKEY[kk - 1];
    const double* key = SHPKEYS.key(kk);
    const I4* kix = SHPKEYS.index(kk);
    I4 j = 1;
    bool done = nkey == 0;
    // Merges two ascending sequences: when a key is smaller than the r-th distance, r - 1 items
    // lie within it. Distances 2, 5 and 9 with keys 4 and 7 for q = 1 and 2 give NFAR(p, 0) = 1
    // and NFAR(p, 1) = 2. Keys left at the end cover the whole bin and get nb.
    for (I4 r = 1; r <= nb && !done; ++r)
      while (key[j - 1] < DM[ISORT[r - 1] - 1]) {
        nfar(kix[j - 1], kix[j - 1 + SHPKEYS.ld]) = r - 1;
        if (++j > nkey) {
          done = true;
          break;
        }
      }
    if (!done)
      for (; j <= nkey; ++j) nfar(kix[j - 1], kix[j - 1 + SHPKEYS.ld]) = nb;
    // Small groups merged upward into the next one.
    const I4 cap = std::min(nb, 40);
    // Working down from the last group, one smaller than cap is emptied by raising its lower
    // bound, and its items join the group with one fewer far primitive. With cap 40, counts 30,
    // 70, 90, 100 for q = 0 to 3 become 30, 100, 100, 100: 30 leading items and 70 in group 1.
    for (I4 p = 1; p <= npr; ++p) {
      const I4 np = AAPRTAB.NPPR(p, kk);
      nfar(p, np) = nb;
      for (I4 q = np; q >= 1; --q)
        if (nfar(p, q) - nfar(p, q - 1) < cap) nfar(p, q - 1) = nfar(p, q);
    }
    GENCLDAT(kcl, nq, ncon, KL, IB, nb, KIAT, IFUN, GPAIR, PQCL, PQQ, R2PQ, UBCD, SKD, ABD, ZCL,
             RCL, Lp, ISORT, dist);
    for (I4 p = 1; p <= npr; ++p) {
      I4 mode = 0, lev = 0;
      if (!bra_mode(p, mode, lev)) continue;
      const I4 np = AAPRTAB.NPPR(p, kk), Ltot = LTOTPR[lev] + L;
      for (I4 q0 = 1; q0 <= np; ++q0) {
        // lo moves the data arrays to the first row of the group while their leading dimension
        // stays nb. KIAT and IFUN go in unshifted, with lo passed beside them.
        const I4 lo = nfar(p, q0 - 1), cnt = nfar(p, q0) - lo;
        if (cnt <= 0) continue;
        BUILD(cnt, nb, ncon, kcl, nq, np, q0, p, kk, lev, t, Ltot, mode, lo, KIAT, IFUN, GPAIR + lo,
              PQCL + lo, PQQ + lo, R2PQ + lo, UBCD + lo, SKD + lo, ABD + lo, ZCL + lo, RCL + lo,
              FREE, FOK);
      }
    }
  } else {
    for (I4 p = 1; p <= npr; ++p) nfar(p, 0) = nb;
    GENDAT(ncon, KL, IB, nb, KIAT, IFUN, GPAIR, PQQ, R2PQ, UBCD, SKD, ABD, dist);
  }
  // The leading items: near for every bra primitive pair, all quantum.
  for (I4 p = 1; p <= npr; ++p) {
    const I4 cnt = nfar(p, 0);
    if (cnt <= 0) continue;
    I4 mode = 0, lev = 0;
    if (!bra_mode(p, mode, lev)) continue;
    const I4 np = AAPRTAB.NPPR(p, kk), Ltot = LTOTPR[lev] + L, zero = 0;
    // The trunk start fills the places of ZCL and RCL here. It holds other data, so the builder
    // must not read those two arguments when q0 is 0.
    BUILD(cnt, nb, ncon, kcl, nq, np, zero, p, kk, lev, t, Ltot, mode, zero, KIAT, IFUN, GPAIR,
          PQCL, PQQ, R2PQ, UBCD, SKD, ABD, TRUNK, TRUNK, FREE, FOK);
  }
}

void PROCBC(const I4& t, const I4& ncon, const I4* KL, const I4& n, const I4* KM, const I4& L,
            const double* apcut, AabcFokFn FOK) {
  if (n <= 0 || ncon <= 0) return;
  size_ket_stores();
  // Batch limits by far count: a third of the trunk for the per-item data.
  const I8 W = ATEICTL.ntrunk / 3;
  const I8 per_far = kern::loffset(L + 9) + L + 8;
  for (I4 kcl = 0; kcl <= ncon; ++kcl) {
    const I8 per = 6 + 8 * static_cast<I8>(ncon) + kcl * per_far;
    // With ncon = 3 and kcl = 0 an item takes 30 words, so a trunk of 9000 words allows 3000 / 30
    // = 100 items. Larger results are held at kLd, the length of a bin.
    const I8 lim = std::min<I8>(kLd, W / per);
    if (lim < 1) too_small("procbc: trunk too small for one batch item", 3 * per);
    nbat(kcl, 0) = static_cast<I4>(lim);
  }
  // Ket primitive-pair data.
  const double tc = TCUT(L + 8);
  const double hp = L + ATEICTL.igradp + 1.5;
  for (I4 i = 1; i <= n; ++i) {
    const I4 b = KL[i - 1], c = KL[i - 1 + kLd], r = KL[i - 1 + 2 * kLd], s = KL[i - 1 + 3 * kLd];
    double S = std::sqrt(8.0) * DFCONST.ovlfac;
    if (AABCFLG.isymsk > 0) S *= ATPRSYM.iatprfac(b, c);
    const double r2 = ATPRMAT.rdistsq(b, c);
    const I4 got = each_prim_pair(b, c, r, s, apcut, [&](I4 k, I4 pb, I4 pc) {
      // Surplus pairs are counted but not stored, so a mismatch is reported below instead of
      // spilling past the ncon columns.
      if (k > ncon) return;
      // h is half the reciprocal exponent sum. For al = 1 and be = 3 it is 0.125, which makes the
      // centre 0.25 * B + 0.75 * C and the exponential exp(-0.75 * r2).
      const double al = BASPRIM.exprm(pb, b), be = BASPRIM.exprm(pc, c), h = 0.5 / (al + be);
      const I8 e = kp_at(i, k);
      g_kp.QEXT[e] = 4.0 * h * tc;
      g_kp.PKX[e] = 2.0 * h * (al * ATOMS.coord(b, 1) + be * ATOMS.coord(c, 1));
      g_kp.PKY[e] = 2.0 * h * (al * ATOMS.coord(b, 2) + be * ATOMS.coord(c, 2));
      g_kp.PKZ[e] = 2.0 * h * (al * ATOMS.coord(b, 3) + be * ATOMS.coord(c, 3));
      g_kp.EKET[e] = S * std::exp(-2.0 * al * be * h * r2) * std::pow(h, hp) *
                     BASPRIM.cfprm(pb, b) * BASPRIM.cfprm(pc, c);
      g_kp.SKET[e] = h;
      g_kp.AKET[e] = al;
      g_kp.BKET[e] = be;
    });
    if (got != ncon) {
      GIVEUP();
      I4 want = ncon;
      recio::write_list(IOUNIT.iout, "procbc: contraction degree mismatch.", got, want);
      SPLAT();
    }
  }
  // Combinations with the bra atoms, binned by far count and category.
  const I4 levj = RUNCTL.levj, levk = RUNCTL.levk;
  AabcBuildFn BUILD = ATEICTL.igradp != 0 ? MKDAABC : MKAABC;
  double* trunk = bw_real(ATEICTL.itrunk);
  const I4 Lp = L + 8;
  for (I4 kk = 1; kk <= ATKINDS.nkind; ++kk) {
    for (I4 c = 1; c <= 5; ++c)
      for (I4 kcl = 0; kcl <= g_npcn; ++kcl) nbat(kcl, c) = 0;
    I4 maxkcl = 0;
    auto flush = [&](I4 kcl, I4 icatk) {
      const I4 m = nbat(kcl, icatk);
      PROCABC(t, ncon, kcl, KL, bin_items(kcl, icatk), m, Lp, L, icatk, BUILD, kk,
              bin_dmin(kcl, icatk), FOK, trunk);
      nbat(kcl, icatk) = 0;
    };
    for (I4 q = ATKINDS.kofs(kk); q < ATKINDS.kofs(kk) + ATKINDS.nkat(kk); ++q) {
      const I4 a = ATKINDS.katlst(q);
      const double ax = ATOMS.coord(a, 1), ay = ATOMS.coord(a, 2), az = ATOMS.coord(a, 3);
      for (I4 i = 1; i <= n; ++i) {
        const I4 b = KL[i - 1], c = KL[i - 1 + kLd];
        // Marks 0, 1 and 2 give 0, 2 and 4, and a bra atom shared with the ket adds PAIRMARK: mark
        // 1 with PAIRMARK 1 is category 3. Zero means there is nothing to compute.
        I4 icatk = levj >= 4 ? 2 * KM[i - 1] : 0;
        if (levk >= 2 && (a == b || a == c)) icatk += PAIRMARK(b, c);
        if (icatk == 0) continue;
        I4 kcl = 0;
        double d = 1.0e30;
        // In gradient mode kcl stays 0, so these items take the GENDAT path.
        if (ATEICTL.igradp == 0)
          for (I4 k = 1; k <= ncon; ++k) {
            const I8 e = kp_at(i, k);
            const double dx = g_kp.PKX[e] - ax, dy = g_kp.PKY[e] - ay, dz = g_kp.PKZ[e] - az;
            const double d2 = dx * dx + dy * dy + dz * dz;
            if (d2 > g_kp.QEXT[e]) {
              ++kcl;
              d = std::min(d, d2);
            }
          }
        const I4 m = ++nbat(kcl, icatk);
        I4* ib = bin_items(kcl, icatk);
        ib[m - 1] = i;
        ib[m - 1 + kLd] = a;
        bin_dmin(kcl, icatk)[m - 1] = d;
        // Flushing as soon as the limit is reached keeps the next item from overrunning the bin.
        if (m == nbat(kcl, 0)) flush(kcl, icatk);
        maxkcl = std::max(maxkcl, kcl);
      }
    }
    for (I4 icatk = 1; icatk <= 5; ++icatk)
      for (I4 kcl = 0; kcl <= maxkcl; ++kcl)
        if (nbat(kcl, icatk) != 0) flush(kcl, icatk);
  }
}

void AABC(AabcFokFn FOK, const double* apcut) {
  AabcflgBlock& F = AABCFLG;
  F.isymsk = 0;
  if (JOBOPTS.iopt(60) == 0 && SYMFLAGS.nfoldop >= 2) F.isymsk = 1;
  const I4 mark = ATEICTL.itrmark;
  I4 mxpr = 0;
  for (I4 k = 1; k <= ATKINDS.nkind; ++k)
    for (I4 p = 1; p <= AAPRTAB.npraa(k); ++p) mxpr = std::max(mxpr, AAPRTAB.NPPR(p, k));
  // The table grows but does not shrink. It needs a column more than the largest count, for q = 0.
  if (g_nfar.size() < kBraPairs * static_cast<std::size_t>(mxpr + 1))
    g_nfar.resize(kBraPairs * static_cast<std::size_t>(mxpr + 1));
  const double* HZ = bw_real(ATEICTL.iaapr(2));
  const I4 natom = MOLDIMS.natom, lo = STRIPPOS.iatlo, hi = STRIPPOS.iathi;
  const double cut21 = CUTOFFS.cut(21), cut24 = CUTOFFS.cut(24);
  size_ket_stores();
  KetWaitLists& W = g_wait;
  auto list = [&](I4 n) { return W.list(n); };
  auto marks = [&](I4 n) { return W.marks(n); };
  for (I4 i = 1; i <= 5; ++i)
    for (I4 j = 1; j <= i; ++j) {
      const I4 t = pair_type(i, j), L = LTOTPR[t];
      std::fill(W.NKETW.begin(), W.NKETW.end(), 0);
      RPOINT(L, HZ);
      // RDSUDO goes through the atoms from 1 again for this class, so unit 87 is put back to its
      // start.
      if (recio::inquire(87).opened) recio::rewind(87);
      I4 maxncon = 0;
      for (I4 b = 1; b <= natom; ++b) {
        RDSUDO(b);
        for (I4 r = 1; r <= ATSHELLS.nshat(b); ++r) {
          if (ATSHELLS.lshat(b, r) != i) continue;
          I4 rb = 0;
          OLDBL(b, r, rb);
          // With equal shell types (b, c) and (c, b) would list the same shells twice, so c stops
          // at b.
          const I4 hc = i == j ? std::min(b, hi) : hi;
          for (I4 c = lo; c <= hc; ++c) {
            if (c == b) continue;
            if (F.isymsk >= 1 && ATPRSYM.iatpr(std::max(b, c), std::min(b, c)) <= 0) continue;
            for (I4 s = 1; s <= ATSHELLS.nshat(c); ++s) {
              if (ATSHELLS.lshat(c, s) != j) continue;
              I4 sc = 0;
              OLDBL(c, s, sc);
              const double v = SUDOTAB.t(rb, sc, c);
              if (!(RUNCTL.levj == 2 || PAIRMARK(b, c) == 1 || v >= cut21)) continue;
              const I4 ncon = each_prim_pair(b, c, r, s, apcut, [](I4, I4, I4) {});
              maxncon = std::max(maxncon, ncon);
              if (ncon > g_npcn) {
                GIVEUP();
                const I4 lim = g_npcn;
                recio::write_list(IOUNIT.iout, "Hey !  Ncon > npcn!", ncon, lim);
                SPLAT();
              }
              if (ncon == 0) continue;
              const I4 e = W.NKETW[ncon - 1]++;
              I4* kl = list(ncon);
              kl[e] = b, kl[e + kLd] = c, kl[e + 2 * kLd] = r, kl[e + 3 * kLd] = s;
              marks(ncon)[e] = v >= cut24 ? 2 : v >= cut21 ? 1 : 0;
              if (W.NKETW[ncon - 1] == kLd) {
                PROCBC(t, ncon, kl, kLd, marks(ncon), L, apcut, FOK);
                W.NKETW[ncon - 1] = 0;
              }
            }
          }
        }
      }
      for (I4 n = 1; n <= maxncon; ++n)
        if (W.NKETW[n - 1] != 0) PROCBC(t, n, list(n), W.NKETW[n - 1], marks(n), L, apcut, FOK);
    }
  F.isymsk = 0;
  ATEICTL.itrmark = mark;
}

}  // namespace tarvex
