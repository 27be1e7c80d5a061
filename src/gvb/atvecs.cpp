// Atomic vectors of the GVB guess.
#include "gvb/atvecs.h"

#include <vector>

#include "files/strip_store.h"
#include "frame/fatal.h"
#include "guess/atblocks.h"
#include "gvb/gvbprint.h"
#include "gvb/gvbstate.h"
#include "numlib/blasnames.h"
#include "numlib/diablk.h"
#include "print/orbprint.h"

namespace tarvex {

using namespace gvb;
using I4 = std::int32_t;

namespace {

// Atoms that fail this test are passed over, so no product is formed on an empty block and their
// vectors stay as they are.
bool has_functions(I4 ia) { return ATOMFLAGS(ia, 1) != 0 && ATFUNCS.nbfa(ia) > 0; }

// a_aa := a_aa u_aa for every atom with functions, u taken from the eigenvector matrix ev.
void rotate_blocks(double* a, const double* ev) {
  // The blocks have leading dimension 62, so an atom may have at most 62 functions. The product
  // needs its own block t, because SGEMM must not write over a matrix it is reading.
  AtBlock x, u, t;
  for (I4 ia = 1; ia <= MOLDIMS.natom; ++ia) {
    if (!has_functions(ia)) continue;
    const I4 nb = ATFUNCS.nbfa(ia);
    GETMAA(a, x, ia, ia);
    GETMAA(ev, u, ia, ia);
    SGEMM("n", "n", nb, nb, nb, 1.0, x.data(), 62, u.data(), 62, 0.0, t.data(), 62);
    PUTMAA(a, t, ia, ia);
  }
}

std::vector<double> diagonal(const double* b, I4 n) {
  std::vector<double> d(static_cast<std::size_t>(n));
  for (I4 i = 1; i <= n; ++i) d[static_cast<std::size_t>(i - 1)] = b[at(i, i, n)];
  return d;
}

// e1 of the last ATSPC1, for the final print of ATSPC2.
std::vector<double> g_e1;

}  // namespace

// Derives atomic vectors from the first k orbitals of strip 25: it diagonalises their density
// within each atom, drops vectors with little weight, and puts the valence vectors first. ATSPC2
// depends on the results, which are strip 7, GVBATOM.nvalat and g_e1. Strip 5 is overwritten and
// natorb may be lowered, so a repeated call starts from the reduced counts.
void ATSPC1(const std::int32_t& k, double* a, double* b) {
  const I4 n = JOBDIMS.nfb, nocc = JOBDIMS.nocc, natom = MOLDIMS.natom, p = plev();
  if (p >= 2) {
    blank();
    recio::write_list(iout(), " +++++ Project atomic vectors ", k);
    blank();
  }
  RDSTRIP(n, nocc, 25, 0, a);
  // a is both factors of the product below, so the doubled columns enter the density with weight 4
  // against 1 for the others.
  for (I4 j = 1; j <= ATOMORBS.ninner(0); ++j)
    for (I4 i = 1; i <= n; ++i) a[at(i, j, n)] *= 2.0;
  SGEMM("n", "t", n, n, k, 1.0, a, n, a, n, 0.0, b, n);
  WRSTRIP(n, n, 5, 0, b);
  RDSTRIP(n, n, 2, 0, a);
  // Both matrices are symmetric, so the sum of the elementwise products equals the trace.
  double t = 0.0;
  for (I4 j = 1; j <= n; ++j)
    for (I4 i = 1; i <= n; ++i) t += a[at(i, j, n)] * b[at(i, j, n)];
  if (p >= 2) recio::write_list(iout(), " Trace(S*D) ", t);
  XFRMAA(a, b);
  WRSTRIP(n, n, 5, 0, b);

  RDSTRIP(n, n, 24, 0, a);
  // The first natxa functions of an atom carry its number and the others -1. For atom 1 with 5
  // functions and natxa = 4 the keys are 1 1 1 1 -1.
  std::vector<I4> key(static_cast<std::size_t>(n), -1);
  for (I4 ia = 1; ia <= natom; ++ia) {
    const I4 off = ATFUNCS.ibfa(ia), nx = GUESSDIM.natxa(ia), nb = ATFUNCS.nbfa(ia);
    for (I4 i = 1; i <= nb; ++i) key[static_cast<std::size_t>(off + i - 1)] = i <= nx ? ia : -1;
  }
  XFRMAA(a, b);
  if (p >= 2) {
    recio::write_list(iout(), " Xa*(S*D*S)*Xa ");
    ilist(key.data(), n);
    const auto d = diagonal(b, n);
    rlist(d.data(), n);
  }
  std::vector<double> e1(static_cast<std::size_t>(n)), e2(static_cast<std::size_t>(n), 0.0);
  ZDIABLK(1, -1, n, b, n, e1.data(), key.data());
  if (p >= 2) rlist(e1.data(), n);
  for (I4 ia = 1; ia <= natom; ++ia) {
    const I4 off = ATFUNCS.ibfa(ia), na = ATOMORBS.natorb(ia);
    // Vectors with an eigenvalue below 0.001 no longer count as atomic orbitals: 5 vectors, one of
    // them at 0.0002, leave natorb = 4. Only the count changes, so the weak vectors have to stand
    // last among them.
    I4 low = 0;
    for (I4 i = 1; i <= na && i <= ATFUNCS.nbfa(ia); ++i)
      if (e1[static_cast<std::size_t>(off + i - 1)] < double(0.001f)) ++low;
    ATOMORBS.natorb(ia) = na - low;
  }
  rotate_blocks(a, b);

  if (JOBOPTS.iopt(131) == 0) {
    RDSTRIP(n, n, 17, 0, b);
    XFRMAA(a, b);
    for (I4 ia = 1; ia <= natom; ++ia) {
      const I4 off = ATFUNCS.ibfa(ia), na = ATOMORBS.natorb(ia), nx = GUESSDIM.natxa(ia);
      // The kept vectors and the remaining ones up to natxa get keys of opposite sign, -3 and 4
      // for atom 2. Functions beyond natxa still have -1 from above.
      for (I4 i = 1; i <= na; ++i) key[static_cast<std::size_t>(off + i - 1)] = 1 - 2 * ia;
      for (I4 i = na + 1; i <= nx; ++i) key[static_cast<std::size_t>(off + i - 1)] = 2 * ia;
    }
    if (p >= 2) {
      recio::write_list(iout(), " Ta*H0*Ta ");
      ilist(key.data(), n);
      const auto d = diagonal(b, n);
      rlist(d.data(), n, "(9F8.2)");
    }
    ZDIABLK(1, 0, n, b, n, e2.data(), key.data());
    if (p >= 2) rlist(e2.data(), n, "(9F8.2)");
    rotate_blocks(a, b);
  }

  // Within each atom the valence vectors come first, then the inner ones, then the rest. With off
  // = 0, ninner = 1, natorb = 4 and 6 functions the order is 2 3 4 1 5 6.
  std::vector<I4> order(static_cast<std::size_t>(3 * n), 0);
  std::size_t q = 0;
  for (I4 ia = 1; ia <= natom; ++ia) {
    const I4 off = ATFUNCS.ibfa(ia), ni = ATOMORBS.ninner(ia), na = ATOMORBS.natorb(ia), nb = ATFUNCS.nbfa(ia);
    for (I4 i = ni + 1; i <= na; ++i) order[q++] = off + i;
    for (I4 i = 1; i <= ni; ++i) order[q++] = off + i;
    for (I4 i = na + 1; i <= nb; ++i) order[q++] = off + i;
  }
  // The sorts below need an order with exactly n entries; inconsistent counts, such as more inner
  // vectors than natorb, end the run here.
  if (q != static_cast<std::size_t>(n)) DIE("atspc1: atomic vector counts do not cover the basis");
  if (p >= 2) ilist(order.data(), n);
  SORTMATJ(1, n, n, a, n, order.data());
  WRSTRIP(n, n, 7, 0, a);
  // The eigenvalues are permuted like the columns, so that each stays with its vector.
  SORTVEC(1, n, e1.data(), order.data());
  SORTVEC(1, n, e2.data(), order.data());
  for (I4 ia = 1; ia <= natom; ++ia) GVBATOM.nvalat(ia) = ATOMORBS.natorb(ia) - ATOMORBS.ninner(ia);
  g_e1 = e1;
  if (p >= 4) {
    recio::write_list(iout(), " Atomic Space Orbitals ");
    NUPRTEV(a, n, n, e1.data());
  }
}

// Rotates the valence vectors of each atom according to their overlap with the first k orbitals of
// strip 25, counting only the part that runs through other atoms. It needs strip 7 and nvalat from
// ATSPC1 and writes the rotated vectors back to strip 7.
void ATSPC2(const std::int32_t& k, double* a, double* b, double* w) {
  const I4 n = JOBDIMS.nfb, nocc = JOBDIMS.nocc, natom = MOLDIMS.natom, p = plev();
  if (p >= 2) {
    blank();
    recio::write_list(iout(), " +++++ Massage atomic vectors ", k);
    blank();
  }
  RDSTRIP(n, n, 7, 0, a);
  RDSTRIP(n, n, 2, 0, b);
  std::vector<double> t(static_cast<std::size_t>(62) * 62);
  for (I4 ia = 1; ia <= natom; ++ia) {
    if (!has_functions(ia)) continue;
    const I4 nv = GVBATOM.nvalat(ia), oi = ATFUNCS.ibfa(ia), ni = ATFUNCS.nbfa(ia);
    for (I4 ja = 1; ja <= natom; ++ja) {
      if (!has_functions(ja)) continue;
      const I4 oj = ATFUNCS.ibfa(ja), nj = ATFUNCS.nbfa(ja);
      // The columns of S are replaced in place by S V. The block being read is also the one being
      // written, so the product goes through t.
      if (ja != ia) {
        // t := S_(ja,ia) V_ia(:, 1..nv)
        SGEMM("n", "n", nj, nv, ni, 1.0, b + at(oj + 1, oi + 1, n), n, a + at(oi + 1, oi + 1, n), n, 0.0,
              t.data(), 62);
        for (I4 c = 1; c <= nv; ++c)
          for (I4 r = 1; r <= nj; ++r) b[at(oj + r, oi + c, n)] = t[at(r, c, 62)];
      } else {
        // Clearing the atom's own block leaves its overlap with itself out of the projection.
        for (I4 c = 1; c <= nv; ++c)
          for (I4 r = 1; r <= nj; ++r) b[at(oj + r, oi + c, n)] = 0.0;
      }
    }
  }
  RDSTRIP(n, nocc, 25, 0, a);
  for (I4 ia = 1; ia <= natom; ++ia) {
    if (!has_functions(ia)) continue;
    const I4 nv = GVBATOM.nvalat(ia), oi = ATFUNCS.ibfa(ia);
    if (nv <= 0) continue;
    // w is k x nv and holds the overlaps of the orbitals with the valence vectors; w'w then
    // measures their strength. Only columns of atom ia are read and written in b, so later atoms
    // still find theirs intact.
    SGEMM("t", "n", k, nv, n, 1.0, a, n, b + at(1, oi + 1, n), n, 0.0, w, n);
    SGEMM("t", "n", nv, nv, k, 1.0, w, n, w, n, 0.0, t.data(), 62);
    for (I4 c = 1; c <= nv; ++c)
      for (I4 r = 1; r <= nv; ++r) b[at(oi + r, oi + c, n)] = t[at(r, c, 62)];
  }
  std::vector<I4> key(static_cast<std::size_t>(n), 0);
  for (I4 ia = 1; ia <= natom; ++ia) {
    const I4 oi = ATFUNCS.ibfa(ia);
    // For atom 2 the valence vectors get key 3 and the others -4.
    for (I4 i = 1; i <= ATFUNCS.nbfa(ia); ++i)
      key[static_cast<std::size_t>(oi + i - 1)] = i <= GVBATOM.nvalat(ia) ? 2 * ia - 1 : -2 * ia;
  }
  if (p >= 3) {
    recio::write_list(iout(), "  Va*S*c * c*S*Va ");
    ilist(key.data(), n);
    const auto d = diagonal(b, n);
    rlist(d.data(), n, "(9F8.2)");
  }
  std::vector<double> e(static_cast<std::size_t>(n));
  ZDIABLK(1, 0, n, b, n, e.data(), key.data());
  if (p >= 3) rlist(e.data(), n, "(9F8.2)");
  // a was used for the orbitals of strip 25 in between, so the vectors must be read again before
  // the rotation.
  RDSTRIP(n, n, 7, 0, a);
  rotate_blocks(a, b);
  WRSTRIP(n, n, 7, 0, a);
  if (p >= 3) {
    // S goes over the eigenvectors in b, so this print has to follow the rotation.
    RDSTRIP(n, n, 2, 0, b);
    XFRMAA(a, b);
    recio::write_list(iout(), " Xa*S*Xa ");
    const auto d = diagonal(b, n);
    rlist(d.data(), n);
  }
  if (p >= 4) {
    recio::write_list(iout(), " Atomic Space Orbitals ");
    // These values come from ATSPC1 and are not recomputed after the rotation. If too few are
    // stored, zeros are printed, which keeps NUPRTEV from reading past the end.
    if (g_e1.size() < static_cast<std::size_t>(n)) g_e1.assign(static_cast<std::size_t>(n), 0.0);
    NUPRTEV(a, n, n, g_e1.data());
  }
}

}  // namespace tarvex
