// The "local" mode driver, the block dispatcher and the energies of localised orbitals.
#include "localize/local.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "files/datafile.h"
#include "files/handoff.h"
#include "files/strip_store.h"
#include "frame/fatal.h"
#include "frame/memory.h"
#include "frame/scratch.h"
#include "frame/timing.h"
#include "localize/boys.h"
#include "localize/locutil.h"
#include "localize/pipek.h"
#include "numlib/blasnames.h"
#include "numlib/population.h"
#include "numlib/shellbook.h"
#include "numlib/vecalg.h"
#include "print/orbprint.h"
#include "recio/recio.h"
#include "restart/restart_writer.h"
#include "state/blocks.h"

namespace tarvex {

namespace {

using I4 = std::int32_t;

I4 iout() { return IOUNIT.iout; }
void blank() { recio::write_list(iout()); }

// Ends the run when the first ncol columns of strip `label` hold a value that is not a finite
// number (a damaged store): localised, it would be saved as orbitals of NaNs.
void refuse_nonfinite(I4 label, I4 ncol, const char* what) {
  const std::int64_t nfb = JOBDIMS.nfb;
  if (nfb < 1 || ncol < 1) return;
  std::int64_t w = 0;
  FMALLOC("locfinit", 2, nfb * ncol, w);
  double* a = bw_real(w);
  RDSTRIP(JOBDIMS.nfb, ncol, label, 0, a);
  for (std::int64_t k = 0; k < nfb * ncol; ++k) {
    if (std::isfinite(a[k])) continue;
    GIVEUP();
    // The offset k runs down the columns, so its remainder by nfb gives the row and its quotient
    // the column, both raised to count from 1. With nfb = 10, k = 23 is reported as row 4, column
    // 3.
    recio::write_list(iout(), std::string(" ") + what + " (strip " + std::to_string(label) +
                                  ") is not finite at row, column",
                      static_cast<I4>(k % nfb + 1), static_cast<I4>(k / nfb + 1));
    SPLAT();
  }
  FFREE(w);
}

}  // namespace

// Data passes through the strips in a fixed order. Strip 6 is checked and copied to strip 18,
// GETLOCAL then overwrites blocks of strip 6, and EBOYS compares the two strips to turn the old
// orbital energies into those of the new orbitals.
void LOCAL() {
  double t1 = 0, t2 = 0;
  TIME1(t1, t2);
  READIT();
  recio::write_list(iout(), "  ");
  recio::write_list(iout(), " start of program local");
  MEMINIT();
  INITIO();
  const JobdimsBlock& J = JOBDIMS;
  // The orbitals and the overlap that the localisers and the orbital energies use.
  refuse_nonfinite(6, J.ntrans, "Orbital matrix");
  refuse_nonfinite(2, J.nfb, "Overlap matrix");

  if (SYMTYPES.nsymtyp > 1) {
    blank();
    recio::write_line(iout(), "  Warning : orbital symmetry will be destroyed");
    for (I4 i = 1; i <= std::min(J.nocc, MXBF); ++i) isymmo(i) = 0;
  }

  // A negative seed makes RAN1 fill its table, so this call has to come before a localiser draws
  // numbers. The value returned in u is not used, and the fixed seed gives every run the same
  // starting state.
  I4 seed = -23531;
  double u = 0.0;
  RAN1(seed, u);

  const I4 locmode = STATEKW.locmode;
  const I4 mcore = locmode == 1 ? HAMTYPE.locmeth(3) : HAMTYPE.locmeth(1);
  const I4 mval = locmode == 1 ? HAMTYPE.locmeth(4) : HAMTYPE.locmeth(2);

  // This copy must precede the first GETLOCAL: EBOYS needs the input orbitals after strip 6 has
  // been overwritten.
  COPYNXN(6, 18, J.ntrans);

  // Method 1 works on dipole integrals, so they are computed once here when either block asks for
  // it.
  if (mcore == 1 || mval == 1) {
    double d1 = 0, d2 = 0;
    TIME1(d1, d2);
    DIPOLE();
    TIME2(d1, d2, " AO dipole");
  }

  I4 ncl = 0;
  if (locmode < 1) {
    I4 nval = 0;
    COUNTCOR(ncl, nval);
    // With mcore = -1 there is no separate core block, and the next GETLOCAL starts at column 1. A
    // positive iopt(176) still takes precedence, because it is applied afterwards.
    if (mcore == -1) ncl = 0;
    if (JOBOPTS.iopt(176) >= 1) ncl = JOBOPTS.iopt(176);
  } else {
    FREZMP(ncl);
  }
  // The core block must lie within the doubly occupied orbitals: an explicit count beyond them
  // is refused, a count of the program's own tables is cut back to them.
  if (locmode < 1 && JOBOPTS.iopt(176) >= 1 && ncl > J.ncore) {
    GIVEUP();
    recio::write_list(iout(), " Core count beyond the doubly occupied orbitals ", ncl, J.ncore);
    SPLAT();
  }
  // With ncore = 5, a table count of 7 becomes 5. The doubly occupied call below then gets the
  // range 6 to 5, which GETLOCAL skips as empty.
  ncl = std::max(0, std::min(ncl, J.ncore));

  if (mcore > 0 && ncl > 1) {
    blank();
    recio::write_list(iout(), " Localized core orbitals ");
    GETLOCAL(mcore, 1, ncl);
  }
  blank();
  recio::write_list(iout(), " Localized doubly occupied orbitals ");
  // Core, doubly and singly occupied orbitals go through separate calls so that rotations stay
  // within one block. Such rotations leave the density of the block unchanged, while mixing doubly
  // with singly occupied columns would not.
  GETLOCAL(mval, ncl + 1, J.ncore);
  if (J.nopen > 0 && HAMTYPE.iham == 0) {
    blank();
    recio::write_list(iout(), " Localized singly occupied orbitals");
    GETLOCAL(mval, J.ncore + 1, J.ncore + J.nopen);
  }

  if (J.nocc >= 1) {
    // Widening nocc first makes the product 64-bit.
    const std::int64_t nfb = J.nfb, nc = static_cast<std::int64_t>(J.nocc) * nfb;
    std::int64_t w1 = 0, w2 = 0, w3 = 0;
    FMALLOC("evslboys", 2, nc, w1);
    FMALLOC("evslboys", 2, nc, w2);
    FMALLOC("evslboys", 2, nfb * nfb, w3);
    EBOYS(bw_real(w1), bw_real(w2), bw_real(w3));
    FFREE(w3);
    FFREE(w2);
    FFREE(w1);
  }

  if (locmode > 0) COPYNXN(6, 10, J.ntrans);
  ZPRINTEV(JOBOPTS.iprt(107), "after loco");
  if (JOBOPTS.iprt(151) > 0) ZINOUT(0, 0, 0, 0);
  if (JOBOPTS.iprt(5) > 1) MEMINFO(1);
  TIME2(t1, t2, "  localize");
  TTIME(t1, t2, "local     ");
  NEXTUP(0);
  SAVEIT();
  recio::write_list(iout(), " end of program local");
  recio::write_list(iout(), "  ");
  if (JOBOPTS.iprt(2) != 0) recio::write_line(RUNCTL.ilog, "local (localization) done.");
}

// Blocks of fewer than two orbitals return before the range check, since there is no pair to
// rotate. An unlisted method, including a negative one, ends the run in the default branch.
void GETLOCAL(const std::int32_t& meth, const std::int32_t& i1, const std::int32_t& i2) {
  const I4 n = i2 - i1 + 1;
  if (meth == 0 || n <= 1) return;
  recio::write(iout(), "(A,I5,A,I5)", "  orbitals", i1, " through", i2);
  // The block must lie within the stored orbital columns.
  if (i1 < 1 || i2 > JOBDIMS.ntrans) {
    GIVEUP();
    recio::write_list(iout(), " Orbitals to localize outside the orbital matrix ", i1, i2, JOBDIMS.ntrans);
    SPLAT();
  }
  switch (meth) {
    case 1:
      recio::write_line(iout(), "  using Boys Localization");
      GETBOYS(i1, i2);
      break;
    case 2:
      recio::write_line(iout(), "  using Mulliken Atomic Population Localization");
      // The population type has to be set before GETPIPEK, which is called the same way for
      // methods 2 and 3.
      WHICHPIPEK("atom ");
      GETPIPEK(i1, i2);
      break;
    case 3:
      recio::write_line(iout(), "  using Mulliken Basis Functions Population Localization");
      WHICHPIPEK("basis");
      GETPIPEK(i1, i2);
      break;
    default:
      GIVEUP();
      recio::write_list(iout(), " Illegal to getlocal ", meth);
      SPLAT();
  }
}

// With U = C(18)' S C(6), the energy of localised orbital i is the sum over j of U(j,i) squared
// times the old energy j. An orbital with U = 0.6 and 0.8 on energies -1.0 and -0.5 gets -0.36 -
// 0.32 = -0.68.
void EBOYS(double* w1, double* w2, double* w3) {
  const I4 nfb = JOBDIMS.nfb, nocc = JOBDIMS.nocc;
  if (nocc < 1) return;
  // The nocc x nocc product is later stored in w3 with leading dimension nfb, so nocc must not
  // exceed nfb.
  if (nocc > MXBF || nocc > nfb) DIE("eboys: more occupied orbitals than basis functions");
  RDSTRIP(nfb, nocc, 6, 0, w1);
  RDSTRIP(nfb, nfb, 2, 0, w3);
  SGEMM("n", "n", nfb, nocc, nfb, 1.0, w3, nfb, w1, nfb, 0.0, w2, nfb);
  // w1 can be reused here because S times the localised orbitals is already held in w2.
  RDSTRIP(nfb, nocc, 18, 0, w1);
  SGEMM("t", "n", nocc, nocc, nfb, 1.0, w1, nfb, w2, nfb, 0.0, w3, nfb);
  // The sums are collected apart from ORBENER, because each new energy needs the complete set of
  // old ones.
  std::vector<double> e(static_cast<std::size_t>(nocc), 0.0);
  for (I4 i = 1; i <= nocc; ++i)
    for (I4 j = 1; j <= nocc; ++j) {
      const double uji = w3[(j - 1) + static_cast<std::size_t>(nfb) * static_cast<std::size_t>(i - 1)];
      e[static_cast<std::size_t>(i - 1)] += uji * uji * ORBENER(j);
    }
  for (I4 i = 1; i <= nocc; ++i) ORBENER(i) = e[static_cast<std::size_t>(i - 1)];
}

}  // namespace tarvex
