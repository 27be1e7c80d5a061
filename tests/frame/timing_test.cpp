/*
 * Checks the time reports in two ways. The formatters and the counter conversion get fixed 100-ns
 * counts and must return exact text or seconds. The CPU clock cannot be predicted, so readings
 * from it are held to bounds. The print tests choose the level through iprt(6), write to unit 6 on
 * "out", and close the units before reading the lines back.
 */
#include "frame/timing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "frame_support.h"
#include "platform/process.h"
#include "recio/recio.h"
#include "state/blocks.h"

namespace tarvex {
namespace {

using frametest::FrameFixture;

constexpr std::uint64_t kSecond = 10000000;  // 100-ns units

TEST(TimeFormats, HoursMinutesSecondsFromCounters) {
  struct Case {
    std::uint64_t ticks;
    std::string hms;
  };
  // Parts of a second are dropped, so 59 s plus 9999999 ticks still reads 59. Hours have at least
  // three digits and grow when needed, as in 1000:00:00.
  const Case cases[] = {
      {0, "000:00:00"},
      {59 * kSecond + kSecond - 1, "000:00:59"},
      {3661 * kSecond, "001:01:01"},
      {100ull * 3600 * kSecond, "100:00:00"},
      {1000ull * 3600 * kSecond, "1000:00:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hms);
    // Both counters are shifted by 5 s, so the result has to come from their difference.
    EXPECT_EQ(format_wall_time(5 * kSecond, 5 * kSecond + c.ticks), " Wall Time: " + c.hms);
    EXPECT_EQ(format_cpu_time(0, c.ticks), " CPU Time:  " + c.hms);
  }
  // Kernel and user time are cut to whole seconds each, then added.
  EXPECT_EQ(format_cpu_time(kSecond * 3 / 2, kSecond * 3 / 2), " CPU Time:  000:00:02");
  // The clock count is in milliseconds: 3599999 is one short of an hour and is cut to 59:59.
  EXPECT_EQ(format_clock_time(3599999), " Clock Time: 000:59:59");
  EXPECT_EQ(format_clock_time(3600000), " Clock Time: 001:00:00");
}

TEST(TimeFormats, WholeSecondsOfTheFullCounter) {
  // Counters past 32 bits: no second is lost between the high and the low word.
  EXPECT_EQ(counter_seconds(std::uint64_t(1) << 32), 429);
  EXPECT_EQ(counter_seconds(3661 * kSecond), 3661);
  EXPECT_EQ(counter_seconds(3661 * kSecond - 1), 3660);
  EXPECT_EQ(counter_seconds(0xffffffffull), 429);
}

TEST(CpuClock, MovesForwardAndPairsAgree) {
  double tu = 0, ts = 0;
  TIME1(tu, ts);
  EXPECT_EQ(tu, ts);
  EXPECT_GE(tu, 0.0);
  // Volatile, so that the loop does work the compiler has to keep.
  volatile double x = 0;
  const double start = cpu_seconds();
  while (cpu_seconds() - start < 0.05) x = x + 1.0;
  TIME4(tu, ts);
  EXPECT_EQ(tu, ts);
  // The loop used about 0.05 s of CPU time; the lower bound leaves room for a coarse clock.
  EXPECT_GE(tu, 0.04);
  EXPECT_LT(tu, 5.0);
  const double cpu = platform::user_cpu_seconds() + platform::system_cpu_seconds();
  EXPECT_NEAR(cpu_seconds(), cpu, 0.05);
}

TEST_F(FrameFixture, IntervalAndTotalLinesFollowTheirPrintLevel) {
  struct Case {
    std::int32_t level;
    bool interval, total;
  };
  const Case cases[] = {{0, false, false}, {1, false, false}, {2, false, true}, {3, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    recio::OpenSpec conn;
    conn.file = "out";
    conn.status = "replace";
    IOUNIT.iout = 6;
    ASSERT_EQ(recio::open(6, conn), 0);
    JOBOPTS.iprt(6) = c.level;
    // Reset for each case, because TTIME adds to the totals even at levels that print nothing: 100
    // + 1.5 = 101.5.
    CPUTOT.totusr = 100.0;
    CPUTOT.totsys = 200.0;
    const double tu = 1.5, ts = 2.25;
    TIME3(tu, ts, "init guess");
    EXPECT_EQ(tu, 1.5);
    EXPECT_EQ(ts, 2.25);
    TTIME(tu, ts, "dulm");
    EXPECT_EQ(CPUTOT.totusr, 101.5);
    EXPECT_EQ(CPUTOT.totsys, 202.25);
    double a = 0, b = 0;
    TIME1(a, b);
    TIME2(a, b, "zero");
    EXPECT_EQ(a, b);
    EXPECT_LT(a, 0.5);
    close_units();
    std::vector<std::string> want;
    if (c.interval)
      want.push_back("  cpu seconds-  init guess  user:     1.500   user+sys:     2.250");
    if (c.total)
      want.push_back("  cpu seconds total thru dulm        user:   101.500   user+sys:   202.250");
    auto got = out();
    if (c.interval) {
      ASSERT_EQ(got.size(), 3u);
      // The measured times vary, so just the first 33 characters are compared. The line is then
      // removed to leave those with known numbers.
      EXPECT_EQ(got[2].substr(0, 33), "  cpu seconds-  zero        user:");
      got.pop_back();
    }
    EXPECT_EQ(got, want);
  }
}

TEST_F(FrameFixture, TimesBeyondTheFieldPrintAsAsterisks) {
  recio::OpenSpec conn;
  conn.file = "out";
  IOUNIT.iout = 6;
  ASSERT_EQ(recio::open(6, conn), 0);
  JOBOPTS.iprt(6) = 3;
  // The number field is ten characters wide: 999999.999 just fits, while 1000000.000 needs eleven
  // and is replaced by asterisks.
  TIME3(999999.999, 1000000.0, "long step ");
  close_units();
  EXPECT_EQ(out(), std::vector<std::string>{
                       "  cpu seconds-  long step   user:999999.999   user+sys:**********"});
}

}  // namespace
}  // namespace tarvex
