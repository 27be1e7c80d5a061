// GVB bond pairs: atom-localised orbitals from the inter-atomic valence block of S Dval S, their
// natural orbitals, and S times the first natural orbitals for the lone-pair step.
#include <cmath>
#include <vector>

#include "files/strip_store.h"
#include "frame/fatal.h"
#include "gvb/gvbprint.h"
#include "gvb/sorpa.h"
#include "numlib/blasnames.h"
#include "numlib/diablk.h"
#include "numlib/sorts.h"
#include "numlib/svd.h"

namespace tarvex {

using namespace gvb;
using I4 = std::int32_t;

namespace {
// Counts the valence vectors of atom a as its orbitals less the inner ones, capped by its number
// of functions: 5 orbitals with 1 inner give 4 on 9 functions, but 3 on 3 functions. GVBBOND takes
// this many leading columns of the atom's block in strip 7.
I4 nv_of(I4 a) { return std::min(ATOMORBS.natorb(a) - ATOMORBS.ninner(a), ATFUNCS.nbfa(a)); }
using Blk = std::vector<double>;
// Zero-filled, which matters because callers fill only a part and later steps read the rest as
// padding.
Blk blk(std::size_t n = 62 * 62) { return Blk(n, 0.0); }
}  // namespace

// Forms M = Xa' P Xb, with P the A-B block of strip 19, and its singular value decomposition M = U
// s V'. A pair of type t gets the columns of U and V with the t-th largest singular value,
// expanded as Xa u on atom A and Xb v on atom B. They go to columns k and ngvb+k of strip 6, where
// GETNOS expects them. Strip 7 has to hold the atomic vectors with the valence ones first.
void GVBBOND(const std::int32_t& k, const std::int32_t& ngvb, double* w) {
  const I4 n = JOBDIMS.nfb, nocc = JOBDIMS.nocc, p = plev();
  if (p >= 2) {
    blank();
    recio::write_list(iout(), " +++++ Form GVB localized orbitals for pair ", k);
    blank();
  }
  const I4 a = GVBPAIRS.iatgvba(k), b = GVBPAIRS.iatgvbb(k), t = GVBPAIRS.itypgvb(k);
  const I4 na = nv_of(a), nb = nv_of(b), fa = ATFUNCS.nbfa(a), fb = ATFUNCS.nbfa(b);
  const I4 oa = ATFUNCS.ibfa(a), ob = ATFUNCS.ibfa(b);
  if (p >= 3) {
    recio::write_list(iout(), " Doing atom pair ", a, b);
    recio::write_list(iout(), " Number of orbs used from atom A ", na);
    recio::write_list(iout(), " Number of orbs used from atom B ", nb);
  }
  // A pair of rank t needs t singular pairs of the block.
  if (t < 1 || t > nb || t > na) {
    GIVEUP();
    recio::write_list(iout(), " GVBBOND : too few valence vectors for a pair of type ", t, " on GVB pair no", k);
    SPLAT();
  }
  Blk xa = blk(), xb = blk(), pm = blk(), tm = blk(), m = blk(), v = blk();
  RDSTRIP(n, n, 7, 0, w);
  for (I4 j = 1; j <= fa; ++j)
    for (I4 i = 1; i <= fa; ++i) xa[at(i, j, 62)] = w[at(oa + i, oa + j, n)];
  for (I4 j = 1; j <= fb; ++j)
    for (I4 i = 1; i <= fb; ++i) xb[at(i, j, 62)] = w[at(ob + i, ob + j, n)];
  if (p >= 4) {
    recio::write_list(iout(), " Atomic vectors (ia,ia)", a, a);
    rows(xa.data(), 62, fa, fa);
    recio::write_list(iout(), " Atomic vectors (ia,ia)", b, b);
    rows(xb.data(), 62, fb, fb);
  }
  RDSTRIP(n, n, 19, 0, w);
  for (I4 j = 1; j <= fb; ++j)
    for (I4 i = 1; i <= fa; ++i) pm[at(i, j, 62)] = w[at(oa + i, ob + j, n)];
  if (p >= 4) {
    recio::write_list(iout(), " Reduced Density matrix (ia,ja)", a, b);
    rows(pm.data(), 62, fa, fb);
  }
  // Only the first na columns of xa and nb columns of xb enter, so vectors behind the valence ones
  // take no part and the result is na x nb.
  SGEMM("t", "n", na, fb, fa, 1.0, xa.data(), 62, pm.data(), 62, 0.0, tm.data(), 62);
  SGEMM("n", "n", na, nb, fb, 1.0, tm.data(), 62, xb.data(), 62, 0.0, m.data(), 62);
  if (p >= 4) {
    recio::write_list(iout(), " Reduced and Transformed Density matrix (ia,ja)", a, b);
    rows(m.data(), 62, na, nb);
  }
  // With fewer rows than columns the block is padded with zero rows (zero singular values).
  const I4 mr = std::max(na, nb);
  std::vector<double> sv(62, 0.0);
  // SVDCMP overwrites m with the left vectors and fills v with the right ones, so M itself is gone
  // after this call.
  SVDCMP(m.data(), mr, nb, 62, 62, sv.data(), v.data());
  if (p >= 2) {
    recio::write_list(iout(), " eigenvalues of Xa*(S*Dcore*S)*Xb ");
    rlist(sv.data(), nb);
  }
  std::vector<double> neg(static_cast<std::size_t>(nb));
  // INDEXX sorts upwards, so the negated values give a downward order: singular values 0.2, 0.9,
  // 0.5 yield idx 2, 3, 1, and t = 2 selects column 3. Two pairs between the same atoms with
  // different t thus get different vectors.
  for (I4 i = 0; i < nb; ++i) neg[static_cast<std::size_t>(i)] = -sv[static_cast<std::size_t>(i)];
  std::vector<I4> idx(static_cast<std::size_t>(nb));
  INDEXX(nb, neg.data(), idx.data());
  if (p >= 2) ilist(idx.data(), nb);
  const I4 col = idx[static_cast<std::size_t>(t - 1)];
  RDSTRIP(n, nocc, 6, 0, w);
  SGEMM("n", "n", fa, nb, na, 1.0, xa.data(), 62, m.data(), 62, 0.0, tm.data(), 62);
  // Only the rows of atom A are set in this column. The others keep what strip 6 had, because
  // GETNOS reads just these rows and later replaces the whole column.
  for (I4 i = 1; i <= fa; ++i) w[at(oa + i, k, n)] = tm[at(i, col, 62)];
  if (p >= 3) {
    recio::write_list(iout(), " GVB Orbital localized on atom A ", a);
    rlist(&tm[at(1, col, 62)], fa);
  }
  SGEMM("n", "n", fb, nb, nb, 1.0, xb.data(), 62, v.data(), 62, 0.0, tm.data(), 62);
  for (I4 i = 1; i <= fb; ++i) w[at(ob + i, ngvb + k, n)] = tm[at(i, col, 62)];
  if (p >= 3) {
    recio::write_list(iout(), " GVB Orbital localized on atom B ", b);
    rlist(&tm[at(1, col, 62)], fb);
  }
  WRSTRIP(n, nocc, 6, 0, w);
}

// Works in the space of the two localised orbitals: it orthonormalises them through the
// eigenvectors of their 2 x 2 overlap, then diagonalises the strip 19 matrix there. The
// eigenvector of larger eigenvalue becomes the first natural orbital in column k, the other the
// second in column ngvb+k. GVBBOND has to run for the same k before it, and a second run would
// start from natural orbitals instead of localised ones.
void GETNOS(const std::int32_t& k, const std::int32_t& ngvb, double* w) {
  const I4 n = JOBDIMS.nfb, nocc = JOBDIMS.nocc, p = plev();
  if (p >= 2) {
    blank();
    recio::write_list(iout(), " +++++ Form the GVB Natural Orbitals for pair", k);
    blank();
  }
  const I4 a = GVBPAIRS.iatgvba(k), b = GVBPAIRS.iatgvbb(k);
  const I4 fa = ATFUNCS.nbfa(a), fb = ATFUNCS.nbfa(b), m = fa + fb, oa = ATFUNCS.ibfa(a), ob = ATFUNCS.ibfa(b);
  constexpr I4 L = 124;
  Blk g = blk(L * 2), red = blk(L * L), tm = blk(L * 2), h = blk(L * 2);
  // Maps the compact index over both atoms to the basis function: with fa = 5, oa = 0 and ob = 9,
  // i = 5 gives 5 and i = 6 gives 10.
  auto pos = [&](I4 i) { return i <= fa ? oa + i : ob + (i - fa); };
  RDSTRIP(n, nocc, 6, 0, w);
  for (I4 i = 1; i <= fa; ++i) g[at(i, 1, L)] = w[at(oa + i, k, n)];
  for (I4 i = 1; i <= fb; ++i) g[at(fa + i, 2, L)] = w[at(ob + i, ngvb + k, n)];
  if (p >= 3) {
    recio::write_list(iout(), " Localized GVB orbital A", k);
    rlist(&g[0], m);
    recio::write_list(iout(), " Localized GVB orbital B", ngvb + k);
    rlist(&g[at(1, 2, L)], m);
  }
  RDSTRIP(n, n, 2, 0, w);
  for (I4 j = 1; j <= m; ++j)
    for (I4 i = 1; i <= m; ++i) red[at(i, j, L)] = w[at(pos(i), pos(j), n)];
  if (p >= 4) {
    recio::write_list(iout(), " Reduced Overlap Sab");
    rows(red.data(), L, m, m);
  }
  double o[4], e[2], work[6], q[4];
  SGEMM("t", "n", 2, m, m, 1.0, g.data(), L, red.data(), L, 0.0, tm.data(), 2);
  SGEMM("n", "n", 2, 2, m, 1.0, tm.data(), 2, g.data(), L, 0.0, o, 2);
  if (p >= 2) {
    recio::write_list(iout(), " Overlap GVB * S * GVB");
    rows(o, 2, 2, 2);
  }
  I4 info = 0;
  OSSYEV("getnos 1", 2, o, 2, e, work, 6, info);
  if (p >= 2) recio::write_list(iout(), " Eigenvalue of overlap in 2*2 GVB space", e[0], e[1]);
  // Linearly dependent pair orbitals have no natural orbitals.
  if (!(e[0] > 0.0)) {
    GIVEUP();
    recio::write_list(iout(), " GETNOS : linearly dependent orbitals of GVB pair no", k, e[0]);
    SPLAT();
  }
  // Dividing each eigenvector by the root of its eigenvalue makes the columns of h orthonormal in
  // S. Normalised orbitals of overlap 0.6 have eigenvalues 0.4 and 1.6, so the factors are 1.58
  // and 0.79.
  for (I4 j = 0; j < 2; ++j)
    for (I4 i = 0; i < 2; ++i) o[i + 2 * j] /= std::sqrt(e[j]);
  SGEMM("n", "n", m, 2, 2, 1.0, g.data(), L, o, 2, 0.0, h.data(), L);
  RDSTRIP(n, n, 19, 0, w);
  for (I4 j = 1; j <= m; ++j)
    for (I4 i = 1; i <= m; ++i) red[at(i, j, L)] = w[at(pos(i), pos(j), n)];
  if (p >= 4) {
    recio::write_list(iout(), " Reduced Overlap Dab");
    rows(red.data(), L, m, m);
  }
  SGEMM("t", "n", 2, m, m, 1.0, h.data(), L, red.data(), L, 0.0, tm.data(), 2);
  SGEMM("n", "n", 2, 2, m, 1.0, tm.data(), 2, h.data(), L, 0.0, q, 2);
  if (p >= 2) {
    recio::write_list(iout(), " Projections GVB * ( S * Dcore * S ) * GVB");
    recio::write_list(iout(), q[0], q[2]);
    recio::write_list(iout(), q[1], q[3]);
  }
  OSSYEV("getnos 2", 2, q, 2, e, work, 6, info);
  if (p >= 2) recio::write_list(iout(), " Eigenvalue of projection in 2*2 GVB space", e[0], e[1]);
  I4 i1 = 1, i2 = 2;
  if (e[0] < e[1]) {
    i1 = 2;
    i2 = 1;
  }
  if (p >= 3) recio::write_list(iout(), " First, Second GVB-NO", i1, i2);
  SGEMM("n", "n", m, 2, 2, 1.0, h.data(), L, q, 2, 0.0, g.data(), L);
  std::vector<double> v1(static_cast<std::size_t>(n), 0.0), v2(static_cast<std::size_t>(n), 0.0);
  for (I4 i = 1; i <= m; ++i) {
    v1[static_cast<std::size_t>(pos(i) - 1)] = g[at(i, i1, L)];
    v2[static_cast<std::size_t>(pos(i) - 1)] = g[at(i, i2, L)];
  }
  if (p >= 3) {
    recio::write_list(iout(), " First GVB Natural Orbital ");
    rlist(v1.data(), n);
    recio::write_list(iout(), " Second GVB Natural Orbital ");
    rlist(v2.data(), n);
  }
  RDSTRIP(n, nocc, 6, 0, w);
  for (I4 i = 1; i <= n; ++i) {
    w[at(i, k, n)] = v1[static_cast<std::size_t>(i - 1)];
    w[at(i, ngvb + k, n)] = v2[static_cast<std::size_t>(i - 1)];
  }
  WRSTRIP(n, nocc, 6, 0, w);
}

// Rewrites strip 19 as S with columns ioff+1 to ioff+nn replaced by S times those columns of strip
// 6. The GVBBOND and GETNOS calls have to be finished by then, since they read strip 19 as the
// density matrix. Pairs with no lone pair on either atom are skipped, as GVBLONE looks only at the
// bonds of an atom that has one.
void SETSGVB(const std::int32_t& nn, const std::int32_t& ioff, double* w, double* c1, double* sc1) {
  const I4 n = JOBDIMS.nfb, nocc = JOBDIMS.nocc, p = plev();
  if (p >= 3) {
    blank();
    recio::write_list(iout(), " +++++ Multiply S * 1st GVB-NO orbitals ");
    std::vector<I4> c(static_cast<std::size_t>(std::max(nn, 0)));
    for (I4 j = 1; j <= nn; ++j) c[static_cast<std::size_t>(j - 1)] = ioff + j;
    recio::write_list(iout(), recio::arr(c.data(), c.size()));
    blank();
  }
  RDSTRIP(n, nocc, 6, 0, w);
  for (I4 j = 1; j <= nn; ++j)
    for (I4 i = 1; i <= n; ++i) {
      c1[at(i, j, n)] = w[at(i, ioff + j, n)];
      sc1[at(i, j, n)] = 0.0;
    }
  RDSTRIP(n, n, 2, 0, w);
  auto touches = [&](I4 j) { return GVBATOM.nlonat(GVBPAIRS.iatgvba(j)) > 0 || GVBATOM.nlonat(GVBPAIRS.iatgvbb(j)) > 0; };
  for (I4 j = 1; j <= nn; ++j)
    if (touches(j)) SGEMV("n", n, n, 1.0, w, n, c1 + at(1, j, n), 1, 0.0, sc1 + at(1, j, n), 1);
  // This is a separate loop because w is still S while the products are formed; storing a column
  // earlier would spoil the later products.
  for (I4 j = 1; j <= nn; ++j)
    if (touches(j))
      for (I4 i = 1; i <= n; ++i) w[at(i, ioff + j, n)] = sc1[at(i, j, n)];
  WRSTRIP(n, n, 19, 0, w);
}

}  // namespace tarvex
