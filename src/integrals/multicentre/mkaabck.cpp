/*
 * Turns the sums collected per combination and ket primitive pair into finished ket blocks, one
 * sub-batch of combinations at a time. MKAABCK plans the trunk with GTOFKET, then for each
 * sub-batch loads indices and ket vectors with NOIRKET, lets KETASSEM build VKET, transforms it if
 * needed and passes it to AABCNOUT.ket. KETASSEM runs the quantum finish before the classical one,
 * and both add into the same VKET, which whichever runs first clears. The plan in KETAWK and the
 * flag in KETDONE are shared state, rewritten by each GTOFKET and KETASSEM call.
 */
#include "integrals/multicentre/mkaabck.h"

#include <algorithm>
#include <cstddef>

#include "frame/fatal.h"
#include "integrals/driver/onecentre_pairs.h"
#include "integrals/driver/tables.h"
#include "integrals/kernels/components.h"
#include "integrals/multicentre/mkaabcn.h"
#include "integrals/multicentre/pipectl.h"
#include "integrals/multicentre/zerom_kernels.h"
#include "integrals/transforms/trnsfm.h"
#include "numlib/blasnames.h"
#include "recio/recio.h"
#include "state/atei.h"
#include "state/blocks.h"

namespace tarvex {

// Set by KETASSEM for each sub-batch; KETFINCL receives it to choose between clearing and adding,
// and MKAABCK reads it to see whether there is anything to hand over.
KetdoneBlock KETDONE{};
KetawkBlock KETAWK{};

namespace {

using idx = std::ptrdiff_t;
using I4 = std::int32_t;

}  // namespace

// The test comes before the division, so a plan that passes it has a quotient of at least 1. With
// ntrunk = 1000, itrmark = 100 and words = 250 the result is 3. words must be positive.
I4 ket_plan_quotient(const I4 words) {
  if (ATEICTL.itrmark + words > ATEICTL.ntrunk) {
    const I4 need = ATEICTL.itrmark + words;
    recio::write_list(IOUNIT.iout, "Need to much in gtof5", need);
    SPLAT();
  }
  return (ATEICTL.ntrunk - ATEICTL.itrmark) / words;
}

// Output columns run over the components of the ket terms in list order, and kterms holds four
// integers per term with the level first. Nothing is cleared here: the caller must have
// initialised vk.
void ket_quantum_finish(const KetSums& s, const I4 k0, const I4 nk, const I4 nterm,
                        const I4* kterms, const double* coef, const I4* iclsl, const I4* levgrd,
                        double* vk) {
  const idx nn = s.n, ld = s.ndo, nr = ld * s.ncon;
  const idx zstep = nr * (s.L + 1);  // one bra position of ZACC
  I4 col = 0;
  for (I4 q = 0; q < nterm; ++q) {
    const I4 lt = kterms[4 * q];
    for (I4 u = 1; u <= kern::ncart(lt); ++u, ++col) {
      double* __restrict out = vk + nn * col;
      I4 pos = 0;
      for (I4 il = 0; il < s.nlevk; ++il) {
        const I4 l = s.levk[il];
        // A skipped level still moves pos past its components, because ZACC and pqidx count the
        // positions of every level in the list.
        const bool skip = iclsl[l] == 0 || (levgrd != nullptr && levgrd[il] == 1);
        if (skip) {
          pos += kern::ncart(l);
          continue;
        }
        for (I4 v = 0; v < kern::ncart(l); ++v, ++pos) {
          const double* zp = s.zacc + zstep * pos;
          for (I4 kp = k0; kp < k0 + nk; ++kp) {
            const double* __restrict u0 = coef + ld * (kp + static_cast<idx>(s.ncon) * q);
            const idx row = ld * kp;
            // With both levels 0 there is no Pmr factor, and the value sits in order 0 of ZACC,
            // the first block of the bra position.
            if (l + lt == 0) {
              const double* __restrict z = zp + row;
              for (idx i = 0; i < nn; ++i) out[i] += u0[i] * z[i];
              continue;
            }
            const I4 jc = s.pqidx[pos + static_cast<idx>(s.NB) * (ktrip(lt) + u - 1)];
            for (I4 m = 1; m <= s.L; ++m) {
              // Slot 0 marks an order for which component jc has no Pmr column, so it contributes
              // nothing; it also must not reach the 1-based index below.
              const I4 slot = s.nmr[(m - 1) + static_cast<idx>(s.L) * (jc - 1)];
              if (slot == 0) continue;
              const double* __restrict p =
                  s.pmr + row + nr * ((jc - 1) + static_cast<idx>(s.nh1) * (slot - 1));
              // Order m starts m blocks of nr rows in, since ZACC counts its orders from 0 while
              // NMR counts them from 1.
              const double* __restrict z = zp + row + nr * m;
              for (idx i = 0; i < nn; ++i) out[i] += u0[i] * p[i] * z[i];
            }
          }
        }
      }
    }
  }
}

// Bra and ket components are walked as exponent triples, so that their sum can select the RUCL
// column when no pqidx table is given. vk is added to, never cleared.
void ket_classical_add(const I4 n, const I4 ndo, const I4 nhp, const I4 nterm, const I4* kterms,
                       const I4 nlevk, const I4* levk, const I4* levgrd, const I4 NB,
                       const I4* pqidx, const double* clzero, const double* rucl, double* vk) {
  const idx nn = n, ld = ndo;
  I4 col = 0;
  for (I4 q = 0; q < nterm; ++q) {
    const I4 lt = kterms[4 * q];
    for (I4 bx = lt; bx >= 0; --bx)
      for (I4 by = lt - bx; by >= 0; --by, ++col) {
        const I4 bz = lt - bx - by, u = kern::cpos(bx, by, bz) + 1;
        double* __restrict out = vk + nn * col;
        I4 pos = 0;
        for (I4 il = 0; il < nlevk; ++il) {
          const I4 l = levk[il];
          if (levgrd != nullptr && levgrd[il] == 1) {
            pos += kern::ncart(l);
            continue;
          }
          for (I4 ax = l; ax >= 0; --ax)
            for (I4 ay = l - ax; ay >= 0; --ay, ++pos) {
              I4 c = 0;
              if (l + lt > 0 && pqidx != nullptr) {
                c = pqidx[pos + static_cast<idx>(NB) * (ktrip(lt) + u - 1)];
              } else if (l + lt > 0) {
                // The summed triples' place within level l + lt, checked against RUCL.
                c = kern::loffset(l + lt) + kern::cpos(ax + bx, ay + by, l - ax - ay + bz);
                // RUCL has nhp + 1 columns per term, so a larger c would read the columns of the
                // next term or run past the array.
                if (c > nhp) {
                  recio::write_list(IOUNIT.iout, "N rpointer found");
                  SPLAT();
                }
              }
              const double* __restrict z = clzero + ld * pos;
              const double* __restrict r = rucl + nn * (c + static_cast<idx>(nhp + 1) * q);
              for (idx i = 0; i < nn; ++i) out[i] += z[i] * r[i];
            }
        }
      }
  }
}

// The 7 shares in W are 4 for IND and 3 for GV; RUCL, VKET and VKC follow. For nterm = 1, nh1p =
// 3, nkp = 3, W is 23, and mc = 10 puts the arrays at words 1, 41, 71, 111 and 141, with VKC
// ending at word 230.
void GTOFKET(const I4& nterm, const I4& nh1p, const I4& nkp) {
  const I4 W = nterm * (nh1p + 1) + std::max(3, nkp) * nkp + nkp + 7;
  const I4 mc = ket_plan_quotient(W);
  KetawkBlock& w = KETAWK;
  w.mc = mc;
  // The offsets use the uncapped mc, so every array has room for a sub-batch of nsb rows, which is
  // at most mc.
  w.nsb = std::min(mc, kMxbtaabc);
  w.iind = 1;
  w.igv = 4 * mc + 1;
  w.irucl = 7 * mc + 1;
  w.ivket = w.irucl + nterm * (nh1p + 1) * mc;
  w.ivkc = w.ivket + nkp * mc;
}

void NOIRKET(const I4& n, const I4& ndo, const I4& t, const I4* kb, I4* ind, const double* gin,
             double* gout) {
  if (n <= 0) return;
  const idx nn = n, ld = ndo;
  for (idx i = 0; i < nn; ++i) ind[i + 2 * nn] = kb[i];
  for (idx i = 0; i < nn; ++i) ind[i + 3 * nn] = kb[i + ld];
  // The vectors are needed just for the transform of a ket with t above 0; GV is left unset
  // otherwise.
  if (t == 0) return;
  for (int k = 0; k < 3; ++k)
    for (idx i = 0; i < nn; ++i) gout[i + k * nn] = gin[i + k * ld];
}

// The far pairs are the first ncl of the ncon columns of UCD, hence the different strides: ncon
// columns per term in UCD, ncl columns per component in RCL. ncl must not exceed ncon.
void MKDELRQ(const I4& n, const I4& nh1p, const I4& ndo, const I4& ncl, const I4& ncon,
             const I4& nterm, const double* rcl, double* rucl, const double* ucd) {
  const idx nn = n, ld = ndo;
  const I4 words = n * (nh1p + 1) * nterm;
  ZEROZ(words, rucl);
  for (I4 q = 0; q < nterm; ++q)
    for (I4 c = 0; c <= nh1p; ++c) {
      double* __restrict out = rucl + nn * (c + static_cast<idx>(nh1p + 1) * q);
      for (I4 kp = 0; kp < ncl; ++kp) {
        const double* __restrict u = ucd + ld * (kp + static_cast<idx>(ncon) * q);
        const double* __restrict r = rcl + ld * (kp + static_cast<idx>(ncl) * c);
        for (idx i = 0; i < nn; ++i) out[i] += u[i] * r[i];
      }
    }
}

void KETFIN(const I4& init, const I4&, const I4& ndo, const I4& n, const I4& ncon, const I4& nk,
            const I4& k0, const I4& nhb2, const I4& nterm, const I4& nh1, const I4& NB,
            const I4& nlevk, const I4* levk, const I4& L, const I4* kterms, const I4*,
            const I4* nmr, const double*, const I4* pqidx, const double* pmr, const double* zacc,
            const double* ucd, double*, double* vket) {
  if (init == 0) {
    const I4 words = n * nhb2;
    ZEROZ(words, vket);
  }
  const KetSums s{ndo, n, ncon, nh1, NB, L, nlevk, levk, nmr, pqidx, pmr, zacc};
  ket_quantum_finish(s, k0, nk, nterm, kterms, ucd, AABCNFLG.iclsl, nullptr, vket);
}

void KETFINCL(const I4& ncon, const I4& ncl, const I4& ketdone, const I4& nhb2, const I4& ndo,
              const I4& n, const I4& nh1p, const I4& nterm, const I4& nlevk, const I4* levk,
              const I4* kterms, const double* clzero, double* rucl, double* vket,
              const double* rcl, const double* ucd) {
  MKDELRQ(n, nh1p, ndo, ncl, ncon, nterm, rcl, rucl, ucd);
  if (ketdone == 0) {
    const I4 words = n * nhb2;
    ZEROZ(words, vket);
  }
  // The null pqidx makes the addition find each column from the exponent triples, and the null
  // levgrd lets every bra level take part, including those with iclsl 0 that the quantum finish
  // leaves out.
  ket_classical_add(n, ndo, nh1p, nterm, kterms, nlevk, levk, nullptr, 0, nullptr, clzero, rucl,
                    vket);
}

void KETASSEM(const I4& ibst2, const I4& ibst3, const I4& nh1p, const I4& nsub, const I4& nh1,
              const I4& L, const I4& NB, const I4& n, const I4& ndo, const I4& t, const I4& ncon,
              const I4& ncl, const I4&, const I4& nhb2, const I4* kids, const I4& nlevk,
              const I4* levk, const I4*, const I4* nmr, const double* dbra, const I4* pqidx,
              double* vket, const double* zacc, const double* pmr, const double* clzero,
              double* rucl, const double* ucd, double* work, const double* rcl) {
  KETDONE.ketdone = 0;
  const I4 nterm = NTERM(t, 2), zero = 0;
  const I4* kterms = &TERMQ(1, IFTERM(t, 2));
  // The quantum finish goes first because it clears VKET. Setting the flag afterwards keeps the
  // classical finish from wiping out its result.
  if (AABCNFLG.istrat == 0 && ibst2 != 0) {
    KETFIN(zero, nsub, ndo, n, ncon, ncon, zero, nhb2, nterm, nh1, NB, nlevk, levk, L, kterms,
           kids, nmr, dbra, pqidx, pmr, zacc, ucd, work, vket);
    KETDONE.ketdone = 1;
  }
  if (ibst3 != 0) {
    KETFINCL(ncon, ncl, KETDONE.ketdone, nhb2, ndo, n, nh1p, nterm, nlevk, levk, kterms, clzero,
             rucl, vket, rcl, ucd);
    KETDONE.ketdone = 1;
  }
}

void MKAABCK(const I4&, const I4& ibst2, const I4& ibst3, const I4& nsub, const I4&, const I4& L,
             const I4& count, const I4& ndo, const I4& ncon, const I4& ncl, const I4& nq,
             const I4& kind, const I4& nh1, const I4& NB, const I4&, const I4& t, const I4& lsum,
             const I4& mode, const I4& first, const I4*, const I4* kbf, const I4* kids,
             const double* dbra, const I4* pqidx, const double* gpair, const double*,
             const double*, const double*, const double*, const double*, const double*,
             const double*, const double*, const I4* lohi, const I4* nmr, const double* pmr,
             const double* zacc, const double*, const double* ucd, const double* rcl,
             const double*, const double* clzero, double*, double*, double*, double* ftrunk,
             const void*) {
  // With istrat nonzero the quantum finish is not run, so without ibst3 there is nothing to
  // assemble and the trunk need not be planned.
  if (AABCNFLG.istrat != 0 && ibst3 == 0) return;
  const I4 nh1p = kern::loffset(lsum + 1) - 1, nhb2 = NHBLK(t, 2);
  const I4 nkp = std::max(nhb2, NTRBUF(t)), nterm = NTERM(t, 2);
  GTOFKET(nterm, nh1p, nkp);
  const KetawkBlock& w = KETAWK;
  I4* ind = reinterpret_cast<I4*>(ftrunk + (w.iind - 1));
  double* gv = ftrunk + (w.igv - 1);
  double* rucl = ftrunk + (w.irucl - 1);
  double* vket = ftrunk + (w.ivket - 1);
  double* vkc = ftrunk + (w.ivkc - 1);
  const I4 nlevk = AAPRTAB.ipdo(kind);
  const I4* levk = &AAPRTAB.LEVDO(1, kind);
  const I4 npc = NCARTPR(t), two = 2, one = 1;
  // Input pointers move by r rows but keep their full leading dimension, while sub-batch arrays
  // are packed to n rows. For count = 300 and nsb = 128 the lengths are 128, 128 and 44.
  for (I4 i0 = 1; i0 <= count; i0 += w.nsb) {
    const I4 n = std::min(i0 + w.nsb - 1, count) - i0 + 1;
    const idx r = i0 - 1;
    NOIRKET(n, ndo, t, kbf + (first + r), ind, gpair + r, gv);
    KETASSEM(ibst2, ibst3, nh1p, nsub, nh1, L, NB, n, ndo, t, ncon, ncl, nq, nhb2, kids + r, nlevk,
             levk, lohi, nmr, dbra, pqidx, vket, zacc + r, pmr + r, clzero + r, rucl, ucd + r,
             vkc, rcl + r);
    // The flag depends on istrat, ibst2 and ibst3 alone, which are the same for each sub-batch, so
    // the later ones would have nothing either.
    if (KETDONE.ketdone == 0) return;
    if (lsum == 0) {
      AABCNOUT.ket(n, npc, t, mode, ind, vket);
      continue;
    }
    // An s ket needs no transform; the copy puts its block into VKC, where the hand-over below
    // expects it.
    if (t == 0) {
      const blas_int cnt = nhb2 * n;
      SCOPY(cnt, vket, one, vkc, one);
    } else {
      TRNSFM(vket, vkc, t, two, n, gv);
    }
    AABCNOUT.ket(n, npc, t, mode, ind, vkc);
  }
}

}  // namespace tarvex
