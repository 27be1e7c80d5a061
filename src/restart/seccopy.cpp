// Section copiers and small tables of the restart file.
#include "restart/seccopy.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "files/inputfile.h"
#include "files/strip_store.h"
#include "frame/fatal.h"
#include "numlib/blasnames.h"
#include "numlib/charutil.h"
#include "recio/recio.h"
#include "restart/lineout.h"
#include "state/blocks.h"

namespace tarvex {

// Carries sections of the user's input over to the restart file, and prints small tables, number
// lists and matrices for it. KEYCOPY, COPYCOORD and COPYATOMIC locate their section through
// KEYFIND and read on from there, while COPYSEC and COPYSECTION rewind the input and scan it
// themselves. In the input both $ and & act as markers; copied sections get the caller's
// terminator instead. ATBASMARK is the shared table by which PKATOMIC picks its atoms.
FArray<std::int32_t, 200> ATBASMARK{};

namespace {

using restart_io::cut;
using restart_io::put;
using restart_io::read132;

constexpr int kInput = 12;

int iout() { return IOUNIT.iout; }

bool is_marker(char c) { return c == '$' || c == '&'; }

std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// s(a:b), 1-based, inclusive; empty when b < a.
std::string sub(const std::string& s, int a, int b) {
  // Without this test a negative length would become a huge unsigned count and return text up to
  // the end of s.
  if (b < a) return std::string();
  return s.substr(static_cast<std::size_t>(a - 1), static_cast<std::size_t>(b - a + 1));
}

void rewind_input() {
  if (recio::inquire(kInput).opened) recio::rewind(kInput);
}

[[noreturn]] void section_not_found(std::string_view name, const char* routine) {
  GIVEUP();
  recio::write_list(iout(), " error reading section ", cut(name), std::string(" in ") + routine);
  recio::write_list(iout(), " end of file reached before section found");
  SPLAT();
}

// Words of a 132-character record (CUTLINE2): start and end positions, 1-based.
struct WordPos {
  std::int32_t s[40], e[40];
  std::int32_t n = 0;
};
WordPos split(const std::string& rec) {
  WordPos w;
  CUTLINE2(rec, 40, w.s, w.e, w.n);
  return w;
}

}  // namespace

void KEYCOPY(std::int32_t unit, std::string_view name) {
  Words80 words;
  std::int32_t iwhere = 0, nwords = 0;
  KEYFIND(words, name, iwhere, nwords, 0);
  if (iwhere == 0) return;
  // INOUT writes these keys itself from the current state, so the user's old values must not be
  // copied. The list has to stay in step with INOUT.
  static const char* const kRegenerated[] = {"esolv0", "itrvec", "iqst", "idoabe", "ipkat"};
  std::string buf;
  std::int32_t first = iwhere + 1;
  for (;;) {
    // Words come in key and value pairs. With the section name as word 1 of 5, the keys are words
    // 2 and 4.
    for (std::int32_t w = first; w <= nwords; w += 2) {
      const std::string key = cut(words(w).view());
      if (!key.empty() && is_marker(key[0])) {
        // Pairs collected before the marker on this same line are still waiting in buf.
        if (!buf.empty()) put(unit, buf);
        return;
      }
      if (w + 1 > nwords) break;  // a key without a value
      const std::string value = cut(words(w + 1).view());
      if (std::find(std::begin(kRegenerated), std::end(kRegenerated), key) != std::end(kRegenerated))
        continue;
      buf += key + "=" + value + " ";
      if (buf.size() > 132) buf.resize(132);
    }
    if (!buf.empty()) {
      // Each input line gives at most one output line, and none if all its keys were skipped.
      put(unit, buf);
      buf.clear();
    }
    RDLINE(kInput, words, nwords, 0);
    if (nwords == 0) BADLIST(name);
    first = 1;
  }
}

void COPYSEC(std::int32_t unit, std::string_view name, std::string_view term) {
  rewind_input();
  const int ln = LNBLNK(name);
  const std::string key = lower(std::string(name.substr(0, ln)));
  std::string rec;
  int p = 0, l = 0;
  while (p == 0) {
    if (read132(kInput, rec) != 0) section_not_found(name, "copysec");
    l = LNBLNK(rec);
    // The limit leaves room for the marker and the ln characters after it: for nbo in the
    // four-character line &nbo only q = 1 is tried. The comparison ignores case.
    for (int q = 1; q <= l - ln; ++q)
      if (is_marker(rec[q - 1]) && lower(sub(rec, q + 1, q + ln)) == key) {
        p = q;
        break;
      }
  }
  // The opening marker is replaced as well, so a section opened with $ comes out with the first
  // character of term.
  rec[p - 1] = term.empty() ? ' ' : term[0];
  // A second marker on the opening line closes the section there: "$nbo x $" is written as "&nbo x
  // &".
  for (int q = p + 1; q <= l; ++q)
    if (is_marker(rec[q - 1])) {
      put(unit, sub(rec, p, q - 1) + std::string(term));
      return;
    }
  put(unit, sub(rec, p, l));
  for (;;) {
    // The input ended inside the section, which is handled apart from a section that was not found
    // at all.
    if (read132(kInput, rec) != 0) BADLIST(name);
    l = LNBLNK(rec);
    for (int q = 1; q <= l; ++q)
      if (is_marker(rec[q - 1])) {
        put(unit, sub(rec, 1, q - 1) + std::string(term));
        return;
      }
    put(unit, sub(rec, 1, l));
  }
}

void COPYSECTION(std::int32_t unit, std::string_view name, std::string_view term,
                 std::string_view newname) {
  rewind_input();
  const FText<16> want(lower(std::string(name)));
  const char t0 = term.empty() ? ' ' : term[0];
  std::string rec;
  int m = 0, e = 0, l = 0;
  for (;;) {
    if (read132(kInput, rec) != 0) section_not_found(name, "copysection");
    const auto pos = rec.find_first_of("$&");
    if (pos == std::string::npos) continue;
    m = static_cast<int>(pos) + 1;
    // The name runs to the next blank or tab, or to column 132. The whole word is compared, so a
    // search for zmat passes over &zmat2. A marker standing alone gives an empty word.
    e = 132;
    for (int q = m + 1; q <= 132; ++q)
      if (rec[q - 1] == ' ' || rec[q - 1] == '\t') {
        e = q - 1;
        break;
      }
    if (FText<16>(lower(sub(rec, m + 1, e))) == want) break;
  }
  l = LNBLNK(rec);
  // Only the marker and name are replaced; the rest of the line, from its separating blank on, is
  // kept. With newname zmat2, "$zmat h $" becomes "&zmat2 h &".
  std::string line = std::string(1, t0) + cut(newname);
  if (e < l) {
    int q = 0;
    for (int k = e + 1; k <= l; ++k)
      if (is_marker(rec[k - 1])) {
        q = k;
        break;
      }
    if (q > 0) {
      put(unit, line + sub(rec, e + 1, q - 1) + t0);
      return;
    }
    put(unit, line + sub(rec, e + 1, l));
  } else {
    put(unit, line + " ");
  }
  for (;;) {
    if (read132(kInput, rec) != 0) BADLIST(name);
    l = LNBLNK(rec);
    const auto pos = rec.find_first_of("$&");
    if (pos != std::string::npos) {
      // pos counts from zero, so it equals the number of characters in front of the marker, and
      // these are kept.
      put(unit, sub(rec, 1, static_cast<int>(pos)) + t0);
      return;
    }
    put(unit, sub(rec, 1, l));
  }
}

void COPYCOORD(std::int32_t unit, std::string_view name, std::string_view term) {
  Words80 words;
  std::int32_t iwhere = 0, nwords = 0;
  KEYFIND(words, name, iwhere, nwords, 0);
  if (iwhere == 0) return;
  const char t0 = term.empty() ? ' ' : term[0];
  put(unit, std::string(1, t0) + cut(name));
  std::string rec;
  for (;;) {
    if (read132(kInput, rec) != 0) {
      recio::write_list(iout(), "error writing &coord section to restart file");
      return;
    }
    const WordPos w = split(rec);
    if (w.n == 0) {
      put(unit, "");
      continue;
    }
    // Only a marker that starts the first word ends the section.
    if (is_marker(rec[w.s[0] - 1])) {
      put(unit, std::string(1, t0));
      return;
    }
    std::string line;
    for (int k = 0; k < w.n; ++k) {
      // Twenty words of at least five columns each fill a line, so a record with 40 words is
      // written as two lines of 100 characters, within the 132 that read132 keeps.
      if (k > 0 && k % 20 == 0) {
        put(unit, line);
        line.clear();
      }
      std::string word = sub(rec, w.s[k], w.e[k]);
      // Pads short words and cuts long ones to four columns.
      word.resize(4, ' ');
      line += " " + word;
    }
    put(unit, line);
  }
}

void COPYATOMIC(std::int32_t unit, std::string_view name, std::string_view term) {
  Words80 words;
  std::int32_t iwhere = 0, nwords = 0;
  KEYFIND(words, name, iwhere, nwords, 0);
  // Absence is fatal here, whereas COPYCOORD just returns.
  if (iwhere == 0) {
    GIVEUP();
    recio::write_list(iout(), "Unable to copy &atomic section into restart file");
    SPLAT();
  }
  const char t0 = term.empty() ? ' ' : term[0];
  put(unit, std::string(1, t0) + std::string(name));
  // First words that mark a new header line, compared in lower case over five characters: formal
  // is cut to "forma".
  static const char* const kHeads[] = {"frag ", "isoto", "multi", "forma", "charg", "daf  ",
                                       "grid ", "basis", "mass ", "cov  ", "vdw2 ", "vdw  ",
                                       "fun  ", "nops ", "mulk ", "atom ", "esp  "};
  bool seen_words = false;
  int col = 0;  // word number of the atom column of the current header
  std::string rec;
  for (;;) {
    if (read132(kInput, rec) != 0) {
      recio::write_list(iout(), "Error writing &atomic section to restart file");
      return;
    }
    const WordPos w = split(rec);
    const int l = LNBLNK(rec);
    if (w.n == 0) {
      put(unit, "");
      continue;
    }
    if (is_marker(rec[w.s[0] - 1])) {
      // The basis lines go in before the closing marker so that they belong to this section.
      PKATOMIC(unit);
      put(unit, std::string(1, t0));
      return;
    }
    std::string w1 = lower(sub(rec, w.s[0], w.e[0]));
    w1.resize(5, ' ');
    // The first line with words counts as a header whatever it says; later ones must start with a
    // listed word.
    const bool header =
        !seen_words || std::find(std::begin(kHeads), std::end(kHeads), w1) != std::end(kHeads);
    seen_words = true;
    if (header) {
      put(unit, sub(rec, 1, l));
      col = 0;
      for (int k = 0; k < w.n; ++k) {
        std::string wk = lower(sub(rec, w.s[k], w.e[k]));
        wk.resize(7, ' ');
        // The position counts from 1, so col = 0 means that the header has no atom column.
        if (wk == "atom   ") col = k + 1;
      }
      continue;
    }
    // With no atom column, or a line too short to reach it, there is no label to translate.
    if (col == 0 || col > w.n) {
      put(unit, sub(rec, 1, l));
      continue;
    }
    const int s = w.s[col - 1], t = w.e[col - 1];
    std::int32_t iat = 0, isnum = 0;
    // The limit is exclusive, hence natom + 1 to admit the last atom.
    ORIGAT(MOLDIMS.natom + 1, sub(rec, s, t), iat, isnum, t - s + 1);
    // Atoms given by number need no translation and keep the user's text.
    if (isnum == 1) {
      put(unit, sub(rec, 1, l));
      continue;
    }
    // ORIGAT searches the labels of the input, atlabin, while the new file uses atlab. Only the
    // label is exchanged; the text on both sides of it stays.
    const std::string lab = cut(ATLABELS.atlab(iat).view());
    put(unit, sub(rec, 1, s - 1) + lab + sub(rec, t + 1, l));
  }
}

void ORIGAT(std::int32_t nlim, std::string_view word, std::int32_t& iat, std::int32_t& isnum,
            std::int32_t lw) {
  const std::string_view w = word.substr(0, std::min<std::size_t>(word.size(), static_cast<std::size_t>(std::max(lw, 0))));
  iat = 0;
  // The first character decides: a digit makes the word an atom number, anything else a label.
  if (!w.empty() && DIGITS.view().find(w[0]) != std::string_view::npos) {
    isnum = 1;
    GETINT(w, iat, 1);
    if (iat >= 1 && iat < nlim) return;
  } else {
    isnum = 0;
    for (int k = 1; k <= MOLDIMS.natom; ++k)
      if (ftext_equal(ATLABELS.atlabin(k).view(), w)) {
        iat = k;
        return;
      }
  }
  // Reached by a number outside 1 to nlim - 1 as well as by an unknown label.
  GIVEUP();
  recio::write_list(iout(), " error in origat: undefined atom: ", std::string(w));
  SPLAT();
}

void PKATOMIC(std::int32_t unit) {
  // Lets COPYATOMIC call this without a test of its own.
  if (CARRY114.w114_1 != 1) return;
  put(unit, "atom basis");
  for (int i = 1; i <= MOLDIMS.natom; ++i) {
    if (ATBASMARK(i) != 2 && ATBASMARK(i) != 3) continue;
    FText<16> b = BASNAMES.bname(i);
    const int l = LNBLNK(b.view());
    // The plus sign follows the last non-blank character, so abc becomes abc+. A name that fills
    // all 16 characters has no room and is written unchanged.
    if (l < 16) b[static_cast<std::size_t>(l)] = '+';
    put(unit, ATLABELS.atlab(i).str() + " " + b.str());
  }
}

void PRTLNG(std::int32_t n, const double* x, std::int32_t incx, std::int32_t unit) {
  std::vector<double> v(static_cast<std::size_t>(std::max(n, 0)));
  // Gathers every incx-th value into a contiguous array for the write.
  for (std::int32_t k = 0; k < n; ++k) v[k] = x[static_cast<std::size_t>(k) * incx];
  double big = 0.0;
  if (n > 0) {
    const blas_int one = 1;
    // ISAMAX gives the 1-based position of the largest absolute value, hence k - 1.
    const blas_int k = ISAMAX(n, v.data(), one);
    big = std::fabs(v[k - 1]);
  }
  // The largest value sets the format for the whole list. In 19 columns, 15 decimals and the point
  // leave three places, enough for a sign and two digits; -123.4 needs a fourth, so 14 decimals
  // are used. From 1000000 on the field widens to 26 columns, three to a line.
  const char* f = big < 100.0       ? "(4f19.15)"
                  : big < 1000.0    ? "(4f19.14)"
                  : big < 10000.0   ? "(4f19.13)"
                  : big < 100000.0  ? "(4f19.12)"
                  : big < 1000000.0 ? "(4f19.11)"
                                    : "(3f26.14)";
  const int st = recio::write(unit, f, recio::arr(v.data(), v.size()));
  if (st != 0) restart_io::layer_fail(unit, st);
}

void PALLAT(std::int32_t unit) {
  auto out = [unit](const std::string& s) { restart_io::put_or_die(unit, s, "pallat"); };
  using restart_io::fmt;
  const double f = CARRY69.w69_1(1);
  out("  atom    vdw   vdw2    cov     mass  grid  daf  charge   basis");
  bool more = false;
  auto yn = [](int v) { return v != 0 ? std::string("Y") : std::string("N"); };
  for (int i = 1; i <= MOLDIMS.natom; ++i) {
    out("  " + ATLABELS.atlab(i).str() + fmt("(f7.3)", ATPROPS.vdw(i) * f) +
        fmt("(f7.3)", ATPROPS.vdw2(i) * f) + fmt("(f7.3)", ATPROPS.cov(i) * f) + " " +
        fmt("(f8.3)", ATPROPS.atmass(i)) + "    " + yn(ATOMFLAGS(i, 2)) + "    " +
        yn(ATOMFLAGS(i, 3)) + "      " + yn(ATOMFLAGS(i, 4)) + "    " +
        cut(BASNAMES.bname(i).view()));
    // One atom with a value other than the defaults tested here is enough to call for the second
    // table.
    if (FRMCHG.iformal(i) != 999 || FRMCHG.imultf(i) != 999 || CARRY146.w146_1(i) > -123456784.0 ||
        FRMCHG.w144_2(i) != 0.0 || ATOMFLAGS(i, 5) != 0)
      more = true;
  }
  if (!more) return;
  out("");
  out("  atom  formal  multip     esp    mulk    frag");
  for (int i = 1; i <= MOLDIMS.natom; ++i) {
    // The same conditions as in the first loop. If they drift apart, the second table may have a
    // heading and no rows, or miss atoms.
    const bool has = FRMCHG.iformal(i) != 999 || FRMCHG.imultf(i) != 999 ||
                     CARRY146.w146_1(i) > -123456784.0 || FRMCHG.w144_2(i) != 0.0 ||
                     ATOMFLAGS(i, 5) != 0;
    if (!has) continue;
    std::string line = "  " + ATLABELS.atlab(i).str() + " " + fmt("(i5)", FRMCHG.iformal(i)) +
                       "   " + fmt("(i5)", FRMCHG.imultf(i));
    if (CARRY146.w146_1(i) >= -123456784.0)
      line += "  " + fmt("(f8.3)", CARRY146.w146_1(i)) + fmt("(f8.3)", FRMCHG.w144_2(i));
    else
      line += "        Y " + fmt("(f8.3)", FRMCHG.w144_2(i));
    line += "   " + fmt("(i5)", ATOMFLAGS(i, 5));
    out(line);
  }
}

void INSAVOJK(std::int32_t unit, double* work) {
  const std::int32_t nfb = JOBDIMS.nfb, zero = 0;
  restart_io::put_or_die(unit, "&nbyn", "insavojk");
  auto block = [&](const char* title, std::int32_t label, bool checked) {
    const int st = recio::write(unit, "(a4,2i5)", title, nfb, nfb);
    if (st != 0) {
      if (checked) WRERROR(unit, "insavojk");
      restart_io::layer_fail(unit, st);
    }
    // Each block overwrites work, which must hold nfb x nfb values. Every column then starts on a
    // new line because it is a write of its own.
    RDSTRIP(nfb, nfb, label, zero, work);
    for (std::int32_t j = 0; j < nfb; ++j)
      if (recio::write(unit, "(4f19.15)", recio::arr(work + static_cast<std::size_t>(j) * nfb,
                                                    static_cast<std::size_t>(nfb))) != 0)
        WRERROR(unit, "insavojk");
  };
  block("J-AO", 3102, true);
  block("K-AO", 3103, false);
  // The third matrix is written only if the strip directory has a non-negative entry for its
  // label.
  if (STRIPDIR.indnxn(3104) >= 0) block("F-CO", 3104, false);
  restart_io::put_or_die(unit, "&", "insavojk");
}

void INSERTF(std::int32_t unit, std::int32_t src) {
  if (recio::inquire(src).opened) recio::rewind(src);
  // Copying ends at the first non-zero read status. Each line is limited to 132 characters and
  // loses its trailing blanks.
  std::string rec;
  while (read132(src, rec) == 0) restart_io::put_or_die(unit, cut(rec), "insertf");
}

}  // namespace tarvex
