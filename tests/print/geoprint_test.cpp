// Geometry, cut-off and property printers, line by line.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "print/geoprint.h"
#include "symmetry/grouptab_test.h"

namespace tarvex {
namespace {

// getline drops the newline and adds no empty last element, so the size of the result is the
// number of printed lines.
std::vector<std::string> lines_of(const std::string& s) {
  std::vector<std::string> v;
  std::istringstream in(s);
  for (std::string l; std::getline(in, l);) v.push_back(l);
  return v;
}

class GeoPrint : public ::testing::Test {
 protected:
  // The old out file is removed before open_out so that a test reads back its own text; a test
  // that prints twice repeats the remove and open pair.
  void SetUp() override {
    recio::close_all();
    IOUNIT.iout = 6;
    JOBOPTS.iprt.fill(0);
    std::filesystem::remove("out");
  grouptest::open_out();
  }
  void TearDown() override { recio::close_all(); }
  testing::ScratchDir scratch_;
};

TEST_F(GeoPrint, GeometryInAngstromsWithLabelsAndMarks) {
  MOLDIMS.natom = 2;
  ATLABELS.atlab(1) = "C1";
  ATLABELS.atlab(2) = "Hxyz";
  ATOMFLAGS.fill(0);
  for (int a = 1; a <= 2; ++a) ATOMFLAGS(a, 1) = ATOMFLAGS(a, 2) = ATOMFLAGS(a, 3) = 1;  // not counted
  // The factor 0.5 takes the bohr input to round angstrom values: 1.0, -2.0 and 3.5 become 0.5,
  // -1.0 and 1.75.
  CARRY69.w69_1(1) = 0.5;
  CARRY135.w135_4(1) = 0;
  ZMATTAB.icmark.fill(0);
  ZMATTAB.icmark(2) = 1;  // y of atom 1
  double xyz[600] = {};
  // xyz is column-major with 200 rows: x, y and z of atom 1 sit at 0, 200 and 400, and xyz[1] is x
  // of atom 2.
  xyz[0] = 1.0, xyz[200] = -2.0, xyz[400] = 3.5, xyz[1] = 0.25;
  OUTGEO(2, xyz);
  const auto l = lines_of(grouptest::read_out());
  ASSERT_EQ(l.size(), 5u);  // iprt(26) <= 1: the angstrom table alone
  EXPECT_EQ(l[0], std::string(32, ' ') + "angstroms");
  EXPECT_EQ(l[1], "  atom            x                 y                 z");
  EXPECT_EQ(l[2], "  C1@       0.5000000000     -1.0000000000#     1.7500000000 ");
  EXPECT_EQ(l[3], "  Hxyz      0.1250000000      0.0000000000      0.0000000000 ");
  EXPECT_EQ(l[4], "   ");
  // Both tables, and no marks while the word after iqst is set.
  JOBOPTS.iprt(26) = 2;
  CARRY135.w135_4(1) = 1;
  std::filesystem::remove("out");
  grouptest::open_out();
  OUTGEO(1, xyz);
  const auto m = lines_of(grouptest::read_out());
  // Two tables of four lines: title, column heading, the one atom asked for, closing line.
  ASSERT_EQ(m.size(), 8u);
  EXPECT_EQ(m[0], std::string(32, ' ') + "   bohr");
  EXPECT_EQ(m[2], "  C1@       1.0000000000     -2.0000000000      3.5000000000 ");
}

TEST_F(GeoPrint, CutoffTable) {
  // Each value carries its own index, so a misplaced entry shows. 36 values at two a line, a title
  // and a closing line make 20 lines.
  for (int k = 1; k <= 36; ++k) CUTOFFS.cut(k) = k * 1.0e-3;
  CUTOUT();
  const auto l = lines_of(grouptest::read_out());
  ASSERT_EQ(l.size(), 20u);
  EXPECT_EQ(l[0], "  keycut settings ");
  EXPECT_EQ(l[1], "    Aij.......  1.000E-03    unused....  2.000E-03");
  EXPECT_EQ(l[18], "    unused....  3.500E-02    abab anl..  3.600E-02");
  EXPECT_EQ(l[19], "  ");
}

TEST_F(GeoPrint, PolarizabilityAndHyperpolarizability) {
  double alpha[9], beta[27];
  for (int i = 0; i < 9; ++i) alpha[i] = i + 0.5;
  for (int i = 0; i < 27; ++i) beta[i] = i;
  POLAROUT(1, 0, alpha, beta);
  auto l = lines_of(grouptest::read_out());
  ASSERT_EQ(l.size(), 6u);
  EXPECT_EQ(l[0], " --------polarizability (in AU)-----------");
  EXPECT_EQ(l[2], "alpha(x x)=       0.500  alpha(x y)=       3.500  alpha(x z)=       6.500");
  std::filesystem::remove("out");
  grouptest::open_out();
  POLAROUT(0, 1, alpha, beta);
  l = lines_of(grouptest::read_out());
  ASSERT_EQ(l.size(), 15u);  // nine components, three sums, no xyz component, no alpha
  EXPECT_EQ(l[2], "beta(x,x,x)=      0.000");
  // Counted from zero, beta(i,j,k) is element i + 3j + 9k, so y,y,y is 1 + 3 + 9 = 13.
  EXPECT_EQ(l[3], "beta(y,y,y)=     13.000");
  EXPECT_EQ(l[11], "sum beta(x)=     36.000");  // 0 + 12 + 24
  std::filesystem::remove("out");
  grouptest::open_out();
  POLAROUT(0, 2, alpha, beta);
  l = lines_of(grouptest::read_out());
  // A second argument of 2 adds the x,y,z component, element 0 + 3 + 18 = 21, ahead of the sums.
  ASSERT_EQ(l.size(), 16u);
  EXPECT_EQ(l[11], "beta(x,y,z)=     21.000");
}

}  // namespace
}  // namespace tarvex
