// Job-header reader.
#include "files/jobheader.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/ftext.h"
#include "files/inputfile.h"
#include "frame/fatal.h"
#include "recio/recio.h"
#include "state/jobfiles.h"
#include "state/runctl.h"

namespace tarvex {

namespace {

// Reads unit 12 to its end in one pass and leaves what it learns in FILETAB, then prints a summary
// to iout. Each line is cut into words, and its first word decides whether it is a keyword with a
// name after it or, before the first section, a comment to keep. The starting values in FILETAB
// double as "not set yet" marks, so for most keywords the first mention wins.
constexpr std::int32_t kHeadLine = 500;  // characters read of one header line
constexpr std::int32_t kSlot = 256;      // characters of one word slot
constexpr std::int32_t kMaxComments = 20;

// Text up to its last non-blank.
std::string_view trim(std::string_view s) {
  // Strips blanks only, so a trailing tab stays; an all-blank text gives an empty view.
  std::size_t n = s.size();
  while (n > 0 && s[n - 1] == ' ') --n;
  return s.substr(0, n);
}

void echo(std::string_view label, std::string_view value) {
  recio::write_list(IOUNIT.iout, label, trim(value));
}

// Auxiliary file slots that hold "none" until a keyword names them.
struct FileKey {
  const char* key;
  int slot;
};
constexpr std::array<FileKey, 7> kFileKeys{{{"GRIDFILE:", 8},
                                            {"DAFFILE:", 9},
                                            {"CUTOFFFILE:", 10},
                                            {"LEWISFILE:", 11},
                                            {"ATOMIGFILE:", 12},
                                            {"BASISFILE:", 13},
                                            {"GPTSFILE:", 14}}};

}  // namespace

void RDIN() {
  // The unit may have been read already; without the rewind the loop would start in mid-file.
  if (recio::inquire(12).opened) recio::rewind(12);

  FILETAB.jobname = "JOBNAME";
  for (int i = 1; i <= 14; ++i) FILETAB.fnames(i) = "";
  FILETAB.fnames(4) = "OFF";
  // The tests below compare with these exact marks: slot 7 uses upper case, slots 8 to 14 lower
  // case.
  FILETAB.fnames(7) = "NONE";
  for (int i = 8; i <= 14; ++i) FILETAB.fnames(i) = "none";
  for (int i = 1; i <= kMaxComments; ++i) FILETAB.headln(i) = "";
  FILETAB.nhead = 0;

  bool in_sections = false;
  std::int32_t ncounted = 0;
  // Slot i starts at (i-1)*256, so word 2 is at 256, the layout CUTLINE fills when given kSlot.
  static char words[kMaxWords * kSlot];
  auto word = [](int i) { return std::string_view(words + (i - 1) * kSlot, kSlot); };

  std::string raw;
  while (recio::read_line(12, raw) == 0) {
    std::string line = raw.substr(0, kHeadLine);
    // CUTLINE is told to look at 500 characters, so shorter lines are padded to that length.
    line.resize(kHeadLine, ' ');

    // Absent words read as blank.
    std::fill(std::begin(words), std::end(words), ' ');
    std::int32_t nwords = 0;
    CUTLINE(line, kHeadLine, words, kSlot, nwords);
    if (nwords >= 1) ++ncounted;

    // A "$" or "&" anywhere in a line, even inside a comment, ends the header for good. Keywords
    // are still accepted after it, but comments are no longer collected.
    if (!in_sections && line.find_first_of("$&") != std::string::npos) in_sections = true;
    if (!in_sections && line.compare(0, 3, "inv") == 0) continue;

    const std::string_view w1 = word(1);
    bool matched = true;
    // The colon belongs to the word and is no separator: "JOB: h2o" matches, "JOB:h2o" is a single
    // word and does not.
    if (ftext_equal(w1, "JOB:")) {
      if (FILETAB.jobname == "JOBNAME") FILETAB.jobname = word(2);
    } else if (ftext_equal(w1, "DIR:")) {
      // Only slot 1 is tested, so DIR: replaces slots 2 and 3 even if SCRATCH: or OUTPUT: came
      // first, and is ignored after EXEC: has set slot 1.
      if (FILETAB.fnames(1) == "") {
        FILETAB.fnames(1) = word(2);
        FILETAB.fnames(2) = word(3);
        FILETAB.fnames(3) = word(4);
      }
    } else if (ftext_equal(w1, "EXEC:") || ftext_equal(w1, "SCRATCH:") || ftext_equal(w1, "OUTPUT:")) {
      const int slot = ftext_equal(w1, "EXEC:") ? 1 : ftext_equal(w1, "SCRATCH:") ? 2 : 3;
      if (FILETAB.fnames(slot) == "") FILETAB.fnames(slot) = word(2);
    } else if (ftext_equal(w1, "WAVEFNFILE:") || ftext_equal(w1, "GUESSFILE:")) {
      if (FILETAB.fnames(7) == "NONE") FILETAB.fnames(7) = word(2);
    } else {
      matched = false;
      for (const FileKey& k : kFileKeys) {
        if (!ftext_equal(w1, k.key)) continue;
        matched = true;
        if (FILETAB.fnames(k.slot) == "none") {
          // A keyword without a name leaves this text, which also stops a later line from setting
          // the slot.
          FILETAB.fnames(k.slot) = "user input";
          if (nwords >= 2) FILETAB.fnames(k.slot) = word(2);
        }
        break;
      }
    }

    if (!matched && !in_sections) {
      const std::size_t len = trim(line).size();
      // Blank lines before the first comment are dropped, later ones kept as spacing; comments
      // beyond the twentieth are ignored.
      if (FILETAB.nhead < kMaxComments && (len > 0 || FILETAB.nhead > 0)) {
        ++FILETAB.nhead;
        FILETAB.headln(FILETAB.nhead) = std::string_view(line).substr(0, 256);
      }
    }
  }

  if (ncounted == 0) {
    GIVEUP();
    recio::write_list(IOUNIT.iout, " The input file is empty!");
    SPLAT();
  }

  echo(" Job name: ", FILETAB.jobname);
  echo(" Executables used: ", FILETAB.fnames(1));
  echo(" Temporary files : ", FILETAB.fnames(2));
  if (!(FILETAB.fnames(7) == "NONE")) echo(" Wavefunction file: ", FILETAB.fnames(7));
  static constexpr std::array<const char*, 7> kLabels{
      " Grid file  : ", " Daf file   : ", " Cutoff file: ", " Lewis file : ",
      " Guess file : ", " Basis file : ", " Gridpoints file : "};
  // Label i belongs to slot 8 + i, so kLabels must keep the slot order.
  for (int i = 0; i < 7; ++i)
    if (!(FILETAB.fnames(8 + i) == "none")) echo(kLabels[i], FILETAB.fnames(8 + i));
  recio::write_list(IOUNIT.iout);
  if (FILETAB.nhead > 0) {
    recio::write_list(IOUNIT.iout, " Input file comments:");
    for (std::int32_t i = 1; i <= FILETAB.nhead; ++i)
      recio::write_line(IOUNIT.iout, "   " + std::string(trim(FILETAB.headln(i).view())));
  }
  recio::write_list(IOUNIT.iout);
}

}  // namespace tarvex
