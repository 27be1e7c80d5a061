// A physical model of what the <aa|bc> builders leave for the ket-side assembly, for one ket pair
// type t and ndo combinations, each with its own bra atom A and ket atoms B, C:
//   ZACC(i,kp,m,pos) = sum_j W(i,j,pos) U(i,kp) (2 rho_j)^m F_m(rho_j |P - A|^2),
//   rho_j = a_j p / (a_j + p), over two bra exponents a_j and every ket primitive pair kp;
//   far pairs kp <= ncl: ZCL(i,kp,m) = U (2p)^m F_m(p |P - A|^2) (the bra as a point) and RCL
//   from it (PMRZEROCL); CLZERO(i,pos) geometry-free weights;
//   U = exp(-alpha beta/p |B - C|^2) s^h, s = 0.5/p, h = LTOTPR(t) + 1.5 (+1 with the gradient).
// W and CLZERO do not depend on the geometry, so the ket blocks are smooth functions of B and C
// and their derivatives are the raised-minus-lowered blocks of the same model. The bra kind has
// the one-centre types ss and pp (or ss only); with the gradient its level list also holds the levels of the
// raised bra types (LEVGRD 1), whose accumulations are junk that no ket finish may read.
#pragma once
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "frame/memory.h"
#include "integrals/driver/onecentre_pairs.h"
#include "integrals/driver/tables.h"
#include "integrals/kernels/components.h"
#include "integrals/multicentre/aabcn_prep.h"
#include "integrals/multicentre/batch_index.h"
#include "integrals/multicentre/ket_scale.h"
#include "integrals/multicentre/mkaabcn.h"
#include "integrals/multicentre/pipectl.h"
#include "integrals/multicentre/pmr.h"
#include "state/atei.h"
#include "state/blocks.h"
#include "../kernels/kernel_setup.h"

namespace tarvex::testing {

using I4 = std::int32_t;
using V = std::vector<double>;

struct KetModel {
  static constexpr I4 kind = 1, npb = 2;
  I4 t, ndo, ncon, ncl, maxtyp;
  bool grad;
  I4 L = 0, nh1 = 0, NB = 0, NBown = 0, nlevk = 0, mxtrip = 0;
  std::vector<I4> levk, levgrd, pqidx, nmr, kbf;
  V A, B, C, alpha, beta, abra, W, clzero, pmr, zacc, rcl, gpair;
  V ucd, ucr[2], ucl[2];

  // pp_bra: the kind has a pp pair besides its ss pair.
  KetModel(I4 type, I4 combos, I4 prims, I4 far, bool gradient, bool pp_bra = true, unsigned seed = 7)
      : t(type), ndo(combos), ncon(prims), ncl(far), maxtyp(pp_bra ? 2 : 0), grad(gradient) {
    setup_integral_tables();
    set_standard_basis_constants();
    std::mt19937_64 rng(seed);
    // Level list: the own types first, then (gradient) the raised and lowered bra types.
    auto add_levels = [&](I4 tt, I4 flag) {
      const I4* q = &TERMQ(1, IFTERM(tt, 1));
      for (I4 r = 0; r < NTERM(tt, 1); ++r)
        if (std::find(levk.begin(), levk.end(), q[4 * r]) == levk.end()) {
          levk.push_back(q[4 * r]);
          levgrd.push_back(flag);
        }
    };
    add_levels(0, 0);
    if (pp_bra) add_levels(2, 0);
    for (I4 l : levk) NBown += ncart(l);
    if (grad)
      for (I4 tt : {0, maxtyp}) {
        add_levels(std::abs(LRAISE(tt, 1)), 1);
        if (LLOWER(tt, 1) != 666) add_levels(std::abs(LLOWER(tt, 1)), 1);
      }
    nlevk = static_cast<I4>(levk.size());
    for (I4 l : levk) NB += ncart(l);
    AAPRTAB.ipdo(kind) = nlevk;
    AAPRTAB.MXTYPK(kind) = maxtyp;
    for (I4 j = 0; j < nlevk; ++j) {
      AAPRTAB.LEVDO(j + 1, kind) = levk[j];
      AAPRTAB.LEVGRD(j + 1, kind) = levgrd[j];
    }
    L = LTOTPR[maxtyp] + LTOTPR[t] + (grad ? 1 : 0);
    nh1 = kern::loffset(L + 1) - 1;
    // Component-sum table over every ket type the finishes may ask for (bound only checked).
    std::vector<I4> types{t};
    if (grad)
      for (I4 s = 1; s <= 2; ++s) {
        types.push_back(std::abs(LRAISE(t, s)));
        if (LLOWER(t, s) != 666) types.push_back(std::abs(LLOWER(t, s)));
      }
    for (I4 tt : types) QVECMAX(mxtrip, NTERM(tt, 2), &TERMQ(1, IFTERM(tt, 2)));
    pqidx.assign(static_cast<std::size_t>(NB) * mxtrip, 0);
    const I4 bound = kern::loffset(L + 4) - 1;
    for (I4 tt : types)
      PQTAB(bound, NB, NTERM(tt, 2), 0, nlevk, levk.data(), &TERMQ(1, IFTERM(tt, 2)), pqidx.data());
    // Geometry and exponents.
    A = uniform(rng, 3 * ndo, -0.5, 0.5);
    B = uniform(rng, 3 * ndo, 1.0, 2.0);
    C = uniform(rng, 3 * ndo, -2.0, -1.0);
    alpha = uniform(rng, static_cast<std::size_t>(ndo) * ncon, 0.3, 1.5);
    beta = uniform(rng, static_cast<std::size_t>(ndo) * ncon, 0.3, 1.5);
    abra = {2.5, 0.6};
    // The own positions draw the same values with or without the gradient levels.
    W = uniform(rng, static_cast<std::size_t>(ndo) * npb * NBown, -1, 1);
    clzero = uniform(rng, static_cast<std::size_t>(ndo) * NBown, -1, 1);
    W.resize(static_cast<std::size_t>(ndo) * npb * NB, 1e6);
    clzero.resize(static_cast<std::size_t>(ndo) * NB, 1e6);
    kbf.assign(2 * ndo, 0);
    for (I4 i = 0; i < ndo; ++i) kbf[i] = 100 + i, kbf[i + ndo] = 300 + i;
    coefficients();
    build();
  }

  // Per-term ket coefficients of t and, with the gradient, of the raised and lowered types.
  void coefficients() {
    const I4 n = ndo * ncon;
    V p1(10 * n), p2(10 * n), p3(10 * n);
    ucd.assign(static_cast<std::size_t>(n) * NTERM(t, 2), 0.0);
    QSCALE(ndo, ncon, &TERMQ(1, IFTERM(t, 2)), NTERM(t, 2), &MXTERM(1, t, 2), alpha.data(),
           beta.data(), p1.data(), p2.data(), p3.data(), ucd.data());
    if (!grad) return;
    auto make = [&](I4 code, const I4* shift_plain, const I4* shift_swapped, V& out) {
      I4 tt = code, ord[2], flip = 0;
      OTTERLLB(n, tt, ord, flip);
      const bool swapped = ord[0] == 2;
      std::array<I4, 4 * 32> q{};
      I4 mx[3];
      SETPNB(q.data(), &TERMQ(1, IFTERM(tt, 2)), NTERM(tt, 2), mx, &MXTERM(1, tt, 2),
             swapped ? shift_swapped : shift_plain);
      out.assign(static_cast<std::size_t>(n) * NTERM(tt, 2), 0.0);
      QSCALE(ndo, ncon, q.data(), NTERM(tt, 2), mx, swapped ? beta.data() : alpha.data(),
             swapped ? alpha.data() : beta.data(), p1.data(), p2.data(), p3.data(), out.data());
    };
    static constexpr I4 k100[3] = {1, 0, 0}, k010[3] = {0, 1, 0}, k002[3] = {0, 0, 2};
    make(LRAISE(t, 1), k100, k100, ucr[0]);
    make(LRAISE(t, 2), k010, k100, ucr[1]);
    for (I4 s = 1; s <= 2; ++s)
      if (LLOWER(t, s) != 666)
        make(LLOWER(t, s), k002, k002, ucl[s - 1]);
      else
        ucl[s - 1].assign(1, 0.0);
  }

  // The geometry-dependent arrays at the current A, B, C.
  void build() {
    const I4 n = ndo * ncon;
    const double h = LTOTPR[t] + 1.5 + (grad ? 1 : 0);
    V pq(3 * static_cast<std::size_t>(n)), T(n), U(n), p(n);
    gpair.assign(3 * static_cast<std::size_t>(ndo), 0.0);
    for (I4 i = 0; i < ndo; ++i) {
      double r2 = 0;
      for (I4 d = 0; d < 3; ++d) {
        const double g = C[i + ndo * d] - B[i + ndo * d];
        gpair[i + ndo * d] = g;
        r2 += g * g;
      }
      for (I4 kp = 0; kp < ncon; ++kp) {
        const I4 r = i + ndo * kp;
        const double a = alpha[r], b = beta[r], pp = a + b;
        p[r] = pp;
        double t2 = 0;
        for (I4 d = 0; d < 3; ++d) {
          const double P = (a * B[i + ndo * d] + b * C[i + ndo * d]) / pp;
          pq[r + static_cast<std::size_t>(n) * d] = P - A[i + ndo * d];
          t2 += pq[r + static_cast<std::size_t>(n) * d] * pq[r + static_cast<std::size_t>(n) * d];
        }
        T[r] = t2;
        U[r] = std::exp(-a * b / pp * r2) * std::pow(0.5 / pp, h);
      }
    }
    nmr.assign(static_cast<std::size_t>(std::max(L, 1)) * std::max(nh1, 1), 0);
    pmr.assign(static_cast<std::size_t>(n) * std::max(nh1, 1) * std::max(pmr_slots(L), 1), 0.0);
    CALPMR(n, L, nh1, nmr.data(), pmr.data(), pq.data());
    auto zero_m = [](double rho, double T0, I4 m) {
      return std::pow(2 * rho, m) * static_cast<double>(boys_series(m, rho * T0));
    };
    zacc.assign(static_cast<std::size_t>(n) * (L + 1) * NB, 0.0);
    for (I4 pos = 0; pos < NB; ++pos)
      for (I4 m = 0; m <= L; ++m)
        for (I4 r = 0; r < n; ++r) {
          const I4 i = r % ndo;
          double z = 0;
          for (I4 j = 0; j < npb; ++j) {
            const double rho = abra[j] * p[r] / (abra[j] + p[r]);
            z += W[i + ndo * (j + npb * pos)] * U[r] * zero_m(rho, T[r], m);
          }
          zacc[r + static_cast<std::size_t>(n) * (m + static_cast<std::size_t>(L + 1) * pos)] = z;
        }
    const I4 nf = ndo * ncl;
    V zcl(static_cast<std::size_t>(std::max(nf, 1)) * (L + 1), 0.0);
    for (I4 m = 0; m <= L; ++m)
      for (I4 r = 0; r < nf; ++r) zcl[r + static_cast<std::size_t>(nf) * m] = U[r] * zero_m(p[r], T[r], m);
    rcl.assign(static_cast<std::size_t>(std::max(nf, 1)) * (nh1 + 1), 0.0);
    PMRZEROCL(nh1, L, L, ndo, ncon, ncl, zcl.data(), pmr.data(), nmr.data(), rcl.data());
  }

  void move(std::vector<double>& atom, I4 d, double by) {
    for (I4 i = 0; i < ndo; ++i) atom[i + ndo * d] += by;
    build();
  }
};

}  // namespace tarvex::testing
