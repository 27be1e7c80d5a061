// The unit table: connections, default files, standard streams, formatted records, truncation,
// direct access bookkeeping, statuses and the flush at exit.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "core/ftext.h"
#include "recio/recio.h"
#include "support/scratch.h"

namespace {

using namespace tarvex;
using tarvex::testing::ScratchDir;
using tarvex::testing::slurp;
using tarvex::testing::spit;
namespace fs = std::filesystem;

// Bare names of the entries in the current directory, without descending into subdirectories; the
// set makes comparisons independent of iteration order.
std::set<std::string> listing() {
  std::set<std::string> s;
  for (auto& e : fs::directory_iterator(".")) s.insert(e.path().filename().string());
  return s;
}

recio::OpenSpec spec_for(const std::string& file, const std::string& status = "unknown") {
  recio::OpenSpec s;
  s.file = file;
  s.status = status;
  return s;
}

// The environment is process-wide, so FORT33 is cleared first in case the shell set it, and FORT34
// is cleared afterwards so that later tests do not inherit it.
TEST(Units, DefaultConnectionUsesFortEnvironmentThenFortN) {
  ScratchDir dir("def");
  ::unsetenv("FORT33");
  EXPECT_EQ(recio::default_file_name(33), "fort.33");
  ASSERT_EQ(recio::write_line(33, "to fort.33"), 0);
  ASSERT_EQ(recio::close(33), 0);
  EXPECT_EQ(slurp("fort.33"), "to fort.33\n");
  ::setenv("FORT34", "named.dat", 1);
  EXPECT_EQ(recio::default_file_name(34), "named.dat");
  ASSERT_EQ(recio::write_list(34, 5), 0);
  ASSERT_EQ(recio::close(34), 0);
  ::unsetenv("FORT34");
  // List output right-adjusts a 32-bit integer in 12 columns, hence eleven blanks before the 5.
  EXPECT_EQ(slurp("named.dat"), "           5\n");
  EXPECT_FALSE(fs::exists("fort.34"));
}

TEST(Units, MissingDefaultFileReadsAsEmptyAndIsNotCreated) {
  ScratchDir dir("miss");
  std::string line;
  EXPECT_EQ(recio::read_line(35, line), recio::END);
  std::int32_t i = 0;
  EXPECT_EQ(recio::read_list(35, i), recio::END);
  // The failed read still connects the unit, so opened and exists differ here and the unit has to
  // be closed.
  EXPECT_TRUE(recio::inquire(35).opened);
  EXPECT_FALSE(recio::inquire(35).exists);
  EXPECT_EQ(recio::close(35), 0);
  EXPECT_EQ(recio::read_unformatted(36, i), recio::END);
  EXPECT_EQ(recio::close(36), 0);
  EXPECT_TRUE(listing().empty());
}

TEST(Units, StandardStreamsAndConsole) {
  ScratchDir dir("std");
  ::testing::internal::CaptureStdout();
  ASSERT_EQ(recio::write_list(6, "on unit 6"), 0);
  // Opening unit 6 moves it off stdout. CONSOLE keeps writing to stdout meanwhile, and closing 6
  // puts it back there, so the captured text lacks just the line that went to the file.
  ASSERT_EQ(recio::open(6, spec_for("out")), 0);
  ASSERT_EQ(recio::write_list(6, "in the file"), 0);
  ASSERT_EQ(recio::write(recio::CONSOLE, "(a)", "console"), 0);
  ASSERT_EQ(recio::close(6), 0);
  ASSERT_EQ(recio::write_line(6, "stdout again"), 0);
  std::fflush(stdout);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), " on unit 6\nconsole\nstdout again\n");
  EXPECT_EQ(slurp("out"), " in the file\n");
  ::testing::internal::CaptureStderr();
  ASSERT_EQ(recio::write_list(0, "log"), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), " log\n");
  // No open followed the close, yet the unit counts as connected because it fell back to its
  // standard stream.
  EXPECT_TRUE(recio::inquire(6).opened);
}

TEST(Units, OpenStatusesAndClose) {
  ScratchDir dir("st");
  // A failed open must leave nothing behind: neither a connected unit nor an empty file.
  EXPECT_EQ(recio::open(40, spec_for("nothere", "old")), recio::E_NOTFOUND);
  EXPECT_FALSE(recio::inquire(40).opened);
  EXPECT_TRUE(listing().empty());
  spit("there", "a\nb\n");
  EXPECT_EQ(recio::open(40, spec_for("there", "new")), recio::E_EXISTS);
  ASSERT_EQ(recio::open(40, spec_for("there", "old")), 0);
  EXPECT_EQ(recio::open(41, spec_for("there", "old")), recio::E_OPEN);  // one file, one unit
  auto info = recio::inquire(40);
  EXPECT_TRUE(info.opened);
  EXPECT_TRUE(info.exists);
  EXPECT_EQ(info.name, "there");
  EXPECT_TRUE(info.formatted);
  EXPECT_TRUE(recio::inquire_file("there").opened);
  EXPECT_FALSE(recio::inquire_file("elsewhere").exists);
  ASSERT_EQ(recio::close(40), 0);
  EXPECT_FALSE(recio::inquire_file("there").opened);
  EXPECT_EQ(slurp("there"), "a\nb\n");  // open and close change nothing
  // Replace empties the file although nothing is written before the close.
  ASSERT_EQ(recio::open(40, spec_for("there", "replace")), 0);
  ASSERT_EQ(recio::close(40), 0);
  EXPECT_EQ(slurp("there"), "");
  ASSERT_EQ(recio::open(40, spec_for("there")), 0);
  // The second argument makes close delete the file.
  ASSERT_EQ(recio::close(40, true), 0);
  EXPECT_FALSE(fs::exists("there"));
  // A scratch unit needs no file name, and its file is gone after close; with "there" deleted
  // above, the listing must then be empty.
  recio::OpenSpec s;
  s.status = "scratch";
  ASSERT_EQ(recio::open(42, s), 0);
  ASSERT_EQ(recio::write_line(42, "scratch"), 0);
  ASSERT_EQ(recio::rewind(42), 0);
  std::string l;
  ASSERT_EQ(recio::read_line(42, l), 0);
  EXPECT_EQ(l, "scratch");
  ASSERT_EQ(recio::close(42), 0);
  EXPECT_TRUE(listing().empty());
  EXPECT_EQ(recio::close(43), 0);  // closing an unconnected unit
  EXPECT_EQ(recio::write_line(-3, "x"), recio::E_BADUNIT);
}

TEST(Units, AppendKeepsWhatStands) {
  ScratchDir dir("app");
  spit("log.txt", "earlier\n");
  recio::OpenSpec s = spec_for("log.txt");
  s.position = "append";
  // Unit 0 is standard error by default; the open redirects it to the file, and the append
  // position puts the new record after the old one.
  ASSERT_EQ(recio::open(0, s), 0);
  ASSERT_EQ(recio::write_list(0, "later"), 0);
  ASSERT_EQ(recio::close(0), 0);
  EXPECT_EQ(slurp("log.txt"), "earlier\n later\n");
}

TEST(Units, FormattedLinesCarriageReturnsPaddingAndNonAdvancing) {
  ScratchDir dir("fmt");
  spit("fort.44", "abc\r\n12345678\nlast-no-newline");
  FText<10> t;
  ASSERT_EQ(recio::read(44, "(a10)", recio::Txt{t.c, 10}), 0);
  EXPECT_EQ(t.str(), "abc       ");  // CR dropped, short line padded
  std::int32_t a = 0, b = 0;
  // The final false leaves the record open: (i3) takes 123 from 12345678, and the next read_line
  // gets the remaining 45678 rather than a new line.
  ASSERT_EQ(recio::read_formatted(44, "(i3)", recio::detail::items(a), false), 0);
  std::string rest;
  ASSERT_EQ(recio::read_line(44, rest), 0);  // the rest of the record left open
  EXPECT_EQ(a, 123);
  EXPECT_EQ(rest, "45678");
  // A last line without a newline is still a full record; END comes on the read after it.
  ASSERT_EQ(recio::read_line(44, rest), 0);
  EXPECT_EQ(rest, "last-no-newline");
  EXPECT_EQ(recio::read(44, "(i3)", b), recio::END);
  ASSERT_EQ(recio::close(44), 0);

  ASSERT_EQ(recio::write_noadvance(45, "(a)", "ab"), 0);
  ASSERT_EQ(recio::write_noadvance(45, "(i3)", 7), 0);
  // This write begins at column 6 of the record, after "ab  7", so t2 means column 7 there: T
  // overwrites the d of "cd", giving "ab  7cT".
  ASSERT_EQ(recio::write(45, "(a,t2,a)", "cd", "T"), 0);  // tabs count from where the write began
  ASSERT_EQ(recio::write_noadvance(45, "(a)", "part"), 0);
  ASSERT_EQ(recio::write_line(45, " done"), 0);
  // Close must end this open record with a newline.
  ASSERT_EQ(recio::write_noadvance(45, "(a)", "pending at close"), 0);
  ASSERT_EQ(recio::close(45), 0);
  EXPECT_EQ(slurp("fort.45"), "ab  7cT\npart done\npending at close\n");
}

TEST(Units, SequentialWriteTruncatesBehindTheRecord) {
  ScratchDir dir("trunc");
  for (const char* l : {"one", "two", "three"}) ASSERT_EQ(recio::write_line(46, l), 0);
  ASSERT_EQ(recio::rewind(46), 0);
  std::string l;
  ASSERT_EQ(recio::read_line(46, l), 0);
  // With one record read, the write lands on "two" and cuts off "three" as well, so the following
  // read finds the end.
  ASSERT_EQ(recio::write_line(46, "TWO"), 0);
  ASSERT_EQ(recio::read_line(46, l), recio::END);
  ASSERT_EQ(recio::close(46), 0);
  EXPECT_EQ(slurp("fort.46"), "one\nTWO\n");

  recio::OpenSpec s = spec_for("u.bin", "replace");
  s.form = "unformatted";
  ASSERT_EQ(recio::open(47, s), 0);
  // A record is its data between two 4-byte length markers: 4 + 4 + 8 + 4 = 20 bytes for an
  // integer and a double, 4 + 4 + 4 = 12 for an integer alone.
  for (std::int32_t i = 1; i <= 3; ++i) ASSERT_EQ(recio::write_unformatted(47, i, 2.0 * i), 0);
  ASSERT_EQ(recio::rewind(47), 0);
  std::int32_t i = 0;
  // Asking for the integer alone still moves past the whole record, so the write starts at byte 20
  // and drops records two and three.
  ASSERT_EQ(recio::read_unformatted(47, i), 0);
  ASSERT_EQ(recio::write_unformatted(47, std::int32_t{9}), 0);
  ASSERT_EQ(recio::close(47), 0);
  EXPECT_EQ(slurp("u.bin").size(), 20u + 12u);
  recio::OpenSpec s2 = spec_for("u.bin", "old");
  s2.form = "unformatted";
  ASSERT_EQ(recio::open(47, s2), 0);
  double x = 0;
  ASSERT_EQ(recio::read_unformatted(47, i, x), 0);
  EXPECT_EQ(x, 2.0);
  ASSERT_EQ(recio::read_unformatted(47, i), 0);
  EXPECT_EQ(i, 9);
  EXPECT_EQ(recio::read_unformatted(47, i), recio::END);
  ASSERT_EQ(recio::close(47), 0);
}

TEST(Units, UnformattedMarkersChecked) {
  ScratchDir dir("mark");
  // The explicit length is needed because the literal holds zero bytes. The leading marker says 4
  // and the trailing one 5, and that mismatch must be reported.
  spit("bad.bin", std::string("\x04\0\0\0\x01\0\0\0\x05\0\0\0", 12));
  recio::OpenSpec s = spec_for("bad.bin", "old");
  s.form = "unformatted";
  ASSERT_EQ(recio::open(48, s), 0);
  std::int32_t i;
  EXPECT_EQ(recio::read_unformatted(48, i), recio::E_CORRUPT);
  ASSERT_EQ(recio::close(48), 0);
  // The marker promises 8 data bytes, but the file ends after 2 of them.
  spit("cut.bin", std::string("\x08\0\0\0\x01\0", 6));
  s.file = "cut.bin";
  ASSERT_EQ(recio::open(48, s), 0);
  EXPECT_EQ(recio::read_unformatted(48, i), recio::E_CORRUPT);
  ASSERT_EQ(recio::close(48), 0);
  // a formatted read on an unformatted unit
  EXPECT_EQ(recio::open(48, s), 0);
  std::string l;
  EXPECT_EQ(recio::read_line(48, l), recio::E_MODE);
  ASSERT_EQ(recio::close(48), 0);
}

TEST(Units, DirectAccessRecordsNeverWritten) {
  ScratchDir dir("da");
  recio::OpenSpec s = spec_for("d.bin", "replace");
  s.access = "direct";
  // The length counts 4-byte units, so a record is 8 bytes and holds one double.
  s.recl = 2;
  ASSERT_EQ(recio::open(50, s), 0);
  EXPECT_EQ(recio::inquire(50).recl, 2);
  EXPECT_TRUE(recio::inquire(50).direct);
  double x = 1.25, y = 0;
  ASSERT_EQ(recio::write_direct(50, 1, x), 0);
  // Writing record 4 extends the file over records 2 and 3. The file size cannot tell that these
  // are holes, so the unit has to keep track of which records were written.
  ASSERT_EQ(recio::write_direct(50, 4, 2 * x), 0);
  EXPECT_EQ(recio::read_direct(50, 2, y), recio::E_NOREC);  // a hole inside the file
  EXPECT_EQ(recio::read_direct(50, 5, y), recio::E_NOREC);  // past the end
  EXPECT_EQ(recio::read_direct(50, 0, y), recio::E_NOREC);
  ASSERT_EQ(recio::read_direct(50, 4, y), 0);
  EXPECT_EQ(y, 2.5);
  ASSERT_EQ(recio::write_direct(50, 3, x), 0);
  ASSERT_EQ(recio::write_direct(50, 2, x), 0);
  ASSERT_EQ(recio::read_direct(50, 2, y), 0);
  double two[2] = {1, 2};
  // Two doubles need 16 bytes against a record of 8; both directions refuse the transfer.
  EXPECT_EQ(recio::write_direct(50, 1, recio::arr(two, 2)), recio::E_RECL);
  EXPECT_EQ(recio::read_direct(50, 1, recio::arr(two, 2)), recio::E_RECL);
  EXPECT_EQ(recio::write_unformatted(50, x), recio::E_MODE);
  ASSERT_EQ(recio::close(50), 0);
  EXPECT_EQ(slurp("d.bin").size(), 32u);
  // records of a file that already existed count as written
  s.status = "old";
  ASSERT_EQ(recio::open(50, s), 0);
  ASSERT_EQ(recio::read_direct(50, 3, y), 0);
  EXPECT_EQ(y, 1.25);
  // The existing file holds 32 / 8 = 4 records.
  EXPECT_EQ(recio::read_direct(50, 5, y), recio::E_NOREC);
  ASSERT_EQ(recio::close(50), 0);
  EXPECT_EQ(recio::write_direct(51, 1, x), recio::E_BADUNIT);  // direct access needs an open
}

TEST(Units, DirectAccessBeyondFourGigabytes) {
  ScratchDir dir("big");
  recio::OpenSpec s = spec_for("big.bin", "replace");
  s.access = "direct";
  s.recl = 1024;  // 4096 bytes
  ASSERT_EQ(recio::open(52, s), 0);
  // Record 1500000 starts at 1499999 * 4096 = 6143995904, above 2^32, so a 32-bit offset would
  // wrap round to a wrong place.
  const std::int64_t rec = 1500000;  // starts past 6e9 bytes (a sparse file)
  std::vector<double> a(512), b(512);
  for (int i = 0; i < 512; ++i) a[i] = i + 0.5;
  ASSERT_EQ(recio::write_direct_bytes(52, rec, a.data(), 4096), 0);
  ASSERT_EQ(recio::read_direct_bytes(52, rec, b.data(), 4096), 0);
  EXPECT_EQ(a, b);
  // The neighbouring record lies in the hole, and a request shorter than the record gets the same
  // answer.
  EXPECT_EQ(recio::read_direct_bytes(52, rec - 1, b.data(), 8), recio::E_NOREC);
  ASSERT_EQ(recio::close(52, true), 0);
}

TEST(Units, InternalRecords) {
  std::string out;
  ASSERT_EQ(recio::write_internal(out, "(i7)", 42), 0);
  EXPECT_EQ(out, "     42");
  // The new text replaces what out held. A slash starts a new record, shown as a newline between
  // the two, with none at the end.
  ASSERT_EQ(recio::write_internal(out, "(i2/i2)", 1, 2), 0);
  EXPECT_EQ(out, " 1\n 2");
  char buf[8];
  // The buffer is padded with blanks and gets no terminating zero, hence the explicit length in
  // the comparison.
  ASSERT_EQ(recio::write_internal_fixed(buf, 8, "(a)", recio::detail::items("abc")), 0);
  EXPECT_EQ(std::string(buf, 8), "abc     ");
  EXPECT_EQ(recio::write_internal_fixed(buf, 2, "(a)", recio::detail::items("abc")), recio::E_RECL);
  std::int32_t i = 0;
  double d = 0;
  ASSERT_EQ(recio::read_internal("  1234", "(i7)", i), 0);
  EXPECT_EQ(i, 1234);
  // The decimal point in the field overrides the .0 of d25.0. The comparison is exact, so the
  // conversion may not lose the last bit.
  ASSERT_EQ(recio::read_internal("  1.2345678901234567D+02", "(d25.0)", d), 0);
  EXPECT_EQ(d, 123.45678901234567);
  EXPECT_EQ(recio::read_internal("  x", "(i7)", i), recio::E_CONVERT);
  // The slash asks for a second record, which a one-line string does not have.
  EXPECT_EQ(recio::read_internal("1", "(i1/i1)", i, i), recio::END);
  EXPECT_EQ(recio::write_internal(out, "(i3", 1), recio::E_FORMAT);
  // Hollerith counts past the end of the format, however long the count
  EXPECT_EQ(recio::write_internal(out, "(99999999999999999999habc)"), recio::E_FORMAT);
  // The count is 2^64 + 5, which would wrap to 5 in 64-bit arithmetic.
  EXPECT_EQ(recio::write_internal(out, "(i2,18446744073709551621hxyz)", 1), recio::E_FORMAT);
  EXPECT_EQ(recio::write_internal(out, "(*p,f5.1)", 1.0), recio::E_FORMAT);  // '*' repeats groups only
  EXPECT_EQ(recio::write_internal(out, "(*i2)", 1), recio::E_FORMAT);
  EXPECT_EQ(recio::write_internal(out, "(4habcd,i2)", 1), 0);
  EXPECT_EQ(out, "abcd 1");
  EXPECT_EQ(recio::write_internal(out, "(f8.3)", 1), recio::E_ITEM);
}

TEST(Units, ErrorsWriteNothing) {
  ScratchDir dir("err");
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(recio::open(60, spec_for("missing", "old")), recio::E_NOTFOUND);
  spit("f.txt", "12\nab\n");
  ASSERT_EQ(recio::open(61, spec_for("f.txt", "old")), 0);
  std::int32_t i = 0;
  ASSERT_EQ(recio::read(61, "(i2)", i), 0);
  // The failed conversion still uses up its record, which is why the next read meets the end; i
  // keeps the 12 of the first read.
  EXPECT_EQ(recio::read(61, "(i2)", i), recio::E_CONVERT);  // letters are not a number
  EXPECT_EQ(recio::read(61, "(i2)", i), recio::END);        // and end of file is told apart
  EXPECT_EQ(i, 12);
  ASSERT_EQ(recio::close(61), 0);
  recio::OpenSpec s = spec_for("d.bin", "replace");
  s.access = "direct";
  s.recl = 1;
  ASSERT_EQ(recio::open(62, s), 0);
  EXPECT_EQ(recio::read_direct(62, 1, i), recio::E_NOREC);
  ASSERT_EQ(recio::close(62), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(listing(), (std::set<std::string>{"d.bin", "f.txt"}));
  EXPECT_EQ(slurp("d.bin"), "");
  EXPECT_EQ(slurp("f.txt"), "12\nab\n");
  for (int st : std::vector<int>{recio::END, recio::E_NOTFOUND, recio::E_CONVERT, recio::E_NOREC})
    EXPECT_STRNE(recio::status_text(st), "unknown error");
}

// Every road out of the process flushes and closes the units, exit(1) included.
TEST(UnitsDeathTest, ExitFlushesEveryUnit) {
  ScratchDir dir("exit");
  // The block runs in a child process that shares this directory, so the parent can inspect the
  // files afterwards. No unit is closed in the block: the files are completed through exit.
  EXPECT_EXIT(
      {
        recio::write_line(70, "written before exit");
        recio::write_unformatted(71, std::int32_t{5});
        recio::write_noadvance(72, "(a)", "open record");
        std::exit(1);
      },
      ::testing::ExitedWithCode(1), "");
  EXPECT_EQ(slurp("fort.70"), "written before exit\n");
  EXPECT_EQ(slurp("fort.71").size(), 12u);
  // The open record is ended with a newline, as an ordinary close does.
  EXPECT_EQ(slurp("fort.72"), "open record\n");
}

}  // namespace
