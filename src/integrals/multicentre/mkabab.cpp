// Batch planner and make routine of the <ab|ab> and <ab|cd> integrals: McMurchie-Davidson over
// primitive quartets, contraction to Hermite pair blocks, pair transforms last.
#include <algorithm>
#include <cstddef>

#include "integrals/driver/calc0m.h"
#include "integrals/driver/tables.h"
#include "integrals/gradients/dassem.h"
#include "integrals/gradients/gradacc.h"
#include "integrals/kernels/components.h"
#include "integrals/kernels/hermite_r.h"
#include "integrals/kernels/pq_bra.h"
#include "integrals/kernels/pq_ket.h"
#include "integrals/kernels/primsums.h"
#include "integrals/multicentre/abab.h"
#include "integrals/multicentre/batch_index.h"
#include "integrals/transforms/trnsfm.h"
#include "state/blocks.h"

namespace tarvex {

namespace {

using I4 = std::int32_t;
using I8 = std::int64_t;

const I4* terms2(I4 t) { return &TERMQ(1, IFTERM(t, 2)); }
const I4* levels2(I4 t) { return &LEVLST(IFLEV(t, 2)); }
const I4* mx2(I4 t) { return &MXTERM(1, t, 2); }

// sp passes of one side: p = 0 plain; the cycle (p,p), (s,p), (s,s), (p,s) with two sp shells,
// (p), (s) with one. Moves the level codes and first positions of the shells (s before p).
struct SpCycle {
  I4 npass = 1, first = 0;  // first: 0-based shell of the side's single sp shell (or the pair)
  bool two = false;
  I4 state = 0;
  // Step from the current state to the next one of the cycle.
  void advance(I4* L, I4** ind, I4 nb) {
    auto move = [&](I4 s, I4 d) {
      L[s] += d;
      for (I4 q = 0; q < nb; ++q) ind[s][q] += d;
    };
    if (!two) {
      move(first, state == 0 ? -1 : +1);
      state = 1 - state;
      return;
    }
    switch (state) {
      case 0: move(0, -1); break;
      case 1: move(1, -1); break;
      case 2: move(0, +1); break;
      default: move(1, +1); break;
    }
    state = (state + 1) % 4;
  }
};

}  // namespace

namespace {

// The sizes of one quartet of the current shell kinds and contraction counts (lsh, nfsh, icbra,
// icket) in the plain planner's batches, and its words.
struct AbabShape {
  I4 lsum, ltot, tb, tk;
  I8 c1, c2, ncmp, npq, ncl, wb, wk, nt, cm, m1, m2, m3, nbm, f4, per;
};

AbabShape abab_shape(I4 ifull4) {
  AbabShape z{};
  z.lsum = ABABCOM.lsh(1) + ABABCOM.lsh(2) + ABABCOM.lsh(3) + ABABCOM.lsh(4);
  z.ltot = z.lsum - 4;
  z.tb = pair_type(ABABCOM.lsh(1), ABABCOM.lsh(2));
  z.tk = pair_type(ABABCOM.lsh(3), ABABCOM.lsh(4));
  const I8 c1 = z.c1 = ABABCOM.icbra, c2 = z.c2 = ABABCOM.icket;
  if (z.ltot == 0) {
    z.per = 6 * c1 * c2 + 6;
    return z;
  }
  const I4 tb = z.tb, tk = z.tk;
  z.ncmp = kern::loffset(z.ltot + 1);
  z.npq = NPQCMP(tb, tk, 2, 2);
  z.ncl = ncart(z.ltot);
  z.wb = std::max(NTRBUF(tb), NHBLK(tb, 2));
  z.wk = std::max(NTRBUF(tk), NHBLK(tk, 2));
  z.nt = NTRBUF(tb);
  z.cm = std::max(c1, c2);
  z.m1 = std::max({1, MXTERM(1, tk, 2), MXTERM(1, tb, 2)});
  z.m2 = std::max({1, MXTERM(2, tk, 2), MXTERM(2, tb, 2)});
  z.m3 = std::max(MXTERM(3, tb, 2), MXTERM(3, tk, 2));
  z.nbm = static_cast<I8>(std::max(ABABCOM.nfsh(2), ABABCOM.nfsh(3))) * ABABCOM.nfsh(1);
  z.f4 = ifull4 == 1 ? std::max(ABABCOM.nfsh(2), ABABCOM.nfsh(3)) : 1;
  const I8 wk = z.wk, nt = z.nt;
  const I8 X = std::max((z.npq + c1) * c2 + (z.m1 + z.m2 + z.m3 - 2) * z.cm + z.ncl + wk * z.wb + wk * nt +
                            3 * std::max(wk, nt) + 3 * c1 + 3 * c2,
                        (z.lsum + 2) * c1 * c2);
  z.per = 3 * nt + 2 * c2 + 2 * c1 + X + z.ncmp * c1 * c2 + wk * nt + 3 * wk + z.nbm + z.f4 * z.nbm + 14;
  return z;
}

}  // namespace

I8 abab_quartet_words(const I4& ifull4) { return abab_shape(ifull4).per; }

void GTABAB(I4& nbat, const I4& base, AbabPlan& plan, const I4& ifull4) {
  const AbabShape z = abab_shape(ifull4);
  const I4 ltot = z.ltot;
  const I8 c1 = z.c1, c2 = z.c2, per = z.per;
  const I8 free = static_cast<I8>(ATEICTL.ntrunk) - base;
  const I8 B = static_cast<I8>(base) + 1;
  for (I4& w : plan.w) w = 1;
  auto set = [&](int x, I8 pos) { plan.w[x - 1] = static_cast<I4>(pos); };
  enum { LBRA = 25, LKET = 26, PBRA = 27, PKET = 28 };
  if (ltot == 0) {
    const I8 N = std::max<I8>(free / per, 0);
    nbat = static_cast<I4>(std::min<I8>(N, 1 << 30));
    const I8 q = c1 * c2 * N;
    set(24, B);
    set(LBRA, B + 4 * N);
    set(LKET, B + 5 * N);
    set(3, B + 4 * N);
    set(4, B + 4 * N + 3 * q);
    set(5, B + 4 * N + 4 * q);
    set(6, B + 4 * N + 5 * q);
    set(PBRA, B + 4 * N + 6 * q);
    set(PKET, B + 4 * N + 6 * q + N);
    set(11, B + 4 * N);
    set(17, B + 4 * N + q);
    set(20, B + 4 * N + q + c2 * N);
    set(22, B + 4 * N + q + c2 * N + N);
    set(23, B + 4 * N + q + c2 * N + 2 * N);
    return;
  }
  const I8 ncmp = z.ncmp, npq = z.npq, ncl = z.ncl, wb = z.wb, wk = z.wk, nt = z.nt, cm = z.cm;
  const I8 m1 = z.m1, m2 = z.m2, m3 = z.m3, nbm = z.nbm, f4 = z.f4;
  const I8 N = std::max<I8>(free / per, 0);
  nbat = static_cast<I4>(std::min<I8>(N, 1 << 30));
  const I8 q = c1 * c2 * N;
  I8 p = B;
  auto run = [&](int x, I8 len) {
    set(x, p);
    p += len;
  };
  run(24, 4 * N);
  run(LBRA, N);
  run(LKET, N);
  run(PBRA, N);
  run(PKET, N);
  run(1, 2 * c1 * N);
  run(2, 2 * c2 * N);
  run(7, 3 * N);
  run(8, 3 * N);
  run(16, (ncmp - 1) * q);
  const I8 x11 = p;
  run(11, (ltot + 1) * q);
  run(3, 3 * q);
  run(4, q);
  run(5, q);
  run(6, q);
  p = x11 + q;
  run(20, wk * wb * N);
  run(18, ncl * N);
  run(12, (m1 - 1) * cm * N);
  run(13, (m2 - 1) * cm * N);
  run(14, m3 * cm * N);
  run(15, q);
  run(9, 3 * c1 * N);
  run(10, 3 * c2 * N);
  run(17, npq * c2 * N);
  run(21, wk * nt * N);
  run(22, nbm * N);
  run(23, f4 * nbm * N);
  run(19, 0);
}

namespace {

// Step 1: IND(q, 1..4), the first functions of the four shells; returns the four columns.
void quartet_index(I4 nb, const I4* irbb, const I4* irbk, const AbabWork& w, I4** icol) {
  const I8 n = nb, nspb = ABABCOM.nspw, nspk = ABABCOM.nspr;
  I4* ind = reinterpret_cast<I4*>(w.x[23]);
  for (int k = 0; k < 4; ++k) icol[k] = ind + n * k;
  for (I8 q = 0; q < n; ++q) {
    icol[0][q] = irbb[w.lbra[q] - 1];
    icol[1][q] = irbb[w.lbra[q] - 1 + nspb];
    icol[2][q] = irbk[w.lket[q] - 1];
    icol[3][q] = irbk[w.lket[q] - 1 + nspk];
  }
}

// Steps 2 to 4: per primitive quartet (quartet fastest, then ket primitive pair, then bra
// primitive pair) Q - P, the reduced exponent, T and the prefactor, halved for a quartet whose
// bra and ket are one shell pair when isame = 1; then the [0]^(m) values, m < mcount.
void primitive_quartets(I4 nb, const double* rdb, const double* rdk, I4 isame, const AbabWork& w,
                        I4* const* icol, I4 mcount) {
  const I8 n = nb, c1 = ABABCOM.icbra, c2 = ABABCOM.icket;
  const I8 nppb = ABABCOM.nppw, nppk = ABABCOM.nppr;
  const I8 nq = n * c1 * c2;
  double* pq = w.x[2];
  double* rho = w.x[3];
  double* targ = w.x[4];
  double* pref = w.x[5];
  for (I8 j1 = 0; j1 < c1; ++j1)
    for (I8 j2 = 0; j2 < c2; ++j2)
      for (I8 q = 0; q < n; ++q) {
        const I8 e = q + n * (j2 + c2 * j1);
        const I8 rb = w.pbra[q] + j1, rk = w.pket[q] + j2;
        double r2 = 0.0;
        for (int d = 0; d < 3; ++d) {
          const double v = rdk[rk + nppk * (4 + d)] - rdb[rb + nppb * (4 + d)];
          pq[e + nq * d] = v;
          r2 += v * v;
        }
        const double r = 1.0 / (rdb[rb + 2 * nppb] + rdk[rk + 2 * nppk]);
        rho[e] = r;
        targ[e] = (r * r2) * 0.5;
        pref[e] = rdb[rb + 3 * nppb] * rdk[rk + 3 * nppk];
      }
  if (isame == 1) {
    for (I8 q = 0; q < n; ++q) {
      if (icol[0][q] != icol[2][q] || icol[1][q] != icol[3][q]) continue;
      for (I8 j = 0; j < c1 * c2; ++j) pref[q + n * j] *= 0.5;
    }
  }
  const I4 nq4 = static_cast<I4>(nq);
  CALC0M(targ, pref, rho, w.x[10], nq4, mcount);
}

// Step 6 after the R integrals: pair vectors of bra (x7) and ket (x8) in stored orientation,
// the exponents of the bra (x1) and ket (x2) primitive pairs.
void pair_data(I4 nb, const double* rcb, const double* rdb, const double* rck, const double* rdk,
               const AbabWork& w) {
  const I8 n = nb, c1 = ABABCOM.icbra, c2 = ABABCOM.icket;
  const I8 nspb = ABABCOM.nspw, nspk = ABABCOM.nspr, nppb = ABABCOM.nppw, nppk = ABABCOM.nppr;
  double* gb = w.x[6];
  double* gk = w.x[7];
  // The ket vectors are filled also for an s-s ket, whose sign changes then touch set words.
  for (int d = 0; d < 3; ++d)
    for (I8 q = 0; q < n; ++q) {
      gb[q + n * d] = rcb[(w.lbra[q] - 1) + nspb * d];
      gk[q + n * d] = rck[(w.lket[q] - 1) + nspk * d];
    }
  double* eb = w.x[0];
  double* ek = w.x[1];
  for (int s = 0; s < 2; ++s) {
    for (I8 j = 0; j < c1; ++j)
      for (I8 q = 0; q < n; ++q) eb[q + n * (j + c1 * s)] = rdb[w.pbra[q] + j + nppb * s];
    for (I8 j = 0; j < c2; ++j)
      for (I8 q = 0; q < n; ++q) ek[q + n * (j + c2 * s)] = rdk[w.pket[q] + j + nppk * s];
  }
}

}  // namespace

void MKABAB(const I4& nb, const I4* irbb, const double* rcb, const double* rdb, const I4* irbk,
            const double* rck, const double* rdk, const I4& isame, const AbabWork& w, FokFn fok) {
  if (nb <= 0) return;
  double* const* x = w.x;
  auto X = [&](int k) { return x[k - 1]; };
  const I8 n = nb;
  const I8 c1 = ABABCOM.icbra, c2 = ABABCOM.icket;
  const I8 nppb = ABABCOM.nppw, nppk = ABABCOM.nppr;
  I4* icol[4];
  quartet_index(nb, irbb, irbk, w, icol);
  const I4 lsum = ABABCOM.lsh(1) + ABABCOM.lsh(2) + ABABCOM.lsh(3) + ABABCOM.lsh(4);
  const I4 ltot = lsum - 4;
  const I4 nq4 = static_cast<I4>(n * c1 * c2);
  primitive_quartets(nb, rdb, rdk, isame, w, icol, ltot + 1);
  if (ltot == 0) {
    const I4 nc2 = static_cast<I4>(n * c2), ic1 = static_cast<I4>(c1), ic2 = static_cast<I4>(c2);
    const I4 one = 1, zero = 0;
    VASTRO(nc2, ic1, one, X(11), X(17), 1.0);
    VASTRO(nb, ic2, one, X(17), X(20), 1.0);
    fok(nb, one, one, zero, zero, icol[0], icol[1], icol[2], icol[3], X(20), X(22), X(23));
    return;
  }
  CALCR(nq4, ltot, X(16), X(3), X(11));
  I4 tb = pair_type(ABABCOM.lsh(1), ABABCOM.lsh(2));
  I4 tk = pair_type(ABABCOM.lsh(3), ABABCOM.lsh(4));
  pair_data(nb, rcb, rdb, rck, rdk, w);
  double* gb = X(7);
  double* gk = X(8);
  double* eb = X(1);
  double* ek = X(2);
  // sp scale factors: column 8 (and 9) of the primitive-pair rows.
  auto sp_side = [&](SpCycle& cy, I4 f1, I4 f2, const double* rd, I8 npp, const I4* pos, I8 c,
                     double* out) {
    const int nsp = (f1 == 4) + (f2 == 4);
    if (nsp == 0) return;
    cy.two = nsp == 2;
    cy.npass = nsp == 2 ? 4 : 2;
    cy.first = f1 == 4 ? 0 : 1;
    auto col = [&](int k, int rdcol) {
      for (I8 j = 0; j < c; ++j)
        for (I8 q = 0; q < n; ++q) out[q + n * (j + c * k)] = rd[pos[q] + j + npp * (rdcol - 1)];
    };
    col(0, 8);
    if (nsp == 2) {
      col(2, 9);
      for (I8 e = 0; e < n * c; ++e) out[e + n * c] = out[e] * out[e + 2 * n * c];
    }
  };
  SpCycle bra, ket;
  sp_side(bra, ABABCOM.nfsh(1), ABABCOM.nfsh(2), rdb, nppb, w.pbra, c1, X(9));
  sp_side(ket, ABABCOM.nfsh(3), ABABCOM.nfsh(4), rdk, nppk, w.pket, c2, X(10));
  I4 L[4] = {ABABCOM.lsh(1), ABABCOM.lsh(2), ABABCOM.lsh(3), ABABCOM.lsh(4)};
  I4 iordb[2], iordk[2], iflipb = 0, iflipk = 0;
  ORDERLL(nb, L + 2, tk, iordk, iflipk, gk);
  // The ket's full type: its level list serves every sp state of the ket.
  const I4 tk0 = tk;
  const I4 ic1 = static_cast<I4>(c1), ic2 = static_cast<I4>(c2);
  for (I4 p = 0; p < bra.npass; ++p) {
    if (p >= 1) bra.advance(L, icol, nb);
    ORDERLL(nb, L, tb, iordb, iflipb, gb);
    RTOPQBC(nb, ic1, ic2, terms2(tb), NTERM(tb, 2), mx2(tb), levels2(tk0), NLEV(tk0, 2),
            eb + n * c1 * (iordb[0] - 1), eb + n * c1 * (iordb[1] - 1), X(11), X(16), X(17), X(9),
            X(12), X(13), X(14), X(15), p);
    for (I4 r = 0; r < ket.npass; ++r) {
      if (r >= 1) {
        ket.advance(L + 2, icol + 2, nb);
        ORDERLL(nb, L + 2, tk, iordk, iflipk, gk);
      }
      const I4 nhb = NHBLK(tb, 2), nhk = NHBLK(tk, 2);
      RTOPQKC(nb, ic2, terms2(tb), NTERM(tb, 2), levels2(tk0), NLEV(tk0, 2), terms2(tk), NTERM(tk, 2),
              mx2(tk), ek + n * c2 * (iordk[0] - 1), ek + n * c2 * (iordk[1] - 1), X(17), X(18),
              X(20), nhb, nhk, X(10), X(12), X(13), X(14), X(15), ket.state, SMEAR);
      const I4 lt = L[0] + L[1] + L[2] + L[3] - 4;
      double* v = X(21);
      const I4 two = 2;
      if (lt == 0) {
        v = X(20);
      } else if (tb == 0) {
        TRNSFM(X(20), X(21), tk, two, nb, gk);
      } else if (tk == 0) {
        TRNSFM(X(20), X(21), tb, two, nb, gb);
      } else {
        const I4 pb = NCARTPR(tb);
        DUPDMC(nb, nhk, gb, X(19));
        const I4 n1 = nb * nhk, n2 = nb * pb;
        TRNSFM(X(20), X(21), tb, two, n1, X(19));
        TRNSPS(X(21), X(20), nhk, pb, nb);
        DUPDMC(nb, pb, gk, X(19));
        TRNSFM(X(20), X(21), tk, two, n2, X(19));
      }
      fok(nb, NCARTPR(tb), NCARTPR(tk), tb, tk, icol[iflipb], icol[1 - iflipb], icol[2 + iflipk],
          icol[3 - iflipk], v, X(22), X(23));
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Derivative twin. d/dA of a shell is its raised shell (the 2a factor through the term list)
// minus the power times its lowered shell; the pair prefactors carry one more 1/(2p) than the
// plain integrals, which the unchanged side's terms (one more 2p) and the lowered side's (two
// more) cancel.

namespace {

// Pair type of two level codes in either order.
I4 any_type(I4 l1, I4 l2) { return l1 >= l2 ? pair_type(l1, l2) : pair_type(l2, l1); }

// The raised and lowered pair types of shell s (0 or 1) of the pair with level codes l (-1: none).
struct Moved {
  I4 up, down;
};
Moved moved_types(const I4* l, int s) {
  I4 m[2] = {l[0], l[1]};
  m[s] += 1;
  const I4 up = any_type(m[0], m[1]);
  m[s] -= 2;
  return {up, m[s] > 0 ? any_type(m[0], m[1]) : -1};
}

// Blocks a pair transform of type t reads, writes or works in.
I8 tblocks(I4 t) {
  if (t < 0) return 0;
  return std::max({NHBLK(t, 2), NTRBUF(t), NCARTPR(t)});
}
I8 ncp(I4 t) { return t < 0 ? 0 : NCARTPR(t); }

// A two-centre term list with its powers shifted, in a buffer of the caller.
struct Shifted {
  I4 t[4 * kNTerms];
  I4 mx[3];
  I4 n;
  void set(I4 type, I4 da, I4 db, I4 dk) {
    const I4 off[3] = {da, db, dk};
    n = NTERM(type, 2);
    SETPNB(t, terms2(type), n, mx, mx2(type), off);
  }
};

// Per-quartet words of the derivative batch and the offsets of its arrays (in units of N).
struct DababLayout {
  I8 o[29];  // by array number 1..24; 25..28 the quartet lists
  I8 per;
};

DababLayout dabab_layout() {
  const I4 L[4] = {ABABCOM.lsh(1), ABABCOM.lsh(2), ABABCOM.lsh(3), ABABCOM.lsh(4)};
  const I4 lsum = L[0] + L[1] + L[2] + L[3];
  const I4 lt = lsum + ATEICTL.igradp - 4;
  const I4 tb = pair_type(L[0], L[1]), tk = pair_type(L[2], L[3]);
  const I8 c1 = ABABCOM.icbra, c2 = ABABCOM.icket, q = c1 * c2, cm = std::max(c1, c2);
  const I8 nhb = NHBLK(tb, 2), nhk = NHBLK(tk, 2), npb = NCARTPR(tb), nck = NCARTPR(tk);
  // Largest powers over every term list the make routine shifts, the [p|q] blocks of every
  // bra-ket type combination, and the words of x17, x19, x20 and x21.
  I8 m1 = std::max({1, MXTERM(1, tb, 2), MXTERM(1, tk, 2)}) + 1;
  I8 m2 = std::max({1, MXTERM(2, tb, 2), MXTERM(2, tk, 2)}) + 1;
  I8 m3 = std::max(MXTERM(3, tb, 2), MXTERM(3, tk, 2)) + 2;
  I8 npq = 0, w19 = std::max(nhb, nhk), w20 = 3 * npb * nck, w21 = w20;
  auto lists = [&](I4 t) {
    if (t < 0) return;
    m1 = std::max<I8>(m1, MXTERM(1, t, 2) + 1);
    m2 = std::max<I8>(m2, MXTERM(2, t, 2) + 1);
    m3 = std::max<I8>(m3, MXTERM(3, t, 2) + 2);
  };
  for (int s = 0; s < 2; ++s) {
    const Moved b = moved_types(L, s), k = moved_types(L + 2, s);
    lists(b.up);
    lists(b.down);
    lists(k.up);
    lists(k.down);
    npq = std::max<I8>(npq, NPQCMP(b.up, tk, 2, 2));
    npq = std::max<I8>(npq, NPQCMP(tb, k.up, 2, 2));
    if (b.down >= 0) npq = std::max<I8>(npq, NPQCMP(b.down, tk, 2, 2));
    if (k.down >= 0) npq = std::max<I8>(npq, NPQCMP(tb, k.down, 2, 2));
    const I8 nbc = ncp(b.up) + ncp(b.down), nkc = ncp(k.up) + ncp(k.down);
    w19 = std::max({w19, nbc, nkc});
    w20 = std::max({w20, tblocks(b.up) * nhk, tblocks(b.down) * nhk, nbc * tblocks(tk),
                    tblocks(k.up) * nhb, (ncp(k.up) + tblocks(k.down)) * nhb, nkc * tblocks(tb)});
    w21 = std::max({w21, tblocks(b.up) * nhk, (ncp(b.up) + tblocks(b.down)) * nhk,
                    nbc * tblocks(tk), tblocks(k.up) * nhb, tblocks(k.down) * nhb,
                    nkc * tblocks(tb)});
  }
  DababLayout y{};
  y.o[24] = 0;
  y.o[25] = 4;
  y.o[26] = 5;
  y.o[27] = 6;
  y.o[28] = 7;
  y.o[16] = 8;
  y.o[11] = y.o[16] + (kern::loffset(lt + 1) - 1) * q;
  y.o[3] = y.o[11] + (lt + 1) * q;
  y.o[4] = y.o[3] + 3 * q;
  y.o[5] = y.o[4] + q;
  y.o[6] = y.o[5] + q;
  // The second run starts behind the [0]^(0) block once the R integrals are made.
  y.o[21] = y.o[11] + q;
  y.o[20] = y.o[21] + w21;
  y.o[1] = y.o[20] + w20;
  y.o[2] = y.o[1] + 2 * c1;
  y.o[7] = y.o[2] + 2 * c2;
  y.o[8] = y.o[7] + 3;
  y.o[12] = y.o[7] + 6;
  y.o[19] = y.o[12];
  y.o[13] = y.o[12] + (m1 - 1) * cm;
  y.o[14] = y.o[13] + (m2 - 1) * cm;
  y.o[15] = y.o[14] + m3 * cm;
  y.o[17] = y.o[15] + q;
  y.o[18] = y.o[17] + c2 * npq;
  // x9, x10, x22, x23 are not read by the derivative twin.
  y.o[9] = y.o[10] = y.o[22] = y.o[23] = 1;
  y.per = std::max({y.o[6] + q, y.o[18] + ncart(lt), y.o[12] + 3 * w19});
  return y;
}

}  // namespace

I8 dabab_quartet_words() { return dabab_layout().per; }

void GTDABAB(I4& nbat, const I4& base, AbabPlan& plan, const I4& /*ifull4*/) {
  const DababLayout y = dabab_layout();
  const I8 free = static_cast<I8>(ATEICTL.ntrunk) - base;
  const I8 N = std::clamp<I8>(free / y.per, 0, 128);
  nbat = static_cast<I4>(N);
  const I8 B = static_cast<I8>(base) + 1;
  for (int k = 1; k <= 28; ++k) plan.w[k - 1] = static_cast<I4>(B + y.o[k] * N);
}

void MKDABAB(const I4& nb, const I4* irbb, const double* rcb, const double* rdb, const I4* irbk,
             const double* rck, const double* rdk, const I4& isame, const AbabWork& w, FokFn /*fok*/) {
  if (nb <= 0) return;
  auto X = [&](int k) { return w.x[k - 1]; };
  const I8 n = nb, c1 = ABABCOM.icbra, c2 = ABABCOM.icket;
  const I4 ic1 = static_cast<I4>(c1), ic2 = static_cast<I4>(c2), two = 2;
  I4* icol[4];
  quartet_index(nb, irbb, irbk, w, icol);
  I4* L = &ABABCOM.lsh(1);
  const I4 lt = L[0] + L[1] + L[2] + L[3] - 4 + ATEICTL.igradp;
  primitive_quartets(nb, rdb, rdk, isame, w, icol, lt + 1);
  const I4 nq4 = static_cast<I4>(n * c1 * c2);
  CALCR(nq4, lt, X(16), X(3), X(11));
  pair_data(nb, rcb, rdb, rck, rdk, w);
  const I4 tb = pair_type(L[0], L[1]), tk = pair_type(L[2], L[3]);
  const I4 nhb = NHBLK(tb, 2), nhk = NHBLK(tk, 2), npb = NCARTPR(tb), nck = NCARTPR(tk);
  double* gb = X(7);
  double* gk = X(8);
  double* eb = X(1);
  double* ek = X(2);
  // [p|q] of one bra list against one ket list into out (ket Hermite blocks fastest).
  auto pq = [&](const Shifted& bl, const I4* iordb, I4 tlev, const Shifted& kl, const I4* iordk,
                I4 nhbra, I4 nhket, double* out) {
    const I4 flag = 0;
    RTOPQBC(nb, ic1, ic2, bl.t, bl.n, bl.mx, levels2(tlev), NLEV(tlev, 2), eb + n * c1 * (iordb[0] - 1),
            eb + n * c1 * (iordb[1] - 1), X(11), X(16), X(17), nullptr, X(12), X(13), X(14), X(15),
            flag);
    RTOPQKC(nb, ic2, bl.t, bl.n, levels2(tlev), NLEV(tlev, 2), kl.t, kl.n, kl.mx,
            ek + n * c2 * (iordk[0] - 1), ek + n * c2 * (iordk[1] - 1), X(17), X(18), out, nhbra, nhket,
            nullptr, X(12), X(13), X(14), X(15), flag, SMEAR);
  };
  // Transform of one side's Hermite index (blocks of nb * m) with the pair vector g.
  auto side = [&](double* in, double* out, I4 t, I4 m, const double* g) {
    if (m > 1) {
      DUPDMC(nb, m, g, X(19));
      const I4 len = nb * m;
      TRNSFM(in, out, t, two, len, X(19));
    } else {
      TRNSFM(in, out, t, two, nb, g);
    }
  };
  auto hand_over = [&](I4 c, const double* di) {
    GRABAB(nb, L[0], L[1], L[2], L[3], c, icol[0], icol[1], icol[2], icol[3], di);
  };
  Shifted bl, kl;
  // Shell s of a pair raised: its type, order and term list, the raised shell's exponent power
  // one higher.
  auto raise = [&](I4* pair, int s, I4* io, I4& ifl, double* g, Shifted& list) {
    pair[s] += 1;
    I4 t;
    ORDERLL(nb, pair, t, io, ifl, g);
    const I4 first = io[0] == s + 1 ? 1 : 0;
    list.set(t, first, 1 - first, 0);
    return t;
  };
  // From raised to lowered (-1 when the shell was an s shell): two more powers of 2p.
  auto lower = [&](I4* pair, int s, I4* io, I4& ifl, double* g, Shifted& list) {
    pair[s] -= 2;
    if (pair[s] <= 0) return I4{-1};
    I4 t;
    ORDERLL(nb, pair, t, io, ifl, g);
    list.set(t, 0, 0, 2);
    return t;
  };
  const I4 stored[2] = {1, 2};
  // Bra centres: ket unchanged, in stored order.
  kl.set(tk, 0, 0, 1);
  I4 iord[2], iflip = 0;
  for (int s = 0; s < 2; ++s) {
    const I4 tup = raise(L, s, iord, iflip, gb, bl);
    pq(bl, iord, tk, kl, stored, NHBLK(tup, 2), nhk, X(20));
    side(X(20), X(21), tup, nhk, gb);
    I4 nbc = NCARTPR(tup);
    const I4 tdn = lower(L, s, iord, iflip, gb, bl);
    if (tdn >= 0) {
      pq(bl, iord, tk, kl, stored, NHBLK(tdn, 2), nhk, X(20));
      double* low = X(21) + n * nhk * nbc;
      if (tdn == 0) std::copy(X(20), X(20) + n * nhk, low);
      else side(X(20), low, tdn, nhk, gb);
      nbc += NCARTPR(tdn);
    }
    L[s] += 1;
    if (tk != 0) {
      TRNSPS(X(21), X(20), nhk, nbc, nb);
      side(X(20), X(21), tk, nbc, gk);
    }
    const I4 c = s + 1;
    if (L[s] == 1) {
      hand_over(c, X(21));
    } else if (tk == 0) {
      DASSEM(X(21), X(20), nb, tb, c, two);
      hand_over(c, X(20));
    } else {
      TRNSPS(X(21), X(20), nbc, nck, nb);
      const I4 len = nb * nck, n3 = 3 * npb;
      DASSEM(X(20), X(21), len, tb, c, two);
      TRNSPS(X(21), X(20), nck, n3, nb);
      hand_over(c, X(20));
    }
  }
  // Ket centres: bra back in its own order.
  I4 tbo;
  ORDERLL(nb, L, tbo, iord, iflip, gb);
  bl.set(tb, 0, 0, 1);
  I4 iordk[2], iflipk = 0;
  for (int s = 0; s < 2; ++s) {
    I4* K = L + 2;
    const I4 tup = raise(K, s, iordk, iflipk, gk, kl);
    pq(bl, iord, tup, kl, iordk, nhb, NHBLK(tup, 2), X(20));
    TRNSPS(X(20), X(21), NHBLK(tup, 2), nhb, nb);
    side(X(21), X(20), tup, nhb, gk);
    I4 nkc = NCARTPR(tup);
    const I4 tdn = lower(K, s, iordk, iflipk, gk, kl);
    if (tdn >= 0) {
      double* low = X(20) + n * nhb * nkc;
      pq(bl, iord, tdn, kl, iordk, nhb, NHBLK(tdn, 2), low);
      if (tdn != 0) {
        TRNSPS(low, X(21), NHBLK(tdn, 2), nhb, nb);
        side(X(21), low, tdn, nhb, gk);
      }
      nkc += NCARTPR(tdn);
    }
    K[s] += 1;
    const I4 c = s + 3;
    const bool s_shell = K[s] == 1;
    if (tb == 0 && s_shell) {
      hand_over(c, X(20));
    } else if (tb == 0) {
      DASSEM(X(20), X(21), nb, tk, s + 1, two);
      hand_over(c, X(21));
    } else {
      TRNSPS(X(20), X(21), nhb, nkc, nb);
      side(X(21), X(20), tb, nkc, gb);
      TRNSPS(X(20), X(21), nkc, npb, nb);
      if (s_shell) {
        hand_over(c, X(21));
      } else {
        const I4 len = nb * npb;
        DASSEM(X(21), X(20), len, tk, s + 1, two);
        hand_over(c, X(20));
      }
    }
  }
}

}  // namespace tarvex
