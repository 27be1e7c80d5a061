// Input-file lines, words and sections.
#include "files/inputfile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recio/recio.h"
#include "state/blocks.h"
#include "support/output.h"
#include "support/scratch.h"

namespace tarvex {
namespace {

using testing::ScratchDir;
using testing::slurp;
using testing::spit;

// Reads the first n slots only, so slots still holding words of an earlier line do not show up. A
// zero or negative n gives an empty list.
std::vector<std::string> words_of(const Word80* w, std::int32_t n) {
  std::vector<std::string> v;
  for (std::int32_t i = 0; i < n; ++i) v.push_back(w[i].trimmed());
  return v;
}
using Vs = std::vector<std::string>;

// The tests share global state (units 12 and 13, JOBOPTS, IOUNIT), so SetUp puts it into a known
// state and TearDown closes the units and restores the output unit.
class InputFile : public ::testing::Test {
 protected:
  void SetUp() override {
    recio::close(12);
    recio::close(13);
    // RdlineEchoesAtPrintLevel raises one of these print levels. Without the reset the echo would
    // stay on for the tests that run after it.
    JOBOPTS.iprt.fill(0);
    DIGITS = "0123456789";
    saved_iout_ = IOUNIT.iout;
  }
  void TearDown() override {
    recio::close(12);
    recio::close(13);
    IOUNIT.iout = saved_iout_;
  }
  // Runs a fatal path in a child with the output unit on a file; returns that file.
  template <typename F>
  std::string fatal_output(F f) {
    return testing::unit66_fatal_output(f, dir_.path() / "fatal.txt");
  }
  ScratchDir dir_{"inputfile"};
  std::int32_t saved_iout_ = 6;
};

// Blank, tab, comma and equals sign separate words, and a run of them counts as one:
// "\tx\t=\t,y,," gives x and y with no empty word between or after. The section marks & and $ stay
// part of their word.
TEST_F(InputFile, CutlineSeparators) {
  struct Case {
    std::string line;
    Vs words;
  } cases[] = {
      {"a=1, b 2", {"a", "1", "b", "2"}},
      {"key=value", {"key", "value"}},
      {"key = value", {"key", "value"}},
      {"key,value", {"key", "value"}},
      {"\tx\t=\t,y,,", {"x", "y"}},
      {" ,= \t", {}},
      {"&guess  $end", {"&guess", "$end"}},
  };
  for (const auto& c : cases) {
    Words80 w;
    std::int32_t n = -1;
    CUTLINE(c.line, static_cast<std::int32_t>(c.line.size()), w.data()->c, kWordLen, n);
    EXPECT_EQ(words_of(w.data(), n), c.words) << c.line;
  }
}

// 45 words are offered but there are 40 slots: w41 to w45 are dropped without an error, and n
// reports the 40 stored.
TEST_F(InputFile, CutlineLimitsWordsAndLengths) {
  std::string line;
  for (int i = 1; i <= 45; ++i) line += "w" + std::to_string(i) + " ";
  Words80 w;
  std::int32_t n = 0;
  CUTLINE(line, static_cast<std::int32_t>(line.size()), w.data()->c, kWordLen, n);
  ASSERT_EQ(n, 40);
  EXPECT_EQ(w(40).trimmed(), "w40");
  // A long word is cut to the slot; a short slot length cuts further.
  const std::string longw(100, 'q');
  // The length 102 is 100 letters, one blank and the z. The long word loses its last 20 letters,
  // and the next word still starts at z, not at the cut.
  CUTLINE(longw + " z", 102, w.data()->c, kWordLen, n);
  ASSERT_EQ(n, 2);
  EXPECT_EQ(w(1).str(), std::string(80, 'q'));
  EXPECT_EQ(w(2).trimmed(), "z");
  // Room for three slots of four characters. "abcdef" is cut to "abcd" and "gh" is padded to "gh
  // ", so the first eight characters read "abcdgh  ". The slots carry no terminating null, hence
  // the explicit length in the comparison.
  char slots[3 * 4];
  CUTLINE("abcdef gh", 9, slots, 4, n);
  ASSERT_EQ(n, 2);
  EXPECT_EQ(std::string(slots, 8), "abcdgh  ");
  // Only the first nchar characters count.
  CUTLINE("abc def", 3, slots, 4, n);
  EXPECT_EQ(n, 1);
}

// Cutting a word to its slot has a limit: the 100-letter word of the previous test is shortened
// silently, while this one of 257 letters ends the run. The message is followed by the line
// itself.
TEST_F(InputFile, CutlineOverlongWordIsFatal) {
  const std::string line = "x " + std::string(257, 'a');
  const std::string out = fatal_output([&] {
    char slots[40 * 80];
    std::int32_t n = 0;
    CUTLINE(line, static_cast<std::int32_t>(line.size()), slots, 80, n);
  });
  EXPECT_NE(out.find(" error in cutline: overlong word on following line"), std::string::npos);
  EXPECT_NE(out.find("x aaaa"), std::string::npos);
}

// The first three lines hold no word and are passed over in one call. A last argument of 0
// lower-cases the words and 1 keeps them as typed; the carriage return after "Other" does not
// become part of the word.
TEST_F(InputFile, RdlineSkipsEmptyLinesAndLowerCases) {
  spit("fort.12", "\n   \n ,,== \t\nKey=Value, Other\r\nSecond LINE\n \n");
  Words80 w;
  std::int32_t n = 0;
  RDLINE(12, w, n, 0);
  EXPECT_EQ(words_of(w.data(), n), (Vs{"key", "value", "other"}));
  RDLINE(12, w, n, 1);
  EXPECT_EQ(words_of(w.data(), n), (Vs{"Second", "LINE"}));
  // Only separators remain: end of file, words untouched.
  RDLINE(12, w, n, 0);
  // Callers must test n to detect end of file, because the words of the last line read are still
  // in w.
  EXPECT_EQ(n, 0);
  EXPECT_EQ(w(1).trimmed(), "Second");
}

// The echo shows the line as it stands in the file, capitals included, although the words are
// lower-cased. It is padded to 80 characters: 7 of text and 73 blanks.
TEST_F(InputFile, RdlineEchoesAtPrintLevel) {
  spit("fort.12", "ABC def\n");
  recio::OpenSpec conn;
  conn.file = "echo.txt";
  conn.status = "replace";
  recio::open(66, conn);
  IOUNIT.iout = 66;
  JOBOPTS.iprt(194) = 2;
  Words80 w;
  std::int32_t n = 0;
  RDLINE(12, w, n, 0);
  // Closed before the file is read back, so that the echoed line is complete in it.
  recio::close(66);
  EXPECT_EQ(slurp("echo.txt"), "ABC def" + std::string(73, ' ') + "\n");
}

// A minus sign starts a new word only when it directly follows a digit. In "2--3" the first minus
// follows the 2 and splits, the second follows a minus and does not, giving 2 and --3. The minus
// in 1.0e-5 follows the e, so the exponent stays whole.
TEST_F(InputFile, Rdline2SplitsMinusAfterDigit) {
  spit("fort.12", "0.5-0.25-1.0\n-1.0 -2.0\n2--3 1.0e-5 a-b\n");
  Words80 w;
  std::int32_t n = 0;
  RDLINE2(12, w, n, 0);
  EXPECT_EQ(words_of(w.data(), n), (Vs{"0.5", "-0.25", "-1.0"}));
  RDLINE2(12, w, n, 0);
  EXPECT_EQ(words_of(w.data(), n), (Vs{"-1.0", "-2.0"}));
  RDLINE2(12, w, n, 0);
  EXPECT_EQ(words_of(w.data(), n), (Vs{"2", "--3", "1.0e-5", "a-b"}));
  RDLINE2(12, w, n, 0);
  EXPECT_EQ(n, 0);
}

TEST_F(InputFile, RdlineReadErrorEndsTheRun) {
  spit("fort.12", "abc\n");
  // The unit is opened as unformatted inside the child, which makes the formatted read in RDLINE
  // fail, while unit 12 of the test process stays unconnected.
  const std::string out = fatal_output([] {
    recio::OpenSpec conn;
    conn.file = "fort.12";
    conn.form = "unformatted";
    recio::open(12, conn);
    Words80 w;
    std::int32_t n = 0;
    RDLINE(12, w, n, 0);
  });
  EXPECT_NE(out.find(" Error reading from unit 12 in subr rdline" + std::string(39, ' ') + "\n"),
            std::string::npos)
      << out;
}

// "&guessfile" only begins like the key and must not match; "&Guess" stands second on its line, so
// a match reports word 2. The later "$GUESS" line would match too, which shows that the first hit
// counts.
const char* kInput =
    "title line\n"
    "&guessfile x=1\n"
    "stuff &Guess iguess=3\n"
    "coef 1.0\n"
    "&end\n"
    "$GUESS again\n"
    "&orbman\n";

// KEYFIND returns the 1-based position of the section word in iwhere and all words of its line in
// w. Each call searches from the start of the file and leaves the unit after the line found, so
// the next RDLINE reads the section's first line.
TEST_F(InputFile, KeyfindMatchesSectionWordIgnoringCase) {
  spit("fort.12", kInput);
  Words80 w;
  std::int32_t iwhere = -1, n = 0;
  KEYFIND(w, "guess", iwhere, n, 0);
  EXPECT_EQ(iwhere, 2);
  EXPECT_EQ(words_of(w.data(), n), (Vs{"stuff", "&guess", "iguess", "3"}));
  RDLINE(12, w, n, 0);
  EXPECT_EQ(words_of(w.data(), n), (Vs{"coef", "1.0"}));
  // Searched again from the beginning: the same line.
  KEYFIND(w, "GUESS   ", iwhere, n, 0);
  EXPECT_EQ(iwhere, 2);
  EXPECT_EQ(n, 4);
  KEYFIND(w, "orbman", iwhere, n, 1);
  EXPECT_EQ(iwhere, 1);
  // An absent key gives zero for both iwhere and n, and the search has used up the file.
  KEYFIND(w, "nbyn", iwhere, n, 0);
  EXPECT_EQ(iwhere, 0);
  EXPECT_EQ(n, 0);
  RDLINE(12, w, n, 0);  // the unit stands at end of file
  EXPECT_EQ(n, 0);
}

// Seven characters after the mark are compared, blanks included. "guess  " therefore differs from
// "guessxx" but fits "$GUESS", and "guessxy" fits "&guessxyz", whose eighth character is not
// looked at.
TEST_F(InputFile, Keyfind2ComparesSevenCharacters) {
  spit("fort.13", "&guessxx\nx $GUESS\n&guessxyz\n");
  Words80 w;
  std::int32_t iwhere = 0, n = 0;
  KEYFIND2(w, "guess  ", iwhere, n, 1, 13);
  EXPECT_EQ(iwhere, 2);
  EXPECT_EQ(w(2).trimmed(), "$GUESS");
  KEYFIND2(w, "guessxy", iwhere, n, 0, 13);
  EXPECT_EQ(iwhere, 1);
  EXPECT_EQ(w(1).trimmed(), "&guessxyz");
  KEYFIND2(w, "GUESS  ", iwhere, n, 0, 13);  // the key is taken as given
  EXPECT_EQ(iwhere, 0);
}

// Exponents may be written with e or d in either case, and digits may be missing on one side of
// the point. A blank inside the word is passed over, so "1 2.5" reads as 12.5.
TEST_F(InputFile, GetrealReadsNumbers) {
  struct Case {
    const char* word;
    double x;
  } cases[] = {{"2", 2.0},          {"-0.5", -0.5},   {".25", 0.25},  {"1.0e-5", 1.0e-5},
               {"1.0D+02", 100.0},  {"+3.", 3.0},     {"1 2.5", 12.5}, {"-7d1", -70.0}};
  for (const auto& c : cases) {
    double x = 0;
    GETREAL(c.word, x);
    EXPECT_DOUBLE_EQ(x, c.x) << c.word;
  }
}

// The words fail for different reasons: no digits at all, an exponent without digits, a second
// point, an exponent without a number before it, and a doubled sign.
TEST_F(InputFile, GetrealRejectsWordsThatAreNoNumber) {
  for (const char* bad : {"abc", "1.0e", "1.2.3", "e5", "--1"}) {
    const std::string out = fatal_output([&] {
      double x = 0;
      GETREAL(bad, x);
    });
    EXPECT_NE(out.find(" Error while reading input."), std::string::npos) << bad;
    EXPECT_NE(out.find(" Expected the following to be a real number:"), std::string::npos);
    EXPECT_NE(out.find("\n" + std::string(bad) + "\n"), std::string::npos) << out;
  }
}

// Reading starts at the 1-based column istart, skips blanks and stops at the next blank. For "ab
// 12 3" with istart 3 it starts on the blank after "ab", reads 12 and leaves the 3 alone.
TEST_F(InputFile, GetintReadsTokens) {
  struct Case {
    const char* word;
    std::int32_t istart;
    std::int32_t v;
  } cases[] = {{"   42", 1, 42}, {"-7 junk", 1, -7}, {"ab 12 3", 3, 12},
               {"123456789", 1, 123456789}, {"x+5", 2, 5}};
  for (const auto& c : cases) {
    std::int32_t v = 0;
    GETINT(c.word, v, c.istart);
    EXPECT_EQ(v, c.v) << c.word;
  }
}

// Ten digits are refused even though 1000000000 would fit in 32 bits; the nine digits of 123456789
// are accepted in the test above. The message quotes the word with its trailing blanks.
TEST_F(InputFile, GetintRejectsBadTokens) {
  struct Case {
    std::string word;
    std::int32_t istart;
  } cases[] = {{"1000000000", 1}, {"4x  ", 1}, {"    ", 1}, {"-", 1}};
  for (const auto& c : cases) {
    const std::string out = fatal_output([&] {
      std::int32_t v = 0;
      GETINT(c.word, v, c.istart);
    });
    EXPECT_NE(out.find(" Expected the following to be an integer:"), std::string::npos);
    EXPECT_NE(out.find("\n   \"" + c.word + "\"\n"), std::string::npos) << out;
  }
}

// BADKEY quotes the word at the given 1-based index, here the second. Both routines drop the
// blanks that pad the section name, so "guess   " prints as &guess.
TEST_F(InputFile, BadkeyAndBadlistMessages) {
  Words80 w;
  w(1) = "guess";
  w(2) = "bogus";
  std::string out = fatal_output([&] { BADKEY(w.data(), 2, "guess   "); });
  EXPECT_NE(out.find("\n  'bogus' is not a valid keyword for the &guess section\n"), std::string::npos)
      << out;
  out = fatal_output([] { BADLIST("orbman  "); });
  EXPECT_NE(out.find("\n The &orbman section of the input file is incomplete.\n"
                     " A blank line was encountered before the terminating $ or &.\n"),
            std::string::npos)
      << out;
}

}  // namespace
}  // namespace tarvex
