/*
 * Gives a test its own working directory, and reads and writes whole files and runs shell commands
 * there. The constructor saves the current directory before it changes into the new one, and the
 * destructor changes back before it deletes. The working directory belongs to the whole process,
 * so nested objects must end in reverse order.
 */
#include "support/scratch.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace tarvex::testing {

namespace fs = std::filesystem;

ScratchDir::ScratchDir(const std::string& tag) {
  static std::atomic<int> counter{0};
  fs::path base = fs::temp_directory_path() / "tarvex-tests";
  fs::create_directories(base);
  std::string name = tag;
  // Inside a running test its full name replaces the tag; the tag serves where no test is current,
  // as in suite set-up.
  if (const auto* info = ::testing::UnitTest::GetInstance()->current_test_info()) {
    name = std::string(info->test_suite_name()) + "." + info->name();
  }
  for (auto& c : name)
    if (c == '/' || c == ' ') c = '_';
  // The process id keeps parallel runs apart, and the counter keeps apart several objects in one
  // test.
  dir_ = base / (name + "." + std::to_string(::getpid()) + "." + std::to_string(counter++));
  fs::remove_all(dir_);
  fs::create_directories(dir_);
  old_ = fs::current_path();
  fs::current_path(dir_);
}

ScratchDir::~ScratchDir() {
  // The error_code overloads keep a failing file operation from throwing out of the destructor.
  std::error_code ec;
  fs::current_path(old_, ec);
  if (!std::getenv("TARVEX_KEEP_SCRATCH")) fs::remove_all(dir_, ec);
}

std::string slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

void spit(const fs::path& p, const std::string& bytes) {
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f << bytes;
}

int run_command(const std::string& cmd) {
  int st = std::system(cmd.c_str());
  // A command ended by a signal also gives -1, since it has no exit status.
  if (st == -1) return -1;
  if (WIFEXITED(st)) return WEXITSTATUS(st);
  return -1;
}

bool have_program(const std::string& name) {
  return run_command("command -v " + name + " >/dev/null 2>&1") == 0;
}

}  // namespace tarvex::testing
