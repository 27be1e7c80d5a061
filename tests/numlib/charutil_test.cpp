/*
 * Checks the character helpers for trimming, case change, word cutting, number reading and element
 * symbols through one table of inputs and expected strings. Small wrappers turn output arguments
 * and in-place edits into a single string, so that every case is compared the same way. Positions
 * are 1-based and 0 means nothing was found. Two further tests compare the exact text written to
 * the output unit, one of them for a symbol that ends the run.
 */
#include "numlib/charutil.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "recio/recio.h"
#include "state/blocks.h"
#include "support/scratch.h"

namespace tarvex {
namespace {

using tarvex::testing::ScratchDir;
using tarvex::testing::slurp;

std::string cut(const std::string& s, std::int32_t maxw) {
  // nw starts at -1 so that an untouched count shows. The arrays hold 20 words, so maxw must not
  // exceed 20.
  std::int32_t is[20], ie[20], nw = -1;
  CUTLINE2(s, maxw, is, ie, nw);
  std::string r = std::to_string(nw) + ":";
  // Start and end are both inclusive: "x\tyy" gives "2: 1-1 3-4".
  for (int k = 0; k < nw; ++k) r += " " + std::to_string(is[k]) + "-" + std::to_string(ie[k]);
  return r;
}
std::string getint(const std::string& s, std::int32_t ipos) {
  // The 77s show whether both outputs were written; a rejected word gives "0 1", value 0 with
  // error 1.
  std::int32_t v = 77, e = 77;
  GETINT2(s, v, ipos, e);
  return std::to_string(v) + " " + std::to_string(e);
}
std::string getreal(const std::string& s) {
  double v = 77;
  std::int32_t e = 77;
  GETREAL2(s, v, e);
  char b[64];
  // Seventeen significant digits are enough to tell any two doubles apart, so a slightly wrong
  // value would fail the comparison.
  std::snprintf(b, sizeof b, "%.17g %d", v, e);
  return b;
}
// The string is taken by value because the routines edit it in place. The first n characters are
// changed: n = 5 turns "ABC DEF" into "abc dEF".
std::string cased(void (*f)(char*, std::int32_t), std::string s, std::int32_t n) {
  f(s.data(), n);
  return s;
}
std::string lowered(std::string s) {
  LOWERCASE(s.data(), s.size());
  return s;
}
std::string uppered(std::string s) {
  UPPERCASE(s.data(), s.size());
  return s;
}
std::string clen(const std::string& s, std::int32_t n) {
  std::int32_t l = -1, l1 = -1;
  CLEN(s, n, l);
  CLEN1(s, n, l1);
  // Both variants must agree; otherwise the returned text matches no expected value and the case
  // fails. With n = 4, "abc  de" is seen as "abc " and has length 3.
  return l == l1 ? std::to_string(l) : "CLEN and CLEN1 differ";
}
std::string num(std::int32_t v) { return std::to_string(v); }

TEST(CharacterUtilities, Table) {
  // Each case holds a function instead of a result, so nothing runs until unit 6 is open, and the
  // label identifies a failing row.
  struct Case {
    const char* what;
    std::function<std::string()> run;
    std::string want;
  };
  const std::string tab = "\t";
  // A run of separators counts as one break: in "a=1, b = 2" the words sit at 1, 3, 6 and 10.
  // IBLNK counts a tab when a blank follows later: "ab\tc d" gives 3 but "abc\td" gives 0. An
  // integer word may have nine characters but not ten. Element lookup ignores case and drops a
  // digit in second place, so "c1" is carbon, while the ghost symbols "x " and "x2" and the dummy
  // "DU" give 0.
  const Case cases[] = {
      {"LNBLNK blanks", [] { return num(LNBLNK("          ")); }, "0"},
      {"LNBLNK empty", [] { return num(LNBLNK("")); }, "0"},
      {"LNBLNK tab is not blank", [] { return num(LNBLNK("ab\t   ")); }, "3"},
      {"LNBLNK full", [] { return num(LNBLNK("abc")); }, "3"},
      {"CLEN first n", [] { return clen("abc  de", 4); }, "3"},
      {"CLEN n past blanks", [] { return clen("ab   ", 5); }, "2"},
      {"CLEN n 0", [] { return clen("abc", 0); }, "0"},
      {"CLEN n negative", [] { return clen("abc", -3); }, "0"},
      {"INBLNK", [] { return num(INBLNK("  x ")); }, "3"},
      {"INBLNK none", [] { return num(INBLNK("   ")); }, "0"},
      {"INBLNK tab", [] { return num(INBLNK("\tx")); }, "1"},
      {"IBLNK", [] { return num(IBLNK("ab cd")); }, "3"},
      {"IBLNK tab first", [] { return num(IBLNK("ab\tc d")); }, "3"},
      {"IBLNK no blank", [] { return num(IBLNK("abc\td")); }, "0"},
      {"IBLNK blank first", [] { return num(IBLNK("a b\tc")); }, "2"},
      {"LOWCASE n", [] { return cased(LOWCASE, "ABC DEF", 5); }, "abc dEF"},
      {"UPCASE n", [] { return cased(UPCASE, "abc1z", 2); }, "ABc1z"},
      {"UPCASE others kept", [] { return cased(UPCASE, "a-{z", 4); }, "A-{Z"},
      {"LOWERCASE", [] { return lowered("ABC Z@[  "); }, "abc z@[  "},
      {"UPPERCASE", [] { return uppered("abc z`{  "); }, "ABC Z`{  "},
      {"CUTLINE2 separators", [] { return cut("a=1, b = 2", 10); }, "4: 1-1 3-3 6-6 10-10"},
      {"CUTLINE2 maxw", [] { return cut("a b c", 2); }, "2: 1-1 3-3"},
      {"CUTLINE2 leading", [] { return cut("  ,,word  ", 10); }, "1: 5-8"},
      {"CUTLINE2 tab", [] { return cut("x\tyy", 10); }, "2: 1-1 3-4"},
      {"CUTLINE2 empty", [] { return cut("    ", 10); }, "0:"},
      {"CUTLINE2 maxw 0", [] { return cut("a", 0); }, "0:"},
      {"GETINT2 padded", [] { return getint("  42  ", 1); }, "42 0"},
      {"GETINT2 from ipos", [] { return getint("a 17", 2); }, "17 0"},
      {"GETINT2 negative, tab before the blank ends word", [] { return getint("-5\t9 ", 1); }, "-5 0"},
      {"GETINT2 nine digits", [] { return getint("123456789", 1); }, "123456789 0"},
      {"GETINT2 bad", [] { return getint("4x", 1); }, "0 1"},
      {"GETINT2 ten characters", [] { return getint("1234567890", 1); }, "0 1"},
      {"GETINT2 blank", [] { return getint("   ", 1); }, "0 1"},
      {"GETREAL2 d exponent", [] { return getreal("-1.5d0"); }, "-1.5 0"},
      {"GETREAL2 letters", [] { return getreal("abc"); }, "0 1"},
      {"GETREAL2 whole", [] { return getreal("  2"); }, "2 0"},
      {"GETREAL2 first word", [] { return getreal("1.5e2 x"); }, "150 0"},
      {"GETREAL2 plus point", [] { return getreal("+.5"); }, "0.5 0"},
      {"GETREAL2 bad", [] { return getreal("1x"); }, "0 1"},
      {"GETREAL2 empty", [] { return getreal(""); }, "0 1"},
      {"GETREAL2 100 wide", [] { return getreal(std::string(100, '1')); }, "0 1"},
      {"NUMATOMIC Fe", [] { return num(NUMATOMIC("Fe")); }, "26"},
      {"NUMATOMIC C blank", [] { return num(NUMATOMIC("C ")); }, "6"},
      {"NUMATOMIC DU", [] { return num(NUMATOMIC("DU")); }, "0"},
      {"NUMATOMIC c1", [] { return num(NUMATOMIC("c1")); }, "6"},
      {"NUMATOMIC ghost", [] { return num(NUMATOMIC("x ")); }, "0"},
      {"NUMATOMIC x2", [] { return num(NUMATOMIC("x2")); }, "0"},
      {"NUMATOMIC H one character", [] { return num(NUMATOMIC("H")); }, "1"},
      {"NUMATOMIC Xe", [] { return num(NUMATOMIC("XE12")); }, "54"},
      {"NUMATOMIC No", [] { return num(NUMATOMIC("No")); }, "102"},
      {"NUMATOMIC Lw", [] { return num(NUMATOMIC("lw")); }, "103"},
      {"NUMATOMIC K1", [] { return num(NUMATOMIC("K1")); }, "19"},
  };
  ScratchDir dir;
  IOUNIT.iout = 6;
  recio::OpenSpec conn;
  conn.file = "out";
  // Opened before the loop because cases may write to the output unit.
  ASSERT_EQ(recio::open(6, conn), 0);
  for (const Case& c : cases) EXPECT_EQ(c.run(), c.want) << c.what;
  recio::close(6);
}

TEST(CharacterUtilities, GetintReportsTheTextFromIpos) {
  ScratchDir dir;
  IOUNIT.iout = 6;
  // At this print level both readers write to the output unit: GETINT2 about text it rejects,
  // GETREAL2 about the format it builds.
  JOBOPTS.iprt(70) = 3;
  recio::OpenSpec conn;
  conn.file = "out";
  ASSERT_EQ(recio::open(6, conn), 0);
  std::int32_t v = 5, e = 0;
  // Reading starts at position 3, so the report shows " 4x " without the leading "n=".
  GETINT2("n= 4x ", v, 3, e);
  double r = 0;
  // The word "12.5" is four characters wide, which gives the format (d4.0); the point in the text
  // overrides the zero decimals, so the value is 12.5.
  GETREAL2(" 12.5", r, e);
  // The print level is global and would otherwise stay on for later tests.
  JOBOPTS.iprt(70) = 0;
  recio::close(6);
  EXPECT_EQ(slurp("out"),
            "  Expected the following to be an integer:\n"
            "   \" 4x \"\n"
            "getreal2: ch,form = \"1\"  \"(d4.0)  \"\n");
  EXPECT_EQ(r, 12.5);
}

TEST(CharacterUtilities, UnknownElementStopsWithStatusZero) {
  GTEST_FLAG_SET(death_test_style, "fast");
  ScratchDir dir;
  // The run ends with status 0, so the exit code alone does not tell this stop from a normal end;
  // the printed message does.
  EXPECT_EXIT(
      {
        IOUNIT.iout = 6;
        recio::OpenSpec conn;
        conn.file = "out";
        recio::open(6, conn);
        NUMATOMIC("Zz");
      },
      ::testing::ExitedWithCode(0), "");
  // The symbol is printed padded to four characters.
  EXPECT_EQ(slurp("out"), " atomic symbol \"Zz  \" not recognized \n");
}

}  // namespace
}  // namespace tarvex
