/*
 * Turns the accumulated ket sums of a batch into derivative integrals for the two shells of the
 * ket pair. MKAABCKD plans the free trunk with GTOFKETD and then works through the batch in
 * sub-batches. For each one KETASSEMD finishes the raised and lowered blocks, which are then
 * transformed, combined and passed to GRAABCNZ side by side. The quantum finish and the classical
 * finish write into the same block, so only the first that runs may clear it. The plan in KETAWKD
 * and the flag in KETDONE are global and are rewritten by each call.
 */
#include "integrals/gradients/mkaabckd.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>

#include "frame/fatal.h"
#include "integrals/driver/onecentre_pairs.h"
#include "integrals/driver/tables.h"
#include "integrals/gradients/dassem.h"
#include "integrals/gradients/gradacc.h"
#include "integrals/kernels/components.h"
#include "integrals/multicentre/aabcn_prep.h"
#include "integrals/multicentre/batch_index.h"
#include "integrals/multicentre/mkaabck.h"
#include "integrals/multicentre/mkaabcn.h"
#include "integrals/multicentre/zerom_kernels.h"
#include "integrals/transforms/trnsfm.h"
#include "numlib/blasnames.h"
#include "recio/recio.h"
#include "state/atei.h"
#include "state/blocks.h"

namespace tarvex {

// MKAABCKD reads its offsets from here through a reference during the whole batch, so GTOFKETD
// must not be called again before the batch is finished.
KetawkdBlock KETAWKD{};

namespace {

using idx = std::ptrdiff_t;
using I4 = std::int32_t;

// Entry of LLOWER for a shell that cannot be lowered. It has to be tested before the value is used
// as a table index.
constexpr I4 kNone = 666;
constexpr I4 kMaxDerivType = 5;  // dd: the range of DASSEM

}  // namespace

void GTOFKETD(const I4& nhd, const I4& nhbm, const I4& ntm, const I4& ncmin, const I4& ncr) {
  const I4 mxc = std::max(ncr, ncmin);
  // Words for one item: 4 for ind, 3 for gv, (nhd + 1) * ntm for rucl, four blocks of nhbm, 2 *
  // mxc for vkc and 3 * mxc for dvk. With nhbm = 10, nhd = 9, ntm = 2 and mxc = 6 this is 7 + 20 +
  // 40 + 30 = 97. Any change to an offset below needs the same change here.
  const I4 W = 4 * nhbm + (nhd + 1) * ntm + 5 * mxc + 7;
  const I4 mc = ket_plan_quotient(W);
  KetawkdBlock& w = KETAWKD;
  w.mc = mc;
  // Offsets are spaced by the uncapped mc, while the sub-batch length is capped, so each area has
  // room for at least nsb items.
  w.nsb = std::min(mc, kMxbtaabc);
  w.iind = 1;
  w.igv = 4 * mc + 1;
  w.irucl = 7 * mc + 1;
  w.ivkr1 = w.irucl + (nhd + 1) * ntm * mc;
  w.ivkr2 = w.ivkr1 + nhbm * mc;
  w.ivkl1 = w.ivkr2 + nhbm * mc;
  w.ivkl2 = w.ivkl1 + nhbm * mc;
  w.ivkc = w.ivkl2 + nhbm * mc;
  w.idvk = w.ivkc + 2 * mxc * mc;
}

void KETFINDER(const I4& init, const I4&, const I4& ndo, const I4& n, const I4& ncon,
               const I4& nk, const I4& k0, const I4& nhbx, const I4& nterm, const I4& nh1,
               const I4& NB, const I4& nlevk, const I4* levk, const I4& L, const I4* kterms,
               const I4*, const I4* nmr, const double*, const I4* pqidx, const I4* levgrd,
               const double* pmr, const double* zacc, const double* coef, double*, double* vk) {
  // A nonzero init keeps what vk already holds.
  if (init == 0) {
    const I4 words = n * nhbx;
    ZEROZ(words, vk);
  }
  const KetSums s{ndo, n, ncon, nh1, NB, L, nlevk, levk, nmr, pqidx, pmr, zacc};
  ket_quantum_finish(s, k0, nk, nterm, kterms, coef, AABCNFLG.iclsl, levgrd, vk);
}

void KETFINCLD(const I4& ncon, const I4& ncl, const I4& nhx, const I4& qflag, const I4& nhbx,
               const I4& ndo, const I4& NB, const I4& n, const I4&, const I4& nterm,
               const I4& nlevk, const I4* levk, const I4* levgrd, const I4* pqidx,
               const I4* kterms, const double* clzero, double* rucl, const double* rcl,
               const double* coef, double* vk) {
  // Must come before ket_classical_add, which reads the rucl made here. rucl is scratch and is
  // overwritten for each type.
  MKDELRQ(n, nhx, ndo, ncl, ncon, nterm, rcl, rucl, coef);
  // qflag is 1 when the quantum finish has already written vk, and clearing it then would lose
  // that part.
  if (qflag == 0) {
    const I4 words = n * nhbx;
    ZEROZ(words, vk);
  }
  ket_classical_add(n, ndo, nhx, nterm, kterms, nlevk, levk, levgrd, NB, pqidx, clzero, rucl, vk);
}

void KETASSEMD(const I4& ibst2, const I4& ibst3, const I4& nsub, const I4& nh1, const I4& L,
               const I4& NB, const I4& n, const I4& ndo, const I4& t, const I4& ncon,
               const I4& ncl, const I4&, const I4& maxtyp, const I4* ltotpr, I4& nhbx,
               const I4* kids, const I4& nlevk, const I4* levk, const I4*, const I4* nmr,
               const double* dbra, const I4* pqidx, const I4* levgrd, double* vkr1,
               double* vkr2, double* vkl1, double* vkl2, const double* zacc, const double* pmr,
               const double* clzero, double* rucl, const double* rcl, const double*,
               const double* ucr1, const double* ucr2, const double* ucl1, const double* ucl2,
               double* work) {
  // Reset before the early return, so that the caller sees 0 rather than the flag of an earlier
  // sub-batch.
  KETDONE.ketdone = 0;
  if (AABCNFLG.istrat != 0) return;
  const I4 zero = 0;
  // Both finishes of one raised or lowered type tt.
  auto finish = [&](I4 tt, const double* coef, double* vk) {
    nhbx = NHBLK(tt, 2);
    const I4 nterm = NTERM(tt, 2);
    const I4* kterms = &TERMQ(1, IFTERM(tt, 2));
    if (ibst2 != 0)
      KETFINDER(zero, nsub, ndo, n, ncon, ncon, zero, nhbx, nterm, nh1, NB, nlevk, levk, L,
                kterms, kids, nmr, dbra, pqidx, levgrd, pmr, zacc, coef, work, vk);
    if (ibst3 != 0) {
      // Component count for levels up to the sum of both pairs' angular momenta. A type with la +
      // lb = 3 and a maxtyp with 2 give loffset(6) - 1.
      const I4 nhx = kern::loffset(ltotpr[tt] + ltotpr[maxtyp] + 1) - 1;
      const I4 qflag = ibst2 != 0 ? 1 : 0;
      KETFINCLD(ncon, ncl, nhx, qflag, nhbx, ndo, NB, n, nh1, nterm, nlevk, levk, levgrd, pqidx,
                kterms, clzero, rucl, rcl, coef, vk);
    }
  };
  const double* ucr[2] = {ucr1, ucr2};
  const double* ucl[2] = {ucl1, ucl2};
  double* vkr[2] = {vkr1, vkr2};
  double* vkl[2] = {vkl1, vkl2};
  for (I4 s = 1; s <= 2; ++s) {
    // LRAISE can be negative, and the tables here need the plain type. MKAABCKD gives the signed
    // value to OTTERLL later.
    finish(std::abs(LRAISE(t, s)), ucr[s - 1], vkr[s - 1]);
    if (LLOWER(t, s) != kNone) finish(std::abs(LLOWER(t, s)), ucl[s - 1], vkl[s - 1]);
    if (ibst2 != 0 || ibst3 != 0) KETDONE.ketdone = 1;
  }
}

void MKAABCKD(const I4&, const I4& ibst2, const I4& ibst3, const I4& nsub, const I4&,
              const I4& L, const I4& count, const I4& ndo, const I4& ncon, const I4& ncl,
              const I4& nq, const I4& kind, const I4& nh1, const I4& NB, const I4&, const I4& t,
              const I4& lsum, const I4& mode, const I4& first, const I4*, const I4* kbf,
              const I4* kids, const double* dbra, const I4* pqidx, const double* gpair,
              const double*, const double*, const double*, const double*, const double*,
              const double*, const double*, const double*, const I4* lohi, const I4* nmr,
              const double* pmr, const double* zacc, const double*, const double* ucd,
              const double* ucr1, const double* ucl1, const double* ucr2, const double* ucl2,
              const double* rcl, const double*, const double* clzero, double*, double*, double*,
              double*, double*, double*, double* ftrunk, const void*) {
  if (AABCNFLG.istrat != 0 && ibst3 == 0) return;
  // Checked before t indexes LRAISE and the other type tables.
  if (t < 0 || t > kMaxDerivType) {
    GIVEUP();
    recio::write_list(IOUNIT.iout, " ket derivative assembly: pair types above dd are not supported; type ",
                      t);
    SPLAT();
  }
  // The raised type of side 2 has the most blocks, terms and components of the four types of a
  // ket pair up to d-d.
  const I4 tr2 = std::abs(LRAISE(t, 2));
  const I4 nhbm = NHBLK(tr2, 2), ntm = NTERM(tr2, 2), ncr = NCARTPR(tr2);
  // The extra level covers the raised ket shell. The value six is the floor for the Cartesian
  // count in the plan.
  const I4 nhd = kern::loffset(lsum + 2) - 1, six = 6;
  GTOFKETD(nhd, nhbm, ntm, six, ncr);
  const KetawkdBlock& w = KETAWKD;
  I4* ind = reinterpret_cast<I4*>(ftrunk + (w.iind - 1));
  double* gv = ftrunk + (w.igv - 1);
  double* rucl = ftrunk + (w.irucl - 1);
  double* vkr[2] = {ftrunk + (w.ivkr1 - 1), ftrunk + (w.ivkr2 - 1)};
  double* vkl[2] = {ftrunk + (w.ivkl1 - 1), ftrunk + (w.ivkl2 - 1)};
  double* vkc = ftrunk + (w.ivkc - 1);
  double* dvk = ftrunk + (w.idvk - 1);
  const I4 nlevk = AAPRTAB.ipdo(kind), maxtyp = AAPRTAB.MXTYPK(kind);
  const I4* levk = &AAPRTAB.LEVDO(1, kind);
  const I4* levgrd = &AAPRTAB.LEVGRD(1, kind);
  const I4 one = 1, two = 2, three = 3, four = 4;
  I4 iord[2] = {1, 2};
  // With count = 300 and nsb = 128 the sub-batches hold 128, 128 and 44 items. Per-item arrays are
  // moved on by r, while the trunk areas are reused from their start.
  for (I4 i0 = 1; i0 <= count; i0 += w.nsb) {
    const I4 n = std::min(i0 + w.nsb - 1, count) - i0 + 1;
    const idx r = i0 - 1;
    NOIRKET(n, ndo, one, kbf + (first + r), ind, gpair + r, gv);
    I4 nhbx = 0;
    KETASSEMD(ibst2, ibst3, nsub, nh1, L, NB, n, ndo, t, ncon, ncl, nq, maxtyp, LTOTPR, nhbx,
              kids + r, nlevk, levk, lohi, nmr, dbra, pqidx, levgrd, vkr[0], vkr[1], vkl[0], vkl[1],
              zacc + r, pmr + r, clzero + r, rucl, rcl + r, ucd + r, ucr1 + r, ucr2 + r, ucl1 + r,
              ucl2 + r, dvk);
    // The flag depends only on istrat, ibst2 and ibst3, which are the same for every sub-batch, so
    // nothing would be finished later either.
    if (KETDONE.ketdone == 0) return;
    // Starts at 0 once gv has been filled for the sub-batch and is then handed from one OTTERLL
    // call to the next without a reset between the sides.
    I4 flip = 0;
    for (I4 s = 1; s <= 2; ++s) {
      I4 tk = LRAISE(t, s);
      OTTERLL(n, tk, iord, flip, gv);
      TRNSFM(vkr[s - 1], vkc, tk, two, n, gv);
      const double* di = vkc;
      if (LLOWER(t, s) != kNone) {
        I4 tl = LLOWER(t, s);
        OTTERLL(n, tl, iord, flip, gv);
        // The lowered block follows directly after the raised components, where DASSEM expects it.
        // The plan's 2 * mxc words per item for vkc hold both.
        double* low = vkc + static_cast<idx>(n) * NCARTPR(tk);
        // Type 0 has a single component, so its n values are copied without a transformation.
        if (tl == 0) {
          const blas_int cnt = n;
          SCOPY(cnt, vkl[s - 1], one, low, one);
        } else {
          TRNSFM(vkl[s - 1], low, tl, two, n, gv);
        }
        // Without a lowered part di stays at vkc, and the raised block alone goes to GRAABCNZ.
        if (t != 0) {
          DASSEM(vkc, dvk, n, t, s, two);
          di = dvk;
        }
      }
      GRAABCNZ(n, t, s, three, four, ind, di, mode);
    }
  }
}

}  // namespace tarvex
