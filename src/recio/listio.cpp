/*
 * Turns item lists into plain text records and back without a format. On output each element is
 * converted to a field and appended to the record, which goes to the sink when the next field
 * would pass the wrap column. On input a Reader cuts the records into values, fetching further
 * records as it needs them, and each value is converted to the kind of the element that receives
 * it. The Reader remembers how the last value was separated, so one Reader must serve the whole
 * statement.
 */
#include "recio/listio.h"

#include "recio/items.h"
#include "recio/numfmt.h"

namespace tarvex::recio::list {

namespace {
constexpr std::size_t kWrapColumn = 80;
constexpr long kMaxRepeat = 200000000;  // the largest r of r*value that gfortran takes
}

// Returns with the last record still in rec, for the caller to end. An empty list adds nothing,
// not even the leading blank.
int write(std::span<const Item> items, std::string& rec, fmt::RecordSink& sink) {
  detail::ItemCursor cur(items);
  if (cur.done()) return OK;
  rec += ' ';
  enum { NONE, TEXT, OTHER } prev = NONE;
  // Kept between calls so that its capacity is reused; it is cleared for each element.
  thread_local std::string field;
  while (!cur.done()) {
    const detail::Elem e = cur.next();
    field.clear();
    const bool text = e.kind == Item::Kind::TEXT;
    switch (e.kind) {
      case Item::Kind::I4: num::put_list_int(field, detail::get_int(e), false); break;
      case Item::Kind::I8: num::put_list_int(field, detail::get_int(e), true); break;
      case Item::Kind::R8: num::put_list_real(field, detail::get_real(e), false); break;
      case Item::Kind::R4: num::put_list_real(field, detail::get_real(e), true); break;
      case Item::Kind::L4:
      case Item::Kind::BOOL: field += detail::get_logical(e) ? 'T' : 'F'; break;
      case Item::Kind::TEXT: field.append(e.p, e.len); break;
    }
    // Neighbouring texts are joined without a blank, so "ab" and "cd" give "abcd", while 1 beside
    // a text gets one.
    std::size_t sep = (prev == NONE || (text && prev == TEXT)) ? 0 : 1;
    // A field is never split. With 70 characters in rec and one blank, a field of 9 fits exactly
    // at 80 and one of 10 starts a new record. The first field is exempt, whatever its length.
    if (prev != NONE && rec.size() + sep + field.size() > kWrapColumn) {
      if (int st = sink.emit(rec)) return st;
      rec.assign(1, ' ');
      sep = 0;
    }
    if (sep) rec += ' ';
    rec += field;
    prev = text ? TEXT : OTHER;
  }
  return OK;
}

namespace {

class Reader {
 public:
  Reader(std::string& rec, fmt::RecordSource& src) : rec_(rec), src_(src) {}

  // Next character; a record end reads as '\n'. Returns a status (END at end of file).
  int get(char& c) {
    for (;;) {
      if (pos_ < rec_.size()) {
        c = rec_[pos_++];
        return OK;
      }
      // pos_ steps one past the size, so the record end is delivered once and the next call
      // fetches. For "5", the calls give '5', then '\n', then the first character of the following
      // record.
      if (pos_ == rec_.size()) {
        ++pos_;
        c = '\n';
        return OK;
      }
      if (int st = src_.next(rec_)) return st;
      pos_ = 0;
    }
  }
  // Valid once after a successful get(), which always leaves pos_ at 1 or more.
  void unget() { --pos_; }

  // Reads the next value. kind: 0 value (text in tok, quoted says it was delimited),
  // 1 null, 2 slash (end of the read).
  int value(int& kind, std::string& tok, bool& quoted, long& repeat) {
    tok.clear();
    quoted = false;
    repeat = 1;
    char c;
    for (;;) {  // skip blanks and record ends
      if (int st = get(c)) return st;
      if (c == ',' && blank_sep_) {  // "1 <end of record> , 2": the comma ends the value before
        blank_sep_ = false;
        continue;
      }
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
    }
    blank_sep_ = false;
    // No value stood before this comma, so "1,,2" gives a null as its second value.
    if (c == ',') {
      kind = 1;
      return OK;
    }
    if (c == '/') {
      kind = 2;
      return OK;
    }
    // r*value: digits then '*'
    std::string head;
    for (;;) {
      if (c == '\'' || c == '"') break;
      if (c == ' ' || c == '\t' || c == ',' || c == '/' || c == '\n' || c == '\r') break;
      head += c;
      if (int st = get(c)) return st;
    }
    std::size_t star = head.find('*');
    bool has_rep = false;
    if (star != std::string::npos && star > 0) {
      bool digits = true;
      for (std::size_t i = 0; i < star; ++i) digits = digits && head[i] >= '0' && head[i] <= '9';
      if (digits) {
        has_rep = true;
        repeat = 0;
        for (std::size_t i = 0; i < star; ++i) {
          repeat = repeat * 10 + (head[i] - '0');
          // Testing after each digit also keeps the product from overflowing, even where long has
          // 32 bits.
          if (repeat > kMaxRepeat) return E_CONVERT;
        }
        if (repeat <= 0) return E_CONVERT;
        // Leaves only the value: "3*7" gives repeat 3 and head "7", and "3*'ab'" leaves head empty
        // so that the quoted branch below takes over.
        head.erase(0, star + 1);
      }
    }
    if (head.empty() && (c == '\'' || c == '"')) {  // a quoted text
      const char q = c;
      quoted = true;
      for (;;) {
        // The file ended before the closing quote, so this is a bad value rather than a normal end
        // of file.
        if (int st = get(c)) return st == END ? E_CONVERT : st;
        if (c == '\n') continue;  // a text continued on the next record
        // A doubled quote stands for one: 'it''s' gives it's. Otherwise the character after the
        // closing quote is handed to separator().
        if (c == q) {
          char c2;
          int st = get(c2);
          if (st == OK && c2 == q) {
            tok += q;
            continue;
          }
          if (st == OK) c = c2;
          else c = '\n';
          break;
        }
        tok += c;
      }
    } else {
      tok = head;
      if (tok.empty() && has_rep) {  // r* : r null values
        kind = 1;
        separator(c);
        return OK;
      }
    }
    kind = 0;
    separator(c);
    return OK;
  }

  // Set when a slash directly follows a value, as in "5/". That slash is already consumed, so the
  // caller must test this before asking for another value.
  bool slash_pending() const { return slash_; }

 private:
  // Consumes the separator after a value; `c` is the character that ended the value. A value
  // ended by blanks or the end of its record may still have its comma ahead (blank_sep_).
  void separator(char c) {
    blank_sep_ = true;
    while (c == ' ' || c == '\t' || c == '\r') {
      if (get(c)) return;
    }
    if (c == ',') {
      blank_sep_ = false;
      return;
    }
    if (c == '/') {
      slash_ = true;
      return;
    }
    // Stops here without fetching the next record, so a list that is already satisfied does not
    // consume one more. blank_sep_ stays set in case that record opens with the comma.
    if (c == '\n') return;
    // This character begins the next value, as the 2 in "1 2" does.
    unget();
  }

  std::string& rec_;
  fmt::RecordSource& src_;
  std::size_t pos_ = 0;
  bool slash_ = false;
  bool blank_sep_ = false;
};

int store(const detail::Elem& e, const std::string& tok, bool quoted) {
  using K = Item::Kind;
  switch (e.kind) {
    case K::I4:
    case K::I8: {
      if (quoted) return E_CONVERT;
      std::int64_t v;
      if (num::parse_int(tok, v) || tok.empty()) return E_CONVERT;
      // 3000000000 parses as 64 bits but is refused for an I4 element.
      if (!detail::set_int(e, v)) return E_CONVERT;
      return OK;
    }
    case K::R4:
    case K::R8: {
      if (quoted) return E_CONVERT;
      double v;
      if (num::parse_real_free(tok, v, e.kind == K::R4)) return E_CONVERT;
      detail::set_real(e, v);
      return OK;
    }
    case K::L4:
    case K::BOOL: {
      if (quoted) return E_CONVERT;
      // Only the first letter after an optional dot counts, so ".TRUE.", "T" and "true" all read
      // as true.
      std::size_t i = 0;
      if (i < tok.size() && tok[i] == '.') ++i;
      if (i >= tok.size()) return E_CONVERT;
      const char c = tok[i];
      if (c == 'T' || c == 't') detail::set_logical(e, true);
      else if (c == 'F' || c == 'f') detail::set_logical(e, false);
      else return E_CONVERT;
      return OK;
    }
    case K::TEXT:
      detail::set_text(e, tok.data(), tok.size());
      return OK;
  }
  return E_CONVERT;
}

}  // namespace

// Null values and a slash leave their elements unchanged: "1,,3/" read into four integers sets the
// first and third and returns OK. On an error, elements stored earlier keep their new values.
int read(std::span<const Item> items, std::string& rec, fmt::RecordSource& src) {
  detail::ItemCursor cur(items);
  Reader rd(rec, src);
  std::string tok;
  bool quoted = false;
  // One value can cover several items: "3*7" fills three elements, each converted for its own
  // kind. Repeats beyond the end of the list are dropped.
  long left = 0;  // repeats left of the current value
  int kind = 0;
  while (!cur.done()) {
    if (left == 0) {
      if (rd.slash_pending()) return OK;
      long rep;
      if (int st = rd.value(kind, tok, quoted, rep)) return st;
      if (kind == 2) return OK;
      left = rep;
    }
    const detail::Elem e = cur.next();
    --left;
    if (kind == 0) {
      if (int st = store(e, tok, quoted)) return st;
    }
  }
  return OK;
}

}  // namespace tarvex::recio::list
