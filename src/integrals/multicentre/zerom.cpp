/*
 * Builds the auxiliary values of one batch in two regimes and copies them out for the integral
 * builders. The key tables have to be built first, since ZEROMDRIV finds out how far each bra
 * exponent pair reaches by merging the sorted keys with the batch's sorted far distances. When no
 * ket pair is far, it evaluates the whole box exactly in batch order. Otherwise it reorders rows
 * by distance and columns far-first, then ZEROMPRCL evaluates exactly just the parts where the
 * classical form does not apply. The ZEROMDUMP routines later pick rows, columns and exponent
 * pairs out of these blocks, so they must use the same row order and offsets. Batch geometry and
 * scratch live in the caller's trunk, while the blocks are in pool memory.
 */
#include "integrals/multicentre/zerom.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "frame/fatal.h"
#include "frame/memory.h"
#include "integrals/driver/calc0m.h"
#include "integrals/driver/onecentre_pairs.h"
#include "numlib/sorts.h"
#include "recio/recio.h"
#include "state/atei.h"
#include "state/blocks.h"

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("vect-cost-model=dynamic")
#endif

namespace tarvex {

std::int32_t ket_prim_limit() { return std::max(kMaxKetPrims, ATEICTL.nprimk); }

std::int64_t far_product_limit() { return std::int64_t{kKetLd} * ket_prim_limit(); }

// Reallocates and zeroes an array only when its length differs, so a repeated call with the same
// npcn keeps the stored contents.
void KetPrimStore::size_for(std::int32_t npcn) {
  const std::size_t n = static_cast<std::size_t>(kKetLd) * npcn;
  for (auto* v : {&QEXT, &PKX, &PKY, &PKZ, &EKET, &SKET, &AKET, &BKET})
    if (v->size() != n) v->assign(n, 0.0);
}

// Takes the largest sum of primitive pairs over the kinds as the new stride. A changed stride
// clears both key sets, so keys stored earlier must be built again; an unchanged one leaves them
// alone.
void ShpkeysBlock::size_for_job() {
  I4 most = kMaxKeys;
  for (I4 k = 1; k <= ATKINDS.nkind; ++k) {
    I4 n = 0;
    for (I4 p = 1; p <= AAPRTAB.npraa(k); ++p) n += AAPRTAB.NPPR(p, k);
    most = std::max(most, n);
  }
  if (most == ld) return;
  ld = most;
  const std::size_t n = static_cast<std::size_t>(ld) * 8;
  SHPKEY.assign(n, 0.0);
  SHPIDX.assign(2 * n, 0);
  SHPKEY2.assign(n, 0.0);
  SHPIDX2.assign(2 * n, 0);
}

// The four arrays are always sized together, so the length of NKETW stands for all of them. A new
// npcn drops any entries still waiting.
void KetWaitLists::size_for(std::int32_t npcn) {
  const std::size_t n = static_cast<std::size_t>(npcn);
  if (NKETW.size() == n) return;
  KETLST.assign(static_cast<std::size_t>(kKetLd) * 4 * n, 0);
  KETMRK.assign(static_cast<std::size_t>(kKetLd) * n, 0);
  NKETW.assign(n, 0);
  KETWT.assign(n, 0);
}


ShpkeysBlock SHPKEYS{};

namespace {

using idx = std::ptrdiff_t;
using I4 = std::int32_t;

// Matches the stride of 15 in the level table and bounds the per-entry work arrays of ZEROMDRIV.
constexpr I4 kMaxEntries = 15;

// Sorts the n keys of kind k ascending, with their index pairs.
void sort_keys(I4 n, const double* key, const I4* ix, double* skey, I4* six) {
  std::vector<I4> order(static_cast<std::size_t>(std::max(n, 1)));
  // INDEXX returns positions counted from 1, hence the shift below. Sorting an index rather than
  // the keys lets both halves of the index pair follow their key.
  INDEXX(n, key, order.data());
  for (I4 i = 0; i < n; ++i) {
    const I4 o = order[i] - 1;
    skey[i] = key[o];
    six[i] = ix[2 * o];
    // The second index sits one full stride ld further on, not n, so readers must also step by
    // SHPKEYS.ld.
    six[i + SHPKEYS.ld] = ix[2 * o + 1];
  }
}

// Reports the available stride and the count that was asked for before stopping.
void too_many_keys(I4 count) {
  GIVEUP();
  I4 lim = SHPKEYS.ld;
  recio::write_list(IOUNIT.iout, " nshp too small in rpoint: ", lim, count);
  SPLAT();
}

void trunk_check(I4 top, const char* what) {
  if (top <= ATEICTL.ntrunk) return;
  I4 nt = ATEICTL.ntrunk;
  recio::write_list(IOUNIT.iout, what, top, nt);
  SPLAT();
}

// [0]^(m) = sqrt(2/pi) W^(m+1/2) F_m(W R2 / 2), W = 1/(s + skb), over a box of rows, columns
// and exponent pairs, written as (rows, columns, exponent pairs, 0:lz) with leading rows ldo.
void exact_values(I4 nbat, I4 r0, I4 cnt, I4 c0, I4 ncol, I4 e0, I4 ne, I4 lz, const double* sig,
                  const double* r2b, const double* skb, double* t, double* w, double* g,
                  double* out) {
  // An empty box returns before CALC0MB is called, so callers may pass zero rows, columns or
  // exponent pairs.
  const idx nn = static_cast<idx>(cnt) * ncol * ne;
  if (nn <= 0) return;
  idx q = 0;
  for (I4 e = 0; e < ne; ++e) {
    // The offsets e0, c0 and r0 count from zero, so e0 = 2 starts at the third exponent pair.
    // Input is read with stride nbat, while q packs the box without gaps.
    const double s = sig[e0 + e];
    for (I4 c = 0; c < ncol; ++c) {
      const double* r2 = r2b + r0 + static_cast<idx>(nbat) * (c0 + c);
      const double* sk = skb + r0 + static_cast<idx>(nbat) * (c0 + c);
      for (I4 i = 0; i < cnt; ++i, ++q) {
        w[q] = 1.0 / (s + sk[i]);
        // This is the Boys argument W R2 / 2. With s + sk = 0.5 and R2 = 4, W is 2 and the
        // argument is 4.
        t[q] = w[q] * r2[i] * 0.5;
      }
    }
  }
  // The orders 0 to lz make lz + 1 values for each element, so out must hold nn * (lz + 1) words.
  const I4 n = static_cast<I4>(nn), m = lz + 1;
  CALC0MB(t, g, w, out, n, m);
}

// dst(i, dc0+c, jd, m) = src(rows(i), sc0+c, ep, m).
void gather(I4 nblk, const I4* rows, I4 nbat, I4 ncon, I4 nepk, I4 ep, I4 sc0, I4 ncol, I4 lz,
            const double* src, I4 dncol, I4 dnpp, I4 jd, I4 dc0, double* dst) {
  // Source rows, ep and jd count from 1, but the column offsets sc0 and dc0 count from 0. Source
  // and destination have their own strides in each dimension, which lets one routine serve both
  // compact and full-width dump areas.
  for (I4 m = 0; m <= lz; ++m)
    for (I4 c = 0; c < ncol; ++c) {
      const double* s = src + static_cast<idx>(nbat) * ((sc0 + c) + static_cast<idx>(ncon) * ((ep - 1) + static_cast<idx>(nepk) * m));
      double* d = dst + static_cast<idx>(nblk) * ((dc0 + c) + static_cast<idx>(dncol) * ((jd - 1) + static_cast<idx>(dnpp) * m));
      for (I4 i = 0; i < nblk; ++i) d[i] = s[rows[i] - 1];
    }
}

// Highest order needed by a list entry; its block therefore has one more layer than this. With
// lketmax = 2 and level 3 it is 5, or 6 with the gradient switch on.
I4 entry_lz(I4 lketmax, I4 level) { return lketmax + level + (ATEICTL.igradp != 0 ? 1 : 0); }

}  // namespace

namespace {

// Keys 120 h of one kind from fill(key, ix), sorted into the set (nkey, skey, six).
template <typename Fill>
void build_keys(I4 k, I4* nkey, double* skey, I4* six, Fill&& fill) {
  std::vector<double> key;
  std::vector<I4> ix;
  fill(key, ix);
  const I4 n = static_cast<I4>(key.size());
  // The count is tested before sorting because the output of one kind has just ld slots and a
  // longer list would run into the next kind.
  if (n > SHPKEYS.ld) too_many_keys(n);
  nkey[k - 1] = n;
  const idx ld = SHPKEYS.ld;
  sort_keys(n, key.data(), ix.data(), skey + ld * (k - 1), six + 2 * ld * (k - 1));
}

}  // namespace

void RPOINTN(const double* h, const I4& nkind, const I4* naapr, const I4* nprpr, const I4& nprimk,
             const I4& npairk) {
  SHPKEYS.size_for_job();
  for (I4 k = 1; k <= nkind; ++k)
    build_keys(k, SHPKEYS.NKEY, SHPKEYS.SHPKEY.data(), SHPKEYS.SHPIDX.data(), [&](auto& key, auto& ix) {
      for (I4 p = 1; p <= naapr[k - 1]; ++p)
        for (I4 j = 1; j <= nprpr[(p - 1) + 666 * (k - 1)]; ++j) {
          // The factor 120 turns the exponent quantity into a squared distance that can be
          // compared directly with squared far distances.
          key.push_back(h[(j - 1) + static_cast<idx>(nprimk) * ((p - 1) + static_cast<idx>(npairk) * (k - 1))] * 120.0);
          ix.push_back(p);
          // Stored from 0, unlike the pair number before it.
          ix.push_back(j - 1);
        }
    });
}

void RPOINTNEW(const ExpPairTables& tab) {
  SHPKEYS.size_for_job();
  for (I4 k = 1; k <= tab.nkind; ++k)
    build_keys(k, SHPKEYS.NKEY2, SHPKEYS.SHPKEY2.data(), SHPKEYS.SHPIDX2.data(), [&](auto& key, auto& ix) {
      for (I4 n = 1; n <= tab.entries(k); ++n)
        for (I4 j = 1; j <= tab.pairs(n, k); ++j) {
          key.push_back(tab.s(j, n, k) * 120.0);
          ix.push_back(n);
          // The exponent pair is stored as j - 1 because ZEROMDRIV uses it directly as the column
          // of its near counts, where column ep - 1 belongs to pair ep.
          ix.push_back(j - 1);
        }
    });
}

// Each order comes from the one before, so the loop over m must run upwards. For q = 1 and r2 = 4
// the values are 0.5, 0.125 and 0.09375. Every r2 must be positive because it is a divisor.
void CLC0MCL3(const I4& n, const double* q, const double* r2, double* out, const I4& lmax) {
  const idx nn = n;
  for (idx i = 0; i < nn; ++i) out[i] = q[i] / std::sqrt(r2[i]);
  for (I4 m = 1; m <= lmax; ++m) {
    const double f = 2.0 * m - 1.0;
    double* __restrict o = out + nn * m;
    const double* __restrict p = out + nn * (m - 1);
    for (idx i = 0; i < nn; ++i) o[i] = f * p[i] / r2[i];
  }
}

void CLC0MCL2(const I4& n, const double* r2, double* out, const I4& lmax) {
  // The stride between orders is fixed, so n may not exceed 225 without one order overwriting the
  // next.
  constexpr idx ld = 225;
  for (I4 i = 0; i < n; ++i) out[i] = 1.0 / std::sqrt(r2[i]);
  for (I4 m = 1; m <= lmax; ++m) {
    const double f = 2.0 * m - 1.0;
    for (I4 i = 0; i < n; ++i) out[i + ld * m] = f * out[i + ld * (m - 1)] / r2[i];
  }
}

// Column j stays ket primitive pair j and row e stays batch position e here; neither is permuted,
// in contrast to GENZDATCL.
void GENZDAT(const I4& /*nent*/, const I4& /*ncfar*/, const I4& /*nq*/, const I4& ncon,
             const I4* bitem, const I4* batom, const I4& nbat, double* r2b, double* ekb,
             double* skb, const KetPrimArrays& ket) {
  for (I4 j = 0; j < ncon; ++j)
    for (I4 e = 0; e < nbat; ++e) {
      const idx s = (bitem[e] - 1) + static_cast<idx>(kKetLd) * j, o = e + static_cast<idx>(nbat) * j;
      const I4 a = batom[e];
      const double dx = ket.pkx[s] - ATOMS.coord(a, 1), dy = ket.pky[s] - ATOMS.coord(a, 2),
                   dz = ket.pkz[s] - ATOMS.coord(a, 3);
      r2b[o] = dx * dx + dy * dy + dz * dz;
      ekb[o] = ket.eket[s];
      skb[o] = ket.sket[s];
    }
}

void GENZDATCL(const I4& /*nent*/, const I4& ncfar, const I4& /*nq*/, const I4& ncon,
               const I4* bitem, const I4* batom, const I4& nbat, const I4& lmaxk, const I4* idx_,
               I4* izrow, double* r2b, double* ones, double* skb, double* zmcl,
               const KetPrimArrays& ket) {
  // Bounds the number of far products before anything is written to the geometry or classical
  // arrays.
  if (static_cast<idx>(ncfar) * nbat > far_product_limit()) {
    GIVEUP();
    recio::write_list(IOUNIT.iout, "gencldat: Ugh.  kcl*nb > nbcfmxx*npcn. Bad.");
    SPLAT();
  }
  for (I4 r = 1; r <= nbat; ++r) {
    // Row r takes the batch position with the r-th smallest far distance. The inverse, izrow, lets
    // later gathers find a combination's row from its batch position.
    const I4 e = idx_[r - 1] - 1;
    izrow[e] = r;
    const I4 a = batom[e];
    // Two counters split the columns: far pairs fill from 0 and near pairs from ncfar, each in
    // their original order. With four pairs of which the first and third are far, the columns hold
    // pairs 1, 3, 2, 4.
    I4 kf = 0, kn = ncfar;
    for (I4 j = 0; j < ncon; ++j) {
      const idx s = (bitem[e] - 1) + static_cast<idx>(kKetLd) * j;
      const double dx = ket.pkx[s] - ATOMS.coord(a, 1), dy = ket.pky[s] - ATOMS.coord(a, 2),
                   dz = ket.pkz[s] - ATOMS.coord(a, 3);
      const double d2 = dx * dx + dy * dy + dz * dz;
      // A distance exactly equal to the extent counts as near.
      const bool far = d2 > ket.qext[s];
      const I4 col = far ? kf++ : kn++;
      if (far ? col >= ncfar : col >= ncon) continue;  // miscounted: reported below
      const idx o = (r - 1) + static_cast<idx>(nbat) * col;
      r2b[o] = d2;
      ones[o] = 1.0;
      skb[o] = ket.sket[s];
    }
    // Each combination of the batch must have the same number of far pairs, since one column
    // boundary serves all rows. If kf equals ncfar, the near count fits as well.
    if (kf != ncfar) {
      GIVEUP();
      I4 want = ncfar;
      recio::write_list(IOUNIT.iout, "BUG! Scuse me but ikcl should always be");
      recio::write_list(IOUNIT.iout, " kcl here:", kf, want);
      SPLAT();
    }
  }
  // With far columns first and nbat as leading dimension, the far products are the first ncfar *
  // nbat words, so they can be handled as one contiguous vector with unit charges.
  const I4 nf = ncfar * nbat;
  CLC0MCL3(nf, ones, r2b, zmcl, lmaxk);
}

void DOZEROMA(const I4& nbat, const I4& r0, const I4& cnt, const I4& c0, const I4& ncol,
              const I4& e0, const I4& ne, const I4& lz, const double* sig, const double* r2b,
              const double* skb, double* t, double* w, double* g, double* out) {
  exact_values(nbat, r0, cnt, c0, ncol, e0, ne, lz, sig, r2b, skb, t, w, g, out);
}

void DOZEROMB(const I4& nbat, const I4& r0, const I4& cnt, const I4& c0, const I4& ncol,
              const I4& e0, const I4& ne, const I4& lz, const double* sig, const double* r2b,
              const double* skb, double* t, double* w, double* g, double* out) {
  exact_values(nbat, r0, cnt, c0, ncol, e0, ne, lz, sig, r2b, skb, t, w, g, out);
}

void DOZEROMC(const I4& nbat, const I4& ncon, const I4& nepk, const I4& lz, const double* sig,
              const double* r2b, const double* skb, double* t, double* w, double* g,
              double* zm1n) {
  exact_values(nbat, 0, nbat, 0, ncon, 0, nepk, lz, sig, r2b, skb, t, w, g, zm1n);
}

// Spreads a packed box over the strided block; q moves on by cnt for each column, in the same
// order in which exact_values wrote it.
void ZDUMP(const I4& cnt, const I4& r0, const I4& c0, const I4& ncol, const I4& nbat,
           const I4& ncon, const I4& nepk, const I4& lz, const double* a4, double* zm1n) {
  idx q = 0;
  for (I4 m = 0; m <= lz; ++m)
    for (I4 e = 0; e < nepk; ++e)
      for (I4 c = 0; c < ncol; ++c, q += cnt)
        std::copy(a4 + q, a4 + q + cnt,
                  zm1n + r0 + static_cast<idx>(nbat) * ((c0 + c) + static_cast<idx>(ncon) * (e + static_cast<idx>(nepk) * m)));
}

// Same unpacking for far columns, which start at column 0, with the exponent pairs shifted by e0
// so that the leading ones are left untouched.
void ZDUMP2(const I4& cnt, const I4& r0, const I4& ncfar, const I4& e0, const I4& ne,
            const I4& nbat, const I4& ncon, const I4& nepk, const I4& lz, const double* a4,
            double* zm1n) {
  idx q = 0;
  for (I4 m = 0; m <= lz; ++m)
    for (I4 e = 0; e < ne; ++e)
      for (I4 c = 0; c < ncfar; ++c, q += cnt)
        std::copy(a4 + q, a4 + q + cnt,
                  zm1n + r0 + static_cast<idx>(nbat) * (c + static_cast<idx>(ncon) * ((e0 + e) + static_cast<idx>(nepk) * m)));
}

// Works through bands of rows. Rows nfar2n(ep-1) to nfar2n(ep) - 1 have exponent pairs 1 to ep
// classical for the far columns and the later ones exact. In the far columns, the classical pairs
// stay unwritten in zm1n, so readers must consult izfar first.
void ZEROMPRCL(const I4& nbat, const I4& n, const I4& lz, const I4& k, const I4& ncon,
               const I4& ncfar, const I4* nfar2n, I4* izfar, const ExpPairTables& tab,
               double* s1, double* s2, double* s3, const double* r2b, const double* skb,
               double* a4, double* zm1n) {
  const I4 nepk = tab.pairs(n, k), nq = ncon - ncfar;
  const double* sig = &tab.sig[static_cast<idx>(tab.nexpmx) * ((n - 1) + static_cast<idx>(tab.ncls) * (k - 1))];
  const I4 zero = 0;
  // Zero means that no exponent pair is classical, which stays true for the leading rows that
  // belong to no band.
  for (I4 r = 0; r < nbat; ++r) izfar[r + kKetLd * (n - 1)] = 0;
  for (I4 ep = 1; ep <= nepk; ++ep) {
    const I4 r0 = nfar2n[ep - 1], cnt = nfar2n[ep] - r0;
    if (cnt <= 0) continue;
    // Near columns need exact values for all exponent pairs, whatever the band.
    DOZEROMA(nbat, r0, cnt, ncfar, nq, zero, nepk, lz, sig, r2b, skb, s1, s2, s3, a4);
    ZDUMP(cnt, r0, ncfar, nq, nbat, ncon, nepk, lz, a4, zm1n);
    if (ep < nepk) {
      const I4 ne = nepk - ep;
      // Passing ep as a zero-based offset skips exactly the pairs 1 to ep. In the last band, ep =
      // nepk, nothing remains and the step is left out.
      DOZEROMB(nbat, r0, cnt, zero, ncfar, ep, ne, lz, sig, r2b, skb, s1, s2, s3, a4);
      ZDUMP2(cnt, r0, ncfar, ep, ne, nbat, ncon, nepk, lz, a4, zm1n);
    }
    for (I4 r = r0; r < r0 + cnt; ++r) izfar[r + kKetLd * (n - 1)] = ep;
  }
  // In the rows closest to the bra atom even the first exponent pair reaches the far ket pairs, so
  // the full width is evaluated exactly.
  if (nfar2n[0] > 0) {
    const I4 cnt = nfar2n[0];
    DOZEROMA(nbat, zero, cnt, zero, ncon, zero, nepk, lz, sig, r2b, skb, s1, s2, s3, a4);
    ZDUMP(cnt, zero, zero, ncon, nbat, ncon, nepk, lz, a4, zm1n);
  }
}

void ZEROMDRIV(const I4& lmaxk, const I4& lketmax, const I4& /*tketmax*/, const I4& ifill,
               const I4& nent, const I4& ncon, const I4& ncfar, const I4* bitem, const I4* batom,
               const I4& nbat, const I4& /*icat*/, const I4& k, I4* izof1, I4* izof2, I4* izof3,
               I4* izfar, I4* izrow, I4* nzrest, std::int64_t& izm1, std::int64_t& izm2,
               std::int64_t& izm3, const double* bdmin, double* zmcl, double* trunk,
               const KetPrimArrays& ket, const ExpPairTables& tab) {
  const idx nbc = static_cast<idx>(nbat) * ncon;
  double* r2b = trunk + (ifill - 1);
  double* second = r2b + nbc;
  double* skb = second + nbc;
  // The mark is moved past the three geometry arrays, which therefore survive the call. Scratch
  // starts at the mark without moving it and is overwritten for each list entry.
  ATEICTL.itrmark = ifill + static_cast<I4>(3 * nbc);
  if (ATEICTL.itrmark > ATEICTL.ntrunk) {
    I4 tm = ATEICTL.itrmark, nt = ATEICTL.ntrunk;
    recio::write_list(IOUNIT.iout, "Too much memory asked for in procabc");
    recio::write_list(IOUNIT.iout, "Want x trunk is y", tm, nt);
    SPLAT();
  }
  const I4 nlist = tab.entries(k), nq = ncon - ncfar;
  double* scratch = trunk + (ATEICTL.itrmark - 1);

  // With nothing far, rows keep batch order and izfar, izrow and zmcl are not set on this path.
  if (ncfar == 0) {
    GENZDAT(nent, ncfar, nq, ncon, bitem, batom, nbat, r2b, second, skb, ket);
    I4 total = 0;
    for (I4 n = 1; n <= nlist; ++n) {
      // Starts count from 1, so users subtract 1 before adding them to the block's address.
      izof1[n - 1] = total + 1;
      izof2[n - 1] = izof3[n - 1] = 1;
      nzrest[n - 1] = 0;
      total += (entry_lz(lketmax, tab.level(n, k)) + 1) * tab.pairs(n, k) * ncon * nbat;
    }
    // At least one word is requested, even if the total is zero.
    FMALLOC("zero mat1", 2, std::max(total, 1), izm1);
    FMALLOC("zero mat2", 2, 1, izm2);
    FMALLOC("zero mat2", 2, 1, izm3);
    for (I4 n = 1; n <= nlist; ++n) {
      const I4 nepk = tab.pairs(n, k), lz = entry_lz(lketmax, tab.level(n, k));
      const idx nn = static_cast<idx>(nepk) * nbc;
      trunk_check(ATEICTL.itrmark + static_cast<I4>(3 * nn), "nlst2 too large > ntrunk");
      const double* sig = &tab.sig[static_cast<idx>(tab.nexpmx) * ((n - 1) + static_cast<idx>(tab.ncls) * (k - 1))];
      // No unpacking is needed because the box covers all rows, columns and exponent pairs, so
      // packed and block layouts coincide.
      DOZEROMC(nbat, ncon, nepk, lz, sig, r2b, skb, scratch, scratch + nn, scratch + 2 * nn,
               bw_real(izm1) + (izof1[n - 1] - 1));
    }
    return;
  }

  // Some far: ranks by BDMIN and, per list entry, the near counts NFAR2(n, 0..NEPK).
  static I4 order[kKetLd];
  // The order array holds kKetLd positions, which limits nbat to 128 here. It is static, as is the
  // count table below, so calls share both and must not overlap in time.
  INDEXX(nbat, bdmin, order);
  static std::vector<I4> nfar2;
  I4 mxep = 0;
  for (I4 n = 1; n <= nlist; ++n) mxep = std::max(mxep, tab.pairs(n, k));
  const idx ld2 = mxep + 1;
  nfar2.assign(static_cast<std::size_t>(kMaxEntries * ld2), 0);
  {
    const double* key = SHPKEYS.key2(k);
    const I4* kix = SHPKEYS.index2(k);
    I4 c = 1;
    // Both lists ascend, so c never moves back and one pass serves all keys. Each slot receives
    // the number of rows whose far distance lies within the key. For distances 3, 10, 40 and keys
    // 12 and 60 the counts are 2 and 3.
    for (I4 i = 0; i < SHPKEYS.NKEY2[k - 1]; ++i) {
      while (c <= nbat && bdmin[order[c - 1] - 1] <= key[i]) ++c;
      nfar2[(kix[i] - 1) * ld2 + kix[i + SHPKEYS.ld]] = c - 1;
    }
  }
  for (I4 n = 1; n <= nlist; ++n) {
    I4* nf = &nfar2[(n - 1) * ld2];
    const I4 nepk = tab.pairs(n, k);
    // The closing count is the whole batch, and the backward minimum makes the counts
    // nondecreasing, so band widths cannot be negative. Counts 2 and 3 with nbat = 3 give 2, 3, 3:
    // two fully exact rows, one row with pair 1 classical, and an empty last band.
    nf[nepk] = nbat;
    for (I4 ep = nepk; ep >= 1; --ep) nf[ep - 1] = std::min(nf[ep - 1], nf[ep]);
  }
  // The geometry must use the same order as the counts above, because ZEROMPRCL treats those
  // counts as row boundaries.
  GENZDATCL(nent, ncfar, nq, ncon, bitem, batom, nbat, lmaxk, order, izrow, r2b, second, skb,
            zmcl, ket);

  I4 t1 = 0, t2 = 0, t3 = 0;
  I4 maxdz[kMaxEntries];
  for (I4 n = 1; n <= nlist; ++n) {
    const I4* nf = &nfar2[(n - 1) * ld2];
    const I4 nepk = tab.pairs(n, k), lz1 = entry_lz(lketmax, tab.level(n, k)) + 1;
    // Finds the widest band, including the leading exact rows, and the largest number of exponent
    // pairs still exact in the far columns. Counts 2, 3, 3 for two exponent pairs give a width of
    // 2 and a rest of 1.
    I4 rest = 0, mz = nf[0];
    for (I4 ep = 1; ep <= nepk; ++ep)
      if (nf[ep] > nf[ep - 1]) {
        rest = std::max(rest, nepk - ep);
        mz = std::max(mz, nf[ep] - nf[ep - 1]);
      }
    nzrest[n - 1] = rest;
    maxdz[n - 1] = mz;
    // Starts are recorded before the totals grow, so each entry's block begins right after the
    // previous one.
    izof1[n - 1] = t1 + 1;
    izof2[n - 1] = t2 + 1;
    izof3[n - 1] = t3 + 1;
    t1 += lz1 * nepk * ncon * nbat;
    t2 += rest * ncfar * nbat * lz1;
    t3 += lz1 * ncon * nf[0] * nepk;
  }
  FMALLOC("zero mat1", 2, std::max(t1, 1), izm1);
  FMALLOC("zero mat2", 2, std::max(t2, 1), izm2);
  FMALLOC("zero mat2", 2, std::max(t3, 1), izm3);
  for (I4 n = 1; n <= nlist; ++n) {
    const I4 nepk = tab.pairs(n, k), lz = entry_lz(lketmax, tab.level(n, k));
    const idx nn = static_cast<idx>(ncon) * maxdz[n - 1] * nepk;
    // Three scratch arrays of nn words are followed by the packed result, sized for orders 0 to
    // lmaxk; lz has to stay within that range. Since nn uses the widest band, it covers each box
    // ZEROMPRCL evaluates.
    const I4 top = ATEICTL.itrmark + static_cast<I4>(3 * nn + (lmaxk + 1) * nn);
    if (top > ATEICTL.ntrunk) {
      I4 nt = ATEICTL.ntrunk, tm = ATEICTL.itrmark, mz = maxdz[n - 1], nx = tab.nexpmx, nc = ncon,
         nf = ncfar, lm = lmaxk, np = nepk, kk = k, tp = top;
      recio::write_list(IOUNIT.iout, "nlst1 too large > ntrunk", tp, nt);
      recio::write_list(IOUNIT.iout, "ntrnk on entry", tm);
      recio::write_list(IOUNIT.iout, "nbmx npraax kket kcl", mz, nx, nc, nf);
      recio::write_list(IOUNIT.iout, "lmax", lm);
      recio::write_list(IOUNIT.iout, "nprr", np);
      recio::write_list(IOUNIT.iout, "iat", kk);
      SPLAT();
    }
    ZEROMPRCL(nbat, n, lz, k, ncon, ncfar, &nfar2[(n - 1) * ld2], izfar, tab, scratch,
              scratch + nn, scratch + 2 * nn, r2b, skb, scratch + 3 * nn,
              bw_real(izm1) + (izof1[n - 1] - 1));
  }
}

void GETZONE(const I4& nblk, const I4* rows, const I4& nbat, const I4& ncon, const I4& nepk,
             const I4& ep, const I4& sc0, const I4& ncol, const I4& lz, const double* src,
             const I4& dncol, const I4& dnpp, const I4& jd, const I4& dc0, double* dst) {
  gather(nblk, rows, nbat, ncon, nepk, ep, sc0, ncol, lz, src, dncol, dnpp, jd, dc0, dst);
}

// Near columns keep their positions from ncfar onwards in a destination that is ncon columns wide,
// leaving the leading columns for GETZTWOB.
void GETZONEB(const I4& nblk, const I4* rows, const I4& nbat, const I4& ncon, const I4& nepk,
              const I4& ep, const I4& ncfar, const I4& lz, const double* src, const I4& npp,
              const I4& jd, double* dst) {
  gather(nblk, rows, nbat, ncon, nepk, ep, ncfar, ncon - ncfar, lz, src, ncon, npp, jd, ncfar, dst);
}

// Far columns go to a destination just ncfar columns wide, with room for the nrest remaining
// primitive pairs.
void GETZTWO(const I4& nblk, const I4* rows, const I4& nbat, const I4& ncon, const I4& nepk,
             const I4& ep, const I4& ncfar, const I4& lz, const double* src, const I4& nrest,
             const I4& jd, double* dst) {
  gather(nblk, rows, nbat, ncon, nepk, ep, 0, ncfar, lz, src, ncfar, nrest, jd, 0, dst);
}

// Fills the leading ncfar columns of the full-width destination, the counterpart of GETZONEB.
void GETZTWOB(const I4& nblk, const I4* rows, const I4& nbat, const I4& ncon, const I4& nepk,
              const I4& ep, const I4& ncfar, const I4& lz, const double* src, const I4& npp,
              const I4& jd, double* dst) {
  gather(nblk, rows, nbat, ncon, nepk, ep, 0, ncfar, lz, src, ncon, npp, jd, 0, dst);
}

// The destination has a single primitive-pair slot, so its orders follow each other directly after
// ncol columns.
void GETZTHREE(const I4& nblk, const I4* rows, const I4& nbat, const I4& ncon, const I4& nepk,
               const I4& ep, const I4& sc0, const I4& ncol, const I4& lz, const double* src,
               double* dst) {
  gather(nblk, rows, nbat, ncon, nepk, ep, sc0, ncol, lz, src, ncol, 1, 1, 0, dst);
}

namespace {

// Source block and exponent pair of bra primitive pair jp of pair p.
struct Source {
  const double* block;
  I4 nepk, ep;
};
// Translates a primitive pair into its list entry and exponent pair. Values are stored by exponent
// pair, so primitive pairs mapped to the same one read the same data.
Source source_of(const ExpPairTables& tab, I4 k, I4 p, I4 jp, const I4* izof1,
                 std::int64_t izm1) {
  const I4 n = tab.map(jp, p, 1, k), ep = tab.map(jp, p, 2, k);
  return {bw_real(izm1) + (izof1[n - 1] - 1), tab.pairs(n, k), ep};
}

}  // namespace

void ZEROMDUMP(const I4& nbat, const I4& k, const I4& p, const I4& npp, const I4& lz,
               const I4& jb, const I4& ncfar, const I4& nq, const I4& nblk, const I4& f,
               const I4* /*nzrest*/, const I4* izof1, const I4* /*izof2*/, const I4* /*izfar*/,
               const I4* izrows, const ExpPairTables& tab, const std::int64_t& izm1,
               const std::int64_t& /*izm2*/, double* dump1, double* dump2) {
  const I4 ncon = ncfar + nq, nrest = npp - jb, zero = 0;
  // Near columns are exact in all rows, so all npp primitive pairs are copied.
  for (I4 jp = 1; jp <= npp; ++jp) {
    const Source s = source_of(tab, k, p, jp, izof1, izm1);
    GETZONE(nblk, izrows + f, nbat, ncon, s.nepk, s.ep, ncfar, nq, lz, s.block, nq, npp, jp, zero,
            dump1);
  }
  // The first jb primitive pairs are omitted for the far columns and the rest are renumbered from
  // 1: with jb = 2 and npp = 5, pairs 3, 4, 5 land in slots 1, 2, 3. Their exponent pairs must lie
  // above izfar for the chosen rows, since lower ones were not written. If jb equals npp the loop
  // does not run.
  for (I4 jp = jb + 1; jp <= npp; ++jp) {
    const Source s = source_of(tab, k, p, jp, izof1, izm1);
    const I4 jd = jp - jb;
    GETZTWO(nblk, izrows + f, nbat, ncon, s.nepk, s.ep, ncfar, lz, s.block, nrest, jd, dump2);
  }
}

// Rows come straight from iselpos as batch positions, which fits the unsorted blocks of the case
// without far pairs.
void ZEROMDUMPB(const I4& nbat, const I4& k, const I4& p, const I4& npp, const I4& lz,
                const I4& ncon, const I4& nblk, const I4* izof1, const I4* iselpos,
                const ExpPairTables& tab, const std::int64_t& izm1, double* dump) {
  const I4 zero = 0;
  for (I4 jp = 1; jp <= npp; ++jp) {
    const Source s = source_of(tab, k, p, jp, izof1, izm1);
    GETZONE(nblk, iselpos, nbat, ncon, s.nepk, s.ep, zero, ncon, lz, s.block, ncon, npp, jp, zero,
            dump);
  }
}

// The two gathers fill disjoint column ranges of one dump, so their order does not matter. Far
// columns carry exact values just where a row's izfar is below the exponent pair.
void ZEROMDUMPC(const I4& nbat, const I4& k, const I4& p, const I4& npp, const I4& lz,
                const I4& ncon, const I4& ncfar, const I4& /*nq*/, const I4& nblk, const I4& f,
                const I4* /*nzrest*/, const I4* izof1, const I4* /*izof2*/, const I4* /*izfar*/,
                const I4* izrows, const ExpPairTables& tab, const std::int64_t& izm1,
                double* dump) {
  for (I4 jp = 1; jp <= npp; ++jp) {
    const Source s = source_of(tab, k, p, jp, izof1, izm1);
    GETZONEB(nblk, izrows + f, nbat, ncon, s.nepk, s.ep, ncfar, lz, s.block, npp, jp, dump);
    GETZTWOB(nblk, izrows + f, nbat, ncon, s.nepk, s.ep, ncfar, lz, s.block, npp, jp, dump);
  }
}

}  // namespace tarvex
