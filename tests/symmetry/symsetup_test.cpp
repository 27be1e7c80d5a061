// Operation lists and atom-pair tables of a run, pair indices, orbital labels, occupations by
// type and the zeroing of blocks between types.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "files/strip_store.h"
#include "recio/recio.h"
#include "state/blocks.h"
#include "support/scratch.h"
#include "symmetry/small_state.h"
#include "symmetry/symsetup.h"

namespace tarvex {
namespace {

// Two atoms exchanged by operations 2 and 4 of four.
void diatomic() {
  // iopmap(a, g) is the image of atom a under operation g. The print switches are cleared so that
  // values left by another test request no output.
  MOLDIMS.natom = 2;
  SYMOPS.nsymop = 4;
  for (int g = 1; g <= 4; ++g) {
    const bool swap = g % 2 == 0;
    SYMOPS.iopmap(1, g) = swap ? 2 : 1;
    SYMOPS.iopmap(2, g) = swap ? 1 : 2;
  }
  JOBOPTS.iprt.fill(0);
  IOUNIT.iout = 6;
}

// tables tells whether SYMSCF is expected to fill the atom-pair tables for this isymm.
struct ScfRow { std::int32_t isymm, ngrdop, nfoldop; bool tables; };

// Zero and negative switches give one operation in each list and leave the pair tables alone. Of
// the positive ones, 4 puts all four operations in the gradient list, while 3, 5 and 9 put them in
// the fold list; 1 and 2 keep operation 1 alone but still build the tables.
TEST(SymscfTest, OperationListsFollowTheSwitch) {
  for (const ScfRow r : {ScfRow{0, 1, 1, false}, ScfRow{-2, 1, 1, false}, ScfRow{1, 1, 1, true}, ScfRow{2, 1, 1, true},
                         ScfRow{3, 1, 4, true}, ScfRow{4, 4, 1, true}, ScfRow{5, 1, 4, true}, ScfRow{9, 1, 4, true}}) {
    diatomic();
    SYMFLAGS.isymm = r.isymm;
    SYMFLAGS.igrdsym = 77;
    // Neither marker is a value the tables can get here, so finding them afterwards proves that
    // SYMSCF did not write there.
    ATPRSYM.iatpr(2, 2) = -99;  // a caller's override
    ATPRSYM.iatprfac(1, 1) = 55;
    SYMSCF();
    EXPECT_EQ(SYMFLAGS.ngrdop, r.ngrdop) << r.isymm;
    EXPECT_EQ(SYMFLAGS.nfoldop, r.nfoldop) << r.isymm;
    EXPECT_EQ(SYMFLAGS.igrdsym, 77);
    EXPECT_EQ(SYMOPS.igrdop(1), 1);
    EXPECT_EQ(SYMOPS.ifoldop(1), 1);
    for (int k = 1; k <= r.ngrdop; ++k) EXPECT_EQ(SYMOPS.igrdop(k), k);
    for (int k = 1; k <= r.nfoldop; ++k) EXPECT_EQ(SYMOPS.ifoldop(k), k);
    if (!r.tables) {
      EXPECT_EQ(ATPRSYM.iatpr(2, 2), -99);
      EXPECT_EQ(ATPRSYM.iatprfac(1, 1), 55);
    } else if (r.nfoldop == 1) {  // operation 1 alone
      // Pair (i, j) with i >= j has index i(i - 1)/2 + j, so (2, 2) is 3. The transposed pair (1,
      // 2) carries the index of (2, 1) with a minus sign, and its operation is negative too.
      EXPECT_EQ(ATPRSYM.iatpr(2, 2), 3);
      EXPECT_EQ(ATPRSYM.iatpr(1, 2), -2);
      EXPECT_EQ(ATPRSYM.iopatpr(1, 2), -1);
      EXPECT_EQ(ATPRSYM.iopatpr(2, 1), 1);
      for (int i = 1; i <= 2; ++i)
        for (int j = 1; j <= 2; ++j) EXPECT_EQ(ATPRSYM.iatprfac(i, j), 1);
    } else {  // the two atoms are equivalent
      // Operation 2 carries (2, 2) onto (1, 1), so (2, 2) gets -1, the negative index of the pair
      // that stands for it. Its weight moves there as well: the factors 2, 1, 1 and 0 still add up
      // to the four ordered pairs.
      EXPECT_EQ(ATPRSYM.iatpr(1, 1), 1);
      EXPECT_EQ(ATPRSYM.iatpr(2, 2), -1);
      EXPECT_EQ(ATPRSYM.iatpr(2, 1), 2);
      EXPECT_EQ(ATPRSYM.iatpr(1, 2), -2);
      EXPECT_EQ(ATPRSYM.iatprfac(1, 1), 2);
      EXPECT_EQ(ATPRSYM.iatprfac(2, 1), 1);
      EXPECT_EQ(ATPRSYM.iatprfac(1, 2), 1);
      EXPECT_EQ(ATPRSYM.iatprfac(2, 2), 0);
      EXPECT_EQ(ATPRSYM.iopatpr(2, 2), 2);
      EXPECT_EQ(ATPRSYM.iopatpr(1, 1), 1);
    }
  }
}

// The level stops rising at 3 from isymm 4 on. The negative switch is tested apart because want
// starts at isymm 0.
TEST(SymgridTest, LevelsFromTheSwitch) {
  const std::int32_t want[] = {0, 1, 2, 2, 3, 3, 3};
  for (int s = -1; s <= 6; ++s) {
    SYMFLAGS.isymm = s;
    JOBOPTS.iprt(198) = 0;
    SYMGRID();
    EXPECT_EQ(SYMFLAGS.igrdsym, s < 0 ? 0 : want[s]) << s;
  }
}

TEST(IratprTest, TransposedImagesCarryANegativeOperation) {
  // Three atoms: 2 and 3 exchanged by operation 2; pair (3,1) maps onto (2,1).
  MOLDIMS.natom = 3;
  SYMOPS.nsymop = 2;
  // Row g - 1 lists the images of atoms 1 to 3 under operation g.
  const std::int32_t img[2][3] = {{1, 2, 3}, {1, 3, 2}};
  for (int g = 1; g <= 2; ++g)
    for (int a = 1; a <= 3; ++a) SYMOPS.iopmap(a, g) = img[g - 1][a - 1];
  JOBOPTS.iprt.fill(0);
  const std::int32_t ops[2] = {1, 2};
  IRATPR(2, ops);
  // Operation 2 sends (3, 1) to (2, 1), whose index is 2*1/2 + 1 = 2; the minus sign marks a pair
  // represented by another one.
  EXPECT_EQ(ATPRSYM.iatpr(3, 1), -2);
  EXPECT_EQ(ATPRSYM.iopatpr(3, 1), 2);
  EXPECT_EQ(ATPRSYM.iatpr(1, 3), -2);
  EXPECT_EQ(ATPRSYM.iopatpr(1, 3), -2);  // images (1, 2): first below second
  EXPECT_EQ(ATPRSYM.iatpr(3, 3), -3);
  // Pair (2, 1) also stands for (3, 1), and (2, 2) for (3, 3), hence 2. Operation 2 turns (3, 2)
  // into its own transpose (2, 3), which keeps a factor of its own.
  EXPECT_EQ(ATPRSYM.iatprfac(2, 1), 2);
  EXPECT_EQ(ATPRSYM.iatprfac(2, 2), 2);
  EXPECT_EQ(ATPRSYM.iatprfac(3, 2), 1);
}

// A negative index returns the pair swapped, so -2 gives (1, 2), and 0 gives (0, 0). The large
// rows are the two ends of row 200: 200*199/2 + 1 = 19901 and 200*201/2 = 20100.
TEST(IjmTest, InverseOfThePairIndex) {
  struct Row { std::int32_t ij, i, j; };
  for (const Row r : {Row{0, 0, 0}, Row{1, 1, 1}, Row{2, 2, 1}, Row{3, 2, 2}, Row{4, 3, 1}, Row{-2, 1, 2},
                      Row{20100, 200, 200}, Row{19901, 200, 1}, Row{-19901, 1, 200}}) {
    std::int32_t i = -7, j = -7;
    IJM(r.ij, i, j);
    EXPECT_EQ(i, r.i) << r.ij;
    EXPECT_EQ(j, r.j) << r.ij;
  }
  // Every pair up to 200 is tried, so both ends of each row are covered, where an error of one in
  // i would show.
  for (std::int32_t a = 1; a <= 200; ++a)
    for (std::int32_t b = 1; b <= a; ++b) {
      std::int32_t i = 0, j = 0;
      IJM(a * (a - 1) / 2 + b, i, j);
      ASSERT_EQ(i, a);
      ASSERT_EQ(j, b);
    }
}

class LabelTest : public ::testing::Test {
 protected:
  void TearDown() override { recio::close_all(); }
  testing::ScratchDir dir_{"labels"};
};

TEST_F(LabelTest, LargestSquaredCoefficientGivesTheType) {
  symtest::small_state(4, {1, 2, 2, 3}, 3);
  SEVAL(4) = 1e-9;  // function 4 unusable
  // Each source row is one orbital over four functions of types 1, 2, 2 and 3. Squares are
  // compared, so the -0.9 of orbital 2 wins.
  const double c[16] = {0.5, -0.5, 0.1, 0.0,    // tie: the first function wins
                        0.1, 0.2, -0.9, 0.1,    // type 2
                        0.1, 0.0, 0.0, 0.9,     // largest on an unusable function
                        0.0, 0.0, 0.0, 0.0};
  // Orbital 5 lies outside the range 1 to 3, so its label must survive the call.
  isymmo(5) = 9;
  GETMOSY(1, 3, c);
  EXPECT_EQ(isymmo(1), 1);
  EXPECT_EQ(isymmo(2), 2);
  EXPECT_EQ(isymmo(3), -1);
  EXPECT_EQ(isymmo(5), 9);
  isymmo(1) = 42;
  // The range 2 to 1 is empty. With noelec at 1 the next call also leaves the 42 in place, and the
  // all-zero orbital 4 does not stop the run.
  GETMOSY(2, 1, c);
  ATOMORBS.noelec = 1;
  GETMOSY(1, 4, c);
  EXPECT_EQ(isymmo(1), 42);
  EXPECT_EQ(isymmo(4), 1);
}

TEST_F(LabelTest, AllZeroOrbitalStopsTheRun) {
  auto run = []() {
    symtest::small_state(4, {1, 2, 2, 3}, 3);
    const double c[8] = {1, 0, 0, 0, 0, 0, 0, 0};
    GETMOSY(1, 2, c);
  };
  // The exit test runs the lambda in a child process, so only the file it wrote can be checked
  // here. The message names orbital 2, the one with no coefficients.
  EXPECT_EXIT(run(), ::testing::ExitedWithCode(1), "");
  EXPECT_NE(testing::slurp("out").find(" Get_MO_Symmetry failed            2\n   0.000000E+00   0.000000E+00   0.000000E+00   0.000000E+00\n"),
            std::string::npos)
      << testing::slurp("out");
}

TEST_F(LabelTest, OccupationsByTypeRoundAndWarnOnChange) {
  symtest::small_state(4, {1, 1, 2, 2}, 2);
  JOBDIMS.nocc = 2;
  // Type 1 holds 1.5, type 2 holds 0.5, both exactly.
  std::vector<double> c = {1, 0, 0, 0, 0.5, 0.5, 0.5, 0.5};
  WRSTRIP(4, 2, 23, 0, c.data());
  std::vector<double> w(16);
  // Flag 0 records the counts that later calls with flag 1 compare against. Here 1.5 counts as 2,
  // unlike in NEARINT, where a tie goes toward zero.
  EVECNT(w.data(), 0);
  EXPECT_EQ(symtest::out_text().find("WARNING"), std::string::npos);
  EVECNT(w.data(), 1);
  EXPECT_EQ(symtest::out_text().find("WARNING"), std::string::npos);
  // 1.4999 in type 1 rounds to 1: a change.
  const double a2 = std::sqrt(0.74995), b2 = std::sqrt(0.25005);
  c = {a2, 0, b2, 0, 0, a2, 0, b2};
  WRSTRIP(4, 2, 23, 0, c.data());
  JOBOPTS.iprt(202) = 4;
  EVECNT(w.data(), 1);
  const std::string t = symtest::out_text();
  EXPECT_NE(t.find(" Pop T1          2    1        1.499900000000000\n"), std::string::npos) << t;
  EXPECT_NE(t.find("  WARNING : Population by symmetry has changed \n"), std::string::npos) << t;
}

TEST_F(LabelTest, ZeroesTheBlocksBetweenTypes) {
  symtest::small_state(3, {1, 1, 2}, 2);
  JOBOPTS.iprt(198) = 3;
  // Functions 1 and 2 share a type and 3 has another, so only the elements -7 and 5, with their
  // transposes, must vanish. The 2 between functions 1 and 2 stays.
  std::vector<double> f = {1, 2, -7, 2, 3, 5, -7, 5, 4};
  WRSTRIP(3, 3, 30, 0, f.data());
  std::vector<double> w(9);
  SYMZERO(30, w.data());
  std::vector<double> g(9);
  RDSTRIP(3, 3, 30, 0, g.data());
  const std::vector<double> want = {1, 2, 0, 2, 3, 0, 0, 0, 4};
  EXPECT_EQ(g, want);
  const std::string t = symtest::out_text();
  // The largest element is chosen by magnitude but printed with its sign: -7 beats 5.
  EXPECT_NE(t.find(" Largest Off-DiagBlock Symm Element of F(SO)            1           3\n  -7.0"), std::string::npos) << t;
  EXPECT_NE(t.find(" F(SO)(i,i) for symmetry T1      \n F(SO)  1.000000 3.000000\n"), std::string::npos) << t;
}

}  // namespace
}  // namespace tarvex
