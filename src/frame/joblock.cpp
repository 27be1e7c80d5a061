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
// A run that goes on without the lock: the notice for the output file.
pid_t g_unlocked = 0;
std::string g_notice;

int fcntl_set_lock(int fd, struct flock* l) { return ::fcntl(fd, F_SETLK, l); }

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

// Nothing of the job is open yet: the message goes to the standard streams, and the exit
// report names the cause itself.
[[noreturn]] void refused(const std::string& text) {
  GIVEUP();
  recio::write(IOUNIT.iout, "(a)", text);
  recio::write(IOUNIT.iout, "(a)", std::string(" this run stops and leaves the job as it is"));
  set_exit_reason(text.substr(1));
  SPLAT();
}

// What keeps a lock path from being taken: a link, another name of the same file, no plain
// file. Such a path is never written, since its writes would land in the file it names.
std::string not_plain(const struct stat& st) {
  if (S_ISLNK(st.st_mode)) return "is a symbolic link";
  if (!S_ISREG(st.st_mode)) return "is not a plain file";
  if (st.st_nlink > 1) return "is a hard link (" + std::to_string(st.st_nlink) + " names of one file)";
  return "";
}

[[noreturn]] void refuse_lock_file(const std::string& path, const std::string& what) {
  refused(" the job's lock file " + path + " " + what + "; remove it to run the job");
}

// Opens the lock file without following a link; created: whether this call made it.
int open_lock(const std::string& path, bool& created) {
  constexpr int kFlags = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  for (;;) {
    int fd = ::open(path.c_str(), kFlags | O_CREAT | O_EXCL, 0644);
    if (fd >= 0) {
      created = true;
      return fd;
    }
    if (errno != EEXIST) return -1;
    fd = ::open(path.c_str(), kFlags);
    if (fd >= 0 || errno != ENOENT) {
      created = false;
      return fd;
    }
    // Removed meanwhile by a holder that ended: make it again.
  }
}

// The system cannot lock here: the run goes on as it would with nothing locked.
void go_on_unlocked(const std::string& path, int err) {
  g_unlocked = ::getpid();
  g_notice = " the job cannot be locked here (" + path + ": " + std::strerror(err) +
             "): this run goes on without the lock";
}

}  // namespace

SetLockFn set_job_lock = fcntl_set_lock;

std::string job_lock_path() {
  std::error_code ec;
  const std::string target = datafile::resolved_target(recio::default_file_name(datafile::IOSAVE));
  const auto abs = std::filesystem::absolute(target, ec);
  return (ec ? target : abs.lexically_normal().string()) + ".lock";
}

bool job_held() { return (g_fd >= 0 && ::getpid() == g_holder) || ::getpid() == g_unlocked; }

void write_job_lock_notice(std::int32_t unit) {
  if (::getpid() != g_unlocked || g_notice.empty()) return;
  recio::write(unit, "(a)", g_notice);
  g_notice.clear();
}

void HOLDJOB() {
  if (g_fd >= 0 || ::getpid() == g_unlocked) return;
  const std::string path = job_lock_path();
  for (int attempt = 0;; ++attempt) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) {
      const std::string what = not_plain(st);
      if (!what.empty()) refuse_lock_file(path, what);
    }
    bool created = false;
    const int fd = open_lock(path, created);
    if (fd < 0) {
      const int err = errno;
      if (err == ELOOP) refuse_lock_file(path, "is a symbolic link");
      if (err == EISDIR || err == ENXIO) refuse_lock_file(path, "is not a plain file");
      // Not ours to open (it may be another user's run that holds the job), or no directory to
      // hold the job.
      if (err == EACCES || err == EPERM || err == ENOENT || err == ENOTDIR)
        refused(" the job cannot be locked: " + path + ": " + std::strerror(err));
      go_on_unlocked(path, err);
      return;
    }
    if (::fstat(fd, &st) == 0) {
      const std::string what = not_plain(st);
      if (!what.empty()) {
        ::close(fd);
        refuse_lock_file(path, what);
      }
      if (st.st_nlink == 0) {  // removed meanwhile by a holder that ended
        ::close(fd);
        continue;
      }
    }
    flock l = whole_file(F_WRLCK);
    if (set_job_lock(fd, &l) != 0) {
      const int err = errno;
      if (err != EACCES && err != EAGAIN) {
        // No lock support here: leave no file behind that this run made.
        if (created) ::unlink(path.c_str());
        ::close(fd);
        go_on_unlocked(path, err);
        return;
      }
      flock q = whole_file(F_WRLCK);
      const bool named = ::fcntl(fd, F_GETLK, &q) == 0 && q.l_type != F_UNLCK && q.l_pid > 0;
      ::close(fd);
      if (!named && attempt < 3) continue;  // released meanwhile: try again
      refused(" the job is in use by another run" +
              (named ? " (process " + std::to_string(q.l_pid) + ")" : std::string()) + ", which holds " + path);
    }
    // The file may have been removed by a holder that ended meanwhile, or replaced: hold the
    // one in place.
    struct stat held {}, now {};
    if (::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &now) == 0 && held.st_dev == now.st_dev &&
        held.st_ino == now.st_ino) {
      g_fd = fd;
      break;
    }
    ::close(fd);
  }
  g_holder = ::getpid();
  g_path = path;
  // The pid is for people who look: the lock itself holds the job. The file is a plain file of
  // one name, opened without following a link, so the write lands in it alone.
  const std::string pid = std::to_string(g_holder) + "\n";
  if (::ftruncate(g_fd, 0) == 0) (void)!::pwrite(g_fd, pid.data(), pid.size(), 0);
  std::atexit(release_at_exit);
}

}  // namespace tarvex
