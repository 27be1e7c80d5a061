// Matrix and table printers against golden text written by gfortran's runtime
// (tests/data/printers/golden.f90 holds the same layouts).
#include "print/matprint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "frame/memory.h"
#include "recio/recio.h"
#include "state/blocks.h"
#include "support/scratch.h"

namespace tarvex {
namespace {

using testing::ScratchDir;
using testing::slurp;

constexpr int kOut = 66;

std::string golden(const std::string& name) {
  return slurp(std::string(TARVEX_TEST_DATA) + "/printers/" + name);
}

// Sends the printers to a scratch file by pointing IOUNIT.iout at kOut. A test sets the option
// words and state blocks it needs, prints, and then calls output() once, after its last print,
// because that call closes the unit.
class Printers : public ::testing::Test {
 protected:
  void SetUp() override {
    // The option words are global and outlive a test, so they are cleared here; a test that needs
    // one sets it in its own body.
    JOBOPTS.iprt.fill(0);
    JOBOPTS.iopt.fill(0);
    recio::OpenSpec conn;
    conn.file = "out.txt";
    conn.status = "replace";
    ASSERT_EQ(recio::open(kOut, conn), 0);
    saved_iout_ = IOUNIT.iout;
    IOUNIT.iout = kOut;
  }
  void TearDown() override { IOUNIT.iout = saved_iout_; }
  std::string output() {
    // Closing the unit first makes sure that the whole text is in the file before it is read.
    recio::close(kOut);
    return slurp(dir_.path() / "out.txt");
  }
  ScratchDir dir_{"printers"};
  // The initial 6 matters when the open in SetUp fails: the assertion returns before the old unit
  // is saved, and TearDown still runs and restores this value.
  std::int32_t saved_iout_ = 6;
};

// The 4 x 7 matrix of the golden program: rounding, tight widths, three-digit exponents.
std::vector<double> test_matrix() {
  // Column-major 4 x 7. The formula alternates signs with the parity of i + j and scales column j
  // by 10^(j-4), so element (1,3) is (1.25 + 0.3) * 0.1 = 0.155. The eight assignments after the
  // loop then replace columns 1 and 2 with edge values.
  std::vector<double> a(28);
  for (int j = 1; j <= 7; ++j)
    for (int i = 1; i <= 4; ++i)
      a[(i - 1) + 4 * (j - 1)] = ((i + j) % 2 ? -1.0 : 1.0) * (1.25 * i + 0.1 * j) * std::pow(10.0, j - 4);
  a[0] = 1.2345675;
  a[1] = -4e-7;
  a[2] = 5e-7;
  a[3] = 123456.7891;
  a[4] = 1e100;
  // Rounded to six decimals this becomes -100000.000000, one digit longer than the value before
  // rounding.
  a[5] = -99999.9999996;
  a[6] = 0.0;
  a[7] = -1e-100;
  return a;
}

std::vector<double> sym_matrix() {
  std::vector<double> q(36);
  // Symmetric because i + j and min(i, j) do not change when i and j are swapped: elements (1,2)
  // and (2,1) are both 0.5 - 0.3 = 0.2.
  for (int j = 1; j <= 6; ++j)
    for (int i = 1; i <= 6; ++i) q[(i - 1) + 6 * (j - 1)] = 1.0 / (i + j - 1) - 0.3 * std::min(i, j);
  return q;
}

TEST_F(Printers, OutmatExponentBlocksOfFiveAndTwo) {
  const auto a = test_matrix();
  OUTMAT(" Test mat ", 4, 4, 7, a.data());
  EXPECT_EQ(output(), golden("outmat.txt"));
}

TEST_F(Printers, Outmat2FixedWithAsterisks) {
  const auto a = test_matrix();
  OUTMAT2(" Test mat ", 4, 4, 7, a.data());
  EXPECT_EQ(output(), golden("outmat2.txt"));
}

TEST_F(Printers, ChecksumLineKeepsTitle) {
  JOBOPTS.iprt(99) = 2;
  const auto q = sym_matrix();
  const auto a = test_matrix();
  // The first number is the column stride and may exceed the rows printed: 3 rows and 2 columns
  // are taken out of the 6 x 6 matrix.
  OUTMAT(" Test mat ", 6, 3, 2, q.data());
  OUTMAT2(" Big mat  ", 4, 3, 2, a.data());
  EXPECT_EQ(output(), golden("outmat_sum.txt"));
}

TEST_F(Printers, VectorsFiveAndSixALine) {
  const auto a = test_matrix();
  OUTVEC(" vector   ", 7, a.data());
  OUTVEC2(" vector2  ", 7, a.data());
  EXPECT_EQ(output(), golden("outvec.txt"));
}

TEST_F(Printers, OutsymLowerTriangle) {
  const auto q = sym_matrix();
  OUTSYM(" sym one  ", 6, 1, q.data());
  OUTSYM(" sym six  ", 6, 6, q.data());
  EXPECT_EQ(output(), golden("outsym.txt"));
}

TEST_F(Printers, Outmat3OnlyLowerCaseNSelectsRows) {
  std::vector<double> t(12);
  for (int j = 1; j <= 4; ++j)
    for (int i = 1; i <= 3; ++i) t[(i - 1) + 3 * (j - 1)] = i - 0.5 * j;
  OUTMAT3("n", " by rows ", 3, 3, 4, t.data());
  OUTMAT3("N", " by cols ", 3, 3, 4, t.data());
  EXPECT_EQ(output(), golden("outmat3.txt"));
}

TEST_F(Printers, PrtmataFifteenAtomsTwoBlocks) {
  MOLDIMS.natom = 15;
  for (int i = 1; i <= 15; ++i) {
    char lab[5];
    std::snprintf(lab, sizeof lab, "A%02d ", i);
    ATLABELS.atlab(i) = std::string_view(lab, 4);
  }
  std::vector<std::int32_t> ia(200 * 200, 0);
  for (int j = 1; j <= 15; ++j)
    for (int i = 1; i <= 15; ++i) ia[(i - 1) + 200 * (j - 1)] = 100 * i + j;
  // Element (15,1) would be 1501; a six-digit number takes its place to test the column width.
  ia[14] = 123456;
  PRTMATA(ia.data(), kOut, "&dafcon", "&");
  EXPECT_EQ(output(), golden("prtmata.txt"));
}

TEST_F(Printers, PeriodicTablesOfIntegersAndTexts) {
  std::vector<std::int32_t> iel(103);
  std::vector<FText<2>> sym(103);
  for (int i = 1; i <= 103; ++i) {
    iel[i - 1] = i;
    char s[3];
    std::snprintf(s, sizeof s, "%2d", i % 100);
    // A two-column integer field shows asterisks for 100 to 103, so the text table is given the
    // same asterisks. Both printers must then produce one and the same golden text, which is why
    // it is expected twice.
    sym[i - 1] = i >= 100 ? std::string_view("**") : std::string_view(s, 2);
  }
  WRTELMI(iel.data());
  WRTELMA(sym.data());
  const std::string g = golden("wrtelm.txt");
  EXPECT_EQ(output(), g + g);
}

TEST_F(Printers, OutpairBlockSums) {
  MOLDIMS.natom = 2;
  JOBDIMS.nfb = 3;
  // ibfa is the offset in front of an atom's first function and nbfa their number: atom 1 owns
  // function 1, atom 2 owns functions 2 and 3.
  ATFUNCS.nbfa(1) = 1;
  ATFUNCS.ibfa(1) = 0;
  ATFUNCS.nbfa(2) = 2;
  ATFUNCS.ibfa(2) = 1;
  const double a[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};  // column-major 3 x 3
  OUTPAIR("pairs", a);
  // Each entry is the sum of squares over the block of one atom pair: (1,2) is 4^2 + 7^2 = 65,
  // (2,1) is 2^2 + 3^2 = 13, and the total is 285.
  EXPECT_EQ(output(),
            "   \n"
            " outpair pairs    1    1    0.1000000000E+01\n"
            " outpair pairs    1    2    0.6500000000E+02\n"
            " outpair pairs    2    1    0.1300000000E+02\n"
            " outpair pairs    2    2    0.2060000000E+03\n"
            " outpair Total Sum pairs    0.2850000000E+03\n");
}

TEST_F(Printers, OutspdfKeepsEntriesAboveThreshold) {
  for (int t = 1; t <= 165; ++t) CARRY124.bflab(t) = "    ";
  CARRY124.bflab(5) = "xx  ";
  CARRY124.bflab(6) = "yy  ";
  CARRY124.bflab(7) = "zz  ";
  const double a[6] = {0.5, 1e-11, -0.25, 0.0, 0.0, 0.0};  // 3 x 2, second column empty
  // The offset 4 makes row 1 use bflab(5). Row 2 holds 1e-11 and is dropped, so xx and zz remain;
  // the empty second column still gives its two lines, both blank.
  OUTSPDF("spdf", 3, 4, 3, 2, a);
  EXPECT_EQ(output(),
            "   \n"
            " spdf\n"
            " xx   zz  \n"
            " 0.5000000000000000-0.2500000000000000\n"
            "\n"
            "\n");
}

// The external order puts internal function 3 first; functions 1 and 2 both go to position 2.
TEST_F(Printers, OutdcnConvertsToExternalOrder) {
  MEMINIT();
  JOBDIMS.nfb = 3;
  DCNTAB.nfbtru = 2;
  // The absolute value is the external position, and the minus sign marks a further internal
  // function that goes to a position already taken.
  DCNTAB.idcn(1) = 2;
  DCNTAB.idcn(2) = -2;
  DCNTAB.idcn(3) = 1;
  DCNTAB.dcnfac(1) = 1.0;
  DCNTAB.dcnfac(2) = 2.0;
  DCNTAB.dcnfac(3) = 0.5;
  double a[9] = {1, 2, 3, 2, 4, 5, 3, 5, 6};
  OUTDCN("op", 1, 0, 3, a);   // operator: sums over the internal functions
  OUTDCN("co", 0, 0, 3, a);   // coefficients: first internal function, divided
  const std::string out = output();
  // Operator mode: (1,1) = a33 f3 f3 = 1.5; (2,1) = (a13 f1 + a23 f2) f3 = (3 + 10) 0.5 = 6.5;
  // (2,2) = a11 + 2 a12 f1 f2 + a22 f2^2 = 1 + 8 + 16 = 25.
  EXPECT_NE(out.find("   1    1.500000E+00\n   2    6.500000E+00   2.500000E+01\n"), std::string::npos)
      << out;
  // Coefficient mode: (1,1) = 6 / 0.25 = 24; (2,1) = a13 / (1 * 0.5) = 6; (2,2) = 1.
  EXPECT_NE(out.find("   1    2.400000E+01\n   2    6.000000E+00   1.000000E+00\n"), std::string::npos)
      << out;
  // Both calls must have released their work arrays.
  EXPECT_EQ(MEMTAB.narrays, 0);
}

TEST_F(Printers, OutdcnRawOrderWithOption57) {
  // With this option set the matrix is printed as stored, so the test fills no conversion table
  // and 2.0 comes out unchanged.
  JOBOPTS.iopt(57) = 1;
  JOBDIMS.nfb = 1;
  double a[1] = {2.0};
  OUTDCN(" sym one  ", 0, 0, 1, a);
  EXPECT_EQ(output(), "   \n   sym one  \n   \n             1\n   1    2.000000E+00\n   \n");
}

}  // namespace
}  // namespace tarvex
