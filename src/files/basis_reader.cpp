// Basis-set file reader.
#include "files/basis_reader.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "files/inputfile.h"
#include "frame/fatal.h"
#include "recio/recio.h"
#include "state/blocks.h"

namespace tarvex {

namespace {

constexpr int kUnit = 11;
constexpr std::string_view kSubr = "readbs";
// The position of a letter is its level: shell_level returns the index plus one (s is 1, d is 3),
// while the ECP part of READBS uses the index from 0. Reordering the letters would change both.
constexpr std::string_view kLetters = "spdfghijk";
constexpr int kMaxProjections = 9;  // one per letter

// ---- the file, read once per connection of unit 11 ----

struct BasisText {
  bool loaded = false;
  std::string name;
  std::uintmax_t size = 0;
  std::filesystem::file_time_type mtime{};
  std::vector<std::string> lines;
};
BasisText basis_text;

// The error_code overloads turn a missing or unreadable file into a false result instead of an
// exception. On false the two outputs must not be used.
bool file_stamp(const std::string& name, std::uintmax_t& size,
                std::filesystem::file_time_type& mtime) {
  std::error_code ec;
  size = std::filesystem::file_size(name, ec);
  if (ec) return false;
  mtime = std::filesystem::last_write_time(name, ec);
  return !ec;
}

// Reads the whole unit from its start up to END; any other nonzero status is fatal. The name and
// the stamp are taken after the last line has been read.
void load_basis_text() {
  BasisText& b = basis_text;
  recio::UnitInfo info = recio::inquire(kUnit);
  if (info.opened) recio::rewind(kUnit);
  b.lines.clear();
  std::string s;
  for (;;) {
    const int st = recio::read_line(kUnit, s);
    if (st == recio::END) break;
    if (st != 0) RDERROR(kUnit, kSubr);
    b.lines.push_back(s);
  }
  info = recio::inquire(kUnit);
  b.name = info.name;
  // Without a stamp the lines still serve the present call, but the zeroed values will not match a
  // real file, so the next call reads the unit again.
  if (!file_stamp(b.name, b.size, b.mtime)) {
    b.size = 0;
    b.mtime = {};
  }
  b.loaded = true;
}

// The copy in memory stays valid while unit 11 stays connected to the same, unchanged file.
void ensure_basis_text() {
  BasisText& b = basis_text;
  if (b.loaded) {
    const recio::UnitInfo info = recio::inquire(kUnit);
    std::uintmax_t size;
    std::filesystem::file_time_type mtime;
    // file_stamp has to stand before the two comparisons, because size and mtime hold no value
    // until it succeeds. Any mismatch falls through to a full reload.
    if (info.opened && info.name == b.name && file_stamp(b.name, size, mtime) &&
        size == b.size && mtime == b.mtime)
      return;
  }
  load_basis_text();
}

void lower(std::string& s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
}

// Line k as a record of 132 characters.
std::string line132(std::size_t k) {
  // A copy is returned because callers lower-case it, and the stored lines must stay as read for
  // later atoms. Shorter lines are padded with blanks and longer ones cut.
  std::string s = basis_text.lines[k];
  s.resize(kLineLen, ' ');
  return s;
}

// A text shorter than the prefix compares unequal, since substr clips at its end.
bool starts(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// Cursor over the lines in memory, with the reads the basis file needs.
struct Cursor {
  std::size_t pos = 0;
  bool eof() const { return pos >= basis_text.lines.size(); }

  // Next line that holds a word, lower-cased and cut into words; nwords = 0 at end of file.
  void words(Words80& w, std::int32_t& nwords) {
    nwords = 0;
    while (!eof()) {
      // Words are taken from the first 132 columns, whereas reals() scans the stored line at its
      // full length.
      std::string s = line132(pos++);
      if (JOBOPTS.iprt(194) > 1) recio::write_line(IOUNIT.iout, std::string_view(s).substr(0, 80));
      lower(s);
      CUTLINE(s, kLineLen, w.data()->c, kWordLen, nwords);
      if (nwords > 0) return;
    }
  }

  // One free-form read of k reals: values may run on over further lines; the rest of the last
  // line read is skipped. A slash ends the read early.
  void reals(double* out, int k) {
    // got counts the items dealt with so far. With k = 3 the line "0.5 2*1.0" stores 0.5, 1.0 and
    // 1.0, and anything after that on the line is ignored because pos has already moved on.
    int got = 0;
    while (got < k) {
      if (eof()) RDERROR(kUnit, kSubr);
      const std::string& s = basis_text.lines[pos++];
      std::size_t i = 0;
      while (got < k) {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == ',')) ++i;
        if (i >= s.size()) break;
        std::size_t j = i;
        while (j < s.size() && s[j] != ' ' && s[j] != '\t' && s[j] != ',') ++j;
        std::string_view tok(s.data() + i, j - i);
        i = j;
        if (tok[0] == '/') return;
        int repeat = 1;
        if (const auto star = tok.find('*'); star != std::string_view::npos) {
          if (!parse_count(tok.substr(0, star), repeat)) RDERROR(kUnit, kSubr);
          tok = tok.substr(star + 1);
          if (tok.empty()) {  // r* : null values leave the items unchanged
            // got may pass k here, which still ends both loops because they test got < k. A count
            // has at most nine digits, so the sum fits an int.
            got += repeat;
            continue;
          }
        }
        double v;
        if (!parse_real(tok, v)) RDERROR(kUnit, kSubr);
        // Repeats beyond the items still wanted are dropped: "5*1.0" with two items left stores
        // two values.
        for (int r = 0; r < repeat && got < k; ++r) out[got++] = v;
      }
    }
  }

  // One free-form read without items: skips one line.
  void skip() {
    if (eof()) RDERROR(kUnit, kSubr);
    ++pos;
  }

  static bool parse_count(std::string_view t, int& n) {
    // Nine digits give at most 999999999, so n cannot overflow a 32-bit int. An empty text is
    // refused here and a zero count at the end.
    if (t.empty() || t.size() > 9) return false;
    n = 0;
    for (char c : t) {
      if (c < '0' || c > '9') return false;
      n = n * 10 + (c - '0');
    }
    return n > 0;
  }

  // A Fortran real: sign, digits with or without a point, exponent letter e, d or q, or a
  // signed exponent written without its letter.
  static bool parse_real(std::string_view t, double& v) {
    // The text is rewritten into a form that strtod understands: "1.5D-3" becomes "1.5e-3", and so
    // does "1.5-3", where the letter is put in before the inner sign.
    std::string s;
    s.reserve(t.size() + 1);
    bool digits = false;
    for (std::size_t i = 0; i < t.size(); ++i) {
      char c = t[i];
      if (c == 'd' || c == 'D' || c == 'q' || c == 'Q') c = 'e';
      if ((c == '+' || c == '-') && i > 0 && t[i - 1] != 'e' && t[i - 1] != 'E' &&
          t[i - 1] != 'd' && t[i - 1] != 'D' && t[i - 1] != 'q' && t[i - 1] != 'Q')
        s.push_back('e');
      // This list of characters also keeps out words that strtod would accept, such as "inf",
      // "nan" and hexadecimal numbers.
      if (c >= '0' && c <= '9') digits = true;
      else if (c != '.' && c != 'e' && c != 'E' && c != '+' && c != '-') return false;
      s.push_back(c);
    }
    if (!digits) return false;
    char* end = nullptr;
    errno = 0;
    v = std::strtod(s.c_str(), &end);
    // The whole text must have been used, so "1.2.3" is refused although strtod reads 1.2 from it.
    return end == s.c_str() + s.size();
  }
};

std::string trimmed(std::string_view s) {
  std::size_t n = s.size();
  while (n > 0 && s[n - 1] == ' ') --n;
  return std::string(s.substr(0, n));
}

// Slot w (1-based) of a word array as text.
std::string_view word(const Words80& w, std::int32_t k) { return w(k).view(); }
// The comparison pads with blanks, so the whole word must match: "6d" does not match "6dx", unlike
// with starts().
bool word_is(const Words80& w, std::int32_t k, std::string_view s) { return w(k) == s; }

// ---- fatal reports ----

[[noreturn]] void fail_atom(std::string_view first, std::int32_t ia, std::string_view tail) {
  GIVEUP();
  recio::write_list(IOUNIT.iout, first);
  recio::write_list(IOUNIT.iout, " for atom ", ia, tail);
  SPLAT();
}

[[noreturn]] void fail_check(std::string_view first, std::int32_t ia) {
  fail_atom(first, ia, ".  Check basis set file.");
}

[[noreturn]] void fail_too_many(std::string_view first) {
  GIVEUP();
  recio::write_list(IOUNIT.iout, first);
  recio::write_list(IOUNIT.iout, " Parameter nsh needs to be increased");
  recio::write_list(IOUNIT.iout, " in order to use this basis set.");
  SPLAT();
}

// offered is the number of suffixes of this kind on the matched name of the set. It picks the
// explaining line for 0, 1 or 2; for other values that line is left out.
[[noreturn]] void fail_suffix(bool polar, std::int32_t ia, const FText<16>& basnam,
                              std::int32_t offered) {
  const int io = IOUNIT.iout;
  GIVEUP();
  if (polar) {
    recio::write_list(io, " Illegal polarization for this basis set");
  } else {
    recio::write_list(io, " Illegal diffuse functions for this basis set");
  }
  recio::write_list(io, " Atom ", ia, " Basis : ", basnam);
  static const char* const kPol[] = {" No polarization allowed", " Only * option allowed",
                                     " Only * or ** options allowed"};
  static const char* const kDif[] = {" No diffuse functions allowed", " Only + option allowed",
                                     " Only + or ++ options allowed"};
  if (offered >= 0 && offered <= 2)
    recio::write_list(io, std::string_view(polar ? kPol[offered] : kDif[offered]));
  SPLAT();
}

// Two characters are compared, the second a blank, so "d" gives 3 while "sp" is not taken for "s".
// An unknown type gives 0, for which READBS falls back on last_level.
std::int32_t shell_level(std::string_view type) {
  const std::string_view t2 = type.substr(0, 2);
  for (std::size_t k = 0; k < kLetters.size(); ++k) {
    const char two[2] = {kLetters[k], ' '};
    if (t2 == std::string_view(two, 2)) return static_cast<std::int32_t>(k) + 1;
  }
  return 0;
}

// Level code of the last shell line, the fallback of an unrecognised type word.
std::int32_t last_level = 0;

std::int32_t ncartl(std::int32_t lev) { return ANGTAB.NCARTL(lev); }

}  // namespace

void basis_file_forget() {
  basis_text = BasisText{};
}

// Works in place: k never runs ahead of i, so no character is overwritten before it is read.
// "6-31+g**" becomes "6-31g" with npol = 2 and ndif = 1.
void POLDIF(char* name, const std::int32_t& n, std::int32_t& npol, std::int32_t& ndif) {
  npol = 0;
  ndif = 0;
  std::int32_t k = 0;
  for (std::int32_t i = 0; i < n; ++i) {
    const char c = name[i];
    if (c == '*') {
      ++npol;
    } else if (c == '+') {
      ++ndif;
    } else {
      name[k++] = c;
    }
  }
  for (; k < n; ++k) name[k] = ' ';
}

// Counts both signs from the left and drops those beyond their limit. "6-31++g**" with npol = 1
// and ndif = 0 becomes "6-31g*".
void FIXPLDF(char* name, const std::int32_t& n, const std::int32_t& npol,
             const std::int32_t& ndif) {
  std::int32_t kp = 0, kd = 0, k = 0;
  for (std::int32_t i = 0; i < n; ++i) {
    const char c = name[i];
    if (c == '*') {
      if (++kp > npol) continue;
    } else if (c == '+') {
      if (++kd > ndif) continue;
    }
    name[k++] = c;
  }
  for (; k < n; ++k) name[k] = ' ';
}

// Works in four stages on the lines in memory: find the BASIS line whose name matches without its
// suffixes, find the element's block in that set, read its shells, then read the ECP if the header
// announced one. When the element is missing, the first two stages are repeated with the backup
// names. Errors in the file end in a fatal report.
void READBS(const std::int32_t& ia, std::int32_t& ncong, FView<std::int32_t> nprcon,
            FText<16>& basnam, FView<double> zash, FView<double> coef, FView<std::int32_t> lash,
            FView<double> mgvbfac, std::int32_t& nashg, FView<std::int32_t> iftru,
            FView<std::int32_t> kss, std::int32_t& nd56, std::int32_t& lpmaxg,
            std::int32_t& lpcorg, FView<std::int32_t> necpt, FView<std::int32_t> necpn,
            FView<double> ecpx2, FView<double> ecpx1, const std::int32_t& iforce) {
  const int io = IOUNIT.iout;
  ensure_basis_text();

  // Element symbol, lower case.
  const std::int32_t z = ATOMS.iatno(ia);
  // The check has to come before z is used as an index into the symbol table.
  if (z < 1 || z > 103) {
    GIVEUP();
    recio::write_list(io, " no element symbol for atomic number ", z, " of atom ", ia);
    SPLAT();
  }
  std::string sym = std::string(ELEMENTS.symlow(z).view());
  lower(sym);

  Words80 w;
  std::int32_t nw = 0;
  std::vector<FText<16>> backups;  // entry 1 is the word "backup" itself
  std::int32_t iecp = 0;
  std::int32_t rpol = 0, rdif = 0;
  Cursor cur;

  // Try 1 uses the requested name; try t > 1 uses backups[t - 1], which passes over the word
  // "backup" at index 0. The loop is left with an element block found or through a fatal report.
  for (std::int32_t t = 1;; ++t) {
    FText<16> name = basnam;
    if (t > 1) name = backups[static_cast<std::size_t>(t - 1)];
    if (JOBOPTS.iprt(1) > 4) recio::write_list(io, " Try to find basis ", t, name);
    for (char& c : name.c)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    FText<16> bare = name;
    POLDIF(bare.c, 16, rpol, rdif);

    // The set's BASIS line.
    cur.pos = 0;
    std::int32_t apol = 0, adif = 0;
    bool matched = false;
    while (!matched) {
      if (cur.eof()) {
        GIVEUP();
        recio::write_list(io, " basis set ", trimmed(bare.view()), " not found in file");
        SPLAT();
      }
      const std::string& raw = basis_text.lines[cur.pos++];
      if (!starts(raw, "BASIS") && !starts(raw, "basis")) continue;
      std::string s = line132(cur.pos - 1);
      lower(s);
      if (JOBOPTS.iprt(1) > 4) recio::write_list(io, " BASIS LINE: ", s);
      CUTLINE(s, kLineLen, w.data()->c, kWordLen, nw);
      for (std::int32_t k = 1; k <= nw; ++k) {
        const std::string_view wk = word(w, k);
        // Names and aliases end at the first of these words, so what follows them is not compared
        // with the request.
        if (starts(wk, "5d") || starts(wk, "6d") || starts(wk, "ecp")) break;
        if (wk.substr(0, 2) != bare.view().substr(0, 2)) continue;
        FText<16> cand(wk.substr(0, 16));
        // On a match apol and adif keep the suffix counts of this word, which are the most that
        // the set offers.
        POLDIF(cand.c, 16, apol, adif);
        if (cand == bare) {
          matched = true;
          break;
        }
      }
    }

    // The default is 5; if the header holds both words, the later one decides.
    nd56 = 5;
    for (std::int32_t k = 1; k <= nw; ++k) {
      if (word_is(w, k, "6d")) nd56 = 6;
      if (word_is(w, k, "5d")) nd56 = 5;
    }
    // A set may offer more than was requested but not less: a request with one "*" is met by a
    // name with "**", but not by one without any.
    if (apol < rpol) fail_suffix(true, ia, basnam, apol);
    if (adif < rdif) fail_suffix(false, ia, basnam, adif);
    // The caller gets back the first name on the line, even if an alias matched, with no more
    // suffixes than requested. A request "6-31g*" met by "6-31++g**" returns "6-31g*".
    basnam = word(w, 2).substr(0, 16);
    FIXPLDF(basnam.c, 16, rpol, rdif);
    // Set anew for every try, so a backup set without the word does not inherit the ECP of the set
    // before it. Later code tests it against zero.
    iecp = 0;
    for (std::int32_t k = 1; k <= nw; ++k)
      if (word_is(w, k, "ecp")) iecp = k;
    // The list comes from the first matched set alone. Backups named by a backup set are not
    // followed, which keeps the search finite.
    if (t == 1) {
      for (std::int32_t k = 1; k <= nw; ++k) {
        if (!word_is(w, k, "backup")) continue;
        for (std::int32_t b = k; b <= nw; ++b) {
          FText<16> e(word(w, b).substr(0, 16));
          FIXPLDF(e.c, 16, rpol, rdif);
          backups.push_back(e);
        }
        break;
      }
    }

    // The element block of the set.
    bool header = true;
    // A symbol counts right after the header or after a line of "**" or "++". Without this rule a
    // shell line that starts with "s " would be taken for sulfur.
    bool may_start = true;
    bool found = false;
    while (!cur.eof()) {
      std::string s6 = basis_text.lines[cur.pos].substr(0, 6);
      s6.resize(6, ' ');
      lower(s6);
      ++cur.pos;
      if (header && starts(s6, "basis ")) continue;
      header = false;
      if (starts(s6, "basis ")) break;  // the next set begins: the element is not here
      // pos has already moved past the symbol line, so the shell loop starts on the line below it.
      // Both columns are compared, including the blank of a one-letter symbol.
      if (may_start && s6.substr(0, 2) == sym) {
        found = true;
        break;
      }
      may_start = starts(s6, "**") || starts(s6, "++");
    }
    if (found) break;
    // The size includes the word "backup": one backup name gives size 2, so try 1 goes on to try
    // 2, and try 2 ends here. Without a list the size is 0 and the first try is the last.
    if (static_cast<std::size_t>(t) >= backups.size()) {
      GIVEUP();
      recio::write_list(io, " basis set ", trimmed(bare.view()), " not found for atom ", ia);
      SPLAT();
    }
  }

  // Shell lines and their primitives.
  ncong = 0;
  nashg = 0;
  // Position of a shell's first component among the functions of the atom, counted from 0 and
  // stored in iftru.
  std::int32_t offset = 0;
  std::int32_t ncomp = 0;  // components of the last shell line with contractions
  for (;;) {
    cur.words(w, nw);
    if (nw == 0)
      fail_atom(" the asterisks marking the end of the basis set", ia,
                " were not found.  Check basis set.");
    if (starts(word(w, 1), "**") || starts(word(w, 1), "++")) break;
    if (nw == 1) fail_atom(" number of exponents not found while reading basis", ia,
                           ".  Check basis set file.");
    std::int32_t flag;
    GETINT(word(w, 2), flag, 1);
    double factor = 1.0;
    std::int32_t last_mgvb = 0;
    for (std::int32_t k = 4; k <= nw; ++k) {
      if (!word_is(w, k, "mgvb")) continue;
      if (k == nw) fail_check(" mgvb scaling factor missing while reading basis", ia);
      GETREAL(word(w, k + 1), factor);
      recio::write_list(io, " MGVB scaling factor ", factor);
      last_mgvb = k;
    }
    // Cuts off the last mgvb word and all that follows, so the factor is not read as a count. For
    // "s 0 3 mgvb 1.2" last_mgvb is 4 and nl is 3, which leaves one contraction of three
    // primitives.
    const std::int32_t nl = last_mgvb > 0 ? last_mgvb - 1 : nw;

    std::int32_t counts[kMaxWords], kssv[kMaxWords];
    std::int32_t ncontr = 0;
    if (nl == 3) {
      GETINT(word(w, 3), counts[0], 1);
      kssv[0] = -1;
      ncontr = 1;
    } else {
      std::int32_t k = 3;
      for (; k <= nl && word(w, k)[0] != '-'; ++k) {
        GETINT(word(w, k), counts[ncontr], 1);
        kssv[ncontr++] = -1;
      }
      // For "s 0 3 1 - 2 4" the counts are 3 and 1 and the kss values 2 and 4. Contractions
      // without a value of their own keep -1.
      if (k <= nl) {  // the "-" word: kss values of the contractions in order
        ++k;
        for (std::int32_t c = 0; c < ncontr && k <= nl; ++c, ++k) GETINT(word(w, k), kssv[c], 1);
      }
    }
    // Summed in 64 bits so that large counts are caught before the narrowing below. Negative
    // counts are refused one by one, as they could otherwise hide in the sum.
    std::int64_t total = 0;
    for (std::int32_t c = 0; c < ncontr; ++c) {
      if (counts[c] < 0) fail_check(" negative number of exponents while reading basis", ia);
      total += counts[c];
    }
    if (total > std::numeric_limits<std::int32_t>::max())
      fail_too_many(" Too many primitive gaussian functions/atom.");
    const auto ntot = static_cast<std::int32_t>(total);
    // All primitives of the line become one contraction, so counts 3 and 1 turn into a single 4,
    // and the kss values are dropped.
    if (iforce == -1 && ncontr > 0) {
      ncontr = 1;
      counts[0] = ntot;
      kssv[0] = -1;
    }

    // With rpol = 1 and rdif = 0 the flags 0 and 1 are used, while -1 and 2 are passed over. The
    // primitive lines must still be skipped to reach the next shell line, and offset stays as it
    // is because the shell adds no functions.
    if (flag < -rdif || flag > rpol) {
      for (std::int32_t j = 0; j < ntot; ++j) cur.skip();
      continue;
    }
    const bool sp = word(w, 1).substr(0, 2) == "sp";
    std::int32_t lev = 0;
    if (ncontr > 0) {
      if (sp) {
        ncomp = 4;
      } else {
        lev = shell_level(word(w, 1));
        // last_level outlives the call, so the fallback may stem from an earlier atom. An sp line
        // does not change it.
        if (lev == 0) lev = last_level;
        if (lev == 0) fail_check(" unknown shell type while reading basis", ia);
        last_level = lev;
        ncomp = ncartl(lev);
      }
    }
    for (std::int32_t c = 0; c < ncontr; ++c) {
      const std::int32_t n = counts[c];
      if (n < 0) fail_check(" negative number of exponents while reading basis", ia);
      if (++ncong > kBasisSlots) fail_too_many(" Too many primitive gaussian functions/atom.");
      nprcon(ncong) = n;
      if (sp) {
        if (++ncong > kBasisSlots) fail_too_many(" Too many primitive gaussian functions/atom.");
        nprcon(ncong) = n;
        // Tested before the loop, so nothing is written past slot 150. With nashg = 146 and n = 3
        // the sum is 152 and the read stops.
        if (nashg + 2 * n > kBasisSlots)
          fail_too_many(" Too many primitive gaussian functions/atom.");
        for (std::int32_t j = 1; j <= n; ++j) {
          double v[3];
          cur.reals(v, 3);
          // The s primitives come first and the p primitives after them as a block: with nashg = 0
          // and n = 3 they take slots 1 to 3 and 4 to 6, sharing exponents but not coefficients.
          const std::int32_t is = nashg + j, ip = nashg + n + j;
          zash(is) = v[0];
          coef(is) = v[1];
          lash(is) = 1;
          iftru(is) = offset;
          zash(ip) = v[0];
          coef(ip) = v[2];
          lash(ip) = 2;
          iftru(ip) = offset + 1;
          mgvbfac(is) = factor;
          mgvbfac(ip) = factor;
          kss(is) = kssv[c];
          kss(ip) = kssv[c];
        }
        nashg += 2 * n;
      } else {
        if (nashg + n > kBasisSlots) fail_too_many(" Too many primitive gaussian functions/atom.");
        for (std::int32_t j = 1; j <= n; ++j) {
          double v[2];
          cur.reals(v, 2);
          ++nashg;
          zash(nashg) = v[0];
          coef(nashg) = v[1];
          lash(nashg) = lev;
          iftru(nashg) = offset;
          mgvbfac(nashg) = factor;
          kss(nashg) = kssv[c];
        }
      }
    }
    // All contractions of one line share the same offset; it moves on once per line. After an sp
    // line at 0, with s at 0 and p from 1, the next shell starts at 4.
    offset += ncomp;
  }

  // Effective core potential.
  lpmaxg = -1;
  lpcorg = 0;
  // Cleared before the early return, so an atom without ECP gets zero counts; the term lines below
  // also add to these values.
  for (std::int32_t p = 1; p <= kEcpProjections; ++p) necpt(p) = 0;
  if (iecp == 0) return;
  cur.words(w, nw);
  if (nw != 3 || word(w, 1).substr(0, 2) != sym)
    fail_check(" Illegal format found while reading ECP info", ia);
  GETINT(word(w, 2), lpmaxg, 1);
  GETINT(word(w, 3), lpcorg, 1);
  std::int32_t p = 0, k = 0;
  for (;;) {
    cur.words(w, nw);
    // At end of file nw is 0, which reaches the last branch and is fatal, so the closing line is
    // required.
    if (nw > 0 && (starts(word(w, 1), "**") || starts(word(w, 1), "++"))) return;
    if (nw == 1) {
      ++p;
      // The highest projection comes first and the others follow from s upwards. With lpmaxg = 2
      // the expected letters are d, s, p.
      const std::int32_t letter = p == 1 ? lpmaxg : p - 2;
      if (p > kMaxProjections || letter < 0 || letter >= static_cast<std::int32_t>(kLetters.size()) ||
          word(w, 1)[0] != kLetters[static_cast<std::size_t>(letter)])
        fail_check(" Illegal ordering of projections in ECP file", ia);
    } else if (nw == 3) {
      // A term needs a projection to belong to.
      if (p == 0) fail_check(" Illegal format found while reading ECP info", ia);
      // k runs on over all projections, so the terms of one projection are found by adding up the
      // necpt values before it.
      if (++k > kBasisSlots) fail_too_many(" Too many exponents in ECP.");
      necpt(p) = necpt(p) + 1;
      GETINT(word(w, 1), necpn(k), 1);
      GETREAL(word(w, 2), ecpx1(k));
      GETREAL(word(w, 3), ecpx2(k));
    } else {
      fail_check(" Illegal format found while reading ECP info", ia);
    }
  }
}

}  // namespace tarvex
