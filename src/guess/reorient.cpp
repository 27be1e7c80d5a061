/*
 * Looks for the orientation in which stored orbitals are closest to orthonormal under the present
 * overlap matrix. ORTHROT tries the orbitals as read, then the rotation in ORIENT, then the axis
 * permutations, as far as its options ask for them, and keeps the best candidate on strip 10.
 * Strip 6 must stay as it is during the search, because each rotated candidate starts from it; the
 * winner goes back there at the end.
 */
#include "guess/reorient.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "files/strip_store.h"
#include "numlib/vecalg.h"
#include "restart/hessout.h"
#include "state/blocks.h"
#include "symmetry/symig.h"

namespace tarvex {

namespace {

using I4 = std::int32_t;

// Rows 1..3 of each signed permutation: the signed column of the nonzero entry.
constexpr I4 kAxes[47][3] = {
    {-1, -2, +3}, {-1, +2, -3}, {+1, -2, -3}, {-1, +3, +2}, {-1, -3, -2}, {+2, +1, -3}, {-2, -1, -3},
    {+3, -2, +1}, {-3, -2, -1}, {-1, -2, -3}, {+1, +2, -3}, {+1, -2, +3}, {-1, +2, +3}, {+1, +3, +2},
    {+1, -3, -2}, {+2, +1, +3}, {-2, -1, +3}, {+3, +2, +1}, {-3, +2, -1}, {+2, +3, +1}, {+2, -3, -1},
    {-2, +3, -1}, {-2, -3, +1}, {+3, +1, +2}, {+3, -1, -2}, {-3, +1, -2}, {-3, -1, +2}, {+1, +3, -2},
    {+1, -3, +2}, {+2, -1, +3}, {-2, +1, +3}, {+3, +2, -1}, {-3, +2, +1}, {-1, +3, -2}, {-1, -3, +2},
    {+2, -1, -3}, {-2, +1, -3}, {+3, -2, -1}, {-3, -2, +1}, {+2, +3, -1}, {+2, -3, +1}, {-2, +3, +1},
    {-2, -3, -1}, {+3, +1, -2}, {+3, -1, +2}, {-3, +1, +2}, {-3, -1, -2}};

}  // namespace

void axis_candidate(I4 k, double* r) {
  std::fill(r, r + 9, 0.0);
  for (I4 i = 0; i < 3; ++i) {
    // Row i has its one entry in column |c|, with the sign of c. For k = 20 the row entries are 2,
    // 3 and 1, so r[3], r[7] and r[2] become 1.
    const I4 c = kAxes[k - 1][i];
    r[i + 3 * (std::abs(c) - 1)] = c > 0 ? 1.0 : -1.0;
  }
}

void write_leading_columns(I4 lbl, I4 ncol, const double* a) {
  const I4 nfb = JOBDIMS.nfb;
  if (ncol >= nfb || STRIPDIR.indnxn(lbl) < 0) {
    WRSTRIP(nfb, ncol, lbl, 0, a);
    return;
  }
  // Whole strips go out as they are; the strip that holds the last column is read, its leading
  // columns replaced, and written back, so that the columns behind stay.
  std::vector<double> buf;
  I4 first = 1;
  for (I4 k = 1; k <= STRIPGEOM.nstrip && first <= ncol; ++k) {
    const I4 w = STRIPGEOM.ncol(k);
    const double* src = a + static_cast<std::size_t>(first - 1) * nfb;
    // With strips of 10 columns and ncol = 25, strips 1 and 2 go out whole; in strip 3 the first 5
    // columns are replaced and the other 5 keep their stored values.
    if (first + w - 1 <= ncol) {
      WRSTRIP(nfb, w, lbl, k, src);
    } else {
      buf.resize(static_cast<std::size_t>(w) * nfb);
      RDSTRIP(nfb, w, lbl, k, buf.data());
      std::copy(src, src + static_cast<std::size_t>(ncol - first + 1) * nfb, buf.begin());
      WRSTRIP(nfb, w, lbl, k, buf.data());
    }
    first += w;
  }
}

void ORTHROT(double* C, double* S, double* T, double* M) {
  const I4 nfb = JOBDIMS.nfb, nocc = JOBDIMS.nocc, zero = 0;
  const std::size_t mm = static_cast<std::size_t>(nocc) * static_cast<std::size_t>(nocc);
  RDSTRIP(nfb, nfb, 2, zero, S);
  double best = double(1.0e20f);
  RDSTRIP(nfb, nocc, 6, zero, C);
  // Strip 10 starts with the orbitals as read, so the final read finds valid columns even when no
  // candidate is checked or none beats best.
  WRSTRIP(nfb, nocc, 10, zero, C);

  I4 kept_unnorm = 0, kept_nonorth = 0;
  std::vector<double> kept_m;
  bool stopped = false;

  // One candidate in C: check it, keep it when it is the best so far, stop when every orbital
  // is normalised.
  auto check = [&]() {
    I4 nn = 0, no = 0;
    double rms = 0.0;
    ORTHCHK(C, S, T, M, nn, no, rms);
    if (rms < best) {
      best = rms;
      WRSTRIP(nfb, nocc, 10, zero, C);
      kept_unnorm = nn;
      kept_nonorth = no;
      // The next candidate overwrites M, but ORTHE needs the matrix that belongs to the kept
      // orbitals.
      kept_m.assign(M, M + mm);
    }
    if (nn == 0) stopped = true;
  };
  auto rotated = [&](const double* r) {
    RDSTRIP(nfb, nocc, 6, zero, C);
    ORBSROT(C, T, nocc, r);
  };

  const bool search = JOBOPTS.iopt(165) != 0;
  if (search || ORIENT.irot == 0) check();
  if (!stopped && (search || ORIENT.irot == 1)) {
    // r is column-major and receives the transpose of rotmat: r(i,j) = rotmat(j,i).
    double r[9];
    for (I4 i = 0; i < 3; ++i)
      for (I4 j = 0; j < 3; ++j) r[i + 3 * j] = ORIENT.rotmat(j + 1, i + 1);
    rotated(r);
    check();
  }
  if (search) {
    for (I4 k = 1; k <= 47 && !stopped; ++k) {
      double r[9];
      axis_candidate(k, r);
      rotated(r);
      check();
    }
  }

  RDSTRIP(nfb, nocc, 10, zero, C);
  if (kept_unnorm > 0 || kept_nonorth > 0) ORTHE(C, kept_m.data());
  write_leading_columns(6, nocc, C);
}

}  // namespace tarvex
