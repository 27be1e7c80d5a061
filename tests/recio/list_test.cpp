// Free-form (list-directed) output against gfortran, the 80-column wrap, free-form input and
// round trips.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/ftext.h"
#include "recio/oracle.h"
#include "recio/recio.h"
#include "support/scratch.h"

namespace {

using namespace tarvex;
using tarvex::testing::ScratchDir;
using tarvex::testing::slurp;

// The newline is dropped, and one at the very end adds no empty last element, so the size is the
// number of records.
std::vector<std::string> lines_of(const std::string& s) {
  std::vector<std::string> v;
  std::istringstream in(s);
  std::string l;
  while (std::getline(in, l)) v.push_back(l);
  return v;
}

// Fixed width and upper case, because the result is both pasted into Fortran z'...' constants and
// compared as text with gfortran's z16.16 output. Unlike a comparison of values, it also tells
// -0.0 from 0.0.
std::string hex(double x) {
  char b[32];
  std::snprintf(b, sizeof b, "%016llX", static_cast<unsigned long long>(std::bit_cast<std::uint64_t>(x)));
  return b;
}
// Eight digits for the 32 bits of a float, to match the 4-byte integer that gfortran transfers
// from.
std::string hex(float x) {
  char b[32];
  std::snprintf(b, sizeof b, "%08X", std::bit_cast<std::uint32_t>(x));
  return b;
}

// Doubles that probe the layout: the F/E switch at 0.1 and 1e16/1e17, zeros, extremes,
// denormals, and random bit patterns over the whole exponent range.
std::vector<double> probe_doubles() {
  std::vector<double> v = {1.0, -1.0, 0.0, -0.0, 0.1, 1.0 / 3, 2.0 / 3, 1e16, 1e17, 9999999999999998.0, 0.09,
                           0.09999999999999999, 1e-5, 1e100, 1e-100, std::numeric_limits<double>::max(),
                           std::numeric_limits<double>::min(), 2.5e-310, 4.9e-324, 123456.789, -2.5e-12,
                           3.141592653589793, 1e22, 1e23, 0.5, 1e15 + 0.3};
  // The fixed seed gives the same list on each run, so a failing record can be found again.
  std::mt19937_64 rng(12345);
  // 300 is a multiple of three, so the caller's loop over triples leaves no value out.
  while (v.size() < 300) {
    const double x = std::bit_cast<double>(rng());
    // Patterns that are infinite or NaN are dropped; the layout test writes those as cases of
    // their own.
    if (std::isfinite(x)) v.push_back(x);
  }
  return v;
}

TEST(ListOutput, MatchesGfortranLayout) {
  if (!tarvex::testing::have_gfortran()) GTEST_SKIP() << "gfortran not installed";
  ScratchDir dir("list");
  const auto d = probe_doubles();
  const std::vector<float> f = {1.0f, 0.1f, 1e8f, 1e9f, 3.14159265f, 1e-30f, -0.0f, 3.4e38f, 0.09f, 1e-45f};
  // The Fortran program and our file are built side by side: each write added to src is paired
  // with the same write_list call. A new case needs both halves in the same order, or all later
  // records are compared with the wrong partner.
  std::ostringstream src;
  src << "program l\n  use, intrinsic :: ieee_arithmetic\n  implicit none\n"
      << "  open(10, file='g.txt', status='replace')\n";
  recio::OpenSpec conn;
  conn.file = "us.txt";
  conn.status = "replace";
  ASSERT_EQ(recio::open(20, conn), 0);
  // Values go to gfortran as bit patterns, so a layout difference can't come from its reading of a
  // decimal literal.
  auto dl = [](double x) { return "transfer(int(z'" + hex(x) + "',8),0d0)"; };
  auto fl = [](float x) { return "transfer(int(z'" + hex(x) + "',4),0e0)"; };
  // three doubles a record: 78 columns, just inside the wrap column
  for (std::size_t i = 0; i + 2 < d.size(); i += 3) {
    src << "  write(10,*) " << dl(d[i]) << ", &\n    " << dl(d[i + 1]) << ", &\n    " << dl(d[i + 2]) << "\n";
    ASSERT_EQ(recio::write_list(20, d[i], d[i + 1], d[i + 2]), 0);
  }
  for (float x : f) {
    src << "  write(10,*) " << fl(x) << ", 7, " << fl(-x) << "\n";
    // The integer between two reals checks the spacing on both sides of a change of type, and -x
    // shows that a sign doesn't shift the columns.
    ASSERT_EQ(recio::write_list(20, x, 7, -x), 0);
  }
  // integers, 8-byte integers, logicals, texts and their separators
  src << "  write(10,*) 1, -2147483647-1, 'abc', 'def', 5, .true., .false., 'x'\n";
  ASSERT_EQ(recio::write_list(20, 1, std::int32_t{INT32_MIN}, "abc", "def", 5, true, false, "x"), 0);
  src << "  write(10,*) 'a', .true., 'b', 1.5d0, 'c'\n";
  // Texts alternate with other types here because a text gets a separating blank next to a number
  // or logical but none next to another text.
  ASSERT_EQ(recio::write_list(20, "a", true, "b", 1.5, "c"), 0);
  src << "  write(10,*) 1_8, -huge(1_8), 2\n";
  ASSERT_EQ(recio::write_list(20, std::int64_t{1}, -std::numeric_limits<std::int64_t>::max(), 2), 0);
  src << "  write(10,*) ieee_value(0d0,ieee_positive_inf), ieee_value(0d0,ieee_negative_inf), "
         "ieee_value(0d0,ieee_quiet_nan)\n";
  ASSERT_EQ(recio::write_list(20, std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                              std::numeric_limits<double>::quiet_NaN()),
            0);
  src << "  write(10,*) ieee_value(0e0,ieee_positive_inf), ieee_value(0e0,ieee_quiet_nan)\n";
  ASSERT_EQ(recio::write_list(20, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()), 0);
  src << "  write(10,*)\n  write(10,*) ''\n  write(10,*) ' ERROR: x'\n";
  // A write without items still makes a record, so it must have a counterpart in our file like any
  // other.
  ASSERT_EQ(recio::write_list(20), 0);
  ASSERT_EQ(recio::write_list(20, ""), 0);
  ASSERT_EQ(recio::write_list(20, " ERROR: x"), 0);
  src << "  close(10)\nend program\n";
  // Our file is closed before it is read back below, so that its records are complete on disk.
  ASSERT_EQ(recio::close(20), 0);
  std::string log;
  ASSERT_TRUE(tarvex::testing::run_fortran(src.str(), log)) << log;
  const auto g = lines_of(slurp("g.txt"));
  const auto u = lines_of(slurp("us.txt"));
  // One extra or missing wrap shifts all later records, so the counts must agree before lines are
  // compared in pairs.
  ASSERT_EQ(g.size(), u.size());
  for (std::size_t i = 0; i < g.size(); ++i) EXPECT_EQ(u[i], g[i]) << "record " << i + 1;
}

// Committed layouts (hold without gfortran).
TEST(ListOutput, KnownLayouts) {
  std::string s;
  ScratchDir dir("lk");
  // Unit 22 is never opened explicitly; the first write connects it to fort.22, the file read at
  // the end.
  ASSERT_EQ(recio::write_list(22, 1, 2), 0);
  ASSERT_EQ(recio::write_list(22, "abc", 1, "x", "y"), 0);
  ASSERT_EQ(recio::write_list(22, 1.0, -0.0, 0.1), 0);
  ASSERT_EQ(recio::write_list(22, 1.0f, 1e9f), 0);
  // 1e17 is past the switch to the E form. 2.5e-310 is denormal and has fewer significant bits, so
  // its 17 printed digits end in 171 instead of zeros.
  ASSERT_EQ(recio::write_list(22, 1e17, 2.5e-310), 0);
  ASSERT_EQ(recio::close(22), 0);
  // The blanks at the end of the third record belong to the layout: a double in fixed form keeps
  // five columns free where the E form puts an exponent such as E+017. A float keeps four, for
  // E+09.
  EXPECT_EQ(slurp("fort.22"),
            "           1           2\n"
            " abc           1 xy\n"
            "   1.0000000000000000       -0.0000000000000000       0.10000000000000001     \n"
            "   1.00000000       1.00000000E+09\n"
            "   1.0000000000000000E+017   2.5000000000000171E-310\n");
}

TEST(ListOutput, WrapsBeforeColumn80AtItemBoundaries) {
  ScratchDir dir("wrap");
  std::vector<std::int32_t> n(15);
  for (int i = 0; i < 15; ++i) n[i] = i + 1;
  ASSERT_EQ(recio::write_list(23, recio::arr(n.data(), n.size())), 0);
  double x[5] = {1, 2, 3, 4, 5};
  ASSERT_EQ(recio::write_list(23, recio::arr(x, 5)), 0);
  std::string longtext(90, 'q');
  ASSERT_EQ(recio::write_list(23, "ab", std::string_view(longtext), 1), 0);
  // The leading blank, 70 and 8 characters make 79 columns, so "cd" would end in column 81 and has
  // to wrap. The last check of this test swaps it for a single letter, which ends exactly in
  // column 80.
  ASSERT_EQ(recio::write_list(23, "a234567890123456789012345678901234567890123456789012345678901234567890", "b2345678",
                              "cd"),
            0);
  ASSERT_EQ(recio::close(23), 0);
  const auto l = lines_of(slurp("fort.23"));
  // Three records of integers, two of doubles, three for the long text and its neighbours, and two
  // for the last write. The indexing below relies on this count.
  ASSERT_EQ(l.size(), 10u);
  // six integers of 12 columns fill 73 columns; the seventh would pass 80
  EXPECT_EQ(l[0], "           1           2           3           4           5           6");
  EXPECT_EQ(l[1], "           7           8           9          10          11          12");
  EXPECT_EQ(l[2], "          13          14          15");
  // Each double takes 26 columns: three blanks, 18 characters and five blanks for the absent
  // exponent. A fourth would reach 104.
  EXPECT_EQ(l[3], "   1.0000000000000000        2.0000000000000000        3.0000000000000000     ");
  EXPECT_EQ(l[4], "   4.0000000000000000        5.0000000000000000     ");
  EXPECT_EQ(l[5], " ab");  // a text is never split: it moves to a line of its own
  EXPECT_EQ(l[6], " " + longtext);
  EXPECT_EQ(l[7], "           1");
  EXPECT_EQ(l[8], " a234567890123456789012345678901234567890123456789012345678901234567890b2345678");
  EXPECT_EQ(l[9], " cd");  // 81 columns with it on the line before
  for (const auto& s : l) {
    // The 90-character text is exempt from the limit: it can't be split, so its line has 91
    // columns.
    if (s.find('q') == std::string::npos) {
      EXPECT_LE(s.size(), 80u);
    }
  }
  // exactly 80 columns stays on one line
  ASSERT_EQ(recio::write_list(26, std::string(70, 'a'), "b2345678", "c"), 0);
  ASSERT_EQ(recio::close(26), 0);
  EXPECT_EQ(slurp("fort.26"), " " + std::string(70, 'a') + "b2345678c\n");
}

TEST(ListInput, SeparatorsRepeatsNullsAndSlash) {
  // Items start at -1, a value no input here contains, so one left unchanged by a null value can
  // be told from one that was read.
  std::int32_t a[6] = {-1, -1, -1, -1, -1, -1};
  ASSERT_EQ(recio::read_list_internal("1 2,3\n  4\n5,6", recio::arr(a, 6)), 0);
  EXPECT_EQ((std::vector<int>(a, a + 6)), (std::vector<int>{1, 2, 3, 4, 5, 6}));
  std::int32_t b[5] = {-1, -1, -1, -1, -1};
  // Blanks around a comma belong to the same separator, so "3 , ,5" holds one null value between 3
  // and 5, just as "1,,3" does between 1 and 3.
  ASSERT_EQ(recio::read_list_internal("1,,3 , ,5", recio::arr(b, 5)), 0);
  EXPECT_EQ((std::vector<int>(b, b + 5)), (std::vector<int>{1, -1, 3, -1, 5}));
  std::int32_t c[6] = {-1, -1, -1, -1, -1, -1};
  // "3*7" fills three items and "2*" with nothing after it skips two, so 9 lands in the sixth.
  ASSERT_EQ(recio::read_list_internal("3*7 2* 9", recio::arr(c, 6)), 0);
  EXPECT_EQ((std::vector<int>(c, c + 6)), (std::vector<int>{7, 7, 7, -1, -1, 9}));
  std::int32_t d[4] = {-1, -1, -1, -1};
  // The slash ends the read with status 0 although two items are still waiting; they keep their
  // values, and the 3 and 4 are never taken.
  ASSERT_EQ(recio::read_list_internal("1 2 / 3 4", recio::arr(d, 4)), 0);
  EXPECT_EQ((std::vector<int>(d, d + 4)), (std::vector<int>{1, 2, -1, -1}));
  // Builds on the read before it: the leading comma is a null value, so d[0] still holds the 1
  // stored there.
  ASSERT_EQ(recio::read_list_internal(",5", recio::arr(d, 2)), 0);
  EXPECT_EQ(d[0], 1);
  EXPECT_EQ(d[1], 5);

  double x[6] = {};
  // An exponent may use d, or have no letter at all if it is signed: "1.5+2" is 150.
  ASSERT_EQ(recio::read_list_internal("1.5d3 -2e-1 .5 3 1.5+2 +7.", recio::arr(x, 6)), 0);
  EXPECT_EQ(x[0], 1500.0);
  EXPECT_EQ(x[1], -0.2);
  EXPECT_EQ(x[2], 0.5);
  EXPECT_EQ(x[3], 3.0);
  EXPECT_EQ(x[4], 150.0);
  EXPECT_EQ(x[5], 7.0);

  FText<6> t1, t2;
  FText<3> t3;
  // Inside quotes a doubled apostrophe stands for one and a blank is part of the text; outside
  // them a blank or comma ends it. The last text fills its three characters exactly.
  ASSERT_EQ(recio::read_list_internal("'it''s' abc,\"q r\"", recio::Txt{t1.c, 6}, recio::Txt{t2.c, 6},
                                      recio::Txt{t3.c, 3}),
            0);
  EXPECT_EQ(t1, "it's");
  EXPECT_EQ(t2, "abc");
  EXPECT_EQ(t3, "q r");

  // The start value 5 is neither true nor false, so a stored 0 proves that the item was really
  // written.
  std::int32_t l[3] = {5, 5, 5};
  ASSERT_EQ(recio::read_list_internal("T .false. f", recio::Logical4{l, 3}), 0);
  EXPECT_EQ(l[0], 1);
  EXPECT_EQ(l[1], 0);
  EXPECT_EQ(l[2], 0);
}

TEST(ListInput, Errors) {
  std::int32_t i = 4;
  double x = 2;
  EXPECT_EQ(recio::read_list_internal("abc", i), recio::E_CONVERT);
  // A failed conversion leaves the item as it was.
  EXPECT_EQ(i, 4);
  EXPECT_EQ(recio::read_list_internal("1.5", i), recio::E_CONVERT);
  EXPECT_EQ(recio::read_list_internal("1.2.3", x), recio::E_CONVERT);
  EXPECT_EQ(recio::read_list_internal("x1", x), recio::E_CONVERT);
  std::int32_t two[2];
  // Running out of input gives END, not E_CONVERT, so callers can tell a short file from a
  // malformed value.
  EXPECT_EQ(recio::read_list_internal("1", recio::arr(two, 2)), recio::END);
  EXPECT_EQ(recio::read_list_internal("", i), recio::END);
  // Well-formed digits, but above 2147483647: an overflow is an error, with no wrapping or
  // clamping.
  EXPECT_EQ(recio::read_list_internal("99999999999", i), recio::E_CONVERT);
}

// Free-form reads of three reals from a file (records split at '\n'), the items starting at -1:
// the values read ("-1" for an item left unchanged) or ERR for a read error.
struct ListInCase {
  const char* text;
  // Three decimals separated by blanks, or ERR. list_in_want() converts them to bit patterns
  // before they are compared.
  const char* want;
};
// clang-format off
const ListInCase kListIn[] = {
  {"1\n , 2\n3",          "1 2 3"},    // a comma after a record end separates, it is no null value
  {"7\n\n,8 9",           "7 8 9"},
  {"5,\n,6",              "5 -1 6"},   // after a comma it is a null value
  {",9 1",                "-1 9 1"},
  {"1 , 2 ,, 3",          "1 2 -1"},
  {"2* ,5",               "-1 -1 5"},
  {"1 2\n/",              "1 2 -1"},
  {"200000000*1.5",       "1.5 1.5 1.5"},
  {"200000001*1.5",       "ERR"},      // beyond the largest repeat count
  {"99999999999999999999*1.5", "ERR"},
  {"0*1.5",               "ERR"},
  {"1.5-3 2d1 .5",        "0.0015 20 0.5"},
  {"1e99999999999999999999 1e-400 -inf", "inf 0 -inf"},
  {"1.5e 2 3",            "ERR"},      // an exponent letter needs digits
  {"1 1.5e+ 3",           "ERR"},
  {"1 2.5d",              "ERR"},
  {". 1 2",               "ERR"},      // and a value a digit
  {"+ 1 2",               "ERR"},
  {"1 e5 2",              "ERR"},
};
// clang-format on

std::string list_in_ours(const char* text) {
  double x[3] = {-1, -1, -1};
  const int st = recio::read_list_internal(text, recio::arr(x, 3));
  // Only a conversion error becomes ERR. Another status yields a text that no table entry expects,
  // so input that ends too early can't pass for a bad value.
  if (st == recio::E_CONVERT) return "ERR";
  if (st != 0) return "status " + std::to_string(st);
  return hex(x[0]) + " " + hex(x[1]) + " " + hex(x[2]);
}
// Gives the same form as list_in_ours(): "-1 9 1" becomes "BFF0000000000000 4022000000000000
// 3FF0000000000000". strtod also reads inf and -inf, so those entries need no special case.
std::string list_in_want(const char* want) {
  if (std::string(want) == "ERR") return "ERR";
  std::istringstream in(want);
  std::string w, out;
  while (in >> w) out += (out.empty() ? "" : " ") + hex(std::strtod(w.c_str(), nullptr));
  return out;
}

TEST(ListInput, SeparatorsRepeatsAndBadValuesTable) {
  for (const ListInCase& c : kListIn) EXPECT_EQ(list_in_ours(c.text), list_in_want(c.want)) << c.text;
}

TEST(ListInput, TableMatchesGfortran) {
  if (!tarvex::testing::have_gfortran()) GTEST_SKIP() << "gfortran not installed";
  ScratchDir dir("lig");
  std::ostringstream src;
  src << "program r\n  implicit none\n  real(8) :: x(3)\n  integer :: ios\n"
      << "  open(11, file='out.txt', status='replace')\n";
  int n = 0;
  for (const ListInCase& c : kListIn) {
    const std::string name = "in" + std::to_string(++n) + ".txt";
    // Each text gets a file of its own, so a failed read can't disturb the next case. The added
    // newline ends the last record.
    tarvex::testing::spit(name, std::string(c.text) + "\n");
    // x is reset before each read, or null values would show what the previous case left. The
    // colon in the output format stops after the third value, so no trailing blank spoils the
    // comparison with list_in_want().
    src << "  x = -1\n  open(10, file='" << name << "', status='old')\n"
        << "  read(10, *, iostat=ios) x\n  close(10)\n"
        << "  if (ios /= 0) then\n    write(11,'(a)') 'ERR'\n  else\n"
        << "    write(11,'(3(z16.16,:,1x))') x\n  end if\n";
  }
  src << "  close(11)\nend program\n";
  std::string log;
  ASSERT_TRUE(tarvex::testing::run_fortran(src.str(), log)) << log;
  std::istringstream in(slurp("out.txt"));
  std::string line;
  for (const ListInCase& c : kListIn) {
    // Results come back in table order, one line per case, so a missing line ends the test instead
    // of shifting the pairing.
    ASSERT_TRUE(std::getline(in, line));
    EXPECT_EQ(line, list_in_want(c.want)) << "gfortran: " << c.text;
  }
}

TEST(ListInput, EachReadStartsANewRecordOnAUnit) {
  ScratchDir dir("lin");
  // The first record ends in CR LF and the others in LF; the second read must still find 4 as its
  // first value.
  tarvex::testing::spit("fort.24", "1 2 3\r\n4 5\n\n6\n");
  std::int32_t a = 0, b = 0;
  ASSERT_EQ(recio::read_list(24, a), 0);
  EXPECT_EQ(a, 1);
  ASSERT_EQ(recio::read_list(24, a, b), 0);  // the rest of "1 2 3" was skipped
  EXPECT_EQ(a, 4);
  EXPECT_EQ(b, 5);
  ASSERT_EQ(recio::read_list(24, a), 0);  // a blank line is skipped like blanks
  EXPECT_EQ(a, 6);
  EXPECT_EQ(recio::read_list(24, a), recio::END);
  EXPECT_EQ(recio::close(24), 0);
}

TEST(ListRoundTrip, BitForBit) {
  ScratchDir dir("rt");
  std::mt19937_64 rng(99);
  std::vector<double> d;
  std::vector<float> f;
  std::vector<std::int32_t> n;
  std::vector<std::int64_t> k;
  for (int i = 0; i < 3000; ++i) {
    double x = std::bit_cast<double>(rng());
    // A NaN's bits would not survive as text, so non-finite patterns are replaced. Negative zero
    // is used because its sign is easily lost on the way.
    if (!std::isfinite(x)) x = -0.0;
    d.push_back(x);
    float y = std::bit_cast<float>(static_cast<std::uint32_t>(rng()));
    if (!std::isfinite(y)) y = 1.0f / 3;
    f.push_back(y);
    n.push_back(static_cast<std::int32_t>(rng()));
    k.push_back(static_cast<std::int64_t>(rng()));
  }
  // The random patterns are unlikely to hit the smallest denormal or the largest finite value, so
  // both are added. d is now longer than the other lists, which is why each target below takes its
  // size from its own source.
  d.push_back(std::numeric_limits<double>::denorm_min());
  d.push_back(std::numeric_limits<double>::max());
  d.push_back(0.1);
  // The lists wrap over many records, and a read goes on across them until its items are filled.
  // Doubles are written with 17 significant digits and floats with 9, enough to recover each value
  // exactly.
  ASSERT_EQ(recio::write_list(25, recio::arr(d.data(), d.size())), 0);
  ASSERT_EQ(recio::write_list(25, recio::arr(f.data(), f.size())), 0);
  ASSERT_EQ(recio::write_list(25, recio::arr(n.data(), n.size()), recio::arr(k.data(), k.size())), 0);
  ASSERT_EQ(recio::rewind(25), 0);
  std::vector<double> d2(d.size());
  std::vector<float> f2(f.size());
  std::vector<std::int32_t> n2(n.size());
  std::vector<std::int64_t> k2(k.size());
  // The reads repeat the grouping of the writes: each starts at a new record, so splitting the
  // last one in two could skip values left on a shared line.
  ASSERT_EQ(recio::read_list(25, recio::arr(d2.data(), d2.size())), 0);
  ASSERT_EQ(recio::read_list(25, recio::arr(f2.data(), f2.size())), 0);
  ASSERT_EQ(recio::read_list(25, recio::arr(n2.data(), n2.size()), recio::arr(k2.data(), k2.size())), 0);
  // Compares bits because == would accept 0.0 for -0.0.
  for (std::size_t i = 0; i < d.size(); ++i)
    ASSERT_EQ(std::bit_cast<std::uint64_t>(d2[i]), std::bit_cast<std::uint64_t>(d[i])) << i;
  for (std::size_t i = 0; i < f.size(); ++i)
    ASSERT_EQ(std::bit_cast<std::uint32_t>(f2[i]), std::bit_cast<std::uint32_t>(f[i])) << i;
  EXPECT_EQ(n2, n);
  EXPECT_EQ(k2, k);
  EXPECT_EQ(recio::close(25, true), 0);
}

}  // namespace
