#include "platform/process.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>

#include "recio/recio.h"

namespace tarvex::platform {

namespace {

constexpr std::uint64_t kTicksPerSecond = 10000000;  // 100-ns units

std::uint64_t boot_clock_now() {
  timespec ts{};
  if (clock_gettime(CLOCK_BOOTTIME, &ts) != 0) clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * kTicksPerSecond +
         static_cast<std::uint64_t>(ts.tv_nsec) / 100;
}

// Process start in boot-clock units, from /proc/self/stat (field 22, clock ticks since boot);
// the time of the first call when that cannot be read.
std::uint64_t read_creation_time() {
  std::ifstream f("/proc/self/stat");
  std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  const auto rp = s.rfind(')');
  if (rp != std::string::npos) {
    // Fields after the command name start with field 3 (state).
    std::size_t pos = rp + 2;
    int field = 3;
    while (field < 22 && pos < s.size()) {
      pos = s.find(' ', pos);
      if (pos == std::string::npos) break;
      ++pos;
      ++field;
    }
    if (field == 22 && pos < s.size()) {
      const unsigned long long ticks = std::strtoull(s.c_str() + pos, nullptr, 10);
      const long hz = sysconf(_SC_CLK_TCK);
      if (hz > 0 && ticks > 0) {
        const std::uint64_t t = ticks / static_cast<unsigned long long>(hz) * kTicksPerSecond +
                                ticks % static_cast<unsigned long long>(hz) * kTicksPerSecond /
                                    static_cast<unsigned long long>(hz);
        if (t <= boot_clock_now()) return t;
      }
    }
  }
  return boot_clock_now();
}

std::uint64_t timeval_ticks(const timeval& tv) {
  return static_cast<std::uint64_t>(tv.tv_sec) * kTicksPerSecond +
         static_cast<std::uint64_t>(tv.tv_usec) * 10;
}

// Taken during static initialisation so that it is fixed before anything else runs.
const std::uint64_t g_creation = read_creation_time();

}  // namespace

std::string command_line() {
  std::ifstream f("/proc/self/cmdline", std::ios::binary);
  std::string raw((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  while (!raw.empty() && raw.back() == '\0') raw.pop_back();
  for (char& c : raw)
    if (c == '\0') c = ' ';
  return raw;
}

std::uint64_t process_creation_time() { return g_creation; }
std::uint64_t system_time_now() { return boot_clock_now(); }

std::uint64_t kernel_time() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return timeval_ticks(ru.ru_stime);
}
std::uint64_t user_time() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return timeval_ticks(ru.ru_utime);
}

double user_cpu_seconds() { return static_cast<double>(user_time()) * 1.0e-7; }
double system_cpu_seconds() { return static_cast<double>(kernel_time()) * 1.0e-7; }
double wall_seconds() {
  const std::uint64_t now = system_time_now();
  return now > g_creation ? static_cast<double>(now - g_creation) * 1.0e-7 : 0.0;
}

std::int64_t clock_milliseconds() {
  const std::clock_t c = std::clock();
  if (c == static_cast<std::clock_t>(-1)) return 0;
  return static_cast<std::int64_t>(c) * 1000 / static_cast<std::int64_t>(CLOCKS_PER_SEC);
}

void sleep_milliseconds(int ms) {
  if (ms <= 0) return;
  timespec req{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
  timespec rem{};
  while (nanosleep(&req, &rem) != 0) req = rem;
}

std::int64_t address_space_limit() {
  rlimit r{};
  if (getrlimit(RLIMIT_AS, &r) != 0 || r.rlim_cur == RLIM_INFINITY) return -1;
  if (r.rlim_cur > static_cast<rlim_t>(INT64_MAX)) return -1;
  return static_cast<std::int64_t>(r.rlim_cur);
}

std::int64_t address_space_in_use() {
  // The first field of /proc/self/statm counts the pages of every mapping; read without the heap.
  const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  char buf[128];
  const ssize_t n = ::read(fd, buf, sizeof buf - 1);
  ::close(fd);
  if (n <= 0) return -1;
  buf[n] = '\0';
  const long long pages = std::strtoll(buf, nullptr, 10);
  const long page = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || page <= 0) return -1;
  return static_cast<std::int64_t>(pages) * page;
}

void one_blas_thread_under_address_limit(int, char** argv, char** envp) {
  if (argv == nullptr || envp == nullptr || address_space_limit() < 0) return;
  static const char kName[] = "OPENBLAS_NUM_THREADS=";
  constexpr std::size_t kNameLen = sizeof kName - 1;
  std::size_t n = 0;
  for (; envp[n] != nullptr; ++n)
    if (std::strncmp(envp[n], kName, kNameLen) == 0 && std::strcmp(envp[n] + kNameLen, "1") == 0)
      return;
  // The environment again without the old setting and with one thread; nothing on the heap yet.
  static char* env[4096];
  static char one[] = "OPENBLAS_NUM_THREADS=1";
  std::size_t k = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (std::strncmp(envp[i], kName, kNameLen) == 0) continue;
    if (k + 2 >= sizeof env / sizeof env[0]) return;  // too many to copy: run as started
    env[k++] = envp[i];
  }
  env[k++] = one;
  env[k] = nullptr;
  // The same program with the same arguments; on failure this run goes on as it is.
  ::execve("/proc/self/exe", argv, env);
}

void exit_process(int status) {
  recio::close_all();
  std::fflush(nullptr);
  std::exit(status);
}

}  // namespace tarvex::platform
