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

// Term and level lists of a bra pair type (one-centre list) and a ket pair type (two-centre).
struct Lists {
  const I4 *bt, *bmx, *lv, *kt, *kmx;
  I4 nbt, nlv, nkt;
  Lists(I4 lev, I4 t);
};

// From the part pointers (part 3 holds slab A then slab B).
BraPair bra_pair(const double* ap1, const double* ap2, const double* ap3, const double* ap4, I4 p,
                 I4 k);
// The parts of the package's "aa pairs" pool array.
void aa_parts(const double*& ap1, const double*& ap2, const double*& ap3, const double*& ap4);

// dst(i, j) = src(i, off + j), i < n, j < m; src leading dimension ld.
void gather(I4 n, I4 m, idx ld, const double* src, I4 off, double* dst);
// fa(i, j), fb(i, j) = the factors A and B of bra pair q0 + j + 1, i < n, j < nq.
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

// Classical part: nbc bra pairs through their moments of split point `split` against nk far ket
// pairs (ZCL, RCL leading dimension nb; ncmp R columns), the result stored into VH or added.
void classical_contract(const Lists& L, I4 n, I4 nb, I4 nk, I4 nbc, I4 ncmp, const double* ZCL,
                        const double* RCL, const BraPair& bp, I4 split, const double* kfa,
                        const double* kfb, double* F0C, double* RHC, double* BCL, double* XB,
                        double* XK, double* VH, I4 NHB1, I4 NHB2, double* W1, double* W2,
                        double* W3, double* W4, bool add);

// Hermite blocks VH (n, NHB2, NHB1) to Cartesian VC (n, NCARTPR(lev), NCARTPR(t)); nothing when
// both types are 0 or when the bra is p and the ket s (the layouts put VC on VH then).
void to_cartesian(I4 n, I4 lev, I4 t, double* VH, double* VC, const double* GV, double* GREP);

// The build routine on a finished batch, with its two pool work arrays around the call.
void hand_off(AabcFokFn fok, I4 n, I4 lev, I4 t, const I4* ind, double* vc, I4 mode);


// Columns per primitive pair of the factor powers that the contractions prepare (powers of A,
// of B and of A + B) for the bra list of lev and the ket list of t: 2, 2 and 3 up to f-f, more
// for the g types, whose term lists reach the fourth power.
struct PowerColumns {
  I4 a, b, k;
  I4 sum() const { return a + b + k; }
};
PowerColumns power_columns(I4 lev, I4 t);

// Bra-side block count of the layouts: max(Hermite blocks, NTRBUF) of the bra pair type, but
// for f-f and the g types max(Hermite blocks, NCARTPR): the bra transform is a one-centre one
// and needs no work beyond its result, and the larger count leaves a g-g bra with a g-g ket no
// room for one item in the package's trunk.
I4 bra_blocks(I4 lev);

// Start words of a layout: an array at s item shares from the start gets word 1 + s mc.
I4 word(std::int64_t s, I4 mc);
// mc = free trunk words per item share of d words; a trunk that cannot take one item is fatal.
I4 items_fitting(std::int64_t d, const char* who);

}  // namespace tarvex::aabc
