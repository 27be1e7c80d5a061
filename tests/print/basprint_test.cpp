// Basis-set printers on a hand-made atom with one d shell, and effective core potentials.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "print/basprint.h"
#include "symmetry/grouptab_test.h"

namespace tarvex {
namespace {

// Runs the basis-set and core-potential printers on a small state filled by hand and compares the
// text they write. SetUp fills the state blocks and opens the output, each test calls its printers
// and reads the output back, and this helper splits it into lines where exact columns matter.
// TearDown closes the units.
std::vector<std::string> lines_of(const std::string& s) {
  std::vector<std::string> v;
  std::istringstream in(s);
  for (std::string l; std::getline(in, l);) v.push_back(l);
  return v;
}

class BasPrint : public ::testing::Test {
 protected:
  void SetUp() override {
    grouptest::molecule(2);
    ATLABELS.atlab(1) = "Fe1";
    ATLABELS.atlab(2) = "H2";
    const char* lab[] = {"s", "x", "y", "z", "xx", "xy", "xz", "yy", "yz", "zz"};
    for (int c = 1; c <= 10; ++c) CARRY124.bflab(c) = lab[c - 1];
    BASPRIM.nprm(1) = 1;
    BASPRIM.w53_3(1) = 1;
    // The value 3 makes this a d shell, printed as the six functions xx to zz, which are labels 5
    // to 10 of the table above.
    BASPRIM.lprm(1, 1) = 3;
    BASPRIM.exprm(1, 1) = 0.8;
    BASPRIM.cfread(1, 1) = 1.0;
    // Differs from cfread, so a printer that swapped the two coefficients would be caught.
    BASPRIM.cfprm(1, 1) = 2.0;
    BASPRIM.iprmfn(1, 1) = 0;
    BASPRIM.ncontr(1, 1) = 1;
    BASPRIM.ishl(1, 1) = 1;
    BASPRIM.nprm(2) = 0;
    BASPRIM.w53_3(2) = 0;
    DCNTAB.idcn(1) = 1;
    grouptest::open_out();
  }
  void TearDown() override { recio::close_all(); }
  testing::ScratchDir scratch_;
};

TEST_F(BasPrint, DShellGivesOneLineAndFiveContinuations) {
  PRINTBF();
  const auto l = lines_of(grouptest::read_out());
  // Finds the first line equal to s, trailing blanks included, or gives -1.
  auto at = [&](const std::string& s) {
    for (std::size_t i = 0; i < l.size(); ++i)
      if (l[i] == s) return static_cast<int>(i);
    return -1;
  };
  EXPECT_GE(at("  Fe1  " + std::string(16, ' ')), 0);
  EXPECT_GE(at(" Fe1     1    1  1  3    0       0.8000000       1.0000000       2.0000000"), 0);
  const int first = at(" Fe1     1 xx      1       0.800000       2.000000       1.000000       2.000000");
  ASSERT_GE(first, 0) << grouptest::read_out();
  const std::string gap(30, ' ');
  // The last column is the coefficient times the function's factor: 2.0 * 1.732051 = 3.464102 for
  // xy, where the factor is sqrt(3), against 2.0 * 1.0 for xx and zz.
  EXPECT_EQ(l[first + 1], std::string(11, ' ') + "xy      2" + gap + "       1.732051       3.464102");
  EXPECT_EQ(l[first + 5], std::string(11, ' ') + "zz      6" + gap + "       1.000000       2.000000");
  // The zz line must be the last one: the second atom has no shells and adds no function lines.
  EXPECT_EQ(static_cast<int>(l.size()), first + 6);
}

TEST_F(BasPrint, InternalOrderDealiasingAndBookkeeping) {
  PRINTBF1();
  PRINTDF();
  PRINTBL();
  const std::string out = grouptest::read_out();
  EXPECT_NE(out.find(" Fe1     1    1  1  3    0       0.8000000"), std::string::npos);
  EXPECT_NE(out.find(" Dealiasing Functions - Shell information"), std::string::npos);
  EXPECT_NE(out.find(" Gaussian Functions - Superblock information"), std::string::npos);
  EXPECT_EQ(out.find(" Basis set name for each atom"), std::string::npos);
}

TEST_F(BasPrint, EffectiveCorePotentials) {
  CARRY123.w123_1 = "spdfghikl";
  ECPDATA.lecpmx(1) = 1;
  ECPDATA.necp(1) = 10;
  ECPDATA.necpterm(1, 1) = 1;
  // With one term per potential, entry 1 of the primitive table goes to the p potential and entry
  // 2 to s-p.
  ECPDATA.necpterm(2, 1) = 1;
  ECPPRIM.npecp(1, 1) = 2;
  ECPPRIM.zecp(1, 1) = 1.5;
  ECPPRIM.cecp(1, 1) = -0.25;
  ECPPRIM.npecp(2, 1) = 10;  // does not fit its column
  ECPPRIM.zecp(2, 1) = 3.0;
  ECPPRIM.cecp(2, 1) = 4.0;
  ECPDATA.lecpmx(2) = -1;
  ECPDATA.necp(2) = 0;
  PRINTECP();
  const auto l = lines_of(grouptest::read_out());
  ASSERT_EQ(l.size(), 13u);
  EXPECT_EQ(l[4], " Fe1" + std::string(16, ' ') + "10" + std::string(10, ' ') + "    Maximum angular term         1");
  EXPECT_EQ(l[5], " p Potential      1/r^n   Exponent  Coefficient");
  EXPECT_EQ(l[6], "                  -----   --------  -----------");
  EXPECT_EQ(l[7], "                    2    1.5000000   -0.2500000");
  EXPECT_EQ(l[8], " s-p Potential    1/r^n   Exponent  Coefficient");
  EXPECT_EQ(l[10], "                    *    3.0000000    4.0000000");
  EXPECT_EQ(l[11], " H2" + std::string(18, ' ') + "0");  // no ECP: the label and the count
}

}  // namespace
}  // namespace tarvex
