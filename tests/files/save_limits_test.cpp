// The program run under a file-size limit: the save fails and is reported, the old data file
// stays, no half-written file is left, and when even the output file cannot grow (a full
// disk) the fatal message still reaches standard error.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "oracles/dulm_job.h"
#include "support/scratch.h"

namespace tarvex {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;
using testing::slurp;

// Runs the program in dir with files limited to `limit` bytes; standard output and error go
// to console.txt. Returns the exit status, or minus the signal.
int run_limited(const std::string& dir, rlim_t limit) {
  const std::string exe = TARVEX_EXE;
  const std::string arg = "*PATH*" + fs::absolute(dir).string() + "/job";
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(120);
    const int fd = open("console.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 1);
    dup2(fd, 2);
    struct rlimit lim;
    lim.rlim_cur = lim.rlim_max = limit;
    setrlimit(RLIMIT_FSIZE, &lim);
    execl(exe.c_str(), exe.c_str(), arg.c_str(), static_cast<char*>(nullptr));
    _exit(121);
  }
  int ws = 0;
  waitpid(pid, &ws, 0);
  return WIFEXITED(ws) ? WEXITSTATUS(ws) : -WTERMSIG(ws);
}

class SaveLimits : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dulmtest::make_job("job", "--set iguess=0")) << slurp("mkjob.log");
    before_ = slurp("job/fort.50");
    ASSERT_GT(before_.size(), kLimit);  // the save must pass the limit
  }
  static constexpr rlim_t kLimit = 1 << 20;
  ScratchDir dir_;
  std::string before_;
};

TEST_F(SaveLimits, FileSizeLimitFailsTheSaveAndSaysSo) {
  EXPECT_EQ(run_limited("job", kLimit), 1) << slurp("job/console.txt");
  EXPECT_EQ(slurp("job/fort.50"), before_);
  EXPECT_FALSE(fs::exists("job/fort.50.saving"));
  const std::string out = slurp("job/out");
  EXPECT_NE(out.find("ERROR: fatal error"), std::string::npos) << out;
  EXPECT_NE(out.find("saveit"), std::string::npos) << out;
}

TEST_F(SaveLimits, FullDiskStillReportsOnStandardError) {
  // The output and log files are already at the limit: nothing more can be written there.
  for (const char* f : {"job/out", "job/job.txt"}) {
    testing::spit(f, "");
    fs::resize_file(f, kLimit);
  }
  EXPECT_EQ(run_limited("job", kLimit), 1);
  EXPECT_EQ(slurp("job/fort.50"), before_);
  EXPECT_FALSE(fs::exists("job/fort.50.saving"));
  const std::string console = slurp("job/console.txt");
  EXPECT_NE(console.find("ERROR: fatal error -- debug information follows"), std::string::npos)
      << console;
  EXPECT_NE(console.find("saveit"), std::string::npos) << console;
  EXPECT_NE(console.find("Tarvex cannot recover from this error"), std::string::npos) << console;
}

}  // namespace
}  // namespace tarvex
