#include "frame/joblock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "files/datafile.h"
#include "frame/fatal.h"
#include "recio/recio.h"
#include "state/blocks.h"

namespace tarvex {

namespace {

int g_fd = -1;
pid_t g_holder = 0;
std::string g_path;

// A record lock over the whole file: the kernel names its holder to anyone who asks.
flock whole_file(short type) {
  flock l{};
  l.l_type = type;
  l.l_whence = SEEK_SET;
  l.l_start = 0;
  l.l_len = 0;
  return l;
}

// At exit, after every unit is closed: the file goes while it is still held, so that a run that
// opened it meanwhile finds it gone once it gets the lock, and starts over on a new one.
void release_at_exit() {
  if (g_fd < 0 || ::getpid() != g_holder) return;
  recio::close_all();
  ::unlink(g_path.c_str());
  ::close(g_fd);
  g_fd = -1;
}

[[noreturn]] void refused(const std::string& text) {
  GIVEUP();
  recio::write(IOUNIT.iout, "(a)", text);
  recio::write(IOUNIT.iout, "(a)", std::string(" this run stops and leaves the job as it is"));
  SPLAT();
}

}  // namespace

std::string job_lock_path() {
  std::error_code ec;
  const std::string target = datafile::resolved_target(recio::default_file_name(datafile::IOSAVE));
  const auto abs = std::filesystem::absolute(target, ec);
  return (ec ? target : abs.lexically_normal().string()) + ".lock";
}

bool job_held() { return g_fd >= 0 && ::getpid() == g_holder; }

void HOLDJOB() {
  if (g_fd >= 0) return;
  const std::string path = job_lock_path();
  for (int attempt = 0;; ++attempt) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) refused(" the job cannot be locked: " + path + ": " + std::strerror(errno));
    flock l = whole_file(F_WRLCK);
    if (::fcntl(fd, F_SETLK, &l) != 0) {
      const int err = errno;
      flock q = whole_file(F_WRLCK);
      const bool named = ::fcntl(fd, F_GETLK, &q) == 0 && q.l_type != F_UNLCK && q.l_pid > 0;
      ::close(fd);
      if (err != EACCES && err != EAGAIN) refused(" the job cannot be locked: " + path + ": " + std::strerror(err));
      if (!named && attempt < 3) continue;  // released meanwhile: try again
      refused(" the job is in use by another run" +
              (named ? " (process " + std::to_string(q.l_pid) + ")" : std::string()) + ", which holds " + path);
    }
    // The file may have been removed by a holder that ended meanwhile: hold the one in place.
    struct stat held {}, now {};
    if (::fstat(fd, &held) == 0 && ::stat(path.c_str(), &now) == 0 && held.st_dev == now.st_dev &&
        held.st_ino == now.st_ino) {
      g_fd = fd;
      break;
    }
    ::close(fd);
  }
  g_holder = ::getpid();
  g_path = path;
  // The pid is for people who look: the lock itself holds the job.
  const std::string pid = std::to_string(g_holder) + "\n";
  if (::ftruncate(g_fd, 0) == 0) (void)!::pwrite(g_fd, pid.data(), pid.size(), 0);
  std::atexit(release_at_exit);
}

}  // namespace tarvex
