#include "files/journal.h"

#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string_view>
#include <utility>
#include <vector>

#include "files/datafile.h"
#include "frame/fatal.h"
#include "frame/joblock.h"
#include "recio/recio.h"
#include "state/blocks.h"

namespace tarvex::journal {

using layout::kCommit;
using layout::kSaved;
using layout::kWrote;

FlockFn journal_flock = ::flock;

namespace {

// Only a lock that another process holds keeps the journal; where the file system cannot lock,
// the run goes on unlocked, as it does without the job's lock.
bool held_elsewhere(int fd) { return journal_flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK; }

constexpr char kMagic[8] = {'T', 'X', 'S', 'T', 'J', 'R', 'N', '3'};
constexpr std::size_t kChunk = std::size_t{1} << 20;  // a multiple of 8: sums run on in chunks
constexpr std::uint32_t kMaxFiles = 16;

struct EntryHead {
  std::uint32_t type;
  std::uint32_t file;      // index into the header's files
  std::int64_t offset;     // kSaved, kWrote: byte offset in the file; kCommit: size of the data file
  std::uint64_t length;    // payload bytes
  std::uint64_t aux;       // kCommit: checksum of the data file; kWrote: of the record's new bytes
  std::uint64_t head_sum;  // of the fields above, chained to the entry before
  std::uint64_t sum;       // of the fields above and the payload, chained to the entry before
};
static_assert(sizeof(EntryHead) == 48);

struct HeaderHead {
  char magic[8];
  std::uint32_t nfiles;
  std::uint32_t zero;
  std::int64_t data_size;
  std::uint64_t data_sum;
};
static_assert(sizeof(HeaderHead) == 32);

struct FileHead {
  std::int32_t unit;
  std::int32_t existed;
  std::int64_t size;
  std::int64_t rec_bytes;
  std::uint64_t zero;
};
static_assert(sizeof(FileHead) == 32);

// After the header's checksum: the journal's length that was on disk before the store was last
// written, rewritten in place each time entries are made durable.
struct AckBlock {
  std::int64_t acked;
  std::uint64_t sum;
};
static_assert(sizeof(AckBlock) == 16);

struct Guarded {
  std::int32_t unit = 0;
  std::string path;          // absolute
  bool existed = false;      // at the start of the run
  std::int64_t size = 0;     // at the run's first write
  std::int64_t rec_bytes = 0;
  std::int64_t in_use = 0;   // bytes the data file's directory refers to
  std::vector<std::uint8_t> covered;  // by record number: saved (or appended) in this run
  bool written = false;      // the run has written the file
  int fd = -1;               // read descriptor on the store file
  std::uint64_t dev = 0, ino = 0;  // of the file the journal was made for
};

struct Scratch {
  std::int32_t unit = 0;
  std::string path;
  bool existed = false;
};

struct Run {
  bool active = false;  // this process guards the units
  bool open = false;    // the journal file exists and its header is on disk
  std::string path;
  int fd = -1;
  std::int64_t end = 0;      // bytes of the journal written
  std::int64_t ack_at = 0;   // byte of the ack block
  std::uint64_t header_sum = 0;
  std::uint64_t chain = 0;   // sum of the last entry (the header's before the first)
  std::int32_t pending = 0;  // a guarded unit whose last noted write may still be buffered
  std::vector<Guarded> files;
  std::vector<Scratch> scratch;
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

// Each entry's sums start from the sum of the entry before it, so that entries are known in
// their place: none can be moved, dropped from the middle or taken from another journal.
std::uint64_t head_sum(const EntryHead& e, std::uint64_t prev) {
  return checksum(prev, &e, offsetof(EntryHead, head_sum));
}

std::uint64_t entry_sum(const EntryHead& e, std::uint64_t prev, const void* payload) {
  const std::uint64_t h = checksum(prev, &e, offsetof(EntryHead, sum));
  return checksum(h, payload, static_cast<std::size_t>(e.length));
}

EntryHead make_head(std::uint32_t type, std::uint32_t file, std::int64_t offset, std::uint64_t aux,
                    const void* payload, std::uint64_t length, std::uint64_t prev) {
  EntryHead e{type, file, offset, length, aux, 0, 0};
  e.head_sum = head_sum(e, prev);
  e.sum = entry_sum(e, prev, payload);
  return e;
}

AckBlock make_ack(std::int64_t acked, std::uint64_t header_sum) {
  return {acked, checksum(~header_sum, &acked, sizeof acked)};
}

// Checksum of a record's new contents: the bytes given, then zeros to the record's length.
std::uint64_t record_sum(const void* data, std::int64_t n, std::int64_t record_bytes) {
  static const unsigned char zeros[4096] = {};
  std::uint64_t h = checksum(kSeed, data, static_cast<std::size_t>(n));
  for (std::int64_t left = record_bytes - n; left > 0;) {
    const std::size_t k = static_cast<std::size_t>(std::min<std::int64_t>(left, sizeof zeros));
    h = checksum(h, zeros, k);
    left -= static_cast<std::int64_t>(k);
  }
  return h;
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

bool read_exact(int fd, void* p, std::size_t n, std::int64_t off) {
  return read_some(fd, p, n, off) == static_cast<std::int64_t>(n);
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

std::string base_name(const std::string& path) { return std::filesystem::path(path).filename().string(); }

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

// ---- reading a journal ----

// Checks the journal on fd and lists its entries (payloads read only when with_bytes); returns
// "" when it is sound, else what is damaged. Its run made its length durable (the ack block)
// before each store write: a journal shorter than that is cut. Past that length lie only what a
// kill leaves: whole entries and a short last one, whose write never finished and whose store
// record was therefore never written; it is dropped.
std::string parse(int fd, layout::Journal& j, bool with_bytes) {
  j = layout::Journal{};
  struct stat js {};
  if (::fstat(fd, &js) != 0) return std::string("it cannot be read: ") + std::strerror(errno);
  const std::int64_t size = js.st_size;
  HeaderHead h{};
  if (size < static_cast<std::int64_t>(sizeof h)) return "it is cut inside its header";
  if (!read_exact(fd, &h, sizeof h, 0)) return "it cannot be read";
  if (std::memcmp(h.magic, kMagic, 8) != 0) return "it does not start with a journal header";
  if (h.nfiles == 0 || h.nfiles > kMaxFiles || h.zero != 0) return "its header is not a journal header";
  const std::int64_t hbytes = static_cast<std::int64_t>(sizeof h + h.nfiles * sizeof(FileHead) + 8);
  const std::int64_t abytes = hbytes + static_cast<std::int64_t>(sizeof(AckBlock));
  if (size < abytes) return "it is cut inside its header";
  std::vector<unsigned char> head(static_cast<std::size_t>(abytes));
  if (!read_exact(fd, head.data(), head.size(), 0)) return "it cannot be read";
  std::uint64_t sum = 0;
  std::memcpy(&sum, head.data() + hbytes - 8, 8);
  if (checksum(kSeed, head.data(), static_cast<std::size_t>(hbytes - 8)) != sum)
    return "the checksum of its header does not match";
  AckBlock ack{};
  std::memcpy(&ack, head.data() + hbytes, sizeof ack);
  const AckBlock want = make_ack(ack.acked, sum);
  if (ack.sum != want.sum || ack.acked < abytes) return "its durable length does not match its checksum";
  if (size < ack.acked)
    return "it is cut short: it holds " + std::to_string(size) + " bytes, but its run had made " +
           std::to_string(ack.acked) + " durable";
  j.data_size = h.data_size;
  j.data_sum = h.data_sum;
  for (std::uint32_t k = 0; k < h.nfiles; ++k) {
    FileHead f{};
    std::memcpy(&f, head.data() + sizeof h + k * sizeof f, sizeof f);
    if ((f.existed != 0 && f.existed != 1) || f.size < 0 || (f.existed == 0 && f.size != 0) || f.rec_bytes <= 0 ||
        f.zero != 0)
      return "its header holds an impossible file";
    j.files.push_back({f.unit, f.existed == 1, f.size, f.rec_bytes});
  }
  j.header_bytes = abytes;
  j.acked = ack.acked;
  std::int64_t at = abytes;
  std::uint64_t prev = sum;
  bool committed = false;
  while (at < size) {
    const std::string where = "its entry at byte " + std::to_string(at);
    const std::int64_t rem = size - at;
    EntryHead e{};
    // Entries below the durable length are whole and end on it.
    const bool durable = at < ack.acked;
    if (rem < static_cast<std::int64_t>(sizeof e)) {
      if (durable) return where + " runs past its durable length";
      j.torn = true;
      break;
    }
    if (!read_exact(fd, &e, sizeof e, at)) return "it cannot be read";
    if (head_sum(e, prev) != e.head_sum) return where + " does not match its checksum";
    if (e.length > static_cast<std::uint64_t>(rem - static_cast<std::int64_t>(sizeof e))) {
      if (durable) return where + " runs past its durable length";
      j.torn = true;
      break;
    }
    const std::int64_t len = static_cast<std::int64_t>(e.length);
    if (durable && at + static_cast<std::int64_t>(sizeof e) + len > ack.acked) return where + " runs past its durable length";
    if (committed) return "it holds entries after its commit mark";
    // The payload's checksum, in chunks.
    std::uint64_t hs = checksum(prev, &e, offsetof(EntryHead, sum));
    layout::Entry out;
    out.type = e.type;
    out.file = e.file;
    out.offset = e.offset;
    out.aux = e.aux;
    out.at = at;
    out.length = len;
    g_buf.resize(std::max(g_buf.size(), kChunk));
    for (std::int64_t done = 0; done < len;) {
      const std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(len - done, kChunk));
      if (!read_exact(fd, g_buf.data(), n, at + static_cast<std::int64_t>(sizeof e) + done)) return "it cannot be read";
      hs = checksum(hs, g_buf.data(), n);
      if (with_bytes) out.bytes.append(reinterpret_cast<const char*>(g_buf.data()), n);
      done += static_cast<std::int64_t>(n);
    }
    if (hs != e.sum) return where + " does not match its checksum";
    if (e.type == kSaved) {
      if (e.file >= h.nfiles || !j.files[e.file].existed || len <= 0 || e.offset < 0 ||
          e.offset > j.files[e.file].size - len)
        return where + " lies outside the file as its run found it";
    } else if (e.type == kWrote) {
      if (e.file >= h.nfiles || len != 0 || e.offset < 0 || e.offset % j.files[e.file].rec_bytes != 0)
        return where + " is not a record of its files";
    } else if (e.type == kCommit) {
      if (len != 0) return where + " is not a commit mark";
      committed = true;
    } else {
      return where + " is of no known kind";
    }
    j.entries.push_back(std::move(out));
    prev = e.sum;
    at += static_cast<std::int64_t>(sizeof e) + len;
  }
  return "";
}

struct Identity {
  bool exists = false;
  std::uint64_t dev = 0, ino = 0;
  std::int64_t size = 0;
};
Identity identity(const std::string& path) {
  struct stat s {};
  if (::stat(path.c_str(), &s) != 0) return {};
  return {true, static_cast<std::uint64_t>(s.st_dev), static_cast<std::uint64_t>(s.st_ino), s.st_size};
}

// ---- replay ----

enum class Replay { done, replayed, busy, damaged, foreign, changed, failed };

const Guarded* known_unit(const std::vector<Guarded>& known, std::int32_t unit) {
  for (const Guarded& f : known)
    if (f.unit == unit) return &f;
  return nullptr;
}

std::string record_name(std::int64_t offset, std::int64_t rec_bytes, const std::string& file) {
  return "record " + std::to_string(offset / rec_bytes + 1) + " of " + file;
}

// Whether the store is as the journal's run left it: each file's size what its writes made it,
// each record it wrote holding what it wrote last, each record it saved and never wrote still
// holding the saved bytes. Every write noted in the journal had finished before the next entry
// was made, so only the last entry's write may not have happened, or only in part. A replay
// killed in its course may have put saved records back and cut files back to their old size.
// "" when it is.
std::string as_left(int jfd, const layout::Journal& j, const std::vector<Guarded>& known) {
  const std::size_t last = j.entries.empty() ? 0 : j.entries.size() - 1;
  for (std::size_t k = 0; k < j.files.size(); ++k) {
    const layout::File& f = j.files[k];
    const Guarded* g = known_unit(known, f.unit);
    const std::string name = base_name(g->path);
    std::int64_t lo = f.size, hi = f.size;
    std::map<std::int64_t, std::size_t> wrote, saved;  // by offset: the last note, the first save
    for (std::size_t e = 0; e < j.entries.size(); ++e) {
      const layout::Entry& en = j.entries[e];
      if (en.file != k) continue;
      if (en.type == kWrote) {
        wrote[en.offset] = e;
        hi = std::max(hi, en.offset + f.rec_bytes);
        if (e != last) lo = std::max(lo, en.offset + f.rec_bytes);
      } else if (en.type == kSaved) {
        saved.emplace(en.offset, e);
      }
    }
    const int sf = ::open(g->path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat s {};
    if (sf >= 0 && ::fstat(sf, &s) != 0) s.st_size = -1;
    const std::int64_t now = sf >= 0 ? s.st_size : 0;
    auto done = [sf](std::string why) {
      if (sf >= 0) ::close(sf);
      return why;
    };
    // A replay killed before it removed the journal may have cut the file back already.
    const bool cut_back = now == f.size;
    if ((now < lo || now > hi) && !cut_back)
      return done(name + " holds " + std::to_string(now) + " bytes, but its run left it " +
                  (lo == hi ? "with " + std::to_string(lo) : "with " + std::to_string(lo) + " to " + std::to_string(hi)));
    if (sf < 0) continue;
    // Whether the record at off holds the bytes the journal saved of it (a replay put them back).
    auto holds_saved = [&](std::int64_t off) {
      const auto it = saved.find(off);
      if (it == saved.end()) return false;
      const layout::Entry& en = j.entries[it->second];
      const std::size_t len = static_cast<std::size_t>(en.length);
      g_buf.resize(std::max(g_buf.size(), 2 * len));
      unsigned char* was = g_buf.data() + len;
      return read_exact(sf, g_buf.data(), len, off) &&
             read_exact(jfd, was, len, en.at + static_cast<std::int64_t>(sizeof(EntryHead))) &&
             std::memcmp(g_buf.data(), was, len) == 0;
    };
    const std::size_t rb = static_cast<std::size_t>(f.rec_bytes);
    for (const auto& [off, e] : wrote) {
      if (e == last || (cut_back && off >= f.size)) continue;
      g_buf.resize(std::max(g_buf.size(), rb));
      const bool as_written = read_exact(sf, g_buf.data(), rb, off) &&
                              record_sum(g_buf.data(), f.rec_bytes, f.rec_bytes) == j.entries[e].aux;
      if (!as_written && !holds_saved(off)) return done(record_name(off, f.rec_bytes, name) + " is not as its run left it");
    }
    for (const auto& [off, e] : saved)
      if (!wrote.count(off) && !holds_saved(off))
        return done(record_name(off, f.rec_bytes, name) + " is not as its run left it");
    ::close(sf);
  }
  return "";
}

// Whether the journal may be replayed on this job: its units are this run's and none is the data
// file, the data file is the one its run started from or the one it was installing, and its files
// are no shorter than its run found them, hold what the data file uses and (but for this
// process's own run) are as its run left them. Sets undo; "" when it may.
std::string belongs(int jfd, const layout::Journal& j, const std::vector<Guarded>& known, bool own, bool& undo,
                    Replay& kind) {
  kind = Replay::foreign;
  const std::string data_name = absolute(datafile::data_file_name());
  const Identity data = identity(data_name);
  for (std::size_t k = 0; k < j.files.size(); ++k) {
    const layout::File& f = j.files[k];
    const Guarded* g = known_unit(known, f.unit);
    if (!g) return "it names unit " + std::to_string(f.unit) + ", which is no store unit of this run";
    for (std::size_t m = 0; m < k; ++m)
      if (j.files[m].unit == f.unit) return "it names unit " + std::to_string(f.unit) + " twice";
    const Identity now = identity(g->path);
    if (now.exists && data.exists && now.dev == data.dev && now.ino == data.ino)
      return "its unit " + std::to_string(f.unit) + " is the data file";
    // This process made the journal for the files it holds open.
    if (own && now.exists && (now.dev != g->dev || now.ino != g->ino))
      return base_name(g->path) + " is not the file it was written for";
  }
  undo = true;
  if (!own) {
    const auto [dsize, dsum] = layout::file_sum(data_name);
    const bool committed = !j.entries.empty() && j.entries.back().type == kCommit;
    // The run got as far as installing its data file: the store as it left it is the one that
    // data file describes.
    if (committed && dsize == j.entries.back().offset && dsum == j.entries.back().aux) undo = false;
    if (undo && (dsize != j.data_size || dsum != j.data_sum)) return "the data file is not the one its run started from";
  }
  for (const layout::File& f : j.files) {
    const Guarded* g = known_unit(known, f.unit);
    const std::string name = base_name(g->path);
    const Identity now = identity(g->path);
    if (f.existed && !now.exists) return name + ", which it guards, is missing";
    if (f.rec_bytes != g->rec_bytes)
      return "it says " + name + " has records of " + std::to_string(f.rec_bytes) + " bytes, but this job's have " +
             std::to_string(g->rec_bytes);
    if (f.existed && now.size < f.size) {
      kind = Replay::damaged;
      return name + " is shorter than its run found it";
    }
  }
  if (own || !undo) return "";
  // The data file's directory refers to this much of each file at the start of the run.
  for (const layout::File& f : j.files) {
    const Guarded* g = known_unit(known, f.unit);
    if (f.size < g->in_use)
      return "it says " + base_name(g->path) + " held " + std::to_string(f.size) + " bytes, but the data file uses " +
             std::to_string(g->in_use);
  }
  kind = Replay::changed;
  return as_left(jfd, j, known);
}

// Puts the files back as the journal's run found them and removes the journal. own: the journal
// of this process's run (the install is known to have failed).
Replay replay(const std::string& jpath, bool own, const std::vector<Guarded>& known, std::string* why) {
  const int fd = ::open(jpath.c_str(), O_RDWR);
  if (fd < 0) {
    if (errno == ENOENT) return Replay::done;
    *why = std::strerror(errno);
    return Replay::failed;
  }
  if (held_elsewhere(fd)) {
    ::close(fd);
    return Replay::busy;
  }
  layout::Journal j;
  *why = parse(fd, j, false);
  if (!why->empty()) {
    ::close(fd);
    return Replay::damaged;
  }
  bool undo = false;
  Replay kind = Replay::foreign;
  *why = belongs(fd, j, known, own, undo, kind);
  if (!why->empty()) {
    ::close(fd);
    return kind;
  }
  bool ok = true;
  if (undo) {
    for (std::size_t k = 0; k < j.files.size(); ++k) {
      const layout::File& f = j.files[k];
      const std::string path = known_unit(known, f.unit)->path;
      if (!f.existed) {
        // Made by the run (its identity checked above), and the data file refers to none of it.
        // A run's own file goes; at the next start it is only emptied, which the data file
        // cannot tell from no file.
        if (own ? ::unlink(path.c_str()) != 0 && errno != ENOENT : ::truncate(path.c_str(), 0) != 0 && errno != ENOENT)
          ok = false;
        continue;
      }
      const int sf = ::open(path.c_str(), O_RDWR);
      if (sf < 0) {
        ok = false;
        continue;
      }
      // The earliest copy of a range is its state at the run's start: replay newest first.
      for (std::size_t e = j.entries.size(); e-- > 0;) {
        const layout::Entry& en = j.entries[e];
        if (en.type != kSaved || en.file != k) continue;
        const std::size_t len = static_cast<std::size_t>(en.length);
        g_buf.resize(std::max(g_buf.size(), len));
        if (!read_exact(fd, g_buf.data(), len, en.at + static_cast<std::int64_t>(sizeof(EntryHead))) ||
            !write_all(sf, g_buf.data(), len, en.offset))
          ok = false;
      }
      // Never longer than now: the size was checked against the file above.
      if (::ftruncate(sf, f.size) != 0 || ::fsync(sf) != 0) ok = false;
      ::close(sf);
    }
    if (ok) ok = sync_dir_of(known.front().path);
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
  if (g_run.active) rollback();
}

// The header with its checksum, then the ack block; *sum receives the header's checksum.
std::string encode_header(const layout::Journal& j, std::uint64_t* sum) {
  HeaderHead h{};
  std::memcpy(h.magic, kMagic, 8);
  h.nfiles = static_cast<std::uint32_t>(j.files.size());
  h.data_size = j.data_size;
  h.data_sum = j.data_sum;
  std::string out(reinterpret_cast<const char*>(&h), sizeof h);
  for (const layout::File& f : j.files) {
    const FileHead fh{f.unit, f.existed ? 1 : 0, f.size, f.rec_bytes, 0};
    out.append(reinterpret_cast<const char*>(&fh), sizeof fh);
  }
  *sum = checksum(kSeed, out.data(), out.size());
  out.append(reinterpret_cast<const char*>(sum), 8);
  const AckBlock ack = make_ack(static_cast<std::int64_t>(out.size() + sizeof(AckBlock)), *sum);
  out.append(reinterpret_cast<const char*>(&ack), sizeof ack);
  return out;
}

// Creates the journal with the header for the files as they stand now, on disk before the first
// record is written. The header is written beside it and renamed into place whole; a header that
// cannot be put in place is removed again.
void open_journal() {
  Run& r = g_run;
  layout::Journal j;
  for (Guarded& f : r.files) {
    // A file the run has not made yet is made now, so that its identity is known.
    f.fd = ::open(f.path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
    struct stat s {};
    if (f.fd < 0 || ::fstat(f.fd, &s) != 0) journal_failed("the store cannot be read", f.path, errno);
    f.size = s.st_size;
    f.dev = static_cast<std::uint64_t>(s.st_dev);
    f.ino = static_cast<std::uint64_t>(s.st_ino);
    if (!f.existed && f.size != 0) {
      // Another program's file: the run's end must not remove it.
      f.existed = true;
      journal_failed("a store file appeared during the run", f.path, EEXIST);
    }
    j.files.push_back({f.unit, f.existed, f.existed ? f.size : 0, f.rec_bytes});
  }
  const auto [dsize, dsum] = layout::file_sum(absolute(datafile::data_file_name()));
  j.data_size = dsize;
  j.data_sum = dsum;
  const std::string tmp = r.path + ".new";
  r.fd = ::open(tmp.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (r.fd < 0) journal_failed("cannot be created", tmp, errno);
  auto failed = [&](std::string_view what, int err) {
    ::close(r.fd);
    r.fd = -1;
    ::unlink(tmp.c_str());
    journal_failed(what, err == EEXIST ? r.path : tmp, err);
  };
  if (held_elsewhere(r.fd)) failed("cannot be locked", EWOULDBLOCK);
  const std::string head = encode_header(j, &r.header_sum);
  r.chain = r.header_sum;
  if (!write_all(r.fd, head.data(), head.size(), 0)) failed("cannot be written", errno ? errno : ENOSPC);
  if (::fsync(r.fd) != 0) failed("cannot be written", errno);
  if (::renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, r.path.c_str(), RENAME_NOREPLACE) != 0)
    failed(errno == EEXIST ? "is held by another run" : "cannot be put in place", errno);
  r.end = static_cast<std::int64_t>(head.size());
  r.ack_at = r.end - static_cast<std::int64_t>(sizeof(AckBlock));
  r.open = true;
  if (!sync_dir_of(r.path)) journal_failed("cannot be written", r.path, errno);
}

// One entry, head and payload in one write: a kill leaves a prefix of it. A note of a record's
// new contents is a bare head, written on its own (it need not reach the disk before the store).
void append(std::uint32_t type, std::uint32_t file, std::int64_t offset, std::uint64_t aux, const void* payload,
            std::uint64_t length) {
  Run& r = g_run;
  const EntryHead e = make_head(type, file, offset, aux, payload, length, r.chain);
  if (type == kWrote) {
    if (!write_all(r.fd, &e, sizeof e, r.end)) journal_failed("cannot be written", r.path, errno ? errno : ENOSPC);
    r.end += static_cast<std::int64_t>(sizeof e);
    r.chain = e.sum;
    return;
  }
  iovec iov[2] = {{const_cast<EntryHead*>(&e), sizeof e}, {const_cast<void*>(payload), static_cast<std::size_t>(e.length)}};
  std::size_t total = sizeof e + static_cast<std::size_t>(e.length);
  std::int64_t off = r.end;
  int first = 0;
  while (total > 0) {
    const ssize_t w = ::pwritev(r.fd, iov + first, 2 - first, off);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) journal_failed("cannot be written", r.path, w < 0 ? errno : ENOSPC);
    std::size_t n = static_cast<std::size_t>(w);
    total -= n;
    off += w;
    while (n > 0 && first < 2) {
      const std::size_t take = std::min(n, iov[first].iov_len);
      iov[first].iov_base = static_cast<char*>(iov[first].iov_base) + take;
      iov[first].iov_len -= take;
      n -= take;
      if (iov[first].iov_len == 0) ++first;
    }
  }
  r.end = off;
  r.chain = e.sum;
}

// The entries written so far reach the disk, then the journal's length as its durable length:
// a store write that follows is undone by a journal at least that long.
void make_durable() {
  Run& r = g_run;
  if (::fdatasync(r.fd) != 0) journal_failed("cannot be written", r.path, errno);
  const AckBlock ack = make_ack(r.end, r.header_sum);
  if (!write_all(r.fd, &ack, sizeof ack, r.ack_at) || ::fdatasync(r.fd) != 0)
    journal_failed("cannot be written", r.path, errno ? errno : ENOSPC);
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
  if (!read_exact(f.fd, g_buf.data(), static_cast<std::size_t>(len), off))
    journal_failed("the store cannot be read", f.path, errno ? errno : EIO);
  append(kSaved, static_cast<std::uint32_t>(index), off, 0, g_buf.data(), static_cast<std::uint64_t>(len));
  return true;
}

// The last noted write leaves its unit's buffer before the journal goes on, so that every noted
// write but the last has reached the file.
void settle() {
  const std::int32_t unit = g_run.pending;
  g_run.pending = 0;
  if (unit != 0 && recio::flush(unit) != 0) WRERROR2(unit, "wrvecd", recio::E_WRITE);
}

// Saves what the records hold and makes it durable; the guarded file of unit, or null.
Guarded* save_records(std::int32_t unit, const std::int32_t* recs, std::int32_t n, std::int64_t record_bytes) {
  if (!g_run.active || n <= 0) return nullptr;
  Guarded* f = find(unit);
  if (!f) return nullptr;
  if (!g_run.open) open_journal();
  settle();
  const std::size_t index = static_cast<std::size_t>(f - g_run.files.data());
  f->written = true;
  bool wrote = false;
  for (std::int32_t k = 0; k < n; ++k) wrote |= save_record(*f, index, recs[k], record_bytes);
  if (wrote) make_durable();
  return f;
}

// Removes the files the run made (it held the job, so nobody else made them).
void remove_created(const Run& r) {
  for (const Scratch& s : r.scratch) {
    if (s.existed) continue;
    recio::close(s.unit);
    ::unlink(s.path.c_str());
  }
  for (const Guarded& f : r.files)
    if (!f.existed) ::unlink(f.path.c_str());
}

[[noreturn]] void refuse(const std::string& jpath, std::string_view what, const std::string& why) {
  GIVEUP();
  recio::write(IOUNIT.iout, "(1x,a)", "strip-store journal " + jpath + " " + std::string(what) + ": " + why);
  recio::write(IOUNIT.iout, "(1x,a)", std::string("the job is left as it is"));
  SPLAT();
}

}  // namespace

void begin(std::initializer_list<GuardedUnit> units, std::initializer_list<std::int32_t> scratch) {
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
    f.in_use = u.in_use;
    r.files.push_back(std::move(f));
  }
  r.path = r.files.front().path + ".journal";
  // A header that never reached its place belongs to a run that wrote nothing.
  ::unlink((r.path + ".new").c_str());
  // A run that died left its journal: put the store back before anything reads it.
  struct stat s {};
  if (::stat(r.path.c_str(), &s) == 0) {
    for (const Guarded& f : r.files) recio::close(f.unit);
    std::string why;
    const Replay st = replay(r.path, false, r.files, &why);
    if (st == Replay::busy) {
      // The program holds its job, so the holder is a run on another data file with this store:
      // refuse. A caller that holds no job (a test of the routines) stays out of the live run's way.
      if (job_held()) refuse(r.path, "is held by another run", "it is locked");
      return;
    }
    if (st == Replay::damaged) refuse(r.path, "is damaged", why);
    if (st == Replay::foreign) refuse(r.path, "does not belong to this job", why);
    if (st == Replay::changed) refuse(r.path, "does not match the store", why);
    if (st == Replay::failed) {
      GIVEUP();
      recio::write_list(IOUNIT.iout, " strip-store journal ", r.path, " of an interrupted run could not be replayed: ",
                        why);
      SPLAT();
    }
    if (st == Replay::replayed) recio::write_list(IOUNIT.iout, " strip store put back as an interrupted run found it");
  }
  for (Guarded& f : r.files) f.existed = ::stat(f.path.c_str(), &s) == 0;
  for (std::int32_t u : scratch) {
    Scratch sc;
    sc.unit = u;
    sc.path = absolute(recio::default_file_name(u));
    sc.existed = ::stat(sc.path.c_str(), &s) == 0;
    r.scratch.push_back(std::move(sc));
  }
  r.active = true;
  g_run = std::move(r);
}

void guard(std::int32_t unit, std::int32_t rec, std::int64_t record_bytes, const void* data, std::int64_t nbytes) {
  Guarded* f = save_records(unit, &rec, 1, record_bytes);
  if (!f || rec < 1 || record_bytes != f->rec_bytes || nbytes < 0 || nbytes > record_bytes) return;
  const std::int64_t off = (std::int64_t{rec} - 1) * record_bytes;
  append(kWrote, static_cast<std::uint32_t>(f - g_run.files.data()), off, record_sum(data, nbytes, record_bytes),
         nullptr, 0);
  g_run.pending = unit;
}

void guard(std::int32_t unit, const std::int32_t* recs, std::int32_t n, std::int64_t record_bytes) {
  save_records(unit, recs, n, record_bytes);
}

void before_install(const std::string& new_data_file) {
  Run& r = g_run;
  if (!r.active || !r.open) return;
  r.pending = 0;
  for (Guarded& f : r.files) {
    if (!f.written) continue;
    if (recio::flush(f.unit) != 0 || (f.fd >= 0 && ::fsync(f.fd) != 0))
      journal_failed("the store cannot be flushed", f.path, errno);
  }
  const auto [size, sum] = layout::file_sum(new_data_file);
  if (size < 0) journal_failed("the new data file cannot be read", new_data_file, errno);
  append(kCommit, 0, size, sum, nullptr, 0);
  make_durable();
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
  for (const Guarded& f : r.files) recio::close(f.unit);
  if (!r.open) {
    remove_created(r);
    reset();
    return;
  }
  const std::string path = r.path;
  close_fds(r);  // replay takes the lock itself
  std::string why;
  // A failed replay leaves the journal for the next start.
  const Replay st = replay(path, true, r.files, &why);
  if (st == Replay::replayed) remove_created(r);
  if (st != Replay::replayed && st != Replay::done)
    recio::write(IOUNIT.iout, "(1x,a)",
                 "strip-store journal " + path + " could not be replayed (" + why + "): the next start puts the store back");
  reset();
}

std::string journal_path() { return g_run.active ? g_run.path : std::string(); }

void set_enabled(bool on) { g_enabled = on; }

namespace layout {

std::string read(const std::string& path, Journal& j) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::string("it cannot be opened: ") + std::strerror(errno);
  const std::string why = parse(fd, j, true);
  ::close(fd);
  return why;
}

bool write(const std::string& path, const Journal& j) {
  std::uint64_t prev = 0;
  std::string out = encode_header(j, &prev);
  const std::uint64_t header_sum = prev;
  for (const Entry& e : j.entries) {
    const EntryHead h = make_head(e.type, e.file, e.offset, e.aux, e.bytes.data(), e.bytes.size(), prev);
    out.append(reinterpret_cast<const char*>(&h), sizeof h);
    out += e.bytes;
    prev = h.sum;
  }
  const AckBlock ack = make_ack(j.acked < 0 ? static_cast<std::int64_t>(out.size()) : j.acked, header_sum);
  std::memcpy(out.data() + sizeof(HeaderHead) + j.files.size() * sizeof(FileHead) + 8, &ack, sizeof ack);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool ok = write_all(fd, out.data(), out.size(), 0);
  ::close(fd);
  return ok;
}

std::pair<std::int64_t, std::uint64_t> file_sum(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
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

}  // namespace layout

}  // namespace tarvex::journal
