// Batch index utilities: packing of slices, pair order words and the sign of the pair vectors.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "integrals/multicentre/batch_index.h"

namespace tarvex {
namespace {

using I4 = std::int32_t;

TEST(BatchIndex, NoirPacksASliceOfALongBatch) {
  const I4 ld = 128, natom = 5;
  std::vector<I4> ip1(kOneCentrePairs * natom), ip2(kOneCentrePairs * natom);
  for (I4 a = 0; a < natom; ++a)
    for (I4 p = 0; p < kOneCentrePairs; ++p) {
      // Table values encode atom and pair, both counted from 1, and the second table is negated,
      // so a lookup in the wrong row, atom or table gives a different number.
      ip1[p + kOneCentrePairs * a] = 1000 * (a + 1) + p + 1;
      ip2[p + kOneCentrePairs * a] = -(1000 * (a + 1) + p + 1);
    }
  std::vector<I4> iat(ld), iket(2 * ld);
  std::vector<double> g(3 * ld);
  for (I4 i = 0; i < ld; ++i) {
    iat[i] = 1 + i % natom;
    // Two columns ld apart: rows 0 to 127 hold 10 to 137 in the first and 500 to 627 in the
    // second.
    iket[i] = 10 + i;
    iket[i + ld] = 500 + i;
    for (int k = 0; k < 3; ++k) g[i + ld * k] = i + 0.25 * k;
  }
  const I4 n = 10, ip = 7, first = 64;  // rows 65..74
  std::vector<I4> ind(4 * n, -1);
  std::vector<double> gout(3 * n, -1.0);
  // The pointers move to the slice but the column stride stays ld, while the outputs are packed
  // with stride n. Row 64 has atom 5, so ind[0] is 5007, ind[10] is -5007, ind[20] is 74 and
  // ind[30] is 564.
  NOIR(n, ld, 1, ip, iat.data() + first, iket.data() + first, g.data() + first, ind.data(),
       gout.data(), ip1.data(), ip2.data());
  for (I4 i = 0; i < n; ++i) {
    const I4 row = first + i, a = iat[row];
    EXPECT_EQ(ind[i], 1000 * a + ip);
    EXPECT_EQ(ind[i + n], -(1000 * a + ip));
    EXPECT_EQ(ind[i + 2 * n], 10 + row);
    EXPECT_EQ(ind[i + 3 * n], 500 + row);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(gout[i + n * k], row + 0.25 * k);
  }
  // icopy = 0 leaves gout alone; n = 0 writes nothing.
  std::vector<double> keep(3 * n, 7.0);
  NOIR(n, ld, 0, ip, iat.data(), iket.data(), g.data(), ind.data(), keep.data(), ip1.data(),
       ip2.data());
  for (double v : keep) EXPECT_EQ(v, 7.0);
  std::vector<I4> untouched(4, 9);
  NOIR(0, ld, 1, ip, iat.data(), iket.data(), g.data(), untouched.data(), keep.data(),
       ip1.data(), ip2.data());
  for (I4 v : untouched) EXPECT_EQ(v, 9);
}

TEST(BatchIndex, OrderllPairIndexAndOrder) {
  struct Case {
    // ij counts pairs from 0 with the larger l first: hi(hi-1)/2 + lo - 1, so (2,5) and (5,2) both
    // give 10 + 2 - 1 = 11. The order words are 2, 1 when l1 < l2.
    I4 l1, l2, ij, o1, o2;
  };
  const Case cases[] = {{1, 1, 0, 1, 2}, {2, 1, 1, 1, 2}, {2, 2, 2, 1, 2}, {3, 1, 3, 1, 2},
                        {3, 3, 5, 1, 2}, {2, 5, 11, 2, 1}, {5, 2, 11, 1, 2}, {5, 5, 14, 1, 2}};
  for (const Case& c : cases) {
    I4 l[2] = {c.l1, c.l2}, ij = -1, iord[2] = {0, 0}, iflip = c.o1 == 1 ? 0 : 1;
    double g[3] = {1, 2, 3};
    ORDERLL(1, l, ij, iord, iflip, g);
    EXPECT_EQ(ij, c.ij) << c.l1 << "," << c.l2;
    EXPECT_EQ(iord[0], c.o1);
    EXPECT_EQ(iord[1], c.o2);
    EXPECT_EQ(g[0], 1.0);  // already in the matching orientation: no sign change
  }
}

TEST(BatchIndex, VectorsNegatedOnlyOnAChangeOfOrder) {
  const I4 n = 5;
  std::vector<double> g(3 * n), g0;
  for (I4 i = 0; i < 3 * n; ++i) g[i] = 0.5 + i;
  g0 = g;
  I4 iflip = 0, ij, iord[2];
  I4 swapped[2] = {2, 5}, stored[2] = {5, 2};
  ORDERLL(n, swapped, ij, iord, iflip, g.data());
  // The flip word is already 1 after the first call, so this repeat must leave the vectors negated
  // once.
  ORDERLL(n, swapped, ij, iord, iflip, g.data());
  EXPECT_EQ(iflip, 1);
  for (I4 i = 0; i < 3 * n; ++i) EXPECT_EQ(g[i], -g0[i]);
  ORDERLL(n, stored, ij, iord, iflip, g.data());
  EXPECT_EQ(iflip, 0);
  EXPECT_EQ(g, g0);

  // OTTERLL: -7 -> 7 (2, 1), 0 stays 0 (1, 2); successive codes of one order negate once.
  I4 code = -7;
  OTTERLL(n, code, iord, iflip, g.data());
  EXPECT_EQ(code, 7);
  EXPECT_EQ(iord[0], 2);
  EXPECT_EQ(iord[1], 1);
  code = -3;
  OTTERLL(n, code, iord, iflip, g.data());
  for (I4 i = 0; i < 3 * n; ++i) EXPECT_EQ(g[i], -g0[i]);
  // Zero counts as stored order, so the flip word returns to 0 and the second negation restores g
  // exactly.
  code = 0;
  OTTERLL(n, code, iord, iflip, g.data());
  EXPECT_EQ(code, 0);
  EXPECT_EQ(iord[0], 1);
  EXPECT_EQ(g, g0);

  // A flip word other than 0 or 1 negates in either branch.
  for (I4 c : {4, -4}) {
    std::vector<double> h = g0;
    // The flip word is compared with the wanted 0 or 1, not toggled: 5 matches neither, so the
    // vectors change sign and the word becomes valid.
    I4 fl = 5, cc = c;
    OTTERLL(n, cc, iord, fl, h.data());
    EXPECT_EQ(fl, c >= 0 ? 0 : 1);
    EXPECT_EQ(h[0], -g0[0]);
    std::vector<double> h2 = g0;
    I4 fl2 = -2, l[2] = {c >= 0 ? 3 : 1, 2};
    ORDERLL(n, l, ij, iord, fl2, h2.data());
    EXPECT_EQ(h2[0], -g0[0]);
  }

  // OTTERLLB sets the words only.
  I4 fb = 0;
  code = -9;
  OTTERLLB(0, code, iord, fb);
  EXPECT_EQ(code, 9);
  EXPECT_EQ(fb, 1);
  EXPECT_EQ(iord[0], 2);
  // The first call replaced -9 by 9, so the same variable now reads as stored order and the flip
  // word drops back to 0.
  OTTERLLB(0, code, iord, fb);
  EXPECT_EQ(fb, 0);
  EXPECT_EQ(iord[0], 1);
}

TEST(BatchIndex, DupdmcAndSetpnb) {
  const I4 n = 3, m = 4;
  std::vector<double> g(3 * n), out(n * m * 3, 0.0);
  for (I4 i = 0; i < 3 * n; ++i) g[i] = i + 1;
  // The n by 3 input gains a middle dimension of m copies: g[3] = 4 lands at out[12], out[15],
  // out[18] and out[21].
  DUPDMC(n, m, g.data(), out.data());
  for (I4 k = 0; k < 3; ++k)
    for (I4 j = 0; j < m; ++j)
      for (I4 i = 0; i < n; ++i) EXPECT_EQ(out[i + n * (j + m * k)], g[i + n * k]);
  std::vector<double> none(3, 5.0);
  DUPDMC(n, 0, g.data(), none.data());
  EXPECT_EQ(none[0], 5.0);

  // Two entries of four words. The first word is copied and the other three are shifted by off, so
  // (0, 1, 1, 2) becomes (0, 2, 1, 4).
  const I4 src[8] = {2, 0, 1, 0, 0, 1, 1, 2};
  I4 dst[8], mxo[3], mxi[3] = {1, 1, 2}, off[3] = {1, 0, 2};
  SETPNB(dst, src, 2, mxo, mxi, off);
  const I4 want[8] = {2, 1, 1, 2, 0, 2, 1, 4};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(dst[i], want[i]);
  EXPECT_EQ(mxo[0], 2);
  EXPECT_EQ(mxo[1], 1);
  EXPECT_EQ(mxo[2], 4);
  I4 mx2[3] = {0, 0, 0};
  // The maxima are mxi plus off, here 2 + 2 = 4, and are set even when there are no entries to
  // shift.
  SETPNB(dst, src, 0, mx2, mxi, off);
  EXPECT_EQ(mx2[2], 4);
}

}  // namespace
}  // namespace tarvex
