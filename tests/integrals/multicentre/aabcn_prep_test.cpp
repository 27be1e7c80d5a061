// Ket-list steps of the newer <aa|bc> pipeline: sub-items and groups, trunk layouts, gathers,
// level flags and the strategy choice.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "integrals/multicentre/aabcn_prep.h"
#include "integrals/multicentre/pipectl.h"
#include "state/atei.h"
#include "state/blocks.h"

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

TEST(AabcnPrep, StrategyByOperationCounts) {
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
