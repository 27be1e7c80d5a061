// Rollback journal of the strip store. A mode run may end without saving its state (a fatal
// error, a kill); the data file then keeps the state of the run's start, and the store must keep
// it too. Before a record of a guarded unit is first overwritten in a run, its old bytes go to
// "<store file>.journal" beside the store, made durable before the record is written; records
// appended past the old end of a file are undone by cutting the file back. The journal is
// replayed on the fatal-error road, and at the next start when a run died; it is retired when
// SAVEIT has put the new data file in place. The store's own layout does not change.
//
// Journal file: a header (magic, units, whether each file existed and its size at the run's
// first write, checksum), then entries: saved bytes of one file range, or the commit mark (size
// and checksum of the data file the run is about to install), each with its checksum. A torn
// entry at the end belongs to a write that never happened and is ignored.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>

namespace tarvex::journal {

struct GuardedUnit {
  std::int32_t unit;
  std::int64_t record_bytes;
};

// Starts the run's journal over direct-access units that are about to be opened under their
// default names (FORT<n>, else fort.<n>). A journal left by a run that died is replayed first; one
// still held by a live process leaves this run unguarded. Called by INITIO. An earlier run of this
// process that neither saved nor failed ends first, keeping what it wrote (with no units, that is
// all begin does).
void begin(std::initializer_list<GuardedUnit> units);

// Saves the bytes of records of a guarded unit that this run has not yet written; returns once
// they are on disk. Unguarded units and records past the old end of the file cost nothing.
void guard(std::int32_t unit, std::int32_t rec, std::int64_t record_bytes);
void guard(std::int32_t unit, const std::int32_t* recs, std::int32_t n, std::int64_t record_bytes);

// SAVEIT's ordering: before the new data file (written, flushed) replaces the old one, the store
// is flushed and the commit mark written; once it is in place the journal is removed.
void before_install(const std::string& new_data_file);
void after_install(const std::string& data_file);

// Undoes this run's writes to the guarded units (they are closed first) and removes the journal.
// The fatal-error road calls it; it does nothing when the run wrote nothing.
void rollback();

// The journal file of the current run ("" when none is active).
std::string journal_path();

// Benchmarks compare the store with and without its journal; on by default.
void set_enabled(bool on);

}  // namespace tarvex::journal
