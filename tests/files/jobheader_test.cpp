// Job-header reader: keywords, first value winning, sections, comments and the echo.
#include "files/jobheader.h"

#include <gtest/gtest.h>

#include <string>

#include "recio/recio.h"
#include "state/jobfiles.h"
#include "state/runctl.h"
#include "support/scratch.h"

namespace tarvex {
namespace {

using testing::ScratchDir;

// RDIN leaves its results in the global FILETAB and its echo on unit 6, so each test checks both.
// Relative names such as fort.12 and out are used, which is why each test makes its own ScratchDir
// first.
class Rdin : public ::testing::Test {
 protected:
  void SetUp() override {
    IOUNIT.iout = 6;
    RUNCTL.ilog = 0;
    // The fast style forks and runs the statement at once, so the child starts with the directory
    // and input file the test has already prepared.
    GTEST_FLAG_SET(death_test_style, "fast");
  }
  static void output_to_file() {
    recio::OpenSpec conn;
    conn.file = "out";
    conn.status = "replace";
    recio::open(6, conn);
  }
  // Runs RDIN on the input text (as fort.12) and returns what it wrote to the output unit.
  static std::string run(const std::string& input) {
    testing::spit("fort.12", input);
    output_to_file();
    RDIN();
    // Unit 6 is closed before its file is read back, and unit 12 so that a later run connects to
    // its own input.
    recio::close(6);
    recio::close(12);
    return testing::slurp("out");
  }
  static std::string fname(int i) { return FILETAB.fnames(i).trimmed(); }
  static std::string head(int i) { return FILETAB.headln(i).trimmed(); }
};

// EXEC comes after DIR and finds slot 1 taken. GUESSFILE and WAVEFNFILE share slot 7, so the
// second is ignored. Separators between the colon and the name are skipped, as in
// "DAFFILE:=d.daf".
TEST_F(Rdin, EveryKeywordKindFirstValueWinsAndEcho) {
  ScratchDir dir("rdin_all");
  const std::string out = run(
      "\n"
      "JOB: water_opt\n"
      "DIR: /opt/exe /tmp/scr /home/out\n"
      "EXEC: /not/used\n"
      "  first comment line\n"
      "GUESSFILE: guess.in\n"
      "WAVEFNFILE: other.in\n"
      "GRIDFILE:\n"
      "DAFFILE:=d.daf\n"
      "CUTOFFFILE:,c.cut\n"
      "LEWISFILE:\tl.lew\n"
      "ATOMIGFILE: a.ig\n"
      "BASISFILE: b.bas\n"
      "GPTSFILE: g.pts\n"
      "inv this line is skipped\n"
      "JOB: second_name\n"
      "\n"
      "job: lower case is no keyword\n"
      "&gen\n"
      "basis=6-31g\n"
      "&\n"
      "GRIDFILE: late.grid\n"
      "after the section\n");
  EXPECT_EQ(FILETAB.jobname.trimmed(), "water_opt");
  EXPECT_EQ(fname(1), "/opt/exe");
  EXPECT_EQ(fname(2), "/tmp/scr");
  EXPECT_EQ(fname(3), "/home/out");
  EXPECT_EQ(fname(4), "OFF");
  EXPECT_EQ(fname(5), "");
  EXPECT_EQ(fname(6), "");
  EXPECT_EQ(fname(7), "guess.in");
  // GRIDFILE without a name stores "user input", and this counts as a value: the later "GRIDFILE:
  // late.grid" does not replace it.
  EXPECT_EQ(fname(8), "user input");
  EXPECT_EQ(fname(9), "d.daf");
  EXPECT_EQ(fname(10), "c.cut");
  EXPECT_EQ(fname(11), "l.lew");
  EXPECT_EQ(fname(12), "a.ig");
  EXPECT_EQ(fname(13), "b.bas");
  EXPECT_EQ(fname(14), "g.pts");
  // The blank line before the first comment is dropped, but the one between comments is kept as an
  // empty entry. Keyword lines, the "inv" line and whatever follows &gen add nothing.
  ASSERT_EQ(FILETAB.nhead, 3);
  EXPECT_EQ(head(1), "  first comment line");
  EXPECT_EQ(head(2), "");
  EXPECT_EQ(head(3), "job: lower case is no keyword");
  EXPECT_EQ(head(4), "");
  // The echo puts three blanks before each comment, so the first one, which has two of its own,
  // appears with five. The output directory in slot 3 is not listed.
  EXPECT_EQ(out,
            "  Job name: water_opt\n"
            "  Executables used: /opt/exe\n"
            "  Temporary files : /tmp/scr\n"
            "  Wavefunction file: guess.in\n"
            "  Grid file  : user input\n"
            "  Daf file   : d.daf\n"
            "  Cutoff file: c.cut\n"
            "  Lewis file : l.lew\n"
            "  Guess file : a.ig\n"
            "  Basis file : b.bas\n"
            "  Gridpoints file : g.pts\n"
            "\n"
            "  Input file comments:\n"
            "     first comment line\n"
            "   \n"
            "   job: lower case is no keyword\n"
            "\n");
}

// Files that were not named keep their default, "NONE" in slot 7 and "none" in slots 8 to 14, and
// get no line in the echo. Without comments the comment heading is left out as well.
TEST_F(Rdin, DefaultsAndASectionRightAfterTheDirectories) {
  ScratchDir dir("rdin_min");
  const std::string out = run(
      "JOB: h2o\n"
      "DIR: /a /b /c\n"
      "&gen title\n"
      "nothing here is a comment\n");
  EXPECT_EQ(FILETAB.jobname.trimmed(), "h2o");
  EXPECT_EQ(fname(1), "/a");
  EXPECT_EQ(fname(2), "/b");
  EXPECT_EQ(fname(3), "/c");
  EXPECT_EQ(fname(7), "NONE");
  for (int i = 8; i <= 14; ++i) EXPECT_EQ(fname(i), "none");
  EXPECT_EQ(FILETAB.nhead, 0);
  EXPECT_EQ(out,
            "  Job name: h2o\n"
            "  Executables used: /a\n"
            "  Temporary files : /b\n"
            "\n"
            "\n");
}

// An & anywhere in a line ends the comments, not just one at its start, and that line itself is
// not stored. Keywords are still honoured afterwards: slots 7, 14 and 1 are filled from lines
// below it.
TEST_F(Rdin, SectionSwitchAndKeywordsInsideSections) {
  ScratchDir dir("rdin_sect");
  run("a comment\n"
      "a comment with & in it\n"
      "another line\n"
      "inv is not skipped once in the sections\n"
      "WAVEFNFILE: w.in\n"
      "GPTSFILE: pts\n"
      "EXEC: /exe\n");
  EXPECT_EQ(FILETAB.jobname.trimmed(), "JOBNAME");
  ASSERT_EQ(FILETAB.nhead, 1);
  EXPECT_EQ(head(1), "a comment");
  EXPECT_EQ(fname(7), "w.in");
  EXPECT_EQ(fname(14), "pts");
  EXPECT_EQ(fname(1), "/exe");
}

// SCRATCH fills slot 2 and OUTPUT slot 3, but it is slot 1 that decides whether DIR applies. Once
// DIR has set it, the later EXEC changes nothing.
TEST_F(Rdin, SingleKeywordsOnlyFillTheirOwnSlots) {
  ScratchDir dir("rdin_single");
  run("SCRATCH: /scr\n"
      "OUTPUT: /out\n"
      "DIR: /d1 /d2 /d3\n"  // fnames(1) still blank: DIR overrides all three
      "EXEC: /late\n"
      "WAVEFNFILE: first.wf\n"
      "GUESSFILE: second.wf\n"
      "JOB:\n"  // no name: the job name becomes blank, later JOB lines are ignored
      "JOB: named\n");
  EXPECT_EQ(fname(1), "/d1");
  EXPECT_EQ(fname(2), "/d2");
  EXPECT_EQ(fname(3), "/d3");
  EXPECT_EQ(fname(7), "first.wf");
  EXPECT_EQ(FILETAB.jobname.trimmed(), "");
  EXPECT_EQ(FILETAB.nhead, 0);
}

// The two blank lines at the top do not use up entries, so entry 1 is "comment 1". Comments 21 to
// 25 are dropped without an error.
TEST_F(Rdin, AtMostTwentyCommentsAndLeadingBlanksDropped) {
  ScratchDir dir("rdin_many");
  std::string text = "\n   \n";
  for (int i = 1; i <= 25; ++i) text += "comment " + std::to_string(i) + "\n";
  run(text);
  ASSERT_EQ(FILETAB.nhead, 20);
  for (int i = 1; i <= 20; ++i) EXPECT_EQ(head(i), "comment " + std::to_string(i));
}

// The line has 1 + 60 * 5 = 301 characters, of which the last 45 are lost.
TEST_F(Rdin, LongCommentIsCutTo256Characters) {
  ScratchDir dir("rdin_long");
  std::string line = "c";
  for (int i = 0; i < 60; ++i) line += " word";
  run(line + "\n");
  ASSERT_EQ(FILETAB.nhead, 1);
  EXPECT_EQ(FILETAB.headln(1).view(), std::string_view(line).substr(0, 256));
}

// Unit 12 stays open between the two calls, so the second finds the text only because RDIN goes
// back to the start. The comment count is 1, not 2: each call starts its list afresh.
TEST_F(Rdin, RereadRewindsTheInputUnit) {
  ScratchDir dir("rdin_twice");
  testing::spit("fort.12", "JOB: once\nremark\n");
  output_to_file();
  RDIN();
  RDIN();
  recio::close(6);
  recio::close(12);
  EXPECT_EQ(FILETAB.jobname.trimmed(), "once");
  EXPECT_EQ(FILETAB.nhead, 1);
}

// An empty file, one of blank lines and one holding nothing but separators are treated alike,
// since none of them yields a word.
TEST_F(Rdin, InputWithoutWordsIsFatal) {
  for (const char* text : {"", "\n   \n", " , = ,\n\t\n"}) {
    ScratchDir dir("rdin_empty");
    testing::spit("fort.12", text);
    // The output unit is opened inside the child, so the message goes to the file out, which the
    // parent reads once the child has exited. The empty pattern puts no condition on the error
    // stream.
    EXPECT_EXIT((output_to_file(), RDIN()), ::testing::ExitedWithCode(1), "");
    EXPECT_NE(testing::slurp("out").find("  The input file is empty!\n"), std::string::npos);
  }
}

}  // namespace
}  // namespace tarvex
