// Test helpers of the strip store's journal on whole runs: the files of a job as bytes, a run
// that must be refused and leave them as they were, and runs killed in the middle of their writes.
#pragma once
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "oracles/dulm_job.h"
#include "support/lines.h"

namespace tarvex::journaltest {

namespace fs = std::filesystem;

// The strip store (units 81 and 82) and the data file of a job, as bytes.
struct JobFiles {
  std::string s81, s82, s50;
  bool operator==(const JobFiles&) const = default;
};
inline void PrintTo(const JobFiles& f, std::ostream* os) {
  *os << "fort.81 " << f.s81.size() << " bytes, fort.82 " << f.s82.size() << " bytes, fort.50 " << f.s50.size()
      << " bytes";
}
// Equal bytes, or where the first difference lies.
inline ::testing::AssertionResult same_bytes(const std::string& a, const std::string& b) {
  if (a == b) return ::testing::AssertionSuccess();
  std::size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  return ::testing::AssertionFailure() << "sizes " << a.size() << " and " << b.size() << ", first difference at byte "
                                       << i;
}
inline ::testing::AssertionResult same_files(const JobFiles& a, const JobFiles& b) {
  for (auto m : {&JobFiles::s81, &JobFiles::s82, &JobFiles::s50}) {
    auto r = same_bytes(a.*m, b.*m);
    if (!r) return r << (m == &JobFiles::s81 ? " (fort.81)" : m == &JobFiles::s82 ? " (fort.82)" : " (fort.50)");
  }
  return ::testing::AssertionSuccess();
}
inline std::string bytes_or_none(const fs::path& p) { return fs::exists(p) ? testing::slurp(p) : std::string("<none>"); }
inline JobFiles job_files(const std::string& dir) {
  return {bytes_or_none(dir + "/fort.81"), bytes_or_none(dir + "/fort.82"), bytes_or_none(dir + "/fort.50")};
}
inline bool has_journal(const std::string& dir) { return fs::exists(dir + "/fort.81.journal"); }

// Runs the job, which must end through the fatal-error protocol with `line` in its output, and
// checks that its store and data file are as before, with no journal left.
inline void refused_run_keeps_job(const std::string& dir, const std::string& line) {
  const JobFiles before = job_files(dir);
  EXPECT_EQ(dulmtest::run_tarvex(dir), 1);
  const auto out = testing::file_lines(dir + "/out");
  EXPECT_TRUE(testing::has_line(out, "  ERROR: fatal error -- debug information follows")) << testing::slurp(dir + "/out");
  bool found = false;
  for (const auto& l : out) found = found || l.rfind(line, 0) == 0;
  EXPECT_TRUE(found) << line << "\n" << testing::slurp(dir + "/out");
  EXPECT_TRUE(same_files(job_files(dir), before));
  EXPECT_FALSE(has_journal(dir));
}

// Starts the program on the job in dir; returns the child's pid.
inline pid_t start_tarvex(const std::string& dir) {
  const std::string arg = "*PATH*" + fs::absolute(dir).string() + "/job";
  const std::string console = fs::absolute(dir).string() + "/console.txt";
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(127);
    if (!std::freopen(console.c_str(), "w", stdout)) ::_exit(127);
    ::dup2(::fileno(stdout), 2);
    ::execl(TARVEX_EXE, TARVEX_EXE, arg.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  return pid;
}

// When to kill a run: once its journal holds more than `journal_bytes`, or after `fraction` of
// the time a whole run takes.
struct KillAt {
  long journal_bytes;  // < 0: by time
  double fraction;
};

// Runs the job in `pristine` (never run itself) killed at each moment of `kills`, each on a fresh
// copy, then starts the program's store on that copy again (the next start replays the journal),
// and on a copy of the killed job made after the kill (new files): the store must be as before
// the run or, when the run had saved its data file, as a whole run leaves it; the retry must then
// end normally with the store of a whole run. Returns how many of the kills found the run inside
// its writes (journal present).
inline int killed_runs_are_put_back(const std::string& pristine, const std::vector<KillAt>& kills) {
  using clk = std::chrono::steady_clock;
  const JobFiles start = job_files(pristine);
  fs::copy(pristine, "whole", fs::copy_options::recursive);
  const auto t0 = clk::now();
  EXPECT_EQ(dulmtest::run_tarvex("whole"), 0) << testing::slurp("whole/out");
  const double whole_s = std::chrono::duration<double>(clk::now() - t0).count();
  const JobFiles done = job_files("whole");
  int inside = 0;
  for (std::size_t k = 0; k < kills.size(); ++k) {
    SCOPED_TRACE("kill " + std::to_string(k));
    const std::string dir = "kill" + std::to_string(k);
    fs::copy(pristine, dir, fs::copy_options::recursive);
    const pid_t pid = start_tarvex(dir);
    const auto begun = clk::now();
    const std::string jpath = dir + "/fort.81.journal";
    int st = 0;
    bool ended = false;
    for (;;) {
      if (::waitpid(pid, &st, WNOHANG) == pid) {
        ended = true;
        break;
      }
      bool now = false;
      if (kills[k].journal_bytes >= 0) {
        struct stat s {};
        now = ::stat(jpath.c_str(), &s) == 0 && s.st_size > kills[k].journal_bytes;
      } else {
        now = std::chrono::duration<double>(clk::now() - begun).count() >= kills[k].fraction * whole_s;
      }
      if (now) break;
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    if (!ended) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &st, 0);
    }
    if (has_journal(dir)) ++inside;
    // The next start puts the store back before anything reads it, on the copy as on the job.
    const std::string copy = dir + "-copy";
    fs::copy(dir, copy, fs::copy_options::recursive);
    for (const std::string& d : {copy, dir}) {
      dulmtest::load_job(d);
      dulmtest::leave_job();
      EXPECT_FALSE(has_journal(d)) << d;
    }
    EXPECT_TRUE(same_files(job_files(copy), job_files(dir)));
    const JobFiles now = job_files(dir);
    const bool saved = now.s50 != start.s50;
    if (!saved) {
      EXPECT_TRUE(same_files(now, start));
      EXPECT_EQ(dulmtest::run_tarvex(dir), 0) << testing::slurp(dir + "/out");
    }
    // A saved run or the retry: the store of a whole run.
    const JobFiles after = job_files(dir);
    EXPECT_TRUE(same_bytes(after.s81, done.s81));
    EXPECT_TRUE(same_bytes(after.s82, done.s82));
  }
  return inside;
}

}  // namespace tarvex::journaltest
