// The symmetry file reader: the one-operation shortcut, bad files with their fatal messages,
// the retries of the open, the linearity test with its second-moment matrix, the rotational
// symmetry number and the infinite-order names.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "grouptab_test.h"
#include "symmetry/symfile.h"

namespace tarvex {
namespace {

namespace fs = std::filesystem;

std::string water_file() { return testing::slurp(grouptest::data("c2v.lis")); }

// Replaces the first match only and returns the text unchanged when nothing matches, so each
// pattern has to repeat the data file's blanks exactly to have an effect.
std::string replace(std::string s, const std::string& from, const std::string& to) {
  const auto p = s.find(from);
  if (p != std::string::npos) s.replace(p, from.size(), to);
  return s;
}

// TearDown runs before scratch_ is destroyed, so the units are closed before the directory that
// holds their files goes away.
class SymfileTest : public ::testing::Test {
 protected:
  void SetUp() override { grouptest::molecule(3); }
  void TearDown() override {
    // The sleep hook outlives a test object; without this reset a later test would still run the
    // hook of an earlier one.
    set_symfile_sleep(nullptr);
    recio::close_all();
  }
  testing::ScratchDir scratch_;
};

TEST_F(SymfileTest, OneOperationGivesTheC1StateAndKeepsTheGeometry) {
  // The coordinates in the file differ on purpose from those set in memory below, so taking them
  // over from the file would show in coord(2, 3).
  testing::spit("symtry.lis",
                "one operation\n    3\n    1 9.0 9.0 9.0\n    2 8.0 8.0 8.0\n    3 7.0 7.0 7.0\n"
                "Point group C1\nNumber of operations 1\nnothing read after this\n");
  for (int a = 1; a <= 3; ++a)
    for (int c = 1; c <= 3; ++c) ATOMS.coord(a, c) = a + 0.1 * c;
  // Starts as nonzero, so that the 0 expected below can only come from the call.
  SYMFLAGS.isymm = 5;
  grouptest::open_out();
  RDSYM(0);
  EXPECT_EQ(SYMFLAGS.isymm, 0);
  EXPECT_EQ(SYMOPS.nsymop, 1);
  EXPECT_EQ(SYMTYPES.grpnam.trimmed(), "C1");
  EXPECT_EQ(SYMTYPES.symnam(1).trimmed(), "No Symm");
  EXPECT_EQ(ATOMS.coord(2, 3), 2.3);
  for (int a = 1; a <= 3; ++a) EXPECT_EQ(SYMOPS.iopmap(a, 1), a);
  EXPECT_EQ(ROTSYM.nrotsym, 1);
  EXPECT_EQ(GEOFLAG.linflag, 0);
}

TEST_F(SymfileTest, FixedColumnsWithImpliedDecimals) {
  // An angle field without a point carries 16 implied decimals.
  std::string f = replace(water_file(), "    2    1    1  0.0000000000000000  0.0000000000000000  C2 z    ",
                          "    2    1    1   15707963267948966  0.0000000000000000  C2 z    ");
  testing::spit("symtry.lis", f);
  grouptest::open_out();
  RDSYM(1);
  // The field holds 17 digits, so 16 implied decimals give 1.5707963267948966, half of pi.
  EXPECT_DOUBLE_EQ(OPAXES.optheta(2), 1.5707963267948966);
  // With the first angle at half pi and the second at zero the axis points along x, so its first
  // component is 1 up to rounding.
  EXPECT_NEAR(OPAXES.opaxis(1, 2), 1.0, 1e-15);
  EXPECT_EQ(SYMTYPES.opnam(2).trimmed(), "C2 z");
  EXPECT_EQ(SYMOPS.nopord(2), 2);
  EXPECT_EQ(SYMOPS.nopdet(3), -1);
}

TEST_F(SymfileTest, BadFilesEndWithClearMessages) {
  const std::string good = water_file();
  std::string many_types = good;
  // Two representations are a valid count, but 60 + 61 = 121 types exceed 120, so this text gets
  // past the check of the count and reaches the check of the sum.
  many_types = replace(many_types, "Number of irreducible representations 4\n1 1 1 1",
                       "Number of irreducible representations 2\n60 61");
  const auto ct = good.find("Character table");
  // Each case damages one place of the good file and names the message it must produce. The three
  // cut texts run into the end of the file at different stages. In the point charge case 3 atoms
  // and 1 charge match the changed count of 4, which lets the reader get as far as the charge line
  // itself.
  struct Case {
    std::string text, needle;
    int npc = 0;
  } cases[] = {
      {replace(good, "Number of symmetry operations 4", "Number of symmetry operations 121"), " nsymop <> NOPMX = "},
      {replace(good, "Number of symmetry operations 4", "Number of symmetry operations -2"),
       " negative number of symmetry operations in rdsym"},
      {replace(good, "Number of symmetry operations 4", "Number of symmetry operations 0"),
       " found zero symmetry operations in rdsym"},
      {replace(good, "Number of irreducible representations 4", "Number of irreducible representations 121"),
       " number of irreducible representations out of range in rdsym"},
      {many_types, " more than 120 symmetry types in rdsym"},
      {replace(good, "A2 1\n", "A2\n"), " symmetry type without its code in symtry.lis: "},
      {good.substr(0, good.find("B1 1")), "Error reading from unit 19 in subr rdsym"},
      {good.substr(0, ct), "Error reading from unit 19 in subr rdsym"},
      {good.substr(0, good.find("Point group")), "Error reading from unit 19 in subr rdsym"},
      {replace(good, "    3", "    4"), " wrong number of atoms in symtry.lis file"},
      {replace(replace(good, "    3\n", "    4\n"), "Point group", "    2 0.0 0.0 9.0\nPoint group"),
       "Confusion in symtry.lis file (pt charges)", 1},
      {replace(good, "    2    0.0000", "    3    0.0000"), "Confusion in symtry.lis file (atoms)"},
  };
  for (const auto& c : cases) {
    // A message left by an earlier case could otherwise satisfy the search below.
    fs::remove("out");
    testing::spit("symtry.lis", c.text);
    // Set before the death test, because its child process starts from the state prepared here.
    PTCHG.npc = c.npc;
    // The message goes to unit 6 and not to stderr, so the pattern is empty and the parent looks
    // for the text in the file the child leaves behind.
    EXPECT_EXIT(
        {
          grouptest::open_out();
          RDSYM(1);
        },
        ::testing::ExitedWithCode(1), "")
        << c.needle;
    EXPECT_NE(testing::slurp("out").find(c.needle), std::string::npos) << c.needle << "\n" << testing::slurp("out");
  }
  // The count is global and would otherwise reach the tests that follow.
  PTCHG.npc = 0;
}

// At namespace scope, so that the hooks can count without capturing anything.
int g_sleeps = 0;

TEST_F(SymfileTest, OpenIsTriedTwelveTimesFiveSecondsApart) {
  // symtry.lis is a directory for the first three tries, then the real file.
  fs::create_directory("symtry.lis");
  g_sleeps = 0;
  set_symfile_sleep([] {
    // Tries 1 to 3 fail, each followed by a call of the hook. The third call puts the real file in
    // place and the fourth try succeeds, which gives three sleeps and three error lines.
    if (++g_sleeps == 3) {
      fs::remove("symtry.lis");
      testing::spit("symtry.lis", testing::slurp(grouptest::data("c2v.lis")));
    }
  });
  grouptest::open_out();
  RDSYM(1);
  const std::string out = grouptest::read_out();
  EXPECT_EQ(g_sleeps, 3);
  std::size_t lines = 0;
  for (auto p = out.find("** ERROR OPENING SYMTRY.LIS IN SUBR OPSYMLIS **"); p != std::string::npos;
       p = out.find("** ERROR OPENING SYMTRY.LIS", p + 1))
    ++lines;
  EXPECT_EQ(lines, 3u);
  EXPECT_EQ(SYMOPS.nsymop, 4);
  recio::close_all();

  // Twelve failures end the run without a twelfth sleep.
  fs::remove("symtry.lis");
  fs::create_directory("symtry.lis");
  g_sleeps = 0;
  // The hook now leaves the directory where it is, so no try can succeed.
  set_symfile_sleep([] { ++g_sleeps; });
  fs::remove("out");
  EXPECT_EXIT(
      {
        grouptest::open_out();
        OPSYMLIS();
      },
      ::testing::ExitedWithCode(1), "");
  // The child's changes to g_sleeps are lost when it exits, so the tries are counted by the lines
  // in the file.
  const std::string out2 = testing::slurp("out");
  lines = 0;
  for (auto p = out2.find("** ERROR OPENING SYMTRY.LIS"); p != std::string::npos; p = out2.find("** ERROR OPENING SYMTRY.LIS", p + 1))
    ++lines;
  EXPECT_EQ(lines, 12u);
  EXPECT_NE(out2.find("symtry.lis"), std::string::npos);
}

TEST_F(SymfileTest, WriterAndLineReader) {
  recio::OpenSpec s;
  s.file = "symtry.lis";
  s.status = "replace";
  s.form = "formatted";
  ASSERT_EQ(recio::open(kSymUnit, s), 0);
  // The two pieces must end up on one line, so the writer may not end the line after each call.
  WRSYMLIS("first ");
  WRSYMLIS("line");
  recio::close(kSymUnit);
  OPSYMLIS();
  // The ten characters of "first line" are padded with two blanks to the length of 12. No
  // terminating null is stored, which is why the string below is built with an explicit length.
  char text[12];
  RDSYMLIS(text, sizeof text);
  EXPECT_EQ(std::string(text, sizeof text), "first line  ");
}

// A linear molecule: two atoms along an axis give two zero eigenvalues of the second-moment
// matrix; the group and its types take their infinite-order names.
TEST_F(SymfileTest, LinearMoleculesAndTheirNames) {
  grouptest::molecule(2);
  for (int a = 1; a <= 2; ++a)
    for (int c = 1; c <= 4; ++c) ATOMFLAGS(a, c) = 1;
  ATOMS.coord.fill(0.0);
  ATOMS.coord(1, 3) = 1.0;
  ATOMS.coord(2, 3) = -1.2;
  LINMOL();
  EXPECT_EQ(GEOFLAG.linflag, 1);
  SYMTYPES.grpnam = "D4h";
  SYMOPS.nsymop = 2;
  SYMOPS.symrot.fill(0.0);
  // Operation 1 is the identity and operation 2 the inversion.
  for (int i = 1; i <= 3; ++i) SYMOPS.symrot(i, i, 1) = 1.0, SYMOPS.symrot(i, i, 2) = -1.0;
  ROTC();
  // The identity is the only proper rotation in the list, so the 2 comes from the treatment of
  // linear molecules and not from counting rotations.
  EXPECT_EQ(ROTSYM.nrotsym, 2);
  // The letter picks the new name (A to Sig, E to Pi, B to Del) and g or u is kept; a name that
  // fits no rule, such as Other, must come back unchanged.
  const char* from[] = {"A1g", "Eu/Ap", "B2u", "Other"};
  const char* to[] = {"Sig_g+", "Pi_u_2", "Del_u_2", "Other"};
  SYMTYPES.nsymtyp = 4;
  for (int t = 1; t <= 4; ++t) SYMTYPES.symnam(t) = from[t - 1];
  FIXLINEAR();
  EXPECT_EQ(SYMTYPES.grpnam.trimmed(), "D_inf_h");
  for (int t = 1; t <= 4; ++t) EXPECT_EQ(SYMTYPES.symnam(t).trimmed(), to[t - 1]);
  SYMTYPES.grpnam = "C4v";
  SYMTYPES.symnam(1) = "E/App";
  // The test has left the operations alone since the first call and changed only names, yet the
  // number drops from 2 to 1.
  ROTC();
  EXPECT_EQ(ROTSYM.nrotsym, 1);
  FIXLINEAR();
  EXPECT_EQ(SYMTYPES.grpnam.trimmed(), "C_inf_v");
  EXPECT_EQ(SYMTYPES.symnam(1).trimmed(), "E1/Pi2");
  // A dummy-like flag keeps the names.
  ATOMFLAGS(2, 2) = 0;
  // The previous call left C_inf_v here, so the old name is put back to see whether it is replaced
  // again.
  SYMTYPES.grpnam = "C4v";
  FIXLINEAR();
  EXPECT_EQ(SYMTYPES.grpnam.trimmed(), "C4v");

  // The second-moment matrix carries minus signs off the diagonal, so it is not the inertia
  // tensor: along a coordinate axis or in a coordinate plane the molecule is found linear,
  // along (1,1,1) it is not (kept as it is: stored symmetry files depend on it).
  const double dirs[3][3] = {{1, 0, 0}, {1, 1, 0}, {1, 1, 1}};
  // Apart from a common factor, (1,1,0) gives the matrix rows (1,-1,0), (-1,1,0), (0,0,0) with
  // eigenvalues 0, 0, 2, hence two zeros and linear. For (1,1,1) the diagonal is 1 and all other
  // elements are -1, with eigenvalues -1, 2, 2, so no zero is found.
  const int expect[3] = {1, 1, 0};
  for (int k = 0; k < 3; ++k) {
    for (int c = 1; c <= 3; ++c) {
      ATOMS.coord(1, c) = 1.1 * dirs[k][c - 1];
      ATOMS.coord(2, c) = -0.7 * dirs[k][c - 1];
    }
    double tm = 0, e[3];
    MOMMAT(tm, e);
    EXPECT_EQ(tm, ATPROPS.atmass(1) + ATPROPS.atmass(2));
    LINMOL();
    EXPECT_EQ(GEOFLAG.linflag, expect[k]) << "direction " << k << ": " << e[0] << " " << e[1] << " " << e[2];
  }
}

}  // namespace
}  // namespace tarvex
