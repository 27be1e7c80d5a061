/*
 * Checks the texts, the log lines and the exit status of the routines that report errors or end
 * the job. A call that ends the process runs in a child under EXPECT_EXIT, and the parent then
 * reads the files the child left. Expected output is put together from kHeader, the message lines
 * and banner_and_totals. The exit report after them holds times that vary, so strip_exit_report
 * checks it by pattern and cuts it off before the exact comparison. Routines that return run in
 * the test process, which must close the units before it reads the files.
 */
#include "frame/fatal.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <fcntl.h>

#include <regex>
#include <string>
#include <vector>

#include "frame/startup.h"
#include "frame_support.h"
#include "recio/recio.h"
#include "state/blocks.h"

namespace tarvex {
namespace {

using frametest::FrameFixture;
using ::testing::ExitedWithCode;

// Lines are compared exactly, so the blank ones must keep their two blanks. The log does not get
// this header but a single line pointing to the output.
const std::vector<std::string> kHeader = {
    "  ", "  ", "  ERROR: fatal error -- debug information follows", "  "};

// Everything SPLAT writes up to the exit report, with both totals as given.
std::vector<std::string> banner_and_totals(const std::string& totals) {
  // One blank and 60 hyphens, used above and below the abort text.
  const std::string rule = " " + std::string(60, '-');
  return {"",
          "",
          rule,
          "  Tarvex cannot recover from this error and will now abort.",
          "  For technical support please contact:",
          "    the maintainers of this installation,",
          "    with the output file, the log file and the input of the job",
          "    that ended here.",
          rule,
          "",
          "",
          totals,
          "",
          "  "};
}

// The totals are printed from CPUTOT and not measured on the spot, so a child that has added
// nothing prints exact zeros and the line can be compared as text.
const std::string kZeroTotals = " Total cpu seconds     user:       0.000   user+sys:       0.000";

// Checks the exit report at the end of `lines` (reason line for `reason`, or none when null)
// and returns the lines before it.
std::vector<std::string> strip_exit_report(std::vector<std::string> lines, const char* reason) {
  // Two lines for the reason and four for the times, or just the four when there is no reason.
  const std::size_t n = reason ? 6 : 4;
  EXPECT_GE(lines.size(), n);
  // EXPECT_GE does not leave the function, so a short output has to return here. Otherwise the
  // unsigned subtraction below would wrap, for instance with 3 - 6, and index far outside the
  // vector.
  if (lines.size() < n) return {};
  std::size_t at = lines.size() - n;
  if (reason) {
    EXPECT_EQ(lines[at], " ");
    EXPECT_EQ(lines[at + 1], std::string(" Reason for exit: ") + reason);
    at += 2;
  }
  EXPECT_EQ(lines[at], " ");
  // Times differ from run to run, so only the form of these two lines is checked.
  EXPECT_TRUE(std::regex_match(lines[at + 1], frametest::wall_re())) << lines[at + 1];
  EXPECT_TRUE(std::regex_match(lines[at + 2], frametest::cpu_re())) << lines[at + 2];
  EXPECT_EQ(lines[at + 3], " ");
  // Cuts off only the lines checked above. Anything unexpected before them stays and fails the
  // caller's comparison.
  lines.resize(lines.size() - n);
  return lines;
}

// The reason for status 1, which the fatal routines below share because they all end with that
// status.
const char* const kCode1 = "No error text returned (see output file for details)";

class FatalTest : public FrameFixture {};

TEST_F(FatalTest, DieWritesTheWholeFrameAndExitsWithStatusOne) {
  EXPECT_EXIT(
      {
        open_units();
        DIE("confusion in fmallox - hang the programmer");
      },
      ExitedWithCode(1), "");
  std::vector<std::string> want = kHeader;
  want.push_back(" confusion in fmallox - hang the programmer");
  for (auto& l : banner_and_totals(kZeroTotals)) want.push_back(l);
  EXPECT_EQ(strip_exit_report(out(), kCode1), want);
  EXPECT_EQ(log(), std::vector<std::string>{"  ERROR: fatal error -- see standard output"});
}

TEST_F(FatalTest, DieKeepsTrailingBlanksAndPrintsTheJobTotals) {
  EXPECT_EXIT(
      {
        open_units();
        CPUTOT.totusr = 12.3456;
        CPUTOT.totsys = 1.0e9;  // wider than its field
        DIE("text  ");
      },
      ExitedWithCode(1), "");
  std::vector<std::string> want = kHeader;
  // DIE prints its text with the trailing blanks, unlike the error routines below, which trim the
  // names they are given.
  want.push_back(" text  ");
  // The user total is rounded to three decimals. The sum, 1000000012.346, needs 14 characters in a
  // field of 12, so the field is filled with asterisks.
  for (auto& l : banner_and_totals(" Total cpu seconds     user:      12.346   user+sys:************"))
    want.push_back(l);
  EXPECT_EQ(strip_exit_report(out(), kCode1), want);
}

TEST_F(FatalTest, ErrorRoutinesWriteTheirLineBetweenHeaderAndBanner) {
  struct Case {
    void (*run)();
    std::vector<std::string> message;  // lines on iout between header and banner
    std::vector<std::string> log;      // log lines after the pointer line
  };
  // Trailing blanks of file and routine names are dropped, and an all-blank name leaves the line
  // ending in "subr ". The variants ending in 2 add a line with the code to the output and a line
  // to the log, where the code has three columns: 39 appears as ( 39), 1006 as (***).
  const Case cases[] = {
      {[] { RDERROR(70, "fortmain"); }, {" Error reading from unit 70 in subr fortmain"}, {}},
      {[] { WRERROR(9, "saveit  "); }, {" Error writing to unit  9 in subr saveit"}, {}},
      {[] { OPERROR("nextex    ", "fortmain"); }, {" Error opening file nextex in subr fortmain"}, {}},
      {[] { OPERROR("a.dat", "        "); }, {" Error opening file a.dat in subr "}, {}},
      {[] { RDERROR2(7, "x", 39); },
       {" Error reading from unit  7 in subr x", " [ runtime error code     39 ]"},
       {" Error reading from unit   7 in subr x ( 39)"}},
      // A write that the system refuses (a full device): the record layer's code does not fit
      // the log's field, so a line of its own names it and the cause.
      {[] {
         recio::OpenSpec conn;
         conn.file = "/dev/full";
         recio::open(22, conn);
         recio::write_list(22, " runflags");
         // The code passed on is the one flush returns. The device /dev/full refuses data with "No
         // space left on device", which is how the cause gets into the text. The next case passes
         // a code directly and has no system cause to show.
         WRERROR2(22, "nextup", recio::flush(22));
       },
       {" Error writing to unit 22 in subr nextup", " [ runtime error code   1006 ]",
        " runtime error code 1006: write error: No space left on device"},
       {" Error writing to unit  22 in subr nextup (***)",
        " runtime error code 1006: write error: No space left on device"}},
      {[] { WRERROR2(22, "nextup", recio::E_RECL); },
       {" Error writing to unit 22 in subr nextup", " [ runtime error code   1012 ]",
        " runtime error code 1012: record longer than its length"},
       {" Error writing to unit  22 in subr nextup (***)", " runtime error code 1012: record longer than its length"}},
      {[] { OPERROR2("restart.in  ", "rstart", -1); },
       {" Error opening file restart.in in subr rstart", " [ runtime error code     -1 ]"},
       {" Error opening file restart.in in subr rstart ( -1)"}},
      {[] { CLERROR2(81, "clstrip", 5); },
       {" Error closing unit  81 in subr clstrip", " [ runtime error code      5 ]"},
       {" Error closing unit  81 in subr clstrip (  5)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message[0]);
    // Old files are removed so that a case cannot pass on the output of the case before it.
    std::remove("out");
    std::remove("job.txt");
    EXPECT_EXIT(
        {
          open_units();
          c.run();
        },
        ExitedWithCode(1), "");
    std::vector<std::string> want = kHeader;
    for (auto& l : c.message) want.push_back(l);
    for (auto& l : banner_and_totals(kZeroTotals)) want.push_back(l);
    EXPECT_EQ(strip_exit_report(out(), kCode1), want);
    // The pointer line comes first in the log in each case. Routines without a code add nothing
    // after it.
    std::vector<std::string> wlog = {"  ERROR: fatal error -- see standard output"};
    for (auto& l : c.log) wlog.push_back(l);
    EXPECT_EQ(log(), wlog);
  }
}

TEST_F(FatalTest, ReportingRoutinesReturnAndWriteOutputAndLog) {
  open_units();
  RDFAIL2(7, "x", 39);
  // Unit 123 fills its three columns, so the output shows "unit123" with no blank, while the log
  // has one more column. Code 1000 overflows the log field as 1006 does, but no line explaining it
  // is expected.
  WRFAIL2(123, "wr  ", 1000);
  OPFAIL2("f", "op", 2);
  // Code 0 is reported like the others; the routine does not treat it as success.
  CLFAIL2(1, "cl", 0);
  close_units();
  EXPECT_EQ(out(), (std::vector<std::string>{
                       " Error reading from unit  7 in subr x",
                       " [ runtime error code     39 ]",
                       " Error writing to unit123 in subr wr",
                       " [ runtime error code   1000 ]",
                       " Error opening file f in subr op",
                       " [ runtime error code      2 ]",
                       " Error closing unit   1 in subr cl",
                       " [ runtime error code      0 ]",
                   }));
  EXPECT_EQ(log(), (std::vector<std::string>{
                       " Error reading from unit   7 in subr x ( 39)",
                       " Error writing to unit 123 in subr wr (***)",
                       " Error opening file f in subr op (  2)",
                       " Error closing unit   1 in subr cl (  0)",
                   }));
}

TEST_F(FatalTest, GiveupReturnsAfterHeaderAndPointer) {
  open_units();
  GIVEUP();
  // Shows that GIVEUP came back and left the unit usable, with neither banner nor totals written.
  // List output puts a blank in front of the text, so " after" is read back with two.
  recio::write_list(IOUNIT.iout, " after");
  close_units();
  std::vector<std::string> want = kHeader;
  want.push_back("  after");
  EXPECT_EQ(out(), want);
  EXPECT_EQ(log(), std::vector<std::string>{"  ERROR: fatal error -- see standard output"});
}

TEST_F(FatalTest, ExitReportCoversTheWholeReasonTable) {
  struct Case {
    std::int32_t code;
    const char* reason;  // null: no reason lines
  };
  // Code 100 has an empty reason, not a null one, so its two reason lines are still printed. Codes
  // 102 and -1 lie outside the table and get the four time lines only. The status is the low byte
  // of the code, so -1 ends as 255.
  const Case cases[] = {
      {0, "Normal completion"},
      {1, kCode1},
      {9, "Insufficient memory available"},
      {70, "Initial Hessian too contaminated- try NOSYMTRY"},
      {99, "Geometry optimization has run out of cycles"},
      {100, ""},
      {101, "Unable to use wavefunction from archive due to missing basis set term. Use GUESS=CORE"},
      {102, nullptr},
      {-1, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    std::remove("out");
    // Status 0..255 is what the process can report; codes outside end as the OS truncates them.
    EXPECT_EXIT(
        {
          open_units();
          exit_with_reason(c.code);
        },
        ExitedWithCode(c.code & 0xff), "");
    // The report must be the whole output. With a null reason this also catches reason lines that
    // should not be there, since they would be left over.
    EXPECT_TRUE(strip_exit_report(out(), c.reason).empty());
  }
  for (int code = 0; code <= 101; ++code) {
    // An assertion, because building a std::string from a null pointer below would be undefined.
    ASSERT_NE(exit_reason_text(code), nullptr) << code;
    if (code != 100) {
      EXPECT_GT(std::string(exit_reason_text(code)).size(), 10u) << code;
    }
  }
  EXPECT_EQ(exit_reason_text(102), nullptr);
  // A sample from the middle of the table, which would show entries shifted by one even though
  // each has a text.
  EXPECT_STREQ(exit_reason_text(42),
               "Maximum number of SCF cycles must be greater than or equal to zero");
}

// Descriptor 1 is pointed at a file in the child only, so the parent's own standard output is
// untouched. SETIONUM runs in place of open_units, so the report has no output file to go to.
TEST_F(FatalTest, ExitReportWithoutLogOrOutputGoesToTheConsole) {
  // No unit opened: unit 6 is standard output.
  EXPECT_EXIT(
      {
        const int fd = ::open("console", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(fd, 1);
        SETIONUM();
        exit_with_reason(1);
      },
      ExitedWithCode(1), "");
  EXPECT_TRUE(strip_exit_report(frametest::file_lines("console"), kCode1).empty());
}

TEST_F(FatalTest, XerblaWritesToTheConsoleAndFollowsTheProtocol) {
  EXPECT_EXIT(
      {
        const int fd = ::open("console", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(fd, 1);
        open_units();
        XERBLA("DSYEV", 3);
      },
      ExitedWithCode(1), "");
  // Only the message about the parameter goes to the console. The output file gets the usual
  // frame, with no message line between header and banner.
  EXPECT_EQ(frametest::file_lines("console"),
            std::vector<std::string>{" ** On entry to DSYEV  parameter number  3 had an illegal value"});
  std::vector<std::string> want = kHeader;
  for (auto& l : banner_and_totals(kZeroTotals)) want.push_back(l);
  EXPECT_EQ(strip_exit_report(out(), kCode1), want);
}

}  // namespace
}  // namespace tarvex
