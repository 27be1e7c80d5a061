// Hand-off to the suite's driver: "runflags" and the pending command lines, read back by a
// Fortran program the way the driver reads them.
#include "files/handoff.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "recio/recio.h"
#include "state/blocks.h"
#include "support/output.h"
#include "support/scratch.h"

namespace tarvex {
namespace {

using tarvex::testing::have_program;
using tarvex::testing::run_command;
using tarvex::testing::ScratchDir;
using tarvex::testing::slurp;
using tarvex::testing::spit;

// Distinct values in every word that the hand-off reads.
void fill_state() {
  // The expected lists in the tests repeat these numbers literally, so a value changed here must
  // be changed there too. Because the state is global and tests alter it, SetUp calls this before
  // each one.
  IOUNIT.iout = 6;
  IOUNIT.ioutsav = 16;
  RUNCTL.ilog = 0;
  CPUTOT.totusr = 12.375;
  // One third has no finite decimal form, so it only survives the trip through text if enough
  // digits are written.
  CPUTOT.totsys = 1.0 / 3.0;
  STATEKW.igsssym = 501;
  STATEKW.igssgvb = 502;
  STATEKW.w23_3 = 503;
  STATEKW.w23_4 = 504;
  STATEKW.w23_5 = 505;
  STATEKW.locmode = 506;
  STATEKW.idft = 507;
  STATEKW.multip = 3;
  STATEKW.ngvb = 3;
  STATEKW.ngvbin = 4;
  // The pair count takes nonzero entries among the first ngvb. With ngvb = 3 the entries 1, 0, 1
  // give 2, while counting up to ngvbin = 4 would give 3.
  GVBPAIRS.iattgvb.fill(0);
  GVBPAIRS.iattgvb(1) = 1;
  GVBPAIRS.iattgvb(2) = 0;
  GVBPAIRS.iattgvb(3) = 1;
  GVBPAIRS.iattgvb(4) = 1;  // beyond ngvb: not counted
  CARRY153.w153_2.fill(0);
  // Elements 1, 2, 5 and 6 are expected in the output. The others hold 1533, 1534 and 1537, so a
  // wrong subscript shows up as a mismatch.
  for (int k = 1; k <= 7; ++k) CARRY153.w153_2(k) = 1530 + k;
  CARRY108.w108_7(2) = 1082;
  CARRY110.w110_2 = 1102;
  ZVARTAB.ztail(1) = 1371;
  LEWIS.w36_1(1) = 361;
  PLOTCTL.iplot = 1841;
  INTMODE.w94_1(4) = 944;
  CARRY135.w135_2(3) = 1353;
  CARRY135.w135_2(4) = 1354;
  MOLDIMS.w3_4(2) = 35;
  CARRY133.w133_2(1) = 1331;
  CARRY133.w133_2(2) = 1332;
  CARRY133.w133_2(3) = 1333;
  CARRY33.w33_2 = 332;
  HAMTYPE.locmeth.fill(0);
  HAMTYPE.locmeth(2) = 2;
  GEOFLAG.w24_2(2) = 243;
  ATOMORBS.noelec = 0;
  CARRY9.w9_1(1) = 91;
  CARRY9.w9_1(2) = 92;
  GENKW.iswitch.fill(0);
  GENKW.iswitch(26) = 7;
  ATFUNCS.w129_2(1) = 1291;
  CARRY25.w25_1(1) = 251;
  CARRY25.w25_1(2) = 252;
  CARRY25.w25_1(3) = 253;
  CARRY118.w118_1.fill(0);
  CARRY118.w118_1(10) = -1;
  CARRY114.w114_1 = 1141;
  // iopt runs from -697 to 800 and iprt from 999 down to 500, so a shifted or swapped array cannot
  // match. Most of the opt values are inexact sevenths that test the printed precision.
  for (int i = 1; i <= 500; ++i) {
    JOBOPTS.opt(i) = i / 7.0 - 3.0;
    JOBOPTS.iopt(i) = i * 3 - 700;
    JOBOPTS.iprt(i) = 1000 - i;
  }
  // Three-digit exponents of both signs, which a narrow exponent field would spoil.
  JOBOPTS.opt(17) = 1.0e-300;
  JOBOPTS.opt(18) = -2.5e+200;
  NEXTCMD.ncmd = 0;
  for (int i = 1; i <= 100; ++i) NEXTCMD.cmdline(i) = "";
}

// What the driver reads: the six records of "runflags" list-directed, the command lines as
// 80-character records (and list-directed, the first word of each), written back as integers
// and the bit patterns of the reals.
const char* kReader = R"(program rdflags
  implicit none
  integer :: u(3), icode, r4(6), r5(34), iopt(500), iprt(500), i, n
  double precision :: t(2), opt(500)
  character(len=80) :: line
  character(len=40) :: word
  integer(8) :: bits
  open(22, file='runflags', status='old')
  read(22,*) u
  read(22,*) t
  read(22,*) icode
  read(22,*) r4
  read(22,*) r5
  read(22,*) opt, iopt, iprt
  close(22)
  open(9, file='check.txt', status='replace')
  do i = 1, 3
    write(9,'(i0)') u(i)
  end do
  write(9,'(i0)') icode
  do i = 1, 6
    write(9,'(i0)') r4(i)
  end do
  do i = 1, 34
    write(9,'(i0)') r5(i)
  end do
  do i = 1, 500
    write(9,'(i0)') iopt(i)
  end do
  do i = 1, 500
    write(9,'(i0)') iprt(i)
  end do
  do i = 1, 2
    bits = transfer(t(i), bits)
    write(9,'(i0)') bits
  end do
  do i = 1, 500
    bits = transfer(opt(i), bits)
    write(9,'(i0)') bits
  end do
  n = 0
  open(70, file='fort.70', status='old', err=20)
  do
    read(70,'(a80)', end=10) line
    n = n + 1
  end do
10 continue
  rewind(70)
  do i = 1, n
    read(70,*) word
    write(9,'(a)') trim(word)
  end do
  close(70)
20 continue
  write(9,'(i0)') n
  close(9)
end program
)";

// TearDown runs before dir_ is destroyed, so units are closed while the scratch directory still
// exists.
class Handoff : public ::testing::Test {
 protected:
  void SetUp() override {
    // A FORT70 inherited from the caller's shell would send the command lines to another file than
    // fort.70.
    unsetenv("FORT70");
    unsetenv("FORT22");
    fill_state();
  }
  void TearDown() override { recio::close_all(); }
  ScratchDir dir_{"handoff"};
};

// A final newline adds no empty element and empty text gives an empty vector, so the size equals
// the number of records.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> v;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) v.push_back(l);
  return v;
}

// Same integer as the reader's transfer() yields, so reals are compared bit for bit, without a
// tolerance.
std::int64_t bits_of(double x) {
  std::int64_t b;
  std::memcpy(&b, &x, 8);
  return b;
}

TEST_F(Handoff, FortranReadsRunflagsAndCommandLinesValueForValue) {
  if (!have_program("gfortran")) GTEST_SKIP() << "gfortran missing";
  NEXTCMD.ncmd = 3;
  NEXTCMD.cmdline(1) = "geopt";
  NEXTCMD.cmdline(2) = "scf    restart   -2";
  NEXTCMD.cmdline(3) = std::string(80, 'x');
  NEXTUP(0);
  // The units are closed first so that the files are complete when they are read back.
  recio::close_all();

  // Every command line is one record of exactly 80 characters.
  const auto cmd = lines_of(slurp("fort.70"));
  // Fatal on mismatch, because the next lines index the vector.
  ASSERT_EQ(cmd.size(), 3u);
  EXPECT_EQ(cmd[0], "geopt" + std::string(75, ' '));
  EXPECT_EQ(cmd[1], "scf    restart   -2" + std::string(61, ' '));
  EXPECT_EQ(cmd[2], std::string(80, 'x'));

  spit("rdflags.f90", kReader);
  ASSERT_EQ(run_command("gfortran -o rdflags rdflags.f90 > build.log 2>&1"), 0) << slurp("build.log");
  ASSERT_EQ(run_command("./rdflags > run.log 2>&1"), 0) << slurp("run.log") << slurp("runflags");
  const auto got = lines_of(slurp("check.txt"));

  // Follows the order of check.txt, not of runflags: the integers come first, then the bit
  // patterns of both times and of opt, then the command words and their count.
  std::vector<std::string> want;
  auto add = [&](std::int64_t v) { want.push_back(std::to_string(v)); };
  for (std::int64_t v : {6, 16, 0}) add(v);
  add(0);
  for (std::int64_t v : {504, 1531, 503, 1082, 1102, 1371}) add(v);
  // Record 5. The seventh value, 2, is the pair count and the 21st, 3, is ncmd. The nonzero
  // settings 2, 7 and -1 in locmeth(2), iswitch(26) and w118_1(10) arrive as plain 1.
  for (std::int64_t v : {361, 1841, 4, 502, 501, 944, 2, 505, 506, 1535, 1354, 35, 1331, 1332, 332, 1, 243,
                         1353, 1536, 1333, 3, 0, 3, 91, 92, 1, 1291, 1532, 507, 251, 1, 252, 253, 1141})
    add(v);
  for (int i = 1; i <= 500; ++i) add(JOBOPTS.iopt(i));
  for (int i = 1; i <= 500; ++i) add(JOBOPTS.iprt(i));
  add(bits_of(CPUTOT.totusr));
  add(bits_of(CPUTOT.totsys));
  for (int i = 1; i <= 500; ++i) add(bits_of(JOBOPTS.opt(i)));
  // A list-directed read stops at the first blank, leaving "scf" of the second line, and the
  // reader's 40-character variable cuts the 80 x's in half.
  want.push_back("geopt");
  want.push_back("scf");
  want.push_back(std::string(40, 'x'));
  add(3);
  // 44 leading integers, 1000 from iopt and iprt, 502 reals, three words and the count make 1550
  // lines.
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(got[i], want[i]) << "value " << i + 1;
}

TEST_F(Handoff, AbelianRerunCodeAndNoCommandLines) {
  const std::int32_t code = -1;
  // iattgvb keeps its nonzero entries, so a count of 0 shows that ngvb bounds the loop.
  STATEKW.ngvb = 0;  // no pairs counted
  NEXTUP(code);
  // Must be asked before close_all, after which the unit would be closed in any case.
  EXPECT_FALSE(recio::inquire(70).opened);
  recio::close_all();
  EXPECT_FALSE(std::filesystem::exists("fort.70"));
  const auto rf = lines_of(slurp("runflags"));
  ASSERT_GE(rf.size(), 5u);
  // Integers are right-justified in fields of 12 characters.
  EXPECT_EQ(rf[0], "           6          16           0");
  EXPECT_EQ(rf[2], "          -1");
  // Records 1 to 4 hold 12 values; the seventh value of record 5 is the pair count.
  std::istringstream all(slurp("runflags"));
  // Splitting on blanks ignores line breaks, so values can be indexed without knowing how long
  // records wrap.
  std::vector<std::string> tok;
  for (std::string t; all >> t;) tok.push_back(t);
  ASSERT_EQ(tok.size(), 12u + 34u + 1500u);
  EXPECT_EQ(tok[12 + 6], "0");
  EXPECT_EQ(tok[12 + 20], "0");  // no pending lines
}

TEST_F(Handoff, RunflagsIsReplacedNotExtended) {
  // The old content is longer than the new: overwriting only its start would leave z's behind, and
  // appending would exceed the size limit.
  spit("runflags", std::string(100000, 'z') + "\n");
  NEXTUP(0);
  recio::close_all();
  const std::string rf = slurp("runflags");
  EXPECT_EQ(rf.find('z'), std::string::npos);
  EXPECT_LT(rf.size(), 100000u);
}

TEST_F(Handoff, CommandLinesFollowTheEnvironmentName) {
  NEXTCMD.ncmd = 1;
  NEXTCMD.cmdline(1) = "next";
  // The variable has to be set before NEXTUP opens unit 70, and is removed again because the
  // environment outlives the test.
  setenv("FORT70", "nextex", 1);
  NEXTUP(0);
  recio::close_all();
  unsetenv("FORT70");
  EXPECT_EQ(slurp("nextex"), "next" + std::string(76, ' ') + "\n");
}

std::string fatal_output(const std::function<void()>& f) { return testing::unit6_fatal_output(f); }

TEST_F(Handoff, Refusals) {
  // One more than the 100 entries that cmdline is filled to.
  NEXTCMD.ncmd = 101;
  std::string out = fatal_output([] { NEXTUP(0); });
  EXPECT_NE(out.find(" too many command lines for the driver:          101"), std::string::npos) << out;

  // A command line that cannot be written is reported on unit 70.
  NEXTCMD.ncmd = 2;
  // A directory under the file's name makes output fail even for a user whom file permissions do
  // not stop. The count is back to a valid 2, so the limit check passes first.
  std::filesystem::create_directory("cmddir");
  setenv("FORT70", "cmddir", 1);
  out = fatal_output([] { NEXTUP(0); });
  // Without this the next case would fail on unit 70 again and never show the runflags message.
  unsetenv("FORT70");
  EXPECT_NE(out.find(" Error writing to unit 70 in subr nextup"), std::string::npos) << out;

  // "runflags" that cannot be opened.
  std::filesystem::remove("runflags");
  std::filesystem::create_directory("runflags");
  out = fatal_output([] { NEXTUP(0); });
  EXPECT_NE(out.find(" Error opening file runflags in subr nextup"), std::string::npos) << out;
}

}  // namespace
}  // namespace tarvex
