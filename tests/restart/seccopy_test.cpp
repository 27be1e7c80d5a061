// Section copiers of the restart file on small input files.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "recio/recio.h"
#include "restart/seccopy.h"
#include "state/blocks.h"
#include "support/output.h"
#include "support/scratch.h"
#include "support/unit_file.h"

namespace tarvex {
namespace {

using testing::ScratchDir;
using testing::slurp;
using testing::spit;

// Feeds small input texts to the section copiers and compares, character for character, what they
// write on unit 68. The text goes to fort.12, a copier picks its section out of it, and the
// written file comes back as a string. Sections that cannot be copied are checked through the
// fatal message instead. Labels, marks and units are global state, so units are closed around each
// test and tests set the tables they use.
class Copiers : public ::testing::Test {
 protected:
  void SetUp() override {
    recio::close_all();
    IOUNIT.iout = 6;
    JOBOPTS.iprt.fill(0);
    DIGITS = std::string_view("0123456789");
  }
  void TearDown() override { recio::close_all(); }
  // Runs f with the input file text on unit 12 and the restart file on unit 68.
  std::string copy(const std::string& input, const std::function<void()>& f) {
    // Tests call copy several times; without closing both units, a connection from the previous
    // call could outlive the file it was opened on.
    recio::close(12);
    recio::close(68);
    spit("fort.12", input);
    return testing::written_on_unit(68, "r.out", f);
  }
  template <typename F>
  std::string fatal_output(F f) {
    return testing::unit66_fatal_output(f, dir_.path() / "fatal.txt");
  }
  ScratchDir dir_{"copiers"};
};

TEST_F(Copiers, KeycopyDropsRegeneratedKeysAndLoneWords) {
  const auto k = [] { KEYCOPY(68, "gen"); };
  EXPECT_EQ(copy(" &GEN igeopt=1 iqst=2 basis=6-31G**\n &end\n", k), "igeopt=1 basis=6-31g** \n");
  // A line whose pairs are all dropped leaves no empty line behind: the itrvec and esolv0 lines
  // vanish, and "lonely" goes because no value follows it on its line.
  EXPECT_EQ(copy(" &gen\n a=1 b=2 lonely\n itrvec=3 ipkat=4\n esolv0=1.0 &\n", k), "a=1 b=2 \n");
  // a value "&" does not end the section; only a key position does
  EXPECT_EQ(copy(" &gen title & x=1\n $end\n", k), "title=& x=1 \n");
  EXPECT_EQ(copy(" &guess a=1 &\n", k), "");
  // A section that is absent copies as nothing, but one that starts and has no end marker is
  // fatal.
  const std::string out = fatal_output([&] { copy(" &gen a=1\n b=2\n", k); });
  EXPECT_NE(out.find("gen"), std::string::npos);
  // a line is never longer than 132 characters: a 132-character input pair gains "=" and a blank
  const std::string longline = " &gen\n" + std::string(65, 'a') + " " + std::string(66, 'b');
  const std::string got = copy(longline + "\n &\n", k);
  // 65 + 1 + 66 characters already fill the 132, so the blank that normally follows a pair is lost
  // here.
  EXPECT_EQ(got, std::string(65, 'a') + "=" + std::string(66, 'b') + "\n");
}

TEST_F(Copiers, CopysecMatchesPrefixesAndKeepsText) {
  const auto del = [] { COPYSEC(68, "del", "&"); };
  // "del" also matches DELH, and the first match wins: the later &del section is not copied. Both
  // $ markers come out as &.
  EXPECT_EQ(copy(" $DELH 1 2\n 3 4\n $end\n &del 9 &\n", del), "&DELH 1 2\n 3 4\n &\n");
  EXPECT_EQ(copy(" &plot a b &\n", [] { COPYSEC(68, "plot", "&"); }), "&plot a b &\n");
  EXPECT_EQ(copy("x &ham\n\n  Ab Cd\nEf $end tail\n", [] { COPYSEC(68, "ham", "&"); }),
            "&ham\n\n  Ab Cd\nEf &\n");
  const std::string out = fatal_output([&] { copy(" &gen\n &\n", [] { COPYSEC(68, "tvec", "&"); }); });
  EXPECT_NE(out.find("  error reading section tvec in copysec\n"
                     "  end of file reached before section found"),
            std::string::npos)
      << out;
}

TEST_F(Copiers, CopysectionRenames) {
  const auto z = [] { COPYSECTION(68, "zmat", "&", "zmat2"); };
  // Here the whole name must match, unlike in COPYSEC, so &zmatx is passed over.
  EXPECT_EQ(copy(" &zmatx\n &\n&zmat\nO\nH 1 r\nH 1 r 2 a\n&\n", z),
            "&zmat2 \nO\nH 1 r\nH 1 r 2 a\n&\n");
  EXPECT_EQ(copy(" $ZMAT orient +x+y\n O\n $\n", z), "&zmat2 orient +x+y\n O\n &\n");
  EXPECT_EQ(copy(" &zmat O &\n", z), "&zmat2 O &\n");
}

TEST_F(Copiers, CoordinateAndAtomicTables) {
  MOLDIMS.natom = 3;
  ATLABELS.atlab(1) = "C1";
  ATLABELS.atlab(2) = "H2";
  ATLABELS.atlab(3) = "O3";
  ATLABELS.atlabin(1) = "C1";
  ATLABELS.atlabin(2) = "H2";
  ATLABELS.atlabin(3) = "O1";
  // Each label takes a blank plus four characters, so CARBON is cut to CARB and h2 is padded.
  EXPECT_EQ(copy(" &coord\n CARBON h2\n\n &\n", [] { COPYCOORD(68, "coord", "&"); }),
            "&coord\n CARB h2  \n\n&\n");
  std::string many;
  for (int i = 0; i < 21; ++i) many += " a";
  EXPECT_EQ(copy(" &coord\n" + many + "\n &\n", [] { COPYCOORD(68, "coord", "&"); }),
            "&coord\n" + std::string(20 * 5, ' ').replace(0, 0, "") .substr(0, 0) +
                [] {
                  std::string l;
                  for (int i = 0; i < 20; ++i) l += " a   ";
                  return l;
                }() + "\n a   \n&\n");
  CARRY114.w114_1 = 0;
  const auto at = [] { COPYATOMIC(68, "atomic ", "&"); };
  // Input label O1 belongs to atom 3 in atlabin, whose current label is O3; the plain number 3 is
  // left as it is.
  EXPECT_EQ(copy(" &atomic\n atom charge\n O1 -0.5\n 3 -0.5\n  H2   0.25 x\n &\n", at),
            "&atomic \n atom charge\n O3 -0.5\n 3 -0.5\n  H2   0.25 x\n&\n");
  // a header without an atom column leaves the data alone
  EXPECT_EQ(copy(" &atomic\n frag 1\n zz 2\n &\n", at), "&atomic \n frag 1\n zz 2\n&\n");
  std::string out = fatal_output([&] { copy(" &atomic\n atom mass\n Xe 1\n &\n", at); });
  EXPECT_NE(out.find(" error in origat: undefined atom: Xe"), std::string::npos) << out;
  out = fatal_output([&] { copy(" &gen\n &\n", at); });
  EXPECT_NE(out.find("Unable to copy &atomic section into restart file"), std::string::npos);
  // the atom basis table
  CARRY114.w114_1 = 1;
  ATBASMARK(2) = 2;
  BASNAMES.bname(2) = "6-31G";
  EXPECT_EQ(copy(" &atomic\n atom mass\n &\n", at),
            "&atomic \n atom mass\natom basis\nH2   6-31G+          \n&\n");
  // SetUp does not reset these two, so a leftover mark could add a basis table to later output.
  ATBASMARK(2) = 0;
  CARRY114.w114_1 = 0;
}

TEST_F(Copiers, PrtlngLayoutsAndInsertf) {
  const double a[2] = {-500.0, 1.0}, b[2] = {0.5, 1.0e7}, c[5] = {0.25, 1, 2, 3, 4};
  EXPECT_EQ(copy("", [&] { PRTLNG(2, a, 1, 68); }), "-500.00000000000000   1.00000000000000\n");
  EXPECT_EQ(copy("", [&] { PRTLNG(2, b, 1, 68); }),
            "          0.50000000000000   10000000.00000000000000\n");
  // Stride 2 picks 0.25, 2 and 4 from c. One layout serves the whole row: 19 wide with 15 decimals
  // here, 14 decimals once -500 appears, and 26 wide for 1.0e7.
  EXPECT_EQ(copy("", [&] { PRTLNG(3, c, 2, 68); }),
            "  0.250000000000000  2.000000000000000  4.000000000000000\n");
  spit("fort.10", "line one   \n\n  third\n");
  EXPECT_EQ(copy("", [] { INSERTF(68, 10); }), "line one\n\n  third\n");
  spit("fort.14", "");
  EXPECT_EQ(copy("", [] { INSERTF(68, 14); }), "");
}

}  // namespace
}  // namespace tarvex
