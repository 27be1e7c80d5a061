// The one-centre road of a batch, as the <aa|aa> builder runs it: Boys columns, the one-centre
// R recursion, bra- and ket-side [p|q] formation, then the one-centre transforms of the bra,
// a block transpose and the one-centre transform of the ket. Every array is sized once; run()
// allocates nothing.
//
// Items i = 0..ni-1, bra primitive pairs q = 0..M-1 (exponents ea, eb, weight wb), ket primitive
// pairs j = 0..nk-1 (ec, ed, wk). The result holds, per item, the integrals over the Cartesian
// monomials of degree la+lb (bra) and lc+ld (ket): element i + ni (cb + ncart(Lb) ck).
#pragma once
#include <cmath>
#include <cstdint>
#include <vector>

#include "integrals/driver/tables.h"
#include "integrals/kernels/hermite_r.h"
#include "integrals/kernels/pq_bra.h"
#include "integrals/kernels/pq_ket.h"
#include "integrals/transforms/onecentre.h"

namespace tarvex::testing {

struct OneCentreChain {
  using Member = void (*)(const double*, double*, const std::int32_t&);
  static Member member(int L) {
    static const Member m[] = {nullptr, nullptr, DS1C, FS1C, GS1C, HS1C, IS1C, JS1C, KS1C};
    return m[L];
  }

  int ni, M, nk, tb, tk, Lb, Lk, L;
  // Per (item, bra pair): exponents of the first and second shell, weight; per (item, ket pair).
  std::vector<double> ea, eb, wb, ec, ed, wk;
  std::vector<double> pref, arg, F, R, bra, AP, BP, SP, Cb, APk, BPk, SPk, Ck, WORK, X, Y;
  const std::int32_t *braterms, *ketterms, *bramx, *ketmx, *levels;
  std::int32_t nbra, nket, nlev, Xb, Xk;

  OneCentreChain(int ni_, int M_, int nk_, int la, int lb, int lc, int ld)
      : ni(ni_), M(M_), nk(nk_), tb(pair_type(la + 1, lb + 1)), tk(pair_type(lc + 1, ld + 1)),
        Lb(la + lb), Lk(lc + ld), L(Lb + Lk) {
    braterms = &TERMQ(1, IFTERM(tb, 1));
    nbra = NTERM(tb, 1);
    bramx = &MXTERM(1, tb, 1);
    ketterms = &TERMQ(1, IFTERM(tk, 1));
    nket = NTERM(tk, 1);
    ketmx = &MXTERM(1, tk, 1);
    levels = &LEVLST(IFLEV(tk, 1));
    nlev = NLEV(tk, 1);
    Xb = NHBLK(tb, 1);
    Xk = NHBLK(tk, 1);
    const std::size_t blen = static_cast<std::size_t>(ni) * nk * M;
    ea.assign(ni * M, 1.0), eb = ea, wb = ea;
    ec.assign(ni * nk, 1.0), ed = ec, wk = ec;
    pref.resize(blen), arg.resize(blen);
    F.resize(blen * (L + 1));
    R.resize(blen * std::max(L * (L + 1) * (L + 2) / 6 + (L + 1) * (L + 2) / 2 - 1, 1));
    std::size_t nout = 0;
    for (int t = 0; t < nbra; ++t)
      for (int l = 0; l < nlev; ++l) nout += ncart(braterms[4 * t] + levels[l]);
    bra.resize(static_cast<std::size_t>(ni) * nk * nout);
    AP.resize(ni * M * 4), BP.resize(ni * M * 4), SP.resize(ni * M * 4), Cb.resize(blen);
    APk.resize(ni * nk * 4), BPk.resize(ni * nk * 4), SPk.resize(ni * nk * 4), Ck.resize(ni * nk);
    WORK.resize(static_cast<std::size_t>(ni) * ncart(L));
    const std::size_t big = static_cast<std::size_t>(ni) * std::max(Xk, ncart(Lk)) * std::max(Xb, ncart(Lb));
    X.resize(big), Y.resize(big);
  }

  // Column prefactors and arguments from the exponents and weights: the two pairs' overlap
  // factors (pi/p)^(3/2) (2p)^-Lb and (pi/q)^(3/2) (2q)^-Lk, and 2pq/(p+q).
  void prepare() {
    const double pi = DFCONST.pi;
    for (int q = 0; q < M; ++q)
      for (int j = 0; j < nk; ++j)
        for (int i = 0; i < ni; ++i) {
          const double p = ea[i + ni * q] + eb[i + ni * q], s = ec[i + ni * j] + ed[i + ni * j];
          const std::size_t e = i + static_cast<std::size_t>(ni) * (j + nk * q);
          pref[e] = std::pow(pi / p, 1.5) * std::pow(2 * p, -Lb) * wb[i + ni * q] *
                    std::pow(pi / s, 1.5) * std::pow(2 * s, -Lk) * wk[i + ni * j];
          arg[e] = 2 * p * s / (p + s);
        }
  }

  // From the Boys columns to the Cartesian monomial integrals; returns the result array.
  const double* run() {
    const std::int32_t blen = ni * nk * M, mcount = std::max(L, 1), flag = 0;
    CALC0M1C(pref.data(), arg.data(), F.data(), blen, mcount);
    CALCR1C(blen, L, R.data(), F.data());
    RTOPQBC(ni, M, nk, braterms, nbra, bramx, levels, nlev, ea.data(), eb.data(), F.data(), R.data(),
            bra.data(), nullptr, AP.data(), BP.data(), SP.data(), Cb.data(), flag);
    RTOPQKC(ni, nk, braterms, nbra, levels, nlev, ketterms, nket, ketmx, ec.data(), ed.data(), bra.data(),
            WORK.data(), X.data(), Xb, Xk, nullptr, APk.data(), BPk.data(), SPk.data(), Ck.data(), flag,
            SMEAR);
    // X = (ni, Xk, Xb): bra transform, then (ni, ncart(Lb), Xk), then the ket transform.
    const double* cur = X.data();
    if (Lb >= 2) {
      member(Lb)(X.data(), Y.data(), ni * Xk);
      cur = Y.data();
    }
    double* tr = cur == X.data() ? Y.data() : X.data();
    const int nb = ncart(Lb);
    for (int c = 0; c < nb; ++c)
      for (int r = 0; r < Xk; ++r) {
        const double* __restrict from = cur + static_cast<std::size_t>(ni) * (r + Xk * c);
        double* __restrict to = tr + static_cast<std::size_t>(ni) * (c + nb * r);
        for (int i = 0; i < ni; ++i) to[i] = from[i];
      }
    if (Lk >= 2) {
      double* out = tr == X.data() ? Y.data() : X.data();
      member(Lk)(tr, out, ni * nb);
      return out;
    }
    return tr;
  }
};

}  // namespace tarvex::testing
