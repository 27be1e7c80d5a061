// Gradient accumulation drivers: each walks the request list for one batch of derivative
// integrals and adds every accepted request's contraction into its class's accumulators.
#include "integrals/gradients/gradacc.h"

#include "frame/fatal.h"
#include "frame/memory.h"
#include "integrals/driver/semble.h"
#include "integrals/driver/tables.h"
#include "integrals/gradients/gradkern.h"
#include "recio/recio.h"
#include "state/blocks.h"

namespace tarvex {

GradBlock GRADAABB{};
GradBlock GRADAABC{};
GradBlock GRADABAB{};

namespace {

using I4 = std::int32_t;

constexpr I4 kMaxItems = 128;
// Component pairs of the largest pair type of the tables (gg): the density factors of every
// pair type fit, so no pair type can run past the stores.
constexpr I4 kMaxPairComps = 15 * 15;

// The drivers' work set: density factors (n, na, nb) and the per-item buffer (n, 3). One set
// serves all drivers: one batch at a time, nothing kept between calls.
struct GradWork {
  double d1[kMaxItems * kMaxPairComps];
  double d2[kMaxItems * kMaxPairComps];
  double buf[kMaxItems * 3];
};
GradWork work;

double* pool(I4 ipt) { return ipt > 0 ? bw_real(ipt) : nullptr; }

// The package arrays the gathers read.
struct PackageArrays {
  const double *den = pool(ATEICTL.iden), *aojk = pool(ATEICTL.iaojk), *dena = pool(ATEICTL.idena),
               *atjk = pool(ATEICTL.iatjk), *cvec = pool(ATEICTL.icvec), *cold = pool(ATEICTL.icold);
};

bool full_matrix() { return INTMODE.w94_1(4) != 0; }

// The batch limit of the work set: the message, then the end of the run.
void check_batch(I4 n, const char* line) {
  if (n <= kMaxItems) return;
  GIVEUP();
  recio::write_list(IOUNIT.iout, line, n);
  SPLAT();
}

void pair_counts(I4 t, I4& na, I4& nb) {
  if (t < 0 || t > 14) {
    GIVEUP();
    recio::write_list(IOUNIT.iout, " gradient accumulation: pair type ", t, " lies outside ss..gg");
    SPLAT();
  }
  GETN1234(t, na, nb);
}

I4 level_count(I4 c) {
  if (c < 1 || c > 5) {
    GIVEUP();
    recio::write_list(IOUNIT.iout, " gradient accumulation: level code ", c, " lies outside s..g");
    SPLAT();
  }
  return c * (c + 1) / 2;
}

// First gather of request k: the density, or the pair density of its orbital.
GatherFn density_gather(I4 k, I4& ipair, const char* line) {
  const I4 ty = JKLIST.jkty(k);
  if (ty == 0) return FLIN;
  if (ty == 1) {
    ipair = JKLIST.jkpair(k);
    return FLINGVB;
  }
  GIVEUP();
  recio::write_list(IOUNIT.iout, line, k, ty);
  SPLAT();
}

// The request loop of GRAABC, GRAABCK, GRABAB and GRAABB.
void each_request(I4 n, const I4 (&nc)[4], I4 icent, const I4* ind1, const I4* ind2, const I4* ind3,
                  const I4* ind4, const double* di, I4 onj, I4 onk, bool only_k, GradBlock& g, ContractSig* contract,
                  const char* jkty_line) {
  const PackageArrays p;
  I4 ipair = 0;
  for (I4 k = 1; k <= JKLIST.njk; ++k) {
    if (only_k && JKLIST.jkwhat(k) == 1) continue;
    const GatherFn g1 = density_gather(k, ipair, jkty_line);
    contract(n, nc[0], nc[1], nc[2], nc[3], icent, di, work.d1, work.d2, work.buf, p.den, p.aojk, p.dena, p.atjk,
             p.cvec, p.cold, ind1, ind2, ind3, ind4, JKLIST.jkwhat(k), onj, onk, &g.gradj(1, 1), &g.gradk(1, 1), g1,
             FLIN, k, ipair);
  }
}

void aabc_driver(I4 n, I4 itype12, I4 itype34, I4 icent, const I4* ind1, const I4* ind2, const I4* ind3,
                 const I4* ind4, const double* di, I4 ipart, bool only_k) {
  I4 nc[4];
  pair_counts(itype12, nc[0], nc[1]);
  pair_counts(itype34, nc[2], nc[3]);
  check_batch(n, " batch too big graabc: ");
  const I4 onj = (full_matrix() || ipart > 1) ? 1 : 0;
  const I4 onk = (full_matrix() || ipart != 2) ? 1 : 0;
  each_request(n, nc, icent, ind1, ind2, ind3, ind4, di, onj, onk, only_k, GRADAABC, GRASSEM, " unsupported jkty in graabc ");
}

}  // namespace

void graabc_accumulate(const I4& n, const I4& itype12, const I4& itype34, const I4& icent, const I4* ind1,
                       const I4* ind2, const I4* ind3, const I4* ind4, const double* di, const I4& ipart) {
  aabc_driver(n, itype12, itype34, icent, ind1, ind2, ind3, ind4, di, ipart, false);
}

void graabck_accumulate(const I4& n, const I4& itype12, const I4& itype34, const I4& icent, const I4* ind1,
                        const I4* ind2, const I4* ind3, const I4* ind4, const double* di, const I4& ipart) {
  aabc_driver(n, itype12, itype34, icent, ind1, ind2, ind3, ind4, di, ipart, true);
}

void grabab_accumulate(const I4& n, const I4& lev1, const I4& lev2, const I4& lev3, const I4& lev4,
                       const I4& icent, const I4* ind1, const I4* ind2, const I4* ind3, const I4* ind4,
                       const double* di) {
  const I4 nc[4] = {level_count(lev1), level_count(lev2), level_count(lev3), level_count(lev4)};
  check_batch(n, " batch too big grabab: ");
  const I4 levj = RUNCTL.levj, levk = RUNCTL.levk;
  const I4 onj = (levj == -1 || levj == 5) ? 1 : 0;
  const I4 onk = (levk == -1 || levk == 2) ? 1 : 0;
  each_request(n, nc, icent, ind1, ind2, ind3, ind4, di, onj, onk, false, GRADABAB, GRASSEM, " unsupported jkty in grabab ");
}

void graabb_accumulate(I4 n, I4 lev1, I4 lev2, I4 lev3, I4 lev4, I4 icent, const I4* ind1, const I4* ind2,
                       const I4* ind3, const I4* ind4, const double* di) {
  const I4 nc[4] = {level_count(lev1), level_count(lev2), level_count(lev3), level_count(lev4)};
  check_batch(n, " batch too big graabb: ");
  const I4 levj = RUNCTL.levj, levk = RUNCTL.levk;
  const I4 onj = (levj != 0 && levj != 1) ? 1 : 0;
  const I4 onk = (levk != 0 && levk != 1) ? 1 : 0;
  if (onk == 1) CRAPOLA(n, ind1, ind2, ind3, ind4);
  each_request(n, nc, icent, ind1, ind2, ind3, ind4, di, onj, onk, false, GRADAABB, GRAABB2, " unsupported jkty in graabb ");
}

void graabcnz_accumulate(const I4& n, const I4& itype12, const I4& icent, const I4& jc1, const I4& jc2,
                         const I4* ind, const double* di, const I4& ipart) {
  I4 nc1, nc2;
  pair_counts(itype12, nc1, nc2);
  check_batch(n, " batch too big graabc: ");
  const I4 onj = (full_matrix() || ipart > 1) ? 1 : 0;
  const PackageArrays p;
  const std::int64_t nn = n;
  const I4* inda = ind + nn * (jc1 - 1);
  const I4* indb = ind + nn * (jc2 - 1);
  for (I4 k = 1; k <= JKLIST.njk; ++k) {
    if (JKLIST.jkwhat(k) == 2) continue;
    GRASSEMN(k, n, nc1, nc2, icent, di, work.d1, work.d2, work.buf, p.den, p.aojk, p.dena, p.atjk, p.cvec, p.cold,
             inda, indb, JKLIST.jkwhat(k), onj, &GRADAABC.gradj(1, 1), FLIN);
  }
}

void EIGHTAM() {
  for (I4 x = 1; x <= 3; ++x)
    for (I4 a = 1; a <= MOLDIMS.natom; ++a) GRADAABC.gradj(a, x) *= 8.0;
}

GraabcFn GRAABC = graabc_accumulate;
GraabcFn GRAABCK = graabck_accumulate;
GrababFn GRABAB = grabab_accumulate;
GraabcnzFn GRAABCNZ = graabcnz_accumulate;

}  // namespace tarvex
