// Pieces shared by the <aa|bc> builders of the older generation and the exchange-type builder:
// the "aa pairs" parts of a bra pair, the dense gathers of the item arrays, the per-quartet
// prefactors, replicated P - A vectors, the pair transforms of a finished batch and the call
// of the J/K build routine around its two pool work arrays.
#pragma once
#include <cstddef>
#include <cstdint>

#include "integrals/multicentre/mkaabc.h"

namespace tarvex::aabc {

using I4 = std::int32_t;
using idx = std::ptrdiff_t;

// The four parts of "aa pairs" for one bra pair p of kind k.
struct BraPair {
  const double *w, *h, *fa, *fb, *mom;  // part 1, 2, 3 (A, B), 4
  idx np, npk, nk;
  I4 p, k;
  double weight(I4 q) const { return w[off(q)]; }
  double half(I4 q) const { return h[off(q)]; }
  double a(I4 q) const { return fa[off(q)]; }
  double b(I4 q) const { return fb[off(q)]; }
  // Classical moment c (1..4) of split point s (1 + quantum bra primitive pairs).
  double moment(I4 c, I4 s) const {
    return mom[(p - 1) + npk * ((k - 1) + nk * ((c - 1) + 4 * static_cast<idx>(s - 1)))];
  }
  idx off(I4 q) const { return (q - 1) + np * ((p - 1) + npk * (k - 1)); }
};
// From the part pointers (part 3 holds slab A then slab B).
BraPair bra_pair(const double* ap1, const double* ap2, const double* ap3, const double* ap4, I4 p,
                 I4 k);
// The parts of the package's "aa pairs" pool array.
void aa_parts(const double*& ap1, const double*& ap2, const double*& ap3, const double*& ap4);

// dst(i, j) = src(i, off + j), i < n, j < m; src leading dimension ld.
void gather(I4 n, I4 m, idx ld, const double* src, I4 off, double* dst);
// f(i, k, j) = bra factor of pair q0 + j + 1 (i < n, k < nk, j < nq): A into fa, B into fb,
// (n, nq) each when nk is 1.
void bra_factors(I4 n, I4 nq, I4 q0, const BraPair& bp, double* fa, double* fb);
// PREF(i, k, j) = weight(q0 + j + 1) UBCD(i, koff + k); UBCD leading dimension ld.
void quartet_prefactors(I4 n, I4 nk, I4 nq, I4 q0, const BraPair& bp, idx ld, const double* ubcd,
                        I4 koff, double* pref);
// PQR(i, k, j, c) for k < nk, j < nq from the vectors v1 (ld, n1, 3) for k < n1 and v2 (ld, *, 3)
// for k >= n1.
void replicate_pq(I4 n, I4 nk, I4 nq, idx ld, const double* v1, I4 n1, const double* v2,
                  double* pqr);
// BCL(i, k, c) = moment(c, s), i < n, k < nk.
void moments(I4 n, I4 nk, const BraPair& bp, I4 s, double* bcl);

// Hermite blocks VH (n, NHB2, NHB1) to Cartesian VC (n, NCARTPR(lev), NCARTPR(t)); nothing when
// both types are 0 or when the bra is p and the ket s (the layouts put VC on VH then).
void to_cartesian(I4 n, I4 lev, I4 t, double* VH, double* VC, const double* GV, double* GREP);

// The build routine on a finished batch, with its two pool work arrays around the call.
void hand_off(AabcFokFn fok, I4 n, I4 lev, I4 t, const I4* ind, double* vc, I4 mode);

// Term and level lists of a bra pair type (one-centre list) and a ket pair type (two-centre).
struct Lists {
  const I4 *bt, *bmx, *lv, *kt, *kmx;
  I4 nbt, nlv, nkt;
  Lists(I4 lev, I4 t);
};

// Start words of a layout: an array at s item shares from the start gets word 1 + s mc.
I4 word(std::int64_t s, I4 mc);
// mc = free trunk words per item share of d words; a trunk that cannot take one item is fatal.
I4 items_fitting(std::int64_t d, const char* who);

}  // namespace tarvex::aabc
