// A damaged data file ends the run cleanly: one 4-byte word of a good job's data file is
// changed and the program is run on it. Every run must end with status 0, or with status 1
// through the fatal-error protocol and the data file untouched; never with a signal or a
// sanitizer report. Every word of the small records is changed, and a fixed sample of the
// words of the large ones, on jobs of each mode.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "files/datafile.h"
#include "oracles/sorpa_job.h"
#include "recio/recio.h"
#include "state/blocks.h"
#include "support/scratch.h"

extern char** environ;

namespace tarvex {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;
using testing::slurp;
using testing::spit;

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

// One physical record of a data file: its label, and where its bytes start in the file.
struct Rec {
  std::string label;
  std::size_t offset;  // first byte after the leading length marker
  std::size_t words;
};

struct Job {
  std::string name;
  fs::path dir;
  std::string data;  // the good data file
  std::vector<Rec> recs;
};

// The physical records of the job in dir, labelled as the record table names them.
std::vector<Rec> layout(const fs::path& dir, const std::string& data) {
  const fs::path here = fs::current_path();
  recio::close_all();
  fs::current_path(dir);
  READIT();
  std::vector<std::string> labels;
  const auto& fixed = datafile::fixed_rows();
  for (std::size_t r = 0; r < fixed.size(); ++r)
    for (const auto& p : datafile::expand(fixed[r], r == 0)) labels.push_back(p.label);
  if (SYMFLAGS.isymm > 0)
    for (const auto& row : datafile::symmetry_rows())
      for (const auto& p : datafile::expand(row, false)) labels.push_back(p.label);
  recio::close_all();
  fs::current_path(here);
  std::vector<Rec> out;
  std::size_t off = 0;
  for (std::size_t k = 0; off + 4 <= data.size(); ++k) {
    std::int32_t n;
    std::memcpy(&n, data.data() + off, 4);
    out.push_back(Rec{k < labels.size() ? labels[k] : "after the table", off + 4,
                      static_cast<std::size_t>(n) / 4});
    off += 8 + static_cast<std::size_t>(n);
  }
  return out;
}

struct Outcome {
  int status = -1;   // exit status, or -signal
  std::string console;
  std::string out;
  bool data_unchanged = false;
};

// Runs the program in dir with the data file `data`.
Outcome run_on(const Job& job, const fs::path& dir, const std::string& data) {
  fs::create_directories(dir);
  for (const auto& e : fs::directory_iterator(job.dir)) {
    const std::string f = e.path().filename().string();
    if (f != "fort.50" && f != "out" && e.is_regular_file())
      fs::copy_file(e.path(), dir / f, fs::copy_options::overwrite_existing);
  }
  spit(dir / "fort.50", data);
  spit(dir / "out", "");
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addchdir_np(&fa, dir.c_str());
  posix_spawn_file_actions_addopen(&fa, 1, "console.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&fa, 1, 2);
  const std::string exe = TARVEX_EXE;
  const std::string arg = "*PATH*" + (dir / "job").string();
  char* argv[] = {const_cast<char*>(exe.c_str()), const_cast<char*>(arg.c_str()), nullptr};
  Outcome o;
  pid_t pid;
  if (posix_spawn(&pid, exe.c_str(), &fa, nullptr, argv, environ) == 0) {
    int ws = 0;
    waitpid(pid, &ws, 0);
    o.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : -WTERMSIG(ws);
  }
  posix_spawn_file_actions_destroy(&fa);
  o.console = slurp(dir / "console.txt");
  o.out = slurp(dir / "out");
  o.data_unchanged = slurp(dir / "fort.50") == data;
  return o;
}

// What is wrong with an outcome; empty when it is sound.
std::string fault(const Outcome& o) {
  if (o.console.find("Sanitizer") != std::string::npos ||
      o.console.find("runtime error:") != std::string::npos)
    return "sanitizer report:\n" + o.console.substr(0, 1500);
  if (o.status < 0) return "signal " + std::to_string(-o.status) + "\n" + o.console.substr(0, 800);
  if (o.status == 0) return "";
  if (o.status != 1)
    return "exit status " + std::to_string(o.status) + "\n" + o.console.substr(0, 800);
  if ((o.out + o.console).find("ERROR: fatal error") == std::string::npos)
    return "exit status 1 without a fatal message\n" + o.console.substr(0, 800);
  if (!o.data_unchanged) return "exit status 1 and the data file changed";
  return "";
}

std::string with_word(const Job& job, const Rec& r, std::size_t w, std::int32_t v) {
  std::string d = job.data;
  std::memcpy(d.data() + r.offset + 4 * w, &v, 4);
  return d;
}

const Rec& find_rec(const Job& job, const std::string& label) {
  for (const Rec& r : job.recs)
    if (r.label == label) return r;
  ADD_FAILURE() << "no " << label << " in " << job.name;
  return job.recs.front();
}

// The jobs, made once for the whole suite: a fresh dulm job, dulm with symmetry, and jobs of
// the probe, local and sorpa modes after a dulm run.
class Mutation : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    scratch_ = new ScratchDir("mutation");
    std::string why;
    auto add = [](const std::string& name) {
      Job j;
      j.name = name;
      j.dir = fs::absolute(name);
      j.data = slurp(j.dir / "fort.50");
      j.recs = layout(j.dir, j.data);
      jobs_.push_back(j);
    };
    ASSERT_TRUE(dulmtest::make_job("dulm", "--set iguess=0 --iprt 2=1 --iprt 105=2"))
        << slurp("mkjob.log");
    add("dulm");
    ASSERT_TRUE(dulmtest::make_job("sym", "--set iguess=0 --symmetry " + dulmtest::kSrc +
                                              "/examples/water/symtry.lis"))
        << slurp("mkjob.log");
    add("sym");
    for (const char* mode : {"probe", "local"}) {
      ASSERT_TRUE(dulmtest::make_guessed_job(mode, &why)) << why;
      spit(std::string(mode) + "/nextex", std::string(mode) + "\n");
      add(mode);
    }
    ASSERT_TRUE(sorpatest::prepare_sorpa_job("sorpa", {{2, 1, 1, 7}, {1, 3, 1, 8}}, &why)) << why;
    recio::close_all();
    add("sorpa");
  }
  static void TearDownTestSuite() {
    delete scratch_;
    scratch_ = nullptr;
    jobs_.clear();
  }
  static const Job& job(const std::string& name) {
    for (const Job& j : jobs_)
      if (j.name == name) return j;
    throw std::runtime_error("no job " + name);
  }
  static ScratchDir* scratch_;
  static std::vector<Job> jobs_;
};
ScratchDir* Mutation::scratch_ = nullptr;
std::vector<Job> Mutation::jobs_;

TEST_F(Mutation, GoodJobsRunToTheEnd) {
  for (const Job& j : jobs_) {
    const Outcome o = run_on(j, fs::absolute("good-" + j.name), j.data);
    EXPECT_EQ(o.status, 0) << j.name << "\n" << o.out.substr(0, 2000) << o.console;
  }
}

// The damages found by hand: each ends with status 1 and a message that names the record,
// the word and the value.
TEST_F(Mutation, KnownDamagesNameTheRecordAndTheWord) {
  struct Case {
    const char* job;
    const char* record;
    std::size_t word;
    std::int32_t value;
    const char* message;
  } cases[] = {
      {"dulm", "record 52", 0, -4, " Data file record 52: nbfa(1) ="},
      {"dulm", "record 54", 0, 100000000, " Data file record 54: ibfa(1) ="},
      {"probe", "record 168", 19, 4999, " Data file record 168: isymso(20) ="},
      {"probe", "record 37", 0, kMin, " Data file record 37: ncore ="},
      {"probe", "record 37", 5, -1, " Data file record 37: nmo ="},
      {"probe", "record 18 (atom 1)", 0, 1000000000, " Data file record 18: iprmfn(1,1) ="},
      {"probe", "record 13 (atom 1)", 0, 1048576, " Data file record 13: lprm(1,1) ="},
      {"dulm", "record 66", 0, kMin, " Data file record 66: iguess ="},
      {"sorpa", "record 40", 3, kMin, " Data file record 40: ngvbin ="},
      {"dulm", "record 104", 0, kMax, " Data file record 104: numnxn ="},
      {"dulm", "record 100", 0, kMax, " Data file record 100: w100_1 ="},
      {"dulm", "record 2", 0, 50, " Data file record 2: iout ="},
      {"dulm", "record 2", 0, -5, " Data file record 2: iout ="},
      {"dulm", "record 1", 0, 81, " Data file record 1: ilog ="},
  };
  int k = 0;
  for (const Case& c : cases) {
    const Job& j = job(c.job);
    const std::string data = with_word(j, find_rec(j, c.record), c.word, c.value);
    const Outcome o = run_on(j, fs::absolute("known-" + std::to_string(k++)), data);
    SCOPED_TRACE(std::string(c.job) + " " + c.record + " word " + std::to_string(c.word + 1));
    EXPECT_EQ(fault(o), "");
    EXPECT_EQ(o.status, 1);
    EXPECT_TRUE(o.data_unchanged);
    // The message reaches the output file even when the damaged word is the output unit.
    EXPECT_NE(o.out.find(c.message), std::string::npos) << o.out << o.console;
    EXPECT_NE(o.out.find(std::to_string(c.value)), std::string::npos) << o.out;
  }
}

TEST_F(Mutation, EveryRunEndsCleanly) {
  // Values that break counts and indices: the extremes, -1, and large positives.
  const std::int32_t values[] = {kMax, -1, 4999, 1000000000, 201, -5, 50};
  constexpr std::size_t kSmall = 8;  // records of up to kSmall words: every word
  constexpr std::size_t kDraws = 2;  // words drawn from each larger record
  struct Task {
    const Job* job;
    const Rec* rec;
    std::size_t word;
    std::int32_t value;
  };
  // Each word of a small record, and each draw of a large one, is changed in one of the jobs
  // in turn.
  std::vector<Task> tasks;
  std::mt19937 rng(20);
  const std::size_t njobs = jobs_.size();
  for (std::size_t ji = 0; ji < njobs; ++ji) {
    const Job& j = jobs_[ji];
    for (std::size_t ri = 0; ri < j.recs.size(); ++ri) {
      const Rec& r = j.recs[ri];
      if (r.words == 0) continue;
      const bool small = r.words <= kSmall;
      for (std::size_t k = 0; k < (small ? r.words : kDraws); ++k) {
        const std::size_t w =
            small ? k : std::uniform_int_distribution<std::size_t>(0, r.words - 1)(rng);
        if ((ri + k) % njobs != ji) continue;
        // The words of the small records (counts, switches) get the most negative value, the
        // words drawn from the large ones the values in turn.
        tasks.push_back({&j, &r, w, small ? kMin : values[(7 * ri + k) % std::size(values)]});
      }
    }
  }
  std::printf("mutation runs: %zu\n", tasks.size());

  std::atomic<std::size_t> next{0};
  std::mutex mu;
  std::vector<std::string> faults;
  auto worker = [&](int id) {
    const fs::path dir = fs::absolute("run-" + std::to_string(id));
    for (std::size_t k; (k = next++) < tasks.size();) {
      const Task& t = tasks[k];
      fs::remove_all(dir);
      const Outcome o = run_on(*t.job, dir, with_word(*t.job, *t.rec, t.word, t.value));
      const std::string f = fault(o);
      if (f.empty()) continue;
      std::lock_guard<std::mutex> lock(mu);
      faults.push_back(t.job->name + ": " + t.rec->label + " word " + std::to_string(t.word + 1) +
                       " = " + std::to_string(t.value) + ": " + f);
    }
    fs::remove_all(dir);
  };
  const unsigned nthreads = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
  std::vector<std::thread> pool;
  for (unsigned i = 0; i < nthreads; ++i) pool.emplace_back(worker, static_cast<int>(i));
  for (auto& th : pool) th.join();
  std::sort(faults.begin(), faults.end());
  for (std::size_t i = 0; i < faults.size() && i < 25; ++i) ADD_FAILURE() << faults[i];
  EXPECT_TRUE(faults.empty()) << faults.size() << " runs ended badly";
}

}  // namespace
}  // namespace tarvex
