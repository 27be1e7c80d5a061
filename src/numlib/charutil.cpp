/*
 * Scans and converts blank-padded text: changes case, finds word limits, splits a line into words,
 * reads numbers and looks up element symbols. The two number readers find the first non-blank with
 * INBLNK, take the end of the word from word_end, build a Fortran-style format of exactly that
 * width and hand the word to recio::read_internal. They report trouble through ierr and a zero
 * value, whereas NUMATOMIC ends the process. Nothing is remembered between calls; the output unit
 * and a print option come from shared state blocks.
 */
#include "numlib/charutil.h"

#include <array>
#include <string>

#include "platform/process.h"
#include "recio/recio.h"
#include "state/blocks.h"

namespace tarvex {

namespace {

constexpr char kBlank = ' ';
constexpr char kTab = '\t';

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Element symbols by atomic number; "x " is the dummy or ghost centre, "lw" closes the table.
constexpr std::array<const char*, 104> kSymbols = {
    "x ", "h ", "he", "li", "be", "b ", "c ", "n ", "o ", "f ", "ne", "na", "mg", "al", "si",
    "p ", "s ", "cl", "ar", "k ", "ca", "sc", "ti", "v ", "cr", "mn", "fe", "co", "ni", "cu",
    "zn", "ga", "ge", "as", "se", "br", "kr", "rb", "sr", "y ", "zr", "nb", "mo", "tc", "ru",
    "rh", "pd", "ag", "cd", "in", "sn", "sb", "te", "i ", "xe", "cs", "ba", "la", "ce", "pr",
    "nd", "pm", "sm", "eu", "gd", "tb", "dy", "ho", "er", "tm", "yb", "lu", "hf", "ta", "w ",
    "re", "os", "ir", "pt", "au", "hg", "tl", "pb", "bi", "po", "at", "rn", "fr", "ra", "ac",
    "th", "pa", "u ", "np", "pu", "am", "cm", "bk", "cf", "es", "fm", "md", "no", "lw"};

// Last position of a word that starts at `start` (1-based) in s: before the first blank (or
// earlier tab) after it, else the end of s.
std::int32_t word_end(std::string_view s, std::int32_t start) {
  // IBLNK counts from start, so its result is shifted back into s: for "ab cd" and start 1 it
  // gives 3 and the word ends at 1 + 3 - 2 = 2; for start 4 it gives 0 and the word runs to 5.
  const std::int32_t j = IBLNK(s.substr(static_cast<std::size_t>(start - 1)));
  return j == 0 ? static_cast<std::int32_t>(s.size()) : start + j - 2;
}

}  // namespace

void LOWCASE(char* s, std::int32_t n) {
  for (std::int32_t i = 0; i < n; ++i) s[i] = lower(s[i]);
}

void UPCASE(char* s, std::int32_t n) {
  for (std::int32_t i = 0; i < n; ++i) s[i] = upper(s[i]);
}

void LOWERCASE(char* s, std::size_t len) { LOWCASE(s, LNBLNK(std::string_view(s, len))); }
void UPPERCASE(char* s, std::size_t len) { UPCASE(s, LNBLNK(std::string_view(s, len))); }

std::int32_t LNBLNK(std::string_view s) {
  std::size_t n = s.size();
  while (n > 0 && s[n - 1] == kBlank) --n;
  return static_cast<std::int32_t>(n);
}

void CLEN(std::string_view s, std::int32_t n, std::int32_t& l) {
  // n <= 0 is caught before the cast, which would turn a negative n into a huge unsigned length.
  l = n <= 0 ? 0 : LNBLNK(s.substr(0, std::min<std::size_t>(static_cast<std::size_t>(n), s.size())));
}

void CLEN1(std::string_view s, std::int32_t n, std::int32_t& l) { CLEN(s, n, l); }

std::int32_t INBLNK(std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i)
    if (s[i] != kBlank) return static_cast<std::int32_t>(i + 1);
  return 0;
}

std::int32_t IBLNK(std::string_view s) {
  const std::size_t b = s.find(kBlank);
  // Without a blank the search ends here, even if s holds a tab: "a\tb" gives 0, while "a\tb c"
  // gives 2.
  if (b == std::string_view::npos) return 0;
  const std::size_t t = s.find(kTab);
  return static_cast<std::int32_t>((t != std::string_view::npos && t < b ? t : b) + 1);
}

// One pass with a flag for being inside a word; a run of separators counts as one. "a=12, b" gives
// the spans 1..1, 3..4 and 7..7.
void CUTLINE2(std::string_view s, std::int32_t maxw, std::int32_t* istart, std::int32_t* iend,
              std::int32_t& nw) {
  nw = 0;
  const std::int32_t last = LNBLNK(s);
  bool in_word = false;
  for (std::int32_t pos = 1; pos <= last; ++pos) {
    const char c = s[static_cast<std::size_t>(pos - 1)];
    const bool sep = c == kBlank || c == kTab || c == ',' || c == '=';
    if (sep) {
      if (in_word) iend[nw - 1] = pos - 1;
      in_word = false;
    } else if (!in_word) {
      // The check is made only when a new word begins, so the maxw words already stored have their
      // ends set, and the arrays are not overrun.
      if (nw >= maxw) return;
      ++nw;
      istart[nw - 1] = pos;
      in_word = true;
    }
  }
  // A word that reaches the last non-blank has no separator after it to close it.
  if (in_word) iend[nw - 1] = last;
}

void GETINT2(std::string_view s, std::int32_t& ival, std::int32_t ipos, std::int32_t& ierr) {
  ierr = 0;
  // A position below 1 reads from the start; one past the end leaves rest empty, which ends in the
  // failure branch.
  const std::size_t from = ipos >= 1 ? std::min<std::size_t>(static_cast<std::size_t>(ipos - 1), s.size()) : 0;
  const std::string_view rest = s.substr(from);
  bool ok = false;
  const std::int32_t k = INBLNK(rest);
  if (k > 0) {
    // Back to a position in s: for "n = 42" and ipos 4, from is 3 and k is 2, so start is 5, width
    // is 2 and the layout is "(i2)".
    const std::int32_t start = static_cast<std::int32_t>(from) + k;
    // INBLNK accepts a tab as the start of a word but IBLNK stops at it, so the width can come out
    // as 0; the test below refuses that.
    const std::int32_t width = word_end(s, start) - start + 1;
    // The layout "(iW)" holds the width as one digit.
    if (width >= 1 && width <= 9) {
      const std::string layout = "(i" + std::to_string(width) + ")";
      std::int32_t v = 0;
      const auto word = s.substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(width));
      if (recio::read_internal(word, layout, v) == recio::OK) {
        ival = v;
        ok = true;
      }
    }
  }
  if (!ok) {
    recio::write_list(IOUNIT.iout, " Expected the following to be an integer:");
    recio::write(IOUNIT.iout, "(a,a,a)", "   \"", rest, "\"");
    ierr = 1;
    ival = 0;
  }
}

void GETREAL2(std::string_view s, double& val, std::int32_t& ierr) {
  const std::int32_t start = INBLNK(s);
  if (start == 0) {
    val = 0.0;
    ierr = 1;
    return;
  }
  const char first = s[static_cast<std::size_t>(start - 1)];
  const std::int32_t width = word_end(s, start) - start + 1;
  // The first character is tested before any reading, so a word such as "d5" is refused here.
  const bool numeric = (first >= '0' && first <= '9') || first == '.' || first == '-' || first == '+';
  // The limit keeps the layout within its 8 characters: width 99 gives "(d99.0)", which has 7.
  if (!numeric || width >= 100) {
    val = 0.0;
    ierr = 1;
    return;
  }
  // The ".0" implies no decimal digits, so by Fortran's rules a field "12" without a point means
  // 12.
  const FText<8> layout("(d" + std::to_string(width) + ".0)");
  if (JOBOPTS.iprt(70) > 2) {
    recio::write(IOUNIT.iout, "(a,a,a,a,a,a)", "getreal2: ch,form = ", "\"",
                 std::string_view(&first, 1), "\"  \"", layout, "\"");
  }
  double v = 0.0;
  const auto word = s.substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(width));
  if (recio::read_internal(word, layout.trimmed(), v) == recio::OK) {
    val = v;
    ierr = 0;
  } else {
    val = 0.0;
    ierr = 1;
  }
}

std::int32_t NUMATOMIC(std::string_view sym) {
  char two[2] = {kBlank, kBlank};
  for (std::size_t i = 0; i < 2 && i < sym.size(); ++i) two[i] = lower(sym[i]);
  // "du" is not in the table and no entry "d " would catch it below, so without this line it would
  // stop the process.
  if (two[0] == 'd' && two[1] == 'u') return 0;
  // The exact match must come first: in the looser pass below, "he" would already match "h ".
  for (std::size_t k = 0; k < kSymbols.size(); ++k)
    if (kSymbols[k][0] == two[0] && kSymbols[k][1] == two[1]) return static_cast<std::int32_t>(k);
  // Falls back to a one-letter symbol when the second character is something else, such as a label
  // digit: "c1" matches "c " and gives 6.
  for (std::size_t k = 0; k < kSymbols.size(); ++k)
    if (kSymbols[k][1] == kBlank && kSymbols[k][0] == two[0]) return static_cast<std::int32_t>(k);
  const FText<4> shown(sym);
  recio::write(IOUNIT.iout, "(a,a,a,a,a)", " atomic symbol ", "\"", shown, "\"", " not recognized ");
  platform::exit_process(0);
}

}  // namespace tarvex
