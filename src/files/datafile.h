// The shared data file (unit 50): the job's whole state, restored at the start of a mode
// run and saved at its end, as binary sequential records in a fixed order.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/farray.h"

namespace tarvex {

// Restores every block from the data file, then the symmetry records when isymm > 0, and
// checks the restored counts and indices against their blocks (files/restore_checks.h); the
// pool offsets an earlier process saved in the strip directory are cleared (files/strip_store.h).
void READIT();
// Writes every block to the data file, then the symmetry records when isymm > 0. The new
// state is written beside the data file and put in its place only once it is complete.
void SAVEIT();

// The record table that READIT and SAVEIT (and SYMREAD and SYMSAVE) walk.
namespace datafile {

constexpr int IOSAVE = 50;  // the data file's unit

struct Span {
  void* p;
  std::size_t bytes;
};

enum class Group : std::uint8_t {
  Plain,    // one record of fixed items
  NVector,  // one record of nfb elements, absent when nfb <= 0
  PerAtom,  // natom records, column a of a 150 x 200 table
  Cols36,   // 36 records of natom integers, columns of a 200 x 36 table; absent when natom <= 0
  PairCols, // natom records, rows 1..natom of column j of a 200 x 200 matrix
};
enum class Check : std::uint8_t { none, natom, nfb };

struct Row {
  std::string id;            // "66", "S7", ...
  Group group;
  bool real;                 // real vector record with its own error branch
  std::vector<Span> items;   // Plain: the items; otherwise items[0] is the array
  std::size_t elem;          // element size of a group array
  const char* name;          // the matrix of a PairCols row
  Check check;
};

// The fixed records 1 to 208, and the symmetry records S1 to S14.
const std::vector<Row>& fixed_rows();
const std::vector<Row>& symmetry_rows();

// One physical record as the current natom and nfb give it.
struct Physical {
  std::string label;         // for messages: "record 11 (atom 2)"
  bool real;
  bool first;                // record 1 of the data file
  std::vector<Span> spans;
  std::size_t bytes() const;
};
// Physical records of one row (natom and nfb read from the blocks now).
std::vector<Physical> expand(const Row& row, bool first_of_file);
// Physical records of the fixed part for the current natom and nfb.
long count_fixed_records();

enum class Dir { read, write };
// Moves the rows through the unit; routine names the caller in messages ("readit").
void transfer(int unit, const std::vector<Row>& rows, Dir dir, const char* routine);

// Builders of table rows.
template <typename T>
Span F(T& x) {
  return Span{static_cast<void*>(&x), sizeof(T)};
}
inline Row plain(std::string id, std::vector<Span> items, Check check = Check::none) {
  return Row{std::move(id), Group::Plain, false, std::move(items), 0, nullptr, check};
}
template <typename T>
Row nvector(std::string id, FArray<T, 5000>& a, bool real = false) {
  return Row{std::move(id), Group::NVector, real, {F(a)}, sizeof(T), nullptr, Check::none};
}
template <typename T>
Row per_atom(std::string id, FArray<T, 150, 200>& a, bool real = false) {
  return Row{std::move(id), Group::PerAtom, real, {F(a)}, sizeof(T), nullptr, Check::none};
}
inline Row cols36(std::string id, FArray<std::int32_t, 200, 36>& a) {
  return Row{std::move(id), Group::Cols36, false, {F(a)}, sizeof(std::int32_t), nullptr,
             Check::none};
}
template <typename T>
Row pair_cols(std::string id, FArray<T, 200, 200>& a, const char* name, bool real = false) {
  return Row{std::move(id), Group::PairCols, real, {F(a)}, sizeof(T), name, Check::none};
}

// READIT's transfer alone: every record into its block, with no check of the words.
void restore_records();

// Name of the file that unit 50 uses.
std::string data_file_name();
// The file the data file's name stands for (a symbolic link is followed, so that the new state
// replaces the file it points to, and is written beside it).
std::string resolved_target(const std::string& name);

}  // namespace datafile
}  // namespace tarvex
