// GVB lone pairs: the first natural orbital from the atom's valence vectors that overlap its
// bond orbitals least (Boys-localised when the atom carries several lone pairs), the second
// the combination of the atom's remaining vectors of largest exchange with the first.
#include "gvb/gvblone.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "files/strip_store.h"
#include "frame/fatal.h"
#include "guess/atblocks.h"
#include "gvb/gvbprint.h"
#include "gvb/sorpa.h"
#include "integrals/driver/entry.h"
#include "numlib/blasnames.h"
#include "numlib/diablk.h"
#include "numlib/population.h"
#include "numlib/sorts.h"
#include "print/matprint.h"

namespace tarvex {

using namespace gvb;
using I4 = std::int32_t;

namespace {

// Also the length of the local arrays e, idx and types, so an atom may have at most kL functions.
constexpr I4 kL = kAtBlock;  // leading dimension of the atom blocks
// Cosine with the span of the second natural orbitals that earlier lone pairs of the atom took
// above which a candidate is one of them again. Their orthogonalisation with all the other second
// natural orbitals accepts no overlap eigenvalue below 1e-3, and two vectors of overlap o leave
// 1 - o; a fluorine's three lone pairs can reach for one vector at o = 0.9989, and the small
// overlaps with the other atoms' orbitals then push the eigenvalue below 1e-3. Hence twice that.
const double kSameVector = 1.0 - double(2.0e-3f);
using Blk = std::vector<double>;
Blk blk() { return Blk(static_cast<std::size_t>(kL) * kL, 0.0); }

[[noreturn]] void refuse(std::string_view line) {
  GIVEUP();
  recio::write_list(iout(), line);
  SPLAT();
}

// c := a' b over the first k rows (a: k x m, b: k x n, all leading dimension kL).
void atb62(I4 m, I4 n, I4 k, const double* a, const double* b, double* c) {
  SGEMM("t", "n", m, n, k, 1.0, a, kL, b, kL, 0.0, c, kL);
}
void ab62(I4 m, I4 n, I4 k, const double* a, const double* b, double* c) {
  SGEMM("n", "n", m, n, k, 1.0, a, kL, b, kL, 0.0, c, kL);
}

// A d function of type code t that is a square (xx, yy or zz), by its powers.
bool square_d(I4 t) {
  const I4 c = t - ANGTAB.LOFFSET(3);
  if (c < 1 || c > ANGTAB.NCARTL(3)) return false;
  // Powers are stored plus one, which DINTAB subtracts, so 3 means a square: xx is stored as 3, 1,
  // 1 and passes, xy as 2, 2, 1 and fails.
  for (I4 m = 1; m <= 3; ++m)
    if (ANGTAB.ipow(c, 3, m) == 3) return true;
  return false;
}

// Sum of squared distances between the orbital centres, which are the diagonal dipole elements;
// Boys localisation maximises it. Each pair counts twice: two centres 1 apart give 2.
double boys_sum(I4 n, const double* rx, const double* ry, const double* rz, I4 ld) {
  double b = 0.0;
  for (I4 i = 1; i <= n; ++i)
    for (I4 j = 1; j <= n; ++j) {
      const double dx = rx[at(i, i, ld)] - rx[at(j, j, ld)];
      const double dy = ry[at(i, i, ld)] - ry[at(j, j, ld)];
      const double dz = rz[at(i, i, ld)] - rz[at(j, j, ld)];
      b += dx * dx + dy * dy + dz * dz;
    }
  return b;
}

}  // namespace

// Works in place: the density goes in through d, and GVBLONE reads the exchange operator back from
// the same matrix.
void KATAN(double* d) {
  const I4 exchange = 2;
  JKATAN(d, exchange);
}

// Finds the rotation of two orbitals that moves their centres farthest apart. After a turn by
// phi/2 the centres differ by u cos(phi) + 2 dij sin(phi), whose squared length is f(phi). The
// arctangent gives one stationary angle and the other lies pi/2 further on; the larger f wins. For
// u = 0 and dij = (1,0,0) ang is 0, f is 0 there and 4 at pi/2, so c and s are both 0.707.
void DO2X2A(const std::int32_t& /*i*/, const std::int32_t& /*j*/, const double* di, const double* dj,
            const double* dij, double& c, double& s) {
  double u[3], uu = 0.0, dd = 0.0, du = 0.0;
  for (int m = 0; m < 3; ++m) {
    u[m] = di[m] - dj[m];
    uu += u[m] * u[m];
    dd += dij[m] * dij[m];
    du += dij[m] * u[m];
  }
  const double eps = double(1.0e-12f);
  double a = 4.0 * dd - uu;
  // Moves the divisor away from zero on its own side, so the quotient stays finite when 4 dd
  // equals uu.
  a = a < 0.0 ? a - eps : a + eps;
  const double ang = 0.5 * std::atan(-4.0 * du / a);
  auto f = [&](double phi) {
    double v = 0.0;
    for (int m = 0; m < 3; ++m) {
      const double t = u[m] * std::cos(phi) + 2.0 * dij[m] * std::sin(phi);
      v += t * t;
    }
    return v;
  };
  const double phi = f(ang) < f(ang + std::numbers::pi / 2) ? ang + std::numbers::pi / 2 : ang;
  c = std::cos(phi / 2);
  s = std::sin(phi / 2);
}

// Jacobi sweeps over the orbital pairs: each pair takes its angle from DO2X2A, and the
// coefficients c and all three dipole matrices turn with it in place. On entry the dipole matrices
// have to belong to the columns of c. No overlap matrix is needed, since a rotation keeps
// orthonormal columns orthonormal.
void DOBOYS1(const std::int32_t& nbf, const std::int32_t& n, const std::int32_t& ld, double* c, double* rx,
             double* ry, double* rz, double* /*w1*/, double* /*w2*/) {
  const I4 p = plev();
  if (p >= 3) {
    const char* titles[3] = {" Dipole Moment : <| Rx |> ", " Dipole Moment : <| Ry |> ", " Dipole Moment : <| Rz |> "};
    const double* r[3] = {rx, ry, rz};
    for (int m = 0; m < 3; ++m) {
      blank();
      recio::write_list(iout(), titles[m]);
      rows(r[m], ld, n, n);
    }
  }
  double b = boys_sum(n, rx, ry, rz, ld);
  if (p >= 2) recio::write(iout(), "(A,I5,F20.12,E12.4)", " Boys Localization Sum ", 0, b);
  const double conv = double(1.0e-8f);
  // Jacobi sweeps raise the sum monotonically, but three lone pairs about a single bond lie in
  // a nearly flat valley (rotation about the bond axis) that they climb very slowly: CF4 needs
  // some 250 sweeps, OF2 up to some 700. Allow ample sweeps; each costs a few n x n rotations.
  constexpr I4 max_sweeps = 5000;
  for (I4 sweep = 1; sweep <= max_sweeps; ++sweep) {
    const double before = b;
    for (I4 i = 2; i <= n; ++i)
      for (I4 j = 1; j < i; ++j) {
        const double di[3] = {rx[at(i, i, ld)], ry[at(i, i, ld)], rz[at(i, i, ld)]};
        const double dj[3] = {rx[at(j, j, ld)], ry[at(j, j, ld)], rz[at(j, j, ld)]};
        const double dij[3] = {rx[at(i, j, ld)], ry[at(i, j, ld)], rz[at(i, j, ld)]};
        double cs = 1.0, sn = 0.0;
        DO2X2A(i, j, di, dj, dij, cs, sn);
        auto rot_cols = [&](double* a, I4 nrow) {
          for (I4 r = 1; r <= nrow; ++r) {
            const double ai = a[at(r, i, ld)], aj = a[at(r, j, ld)];
            a[at(r, i, ld)] = cs * ai + sn * aj;
            a[at(r, j, ld)] = cs * aj - sn * ai;
          }
        };
        rot_cols(c, nbf);
        for (double* r : {rx, ry, rz}) {
          // Columns first and then rows gives T' R T. Both are needed, since the next pair takes
          // its centres and its coupling element from these matrices.
          rot_cols(r, n);
          for (I4 q = 1; q <= n; ++q) {
            const double ri = r[at(i, q, ld)], rj = r[at(j, q, ld)];
            r[at(i, q, ld)] = cs * ri + sn * rj;
            r[at(j, q, ld)] = cs * rj - sn * ri;
          }
        }
      }
    b = boys_sum(n, rx, ry, rz, ld);
    const double change = std::abs(b - before);
    if (p >= 2) recio::write(iout(), "(A,I5,F20.12,E12.4)", " Boys Localization Sum ", sweep, b, change);
    // At least three sweeps are made, so a small change in the first two cannot end the search.
    if (sweep > 2 && change < conv) return;
  }
  GIVEUP();
  recio::write_list(iout(), "  SORPA : Localization of lone pair orbitals");
  recio::write_list(iout(), "  failed to converge in " + std::to_string(max_sweeps) + " iterations");
  SPLAT();
}

// Fills the overlap s and the dipole matrices x, y, z between the functions of atoms ia and ja by
// summing over pairs of primitives. The dipole is taken about the coordinate origin. If either
// atom has no primitives it returns before clearing, so the matrices keep their old contents.
void DINTAB(const std::int32_t& ia, const std::int32_t& ja, const std::int32_t& ldc, const std::int32_t& ldp,
            const std::int32_t* nprm, const std::int32_t* lprm, const std::int32_t* iprmfn, const double* exprm,
            const double* cfprm, const double* coord, double* s, double* x, double* y, double* z,
            const std::int32_t& ld, const std::int32_t& /*ld2*/) {
  const I4 na = nprm[ia - 1], nb = nprm[ja - 1];
  if (na == 0 || nb == 0) return;
  auto pr = [&](const auto* t, I4 k, I4 a) { return t[(k - 1) + static_cast<std::size_t>(ldp) * (a - 1)]; };
  // Relies on the last primitive belonging to the last shell: a first function 10 and a last p
  // shell starting at 16 give 16 + 3 - 10 = 9 functions.
  auto nfun = [&](I4 a, I4 np) { return pr(iprmfn, np, a) + ANGTAB.NCARTL(pr(lprm, np, a)) - pr(iprmfn, 1, a); };
  const I4 nfa = nfun(ia, na), nfb = nfun(ja, nb);
  for (double* m : {s, x, y, z})
    for (I4 c = 1; c <= nfb; ++c)
      for (I4 r = 1; r <= nfa; ++r) m[at(r, c, ld)] = 0.0;
  double A[3], B[3];
  for (int m = 0; m < 3; ++m) {
    A[m] = coord[(ia - 1) + static_cast<std::size_t>(ldc) * m];
    B[m] = coord[(ja - 1) + static_cast<std::size_t>(ldc) * m];
  }
  double r2 = 0.0;
  for (int m = 0; m < 3; ++m) r2 += (A[m] - B[m]) * (A[m] - B[m]);
  const I4 f0a = pr(iprmfn, 1, ia), f0b = pr(iprmfn, 1, ja);
  for (I4 pp = 1; pp <= na; ++pp) {
    const double alpha = pr(exprm, pp, ia), cp = pr(cfprm, pp, ia);
    const I4 la = pr(lprm, pp, ia);
    for (I4 q = 1; q <= nb; ++q) {
      const double beta = pr(exprm, q, ja), cq = pr(cfprm, q, ja);
      const I4 lb = pr(lprm, q, ja);
      const double g = alpha + beta, w = 1.0 / g;
      const double k = cp * cq * DFCONST.ovlfac * std::pow(g, -1.5) * std::exp(-alpha * beta * r2 * w);
      double pa[3], pb[3];
      for (int m = 0; m < 3; ++m) {
        // Centre of the product Gaussian: exponents 1 and 3 at positions 0 and 1 give P = 0.75, so
        // pa = 0.75 and pb = -0.25. On a single atom both are zero.
        const double P = (alpha * A[m] + beta * B[m]) * w;
        pa[m] = P - A[m];
        pb[m] = P - B[m];
      }
      for (I4 i = 1; i <= ANGTAB.NCARTL(la); ++i)
        for (I4 j = 1; j <= ANGTAB.NCARTL(lb); ++j) {
          const double f = k * ANGTAB.cnrm(i, la) * ANGTAB.cnrm(j, lb);
          double s0[3], s1[3];
          for (int m = 0; m < 3; ++m) {
            const I4 pi = ANGTAB.ipow(i, la, m + 1) - 1, pj = ANGTAB.ipow(j, lb, m + 1) - 1;
            CVLPY(pi, pj, pa[m], pb[m], w, s0[m]);
            // One power more on the second function gives the moment about B. As x = (x - B) + B,
            // the moment about the origin is s1 + B s0, the form added into x, y and z below.
            CVLPY(pi, pj + 1, pa[m], pb[m], w, s1[m]);
          }
          // Indices count from the atom's first function. Primitives with the same iprmfn add into
          // the same elements, which forms the contraction.
          const I4 r = pr(iprmfn, pp, ia) - f0a + i, c = pr(iprmfn, q, ja) - f0b + j;
          s[at(r, c, ld)] += f * s0[0] * s0[1] * s0[2];
          x[at(r, c, ld)] += f * (s1[0] + B[0] * s0[0]) * s0[1] * s0[2];
          y[at(r, c, ld)] += f * s0[0] * (s1[1] + B[1] * s0[1]) * s0[2];
          z[at(r, c, ld)] += f * s0[0] * s0[1] * (s1[2] + B[2] * s0[2]);
        }
    }
  }
}

// Writes the two natural orbitals of lone pair k to columns k and ngvb+k of strip 6. If the atom
// has bonds, SETSGVB must have put S times their first natural orbitals into strip 19. Lone pairs
// of an atom have to run in ascending k, because the second orbitals of the earlier ones are read
// back from strip 6. The localised set is rebuilt on each call, and n picks the column that
// belongs to this pair.
void GVBLONE(const GvbcountBlock& cnt, const std::int32_t& k, const std::int32_t& ngvb, double* W) {
  const I4 N = JOBDIMS.nfb, nocc = JOBDIMS.nocc, p = plev();
  const int io = iout();
  if (p >= 2) {
    blank();
    recio::write_list(io, " +++++ Get lone pair GVB-NO for pair no ", k);
    blank();
  }
  const I4 a = GVBPAIRS.iatgvba(k);
  if (GVBPAIRS.iatgvbb(k) != a) refuse(" SORPA : mixed up ordering in gvblone");
  const I4 nfa = ATFUNCS.nbfa(a), off = ATFUNCS.ibfa(a);
  const I4 nv = std::min(GVBATOM.nvalat(a), nfa), nd = GVBATOM.ndiatat(a), nl = GVBATOM.nlonat(a);
  // Type 102 names lone pair 2 of the atom; type 200 leaves 0 and is refused below.
  const I4 n = GVBPAIRS.itypgvb(k) % 100;
  if (p >= 2) {
    recio::write_list(io, " Doing atom ", a);
    recio::write_list(io, " Number of orbs used from  atom A ", nv);
    recio::write_list(io, " Number of GVB diatomic on atom A ", nd);
    recio::write_list(io, " Number of atomic valence lone pair orbitals", nl);
  }
  if (n < 1) refuse(" Lone pair type names no lone-pair orbital (type divisible by 100) ");
  if (nl < n) refuse(" Not enough valence lone pair orbitals ");
  // U gets only nv columns, while the Boys step reads nl of them.
  if (nv < nl) {
    GIVEUP();
    recio::write_list(io, " Not enough valence orbitals for the lone pairs on atom ", a);
    recio::write_list(io, " valence orbitals ", nv, " lone pairs ", nl);
    SPLAT();
  }
  const I4 z = ATOMS.iatno(a);
  if ((z == 6 || z == 14 || z == 32 || z == 50 || z == 82) && nl == 2) {
    GIVEUP();
    recio::write_list(io, " Can't get more than one lone pair on atom ", a);
    recio::write_list(io, 1, n, nl, k);
    SPLAT();
  }
  // The second natural orbital goes to column ngvb+k, which has to exist in strip 6, and W has
  // room for N columns only.
  if (nocc > N || ngvb + k > nocc) {
    GIVEUP();
    recio::write_list(io, " SORPA : lone pair columns beyond the occupied orbitals ", k, ngvb + k, nocc);
    SPLAT();
  }
  // 6. Atomic vectors.
  Blk Xa = blk();
  RDSTRIP(N, N, 7, 0, W);
  GETMAA(W, Xa.data(), a, a);
  if (p >= 4) {
    recio::write_list(io, " Atomic vectors (ia,ia)", a, a);
    rows(Xa.data(), kL, nfa, nfa);
  }
  // 7. Lone-pair space.
  Blk U = blk();
  if (nd == 0) {
    // Without bonds there is nothing to project out, so the valence vectors stand as they are and
    // the first nl serve as lone pairs.
    std::copy(Xa.begin(), Xa.begin() + static_cast<std::size_t>(kL) * nv, U.begin());
  } else {
    RDSTRIP(N, N, 19, 0, W);
    Blk G = blk();
    I4 m = 0;
    for (I4 j = 1; j <= cnt.ndiat; ++j) {
      if (GVBPAIRS.iatgvba(j) != a && GVBPAIRS.iatgvbb(j) != a) continue;
      ++m;
      if (m > kL) break;
      // Column j is already S times the bond orbital, so the product with Xa below gives overlaps
      // directly.
      for (I4 i = 1; i <= nfa; ++i) G[at(i, m, kL)] = W[at(off + i, j, N)];
    }
    if (p >= 2) recio::write_list(io, " Number of GVB diatomic on atom A ", m);
    if (m != nd) {
      GIVEUP();
      recio::write_list(io, " SORPA : inconsistency in # of diatomic GVB", " pairs for this atom");
      recio::write_list(io, " Unrecoverable error", nd, m);
      SPLAT();
    }
    Blk T = blk(), M = blk();
    // T holds the overlaps of the valence vectors with the bond orbitals. The eigenvalues of T T'
    // measure how much of each direction the bonds use, so the smallest ones mark the lone-pair
    // space.
    atb62(nv, nd, nfa, Xa.data(), G.data(), T.data());
    SGEMM("n", "t", nv, nv, nd, 1.0, T.data(), kL, T.data(), kL, 0.0, M.data(), kL);
    if (p >= 4) {
      recio::write_list(io, " Uaa*S*GVBa*GVBa*S*Uaa Overlap matrix ");
      rows(M.data(), kL, nv, nv);
    }
    double e[kL], work[186];
    I4 info = 0;
    OSSYEV("gvblone ", nv, M.data(), kL, e, work, 186, info);
    if (p >= 2) {
      recio::write_list(io, " Eigenvalues for Uaa*S*GVBa*GVBa*S*Uaa ");
      rlist(e, nv);
    }
    if (p >= 4)
      for (I4 j = 1; j <= nv; ++j) {
        recio::write_list(io, " Eigenvector: ", e[j - 1]);
        rlist(&M[at(1, j, kL)], nv);
      }
    I4 idx[kL];
    // Upward order without negation, unlike in GVBBOND: values 0.9, 0.0, 0.8, 0.01 give idx 2, 4,
    // 3, 1, and with nl = 2 the vectors 2 and 4 become the lone pairs.
    INDEXX(nv, e, idx);
    if (p >= 2) ilist(idx, nv);
    Blk XE = blk();
    ab62(nfa, nv, nv, Xa.data(), M.data(), XE.data());
    for (I4 j = 1; j <= nv; ++j)
      std::copy_n(&XE[at(1, idx[j - 1], kL)], nfa, &U[at(1, j, kL)]);
  }
  if (p >= 4) {
    recio::write_list(io, " Projected-out lone pairs ");
    rows(U.data(), kL, nfa, nl);
  }
  // 8. Overlap and dipole integrals of the atom.
  Blk Sa = blk(), Dx = blk(), Dy = blk(), Dz = blk();
  DINTAB(a, a, 200, 150, &BASPRIM.nprm(1), &BASPRIM.lprm(1, 1), &BASPRIM.iprmfn(1, 1), &BASPRIM.exprm(1, 1),
         &BASPRIM.cfprm(1, 1), &ATOMS.coord(1, 1), Sa.data(), Dx.data(), Dy.data(), Dz.data(), kL, kL);
  // 9. Boys localisation of several lone pairs.
  if (nl != 1) {
    Blk R[3] = {blk(), blk(), blk()};
    const Blk* D[3] = {&Dx, &Dy, &Dz};
    const char* titles[3] = {" MO dipole moment:  <| Rx |> ", " MO dipole moment:  <| Ry |> ",
                             " MO dipole moment:  <| Rz |> "};
    for (int m = 0; m < 3; ++m) {
      Blk T = blk();
      // Forms U' D U over the first nl columns only, so the localisation cannot mix the more
      // bond-like vectors into the lone pairs.
      atb62(nl, nfa, nfa, U.data(), D[m]->data(), T.data());
      ab62(nl, nl, nfa, T.data(), U.data(), R[m].data());
      if (p >= 4) {
        recio::write_list(io, titles[m]);
        rows(R[m].data(), kL, nl, nl);
      }
    }
    double w1[kL], w2[kL];
    DOBOYS1(nfa, nl, kL, U.data(), R[0].data(), R[1].data(), R[2].data(), w1, w2);
    if (p >= 4) {
      recio::write_list(io, " Boys localized lone pair ");
      rows(U.data(), kL, nfa, nl);
    }
  }
  // 10. First natural orbital.
  std::vector<double> L(&U[at(1, n, kL)], &U[at(1, n, kL)] + nfa);
  if (p >= 3) {
    recio::write_list(io, " Lone pair 1st GVB-NO in AO space ");
    rlist(L.data(), nfa);
  }
  // 11. Exchange operator of L over the atom.
  Blk Pd = blk(), Ka = blk();
  for (I4 j = 1; j <= nfa; ++j)
    for (I4 i = 1; i <= nfa; ++i) Pd[at(i, j, kL)] = L[i - 1] * L[j - 1];
  // Cleared in full so that the density has no block but that of this atom.
  std::fill(W, W + static_cast<std::size_t>(N) * N, 0.0);
  PUTMAA(W, Pd.data(), a, a);
  // The flag of the atom's own pair is 1 only around the exchange call and is left at -1, whatever
  // it was before.
  ATPRSYM.iatpr(a, a) = 1;
  KATAN(W);
  ATPRSYM.iatpr(a, a) = -1;
  GETMAA(W, Ka.data(), a, a);
  if (TMFLAG(z) == 0) {
    // d and higher functions leave the operator of a main-group atom (global function index)
    for (I4 j = 1; j <= nfa; ++j)
      for (I4 i = 1; i <= nfa; ++i)
        if (ATFUNCS.ibftyp(off + i) >= 5 || ATFUNCS.ibftyp(off + j) >= 5) Ka[at(i, j, kL)] = 0.0;
    // The large negative diagonal keeps the square d functions out of the choice below, which
    // accepts positive eigenvalues only.
    for (I4 i = 1; i <= nfa; ++i)
      if (square_d(ATFUNCS.ibftyp(off + i))) Ka[at(i, i, kL)] = -10.0;
  }
  if (p >= 6) {
    OUTMAT2("K_ao_lone ", kL, nfa, nfa, Ka.data());
    OUTMAT2("AO->MO    ", kL, nfa, nfa, Xa.data());
  }
  if (p >= 2) recio::write_list(io, " Xtransform Kao,ao to Kmo,mo");
  Blk T = blk(), Km = blk();
  atb62(nfa, nfa, nfa, Xa.data(), Ka.data(), T.data());
  ab62(nfa, nfa, nfa, T.data(), Xa.data(), Km.data());
  if (p >= 6) OUTMAT2("K_mo_lone ", kL, nfa, nfa, Km.data());
  // 12. Second natural orbital.
  const I4 nat = ATOMORBS.natorb(a);
  I4 types[kL];
  // The first nat vectors get type -1 and the rest 1. The search below looks only past nat, so the
  // second orbital is taken from behind the atom's natorb leading vectors.
  for (I4 i = 1; i <= nfa; ++i) types[i - 1] = i <= nat ? -1 : 1;
  double e[kL];
  ZDIABLK(1, 0, nfa, Km.data(), kL, e, types);
  if (p >= 2) {
    recio::write_list(io, " Eigenvalue of Kij ", nv);
    rlist(e, nfa, "(6F12.6)");
  }
  if (p >= 6) {
    OUTMAT2("K_mo_vect ", kL, nfa, nfa, Km.data());
    Blk XV = blk();
    ab62(nfa, nfa, nfa, Xa.data(), Km.data(), XV.data());
    OUTMAT2("K_ao_vect ", kL, nfa, nfa, XV.data());
  }
  // Second natural orbitals that earlier lone pairs of this atom took (strip 6), made orthonormal
  // in Sa: each entry of su holds Sa u in its first nfa places and u in the next nfa.
  std::vector<std::vector<double>> su;
  bool read6 = false;
  for (I4 j = cnt.ndiat + 1; j < k; ++j) {
    if (GVBPAIRS.iatgvba(j) != a || GVBPAIRS.iatgvbb(j) != a) continue;
    if (!read6) RDSTRIP(N, nocc, 6, 0, W);
    read6 = true;
    std::vector<double> u(static_cast<std::size_t>(nfa)), sv(static_cast<std::size_t>(nfa), 0.0);
    for (I4 i = 1; i <= nfa; ++i) u[i - 1] = W[at(off + i, ngvb + j, N)];
    double uu = 0.0;
    for (int pass = 0; pass < 2; ++pass) {  // twice against rounding
      for (const std::vector<double>& q : su) {
        double o = 0.0;
        // The first half of q already contains the factor Sa, so this plain dot product is an
        // overlap; the second half is the vector to subtract.
        for (I4 r = 0; r < nfa; ++r) o += q[r] * u[r];
        for (I4 r = 0; r < nfa; ++r) u[r] -= o * q[r + nfa];
      }
      // Taken after the projection, since uu and the stored product must belong to the changed u.
      SGEMV("n", nfa, nfa, 1.0, Sa.data(), kL, u.data(), 1, 0.0, sv.data(), 1);
      uu = 0.0;
      for (I4 r = 0; r < nfa; ++r) uu += u[r] * sv[r];
      if (su.empty()) break;
    }
    if (!(uu > 1.0e-12)) continue;  // already in the span
    const double f = 1.0 / std::sqrt(uu);
    std::vector<double> q(static_cast<std::size_t>(2 * nfa));
    for (I4 r = 0; r < nfa; ++r) {
      q[r] = sv[r] * f;
      q[r + nfa] = u[r] * f;
    }
    su.push_back(std::move(q));
  }
  // A vector within the span of those is not taken again: the pairs would share correlating
  // orbitals and could not be orthogonalised.
  auto already_taken = [&](I4 i) {
    if (su.empty()) return false;
    std::vector<double> v(static_cast<std::size_t>(nfa), 0.0), sv(static_cast<std::size_t>(nfa), 0.0);
    // Expands vector i in the atom's functions; pp / vv is then the squared cosine with the span.
    // At a cosine of 0.9989 the vector counts as taken, at 0.99 it is still free.
    SGEMV("n", nfa, nfa, 1.0, Xa.data(), kL, &Km[at(1, i, kL)], 1, 0.0, v.data(), 1);
    SGEMV("n", nfa, nfa, 1.0, Sa.data(), kL, v.data(), 1, 0.0, sv.data(), 1);
    double vv = 0.0, pp = 0.0;
    for (I4 r = 0; r < nfa; ++r) vv += v[r] * sv[r];
    for (const std::vector<double>& q : su) {
      double o = 0.0;
      for (I4 r = 0; r < nfa; ++r) o += v[r] * q[r];
      pp += o * o;
    }
    return std::sqrt(pp) > kSameVector * std::sqrt(vv);
  };
  I4 pick = 0;
  // Starting from 0 demands a positive exchange. The comparison comes before the costlier
  // already_taken, and among equal values the lowest index wins.
  double best = 0.0;
  for (I4 i = nat + 1; i <= nfa; ++i)
    if (e[i - 1] > best && !already_taken(i)) {
      best = e[i - 1];
      pick = i;
    }
  if (pick == 0) {
    GIVEUP();
    recio::write_list(io, " SORPA : no second natural orbital for the lone pair on atom ", a);
    recio::write_list(io, " the atom has no vector beyond its valence shell of positive exchange ", k);
    SPLAT();
  }
  if (p >= 2) recio::write_list(io, " Lone pair 2nd GVB-NO in Atomic MO space", pick);
  const double* V2 = &Km[at(1, pick, kL)];
  if (p >= 4) {
    recio::write_list(io, " Lone pair 2nd GVB-NO in Atomic MO space");
    rlist(V2, nfa);
  }
  std::vector<double> N2(static_cast<std::size_t>(nfa), 0.0), SN(static_cast<std::size_t>(nfa), 0.0);
  SGEMV("n", nfa, nfa, 1.0, Xa.data(), kL, V2, 1, 0.0, N2.data(), 1);
  SGEMV("n", nfa, nfa, 1.0, Sa.data(), kL, N2.data(), 1, 0.0, SN.data(), 1);
  double x12 = 0.0, x22 = 0.0;
  for (I4 i = 0; i < nfa; ++i) {
    x12 += L[i] * SN[i];
    x22 += N2[i] * SN[i];
  }
  if (p >= 4) {
    recio::write_list(io, " <1st GVB | 2nd GVB> ", x12);
    recio::write_list(io, " <2nd GVB | 2nd GVB> ", x22);
  }
  // x22 gives the second orbital unit length. x12 is only printed: no orthogonalisation to the
  // first orbital happens here.
  const double f = 1.0 / std::sqrt(x22);
  for (double& v : N2) v *= f;
  if (p >= 3) {
    recio::write_list(io, " Lone pair 2nd GVB-NO in AO space");
    rlist(N2.data(), nfa);
  }
  // 13. Both natural orbitals into strip 6.
  RDSTRIP(N, nocc, 6, 0, W);
  // Only the atom's rows are written; the rest of both columns keeps the contents of strip 6.
  for (I4 i = 1; i <= nfa; ++i) {
    W[at(off + i, k, N)] = L[i - 1];
    W[at(off + i, ngvb + k, N)] = N2[i - 1];
  }
  WRSTRIP(N, nocc, 6, 0, W);
}

}  // namespace tarvex
