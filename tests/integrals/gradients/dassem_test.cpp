// Derivative-integral assembly: the raise/lower formulas on random columns, and the refusals.
#include "integrals/gradients/dassem.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "../multicentre/fatal_check.h"
#include "state/basis.h"

namespace tarvex {
namespace {

constexpr int kN = 3;
// Neither norm is 1 and the two differ, so a factor left out or swapped changes the result; dn *
// s2 is 1.7 / 2.3, about 0.739.
constexpr double dn = 1.7, f1 = 2.3, s1 = 1.0 / dn, s2 = 1.0 / f1;

// One expected output column: fr times input column r minus fl times input column l. The row {4,
// 2, dn * s2, 12, dn} wants column 4 = 0.739 in(2) - 1.7 in(12).
struct Row {
  int col;            // output column, 1-based
  int r;              // raised input column
  double fr;
  int l;              // lowered input column, 0 without
  double fl;
};

// nin counts the raised columns, which come first, plus the lowered ones; nout is three directions
// per component pair. For dp at the second centre that is 6 * 6 + 6 * 1 = 42 in and 3 * 6 * 3 = 54
// out.
struct Case {
  const char* name;
  int itype, iflag, ncen, nin, nout;
  std::vector<Row> rows;
};

// On one atom the powers of both shells add up; on two centres only the differentiated shell's
// power counts. So column 1 of pp subtracts column 19 twice on one atom and once at the first
// centre.
std::vector<Case> cases() {
  return {
      {"ps",
       1, 1, 1, 7, 9,
       {{1, 1, 1, 7, 1}, {2, 2, s1, 0, 0}, {3, 3, s1, 0, 0}, {4, 2, s1, 0, 0}, {5, 4, 1, 7, 1},
        {6, 5, s1, 0, 0}, {7, 3, s1, 0, 0}, {8, 5, s1, 0, 0}, {9, 6, 1, 7, 1}}},
      {"ps first centre", 1, 1, 2, 7, 9, {{1, 1, 1, 7, 1}, {6, 5, s1, 0, 0}, {9, 6, 1, 7, 1}}},
      {"pp one atom", 2, 1, 1, 21, 27, {{1, 1, 1, 19, 2}, {5, 5, s1, 19, 1}}},
      {"pp first centre", 2, 1, 2, 21, 27, {{1, 1, 1, 19, 1}, {5, 5, s1, 0, 0}}},
      {"pp second centre", 2, 2, 2, 21, 27, {{1, 1, 1, 19, 1}, {4, 4, s1, 0, 0}, {5, 10, 1, 19, 1}}},
      {"pp iflag 3", 2, 3, 2, 21, 27, {{1, 1, 1, 19, 1}, {4, 4, s1, 0, 0}, {5, 10, 1, 19, 1}}},
      {"ds", 3, 1, 1, 13, 18, {{1, 1, 1, 11, 2}, {4, 2, dn * s2, 12, dn}, {6, 5, s2, 0, 0}}},
      {"ds first centre", 3, 1, 2, 13, 18, {{1, 1, 1, 11, 2}, {4, 2, dn * s2, 12, dn}, {6, 5, s2, 0, 0}}},
      {"dp one atom", 4, 1, 1, 39, 54, {{5, 5, s2, 31, 1}, {14, 11, dn * s2, 32, 2 * dn}, {18, 15, s2, 32, dn}}},
      {"dp first centre", 4, 1, 2, 39, 54, {{5, 5, s2, 0, 0}, {14, 11, dn * s2, 32, dn}}},
      {"dp second centre", 4, 2, 2, 42, 54, {{5, 4, 1, 37, 1}, {10, 7, 1, 38, 1}}},
      {"dd one atom", 5, 1, 1, 78, 108, {{11, 10, s2, 62, 2}, {22, 8, dn * s2, 65, 2 * dn}, {27, 27, s2, 64, dn}}},
      {"dd first centre", 5, 1, 2, 78, 108, {{22, 8, dn * s2, 65, dn}, {33, 29, s2, 0, 0}}},
      {"dd second centre", 5, 2, 2, 78, 108, {{6, 25, s2, 0, 0}, {22, 8, dn * s2, 65, dn}}},
  };
}

class Dassem : public ::testing::Test {
 protected:
  // The expected factors s1 and s2 hold only while these globals carry the same dn and f1.
  void SetUp() override {
    DFCONST.dnorm = dn;
    FNORM.fnorm1 = f1;
  }
};

TEST_F(Dassem, RaisedMinusPowerTimesLowered) {
  std::mt19937 gen(7);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (const Case& c : cases()) {
    std::vector<double> din(kN * c.nin);
    for (double& x : din) x = u(gen);
    // The extra column past nout is a guard; inputs within -1..1 give results far below the marker
    // 99.
    std::vector<double> dout(kN * c.nout + kN, 99.0);
    DASSEM(din.data(), dout.data(), kN, c.itype, c.iflag, c.ncen);
    // The rows check only some columns in most cases, so this catches a column that was never
    // written.
    for (int i = 0; i < kN * c.nout; ++i) EXPECT_NE(dout[i], 99.0) << c.name << " word " << i;
    for (int i = kN * c.nout; i < kN * (c.nout + 1); ++i) EXPECT_EQ(dout[i], 99.0) << c.name;
    for (const Row& w : c.rows)
      for (int f = 0; f < kN; ++f) {
        double want = w.fr * din[kN * (w.r - 1) + f];
        if (w.l > 0) want -= w.fl * din[kN * (w.l - 1) + f];
        EXPECT_NEAR(dout[kN * (w.col - 1) + f], want, 1e-14) << c.name << " column " << w.col;
      }
  }
}

TEST_F(Dassem, OneAtomIgnoresTheFlagAndEmptyBatchWritesNothing) {
  std::vector<double> din(kN * 78, 0.5), a(kN * 108), b(kN * 108);
  // Distinct input words make a wrongly chosen column show up in the comparison.
  for (int i = 0; i < kN * 78; ++i) din[i] = 0.01 * i;
  DASSEM(din.data(), a.data(), kN, 5, 1, 1);
  DASSEM(din.data(), b.data(), kN, 5, 7, 1);
  EXPECT_EQ(a, b);
  std::vector<double> out(4, 99.0);
  DASSEM(din.data(), out.data(), 0, 5, 1, 1);
  DASSEM(din.data(), out.data(), -2, 2, 1, 1);
  EXPECT_EQ(out, std::vector<double>(4, 99.0));
}

TEST_F(Dassem, Refusals) {
  double din[128] = {}, dout[128];
  using testing::expect_fatal;
  expect_fatal([&] { DASSEM(din, dout, 1, 6, 1, 1); }, " invalid type 6 in dassem.");
  expect_fatal([&] { DASSEM(din, dout, 1, 0, 1, 2); }, " invalid type 0 in dassem.");
  expect_fatal([&] { DASSEM(din, dout, 1, 2, 1, 3); }, " invalid center count 3 in dassem.");
  // Type and centre count are valid here, so the refusal comes from the flag: with two centres, ps
  // and ds refuse flag 2, the s shell's centre.
  expect_fatal([&] { DASSEM(din, dout, 1, 1, 2, 2); }, " hit 210 in dassem.");
  expect_fatal([&] { DASSEM(din, dout, 1, 3, 2, 2); }, " hit 220 in dassem.");
}

}  // namespace
}  // namespace tarvex
