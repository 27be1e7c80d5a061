/*
 * Expands density blocks in Hermite functions and multiplies them by the coefficients of the
 * primitive pairs. MKGAMBC obtains the expansion from TRNSFMGAM and lets RHOSUM fill rho for one
 * atom pair after another. USCALE combines such a rho with a term list: PREPM tabulates the
 * exponent powers, COEFSM turns them into one coefficient vector per term, and SCALEME applies it
 * to the term's components. QSCALE takes the same path without a density. UAASCAO uses the same
 * coefficients but adds them to component products. Work arrays belong to the caller, and the
 * power tables must be filled before COEFSM reads them.
 */
#include "integrals/multicentre/ket_scale.h"

#include <cmath>
#include <cstddef>

#include "frame/fatal.h"
#include "integrals/driver/tables.h"
#include "integrals/transforms/generated/exptables.h"
#include "recio/recio.h"
#include "state/blocks.h"

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("vect-cost-model=dynamic")
#endif

namespace tarvex {

namespace {

using idx = std::ptrdiff_t;
using I4 = std::int32_t;

// It also sizes the local arrays of MKGAMBC, so neither the atom pairs nor the sub-items of a
// group may exceed it.
constexpr I4 kMaxSub = 128;  // leading dimension of the sub-item table

// Exponents outside the table range, 0 included, go through ldexp, which gives the power of two
// exactly.
double two_pow(I4 e) { return e >= 1 && e <= 10 ? TWOPOW(e) : std::ldexp(1.0, e); }

// The term loop shared by USCALE (rho given) and QSCALE (rho null).
void scale_terms(I4 nhblk, I4 nsub, I4 ncon, const I4* terms, I4 nterm, const I4* mxterm,
                 const double* alpha, const double* beta, const double* rho, double* uq,
                 double* p1, double* p2, double* p3, double* uc) {
  const I4 n = nsub * ncon;
  // The powers depend only on alpha and beta, so one set serves all terms; mxterm must cover the
  // highest powers in the list.
  PREPM(n, mxterm, alpha, beta, p1, p2, p3);
  // First component of the current term in rho and uq. After a term with one component, a term
  // with three occupies positions 1 to 3.
  I4 ipos = 0;
  const I4 none = 0;
  for (I4 r = 0; r < nterm; ++r) {
    const I4* term = terms + 4 * r;
    const I4 nc = ncart(term[0]);
    const I4 e = term[1] + term[2] + term[3];
    const double sign = term[0] % 2 ? -1.0 : 1.0;
    double* ucr = uc + static_cast<idx>(n) * r;
    // Without any power the coefficient is just the sign, so no factor vector is needed, but uc is
    // still filled for the term.
    if (e == 0) {
      if (rho)
        SCALEMEONE(nsub, ncon, ipos, nc, rho, uq, ucr, sign);
      else
        SCALEQONE(nsub, ncon, ucr, sign);
    } else {
      COEFSM(nsub, ncon, term, e, none, nullptr, alpha, beta, p1, p2, p3, ucr, sign);
      if (rho) SCALEME(nsub, ncon, ipos, nc, ucr, rho, uq);
    }
    ipos += nc;
  }
  // The components of the terms must add up to the function count of the block. QSCALE passes 0 as
  // nhblk, hence the test on rho.
  if (rho && ipos != nhblk) {
    recio::write_list(IOUNIT.iout, "NQ SUM WRONG IN UCON IQP NQ", ipos, nhblk);
    SPLAT();
  }
}

}  // namespace

// The value lies one before the shell, so adding a component index counted from 1 gives a function
// number counted from 1.
I4 shell_base(I4 a, I4 ish) { return BASPRIM.iprmfn(ATSHELLS.ipfshat(a, ish), a); }

void TRNSFMGAM(const I4& t, const I4& /*nhblk*/, const I4& npairs, const double* g, double* gamx,
               I4* icmpx, I4* ncmpx) {
  switch (t) {
    case 0:
      // Type 0 has a single function with one entry, component pair 1 with weight 1 for every atom
      // pair; g is not read.
      icmpx[0] = 1;
      ncmpx[0] = 1;
      for (I4 q = 0; q < npairs; ++q) gamx[q] = 1.0;
      return;
    case 1: PS2CM(npairs, icmpx, ncmpx, gamx, g); return;
    case 2: PP2CM(npairs, icmpx, ncmpx, gamx, g); return;
    case 3: DS2CM(npairs, icmpx, ncmpx, gamx, g); return;
    case 4: DP2CM(npairs, icmpx, ncmpx, gamx, g); return;
    case 5: DD2CM(npairs, icmpx, ncmpx, gamx, g); return;
    default:
      recio::write_list(IOUNIT.iout, "finish trnsfgm for df..");
      SPLAT();
  }
}

// Assigns rather than adds, and only in the rows named by sublist, so successive calls for
// different q fill separate rows of the same rho. A function without entries gets 0.
void RHOSUM(const I4& npairs, const I4& q, const I4& nent, const I4& nsub, const I4& nhblk,
            const I4* sublist, const I4* cpairs, const I4* ncmpx, const I4* icmpx,
            const double* den, double* rho, const double* gamx) {
  const idx nfb = JOBDIMS.nfb, np = npairs, H = nhblk;
  const I4 icoloff = STRIPPOS.icoloff;
  for (I4 e = 0; e < nent; ++e) {
    const I4 s = sublist[e], fb = sublist[e + nent], fc = sublist[e + 2 * nent];
    for (I4 h = 0; h < nhblk; ++h) {
      // Entries go in turn to four partial sums that are joined in a fixed order; another grouping
      // can change the last digits of the result.
      double part[4] = {0.0, 0.0, 0.0, 0.0};
      for (I4 k = 0; k < ncmpx[h]; ++k) {
        const I4 cp = icmpx[h + H * k] - 1;
        const I4 i = cpairs[2 * cp], j = cpairs[2 * cp + 1];
        // den holds columns from icoloff on. With nfb = 100, fb = 10, i = 2, fc = 20, j = 1 and
        // icoloff = 15, the row is 11, the column 5 and the element 511.
        const double d = den[(fb + i - 1) + nfb * (fc + j - icoloff - 1)];
        part[k % 4] += 2.0 * d * gamx[(q - 1) + np * (h + H * k)];
      }
      rho[(s - 1) + static_cast<idx>(nsub) * h] = ((part[0] + part[1]) + part[2]) + part[3];
    }
  }
}

void MKGAMBC(const I4& maxblk, const I4& ifill, I4& istart, const I4& nsub, const I4* subket,
             const I4& t, const I4& npairs, const I4* pairs, const double* dist, const double* den,
             double* trunk) {
  const I4 nhblk = NHBLK(t, 2);
  I4 na = 0, nb = 0;
  GETN1234(t, na, nb);
  // Component pairs (i, j), first shell major; at most 15 x 15.
  I4 cpairs[2 * 225];
  for (I4 i = 1; i <= na; ++i)
    for (I4 j = 1; j <= nb; ++j) {
      // The position matches the entries of icmpx less one: with nb = 3, the pair (2,1) sits at 3
      // and is entry number 4.
      cpairs[2 * ((i - 1) * nb + j - 1)] = i;
      cpairs[2 * ((i - 1) * nb + j - 1) + 1] = j;
    }
  // First free word after rho, counted from 1 like ifill.
  istart = ifill + nsub * nhblk;
  // Pair vectors in the first words of the trunk, after GAMX's room.
  double* gamx = trunk;
  // Both integer arrays together fill maxblk doubles. For maxblk = 100 and npairs = 3, gamx takes
  // words 1 to 300 and the integers 301 to 400, so ifill must be at least 401. maxblk must also
  // cover nhblk times the largest entry count, since icmpx and gamx are laid out that way.
  I4* icmpx = reinterpret_cast<I4*>(trunk + static_cast<idx>(maxblk) * npairs);
  I4* ncmpx = icmpx + maxblk;
  const idx na2 = MOLDIMS.natom;
  double g[3 * kMaxSub];
  for (I4 q = 0; q < npairs; ++q) {
    const I4 b = pairs[q], c = pairs[q + npairs];
    // Packed with npairs as leading dimension, the layout in which TRNSFMGAM is given its vectors.
    for (I4 d = 0; d < 3; ++d) g[q + npairs * d] = dist[(b - 1) + na2 * ((c - 1) + na2 * d)];
  }
  TRNSFMGAM(t, nhblk, npairs, g, gamx, icmpx, ncmpx);
  double* rho = trunk + (ifill - 1);
  I4 sublist[3 * kMaxSub];
  for (I4 q = 1; q <= npairs; ++q) {
    const I4 b = pairs[q - 1], c = pairs[q - 1 + npairs];
    I4 nent = 0;
    // Only sub-items whose atoms occur in pairs receive a row of rho; the others are left as they
    // were.
    for (I4 s = 0; s < nsub; ++s)
      if (subket[s] == b && subket[s + kMaxSub] == c) sublist[nent++] = s + 1;
    // The second and third columns start at nent and 2 * nent, so they can be written only once
    // the first pass has fixed nent.
    for (I4 e = 0; e < nent; ++e) {
      const I4 s = sublist[e] - 1;
      sublist[e + nent] = shell_base(b, subket[s + 2 * kMaxSub]);
      sublist[e + 2 * nent] = shell_base(c, subket[s + 3 * kMaxSub]);
    }
    RHOSUM(npairs, q, nent, nsub, nhblk, sublist, cpairs, ncmpx, icmpx, den, rho, gamx);
  }
}

void PREPM(const I4& n, const I4* mxterm, const double* alpha, const double* beta, double* p1,
           double* p2, double* p3) {
  const idx nn = n;
  // Column j holds x to the power j + 2. The first power is not stored, as COEFSM uses x itself:
  // mx = 4 fills three columns, for powers 2, 3 and 4, and mx up to 1 fills none.
  auto powers = [nn](I4 mx, const double* __restrict x, double* __restrict p) {
    if (mx <= 1) return;
    for (idx i = 0; i < nn; ++i) p[i] = x[i] * x[i];
    for (I4 j = 1; j < mx - 1; ++j)
      for (idx i = 0; i < nn; ++i) p[i + nn * j] = p[i + nn * (j - 1)] * x[i];
  };
  powers(mxterm[0], alpha, p1);
  powers(mxterm[1], beta, p2);
  // This table starts at power 1 because the sum alpha + beta exists nowhere else; column 0 is
  // also the multiplier for the later columns.
  if (mxterm[2] >= 1) {
    for (idx i = 0; i < nn; ++i) p3[i] = alpha[i] + beta[i];
    for (I4 j = 1; j < mxterm[2]; ++j)
      for (idx i = 0; i < nn; ++i) p3[i + nn * j] = p3[i + nn * (j - 1)] * p3[i];
  }
}

// Gathers pointers to the factors that occur and multiplies them in one pass. For the term (1, 1,
// 3, 2) with e = 6 and sign -1, c is -64 and the factors are alpha, column 1 of p2 (beta cubed)
// and column 1 of p3 (the squared sum). The caller must pass e as the sum of the three powers.
void COEFSM(const I4& nsub, const I4& ncon, const I4* term, const I4& e, const I4& ix,
            const double* iy, const double* alpha, const double* beta, const double* p1,
            const double* p2, const double* p3, double* out, const double& sign) {
  const idx n = static_cast<idx>(nsub) * ncon;
  const double c = sign * two_pow(e);
  const double* f[4];
  int nf = 0;
  if (term[1] == 1) f[nf++] = alpha;
  if (term[1] >= 2) f[nf++] = p1 + n * (term[1] - 2);
  if (term[2] == 1) f[nf++] = beta;
  if (term[2] >= 2) f[nf++] = p2 + n * (term[2] - 2);
  if (term[3] >= 1) f[nf++] = p3 + n * (term[3] - 1);
  // ix counts columns from 1, and 0 means that iy is not read; at most four factors can come
  // together.
  if (ix > 0) f[nf++] = iy + n * (ix - 1);
  switch (nf) {
    case 1: ONEFACM(nsub, ncon, c, f[0], out); break;
    case 2: TWOFACM(nsub, ncon, c, f[0], f[1], out); break;
    case 3: THRFACM(nsub, ncon, c, f[0], f[1], f[2], out); break;
    case 4: IVFACM(nsub, ncon, c, f[0], f[1], f[2], f[3], out); break;
    default: for (idx i = 0; i < n; ++i) out[i] = c;
  }
}

void SCALEME(const I4& nsub, const I4& ncon, const I4& ipos, const I4& nc, const double* uc,
             const double* rho, double* uq) {
  const idx ns = nsub, n = ns * ncon;
  for (I4 c = 0; c < nc; ++c) {
    const double* __restrict r = rho + ns * (ipos + c);
    double* __restrict q = uq + n * (ipos + c);
    // rho has one value per sub-item, reused for all ncon primitive pairs. The restrict qualifier
    // requires that uq overlap neither rho nor uc.
    for (I4 j = 0; j < ncon; ++j)
      for (idx i = 0; i < ns; ++i) q[i + ns * j] = uc[i + ns * j] * r[i];
  }
}

void SCALEMEONE(const I4& nsub, const I4& ncon, const I4& ipos, const I4& nc, const double* rho,
                double* uq, double* uc, const double& isign) {
  const idx ns = nsub, n = ns * ncon;
  for (I4 c = 0; c < nc; ++c) {
    const double* __restrict r = rho + ns * (ipos + c);
    double* __restrict q = uq + n * (ipos + c);
    for (I4 j = 0; j < ncon; ++j)
      for (idx i = 0; i < ns; ++i) q[i + ns * j] = isign * r[i];
  }
  // Fills uc as well, so that a term without powers leaves the same kind of output as the others.
  SCALEQONE(nsub, ncon, uc, isign);
}

void SCALEQONE(const I4& nsub, const I4& ncon, double* uc, const double& isign) {
  const idx n = static_cast<idx>(nsub) * ncon;
  for (idx i = 0; i < n; ++i) uc[i] = isign;
}

void ONEFACM(const I4& nsub, const I4& ncon, const double& c, const double* x1, double* out) {
  const idx n = static_cast<idx>(nsub) * ncon;
  for (idx i = 0; i < n; ++i) out[i] = c * x1[i];
}
void TWOFACM(const I4& nsub, const I4& ncon, const double& c, const double* x1, const double* x2,
             double* out) {
  const idx n = static_cast<idx>(nsub) * ncon;
  for (idx i = 0; i < n; ++i) out[i] = c * x1[i] * x2[i];
}
void THRFACM(const I4& nsub, const I4& ncon, const double& c, const double* x1, const double* x2,
             const double* x3, double* out) {
  const idx n = static_cast<idx>(nsub) * ncon;
  for (idx i = 0; i < n; ++i) out[i] = c * x1[i] * x2[i] * x3[i];
}
void IVFACM(const I4& nsub, const I4& ncon, const double& c, const double* x1, const double* x2,
            const double* x3, const double* x4, double* out) {
  const idx n = static_cast<idx>(nsub) * ncon;
  for (idx i = 0; i < n; ++i) out[i] = c * x1[i] * x2[i] * x3[i] * x4[i];
}

void USCALE(const I4& nhblk, const I4& nsub, const I4& ncon, const I4* terms, const I4& nterm,
            const I4* mxterm, const double* alpha, const double* beta, const double* rho,
            double* uq, double* p1, double* p2, double* p3, double* uc) {
  scale_terms(nhblk, nsub, ncon, terms, nterm, mxterm, alpha, beta, rho, uq, p1, p2, p3, uc);
}

void QSCALE(const I4& nsub, const I4& ncon, const I4* terms, const I4& nterm, const I4* mxterm,
            const double* alpha, const double* beta, double* p1, double* p2, double* p3,
            double* uc) {
  scale_terms(0, nsub, ncon, terms, nterm, mxterm, alpha, beta, nullptr, nullptr, p1, p2, p3, uc);
}

// Adds to one column of out, which the caller must have initialised. h and k count from 0 but comp
// from 1: with ld = 10, h = 2 and k = 1 read entry 12, and a comp of 4 addresses the column
// starting at 3 * npp.
void UPSCALED(const I4& npp, const I4& h, const I4& k, const I4& ld, const I4* comp,
              const double* coef, const double* uc, double* out) {
  const idx e = h + static_cast<idx>(ld) * k;
  const double c = coef[e];
  double* __restrict o = out + static_cast<idx>(npp) * (comp[e] - 1);
  for (I4 i = 0; i < npp; ++i) o[i] += uc[i] * c;
}

// The sign is folded into the coefficient, so no vector of equal values has to be built.
void UPSCALEONED(const I4& npp, const I4& h, const I4& k, const I4& ld, const I4* comp,
                 const double* coef, const double& sign, double* out) {
  const idx e = h + static_cast<idx>(ld) * k;
  const double c = sign * coef[e];
  double* __restrict o = out + static_cast<idx>(npp) * (comp[e] - 1);
  for (I4 i = 0; i < npp; ++i) o[i] += c;
}

void UPSCALE(const I4& npp, const I4& h, const I4& ld, const I4* cnt, const I4* comp,
             const double* coef, const double* uc, double* out) {
  for (I4 k = 0; k < cnt[h]; ++k) UPSCALED(npp, h, k, ld, comp, coef, uc, out);
}

void UPSCALEONE(const I4& npp, const I4& h, const I4& ld, const I4* cnt, const I4* comp,
                const double* coef, const double& sign, double* out) {
  for (I4 k = 0; k < cnt[h]; ++k) UPSCALEONED(npp, h, k, ld, comp, coef, sign, out);
}

// h runs on across the terms, so the term list must follow the function order of cnt, comp and
// coef. Terms with one and then three components use h = 0 and then 1 to 3.
void UAASCAO(const I4& npp, const double* a, const double* b, const I4* terms, const I4& nterm,
             const I4* mxterm, const I4& ld, const I4* cnt, const I4* comp, const double* coef,
             double* p1, double* p2, double* p3, double* uc, double* out) {
  const I4 one = 1, none = 0;
  PREPM(npp, mxterm, a, b, p1, p2, p3);
  I4 h = 0;
  for (I4 r = 0; r < nterm; ++r) {
    const I4* term = terms + 4 * r;
    const I4 e = term[1] + term[2] + term[3];
    const double sign = term[0] % 2 ? -1.0 : 1.0;
    // Computed once per term, since all its components share the coefficient; the next term with
    // powers overwrites uc.
    if (e > 0) COEFSM(npp, one, term, e, none, nullptr, a, b, p1, p2, p3, uc, sign);
    for (I4 c = 0; c < ncart(term[0]); ++c, ++h) {
      if (e == 0)
        UPSCALEONE(npp, h, ld, cnt, comp, coef, sign, out);
      else
        UPSCALE(npp, h, ld, cnt, comp, coef, uc, out);
    }
  }
}

}  // namespace tarvex
