// Expansion-coefficient tables: the same numbers as the transforms, in sparse form.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "integrals/driver/tables.h"
#include "integrals/transforms/generated/exptables.h"
#include "integrals/transforms/trnsfm.h"
#include "state/blocks.h"
#include "integrals/transforms/pair_oracle.h"
#include "support/package_words.h"

namespace tarvex {
namespace {

using Table2 = void (*)(const std::int32_t&, std::int32_t*, std::int32_t*, double*, const double*);
using Table1 = void (*)(const std::int32_t&, std::int32_t*, std::int32_t*, double*);
// Indexed by the pair type t that NHBLK and NCARTPR also take, so the order must match: 1 is p-s,
// 2 p-p, 3 d-s, 4 d-p and 5 d-d. Slot 0 stays null, and the loops start at 1.
const Table2 kTwo[6] = {nullptr, PS2CM, PP2CM, DS2CM, DP2CM, DD2CM};
const Table1 kOne[6] = {nullptr, PS1CM, PP1CM, DS1CM, DP1CM, DD1CM};

// SetUp runs before each test, so each one can run alone or in any order.
class Tables : public ::testing::Test {
 protected:
  void SetUp() override {
    set_standard_basis_constants();
    setup_integral_tables();
  }
};

TEST_F(Tables, TwoCentreTablesSumToTheTransforms) {
  // Totals and longest rows per type. For p-s the four functions feed 1, 1, 1 and 3 components,
  // which gives 6 entries and a longest row of 3.
  const int entries[6] = {0, 6, 39, 24, 159, 645}, largest[6] = {0, 3, 9, 6, 18, 36};
  const int n = 3;
  std::mt19937 rng(17);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int t = 1; t <= 5; ++t) {
    const int h = NHBLK(t, 2), np = NCARTPR(t);
    std::vector<double> a(std::max(h, NTRBUF(t)) * n), b(a.size()), g(3 * n);
    for (double& x : a) x = u(rng);
    for (double& x : g) x = 2.0 * u(rng);
    // TRNSFM gets a as a writable buffer, so the table sum below reads this copy of the inputs.
    const std::vector<double> a0 = a;
    TRNSFM(a.data(), b.data(), t, 2, n, g.data());
    // 36 columns are enough for every type, since d-d has 6 x 6 components and a row names each
    // component at most once.
    std::vector<std::int32_t> comp(h * 36, 0), cnt(h, 0);
    std::vector<double> coef(n * h * 36, 0.0);
    kTwo[t](n, comp.data(), cnt.data(), coef.data(), g.data());
    std::vector<double> sum(np * n, 0.0), mag(np * n, 0.0);
    int total = 0, most = 0;
    for (int f = 0; f < h; ++f) {
      total += cnt[f];
      most = std::max(most, cnt[f]);
      ASSERT_GE(cnt[f], 1);
      for (int k = 0; k < cnt[f]; ++k) {
        // Components are stored 1-based, with the function index running fastest; hence the c - 1
        // in the sums.
        const int c = comp[f + h * k];
        ASSERT_GE(c, 1);
        ASSERT_LE(c, np);
        // Strictly rising components also rule out duplicates within a row.
        if (k) {
          EXPECT_GT(c, comp[f + h * (k - 1)]);
        }
        for (int e = 0; e < n; ++e) {
          const double v = coef[e + n * (f + h * k)] * a0[e + n * f];
          sum[e + n * (c - 1)] += v;
          // The magnitudes set the tolerance, because terms of opposite sign can cancel and leave
          // a sum far smaller than its rounding error.
          mag[e + n * (c - 1)] += std::fabs(v);
        }
      }
    }
    EXPECT_EQ(total, entries[t]);
    EXPECT_EQ(most, largest[t]);
    EXPECT_EQ(cnt[h - 1], np);  // the last function feeds every component
    for (int i = 0; i < np * n; ++i) EXPECT_NEAR(sum[i], b[i], 1e-13 * mag[i]) << t << " " << i;
  }
}

TEST_F(Tables, OneCentreTablesSumToTheTransforms) {
  // For d-s, six functions feed one component each and the seventh feeds xx, yy and zz: 9 entries,
  // longest row 3.
  const int entries[6] = {0, 3, 12, 9, 33, 93}, largest[6] = {0, 1, 3, 3, 5, 12};
  const int n = 2;
  std::mt19937 rng(23);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int t = 1; t <= 5; ++t) {
    // ld is larger than any h here (22 at most, for d-d), so indexing by h instead of ld would
    // show up.
    const int h = NHBLK(t, 1), np = NCARTPR(t), ld = 40;
    std::vector<double> a(std::max(h, np) * n), b(a.size());
    for (double& x : a) x = u(rng);
    if (t == 1)
      b = a;  // p-s on one centre: the three blocks are the components
    else
      TRNSFM(a.data(), b.data(), t, 1, n, nullptr);
    std::vector<std::int32_t> comp(ld * 50, 0), cnt(h, 0);
    std::vector<double> coef(ld * 50, 0.0);
    kOne[t](ld, comp.data(), cnt.data(), coef.data());
    std::vector<double> sum(np * n, 0.0);
    int total = 0, most = 0;
    for (int f = 0; f < h; ++f) {
      total += cnt[f];
      most = std::max(most, cnt[f]);
      // With no pair vector the coefficients are the same for all items, so coef has no item
      // index.
      for (int k = 0; k < cnt[f]; ++k)
        for (int e = 0; e < n; ++e) sum[e + n * (comp[f + ld * k] - 1)] += coef[f + ld * k] * a[e + n * f];
    }
    EXPECT_EQ(total, entries[t]);
    EXPECT_EQ(most, largest[t]);
    for (int i = 0; i < np * n; ++i) EXPECT_NEAR(sum[i], b[i], 1e-14 * (1.0 + std::fabs(b[i]))) << t << " " << i;
  }
}

TEST_F(Tables, PsTableLayout) {
  // Two items, item index fastest: x is 0.1, 0.2, then y is 0.3, 0.4 and z is 0.5, 0.6.
  const double g[6] = {0.1, 0.2, 0.3, 0.4, 0.5, 0.6};
  // The -9 fill marks slots that the table must leave unwritten.
  std::vector<std::int32_t> comp(12, -9), cnt(4, -9);
  std::vector<double> coef(24, -9.0);
  PS2CM(2, comp.data(), cnt.data(), coef.data(), g);
  EXPECT_EQ(cnt, (std::vector<std::int32_t>{1, 1, 1, 3}));
  // Four functions per column: the fourth has its components 1, 2, 3 at offsets 3, 7 and 11.
  EXPECT_EQ(comp, (std::vector<std::int32_t>{1, 2, 3, 1, -9, -9, -9, 2, -9, -9, -9, 3}));
  // Offset is e + 2 (f + 4 k), so the fourth function's y entry (f = 3, k = 1) starts at 14.
  const std::vector<double> want{1, 1, 1, 1, 1, 1, 0.1, 0.2, -9, -9, -9, -9, -9, -9, 0.3, 0.4,
                                 -9, -9, -9, -9, -9, -9, 0.5, 0.6};
  EXPECT_EQ(coef, want);
  // No items: counts and components written, no coefficient.
  std::vector<double> c0(24, -9.0);
  std::vector<std::int32_t> cnt0(4, -9);
  // With zero items there is no pair vector to read, so g may be null.
  PS2CM(0, comp.data(), cnt0.data(), c0.data(), nullptr);
  EXPECT_EQ(cnt0, cnt);
  EXPECT_EQ(c0, std::vector<double>(24, -9.0));
}

TEST_F(Tables, DdTableHoldsTheRootsAndTheSumsOfTwo) {
  const testing::KeepPackageWords keep;
  const int n = 1, h = 76;
  const double g[3] = {0.3, -0.7, 1.1};
  std::vector<std::int32_t> comp(h * 36), cnt(h);
  std::vector<double> coef(h * 36);
  DD2CM(n, comp.data(), cnt.data(), coef.data(), g);
  // Looks up function f and component c, both 1-based. A missing entry returns -1e300, which fails
  // every comparison below.
  auto entry = [&](int f, int c) {
    for (int k = 0; k < cnt[f - 1]; ++k)
      if (comp[f - 1 + h * k] == c) return coef[f - 1 + h * k];
    return -1e300;
  };
  EXPECT_EQ(entry(17, 2), ATEICTL.sqrt12 * g[0]);
  EXPECT_EQ(entry(27, 7), ATEICTL.sqrt27);
  EXPECT_DOUBLE_EQ(entry(17, 8), 3.0 * g[1]);
  EXPECT_DOUBLE_EQ(entry(27, 12), DFCONST.dnorm);
  // Here -3 (0.09 + 0.49) = -1.74; the next check pairs y with z and gives -3 (0.49 + 1.21) =
  // -5.1.
  EXPECT_DOUBLE_EQ(entry(65, 8), -3.0 * (g[0] * g[0] + g[1] * g[1]));
  EXPECT_DOUBLE_EQ(entry(65, 29), -3.0 * (g[1] * g[1] + g[2] * g[2]));
}

TEST_F(Tables, OneCentreRowsKeepTheirOrderWhateverTheLeadingDimension) {
  // 22 functions with at most 12 entries each; the leading dimension only changes the distance
  // between columns.
  std::vector<std::int32_t> c100(100 * 12, -1), c37(37 * 12, -1), n100(22), n37(22);
  std::vector<double> f100(100 * 12, -1.0), f37(37 * 12, -1.0);
  DD1CM(100, c100.data(), n100.data(), f100.data());
  DD1CM(37, c37.data(), n37.data(), f37.data());
  EXPECT_EQ(n100, n37);
  for (int f = 0; f < 22; ++f)
    for (int k = 0; k < n37[f]; ++k) {
      EXPECT_EQ(c100[f + 100 * k], c37[f + 37 * k]);
      EXPECT_EQ(f100[f + 100 * k], f37[f + 37 * k]);
    }
  // Rows past the last function are padding and must keep their fill.
  for (int r = 22; r < 37; ++r) EXPECT_EQ(c37[r], -1);
  // The level-0 function: (xx,xx) (yy,yy) (zz,zz) first, then the mixed pairs.
  const std::vector<std::int32_t> order{1, 22, 36, 4, 8, 19, 15, 31, 6, 24, 34, 29};
  // Component numbers are 6 i + j + 1 with i, j over xx, xy, xz, yy, yz, zz, so 4 is (xx,yy) with
  // value 1 and 8 is (xy,xy) with value 3.
  const std::vector<double> vals{3, 3, 3, 1, 3, 1, 3, 1, 1, 1, 1, 3};
  for (int k = 0; k < 12; ++k) {
    EXPECT_EQ(c37[21 + 37 * k], order[k]);
    EXPECT_EQ(f37[21 + 37 * k], vals[k]);
  }
}

}  // namespace
}  // namespace tarvex
