// [0]^(m) values of a batch of three-centre combinations: the exact values against a direct Boys
// series, the classical far form against the exact values where it is used, the near/far ranks
// against the bra keys, and the gathers of one bra pair's values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <cstdint>
#include <random>
#include <vector>

#include "frame/memory.h"
#include "integrals/driver/calc0m.h"
#include "integrals/driver/tables.h"
#include "integrals/multicentre/zerom.h"
#include "state/atei.h"
#include "state/blocks.h"
#include "fatal_check.h"
#include "../kernels/kernel_setup.h"
#include "support/package_words.h"

namespace tarvex {
namespace {

using I4 = std::int32_t;

// [0]^(m) = sqrt(2/pi) W^(m+1/2) F_m(W R2 / 2), W = 1/(s_bra + s_ket).
long double exact(int m, double s1, double s2, double r2) {
  // Widening s1 before the addition keeps the whole reference in long double, so its own rounding
  // stays well below the tolerances used.
  const long double w = 1.0L / ((long double)s1 + s2);
  return std::sqrt(2.0L / 3.14159265358979323846L) * std::pow(w, m + 0.5L) *
         testing::boys_series(m, w * r2 / 2);
}
// The same through the package's Boys table: what the routines must reproduce exactly.
double tabled(int m, double s1, double s2, double r2) {
  // Forms W and the Boys argument in double and runs a batch of one item. The buffer has 20
  // places, ample for the orders up to 4 asked for here.
  double w = 1.0 / (s1 + s2), t = w * r2 * 0.5, g = 0, out[20];
  const std::int32_t one = 1, mm = m + 1;
  CALC0MB(&t, &g, &w, out, one, mm);
  return out[m];
}
long double classical(int m, double r2) {
  // The closed form is (2m - 1)!! / R^(2m + 1), built up one factor per order. For r2 = 9 and m =
  // 2 it is 1/3 * 1/9 * 3/9 = 1/81.
  long double v = 1.0L / std::sqrt((long double)r2);
  for (int k = 1; k <= m; ++k) v *= (2 * k - 1) / (long double)r2;
  return v;
}

// One bra kind with two exponent-pair entries (levels 0 and 2); two bra atoms; three ket
// entries of four primitive pairs, the first two far from both atoms, the last two near.
struct Batch {
  I4 nltk[1] = {2}, ltlk[15] = {0, 2};
  I4 nepk[15] = {3, 0, 2};
  // Three slots per entry. The second entry has just two exponent pairs, so its last slot is
  // filler. Within an entry the values ascend, which lets a single count say how many leading
  // pairs are far.
  double sig[3 * 2] = {0.05, 0.2, 0.6, 0.1, 0.4, 0.0};
  std::vector<I4> expmap;
  ExpPairTables tab{};
  std::vector<double> qext, pkx, pky, pkz, eket, sket;
  KetPrimArrays ket{};
  // The top order 4 is the ket maximum of 2 plus the highest bra level, 2.
  static constexpr I4 ncon = 4, ncfar = 2, lketmax = 2, lmaxk = 4;
  std::vector<double> trunk;
  Batch() {
    testing::load_boys_table();
    fill_tcut(1.0e-14);
    MEMINIT();
    ATEICTL.igradp = 0;
    ATEICTL.ntrunk = 200000;
    trunk.assign(ATEICTL.ntrunk, 0.0);
    // Pair 1 of the kind: four primitive pairs on (entry, exponent pair).
    expmap.assign(4 * 1 * 2, 0);
    const I4 map[4][2] = {{1, 1}, {1, 3}, {2, 2}, {1, 2}};
    // Column-major again: the first four numbers are the entries of the primitive pairs and the
    // next four their exponent pairs.
    for (I4 j = 0; j < 4; ++j) expmap[j] = map[j][0], expmap[j + 4] = map[j][1];
    tab = ExpPairTables{1, nltk, ltlk, nepk, 3, 2, sig, expmap.data(), 4, 1};
    RPOINTNEW(tab);
    ATOMS.coord(1, 1) = 0, ATOMS.coord(1, 2) = 0, ATOMS.coord(1, 3) = 0;
    ATOMS.coord(2, 1) = 0.4, ATOMS.coord(2, 2) = -0.3, ATOMS.coord(2, 3) = 0.2;
    for (auto* v : {&qext, &pkx, &pky, &pkz, &eket, &sket}) v->assign(kKetLd * kMaxKetPrims, 0.0);
    // Far distances of the entries across the bra keys 6, 12, 24, 48, 72 and beyond the ket
    // extents 4 s TCUT(lmaxk).
    const double far[3] = {7.2, 8.1, 10.5};
    std::mt19937_64 rng(41);
    std::uniform_real_distribution<double> u(-0.3, 0.3), us(0.1, 0.3);
    for (I4 i = 0; i < 3; ++i)
      for (I4 j = 0; j < ncon; ++j) {
        const std::size_t s = i + kKetLd * j;
        const double d = j < 2 ? far[i] + 0.5 * j : 0.6;
        pkx[s] = d + u(rng), pky[s] = u(rng), pkz[s] = u(rng);
        sket[s] = us(rng);
        eket[s] = 1.0 + j;
        // Uses the cutoff for the highest order, so a column that passes as far is far for all
        // lower orders as well.
        qext[s] = 4.0 * sket[s] * TCUT(lmaxk);
      }
    // These are pointers into the vectors above, so the vectors must not be resized afterwards,
    // and a copy of a Batch would still point into the original. Later edits of an element are
    // seen through ket.
    ket = KetPrimArrays{qext.data(), pkx.data(), pky.data(), pkz.data(), eket.data(), sket.data()};
  }
  // Entry i and atom a count from 1, as in the driver's lists, but the ket column j counts from 0.
  double r2(I4 i, I4 j, I4 a) const {
    const std::size_t s = i - 1 + kKetLd * j;
    const double dx = pkx[s] - ATOMS.coord(a, 1), dy = pky[s] - ATOMS.coord(a, 2),
                 dz = pkz[s] - ATOMS.coord(a, 3);
    return dx * dx + dy * dy + dz * dz;
  }
};

struct Result {
  I4 izof1[15], izof2[15], izof3[15], izfar[128 * 15], izrow[128], nzrest[15];
  std::int64_t izm1 = 0, izm2 = 0, izm3 = 0;
  std::vector<double> zmcl;
};

// The combinations: (entry, bra atom) pairs in batch order.
const I4 kItems[5] = {1, 2, 3, 1, 3}, kAtoms[5] = {1, 1, 1, 2, 2};
constexpr I4 kNbat = 5;

TEST(ZeroM, FarBatchAgainstBoysAndTheClassicalForm) {
  const testing::KeepPackageWords keep;
  Batch b;
  Result res;
  std::vector<double> bdmin(kNbat);
  // Only the first two ket columns are far, so the near ones must not enter the minimum that ranks
  // the combinations.
  for (I4 e = 0; e < kNbat; ++e)
    bdmin[e] = std::min(b.r2(kItems[e], 0, kAtoms[e]), b.r2(kItems[e], 1, kAtoms[e]));
  res.zmcl.assign(static_cast<std::size_t>(kNbat) * b.ncfar * (b.lmaxk + 1), 0.0);
  const I4 ifill = 11, k = 1, zero = 0;
  ZEROMDRIV(b.lmaxk, b.lketmax, zero, ifill, zero, b.ncon, b.ncfar, kItems, kAtoms, kNbat, zero,
            k, res.izof1, res.izof2, res.izof3, res.izfar, res.izrow, res.nzrest, res.izm1,
            res.izm2, res.izm3, bdmin.data(), res.zmcl.data(), b.trunk.data(), b.ket, b.tab);
  // The marker moves on by three words per combination and ket column, here from 11 to 11 + 3 * 5
  // * 4 = 71.
  EXPECT_EQ(ATEICTL.itrmark, ifill + 3 * kNbat * b.ncon);
  // Ranks ascend with BDMIN.
  for (I4 e = 0; e < kNbat; ++e)
    for (I4 f = 0; f < kNbat; ++f)
      if (bdmin[e] < bdmin[f]) {
        EXPECT_LT(res.izrow[e], res.izrow[f]);
      }
  I4 nexact = 0, nclass = 0;
  double maxrel = 0;
  for (I4 n = 1; n <= 2; ++n) {
    // Each entry has its own top order: 2 for the level-0 entry and 4 for the level-2 one. The
    // strides into its block therefore differ too.
    const I4 nepk = b.tab.pairs(n, k), lz = b.lketmax + b.tab.level(n, k);
    // Offsets in izof1 count from 1, and each entry's values lie in one block ordered by row, ket
    // column, exponent pair and order.
    const double* zm = bw_real(res.izm1) + (res.izof1[n - 1] - 1);
    for (I4 e = 0; e < kNbat; ++e) {
      const I4 r = res.izrow[e], fz = res.izfar[(r - 1) + 128 * (n - 1)];
      for (I4 ep = 1; ep <= nepk; ++ep) {
        // Far for this exponent pair exactly when its BDMIN lies beyond the pair's key.
        const bool far_bra = bdmin[e] > 120.0 * b.tab.s(ep, n, k);
        if (far_bra) {
          // The count may reach past this pair. Any value it then covers still has to meet the
          // far-form accuracy demanded below.
          EXPECT_GE(fz, ep) << "entry " << n << " comb " << e;
        }
        for (I4 c = 0; c < b.ncon; ++c) {
          const double rr = b.r2(kItems[e], c, kAtoms[e]);
          const double sk = b.sket[kItems[e] - 1 + kKetLd * c];
          const bool classical_part = c < b.ncfar && ep <= fz;
          for (I4 m = 0; m <= lz; ++m) {
            const long double want = exact(m, b.tab.s(ep, n, k), sk, rr);
            // Far ket columns with a far exponent pair are read from zmcl, which has no pair
            // index, so the same slot is compared again for each such pair. All other values come
            // from the exact block.
            if (classical_part) {
              const double cl = res.zmcl[(r - 1) + kNbat * (c + b.ncfar * m)];
              EXPECT_NEAR(cl, (double)classical(m, rr), 1e-14 * (double)classical(m, rr));
              EXPECT_NEAR(cl, (double)want, 1e-10 * (double)want) << "far form vs exact";
              ++nclass;
              continue;
            }
            const double got = zm[(r - 1) + kNbat * (c + b.ncon * ((ep - 1) + nepk * m))];
            // Agreement with the table is required to rounding level, because both sides do the
            // same arithmetic. The table's own error against the series is gathered separately in
            // maxrel.
            EXPECT_NEAR(got, tabled(m, b.tab.s(ep, n, k), sk, rr), 1e-15 * (double)want);
            maxrel = std::max(maxrel, (double)std::fabs((got - want) / want));
            ++nexact;
          }
        }
      }
    }
  }
  // Both kinds of value must have occurred, or half of the checks above would have passed without
  // running.
  EXPECT_GT(nexact, 0);
  EXPECT_GT(nclass, 0);
  // The interpolated Boys table against the series.
  EXPECT_LT(maxrel, 1e-6);
  RecordProperty("max_relative_error_vs_series", std::to_string(maxrel));
  FFREE(res.izm3);
  FFREE(res.izm2);
  FFREE(res.izm1);
}

TEST(ZeroM, NearBatchAndTheGathers) {
  Batch b;
  Result res;
  std::vector<double> bdmin(kNbat, 1.0e30), zmcl(1);
  // With no far columns, bdmin and zmcl are mere placeholders and all values land in the exact
  // block, which the gathers below rely on.
  const I4 ifill = 1, k = 1, zero = 0;
  ZEROMDRIV(b.lmaxk, b.lketmax, zero, ifill, zero, b.ncon, zero, kItems, kAtoms, kNbat, zero, k,
            res.izof1, res.izof2, res.izof3, res.izfar, res.izrow, res.nzrest, res.izm1, res.izm2,
            res.izm3, bdmin.data(), zmcl.data(), b.trunk.data(), b.ket, b.tab);
  for (I4 n = 1; n <= 2; ++n) {
    const I4 nepk = b.tab.pairs(n, k), lz = b.lketmax + b.tab.level(n, k);
    const double* zm = bw_real(res.izm1) + (res.izof1[n - 1] - 1);
    for (I4 e = 0; e < kNbat; ++e)
      for (I4 ep = 1; ep <= nepk; ++ep)
        for (I4 c = 0; c < b.ncon; ++c)
          for (I4 m = 0; m <= lz; ++m) {
            const double s1 = b.tab.s(ep, n, k), s2 = b.sket[kItems[e] - 1 + kKetLd * c],
                         rr = b.r2(kItems[e], c, kAtoms[e]);
            // A near batch is not ranked, so the row is the combination's own place in the batch.
            const double got = zm[e + kNbat * (c + b.ncon * ((ep - 1) + nepk * m))];
            const double want = (double)exact(m, s1, s2, rr);
            EXPECT_NEAR(got, tabled(m, s1, s2, rr), 1e-15 * want);
            EXPECT_NEAR(got, want, 1e-6 * want);
          }
  }
  // Gathers of pair 1 (four primitive pairs), orders 0..2, three combinations.
  const I4 p = 1, npp = 4, lz = 2, nblk = 3;
  // Follows the map from a primitive pair to its entry and exponent pair, then reads the driver's
  // block directly. Primitive pair 3, for instance, leads to entry 2, exponent pair 2. The gathers
  // only copy, so they are compared exactly.
  auto zm1 = [&](I4 jp, I4 row, I4 c, I4 m) {
    const I4 n = b.tab.map(jp, p, 1, k), ep = b.tab.map(jp, p, 2, k), nepk = b.tab.pairs(n, k);
    return bw_real(res.izm1)[(res.izof1[n - 1] - 1) + (row - 1) + kNbat * (c + b.ncon * ((ep - 1) + nepk * m))];
  };
  const I4 sel[3] = {4, 1, 5};
  std::vector<double> dump(static_cast<std::size_t>(nblk) * b.ncon * npp * (lz + 1), -1.0);
  ZEROMDUMPB(kNbat, k, p, npp, lz, b.ncon, nblk, res.izof1, sel, b.tab, res.izm1, dump.data());
  for (I4 m = 0; m <= lz; ++m)
    for (I4 jp = 1; jp <= npp; ++jp)
      for (I4 c = 0; c < b.ncon; ++c)
        for (I4 i = 0; i < nblk; ++i)
          EXPECT_EQ(dump[i + nblk * (c + b.ncon * ((jp - 1) + npp * m))], zm1(jp, sel[i], c, m));
  // Loop-1 and loop-2 gathers with two far columns, block from combination f+1 on.
  const I4 rows[5] = {2, 5, 1, 4, 3}, f = 1, jb = 1, nq = b.ncon - b.ncfar;
  // d1 holds the near ket columns for all primitive pairs, d2 the far columns for the pairs after
  // jb, and dc all columns for all pairs.
  std::vector<double> d1(static_cast<std::size_t>(nblk) * nq * npp * (lz + 1)),
      d2(static_cast<std::size_t>(nblk) * b.ncfar * (npp - jb) * (lz + 1)), dc(dump.size());
  ZEROMDUMP(kNbat, k, p, npp, lz, jb, b.ncfar, nq, nblk, f, res.nzrest, res.izof1, res.izof2,
            res.izfar, rows, b.tab, res.izm1, res.izm2, d1.data(), d2.data());
  ZEROMDUMPC(kNbat, k, p, npp, lz, b.ncon, b.ncfar, nq, nblk, f, res.nzrest, res.izof1,
             res.izof2, res.izfar, rows, b.tab, res.izm1, dc.data());
  for (I4 m = 0; m <= lz; ++m)
    for (I4 jp = 1; jp <= npp; ++jp)
      for (I4 i = 0; i < nblk; ++i) {
        const I4 row = rows[f + i];
        for (I4 c = 0; c < b.ncon; ++c)
          EXPECT_EQ(dc[i + nblk * (c + b.ncon * ((jp - 1) + npp * m))], zm1(jp, row, c, m));
        // The near columns follow the far ones in the driver's block, hence the shift by ncfar.
        for (I4 q = 0; q < nq; ++q)
          EXPECT_EQ(d1[i + nblk * (q + nq * ((jp - 1) + npp * m))], zm1(jp, row, b.ncfar + q, m));
        // Pair indices in d2 start at the first pair after jb, so with jb = 1 pair 2 is stored at
        // index 0.
        if (jp <= jb) continue;
        for (I4 c = 0; c < b.ncfar; ++c)
          EXPECT_EQ(d2[i + nblk * (c + b.ncfar * ((jp - jb - 1) + (npp - jb) * m))], zm1(jp, row, c, m));
      }
  FFREE(res.izm3);
  FFREE(res.izm2);
  FFREE(res.izm1);
}

TEST(ZeroM, ClassicalRecursionAndRefusals) {
  const testing::KeepPackageWords keep;
  const double q[2] = {2.0, 0.5}, r2[2] = {4.0, 9.0};
  double out[2 * 4];
  CLC0MCL3(2, q, r2, out, 0);
  // Order 0 is q / R, so 2 / sqrt(4) = 1.
  EXPECT_EQ(out[0], 1.0);
  EXPECT_DOUBLE_EQ(out[1], 0.5 / 3.0);
  CLC0MCL3(2, q, r2, out, 3);
  // Order 3 multiplies q / R by 1 * 3 * 5 / R^6, with R = 3 for the second item.
  EXPECT_DOUBLE_EQ(out[2 * 3 + 1], 0.5 * 15.0 / std::pow(3.0, 7));
  // This variant takes no q, and its output has a fixed leading dimension of 225 however few items
  // are passed.
  std::vector<double> o2(225 * 3);
  CLC0MCL2(2, r2, o2.data(), 2);
  EXPECT_DOUBLE_EQ(o2[225 * 2 + 1], 3.0 / std::pow(3.0, 5));

  // A combination whose far count differs from the batch's.
  testing::expect_fatal(
      [] {
        Batch b;
        Result res;
        std::vector<double> bdmin(kNbat, 5.0);
        res.zmcl.assign(1000, 0.0);
        // The extent now exceeds the squared distance, so entry 1 has one far column where the
        // batch declares two.
        b.qext[0] = 1.0e6;  // entry 1, pair 1 now near
        const I4 zero = 0, one = 1;
        ZEROMDRIV(b.lmaxk, b.lketmax, zero, one, zero, b.ncon, b.ncfar, kItems, kAtoms, kNbat,
                  zero, one, res.izof1, res.izof2, res.izof3, res.izfar, res.izrow, res.nzrest,
                  res.izm1, res.izm2, res.izm3, bdmin.data(), res.zmcl.data(), b.trunk.data(),
                  b.ket, b.tab);
      },
      "BUG! Scuse me but ikcl should always be");
  testing::expect_fatal(
      [] {
        Batch b;
        Result res;
        std::vector<double> bdmin(kNbat, 5.0), zmcl(1);
        // A batch of this size advances the marker by 60 words in the far test above, twice what
        // is allowed here, so the driver has to stop with its memory message.
        ATEICTL.ntrunk = 30;
        const I4 zero = 0, one = 1;
        ZEROMDRIV(b.lmaxk, b.lketmax, zero, one, zero, b.ncon, zero, kItems, kAtoms, kNbat, zero,
                  one, res.izof1, res.izof2, res.izof3, res.izfar, res.izrow, res.nzrest,
                  res.izm1, res.izm2, res.izm3, bdmin.data(), zmcl.data(), b.trunk.data(), b.ket,
                  b.tab);
      },
      "Too much memory asked for in procabc");
}

}  // namespace
}  // namespace tarvex
