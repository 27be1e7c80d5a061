// Orbital rotations of the &orbman section against rotations done by hand.
#include "guess/orbman.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "files/strip_store.h"
#include "frame/memory.h"
#include "frame/scratch.h"
#include "recio/recio.h"
#include "state/blocks.h"
#include "support/output.h"
#include "support/scratch.h"
#include "support/strip_setup.h"

namespace tarvex {
namespace {

using I4 = std::int32_t;
// Applies orbital rotations read from an input file and compares the resulting columns with
// rotations computed in the test. run() writes the input to fort.12 and passes the matrix c_ to
// KEYLCMO, which rotates it in place and reports the number of rotations. Expected matrices start
// from the untouched copy c0_ and go through rotate() in the order of the input. The printed table
// goes to unit 66, which output() closes before reading the file back.
constexpr I4 kN = 3;
constexpr I4 kCols = 4;

class Orbman : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("FORT12");
    // Unit 12 is closed so that a file left connected by an earlier test is not read in place of
    // the new input.
    recio::close(12);
    JOBDIMS.nfb = kN;
    c_.resize(kN * kCols);
    // The values are 1, 2.25, 4, 6.25 and so on, strictly rising, so no two entries are equal and
    // a swapped or misplaced column shows up. They are also exact in binary.
    for (int k = 0; k < kN * kCols; ++k) c_[k] = 1.0 + k + 0.25 * k * k;
    c0_ = c_;
    w_.assign(2 * kN, 0.0);
    recio::OpenSpec s;
    s.file = "p.txt";
    s.status = "replace";
    recio::open(66, s);
    saved_ = IOUNIT.iout;
    IOUNIT.iout = 66;
  }
  void TearDown() override {
    recio::close(66);
    recio::close(12);
    IOUNIT.iout = saved_;
  }
  // Labels are padded with blanks to ten characters, and the padding reappears in the printed
  // messages.
  I4 run(const std::string& input, std::string_view label = "dulmlcmo  ") {
    testing::spit("fort.12", input);
    // Starting from -1 tells a count of zero set by KEYLCMO from a count it never set.
    I4 nrot = -1;
    KEYLCMO(kCols, label, c_.data(), w_.data(), nrot);
    return nrot;
  }
  // Call this after the last run of a test: it closes the capture and puts the old output unit
  // back.
  std::string output() {
    recio::close(66);
    IOUNIT.iout = saved_;
    return testing::slurp(dir_.path() / "p.txt");
  }
  // Indices count from 1 and columns are stored one after another: c(2, 3) is c_[1 + 2 * 3],
  // element 7.
  double c(int i, int j) const { return c_[(i - 1) + (j - 1) * kN]; }
  double c0(int i, int j) const { return c0_[(i - 1) + (j - 1) * kN]; }
  // Hand rotation of columns p, q of m by deg degrees.
  static void rotate(std::vector<double>& m, int p, int q, double deg) {
    const double t = deg * std::acos(-1.0) / 180.0, cs = std::cos(t), sn = std::sin(t);
    for (int i = 0; i < kN; ++i) {
      // Both old values are read before either column is written. With p equal to q the second
      // write replaces the first, which leaves (cos - sin) times the column.
      const double a = m[i + (p - 1) * kN], b = m[i + (q - 1) * kN];
      m[i + (p - 1) * kN] = cs * a + sn * b;
      m[i + (q - 1) * kN] = cs * b - sn * a;
    }
  }
  void expect_columns(const std::vector<double>& want) const {
    for (int k = 0; k < kN * kCols; ++k) EXPECT_NEAR(c_[k], want[k], 1e-14) << k;
  }
  testing::ScratchDir dir_{"orbman"};
  std::vector<double> c_, c0_, w_;
  I4 saved_ = 6;
};

TEST_F(Orbman, OneLineRotationMatchesTheHandRotation) {
  EXPECT_EQ(run("&orbman dulmlcmo 1 2 45.0 end\n"), 1);
  std::vector<double> want = c0_;
  rotate(want, 1, 2, 45.0);
  expect_columns(want);
  EXPECT_EQ(output(),
            "\n"
            " Perform LCMO's in sub_section dulmlcmo  \n"
            "  LCMO              Mixing \n"
            " number Iorb Jorb    angle   Cosine     Sine\n"
            "     1     1    2   45.000  0.70711  0.70711\n"
            "\n");
}

TEST_F(Orbman, RotationsOverSeveralLinesApplyInOrder) {
  // The sorpalcmo line must be skipped, so four rotations count and not five. The input also mixes
  // upper case, commas, two rotations on one line and a blank line before the closing END.
  const std::string in =
      "$ham\n"
      " something else\n"
      "&ORBMAN\n"
      "  SORPALCMO 1 3 30.0 end\n"
      "  DULMLCMO 1 3 30.0\n"
      "     2,4,-20.5   3 1 10\n"
      "\n"
      "     4 2 90 END\n";
  EXPECT_EQ(run(in), 4);
  std::vector<double> want = c0_;
  // The order matters because the first and third rotations share columns 1 and 3, and the second
  // and fourth share 2 and 4.
  rotate(want, 1, 3, 30.0);
  rotate(want, 2, 4, -20.5);
  rotate(want, 3, 1, 10.0);
  rotate(want, 4, 2, 90.0);
  expect_columns(want);
  const std::string out = output();
  EXPECT_NE(out.find("     2     2    4  -20.500  0.93667 -0.35021\n"), std::string::npos) << out;
  EXPECT_NE(out.find("     4     4    2   90.000  0.00000  1.00000\n"), std::string::npos) << out;
}

TEST_F(Orbman, NinetyDegreesSwapsWithASign) {
  run("&orbman\ndulmlcmo 2 3 90 end\n");
  for (int i = 1; i <= kN; ++i) {
    // With cosine 0 and sine 1, column 2 takes the old column 3 and column 3 takes minus the old
    // column 2. The computed cosine of 90 degrees is not exactly zero, hence the tolerance; the
    // columns outside the rotation must match exactly.
    EXPECT_NEAR(c(i, 2), c0(i, 3), 1e-14);
    EXPECT_NEAR(c(i, 3), -c0(i, 2), 1e-14);
    EXPECT_EQ(c(i, 1), c0(i, 1));
    EXPECT_EQ(c(i, 4), c0(i, 4));
  }
}

TEST_F(Orbman, SameOrbitalTwiceLeavesCosMinusSinTimesIt) {
  run("&orbman dulmlcmo 3 3 30 end\n");
  const double t = 30.0 * std::acos(-1.0) / 180.0;
  // For 30 degrees the factor is 0.86603 - 0.5 = 0.36603, so the column is scaled and loses its
  // norm.
  for (int i = 1; i <= kN; ++i) EXPECT_NEAR(c(i, 3), (std::cos(t) - std::sin(t)) * c0(i, 3), 1e-14);
}

TEST_F(Orbman, MissingSectionOrLabelAppliesNothingSilently) {
  // The inputs are another section, a section with another label, an empty file, and a section
  // name that does not start in column one.
  for (const char* in : {"&guess\n dulmlcmo 1 2 45 end\n", "&orbman sorpalcmo 1 2 45 end\n", "",
                         " &orbman dulmlcmo 1 2 45 end\n"}) {
    EXPECT_EQ(run(in), 0) << in;
    EXPECT_EQ(c_, c0_) << in;
  }
  // Unit 66 stays open through the four runs, so this covers the output of them all.
  EXPECT_EQ(output(), "");
}

TEST_F(Orbman, LabelOfTheSorpaMode) {
  EXPECT_EQ(run("&orbman dulmlcmo 1 2 45 end\n  sorpalcmo 1 4 -60 end\n", "sorpalcmo "), 1);
  std::vector<double> want = c0_;
  rotate(want, 1, 4, -60.0);
  expect_columns(want);
}

TEST_F(Orbman, ZkeylcmoRotatesTheStoredOrbitals) {
  unsetenv("FORT81");
  unsetenv("FORT82");
  testing::empty_strip_store(kN, 2);  // strips of 2 and 1 columns
  // The store takes a square matrix, so the first three of the four columns are written.
  WRSTRIP(kN, kN, 6, 0, c0_.data());
  testing::spit("fort.12", "&orbman dulmlcmo 1 3 -45 end\n");
  I4 nrot = 0;
  ZKEYLCMO(kN, "dulmlcmo  ", 6, nrot);
  EXPECT_EQ(nrot, 1);
  // A count of zero shows that ZKEYLCMO released the work arrays it took.
  EXPECT_EQ(MEMTAB.narrays, 0);
  std::vector<double> got(kN * kN), want(c0_.begin(), c0_.begin() + kN * kN);
  RDSTRIP(kN, kN, 6, 0, got.data());
  rotate(want, 1, 3, -45.0);
  for (int k = 0; k < kN * kN; ++k) EXPECT_NEAR(got[k], want[k], 1e-14);
  // This also closes the units of the strip store, which TearDown does not name.
  recio::close_all();
}

using testing::to_out_file;

struct BadCase {
  const char* name;
  const char* input;
  // Each text must occur somewhere in the output; their order is not checked.
  std::vector<const char*> lines;
};
class OrbmanBad : public Orbman, public ::testing::WithParamInterface<BadCase> {};

TEST_P(OrbmanBad, IsFatal) {
  const BadCase& b = GetParam();
  testing::spit("fort.12", b.input);
  // The child sends its output to the file "out", which the parent reads after the exit. The
  // lambda gives the call a place for its local nrot.
  EXPECT_EXIT((to_out_file(), [&] {
                I4 nrot = 0;
                KEYLCMO(kCols, "dulmlcmo  ", c_.data(), w_.data(), nrot);
              }()),
              ::testing::ExitedWithCode(1), "");
  const std::string out = testing::slurp(dir_.path() / "out");
  for (const char* l : b.lines) EXPECT_NE(out.find(l), std::string::npos) << l << "\n" << out;
}

// The upper index limit is the number of columns, 4, and not the number of functions, 3. A list of
// rotations may run over several lines, but the three numbers of one rotation may not. Without
// "end" the run is fatal even when the rotations themselves are complete.
INSTANTIATE_TEST_SUITE_P(
    Cases, OrbmanBad,
    ::testing::Values(
        BadCase{"no_end", "&orbman dulmlcmo 1 2 45\n 2 3 10\n",
                {" error reading section orbman from .in file\n", " end of sub_section dulmlcmo   not found\n"}},
        BadCase{"index_above_ncol", "&orbman dulmlcmo 1 5 45 end\n",
                {" error reading section orbman from .in file\n", " illegal orbital index in sub_section dulmlcmo  \n",
                 " allowed range is            1           4\n", " requested indices were            1           5\n"}},
        BadCase{"index_zero", "&orbman dulmlcmo 0 2 45 end\n", {" illegal orbital index in sub_section "}},
        BadCase{"triple_split_over_lines", "&orbman dulmlcmo 1 2\n 45 end\n",
                {" error reading section orbman from .in file\n", " incomplete rotation in sub_section dulmlcmo  \n"}},
        BadCase{"angle_not_a_number", "&orbman dulmlcmo 1 2 abc end\n", {" Expected the following to be a real number:"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarvex
