// The record layer: Fortran-style units addressed by small integers.
//
// Files keep the layouts of a standard Fortran runtime (gfortran is the reference):
//   formatted sequential  lines ending in '\n' ('\r' before it dropped on input)
//   unformatted sequential  [len:int32 LE][bytes][len:int32 LE] per record
//   direct access         record n at byte (n-1)*4*recl, no framing; recl counted in 4-byte words
// Unit 6 is standard output and unit 0 standard error until a file is opened on them;
// CONSOLE is standard output always. A unit used without an open connects to the file named
// by the environment variable FORT<n>, else fort.<n>; a missing default file reads as empty.
//
// Every operation returns a status: 0, END (end of file) or a positive error code
// (status_text gives a short text). The layer never ends the process itself.
//
// Details of the connections:
//   - a default connection made by a read of a missing file reads as empty and creates no file;
//     the first write creates it;
//   - closing unit 0, 5 or 6 returns it to its standard stream;
//   - a sequential write truncates the file behind the record written (after an open without
//     append, a rewind or reads);
//   - direct access is unformatted only; the rest of a short record is filled with zeros; a
//     record is readable when it lay inside the file at the open or was written since
//     (E_NOREC otherwise, holes included);
//   - a record left open by a non-advancing write is ended by close, rewind or exit;
//   - one file is connected to one unit at a time (E_OPEN otherwise).
// Formats are parsed once and cached by their text; edit descriptors Iw[.m], Fw.d, Ew.d[Ee],
// ENw.d[Ee], ESw.d[Ee], Dw.d, Gw.d[Ee], G0, Aw, A, Lw, nX, Tn, TLn, TRn, /, :, kP, BN, BZ,
// SP, SS, S, quoted literals, nH, repeat counts (also *), nested groups and reversion.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/farray.h"
#include "core/ftext.h"

namespace tarvex::recio {

// ---- statuses ----
constexpr int OK = 0;
constexpr int END = -1;   // end of file
constexpr int EOR = -2;   // end of record (non-advancing input)
enum ErrorCode : int {
  E_BADUNIT = 1001,    // unit number out of range or not connected where required
  E_NOTFOUND = 1002,   // status old and the file does not exist
  E_EXISTS = 1003,     // status new and the file exists
  E_OPEN = 1004,       // the operating system refused the open
  E_READ = 1005,       // read failure from the operating system
  E_WRITE = 1006,      // write failure from the operating system
  E_CONVERT = 1007,    // a field that is not a number of the kind asked for
  E_SHORTREC = 1008,   // the record holds fewer bytes than the items need
  E_NOREC = 1009,      // direct-access record never written
  E_FORMAT = 1010,     // bad format text
  E_MODE = 1011,       // operation does not suit the connection (e.g. formatted read on unformatted unit)
  E_RECL = 1012,       // direct-access record longer than recl
  E_CORRUPT = 1013,    // unformatted record markers do not match
  E_ITEM = 1014,       // an item that does not suit its edit descriptor (e.g. a real under I)
};
const char* status_text(int status);
// The system's cause (an errno value) of the last E_WRITE; EBADF for a file open for reading only.
int last_write_error();

// Console channel: standard output, whatever unit 6 is connected to.
constexpr int CONSOLE = -6;

// ---- connections ----
struct OpenSpec {
  std::string file;                     // empty: default name (FORT<n>, else fort.<n>)
  std::string status = "unknown";       // old, new, unknown, replace, scratch
  std::string access = "sequential";    // sequential, direct
  std::string form;                     // formatted, unformatted; empty: formatted if sequential
  std::string position = "asis";        // asis, append, rewind
  std::int64_t recl = 0;                // direct access: record length in 4-byte words
};
int open(int unit, const OpenSpec& conn);
int close(int unit, bool delete_file = false);
int rewind(int unit);
int flush(int unit);
// Flush and close every unit (called on every road out of the process).
void close_all();

struct UnitInfo {
  bool opened = false;        // the unit is connected
  bool exists = false;        // its file exists
  std::string name;           // file name (empty when not connected)
  std::int64_t recl = 0;      // direct access: words
  bool direct = false;
  bool formatted = true;
};
UnitInfo inquire(int unit);
UnitInfo inquire_file(std::string_view name);  // opened/exists/name for a file name
// Name that a unit without an explicit open would connect to.
std::string default_file_name(int unit);

// ---- data items ----
// Items are passed type-erased to the engine. Scalars and arrays of int32, int64, double,
// float, logical (bool stored as 4-byte integer 1/0 in files) and texts (fixed length).
struct Item {
  enum class Kind : std::uint8_t { I4, I8, R8, R4, L4, BOOL, TEXT };
  Kind kind;
  void* p;             // first element
  std::size_t count;   // number of elements
  std::size_t len;     // text: characters per element; else element size
};

// Wrappers for arrays and texts given by pointer and length.
template <typename T>
struct Arr {
  T* p;
  std::size_t n;
};
template <typename T>
Arr<T> arr(T* p, std::size_t n) { return {p, n}; }
template <typename T>
Arr<const T> arr(const T* p, std::size_t n) { return {p, n}; }
struct Txt {
  char* p;
  std::size_t len;
  std::size_t count = 1;  // an array of count texts of len characters each
};
struct CTxt {
  const char* p;
  std::size_t len;
  std::size_t count = 1;
};
// Logical stored as a 4-byte integer (Fortran LOGICAL*4): 0 false, nonzero true.
struct Logical4 {
  std::int32_t* p;
  std::size_t n = 1;
};

namespace detail {
template <typename T>
constexpr Item::Kind kind_of() {
  using U = std::remove_cv_t<T>;
  if constexpr (std::is_same_v<U, std::int32_t>) return Item::Kind::I4;
  else if constexpr (std::is_same_v<U, std::int64_t>) return Item::Kind::I8;
  else if constexpr (std::is_same_v<U, double>) return Item::Kind::R8;
  else if constexpr (std::is_same_v<U, float>) return Item::Kind::R4;
  else if constexpr (std::is_same_v<U, bool>) return Item::Kind::BOOL;
  else static_assert(sizeof(T) == 0, "unsupported item type");
}
template <typename T>
Item make_item_special(const Arr<T>& a) {
  using U = std::remove_cv_t<T>;
  return Item{kind_of<U>(), const_cast<U*>(a.p), a.n, sizeof(U)};
}
template <typename T>
Item make_item_special(Arr<T>& a) {
  using U = std::remove_cv_t<T>;
  return Item{kind_of<U>(), const_cast<U*>(a.p), a.n, sizeof(U)};
}
inline Item make_item_special(const Txt& t) { return Item{Item::Kind::TEXT, t.p, t.count, t.len}; }
inline Item make_item_special(const CTxt& t) {
  return Item{Item::Kind::TEXT, const_cast<char*>(t.p), t.count, t.len};
}
inline Item make_item_special(const Logical4& l) { return Item{Item::Kind::L4, l.p, l.n, 4}; }
inline Item make_item_special(const std::string_view& s) {
  return Item{Item::Kind::TEXT, const_cast<char*>(s.data()), 1, s.size()};
}
inline Item make_item_special(const std::string& s) {
  return Item{Item::Kind::TEXT, const_cast<char*>(s.data()), 1, s.size()};
}
inline Item make_item_special(const char* const& s) {
  return Item{Item::Kind::TEXT, const_cast<char*>(s), 1, std::char_traits<char>::length(s)};
}
template <std::size_t N>
Item make_item_special(const char (&s)[N]) {  // string literal
  return Item{Item::Kind::TEXT, const_cast<char*>(s), 1, N - 1};
}
template <std::size_t N>
Item make_item_special(const FText<N>& t) {
  return Item{Item::Kind::TEXT, const_cast<char*>(t.c), 1, N};
}
template <typename T, std::size_t... D>
Item make_item_special(const FArray<T, D...>& a) {
  if constexpr (std::is_arithmetic_v<T>) {
    return Item{kind_of<T>(), const_cast<T*>(a.data_), a.size(), sizeof(T)};
  } else {  // array of FText<N>
    return Item{Item::Kind::TEXT, const_cast<char*>(a.data_[0].c), a.size(), T::size()};
  }
}
template <typename T>
Item make_item_special(const FView<T>& v) {
  using U = std::remove_cv_t<T>;
  return Item{kind_of<U>(), const_cast<U*>(v.data()), static_cast<std::size_t>(v.size()), sizeof(U)};
}
template <typename T>
Item make_item(T& x) {
  using U = std::remove_cv_t<T>;
  if constexpr (std::is_arithmetic_v<U>) {
    return Item{kind_of<U>(), const_cast<U*>(&x), 1, sizeof(U)};
  } else {
    return make_item_special(x);
  }
}
template <typename... Args>
std::vector<Item> items(Args&&... args) {
  std::vector<Item> v;
  v.reserve(sizeof...(Args));
  (v.push_back(make_item(args)), ...);
  return v;
}
}  // namespace detail

// ---- engine entry points (type-erased) ----
// Formatted sequential. advance=false leaves the record open so that the next write continues it
// (output) or the next read continues in the same record (input).
int write_formatted(int unit, std::string_view fmt, std::span<const Item> items, bool advance = true);
int read_formatted(int unit, std::string_view fmt, std::span<const Item> items, bool advance = true);
// List-directed (free form).
int write_list_items(int unit, std::span<const Item> items);
int read_list_items(int unit, std::span<const Item> items);
// In-memory records: `out` is set to the text produced (records joined by '\n' when the format
// has '/'); `in` holds one record (or several separated by '\n'). A formatted read of one record
// drops its trailing blanks first unless the format holds BZ or '/' (as gfortran reads a
// character variable): a field that reaches past the last nonblank ends there.
int write_internal_items(std::string& out, std::string_view fmt, std::span<const Item> items);
int read_internal_items(std::string_view in, std::string_view fmt, std::span<const Item> items);
// Fixed-length internal record: the result padded with blanks (or cut) to `width` characters.
int write_internal_fixed(char* buf, std::size_t width, std::string_view fmt, std::span<const Item> items);
int read_list_internal_items(std::string_view in, std::span<const Item> items);
// Unformatted sequential: one record holding the items' bytes in order.
int write_unformatted_items(int unit, std::span<const Item> items);
int read_unformatted_items(int unit, std::span<const Item> items);
// Raw record access (unformatted sequential).
int write_record(int unit, const void* data, std::size_t nbytes);
int read_record(int unit, std::vector<unsigned char>& out);
// Direct access: record `rec` (1-based).
int write_direct_items(int unit, std::int64_t rec, std::span<const Item> items);
int read_direct_items(int unit, std::int64_t rec, std::span<const Item> items);
int write_direct_bytes(int unit, std::int64_t rec, const void* data, std::size_t nbytes);
int read_direct_bytes(int unit, std::int64_t rec, void* data, std::size_t nbytes);

// ---- convenient typed forms ----
template <typename... Args>
int write(int unit, std::string_view fmt, Args&&... args) {
  auto v = detail::items(args...);
  return write_formatted(unit, fmt, v, true);
}
template <typename... Args>
int write_noadvance(int unit, std::string_view fmt, Args&&... args) {
  auto v = detail::items(args...);
  return write_formatted(unit, fmt, v, false);
}
template <typename... Args>
int read(int unit, std::string_view fmt, Args&&... args) {
  auto v = detail::items(args...);
  return read_formatted(unit, fmt, v, true);
}
template <typename... Args>
int write_list(int unit, Args&&... args) {
  auto v = detail::items(args...);
  return write_list_items(unit, v);
}
template <typename... Args>
int read_list(int unit, Args&&... args) {
  auto v = detail::items(args...);
  return read_list_items(unit, v);
}
template <typename... Args>
int write_internal(std::string& out, std::string_view fmt, Args&&... args) {
  auto v = detail::items(args...);
  return write_internal_items(out, fmt, v);
}
template <typename... Args>
int read_internal(std::string_view in, std::string_view fmt, Args&&... args) {
  auto v = detail::items(args...);
  return read_internal_items(in, fmt, v);
}
template <typename... Args>
int read_list_internal(std::string_view in, Args&&... args) {
  auto v = detail::items(args...);
  return read_list_internal_items(in, v);
}
template <typename... Args>
int write_unformatted(int unit, Args&&... args) {
  auto v = detail::items(args...);
  return write_unformatted_items(unit, v);
}
template <typename... Args>
int read_unformatted(int unit, Args&&... args) {
  auto v = detail::items(args...);
  return read_unformatted_items(unit, v);
}
template <typename... Args>
int write_direct(int unit, std::int64_t rec, Args&&... args) {
  auto v = detail::items(args...);
  return write_direct_items(unit, rec, v);
}
template <typename... Args>
int read_direct(int unit, std::int64_t rec, Args&&... args) {
  auto v = detail::items(args...);
  return read_direct_items(unit, rec, v);
}

// Plain text line output (no format): writes the text and ends the record.
int write_line(int unit, std::string_view text);
// Reads one whole line (without '\n', '\r' dropped) from a formatted sequential unit.
int read_line(int unit, std::string& line);

}  // namespace tarvex::recio
