// Format-descriptor engine: parsing (cached by text) and application to output and input records.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "recio/recio.h"

namespace tarvex::recio::fmt {

enum class Op : std::uint8_t {
  BEGIN, END,            // group parentheses (the whole format is group 0)
  I, F, E, ES, EN, D, G, A, L,
  X, T, TL, TR, SLASH, COLON, P, BN, BZ, SP, SS, S, LIT
};

struct Tok {
  Op op;
  int rep = 1;      // repeat count (groups, data descriptors, slashes)
  int w = -1;       // field width (-1: not given)
  int d = 0;        // decimals / minimum digits (Iw.m)
  int e = 0;        // exponent digits (Ew.dEe); 0 = default form
  int n = 0;        // X/T/TL/TR count, P scale factor, matching paren index, literal length
  std::uint32_t lit = 0;  // offset of a literal's text in Format::text
};

struct Format {
  std::vector<Tok> toks;  // toks[0] is BEGIN of the whole format, toks.back() its END
  std::string text;       // literal texts
  int revert = 0;         // index of the BEGIN where reversion starts
};

// Parses (or finds in the cache) the format text. Returns nullptr and sets status on error.
const Format* get(std::string_view text, int& status);
// Parses the format text into f, bypassing the cache; false on a bad format.
bool parse(std::string_view text, Format& f);

// Output: the engine writes into `rec`, starting at `rec.size()` (a record left open by a
// non-advancing write continues). Each finished record is handed to `emit`, which returns a
// status; the last record is left in `rec` for the caller to end (or keep open).
struct RecordSink {
  virtual int emit(std::string& rec) = 0;  // writes rec as one record and clears it
  virtual ~RecordSink() = default;
};
int write(const Format& f, std::span<const Item> items, std::string& rec, RecordSink& sink);

// Input: `rec`/`pos` hold the current record and position; `next` fetches a new record.
struct RecordSource {
  virtual int next(std::string& rec) = 0;  // OK, END or an error
  virtual ~RecordSource() = default;
};
// On entry `rec` holds the first record of the statement (already fetched) and `pos` the
// position in it. On return they hold the last record and where the reading stopped.
int read(const Format& f, std::span<const Item> items, std::string& rec, std::size_t& pos, RecordSource& src);
// Whether a read of a one-record internal text drops its trailing blanks first: yes unless the
// format holds BZ or a slash.
bool trims_internal(const Format& f);

}  // namespace tarvex::recio::fmt
