#include "frame/startup.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>

#include "frame/fatal.h"
#include "frame/joblock.h"
#include "guess/fortmain.h"
#include "platform/process.h"
#include "recio/recio.h"
#include "state/blocks.h"

namespace tarvex {

namespace {

// Line writer: pending characters of the current line, kept for the life of the process.
char g_line[kPathBuffer];
std::int32_t g_pending = 0;

// Size of the last refused heap request (0: none noted).
std::atomic<std::size_t> g_refused_bytes{0};
std::atomic<bool> g_exhausted{false};

std::terminate_handler g_runtime_terminate = nullptr;

// A bad_alloc that reaches std::terminate (thrown through a noexcept frame, or by an initialiser
// before main) takes the same road; anything else goes to the runtime's own handler.
[[noreturn]] void on_terminate() {
  if (const std::exception_ptr e = std::current_exception()) {
    try {
      std::rethrow_exception(e);
    } catch (const std::bad_alloc&) {
      heap_exhausted();
    } catch (...) {
    }
  }
  if (g_runtime_terminate) g_runtime_terminate();
  std::abort();
}

// The first initialiser of the program, ahead of every one that may allocate.
[[gnu::constructor(101)]] void install_terminate_handler() {
  g_runtime_terminate = std::set_terminate(on_terminate);
}

// Opens `file` on `unit` for appending formatted records.
int open_append(int unit, const std::string& file) {
  recio::OpenSpec conn;
  conn.file = file;
  conn.status = "unknown";
  conn.form = "formatted";
  conn.position = "append";
  return recio::open(unit, conn);
}

}  // namespace

void get_path_argument_from(std::string_view cmdline, char* path, std::int32_t& length) {
  // The command line in a buffer of kPathBuffer characters: a longer one is cut.
  char line[kPathBuffer];
  const std::size_t n = std::min<std::size_t>(cmdline.size(), kPathBuffer - 1);
  std::memcpy(line, cmdline.data(), n);
  line[n] = '\0';
  const std::string_view text(line, n);
  const std::size_t at = text.find("*PATH*");
  if (at == std::string_view::npos) {
    length = 0;
    return;
  }
  const std::string_view rest = text.substr(at + 6);
  std::size_t k = 0;
  for (char c : rest) path[k++] = c == '*' ? ' ' : c;
  if (k < kPathBuffer) path[k] = '\0';
  length = static_cast<std::int32_t>(k);
}

void get_path_argument(char* path, std::int32_t& length) {
  get_path_argument_from(platform::command_line(), path, length);
}

void SETIONUM() {
  IOUNIT.iout = 6;
  IOUNIT.ioutsav = 6;
  RUNCTL.ilog = 0;
}

void STDIO(std::string_view path) {
  std::size_t last = path.size();
  while (last > 0 && path[last - 1] == ' ') --last;
  // Log file name: the path up to its last non-blank and ".txt", within kPathBuffer characters.
  std::string logname(path.substr(0, last));
  logname += ".txt";
  if (logname.size() > static_cast<std::size_t>(kPathBuffer)) logname.resize(kPathBuffer);
  while (!logname.empty() && logname.back() == ' ') logname.pop_back();

  if (open_append(RUNCTL.ilog, logname) != recio::OK) {
    recio::write_list(recio::CONSOLE, "** UNABLE TO OPEN LOG FILE **");
    exit_with_reason(1);
  }
  if (open_append(IOUNIT.iout, "out") != recio::OK) {
    recio::write_list(recio::CONSOLE, "** UNABLE TO OPEN OUTPUT FILE **");
    exit_with_reason(1);
  }
  IOUNIT.ioutsav = IOUNIT.iout;
  // A run that goes on without the job's lock says so first.
  write_job_lock_notice(IOUNIT.iout);
}

void FORTIO(std::string_view text) { recio::write_line(6, text); }

void hook_output(const char* s) {
  for (; *s != '\0'; ++s) {
    if (*s == '\n') {
      FORTIO(std::string_view(g_line, static_cast<std::size_t>(g_pending)));
      g_pending = 0;
      continue;
    }
    g_line[g_pending++] = *s;
    if (g_pending == kPathBuffer) {
      FORTIO(std::string_view(g_line, kPathBuffer));
      g_pending = 0;
    }
  }
}

void output_line(const char* s) {
  hook_output(s);
  const std::size_t n = std::strlen(s);
  if (n == 0 || s[n - 1] != '\n') hook_output("\n");
}

void process_entry() {
  // A file-size limit makes the write fail, and the failure is reported, instead of
  // killing the process in the middle of a save.
  std::signal(SIGXFSZ, SIG_IGN);
  // One run on a job at a time, held before any file of the job is opened: a refused run
  // reports on the standard streams and leaves the job's files (its output file too) alone.
  SETIONUM();
  HOLDJOB();
  char path[kPathBuffer];
  std::memset(path, ' ', sizeof path);
  std::int32_t length = kPathBuffer;
  get_path_argument(path, length);
  try {
    FORTMAIN(std::string_view(path, kPathBuffer - 1), length);
  } catch (const std::bad_alloc&) {
    // The frames between here and the throw are gone, and their memory with them.
    heap_exhausted();
  }
}

void note_refused_heap_request(std::size_t bytes) noexcept { g_refused_bytes.store(bytes); }

void heap_exhausted() {
  // A second refusal on the way out (the report itself needing memory) ends the process at once.
  if (g_exhausted.exchange(true)) {
    static const char msg[] = " out of memory\n";
    (void)!::write(2, msg, sizeof msg - 1);
    ::_exit(1);
  }
  GIVEUP();
  const std::size_t bytes = g_refused_bytes.load();
  char line[96];
  if (bytes > 0)
    std::snprintf(line, sizeof line, "out of memory: a request for %zu bytes was refused", bytes);
  else
    std::snprintf(line, sizeof line, "out of memory: a request for memory was refused");
  recio::write_list(IOUNIT.iout, std::string_view(line));
  SPLAT();
}

}  // namespace tarvex
