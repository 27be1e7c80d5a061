// Unit table and the record transfers on units.
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "recio/format.h"
#include "recio/items.h"
#include "recio/listio.h"
#include "recio/recio.h"

namespace tarvex::recio {

// Runs Fortran-style record I/O on numbered units over C streams. A transfer calls acquire to look
// the unit up in the shared table, connecting it by default if need be, and prepare or seek_record
// then positions the stream. Formatted statements pass text through the record sinks and sources
// to the format and list engines. Unformatted ones frame bytes with length markers or place them
// at fixed record offsets. The Unit carries state between calls: file position, last transfer
// direction and any partly written or read record. Results are status codes, with the errno of a
// refused write kept apart.
const char* status_text(int status) {
  switch (status) {
    case OK: return "no error";
    case END: return "end of file";
    case EOR: return "end of record";
    case E_BADUNIT: return "bad unit number";
    case E_NOTFOUND: return "file not found";
    case E_EXISTS: return "file already exists";
    case E_OPEN: return "cannot open file";
    case E_READ: return "read error";
    case E_WRITE: return "write error";
    case E_CONVERT: return "bad value during conversion";
    case E_SHORTREC: return "record too short for the items";
    case E_NOREC: return "direct-access record never written";
    case E_FORMAT: return "bad format";
    case E_MODE: return "operation does not suit the connection";
    case E_RECL: return "record longer than its length";
    case E_CORRUPT: return "unformatted record markers do not match";
    case E_ITEM: return "item does not suit its edit descriptor";
    default: return "unknown error";
  }
}

namespace {

// Holds the errno of the latest refused write. A later success does not reset it, so it means
// something only right after a call has returned E_WRITE.
int g_write_errno = 0;

// A write the system refused: its cause is kept for the report (the default: errno of the call).
int write_failed(int cause = errno) {
  // The default argument is evaluated at each call, so write_failed() must come straight after the
  // failing call, before anything else can change errno.
  g_write_errno = cause;
  return E_WRITE;
}

}  // namespace

int last_write_error() { return g_write_errno; }

namespace {

// With its two 4-byte markers such a subrecord takes 2147483639 + 8 = 2147483647 bytes, the
// largest signed 32-bit value.
constexpr std::int64_t kMaxSubrecord = 2147483639;  // longest unformatted subrecord (gfortran's)

struct Unit {
  int number = 0;
  std::FILE* f = nullptr;
  bool std_stream = false;    // standard input, output or error: never closed, no positions
  // While this is set f is null, so a path that may meet such a unit has to test the flag or f
  // before touching the stream.
  bool lazy_missing = false;  // default connection to a missing file: reads as empty
  bool read_only = false;
  std::string name;
  bool direct = false, formatted = true, scratch = false;
  std::int64_t recl = 0;  // direct access, in 4-byte words
  // Byte counts kept by the transfer helpers for real files only. prepare seeks to pos and
  // prepare_seq_write cuts the file there, so code that moves the stream must update pos as well.
  std::int64_t pos = 0, size = 0;
  int last = 0;  // last transfer: 0 none / after a seek, 1 read, 2 write
  dev_t dev = 0;
  ino_t ino = 0;
  // formatted sequential: a record left open by a non-advancing write or read
  std::string out_rec;
  bool out_open = false;
  std::string in_rec;
  std::size_t in_pos = 0;
  bool in_open = false;
  // direct access: records written through this connection, as ranges first -> last, and the
  // whole records the file held when it was connected
  std::map<std::int64_t, std::int64_t> written;
  std::int64_t old_records = 0;
  // Serves as the stream's buffer, so the stream must be closed before the Unit is destroyed.
  std::vector<char> vbuf;
};

// Owns the connections. Units sit behind unique_ptr, so a rehash does not move them and the raw
// pointer in last stays good until its entry is erased; whoever erases entries must reset last.
struct Table {
  std::unordered_map<int, std::unique_ptr<Unit>> units;
  Unit* last = nullptr;
  int last_no = 0;
};

Table& table() {
  // Never destroyed: the exit handler closes the units after static destructors may have run.
  static Table* t = [] {
    auto* p = new Table;
    // Registered once, on first use of the table, so a program that never closes its units still
    // gets open records ended and buffers written at normal exit.
    std::atexit(close_all);
    return p;
  }();
  return *t;
}

std::unique_ptr<Unit> make_std_unit(int unit) {
  auto u = std::make_unique<Unit>();
  u->number = unit;
  u->std_stream = true;
  if (unit == 0) {
    u->f = stderr;
    u->name = "stderr";
  } else if (unit == 5) {
    u->f = stdin;
    u->name = "stdin";
  } else {
    u->f = stdout;
    u->name = "stdout";
  }
  return u;
}

bool is_std_unit(int unit) { return unit == 0 || unit == 5 || unit == 6 || unit == CONSOLE; }

// The connected unit, or the preconnected standard stream; nullptr when not connected.
Unit* find(int unit) {
  Table& t = table();
  // A one-entry cache: repeated transfers on the same unit skip the hash lookup.
  if (t.last && t.last_no == unit) return t.last;
  auto it = t.units.find(unit);
  if (it == t.units.end()) {
    if (!is_std_unit(unit)) return nullptr;
    // Standard units enter the table only when first looked up here, which is also how 0, 5 and 6
    // come back after a close has erased them.
    it = t.units.emplace(unit, make_std_unit(unit)).first;
  }
  t.last = it->second.get();
  t.last_no = unit;
  return t.last;
}

bool file_exists(const std::string& name, struct stat* st = nullptr) {
  struct stat s {};
  // Any stat failure counts as a missing file, and st is then left untouched.
  if (::stat(name.c_str(), &s) != 0) return false;
  if (st) *st = s;
  return true;
}

int write_bytes(Unit* u, const void* p, std::size_t n);

// Ends a record left open by a non-advancing write.
int end_open_record(Unit* u) {
  if (!u->out_open) return OK;
  u->out_open = false;
  u->out_rec += '\n';
  int st = write_bytes(u, u->out_rec.data(), u->out_rec.size());
  u->out_rec.clear();
  return st;
}

// Ends a pending record, then closes the stream. The steps go on after a failure and the first
// error is the one returned. The caller still has to erase the Unit from the table.
int do_close(Unit* u, bool del) {
  int st = end_open_record(u);
  // Standard streams are flushed but stay open, and a request to delete is ignored for them.
  if (u->std_stream) {
    if (std::fflush(u->f) != 0 && st == OK) st = write_failed();
    return st;
  }
  if (u->f) {
    if (std::fclose(u->f) != 0 && st == OK) st = write_failed();
    u->f = nullptr;
  }
  // Scratch files come from tmpfile and have an empty name here; the system removes them when they
  // are closed. A lazy unit has created no file, so there is nothing to remove.
  if ((del || u->scratch) && !u->name.empty() && !u->lazy_missing) std::remove(u->name.c_str());
  return st;
}

// Gives the unit its open file, with a 64 KiB buffer, and takes the file's size and identity.
void attach_file(Unit* u, std::FILE* f) {
  u->f = f;
  u->vbuf.resize(1 << 16);
  // setvbuf has to come before any other operation on the stream, so this function must get a
  // freshly opened file.
  std::setvbuf(f, u->vbuf.data(), _IOFBF, u->vbuf.size());
  struct stat s {};
  if (::fstat(fileno(f), &s) == 0) {
    u->size = s.st_size;
    u->dev = s.st_dev;
    u->ino = s.st_ino;
  }
}

// Creates the file of a default connection that has only been read so far.
int materialise(Unit* u) {
  if (!u->lazy_missing) return OK;
  // The mode creates the file, and "+" allows reading too, so the unit can later be rewound and
  // read back.
  std::FILE* f = std::fopen(u->name.c_str(), "w+b");
  if (!f) return E_OPEN;
  u->lazy_missing = false;
  attach_file(u, f);  // new and empty: its size stays 0
  return OK;
}

// Builds a complete Unit in a local and hands it to out only on success, so a failed open leaves
// out and the table as they were.
int open_file(int unit, const OpenSpec& conn, std::unique_ptr<Unit>& out) {
  auto u = std::make_unique<Unit>();
  u->number = unit;
  const std::string status = conn.status.empty() ? "unknown" : conn.status;
  u->direct = conn.access == "direct";
  // Without an explicit form, direct access means unformatted and sequential access means
  // formatted.
  if (conn.form.empty()) u->formatted = !u->direct;
  else u->formatted = conn.form == "formatted";
  if (u->direct && u->formatted) return E_MODE;  // formatted direct access is not supported
  if (u->direct && conn.recl <= 0) return E_RECL;
  u->recl = conn.recl;
  std::FILE* f = nullptr;
  if (status == "scratch") {
    f = std::tmpfile();
    if (!f) return E_OPEN;
    u->scratch = true;
  } else {
    u->name = conn.file.empty() ? default_file_name(unit) : conn.file;
    struct stat s {};
    const bool exists = file_exists(u->name, &s);
    if (status == "old" && !exists) return E_NOTFOUND;
    if (status == "new" && exists) return E_EXISTS;
    if (exists) {  // one file, one unit
      // Files are compared by device and inode, so two paths to one file are recognised. The test
      // comes before fopen because "w+b" would already have emptied a file that another unit is
      // using.
      for (auto& [no, other] : table().units) {
        if (no != unit && other->f && !other->std_stream && other->dev == s.st_dev && other->ino == s.st_ino)
          return E_OPEN;
      }
    }
    if (status == "replace" || !exists) {
      f = std::fopen(u->name.c_str(), "w+b");
    } else {
      f = std::fopen(u->name.c_str(), "r+b");
      // A file that may not be written is still opened for reading; read_only then makes later
      // writes fail with EBADF.
      if (!f && (errno == EACCES || errno == EROFS)) {
        f = std::fopen(u->name.c_str(), "rb");
        u->read_only = f != nullptr;
      }
    }
    if (!f) return E_OPEN;
  }
  attach_file(u.get(), f);
  // Only whole records count: with recl 25 a record is 100 bytes, so a file of 250 bytes has 2 old
  // records.
  if (u->direct) u->old_records = u->size / (4 * u->recl);
  if (conn.position == "append" && !u->direct) {
    if (fseeko(f, 0, SEEK_END) != 0) {
      std::fclose(f);
      return E_OPEN;
    }
    u->pos = u->size;
  }
  out = std::move(u);
  return OK;
}

// The unit for a transfer, connected by default when needed (FORT<n>, else fort.<n>).
int acquire(int unit, bool formatted, bool direct, bool for_write, Unit*& u) {
  if (unit < 0 && unit != CONSOLE) return E_BADUNIT;
  u = find(unit);
  if (!u) {
    // A default connection has no record length to work with.
    if (direct) return E_BADUNIT;  // direct access needs an explicit open
    auto nu = std::make_unique<Unit>();
    nu->number = unit;
    nu->formatted = formatted;
    nu->name = default_file_name(unit);
    // Reading a unit whose file is missing must not create the file, so the unit is only marked
    // lazy; the first write creates it through materialise.
    if (!file_exists(nu->name) && !for_write) {
      nu->lazy_missing = true;
    } else {
      OpenSpec conn;
      conn.file = nu->name;
      conn.form = formatted ? "formatted" : "unformatted";
      // open_file replaces the provisional unit in nu on success. On failure nothing has entered
      // the table, so the unit stays unconnected.
      if (int st = open_file(unit, conn, nu)) return st;
    }
    Table& t = table();
    u = nu.get();
    t.units[unit] = std::move(nu);
    t.last = u;
    t.last_no = unit;
  }
  if (u->std_stream) {
    if (!formatted || direct) return E_MODE;
    // True in the two wrong cases: writing to unit 5, or reading from another standard unit.
    if ((unit == 5) == for_write) return E_MODE;
    return OK;
  }
  // A connection keeps its form and access for its whole life; the other kinds of transfer are
  // refused until the unit is opened again.
  if (u->formatted != formatted || u->direct != direct) return E_MODE;
  if (for_write && u->lazy_missing) return materialise(u);
  return OK;
}

// Positions the stream for a transfer in the given direction (C streams need a seek between
// reads and writes).
int prepare(Unit* u, int dir) {
  if (u->std_stream) return OK;
  // A last of 0 means the stream was just opened or positioned, so no seek is needed. Otherwise a
  // change of direction seeks to pos, which moves nothing but satisfies the C rule.
  if (u->last != dir && u->last != 0) {
    if (fseeko(u->f, u->pos, SEEK_SET) != 0) return dir == 2 ? write_failed() : E_READ;
  }
  u->last = dir;
  return OK;
}

// A sequential write makes the record written the last one of the file.
int prepare_seq_write(Unit* u) {
  if (u->read_only) return write_failed(EBADF);
  if (int st = prepare(u, 2)) return st;
  // Drops whatever follows the position. After reading the first of three 10-byte records, pos is
  // 10 and size 30, so a write cuts the file to 10 bytes and the new record becomes the second and
  // last. The flush comes first so that buffered bytes cannot land after the cut.
  if (!u->std_stream && u->pos < u->size) {
    if (std::fflush(u->f) != 0 || ::ftruncate(fileno(u->f), u->pos) != 0) return write_failed();
    u->size = u->pos;
  }
  return OK;
}

int write_bytes(Unit* u, const void* p, std::size_t n) {
  if (n == 0) return OK;
  if (std::fwrite(p, 1, n, u->f) != n) return write_failed();
  if (!u->std_stream) {
    u->pos += static_cast<std::int64_t>(n);
    if (u->pos > u->size) u->size = u->pos;
  }
  return OK;
}

// A short count at end of file is not an error here: the result is OK with got < n, and the caller
// decides whether that means END, a damaged record or a missing one.
int read_bytes(Unit* u, void* p, std::size_t n, std::size_t& got) {
  got = std::fread(p, 1, n, u->f);
  if (!u->std_stream) u->pos += static_cast<std::int64_t>(got);
  if (got < n && std::ferror(u->f)) {
    std::clearerr(u->f);
    return E_READ;
  }
  return OK;
}

int skip_bytes(Unit* u, std::int64_t n) {
  if (n <= 0) return OK;
  // fseeko may move past the end of the file without failing, so a cut-off record is noticed only
  // when the marker after it is read.
  if (fseeko(u->f, n, SEEK_CUR) != 0) return E_READ;
  u->pos += n;
  u->last = 0;
  return OK;
}

// One formatted record (the text and a newline).
int put_record(Unit* u, const std::string& rec) {
  if (int st = prepare_seq_write(u)) return st;
  if (int st = write_bytes(u, rec.data(), rec.size())) return st;
  if (std::putc('\n', u->f) == EOF) return write_failed();
  if (!u->std_stream) {
    ++u->pos;
    if (u->pos > u->size) u->size = u->pos;
  }
  return OK;
}

// Reads the next formatted record; '\n' and a '\r' before it are dropped.
int get_record(Unit* u, std::string& rec) {
  if (u->lazy_missing) return END;
  // Text left by a non-advancing write has to become a full record before the stream is read.
  if (int st = end_open_record(u)) return st;
  if (int st = prepare(u, 1)) return st;
  // getline grows this buffer as needed and it is reused by later calls on the thread, so no
  // allocation is made per record.
  thread_local char* buf = nullptr;
  thread_local std::size_t cap = 0;
  const ssize_t n = ::getline(&buf, &cap, u->f);
  if (n < 0) {
    if (std::ferror(u->f)) {
      std::clearerr(u->f);
      return E_READ;
    }
    std::clearerr(u->f);  // keep later reads (after a rewind) working
    return END;
  }
  if (!u->std_stream) u->pos += n;
  // The count from getline includes the newline: "ab\r\n" gives n = 4 and a record of 2
  // characters. A last line without a newline is still returned as a record.
  std::size_t len = static_cast<std::size_t>(n);
  if (len && buf[len - 1] == '\n') --len;
  if (len && buf[len - 1] == '\r') --len;
  rec.assign(buf, len);
  return OK;
}

// Lets a format that spans several records write each finished one to the unit. It clears rec
// afterwards so that the engine starts the next record empty.
struct UnitSink final : fmt::RecordSink {
  Unit* u;
  explicit UnitSink(Unit* unit) : u(unit) {}
  int emit(std::string& rec) override {
    int st = put_record(u, rec);
    rec.clear();
    return st;
  }
};

struct UnitSource final : fmt::RecordSource {
  Unit* u;
  explicit UnitSource(Unit* unit) : u(unit) {}
  int next(std::string& rec) override { return get_record(u, rec); }
};

// Output of a formatted statement: the engine fills u->out_rec.
template <typename Fill>
int formatted_output(int unit, bool advance, Fill fill) {
  Unit* u;
  if (int st = acquire(unit, true, false, true, u)) return st;
  // A write gives up the unread rest of a record that a non-advancing read had left open.
  u->in_open = false;
  if (!u->out_open) u->out_rec.clear();
  UnitSink sink(u);
  int st = fill(u->out_rec, sink);
  if (advance) {
    u->out_open = false;
    // The record is written even when fill failed, so the text produced so far still goes out; the
    // error from fill takes precedence over that of the write.
    const int st2 = put_record(u, u->out_rec);
    u->out_rec.clear();
    if (st == OK) st = st2;
  } else {
    u->out_open = true;
  }
  if (u->std_stream && u->f == stderr) std::fflush(stderr);
  return st;
}

// ---- unformatted sequential ----

std::uint32_t to_le(std::uint32_t v) {
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
  return v;
}
int put_marker(Unit* u, std::int32_t m) {
  const std::uint32_t v = to_le(static_cast<std::uint32_t>(m));
  return write_bytes(u, &v, 4);
}
// Reads a marker; END when the file ends cleanly before it.
int get_marker(Unit* u, std::int32_t& m, bool first) {
  std::uint32_t v;
  std::size_t got;
  if (int st = read_bytes(u, &v, 4, got)) return st;
  // Only before the first marker of a record is an end of file normal. Anywhere else, or after 1
  // to 3 bytes, the record is cut off.
  if (got == 0 && first) {
    std::clearerr(u->f);
    return END;
  }
  if (got != 4) {
    std::clearerr(u->f);
    return E_CORRUPT;
  }
  m = static_cast<std::int32_t>(to_le(v));
  return OK;
}

// Writes one logical record from pieces, split into subrecords when longer than gfortran's limit.
struct Piece {
  const void* p;
  std::size_t n;
};
// Each subrecord has its length before and after it. A negative leading marker says another
// subrecord follows; a negative trailing one says that one came before. A record 10 bytes over the
// limit gets -2147483639 and 2147483639 around the first part, then 10 and -10 around the second.
int put_unformatted(Unit* u, const Piece* pieces, std::size_t npieces) {
  std::int64_t total = 0;
  for (std::size_t i = 0; i < npieces; ++i) total += static_cast<std::int64_t>(pieces[i].n);
  if (int st = prepare_seq_write(u)) return st;
  std::size_t pi = 0, off = 0;
  std::int64_t left = total;
  bool first = true;
  // The loop runs at least once, so an empty record is still written, as two zero markers.
  do {
    const std::int64_t len = left > kMaxSubrecord ? kMaxSubrecord : left;
    const bool more = left > kMaxSubrecord;
    if (int st = put_marker(u, static_cast<std::int32_t>(more ? -len : len))) return st;
    std::int64_t todo = len;
    while (todo > 0) {
      const std::size_t avail = pieces[pi].n - off;
      const std::size_t n = static_cast<std::size_t>(todo) < avail ? static_cast<std::size_t>(todo) : avail;
      if (int st = write_bytes(u, static_cast<const char*>(pieces[pi].p) + off, n)) return st;
      off += n;
      todo -= static_cast<std::int64_t>(n);
      if (off == pieces[pi].n) {
        ++pi;
        off = 0;
      }
    }
    if (int st = put_marker(u, static_cast<std::int32_t>(first ? len : -len))) return st;
    first = false;
    left -= len;
  } while (left > 0);
  while (pi < npieces && pieces[pi].n == 0) ++pi;
  return OK;
}

// Reading one logical record piece by piece.
class SeqIn {
 public:
  explicit SeqIn(Unit* u) : u_(u) {}
  int begin() {
    std::int32_t m;
    if (int st = get_marker(u_, m, true)) return st;
    more_ = m < 0;
    // Widened before negating, because the smallest 32-bit value has no positive 32-bit
    // counterpart.
    sub_ = left_ = m < 0 ? -static_cast<std::int64_t>(m) : m;
    return OK;
  }
  // Copies n bytes of the record; E_SHORTREC when the record ends first.
  int get(void* dst, std::size_t n) {
    char* d = static_cast<char*>(dst);
    while (n > 0) {
      // The next subrecord is entered only when more bytes are wanted. On E_SHORTREC the trailing
      // marker is therefore still unread, and finish can be called as usual.
      if (left_ == 0) {
        if (!more_) return E_SHORTREC;
        if (int st = next_sub()) return st;
        continue;
      }
      const std::size_t k = static_cast<std::int64_t>(n) < left_ ? n : static_cast<std::size_t>(left_);
      std::size_t got;
      if (int st = read_bytes(u_, d, k, got)) return st;
      if (got != k) return E_CORRUPT;
      d += k;
      n -= k;
      left_ -= static_cast<std::int64_t>(k);
    }
    return OK;
  }
  std::int64_t remaining_in_sub() const { return left_; }
  // Skips the rest of the record.
  int finish() {
    for (;;) {
      if (int st = skip_bytes(u_, left_)) return st;
      left_ = 0;
      std::int32_t t;
      if (int st = get_marker(u_, t, false)) return st;
      // Lengths are compared without sign, since the sign of a trailing marker only tells whether
      // an earlier subrecord exists.
      if ((t < 0 ? -static_cast<std::int64_t>(t) : t) != sub_) return E_CORRUPT;
      if (!more_) return OK;
      std::int32_t m;
      if (int st = get_marker(u_, m, false)) return st;
      more_ = m < 0;
      sub_ = left_ = m < 0 ? -static_cast<std::int64_t>(m) : m;
    }
  }

 private:
  int next_sub() {
    std::int32_t t;
    if (int st = get_marker(u_, t, false)) return st;
    if ((t < 0 ? -static_cast<std::int64_t>(t) : t) != sub_) return E_CORRUPT;
    std::int32_t m;
    if (int st = get_marker(u_, m, false)) return st;
    more_ = m < 0;
    sub_ = left_ = m < 0 ? -static_cast<std::int64_t>(m) : m;
    return OK;
  }
  Unit* u_;
  std::int64_t sub_ = 0, left_ = 0;
  bool more_ = false;
};

// Items as bytes: logical items of type bool travel as 4-byte integers.
std::size_t item_bytes(const Item& it) {
  if (it.kind == Item::Kind::BOOL) return 4 * it.count;
  return it.len * it.count;
}

// ---- direct access ----

bool was_written(const Unit* u, std::int64_t rec) {
  if (rec <= u->old_records) return true;
  auto it = u->written.upper_bound(rec);
  if (it == u->written.begin()) return false;
  --it;
  return rec <= it->second;
}
// Keeps the ranges disjoint and joins neighbours, so records written in sequence stay one entry.
// With 1 -> 3 and 5 -> 6, marking 4 leaves just 1 -> 6.
void mark_written(Unit* u, std::int64_t rec) {
  // Needed for the invariant: marking 2 again inside 1 -> 3 would otherwise add an overlapping
  // range 2 -> 2.
  if (was_written(u, rec)) return;
  auto& w = u->written;
  auto next = w.upper_bound(rec);
  bool merged_prev = false;
  if (next != w.begin()) {
    auto prev = std::prev(next);
    if (prev->second + 1 == rec) {
      prev->second = rec;
      merged_prev = true;
      if (next != w.end() && next->first == rec + 1) {
        prev->second = next->second;
        w.erase(next);
      }
    }
  }
  if (!merged_prev) {
    if (next != w.end() && next->first == rec + 1) {
      const std::int64_t last = next->second;
      w.erase(next);
      // Map keys cannot be changed in place, so extending a range downwards means erasing it and
      // inserting it again under rec.
      w[rec] = last;
    } else {
      w[rec] = rec;
    }
  }
}

int seek_record(Unit* u, std::int64_t rec, int dir) {
  // Records count from 1: with recl 25, record 3 starts at byte 2 * 100 = 200.
  const std::int64_t off = (rec - 1) * 4 * u->recl;
  // Transfers that follow on in the same direction need no seek, which keeps the stream's buffer
  // in use.
  if (u->pos != off || (u->last != dir && u->last != 0)) {
    if (fseeko(u->f, off, SEEK_SET) != 0) return dir == 2 ? write_failed() : E_READ;
    u->pos = off;
  }
  u->last = dir;
  return OK;
}

int direct_write(int unit, std::int64_t rec, const Piece* pieces, std::size_t np) {
  Unit* u;
  if (int st = acquire(unit, false, true, true, u)) return st;
  if (rec < 1) return E_NOREC;
  if (u->read_only) return write_failed(EBADF);
  const std::int64_t rl = 4 * u->recl;
  std::int64_t total = 0;
  for (std::size_t i = 0; i < np; ++i) total += static_cast<std::int64_t>(pieces[i].n);
  // Checked before the first byte goes out, so an oversized write leaves the old record intact.
  if (total > rl) return E_RECL;
  if (int st = seek_record(u, rec, 2)) return st;
  for (std::size_t i = 0; i < np; ++i)
    if (int st = write_bytes(u, pieces[i].p, pieces[i].n)) return st;
  // the rest of the record is filled with zeros
  static const char zeros[4096] = {};
  // For a 10000-byte record with 100 bytes of data, 9900 remain and go out as 4096, 4096 and 1708.
  for (std::int64_t left = rl - total; left > 0;) {
    const std::size_t n = left > 4096 ? 4096 : static_cast<std::size_t>(left);
    if (int st = write_bytes(u, zeros, n)) return st;
    left -= static_cast<std::int64_t>(n);
  }
  // Marked only once the whole record, padding included, has been accepted by the stream.
  mark_written(u, rec);
  return OK;
}

// Checks and positions for both direct reads. Asking for fewer bytes than the record holds is
// allowed; the next seek_record then finds pos elsewhere and seeks.
int direct_read_check(int unit, std::int64_t rec, std::int64_t nbytes, Unit*& u) {
  if (int st = acquire(unit, false, true, false, u)) return st;
  if (rec < 1 || !was_written(u, rec)) return E_NOREC;
  if (nbytes > 4 * u->recl) return E_RECL;
  return seek_record(u, rec, 1);
}

// ---- internal records ----

struct StringSink final : fmt::RecordSink {
  std::string* out;
  bool any = false;
  int emit(std::string& rec) override {
    if (any) *out += '\n';
    *out += rec;
    any = true;
    rec.clear();
    return OK;
  }
};

// Views the caller's text without copying it, so that text must outlive the source. "a\nb\n" gives
// a, b and then END; empty input gives one empty record before END.
struct StringSource final : fmt::RecordSource {
  std::string_view rest;
  bool done = false;
  // Splits off the next record; a final '\n' ends the last record rather than opening one.
  int next(std::string& rec) override {
    if (done) return END;
    const std::size_t nl = rest.find('\n');
    if (nl == std::string_view::npos) {
      rec.assign(rest);
      done = true;
    } else {
      rec.assign(rest.substr(0, nl));
      rest.remove_prefix(nl + 1);
      if (rest.empty()) done = true;
    }
    if (!rec.empty() && rec.back() == '\r') rec.pop_back();
    return OK;
  }
};

// The bytes of the items in order; logicals go out as 4-byte integers 1/0, kept in `logicals`
// (reserved in full first, so the pieces may point into it).
void gather_pieces(std::span<const Item> items, std::vector<Piece>& pieces, std::vector<std::int32_t>& logicals) {
  pieces.reserve(items.size());
  std::size_t nl = 0;
  for (const Item& it : items) nl += it.kind == Item::Kind::BOOL ? it.count : 0;
  logicals.reserve(nl);
  for (const Item& it : items) {
    if (it.kind == Item::Kind::BOOL) {
      // Each logical item becomes a run in the shared vector: 3 bools make a 12-byte piece
      // starting at index at. The caller must keep both vectors and the items alive until the
      // write is done.
      const std::size_t at = logicals.size();
      for (std::size_t i = 0; i < it.count; ++i) logicals.push_back(static_cast<bool*>(it.p)[i] ? 1 : 0);
      pieces.push_back({logicals.data() + at, 4 * it.count});
    } else {
      pieces.push_back({it.p, it.len * it.count});
    }
  }
}

}  // namespace

// ---- connections ----

std::string default_file_name(int unit) {
  const std::string var = "FORT" + std::to_string(unit);
  const char* v = std::getenv(var.c_str());
  // A variable that is set but empty counts as unset.
  if (v && *v) return v;
  return "fort." + std::to_string(unit);
}

int open(int unit, const OpenSpec& conn) {
  if (unit < 0) return E_BADUNIT;
  Table& t = table();
  std::unique_ptr<Unit> nu;
  auto it = t.units.find(unit);
  if (it != t.units.end()) {  // an open on a connected unit closes the old connection first
    // Closing comes first so that buffered output of the old connection is in the file before
    // open_file takes its size. If the new open fails, the old connection is gone all the same.
    do_close(it->second.get(), false);
    t.units.erase(it);
    t.last = nullptr;
  }
  if (int st = open_file(unit, conn, nu)) return st;
  t.units[unit] = std::move(nu);
  t.last = nullptr;
  return OK;
}

int close(int unit, bool delete_file) {
  Table& t = table();
  auto it = t.units.find(unit);
  if (it == t.units.end()) return OK;  // closing an unconnected unit is allowed
  const int st = do_close(it->second.get(), delete_file);
  t.units.erase(it);  // units 0, 5 and 6 return to their standard streams
  // The cached pointer may refer to the Unit just destroyed.
  t.last = nullptr;
  return st;
}

int rewind(int unit) {
  Unit* u = find(unit);
  if (!u) return OK;
  // Has to precede the seek, so that the pending text lands at the old position and not at the
  // start of the file.
  int st = end_open_record(u);
  u->in_open = false;
  if (u->std_stream || u->lazy_missing) return st;
  if (std::fflush(u->f) != 0 && st == OK) st = write_failed();
  if (fseeko(u->f, 0, SEEK_SET) != 0 && st == OK) st = E_READ;
  std::clearerr(u->f);
  u->pos = 0;
  u->last = 0;
  return st;
}

int flush(int unit) {
  Unit* u = find(unit);
  if (!u || !u->f) return OK;
  return std::fflush(u->f) == 0 ? OK : write_failed();
}

void close_all() {
  // The table itself survives, emptied, so output made by a later exit handler can still connect
  // units.
  Table& t = table();
  for (auto& [no, u] : t.units) do_close(u.get(), false);
  t.units.clear();
  t.last = nullptr;
  std::fflush(stdout);
  std::fflush(stderr);
}

UnitInfo inquire(int unit) {
  UnitInfo info;
  Table& t = table();
  auto it = t.units.find(unit);
  const Unit* u = nullptr;
  std::unique_ptr<Unit> tmp;
  if (it != t.units.end()) {
    u = it->second.get();
  } else if (is_std_unit(unit)) {
    tmp = make_std_unit(unit);
    u = tmp.get();
  }
  if (!u) return info;
  info.opened = true;
  info.name = u->name;
  info.exists = u->std_stream || u->scratch || file_exists(u->name);
  info.recl = u->recl;
  info.direct = u->direct;
  info.formatted = u->formatted;
  return info;
}

UnitInfo inquire_file(std::string_view name) {
  UnitInfo info;
  info.name = std::string(name);
  struct stat s {};
  info.exists = file_exists(info.name, &s);
  for (auto& [no, u] : table().units) {
    if (u->std_stream) continue;
    // An existing file is matched by identity, so another path to it is recognised. A missing one
    // has no identity and is matched by name, which finds lazy units.
    const bool same = info.exists ? (u->f && u->dev == s.st_dev && u->ino == s.st_ino) : (u->name == info.name);
    if (same) {
      info.opened = true;
      info.recl = u->recl;
      info.direct = u->direct;
      info.formatted = u->formatted;
      break;
    }
  }
  return info;
}

// ---- formatted sequential ----

int write_formatted(int unit, std::string_view fmt_text, std::span<const Item> items, bool advance) {
  int st;
  const fmt::Format* f = fmt::get(fmt_text, st);
  // The format is looked up before the unit is acquired, so a bad format neither connects a unit
  // nor creates a file.
  if (!f) return st;
  return formatted_output(unit, advance, [&](std::string& rec, fmt::RecordSink& sink) {
    return fmt::write(*f, items, rec, sink);
  });
}

int read_formatted(int unit, std::string_view fmt_text, std::span<const Item> items, bool advance) {
  int st;
  const fmt::Format* f = fmt::get(fmt_text, st);
  if (!f) return st;
  Unit* u;
  if ((st = acquire(unit, true, false, false, u))) return st;
  std::string rec;
  std::size_t pos = 0;
  // Carries on in the record left by a non-advancing read, from the saved column, instead of
  // fetching a new one.
  if (u->in_open) {
    rec.swap(u->in_rec);
    pos = u->in_pos;
    u->in_open = false;
  } else if ((st = get_record(u, rec))) {
    return st;
  }
  UnitSource src(u);
  st = fmt::read(*f, items, rec, pos, src);
  // Only a successful non-advancing read keeps the record open; after an error the next read
  // starts with a fresh record.
  if (!advance && st == OK) {
    u->in_rec.swap(rec);
    u->in_pos = pos;
    u->in_open = true;
  }
  return st;
}

int write_list_items(int unit, std::span<const Item> items) {
  return formatted_output(unit, true, [&](std::string& rec, fmt::RecordSink& sink) {
    return list::write(items, rec, sink);
  });
}

int read_list_items(int unit, std::span<const Item> items) {
  Unit* u;
  if (int st = acquire(unit, true, false, false, u)) return st;
  // List input starts at a new record and drops what a non-advancing read left over.
  u->in_open = false;
  std::string rec;
  if (int st = get_record(u, rec)) return st;
  UnitSource src(u);
  return list::read(items, rec, src);
}

int write_line(int unit, std::string_view text) {
  return formatted_output(unit, true, [&](std::string& rec, fmt::RecordSink&) {
    rec.append(text);
    return OK;
  });
}

int read_line(int unit, std::string& line) {
  Unit* u;
  if (int st = acquire(unit, true, false, false, u)) return st;
  if (u->in_open) {
    u->in_open = false;
    // Returns just the unread rest of the open record. The saved column may lie past the end of
    // the text, and assign would throw for such a start, so it is clamped and the line comes back
    // empty.
    line.assign(u->in_rec, u->in_pos < u->in_rec.size() ? u->in_pos : u->in_rec.size());
    return OK;
  }
  return get_record(u, line);
}

// ---- internal records ----

int write_internal_items(std::string& out, std::string_view fmt_text, std::span<const Item> items) {
  int st;
  const fmt::Format* f = fmt::get(fmt_text, st);
  out.clear();
  if (!f) return st;
  StringSink sink;
  sink.out = &out;
  std::string rec;
  st = fmt::write(*f, items, rec, sink);
  // The engine leaves the last record in rec, so it has to be emitted here. This happens on
  // failure too, keeping the text made so far.
  sink.emit(rec);
  return st;
}

// Fills exactly width characters and adds no terminator: "abc" in a width of 8 is followed by 5
// blanks. Text that is too long is cut, and output of several records keeps only the first; both
// give E_RECL unless an earlier error stands.
int write_internal_fixed(char* buf, std::size_t width, std::string_view fmt_text, std::span<const Item> items) {
  std::string out;
  int st = write_internal_items(out, fmt_text, items);
  std::size_t n = out.find('\n');
  if (n != std::string::npos) {
    out.resize(n);
    if (st == OK) st = E_RECL;
  }
  if (out.size() > width && st == OK) st = E_RECL;
  const std::size_t m = out.size() < width ? out.size() : width;
  std::memcpy(buf, out.data(), m);
  std::memset(buf + m, ' ', width - m);
  return st;
}

int read_internal_items(std::string_view in, std::string_view fmt_text, std::span<const Item> items) {
  int st;
  const fmt::Format* f = fmt::get(fmt_text, st);
  if (!f) return st;
  StringSource src;
  src.rest = in;
  std::string rec;
  if ((st = src.next(rec))) return st;
  // Trailing blanks are dropped only when the text holds a single record and the format asks for
  // it. An all-blank record becomes empty.
  if (src.done && fmt::trims_internal(*f)) {
    const std::size_t keep = rec.find_last_not_of(' ');
    rec.resize(keep == std::string::npos ? 0 : keep + 1);
  }
  std::size_t pos = 0;
  return fmt::read(*f, items, rec, pos, src);
}

int read_list_internal_items(std::string_view in, std::span<const Item> items) {
  StringSource src;
  src.rest = in;
  std::string rec;
  if (int st = src.next(rec)) return st;
  return list::read(items, rec, src);
}

// ---- unformatted sequential ----

int write_unformatted_items(int unit, std::span<const Item> items) {
  Unit* u;
  if (int st = acquire(unit, false, false, true, u)) return st;
  std::vector<Piece> pieces;
  std::vector<std::int32_t> logicals;
  gather_pieces(items, pieces, logicals);
  return put_unformatted(u, pieces.data(), pieces.size());
}

int read_unformatted_items(int unit, std::span<const Item> items) {
  Unit* u;
  if (int st = acquire(unit, false, false, false, u)) return st;
  // Must come before prepare, as a lazy unit has no stream.
  if (u->lazy_missing) return END;
  if (int st = prepare(u, 1)) return st;
  SeqIn in(u);
  if (int st = in.begin()) return st;
  int status = OK;
  for (const Item& it : items) {
    if (it.kind == Item::Kind::BOOL) {
      for (std::size_t i = 0; i < it.count && status == OK; ++i) {
        std::int32_t v;
        status = in.get(&v, 4);
        // Any nonzero 4-byte value reads as true.
        if (status == OK) static_cast<bool*>(it.p)[i] = v != 0;
      }
    } else {
      status = in.get(it.p, it.len * it.count);
    }
    if (status != OK) break;
  }
  // After these errors the place of the next marker is unknown, so the rest cannot be skipped.
  // After E_SHORTREC it is known, and finish still moves on to the next record.
  if (status == E_CORRUPT || status == E_READ) return status;
  // Items may ask for less than the record holds: with 8 bytes read from a 12-byte record, the
  // last 4 are skipped here.
  const int st2 = in.finish();
  return status != OK ? status : st2;
}

int write_record(int unit, const void* data, std::size_t nbytes) {
  Unit* u;
  if (int st = acquire(unit, false, false, true, u)) return st;
  const Piece p{data, nbytes};
  return put_unformatted(u, &p, 1);
}

int read_record(int unit, std::vector<unsigned char>& out) {
  Unit* u;
  if (int st = acquire(unit, false, false, false, u)) return st;
  if (u->lazy_missing) return END;
  if (int st = prepare(u, 1)) return st;
  SeqIn in(u);
  if (int st = in.begin()) return st;
  out.clear();
  for (;;) {
    // The buffer grows with the bytes actually read, never from the marker alone: a damaged
    // marker then ends in E_CORRUPT at the end of the file, not in a huge allocation.
    constexpr std::int64_t kChunk = std::int64_t{1} << 20;
    for (std::int64_t n = in.remaining_in_sub(); n > 0;) {
      const std::int64_t k = n < kChunk ? n : kChunk;
      const std::size_t at = out.size();
      out.resize(at + static_cast<std::size_t>(k));
      if (int st = in.get(out.data() + at, static_cast<std::size_t>(k))) return st;
      n -= k;
    }
    // peek for a continuation: get() of one more byte moves to the next subrecord if any
    unsigned char b;
    const int st = in.get(&b, 1);
    // This is the normal way out: no byte is left in the record, and its trailing marker still
    // waits for finish.
    if (st == E_SHORTREC) break;
    if (st != OK) return st;
    // The peeked byte belongs to the data, and the next round reads the rest of its subrecord.
    out.push_back(b);
  }
  return in.finish();
}

// ---- direct access ----

int write_direct_items(int unit, std::int64_t rec, std::span<const Item> items) {
  std::vector<Piece> pieces;
  std::vector<std::int32_t> logicals;
  gather_pieces(items, pieces, logicals);
  return direct_write(unit, rec, pieces.data(), pieces.size());
}

int read_direct_items(int unit, std::int64_t rec, std::span<const Item> items) {
  std::int64_t total = 0;
  // Summed first so that a request longer than the record is refused before any item is changed.
  for (const Item& it : items) total += static_cast<std::int64_t>(item_bytes(it));
  Unit* u;
  if (int st = direct_read_check(unit, rec, total, u)) return st;
  for (const Item& it : items) {
    std::size_t got;
    if (it.kind == Item::Kind::BOOL) {
      for (std::size_t i = 0; i < it.count; ++i) {
        std::int32_t v = 0;
        if (int st = read_bytes(u, &v, 4, got)) return st;
        if (got != 4) return E_NOREC;
        static_cast<bool*>(it.p)[i] = v != 0;
      }
    } else {
      const std::size_t n = it.len * it.count;
      if (int st = read_bytes(u, it.p, n, got)) return st;
      if (got != n) {
        std::clearerr(u->f);
        return E_NOREC;
      }
    }
  }
  return OK;
}

int write_direct_bytes(int unit, std::int64_t rec, const void* data, std::size_t nbytes) {
  const Piece p{data, nbytes};
  return direct_write(unit, rec, &p, 1);
}

int read_direct_bytes(int unit, std::int64_t rec, void* data, std::size_t nbytes) {
  Unit* u;
  if (int st = direct_read_check(unit, rec, static_cast<std::int64_t>(nbytes), u)) return st;
  std::size_t got;
  if (int st = read_bytes(u, data, nbytes, got)) return st;
  // Clearing the stream's end-of-file state keeps it from affecting later reads on the unit.
  if (got != nbytes) {
    std::clearerr(u->f);
    return E_NOREC;
  }
  return OK;
}

}  // namespace tarvex::recio
