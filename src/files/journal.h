// Rollback journal of the strip store. A mode run may end without saving its state (a fatal
// error, a kill); the data file then keeps the state of the run's start, and the store must keep
// it too. Before a record of a guarded unit is first overwritten in a run, its old bytes go to
// "<store file>.journal" beside the store, made durable before the record is written; records
// appended past the old end of a file are undone by cutting the file back. The journal is
// replayed on the fatal-error road, and at the next start when a run died; it is retired when
// SAVEIT has put the new data file in place. The store's own layout does not change.
//
// Journal file: a header (magic, size and checksum of the data file the run started from, and for
// each unit whether its file existed at the start, its size at the run's first write and its
// record length, then a checksum), the durable length (rewritten in place once the entries before
// a store write are on disk), then entries: saved bytes of one file range, the checksum of a
// record about to be written, or the commit mark (size and checksum of the data file the run is
// about to install), each with a checksum of its head and one of the whole entry, both chained to
// the entry before. The header is written beside the journal and renamed into place, so that a
// journal that exists is whole up to its entries. A journal shorter than its durable length is
// cut; past it, only a short last entry is a torn tail (its store record was never written). A
// journal is tied to what the job holds, not to the files' identity: the data file, the store's
// sizes and the records its run wrote must be as the run left them. Any damage, and a journal
// that is not this job's or does not match the store, is refused with the job left as it is.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace tarvex::journal {

// The journal's file lock (flock), replaceable for tests of a file system without locks.
using FlockFn = int (*)(int fd, int operation);
extern FlockFn journal_flock;

struct GuardedUnit {
  std::int32_t unit;
  std::int64_t record_bytes;
  // Bytes of the file that the data file's directory refers to: the file held at least this
  // many at the start of any run that began from that data file.
  std::int64_t in_use = 0;
};

// Starts the run's journal over direct-access units that are about to be opened under their
// default names (FORT<n>, else fort.<n>). A journal left by a run that died is replayed first; a
// damaged or foreign one, or one whose store is not as its run left it, ends the run with the job
// left as it is, and so does one still held by a live process when this process holds its job
// (else this run stays unguarded, out of its way). Called by INITIO. The files of `scratch` units
// that the run creates are removed again when it ends without saving. An earlier run of this
// process that neither saved nor failed ends first, keeping what it wrote (with no units, that is
// all begin does).
void begin(std::initializer_list<GuardedUnit> units, std::initializer_list<std::int32_t> scratch = {});

// Saves the bytes of records of a guarded unit that this run has not yet written; returns once
// they are on disk. Unguarded units and records past the old end of the file cost nothing.
void guard(std::int32_t unit, const std::int32_t* recs, std::int32_t n, std::int64_t record_bytes);
// The same for the one record about to be written with the nbytes at data (zeros to its end),
// whose contents the journal notes; the unit's buffer is flushed before the journal goes on.
void guard(std::int32_t unit, std::int32_t rec, std::int64_t record_bytes, const void* data, std::int64_t nbytes);

// SAVEIT's ordering: before the new data file (written, flushed) replaces the old one, the store
// is flushed and the commit mark written; once it is in place the journal is removed.
void before_install(const std::string& new_data_file);
void after_install(const std::string& data_file);

// Undoes this run's writes to the guarded units (they are closed first), removes the files the
// run created and the journal. The fatal-error road calls it; it does nothing when the run wrote
// and created nothing.
void rollback();

// The journal file of the current run ("" when none is active).
std::string journal_path();

// Benchmarks compare the store with and without its journal; on by default.
void set_enabled(bool on);

// The journal file's layout, for tests and tools that read or make one.
namespace layout {

constexpr std::uint32_t kSaved = 1;   // entry: old bytes of a file range
constexpr std::uint32_t kCommit = 2;  // entry: the data file about to be installed
constexpr std::uint32_t kWrote = 3;   // entry: checksum of a record's bytes about to be written

struct File {
  std::int32_t unit = 0;
  bool existed = false;     // at the start of the run
  std::int64_t size = 0;    // at the run's first write
  std::int64_t rec_bytes = 0;
};
struct Entry {
  std::uint32_t type = kSaved;
  std::uint32_t file = 0;    // index into the files
  std::int64_t offset = 0;   // kSaved, kWrote: byte offset in the file; kCommit: size of the data file
  std::uint64_t aux = 0;     // kCommit: checksum of the data file; kWrote: of the record
  std::int64_t at = 0;       // byte of the entry in the journal (read only)
  std::int64_t length = 0;   // payload bytes (read only)
  std::string bytes;         // payload
};
struct Journal {
  std::int64_t data_size = -1;  // of the data file the run started from (-1: none)
  std::uint64_t data_sum = 0;
  std::vector<File> files;
  std::vector<Entry> entries;
  std::int64_t acked = -1;        // durable length (-1 when written: the whole journal)
  std::int64_t header_bytes = 0;  // (read only)
  bool torn = false;              // a short last entry was dropped (read only)
};

// Reads and checks a journal file: "" when it is sound, otherwise what is damaged.
std::string read(const std::string& path, Journal& j);
// Writes j as a whole journal file, checksums made.
bool write(const std::string& path, const Journal& j);
// Size and checksum of a whole file, as the header and the commit mark hold them (-1: unreadable).
std::pair<std::int64_t, std::uint64_t> file_sum(const std::string& path);

}  // namespace layout

}  // namespace tarvex::journal
