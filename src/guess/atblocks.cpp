/*
 * Counts the orbitals of the atomic guess, copies atom-pair blocks between full matrices and 62 x
 * 62 work matrices, and reports the populations of the guess orbitals. SETATINF fills ATOMORBS and
 * TMATOMS from the atom data. XFRMAA runs each diagonal block through GETMAA, two products and
 * PUTMAA, using the shared ATBLOCKS matrices, so calls must not overlap. ZGSSPOP takes pool arrays
 * and hands them to GSSPOP, which reads its matrices from the strip store.
 */
#include "guess/atblocks.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string_view>
#include <utility>
#include <vector>

#include "files/strip_store.h"
#include "frame/fatal.h"
#include "frame/memory.h"
#include "guess/guessrec.h"
#include "numlib/blasnames.h"
#include "numlib/shellbook.h"
#include "print/orbprint.h"
#include "recio/recio.h"
#include "state/blocks.h"

namespace tarvex {

AtblocksBlock ATBLOCKS{};
TmatomsBlock TMATOMS{};

namespace {

// Both ends of a range belong to it.
bool in_ranges(std::int32_t z, std::initializer_list<std::pair<int, int>> r) {
  for (const auto& [lo, hi] : r)
    if (z >= lo && z <= hi) return true;
  return false;
}

// The atom's functions must fit one block.
void check_block(std::int32_t ia) {
  // The copy loops index a fixed 62 x 62 matrix, so a larger atom would write past a column or
  // past the end of the matrix; the run stops here instead.
  const std::int32_t n = ATFUNCS.nbfa(ia);
  if (n <= kAtBlock) return;
  GIVEUP();
  recio::write_list(IOUNIT.iout, " Atom block too large: atom ", ia, " has ", n, " basis functions");
  recio::write_list(IOUNIT.iout, " at most ", kAtBlock, " basis functions per atom are allowed");
  SPLAT();
}

// Indexed by orbital type minus 1: type 1 is s, 2 to 4 are p, 5 to 9 are d. Higher types have no
// label here.
constexpr std::string_view kTypeLabel[9] = {" S      ", " X      ", " Y      ", " Z      ", "XX-YY   ",
                                            "XZ      ", "3ZZ-R2  ", "YZ      ", "XY      "};

}  // namespace

// For example 26 lies in 19..30 and gives 3, while 31 lies in no range and gives 0.
std::int32_t PEXTRA(std::int32_t z) {
  return in_ranges(z, {{3, 4}, {11, 12}, {19, 30}, {37, 48}, {55, 57}, {72, 80}, {87, 89}}) ? 3 : 0;
}

std::int32_t TMFLAG(std::int32_t z) {
  return in_ranges(z, {{21, 30}, {39, 48}, {57, 57}, {72, 80}, {89, 89}}) ? 1 : 0;
}

void SETATINF() {
  const std::int32_t iout = IOUNIT.iout;
  const std::int32_t ip = JOBOPTS.iprt(10);
  const std::int32_t natom = MOLDIMS.natom;
  if (ip >= 2) {
    recio::write_list(iout);
    recio::write_list(iout, " Atomic orbitals info ");
    recio::write_list(iout, " Atom  Inner Total ECP ");
    recio::write_list(iout, "       Orbs  Orbs  Orbs ");
  }
  std::int32_t ntin = 0, ntall = 0;
  // The counts are stored per atom from element 1 on; element 0 of ninner is kept for the total
  // formed below.
  COUNTCOR2(ntin, ntall, &ATOMORBS.ninner(1), &ATOMORBS.natorb(1));
  if (ip >= 2)
    for (std::int32_t ia = 1; ia <= natom; ++ia)
      recio::write(iout, "(16I5)", ia, ATOMORBS.ninner(ia), ATOMORBS.natorb(ia));

  ATOMORBS.ninner(0) = 0;
  ATOMORBS.ngssorb = 0;
  for (std::int32_t ia = 1; ia <= natom; ++ia) {
    ATOMORBS.ninner(0) += ATOMORBS.ninner(ia);
    ATOMORBS.ngssorb += ATOMORBS.natorb(ia);
    const std::int32_t px = PEXTRA(ATOMS.iatno(ia));
    // The extra p orbitals enter only the total, not natorb(ia): with natorb 15 and atomic number
    // 26, ngssorb grows by 18.
    if (ATOMFLAGS(ia, 4) > 0) ATOMORBS.ngssorb += px;
    if (ip >= 3) recio::write_list(iout, " AZA ", ia, ATOMORBS.natorb(ia), px, ATOMORBS.ngssorb);
  }
  if (ip >= 2) {
    recio::write_list(iout, " Total number of inner shell   orbitals ", ATOMORBS.ninner(0));
    recio::write_list(iout, " Total number of inner+valence orbitals ", ATOMORBS.ngssorb);
  }

  // The list is rebuilt from zero on each call, and the rising loop index keeps it in increasing
  // atom order.
  TMATOMS.ntmatm = 0;
  for (std::int32_t ia = 1; ia <= natom; ++ia)
    if (ATOMFLAGS(ia, 4) != 0 && TMFLAG(ATOMS.iatno(ia)) > 0) TMATOMS.itmatm(++TMATOMS.ntmatm) = ia;
}

// ibfa is a zero-based offset. With nfb = 100, ibfa(ia) = 10 and ibfa(ja) = 20, the block starts
// at a[10 + 20 * 100] = a[2010]. The offsets are 64-bit so that the product with nfb cannot
// overflow 32 bits in a large job.
void GETMAA(const double* a, double* w, const std::int32_t& ia, const std::int32_t& ja) {
  check_block(ia);
  check_block(ja);
  const std::int64_t n = JOBDIMS.nfb;
  const std::int32_t ni = ATFUNCS.nbfa(ia), nj = ATFUNCS.nbfa(ja);
  const std::int64_t i0 = ATFUNCS.ibfa(ia), j0 = ATFUNCS.ibfa(ja);
  for (std::int32_t j = 0; j < nj; ++j)
    for (std::int32_t i = 0; i < ni; ++i) w[i + j * kAtBlock] = a[(i0 + i) + (j0 + j) * n];
}

// Only block (ia, ja) of a is written; for different atoms the mirror block (ja, ia) keeps its old
// values.
void PUTMAA(double* a, const double* w, const std::int32_t& ia, const std::int32_t& ja) {
  check_block(ia);
  check_block(ja);
  const std::int64_t n = JOBDIMS.nfb;
  const std::int32_t ni = ATFUNCS.nbfa(ia), nj = ATFUNCS.nbfa(ja);
  const std::int64_t i0 = ATFUNCS.ibfa(ia), j0 = ATFUNCS.ibfa(ja);
  for (std::int32_t j = 0; j < nj; ++j)
    for (std::int32_t i = 0; i < ni; ++i) a[(i0 + i) + (j0 + j) * n] = w[i + j * kAtBlock];
}

void XFRMAA(const double* a, double* b) {
  const std::int32_t ld = kAtBlock;
  for (std::int32_t ia = 1; ia <= MOLDIMS.natom; ++ia) {
    if (ATOMFLAGS(ia, 1) == 0) continue;
    const std::int32_t n = ATFUNCS.nbfa(ia);
    GETMAA(a, ATBLOCKS.wa, ia, ia);
    GETMAA(b, ATBLOCKS.wb, ia, ia);
    // First wc = wa' * wb, then wb = wc * wa. The detour through wc is needed because the output
    // of SGEMM must not overlap its inputs; the second product may overwrite wb since its old
    // content is used up. The leading dimension stays 62 even when n is smaller.
    SGEMM("t", "n", n, n, n, 1.0, ATBLOCKS.wa.data(), ld, ATBLOCKS.wb.data(), ld, 0.0, ATBLOCKS.wc.data(), ld);
    SGEMM("n", "n", n, n, n, 1.0, ATBLOCKS.wc.data(), ld, ATBLOCKS.wa.data(), ld, 0.0, ATBLOCKS.wb.data(), ld);
    PUTMAA(b, ATBLOCKS.wb, ia, ia);
  }
}

void ZGSSPOP() {
  const std::int64_t n = JOBDIMS.nfb;
  // GSSPOP stores noccg columns in the second and third array, so m must not fall below noccg even
  // when a strip is narrower.
  const std::int32_t m = std::max(RUNCTL.mtrip, GUESSDIM.noccg);
  std::int64_t i1 = 0, i2 = 0, i3 = 0;
  FMALLOC("gsspop1 ", 2, n * n, i1);
  FMALLOC("gsspop2 ", 2, n * m, i2);
  FMALLOC("gsspop3 ", 2, n * m, i3);
  GSSPOP(m, bw_real(i1), bw_real(i2), bw_real(i3));
  FFREE(i3);
  FFREE(i2);
  FFREE(i1);
}

// Forms w3 = w1 * w2 from the two matrices read first, then reuses w1 for the guess orbitals and
// w2 for the g x g product w1' * w3. Row j of w2 belongs to guess orbital j, column i to orbital i
// of the set read under label 6. Since the leading dimension is n throughout, g must not exceed n.
void GSSPOP(const std::int32_t& m, double* w1, double* w2, double* w3) {
  (void)m;
  const std::int32_t iout = IOUNIT.iout;
  const std::int32_t n = JOBDIMS.nfb;
  const std::int32_t g = GUESSDIM.noccg;
  const std::int32_t nocc = JOBDIMS.nocc;
  if (g <= 0) return;
  RDSTRIP(n, n, 2, 0, w1);
  RDSTRIP(n, g, 6, 0, w2);
  SGEMM("n", "n", n, g, n, 1.0, w1, n, w2, n, 0.0, w3, n);
  RDSTRIP(n, g, GUESSORB.lblgss, 0, w1);
  SGEMM("t", "n", g, g, n, 1.0, w1, n, w3, n, 0.0, w2, n);

  recio::write_list(iout);
  recio::write_list(iout, " Atomic Initial Guess Orbitals");
  recio::write_list(iout);
  std::int32_t k = 0;
  for (std::int32_t ia = 1; ia <= MOLDIMS.natom; ++ia)
    for (std::int32_t l = 1; l <= GUESSORB.natoccg(ia); ++l) {
      // The break leaves only the inner loop, but k stays above g, so each later atom stops at its
      // first orbital too.
      if (++k > g) break;
      recio::write_list(iout, " Orbitals ", k);
      // Points at the atom's own rows within column k.
      ATPRTEV(ia, 1, w1 + ATFUNCS.ibfa(ia) + static_cast<std::int64_t>(k - 1) * n, 0.05);
    }

  // The driver raises noccg to nocc for a short guess; never weight columns that were not formed.
  const std::int32_t nw = std::min(nocc, g);
  // Scaling column i by sqrt(2 * fi) puts the weight 2 * fi into the product below: fi = 1 gives
  // the factor 1.41421 and the weight 2.
  for (std::int32_t i = 1; i <= nw; ++i) {
    const double f = std::sqrt(2.0 * FABCOEF.fi(SHELLS.ishorb(i)));
    for (std::int32_t j = 1; j <= g; ++j) w2[(j - 1) + static_cast<std::int64_t>(i - 1) * n] *= f;
  }
  // Diagonal element k of w1 is now the sum over i of 2 * fi * w2(k, i)^2 with the unscaled w2,
  // which is the population printed for guess orbital k.
  SGEMM("n", "t", g, g, nw, 1.0, w2, n, w2, n, 0.0, w1, n);

  recio::write_list(iout);
  recio::write_list(iout, " Atomic Initial Guess Populations");
  recio::write_list(iout);
  std::int32_t k0 = 0;
  std::vector<FText<8>> lab;
  std::vector<double> pop;
  for (std::int32_t ia = 1; ia <= MOLDIMS.natom; ++ia) {
    const std::int32_t na = GUESSORB.natoccg(ia);
    // A negative count is taken as zero, both for the sizes here and for the advance of k0.
    lab.assign(static_cast<std::size_t>(std::max(na, 0)), FText<8>());
    pop.assign(lab.size(), 0.0);
    for (std::int32_t l = 0; l < na; ++l) {
      const std::int32_t kk = k0 + l + 1;
      const std::int32_t t = GUESSORB.ltypg(kk);
      if (t >= 1 && t <= 9) lab[l] = kTypeLabel[t - 1];
      // Orbitals beyond g have no column in w1 and keep the population 0.
      if (kk <= g) pop[l] = w1[(kk - 1) + static_cast<std::int64_t>(kk - 1) * n];
    }
    k0 += std::max(na, 0);
    // An atom without guess orbitals has an empty vector, where lab[0] must not be touched; its
    // label is written with zero items.
    recio::write(iout, "(A,55A8)", ATLABELS.atlab(ia),
                 recio::CTxt{lab.empty() ? "" : lab[0].data(), 8, lab.size()});
    recio::write(iout, "(9F8.5)", recio::arr(pop.data(), pop.size()));
  }
}

}  // namespace tarvex
