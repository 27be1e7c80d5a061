// Copies of the per-level AO-to-shell, shell-to-AO and spherical-expansion tables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "numlib/aoorder.h"
#include "recio/recio.h"
#include "state/blocks.h"
#include "support/scratch.h"

namespace tarvex {
namespace {

// Level L's matrix at consecutive columns; the spherical expansions likewise.
void tables() {
  // Both positions run on across levels without a reset, so a column starts right after the one
  // before it, even when that belongs to the previous level.
  int pos = 1, xpos = 1;
  for (int L = 1; L <= 9; ++L) {
    const int n = L * (L + 1) / 2;
    ANGTAB.NCARTL(L) = n;
    for (int k = 1; k <= n; ++k) {
      iaosh(k, L) = pos;
      for (int i = 0; i < n; ++i, ++pos) {
        // The value spells out its place: level 3, column 2, row offset 4 gives 3024 and its shao
        // twin -3024, so a mix-up of the two tables shows in the sign.
        aosh_elem(pos) = 1000 * L + 10 * k + i;
        shao_elem(pos) = -(1000 * L + 10 * k + i);
      }
    }
    for (int k = 1; k <= 2 * L - 1; ++k) {
      ixlm(k, L) = xpos;
      for (int i = 0; i < n; ++i, ++xpos) xlm_elem(xpos) = 0.5 * L + k + 0.01 * i;
    }
  }
  // Summing n*n for n = 1, 3, 6, ... 45 gives 1 + 9 + 36 + ... + 2025 = 4917, and pos ends one
  // past the last element.
  ASSERT_EQ(pos - 1, 4917);
  IOUNIT.iout = 6;
}

TEST(MatzlmTest, GetFillsTheLevelBlockOnly) {
  tables();
  std::vector<double> x(45 * 45, 3.5);
  // Columns of x lie 45 apart, the size of level 9, whatever level is asked for; level 3 fills 6
  // by 6.
  MATZLM("getaosh", 3, x.data());
  for (int k = 1; k <= 45; ++k)
    for (int i = 1; i <= 45; ++i) {
      const double v = x[(i - 1) + 45 * (k - 1)];
      if (i <= 6 && k <= 6)
        EXPECT_EQ(v, 3000 + 10 * k + (i - 1));
      else
        EXPECT_EQ(v, 3.5);
    }
  MATZLM("getshao", 2, x.data());
  // Row 2 of column 3: k = 3 and i = 1 give -2031.
  EXPECT_EQ(x[1 + 45 * 2], -(2000 + 30 + 1));
}

TEST(MatzlmTest, PutThenGetReturnsTheStoredMatrix) {
  tables();
  std::vector<double> x(45 * 45), y(45 * 45, 0.0);
  for (std::size_t i = 0; i < x.size(); ++i) x[i] = 0.25 * static_cast<double>(i);
  for (const char* o : {"aosh", "shao"}) {
    MATZLM(std::string("put") + o, 4, x.data());
    MATZLM(std::string("get") + o, 4, y.data());
    for (int k = 0; k < 10; ++k)
      for (int i = 0; i < 10; ++i) EXPECT_EQ(y[i + 45 * k], x[i + 45 * k]);
  }
}

TEST(MatxlmTest, SphericalComponentsOfSAndD) {
  tables();
  std::vector<double> x(45 * 45, -1.0);
  MATXLM("get", 1, x.data());
  EXPECT_EQ(x[0], 1.5);
  EXPECT_EQ(x[1], -1.0);
  // Level 3 has 2*3 - 1 = 5 columns of 6 rows, so x[6] (row 7) and x[45 * 5] (column 6) must keep
  // the fill.
  MATXLM("getxlm", 3, x.data());
  for (int k = 1; k <= 5; ++k)
    for (int i = 1; i <= 6; ++i) EXPECT_DOUBLE_EQ(x[(i - 1) + 45 * (k - 1)], 1.5 + k + 0.01 * (i - 1));
  EXPECT_EQ(x[6], -1.0);
  EXPECT_EQ(x[45 * 5], -1.0);
  x[0] = 42.0;
  MATXLM("put", 3, x.data());
  // Levels 1 and 2 take 1 + 9 elements, so ixlm(1, 3) is 11.
  EXPECT_EQ(xlm_elem(ixlm(1, 3)), 42.0);
}

TEST(AoorderFatal, OtherOptionsEndTheRun) {
  struct Row { const char* opt; bool zlm; const char* text; };
  for (const Row r : {Row{"GETAOSH", true, " Illegal call to matzlm \n"}, Row{"getaos", true, " Illegal call to matzlm \n"},
                      Row{"xyz", false, " Illegal call to matxlm \n"}}) {
    testing::ScratchDir dir("aoorder");
    // Runs in the death test's child process; the parent sees the message through the file.
    auto run = [&r]() {
      tables();
      recio::OpenSpec s;
      s.file = "out";
      s.status = "replace";
      recio::open(6, s);
      std::vector<double> x(45 * 45);
      if (r.zlm)
        MATZLM(r.opt, 3, x.data());
      else
        MATXLM(r.opt, 3, x.data());
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(1), "") << r.opt;
    EXPECT_NE(testing::slurp("out").find(r.text), std::string::npos) << r.opt;
  }
}

}  // namespace
}  // namespace tarvex
