// The package's entry when the pool's free space lies near or past 2^31 words (16 GiB of the pool
// in use before the call): the positions of the arrays the call holds in 4-byte words either fit,
// and J and K are those of a call on an empty pool, or the call ends with a message naming the
// array, exit 1, before the data file or the strip store has changed. The pool is reserved, not
// committed, so the untouched filler costs no memory.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "frame/memory.h"
#include "integrals/driver/refusal.h"
#include "integrals/support/class_job.h"
#include "support/package_words.h"
#include "support/scratch.h"

namespace tarvex::testing {
namespace {

constexpr std::int64_t kWords31 = std::int64_t(1) << 31;

// Every class at once (levj 5, levk 2, every atom pair marked), in strip or full-matrix mode.
ClassRun every_class(int mode) {
  ClassRun r;
  r.levj = 5;
  r.levk = 2;
  r.mode = mode;
  r.mark_all = true;
  r.cuts = {{21, 0.0}, {24, 0.0}};
  return r;
}

// Pool blocks taken so that the next array the pool hands out starts at about word `next`:
// every free stretch below the pool's tail plugged, then the tail filled up to there; with
// `room` given, only that many words are left free there and the rest of the range is taken
// too. The blocks go back when the object ends (a death test's child never gets there).
class PoolFiller {
 public:
  explicit PoolFiller(std::int64_t next, std::int64_t room = -1) {
    // The tail: where a block larger than anything in use must go.
    const std::int64_t tail = take(std::int64_t(1) << 32);
    if (tail == 0) return;
    pool_free(tail);
    taken_.clear();
    for (std::int64_t s = std::int64_t(1) << 31; s >= 1; s /= 2)
      for (;;) {
        const std::int64_t p = take(s);
        if (p != 0 && p < tail) continue;
        if (p != 0) {
          pool_free(p);
          taken_.pop_back();
        }
        break;
      }
    // A block of n words takes n + 4 words of the range (its 32-byte header).
    if (next - tail - 4 <= 0 || take(next - tail - 4) == 0) return;
    if (room >= 0) {
      const std::int64_t gap = take(room);
      if (gap == 0 || take(pool_capacity_bytes() / 8 - next - room - 16) == 0) return;
      pool_free(gap);
      taken_.erase(taken_.end() - 2);
    }
    ok_ = true;
  }
  ~PoolFiller() {
    for (const std::int64_t p : taken_) pool_free(p);
  }
  bool ok() const { return ok_; }

 private:
  std::int64_t take(std::int64_t words) {
    std::int64_t p = 0;
    pool_alloc(2, words, p);
    if (p != 0) taken_.push_back(p);
    return p;
  }
  std::vector<std::int64_t> taken_;
  bool ok_ = false;
};

bool pool_holds_filler() { return pool_capacity_bytes() / 8 > (std::int64_t(1) << 32) + (std::int64_t(1) << 26); }

const char* kHcn = "3\nhcn\nH 0 0 -1.064\nC 0 0 0\nN 0 0 1.156\n";

// Filled up to the limit, or just short of it so that the first arrays fit and later ones do
// not: refused, whatever array crosses first, in both modes.
TEST(PoolPositions, PastFourByteWordsRefusedWithNothingChanged) {
  const KeepPackageWords keep;
  if (!pool_holds_filler()) GTEST_SKIP() << "reserved range below 32 GiB";
  struct Case {
    const char* name;
    std::int64_t next;  // where the call's first array starts
    const char* array;  // the first array past the limit
  };
  const Case cases[] = {{"every array past the limit", kWords31 + 1, "den ghgp"},
                        {"the first arrays below it", kWords31 - 20000, "trunk"}};
  for (const Case& c : cases)
    for (const int mode : {0, 1}) {
      SCOPED_TRACE(std::string(c.name) + (mode ? ", full" : ", strip"));
      std::optional<ClassJob> job;
      std::string store;
      expect_refusal(
          [&] {
            job.emplace(JobSpec{"hcn", kHcn, "cc-pvdz.bas", "cc-pvdz", "--unit87"});
            ASSERT_TRUE(job->made());
            job->prepare_only(job->random_density(5), every_class(mode));
            for (const int u : {81, 82}) recio::flush(u);
            store = slurp("fort.81") + slurp("fort.82");
          },
          [&] {
            const PoolFiller fill(c.next);
            if (!fill.ok()) std::exit(3);
            ZGHGPINT(0);
          },
          {std::string("pool position past the integral package's 4-byte words: ") + c.array},
          [&] { EXPECT_TRUE(slurp("fort.81") + slurp("fort.82") == store) << "strip store changed"; });
    }
}

// g functions on both atoms of carbon monoxide: the trunk is sized for one quartet of (gg|gg)
// (some 13.7 million words, more than the 3 million of smaller jobs). Where the pool cannot
// give that much, the run ends naming the trunk and the words asked for.
TEST(PoolPositions, TrunkBeyondWhatThePoolHoldsRefused) {
  const KeepPackageWords keep;
  if (!pool_holds_filler()) GTEST_SKIP() << "reserved range below 32 GiB";
  std::optional<ClassJob> job;
  expect_refusal(
      [&] {
        job.emplace(JobSpec{"co", "2\nco\nC 0 0 0\nO 0 0 1.1283\n", "cc-pvtz-g.bas", "cc-pvtz-g", "--unit87"});
        ASSERT_TRUE(job->made());
        job->prepare_only(job->random_density(5), every_class(1));
      },
      [&] {
        // 8 MB of the pool left, below 2^31 words.
        const PoolFiller fill(kWords31 - (std::int64_t(1) << 21), std::int64_t(1) << 20);
        if (!fill.ok()) std::exit(3);
        ZGHGPINT(0);
      },
      {" no memory available for array: trunk", " requested words, type: "}, [] {
        // The words asked for: the job's need, beyond the 3000000 of smaller jobs.
        const std::string out = slurp("out");
        const std::size_t at = out.find(" requested words, type: ");
        ASSERT_NE(at, std::string::npos);
        const long long words = std::atoll(out.c_str() + at + 24);
        EXPECT_GT(words, 3000000) << out.substr(at, 60);
      });
}

// With 32 MB of the first 2^31 words left, every array of the call starts below the limit: the
// call runs and gives what it gives on an empty pool.
TEST(PoolPositions, JustBelowTheLimitSameResults) {
  const KeepPackageWords keep;
  if (!pool_holds_filler()) GTEST_SKIP() << "reserved range below 32 GiB";
  ScratchDir dir;
  ClassJob job({"hcn", kHcn, "cc-pvdz.bas", "cc-pvdz", "--unit87"});
  ASSERT_TRUE(job.made());
  const Mat d = job.random_density(5);
  for (const int mode : {0, 1}) {
    const JK plain = job.run(d, every_class(mode));
    JK high;
    {
      const PoolFiller fill(kWords31 - (std::int64_t(1) << 22));
      ASSERT_TRUE(fill.ok());
      high = job.run(d, every_class(mode));
    }
    EXPECT_EQ(max_diff(plain.j, high.j), 0.0) << mode;
    EXPECT_EQ(max_diff(plain.k, high.k), 0.0) << mode;
  }
}

}  // namespace
}  // namespace tarvex::testing
