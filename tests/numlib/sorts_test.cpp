// Index sorts, extreme values and combinatorics.
#include "numlib/sorts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "recio/recio.h"
#include "state/blocks.h"
#include "support/output.h"
#include "support/scratch.h"

namespace tarvex {
namespace {

using I4 = std::int32_t;

std::vector<I4> indexx(const std::vector<double>& a) {
  std::vector<I4> ix(a.size(), -7);
  const I4 n = static_cast<I4>(a.size());
  INDEXX(n, a.data(), ix.data());
  return ix;
}
std::vector<I4> nindexx(const std::vector<double>& a) {
  std::vector<I4> ix(a.size(), -7);
  const I4 n = static_cast<I4>(a.size());
  NINDEXX(n, a.data(), ix.data());
  return ix;
}

// The heap sort's order of equal keys is part of its result.
struct HeapCase {
  std::vector<double> keys;
  std::vector<I4> indx;
};
TEST(IndexSorts, HeapSortWorkedExamples) {
  const HeapCase cases[] = {
      {{1.0, 1.0}, {2, 1}},
      {{1.0, 1.0, 1.0}, {2, 3, 1}},
      {{2.0, 1.0, 2.0, 1.0}, {2, 4, 3, 1}},
      {{3.0, 1.0, 2.0}, {2, 3, 1}},
      {{0.5, -1.0, 0.5, 2.0, -1.0}, {5, 2, 3, 1, 4}},
      {{5.0, 5.0, 5.0, 5.0}, {2, 3, 4, 1}},
      {{7.0}, {1}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(indexx(c.keys), c.indx) << "keys of length " << c.keys.size();
    // The integer and pair sorts take the same steps.
    std::vector<I4> ik(c.keys.size()), ones(c.keys.size(), 1);
    for (std::size_t i = 0; i < ik.size(); ++i) ik[i] = static_cast<I4>(std::lround(4 * c.keys[i]));
    std::vector<I4> ix(ik.size()), ix2(ik.size());
    const I4 n = static_cast<I4>(ik.size());
    INDEXI(n, ik.data(), ix.data());
    EXPECT_EQ(ix, c.indx);
    INDEXI2(n, ik.data(), ones.data(), ix2.data());
    EXPECT_EQ(ix2, c.indx);
    // The pair sort with the keys in the second component and equal first components.
    INDEXI2(n, ones.data(), ik.data(), ix2.data());
    EXPECT_EQ(ix2, c.indx);
  }
}

TEST(IndexSorts, SelectionSortsKeepInputOrder) {
  EXPECT_EQ(nindexx({1.0, 1.0}), (std::vector<I4>{1, 2}));
  EXPECT_EQ(nindexx({5.0, 5.0, 5.0, 5.0}), (std::vector<I4>{1, 2, 3, 4}));
  EXPECT_EQ(nindexx({2.0, 1.0, 2.0, 1.0}), (std::vector<I4>{2, 4, 1, 3}));
  EXPECT_EQ(nindexx({0.5, -1.0, 0.5, 2.0, -1.0}), (std::vector<I4>{2, 5, 1, 3, 4}));
  const I4 ia[] = {3, 1, 3, 0, 1};
  I4 ix[5];
  NINDEXI(5, ia, ix);
  EXPECT_EQ(std::vector<I4>(ix, ix + 5), (std::vector<I4>{4, 2, 5, 1, 3}));
}

TEST(IndexSorts, MarkedSelectionSortStaysInsideGroups) {
  const double a[] = {3.0, 1.0, 2.0, 0.0};
  const I4 mark[] = {1, 2, 1, 2};
  I4 ix[4];
  MNINDEXX(4, a, mark, ix);
  EXPECT_EQ(std::vector<I4>(ix, ix + 4), (std::vector<I4>{3, 4, 1, 2}));
  // Groups interleaved, ties inside a group in input order.
  const double b[] = {2.0, 9.0, 2.0, 1.0, 8.0, 2.0};
  const I4 mk[] = {5, 7, 5, 5, 7, 5};
  I4 iy[6];
  MNINDEXX(6, b, mk, iy);
  EXPECT_EQ(std::vector<I4>(iy, iy + 6), (std::vector<I4>{4, 5, 1, 3, 2, 6}));
}

TEST(IndexSorts, RandomKeysComeOutAscendingAndKeysUntouched) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> d(0, 40);
  for (int n : {2, 3, 17, 64, 1000}) {
    std::vector<double> a(n);
    for (auto& x : a) x = d(rng) * 0.25;  // many ties
    const auto before = a;
    for (const auto& ix : {indexx(a), nindexx(a)}) {
      std::vector<bool> seen(n + 1, false);
      for (int i = 0; i < n; ++i) {
        ASSERT_GE(ix[i], 1);
        ASSERT_LE(ix[i], n);
        EXPECT_FALSE(seen[ix[i]]);
        seen[ix[i]] = true;
        if (i > 0) {
          EXPECT_LE(a[ix[i - 1] - 1], a[ix[i] - 1]);
        }
      }
    }
    EXPECT_EQ(a, before);
    // The selection sort is stable.
    const auto sx = nindexx(a);
    for (int i = 1; i < n; ++i)
      if (a[sx[i - 1] - 1] == a[sx[i] - 1]) {
        EXPECT_LT(sx[i - 1], sx[i]);
      }
  }
}

TEST(IndexSorts, EmptyAndNegativeCountsLeaveIndexAlone) {
  I4 ix[2] = {-5, -6};
  const double a[] = {1.0, 0.0};
  INDEXX(0, a, ix);
  NINDEXX(-1, a, ix);
  EXPECT_EQ(ix[0], -5);
  EXPECT_EQ(ix[1], -6);
}

TEST(ExtremeValues, FirstOfEqualExtremesAndUnorderedValues) {
  const double a[] = {-3.0, -1.0, -2.0};
  double v = 0;
  MAXVEC(3, a, v);
  EXPECT_EQ(v, -1.0);
  MINVEC(3, a, v);
  EXPECT_EQ(v, -3.0);
  const double b[] = {2.0, 2.0};
  MINVEC(2, b, v);
  EXPECT_EQ(v, 2.0);
  // A NaN is taken by MAXVEC (the comparison fails) and passed over by MINVEC.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double c[] = {1.0, nan, 0.5};
  MAXVEC(3, c, v);
  EXPECT_EQ(v, 0.5);  // after the NaN every "amax >= a(i)" fails
  MINVEC(3, c, v);
  EXPECT_EQ(v, 0.5);
}

// Fatal paths: the child writes its output file "out" in a scratch directory.
using testing::to_out_file;

struct FatalCase {
  const char* what;
  void (*call)();
  const char* message;
};
TEST(SortsFatal, MessagesOfTheFatalPaths) {
  const FatalCase cases[] = {
      {"maxvec", [] { double v; MAXVEC(0, nullptr, v); }, " illegal call to maxvec n=0"},
      {"minvec", [] { double v; MINVEC(0, nullptr, v); }, " illegal call to minvec n=0"},
      {"infact", [] { INFACT(-1); }, "futil: infact: factorial of negative int"},
      {"factln", [] { FACTLN(-3); }, "futil: factln: factorial of negative int"},
      {"mbinco", [] { MBINCO(5, 6); }, "futil: infact: factorial of negative int"},
      {"mbinco big", [] { MBINCO(20, 21); }, "futil: infact: factorial of negative int"},
  };
  for (const auto& c : cases) {
    testing::ScratchDir dir(std::string("sortsfatal"));
    EXPECT_EXIT((to_out_file(), c.call()), ::testing::ExitedWithCode(1), "") << c.what;
    const std::string out = testing::slurp(dir.path() / "out");
    EXPECT_NE(out.find(c.message), std::string::npos) << c.what << "\n" << out;
    EXPECT_NE(out.find("ERROR: fatal error -- debug information follows"), std::string::npos);
  }
}

TEST(Combinatorics, Factorials) {
  EXPECT_EQ(INFACT(0), 1);
  EXPECT_EQ(INFACT(12), 479001600);
  EXPECT_EQ(INFACT(5), 120);  // from the filled table
  EXPECT_EQ(INFACT(1), 1);
  // Beyond 12! the value does not fit a 4-byte integer: held at the largest one.
  EXPECT_EQ(INFACT(13), std::numeric_limits<I4>::max());
  EXPECT_EQ(INFACT(32), std::numeric_limits<I4>::max());
  EXPECT_EQ(INFACT(40), std::numeric_limits<I4>::max());
  // With the table filled past 12, smaller n are read from it.
  EXPECT_EQ(INFACT(7), 5040);
  EXPECT_EQ(INFACT(11), 39916800);
}

TEST(Combinatorics, Binomials) {
  for (I4 n = 0; n <= 12; ++n) {
    I4 c = 1;
    for (I4 k = 0; k <= n; ++k) {
      EXPECT_EQ(MBINCO(n, k), c) << n << " " << k;
      EXPECT_EQ(NBINCO(n, k), c) << n << " " << k;
      c = c * (n - k) / (k + 1);
    }
  }
  EXPECT_EQ(MBINCO(20, 10), 184756);
  EXPECT_EQ(MBINCO(33, 16), 1166803110);
  EXPECT_EQ(MBINCO(34, 17), std::numeric_limits<I4>::max());
  EXPECT_EQ(NBINCO(30, 15), 155117520);
  EXPECT_EQ(NBINCO(200, 100), std::numeric_limits<I4>::max());
}

TEST(Combinatorics, LogGammaAndLogFactorial) {
  // The six-term series is good to about 1e-10 relative.
  for (double x : {0.5, 1.0, 1.5, 2.0, 3.7, 10.0, 50.5, 171.0}) {
    EXPECT_NEAR(GAMMALN(x), std::lgamma(x), 2e-10 * std::max(1.0, std::fabs(std::lgamma(x)))) << x;
  }
  // The six-term series at n + 1, evaluated in 50-digit arithmetic (mpmath), and ln(n!) itself.
  // The series is not exact: ln(0!) comes out near -3.4e-11, not 0.
  struct Ref {
    I4 n;
    double series, exact;
  };
  const Ref refs[] = {
      {0, -3.4136213754492914788e-11, 0.0},
      {1, -7.8188526391711030362e-11, 0.0},
      {5, 4.7874917426100388435, 4.7874917427820459942},
      {10, 15.104412572870879372, 15.104412573075515295},
      {98, 354.53908551934782568, 354.53908551944080885},  // the last cached entry
      {99, 359.13420536948316008, 359.13420536957539878},  // computed on every call
  };
  for (int pass = 0; pass < 2; ++pass) {  // the second pass reads the cache for n <= 98
    for (const Ref& r : refs) {
      EXPECT_NEAR(FACTLN(r.n), r.series, 1e-14 * std::max(1.0, r.exact)) << r.n << " pass " << pass;
      EXPECT_NEAR(FACTLN(r.n), r.exact, 2e-10 * std::max(1.0, r.exact)) << r.n;
      EXPECT_EQ(FACTLN(r.n), GAMMALN(r.n + 1.0)) << r.n;
    }
  }
}

TEST(Combinatorics, TripleProduct) {
  const double x[] = {1, 2, 3}, y[] = {-1, 0.5, 2}, z[] = {4, -2, 1};
  double r = 0;
  VECPROT(r, x, y, z);
  // det [x; y; z]
  const double det = 1 * (0.5 * 1 - 2 * -2) - 2 * (-1 * 1 - 2 * 4) + 3 * (-1 * -2 - 0.5 * 4);
  EXPECT_DOUBLE_EQ(r, det);
  VECPROT(r, x, x, z);
  EXPECT_EQ(r, 0.0);
}

TEST(Symatrix, BothMatricesReceiveTheSymmetricPart) {
  JOBDIMS.nfb = 3;
  std::vector<double> a = {1, 2, 3, 4, 5, 6, 7, 8, 9}, b(9, -1.0);
  SYMATRIX(a.data(), b.data());
  const std::vector<double> want = {1, 3, 5, 3, 5, 7, 5, 7, 9};
  EXPECT_EQ(a, want);
  EXPECT_EQ(b, want);
}

TEST(Findplus, DiffuseNamesOfTheMoleculeAndOfFlaggedAtoms) {
  struct Case {
    const char* mol;
    const char* atom2;
    int flag2, iopt386, want;
  };
  const Case cases[] = {
      {"6-31+G*", "", 0, 0, 1},
      {"6-31G*", "aug+", 0, 0, 0},       // the atom's flag is off
      {"6-31G*", "aug+", 1, 0, 1},
      {"6-31G*", "6-31G", 1, 0, 0},
      {"6-311++G**", "", 0, 1, 0},      // iopt(386) wins
      {"6-31G*", "               +", 1, 0, 1},  // the 16th character counts
  };
  MOLDIMS.natom = 3;
  for (const auto& c : cases) {
    BASNAMES.bname0 = c.mol;
    for (int i = 1; i <= 3; ++i) {
      BASNAMES.bname(i) = "6-31G*";
      ATOMFLAGS(i, 1) = 1;
    }
    BASNAMES.bname(2) = c.atom2;
    ATOMFLAGS(2, 1) = c.flag2;
    JOBOPTS.iopt(386) = c.iopt386;
    I4 iplus = -1;
    FINDPLUS(iplus);
    EXPECT_EQ(iplus, c.want) << c.mol << " / " << c.atom2;
  }
  // An atom past natom is not looked at.
  BASNAMES.bname0 = "sto-3g";
  BASNAMES.bname(2) = "x";
  BASNAMES.bname(4) = "+";
  ATOMFLAGS(4, 1) = 1;
  JOBOPTS.iopt(386) = 0;
  I4 iplus = -1;
  FINDPLUS(iplus);
  EXPECT_EQ(iplus, 0);
}

}  // namespace
}  // namespace tarvex
