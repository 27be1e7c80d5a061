/*
 * Turns a process exit inside the code under test into an ordinary return, and gives that code its
 * own directory and a silent output unit. guarded publishes a jump point in g_jump; the exit
 * wrapper jumps back to it if it is set and really exits otherwise. There is one such slot for the
 * process, so guarded calls must not be nested.
 */
#include "fuzz_support.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "recio/recio.h"
#include "state/blocks.h"

namespace {
std::jmp_buf* g_jump = nullptr;
int g_status = 0;
}  // namespace

extern "C" [[noreturn]] void __real_exit(int status);
extern "C" [[noreturn]] void __wrap_exit(int status) {
  if (g_jump) {
    g_status = status;
    std::longjmp(*g_jump, 1);
  }
  __real_exit(status);
}

namespace tarvex::fuzz {

void enter_scratch() {
  static bool done = false;
  if (done) return;
  done = true;
  const char* tmp = std::getenv("TMPDIR");
  std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/tarvex-fuzz-XXXXXX";
  if (!mkdtemp(templ.data()) || chdir(templ.c_str()) != 0) {
    std::perror("tarvex fuzz: scratch directory");
    std::abort();
  }
  // Static because the exit handler captures nothing and runs after templ is gone.
  static std::string dir = templ;
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  });
}

void put_file(const char* name, std::string_view bytes) {
  std::FILE* f = std::fopen(name, "wb");
  if (!f) std::abort();
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::abort();
  std::fclose(f);
}

void quiet_output() {
  recio::close(66);
  recio::OpenSpec conn;
  conn.file = "/dev/null";
  if (recio::open(66, conn) != 0) std::abort();
  IOUNIT.iout = 66;
  RUNCTL.ilog = 66;
}

int guarded(void (*f)(void*), void* arg) {
  std::jmp_buf here;
  // The status comes through g_status, since longjmp cannot deliver a 0.
  if (setjmp(here) != 0) {
    g_jump = nullptr;
    return g_status;
  }
  g_jump = &here;
  f(arg);
  g_jump = nullptr;
  return -1;
}

}  // namespace tarvex::fuzz
