// Lines, words and sections of keyword-style text input.
#include "files/inputfile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "frame/fatal.h"
#include "numlib/charutil.h"
#include "recio/recio.h"
#include "state/blocks.h"

namespace tarvex {

namespace {

constexpr std::int32_t kMaxWordChars = 256;  // longer words are fatal in CUTLINE

// A run of separators counts as one break, so "a=,b" gives two words and no empty word between
// them.
bool is_separator(char c) { return c == ' ' || c == '\t' || c == ',' || c == '='; }

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The ten digit characters of the data file's digit table.
bool is_table_digit(char c) {
  for (std::size_t i = 0; i < DIGITS.size(); ++i)
    if (DIGITS[i] == c) return true;
  return false;
}

// Reads the next record of iunit as 132 characters. Returns false at end of file; a read
// error ends the run with the routine's message.
bool read_record132(std::int32_t iunit, char* line, std::string_view subr) {
  std::string rec;
  const int st = recio::read_line(iunit, rec);
  if (st == recio::END) return false;
  if (st != 0) {
    char msg[kWordLen];
    const std::string text = std::string(" in subr ") + std::string(subr);
    recio::write_internal_fixed(msg, sizeof msg, "(a,i3,a)",
                                std::span<const recio::Item>(recio::detail::items(
                                    "Error reading from unit", iunit, text)));
    DIE(std::string_view(msg, sizeof msg));
  }
  // A carriage return that ends the record is part of the line end, not of the last word.
  if (!rec.empty() && rec.back() == '\r') rec.pop_back();
  // Text past the line length is dropped and a shorter record is padded with blanks, so callers
  // can scan the full width. The buffer has no terminating null.
  const std::size_t n = rec.size() < static_cast<std::size_t>(kLineLen) ? rec.size() : kLineLen;
  std::memcpy(line, rec.data(), n);
  std::memset(line + n, ' ', kLineLen - n);
  return true;
}

void lower_line(char* s, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) s[i] = lower(s[i]);
}

}  // namespace

// Word i is stored at offset (i - 1) * wordlen, so words needs room for kMaxWords slots. The flag
// sep marks that the next ordinary character starts a word, and p counts the characters of the
// current word. For example, "a=10, b" gives "a", "10" and "b". Slots beyond nwords are left
// untouched.
void CUTLINE(std::string_view line, std::int32_t nchar, char* words, std::int32_t wordlen,
             std::int32_t& nwords) {
  nwords = 0;
  bool sep = true;
  std::int32_t p = 0;
  const std::int32_t n = nchar < static_cast<std::int32_t>(line.size())
                             ? nchar
                             : static_cast<std::int32_t>(line.size());
  for (std::int32_t k = 0; k < n; ++k) {
    const char c = line[k];
    if (is_separator(c)) {
      sep = true;
      continue;
    }
    if (sep) {
      // Once the table is full, the rest of the line is ignored without a message.
      if (nwords == kMaxWords) return;
      ++nwords;
      // Blanking the slot first pads short words and removes text left from an earlier line.
      std::memset(words + static_cast<std::size_t>(nwords - 1) * wordlen, ' ', wordlen);
      p = 0;
    }
    sep = false;
    ++p;
    if (p > kMaxWordChars) {
      GIVEUP();
      const std::int32_t iout = IOUNIT.iout;
      recio::write_list(iout, " error in cutline: overlong word on following line");
      recio::write_list(iout, line.substr(0, n));
      SPLAT();
    }
    // Characters past wordlen are counted but not stored: with 80-character slots a 100-character
    // word is cut to 80, while one of 257 has already been reported as an error above.
    if (p <= wordlen) words[static_cast<std::size_t>(nwords - 1) * wordlen + (p - 1)] = c;
  }
}

// Skips lines without words, so nwords is 0 on return only at end of file; words is then
// unchanged.
void RDLINE(std::int32_t iunit, Word80* words, std::int32_t& nwords, std::int32_t nolower) {
  char line[kLineLen];
  nwords = 0;
  Word80 save[kMaxWords];
  for (;;) {
    if (!read_record132(iunit, line, "rdline")) return;
    // Echoed before case folding, so the listing shows the text as typed, though only its first
    // kWordLen characters.
    if (JOBOPTS.iprt(194) > 1) recio::write_line(IOUNIT.iout, std::string_view(line, kWordLen));
    if (nolower == 0) lower_line(line, kLineLen);
    // A line of separators only must not touch the caller's slots: cut into a copy first.
    std::int32_t nw = 0;
    // The array of words is filled as one flat run of characters, which needs each Word80 to be
    // exactly kWordLen bytes.
    CUTLINE(std::string_view(line, kLineLen), kLineLen, save[0].c, kWordLen, nw);
    if (nw > 0) {
      for (std::int32_t i = 0; i < nw; ++i) words[i] = save[i];
      nwords = nw;
      return;
    }
  }
}

// Works as RDLINE does, but also starts a new word at a minus sign that directly follows a digit.
// "1.0-2.0" becomes "1.0" and "-2.0", while "1.0d-3" stays whole because the minus follows a
// letter. A name such as "6-31g" is split too, into "6" and "-31g".
void RDLINE2(std::int32_t iunit, Word80* words, std::int32_t& nwords, std::int32_t nolower) {
  char line[kLineLen];
  // At most one blank is added per character, so twice the line length always suffices.
  char expanded[2 * kLineLen];
  nwords = 0;
  Word80 save[kMaxWords];
  for (;;) {
    if (!read_record132(iunit, line, "rdline2")) return;
    if (JOBOPTS.iprt(194) > 1) recio::write_line(IOUNIT.iout, std::string_view(line, kLineLen));
    if (nolower == 0) lower_line(line, kLineLen);
    std::size_t len = 0;
    bool after_digit = false;
    for (std::int32_t k = 0; k < kLineLen; ++k) {
      const char c = line[k];
      if (after_digit && c == '-') expanded[len++] = ' ';
      expanded[len++] = c;
      after_digit = is_table_digit(c);
    }
    if (JOBOPTS.iprt(194) > 2) {
      for (std::size_t b = 0; b < len; b += 160)
        recio::write_line(IOUNIT.iout,
                          std::string_view(expanded + b, len - b < 160 ? len - b : 160));
    }
    std::int32_t nw = 0;
    CUTLINE(std::string_view(expanded, len), static_cast<std::int32_t>(len), save[0].c, kWordLen,
            nw);
    if (nw > 0) {
      for (std::int32_t i = 0; i < nw; ++i) words[i] = save[i];
      nwords = nw;
      return;
    }
  }
}

// Checks the number by hand while copying it to num, then lets strtod convert the copy. A d or D
// exponent is rewritten as e, which strtod understands: "1.5D+03" becomes "1.5e+03" and gives
// 1500. On a malformed field x is not assigned.
void GETREAL(std::string_view word, double& x) {
  // One field of 32 characters: blanks are ignored, no implied decimals.
  const std::string_view field = word.substr(0, word.size() < 32 ? word.size() : 32);
  std::string t;
  for (char c : field)
    if (c != ' ') t.push_back(c);
  bool ok = true;
  std::string num;
  std::size_t i = 0;
  if (t.empty()) {
    x = 0.0;  // a blank field reads as zero
    return;
  }
  if (t[i] == '+' || t[i] == '-') num.push_back(t[i++]);
  std::size_t ndig = 0;
  while (i < t.size() && t[i] >= '0' && t[i] <= '9') { num.push_back(t[i++]); ++ndig; }
  if (i < t.size() && t[i] == '.') {
    num.push_back(t[i++]);
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') { num.push_back(t[i++]); ++ndig; }
  }
  // Digits on both sides of the point are counted together, so "5." and ".5" pass but "." or a
  // lone sign does not.
  if (ndig == 0) ok = false;
  if (ok && i < t.size()) {
    const char e = t[i];
    if (e == 'e' || e == 'E' || e == 'd' || e == 'D') {
      num.push_back('e');
      ++i;
      if (i < t.size() && (t[i] == '+' || t[i] == '-')) num.push_back(t[i++]);
      std::size_t nexp = 0;
      while (i < t.size() && t[i] >= '0' && t[i] <= '9') { num.push_back(t[i++]); ++nexp; }
      if (nexp == 0) ok = false;
    } else {
      ok = false;
    }
  }
  // Catches text left after a complete exponent, as in "1e5x".
  if (ok && i != t.size()) ok = false;
  if (ok) {
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(num.c_str(), &end);
    if (end != num.c_str() + num.size()) ok = false;
    if (ok) {
      x = v;
      return;
    }
  }
  GIVEUP();
  const std::int32_t iout = IOUNIT.iout;
  recio::write_list(iout, " Error while reading input.");
  recio::write_list(iout, " Expected the following to be a real number:");
  recio::write_line(iout, word.substr(0, word.size() < 80 ? word.size() : 80));
  SPLAT();
}

// Reads the first blank-delimited token at or after the 1-based position istart. For "key 42 "
// with istart 4, the first nonblank is the second character from there, so f = 3 + 2 = 5; the next
// blank is the third from f, so e = 5 + 3 - 2 = 6 and the token is "42".
void GETINT(std::string_view word, std::int32_t& ival, std::int32_t istart) {
  const std::int32_t len = static_cast<std::int32_t>(word.size());
  bool ok = istart >= 1 && istart <= len;
  std::int32_t f = 0, e = 0;
  if (ok) {
    const std::int32_t nb = INBLNK(word.substr(istart - 1));
    if (nb == 0) ok = false;  // nothing but blanks: no token to read
    else f = istart - 1 + nb;
  }
  if (ok) {
    const std::int32_t b = IBLNK(word.substr(f - 1));
    e = b == 0 ? len : f + b - 2;
    const std::int32_t w = e - f + 1;
    // The limit of nine characters includes the sign. It keeps the value at or below 999999999, so
    // the later cast to 32 bits cannot overflow.
    if (w < 1 || w > 9) ok = false;  // the width is written as one digit
  }
  if (ok) {
    // An integer right-aligned in a field of width w; the token holds no blank.
    const std::string_view tok = word.substr(f - 1, e - f + 1);
    std::size_t i = 0;
    bool neg = false;
    if (tok[0] == '+' || tok[0] == '-') { neg = tok[0] == '-'; i = 1; }
    if (i == tok.size()) ok = false;
    std::int64_t v = 0;
    for (; ok && i < tok.size(); ++i) {
      if (tok[i] < '0' || tok[i] > '9') ok = false;
      else v = v * 10 + (tok[i] - '0');
    }
    if (ok) {
      ival = static_cast<std::int32_t>(neg ? -v : v);
      return;
    }
  }
  GIVEUP();
  const std::int32_t iout = IOUNIT.iout;
  recio::write_list(iout, " Expected the following to be an integer:");
  std::string echo = "   \"";
  // The range test is needed because substr throws when its start lies beyond the end of the word.
  if (istart >= 1 && istart <= len) echo += std::string(word.substr(istart - 1));
  echo += "\"";
  recio::write_line(iout, echo);
  SPLAT();
}

// Searches from the top of the unit, so the first matching section wins. On success words holds
// the whole matching line and iwhere the 1-based position of the section name in it; otherwise
// iwhere and nwords are both 0.
void KEYFIND(Word80* words, std::string_view key, std::int32_t& iwhere, std::int32_t& nwords,
             std::int32_t nolower) {
  constexpr std::int32_t kUnit = 12;
  if (recio::inquire(kUnit).opened) recio::rewind(kUnit);
  iwhere = 0;
  std::size_t kl = key.size();
  while (kl > 0 && key[kl - 1] == ' ') --kl;
  char key16[16];
  // The blank padding takes part in the comparison, so key "scf" does not match "$scfx". Names
  // that agree in their first 16 characters count as equal.
  for (std::size_t i = 0; i < 16; ++i) key16[i] = i < kl ? lower(key[i]) : ' ';
  for (;;) {
    RDLINE(kUnit, words, nwords, nolower);
    if (nwords == 0) return;
    for (std::int32_t i = 1; i <= nwords; ++i) {
      const Word80& w = words[i - 1];
      if (w[0] != '$' && w[0] != '&') continue;
      bool same = true;
      // The word is lowered here as well because a nonzero nolower leaves the line in its original
      // case.
      for (std::size_t k = 0; k < 16 && same; ++k) same = lower(w[1 + k]) == key16[k];
      if (same) {
        iwhere = i;
        return;
      }
    }
  }
}

// Differs from KEYFIND in taking the unit from the caller and comparing seven characters, so key
// "control" also matches "$controls".
void KEYFIND2(Word80* words, std::string_view key, std::int32_t& iwhere, std::int32_t& nwords,
              std::int32_t nolower, std::int32_t iunit) {
  if (recio::inquire(iunit).opened) recio::rewind(iunit);
  iwhere = 0;
  char key7[7];
  // The key is copied without case folding while the word is lowered below, so callers must pass
  // it in lower case.
  for (std::size_t i = 0; i < 7; ++i) key7[i] = i < key.size() ? key[i] : ' ';
  for (;;) {
    RDLINE(iunit, words, nwords, nolower);
    if (nwords == 0) return;
    for (std::int32_t i = 1; i <= nwords; ++i) {
      const Word80& w = words[i - 1];
      if (w[0] != '$' && w[0] != '&') continue;
      bool same = true;
      for (std::size_t k = 0; k < 7 && same; ++k) same = lower(w[1 + k]) == key7[k];
      if (same) {
        iwhere = i;
        return;
      }
    }
  }
}

namespace {
std::string_view trim_right(std::string_view s) {
  std::size_t n = s.size();
  while (n > 0 && s[n - 1] == ' ') --n;
  return s.substr(0, n);
}
}  // namespace

// The index i is 1-based, like the iwhere of the search routines; the message shows at most 40
// characters of the word.
void BADKEY(const Word80* words, std::int32_t i, std::string_view section) {
  GIVEUP();
  const std::string line = "  '" + std::string(trim_right(words[i - 1].view().substr(0, 40))) +
                           "' is not a valid keyword for the &" +
                           std::string(trim_right(section)) + " section";
  recio::write_line(IOUNIT.iout, line);
  SPLAT();
}

// Only reports: the caller must already have found that the section ended early.
void BADLIST(std::string_view section) {
  GIVEUP();
  const std::int32_t iout = IOUNIT.iout;
  recio::write_line(iout, " The &" + std::string(trim_right(section)) +
                              " section of the input file is incomplete.");
  recio::write_line(iout, std::string(" A blank line was encountered before the") +
                              " terminating $ or &.");
  SPLAT();
}

}  // namespace tarvex
