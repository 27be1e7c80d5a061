/*
 * Drives integrals over a bra pair on one atom and ket shells on two others, with the ket entries
 * of a list split into type groups. AABCN gathers entries in waiting lists by primitive-pair count
 * and passes a list on when its weight reaches the limit or the class ends. PROCBCN writes
 * primitive data to KETPRIM and densities and coefficients to the trunk, then bins entry and atom
 * combinations. flush prepares data common to the groups and calls PROCABCN for those with work.
 * Trunk positions and bins are file-level state, so one list must finish before the next begins.
 */
#include "integrals/multicentre/aabcn.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "frame/fatal.h"
#include "frame/memory.h"
#include "integrals/driver/onecentre_pairs.h"
#include "integrals/driver/tables.h"
#include "integrals/kernels/components.h"
#include "integrals/multicentre/aabcn_prep.h"
#include "integrals/multicentre/batch_index.h"
#include "integrals/multicentre/ket_scale.h"
#include "integrals/multicentre/oldbl.h"
#include "integrals/multicentre/pipectl.h"
#include "integrals/multicentre/pmr.h"
#include "integrals/multicentre/procabcn.h"
#include "numlib/shellbook.h"
#include "recio/recio.h"
#include "state/atei.h"
#include "state/blocks.h"

namespace tarvex {

KetprimBlock KETPRIM{};

namespace {

using idx = std::ptrdiff_t;
using I4 = std::int32_t;

constexpr I4 kLd = kKetLd;
constexpr I4 kGroups = 15;

// Waiting lists of ket entries by their count of significant primitive pairs.
KetWaitLists g_wait;
// Far counts 0..g_npcn of the batch tables.
I4 g_npcn = kMaxKetPrims;

// Ket groups of the current list and the batch tables of the current bra kind.
struct Procbcn {
  I4 SUBKET[kLd * 5 * kGroups];
  I4 NSUBK[kGroups], KGTYPE[kGroups];
  I4 IRHOG[kGroups], IUQ1G[kGroups], IUQ2G[kGroups];
  // Gradient mode: term counts and coefficient arrays of the raised and lowered ket types, per
  // side (1: the shell on b, 2: the shell on c); a lowered count 0 when there is no such type.
  I4 NTRG[2 * kGroups], NTLG[2 * kGroups], IRAISG[2 * kGroups], ILOWG[2 * kGroups];
  std::vector<I4> NBAT;  // (0:npcn, 0:5)
  std::vector<I4> BITEM, BATOM;  // (128, 0:npcn, 5)
  std::vector<double> BDMIN;
  I4 ISEL[kLd * 4];
  double DSEL[kLd];
};
Procbcn g_bc{};

I4& nbat_at(I4 ncfar, I4 icat) { return g_bc.NBAT[ncfar + static_cast<idx>(g_npcn + 1) * icat]; }
// First word of a bin in BITEM, BATOM and BDMIN. These tables start at category 1, while NBAT also
// has a column 0 for the batch limits.
idx list_at(I4 ncfar, I4 icat) { return kLd * (ncfar + static_cast<idx>(g_npcn + 1) * (icat - 1)); }

// The ket stores sized for this job's longest contractions.
void size_ket_stores() {
  g_npcn = ket_prim_limit();
  g_wait.size_for(g_npcn);
  KETPRIM.size_for(g_npcn);
  const std::size_t bins = static_cast<std::size_t>(g_npcn) + 1;
  if (g_bc.NBAT.size() == bins * 6) return;
  g_bc.NBAT.assign(bins * 6, 0);
  g_bc.BITEM.assign(bins * 5 * kLd, 0);
  g_bc.BATOM.assign(bins * 5 * kLd, 0);
  g_bc.BDMIN.assign(bins * 5 * kLd, 0.0);
}

constexpr I4 kMaxTerms = 324;

void trunk_overflow(I4 want);

// Coefficient arrays (UC only) of the raised and lowered ket types of every group and side, from
// the fill mark; returns the mark past them (their scratch is reused).
I4 derivative_coefficients(I4 ngrp, I4 ncon, I4 fill, const double* apcut, double* trunk) {
  PipectlBlock& P = PIPECTL;
  for (I4 g = 0; g < ngrp; ++g) {
    const I4 t = g_bc.KGTYPE[g], nsub = g_bc.NSUBK[g], s = nsub * ncon;
    const I4* subket = g_bc.SUBKET + static_cast<idx>(kLd) * 5 * g;
    for (I4 side = 1; side <= 2; ++side) {
      const I4 q = (side - 1) + 2 * g;
      // raised: shifts (1,0,0) on the shell raised, or (0,1,0) on side 2 with the order kept.
      auto one = [&](I4 code, I4 lowered, I4& nterm_out, I4& pos) {
        // OTTERLLB works on copies and may exchange the two shells; iord[0] == 2 afterwards tells
        // that it did, and the shifts and exponents below must follow.
        I4 tt = code, iord[2] = {1, 2}, iflip = 0;
        OTTERLLB(ncon, tt, iord, iflip);
        const I4 nterm = NTERM(tt, 2);
        nterm_out = nterm;
        P.mxntk = std::max(P.mxntk, nterm);
        const bool swapped = iord[0] == 2;
        // A lowered type keeps (0, 0, 2). A raised one gets its extra power on the shell that was
        // raised: on side 2 that is (0, 1, 0), but (1, 0, 0) once the exchange has put that shell
        // first.
        I4 off[3] = {0, 0, 2};
        if (!lowered) {
          off[2] = 0;
          if (side == 1 || swapped) off[0] = 1;
          else off[1] = 1;
        }
        const I4 mxin[3] = {MXTERM(1, tt, 2), MXTERM(2, tt, 2), MXTERM(3, tt, 2)};
        I4 mx[3], terms[4 * kMaxTerms];
        SETPNB(terms, &TERMQ(1, IFTERM(tt, 2)), nterm, mx, mxin, off);
        I4 iq1, iq2, iq3, iuc, ial, ibe;
        GETUPOINTD(fill, nsub, ncon, nterm, iq1, iq2, iq3, iuc, ial, ibe);
        // The exponent block at ibe is taken as the end of the layout, so this check has to come
        // before the writes below.
        if (ibe + s > ATEICTL.ntrunk) trunk_overflow(ibe + s);
        pos = iuc;
        double* al = trunk + (ial - 1);
        double* be = trunk + (ibe - 1);
        GETALPBET(nsub, ncon, subket, al, be, apcut);
        QSCALE(nsub, ncon, terms, nterm, mx, swapped ? be : al, swapped ? al : be,
               trunk + (iq1 - 1), trunk + (iq2 - 1), trunk + (iq3 - 1), trunk + (iuc - 1));
        QVECMAX(P.mxtrip, nterm, terms);
        // The mark moves just past the coefficients, so whatever lies beyond them is overwritten
        // by the next type. PROCABCN later finds the coefficients through pos.
        fill = iuc + nterm * s;
      };
      one(LRAISE(t, side), 0, g_bc.NTRG[q], g_bc.IRAISG[q]);
      const I4 tl = LLOWER(t, side);
      g_bc.NTLG[q] = 0;
      // Position 1 keeps the pointer formed in flush inside the trunk when there is no lowered
      // type.
      g_bc.ILOWG[q] = 1;
      if (tl != 666) one(tl, 1, g_bc.NTLG[q], g_bc.ILOWG[q]);
    }
  }
  return fill;
}

void trunk_overflow(I4 want) {
  I4 nt = ATEICTL.ntrunk;
  recio::write_list(IOUNIT.iout, "Too much memory asked for in procabc");
  recio::write_list(IOUNIT.iout, "Want x trunk is y", want, nt);
  SPLAT();
}

// Flush of the waiting list (ncfar, icatk) of bra kind k.
void flush(I4 ncfar, I4 icatk, I4 k, I4 ncon, I4 tk, I4 nent, I4 ifill, const double* apcut,
           double* trunk, const void* fok) {
  const I4 m = nbat_at(ncfar, icatk);
  // Empty bins return here, so PROCBCN can sweep the whole table at the end of a kind.
  if (m == 0) return;
  PipectlBlock& P = PIPECTL;
  const I4 lket = LTOTPR[tk];
  // The level is set again for this bra kind, replacing the list-wide value from PROCBCN.
  // Derivatives need one level more.
  P.lmaxk = LTOTPR[AAPRTAB.MXTYPK(k)] + lket + (ATEICTL.igradp != 0 ? 1 : 0);
  P.nhupk = kern::loffset(P.lmaxk + 1) - 1;
  const I4* bitem = g_bc.BITEM.data() + list_at(ncfar, icatk);
  const I4* batom = g_bc.BATOM.data() + list_at(ncfar, icatk);
  const double* bdmin = g_bc.BDMIN.data() + list_at(ncfar, icatk);
  std::int64_t izmcl = 0, izm1 = 0, izm2 = 0, izm3 = 0, iubc = 0;
  // With ncfar = 0 the product is zero, so at least one word is requested.
  FMALLOC("zero mcl", 2, std::max<std::int64_t>(std::int64_t{P.lmaxk + 1} * m * ncfar, 1), izmcl);
  I4 izof1[kGroups], izof2[kGroups], izof3[kGroups], izrow[kLd], nzrest[kGroups];
  static I4 izfar[kLd * kGroups];
  const KetPrimArrays ket = KETPRIM.view();
  const ExpPairTables tab = expaal_tables();
  // One call serves the ket groups together. It has to set izm1, izm2 and izm3, which are used by
  // PROCABCN and freed at the end.
  ZEROMDRIV(P.lmaxk, lket, tk, ifill, nent, ncon, ncfar, bitem, batom, m, icatk, k, izof1, izof2,
            izof3, izfar, izrow, nzrest, izm1, izm2, izm3, bdmin, bw_real(izmcl), trunk, ket, tab);
  // The R-integral array of the whole flush, once for every group.
  std::int64_t ipmra = 0, inmra = 0;
  // Building the R integrals ahead pays when two or more groups share them, and option 431 must
  // ask for it. Otherwise PROCABCN receives null pointers and has to manage without the array.
  const bool pre = P.ngrpk >= 2 && JOBOPTS.iopt(431) == 431;
  if (pre) {
    const I4 rows = ncon * m, L = P.lmaxk, nh = P.nhupk;
    FMALLOC("pmr dat ", 2, std::max<std::int64_t>(std::int64_t{rows} * nh * (L + 1), 1), ipmra);
    FMALLOC("pmr dat ", 1, std::max<std::int64_t>(std::int64_t{L + 1} * nh, 1), inmra);
    std::int64_t irt = 0;
    FMALLOC("pmr rt  ", 2, 3 * std::int64_t{rows}, irt);
    GETRT(m, ncon, bitem, batom, bw_real(irt), ket);
    if (JOBOPTS.iopt(432) == 432) PMRZERO(rows, L, nh, bw_real(ipmra));
    CALPMR(rows, L, nh, bw_int(inmra), bw_real(ipmra), bw_real(irt));
    FFREE(irt);
  }
  FMALLOC("ubc mcl ", 2, std::int64_t{kLd} * ncon, iubc);
  double* ubc = bw_real(iubc);
  for (I4 g = 1; g <= P.ngrpk; ++g) {
    const I4 t = g_bc.KGTYPE[g - 1], nsub = g_bc.NSUBK[g - 1];
    const I4* subket = g_bc.SUBKET + static_cast<idx>(kLd) * 5 * (g - 1);
    // This exponent depends on the group's type, while EKET is shared between groups. PROCBCN
    // therefore leaves the power of SKET out of EKET, and the exponent goes to LOADIPART along
    // with both arrays.
    const double h = LTOTPR[t] + ATEICTL.igradp + 1.5;
    I4 ndo = 0;
    const I4 nbmax = kLd;
    LOADIPART(ncon, nbmax, m, ndo, bitem, batom, nsub, subket, g_bc.ISEL, h, bdmin, g_bc.DSEL, ubc,
              ket.eket, ket.sket, apcut);
    if (ndo == 0) continue;
    const I4 nhb2 = NHBLK(t, 2), ltotk = LTOTPR[t];
    const I4 lsum = LTOTPR[AAPRTAB.MXTYPK(k)] + ltotk + (ATEICTL.igradp != 0 ? 1 : 0);
    const bool grad = ATEICTL.igradp != 0;
    const I4 q = 2 * (g - 1);
    // Outside gradient mode the raised and lowered positions are not set for this list, so the
    // trunk start is passed instead of a stale position.
    auto at = [&](I4 pos) { return grad ? trunk + (pos - 1) : trunk; };
    PROCABCN(g_bc.IUQ1G[g - 1], g_bc.IRHOG[g - 1], ifill, nhb2, nsub, g_bc.IUQ2G[g - 1], t, ncon,
             ncfar, subket, g_bc.ISEL, ndo, m, lsum, ltotk, icatk, nbmax, nzrest, izof1, izof2,
             izof3, izfar, izrow, izm1, izm2, izm3, izmcl, k, g_bc.NTRG + q, g_bc.NTLG + q,
             g_bc.DSEL, trunk + (g_bc.IUQ2G[g - 1] - 1), at(g_bc.IRAISG[q]),
             at(g_bc.IRAISG[q + 1]), at(g_bc.ILOWG[q]), at(g_bc.ILOWG[q + 1]), ubc,
             pre ? bw_real(ipmra) : nullptr, pre ? bw_int(inmra) : nullptr, fok, trunk, ket, tab);
  }
  // Blocks are released in the reverse of the order in which they were taken.
  FFREE(iubc);
  if (pre) {
    FFREE(inmra);
    FFREE(ipmra);
  }
  FFREE(izm3);
  FFREE(izm2);
  FFREE(izm1);
  FFREE(izmcl);
  nbat_at(ncfar, icatk) = 0;
}

}  // namespace

ExpPairTables expaal_tables() {
  const ExpaalBlock& E = EXPAAL;
  return {ATKINDS.nkind,    &E.NLCODE(1),          &E.LCODE(1, 1),      &E.NEXPL(0, 1),
          E.nexpmx,         E.ncls,                bw_real(E.isigaal),  bw_int(E.iexpaa2),
          ATEICTL.nprimk,   ATEICTL.npairk};
}

// Handles one list from grouping to the last flush. Groups are laid one after another in the
// trunk, with fill as the next free word, and the batches use the space after them. t and ltot are
// overwritten with the values of the last group, so callers must pass copies if they need them
// again.
void PROCBCN(const I4& lb, const I4& lc, I4& t, const I4& ncon, const I4* klist, const I4& nent,
             const I4* kmark, I4& ltot, const double* apcut, double* trunk, const void* fok) {
  PipectlBlock& P = PIPECTL;
  size_ket_stores();
  const double K = 2.0 * std::sqrt(2.0) * DFCONST.ovlfac;
  I4 ngrp = 0;
  SORTBC(lb, lc, nent, klist, g_bc.SUBKET, g_bc.NSUBK, ngrp, g_bc.KGTYPE, &AAPRTAB.ISPFLG(1, 1));
  P.ngrpk = ngrp;
  if (ngrp == 0) return;

  // Group extents and the batch sizes.
  I4 maxsub = 0, mxcart = 0, mxh = 0, tk = 0;
  // tk is the largest type code, and its LTOTPR is used as the top ket level, so a higher code
  // must not have a lower level.
  for (I4 g = 0; g < ngrp; ++g) {
    const I4 tg = g_bc.KGTYPE[g];
    maxsub = std::max(maxsub, g_bc.NSUBK[g]);
    mxcart = std::max(mxcart, NCARTPR(tg));
    mxh = std::max(mxh, NHBLK(tg, 2));
    tk = std::max(tk, tg);
  }
  const I4 maxblk = mxcart * mxh;
  P.lmaxk = LTOTPR[tk] + LTOTPR[AAPRTAB.mxtypa];
  P.nhupk = kern::loffset(P.lmaxk + 1) - 1;
  static std::vector<I4> bsz;
  bsz.resize(static_cast<std::size_t>(ncon) + 1);
  const I4 cap = JOBOPTS.iopt(345) != 0 ? JOBOPTS.iopt(345) : kLd;
  for (I4 nf = 0; nf <= ncon; ++nf) {
    const I4 per = 8 * ncon + 6 + nf * (kern::loffset(P.lmaxk + 1) + P.lmaxk);
    // An item with ncon = 3 and nf = 0 takes 30 words, so a trunk of 9000 words gives 3000 / 30 =
    // 100 items. The result is held between 1 and the smaller of kLd and option 345.
    bsz[nf] = std::max(1, std::min({kLd, cap, (ATEICTL.ntrunk / 3) / per}));
    g_bc.NBAT[nf] = bsz[nf];
  }

  // Per entry: the significant primitive pairs' centres, prefactors and extents.
  const double tcut = TCUT(std::min(P.lmaxk, kMaxBoysOrder));
  KetprimBlock& Q = KETPRIM;
  for (I4 i = 0; i < nent; ++i) {
    const I4 b = klist[i], c = klist[i + kLd], ish = klist[i + 2 * kLd], jsh = klist[i + 3 * kLd];
    const double r2 = ATPRMAT.rdistsq(b, c);
    const double kbc = AABCFLG.isymsk > 0 ? K * ATPRSYM.iatprfac(b, c) : K;
    const I4 n = for_significant_pairs(b, c, ish, jsh, apcut, [&](I4 j, I4 ip, I4 kp) {
      // j counts from 0 here. Pairs beyond ncon are counted but not stored, so the check below can
      // report them without a write outside the list's columns.
      if (j >= ncon) return;
      const double al = BASPRIM.exprm(ip, b), be = BASPRIM.exprm(kp, c), s = 0.5 / (al + be);
      const idx e = i + static_cast<idx>(kLd) * j;
      Q.QEXT[e] = 4.0 * s * tcut;
      Q.PKX[e] = (al * ATOMS.coord(b, 1) + be * ATOMS.coord(c, 1)) * 2.0 * s;
      Q.PKY[e] = (al * ATOMS.coord(b, 2) + be * ATOMS.coord(c, 2)) * 2.0 * s;
      Q.PKZ[e] = (al * ATOMS.coord(b, 3) + be * ATOMS.coord(c, 3)) * 2.0 * s;
      Q.SKET[e] = s;
      Q.AKET[e] = al;
      Q.BKET[e] = be;
      // Contraction coefficients are not part of this prefactor, unlike EKET in PROCBC.
      Q.EKET[e] = kbc * std::exp(-2.0 * al * be * s * r2);
    });
    if (n != ncon) {
      GIVEUP();
      I4 want = ncon, got = n;
      recio::write_list(IOUNIT.iout, "procbc: contraction degree mismatch.", got, want);
      SPLAT();
    }
  }

  // Per group: pair densities, scaled ket vectors and coefficients.
  P.mxntk = 0;
  P.mxtrip = 0;
  // The first maxblk * (maxsub + 1) + 2 words of the trunk are kept clear of group data.
  I4 fill = maxblk * maxsub + maxblk + 3;
  const double* dist = bw_real(ATEICTL.idist);
  const double* den = bw_real(ATEICTL.iden);
  for (I4 g = 0; g < ngrp; ++g) {
    t = g_bc.KGTYPE[g];
    ltot = LTOTPR[t];
    const I4 nsub = g_bc.NSUBK[g], nhb = NHBLK(t, 2), nterm = NTERM(t, 2);
    const I4* subket = g_bc.SUBKET + static_cast<idx>(kLd) * 5 * g;
    P.mxntk = std::max(P.mxntk, nterm);
    // Collects the distinct atom pairs, as several entries can share one. The second column sits
    // at kLd until npairs is known. Closing it up in ascending order loses nothing, since npairs
    // cannot exceed kLd.
    I4 pairs[2 * kLd];
    I4 npairs = 0;
    for (I4 s = 0; s < nsub; ++s) {
      bool seen = false;
      for (I4 q = 0; q < npairs && !seen; ++q) seen = pairs[q] == subket[s] && pairs[q + kLd] == subket[s + kLd];
      if (!seen) {
        pairs[npairs] = subket[s];
        pairs[npairs + kLd] = subket[s + kLd];
        ++npairs;
      }
    }
    // MKGAMBC reads the pairs as (npairs, 2).
    for (I4 q = 0; q < npairs; ++q) pairs[npairs + q] = pairs[kLd + q];
    const I4 s = nsub * ncon;
    // This covers the densities, scaled vectors, coefficients and scratch of the group, and is
    // tested before the first of them is written.
    const I4 top = fill + nsub * nhb + (nhb + nterm + 13) * s;
    if (top > ATEICTL.ntrunk) trunk_overflow(top);
    g_bc.IRHOG[g] = fill;
    I4 istart = 0;
    // The densities start at fill. istart enters as 0 and must come back as the first word for the
    // arrays that GETUPOINT places next.
    MKGAMBC(maxblk, fill, istart, nsub, subket, t, npairs, pairs, dist, den, trunk);
    I4 iq1, iq2, iq3, iuc, iuq, lenuq, ial, ibe, next;
    GETUPOINT(istart, nhb, nterm, nsub, ncon, iq1, iq2, iq3, iuc, iuq, lenuq, ial, ibe, next);
    g_bc.IUQ1G[g] = iuq;
    g_bc.IUQ2G[g] = iuc;
    GETALPBET(nsub, ncon, subket, trunk + (ial - 1), trunk + (ibe - 1), apcut);
    const I4* terms = &TERMQ(1, IFTERM(t, 2));
    I4 mx[3] = {MXTERM(1, t, 2), MXTERM(2, t, 2), MXTERM(3, t, 2)};
    I4 shifted[4 * kMaxTerms];
    if (ATEICTL.igradp != 0) {
      // One power of (alpha+beta) more for the derivative integrals.
      const I4 mxin[3] = {mx[0], mx[1], mx[2]}, off[3] = {0, 0, 1};
      SETPNB(shifted, terms, nterm, mx, mxin, off);
      terms = shifted;
    }
    USCALE(nhb, nsub, ncon, terms, nterm, mx, trunk + (ial - 1), trunk + (ibe - 1),
           trunk + (g_bc.IRHOG[g] - 1), trunk + (iuq - 1), trunk + (iq1 - 1), trunk + (iq2 - 1),
           trunk + (iq3 - 1), trunk + (iuc - 1));
    QVECMAX(P.mxtrip, nterm, terms);
    fill = next;
  }
  // This comes after the last group, because its arrays start at the final fill mark and move it
  // further. The flushes below must get the new mark.
  if (ATEICTL.igradp != 0) fill = derivative_coefficients(ngrp, ncon, fill, apcut, trunk);

  // Per bra kind and atom: the combinations each entry needs, by far count and category.
  const I4 levj = RUNCTL.levj, levk = RUNCTL.levk;
  for (I4 k = 1; k <= ATKINDS.nkind; ++k) {
    for (I4 c = 1; c <= 5; ++c)
      for (I4 nf = 0; nf <= g_npcn; ++nf) nbat_at(nf, c) = 0;
    I4 mxfar = 0;
    for (I4 q = ATKINDS.kofs(k); q < ATKINDS.kofs(k) + ATKINDS.nkat(k); ++q) {
      const I4 a = ATKINDS.katlst(q);
      const double ax = ATOMS.coord(a, 1), ay = ATOMS.coord(a, 2), az = ATOMS.coord(a, 3);
      for (I4 i = 0; i < nent; ++i) {
        const I4 b = klist[i], c = klist[i + kLd];
        I4 icatk = levj > 3 ? 2 * kmark[i] : 0;
        if (levk > 1 && (a == b || a == c)) icatk += PAIRMARK(b, c);
        if (icatk == 0) continue;
        I4 ncfar = 0;
        double dmin = 1.0e30;
        // Option 450 skips the distance test, so the far count is 0 and the items share the
        // all-near bins.
        if (JOBOPTS.iopt(450) != 450)
          for (I4 j = 0; j < ncon; ++j) {
            const idx e = i + static_cast<idx>(kLd) * j;
            const double dx = Q.PKX[e] - ax, dy = Q.PKY[e] - ay, dz = Q.PKZ[e] - az;
            const double d2 = dx * dx + dy * dy + dz * dz;
            if (d2 > Q.QEXT[e]) {
              ++ncfar;
              dmin = std::min(dmin, d2);
            }
          }
        mxfar = std::max(mxfar, ncfar);
        I4& nb = nbat_at(ncfar, icatk);
        const idx at = list_at(ncfar, icatk) + nb;
        g_bc.BITEM[at] = i + 1;
        g_bc.BATOM[at] = a;
        g_bc.BDMIN[at] = dmin;
        ++nb;
        // flush sets the bin's count back to 0 through the same NBAT word that nb refers to.
        if (nb >= bsz[ncfar]) flush(ncfar, icatk, k, ncon, tk, nent, fill, apcut, trunk, fok);
      }
    }
    for (I4 c = 1; c <= 5; ++c)
      for (I4 nf = 0; nf <= mxfar; ++nf) flush(nf, c, k, ncon, tk, nent, fill, apcut, trunk, fok);
  }
}

void AABCN(AabcnSink fok, const double* apcut) {
  const void* fk = reinterpret_cast<const void*>(fok);
  AabcflgBlock& F = AABCFLG;
  F.isymsk = 0;
  if (JOBOPTS.iopt(60) == 0 && SYMFLAGS.nfoldop >= 2) F.isymsk = 1;
  AABCNPOS = {&AAPRTAB.IPAIR1(1, 1), &AAPRTAB.IPAIR2(1, 1)};
  const I4 mark = ATEICTL.itrmark;
  ZTRNSFMAA(bw_real(ATEICTL.idena));
  double* trunk = bw_real(ATEICTL.itrunk);
  const I4 natom = MOLDIMS.natom, lo = STRIPPOS.iatlo, hi = STRIPPOS.iathi;
  const double cut21 = CUTOFFS.cut(21), cut24 = CUTOFFS.cut(24);
  size_ket_stores();
  KetWaitLists& W = g_wait;
  for (I4 pass = 1; pass <= 2; ++pass)
    for (I4 lb = 1; lb <= 5; ++lb)
      for (I4 lc = 1; lc <= (pass == 2 && lb == 1 ? 2 : lb); ++lc) {
        // (1, 1) gives 0, (2, 1) gives 1 and (3, 2) gives 4. The extra class (1, 2) of the second
        // pass shares type 1 with (2, 1).
        I4 t = lb == 1 && lc == 2 ? 1 : lb * (lb - 1) / 2 + lc - 1;
        I4 ltot = LTOTPR[t];
        std::fill(W.NKETW.begin(), W.NKETW.end(), 0);
        std::fill(W.KETWT.begin(), W.KETWT.end(), 0);
        RPOINTN(bw_real(ATEICTL.iaapr(2)), ATKINDS.nkind, &AAPRTAB.npraa(1), &AAPRTAB.NPPR(1, 1),
                ATEICTL.nprimk, ATEICTL.npairk);
        RPOINTNEW(expaal_tables());
        if (recio::inquire(87).opened) recio::rewind(87);
        I4 nmax = 0;
        // PROCBCN changes its type and level arguments, so each run gets fresh copies.
        auto run = [&](I4 n, I4 count) {
          I4 tt = t, lt = ltot;
          PROCBCN(lb, lc, tt, n, W.list(n), count, W.marks(n), lt, apcut, trunk, fk);
        };
        for (I4 b = 1; b <= natom; ++b) {
          RDSUDO(b);
          const I4 kb = ATKINDS.kindat(b);
          for (I4 ish = 1; ish <= ATSHELLS.nshat(b); ++ish) {
            const I4 f1 = AAPRTAB.ISPFLG(kb, ish);
            if (ATSHELLS.lshat(b, ish) != lb || f1 < 0 || (pass == 1 && f1 != 0)) continue;
            I4 ob = 0;
            OLDBL(b, ish, ob);
            // The first pass holds unflagged shells, where equal types would list a pair in both
            // orders, so c stops at b. The second pass lets c run to hi.
            const I4 chi = pass == 1 && lc == lb ? std::min(b, hi) : hi;
            for (I4 c = lo; c <= chi; ++c) {
              if (c == b) continue;
              if (F.isymsk == 1 && ATPRSYM.iatpr(std::max(b, c), std::min(b, c)) <= 0) continue;
              const I4 kc = ATKINDS.kindat(c);
              for (I4 jsh = 1; jsh <= ATSHELLS.nshat(c); ++jsh) {
                const I4 f2 = AAPRTAB.ISPFLG(kc, jsh);
                if (ATSHELLS.lshat(c, jsh) != lc || f2 < 0 || (pass == 1 && f2 != 0)) continue;
                // The second pass needs at least one flagged shell. For (1, 2) the shell on b must
                // be flagged itself: f1 = 0 with f2 = 1 is rejected there.
                if (pass == 2 && !((f1 != 0 || f2 != 0) && (lc <= lb || f1 != 0))) continue;
                I4 oc = 0;
                OLDBL(c, jsh, oc);
                const double v = SUDOTAB.t(ob, oc, c);
                if (!(RUNCTL.levj == 2 || PAIRMARK(b, c) == 1 || v >= cut21)) continue;
                const I4 n = for_significant_pairs(b, c, ish, jsh, apcut, [](I4, I4, I4) {});
                if (n > g_npcn) {
                  GIVEUP();
                  I4 lim = g_npcn, got = n;
                  recio::write_list(IOUNIT.iout, "Hey !  Ncon > npcn!", got, lim);
                  SPLAT();
                }
                if (n == 0) continue;
                nmax = std::max(nmax, n);
                // The weight is 1 with no flag set, 2 with one and 4 with both. As it is at least
                // 1, a list whose weight stays below kLd also has a free row for the next entry.
                const I4 wt = 1 + (f1 != 0) + (f2 != 0) + (f1 != 0 && f2 != 0);
                I4& nw = W.NKETW[n - 1];
                I4& kw = W.KETWT[n - 1];
                I4* lst = W.list(n);
                I4* mk = W.marks(n);
                const I4 e = nw++;
                lst[e] = b, lst[e + kLd] = c, lst[e + 2 * kLd] = ish, lst[e + 3 * kLd] = jsh;
                mk[e] = v >= cut24 ? 2 : v >= cut21 ? 1 : 0;
                kw += wt;
                if (kw < kLd) continue;
                // An exact fit sends the whole list. Otherwise the newest entry would exceed the
                // limit, so the others go first and it becomes row 0 of the new list. With kLd =
                // 128, weight 126 plus 4 gives 130: nw - 1 entries run and the list restarts with
                // weight 4.
                if (kw == kLd) {
                  run(n, nw);
                  nw = 0;
                  kw = 0;
                } else {
                  run(n, nw - 1);
                  for (I4 w = 0; w < 4; ++w) lst[w * kLd] = lst[e + w * kLd];
                  mk[0] = mk[e];
                  nw = 1;
                  kw = wt;
                }
              }
            }
          }
        }
        for (I4 n = 1; n <= nmax; ++n)
          if (W.NKETW[n - 1] > 0) run(n, W.NKETW[n - 1]);
      }
  F.isymsk = 0;
  // iuaap is given back here, so it cannot be used after this routine returns.
  FFREE(AAPRTAB.iuaap);
  ATEICTL.itrmark = mark;
}

}  // namespace tarvex
