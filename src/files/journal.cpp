#include "files/journal.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <utility>
#include <vector>

#include "files/datafile.h"
#include "frame/fatal.h"
#include "recio/recio.h"
#include "state/blocks.h"

namespace tarvex::journal {

namespace {

constexpr char kMagic[8] = {'T', 'X', 'S', 'T', 'J', 'R', 'N', '1'};
constexpr std::uint32_t kSaved = 1;   // entry: old bytes of a file range
constexpr std::uint32_t kCommit = 2;  // entry: the data file about to be installed
constexpr std::size_t kChunk = std::size_t{1} << 20;

struct EntryHead {
  std::uint32_t type;
  std::uint32_t file;      // index into the header's files
  std::int64_t offset;     // kSaved: byte offset in the file; kCommit: size of the data file
  std::uint64_t length;    // payload bytes
  std::uint64_t aux;       // kCommit: checksum of the data file
  std::uint64_t sum;       // of the fields above and the payload
};
static_assert(sizeof(EntryHead) == 40);

struct FileHead {
  std::int32_t unit;
  std::int32_t existed;
  std::int64_t size;
};
static_assert(sizeof(FileHead) == 16);

struct Guarded {
  std::int32_t unit = 0;
  std::string path;          // absolute
  bool existed = false;      // at the start of the run
  std::int64_t size = 0;     // at the run's first write
  std::int64_t rec_bytes = 0;
  std::vector<std::uint8_t> covered;  // by record number: saved (or appended) in this run
  bool written = false;      // the run has written the file
  int fd = -1;               // read descriptor on the store file
};

struct Run {
  bool active = false;  // this process guards the units
  bool open = false;    // the journal file exists and its header is on disk
  std::string path;
  int fd = -1;
  std::int64_t end = 0;  // bytes of the journal written
  std::vector<Guarded> files;
};
Run g_run;
bool g_enabled = true;
std::vector<unsigned char> g_buf;

std::uint64_t checksum(std::uint64_t h, const void* data, std::size_t n) {
  const auto* p = static_cast<const unsigned char*>(data);
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, p + i, 8);
    h = (h ^ w) * 0x9E3779B97F4A7C15ULL;
    h ^= h >> 29;
  }
  for (; i < n; ++i) {
    h = (h ^ p[i]) * 0x100000001B3ULL;
    h ^= h >> 29;
  }
  return h;
}
constexpr std::uint64_t kSeed = 0x6A09E667F3BCC908ULL;

std::uint64_t entry_sum(const EntryHead& e, const void* payload) {
  std::uint64_t h = checksum(kSeed, &e, offsetof(EntryHead, sum));
  return checksum(h, payload, static_cast<std::size_t>(e.length));
}

bool write_all(int fd, const void* p, std::size_t n, std::int64_t off) {
  const auto* c = static_cast<const unsigned char*>(p);
  while (n > 0) {
    const ssize_t w = ::pwrite(fd, c, n, off);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    c += w;
    n -= static_cast<std::size_t>(w);
    off += w;
  }
  return true;
}

// Reads up to n bytes at off; returns the count read (short at the end of the file), -1 on error.
std::int64_t read_some(int fd, void* p, std::size_t n, std::int64_t off) {
  auto* c = static_cast<unsigned char*>(p);
  std::size_t got = 0;
  while (got < n) {
    const ssize_t r = ::pread(fd, c + got, n - got, off + static_cast<std::int64_t>(got));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return -1;
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  return static_cast<std::int64_t>(got);
}

bool sync_dir_of(const std::string& path) {
  const std::string dir = std::filesystem::path(path).parent_path().string();
  const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

std::string absolute(const std::string& name) {
  std::error_code ec;
  auto p = std::filesystem::absolute(name, ec);
  return ec ? name : p.lexically_normal().string();
}

// Size and checksum of a whole file; size -1 when it cannot be read.
std::pair<std::int64_t, std::uint64_t> file_sum(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return {-1, 0};
  g_buf.resize(std::max(g_buf.size(), kChunk));
  std::uint64_t h = kSeed;
  std::int64_t size = 0;
  for (;;) {
    const std::int64_t r = read_some(fd, g_buf.data(), kChunk, size);
    if (r < 0) {
      ::close(fd);
      return {-1, 0};
    }
    h = checksum(h, g_buf.data(), static_cast<std::size_t>(r));
    size += r;
    if (r < static_cast<std::int64_t>(kChunk)) break;
  }
  ::close(fd);
  return {size, h};
}

[[noreturn]] void journal_failed(std::string_view what, const std::string& path, int err) {
  GIVEUP();
  recio::write_list(IOUNIT.iout, " strip-store journal: ", what);
  recio::write_list(IOUNIT.iout, " ", path, ": ", std::strerror(err));
  SPLAT();
}

void close_fds(Run& r) {
  for (Guarded& f : r.files) {
    if (f.fd >= 0) ::close(f.fd);
    f.fd = -1;
  }
  if (r.fd >= 0) ::close(r.fd);  // drops the lock
  r.fd = -1;
}

void reset() {
  close_fds(g_run);
  g_run = Run{};
}

// ---- replay ----

enum class Replay { done, replayed, busy, failed };

struct Parsed {
  std::vector<FileHead> files;
  std::vector<std::pair<EntryHead, std::int64_t>> saved;  // entry, payload offset in the journal
  bool committed = false;
  std::int64_t data_size = -1;
  std::uint64_t data_sum = 0;
};

// Reads the journal's header and its complete entries. False when the header itself is torn
// (the run died before its first write).
bool parse(int fd, Parsed& p) {
  struct stat js {};
  if (::fstat(fd, &js) != 0) return false;
  char magic[8];
  std::uint32_t nfiles = 0;
  if (read_some(fd, magic, 8, 0) != 8 || std::memcmp(magic, kMagic, 8) != 0) return false;
  if (read_some(fd, &nfiles, 4, 8) != 4 || nfiles > 16) return false;
  p.files.resize(nfiles);
  const std::size_t fbytes = nfiles * sizeof(FileHead);
  if (read_some(fd, p.files.data(), fbytes, 12) != static_cast<std::int64_t>(fbytes)) return false;
  std::uint64_t sum = 0;
  const std::int64_t sum_at = 12 + static_cast<std::int64_t>(fbytes);
  if (read_some(fd, &sum, 8, sum_at) != 8) return false;
  std::vector<unsigned char> head(static_cast<std::size_t>(sum_at));
  if (read_some(fd, head.data(), head.size(), 0) != sum_at || checksum(kSeed, head.data(), head.size()) != sum)
    return false;
  std::int64_t at = sum_at + 8;
  for (;;) {
    EntryHead e{};
    if (read_some(fd, &e, sizeof e, at) != static_cast<std::int64_t>(sizeof e)) break;
    if (e.length > static_cast<std::uint64_t>(js.st_size - at)) break;
    const std::size_t len = static_cast<std::size_t>(e.length);
    g_buf.resize(std::max(g_buf.size(), len));
    if (read_some(fd, g_buf.data(), len, at + static_cast<std::int64_t>(sizeof e)) != static_cast<std::int64_t>(len))
      break;
    if (entry_sum(e, g_buf.data()) != e.sum) break;
    if (e.type == kSaved && e.file < nfiles && e.offset >= 0) {
      p.saved.push_back({e, at + static_cast<std::int64_t>(sizeof e)});
    } else if (e.type == kCommit) {
      p.committed = true;
      p.data_size = e.offset;
      p.data_sum = e.aux;
    } else {
      break;
    }
    at += static_cast<std::int64_t>(sizeof e) + static_cast<std::int64_t>(len);
  }
  return true;
}

// The store file of unit: the one this run knows, else the unit's default name.
std::string store_path(const std::vector<Guarded>& known, std::int32_t unit) {
  for (const Guarded& f : known)
    if (f.unit == unit) return f.path;
  return absolute(recio::default_file_name(unit));
}

// Puts the files back as the journal's run found them and removes the journal. force: replay
// even after a commit mark (the install is known to have failed).
Replay replay(const std::string& jpath, bool force, const std::vector<Guarded>& known, std::string* why) {
  const int fd = ::open(jpath.c_str(), O_RDWR);
  if (fd < 0) {
    if (errno == ENOENT) return Replay::done;
    *why = std::strerror(errno);
    return Replay::failed;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return Replay::busy;
  }
  Parsed p;
  bool undo = parse(fd, p);
  if (undo && p.committed && !force) {
    // The run got as far as installing its data file: if that file is in place, the store as
    // the run left it is the one the data file describes.
    const auto [size, sum] = file_sum(datafile::data_file_name());
    if (size == p.data_size && sum == p.data_sum) undo = false;
  }
  bool ok = true;
  if (undo) {
    for (const FileHead& f : p.files) {
      const std::string path = store_path(known, f.unit);
      if (!f.existed) {
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) ok = false;
        continue;
      }
      const int sf = ::open(path.c_str(), O_RDWR | O_CREAT, 0644);
      if (sf < 0) {
        ok = false;
        continue;
      }
      // The earliest copy of a range is its state at the run's start: replay newest first.
      for (std::size_t k = p.saved.size(); k-- > 0;) {
        const auto& [e, at] = p.saved[k];
        if (p.files[e.file].unit != f.unit) continue;
        const std::size_t len = static_cast<std::size_t>(e.length);
        g_buf.resize(std::max(g_buf.size(), len));
        if (read_some(fd, g_buf.data(), len, at) != static_cast<std::int64_t>(len) ||
            !write_all(sf, g_buf.data(), len, e.offset))
          ok = false;
      }
      if (::ftruncate(sf, f.size) != 0 || ::fsync(sf) != 0) ok = false;
      ::close(sf);
    }
    if (ok && !p.files.empty()) ok = sync_dir_of(store_path(known, p.files[0].unit));
  }
  if (!ok) {
    *why = "the store files could not be restored";
    ::close(fd);
    return Replay::failed;
  }
  ::unlink(jpath.c_str());
  ::close(fd);
  return undo ? Replay::replayed : Replay::done;
}

// ---- the run's journal ----

// A forked child does not share its parent's run: it writes unguarded and undoes nothing.
void forget_in_child() { g_run = Run{}; }

void run_rollback() { rollback(); }

// Any other way out of the process without SAVEIT (a numerical stop, a failed write of the
// restart file) also leaves the store as the data file describes it.
void rollback_at_exit() {
  if (g_run.active && g_run.open) rollback();
}

// Creates the journal with the header for the files as they stand now, on disk before the first
// record is written.
void open_journal() {
  Run& r = g_run;
  for (Guarded& f : r.files) {
    struct stat s {};
    f.size = ::stat(f.path.c_str(), &s) == 0 ? s.st_size : 0;
    f.fd = ::open(f.path.c_str(), O_RDONLY);
  }
  r.fd = ::open(r.path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0644);
  if (r.fd < 0) {
    // Another run made it meanwhile: stay out of its way.
    if (errno == EEXIST) {
      reset();
      return;
    }
    journal_failed("cannot be created", r.path, errno);
  }
  if (::flock(r.fd, LOCK_EX | LOCK_NB) != 0) journal_failed("cannot be locked", r.path, errno);
  std::vector<unsigned char> head(kMagic, kMagic + 8);
  const std::uint32_t n = static_cast<std::uint32_t>(r.files.size());
  auto put = [&](const void* p, std::size_t len) {
    const auto* c = static_cast<const unsigned char*>(p);
    head.insert(head.end(), c, c + len);
  };
  put(&n, 4);
  for (const Guarded& f : r.files) {
    const FileHead fh{f.unit, f.existed ? 1 : 0, f.size};
    put(&fh, sizeof fh);
  }
  const std::uint64_t sum = checksum(kSeed, head.data(), head.size());
  put(&sum, 8);
  if (!write_all(r.fd, head.data(), head.size(), 0) || ::fsync(r.fd) != 0 || !sync_dir_of(r.path))
    journal_failed("cannot be written", r.path, errno);
  r.end = static_cast<std::int64_t>(head.size());
  r.open = true;
}

void append(const EntryHead& e, const void* payload) {
  Run& r = g_run;
  if (!write_all(r.fd, &e, sizeof e, r.end) ||
      !write_all(r.fd, payload, static_cast<std::size_t>(e.length), r.end + static_cast<std::int64_t>(sizeof e)))
    journal_failed("cannot be written", r.path, errno);
  r.end += static_cast<std::int64_t>(sizeof e) + static_cast<std::int64_t>(e.length);
}

Guarded* find(std::int32_t unit) {
  for (Guarded& f : g_run.files)
    if (f.unit == unit) return &f;
  return nullptr;
}

// Saves record rec of f unless this run already has; true when bytes went to the journal.
bool save_record(Guarded& f, std::size_t index, std::int32_t rec, std::int64_t bytes) {
  if (rec < 1 || bytes <= 0) return false;
  if (bytes == f.rec_bytes) {
    if (f.covered.size() <= static_cast<std::size_t>(rec)) f.covered.resize(static_cast<std::size_t>(rec) + 1024, 0);
    if (f.covered[static_cast<std::size_t>(rec)]) return false;
    f.covered[static_cast<std::size_t>(rec)] = 1;
  }
  const std::int64_t off = (std::int64_t{rec} - 1) * bytes;
  if (off >= f.size) return false;  // past the old end: cutting the file back undoes it
  const std::int64_t len = std::min(bytes, f.size - off);
  g_buf.resize(std::max(g_buf.size(), static_cast<std::size_t>(len)));
  const std::int64_t got = f.fd >= 0 ? read_some(f.fd, g_buf.data(), static_cast<std::size_t>(len), off) : -1;
  if (got < 0) journal_failed("the store cannot be read", f.path, errno);
  EntryHead e{kSaved, static_cast<std::uint32_t>(index), off, static_cast<std::uint64_t>(got), 0, 0};
  e.sum = entry_sum(e, g_buf.data());
  append(e, g_buf.data());
  return true;
}

}  // namespace

void begin(std::initializer_list<GuardedUnit> units) {
  static bool hooks = false;
  if (!hooks) {
    ::pthread_atfork(nullptr, nullptr, forget_in_child);
    set_fatal_cleanup(run_rollback);
    std::atexit(rollback_at_exit);
    hooks = true;
  }
  // An earlier run of this process that never saved keeps what it wrote.
  if (g_run.open) ::unlink(g_run.path.c_str());
  reset();
  if (!g_enabled || units.size() == 0) return;
  Run r;
  for (const GuardedUnit& u : units) {
    Guarded f;
    f.unit = u.unit;
    f.path = absolute(recio::default_file_name(u.unit));
    f.rec_bytes = u.record_bytes;
    r.files.push_back(std::move(f));
  }
  r.path = r.files.front().path + ".journal";
  // A run that died left its journal: put the store back before anything reads it.
  struct stat s {};
  if (::stat(r.path.c_str(), &s) == 0) {
    for (const Guarded& f : r.files) recio::close(f.unit);
    std::string why;
    const Replay st = replay(r.path, false, r.files, &why);
    if (st == Replay::busy) return;  // a live run holds the store
    if (st == Replay::failed) {
      GIVEUP();
      recio::write_list(IOUNIT.iout, " strip-store journal ", r.path, " of an interrupted run could not be replayed: ",
                        why);
      SPLAT();
    }
    if (st == Replay::replayed) recio::write_list(IOUNIT.iout, " strip store put back as an interrupted run found it");
  }
  for (Guarded& f : r.files) f.existed = ::stat(f.path.c_str(), &s) == 0;
  r.active = true;
  g_run = std::move(r);
}

void guard(std::int32_t unit, std::int32_t rec, std::int64_t record_bytes) { guard(unit, &rec, 1, record_bytes); }

void guard(std::int32_t unit, const std::int32_t* recs, std::int32_t n, std::int64_t record_bytes) {
  if (!g_run.active || n <= 0) return;
  Guarded* f = find(unit);
  if (!f) return;
  if (!g_run.open) {
    open_journal();
    if (!g_run.active) return;
    f = find(unit);
  }
  const std::size_t index = static_cast<std::size_t>(f - g_run.files.data());
  f->written = true;
  bool wrote = false;
  for (std::int32_t k = 0; k < n; ++k) wrote |= save_record(*f, index, recs[k], record_bytes);
  if (wrote && ::fdatasync(g_run.fd) != 0) journal_failed("cannot be written", g_run.path, errno);
}

void before_install(const std::string& new_data_file) {
  Run& r = g_run;
  if (!r.active || !r.open) return;
  for (Guarded& f : r.files) {
    if (!f.written) continue;
    if (recio::flush(f.unit) != 0 || (f.fd >= 0 && ::fsync(f.fd) != 0))
      journal_failed("the store cannot be flushed", f.path, errno);
  }
  const auto [size, sum] = file_sum(new_data_file);
  if (size < 0) journal_failed("the new data file cannot be read", new_data_file, errno);
  const EntryHead e0{kCommit, 0, size, 0, sum, 0};
  EntryHead e = e0;
  e.sum = entry_sum(e, nullptr);
  append(e, nullptr);
  if (::fdatasync(r.fd) != 0) journal_failed("cannot be written", r.path, errno);
}

void after_install(const std::string& data_file) {
  Run& r = g_run;
  if (r.active && r.open) {
    // The new data file must stay in place once the journal is gone.
    sync_dir_of(absolute(data_file));
    ::unlink(r.path.c_str());
  }
  reset();
}

void rollback() {
  Run& r = g_run;
  if (!r.active) return;
  if (!r.open) {
    reset();
    return;
  }
  for (const Guarded& f : r.files) recio::close(f.unit);
  const std::string path = r.path;
  close_fds(r);  // replay takes the lock itself
  std::string why;
  // A failed replay leaves the journal for the next start.
  replay(path, true, r.files, &why);
  reset();
}

std::string journal_path() { return g_run.active ? g_run.path : std::string(); }

void set_enabled(bool on) { g_enabled = on; }

}  // namespace tarvex::journal
