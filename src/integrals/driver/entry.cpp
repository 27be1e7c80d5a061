// Entry of the two-electron-integral package and its own set-up steps.
#include "integrals/driver/entry.h"

#include <cmath>
#include <functional>
#include <limits>

#include "files/strip_store.h"
#include "frame/fatal.h"
#include "frame/memory.h"
#include "frame/timing.h"
#include "integrals/driver/drivers.h"
#include "integrals/driver/onecentre_pairs.h"
#include "integrals/driver/tables.h"
#include "integrals/multicentre/abab.h"
#include "numlib/blasnames.h"
#include "recio/recio.h"
#include "state/blocks.h"

namespace tarvex {

namespace {

using I4 = std::int32_t;

// Prepares what the integral drivers need, hands over to the strip or full-matrix driver and
// cleans up afterwards. ghgp_begin turns away gradient runs it cannot serve, allocates the pool
// arrays, publishes their positions in ATEICTL and GHGPARR, fills the pair, distance and cut-off
// tables and, in strip mode, reorders the stored matrices. ZGHGPINT then picks the driver, and
// ghgp_end frees the arrays the driver has not released. Word 4 of w94_1 at zero selects strip
// mode; it is read anew at each test, so it must not change between set-up and driver.
bool strip_mode() { return INTMODE.w94_1(4) == 0; }

// A pool position as the package's 4-byte words hold it; a position past their range ends the run
// before the call has changed anything.
std::int32_t to_index(std::int64_t ipt, const char* name) {
  constexpr std::int64_t most = std::numeric_limits<std::int32_t>::max();
  if (ipt > most) {
    GIVEUP();
    const std::int32_t lim = static_cast<std::int32_t>(most);
    recio::write_list(IOUNIT.iout, " pool position past the integral package's 4-byte words: ", name, ipt, lim);
    SPLAT();
  }
  return static_cast<std::int32_t>(ipt);
}

// Every primitive pair of shells of type codes (l1, l2) on the representative atoms of two kinds.
void each_primitive_pair(const std::function<void(I4 l1, I4 l2, I4 K1, I4 r1, I4 p1, I4 K2, I4 r2, I4 p2)>& fn) {
  // The first atom listed for a kind stands for all atoms of that kind. Ordered pairs are visited,
  // (l1, l2) as well as (l2, l1), so a table over (p1, K1, p2, K2) is filled on both sides without
  // a mirroring step. Shells with a type code outside 1 to 5 are passed over and leave their
  // entries unset.
  const I4 nkind = ATKINDS.nkind;
  for (I4 l1 = 1; l1 <= 5; ++l1)
    for (I4 l2 = 1; l2 <= 5; ++l2)
      for (I4 K1 = 1; K1 <= nkind; ++K1) {
        const I4 r1 = ATKINDS.katlst(ATKINDS.kofs(K1));
        for (I4 s1 = 1; s1 <= ATSHELLS.nshat(r1); ++s1) {
          if (ATSHELLS.lshat(r1, s1) != l1) continue;
          for (I4 K2 = 1; K2 <= nkind; ++K2) {
            const I4 r2 = ATKINDS.katlst(ATKINDS.kofs(K2));
            for (I4 s2 = 1; s2 <= ATSHELLS.nshat(r2); ++s2) {
              if (ATSHELLS.lshat(r2, s2) != l2) continue;
              for (I4 p1 = ATSHELLS.iprmlo(r1, s1); p1 <= ATSHELLS.iprmhi(r1, s1); ++p1)
                for (I4 p2 = ATSHELLS.iprmlo(r2, s2); p2 <= ATSHELLS.iprmhi(r2, s2); ++p2)
                  fn(l1, l2, K1, r1, p1, K2, r2, p2);
            }
          }
        }
      }
}

// First index fastest, all four counted from 1. With mxprmk 10 and 2 kinds, (p1, K1, p2, K2) = (3,
// 2, 1, 2) gives 2 + 10 (1 + 2 (0 + 10 * 1)) = 212 in a table of 400 words.
std::int64_t apidx(I4 p1, I4 K1, I4 p2, I4 K2) {
  const std::int64_t mp = ATEICTL.mxprmk, nk = ATKINDS.nkind;
  return (p1 - 1) + mp * ((K1 - 1) + nk * ((p2 - 1) + mp * (K2 - 1)));
}

// In gradient mode the multi-atom classes contract their derivative integrals with each request's
// own matrix, which the package reads from the request's output label (iacc 1): without it every
// gradient would be zero. They differentiate their pairs, which the derivative assembly does up to
// d-d only. Either way the run ends before anything is computed.
void refuse_gradient_run(I4 iacc) {
  // The conditions mirror the drivers' gate: with one atom, or both levels below 2, no
  // multi-centre class runs and there is nothing to refuse.
  if (ATEICTL.igradp == 0 || MOLDIMS.natom == 1 || (RUNCTL.levj < 2 && RUNCTL.levk < 2)) return;
  if (iacc != 1 && JKLIST.njk > 0) {
    GIVEUP();
    recio::write_list(IOUNIT.iout, " integral package: a gradient run reads each request's matrix from its",
                      " output label; call it to add (iacc = 1), not with iacc = ", iacc);
    SPLAT();
  }
  for (I4 a = 1; a <= MOLDIMS.natom; ++a)
    for (I4 s = 1; s <= ATSHELLS.nshat(a); ++s) {
      // Type codes up to 3 (s, p, d) pass; the first shell beyond them ends the run.
      if (ATSHELLS.lshat(a, s) <= 3) continue;
      GIVEUP();
      recio::write_list(IOUNIT.iout, " integral package: gradients reach shells up to d; atom ", a, " shell ", s,
                        " has type code ", ATSHELLS.lshat(a, s));
      SPLAT();
    }
}

}  // namespace

// Each entry is the squared distance R2 that solves exp(-R2 ab/(a+b)) num/den = 1, the exponential
// being the decay of a product of two Gaussians. For a = b = 1 the prefactor is 2, so num/den =
// exp(10) gives 20. A ratio below 1 gives a negative entry.
void SETAPCUT(const double& eps, double* apcut) {
  const double e = eps == 0.0 ? 1.0e-100 : eps;
  const double S = std::sqrt(8.0) * DFCONST.ovlfac / e;
  each_primitive_pair([&](I4 l1, I4 l2, I4 K1, I4 r1, I4 p1, I4 K2, I4 r2, I4 p2) {
    // pair_type is asked with the larger code first, so (1,2) and (2,1) share one pair type.
    const I4 t = l1 >= l2 ? pair_type(l1, l2) : pair_type(l2, l1);
    const double a = BASPRIM.exprm(p1, r1), b = BASPRIM.exprm(p2, r2);
    const double c1 = BASPRIM.cfprm(p1, r1), c2 = BASPRIM.cfprm(p2, r2);
    const I4 u = MXTERM(1, t, 2), v = MXTERM(2, t, 2), w = MXTERM(3, t, 2);
    const double num = S * std::fabs(c1 * c2) * (std::pow(a, u) + std::pow(b, v) + std::pow(a + b, w));
    const double den = std::pow(2.0 * (a + b), l1 + l2 - 0.5);
    apcut[apidx(p1, K1, p2, K2)] = ((a + b) / (a * b)) * std::log(num / den);
  });
}

void EQUIVAP(double* apcut, double* apcutt) {
  // The copy is needed because the second pass overwrites apcut while it still has to compare
  // unmodified values of partner entries.
  each_primitive_pair([&](I4, I4, I4 K1, I4, I4 p1, I4 K2, I4, I4 p2) {
    apcutt[apidx(p1, K1, p2, K2)] = apcut[apidx(p1, K1, p2, K2)];
  });
  // Partner primitive of each primitive of a kind's representative atom.
  auto partner = [](I4 K, I4 r, I4 p) {
    for (I4 s = 1; s <= ATSHELLS.nshat(r); ++s) {
      const I4 lo = ATSHELLS.iprmlo(r, s);
      if (p < lo || p > ATSHELLS.iprmhi(r, s)) continue;
      // ISPFLG 1 means the partner shell follows, -1 that it precedes, and otherwise the primitive
      // is its own partner. The position within the shell is kept: with lo = 4 and the next shell
      // starting at 7, primitive 5 maps to 8. Both halves must therefore list their primitives in
      // the same order.
      const I4 f = AAPRTAB.ISPFLG(K, s);
      if (f == 1) return ATSHELLS.iprmlo(r, s + 1) + (p - lo);
      if (f == -1) return ATSHELLS.iprmlo(r, s - 1) + (p - lo);
      return p;
    }
    return p;
  };
  each_primitive_pair([&](I4, I4, I4 K1, I4 r1, I4 p1, I4 K2, I4 r2, I4 p2) {
    const I4 q1 = partner(K1, r1, p1), q2 = partner(K2, r2, p2);
    const double v[4] = {apcutt[apidx(p1, K1, p2, K2)], apcutt[apidx(q1, K1, p2, K2)],
                         apcutt[apidx(p1, K1, q2, K2)], apcutt[apidx(q1, K1, q2, K2)]};
    const blas_int four = 4, one = 1;
    // ISAMAX compares magnitudes and returns a position counted from 1; the chosen value keeps its
    // sign. For a pair without sp halves all four candidates are the same entry, which stays as it
    // was.
    apcut[apidx(p1, K1, p2, K2)] = v[ISAMAX(four, v, one) - 1];
  });
}

// The order matters: igradp has to be set before refuse_gradient_run reads it, and that check
// comes ahead of the allocations. The stored matrices are rewritten only near the end, when every
// check that can stop the run here has passed.
void ghgp_begin(const I4& iacc, GhgpCall& call) {
  TIME1(call.tu, call.ts);
  setup_integral_tables(CUTOFFS.cut(28));
  ATEICTL.igradp = MOLDIMS.igrad;
  ATEICTL.ifull4 = 0;
  refuse_gradient_run(iacc);
  SIZEUP();
  const I4 n = JOBDIMS.nfb, whole = 0;
  const std::int64_t nn = static_cast<std::int64_t>(n) * n;
  // In strip mode the buffers hold mtrip columns, so no strip may be wider than that.
  ATEICTL.ncolden = strip_mode() ? RUNCTL.mtrip : n;
  const std::int64_t nb = ATOMORBS.nbfat, natom = MOLDIMS.natom, njk = JKLIST.njk;
  std::int64_t &iden = call.iden, &idena = call.idena, &iaojk = call.iaojk, &iatjk = call.iatjk;
  std::int64_t &icvec = call.icvec, &icold = call.icold;
  // Zero marks the two optional arrays as not allocated; ghgp_end frees them only when non-zero.
  icvec = icold = 0;
  FMALLOC("den ghgp", 2, static_cast<std::int64_t>(n) * ATEICTL.ncolden, iden);
  FMALLOC("denaghgp", 2, nb * nb * natom, idena);
  FMALLOC("aojkghgp", 2, static_cast<std::int64_t>(n) * ATEICTL.ncolden * njk, iaojk);
  FMALLOC("atjkghgp", 2, nb * nb * natom * njk, iatjk);
  ATEICTL.iden = to_index(iden, "den ghgp");
  ATEICTL.idena = to_index(idena, "denaghgp");
  ATEICTL.iaojk = to_index(iaojk, "aojkghgp");
  ATEICTL.iatjk = to_index(iatjk, "atjkghgp");
  ATEICTL.icvec = 0;
  ATEICTL.icold = 0;
  // A single request of type 0 needs no orbital vectors, so JKATAN, for one, skips this step.
  if (JKLIST.njk >= 2 || (JKLIST.njk == 1 && JKLIST.jkty(1) != 0)) {
    const I4 nocc = JOBDIMS.nocc;
    FMALLOC("cvecghgp", 2, static_cast<std::int64_t>(n) * nocc, icvec);
    RDSTRIP(n, nocc, 6, whole, bw_real(icvec));
    SWAPEV(bw_real(icvec));
    ATEICTL.icvec = to_index(icvec, "cvecghgp");
    if (RUNCTL.jkcold == 1) {
      FMALLOC("coldghgp", 2, static_cast<std::int64_t>(n) * nocc, icold);
      RDSTRIP(n, nocc, 21, whole, bw_real(icold));
      SWAPEV(bw_real(icold));
      ATEICTL.icold = to_index(icold, "coldghgp");
    }
  }
  const std::int64_t mp = ATEICTL.mxprmk, nk = ATKINDS.nkind;
  // D is the unit of the pair tables. Their four sections start at 0, D, 2D and 4D, which leaves
  // D, D, 2D and 4D words for them and explains the 8D allocated.
  const std::int64_t D = static_cast<std::int64_t>(ATEICTL.npairk) * ATEICTL.nprimk * nk;
  FMALLOC("apcut   ", 2, mp * mp * nk * nk, GHGPARR.iapcut);
  FMALLOC("aa pairs", 2, 8 * D, GHGPARR.iaapr);
  FMALLOC("dist tbl", 2, 3 * natom * natom, GHGPARR.idist);
  // The trunk: 3000000 words, or what one quartet of the job's largest four-centre classes needs
  // when that is more (g functions on two atoms); its words are counted in 4-byte integers.
  std::int64_t ntr = std::max<std::int64_t>(3000000, abab_trunk_need());
  // ntr stays 64-bit up to this test, because ATEICTL.ntrunk holds only 4 bytes and the cast below
  // would otherwise cut it.
  if (ntr > std::numeric_limits<I4>::max()) {
    GIVEUP();
    const I4 most = std::numeric_limits<I4>::max();
    recio::write_list(IOUNIT.iout, " trunk too small for one quartet of abab: ", ntr, most);
    SPLAT();
  }
  FMALLOX("trunk   ", 2, ntr, GHGPARR.itrunk);
  ATEICTL.ntrunk = static_cast<I4>(ntr);
  ATEICTL.itrunk = to_index(GHGPARR.itrunk, "trunk   ");
  ATEICTL.iapcut = to_index(GHGPARR.iapcut, "apcut   ");
  ATEICTL.idist = to_index(GHGPARR.idist, "dist tbl");
  ATEICTL.iaapr(1) = to_index(GHGPARR.iaapr, "aa pairs");
  ATEICTL.iaapr(2) = to_index(GHGPARR.iaapr + D, "aa pairs");
  ATEICTL.iaapr(3) = to_index(GHGPARR.iaapr + 2 * D, "aa pairs");
  ATEICTL.iaapr(4) = to_index(GHGPARR.iaapr + 4 * D, "aa pairs");
  fill_bfatom();
  ATPR(bw_real(ATEICTL.iaapr(1)), bw_real(ATEICTL.iaapr(2)), bw_real(ATEICTL.iaapr(3)),
       bw_real(ATEICTL.iaapr(4)));
  MKDIST(bw_real(GHGPARR.idist));
  SETAPCUT(CUTOFFS.cut(25), bw_real(GHGPARR.iapcut));
  {
    std::int64_t iapt;
    FMALLOC("apcutt  ", 2, mp * mp * nk * nk, iapt);
    // Has to follow SETAPCUT, whose values it evens out; the scratch copy is needed only for this
    // call.
    EQUIVAP(bw_real(GHGPARR.iapcut), bw_real(iapt));
    FFREE(iapt);
  }
  // The strip-mode density (and a gradient run's starting matrices) in the package's order:
  // only once the set-up has found nothing to refuse.
  if (strip_mode()) {
    std::int64_t isw;
    FMALLOC("swap mat", 2, nn, isw);
    double* sw = bw_real(isw);
    auto swap_label = [&](I4 label) {
      RDSTRIP(n, n, label, whole, sw);
      SWAPMAT(sw);
      WRSTRIP(n, n, label, whole, sw);
    };
    swap_label(5);
    // With iacc 0 the old contents are replaced, so only matrices that will be added to are
    // reordered. Two requests sharing a label would have it reordered twice, so the labels must
    // differ.
    if (iacc == 1)
      for (I4 k = 1; k <= JKLIST.njk; ++k) swap_label(JKLIST.jkrec(k));
    FFREE(isw);
  }
  // The sums are cleared at the same print level at which the drivers print them.
  if (JOBOPTS.iprt(99) >= 2) INTSTAT = IntstatBlock{};
}

// The trunk, distance, cut-off and pair arrays are not freed here. Code that runs a single class
// between ghgp_begin and ghgp_end without a driver has to call release_setup_arrays itself.
void ghgp_end(GhgpCall& call) {
  if (call.icold != 0) FFREE(call.icold);
  if (call.icvec != 0) FFREE(call.icvec);
  FFREE(call.iatjk);
  FFREE(call.idena);
  FFREE(call.iaojk);
  FFREE(call.iden);
  free_expaal();
  TIME2(call.tu, call.ts, "ghgpint   ");
}

void ZGHGPINT(const I4& iacc) {
  GhgpCall c;
  ghgp_begin(iacc, c);
  if (strip_mode()) PARTLY(iacc, bw_real(c.iden), bw_real(c.iaojk), bw_real(c.idena), bw_real(c.iatjk));
  else FULLY(iacc, bw_real(c.iden), bw_real(c.iaojk), bw_real(c.idena), bw_real(c.iatjk));
  ghgp_end(c);
}

// The request list and both levels are overwritten and not put back, so a caller with requests of
// its own must set them again. Levels of 1 keep both drivers below their multi-centre gate, which
// leaves the one-centre class alone.
void JKATAN(double* d, const I4& jkwhat) {
  JKLIST.njk = 1;
  JKLIST.jkty(1) = 0;
  JKLIST.jkwhat(1) = jkwhat;
  JKLIST.jkrec(1) = 10;
  JKLIST.jkpair(1) = 0;
  JKLIST.jkpair2(1) = 0;
  RUNCTL.levj = 1;
  RUNCTL.levk = 1;
  const I4 n = JOBDIMS.nfb, whole = 0, zero = 0;
  WRSTRIP(n, n, 5, whole, d);
  ZGHGPINT(zero);
  RDSTRIP(n, n, 10, whole, d);
}

}  // namespace tarvex
