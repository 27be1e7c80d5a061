// The $ham section in its two styles: free form (iham 3) and fixed columns (iham 5).
#include "guess/hamsection.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "guess/model_records.h"
#include "guess/shellmodel.h"
#include "model_fixture.h"
#include "recio/recio.h"
#include "state/blocks.h"
#include "support/scratch.h"

namespace tarvex {
namespace {

using testing::slurp;
using testing::spit;

// Heading of the section errors; read errors, the contiguity and odd-electron messages and one
// occupation message come without it.
const std::string kL1 = "  error reading Hamiltonians from .in file";

// One atom carrying n electrons.
void electrons(std::int32_t n) { testing::molecule({n}); }

// Each test writes its own fort.12, which the section readers take as unit 12. The unit stays
// connected after a read, and a second read starts again at the beginning of the open unit. A test
// that rewrites the file after a successful read in this process therefore closes unit 12 first,
// so that the new text is picked up.
class HamSection : public testing::ModelTest {
 protected:
  HamSection() : ModelTest("hamsection") {}
  void SetUp() override {
    // Drops a connection that an earlier test may have left, so that reading starts on this test's
    // file and not on the previous one.
    recio::close(12);
    ModelTest::SetUp();
  }
  void TearDown() override {
    recio::close(12);
    ModelTest::TearDown();
  }
  void input(const std::string& text) { spit(dir_.path() / "fort.12", text); }
  // The Hamiltonian maps of orbitals 1..n.
  static std::vector<std::int32_t> shells_of(std::int32_t n) {
    std::vector<std::int32_t> v;
    for (std::int32_t i = 1; i <= n; ++i) v.push_back(SHELLS.ishorb(i));
    return v;
  }
  // Differs from shells_of as soon as an open shell has several orbitals. The closed orbitals all
  // share Hamiltonian 1, while each open orbital gets one of its own: an open shell 3 with two
  // orbitals gives 3, 3 in shells_of and 3, 4 here.
  static std::vector<std::int32_t> hams_of(std::int32_t n) {
    std::vector<std::int32_t> v;
    for (std::int32_t i = 1; i <= n; ++i) v.push_back(SHELLS.ihorb(i));
    return v;
  }
  using Vi = std::vector<std::int32_t>;
};

// ---------------------------------------------------------------- free-form style

const char* kKorvalOneShell = "$ham\n3\n1 0.5\n0.5\n-0.5\n$end\n";

// The input gives three closed orbitals, then a shell of one orbital with occupation 0.5, then its
// own J and K coefficients. The closed orbitals become shell 1, so the first shell of the input is
// shell 2. Occupations count electron pairs, hence 2 * (3 * 1.0 + 1 * 0.5) = 7 electrons.
TEST_F(HamSection, FreeFormOneOpenShell) {
  input(kKorvalOneShell);
  const std::string out = capture([] { KEYHAM2(); });
  EXPECT_EQ(out, slurp(std::string(TARVEX_TEST_DATA) + "/model/korval_read.txt"));
  EXPECT_EQ(JOBDIMS.ncore, 3);
  EXPECT_EQ(JOBDIMS.nopen, 1);
  EXPECT_EQ(JOBDIMS.nocc, 4);
  EXPECT_EQ(MOLDIMS.nham, 2);
  EXPECT_EQ(SHELLS.nshl, 2);
  EXPECT_EQ(ELECTRONS.nelec, 7);
  EXPECT_EQ(ATOMORBS.noelec, 0);
  EXPECT_EQ(shells_of(4), (Vi{1, 1, 1, 2}));
  EXPECT_EQ(hams_of(4), (Vi{1, 1, 1, 2}));
  EXPECT_EQ(SHELLS.norbsh(1), 3);
  EXPECT_EQ(SHELLS.norbsh(2), 1);
  EXPECT_EQ(SHELLS.norbhm(1), 3);
  EXPECT_EQ(SHELLS.norbhm(2), 1);
  EXPECT_EQ(SHELLS.ishham(1), 1);
  EXPECT_EQ(SHELLS.ishham(2), 2);
  EXPECT_EQ(SHELLS.ncrshlst, 1);
  EXPECT_EQ(SHELLS.nopshlst, 2);
  EXPECT_EQ(SHELLS.nprshlst, 0);
  EXPECT_EQ(SHELLS.ncrhamst, 1);
  EXPECT_EQ(SHELLS.nophamst, 2);
  EXPECT_EQ(SHELLS.nprhamst, 0);
  const auto& F = FABCOEF;
  EXPECT_EQ(F.fi(1), 1.0);
  EXPECT_EQ(F.fi(2), 0.5);
  EXPECT_EQ(F.aj(1, 1), 2.0);
  EXPECT_EQ(F.bk(1, 1), -1.0);
  EXPECT_EQ(F.aj(2, 2), 0.5);
  EXPECT_EQ(F.bk(2, 2), -0.5);
  // The coefficients between an open shell and the closed one are not in the input. They follow
  // from the occupations as 2 * f1 * f2 and -f1 * f2, here 2 * 1.0 * 0.5 = 1.0 and -0.5, and are
  // stored on both sides of the diagonal.
  EXPECT_EQ(F.aj(1, 2), 1.0);
  EXPECT_EQ(F.aj(2, 1), 1.0);
  EXPECT_EQ(F.bk(1, 2), -0.5);
  EXPECT_EQ(F.bk(2, 1), -0.5);
  // A second call reads the section again from the beginning of the open unit.
  capture([] { KEYHAM2(); });
  EXPECT_EQ(JOBDIMS.nocc, 4);
  EXPECT_EQ(F.aj(2, 2), 0.5);
}

// Shell k carries k - 1 values of each kind, for its coupling to shells 2 to k. Shell 3 thus reads
// 0.5 0.75 as aj(3,2) and aj(3,3), and aj(2,3) is the copy of the first. Ending the file between
// two shells is accepted; ending it inside one is an error, as FreeFormRefusals shows.
TEST_F(HamSection, FreeFormTwoShellsMirrorBelowTheDiagonal) {
  // The values of one read may continue on the next line; the end of the file closes the list.
  input("$ham\n2\n1 0.5\n1.0\n-0.5\n2\n0.25\n0.5 0.75\n-0.25 -0.125\n");
  capture([] { KEYHAM2(); });
  EXPECT_EQ(SHELLS.nshl, 3);
  EXPECT_EQ(JOBDIMS.ncore, 2);
  EXPECT_EQ(JOBDIMS.nopen, 3);
  EXPECT_EQ(JOBDIMS.nocc, 5);
  // One Hamiltonian for the closed shell and one for each of the three open orbitals, so there are
  // more Hamiltonians than shells.
  EXPECT_EQ(MOLDIMS.nham, 4);
  // 2 * (2 * 1.0 + 1 * 0.5 + 2 * 0.25) = 6.
  EXPECT_EQ(ELECTRONS.nelec, 6);
  EXPECT_EQ(shells_of(5), (Vi{1, 1, 2, 3, 3}));
  EXPECT_EQ(hams_of(5), (Vi{1, 1, 2, 3, 4}));
  EXPECT_EQ(SHELLS.ishham(3), 3);
  EXPECT_EQ(SHELLS.ishham(4), 3);
  EXPECT_EQ(SHELLS.norbsh(3), 2);
  const auto& F = FABCOEF;
  EXPECT_EQ(F.aj(2, 2), 1.0);
  EXPECT_EQ(F.aj(2, 3), 0.5);
  EXPECT_EQ(F.aj(3, 2), 0.5);
  EXPECT_EQ(F.aj(3, 3), 0.75);
  EXPECT_EQ(F.bk(2, 3), -0.25);
  EXPECT_EQ(F.bk(3, 2), -0.25);
  EXPECT_EQ(F.bk(3, 3), -0.125);
  EXPECT_EQ(F.aj(1, 3), 0.5);
  EXPECT_EQ(F.aj(3, 1), 0.5);
  EXPECT_EQ(F.bk(1, 3), -0.25);
}

// Four closed orbitals and one open one give 2 * (4 + occ) electrons. With 0.999999995 the sum is
// 9.99999999 and must still count as 10, so a decimal rounding in the input loses no electron.
// With 0.99995 it is 9.9999 and stays 9, so this is not rounding to the nearest integer.
TEST_F(HamSection, FreeFormElectronCountIsWidenedBeforeTruncation) {
  struct Case {
    const char* occ;
    std::int32_t nelec;
  } cases[] = {{"0.999999995", 10}, {"0.99995", 9}, {"1.0", 10}, {"0.75", 9}};
  for (const auto& c : cases) {
    input(std::string("$ham\n4\n1 ") + c.occ + "\n0\n0\n$end\n");
    // Without this the next pass would read the text of the previous case again from the unit
    // still open.
    recio::close(12);
    capture([] { KEYHAM2(); });
    EXPECT_EQ(ELECTRONS.nelec, c.nelec) << c.occ;
  }
}

// The header is matched on its first four characters, starting in column 1 and in lower case, with
// either $ or & in front. Lines before it are skipped and text behind it is ignored. The body is
// an empty model, so noelec turning 1 shows that the section was really read.
TEST_F(HamSection, SectionHeader) {
  struct Case {
    const char* head;
    bool found;
  } cases[] = {{"$ham", true},   {"&ham", true},  {"$hamiltonian follows", true},
               {"$HAM", false},  {" $ham", false}, {"$ha", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.head);
    input(std::string("other line\n") + c.head + "\n0\n$end\n");
    if (c.found) {
      recio::close(12);
      capture([] { KEYHAM2(); });
      EXPECT_EQ(ATOMORBS.noelec, 1);
    } else {
      const std::string out = fatal_output([] { KEYHAM2(); });
      expect_fatal(out, {kL1, "  start of $ham section not found"});
    }
  }
}

// With no closed orbitals and no open shells the model still gets one orbital, one shell and one
// Hamiltonian, so the counts do not drop to zero. The electron count stays 0 all the same: it is
// not derived from the placeholder, and noelec marks the case.
TEST_F(HamSection, FreeFormEmptyModelHasOnePlaceholderCore) {
  input("$ham\n0\n$end\n");
  capture([] { KEYHAM2(); });
  EXPECT_EQ(ATOMORBS.noelec, 1);
  EXPECT_EQ(JOBDIMS.nocc, 1);
  EXPECT_EQ(JOBDIMS.ncore, 1);
  EXPECT_EQ(JOBDIMS.nopen, 0);
  EXPECT_EQ(MOLDIMS.nham, 1);
  EXPECT_EQ(SHELLS.nshl, 1);
  EXPECT_EQ(SHELLS.norbsh(1), 1);
  EXPECT_EQ(SHELLS.ishorb(1), 1);
  EXPECT_EQ(SHELLS.ihorb(1), 1);
  EXPECT_EQ(ELECTRONS.nelec, 0);
}

// Builds nshells open shells without orbitals, numbered from 2 because shell 1 is the closed one.
// Having no orbitals keeps them clear of the Hamiltonian and orbital limits, so the shell limit is
// what gets tested. The coefficient lines grow with the shell number: shell 4 needs three values
// on each of its two lines.
std::string many_shells(int nshells) {
  std::string s = "$ham\n0\n";
  for (int jsh = 2; jsh <= nshells + 1; ++jsh) {
    s += "0 0.5\n";
    std::string zeros;
    for (int i = 2; i <= jsh; ++i) zeros += "0 ";
    s += zeros + "\n" + zeros + "\n";
  }
  return s + "$end\n";
}

TEST_F(HamSection, FreeFormHoldsAtMost150Shells) {
  input(many_shells(149));  // shells 2..150
  capture([] { KEYHAM2(); });
  EXPECT_EQ(SHELLS.nshl, 150);
  input(many_shells(150));
  // The accepted section above left unit 12 open on the old text.
  recio::close(12);
  const std::string out = fatal_output([] { KEYHAM2(); });
  expect_fatal(out, {kL1, "  Too many shells          151", "  Max value is          150"});
}

// The limits are tested one step past their edge. With no closed orbitals, 150 open ones already
// make 151 Hamiltonians, because the closed shell keeps its own even when empty. The 1000-orbital
// limit applies to the closed orbitals alone and to the sum: 990 + 11 = 1001 is refused as well.
TEST_F(HamSection, FreeFormRefusals) {
  const std::string rd = " Error reading from unit 12 in subr keyham2";
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"no section", "nothing here\n", {kL1, "  start of $ham section not found"}},
      {"core size not a number", "$ham\nabc\n", {rd}},
      {"end of file inside a shell", "$ham\n3\n1 0.5\n0.5\n", {rd}},
      {"coefficient not a number", "$ham\n3\n1 0.5\nxyz\n-0.5\n", {rd}},
      {"negative core", "$ham\n-3\n$end\n", {kL1, "  negative number of core orbitals           -3"}},
      {"negative shell size",
       "$ham\n3\n-2 0.5\n0.5\n-0.5\n$end\n",
       {kL1, "  negative number of orbitals in shell            2          -2"}},
      {"too many hamiltonians", "$ham\n0\n150 0.5\n0\n0\n$end\n",
       {kL1, "  Nham > Mxham          151         150"}},
      {"too many core orbitals", "$ham\n1001\n$end\n",
       {kL1, "  too many occupied orbitals         1001        1000"}},
      {"too many open orbitals", "$ham\n990\n11 0.5\n0\n0\n$end\n",
       {kL1, "  too many occupied orbitals         1001        1000"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    input(c.text);
    expect_fatal(fatal_output([] { KEYHAM2(); }), c.lines);
  }
}

// The free-form section overrides the electron count of the molecule, 12 becoming 7, but leaves
// nalpha and nbeta alone; 17 and 18 are arbitrary values that would show a change.
TEST_F(HamSection, FreeFormThroughSethams) {
  electrons(12);  // the section decides the electrons
  HAMTYPE.iham = 3;
  ELECTRONS.nalpha = 17;
  ELECTRONS.nbeta = 18;
  input(kKorvalOneShell);
  capture([] { SETHAMS(0); });
  EXPECT_EQ(HAMTYPE.iham, 3);
  EXPECT_EQ(ELECTRONS.nelec, 7);
  EXPECT_EQ(ELECTRONS.nalpha, 17);
  EXPECT_EQ(ELECTRONS.nbeta, 18);
  EXPECT_EQ(JOBDIMS.nvirt, 28 - 4);
  // OCCVEC holds one occupation per orbital: 1.0 for the closed ones, the shell's value for the
  // open ones, and zero past nocc.
  EXPECT_EQ(OCCVEC(3), 1.0);
  EXPECT_EQ(OCCVEC(4), 0.5);
  EXPECT_EQ(OCCVEC(5), 0.0);
  EXPECT_EQ(SCFWORDS.iscfm, 3);
}

// ---------------------------------------------------------------- fixed-column style

// Nread 2, one open shell with one electron, orbital list "5" (the second field blank).
const char* kGvbOneShell =
    "$ham\n"
    "2 1\n"
    "    1\n"
    "    5\n"
    "   0.5000000E+00\n"
    "  -0.5000000E+00\n"
    "$end\n";

// Here the molecule keeps its electron count and the number of closed orbitals is worked out from
// it: 9 - 1 open electron leaves 8, so ncore is 4 and the open orbital has to be number 5. A blank
// field in the orbital list reads as zero and stands for no orbital.
TEST_F(HamSection, FixedColumnsOneOpenShell) {
  electrons(9);
  STATEKW.multip = 2;  // only warned about
  HAMTYPE.iham = 5;
  input(kGvbOneShell);
  const std::string out = capture([] { SETHAMS(0); });
  EXPECT_EQ(out,
            "  warning : multiplet info ignored\n"
            "  reading hamiltonians from .in file\n"
            "  GVB2P5 input style \n");
  EXPECT_EQ(ELECTRONS.nelec, 9);
  EXPECT_EQ(JOBDIMS.ncore, 4);
  EXPECT_EQ(JOBDIMS.nopen, 1);
  EXPECT_EQ(JOBDIMS.nocc, 5);
  EXPECT_EQ(MOLDIMS.nham, 2);
  EXPECT_EQ(SHELLS.nshl, 2);
  EXPECT_EQ(shells_of(5), (Vi{1, 1, 1, 1, 2}));
  EXPECT_EQ(hams_of(5), (Vi{1, 1, 1, 1, 2}));
  EXPECT_EQ(SHELLS.norbsh(1), 4);
  EXPECT_EQ(SHELLS.norbsh(2), 1);
  EXPECT_EQ(SHELLS.norbhm(2), 1);
  EXPECT_EQ(SHELLS.ishham(2), 2);
  const auto& F = FABCOEF;
  // The section gives electrons, not occupations; the occupation is electrons / (2 * orbitals),
  // here 1 / 2.
  EXPECT_EQ(F.fi(2), 0.5);
  EXPECT_EQ(F.aj(2, 2), 0.5);
  EXPECT_EQ(F.bk(2, 2), -0.5);
  EXPECT_EQ(F.aj(1, 2), 1.0);
  EXPECT_EQ(F.bk(2, 1), -0.5);
  EXPECT_EQ(OCCVEC(5), 0.5);
  EXPECT_EQ(HAMTYPE.iurohf, 0);
}

// The electron counts of all shells share one line, and then each shell has its orbital list and
// its two coefficient lines. Both occupations come out as 0.5, from 2 / (2 * 2) and from 1 / (2 *
// 1).
TEST_F(HamSection, FixedColumnsTwoShells) {
  // Nine electrons: shell 2 = orbitals 4, 5 with 2 electrons, shell 3 = orbital 6 with 1;
  // closed 6, ncore 3.
  electrons(9);
  HAMTYPE.iham = 5;
  input(
      "$ham\n"
      "3 2\n"
      "    2    1\n"
      "    4    5    0\n"
      "   0.2500000E+00\n"
      "  -0.1250000E+00\n"
      "    6\n"
      "  0.5000000E+00  0.0000000E+00\n"
      " -0.2500000E+00  0.0000000E+00\n"
      "$end\n");
  capture([] { SETHAMS(0); });
  EXPECT_EQ(JOBDIMS.ncore, 3);
  EXPECT_EQ(JOBDIMS.nopen, 3);
  EXPECT_EQ(JOBDIMS.nocc, 6);
  EXPECT_EQ(MOLDIMS.nham, 4);
  EXPECT_EQ(shells_of(6), (Vi{1, 1, 1, 2, 2, 3}));
  EXPECT_EQ(hams_of(6), (Vi{1, 1, 1, 2, 3, 4}));
  EXPECT_EQ(SHELLS.ishham(3), 2);
  EXPECT_EQ(SHELLS.ishham(4), 3);
  const auto& F = FABCOEF;
  EXPECT_EQ(F.fi(2), 0.5);
  EXPECT_EQ(F.fi(3), 0.5);
  EXPECT_EQ(F.aj(2, 2), 0.25);
  EXPECT_EQ(F.aj(2, 3), 0.5);
  EXPECT_EQ(F.aj(3, 2), 0.5);
  EXPECT_EQ(F.bk(3, 2), -0.25);
  EXPECT_EQ(F.aj(3, 3), 0.0);
}

// An open shell may hold no electrons. Its orbital still counts as occupied, which makes nocc 5
// with 4 closed orbitals, and its occupation is set to a tiny positive number instead of zero.
TEST_F(HamSection, FixedColumnsShellWithoutElectrons) {
  electrons(8);
  HAMTYPE.iham = 5;
  input("$ham\n1 1\n    0\n    5\n   0.0\n   0.0\n$end\n");
  capture([] { SETHAMS(0); });
  EXPECT_EQ(FABCOEF.fi(2), 1.0e-12);
  EXPECT_EQ(JOBDIMS.ncore, 4);
  EXPECT_EQ(JOBDIMS.nocc, 5);
}

// Two electrons and a charge of 2 leave none to place. The blank line stands where the electron
// counts of the shells would be.
TEST_F(HamSection, FixedColumnsEmptyModel) {
  electrons(2);
  STATEKW.molchg = 2;
  HAMTYPE.iham = 5;
  input("$ham\n1 0\n\n$end\n");
  capture([] { SETHAMS(0); });
  EXPECT_EQ(ATOMORBS.noelec, 1);
  EXPECT_EQ(JOBDIMS.nocc, 1);
  EXPECT_EQ(JOBDIMS.ncore, 1);
  EXPECT_EQ(SHELLS.nshl, 1);
  EXPECT_EQ(MOLDIMS.nham, 1);
  EXPECT_EQ(SHELLS.ishorb(1), 1);
  EXPECT_EQ(OCCVEC(1), 1.0);
}

// The first case reuses the valid one-shell input with one more electron: 10 - 1 = 9 electrons
// cannot fill closed orbitals in pairs. In the two contiguity cases the printed line is the shell
// of orbitals 1 to 5, with 0 where none was assigned.
TEST_F(HamSection, FixedColumnsRefusals) {
  const std::string rd = " Error reading from unit 12 in subr keyham1";
  const std::vector<std::string> odd = {
      " Found odd number of electrons in closed-shell orbitals",
      "   ",
      "   Number of electrons:   10",
      "   Number of closed-shell electrons:    9",
      "   Number of open-shell electrons:    1",
      "   Molecular charge:    0",
      "   Multiplicity:    1",
      "   ",
      " Possible causes of this error include incorrect",
      " multiplicity (multip), molecular charge (molchg)",
      " or missing atoms in the geometry (dangling bonds)."};
  // The list for a full 150-orbital shell, in fields five wide and sixteen to a line, so the last
  // line holds six. It passes the limit on list length but fails on Hamiltonians, since the closed
  // shell needs one of the 150.
  std::string list150;
  for (int i = 1; i <= 150; ++i) {
    char b[8];
    std::snprintf(b, sizeof b, "%5d", i);
    list150 += b;
    if (i % 16 == 0 || i == 150) list150 += "\n";
  }
  // Some texts stop right after the offending line, which shows that the limits on the two counts
  // are checked before anything more is read. A shell of one orbital refuses 3 electrons, while 4
  // electrons in two orbitals pass that test and fail against the molecule's total of 2.
  struct Case {
    const char* name;
    std::int32_t nelec;
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"odd closed-shell count", 10, kGvbOneShell, odd},
      {"core orbital listed open", 9, "$ham\n1 1\n    1\n    4\n 0.5\n -0.5\n$end\n",
       {"  Need to have all core orbital contiguous ", "    1    1    1    2    0"}},
      {"open orbital missing", 9, "$ham\n1 1\n    1\n    6\n 0.5\n -0.5\n$end\n",
       {"  Need to have all open orbital contiguous ", "    1    1    1    1    0"}},
      {"orbital listed twice", 10,
       "$ham\n1 2\n    1    1\n    5\n 0.5\n -0.5\n    5\n 0 0\n 0 0\n$end\n",
       {kL1, "  illegal value for iorb "}},
      {"orbital out of range", 10, "$ham\n1 1\n    1\n 5001\n 0.5\n -0.5\n$end\n",
       {kL1, "  illegal value for iorb "}},
      {"negative orbital", 10, "$ham\n1 1\n    1\n   -2\n 0.5\n -0.5\n$end\n",
       {kL1, "  illegal value for iorb "}},
      {"list too long", 10, "$ham\n151 1\n",
       {kL1, "  Nread or Inshl too big          151           1",
        "  Max values are          150         149"}},
      {"too many shells", 10, "$ham\n2 150\n",
       {kL1, "  Nread or Inshl too big            2         150",
        "  Max values are          150         149"}},
      {"negative shell count", 10, "$ham\n2 -2\n",
       {kL1, "  Nread or Inshl negative            2          -2"}},
      {"too many electrons in a shell", 10, "$ham\n2 1\n    3\n    5\n 0.5\n -0.5\n$end\n",
       {"  error reading wavefunction from .in file", "  illegal value for nelshl ", "    3",
        "    5    0"}},
      {"more open electrons than electrons", 2, "$ham\n2 1\n    4\n    1    2\n 0\n 0\n$end\n",
       {kL1, "  more open-shell electrons than electrons            4           2"}},
      {"too many open orbitals", 300, "$ham\n150 1\n  150\n" + list150 + " 0\n 0\n$end\n",
       {kL1, "  Nopen > Mxham          150         150"}},
      {"counts not numbers", 10, "$ham\na b\n", {rd}},
      {"electron counts not numbers", 10, "$ham\n2 1\n  abc\n", {rd}},
      {"end of file in the coefficients", 9, "$ham\n2 1\n    1\n    5\n 0.5\n", {rd}},
      {"header only", 10, "$hamx\n", {rd}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The reset comes before the electrons and iham are set, so that each case starts from the
    // same state and keeps its own settings.
    testing::reset_model_state();
    electrons(c.nelec);
    HAMTYPE.iham = 5;
    input(c.text);
    const std::string out = fatal_output([] { SETHAMS(0); });
    expect_fatal(out, c.lines);
  }
}

}  // namespace
}  // namespace tarvex
