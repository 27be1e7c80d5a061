/*
 * Follows the start of a run from the inside out: cutting a path from the command line, turning
 * text into records on unit 6, attaching the log and output files, and finally running the whole
 * program. The first tests call the functions in process and close the units before they read a
 * file back. The last group is compiled only when TARVEX_EXE is defined. It exchanges nothing with
 * the program but its arguments, its exit status and files in the current directory: nextex goes
 * in, and out, the log and console are read afterwards.
 */
#include "frame/startup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "frame_support.h"
#include "recio/recio.h"
#include "support/scratch.h"

namespace tarvex {
namespace {

namespace fs = std::filesystem;
using frametest::FrameFixture;
using frametest::file_lines;
using tarvex::testing::run_command;
using tarvex::testing::slurp;
using tarvex::testing::spit;

// The token is matched with its case. Stars after it become blanks, including those of a second
// token, so a*PATH*b gives "a PATH b". Trailing blanks are kept at this stage.
TEST(PathArgument, TakesTheTextAfterTheFirstTokenWithStarsAsBlanks) {
  struct Case {
    std::string cmdline;
    std::string path;  // expected path; length of it
    // Needed beside the path because an empty path after the token and a missing token both give
    // length 0; they differ in whether the buffer may be written.
    bool found;
  };
  const Case cases[] = {
      {"tarvex *PATH*C:\\jobs\\my*job", "C:\\jobs\\my job", true},
      {"tarvex *PATH*abc   ", "abc   ", true},
      {"tarvex *PATH*abc extra", "abc extra", true},
      {"tarvex *path*abc", "", false},
      {"tarvex *PATH*a*PATH*b", "a PATH b", true},
      {"tarvex *PATH*", "", true},
      {"tarvex", "", false},
      {"x*PATH* lead", " lead", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cmdline);
    char path[kPathBuffer];
    std::memset(path, '#', sizeof path);
    // Starts nonzero, so a length of 0 in the cases without a token must have been stored by the
    // call.
    std::int32_t length = kPathBuffer;
    get_path_argument_from(c.cmdline, path, length);
    EXPECT_EQ(length, static_cast<std::int32_t>(c.path.size()));
    EXPECT_EQ(std::string(path, static_cast<std::size_t>(length)), c.path);
    if (!c.found) {
      EXPECT_EQ(path[0], '#');  // left untouched
    }
  }
}

TEST(PathArgument, ALongCommandLineIsCutNotOverrun) {
  const std::string cmd = "tarvex *PATH*" + std::string(5000, 'a');
  char path[kPathBuffer];
  std::int32_t length = 0;
  get_path_argument_from(cmd, path, length);
  // The command line is cut to kPathBuffer - 1 characters before the path is taken, and "tarvex
  // *PATH*" uses 13 of them.
  EXPECT_EQ(length, kPathBuffer - 1 - 13);
  EXPECT_EQ(std::string(path, static_cast<std::size_t>(length)), std::string(kPathBuffer - 14, 'a'));
}

// Gives each test an empty file "out" on unit 6. If the open fails, the fatal assertion in SetUp
// keeps the test body from running.
class LineWriter : public FrameFixture {
 protected:
  void SetUp() override {
    FrameFixture::SetUp();
    recio::OpenSpec conn;
    conn.file = "out";
    conn.status = "replace";
    ASSERT_EQ(recio::open(6, conn), 0);
  }
};

TEST_F(LineWriter, EveryOutputLineEndsExactlyOneRecord) {
  output_line("");
  output_line(" Reason for exit: x");
  // A newline at the end closes the record and must not add an empty one after it, whereas the
  // newline inside "a\nb" splits the text in two.
  output_line("ends with newline\n");
  // Long text is broken into records of at most 1024 characters: 2500 = 1024 + 1024 + 452.
  output_line(std::string(2500, 'z').c_str());
  output_line("a\nb");
  FORTIO("  fortio keeps its blanks  ");
  close_units();
  const auto got = out();
  // Six calls give nine records: the long line counts three times and "a\nb" twice.
  ASSERT_EQ(got.size(), 9u);
  EXPECT_EQ(got[0], "");
  EXPECT_EQ(got[1], " Reason for exit: x");
  EXPECT_EQ(got[2], "ends with newline");
  EXPECT_EQ(got[3], std::string(1024, 'z'));
  EXPECT_EQ(got[4], std::string(1024, 'z'));
  EXPECT_EQ(got[5], std::string(452, 'z'));
  EXPECT_EQ(got[6], "a");
  EXPECT_EQ(got[7], "b");
  EXPECT_EQ(got[8], "  fortio keeps its blanks  ");
}

TEST_F(LineWriter, PendingCharactersWaitForTheNextNewline) {
  hook_output("abc");
  hook_output("def");
  // Closing the unit does not push out the unfinished line, so the file is still empty here. The
  // characters are held outside the connection and survive the reopening below.
  close_units();
  EXPECT_EQ(slurp("out"), "");
  recio::OpenSpec conn;
  conn.file = "out";
  conn.position = "append";
  ASSERT_EQ(recio::open(6, conn), 0);
  hook_output("\n");
  close_units();
  EXPECT_EQ(slurp("out"), "abcdef\n");
}

TEST_F(FrameFixture, SetionumAndStdioOpenLogAndOutputForAppending) {
  // Both files get earlier content first, so that an open which truncated or replaced them would
  // show up in the final comparison.
  spit("out", "earlier program\n");
  spit("my job.txt", "earlier log\n");
  // SETIONUM has to come before STDIO: it sets the unit numbers, and STDIO then connects the files
  // to them.
  SETIONUM();
  EXPECT_EQ(IOUNIT.iout, 6);
  EXPECT_EQ(IOUNIT.ioutsav, 6);
  EXPECT_EQ(RUNCTL.ilog, 0);
  // The log name is the path without its trailing blanks plus ".txt", here "my job.txt".
  STDIO("my job   ");
  // List output puts one blank in front of the item, which is why the expected lines begin with
  // two.
  recio::write_list(IOUNIT.iout, " to out");
  recio::write_list(RUNCTL.ilog, " to log");
  close_units();
  EXPECT_EQ(slurp("out"), "earlier program\n  to out\n");
  EXPECT_EQ(slurp("my job.txt"), "earlier log\n  to log\n");
}

TEST_F(FrameFixture, AnEmptyPathGivesTheLogFileDotTxt) {
  SETIONUM();
  STDIO("");
  recio::write_list(RUNCTL.ilog, " x");
  close_units();
  EXPECT_EQ(slurp(".txt"), "  x\n");
}

// ---- the executable ----
#ifdef TARVEX_EXE

std::string quote(const std::string& s) {
  // Inside single quotes the shell leaves stars and blanks alone, so *PATH* reaches the program
  // without file name expansion.
  std::string q = "'";
  for (char c : s) {
    // A single quote cannot stand inside single quotes. It closes the string, adds an escaped
    // quote and opens a new one: a'b becomes 'a'\''b'.
    if (c == '\'') q += "'\\''";
    else q += c;
  }
  return q + "'";
}

// Runs tarvex in the current directory with the given arguments; console output to "console".
int run_tarvex(const std::vector<std::string>& args) {
  std::string cmd = quote(TARVEX_EXE);
  for (const auto& a : args) cmd += " " + quote(a);
  // Standard error joins the console file, and input from /dev/null keeps the program from waiting
  // on a terminal.
  return run_command(cmd + " >console 2>&1 </dev/null");
}

class Executable : public ::testing::Test {
 protected:
  tarvex::testing::ScratchDir dir_;
};

TEST_F(Executable, LogFileNamesFollowTheCommandLine) {
  struct Case {
    std::vector<std::string> args;
    std::string log;
  };
  // Separate arguments are joined by one blank before the path is cut, so "*PATH*abc" and "extra"
  // name "abc extra.txt". Text in front of the token does not count.
  const Case cases[] = {
      {{"*PATH*my*job"}, "my job.txt"},
      {{"*PATH*abc   "}, "abc.txt"},
      {{"*PATH*abc", "extra"}, "abc extra.txt"},
      {{"*path*abc"}, ".txt"},
      {{"*PATH*a*PATH*b"}, "a PATH b.txt"},
      {{}, ".txt"},
      {{"first", "*PATH*sub/dir*x"}, "sub/dir x.txt"},
  };
  // The last case puts its log in this directory, which has to exist before the run.
  fs::create_directory("sub");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.log);
    // This label selects no mode, so the program opens both files, writes nothing and ends with
    // status 0.
    spit("nextex", "nomode\n");
    EXPECT_EQ(run_tarvex(c.args), 0);
    EXPECT_TRUE(fs::exists(c.log));
    EXPECT_TRUE(fs::exists("out"));
    EXPECT_EQ(slurp(c.log), "");
    EXPECT_EQ(slurp("out"), "");
    EXPECT_EQ(slurp("console"), "");
    // Two cases share the name ".txt", and all share "out"; without the removal, a file left from
    // an earlier case would satisfy the existence checks.
    fs::remove(c.log);
    fs::remove("out");
  }
}

TEST_F(Executable, ModeLabelsDispatchOnTheirLeadingCharacters) {
  struct Case {
    std::string nextex;
    const char* mode;  // null: no mode runs
  };
  // A label matches when it begins with a mode name, so "localize" runs local, but "sorp" is too
  // short for sorpa. Case and leading blanks count, and the second line of the file is not looked
  // at.
  const Case cases[] = {
      {"dulm\n", "dulm"},          {"dulmxyzabcdef\n", "dulm"}, {"dulm      \n", "dulm"},
      {"sorpa1\n", "sorpa"},       {"probe\n", "probe"},        {"local\n", "local"},
      {"localize\r\n", "local"},   {"sorp\n", nullptr},         {" dulm\n", nullptr},
      {"DULM\n", nullptr},         {"\n", nullptr},             {"xxxxxxxxxxdulm\n", nullptr},
      {"dul\ndulm\n", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nextex);
    spit("out", "kept\n");
    // The log is appended to, so it is emptied for each case; otherwise the error lines of earlier
    // cases would add up.
    spit("job.txt", "");
    spit("nextex", c.nextex);
    const int st = run_tarvex({"*PATH*job"});
    const auto lines = file_lines("out");
    if (!c.mode) {
      EXPECT_EQ(st, 0);
      EXPECT_EQ(slurp("out"), "kept\n");
      EXPECT_EQ(slurp("job.txt"), "");
    } else {
      EXPECT_EQ(st, 1);
      // A fatal assertion, because the checks below index up to lines[5] and lines.size() - 5.
      ASSERT_GE(lines.size(), 6u);
      EXPECT_EQ(lines[0], "kept");
      EXPECT_EQ(lines[3], "  ERROR: fatal error -- debug information follows");
      // A built driver starts by restoring the job's state, which this directory lacks; the
      // others end at once with a line naming the mode.
      const std::string mode = c.mode;
      if (mode == "dulm" || mode == "sorpa" || mode == "probe" || mode == "local")
        EXPECT_EQ(lines[5], "  unit           50  is empty; no data restored");
      else
        EXPECT_EQ(lines[5], " " + mode + " mode is not built yet");
      // Counted from the end, so the number of debug lines in front of it does not matter.
      EXPECT_EQ(lines[lines.size() - 5],
                " Reason for exit: No error text returned (see output file for details)");
      EXPECT_EQ(file_lines("job.txt"),
                std::vector<std::string>{"  ERROR: fatal error -- see standard output"});
    }
    EXPECT_EQ(slurp("nextex"), c.nextex);  // the control file stays
    EXPECT_EQ(slurp("console"), "");
  }
}

TEST_F(Executable, MissingOrEmptyControlFileEndsThroughTheProtocol) {
  // No nextex exists yet, so the open fails. The second run has an empty one, which opens but
  // fails at the first read.
  EXPECT_EQ(run_tarvex({"*PATH*job"}), 1);
  auto lines = file_lines("out");
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[4], " Error opening file nextex in subr fortmain");
  EXPECT_EQ(lines[lines.size() - 5],
            " Reason for exit: No error text returned (see output file for details)");

  // Output is appended, so the old file must go for lines[4] to belong to the second run. The log
  // is kept and collects one error line from each run.
  fs::remove("out");
  spit("nextex", "");
  EXPECT_EQ(run_tarvex({"*PATH*job"}), 1);
  lines = file_lines("out");
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[4], " Error reading from unit 70 in subr fortmain");
  EXPECT_EQ(file_lines("job.txt"), (std::vector<std::string>{
                                       "  ERROR: fatal error -- see standard output",
                                       "  ERROR: fatal error -- see standard output"}));
}

TEST_F(Executable, UnopenableLogOrOutputEndsOnTheConsole) {
  // A log file name far past what the file system takes.
  spit("nextex", "dulm\n");
  EXPECT_EQ(run_tarvex({"*PATH*" + std::string(2000, 'a')}), 1);
  auto con = file_lines("console");
  ASSERT_GE(con.size(), 3u);
  EXPECT_EQ(con[0], " ** UNABLE TO OPEN LOG FILE **");
  EXPECT_EQ(con[2], " Reason for exit: No error text returned (see output file for details)");
  // The log is opened first, so its failure ends the run before the output file is created.
  EXPECT_FALSE(fs::exists("out"));

  // A directory in place of the file makes the open fail, this time after the log has been
  // created.
  fs::create_directory("out");
  EXPECT_EQ(run_tarvex({"*PATH*job"}), 1);
  con = file_lines("console");
  ASSERT_GE(con.size(), 3u);
  EXPECT_EQ(con[0], " ** UNABLE TO OPEN OUTPUT FILE **");
  EXPECT_EQ(con[2], " Reason for exit: No error text returned (see output file for details)");
  EXPECT_TRUE(fs::exists("job.txt"));
}

#endif  // TARVEX_EXE

}  // namespace
}  // namespace tarvex
