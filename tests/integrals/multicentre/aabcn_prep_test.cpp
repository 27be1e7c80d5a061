// Ket-list steps of the newer <aa|bc> pipeline: sub-items and groups, trunk layouts, gathers,
// level flags and the strategy choice.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "integrals/driver/tables.h"
#include "integrals/multicentre/aabcn_prep.h"
#include "integrals/multicentre/pmr.h"
#include "integrals/multicentre/pipectl.h"
#include "integrals/multicentre/zerom.h"
#include "state/atei.h"
#include "state/blocks.h"
#include "support/scratch.h"
#include "support/package_words.h"

namespace tarvex {
namespace {

using I4 = std::int32_t;

struct Groups {
  std::vector<I4> subket = std::vector<I4>(128 * 5 * 15, 0);
  I4 nsubk[15] = {}, kgtype[15] = {}, ngrp = -1;
  I4 at(I4 g, I4 s, I4 w) const { return subket[s + 128 * (w + 5 * g)]; }
};

TEST(AabcnPrep, SubItemsOfSpShells) {
  // Kind 1: item 1 an sp shell (s item, p item), item 3 an ordinary p shell.
  std::vector<I4> isplit(8 * 36, 0);
  isplit[0 + 8 * 0] = 1;
  isplit[0 + 8 * 1] = -1;
  for (I4 a = 1; a <= 3; ++a) ATKINDS.kindat(a) = 1;
  auto run = [&](I4 lb, I4 lc, std::vector<std::array<I4, 4>> entries) {
    std::vector<I4> klist(128 * 4, 0);
    for (std::size_t i = 0; i < entries.size(); ++i)
      for (int w = 0; w < 4; ++w) klist[i + 128 * w] = entries[i][w];
    Groups g;
    SORTBC(lb, lc, static_cast<I4>(entries.size()), klist.data(), g.subket.data(), g.nsubk, g.ngrp,
           g.kgtype, isplit.data());
    return g;
  };
  // sp on b (item 1) with an ordinary p on c (item 3), lb = 1, lc = 2: only (p, p), only c <= b.
  Groups a = run(1, 2, {{2, 1, 1, 3}, {1, 2, 1, 3}});
  ASSERT_EQ(a.ngrp, 1);
  EXPECT_EQ(a.kgtype[0], 2);
  ASSERT_EQ(a.nsubk[0], 1);
  EXPECT_EQ(a.at(0, 0, 2), 2);  // the p item of the sp shell
  EXPECT_EQ(a.at(0, 0, 3), 3);
  EXPECT_EQ(a.at(0, 0, 4), 1);  // first entry
  // sp with sp (lb = lc = 1): (s, s), then (p, s) and (p, p); groups by first appearance.
  Groups b = run(1, 1, {{3, 1, 1, 1}});
  ASSERT_EQ(b.ngrp, 3);
  EXPECT_EQ(b.kgtype[0], 0);
  EXPECT_EQ(b.kgtype[1], 1);
  EXPECT_EQ(b.kgtype[2], 2);
  EXPECT_EQ(b.at(1, 0, 2), 2);
  EXPECT_EQ(b.at(1, 0, 3), 1);
  // c > b with equal codes: the plain sub-item is dropped.
  Groups c = run(2, 2, {{1, 2, 3, 3}, {2, 1, 3, 3}});
  ASSERT_EQ(c.ngrp, 1);
  EXPECT_EQ(c.nsubk[0], 1);
  EXPECT_EQ(c.at(0, 0, 4), 2);
}

TEST(AabcnPrep, LayoutsFlagsAndBounds) {
  I4 iq1, iq2, iq3, iuc, iuq, lenuq, ial, ibe, next;
  GETUPOINT(100, 14, 9, 3, 4, iq1, iq2, iq3, iuc, iuq, lenuq, ial, ibe, next);
  EXPECT_EQ(iuq, 100);
  EXPECT_EQ(lenuq, 14 * 12);
  EXPECT_EQ(iuc, 100 + 14 * 12);
  EXPECT_EQ(iq1, iuc + 9 * 12);
  EXPECT_EQ(iq2, iq1 + 36);
  EXPECT_EQ(iq3, iq2 + 36);
  EXPECT_EQ(ial, iq3 + 60);
  EXPECT_EQ(ibe, ial + 12);
  EXPECT_EQ(next, iq1);
  GETUPOINTD(7, 3, 4, 9, iq1, iq2, iq3, iuc, ial, ibe);
  EXPECT_EQ(iuc, 7);
  EXPECT_EQ(iq1, 7 + 108);
  EXPECT_EQ(ibe, iq1 + 36 + 36 + 60 + 12);

  const I4 terms[12] = {2, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 1};
  I4 mx = 3;
  QVECMAX(mx, 3, terms);
  EXPECT_EQ(mx, 10);  // level 2: components 5..10 of levels 0, 1, 2
  I4 lmx = -1;
  LMXFIND(lmx, 3, terms, 2, terms + 4);
  EXPECT_EQ(lmx, 3);
  std::vector<I4> iclsl(16, 0);
  iclsl[1] = 1;
  CLASSP(0, iclsl.data(), 3, terms);
  EXPECT_EQ(iclsl[2], 0);
  CLASSP(1, iclsl.data(), 1, terms);
  EXPECT_EQ(iclsl[2], 1);
  CLASSP(0, iclsl.data(), 3, terms);
  EXPECT_EQ(iclsl[2], 1);  // a 1 stays
  EXPECT_EQ(iclsl[1], 1);
  I4 flags[3] = {4, 5, 6};
  PMLOGZER(2, flags);
  EXPECT_EQ(flags[1], 0);
  EXPECT_EQ(flags[2], 6);
  EXPECT_EQ(LTOTPR[14], 8);
  EXPECT_EQ(MODETAB[4], 2);
}

// One numbering of the ket components: the PQIDX column of component k of level t is the
// XYZTRIP column LTRIP(t) + k - 1 of its triple, and the entry names the XYZTRIP column (from 0)
// of the summed triple, for d-d bra levels against the d-p ket list.
TEST(AabcnPrep, KetComponentColumnsAreXyztripColumns) {
  const testing::KeepPackageWords keep;
  setup_integral_tables();
  auto triple = [](I4 col) {
    const I4 w = 3 * (col - 1) + 1;
    return std::array<I4, 3>{XYZTRIP(w), XYZTRIP(w + 1), XYZTRIP(w + 2)};
  };
  for (I4 t = 0; t <= 14; ++t) EXPECT_EQ(LTRIP(t) - 1, ktrip(t)) << t;
  const std::vector<I4> levk{4, 2, 0};
  const I4 tk = 4, L = 7, nh1 = kern::loffset(L + 1) - 1, nterm = NTERM(tk, 2);
  const I4* terms = &TERMQ(1, IFTERM(tk, 2));
  I4 mxtrip = 0, NB = 0;
  QVECMAX(mxtrip, nterm, terms);
  for (I4 l : levk) NB += ncart(l);
  std::vector<I4> pqidx(static_cast<std::size_t>(NB) * mxtrip, -1);
  PQTAB(nh1, NB, nterm, mxtrip, 3, levk.data(), terms, pqidx.data());
  I4 p = 0, checked = 0;
  for (I4 lb : levk)
    for (I4 i = 0; i < ncart(lb); ++i, ++p)
      for (I4 r = 0; r < nterm; ++r) {
        const I4 t = terms[4 * r];
        if (lb + t == 0) continue;
        for (I4 k = 1; k <= ncart(t); ++k) {
          const I4 col = LTRIP(t) + k - 1;
          ASSERT_LE(col, mxtrip);
          const I4 c = pqidx[p + static_cast<std::size_t>(NB) * (col - 1)];
          const auto a = triple(LTRIP(lb) + i), b = triple(col), s = triple(c + 1);
          for (int x = 0; x < 3; ++x) ASSERT_EQ(s[x], a[x] + b[x]) << lb << " " << t << " " << k;
          ++checked;
        }
      }
  EXPECT_GT(checked, 100);
}

TEST(AabcnPrep, GathersOfTheKetSide) {
  const I4 ndo = 2, ncl = 1, nq = 2, ncon = 3;
  std::vector<double> pqcl(ndo * ncl * 3), pqq(ndo * nq * 3), rt(ndo * ncon * 3);
  for (std::size_t i = 0; i < pqcl.size(); ++i) pqcl[i] = 100 + i;
  for (std::size_t i = 0; i < pqq.size(); ++i) pqq[i] = 200 + i;
  ADDRT(ndo, ncon, ncl, nq, pqcl.data(), pqq.data(), rt.data());
  for (I4 d = 0; d < 3; ++d)
    for (I4 e = 0; e < ndo; ++e) {
      EXPECT_EQ(rt[e + ndo * (0 + ncon * d)], pqcl[e + ndo * d]);
      for (I4 j = 0; j < nq; ++j) EXPECT_EQ(rt[e + ndo * (1 + j + ncon * d)], pqq[e + ndo * (j + nq * d)]);
    }
  std::vector<double> px(kKetLd * kMaxKetPrims, 0.0), py = px, pz = px;
  px[1 + kKetLd * 2] = 3.0, py[1 + kKetLd * 2] = -1.0, pz[1 + kKetLd * 2] = 0.5;
  KetPrimArrays ket{nullptr, px.data(), py.data(), pz.data(), nullptr, nullptr};
  ATOMS.coord(4, 1) = 1.0, ATOMS.coord(4, 2) = 1.0, ATOMS.coord(4, 3) = 1.0;
  const I4 bitem[1] = {2}, batom[1] = {4};
  std::vector<double> g(1 * 3 * 3);
  GETRT(1, 3, bitem, batom, g.data(), ket);
  EXPECT_EQ(g[2], 2.0);
  EXPECT_EQ(g[2 + 3], -2.0);
  EXPECT_EQ(g[2 + 6], -0.5);
  // Bra pair densities from the transformed atom blocks.
  std::vector<I4> innoff(666 * 200, 0);
  innoff[(3 - 1) + 666 * 4] = 11;  // pair 3 of atom 5
  innoff[(3 - 1) + 666 * 1] = 21;  // pair 3 of atom 2
  std::vector<double> ninn(40);
  for (std::size_t i = 0; i < ninn.size(); ++i) ninn[i] = static_cast<double>(i + 1);
  const I4 kiat[2] = {5, 2};
  std::vector<double> dbra(2 * 3);
  UAADUMP(2, 3, 3, kiat, ninn.data(), dbra.data(), innoff.data());
  EXPECT_EQ(dbra[0], 11.0);
  EXPECT_EQ(dbra[1], 21.0);
  EXPECT_EQ(dbra[4], 13.0);
}

// Two combinations of one group (sub-items 1 and 2), three ket primitive pairs each, the second
// pair far from the bra atom.
struct CombCase {
  static constexpr I4 ndo = 2, ncon = 3, nsub = 2, H2 = 4, T = 2;
  std::vector<I4> subket = std::vector<I4>(128 * 5, 0), isel = std::vector<I4>(128 * 4, 0);
  std::vector<double> qext, px, py, pz, sk, ak, bk, uq, uc, rho, ubc, dist;
  KetPrimArrays ket{};
  GroupData grp{};
  std::vector<I4> kiat, kids, kbf;
  std::vector<double> gpair, pqcl, pqq, r2pq, ubcd, skd, abd, uqd, ucd, rhod;
  CombData out{};
  CombCase() {
    MOLDIMS.natom = 3;
    for (I4 a = 1; a <= 3; ++a) {
      for (I4 d = 1; d <= 3; ++d) ATOMS.coord(a, d) = a * 0.5 + d;
      ATFUNCS.ibfa(a) = 10 * (a - 1);
      ATSHELLS.ipfshat(a, 1) = 1;
      BASPRIM.iprmfn(1, a) = 10 * (a - 1) + 2;  // functions of the molecule before the shell
    }
    for (auto* v : {&qext, &px, &py, &pz, &sk, &ak, &bk}) v->assign(kKetLd * kMaxKetPrims, 0.0);
    for (I4 i = 0; i < 2; ++i)
      for (I4 j = 0; j < ncon; ++j) {
        const std::size_t e = i + kKetLd * j;
        px[e] = 10 * i + j, py[e] = 1.0, pz[e] = -1.0;
        sk[e] = 0.1 * (j + 1), ak[e] = 1 + j, bk[e] = 2 + j;
        qext[e] = j == 1 ? 1.0 : 1.0e6;  // pair 2 far
      }
    ket = KetPrimArrays{qext.data(), px.data(), py.data(), pz.data(), nullptr, sk.data(), ak.data(), bk.data()};
    // Sub-item s: atoms (3, 2), items (1, 1); selections d: (sub-item, bra atom 1, entry, position).
    for (I4 s2 = 0; s2 < nsub; ++s2) subket[s2] = 3, subket[s2 + 128] = 2, subket[s2 + 256] = 1, subket[s2 + 384] = 1;
    const I4 sel[2][4] = {{2, 1, 2, 3}, {1, 1, 1, 1}};
    for (I4 d = 0; d < 2; ++d)
      for (I4 w = 0; w < 4; ++w) isel[d + 128 * w] = sel[d][w];
    auto fill = [](std::vector<double>& v, std::size_t n, double base) {
      v.resize(n);
      for (std::size_t i = 0; i < n; ++i) v[i] = base + i;
    };
    fill(uq, nsub * ncon * H2, 100), fill(uc, nsub * ncon * T, 200), fill(rho, nsub * H2, 300);
    fill(ubc, 128 * ncon, 0), fill(dist, 27, 50);
    grp = GroupData{nsub, H2, T, subket.data(), uq.data(), uc.data(), rho.data(), ubc.data(), dist.data()};
    kiat.assign(ndo, 0), kids.assign(ndo, 0), kbf.assign(2 * ndo, 0);
    gpair.assign(3 * ndo, 0), pqcl.assign(3 * ndo, 0), pqq.assign(3 * ndo * ncon, 0);
    r2pq.assign(ndo * ncon, 0), ubcd = r2pq, skd = r2pq, abd.assign(2 * ndo * ncon, 0);
    uqd.assign(ndo * ncon * H2, 0), ucd.assign(ndo * ncon * T, 0), rhod.assign(ndo * H2, 0);
    out = CombData{kiat.data(), kids.data(), kbf.data(), gpair.data(), pqcl.data(), pqq.data(),
                   r2pq.data(), ubcd.data(), skd.data(), abd.data(), uqd.data(), ucd.data(), rhod.data()};
  }
};

TEST(AabcnPrep, CombinationRowsNearAndFar) {
  CombCase c;
  const I4 ord[2] = {1, 2}, zero = 0;
  GENDATN(c.ndo, c.ncon, zero, c.isel.data(), ord, c.ket, c.grp, c.out);
  for (I4 d = 0; d < 2; ++d) {
    const I4 s = c.isel[d] - 1, entry = c.isel[d + 256] - 1;
    EXPECT_EQ(c.kiat[d], 1);
    EXPECT_EQ(c.kids[d], s + 1);
    EXPECT_EQ(c.kbf[d], 20 + 3);  // atom 3: 20 functions before it, 2 before the shell
    EXPECT_EQ(c.kbf[d + 2], 10 + 3);
    EXPECT_EQ(c.gpair[d], c.dist[2 + 3 * 1]);
    for (I4 j = 0; j < c.ncon; ++j) {
      const std::size_t e = entry + kKetLd * j, o = d + 2 * j;
      EXPECT_EQ(c.pqq[o], c.px[e] - ATOMS.coord(1, 1));
      EXPECT_EQ(c.ubcd[o], c.ubc[d + 128 * j]);
      EXPECT_EQ(c.abd[o + 6], c.bk[e]);
      EXPECT_EQ(c.uqd[o + 6 * 3], c.uq[s + 2 * (j + 3 * 3)]);
    }
  }
  // Far first: selections in the order (2, 1); pair 2 of each combination into column 1.
  const I4 ord2[2] = {2, 1}, ncl = 1, nbat = 3, L = 2, calcr = 1;
  const I4 izrow[3] = {2, 0, 1};
  std::vector<double> zmcl(nbat * ncl * (L + 1)), zcl(2 * ncl * (L + 1)), rclx(2 * 9);
  for (std::size_t i = 0; i < zmcl.size(); ++i) zmcl[i] = 0.5 + i;
  GENCLDATN(c.ndo, c.ncon, ncl, c.isel.data(), ord2, c.ket, c.grp, c.out, nbat, L, izrow,
            zmcl.data(), zcl.data(), calcr, rclx.data());
  for (I4 d = 0; d < 2; ++d) {
    const I4 sel = ord2[d] - 1, entry = c.isel[sel + 256] - 1;
    const std::size_t far = entry + kKetLd * 1;
    EXPECT_EQ(c.pqcl[d], c.px[far] - ATOMS.coord(1, 1));
    EXPECT_EQ(c.skd[d], c.sk[far]);
    EXPECT_EQ(c.skd[d + 2], c.sk[entry]);  // first near pair
    EXPECT_EQ(c.skd[d + 4], c.sk[entry + 2 * kKetLd]);
    const I4 row = izrow[c.isel[sel + 384] - 1];
    for (I4 m = 0; m <= L; ++m)
      EXPECT_EQ(zcl[d + 2 * m], zmcl[(row - 1) + nbat * m] * c.ubcd[d]);
    // Level 1 of the far R integrals: (P - A) [0]^(1).
    EXPECT_DOUBLE_EQ(rclx[d], c.pqcl[d] * zcl[d + 2 * 1]);
  }
}

// Atom 2 (shell item 1: primitives 1, 2) and atom 3 (item 1: primitives 1..3) of one kind; the
// pairs (1,1), (1,3), (2,2) are significant.
struct SelCase {
  std::vector<double> apcut = std::vector<double>(9, 0.0);
  std::vector<I4> subket = std::vector<I4>(128 * 5, 0);
  SelCase() {
    ATKINDS.nkind = 1;
    ATEICTL.mxprmk = 3;
    for (I4 a = 1; a <= 3; ++a) {
      ATKINDS.kindat(a) = 1;
      ATSHELLS.ipfshat(a, 1) = 1;
      for (I4 q = 1; q <= 3; ++q) BASPRIM.exprm(q, a) = 10 * a + q, BASPRIM.cfprm(q, a) = 0.1 * a + q;
    }
    ATSHELLS.iplshat(2, 1) = 2;
    ATSHELLS.iplshat(3, 1) = 3;
    ATPRMAT.rdistsq(2, 3) = 4.0;
    for (auto [ip, kp] : {std::pair{1, 1}, {1, 3}, {2, 2}}) apcut[(ip - 1) + 3 * (kp - 1)] = 5.0;
    apcut[(2 - 1) + 3 * (1 - 1)] = 4.0;  // equal to the distance: not significant
    // Two sub-items on (2, 3), for ket entries 2 and 1.
    for (I4 s2 = 0; s2 < 2; ++s2)
      subket[s2] = 2, subket[s2 + 128] = 3, subket[s2 + 256] = 1, subket[s2 + 384] = 1, subket[s2 + 512] = 2 - s2;
  }
};

TEST(AabcnPrep, SelectionsAndTheirPrefactors) {
  SelCase c;
  std::vector<double> alpha(2 * 3), beta(2 * 3);
  GETALPBET(2, 3, c.subket.data(), alpha.data(), beta.data(), c.apcut.data());
  const I4 want[3][2] = {{1, 1}, {1, 3}, {2, 2}};
  for (I4 j = 0; j < 3; ++j) {
    EXPECT_EQ(alpha[2 * j], BASPRIM.exprm(want[j][0], 2));
    EXPECT_EQ(beta[2 * j + 1], BASPRIM.exprm(want[j][1], 3));
  }
  // Batch positions: entries 1, 2, 1 with bra atoms 1, 1, 4.
  const I4 bitem[3] = {1, 2, 1}, batom[3] = {1, 1, 4};
  const double bdmin[3] = {7.0, 8.0, 9.0};
  std::vector<double> eket(kKetLd * kMaxKetPrims, 0.0), sket = eket;
  for (I4 i = 0; i < 2; ++i)
    for (I4 j = 0; j < 3; ++j) eket[i + kKetLd * j] = 1 + i + 0.5 * j, sket[i + kKetLd * j] = 0.2 + 0.1 * j;
  std::vector<I4> isel(128 * 4, 0);
  std::vector<double> dsel(128), ubc(128 * 3);
  I4 ndo = -1;
  const double h = 2.5;
  LOADIPART(3, 128, 3, ndo, bitem, batom, 2, c.subket.data(), isel.data(), h, bdmin, dsel.data(),
            ubc.data(), eket.data(), sket.data(), c.apcut.data());
  ASSERT_EQ(ndo, 3);
  // Sub-item 1 (entry 2) takes position 2; sub-item 2 (entry 1) positions 1 and 3.
  const I4 sel[3][4] = {{1, 1, 2, 2}, {2, 1, 1, 1}, {2, 4, 1, 3}};
  for (I4 d = 0; d < 3; ++d) {
    for (I4 w = 0; w < 4; ++w) EXPECT_EQ(isel[d + 128 * w], sel[d][w]);
    EXPECT_EQ(dsel[d], bdmin[sel[d][3] - 1]);
    for (I4 j = 0; j < 3; ++j) {
      const std::size_t e = sel[d][2] - 1 + kKetLd * j;
      EXPECT_DOUBLE_EQ(ubc[d + 128 * j], eket[e] * BASPRIM.cfprm(want[j][0], 2) *
                                             BASPRIM.cfprm(want[j][1], 3) * std::pow(sket[e], h));
    }
  }
  testing::ScratchDir dir;
  EXPECT_EXIT(LOADIPART(2, 128, 3, ndo, bitem, batom, 2, c.subket.data(), isel.data(), h, bdmin,
                        dsel.data(), ubc.data(), eket.data(), sket.data(), c.apcut.data()),
              ::testing::ExitedWithCode(1), "Kket bad in loadi");
  EXPECT_EXIT(LOADIPART(3, 2, 3, ndo, bitem, batom, 2, c.subket.data(), isel.data(), h, bdmin,
                        dsel.data(), ubc.data(), eket.data(), sket.data(), c.apcut.data()),
              ::testing::ExitedWithCode(1), "ndo too large");
}

TEST(AabcnPrep, StrategyByOperationCounts) {
  const testing::KeepPackageWords keep;
  PIPECTL.istr0ok = 1;
  ATEICTL.igradp = 0;
  // Small block: costs 4, 7, 6, 6.
  I4 s = -1;
  DECISOR(2, 0, 2, 1, 0, 0, 1, 0, 1, 1, 1, 1, 1, s);
  EXPECT_EQ(s, 0);
  PIPECTL.istr0ok = 0;  // strategy 0 barred: the tie 6, 6 goes to the lower index
  DECISOR(2, 0, 2, 1, 0, 0, 1, 0, 1, 1, 1, 1, 1, s);
  EXPECT_EQ(s, 2);
  ATEICTL.igradp = 1;  // with the gradient switch never strategy 2
  DECISOR(2, 0, 2, 1, 0, 0, 1, 0, 1, 1, 1, 1, 1, s);
  EXPECT_EQ(s, 3);
  ATEICTL.igradp = 0;
  PIPECTL.istr0ok = 1;
  // Every cost of a million or more: the word keeps its value.
  s = 7;
  DECISOR(169, 0, 169, 36, 0, 0, 165, 8, 95, 711, 25, 60, 10, s);
  EXPECT_EQ(s, 7);
}

}  // namespace
}  // namespace tarvex
