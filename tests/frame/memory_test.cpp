/*
 * Checks the array pool through what it leaves behind: offsets, the counters in MEMTAB and the
 * exact records in the output file. The fixture clears the option blocks, opens the units and
 * initialises the pool; a test then sets switches in JOBOPTS, allocates, releases, and closes the
 * units to read the text. Runs that must end do so in a death-test child, whose pool changes the
 * parent cannot see, so the parent judges them by the exit status and the output file. Offsets
 * count 8-byte words whatever the element type, and the expected numbers rest on that.
 */
#include "frame/memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "frame_support.h"
#include "recio/recio.h"
#include "state/blocks.h"

namespace tarvex {
namespace {

using ::testing::ExitedWithCode;

// Pool tests write to "out" and the log "job.txt" in a scratch directory.
class PoolTest : public frametest::FrameFixture {
 protected:
  // The base step zeroes JOBOPTS, so a test has to set its switches after this has run; set
  // earlier they would be lost.
  void SetUp() override {
    FrameFixture::SetUp();
    open_units();
    MEMINIT();
  }
  // Output so far (closes the units).
  std::vector<std::string> take_out() {
    close_units();
    return out();
  }
  // Releases what a test left live, so that every test starts from an empty range.
  void TearDown() override {
    // The switches are shared globals that still hold the test's values here. With a positive
    // guard option, a guard that the test damaged would end the whole test program during the
    // clean-up.
    JOBOPTS.iopt(71) = -1;  // a damaged guard only reports
    JOBOPTS.iprt(5) = 0;
    for (int k = 1; k <= kPoolSlots; ++k) {
      // A length of -1 marks a free slot. An array of length 0 is live and still has to be
      // released, so a test for zero would not do.
      if (MEMTAB.arrlen(k) == -1) continue;
      // FFREE overwrites its argument, so it gets a copy and not the table's own entry.
      std::int64_t p = MEMTAB.arroff(k);
      FFREE(p);
    }
    // The units close last because the releases above may still write reports.
    FrameFixture::TearDown();
  }
  // Counts lines that contain the text, not occurrences: two in one line count once.
  static std::size_t count(const std::vector<std::string>& lines, const std::string& needle) {
    std::size_t n = 0;
    for (const auto& l : lines)
      if (l.find(needle) != std::string::npos) ++n;
    return n;
  }
};

// Builds the expected map line for one slot. The caller passes names already padded to 8 columns
// where the table holds them so, as in "aaaa    "; a shorter one such as "UNUSED" is
// right-justified by the format.
std::string map_row(int slot, const std::string& name, int size, long long n, long long bytes,
                    long long off, long long end) {
  char buf[200];
  std::snprintf(buf, sizeof buf, "  %4d  %8s    %2d  %10lld  %12lld  %12lld  %12lld", slot,
                name.c_str(), size, n, bytes, off, end);
  return buf;
}

// Builds a guard record. The callers pass "   top" with three blanks so that it lines up with
// "bottom", and the value as text, since its exponent form is not one that printf gives.
std::string sentry(const char* which, const char* what, const std::string& name, long long idx,
                   const char* value) {
  char buf[200];
  std::snprintf(buf, sizeof buf, "%s%s\"%s\": bw(%12lld) = %s", which, what, name.c_str(), idx,
                value);
  return buf;
}

// kGuardValue as the records print it, with 15 digits.
constexpr const char* kGuardText = "0.314159297943115E+01";

// Covers the three element sizes (8, 4 and 1 bytes) and an empty array, which still gets a valid,
// aligned offset and counts as an array.
TEST_F(PoolTest, ArraysAreDistinctContiguousAndReleasedInAnyOrder) {
  std::int64_t a = 0, b = 0, c = 0, z = 0;
  FMALLOC("reals", 2, 1000, a);
  FMALLOC("ints", 1, 7, b);
  FMALLOC("chars", 0, 13, c);
  FMALLOC("empty", 2, 0, z);
  for (auto p : {a, b, c, z}) {
    EXPECT_GT(p, 0);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(bw_real(p)) % 8, 0u);
  }
  EXPECT_GE(b, a + 1000);
  EXPECT_EQ(MEMTAB.narrays, 4);
  // 1000 reals take 8000 bytes, 7 integers 28 and 13 characters 13, 8041 in all; padding and
  // guards are not counted.
  EXPECT_EQ(MEMTAB.nbytes, 8000 + 28 + 13);
  auto r = real_view(a, 10, 100);
  auto iv = int_view(b, 7);
  for (long j = 1; j <= 100; ++j)
    for (long i = 1; i <= 10; ++i) r(i, j) = i + 100.0 * j;
  for (long i = 1; i <= 7; ++i) iv(i) = static_cast<std::int32_t>(-i);
  for (int i = 0; i < 13; ++i) bw_char(c)[i] = static_cast<char>('a' + i);
  // The view is column-major from 1, so element (10, 100) is the last of the 1000 words, at a +
  // 999, and holds 10 + 100 * 100 = 10010.
  EXPECT_EQ(bw(a + 999), 10 + 100.0 * 100);
  EXPECT_EQ(iv(7), -7);
  EXPECT_EQ(bw_char(c)[12], 'm');

  FFREE(b);  // out of allocation order
  EXPECT_EQ(b, kFreedOffset);
  const std::int64_t first = a;
  FFREE(a);
  FFREE(z);
  FFREE(c);
  EXPECT_EQ(MEMTAB.narrays, 0);
  EXPECT_EQ(MEMTAB.nbytes, 0);
  // The peaks outlast the releases, unlike the current counts above.
  EXPECT_EQ(MEMTAB.maxarrays, 4);
  EXPECT_EQ(MEMTAB.maxbytes, 8041);
  // The first free slot is reused; released space is handed out again.
  std::int64_t d = 0;
  FMALLOC("again", 2, 10, d);
  EXPECT_EQ(MEMTAB.arrname(1), "again");
  EXPECT_EQ(d, first);
  FFREE(d);
  EXPECT_TRUE(take_out().empty());
}

TEST_F(PoolTest, GuardWordsSitWhereTheyShould) {
  JOBOPTS.iopt(71) = 1;
  std::int64_t p = 0, q = 0;
  FMALLOC("ten", 2, 10, p);
  FMALLOC("three", 1, 3, q);
  EXPECT_EQ(pool_word(p - 1), kGuardValue);
  // The top guard sits at offset + bytes / 8 + 1, with the division cut to whole words: 80 / 8 + 1
  // = 11 for ten reals.
  EXPECT_EQ(pool_word(p + 11), kGuardValue);
  EXPECT_EQ(pool_word(q - 1), kGuardValue);
  // Three integers take 12 bytes, so 12 / 8 + 1 = 2. The array reaches into word q + 1, which
  // leaves no spare word before the guard.
  EXPECT_EQ(pool_word(q + 2), kGuardValue);
  std::uint64_t bits;
  const double g = kGuardValue;
  std::memcpy(&bits, &g, 8);
  // The low 29 bits are zero, so the value is one that single precision holds exactly.
  EXPECT_EQ(bits, 0x400921FB80000000ull);
  // One word past the end of a real array is the unchecked gap.
  set_pool_word(p + 10, 1.0);
  FFREE(p);
  FFREE(q);
  EXPECT_TRUE(take_out().empty());
}

TEST_F(PoolTest, ADamagedGuardEndsTheRunAtRelease) {
  JOBOPTS.iopt(71) = 1;
  EXPECT_EXIT(
      {
        std::int64_t p = 0;
        FMALLOC("victim", 2, 10, p);
        set_pool_word(p + 11, 1.0);  // two past the end
        FFREE(p);
      },
      ExitedWithCode(1), "");
  const auto lines = take_out();
  ASSERT_GE(lines.size(), 8u);
  EXPECT_EQ(lines[2], "  ERROR: fatal error -- debug information follows");
  // The slot's offset: the first array of a fresh pool after the bottom guard.
  std::int64_t off = 0;
  // The child's offset is unknown here, so it is recovered from the report: the bottom guard is
  // one word below the array, hence the + 1.
  for (const auto& l : lines) {
    std::smatch m;
    static const std::regex re(R"(^bottom sentry for "victim  ": bw\(\s*(-?\d+)\) = )");
    if (std::regex_search(l, m, re)) off = std::stoll(m[1]) + 1;
  }
  ASSERT_NE(off, 0);
  const std::vector<std::string> want = {
      sentry("bottom", " sentry for ", "victim  ", off - 1, kGuardText),
      sentry("   top", " sentry for ", "victim  ", off + 11, "0.100000000000000E+01"),
      std::string(35, ' ') + "... should be " + kGuardText,
  };
  // Both guards are reported though only the top one was damaged, and the three records must
  // follow one another directly.
  auto at = std::find(lines.begin(), lines.end(), want[0]);
  ASSERT_NE(at, lines.end());
  EXPECT_EQ(std::vector<std::string>(at, at + 3), want);
  EXPECT_EQ(count(lines, "dynamic memory statistics"), 2u);  // SENTRIES and FFREE
  EXPECT_EQ(count(lines, "Reason for exit"), 1u);
}

TEST_F(PoolTest, ANegativeGuardOptionReportsAndGoesOn) {
  // Damages the bottom guard this time. The release must still complete: the offset is marked
  // freed and the slot given back.
  JOBOPTS.iopt(71) = -1;
  std::int64_t p = 0;
  FMALLOC("victim", 2, 4, p);
  set_pool_word(p - 1, 0.0);
  FFREE(p);
  EXPECT_EQ(p, kFreedOffset);
  EXPECT_EQ(MEMTAB.narrays, 0);
  const auto lines = take_out();
  EXPECT_EQ(count(lines, "ERROR: fatal error"), 0u);
  EXPECT_EQ(count(lines, "bottom sentry for \"victim  \""), 1u);
  EXPECT_EQ(count(lines, "... should be"), 1u);
}

TEST_F(PoolTest, FillValuesWhenAsked) {
  JOBOPTS.iopt(70) = 1;
  std::int64_t r = 0, i = 0;
  FMALLOC("r", 2, 5, r);
  FMALLOC("i", 1, 5, i);
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(bw_real(r)[k], -1.0e100);
    EXPECT_EQ(bw_int(i)[k], -32768);
  }
  FFREE(i);
  FFREE(r);
}

TEST_F(PoolTest, StatisticsAndMapWithAGap) {
  std::int64_t a = 0, b = 0, c = 0;
  FMALLOC("aaaa", 2, 100, a);
  FMALLOC("bbbb", 1, 3, b);
  FMALLOC("cccc", 0, 10, c);
  FFREE(b);
  MEMINFO(1);
  const auto lines = take_out();
  // The peak is 800 + 12 + 10 = 822 bytes; without the 12 of the freed array 810 remain. In words
  // these are 822 / 8 = 102 and 810 / 8 = 101, rounded down. The eighth line is copied from the
  // output itself, so it is not checked.
  std::vector<std::string> want = {
      lines.empty() ? "" : lines[0],  // the empty free-form record, as the layer writes it
      "  dynamic memory statistics:    current    maximum",
      "  --------------------------    -------    -------",
      "  number of arrays                    2          3",
      "  size in 8 byte words              101        102",
      "  size in bytes                     810        822",
      "  using real*8, integer*4, and character*1",
      lines.size() > 7 ? lines[7] : "",
      "     #  array     type       words         bytes        offset         end",
      "     -  -----     ----       -----         -----        ------        ------",
  };
  const long long endp = a + 100;
  want.push_back(map_row(1, "aaaa    ", 8, 100, 800, a, a + 99));
  // The map shows a gap only when it is longer than 4 words. The expectation further down makes
  // sure that this row is really tested.
  if (c - endp > 4) want.push_back(map_row(0, "UNUSED", 0, c - endp, 8 * (c - endp), endp, c - 1));
  // The end is cut to whole words: 10 / 8 = 1, so the row ends at c itself although the last two
  // characters lie in the next word.
  want.push_back(map_row(3, "cccc    ", 1, 10, 10, c, c + 10 / 8 - 1));
  EXPECT_EQ(lines, want);
  EXPECT_GT(c - endp, 4) << "the freed array leaves a gap";
  EXPECT_EQ(lines[0].find_first_not_of(' '), std::string::npos);
}

TEST_F(PoolTest, SizesPast2GiBAreCountedIn64Bits) {
  // Asks for 8 GiB of range, well above the 3.2 GB used, and skips where less is reserved.
  if (pool_capacity_bytes() < (std::int64_t(1) << 33)) GTEST_SKIP() << "small reserved range";
  std::int64_t p = 0;
  FMALLOC("big", 2, 400000000, p);  // 3.2 GB, never touched
  // Writing the last word proves that the far end is usable while touching hardly any memory.
  bw(p + 399999999) = 1.0;
  MEMINFO(0);
  FFREE(p);
  const auto lines = take_out();
  EXPECT_EQ(count(lines, "  size in bytes              3200000000 3200000000"), 1u);
  EXPECT_EQ(count(lines, "  size in 8 byte words        400000000  400000000"), 1u);
}

TEST_F(PoolTest, PrintLevelWindows) {
  struct Case {
    std::int32_t level;
    // Expected line counts for two rounds. An allocation and a release trace two lines apiece, 2 *
    // 4 = 8; statistics follow both, 2 * 2 = 4; two guards are set and later checked, 2 * 4 = 8.
    // At level 12 the second round only equals the first one's peak, so there is one table.
    std::size_t traces, stats, sentries;
  };
  // One allocation and release, twice: traces at 3..10, statistics at 4..10 (after every
  // allocation and release) and at 12 (on a new peak), guard traces at 5..10.
  const Case cases[] = {{0, 0, 0, 0},  {2, 0, 0, 0},  {3, 8, 0, 0},  {4, 8, 4, 0},
                        {5, 8, 4, 8},  {10, 8, 4, 8}, {11, 0, 0, 0}, {12, 0, 1, 0}};
  JOBOPTS.iopt(71) = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    // Starts with a new file and a freshly initialised pool, so that neither lines nor the peak
    // carry over from the previous level.
    std::remove("out");
    open_units();
    MEMINIT();
    JOBOPTS.iprt(5) = c.level;
    for (int k = 0; k < 2; ++k) {
      std::int64_t p = 0;
      FMALLOC("traced", 2, 10, p);
      FFREE(p);
    }
    JOBOPTS.iprt(5) = 0;
    const auto lines = take_out();
    EXPECT_EQ(count(lines, " fmalloc ") + count(lines, " ffree "), c.traces);
    EXPECT_EQ(count(lines, "dynamic memory statistics"), c.stats);
    EXPECT_EQ(count(lines, " sentry set for ") + count(lines, " sentry for "), c.sentries);
  }
}

TEST_F(PoolTest, TraceAndSentryRecords) {
  JOBOPTS.iopt(71) = 1;
  JOBOPTS.iprt(5) = 5;
  std::int64_t p = 0;
  FMALLOC("name", 2, 2, p);
  const std::int64_t off = p;
  // Silences the release, so the records are those of the allocation: the name first, then the
  // guards, and the name with its offset once that is known.
  JOBOPTS.iprt(5) = 0;
  FFREE(p);
  const auto lines = take_out();
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0], "  fmalloc name    ");
  EXPECT_EQ(lines[1], sentry("bottom", " sentry set for ", "name    ", off - 1, kGuardText));
  EXPECT_EQ(lines[2], sentry("   top", " sentry set for ", "name    ", off + 3, kGuardText));
  char want[100];
  std::snprintf(want, sizeof want, "  fmalloc name    %12lld", static_cast<long long>(off));
  EXPECT_EQ(lines[3], want);
}

// FMALLOX takes the size by reference and may change it. Sizes are remembered by request: the
// third call repeats 100 and finds the first entry, so three arrays fill two entries and the third
// stays 0.
TEST_F(PoolTest, FmalloxKeepsGrantedSizesPerRequest) {
  std::int64_t n = 100, p1 = 0, p2 = 0, p3 = 0;
  FMALLOX("trunk", 2, n, p1);
  EXPECT_EQ(n, 100);
  n = 200;
  FMALLOX("trunk", 2, n, p2);
  EXPECT_EQ(n, 200);
  n = 100;
  FMALLOX("trunk", 2, n, p3);
  EXPECT_EQ(n, 100);
  EXPECT_EQ(MEMTAB.reqsize(1), 100);
  EXPECT_EQ(MEMTAB.reqsize(2), 200);
  EXPECT_EQ(MEMTAB.reqsize(3), 0);
  EXPECT_EQ(MEMTAB.grantsize(1), 100);
  EXPECT_EQ(MEMTAB.grantsize(2), 200);
  EXPECT_EQ(MEMTAB.narrays, 3);
  FFREE(p3);
  FFREE(p2);
  FFREE(p1);
  // A sixth distinct size has no entry.
  EXPECT_EXIT(
      {
        for (std::int64_t s = 1; s <= 6; ++s) {
          // Entries outlast the release, and the child starts with 100 and 200 from above. Sizes
          // 10, 20 and 30 fill the remaining entries, so 40 is the sixth distinct size and ends
          // the run.
          std::int64_t m = s * 10;
          std::int64_t p = 0;
          FMALLOX("trunk", 2, m, p);
          FFREE(p);
        }
      },
      ExitedWithCode(1), "");
  const auto lines = take_out();
  EXPECT_EQ(count(lines, " confusion in fmallox - hang the programmer"), 1u);
}

// The loop runs from 0 to kPoolSlots inclusive, one more allocation than there are slots. Empty
// arrays use up slots without using up the range, so the slot limit is what stops the run.
TEST_F(PoolTest, TheThousandAndFirstArrayEndsTheRun) {
  EXPECT_EXIT(
      {
        std::int64_t p = 0;
        for (int k = 0; k <= kPoolSlots; ++k) FMALLOC("slot", 2, 0, p);
      },
      ExitedWithCode(1), "");
  const auto lines = take_out();
  EXPECT_EQ(count(lines, "  attempt to use too many arrays         1000"), 1u);
  static const std::regex row(R"(^  [ \d]{4}  slot {9}8 {11}0 .*)");
  std::size_t rows = 0;
  for (const auto& l : lines) rows += std::regex_match(l, row);
  EXPECT_EQ(rows, 1000u);
  // Neighbouring empty arrays lie too close together for the map to show a gap.
  EXPECT_EQ(count(lines, "UNUSED"), 0u);
  EXPECT_EQ(count(lines, "Reason for exit"), 1u);
}

TEST_F(PoolTest, ReleasingTwiceOrAnUnknownOffsetEndsTheRun) {
  EXPECT_EXIT(
      {
        std::int64_t p = 0;
        FMALLOC("once", 2, 3, p);
        FFREE(p);
        FFREE(p);
      },
      ExitedWithCode(1), "");
  const auto lines = take_out();
  EXPECT_EQ(count(lines, "  error in ffree: array not found"), 1u);
  // The first release set p to kFreedOffset, so the second looks for that value, which no slot
  // holds, and prints it.
  EXPECT_EQ(count(lines, "  offset    -16777216"), 1u);
}

TEST_F(PoolTest, RefusedMemoryEndsTheRunWithTheMemoryReport) {
  EXPECT_EXIT(
      {
        std::int64_t p = 0;
        FMALLOC("huge", 2, pool_capacity_bytes() / 8, p);
      },
      ExitedWithCode(1), "");
  const auto lines = take_out();
  EXPECT_EQ(count(lines, "   Tarvex could not obtain enough memory to continue"), 1u);
  EXPECT_EQ(count(lines, "   restart the job later when the machine is less busy."), 1u);
  // The total depends on the reserved range, so the pattern fixes only the 6-column field and
  // admits asterisks for a number too wide for it.
  static const std::regex total(R"(^  Total dynamic memory requested: [ \d.*]{6} Mb$)");
  std::size_t n = 0;
  for (const auto& l : lines) n += std::regex_match(l, total);
  EXPECT_EQ(n, 1u);
  EXPECT_EQ(count(lines, "no memory available for array"), 0u);  // only at iprt(5) >= 2
}

TEST_F(PoolTest, LeakCheckIsSilentUnlessSomethingIsLeft) {
  // Level 11 lies above the trace window of 3 to 10, so the allocation and release write nothing
  // and an empty file means that the check itself was silent.
  JOBOPTS.iprt(5) = 11;
  JOBOPTS.iprt(2) = 1;
  std::int64_t p = 0;
  FMALLOC("tmp", 2, 1, p);
  FFREE(p);
  MEMINFO(1);
  close_units();
  EXPECT_TRUE(out().empty());
  // The units were closed to read the first half and must be open again before the pool can report
  // the leak.
  open_units();
  FMALLOC("leak", 1, 4, p);
  MEMINFO(1);
  const auto lines = take_out();
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0], "  ");
  EXPECT_EQ(lines[1], "  WARNING: MEMORY LEAK DETECTED ");
  EXPECT_EQ(lines[2], "  please report this bug!");
  EXPECT_EQ(count(lines, "  leak    "), 1u);  // its map row
  // The log gets the warning line alone, while the output file also has the request to report it
  // and the map.
  EXPECT_EQ(log(), std::vector<std::string>{"  WARNING: MEMORY LEAK DETECTED "});
}

TEST(PoolFill, FzintAndFzreal) {
  // Only the first count elements are filled, so the fourth keeps its 4; counts of 0 and -2 change
  // nothing.
  std::int32_t ia[4] = {1, 2, 3, 4};
  FZINT(ia, 3, 9);
  EXPECT_EQ(ia[2], 9);
  EXPECT_EQ(ia[3], 4);
  FZINT(ia, 0, 0);
  FZINT(ia, -2, 0);
  EXPECT_EQ(ia[0], 9);
  double a[2] = {1, 2};
  FZREAL(a, 2, -0.5);
  EXPECT_EQ(a[1], -0.5);
}

}  // namespace
}  // namespace tarvex
