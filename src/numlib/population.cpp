// Mulliken populations, the small-eigenvalue test of the overlap and dipole integrals.
#include "numlib/population.h"

#include <cmath>
#include <utility>
#include <vector>

#include "files/strip_store.h"
#include "frame/fatal.h"
#include "frame/memory.h"
#include "numlib/blasnames.h"
#include "print/orbprint.h"
#include "recio/recio.h"
#include "state/blocks.h"

namespace tarvex {

namespace {
std::int32_t iout() { return IOUNIT.iout; }
}  // namespace

// ---------------------------------------------------------------- Mulliken populations

void MULLPOP(double* s, double* sc, double* c) {
  const std::int32_t n = JOBDIMS.nfb;
  const std::int32_t nocc = JOBDIMS.nocc;
  RDSTRIP(n, n, 2, 0, s);
  RDSTRIP(n, nocc, 6, 0, c);
  // sc receives the product S C; with a zero factor on the old contents it needs no clearing
  // beforehand.
  SGEMM("N", "N", n, nocc, n, 1.0, s, n, c, n, 0.0, sc, n);
  const bool detail = JOBOPTS.iprt(74) >= 2;
  if (detail) recio::write_list(iout(), " Population for each basis function");
  std::vector<double> p(static_cast<std::size_t>(n));
  double total = 0.0;
  for (std::int32_t i = 1; i <= n; ++i) {
    double x = 0.0;
    for (std::int32_t k = 1; k <= nocc; ++k) {
      const std::size_t ik = static_cast<std::size_t>(i - 1) + static_cast<std::size_t>(k - 1) * n;
      // Each orbital adds 2 f C(i,k) (SC)(i,k), with f looked up through the shell of orbital k: f
      // = 1 weighs it by 2, f = 0.5 by 1. For orbitals orthonormal over S, the sum over all i is
      // therefore the sum of 2 f.
      x += 2.0 * FABCOEF.fi(SHELLS.ishorb(k)) * c[ik] * sc[ik];
    }
    p[i - 1] = x;
    if (detail) recio::write(iout(), "(i5,f20.15)", i, x);
  }
  for (std::int32_t i = 0; i < n; ++i) total += p[i];
  const std::int32_t natom = MOLDIMS.natom;
  std::vector<double> q(static_cast<std::size_t>(natom > 0 ? natom : 0), 0.0);
  for (std::int32_t a = 1; a <= natom; ++a) {
    double x = 0.0;
    // ibfa is a zero-based offset: with ibfa = 5 and nbfa = 3 the atom owns p[5] to p[7], which
    // are functions 6 to 8.
    for (std::int32_t k = 1; k <= ATFUNCS.nbfa(a); ++k) x += p[ATFUNCS.ibfa(a) + k - 1];
    q[a - 1] = x;
  }
  recio::write_list(iout());
  recio::write_list(iout(), " Mulliken Population for each atom");
  // Eight charges go on a line and the last line takes the rest, so 10 atoms print as 8 and 2.
  for (std::int32_t b = 0; b < natom; b += 8)
    recio::write(iout(), "(8f10.4)",
                 recio::arr(q.data() + b, static_cast<std::size_t>(natom - b < 8 ? natom - b : 8)));
  recio::write_list(iout());
  recio::write_list(iout(), " Mulliken population for each basis function");
  for (std::int32_t a = 1; a <= natom; ++a)
    ATPRTEV(a, 0, p.data() + ATFUNCS.ibfa(a), double(0.05f));
  recio::write_list(iout());
  recio::write(iout(), "(a,f12.6)", " Total Mulliken Population ", total);
  recio::write_list(iout());
}

void ZMULLPOP() {
  // The dimensions are widened to 64 bits so that n * n is not formed in 32-bit arithmetic. The
  // blocks are released in reverse order of allocation.
  const std::int64_t n = JOBDIMS.nfb;
  const std::int64_t nocc = JOBDIMS.nocc;
  std::int64_t ps = 0, psc = 0, pc = 0;
  FMALLOC("olapmpop", 2, n * n, ps);
  FMALLOC("evslmpop", 2, n * nocc, psc);
  FMALLOC("tmpmpopu", 2, n * nocc, pc);
  MULLPOP(bw_real(ps), bw_real(psc), bw_real(pc));
  FFREE(pc);
  FFREE(psc);
  FFREE(ps);
}

// ---------------------------------------------------------------- small overlap eigenvalues

namespace {
void eigen_pairs(const std::int32_t* code) {
  const std::int32_t n = JOBDIMS.nfb;
  // Five pairs go on each line, fewer on the last. code is indexed from 0 and SEVAL from 1, hence
  // the shift by one in the second item.
  for (std::int32_t b = 0; b < n; b += 5) {
    const std::int32_t m = n - b < 5 ? n - b : 5;
    std::vector<recio::Item> items;
    for (std::int32_t k = 0; k < m; ++k) {
      items.push_back(recio::detail::make_item(code[b + k]));
      items.push_back(recio::detail::make_item(SEVAL(b + k + 1)));
    }
    recio::write_formatted(iout(), "(5(i4,f11.6))", items);
  }
}
}  // namespace

void SMALLE(double thr, const std::int32_t* isym, std::int32_t* iuse) {
  const std::int32_t n = JOBDIMS.nfb;
  const bool show = JOBOPTS.iprt(22) >= 2;
  if (show) {
    recio::write_list(iout(), " Small Eigenvalue ", thr);
    eigen_pairs(isym);
  }
  for (std::int32_t i = 1; i <= n; ++i) {
    iuse[i - 1] = isym[i - 1];
    // Entries already negative keep their code. The absolute value makes a slightly negative
    // eigenvalue count as small too, and one exactly equal to thr stays in use. isym is not
    // changed unless the caller passes the same array for both.
    if (isym[i - 1] >= 0 && std::fabs(SEVAL(i)) < thr) {
      iuse[i - 1] = -1;
      if (show) {
        recio::write_list(iout(), " Warning: small eigenvalue of S, number ", i, " has value ",
                          SEVAL(i), " which is < ", thr);
        recio::write_list(iout(), " The corresponding eigenvector is not used");
      }
    }
  }
  if (show) eigen_pairs(iuse);
}

// ---------------------------------------------------------------- overlap polynomial

double cvlpy_recurrence(std::int32_t la, std::int32_t lb, double xa, double xb, double w) {
  double t[11][11];
  const double h = w / 2.0;
  t[0][0] = 1.0;
  // The first column raises la alone: I(i+1, 0) = xa I(i, 0) + h i I(i-1, 0). The conditional
  // avoids reading index -1 when i = 0.
  for (std::int32_t i = 0; i < la; ++i)
    t[i + 1][0] = xa * t[i][0] + h * (i * (i > 0 ? t[i - 1][0] : 0.0));
  // Column j + 1 needs columns j and j - 1 over the full range of i, so j has to be the outer
  // loop. For example, I(1, 1) = xb I(1, 0) + h I(0, 0) = xa xb + h.
  for (std::int32_t j = 0; j < lb; ++j)
    for (std::int32_t i = 0; i <= la; ++i)
      t[i][j + 1] = xb * t[i][j] + h * (i * (i > 0 ? t[i - 1][j] : 0.0) + j * (j > 0 ? t[i][j - 1] : 0.0));
  return t[la][lb];
}

namespace {

// Expanded forms of the recurrence for a larger power up to 5 and a smaller up to 3.
double cvlpy_closed(std::int32_t la, std::int32_t lb, double a1, double b1, double w) {
  const double h1 = w / 2.0;
  const double a2 = a1 * a1, a3 = a2 * a1, a4 = a3 * a1, a5 = a4 * a1;
  const double b2 = b1 * b1, b3 = b2 * b1;
  const double h2 = h1 * h1, h3 = h2 * h1, h4 = h3 * h1;
  // The key is la * 10 + lb and expects la >= lb. Each formula is (x + a1)^la (x + b1)^lb
  // multiplied out, with odd powers of x dropped and x^2, x^4, x^6, x^8 replaced by h, 3h^2,
  // 15h^3, 105h^4. Case 21 shows it: x^2 (2 a1 + b1) + a1^2 b1 turns into 2 a1 h + b1 h + a1^2 b1.
  switch (la * 10 + lb) {
    case 0: return 1.0;
    case 10: return a1;
    case 11: return h1 + a1*b1;
    case 20: return h1 + a2;
    case 21: return 2.0*a1*h1 + b1*h1 + a2*b1;
    case 22: return 3.0*h2 + a2*h1 + 4.0*a1*b1*h1 + b2*h1 + a2*b2;
    case 30: return 3.0*a1*h1 + a3;
    case 31: return 3.0*h2 + 3.0*a2*h1 + 3.0*a1*b1*h1 + a3*b1;
    case 32: return 9.0*a1*h2 + 6.0*b1*h2 + a3*h1 + 6.0*a2*b1*h1 + 3.0*a1*b2*h1 + a3*b2;
    case 33: return 15.0*h3 + 9.0*a2*h2 + 27.0*a1*b1*h2 + 9.0*b2*h2 + 3.0*a3*b1*h1 + 9.0*a2*b2*h1 + 3.0*a1*b3*h1 + a3*b3;
    case 40: return 3.0*h2 + 6.0*a2*h1 + a4;
    case 41: return 12.0*a1*h2 + 3.0*b1*h2 + 4.0*a3*h1 + 6.0*a2*b1*h1 + a4*b1;
    case 42: return 15.0*h3 + 18.0*a2*h2 + 24.0*a1*b1*h2 + 3.0*b2*h2 + a4*h1 + 8.0*a3*b1*h1 + 6.0*a2*b2*h1 + a4*b2;
    case 43: return 60.0*a1*h3 + 45.0*b1*h3 + 12.0*a3*h2 + 54.0*a2*b1*h2 + 36.0*a1*b2*h2 + 3.0*b3*h2 + 3.0*a4*b1*h1 + 12.0*a3*b2*h1 + 6.0*a2*b3*h1 + a4*b3;
    case 50: return 15.0*a1*h2 + 10.0*a3*h1 + a5;
    case 51: return 15.0*h3 + 30.0*a2*h2 + 15.0*a1*b1*h2 + 5.0*a4*h1 + 10.0*a3*b1*h1 + a5*b1;
    case 52: return 75.0*a1*h3 + 30.0*b1*h3 + 30.0*a3*h2 + 60.0*a2*b1*h2 + 15.0*a1*b2*h2 + a5*h1 + 10.0*a4*b1*h1 + 10.0*a3*b2*h1 + a5*b2;
    case 53: return 105.0*h4 + 150.0*a2*h3 + 225.0*a1*b1*h3 + 45.0*b2*h3 + 15.0*a4*h2 + 90.0*a3*b1*h2 + 90.0*a2*b2*h2 + 15.0*a1*b3*h2 + 3.0*a5*b1*h1 + 15.0*a4*b2*h1 + 10.0*a3*b3*h1 + a5*b3;
    default: return 0.0;
  }
}

}  // namespace

void CVLPY(std::int32_t la, std::int32_t lb, double xa, double xb, double w, double& r) {
  // Powers and distances have to be exchanged together, since I(la, lb; xa, xb) = I(lb, la; xb,
  // xa). Afterwards lb is the smaller power, so testing lb alone catches a negative value in
  // either argument.
  if (lb > la) {
    std::swap(la, lb);
    std::swap(xa, xb);
  }
  if (la <= 5 && lb <= 3 && lb >= 0) {
    r = cvlpy_closed(la, lb, xa, xb, w);
    return;
  }
  // Reached for powers outside the closed formulas; the message shows the powers plus one, after
  // any exchange.
  if (la > 8 || lb > 8 || lb < 0) {
    GIVEUP();
    recio::write_list(iout(), " Illegal call to cvlpy ", la + 1, lb + 1);
    SPLAT();
  }
  r = cvlpy_recurrence(la, lb, xa, xb, w);
}

// ---------------------------------------------------------------- dipole integrals

void DINTS(std::int32_t n, std::int32_t ldat, std::int32_t nat, std::int32_t ldprm,
           const std::int32_t* nprm, const std::int32_t* lprm, const std::int32_t* iprmfn,
           const double* exprm, const double* cfprm, const double* coord, double* dx, double* dy,
           double* dz) {
  const std::size_t nn = static_cast<std::size_t>(n) * n;
  // The primitive pairs below accumulate into these matrices, so they must start at zero.
  for (std::size_t k = 0; k < nn; ++k) dx[k] = dy[k] = dz[k] = 0.0;
  const double pi32 = DFCONST.pi32;
  auto xyz = [&](std::int32_t a, int m) { return coord[(a - 1) + static_cast<std::size_t>(m) * ldat]; };
  auto tab = [&](std::int32_t i, std::int32_t a) { return (i - 1) + static_cast<std::size_t>(a - 1) * ldprm; };
  // The angular table holds each power plus one.
  auto power = [](std::int32_t c, std::int32_t l, int m) { return ANGTAB.ipow(c, l, m) - 1; };
  for (std::int32_t ia = 1; ia <= nat; ++ia) {
    const double A[3] = {xyz(ia, 0), xyz(ia, 1), xyz(ia, 2)};
    // Both orders of every atom pair are visited, so the full matrix is filled without a later
    // symmetrisation.
    for (std::int32_t ib = 1; ib <= nat; ++ib) {
      const double B[3] = {xyz(ib, 0), xyz(ib, 1), xyz(ib, 2)};
      const double r2 = (A[0] - B[0]) * (A[0] - B[0]) + (A[1] - B[1]) * (A[1] - B[1]) +
                        (A[2] - B[2]) * (A[2] - B[2]);
      for (std::int32_t i = 1; i <= nprm[ia - 1]; ++i) {
        const double alpha = exprm[tab(i, ia)];
        const double ci = cfprm[tab(i, ia)];
        const std::int32_t li = lprm[tab(i, ia)];
        const std::int32_t fi = iprmfn[tab(i, ia)];
        for (std::int32_t j = 1; j <= nprm[ib - 1]; ++j) {
          const double beta = exprm[tab(j, ib)];
          const double cj = cfprm[tab(j, ib)];
          const std::int32_t lj = lprm[tab(j, ib)];
          const std::int32_t fj = iprmfn[tab(j, ib)];
          const double p = alpha + beta;
          const double w = 1.0 / p;
          double pa[3], pb[3];
          for (int m = 0; m < 3; ++m) {
            // P is the exponent-weighted centre of the product Gaussian. On one axis with alpha =
            // 1 at 0 and beta = 3 at 4, P = 3, so pa = 3 and pb = -1.
            const double P = (alpha * A[m] + beta * B[m]) * w;
            pa[m] = P - A[m];
            pb[m] = P - B[m];
          }
          // Everything that does not depend on the Cartesian component is gathered here once per
          // primitive pair; the exponential is 1 when both functions share a centre.
          const double kfac = pi32 * std::pow(w, 1.5) * std::exp(-alpha * beta * r2 * w) * ci * cj;
          for (std::int32_t a = 1; a <= ANGTAB.NCARTL(li); ++a) {
            for (std::int32_t b = 1; b <= ANGTAB.NCARTL(lj); ++b) {
              const double g = kfac * ANGTAB.cnrm(a, li) * ANGTAB.cnrm(b, lj);
              double s[3], t[3];
              for (int m = 0; m < 3; ++m) {
                const std::int32_t am = power(a, li, m + 1);
                const std::int32_t bm = power(b, lj, m + 1);
                // s is the plain overlap factor along axis m, and t is the same with the power on
                // B raised by one. CVLPY stops the run above power 8, so powers on B can reach 7
                // at most.
                CVLPY(am, bm, pa[m], pb[m], w, s[m]);
                CVLPY(am, bm + 1, pa[m], pb[m], w, t[m]);
              }
              // fi and fj are zero-based offsets of a shell's first function: fi = 4 with a = 2
              // addresses row index 5, which is function 6.
              const std::size_t e = static_cast<std::size_t>(fi + a - 1) +
                                    static_cast<std::size_t>(fj + b - 1) * n;
              // Writing x = (x - B) + B turns the dipole factor into t + B s, taken about the
              // origin. The other two axes contribute their plain overlaps.
              dx[e] += g * (s[0] * B[0] + t[0]) * s[1] * s[2];
              dy[e] += g * (s[1] * B[1] + t[1]) * s[0] * s[2];
              dz[e] += g * (s[2] * B[2] + t[2]) * s[0] * s[1];
            }
          }
        }
      }
    }
  }
  // The matrices are written out here because DIPOLE frees its arrays as soon as this routine
  // returns.
  WRSTRIP(n, n, 26, 0, dx);
  WRSTRIP(n, n, 27, 0, dy);
  WRSTRIP(n, n, 28, 0, dz);
}

void DIPOLE() {
  const std::int64_t n = JOBDIMS.nfb;
  std::int64_t px = 0, py = 0, pz = 0;
  FMALLOC("dintxdin", 2, n * n, px);
  FMALLOC("dintydin", 2, n * n, py);
  FMALLOC("dintzdin", 2, n * n, pz);
  // 200 and 150 are the leading dimensions that DINTS uses to step through the coordinate and
  // primitive tables, so they must match how those blocks are declared.
  DINTS(JOBDIMS.nfb, 200, MOLDIMS.natom, 150, &BASPRIM.nprm(1), &BASPRIM.lprm(1, 1),
        &BASPRIM.iprmfn(1, 1), &BASPRIM.exprm(1, 1), &BASPRIM.cfprm(1, 1), &ATOMS.coord(1, 1),
        bw_real(px), bw_real(py), bw_real(pz));
  FFREE(pz);
  FFREE(py);
  FFREE(px);
}

}  // namespace tarvex
