/*
 * Turns Fortran format text into a token list and runs that list over a set of items, to build
 * output records or to take input records apart. get() hands out parsed formats from a cache
 * shared by all threads. write() and read() walk the tokens with the index pc, while Groups
 * handles repeats and the restart when items outlast the format; format_out and read_elem convert
 * one item at a time. Positions are offsets into the current record, and further records pass
 * through the sink or source. Failures come back as status codes.
 */
#include "recio/format.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "recio/items.h"
#include "recio/numfmt.h"

namespace tarvex::recio::fmt {

namespace {

// Bounds both the stack in parse() and Groups::stack. parse() refuses deeper nesting, so Groups
// can push without a check of its own.
constexpr int kMaxDepth = 64;
constexpr long kMaxLiteralRepeat = 10000;  // a repeated literal beyond this is refused

char up(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
bool digit(char c) { return c >= '0' && c <= '9'; }

class Parser {
 public:
  explicit Parser(std::string_view src) {
    // Blanks outside literals carry no meaning; drop them and fold to upper case.
    char q = 0;
    for (std::size_t i = 0; i < src.size(); ++i) {
      const char c = src[i];
      if (q) {
        s_ += c;
        if (c == q) {
          // A doubled quote stays doubled here and does not end the literal; parse() later turns
          // it into one character.
          if (i + 1 < src.size() && src[i + 1] == q) {
            s_ += src[++i];
          } else {
            q = 0;
          }
        }
      } else if (c == '\'' || c == '"') {
        q = c;
        s_ += c;
      } else if (c == 'H' || c == 'h') {
        // Hollerith nH: copy the n characters that follow as they stand
        s_ += 'H';
        std::size_t j = s_.size() - 1;
        while (j > 0 && digit(s_[j - 1])) --j;
        // j is the first digit of the count, so 5Habc d copies the five characters abc d, blank
        // included. Without a count nothing is copied and parse() refuses the H.
        if (j + 1 < s_.size()) {
          // the count; one longer than the format text copies the rest (parse() then refuses it)
          std::size_t n = 0;
          for (std::size_t k = j; k + 1 < s_.size(); ++k) {
            n = n * 10 + static_cast<std::size_t>(s_[k] - '0');
            if (n > src.size()) break;
          }
          for (std::size_t k = 0; k < n && i + 1 < src.size(); ++k) s_ += src[++i];
        }
      } else if (c != ' ' && c != '\t') {
        s_ += up(c);
      }
    }
  }

  bool parse(Format& f) {
    std::size_t start = 0;
    bool wrapped = !s_.empty() && s_[0] == '(';
    if (!wrapped) {  // tolerate a format given without its outer parentheses
      s_ = "(" + s_ + ")";
    }
    i_ = start + 1;
    f.toks.push_back(Tok{Op::BEGIN});
    // Token indices of the groups still open; entry 0 is the outer pair of parentheses.
    int stack[kMaxDepth];
    int sp = 0;
    stack[sp++] = 0;
    // Ends up as the last group opened directly inside the outer parentheses, the place to restart
    // from when items are left over. Deeper groups do not count.
    int last_top_group = -1;
    while (true) {
      if (i_ >= s_.size()) return false;  // unbalanced
      char c = s_[i_];
      // Commas are skipped wherever they stand, so 1PE15.6 and 1P,E15.6 give the same two tokens.
      if (c == ',') {
        ++i_;
        continue;
      }
      bool have_num = false, neg = false;
      long num = 0;
      if (c == '-' || c == '+') {
        neg = c == '-';
        ++i_;
        if (i_ >= s_.size() || !digit(s_[i_])) return false;
      }
      if (i_ < s_.size() && (digit(s_[i_]) || s_[i_] == '*')) {
        if (s_[i_] == '*') {  // the unlimited repeat, of a group only
          if (i_ + 1 >= s_.size() || s_[i_ + 1] != '(') return false;
          num = INT_MAX;
          ++i_;
        } else {
          num = read_num();
        }
        have_num = true;
      }
      if (i_ >= s_.size()) return false;
      c = s_[i_++];
      // A sign belongs to a scale factor, as in -2P; before anything else it makes the format
      // invalid.
      if (neg && c != 'P') return false;
      const int rep = have_num ? static_cast<int>(num) : 1;
      // A zero count is refused except in 0P, which resets the scale, and 0X, which moves nothing.
      if (have_num && num == 0 && c != 'P' && c != 'X') return false;
      Tok t{Op::LIT};
      t.rep = rep;
      switch (c) {
        case '(': {
          if (sp >= kMaxDepth - 1) return false;
          t.op = Op::BEGIN;
          if (sp == 1) last_top_group = static_cast<int>(f.toks.size());
          stack[sp++] = static_cast<int>(f.toks.size());
          f.toks.push_back(t);
          continue;
        }
        case ')': {
          if (have_num) return false;
          const int b = stack[--sp];
          t.op = Op::END;
          t.n = b;
          // BEGIN and END hold each other's token index in n.
          f.toks[static_cast<std::size_t>(b)].n = static_cast<int>(f.toks.size());
          f.toks.push_back(t);
          if (sp == 0) {
            if (i_ != s_.size()) return false;  // text after the closing parenthesis
            // 0 stands for the whole format, used when there is no inner group; otherwise this is
            // the index of the BEGIN token to restart from.
            f.revert = last_top_group >= 0 ? last_top_group : 0;
            return true;
          }
          continue;
        }
        case '/': t.op = Op::SLASH; break;
        case ':': t.op = Op::COLON; break;
        case '\'':
        case '"': {
          t.op = Op::LIT;
          t.rep = 1;
          // Literal characters go into f.text, shared by the tokens of the format; the token keeps
          // just the offset and the length.
          t.lit = static_cast<std::uint32_t>(f.text.size());
          while (true) {
            if (i_ >= s_.size()) return false;
            const char ch = s_[i_++];
            if (ch == c) {
              if (i_ < s_.size() && s_[i_] == c) {
                f.text += c;
                ++i_;
                continue;
              }
              break;
            }
            f.text += ch;
          }
          t.n = static_cast<int>(f.text.size() - t.lit);
          if (have_num) {  // a repeated literal
            // The repeats are written out in f.text, so 3'ab' becomes one token of 6 characters.
            // The limit keeps a huge count from filling memory.
            if (num > kMaxLiteralRepeat) return false;
            std::string one = f.text.substr(t.lit);
            for (long k = 1; k < num; ++k) f.text += one;
            t.n = static_cast<int>(f.text.size() - t.lit);
          }
          break;
        }
        case 'H': {
          if (!have_num) return false;
          t.op = Op::LIT;
          t.rep = 1;
          t.lit = static_cast<std::uint32_t>(f.text.size());
          // A count reaching past the end of the text is refused before the copy.
          if (i_ + static_cast<std::size_t>(num) > s_.size()) return false;
          f.text.append(s_, i_, static_cast<std::size_t>(num));
          i_ += static_cast<std::size_t>(num);
          t.n = static_cast<int>(num);
          break;
        }
        case 'P':
          if (!have_num) return false;
          t.op = Op::P;
          t.rep = 1;
          t.n = static_cast<int>(neg ? -num : num);
          break;
        case 'X':
          t.op = Op::X;
          t.rep = 1;
          // The count is a distance here, kept in n with rep at 1, so 5X is a single move by 5.
          t.n = have_num ? static_cast<int>(num) : 1;
          break;
        case 'T': {
          t.rep = 1;
          if (i_ < s_.size() && s_[i_] == 'L') {
            t.op = Op::TL;
            ++i_;
          } else if (i_ < s_.size() && s_[i_] == 'R') {
            t.op = Op::TR;
            ++i_;
          } else {
            t.op = Op::T;
          }
          if (i_ >= s_.size() || !digit(s_[i_])) return false;
          t.n = static_cast<int>(read_num());
          // Columns count from 1; T0 would make move_position step to before the start of the
          // record.
          if (t.op == Op::T && t.n < 1) return false;
          break;
        }
        case 'B':
          if (i_ < s_.size() && s_[i_] == 'N') t.op = Op::BN;
          else if (i_ < s_.size() && s_[i_] == 'Z') t.op = Op::BZ;
          else return false;
          ++i_;
          t.rep = 1;
          break;
        case 'S':
          t.rep = 1;
          if (i_ < s_.size() && s_[i_] == 'P') t.op = Op::SP, ++i_;
          else if (i_ < s_.size() && s_[i_] == 'S') t.op = Op::SS, ++i_;
          else t.op = Op::S;
          break;
        // These two are accepted but leave no token, so they have no effect on writing or reading.
        case '$':
        case '\\':
          continue;
        case 'I':
        case 'F':
        case 'E':
        case 'D':
        case 'G':
        case 'A':
        case 'L': {
          if (!data_desc(c, t)) return false;
          break;
        }
        default:
          return false;
      }
      f.toks.push_back(t);
    }
  }

 private:
  long read_num() {
    long n = 0;
    while (i_ < s_.size() && digit(s_[i_])) {
      // Once n reaches 100000000 further digits are consumed but not added, so the result stays
      // below 1000000000 and fits an int.
      if (n < 100000000) n = n * 10 + (s_[i_] - '0');
      ++i_;
    }
    return n;
  }
  bool opt_num(int& v) {
    if (i_ < s_.size() && digit(s_[i_])) {
      v = static_cast<int>(read_num());
      return true;
    }
    return false;
  }
  bool data_desc(char c, Tok& t) {
    switch (c) {
      case 'I': t.op = Op::I; break;
      case 'F': t.op = Op::F; break;
      case 'D': t.op = Op::D; break;
      case 'G': t.op = Op::G; break;
      case 'A': t.op = Op::A; break;
      case 'L': t.op = Op::L; break;
      case 'E':
        t.op = Op::E;
        if (i_ < s_.size() && s_[i_] == 'S') t.op = Op::ES, ++i_;
        else if (i_ < s_.size() && s_[i_] == 'N') t.op = Op::EN, ++i_;
        break;
    }
    int w = -1;
    const bool hw = opt_num(w);
    // -1 marks an absent width, kept apart from an explicit 0. A may go without one, L then takes
    // 2, and the other descriptors are refused.
    t.w = hw ? w : -1;
    if (t.op == Op::A) return true;
    if (t.op == Op::L) {
      if (!hw) t.w = 2;
      return true;
    }
    if (!hw) return false;
    int d = 0;
    bool hd = false;
    if (i_ < s_.size() && s_[i_] == '.') {
      ++i_;
      if (!opt_num(d)) return false;
      hd = true;
    }
    if (t.op == Op::I) {
      t.d = hd ? d : 1;
      return true;
    }
    if (!hd) {
      if (t.op == Op::G && t.w == 0) return true;  // G0
      return false;
    }
    t.d = d;
    // The digit after E tells an exponent width from a new descriptor: E15.6E3 has one, while in
    // E15.6ES12.4 a second descriptor begins.
    if ((t.op == Op::E || t.op == Op::ES || t.op == Op::EN || t.op == Op::G || t.op == Op::D) &&
        i_ + 1 < s_.size() && s_[i_] == 'E' && digit(s_[i_ + 1])) {
      ++i_;
      int e = 0;
      opt_num(e);
      if (e <= 0) return false;
      t.e = e;
    }
    return true;
  }

  std::string s_;
  std::size_t i_ = 0;
};

struct Cache {
  std::mutex mu;
  // The formats sit behind unique_ptr and none is removed, so a pointer given out by get() stays
  // valid while the map grows.
  std::unordered_map<std::string, std::unique_ptr<Format>> map;
};
Cache& cache() {
  static Cache* c = new Cache;  // never destroyed: formats may be used from exit handlers
  return *c;
}

}  // namespace

bool parse(std::string_view text, Format& f) {
  // Clears f first. After a failure f can hold the tokens read up to the error and must not be
  // run.
  f = Format{};
  Parser p(text);
  return p.parse(f);
}

const Format* get(std::string_view text, int& status) {
  thread_local std::string last_key;
  thread_local const Format* last = nullptr;
  // A thread that repeats its last format gets it back without taking the lock or searching the
  // map.
  if (last && text == last_key) {
    status = OK;
    return last;
  }
  Cache& c = cache();
  std::lock_guard<std::mutex> lock(c.mu);
  std::string key(text);
  auto it = c.map.find(key);
  if (it == c.map.end()) {
    auto f = std::make_unique<Format>();
    // A text that fails is not stored, so the next call parses it again and reports the error
    // again.
    if (!parse(text, *f)) {
      status = E_FORMAT;
      return nullptr;
    }
    it = c.map.emplace(key, std::move(f)).first;
  }
  // The map already has its own copy of key, so it can be moved here. last_key and last must
  // change together, or the shortcut above would return the wrong format.
  last_key = std::move(key);
  last = it->second.get();
  status = OK;
  return last;
}

namespace {

using detail::Elem;
using detail::ItemCursor;

// begin is the index of the group's BEGIN token; count is the number of passes left, the running
// one included.
struct Frame {
  int begin;
  int count;
};

// Position editing (X, TR, TL, T) in the record that begins at `left`; TL stops at its start.
void move_position(const Tok& t, std::size_t left, std::size_t& pos) {
  const std::size_t n = static_cast<std::size_t>(t.n);
  // The positions are unsigned, so TL compares before it subtracts. T counts from 1: with left =
  // 0, T10 gives pos 9.
  if (t.op == Op::TL) pos = pos >= left + n ? pos - n : left;
  else if (t.op == Op::T) pos = left + n - 1;
  else pos += n;
}

// The group stack of a running format: the whole format at the bottom, then one frame per open
// parenthesised group with the repeats it has left.
struct Groups {
  Frame stack[kMaxDepth];
  int sp = 0;
  Groups() { stack[sp++] = {0, 1}; }
  bool outermost() const { return sp == 1; }
  // A group opens at pc: step into it.
  void open(int& pc, int rep) {
    stack[sp++] = {pc, rep};
    ++pc;
  }
  // The end of an inner group: again from its start while repeats are left, else past it.
  void close(int& pc) {
    // A group with rep 3 counts down 2, 1, 0 and so runs three times.
    if (--stack[sp - 1].count > 0) {
      pc = stack[sp - 1].begin + 1;
    } else {
      --sp;
      ++pc;
    }
  }
  // Items outlast the format: back to the last outer group (or the whole format).
  void revert(const Format& f, int& pc) {
    if (f.revert == 0) {
      pc = 1;
    } else {
      // The reopened group gets its full repeat count back: when (a4,2(f5.1,i3)) runs out, a4 is
      // not used again and the inner group starts over with 2.
      stack[sp++] = {f.revert, f.toks[static_cast<std::size_t>(f.revert)].rep};
      pc = f.revert + 1;
    }
  }
};

// Puts `n` characters at `pos` of the record, blank-filling a gap and overwriting what stands.
inline void place(std::string& rec, std::size_t& pos, const char* s, std::size_t n) {
  // Blanks are filled in when text is placed, not when pos moves, so a 4-character text written
  // with (a4,5x) leaves a record of 4 characters.
  if (pos > rec.size()) rec.append(pos - rec.size(), ' ');
  if (pos == rec.size()) {
    rec.append(s, n);
  } else {
    if (pos + n > rec.size()) rec.resize(pos + n, ' ');
    rec.replace(pos, n, s, n);
  }
  pos += n;
}

int format_out(const Tok& t, const Elem& e, const num::OutCtl& ctl, std::string& field) {
  using K = Item::Kind;
  const int w = t.w;
  switch (t.op) {
    case Op::I:
      // The kind of the item has to match the letter; integers are not turned into reals or the
      // other way round. G is the descriptor that adapts to the kind.
      if (!detail::is_int(e.kind)) return E_ITEM;
      num::put_int(field, detail::get_int(e), w, t.d, ctl);
      return OK;
    case Op::F:
    case Op::E:
    case Op::D:
    case Op::ES:
    case Op::EN:
      if (!detail::is_real(e.kind)) return E_ITEM;
      {
        const double x = detail::get_real(e);
        if (t.op == Op::F) num::put_F(field, x, w, t.d, ctl);
        else if (t.op == Op::E) num::put_E(field, x, w, t.d, t.e, 'E', ctl);
        else if (t.op == Op::D) num::put_E(field, x, w, t.d, t.e, 'D', ctl);
        else if (t.op == Op::ES) num::put_ES(field, x, w, t.d, t.e, ctl);
        else num::put_EN(field, x, w, t.d, t.e, ctl);
      }
      return OK;
    case Op::G:
      if (detail::is_real(e.kind)) {
        // G0 is G0.17 (8-byte) or G0.9 (4-byte)
        const int d = w == 0 && t.d <= 0 ? (e.kind == K::R4 ? 9 : 17) : t.d;
        num::put_G(field, detail::get_real(e), w, d, t.e, ctl, e.kind == K::R4);
      } else if (detail::is_int(e.kind)) {
        num::put_int(field, detail::get_int(e), w, 1, ctl);
      } else if (detail::is_logical(e.kind)) {
        num::put_L(field, detail::get_logical(e), w);
      } else {
        const std::size_t n = e.len;
        const std::size_t ww = w <= 0 ? n : static_cast<std::size_t>(w);
        if (ww > n) field.append(ww - n, ' ');
        field.append(e.p, ww < n ? ww : n);
      }
      return OK;
    case Op::L:
      if (!detail::is_logical(e.kind)) return E_ITEM;
      num::put_L(field, detail::get_logical(e), w);
      return OK;
    case Op::A: {
      if (e.kind != K::TEXT) return E_ITEM;
      const std::size_t n = e.len;
      if (w < 0) {
        field.append(e.p, n);
      } else {
        const std::size_t ww = static_cast<std::size_t>(w);
        // A wide field sets the text to the right and a narrow one keeps its first characters:
        // abcdef gives two blanks and abcdef in A8, but abcd in A4.
        if (ww > n) field.append(ww - n, ' ');
        field.append(e.p, ww < n ? ww : n);
      }
      return OK;
    }
    default:
      return E_FORMAT;
  }
}

}  // namespace

int write(const Format& f, std::span<const Item> items, std::string& rec, RecordSink& sink) {
  ItemCursor cur(items);
  // rec may already hold text on entry; T and TL then count from where this call begins, not from
  // the start of rec.
  std::size_t left = rec.size();
  std::size_t pos = left;
  num::OutCtl ctl;
  Groups groups;
  int pc = 1;
  bool consumed = false;
  thread_local std::string field;
  const Tok* toks = f.toks.data();
  for (;;) {
    const Tok& t = toks[pc];
    switch (t.op) {
      case Op::BEGIN:
        groups.open(pc, t.rep);
        break;
      case Op::END:
        if (groups.outermost()) {
          if (cur.done()) return OK;
          // Without this check a format such as ('x') with an item left would go on writing
          // records without end.
          if (!consumed) return E_FORMAT;  // items left but no data descriptor to take them
          if (int st = sink.emit(rec)) return st;
          // rec is not cleared here, so the restart at 0 counts on emit handing it back empty; old
          // text would otherwise show behind the new fields.
          left = pos = 0;
          consumed = false;
          groups.revert(f, pc);
          break;
        }
        groups.close(pc);
        break;
      case Op::I:
      case Op::F:
      case Op::E:
      case Op::ES:
      case Op::EN:
      case Op::D:
      case Op::G:
      case Op::A:
      case Op::L:
        for (int r = 0; r < t.rep; ++r) {
          // Output stops at the first data descriptor that finds no item, so literals standing
          // before it are still written. The last record stays in rec for the caller to send.
          if (cur.done()) return OK;
          field.clear();
          if (int st = format_out(t, cur.next(), ctl, field)) return st;
          place(rec, pos, field.data(), field.size());
          consumed = true;
        }
        ++pc;
        break;
      case Op::LIT:
        place(rec, pos, f.text.data() + t.lit, static_cast<std::size_t>(t.n));
        ++pc;
        break;
      case Op::X:
      case Op::TR:
      case Op::TL:
      case Op::T:
        move_position(t, left, pos);
        ++pc;
        break;
      case Op::SLASH:
        for (int r = 0; r < t.rep; ++r) {
          if (int st = sink.emit(rec)) return st;
        }
        left = pos = 0;
        ++pc;
        break;
      case Op::COLON:
        // Keeps separators from trailing: with (5(f5.1,:,',')) and three values, the run ends here
        // after the third and writes no comma behind it.
        if (cur.done()) return OK;
        ++pc;
        break;
      case Op::P:
        // Stays in force for later descriptors, also after the format has started over.
        ctl.scale = t.n;
        ++pc;
        break;
      case Op::SP:
        ctl.plus = true;
        ++pc;
        break;
      case Op::SS:
      case Op::S:
        ctl.plus = false;
        ++pc;
        break;
      case Op::BN:
      case Op::BZ:
        ++pc;
        break;
    }
  }
}

namespace {

// The field of w characters at pos. A record that ends inside the field gives only the
// characters it holds: the padding of a short record is no part of the value (BZ turns no
// padding into zeros, and an A field is as wide as what is there).
std::string_view take_field(const std::string& rec, std::size_t& pos, std::size_t w) {
  const std::size_t p = pos;
  // pos moves by the full width even past the end of the record, so later fields begin where the
  // format puts them and come back empty.
  pos += w;
  if (p >= rec.size()) return std::string_view(rec).substr(rec.size());
  return std::string_view(rec).substr(p, std::min(w, rec.size() - p));
}

// Integer field with blanks interpreted: BN drops them, BZ turns them (after the leading ones)
// into zeros. Tabs count as blanks.
void squeeze(std::string_view in, bool bz, std::string& out) {
  out.clear();
  // For the field " 1 2" BN gives 12 and BZ gives 102; the leading blank is dropped in both cases.
  bool lead = true;
  for (char c : in) {
    if (c == ' ' || c == '\t') {
      if (bz && !lead) out += '0';
    } else {
      lead = false;
      out += c;
    }
  }
}

int read_elem(const Tok& t, const Elem& e, std::string_view fld, bool bz, int scale, std::string& tmp) {
  using K = Item::Kind;
  Op op = t.op;
  // On input G takes its meaning from the kind of the item, so it never reaches the switch below.
  if (op == Op::G) {
    if (detail::is_int(e.kind)) op = Op::I;
    else if (detail::is_logical(e.kind)) op = Op::L;
    else if (e.kind == K::TEXT) op = Op::A;
    else op = Op::F;
  }
  switch (op) {
    case Op::I: {
      if (!detail::is_int(e.kind)) return E_ITEM;
      squeeze(fld, bz, tmp);
      std::int64_t v;
      // This arises under BN; with BZ the blanks after the sign have become zeros, so "-  "
      // arrives as -00.
      if (tmp.size() == 1 && (tmp[0] == '+' || tmp[0] == '-')) {
        // a sign followed by blanks is zero; a sign that ends the field is no number
        if (fld.find_last_not_of(" \t") + 1 == fld.size()) return E_CONVERT;
        v = 0;
      } else if (num::parse_int(tmp, v)) {
        return E_CONVERT;
      }
      if (!detail::set_int(e, v)) return E_CONVERT;
      return OK;
    }
    case Op::F:
    case Op::E:
    case Op::ES:
    case Op::EN:
    case Op::D: {
      if (!detail::is_real(e.kind)) return E_ITEM;
      double v;
      if (num::parse_real_field(fld, bz, t.d, scale, v, e.kind == K::R4)) return E_CONVERT;
      detail::set_real(e, v);
      return OK;
    }
    case Op::L: {
      if (!detail::is_logical(e.kind)) return E_ITEM;
      std::size_t i = 0;
      while (i < fld.size() && (fld[i] == ' ' || fld[i] == '\t')) ++i;
      // The first letter after an optional point decides, so T, .TRUE. and true all read as true.
      // A blank field is an error.
      if (i < fld.size() && fld[i] == '.') ++i;
      if (i >= fld.size()) return E_CONVERT;
      const char c = up(fld[i]);
      if (c == 'T') detail::set_logical(e, true);
      else if (c == 'F') detail::set_logical(e, false);
      else return E_CONVERT;
      return OK;
    }
    case Op::A: {
      if (e.kind != K::TEXT) return E_ITEM;
      if (fld.size() >= e.len) {
        // A field wider than the item gives its last characters: abcdef read into a 4-character
        // text stores cdef.
        detail::set_text(e, fld.data() + fld.size() - e.len, e.len);
      } else {
        detail::set_text(e, fld.data(), fld.size());
      }
      return OK;
    }
    default:
      return E_FORMAT;
  }
}

}  // namespace

bool trims_internal(const Format& f) {
  // Under BZ trailing blanks carry a value: "1  " reads as 100, but as 1 once the blanks are cut.
  // The scan covers the whole format, whether or not a token would be reached.
  for (const Tok& t : f.toks) {
    if (t.op == Op::BZ || t.op == Op::SLASH) return false;
  }
  return true;
}

int read(const Format& f, std::span<const Item> items, std::string& rec, std::size_t& pos, RecordSource& src) {
  ItemCursor cur(items);
  // The caller passes the starting position and gets back the one where reading stopped. T and TL
  // count from the starting position until a new record is fetched.
  std::size_t left = pos;
  bool bz = false;
  int scale = 0;
  Groups groups;
  int pc = 1;
  bool consumed = false;
  std::string tmp;
  const Tok* toks = f.toks.data();
  for (;;) {
    const Tok& t = toks[pc];
    switch (t.op) {
      case Op::BEGIN:
        groups.open(pc, t.rep);
        break;
      case Op::END:
        if (groups.outermost()) {
          if (cur.done()) return OK;
          // As in write(), a format without a data descriptor could not use up the items and would
          // go on taking records.
          if (!consumed) return E_FORMAT;
          if (int st = src.next(rec)) return st;
          left = pos = 0;
          consumed = false;
          groups.revert(f, pc);
          break;
        }
        groups.close(pc);
        break;
      case Op::I:
      case Op::F:
      case Op::E:
      case Op::ES:
      case Op::EN:
      case Op::D:
      case Op::G:
      case Op::A:
      case Op::L:
        for (int r = 0; r < t.rep; ++r) {
          if (cur.done()) return OK;
          const Elem e = cur.next();
          std::size_t w;
          if (t.w >= 0) w = static_cast<std::size_t>(t.w);
          else w = e.kind == Item::Kind::TEXT ? e.len : 0;
          if (t.w == 0) {  // G0 / I0 on input: the rest of the record up to a blank or comma
            // Leading blanks count toward the width: for "  42 7" at pos 0, q stops at 4 and the
            // field is the four characters up to the blank.
            std::size_t q = pos;
            while (q < rec.size() && rec[q] == ' ') ++q;
            while (q < rec.size() && rec[q] != ' ' && rec[q] != ',') ++q;
            w = q > pos ? q - pos : 0;
          }
          std::string_view fld = take_field(rec, pos, w);
          if (int st = read_elem(t, e, fld, bz, scale, tmp)) return st;
          consumed = true;
        }
        ++pc;
        break;
      case Op::LIT:
        // A literal skips as many characters as it has; the record is not compared with it.
        pos += static_cast<std::size_t>(t.n);
        ++pc;
        break;
      case Op::X:
      case Op::TR:
      case Op::TL:
      case Op::T:
        move_position(t, left, pos);
        ++pc;
        break;
      case Op::SLASH:
        for (int r = 0; r < t.rep; ++r) {
          // Drops what is left of the current record and fetches the next. A nonzero status from
          // the source ends the read, with the items filled so far left as they are.
          if (int st = src.next(rec)) return st;
        }
        left = pos = 0;
        ++pc;
        break;
      case Op::COLON:
        if (cur.done()) return OK;
        ++pc;
        break;
      case Op::P:
        scale = t.n;
        ++pc;
        break;
      case Op::BN:
        bz = false;
        ++pc;
        break;
      case Op::BZ:
        // Holds for the later numeric fields of this call, across records too, until a BN.
        bz = true;
        ++pc;
        break;
      case Op::SP:
      case Op::SS:
      case Op::S:
        ++pc;
        break;
    }
  }
}

}  // namespace tarvex::recio::fmt
