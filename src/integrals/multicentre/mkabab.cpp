// Batch planner and make routine of the <ab|ab> and <ab|cd> integrals: McMurchie-Davidson over
// primitive quartets, contraction to Hermite pair blocks, pair transforms last.
#include <algorithm>
#include <cstddef>

#include "integrals/driver/calc0m.h"
#include "integrals/driver/tables.h"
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

void GTABAB(I4& nbat, const I4& base, AbabPlan& plan, const I4& ifull4) {
  const I4 lsum = ABABCOM.lsh(1) + ABABCOM.lsh(2) + ABABCOM.lsh(3) + ABABCOM.lsh(4);
  const I4 ltot = lsum - 4;
  const I4 tb = pair_type(ABABCOM.lsh(1), ABABCOM.lsh(2));
  const I4 tk = pair_type(ABABCOM.lsh(3), ABABCOM.lsh(4));
  const I8 c1 = ABABCOM.icbra, c2 = ABABCOM.icket;
  const I8 free = static_cast<I8>(ATEICTL.ntrunk) - base;
  const I8 B = static_cast<I8>(base) + 1;
  for (I4& w : plan.w) w = 1;
  auto set = [&](int x, I8 pos) { plan.w[x - 1] = static_cast<I4>(pos); };
  enum { LBRA = 25, LKET = 26, PBRA = 27, PKET = 28 };
  if (ltot == 0) {
    const I8 N = std::max<I8>(free / (6 * c1 * c2 + 6), 0);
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
  const I8 ncmp = kern::loffset(ltot + 1);
  const I8 npq = NPQCMP(tb, tk, 2, 2);
  const I8 ncl = ncart(ltot);
  const I8 wb = std::max(NTRBUF(tb), NHBLK(tb, 2)), wk = std::max(NTRBUF(tk), NHBLK(tk, 2));
  const I8 nt = NTRBUF(tb);
  const I8 cm = std::max(c1, c2);
  const I8 m1 = std::max({1, MXTERM(1, tk, 2), MXTERM(1, tb, 2)});
  const I8 m2 = std::max({1, MXTERM(2, tk, 2), MXTERM(2, tb, 2)});
  const I8 m3 = std::max(MXTERM(3, tb, 2), MXTERM(3, tk, 2));
  const I8 nbm = static_cast<I8>(std::max(ABABCOM.nfsh(2), ABABCOM.nfsh(3))) * ABABCOM.nfsh(1);
  const I8 f4 = ifull4 == 1 ? std::max(ABABCOM.nfsh(2), ABABCOM.nfsh(3)) : 1;
  const I8 X = std::max((npq + c1) * c2 + (m1 + m2 + m3 - 2) * cm + ncl + wk * wb + wk * nt +
                            3 * std::max(wk, nt) + 3 * c1 + 3 * c2,
                        (lsum + 2) * c1 * c2);
  const I8 per = 3 * nt + 2 * c2 + 2 * c1 + X + ncmp * c1 * c2 + wk * nt + 3 * wk + nbm + f4 * nbm + 14;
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

void MKABAB(const I4& nb, const I4* irbb, const double* rcb, const double* rdb, const I4* irbk,
            const double* rck, const double* rdk, const I4& isame, const AbabWork& w, FokFn fok) {
  if (nb <= 0) return;
  double* const* x = w.x;
  auto X = [&](int k) { return x[k - 1]; };
  const I8 n = nb;
  const I8 c1 = ABABCOM.icbra, c2 = ABABCOM.icket;
  const I8 nspb = ABABCOM.nspw, nspk = ABABCOM.nspr, nppb = ABABCOM.nppw, nppk = ABABCOM.nppr;
  I4* ind = reinterpret_cast<I4*>(X(24));
  I4* icol[4] = {ind, ind + n, ind + 2 * n, ind + 3 * n};
  for (I8 q = 0; q < n; ++q) {
    icol[0][q] = irbb[w.lbra[q] - 1];
    icol[1][q] = irbb[w.lbra[q] - 1 + nspb];
    icol[2][q] = irbk[w.lket[q] - 1];
    icol[3][q] = irbk[w.lket[q] - 1 + nspk];
  }
  // Primitive quartets: quartet fastest, then ket primitive pair, then bra primitive pair.
  const I8 nq = n * c1 * c2;
  double* pq = X(3);
  double* rho = X(4);
  double* targ = X(5);
  double* pref = X(6);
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
  const I4 lsum = ABABCOM.lsh(1) + ABABCOM.lsh(2) + ABABCOM.lsh(3) + ABABCOM.lsh(4);
  const I4 ltot = lsum - 4;
  const I4 nq4 = static_cast<I4>(nq), m0 = ltot + 1;
  CALC0M(targ, pref, rho, X(11), nq4, m0);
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
  double* gb = X(7);
  double* gk = X(8);
  for (int d = 0; d < 3; ++d)
    for (I8 q = 0; q < n; ++q) gb[q + n * d] = rcb[(w.lbra[q] - 1) + nspb * d];
  // The ket vectors are filled also for an s-s ket, whose sign changes then touch set words.
  for (int d = 0; d < 3; ++d)
      for (I8 q = 0; q < n; ++q) gk[q + n * d] = rck[(w.lket[q] - 1) + nspk * d];
  double* eb = X(1);
  double* ek = X(2);
  for (int s = 0; s < 2; ++s) {
    for (I8 j = 0; j < c1; ++j)
      for (I8 q = 0; q < n; ++q) eb[q + n * (j + c1 * s)] = rdb[w.pbra[q] + j + nppb * s];
    for (I8 j = 0; j < c2; ++j)
      for (I8 q = 0; q < n; ++q) ek[q + n * (j + c2 * s)] = rdk[w.pket[q] + j + nppk * s];
  }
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

}  // namespace tarvex
