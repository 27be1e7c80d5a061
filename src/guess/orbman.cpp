/*
 * Mixes pairs of orbitals by plane rotations listed in the input file. ZKEYLCMO brings the
 * orbitals from the strip store into pool memory, KEYLCMO finds the sub-section and rotates the
 * columns in place, and ZKEYLCMO stores them under the same label. Each rotation acts on the
 * columns left by the ones before it, so their order in the input matters. A missing section or
 * label is no error: the count stays 0 and the orbitals keep their values.
 */
#include "guess/orbman.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/ftext.h"
#include "files/inputfile.h"
#include "files/strip_store.h"
#include "frame/fatal.h"
#include "frame/memory.h"
#include "numlib/charutil.h"
#include "recio/recio.h"
#include "state/blocks.h"

namespace tarvex {

namespace {

constexpr int kInputUnit = 12;
constexpr int kLine = 132;

// Next line of unit 12 as 132 lower-case characters; false at end of file or on a read error.
bool next_line(FText<kLine>& line) {
  std::string s;
  if (recio::read_line(kInputUnit, s) != 0) return false;
  line = std::string_view(s);
  LOWCASE(line.data(), kLine);
  return true;
}

struct LineWords {
  std::vector<char> slots = std::vector<char>(static_cast<std::size_t>(kMaxWords) * kLine, ' ');
  std::int32_t n = 0;
  void cut(const FText<kLine>& line) {
    std::fill(slots.begin(), slots.end(), ' ');
    CUTLINE(line.view(), kLine, slots.data(), kLine, n);
  }
  std::string_view word(std::int32_t i) const {  // 1-based
    return std::string_view(slots.data() + static_cast<std::size_t>(i - 1) * kLine, kLine);
  }
};

void orbman_error_head() {
  GIVEUP();
  recio::write_list(IOUNIT.iout, " error reading section orbman from .in file");
}

[[noreturn]] void no_end(std::string_view label) {
  GIVEUP();
  recio::write_list(IOUNIT.iout, " error reading section orbman from .in file");
  recio::write_list(IOUNIT.iout, " end of sub_section ", label, " not found");
  SPLAT();
}

}  // namespace

void KEYLCMO(const std::int32_t& ncol, std::string_view label, double* c, double* w, std::int32_t& nrot) {
  const std::int32_t iout = IOUNIT.iout;
  const std::int64_t n = JOBDIMS.nfb;
  nrot = 0;
  if (recio::inquire(kInputUnit).opened) recio::rewind(kInputUnit);
  const double pi = 4.0 * std::atan(1.0);
  const FText<10> lab(label);

  FText<kLine> line;
  for (;;) {
    if (!next_line(line)) return;
    const std::string_view head = line.view().substr(0, 7);
    if (head == "$orbman" || head == "&orbman") break;
  }

  LineWords words;
  std::int32_t k = 0;
  // The search starts on the section line itself, so the label may follow $orbman directly. The
  // lines were put in lower case but lab was not, so a label with capitals finds no match.
  for (;;) {
    words.cut(line);
    for (std::int32_t i = 1; i <= words.n && k == 0; ++i)
      if (words.word(i).substr(0, 10) == lab.view()) k = i;
    if (k != 0) break;
    if (!next_line(line)) return;
  }

  recio::write(iout, "(A)", "");
  recio::write(iout, "(A,A)", " Perform LCMO's in sub_section ", lab);
  recio::write(iout, "(A)", "  LCMO              Mixing ");
  recio::write(iout, "(A)", " number Iorb Jorb    angle   Cosine     Sine");

  // Rotations may begin right behind the label on the same line.
  std::int32_t pos = k + 1;
  for (;;) {
    while (pos <= words.n) {
      // All ten characters are compared, so "end" must be a word of its own; "ending" would not
      // close the sub-section.
      if (words.word(pos).substr(0, 10) == "end       ") {
        recio::write(iout, "(A)", "");
        return;
      }
      if (pos + 2 > words.n) {
        orbman_error_head();
        recio::write_list(iout, " incomplete rotation in sub_section ", lab);
        recio::write_list(iout, " Iorb, Jorb and the angle must stand on one line");
        SPLAT();
      }
      std::int32_t iorb = 0, jorb = 0;
      double angle = 0.0;
      GETINT(words.word(pos), iorb, 1);
      GETINT(words.word(pos + 1), jorb, 1);
      GETREAL(words.word(pos + 2), angle);
      pos += 3;
      if (iorb < 1 || iorb > ncol || jorb < 1 || jorb > ncol) {
        orbman_error_head();
        recio::write_list(iout, " illegal orbital index in sub_section ", lab);
        recio::write_list(iout, " allowed range is ", 1, ncol);
        recio::write_list(iout, " requested indices were ", iorb, jorb);
        SPLAT();
      }
      // Degrees become radians: 45 gives 0.785398.
      const double theta = angle * pi * (1.0 / 180.0);
      ++nrot;
      const double cs = std::cos(theta), sn = std::sin(theta);
      recio::write(iout, "(I6,1X,2I5,F9.3,2F9.5)", nrot, iorb, jorb, angle, cs, sn);
      double* ci = c + (iorb - 1) * n;
      double* cj = c + (jorb - 1) * n;
      double* w1 = w;
      double* w2 = w + n;
      // Both new columns need both old ones. Without the copies, the new ci would enter the sum
      // for cj.
      std::memcpy(w1, ci, static_cast<std::size_t>(n) * 8);
      std::memcpy(w2, cj, static_cast<std::size_t>(n) * 8);
      // At 45 degrees ci becomes 0.70711 (ci + cj) and cj becomes 0.70711 (cj - ci); at 90 degrees
      // ci takes the old cj, and cj takes minus the old ci. Two different orthonormal columns stay
      // orthonormal.
      for (std::int64_t r = 0; r < n; ++r) ci[r] = cs * w1[r] + sn * w2[r];
      for (std::int64_t r = 0; r < n; ++r) cj[r] = cs * w2[r] - sn * w1[r];
    }
    // Running out of lines is fatal from here on, unlike in the search for the label, because some
    // rotations may already have been applied.
    if (!next_line(line)) no_end(lab.view());
    words.cut(line);
    pos = 1;
  }
}

void ZKEYLCMO(const std::int32_t& ncol, std::string_view label, const std::int32_t& lbl, std::int32_t& nrot) {
  const std::int64_t n = JOBDIMS.nfb;
  std::int64_t ic = 0, iw = 0;
  FMALLOC("transkey", 2, n * ncol, ic);
  FMALLOC("transkey", 2, n * 2, iw);
  RDSTRIP(JOBDIMS.nfb, ncol, lbl, 0, bw_real(ic));
  KEYLCMO(ncol, label, bw_real(ic), bw_real(iw), nrot);
  WRSTRIP(JOBDIMS.nfb, ncol, lbl, 0, bw_real(ic));
  FFREE(iw);
  FFREE(ic);
}

}  // namespace tarvex
