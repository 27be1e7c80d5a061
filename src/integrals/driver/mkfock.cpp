// J/K build routines of the integral classes.
#include "integrals/driver/mkfock.h"

#include <cstddef>

#include "frame/fatal.h"
#include "frame/memory.h"
#include "integrals/driver/dmpint.h"
#include "integrals/driver/semble.h"
#include "integrals/driver/tables.h"
#include "recio/recio.h"
#include "state/blocks.h"

namespace tarvex {

namespace {

// The gathers and scatters of a class for density-strip requests.
struct Variants {
  // Filled by position in the three constants below, so this order and theirs must agree. build
  // hands the gathers to SEMBLE for jkty 0 requests alone, but the scatters for both kinds.
  GatherFn gcd, gab, gex;
  ScatterFn sab, scd, sex;
};
constexpr Variants kAtomBlocks{FLINAA, FLINAA, FLIN, FLOUTAA, FLOUTAA, FLOUT};
constexpr Variants kThreeCentre{FLINBC, FLINAA, FLIN, FLOUTAA, FLOUTBC, FLOUT};
constexpr Variants kGeneral{FLIN, FLIN, FLIN, FLOUT, FLOUT, FLOUT};

// Also filled by position. Each routine makes one record per call and gives it to both check_kinds
// and build, so the two agree on which requests are skipped.
struct ClassRun {
  const char* who;   // name in the request-kind message
  Variants v;
  I4 jon, kon, kflag;
  I4 stat;           // INTSTAT class
  I4 dump;           // iprt word of the dumps
  bool skip_coulomb; // AABCKFOK2: Coulomb requests are not this routine's
};

// A nonzero word overrides iclass: three_centre then turns on both Coulomb and exchange, and
// coulomb_blocks scatters even for iclass 1.
bool full_matrix() { return INTMODE.w94_1(4) != 0; }

// An index of zero or below stands for an absent array and becomes a null pointer.
double* pool(std::int32_t ipt) { return ipt > 0 ? bw_real(ipt) : nullptr; }

[[noreturn]] void batch_too_large(I4 n) {
  const I4 io = IOUNIT.iout;
  GIVEUP();
  recio::write_list(io, " batch larger than mxbtaabc: ", n);
  SPLAT();
}

// Every request must be of a kind the passes know before any of them adds anything.
void check_kinds(const ClassRun& r) {
  for (I4 k = 1; k <= JKLIST.njk; ++k) {
    // Must match the skip in build, since a request passed over here goes unchecked.
    if (r.skip_coulomb && JKLIST.jkwhat(k) == 1) continue;
    const I4 ty = JKLIST.jkty(k);
    if (ty != 0 && ty != 1) {
      const I4 io = IOUNIT.iout;
      GIVEUP();
      recio::write_list(io, r.who, k, ty);
      SPLAT();
    }
  }
}

// Adds the squared integrals to the running sums of the class; nothing is reset here. X is read as
// n x npa x npb, item fastest: with n = 10 and npa = 3, p = 2 and q = 1 start at offset 10 * (2 +
// 3) = 50.
void statistics(I4 n, I4 npa, I4 npb, I4 ta, I4 tb, const double* x, I4 cls) {
  const std::size_t nn = static_cast<std::size_t>(n);
  for (I4 q = 0; q < npb; ++q)
    for (I4 p = 0; p < npa; ++p) {
      const double* row = x + nn * (static_cast<std::size_t>(p) + static_cast<std::size_t>(npa) * q);
      double s = 0.0;
      for (I4 f = 0; f < n; ++f) s += row[f] * row[f];
      INTSTAT.total(cls) += s;
      INTSTAT.stat(ta + 1, tb + 1, cls) += s;
    }
}

// Steps after the class hooks: the passes of every request, statistics and the dump.
void build(const ClassRun& r, I4 n, I4 npa, I4 npb, I4 ta, I4 tb, const I4* i1, const I4* i2,
           const I4* i3, const I4* i4, const double* x, double* owork, double* gwork) {
  // The shell counts come from the pair types; npa and npb serve the statistics alone.
  I4 n1, n2, n3, n4;
  GETN1234(ta, n1, n2);
  GETN1234(tb, n3, n4);
  const double* den = pool(ATEICTL.iden);
  double* aojk = pool(ATEICTL.iaojk);
  const double* dena = pool(ATEICTL.idena);
  double* atjk = pool(ATEICTL.iatjk);
  const double* c = pool(ATEICTL.icvec);
  const double* cold = pool(ATEICTL.icold);
  for (I4 k = 1; k <= JKLIST.njk; ++k) {
    const I4 what = JKLIST.jkwhat(k);
    if (r.skip_coulomb && what == 1) continue;
    if (JKLIST.jkty(k) == 0) {
      const I4 ip = 0, iq = 0;
      SEMBLE(n, n1, n2, n3, n4, i1, i2, i3, i4, k, gwork, owork, x, den, aojk, dena, atjk, c,
             cold, ip, iq, r.v.gcd, r.v.gab, r.v.gex, r.v.sab, r.v.scd, r.v.sex, what, r.jon,
             r.kon, r.kflag);
    } else {
      // This kind bypasses the class gathers: FLINGVB takes all three gather slots and jkpair(k)
      // travels as ip, which is 0 for jkty 0.
      const I4 ip = JKLIST.jkpair(k), iq = 0;
      SEMBLE(n, n1, n2, n3, n4, i1, i2, i3, i4, k, gwork, owork, x, den, aojk, dena, atjk, c,
             cold, ip, iq, FLINGVB, FLINGVB, FLINGVB, r.v.sab, r.v.scd, r.v.sex, what, r.jon,
             r.kon, r.kflag);
    }
  }
  // Outside the request loop, so a batch is counted once however many requests it served.
  if (JOBOPTS.iprt(99) >= 2) statistics(n, npa, npb, ta, tb, x, r.stat);
  if (JOBOPTS.iprt(r.dump) >= 2) DMPINT(n, n1, n2, n3, n4, i1, i2, i3, i4, x);
}

I4 flag(bool b) { return b ? 1 : 0; }
// Negative levels pass too: -1 and 2 give true, 0 and 1 give false.
bool level_above_one(I4 lev) { return lev != 0 && lev != 1; }

// Switches of the <aa|bc> routines.
ClassRun three_centre(const char* who, I4 iclass, bool skip_coulomb) {
  // Without the full-matrix word, iclass 1 gives jon 0 and kon 1, 2 gives 1 and 0, and 3 gives 1
  // and 1. iclass is also the INTSTAT class, so it must stay clear of the 4, 5 and 6 of the other
  // routines.
  const bool full = full_matrix();
  return ClassRun{who, kThreeCentre, flag(full || iclass > 1), flag(full || iclass != 2), 0,
                  iclass, 182, skip_coulomb};
}

}  // namespace

void AAAAFOK(const I4& n, const I4& npa, const I4& npb, const I4& ta, const I4& tb, const I4* i1,
             const I4* i2, const I4* i3, const I4* i4, double* x, double* owork, double* gwork) {
  if (n > kMxbtaabc) batch_too_large(n);
  // Any nonzero level turns its switch on here, including level 1, which AABBFOK and ABABFOK leave
  // off.
  const ClassRun r{" unsupported jkty in aaaafok ", kAtomBlocks, flag(RUNCTL.levj != 0),
                   flag(RUNCTL.levk != 0), 0, 4, 180, false};
  check_kinds(r);
  // Runs after the kind check and before build, so any change DOMGVB makes to x reaches the
  // passes, the statistics and the dump.
  if (CARRY15.w15_1 > 0) {
    I4 n1, n2, n3, n4;
    GETN1234(ta, n1, n2);
    GETN1234(tb, n3, n4);
    DOMGVB(n, n1, n2, n3, n4, i1, i2, i3, i4, x);
  }
  build(r, n, npa, npb, ta, tb, i1, i2, i3, i4, x, owork, gwork);
}

void AABBFOK(const I4& n, const I4& npa, const I4& npb, const I4& ta, const I4& tb, const I4* i1,
             const I4* i2, const I4* i3, const I4* i4, double* x, double* owork, double* gwork) {
  if (n > kMxbtaabc) batch_too_large(n);
  const ClassRun r{" unsupported jkty in aabbfok ", kAtomBlocks, flag(level_above_one(RUNCTL.levj)),
                   flag(level_above_one(RUNCTL.levk)), 1, 5, 181, false};
  check_kinds(r);
  // Called before build, so it has run by the time the exchange passes receive kflag 1, which no
  // other class sets.
  if (r.kon == 1) CRAPOLA(n, i1, i2, i3, i4);
  build(r, n, npa, npb, ta, tb, i1, i2, i3, i4, x, owork, gwork);
}

// The two work blocks arrive in the opposite order to AAAAFOK and AABBFOK. Both are double*, so a
// swapped call would still compile; build gets them back in its own order.
void ABABFOK(const I4& n, const I4& npa, const I4& npb, const I4& ta, const I4& tb, const I4* i1,
             const I4* i2, const I4* i3, const I4* i4, double* x, double* gwork, double* owork) {
  const I4 lj = RUNCTL.levj;
  // Coulomb is on for levels 2, 5 and -1 alone, so level 3 leaves it off here although AABBFOK
  // would turn it on.
  const ClassRun r{" unsupported jkty in ababfok ", kGeneral, flag(lj == 2 || lj == 5 || lj == -1),
                   flag(level_above_one(RUNCTL.levk)), 0, 6, 183, false};
  check_kinds(r);
  build(r, n, npa, npb, ta, tb, i1, i2, i3, i4, x, owork, gwork);
}

void AABCFOK2(const I4& n, const I4& npa, const I4& npb, const I4& ta, const I4& tb, const I4* i1,
              const I4* i2, const I4* i3, const I4* i4, double* x, const I4& iclass,
              double* owork, double* gwork) {
  if (n > kMxbtaabc) batch_too_large(n);
  const ClassRun r = three_centre(" unsupported jkty in aabcfok ", iclass, false);
  check_kinds(r);
  build(r, n, npa, npb, ta, tb, i1, i2, i3, i4, x, owork, gwork);
}

void AABCKFOK2(const I4& n, const I4& npa, const I4& npb, const I4& ta, const I4& tb,
               const I4* i1, const I4* i2, const I4* i3, const I4* i4, double* x,
               const I4& iclass, double* owork, double* gwork) {
  if (n > kMxbtaabc) batch_too_large(n);
  // The last argument makes check_kinds and build pass over requests with jkwhat 1; the statistics
  // and the dump still run for the batch.
  const ClassRun r = three_centre(" unsupported jkty in aabcfok ", iclass, true);
  check_kinds(r);
  build(r, n, npa, npb, ta, tb, i1, i2, i3, i4, x, owork, gwork);
}

void AABCFOK(const I4& n, const I4& npa, const I4& npb, const I4& ta, const I4& tb,
             const I4* idx, double* x, const I4& iclass, double* owork, double* gwork) {
  // The columns of idx lie n apart: with n = 3, I2 starts at idx[3] and I4 at idx[9].
  AABCFOK2(n, npa, npb, ta, tb, idx, idx + n, idx + 2 * n, idx + 3 * n, x, iclass, owork, gwork);
}

void AABCKFOK(const I4& n, const I4& npa, const I4& npb, const I4& ta, const I4& tb,
              const I4* idx, double* x, const I4& iclass, double* owork, double* gwork) {
  AABCKFOK2(n, npa, npb, ta, tb, idx, idx + n, idx + 2 * n, idx + 3 * n, x, iclass, owork, gwork);
}

namespace {

// Coulomb blocks of one pair into every Coulomb request.
void coulomb_blocks(I4 n, I4 t, I4 iclass, const I4* ia, const I4* ib, const double* v,
                    ScatterFn scatter) {
  if (n > kMxbtaabc) batch_too_large(n);
  I4 na, nb;
  GETN1234(t, na, nb);
  // An exchange-only batch has no Coulomb share to add, unless the full-matrix word is set.
  if (!(full_matrix() || iclass > 1)) return;
  double* aojk = pool(ATEICTL.iaojk);
  double* atjk = pool(ATEICTL.iatjk);
  const I4 nofilter = 0;
  for (I4 k = 1; k <= JKLIST.njk; ++k) {
    // Requests with jkwhat 2 take no Coulomb part. jkty is not consulted, because the blocks are
    // already contracted and need no density gather.
    if (JKLIST.jkwhat(k) == 2) continue;
    // The slice offset is added only to a present array, so an absent one reaches the scatter as
    // null and not as a stray address.
    scatter(n, na, nb, ia, ib, v, aojk ? aojk + aojk_slice(k) : nullptr,
            atjk ? atjk + atjk_slice(k) : nullptr, nofilter);
  }
}

}  // namespace

// The unnamed argument is the pair count; coulomb_blocks gets both shell counts from the type
// instead.
void AABCFOKW2(const I4& n, const I4&, const I4& ta, const I4& iclass, const I4* i1,
               const I4* i2, const double* v) {
  coulomb_blocks(n, ta, iclass, i1, i2, v, FLOUTAADEB);
}

void AABCFOKW2B(const I4& n, const I4&, const I4& tb, const I4& iclass, const I4* i3,
                const I4* i4, const double* v) {
  coulomb_blocks(n, tb, iclass, i3, i4, v, FLOUTBCDEB);
}

void AABCFOKW(const I4& n, const I4& npa, const I4& ta, const I4& iclass, const I4* idx,
              const double* v) {
  AABCFOKW2(n, npa, ta, iclass, idx, idx + n, v);
}

void AABCFOKWB(const I4& n, const I4& npb, const I4& tb, const I4& iclass, const I4* idx,
               const double* v) {
  // The ket shells are columns 3 and 4, so idx must be the full n x 4 table even though the first
  // two columns go unread.
  AABCFOKW2B(n, npb, tb, iclass, idx + 2 * n, idx + 3 * n, v);
}

}  // namespace tarvex
