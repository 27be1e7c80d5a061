/*
 * Processes one batch of ndo ket combinations against the bra pairs of one kind and hands blocks
 * of them to the integral builders. PROCABCN lays its arrays out in the shared trunk, has the
 * combination data generated, builds the Pmr coefficients and contracts them with the ket vectors.
 * It then splits the work by distance: loop 1 takes blocks in which some bra primitive pairs are
 * far, loop 2 those in which none is. Both go through start_pair and then build, and one closing
 * call finishes the ket side. Trunk space above the fixed layout is scratch, tracked by itrmark
 * and reused between stages.
 */
#include "integrals/multicentre/procabcn.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "frame/fatal.h"
#include "frame/memory.h"
#include "integrals/driver/onecentre_pairs.h"
#include "integrals/driver/tables.h"
#include "integrals/kernels/components.h"
#include "integrals/multicentre/aabcn_prep.h"
#include "integrals/gradients/mkaabckd.h"
#include "integrals/gradients/mkdaabcko.h"
#include "integrals/gradients/mkdaabcn.h"
#include "integrals/multicentre/batch_index.h"
#include "integrals/multicentre/mkaabck.h"
#include "integrals/multicentre/mkaabcko.h"
#include "integrals/multicentre/mkaabcn.h"
#include "integrals/multicentre/pipectl.h"
#include "integrals/multicentre/pmr.h"
#include "numlib/sorts.h"
#include "recio/recio.h"
#include "state/atei.h"
#include "state/blocks.h"

namespace tarvex {

// The exchange builders in PROCABCN run only while nkexch is above 0.
AabcnExchBlock AABCNEXCH{};

namespace {

using idx = std::ptrdiff_t;
using I4 = std::int32_t;

constexpr I4 kLd = kKetLd;

void log_trunk(I4 top) {
  I4 nt = ATEICTL.ntrunk;
  // The exit report points to the output file: the cause stands there too.
  GIVEUP();
  recio::write_list(RUNCTL.ilog, "Ntrunk too large here", top, nt);
  recio::write_list(IOUNIT.iout, "Ntrunk too large here", top, nt);
  SPLAT();
}

// Moves itrmark to top, or ends the run when the trunk is too small.
void mark_at(std::int64_t top) {
  // The 64-bit request is cut to the largest 32-bit value for the message, so an oversized one
  // does not print as a negative number.
  if (top > ATEICTL.ntrunk) log_trunk(static_cast<I4>(std::min<std::int64_t>(top, 2147483647)));
  ATEICTL.itrmark = static_cast<I4>(top);
}

// pos is a 1-based position counted in doubles. The layout grants integer arrays one double per
// element, more than they fill.
template <typename T>
T* word(double* trunk, std::int64_t pos) {
  return reinterpret_cast<T*>(trunk + (pos - 1));
}

}  // namespace

// Prefix sums of the sizes: o[i] is the 1-based word where array i starts, and o[29] the first
// word after the last array. With o0 = 101 and ndo = 10 the first starts are 101, 111, 131, 161
// and 171. Sizes are formed in 64 bits so that a total beyond the 32-bit range still reaches the
// caller's check intact.
ProcabcnLayout procabcn_layout(I4 o0, I4 ndo, I4 ncon, I4 ncl, I4 L, I4 NB, I4 T, I4 H2) {
  using I8 = std::int64_t;
  const I8 nd = ndo, nc = ncon, cl = ncl, nq = ncon - ncl, nh1 = kern::loffset(L + 1) - 1;
  const I8 lp = L + 1, rows = nc * nd;
  // Gradient mode needs five slots of mxntk terms: the plain coefficients, then the raised and the
  // lowered ones of both sides.
  const I8 ucd = ATEICTL.igradp != 0 ? 5 * I8{PIPECTL.mxntk} * rows : T * rows;
  const I8 size[29] = {
      nd,                                 // o0 KIAT
      2 * nd,                             // o1 KBF
      3 * nd,                             // o2 GPAIR
      nd,                                 // o3 KIDS
      ucd, 0, 0, 0, 0,                    // o4 UCD (o5..o8: inside the gradient slots)
      3 * nd * cl,                        // o9 PQCL
      3 * nd * nq,                        // o10 PQQ
      rows,                               // o11 R2PQ
      rows,                               // o12 UBCD
      rows,                               // o13 SKD
      2 * rows,                           // o14 ABD
      nd * cl * lp,                       // o15 ZCL
      rows * H2,                          // o16 UQD
      nd * H2,                            // o17 RHOD
      lp * nh1,                           // o18 NMR
      I8{pmr_slots(L)} * nh1 * rows,      // o19 Pmr
      rows * lp * NB,                     // o20 PMRUQ
      2 * I8{NB},                         // o21 LOHI
      nd * std::max<I8>(AAPRTAB.mxnhb, 1),  // o22 DBRA
      rows * lp * NB,                     // o23 ZACC
      I8{NB} * std::max<I8>(PIPECTL.mxtrip, 1),  // o24 PQIDX
      nd * cl * (nh1 + 1),                // o25 RCL
      nd * NB,                            // o26 CLPROJ
      nd * NB,                            // o27 CLZERO
      cl * nd * std::max<I8>(nh1, 1),     // o28 RCLX
  };
  ProcabcnLayout y{};
  y.o[0] = o0;
  for (int i = 0; i < 29; ++i) y.o[i + 1] = y.o[i] + size[i];
  return y;
}

void PROCABCN(const I4& iuq, const I4& irho, const I4& ifill, const I4& nhb2, const I4& nsub,
              const I4& /*iuc*/, const I4& t, const I4& ncon, const I4& ncl, const I4* subket,
              const I4* isel, const I4& ndo, const I4& nbat, const I4& lsum, const I4& ltotk,
              const I4& icatk, const I4& /*nbmax*/, const I4* nzrest, const I4* izof1,
              const I4* izof2, const I4* /*izof3*/, const I4* izfar, const I4* izrow,
              const std::int64_t& izm1, const std::int64_t& izm2, const std::int64_t& /*izm3*/,
              const std::int64_t& izmcl, const I4& k, const I4* ntrg, const I4* ntlg,
              const double* dsel, const double* uc, const double* ucr1,
              const double* ucr2, const double* ucl1, const double* ucl2,
              const double* ubc, const double* pmra, const I4* nmra, const void* fok,
              double* trunk, const KetPrimArrays& ket, const ExpPairTables& tab) {
  PipectlBlock& P = PIPECTL;
  AabcflgBlock& F = AABCFLG;
  const AaprtabBlock& A = AAPRTAB;
  P.istr0ok = 1;
  F.istrat = 0;
  // tcutb is the highest bra type that runs in the usual mode; 10000 means no limit. For icatk 2
  // or 3 the atom of the first combination decides for the whole batch: 0 when its iatno is 1,
  // otherwise 2.
  I4 tcutb = 10000;
  if (icatk == 2 || icatk == 3) tcutb = ATOMS.iatno(isel[kLd]) == 1 ? 0 : 2;
  // nh1 counts the components of levels 1..L: L = 2 gives 10 - 1 = 9, three of level 1 and six of
  // level 2.
  const I4 nq = ncon - ncl, NB = A.ncmpdo(k), L = lsum, nh1 = kern::loffset(L + 1) - 1;
  const I4 T = NTERM(t, 2), H2 = nhb2, nlevk = A.ipdo(k);
  const I4* levk = &A.LEVDO(1, k);
  const I4* kterms = &TERMQ(1, IFTERM(t, 2));
  const idx nd = ndo, rows = static_cast<idx>(ncon) * ndo;

  // 2. The layout.
  const ProcabcnLayout y = procabcn_layout(ifill, ndo, ncon, ncl, L, NB, T, H2);
  const std::int64_t o29 = y.o[29];
  // Nothing has been written to the trunk yet, so a trunk that is too small ends the run before an
  // array can spill over its end.
  if (o29 > ATEICTL.ntrunk) {
    I4 want = static_cast<I4>(std::min<std::int64_t>(o29, 2147483647)), nt = ATEICTL.ntrunk;
    recio::write_list(IOUNIT.iout, "Too much memory asked for in procabc");
    recio::write_list(IOUNIT.iout, "Want x trunk is y", want, nt);
    SPLAT();
  }
  // From here on itrmark is the first free word, and later stages take their scratch from there.
  ATEICTL.itrmark = static_cast<I4>(o29);
  I4* kiat = word<I4>(trunk, y.o[0]);
  I4* kbf = word<I4>(trunk, y.o[1]);
  double* gpair = word<double>(trunk, y.o[2]);
  I4* kids = word<I4>(trunk, y.o[3]);
  double* ucd = word<double>(trunk, y.o[4]);
  double* pqcl = word<double>(trunk, y.o[9]);
  double* pqq = word<double>(trunk, y.o[10]);
  double* r2pq = word<double>(trunk, y.o[11]);
  double* ubcd = word<double>(trunk, y.o[12]);
  double* skd = word<double>(trunk, y.o[13]);
  double* abd = word<double>(trunk, y.o[14]);
  double* zcl = word<double>(trunk, y.o[15]);
  double* uqd = word<double>(trunk, y.o[16]);
  double* rhod = word<double>(trunk, y.o[17]);
  I4* nmr = word<I4>(trunk, y.o[18]);
  double* pmr = word<double>(trunk, y.o[19]);
  double* pmruq = word<double>(trunk, y.o[20]);
  I4* lohi = word<I4>(trunk, y.o[21]);
  double* dbra = word<double>(trunk, y.o[22]);
  double* zacc = word<double>(trunk, y.o[23]);
  I4* pqidx = word<I4>(trunk, y.o[24]);
  double* rcl = word<double>(trunk, y.o[25]);
  double* clproj = word<double>(trunk, y.o[26]);
  double* clzero = word<double>(trunk, y.o[27]);
  double* rclx = word<double>(trunk, y.o[28]);


  // 3. A pre-built R-integral array: its index table.
  const bool prebuilt = pmra != nullptr && nmra != nullptr;
  // A ready-made array comes with its own slot numbering, so NMR is loaded here and CALPMR is not
  // run.
  if (prebuilt) NMRLOAD(nh1, L, nmr, nmra, P.lmaxk);

  // 4. Bra types of the kind in order of first appearance.
  I4 btypl[15], nbt[15] = {};
  I4 ntypes = 0;
  for (I4 p = 1; p <= A.npraa(k); ++p) {
    const I4 tb = A.IPRTYP(p, k);
    if (nbt[tb]++ == 0) btypl[ntypes++] = tb;
  }
  // Cleared once per call and not in start_pair, because ZACC gathers over the bra pairs until the
  // closing ket step.
  std::fill(zacc, zacc + rows * (L + 1) * NB, 0.0);

  // 5. Component-sum table.
  std::fill(pqidx, pqidx + static_cast<idx>(NB) * std::max(P.mxtrip, 1), 0);
  const bool grad = ATEICTL.igradp != 0;
  if (!grad) {
    PQTAB(nh1, NB, T, P.mxtrip, nlevk, levk, kterms, pqidx);
  } else {
    // The raised and lowered ket types of both sides.
    for (I4 side = 1; side <= 2; ++side)
      for (I4 code : {LRAISE(t, side), LLOWER(t, side)}) {
        // The value 666 means there is no type to add; for other codes the magnitude alone names
        // the type.
        if (code == 666) continue;
        const I4 tt = std::abs(code), nt = NTERM(tt, 2), none[3] = {0, 0, 0};
        const I4 mxin[3] = {MXTERM(1, tt, 2), MXTERM(2, tt, 2), MXTERM(3, tt, 2)};
        I4 mx[3];
        // Static storage is shared between calls, as with nfar and colv below, so two threads must
        // not run PROCABCN at once.
        static I4 terms[4 * 324];
        SETPNB(terms, &TERMQ(1, IFTERM(tt, 2)), nt, mx, mxin, none);
        PQTAB(nh1, NB, nt, P.mxtrip, nlevk, levk, terms, pqidx);
      }
  }

  const I4 mode0 = MODETAB[icatk];
  const GroupData grp{nsub, H2, T, subket, trunk + (iuq - 1), uc, trunk + (irho - 1), ubc,
                      bw_real(ATEICTL.idist)};
  const CombData out{kiat, kids, kbf, gpair, pqcl, pqq, r2pq, ubcd, skd, abd, uqd, ucd, rhod};

  // NFAR(p, 0:npp) of every pair of the kind (npp up to the kind's largest primitive-pair count),
  // and the call's order of the combinations.
  I4 pmax = 0;
  for (I4 p = 1; p <= A.npraa(k); ++p) pmax = std::max(pmax, A.NPPR(p, k));
  static std::vector<I4> nfar;
  // NFAR(p, j) counts leading combinations in the order ord. j = 0 has a column of its own, hence
  // pmax + 1.
  const idx ldf = pmax + 1;
  nfar.assign(static_cast<std::size_t>(A.npraa(k)) * ldf, 0);
  auto NFAR = [&](I4 p, I4 j) -> I4& { return nfar[(p - 1) * ldf + j]; };
  I4 ord[kLd], iselpos[kLd], izrows[kLd];
  for (I4 d = 0; d < ndo; ++d) ord[d] = d + 1;
  // The merge in 7.1 needs rising DSEL, and sorting makes each block a consecutive run of rows.
  // Without far ket pairs there is one block per bra pair, and the list order will do.
  if (ncl > 0) INDEXX(ndo, dsel, ord);
  for (I4 d = 0; d < ndo; ++d) {
    // Rows now follow the sorted order; iselpos leads from a sorted row back to its position in
    // the batch arrays.
    iselpos[d] = isel[(ord[d] - 1) + 3 * kLd];
    izrows[d] = ncl > 0 ? izrow[iselpos[d] - 1] : iselpos[d];
  }
  // Columns in this call of the primitive pairs j of combination d: far ones first when ncl > 0.
  static std::vector<I4> colv;
  colv.resize(static_cast<std::size_t>(std::max(ncon, 1)));
  I4* const cols = colv.data();
  // A ket primitive pair is far when its squared distance from the atom exceeds qext. Far ones
  // fill columns 0..ncl-1 and near ones start at ncl, so a combination must have exactly ncl far
  // ones or the columns would collide. With ncon = 4, ncl = 2 and j = 1 and 3 far, col becomes 2,
  // 0, 3, 1.
  auto call_columns = [&](I4 d, I4* col) {
    const I4 e = isel[(ord[d] - 1) + 2 * kLd] - 1, a = isel[(ord[d] - 1) + kLd];
    I4 kf = 0, kn = ncl;
    for (I4 j = 0; j < ncon; ++j) {
      col[j] = j;
      if (ncl == 0) continue;
      const idx q = e + static_cast<idx>(kLd) * j;
      const double dx = ket.pkx[q] - ATOMS.coord(a, 1), dy = ket.pky[q] - ATOMS.coord(a, 2),
                   dz = ket.pkz[q] - ATOMS.coord(a, 3);
      col[j] = dx * dx + dy * dy + dz * dz > ket.qext[q] ? kf++ : kn++;
    }
  };
  // Gradient mode: the raised and lowered ket coefficients in the slots after UCD (raised side
  // 1, raised side 2, lowered side 1, lowered side 2), each mxntk ncon ndo words.
  const idx uslot = static_cast<idx>(P.mxntk) * rows;
  // Reads kids, which GENDATN or GENCLDATN fills, so it runs after them. call_columns gives these
  // coefficients the same column order as the rows that build_pmr copies.
  auto derivative_rows = [&]() {
    const double* src[4] = {ucr1, ucr2, ucl1, ucl2};
    const I4 cnt[4] = {ntrg[0], ntrg[1], ntlg[0], ntlg[1]};
    const idx ns = nsub, nc = ncon;
    for (I4 d = 0; d < ndo; ++d) {
      call_columns(d, cols);
      const I4 sub = kids[d] - 1;
      for (int w = 0; w < 4; ++w)
        for (I4 r = 0; r < cnt[w]; ++r)
          for (I4 j = 0; j < ncon; ++j)
            ucd[uslot * (w + 1) + d + nd * cols[j] + rows * r] = src[w][sub + ns * (j + nc * r)];
    }
  };
  const I4 iopt432 = JOBOPTS.iopt(432), slots = pmr_slots(L);
  auto build_pmr = [&](const double* pq) {
    if (prebuilt) {
      // This call's rows of the flush's array (batch position fastest, then the primitive pair
      // in list order): per combination its primitive pairs in the call's order, far ones first.
      const idx nb = nbat, nbc = nb * ncon, nhk = P.nhupk;
      for (I4 d = 0; d < ndo; ++d) {
        call_columns(d, cols);
        for (I4 j = 0; j < ncon; ++j) {
          const I4 col = cols[j];
          for (I4 s = 0; s < slots; ++s)
            for (I4 c = 0; c < nh1; ++c)
              pmr[d + nd * col + rows * (c + static_cast<idx>(nh1) * s)] =
                  pmra[(iselpos[d] - 1) + nb * j + nbc * (c + nhk * s)];
        }
      }
      return;
    }
    const I4 n = ncon * ndo;
    // CALPMR leaves slots it does not reach untouched, so without this option they keep whatever
    // the trunk held before; NMR tells which slots count.
    if (iopt432 == 432) PMRZERO(n, slots, nh1, pmr);
    CALPMR(n, L, nh1, nmr, pmr, pq);
  };

  if (ncl == 0) {
    // Counts all combinations as near for each bra primitive pair, which sends the whole work to
    // loop 2.
    for (I4 p = 1; p <= A.npraa(k); ++p) NFAR(p, 0) = ndo;
    GENDATN(ndo, ncon, ncl, isel, ord, ket, grp, out);
    if (grad) derivative_rows();
    // With ncl = 0 the near vectors PQQ already cover all products, so nothing has to be joined
    // first.
    build_pmr(pqq);
    for (I4 l = 0; l <= 14; ++l) F.iclsl[l] = 1;
    const I4 n = ncon * ndo;
    PMRBYUQK(NB, n, nh1, L, T, F.iclsl, nlevk, levk, kterms, lohi, nmr, pmr, uqd, pmruq, pqidx);
  } else {
    // 7.1 Near counts by merging the DSEL order with the kind's sorted bra keys.
    const double* key = SHPKEYS.key(k);
    const I4* kix = SHPKEYS.index(k);
    // Both lists must rise: c then moves once through the combinations, and c - 1 is the number
    // whose DSEL is at most the key.
    I4 c = 1;
    for (I4 i = 0; i < SHPKEYS.NKEY[k - 1]; ++i) {
      while (c <= ndo && dsel[ord[c - 1] - 1] <= key[i]) ++c;
      NFAR(kix[i], kix[i + SHPKEYS.ld]) = c - 1;
    }
    for (I4 p = 1; p <= A.npraa(k); ++p) {
      const I4 npp = A.NPPR(p, k);
      // The last count is ndo so that no combination falls out of the blocks, and the running
      // minima keep the counts from falling as j grows. Counts 3, 7, 5 for j = 0..2 with npp = 3
      // and ndo = 10 become 3, 5, 5, 10: loop 2 takes 3 combinations, and loop 1 takes 2 at jb =
      // 1, none at jb = 2 and 5 at jb = 3.
      NFAR(p, npp) = ndo;
      for (I4 jb = npp; jb >= 1; --jb) NFAR(p, jb - 1) = std::min(NFAR(p, jb - 1), NFAR(p, jb));
    }
    // 7.2 Far pairs first.
    const I4 calcr = mode0 != 2 ? 1 : 0;
    GENCLDATN(ndo, ncon, ncl, isel, ord, ket, grp, out, nbat, L, izrow, bw_real(izmcl), zcl,
              calcr, rclx);
    if (grad) derivative_rows();
    // 7.3 R-integral array over all products.
    double* rt = trunk + (ATEICTL.itrmark - 1);
    if (!prebuilt) {
      if (ATEICTL.itrmark + 3 * rows > ATEICTL.ntrunk) log_trunk(ATEICTL.itrmark + static_cast<I4>(3 * rows));
      ADDRT(ndo, ncon, ncl, nq, pqcl, pqq, rt);
    }
    build_pmr(rt);
    // 7.4 Levels that need the quantum treatment.
    I4 anyfar = 0;
    for (I4 p = 1; p <= A.npraa(k); ++p) anyfar = anyfar || NFAR(p, 0) > 0;
    for (I4 l = 0; l <= 14; ++l) F.iclsl[l] = 0;
    bool some = false;
    for (I4 it = 0; it < ntypes; ++it) {
      const I4 tb = btypl[it];
      // The same test as in start_pair, which drops these types, so their levels need no PMRUQ.
      if (tb > tcutb && icatk != 3) continue;
      I4 flag = anyfar;
      for (I4 p = 1; p <= A.npraa(k) && flag == 0; ++p) {
        if (A.IPRTYP(p, k) != tb) continue;
        // Near ket pairs are reason enough. Without them a filled block needs PMRUQ when jb <
        // NPPR, since at jb = NPPR no near bra primitive pair is left.
        if (nq > 0) flag = 1;
        for (I4 jb = 1; jb < A.NPPR(p, k) && flag == 0; ++jb)
          if (NFAR(p, jb) > NFAR(p, jb - 1)) flag = 1;
      }
      some = some || flag != 0;
      CLASSP(flag, F.iclsl, NTERM(tb, 1), &TERMQ(1, IFTERM(tb, 1)));
      if (grad)
        for (I4 code : {LRAISE(tb, 1), LLOWER(tb, 1)})
          if (code != 666) CLASSP(flag, F.iclsl, NTERM(std::abs(code), 1), &TERMQ(1, IFTERM(std::abs(code), 1)));
    }
    // 7.5 Pmr by the ket vectors: over the far primitive pairs too wherever a block treats them
    // quantum-mechanically (loop 2, or near bra primitive pairs of a loop-1 block).
    I4 farq = anyfar;
    for (I4 p = 1; p <= A.npraa(k) && farq == 0; ++p)
      for (I4 jb = 1; jb < A.NPPR(p, k) && farq == 0; ++jb)
        if (NFAR(p, jb) > NFAR(p, jb - 1)) farq = 1;
    if (some) {
      // With farq = 0 the filled blocks have all their bra primitive pairs far, so the far ket
      // columns of PMRUQ are cleared and not summed.
      if (farq == 0)
        PMRBYUQKCL(NB, ndo, ncl, nq, ncon, nh1, L, T, F.iclsl, nlevk, levk, kterms, lohi, nmr, pmr,
                   uqd, pmruq, pqidx);
      else
        PMRBYUQK(NB, static_cast<I4>(rows), nh1, L, T, F.iclsl, nlevk, levk, kterms, lohi, nmr,
                 pmr, uqd, pmruq, pqidx);
    }
    // 7.6 Far R integrals and their projection.
    PMRZEROCL(nh1, L, L, ndo, ncon, ncl, zcl, pmr, nmr, rcl);
    CLASPROJ(nsub, NB, ndo, ncon, ncl, nh1, T, kids, nlevk, levk, pqidx, kterms, rcl, uqd, clproj);
    std::fill(clzero, clzero + nd * NB, 0.0);
  }

  // Bra pair p: mode, the bra/ket switch and the bra densities; false when the pair is skipped.
  const bool full = INTMODE.w94_1(4) != 0;
  I4 ketflg = 0, lastbra = 0, lastmode = 0;
  bool any0 = false;
  I4 ibst1 = 0, ibst2 = 0, ibst3 = 0;
  const double* ninn = bw_real(A.iuaap);
  // Types up to tcutb run in mode0; above it pairs are dropped, except that icatk = 3 runs them in
  // mode 1. DBRA is refilled from its start, so build for pair p must come before the next
  // start_pair. ketflg, lastbra and lastmode keep the last accepted pair for the closing ket call.
  auto start_pair = [&](I4 p, I4 tb, I4& mode) {
    mode = mode0;
    if (tb > tcutb) {
      if (icatk != 3) return false;
      mode = 1;
    }
    ketflg = full || mode > 1 ? 1 : 0;
    if (ketflg) {
      const I4 nhb1 = NHBLK(tb, 1);
      UAADUMP(ndo, p, nhb1, kiat, ninn, dbra, &A.IPRPOS(1, 1));
    }
    ibst1 = 0;
    lastbra = tb;
    lastmode = mode;
    return true;
  };
  auto lab_of = [&](I4 tb) {
    const I4 lab = LTOTPR[tb] + ltotk;
    // The arrays were sized for level L, so a higher total would run past them.
    if (lab > L) {
      recio::write_list(RUNCTL.ilog, "Lmxabc is wrong");
      SPLAT();
    }
    return lab;
  };
  const I4 nk = ATKINDS.nkat(k);
  // Handles the nblk combinations from sorted row f on. The combination is the fastest index of
  // the work arrays, so adding f to a pointer moves its columns to the block: f = 3 and nblk = 2
  // address rows 4 and 5. kiat and kbf go in unshifted, with f beside them. The first jb bra
  // primitive pairs are far, and nrest = npp - jb remain near.
  auto build = [&](I4 p, I4 tb, I4 mode, I4 jb, I4 nblk, I4 f, I4 lab, const double* d1,
                   const double* d2) {
    const I4 npp = A.NPPR(p, k), nhl = kern::loffset(lab + 1) - 1;
    const I4 nrest = npp - jb;
    DECISOR(ncon, ncl, nq, npp, jb, nrest, nhl, lab, NHBLK(tb, 1), NHBLK(t, 2), NTERM(tb, 1),
            NTERM(t, 2), nbt[tb], F.istrat);
    // Remembers that at least one block ended with istrat 0; the closing call in gradient mode
    // depends on it.
    if (F.istrat == 0) any0 = true;
    if (ketflg && grad) {
      const idx r = f;
      // The derivative slots go in as 1, 3, 2, 4: raised and lowered for side 1, then the same for
      // side 2. derivative_rows stores them in a different order, both raised ones first.
      MKDAABCN(NB, ibst1, ibst2, ibst3, nsub, nk, L, nblk, ndo, ncon, ncl, nq, npp, jb, p, k, nh1,
               tb, t, lab, mode, f, kiat, kbf, kids + r, pqidx, uqd + r, rhod + r, gpair + r,
               pqcl + r, pqq + r, r2pq + r, ubcd + r, skd + r, abd + r, zcl, pmruq + r, lohi, dbra,
               nmr, pmr + r, zacc + r, dbra + r, ucd + r, ucd + uslot + r, ucd + 3 * uslot + r,
               ucd + 2 * uslot + r, ucd + 4 * uslot + r, rcl + r, clproj + r, clzero + r,
               trunk + r, d1, d2, trunk + (ATEICTL.itrmark - 1), fok);
    } else if (ketflg) {
      const idx r = f;
      MKAABCN(NB, ibst1, ibst2, ibst3, nsub, nk, L, nblk, ndo, ncon, ncl, nq, npp, jb, p, k, nh1,
              tb, t, lab, mode, f, kiat, kbf, kids + r, pqidx, uqd + r, rhod + r, gpair + r,
              pqcl + r, pqq + r, r2pq + r, ubcd + r, skd + r, abd + r, zcl, pmruq + r, lohi, dbra,
              nmr, pmr + r, zacc + r, dbra + r, ucd + r, rcl + r, clproj + r, clzero + r,
              trunk + r, d1, d2, trunk + (ATEICTL.itrmark - 1), fok);
    }
    // This step does not depend on ketflg, so a block may go through one builder above and one
    // here, through just one of them, or through none.
    if (mode != 2 && AABCNEXCH.nkexch > 0 && grad) {
      const idx r = f;
      MKDAABCKO(nblk, ndo, ncon, ncl, nq, npp, jb, p, k, tb, t, lab, mode, f, kiat, kbf, gpair + r,
                pqcl + r, pqq + r, r2pq + r, ubcd + r, skd + r, abd + r, zcl + r, d1, d2,
                rclx + r, trunk + (ATEICTL.itrmark - 1), fok);
    } else if (mode != 2 && AABCNEXCH.nkexch > 0) {
      const idx r = f;
      MKAABCKO(nblk, ndo, ncon, ncl, nq, npp, jb, p, k, tb, t, lab, mode, f, kiat, kbf, gpair + r,
               pqcl + r, pqq + r, r2pq + r, ubcd + r, skd + r, abd + r, zcl + r, d1, d2, rclx + r,
               trunk + (ATEICTL.itrmark - 1));
    }
  };

  if (ncl > 0) {
    // 7.7 Dump areas.
    I4 bmax = 0, rmax = 0;
    for (I4 p = 1; p <= A.npraa(k); ++p)
      for (I4 jb = 1; jb <= A.NPPR(p, k); ++jb) {
        const I4 step = NFAR(p, jb) - NFAR(p, jb - 1);
        if (step <= 0) continue;
        bmax = std::max(bmax, step);
        rmax = std::max(rmax, A.NPPR(p, k) - jb);
      }
    const std::int64_t d1 = ATEICTL.itrmark;
    const std::int64_t d2 = d1 + std::int64_t{L + 1} * nq * bmax * pmax;
    // The mark must lie past both areas before build runs, since the builders get their scratch at
    // that word.
    mark_at(d2 + std::int64_t{ncl} * bmax * rmax * (L + 1));
    double* dump1 = trunk + (d1 - 1);
    double* dump2 = trunk + (d2 - 1);
    // 7.8 Loop 1: blocks with far bra primitive pairs.
    for (I4 it = 0; it < ntypes; ++it) {
      const I4 tb = btypl[it], lab = lab_of(tb);
      for (I4 p = 1; p <= A.npraa(k); ++p) {
        if (A.IPRTYP(p, k) != tb) continue;
        I4 mode;
        if (!start_pair(p, tb, mode)) continue;
        const I4 npp = A.NPPR(p, k);
        for (I4 jb = 1; jb <= npp; ++jb) {
          // Block jb is the run of 0-based sorted rows NFAR(p, jb-1) to NFAR(p, jb) - 1; equal
          // counts give an empty block.
          const I4 f = NFAR(p, jb - 1), nblk = NFAR(p, jb) - f;
          if (nblk <= 0) continue;
          // Gradient mode asks for one order more than the level of the block.
          const I4 lz = lab + (grad ? 1 : 0);
          ZEROMDUMP(nbat, k, p, npp, lz, jb, ncl, nq, nblk, f, nzrest, izof1, izof2, izfar,
                    izrows, tab, izm1, izm2, dump1, dump2);
          build(p, tb, mode, jb, nblk, f, lab, dump1, dump2);
        }
      }
    }
  }
  // 8. The loop-2 area.
  mark_at(o29 + std::int64_t{pmax} * ncon * ndo * (L + 1));
  double* dump = trunk + (o29 - 1);
  // 9. Loop 2: combinations near for every bra primitive pair.
  for (I4 it = 0; it < ntypes; ++it) {
    const I4 tb = btypl[it];
    for (I4 p = 1; p <= A.npraa(k); ++p) {
      // A count of 0 means that the blocks of loop 1 already cover all combinations of this pair.
      if (A.IPRTYP(p, k) != tb || NFAR(p, 0) <= 0) continue;
      I4 mode;
      if (!start_pair(p, tb, mode)) continue;
      const I4 npp = A.NPPR(p, k), nblk = NFAR(p, 0), zero = 0, lab = lab_of(tb);
      const I4 lz = lab + (grad ? 1 : 0);
      if (ncl == 0)
        ZEROMDUMPB(nbat, k, p, npp, lz, ncon, nblk, izof1, iselpos, tab, izm1, dump);
      else
        ZEROMDUMPC(nbat, k, p, npp, lz, ncon, ncl, nq, nblk, zero, nzrest, izof1, izof2, izfar,
                   izrows, tab, izm1, dump);
      build(p, tb, mode, zero, nblk, zero, lab, dump, trunk);
    }
  }
  // 10. The ket side of the accumulated increments.
  F.istrat = 0;
  // One call serves the bra pairs together. ketflg is still 0 when no pair was accepted, and then
  // nothing is done. Gradient mode also asks for a block that had istrat 0, or for a non-zero
  // ibst3.
  if (ketflg && grad && (any0 || ibst3 != 0)) {
    const I4 zero = 0;
    MKAABCKD(ibst1, ibst2, ibst3, nsub, nk, L, ndo, ndo, ncon, ncl, nq, k, nh1, NB, lastbra, t, L,
             lastmode, zero, kiat, kbf, kids, dbra, pqidx, gpair, pqcl, pqq, r2pq, ubcd, skd, abd,
             zcl, pmruq, lohi, nmr, pmr, zacc, dbra, ucd, ucd + uslot, ucd + 3 * uslot,
             ucd + 2 * uslot, ucd + 4 * uslot, rcl, clproj, clzero, trunk, trunk, trunk, trunk,
             trunk + (o29 - 1), trunk, trunk + (ATEICTL.itrmark - 1), fok);
  } else if (ketflg && !grad) {
    const I4 zero = 0;
    MKAABCK(ibst1, ibst2, ibst3, nsub, nk, L, ndo, ndo, ncon, ncl, nq, k, nh1, NB, lastbra, t, L,
            lastmode, zero, kiat, kbf, kids, dbra, pqidx, gpair, pqcl, pqq, r2pq, ubcd, skd, abd,
            zcl, pmruq, lohi, nmr, pmr, zacc, dbra, ucd, rcl, clproj, clzero, trunk,
            trunk + (o29 - 1), trunk, trunk + (ATEICTL.itrmark - 1), fok);
  }
}

}  // namespace tarvex
