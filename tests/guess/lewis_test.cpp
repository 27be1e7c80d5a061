// Formal charges from the Lewis-structure file on unit 16.
#include "guess/lewis.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "recio/recio.h"
#include "state/blocks.h"
#include "support/output.h"
#include "support/scratch.h"

namespace tarvex {
namespace {

using I4 = std::int32_t;

// One record: keyword in 1-10, atom in 11-15, an unused integer in 29-33, charge in 47-51.
std::string rec(const char* key, int atom = 0, int charge = 0) {
  char b[64];
  std::snprintf(b, sizeof b, "%-10s%5d%13s%5d%13s%5d\n", key, atom, "", 7, "", charge);
  return b;
}

class Lewis : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("FORT16");
    recio::close(16);
    MOLDIMS.natom = 4;
    LEWIS.ilewis = 1;
    LEWIS.lewstr = 0;
    JOBOPTS.iprt(10) = 0;
    lewchg.fill(99);
  }
  void TearDown() override { recio::close(16); }
  std::vector<I4> charges() const { return {lewchg(1), lewchg(2), lewchg(3), lewchg(4)}; }
  testing::ScratchDir dir_{"lewis"};
};

TEST_F(Lewis, NoLewisFileReadsNothing) {
  LEWIS.ilewis = 0;
  testing::spit("fort.16", "garbage that would not read\n");
  DULMLEWD();
  EXPECT_EQ(charges(), (std::vector<I4>{0, 0, 0, 0}));
  EXPECT_EQ(lewchg(5), 99);  // only natom entries are cleared
}

struct FileCase {
  const char* name;
  I4 lewstr;
  std::string text;
  std::vector<I4> want;
};

class LewisFiles : public Lewis, public ::testing::WithParamInterface<FileCase> {};

TEST_P(LewisFiles, TakeTheWantedStructure) {
  const FileCase& c = GetParam();
  LEWIS.lewstr = c.lewstr;
  testing::spit("fort.16", c.text);
  DULMLEWD();
  EXPECT_EQ(charges(), c.want);
  DULMLEWD();  // the unit is open now: rewound, same result
  EXPECT_EQ(charges(), c.want);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LewisFiles,
    ::testing::Values(
        // Only the atom records between the first and the second "struct" count.
        FileCase{"two_structures", 0,
                 rec("struct") + rec("atom", 1, -1) + rec("atom_a", 2, 5) + rec("atom", 3, 1) + rec("next") +
                     rec("struct") + rec("atom", 2, 4) + rec("end"),
                 {-1, 0, 1, 0}},
        // lewstr not 0: only the records before the first "struct".
        FileCase{"leading_records", 1, rec("atom", 4, 2) + rec("struct") + rec("atom", 1, -3) + rec("end"), {0, 0, 0, 2}},
        // A later record for the same atom wins; "end" with more letters ends the data.
        FileCase{"overwrite_and_endx", 0,
                 rec("struct") + rec("atom", 2, 1) + rec("atom", 2, -2) + "endofdata\n" + rec("bogus"),
                 {0, -2, 0, 0}},
        // A bare "end" line, shorter than the record layout.
        FileCase{"short_end", 0, rec("struct") + rec("atom", 1, 3) + "end\n", {3, 0, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Lewis, PrintsTheChargesAtLevelTwo) {
  JOBOPTS.iprt(10) = 2;
  testing::spit("fort.16", rec("struct") + rec("atom", 2, -1) + rec("end"));
  recio::OpenSpec s;
  s.file = "p.txt";
  s.status = "replace";
  ASSERT_EQ(recio::open(66, s), 0);
  const I4 saved = IOUNIT.iout;
  IOUNIT.iout = 66;
  DULMLEWD();
  recio::close(66);
  IOUNIT.iout = saved;
  JOBOPTS.iprt(10) = 0;
  const std::string out = testing::slurp(dir_.path() / "p.txt");
  EXPECT_NE(out.find("  Formal charge on each atom \n    0   -1    0    0\n"), std::string::npos) << out;
}

using testing::to_out_file;

struct BadCase {
  const char* name;
  std::string text;
  const char* extra;  // a further line of the message, or ""
};
class LewisBad : public Lewis, public ::testing::WithParamInterface<BadCase> {};

TEST_P(LewisBad, IsFatal) {
  const BadCase& c = GetParam();
  testing::spit("fort.16", c.text);
  EXPECT_EXIT((to_out_file(), DULMLEWD()), ::testing::ExitedWithCode(1), "");
  const std::string out = testing::slurp(dir_.path() / "out");
  EXPECT_NE(out.find(" Error while reading internal io lewis file\n"), std::string::npos) << out;
  EXPECT_NE(out.find(c.extra), std::string::npos) << out;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LewisBad,
    ::testing::Values(BadCase{"unknown_keyword", rec("struct") + rec("bond", 1, 1) + rec("end"), ""},
                      BadCase{"no_end", rec("struct") + rec("atom", 1, 1), ""},
                      BadCase{"letters_in_integer", "atom        x1\nend\n", ""},
                      BadCase{"atom_zero", rec("struct") + rec("atom", 0, 1) + rec("end"), " atom number "},
                      BadCase{"atom_above_natom", rec("struct") + rec("atom", 5, 1) + rec("end"), " outside 1 to "}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Lewis, AtomNumbersOfOtherStructuresAreNotChecked) {
  testing::spit("fort.16", rec("struct") + rec("atom", 1, 1) + rec("struct") + rec("atom", 250, 1) + rec("end"));
  DULMLEWD();
  EXPECT_EQ(charges(), (std::vector<I4>{1, 0, 0, 0}));
}

}  // namespace
}  // namespace tarvex
