/*
 * Splits a list of ket shell pairs into groups of one angular type and gathers, for each pairing
 * of a ket sub-item with a bra atom, coefficients, exponents and product-centre vectors into
 * packed column-major arrays. The subket table from SORTBC drives GETALPBET and LOADIPART;
 * LOADIPART records its selections in isel, which GENDATN or GENCLDATN expands into one row per
 * combination. Atoms, shell items, ket entries and selections are numbered from 1 inside the
 * tables while the loops count from 0. Basis, atom and run-control data come from global state,
 * and failed count checks end in SPLAT.
 */
#include "integrals/multicentre/aabcn_prep.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "frame/fatal.h"
#include "integrals/driver/tables.h"
#include "integrals/kernels/hermite_r.h"
#include "integrals/multicentre/ket_scale.h"
#include "integrals/multicentre/pipectl.h"
#include "recio/recio.h"
#include "state/atei.h"
#include "state/blocks.h"

namespace tarvex {

// Indexed by the t that SORTBC forms, with angular codes one above the angular momentum. Codes (3,
// 2) give t = 3 + 2 - 1 = 4, whose entry 3 is 2 + 1.
const std::int32_t LTOTPR[15] = {0, 1, 2, 2, 3, 4, 3, 4, 5, 6, 4, 5, 6, 7, 8};
const std::int32_t MODETAB[6] = {-1, 1, 2, 3, 2, 3};

namespace {

using idx = std::ptrdiff_t;
using I4 = std::int32_t;

constexpr I4 kLd = 128;

// A term is a record of four integers with its level first, hence the stride of 4. An empty list
// gives 0.
I4 max_level(I4 n, const I4* terms) {
  I4 l = 0;
  for (I4 r = 0; r < n; ++r) l = std::max(l, terms[4 * r]);
  return l;
}

}  // namespace

// Each entry yields its own pair plus those made by moving from an s item to the p item stored
// right after it. Pairs are kept only with the higher code on b; when both codes are equal, only
// those with c <= b are kept, so the two orientations of an atom pair are not both listed.
void SORTBC(const I4& lb, const I4& lc, const I4& nent, const I4* klist, I4* subket, I4* nsubk,
            I4& ngrp, I4* kgtype, const I4* isplit) {
  ngrp = 0;
  I4 total = 0;
  auto emit = [&](I4 l1, I4 l2, I4 b, I4 c, I4 ib, I4 ic, I4 entry) {
    // The count runs over all groups together, so no single group can outgrow its 128 rows either.
    if (++total > kLd) {
      recio::write_list(RUNCTL.ilog, "Nbcf too large");
      SPLAT();
    }
    // Needs l1 >= l2 to be unique: (2, 1) gives 1, and so would (1, 2).
    const I4 t = l1 * (l1 - 1) / 2 + l2 - 1;
    I4 g = 0;
    while (g < ngrp && kgtype[g] != t) ++g;
    // Groups are numbered by first appearance, not by t, and nsubk is cleared only when its group
    // opens.
    if (g == ngrp) {
      kgtype[ngrp++] = t;
      nsubk[g] = 0;
    }
    const I4 s = nsubk[g]++;
    I4* col = subket + static_cast<idx>(kLd) * 5 * g;
    const I4 v[5] = {b, c, ib, ic, entry};
    for (int w = 0; w < 5; ++w) col[s + kLd * w] = v[w];
  };
  for (I4 i = 0; i < nent; ++i) {
    const I4 b = klist[i], c = klist[i + kLd], ish = klist[i + 2 * kLd], jsh = klist[i + 3 * kLd];
    const I4 f1 = isplit[(ATKINDS.kindat(b) - 1) + 8 * (ish - 1)];
    const I4 f2 = isplit[(ATKINDS.kindat(c) - 1) + 8 * (jsh - 1)];
    const I4 e = i + 1;
    if (lb >= lc && (c <= b || lb != lc)) emit(lb, lc, b, c, ish, jsh, e);
    if (f1 == 1 && f2 == 0 && lb + 1 >= lc) {
      if (c <= b || lb + 1 != lc) emit(lb + 1, lc, b, c, ish + 1, jsh, e);
    } else if (f2 == 1 && f1 == 0 && lb >= lc + 1) {
      if (c <= b || lc + 1 != lb) emit(lb, lc + 1, b, c, ish, jsh + 1, e);
    } else if (f1 == 1 && f2 == 1) {
      // With lb = lc = 1 and both shells sp, b = 5, c = 3 yields types 0, 1 and 2 from one entry,
      // while b = 3, c = 5 yields only type 1, the mixed pair, which has unequal codes.
      if (c <= b || lb + 1 != lc) emit(lb + 1, lc, b, c, ish + 1, jsh, e);
      if (c <= b || lc + 1 != lb + 1) emit(lb + 1, lc + 1, b, c, ish + 1, jsh + 1, e);
    }
  }
}

// With start = 1, nblk = 4, nterm = 10, nsub = 2 and ncon = 3, s is 6: iuq = 1, iuc = 25, iq1 =
// 85, iq2 = 103, iq3 = 121, ial = 151, ibe = 157. Since next is 85, storage taken from there
// overlays the power tables, alpha and beta, which must be finished with by then; UQ and UC
// survive.
void GETUPOINT(const I4& start, const I4& nblk, const I4& nterm, const I4& nsub, const I4& ncon,
               I4& iq1, I4& iq2, I4& iq3, I4& iuc, I4& iuq, I4& lenuq, I4& ial, I4& ibe,
               I4& next) {
  const I4 s = nsub * ncon;
  iuq = start;
  lenuq = nblk * s;
  iuc = iuq + lenuq;
  iq1 = iuc + nterm * s;
  iq2 = iq1 + 3 * s;
  iq3 = iq2 + 3 * s;
  ial = iq3 + 5 * s;
  ibe = ial + s;
  next = iq1;
}

// The area spans (nterm + 13) * s words from start; its end, ibe + s, is not returned.
void GETUPOINTD(const I4& start, const I4& nsub, const I4& ncon, const I4& nterm, I4& iq1,
                I4& iq2, I4& iq3, I4& iuc, I4& ial, I4& ibe) {
  const I4 s = nsub * ncon;
  iuc = start;
  iq1 = start + nterm * s;
  iq2 = iq1 + 3 * s;
  iq3 = iq2 + 3 * s;
  ial = iq3 + 5 * s;
  ibe = ial + s;
}

void GETALPBET(const I4& nsub, const I4& ncon, const I4* subket, double* alpha, double* beta,
               const double* apcut) {
  for (I4 s = 0; s < nsub; ++s) {
    const I4 b = subket[s], c = subket[s + kLd];
    for_significant_pairs(b, c, subket[s + 2 * kLd], subket[s + 3 * kLd], apcut, [&](I4 j, I4 ip, I4 kp) {
      // A pair beyond ncon would land outside the nsub by ncon array. The count itself is not
      // reported here; LOADIPART does that.
      if (j >= ncon) return;
      alpha[s + static_cast<idx>(nsub) * j] = BASPRIM.exprm(ip, b);
      beta[s + static_cast<idx>(nsub) * j] = BASPRIM.exprm(kp, c);
    });
  }
}

// mx is read as well as written, so the caller sets it first and can accumulate over several term
// lists.
void QVECMAX(I4& mx, const I4& nterm, const I4* terms) {
  for (I4 r = 0; r < nterm; ++r) {
    const I4 t = terms[4 * r];
    mx = std::max(mx, ktrip(t) + ncart(t));
  }
}

void LMXFIND(I4& lmx, const I4& nta, const I4* termsa, const I4& ntb, const I4* termsb) {
  lmx = max_level(nta, termsa) + max_level(ntb, termsb);
}

void PMLOGZER(const I4& n, I4* flags) { std::fill(flags, flags + std::max(n, 0), 0); }

// Value 1 is sticky, while any other value is replaced by the latest flag. Marking a level with 2,
// then 1, then 2 leaves 1. The array is indexed by the level itself, from 0, and must hold defined
// values beforehand.
void CLASSP(const I4& flag, I4* iclsl, const I4& nterm, const I4* terms) {
  for (I4 r = 0; r < nterm; ++r) {
    I4& w = iclsl[terms[4 * r]];
    if (w != 1) w = flag;
  }
}

void GETRT(const I4& nent, const I4& ncon, const I4* bitem, const I4* batom, double* rt,
           const KetPrimArrays& ket) {
  const idx ne = nent, nc = ncon;
  const double* p[3] = {ket.pkx, ket.pky, ket.pkz};
  for (I4 d = 0; d < 3; ++d)
    for (I4 j = 0; j < ncon; ++j)
      for (I4 e = 0; e < nent; ++e)
        rt[e + ne * (j + nc * d)] =
            p[d][(bitem[e] - 1) + static_cast<idx>(kKetLd) * j] - ATOMS.coord(batom[e], d + 1);
}

// Needs ncl + nq = ncon; each direction is copied separately because the near columns follow the
// far ones within a direction.
void ADDRT(const I4& ndo, const I4& ncon, const I4& ncl, const I4& nq, const double* pqcl,
           const double* pqq, double* rt) {
  const idx nd = ndo;
  for (I4 d = 0; d < 3; ++d) {
    double* out = rt + nd * ncon * d;
    std::copy(pqcl + nd * ncl * d, pqcl + nd * ncl * (d + 1), out);
    std::copy(pqq + nd * nq * d, pqq + nd * nq * (d + 1), out + nd * ncl);
  }
}

void UAADUMP(const I4& ndo, const I4& p, const I4& nhb1, const I4* kiat, const double* ninn,
             double* dbra, const I4* innoff) {
  const idx nd = ndo;
  for (I4 c = 0; c < nhb1; ++c)
    for (I4 d = 0; d < ndo; ++d)
      dbra[d + nd * c] = ninn[innoff[(p - 1) + 666 * static_cast<idx>(kiat[d] - 1)] + c - 1];
}

void DECISOR(const I4& ncon, const I4& ncl, const I4& nq, const I4& npp, const I4& /*jb*/,
             const I4& nrest, const I4& nhl, const I4& lab, const I4& nhb1, const I4& nhb2,
             const I4& ntb, const I4& ntk, const I4& nbt, I4& istrat) {
  // Counts in 64 bits: a count beyond the 32-bit range is never the cheapest.
  using I8 = std::int64_t;
  // A weighs near pairs by npp and far pairs by nrest: npp = 2, nq = 3, nrest = 1, ncl = 2, nb =
  // 10 give (6 + 2) * 10 = 80. H is at least 1 so that its products do not vanish.
  const I8 nb = nbt, A = (I8{npp} * nq + I8{nrest} * ncl) * nb, H = std::max(nhl, 1), L1 = lab + 1;
  const I8 Tb = ntb, Tk = ntk, Bb = nhb1, Bk = nhb2;
  I8 cost[4];
  cost[0] = PIPECTL.istr0ok != 0 ? L1 * nb * ncon * Bb + Tb * A * L1 : 100000;
  cost[1] = Tb * H * A + L1 * H * A + nb * ncon * H * Tb * Tk + Bk * nb * Bb;
  // 1000000 equals the starting best, and the comparison is strict, so a non-zero igradp rules
  // this strategy out.
  cost[2] = ATEICTL.igradp != 0 ? 1000000 : Tk * npp * nb * H * Tb + Tk * H * A + L1 * H * A + Bk * Bb * nb;
  cost[3] = A * L1 * Tb + ncon * L1 * H * Tb * nb + nb * ncon * H * Tb * Tk;
  I8 best = 1000000;
  for (I4 s = 0; s < 4; ++s)
    if (cost[s] < best) {
      // On equal costs the lower strategy number stays.
      best = cost[s];
      istrat = s;
    }
}

namespace {

// Fills the combination rows; with far non-zero the far pairs of each combination go first and
// their count must be ncl.
void combination_rows(I4 ndo, I4 ncon, I4 ncl, const I4* isel, const I4* ord,
                      const KetPrimArrays& ket, const GroupData& grp, const CombData& out,
                      bool far) {
  const idx nd = ndo, nc = ncon, ns = grp.nsub, na = MOLDIMS.natom;
  for (I4 d = 0; d < ndo; ++d) {
    const I4 sel = ord[d] - 1;
    const I4 s = isel[sel] - 1, a = isel[sel + kLd], entry = isel[sel + 2 * kLd];
    const I4 b = grp.subket[s], c = grp.subket[s + kLd];
    out.kiat[d] = a;
    out.kids[d] = s + 1;
    out.kbf[d] = shell_base(b, grp.subket[s + 2 * kLd]) + 1;
    out.kbf[d + nd] = shell_base(c, grp.subket[s + 3 * kLd]) + 1;
    for (I4 x = 0; x < 3; ++x) out.gpair[d + nd * x] = grp.dist[(b - 1) + na * ((c - 1) + na * x)];
    for (I4 h = 0; h < grp.H2; ++h) out.rhod[d + nd * h] = grp.rho[s + ns * h];
    // Far pairs fill columns from 0 and near pairs from ncl, each keeping its order. With ncon =
    // 4, ncl = 2 and pairs 1 and 3 far, pairs 0, 1, 2, 3 go to columns 2, 0, 3, 1. Every per-pair
    // output uses this column, while the sources are read at j.
    I4 kf = 0, kn = far ? ncl : 0;
    for (I4 j = 0; j < ncon; ++j) {
      const idx e = (entry - 1) + static_cast<idx>(kKetLd) * j;
      const double px = ket.pkx[e] - ATOMS.coord(a, 1), py = ket.pky[e] - ATOMS.coord(a, 2),
                   pz = ket.pkz[e] - ATOMS.coord(a, 3);
      const double r2 = px * px + py * py + pz * pz;
      const bool isfar = far && r2 > ket.qext[e];
      const I4 col = isfar ? kf++ : kn++;
      // The counters have already advanced, so a wrong split writes nothing out of range yet still
      // shows up in kf.
      if (isfar ? col >= ncl : col >= ncon) continue;  // miscounted: reported below
      const idx o = d + nd * col;
      double* v = isfar ? out.pqcl + d + nd * col : out.pqq + d + nd * (col - (far ? ncl : 0));
      const idx stride = nd * (isfar ? ncl : ncon - (far ? ncl : 0));
      v[0] = px, v[stride] = py, v[2 * stride] = pz;
      out.r2pq[o] = r2;
      // ubc has a row per selection, whereas uq and uc below have a row per sub-item.
      out.ubcd[o] = grp.ubc[sel + static_cast<idx>(kLd) * j];
      out.skd[o] = ket.sket[e];
      out.abd[o] = ket.aket ? ket.aket[e] : 0.0;
      out.abd[o + nd * nc] = ket.bket ? ket.bket[e] : 0.0;
      for (I4 h = 0; h < grp.H2; ++h)
        out.uqd[o + nd * nc * h] = grp.uq[s + ns * (j + nc * h)];
      for (I4 r = 0; r < grp.T; ++r)
        out.ucd[o + nd * nc * r] = grp.uc[s + ns * (j + nc * r)];
    }
    if (far && kf != ncl) {
      GIVEUP();
      I4 want = ncl;
      recio::write_list(IOUNIT.iout, "BUG! Scuse me but ikcl should always be");
      recio::write_list(IOUNIT.iout, " kcl here:", kf, want);
      SPLAT();
    }
  }
}

}  // namespace

// Without the split ncl has no effect: pairs keep their order and pqq receives all ncon columns.
void GENDATN(const I4& ndo, const I4& ncon, const I4& ncl, const I4* isel, const I4* ord,
             const KetPrimArrays& ket, const GroupData& grp, const CombData& out) {
  combination_rows(ndo, ncon, ncl, isel, ord, ket, grp, out, false);
}

void GENCLDATN(const I4& ndo, const I4& ncon, const I4& ncl, const I4* isel, const I4* ord,
               const KetPrimArrays& ket, const GroupData& grp, const CombData& out,
               const I4& nbat, const I4& L, const I4* izrow, const double* zmcl, double* zcl,
               const I4& calcr, double* rclx) {
  if (static_cast<idx>(ncl) * ndo > far_product_limit()) {
    GIVEUP();
    recio::write_list(IOUNIT.iout, "gencldat: Ugh.  kcl*nb > nbcfmxx*npcn. Bad.");
    SPLAT();
  }
  // Must precede the loop below, which reads ubcd. The far pairs now occupy columns 0 to ncl - 1,
  // so column kc of zmcl has to follow the same far order.
  combination_rows(ndo, ncon, ncl, isel, ord, ket, grp, out, true);
  const idx nd = ndo;
  for (I4 d = 0; d < ndo; ++d) {
    const I4 row = izrow[isel[(ord[d] - 1) + 3 * kLd] - 1];
    for (I4 m = 0; m <= L; ++m)
      for (I4 kc = 0; kc < ncl; ++kc)
        zcl[d + nd * (kc + static_cast<idx>(ncl) * m)] =
            zmcl[(row - 1) + static_cast<idx>(nbat) * (kc + static_cast<idx>(ncl) * m)] * out.ubcd[d + nd * kc];
  }
  if (calcr == 0 || L == 0) return;
  // Every far pair of every combination counts as one point, so pqcl is passed as a flat (ndo*ncl,
  // 3) array.
  const I4 nf = ncl * ndo;
  CALCR(nf, L, rclx, out.pqcl, zcl);
}

void LOADIPART(const I4& ncon, const I4& nbmax, const I4& nbat, I4& ndo, const I4* bitem,
               const I4* batom, const I4& nsub, const I4* subket, I4* isel, const double& h,
               const double* bdmin, double* dsel, double* ubc, const double* eket,
               const double* sket, const double* apcut) {
  ndo = 0;
  for (I4 s = 0; s < nsub; ++s)
    for (I4 e = 0; e < nbat; ++e) {
      // Matching on the ket entry orders the selections by sub-item, then by batch position.
      if (bitem[e] != subket[s + 4 * kLd]) continue;
      // Checked before the row is stored; isel and ubc have 128 rows, so nbmax must not exceed
      // that.
      if (++ndo > nbmax) {
        I4 lim = nbmax, cnt = ndo;
        recio::write_list(RUNCTL.ilog, "ndo too large", cnt, lim);
        SPLAT();
      }
      const I4 d = ndo - 1;
      isel[d] = s + 1, isel[d + kLd] = batom[e], isel[d + 2 * kLd] = bitem[e], isel[d + 3 * kLd] = e + 1;
      dsel[d] = bdmin[e];
    }
  for (I4 d = 0; d < ndo; ++d) {
    const I4 s = isel[d] - 1, entry = isel[d + 2 * kLd];
    const I4 b = subket[s], c = subket[s + kLd];
    const I4 j = for_significant_pairs(b, c, subket[s + 2 * kLd], subket[s + 3 * kLd], apcut,
                                   [&](I4 jj, I4 ip, I4 kp) {
      if (jj >= ncon) return;
      const idx e = (entry - 1) + static_cast<idx>(kKetLd) * jj;
      // eket and sket belong to the ket entry and are shared by its sub-items; only the
      // contraction coefficients differ. The sub-item's pairs must therefore run in the same order
      // as the entry's.
      ubc[d + static_cast<idx>(kLd) * jj] =
          eket[e] * BASPRIM.cfprm(ip, b) * BASPRIM.cfprm(kp, c) * std::pow(sket[e], h);
    });
    if (j != ncon) {
      I4 want = ncon, bb = b, cc = c, jj = j;
      double rr = ATPRMAT.rdistsq(b, c);
      recio::write_list(RUNCTL.ilog, "Kket bad in loadi", jj, want);
      recio::write_list(RUNCTL.ilog, "ibat icat rbc", bb, cc, rr);
      SPLAT();
    }
  }
}

}  // namespace tarvex
