// Bounds of the restored counts and indices: every word of the data file that sizes or
// indexes an array of the blocks, or names a unit, is checked once after the restore.
#pragma once
#include <cstdint>
#include <vector>

namespace tarvex::datafile {

// One checked word or table. Element (r, c) of the table is base[(r - 1) + (c - 1) * ld],
// for c = 1 .. cols() and r = 1 .. rows(c); a scalar has one row and one column.
// The bounds may use words checked by earlier entries (the table is walked in order).
struct Bound {
  const char* record;  // "52"
  const char* word;    // "nbfa"
  const std::int32_t* base;
  long ld;
  long (*rows)(long c);
  long (*cols)();
  long (*lo)(long r, long c);
  long (*hi)(long r, long c);
};

const std::vector<Bound>& restore_bounds();

// The output and log units of start-up, before the restore: a message about a damaged unit
// word of records 1 and 2 goes to them. (ioutsav is only carried, never written to.)
struct StartUnits {
  std::int32_t iout, ilog;
};
StartUnits start_units();

// Ends the run through the fatal-error protocol at the first restored word outside its
// bounds (or a unit word that names no output unit), or at the first label of the strip
// directory that does not fit the store file (unit 81), or two labels of a directory that name
// one record (units 81 and 82). before: the unit words of start-up.
void check_restored(const StartUnits& before);

}  // namespace tarvex::datafile
