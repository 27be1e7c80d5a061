// An exhausted heap on a real run: the program under an address-space limit ends through the
// fatal-error protocol with a message and status 1, and leaves the job's files as they were.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <new>
#include <string>
#include <thread>

#include "frame_support.h"
#include "oracles/dulm_job.h"
#include "support/lines.h"
#include "support/scratch.h"

namespace tarvex {
namespace {

namespace fs = std::filesystem;
using tarvex::testing::slurp;

struct Outcome {
  int status = -1;     // exit status; -1: killed after the wait, -2: ended by a signal
  int signal = 0;      // the signal that ended it
  std::string out;     // the job's output file (or what reached the standard streams)
};

// One run of the job in `dir` with the address space limited to `limit` bytes, with one BLAS
// thread (the library's thread stacks would otherwise make the limit depend on the core count)
// unless `one_blas_thread` is false. A run that has not ended after `wait` is killed: the BLAS
// library retries for ever when its own buffer cannot be mapped.
[[maybe_unused]] Outcome run_limited(const std::string& dir, std::uint64_t limit, std::chrono::seconds wait,
                                     bool one_blas_thread = true) {
  const std::string arg = "*PATH*" + fs::absolute(dir).string() + "/job";
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(127);
    if (!std::freopen("console.txt", "w", stdout)) ::_exit(127);
    ::dup2(::fileno(stdout), 2);
    if (one_blas_thread)
      ::setenv("OPENBLAS_NUM_THREADS", "1", 1);
    else
      ::unsetenv("OPENBLAS_NUM_THREADS");
    struct rlimit lim;
    lim.rlim_cur = lim.rlim_max = limit;
    if (::setrlimit(RLIMIT_AS, &lim) != 0) ::_exit(126);
    ::execl(TARVEX_EXE, TARVEX_EXE, arg.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  Outcome o;
  int st = 0;
  const auto until = std::chrono::steady_clock::now() + wait;
  pid_t r = 0;
  while ((r = ::waitpid(pid, &st, WNOHANG)) == 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  if (r == 0) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &st, 0);
    o.status = -1;
  } else if (WIFEXITED(st)) {
    o.status = WEXITSTATUS(st);
  } else {
    o.status = -2;
    o.signal = WTERMSIG(st);
  }
  // Before the output file is open, the fatal road writes on the standard streams.
  if (fs::exists(dir + "/out")) o.out = slurp(dir + "/out");
  if (o.out.empty() && fs::exists(dir + "/console.txt")) o.out = slurp(dir + "/console.txt");
  return o;
}

[[maybe_unused]] bool has(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

// The job's files before the run (store, data file, and what the first run leaves beside them).
struct Files {
  std::string s50, s81, s82;
  bool operator==(const Files&) const = default;
};
[[maybe_unused]] std::string bytes_or_none(const std::string& p) { return fs::exists(p) ? slurp(p) : std::string("<none>"); }
[[maybe_unused]] Files files_of(const std::string& dir) {
  return {bytes_or_none(dir + "/fort.50"), bytes_or_none(dir + "/fort.81"), bytes_or_none(dir + "/fort.82")};
}

// A fresh copy of the job for each run, so that every run starts from the same files.
[[maybe_unused]] void fresh_copy(const std::string& from, const std::string& to) {
  fs::remove_all(to);
  fs::copy(from, to, fs::copy_options::recursive);
}

TEST(HeapExhausted, ARunUnderAnAddressLimitEndsWithAMessageAndKeepsTheJob) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer's shadow memory does not run under an address-space limit";
#else
  tarvex::testing::ScratchDir scratch("heap");
  ASSERT_TRUE(dulmtest::make_job("job0")) << slurp("mkjob.log");
  const Files before = files_of("job0");

  // Below some limit the loader cannot map the libraries (status 127), or a library's start-up
  // fails before the program runs (a signal before anything is written). Just above the least
  // limit that passes both, the heap has next to nothing left (the pool leaves it a share of
  // what the limit allows). Climb to it in 4 MB steps, then halve the step down to 64 kB.
  constexpr std::uint64_t MB = 1 << 20;
  const auto short_wait = std::chrono::seconds(20);
  int runs = 0;
  auto probe = [&](std::uint64_t limit) {
    fresh_copy("job0", "job");
    ++runs;
    Outcome o = run_limited("job", limit, short_wait);
    // Once the program has started (it has written something), a run never ends by a signal or
    // an abort without a word, whatever the limit. Before that, the loader and the libraries'
    // own start-up may fail as they will.
    if (!o.out.empty()) {
      EXPECT_NE(o.status, -2) << "signal " << o.signal << " at a limit of " << limit << " bytes\n" << o.out;
      EXPECT_NE(o.status, 134) << limit;
    }
    EXPECT_NE(o.status, -1) << "still running at a limit of " << limit << " bytes\n" << o.out;
    return o;
  };
  auto below = [](const Outcome& o) { return o.status == 127 || (o.out.empty() && o.status == -2); };
  std::uint64_t lo = 48 * MB, hi = 0;
  Outcome at_hi;
  for (std::uint64_t l = lo; l <= 4096 * MB; l += 4 * MB) {
    Outcome o = probe(l);
    if (!below(o)) {
      hi = l;
      at_hi = o;
      break;
    }
    lo = l;
  }
  ASSERT_GT(hi, 0u) << "no limit up to 4 GB let the program start";
  while (hi - lo > 64 * 1024) {
    const std::uint64_t mid = lo + (hi - lo) / 2;
    Outcome o = probe(mid);
    if (below(o)) {
      lo = mid;
    } else {
      hi = mid;
      at_hi = o;
    }
  }
  std::printf("[ measured ] least limit past the loader: %.2f MB (%d runs)\n", double(hi) / MB, runs);

  // At that limit the heap is exhausted: the run names the refused request and ends with 1.
  fresh_copy("job0", "job");
  const Outcome o = run_limited("job", hi, std::chrono::seconds(120));
  ASSERT_EQ(o.status, 1) << o.out;
  const auto out = frametest::lines_of(o.out);
  EXPECT_TRUE(tarvex::testing::has_line(out, "  ERROR: fatal error -- debug information follows")) << o.out;
  bool named = false;
  for (const auto& l : out) named = named || (l.rfind(" out of memory: a request for ", 0) == 0 &&
                                               l.find(" bytes was refused") != std::string::npos);
  EXPECT_TRUE(named) << o.out;
  EXPECT_TRUE(files_of("job") == before) << "the job's data file or strip store changed";
  EXPECT_FALSE(fs::exists("job/fort.81.journal"));
#endif
}

// Limits at which a run used to spin for ever in the BLAS library (the pool's range had taken the
// room of the library's buffer), and a few below them, on benzene in 6-31G** (large enough for the
// library to take its buffer), with one BLAS thread and with the library's own count: every run
// ends within seconds, and succeeds or ends with the memory message, status 1 and the job as it
// was. From 400 MB up the limit leaves the job all it needs.
TEST(HeapExhausted, RunsUnderAddressLimitsEndWithTheMessageOrSucceed) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer's shadow memory does not run under an address-space limit";
#else
  tarvex::testing::ScratchDir scratch("heaplimits");
  ASSERT_TRUE(dulmtest::make_job("job0", "", dulmtest::kSrc + "/tests/data/symmetry/benzene.xyz")) << slurp("mkjob.log");
  const Files before = files_of("job0");
  constexpr std::uint64_t MB = 1 << 20;
  for (bool one_thread : {true, false}) {
    for (std::uint64_t mb : {100, 160, 240, 400, 640, 1100, 2200}) {
      SCOPED_TRACE(std::to_string(mb) + " MB, " + (one_thread ? "one BLAS thread" : "the library's thread count"));
      fresh_copy("job0", "job");
      const auto start = std::chrono::steady_clock::now();
      const Outcome o = run_limited("job", mb * MB, std::chrono::seconds(60), one_thread);
      const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
      ASSERT_NE(o.status, -1) << "still running after 60 s";
      EXPECT_LT(took.count(), 30.0);
      if (mb >= 400) {
        EXPECT_EQ(o.status, 0) << o.out;
        continue;
      }
      if (o.status == 0) continue;
      EXPECT_EQ(o.status, 1) << o.out;
      EXPECT_TRUE(has(o.out, "  Tarvex could not obtain enough memory to continue") ||
                  has(o.out, " out of memory: a request for "))
          << o.out;
      EXPECT_TRUE(files_of("job") == before) << "the job's data file or strip store changed";
    }
  }
#endif
}

// A refusal that meets a noexcept frame reaches std::terminate; the handler that the program
// installs ahead of its first initialiser takes it to the same road (not an abort).
TEST(HeapExhaustedDeath, ARefusalThroughANoexceptFrameTakesTheSameRoad) {
  tarvex::testing::ScratchDir scratch("heapnoexcept");
  GTEST_FLAG_SET(death_test_style, "fast");
  static void (*const refuse)() = [] { throw std::bad_alloc(); };
  EXPECT_EXIT(
      {
        SETIONUM();
        STDIO("job");
        note_refused_heap_request(4096);
        [&]() noexcept { refuse(); }();
      },
      ::testing::ExitedWithCode(1), "");
  const auto out = frametest::file_lines("out");
  EXPECT_TRUE(tarvex::testing::has_line(out, "  ERROR: fatal error -- debug information follows")) << slurp("out");
  EXPECT_TRUE(tarvex::testing::has_line(out, " out of memory: a request for 4096 bytes was refused")) << slurp("out");
  EXPECT_TRUE(tarvex::testing::has_line(out, " Reason for exit: No error text returned (see output file for details)"))
      << slurp("out");
}

// The message without a noted size, and the status, of the road itself.
TEST(HeapExhaustedDeath, TheRoadWritesItsMessageAndEndsWithOne) {
  struct Case {
    std::size_t bytes;
    const char* line;
  };
  const Case cases[] = {{0, " out of memory: a request for memory was refused"},
                        {123456789, " out of memory: a request for 123456789 bytes was refused"}};
  for (const Case& c : cases) {
    tarvex::testing::ScratchDir scratch("heapdeath");
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(
        {
          SETIONUM();
          STDIO("job");
          note_refused_heap_request(c.bytes);
          heap_exhausted();
        },
        ::testing::ExitedWithCode(1), "");
    const auto out = frametest::file_lines("out");
    EXPECT_TRUE(tarvex::testing::has_line(out, c.line)) << slurp("out");
    EXPECT_TRUE(tarvex::testing::has_line(out, "  ERROR: fatal error -- debug information follows")) << slurp("out");
  }
}

}  // namespace
}  // namespace tarvex
