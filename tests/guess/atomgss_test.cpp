// The atomic initial-guess file reader: basis and element search, the counts and orbitals of
// an entry, the ordering keys, the ECP reduction and the defects that end the run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "guess/atblocks.h"
#include "guess/atomgss.h"
#include "guess/guessrec.h"
#include "oracles/atomgss_job.h"
#include "support/output.h"

namespace {

using namespace tarvex;
using namespace tarvex::dulmtest;
using tarvex::testing::ScratchDir;
using tarvex::testing::slurp;

// Feeds RDATGSS small basis files written out as strings and compares the outcome with values
// worked out by hand. One job is made for the whole suite, and SetUp loads it again before each
// test. A test then calls read(), which replaces fort.14 and runs the reader. Status, counts and
// coefficients come back in the fixture's members, while energies, occupations, keys and atom
// numbers land in the global GUESSORB, so a test checks them before its next read.
class Rdatgss : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    scratch_ = new ScratchDir("rdatgss");
    ok_ = make_job("job");
  }
  static void TearDownTestSuite() {
    delete scratch_;
    scratch_ = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(ok_);
    load_job("job");
    SETATINF();  // O: one inner orbital
    GUESSDIM.noccg = 0;
  }
  void TearDown() override { leave_job(); }
  // Reads atom ia's entry under `name` from the file text.
  std::int32_t read(const std::string& text, const std::string& name, std::int32_t ia = 1) {
    // An earlier read in the same test may have left unit 14 connected, so it is closed before the
    // file under it is replaced.
    recio::close(14);
    tarvex::testing::spit("fort.14", text);
    bname_ = FText<16>(name);
    // Starts at a value that no test expects, so a status the reader never set cannot pass for
    // success.
    std::int32_t st = -1;
    RDATGSS(ia, bname_, iabf_, natocc_, cgss_.data(), st);
    return st;
  }
  // Column-major with 62 rows per orbital, both indices from 1: cg(1, 3) is element 124.
  double cg(int i, int k) const { return cgss_[(i - 1) + 62 * (k - 1)]; }

  static ScratchDir* scratch_;
  static bool ok_;
  // Goes in as the wanted name and comes back as the name the reader settled on.
  FText<16> bname_;
  std::int32_t iabf_ = 0, natocc_ = 0;
  std::vector<double> cgss_ = std::vector<double>(62 * 62, 0.0);
};
ScratchDir* Rdatgss::scratch_ = nullptr;
bool Rdatgss::ok_ = false;

// The second line holds Iabf = 3 and Nelcor = 0. Each orbital then has a line with number,
// occupation and energy, followed by its coefficients, which may run over several lines. The
// energies -1, -20, -0.5 are not in ascending order, and the third orbital carries five numbers
// where three are wanted.
const std::string kOxygen =
    "o           -74.0 hartrees    iter     1\n"
    "    3    0\n"
    "    1    2.000000     -1.0000\n"
    "  0.1 0.2\n  0.3\n"
    "    2    2.000000    -20.0000\n"
    "  1.0 0.500-0.250\n"
    "    3    1.000000     -0.5000\n"
    "  1.0e-05 0.7 0.8 0.9 0.95\n"
    "****\n";

TEST_F(Rdatgss, FindsNameAmongSuffixesAndSortsByEnergy) {
  // The request matches the third name on the basis line and differs in case, yet bname_ comes
  // back as the first name on that line, padded to 16 characters.
  ASSERT_EQ(read("basis 6-31g 6-31g* 6-31g**\n" + kOxygen, "6-31G**"), 0);
  EXPECT_EQ(bname_.view(), "6-31g           ");
  EXPECT_EQ(iabf_, 3);
  ASSERT_EQ(natocc_, 3);
  // Ascending energy: -20, -1, -0.5; "0.500-0.250" is two numbers, 1.0e-05 one.
  EXPECT_EQ(GUESSORB.egss(1), -20.0);
  EXPECT_EQ(cg(1, 1), 1.0);
  EXPECT_EQ(cg(2, 1), 0.5);
  EXPECT_EQ(cg(3, 1), -0.25);
  EXPECT_EQ(cg(3, 2), 0.3);
  EXPECT_EQ(cg(1, 3), 1.0e-05);
  EXPECT_EQ(cg(3, 3), 0.8);
  // cgss_ starts out zeroed, so a fourth number stored by mistake would show here as 0.9.
  EXPECT_EQ(cg(4, 3), 0.0);  // surplus numbers stay out
  // The stored occupation is half of the file's 1.0, but the key below uses the full one: 4 - 1 =
  // 3.
  EXPECT_EQ(GUESSORB.occgss(3), 0.5);
  // Keys: the inner orbital 1 + ..., valence 4 - occupation + ...
  EXPECT_NEAR(GUESSORB.keygss(1), 1.0, 1e-6);
  EXPECT_NEAR(GUESSORB.keygss(2), 2.0, 1e-6);
  EXPECT_NEAR(GUESSORB.keygss(3), 3.0, 1e-6);
  EXPECT_LT(GUESSORB.keygss(1), GUESSORB.keygss(1) + 1e-10 + 1e-9);
  // The comparison is exact, so the small terms are single-precision constants widened to double
  // and added in this order.
  EXPECT_EQ(GUESSORB.keygss(1),
            (1.0 + static_cast<double>(1.0e-8f)) + static_cast<double>(1.0e-10f));
  for (int k = 1; k <= 3; ++k) EXPECT_EQ(GUESSORB.iatomg(k), 1);
}

TEST_F(Rdatgss, SearchOutcomes) {
  // Status 907 means that no basis line carries the name, 908 that the basis was found without the
  // element. Consecutive basis lines share the entries below them, whereas a later basis line or a
  // blank line ends the search.
  struct Case {
    std::string text, name;
    std::int32_t status;
    std::string bname;
  } cases[] = {
      {"basis sto-3g\nbasis 6-31g\n" + kOxygen, "6-31G", 0, "6-31g           "},
      {"basis sto-3g\nbasis 6-31g\n" + kOxygen, "sto-3g", 0, "sto-3g          "},
      {"basis 6-31g\nh\n 1 0\n****\nbasis sto-3g\n" + kOxygen, "6-31g", 908, "6-31g           "},
      {"basis sto-3g\n" + kOxygen, "cc-pvdz", 907, "cc-pvdz         "},
      {"basis 6-31g\nh\n 1 0\n****\n\n" + kOxygen, "6-31g", 908, "6-31g           "},
      {"basis 6-31g\nhe\n 1 0\n****\nO  capital\n 1 0\n****\n", "6-31g", 0, "6-31g           "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(read(c.text, c.name), c.status) << c.text;
    EXPECT_EQ(bname_.view(), c.bname) << c.text;
  }
  // An empty entry: no orbitals.
  EXPECT_EQ(read("basis x\no\n 4 0\n****\n", "x"), 0);
  EXPECT_EQ(natocc_, 0);
  // Iabf is taken from the counts line, so it is set even when no orbital follows.
  EXPECT_EQ(iabf_, 4);
}

TEST_F(Rdatgss, EcpDropsLowestOrbitals) {
  // Half of 5, rounded down, gives 2. The orbitals at -20 and -1 go, which leaves the third one in
  // the file as orbital 1.
  ECPDATA.necp(1) = 5;  // two orbitals dropped
  ASSERT_EQ(read("basis x\n" + kOxygen, "x"), 0);
  ASSERT_EQ(natocc_, 1);
  EXPECT_EQ(GUESSORB.egss(1), -0.5);
  EXPECT_EQ(cg(1, 1), 1.0e-05);
  EXPECT_NEAR(GUESSORB.keygss(1), 3.0, 1e-6);
  ECPDATA.necp(1) = 2;  // the entry's own ECP covers them
  std::string own = kOxygen;
  // Sets the entry's Nelcor to 2, equal to necp, so there is no difference left to drop.
  own.replace(own.find("    3    0"), 10, "    3    2");
  ASSERT_EQ(read("basis x\n" + own, "x"), 0);
  EXPECT_EQ(natocc_, 3);
  // Without an ECP, the empty result below can come only from nzel = 0.
  ECPDATA.necp(1) = 0;
  // A ghost atom keeps no orbitals.
  ATOMS.nzel(1) = 0;
  ASSERT_EQ(read("basis x\n" + kOxygen, "x"), 0);
  EXPECT_EQ(natocc_, 0);
  ATOMS.nzel(1) = 8;
}

TEST_F(Rdatgss, DefectsAreFatal) {
  // The first text asks for 63 functions, one more than cgss_ has rows. The third lacks the
  // orbital's energy, the fourth ends after one of two coefficients, and the fifth has both but no
  // closing asterisks.
  struct Case {
    std::string text, message;
  } cases[] = {
      {"basis x\no\n 63 0\n", " Iabf > Nafmx "},
      {"basis x\no\n two 0\n", " Error reading Iabf and Nelcor in atmgss file "},
      {"basis x\no\n 2 0\n 1 2.0\n", " invalid line found "},
      {"basis x\no\n 2 0\n 1 2.0 -1.0\n 0.5\n", " Illegal input while reading coefficients for orbital"},
      {"basis x\no\n 2 0\n 1 2.0 -1.0\n 0.5 0.5\n", " the asterisks marking the end of the basis set"},
      {"basis x\no\n 2 4\n****\n", " Nelcor > Lpcor(ia) "},
      {"basis x\no\n 2 0\n 1 2.0 abc\n", " Expected the following to be a real number:"},
  };
  for (const Case& c : cases) {
    const std::string out = tarvex::testing::unit6_fatal_output([&] { read(c.text, "x"); });
    EXPECT_NE(out.find(c.message), std::string::npos) << c.text << "\n" << out;
  }
}

}  // namespace
