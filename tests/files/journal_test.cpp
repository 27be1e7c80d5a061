// The strip store's rollback journal: a run that ends without saving (fatal error, kill) leaves
// units 81 and 82 byte for byte as they were; the commit follows the data file's install.
#include "files/journal.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "files/datafile.h"
#include "files/strip_store.h"
#include "frame/fatal.h"
#include "frame/memory.h"
#include "platform/process.h"
#include "frame/scratch.h"
#include "recio/recio.h"
#include "state/blocks.h"
#include "support/output.h"
#include "support/scratch.h"
#include "support/strip_setup.h"

namespace tarvex {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;
using testing::slurp;
using testing::spit;

constexpr std::int32_t kN = 6, kTrip = 2;  // 3 strips of 2 columns, records of 96 bytes

std::vector<double> matrix(double base, std::int32_t ncol = kN) {
  std::vector<double> a(static_cast<std::size_t>(kN) * ncol);
  for (std::size_t k = 0; k < a.size(); ++k) a[k] = base + 0.001 * static_cast<double>(k);
  return a;
}

// The files a run may change, as bytes ("<none>" for a missing file).
struct Store {
  std::string s81, s82;
  bool operator==(const Store&) const = default;
};
void PrintTo(const Store& s, std::ostream* os) { *os << "fort.81 " << s.s81.size() << " bytes, fort.82 " << s.s82.size() << " bytes"; }
std::string bytes_or_none(const char* f) { return fs::exists(f) ? slurp(f) : std::string("<none>"); }
Store snapshot() { return {bytes_or_none("fort.81"), bytes_or_none("fort.82")}; }

class Journal : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("FORT81");
    unsetenv("FORT82");
    unsetenv("FORT50");
    JOBDIMS.nfb = kN;
    RUNCTL.mxstrip = 5000;
    IOUNIT.iout = 6;
    // An earlier program's store: labels 1 and 2 on file.
    testing::empty_strip_store(kN, kTrip);
    WRSTRIP(kN, kN, 1, 0, matrix(1.0).data());
    WRSTRIP(kN, kN, 2, 0, matrix(2.0).data());
    recio::close_all();
    journal::begin({});  // that session keeps what it wrote
    before_ = snapshot();
    dir_saved_ = STRIPDIR;
  }
  void TearDown() override { recio::close_all(); }

  // One run of this program on the store: the directory of the start, units opened.
  void start_run() {
    STRIPDIR = dir_saved_;
    MEMINIT();
    INITIO();
  }
  // A run's writes: label 1 overwritten, label 2 in part, label 7 appended, a packed record.
  void writes() {
    WRSTRIP(kN, kN, 1, 0, matrix(-1.0).data());
    WRSTRIP(kN, kTrip, 2, 2, matrix(-2.0, kTrip).data());
    WRSTRIP(kN, kN, 7, 0, matrix(7.0).data());
    std::vector<double> t = matrix(8.0);
    WRNXNL(1, t.data(), 1);
  }
  // Runs f in a child that is killed by SIGKILL at its end.
  static void killed_child(const std::function<void()>& f) {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
      f();
      ::raise(SIGKILL);
      std::_Exit(0);
    }
    int st = 0;
    ASSERT_EQ(::waitpid(pid, &st, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(st) && WTERMSIG(st) == SIGKILL);
  }

  ScratchDir dir_{"journal"};
  Store before_;
  StripdirBlock dir_saved_{};
};

TEST_F(Journal, FatalEndLeavesTheStoreAsItWas) {
  const std::string out = testing::unit6_fatal_output([&] {
    start_run();
    writes();
    std::vector<double> a(kN * kN);
    RDSTRIP(kN, kN, 9, 0, a.data());  // never written: fatal
  });
  EXPECT_NE(out.find("(ionbyn) is empty"), std::string::npos) << out;
  EXPECT_EQ(snapshot(), before_);
  EXPECT_FALSE(fs::exists("fort.81.journal"));
  // The old labels read back as stored.
  start_run();
  std::vector<double> a(kN * kN);
  RDSTRIP(kN, kN, 1, 0, a.data());
  EXPECT_EQ(a, matrix(1.0));
}

// Ends outside the protocol (a numerical stop, a failed write of the restart file) put the
// store back too.
TEST_F(Journal, OtherEndsWithoutSavingLeaveTheStoreAsItWas) {
  EXPECT_EXIT(
      {
        start_run();
        writes();
        platform::exit_process(2);
      },
      ::testing::ExitedWithCode(2), "");
  EXPECT_EQ(snapshot(), before_);
  EXPECT_FALSE(fs::exists("fort.81.journal"));
}

TEST_F(Journal, PoolLabelsAndRunsWithoutWritesLeaveNoJournal) {
  testing::unit6_fatal_output([&] {
    start_run();
    JOBOPTS.iopt(5) = 1;
    WRSTRIP(kN, kN, 9, 0, matrix(9.0).data());  // kept in the pool
    if (journal::journal_path().empty() || fs::exists("fort.81.journal")) std::_Exit(3);
    DIE("stop");
  });
  EXPECT_EQ(snapshot(), before_);
  EXPECT_FALSE(fs::exists("fort.81.journal"));
}

TEST_F(Journal, KilledRunIsPutBackAtTheNextStart) {
  killed_child([&] {
    start_run();
    writes();
    recio::close_all();  // the changes reach the files
  });
  ASSERT_TRUE(fs::exists("fort.81.journal"));
  ASSERT_NE(snapshot(), before_);
  start_run();
  EXPECT_FALSE(fs::exists("fort.81.journal"));
  recio::close_all();
  EXPECT_EQ(snapshot(), before_);
}

TEST_F(Journal, TornTailIsIgnoredAndCutHeaderRefused) {
  killed_child([&] {
    start_run();
    writes();
    recio::close_all();
  });
  const Store killed = snapshot();
  // A half-written entry after the last complete one: its write never happened.
  std::string j = slurp("fort.81.journal");
  spit("fort.81.journal", j + std::string(30, '\x01'));
  start_run();
  recio::close_all();
  EXPECT_EQ(snapshot(), before_);

  // The header is put in place whole: a journal cut inside it is damage, and the store is left
  // as the killed run left it.
  spit("fort.81", killed.s81);
  spit("fort.82", killed.s82);
  spit("fort.81.journal", j.substr(0, 10));
  const std::string out = testing::unit6_fatal_output([&] { start_run(); });
  EXPECT_NE(out.find("is damaged: it is cut inside its header"), std::string::npos) << out;
  EXPECT_EQ(slurp("fort.81.journal"), j.substr(0, 10));
  EXPECT_EQ(snapshot(), killed);
}

// The commit mark decides by the data file in place: the old one means the run never saved,
// the new one means the store as the run left it belongs to it.
TEST_F(Journal, CommitFollowsTheDataFilesInstall) {
  spit("fort.50", "old state");
  for (bool installed : {false, true}) {
    SCOPED_TRACE(installed);
    spit("fort.50", "old state");
    Store after;
    killed_child([&] {
      start_run();
      writes();
      spit("fort.50.saving", "new state");
      journal::before_install("fort.50.saving");
      if (installed) std::rename("fort.50.saving", "fort.50");
    });
    after = snapshot();
    ASSERT_NE(after, before_);
    start_run();
    recio::close_all();
    EXPECT_FALSE(fs::exists("fort.81.journal"));
    EXPECT_EQ(snapshot(), installed ? after : before_);
    if (!installed) {
      EXPECT_EQ(slurp("fort.50"), "old state");
    }
    // Back to the store of the start for the next case.
    spit("fort.81", before_.s81);
    spit("fort.82", before_.s82);
  }
}

TEST_F(Journal, SaveitRetiresTheJournal) {
  spit("fort.50", "");
  start_run();
  writes();
  ASSERT_TRUE(fs::exists("fort.81.journal"));
  SAVEIT();
  EXPECT_FALSE(fs::exists("fort.81.journal"));
  EXPECT_FALSE(fs::exists("fort.50.saving"));
  recio::close_all();
  EXPECT_NE(snapshot(), before_);
  // The next run that fails goes back to the saved store, not to the one before it.
  const Store saved = snapshot();
  testing::unit6_fatal_output([&] {
    start_run();
    WRSTRIP(kN, kN, 1, 0, matrix(5.0).data());
    DIE("stop");
  });
  EXPECT_EQ(snapshot(), saved);
}

// The journal's header meets a full disk (here a file-size limit smaller than the header): the
// run ends with the store as it was and leaves no file of its own.
TEST_F(Journal, HeaderOnAFullDiskLeavesNoFile) {
  EXPECT_EXIT(
      {
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        limit.rlim_cur = limit.rlim_max = 64;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        start_run();
        writes();
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(1), "");
  EXPECT_EQ(snapshot(), before_);
  EXPECT_FALSE(fs::exists("fort.81.journal"));
  EXPECT_FALSE(fs::exists("fort.81.journal.new"));
}

// A packed store that another program makes while the run has none: the run refuses to write,
// and its end leaves that program's file alone.
TEST_F(Journal, StoreFileMadeDuringTheRunIsKept) {
  fs::remove("fort.82");
  const std::string theirs = "another program's packed store";
  const std::string out = testing::unit6_fatal_output([&] {
    start_run();
    spit("fort.82", theirs);
    writes();
  });
  EXPECT_NE(out.find("a store file appeared during the run"), std::string::npos) << out;
  EXPECT_EQ(bytes_or_none("fort.82"), theirs);
  EXPECT_EQ(bytes_or_none("fort.81"), before_.s81);
  EXPECT_FALSE(fs::exists("fort.81.journal"));
}

TEST_F(Journal, LiveRunsJournalIsLeftAlone) {
  start_run();
  writes();
  const std::string mine = slurp("fort.81.journal");
  // Another process starting on the store while this run holds it replays nothing.
  testing::unit6_fatal_output([&] {
    start_run();
    DIE("stop");
  });
  EXPECT_EQ(slurp("fort.81.journal"), mine);
  recio::close_all();
}

}  // namespace
}  // namespace tarvex
