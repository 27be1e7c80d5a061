// The job's lock on real runs: a lock path that is a link is refused and nothing it names is
// written; a refused run names its cause in the exit report, since it writes no output file;
// where the system cannot lock, the run goes on and says so in the output file; a write that
// the disk refuses names its cause.
#include "frame/joblock.h"
#include "files/journal.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "frame_support.h"
#include "guess/fortmain.h"
#include "oracles/dulm_job.h"
#include "support/lines.h"
#include "support/restore.h"
#include "support/scratch.h"

namespace tarvex {
namespace {

namespace fs = std::filesystem;
using tarvex::testing::has_line;
using tarvex::testing::run_command;
using tarvex::testing::slurp;
using tarvex::testing::spit;

// Every entry of dir with its bytes (a link as its target), the run's console left out.
std::map<std::string, std::string> snapshot(const std::string& dir) {
  std::map<std::string, std::string> m;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name == "console.txt") continue;
    if (e.is_symlink())
      m[name] = "-> " + fs::read_symlink(e.path()).string();
    else if (e.is_directory())
      m[name] = "<dir>";
    else
      m[name] = slurp(e.path());
  }
  return m;
}

void fresh_copy(const std::string& from, const std::string& to) {
  fs::remove_all(to);
  fs::copy(from, to, fs::copy_options::recursive);
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string lock_path(const std::string& dir) { return fs::absolute(dir + "/fort.50.lock").lexically_normal().string(); }

// The exit report's reason line of a console or output file.
std::string reason_line(const std::string& text) {
  for (const std::string& l : frametest::lines_of(text))
    if (l.rfind(" Reason for exit: ", 0) == 0) return l;
  return "";
}

// The job maker's water job, which every test copies.
class JobLockRuns : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dulmtest::make_job("pristine")) << slurp("mkjob.log"); }
  static std::string pristine() { return "pristine"; }
  tarvex::testing::ScratchDir scratch_{"joblock"};
};

// Symbolic and hard links named like the lock, to the data file, the store, a file outside the
// job and nowhere, and a directory in its place: the run stops at once naming the path, and every
// file of the job and the file the link names stay as they were; with the link gone the job runs.
TEST_F(JobLockRuns, ALockPathThatIsALinkIsRefusedAndNothingIsWritten) {
  struct Case {
    const char* name;
    const char* make;  // shell command in the job directory
    const char* what;  // the refusal's words for it
  };
  const Case cases[] = {
      {"symlink to the data file", "ln -s fort.50 fort.50.lock", "is a symbolic link"},
      {"symlink to the store", "ln -s fort.81 fort.50.lock", "is a symbolic link"},
      {"symlink outside the job", "ln -s ../outside/notes fort.50.lock", "is a symbolic link"},
      {"dangling symlink", "ln -s ../outside/nothing fort.50.lock", "is a symbolic link"},
      {"hard link to the data file", "ln fort.50 fort.50.lock", "is a hard link (2 names of one file)"},
      {"hard link to the store", "ln fort.81 fort.50.lock", "is a hard link (2 names of one file)"},
      {"hard link outside the job", "ln ../outside/notes fort.50.lock", "is a hard link (2 names of one file)"},
      {"directory", "mkdir fort.50.lock", "is not a plain file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh_copy(pristine(), "job");
    fs::remove_all("outside");
    fs::create_directory("outside");
    spit("outside/notes", "notes of another job\n");
    ASSERT_EQ(run_command(std::string("cd job && ") + c.make), 0);
    const auto job = snapshot("job");
    const auto outside = snapshot("outside");

    EXPECT_EQ(dulmtest::run_tarvex("job"), 1);
    const std::string console = slurp("job/console.txt");
    const std::string cause = "the job's lock file " + lock_path("job") + " " + c.what + "; remove it to run the job";
    EXPECT_TRUE(has_line(frametest::lines_of(console), " " + cause)) << console;
    EXPECT_EQ(reason_line(console), " Reason for exit: " + cause) << console;
    EXPECT_TRUE(snapshot("job") == job) << "a file of the job changed";
    EXPECT_TRUE(snapshot("outside") == outside) << "the file the link names changed";
  }
  fs::remove_all("job/fort.50.lock");
  EXPECT_EQ(dulmtest::run_tarvex("job"), 0) << slurp("job/out");
  EXPECT_FALSE(fs::exists("job/fort.50.lock"));
}

// A run refused while another holds the job (here this process) writes no output file: its exit
// report on the console names the holder, where the table's text would point to that file.
TEST_F(JobLockRuns, ARefusedRunNamesTheHolderInItsExitReport) {
  fresh_copy(pristine(), "job");
  spit("job/fort.50.lock", "");
  // Before the lock: closing any other descriptor of the file would drop it.
  const auto job = snapshot("job");
  const int fd = ::open("job/fort.50.lock", O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  flock l{};
  l.l_type = F_WRLCK;
  l.l_whence = SEEK_SET;
  ASSERT_EQ(::fcntl(fd, F_SETLK, &l), 0);
  const int status = dulmtest::run_tarvex("job");
  ::close(fd);
  EXPECT_EQ(status, 1);
  const std::string console = slurp("job/console.txt");
  EXPECT_EQ(reason_line(console), " Reason for exit: the job is in use by another run (process " +
                                      std::to_string(::getpid()) + "), which holds " + lock_path("job"))
      << console;
  EXPECT_TRUE(snapshot("job") == job);
  EXPECT_FALSE(fs::exists("job/out"));
}

int refuse_with(int err) {
  errno = err;
  return -1;
}
int no_locks(int, struct flock*) { return refuse_with(ENOLCK); }
int not_supported(int, struct flock*) { return refuse_with(EOPNOTSUPP); }
int invalid(int, struct flock*) { return refuse_with(EINVAL); }
int no_flocks(int, int) { return refuse_with(ENOLCK); }

// Runs the job in dir in a child of this process, as the program's entry does, with the lock set
// by set_lock; returns the output file.
std::string run_in_child(const std::string& dir, SetLockFn set_lock,
                         tarvex::journal::FlockFn file_lock = tarvex::journal::journal_flock) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string abs = fs::absolute(dir).string();
  EXPECT_EXIT(
      {
        const tarvex::testing::Restore<SetLockFn> hook(set_job_lock, set_lock);
        const tarvex::testing::Restore<tarvex::journal::FlockFn> journal_hook(tarvex::journal::journal_flock,
                                                                             file_lock);
        fs::current_path(abs);
        std::string path = abs + "/job";
        path.resize(kPathBuffer - 1, ' ');
        SETIONUM();
        HOLDJOB();
        FORTMAIN(path, static_cast<std::int32_t>(abs.size() + 4));
      },
      ::testing::ExitedWithCode(0), "");
  return slurp(dir + "/out");
}

// A file system that cannot lock: the run goes on as it would with the lock, leaving no lock
// file, and its output file says first that the job was not locked.
TEST_F(JobLockRuns, WhereTheSystemCannotLockTheRunGoesOnWithANotice) {
  fresh_copy(pristine(), "locked");
  const std::string locked = run_in_child("locked", set_job_lock);
  ASSERT_TRUE(contains(locked, " end of program dulm")) << locked;
  struct Case {
    SetLockFn fn;
    int err;
  };
  for (const Case& c : {Case{no_locks, ENOLCK}, Case{not_supported, EOPNOTSUPP}, Case{invalid, EINVAL}}) {
    SCOPED_TRACE(std::strerror(c.err));
    fresh_copy(pristine(), "job");
    // Such a file system has no file locks either: the store's journal goes on unlocked too.
    const std::string out = run_in_child("job", c.fn, no_flocks);
    const auto lines = frametest::lines_of(out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], " the job cannot be locked here (" + lock_path("job") + ": " + std::strerror(c.err) +
                            "): this run goes on without the lock");
    EXPECT_TRUE(contains(out, " end of program dulm")) << out;
    EXPECT_TRUE(slurp("job/fort.81") == slurp("locked/fort.81")) << "the orbitals differ from a locked run's";
    EXPECT_FALSE(fs::exists("job/fort.50.lock"));
    EXPECT_FALSE(fs::exists("job/fort.81.journal"));
  }
}

// A store write that the disk refuses: the log's line keeps its 3-column status field (which the
// record layer's code overflows) and the next line names the code and the system's cause, as the
// output file does after its status line; the job is left as it was. The disk is a file-size
// limit, and a small file system of its own when this process may make one.
TEST_F(JobLockRuns, AStoreWriteThatTheDiskRefusesNamesTheCause) {
  struct Case {
    const char* name;
    std::string run;  // shell command, @ standing for the limit in kB
    const char* cause;
  };
  const std::string exe = std::string(TARVEX_EXE) + " '*PATH*" + fs::absolute("job").string() + "/job'";
  const Case cases[] = {
      {"file-size limit", "cd job && prlimit --fsize=$((@ * 1024)) " + exe + " >console.txt 2>&1; cp fort.81 fort.81.after",
       "File too large"},
      {"full disk",
       "unshare -rm sh -c 'mount -t tmpfs -o size=@k tmpfs disk && mv job/fort.81 disk/ && cd job && FORT81=../disk/fort.81 " +
           exe + " >console.txt 2>&1; cp ../disk/fort.81 fort.81.after'",
       "No space left on device"},
  };
  const long k81 = static_cast<long>(fs::file_size(pristine() + "/fort.81") / 1024);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!tarvex::testing::have_program(std::string(c.name) == "full disk" ? "unshare" : "prlimit")) {
      std::printf("util-linux is not installed: the %s is left out\n", c.name);
      continue;
    }
    if (std::string(c.name) == "full disk" &&
        run_command("unshare -rm sh -c 'mkdir -p disk && mount -t tmpfs -o size=64k tmpfs disk' >/dev/null 2>&1") != 0) {
      std::printf("no file system of its own here: the full disk is left out\n");
      continue;
    }
    bool refused = false;
    for (long kb = k81 + 4; kb < k81 + 256 && !refused; kb += 4) {
      fresh_copy(pristine(), "job");
      fs::create_directories("disk");
      std::string cmd = c.run;
      cmd.replace(cmd.find('@'), 1, std::to_string(kb));
      run_command(cmd);
      const auto log = frametest::file_lines("job/job.txt");
      for (std::size_t i = 0; i + 1 < log.size() && !refused; ++i) {
        if (log[i] != " Error writing to unit  81 in subr wrvecd (***)") continue;
        refused = true;
        const std::string cause = std::string(" runtime error code 1006: write error: ") + c.cause;
        EXPECT_EQ(log[i + 1], cause);
        const auto out = frametest::file_lines("job/out");
        const auto at = std::find(out.begin(), out.end(), " Error writing to unit 81 in subr wrvecd");
        ASSERT_GE(std::distance(at, out.end()), 3) << slurp("job/out");
        EXPECT_EQ(at[1], " [ runtime error code   1006 ]");
        EXPECT_EQ(at[2], cause);
        EXPECT_TRUE(slurp("job/fort.81.after") == slurp(pristine() + "/fort.81")) << "the store changed";
        EXPECT_TRUE(slurp("job/fort.50") == slurp(pristine() + "/fort.50")) << "the data file changed";
      }
    }
    EXPECT_TRUE(refused) << "no limit made a store write fail";
  }
}

}  // namespace
}  // namespace tarvex
