// Orbital printers: per-atom tables, header lines.
#include "print/orbprint.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recio/recio.h"
#include "state/blocks.h"
#include "support/scratch.h"

namespace tarvex {
namespace {

constexpr int kOut = 66;

// Prints orbitals of a single atom C1 into a scratch file. A test calls atom() to lay out the
// basis functions, prints, and calls output() once at the end, since that closes the unit.
class OrbPrint : public ::testing::Test {
 protected:
  void SetUp() override {
    JOBOPTS.iprt.fill(0);
    JOBOPTS.iopt.fill(0);
    // Type codes 1 to 4 index these labels, so atom({2, 3, 4}) gives one x, y, z set.
    const char* labs[] = {"s   ", "x   ", "y   ", "z   "};
    for (int t = 1; t <= 4; ++t) CARRY124.bflab(t) = labs[t - 1];
    MOLDIMS.natom = 1;
    ATLABELS.atlab(1) = "C1  ";
    ATFUNCS.ibfa(1) = 0;
    saved_ = IOUNIT.iout;
    recio::OpenSpec conn;
    conn.file = "out.txt";
    conn.status = "replace";
    ASSERT_EQ(recio::open(kOut, conn), 0);
    IOUNIT.iout = kOut;
  }
  void TearDown() override { IOUNIT.iout = saved_; }
  std::string output() {
    recio::close(kOut);
    IOUNIT.iout = saved_;
    return testing::slurp(dir_.path() / "out.txt");
  }
  // One atom with the given type codes, identity conversion.
  void atom(const std::vector<std::int32_t>& types) {
    const std::int32_t n = static_cast<std::int32_t>(types.size());
    JOBDIMS.nfb = n;
    ATFUNCS.nbfa(1) = n;
    DCNTAB.nfbtru = n;
    for (std::int32_t f = 1; f <= n; ++f) {
      ATFUNCS.ibftyp(f) = types[f - 1];
      DCNTAB.idcn(f) = f;
      DCNTAB.dcnfac(f) = 1.0;
    }
  }
  testing::ScratchDir dir_{"orbprint"};
  std::int32_t saved_ = 6;
};

TEST_F(OrbPrint, PopulationsPrintInThousandths) {
  atom({1, 2, 3});
  const double pop[3] = {0.5, 1.2, 2.0};
  ATPRTEV(1, 0, pop, double(0.05f));
  EXPECT_EQ(output(), "    s    x    y   \nC1    500 1200 2001\n");
}

TEST_F(OrbPrint, PopulationsSumOverExternalFunction) {
  atom({1, 1, 2});
  DCNTAB.idcn(2) = -1;  // the second s function folds into the first external one
  const double pop[3] = {0.25, 0.5, 0.01};
  ATPRTEV(1, 0, pop, 0.05);
  // The two s populations add up to 0.25 + 0.5 = 0.75, shown as 750; the x function with 0.01 lies
  // under the threshold and gets no column.
  EXPECT_EQ(output(), "    s   \nC1    750\n");
}

TEST_F(OrbPrint, ShowsComponentsUpToLastSignificantOfTheirType) {
  atom({2, 3, 4, 2, 3, 4, 2, 3, 4});
  DCNTAB.dcnfac(9) = 0.5;
  const double v[9] = {0.2, 0.01, 0.01, 0.01, 0.01, -0.02, 0.01, 0.01, 0.45};
  ATPRTEV(1, 1, v, 0.05);
  // The last x above 0.05 is the first one, so later x columns are left out; no y reaches it, so y
  // is absent. The third z does, which brings in the two small z values before it. That third
  // value is divided by its factor: 0.45 / 0.5 = 0.90.
  EXPECT_EQ(output(), "    x    z    z    z   \nC1   0.20 0.01-0.02 0.90\n");
}

TEST_F(OrbPrint, DecimalsFollowTheLargestValue) {
  atom({1, 1, 1});
  const double v[3] = {12.3, 150.0, 1.0};
  ATPRTEV0(1, 1, v, 0.05);
  const double w[3] = {12.34, 0.0, 1.0};
  ATPRTEV0(1, 1, w, 0.05);
  const double z[3] = {0.01, 0.0, 0.02};
  ATPRTEV0(1, 1, z, 0.05);  // nothing above the threshold: nothing printed
  // The largest value sets the format for the whole table: 150.0 leaves no decimals, 12.34 leaves
  // one.
  EXPECT_EQ(output(), "    s    s    s   \nC1    12. 150.   1.\n    s    s    s   \nC1   12.3  0.0  1.0\n");
}

TEST_F(OrbPrint, BlocksOfFifteen) {
  // 17 functions split into a block of 15 and a block of 2, each with its own label line.
  atom(std::vector<std::int32_t>(17, 1));
  std::vector<double> v(17, 1.0);
  ATPRTEV(1, 1, v.data(), 0.05);
  const std::string out = output();
  EXPECT_EQ(out, "    s    s    s    s    s    s    s    s    s    s    s    s    s    s    s   \n"
                 "C1   1.00 1.00 1.00 1.00 1.00 1.00 1.00 1.00 1.00 1.00 1.00 1.00 1.00 1.00 1.00\n"
                 "    s    s   \nC1   1.00 1.00\n");
}

TEST_F(OrbPrint, TypeCodeBeyondTheTableIsFatal) {
  atom({1, 36});
  const double v[2] = {1.0, 1.0};
  // The exit takes place in a child process, which writes its message to the same out.txt; the
  // parent carries on and reads it below.
  EXPECT_EXIT(ATPRTEV(1, 1, v, 0.05), ::testing::ExitedWithCode(1), "");
  const std::string out = output();
  EXPECT_NE(out.find("Basis function type code out of range"), std::string::npos) << out;
}

TEST_F(OrbPrint, HeaderLinesWithAndWithoutSymmetry) {
  atom({1});
  SYMTYPES.nsymtyp = 2;
  SYMTYPES.symnam(1) = "A1";
  SYMTYPES.symnam(2) = "B2";
  CPRTO(3, 2.0, -0.5, 2);
  // Symmetry number 0 leaves the symmetry text out; the call after this one leaves it out because
  // there is just one symmetry type.
  CPRTO(4, 1.0, -10.25, 0);
  SYMTYPES.nsymtyp = 1;
  CPRTO(5, 0.0, 0.125, 1);
  OCCVEC(1) = 2.0;
  // With isymmo zero the header is a dashed line; the second call, with isymmo and nsymtyp set,
  // prints occupation and symmetry name.
  isymmo(1) = 0;
  const double c[1] = {1.0};
  NUPRTEV(c, 1, 0, &OCCVEC(1));
  isymmo(1) = 1;
  SYMTYPES.nsymtyp = 2;
  NUPRTEV(c, 1, 0, &OCCVEC(1));
  EXPECT_EQ(output(),
            "    3 Orbital Energy    -0.500000 Occupation  2.000000 Symmetry B2      \n"
            "    4 Orbital Energy   -10.250000 Occupation  1.000000\n"
            "    5 Orbital Energy     0.125000 Occupation  0.000000\n"
            "    1 Orbital  ----------------------------- \n"
            "    s   \nC1   1.00\n"
            "    1 Orbital Occupation     2.000000  Symmetry  A1      \n"
            "    s   \nC1   1.00\n");
}

}  // namespace
}  // namespace tarvex
