// Formatted output against gfortran, case by case, byte for byte. The expected records are kept
// in tests/data/recio/format_cases.tsv, so the table holds without gfortran; when gfortran is
// present the same table is also checked against it.
//
// TARVEX_RECIO_REGEN=<file> with gfortran present writes the table with gfortran's records.
// The G boundary sweep (tests/data/recio/g_boundary_cases.tsv) is made the same way from the
// list that g_boundary_sweep() generates.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "recio/oracle.h"
#include "recio/recio.h"
#include "support/scratch.h"

namespace {

using namespace tarvex;
using tarvex::testing::ScratchDir;

// One table row on its way from load() or g_boundary_sweep() to the two checkers. build() turns
// items into typed storage for our writer and fortran_item() turns the same string into source
// text for gfortran, so both sides must read each kind letter alike. expected holds real newlines
// once loaded; line counts from 1, and stays 0 for a generated case.
struct Case {
  std::string fmt;
  std::string items;     // kind:value;kind:value...
  std::string expected;  // records joined by '\n'
  int line = 0;
};

// The result has one element more than there are separators, so an empty string gives one empty
// element, not none. Callers that split items test for an empty string first. Neighbouring
// separators give an empty element between them.
std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> v;
  std::string cur;
  for (char c : s) {
    if (c == sep) {
      v.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  v.push_back(cur);
  return v;
}

// One pass from left to right, so an escaped backslash is used up before the next character is
// looked at: two backslashes and an n give a backslash and an n, not a newline. A single backslash
// at the very end is kept.
std::string unescape(const std::string& s) {
  std::string o;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      ++i;
      o += s[i] == 'n' ? '\n' : s[i];
    } else {
      o += s[i];
    }
  }
  return o;
}
// The inverse of unescape(). Backslashes are doubled as well, or a record holding a literal
// backslash and n would come back as a line break.
std::string escape(const std::string& s) {
  std::string o;
  for (char c : s) {
    if (c == '\\') o += "\\\\";
    else if (c == '\n') o += "\\n";
    else o += c;
  }
  return o;
}

std::vector<Case> load(const std::string& path) {
  std::ifstream f(path);
  std::vector<Case> cases;
  std::string line;
  int n = 0;
  while (std::getline(f, line)) {
    ++n;
    // Skipped lines have already been counted, so Case::line matches the line number an editor
    // shows.
    if (line.empty() || line[0] == '#') continue;
    auto cols = split(line, '\t');
    Case c;
    c.fmt = cols[0];
    // Trailing columns may be absent. A list of formats and items without records therefore loads
    // too, which is what regeneration starts from.
    c.items = cols.size() > 1 ? cols[1] : "";
    c.expected = cols.size() > 2 ? unescape(cols[2]) : "";
    c.line = n;
    cases.push_back(c);
  }
  return cases;
}

// Item storage with stable addresses.
struct Values {
  // push_back on a deque leaves references to earlier elements valid. In a vector, growth would
  // move the elements and leave the pointers in items dangling.
  std::deque<double> d;
  std::deque<float> f;
  std::deque<std::int32_t> i;
  std::deque<std::int64_t> k;
  std::deque<std::int32_t> l;
  std::deque<std::string> a;
  // Points into the deques above, so it must not outlive this object, and a copy of the object
  // would still point into the original.
  std::vector<recio::Item> items;
};

double real_value(const std::string& v) {
  if (v == "inf") return std::numeric_limits<double>::infinity();
  if (v == "-inf") return -std::numeric_limits<double>::infinity();
  if (v == "nan") return std::numeric_limits<double>::quiet_NaN();
  return std::strtod(v.c_str(), nullptr);
}

// Appends one Item for each kind:value in order, since the format consumes them in that order.
// Each piece needs at least the letter and the colon, because substr(2) throws on anything
// shorter; "a:" is a valid empty text. A text can't contain ';', and an unknown letter adds
// nothing.
void build(const std::string& conn, Values& vals) {
  if (conn.empty()) return;
  for (const std::string& it : split(conn, ';')) {
    const char kind = it[0];
    const std::string v = it.substr(2);
    using K = recio::Item::Kind;
    switch (kind) {
      case 'd':
        vals.d.push_back(real_value(v));
        // The value is stored first and its address taken from the deque. The last number is the
        // storage size in bytes, so it has to change with the kind.
        vals.items.push_back({K::R8, &vals.d.back(), 1, 8});
        break;
      case 'h':
        // Takes the bit pattern itself, so no decimal rounding comes in: 3FF0000000000000 is
        // exactly 1.0.
        vals.d.push_back(std::bit_cast<double>(std::stoull(v, nullptr, 16)));
        vals.items.push_back({K::R8, &vals.d.back(), 1, 8});
        break;
      case 'f':
        vals.f.push_back(std::strtof(v.c_str(), nullptr));
        vals.items.push_back({K::R4, &vals.f.back(), 1, 4});
        break;
      case 'x':
        // unsigned long may have 64 bits, and bit_cast needs source and target of equal size,
        // hence the narrowing to 32 bits first.
        vals.f.push_back(std::bit_cast<float>(static_cast<std::uint32_t>(std::stoul(v, nullptr, 16))));
        vals.items.push_back({K::R4, &vals.f.back(), 1, 4});
        break;
      case 'i':
        vals.i.push_back(static_cast<std::int32_t>(std::stoll(v)));
        vals.items.push_back({K::I4, &vals.i.back(), 1, 4});
        break;
      case 'k':
        vals.k.push_back(std::stoll(v));
        vals.items.push_back({K::I8, &vals.k.back(), 1, 8});
        break;
      case 'l':
        vals.l.push_back(v == "T" ? 1 : 0);
        vals.items.push_back({K::L4, &vals.l.back(), 1, 4});
        break;
      case 'a':
        vals.a.push_back(v);
        // The pointer comes from the stored string, not from v, which is gone after this
        // iteration.
        vals.items.push_back({K::TEXT, vals.a.back().data(), 1, vals.a.back().size()});
        break;
    }
  }
}

std::string fortran_item(const std::string& it) {
  const char kind = it[0];
  const std::string v = it.substr(2);
  // The exponent letter sets the precision of a Fortran literal, so one is always present: for
  // kind d, "1.5e3" becomes "1.5d3" and "2" becomes "2d0". Without the d, gfortran would read the
  // digits in single precision and the two sides would format different values.
  auto real_lit = [](std::string s, const char* kind_suffix, char ech) {
    if (s == "inf") return std::string("ieee_value(0") + kind_suffix + ",ieee_positive_inf)";
    if (s == "-inf") return std::string("ieee_value(0") + kind_suffix + ",ieee_negative_inf)";
    if (s == "nan") return std::string("ieee_value(0") + kind_suffix + ",ieee_quiet_nan)";
    auto e = s.find_first_of("eE");
    if (e != std::string::npos) s[e] = ech;
    else s += std::string(1, ech) + "0";
    return s;
  };
  switch (kind) {
    case 'd': return real_lit(v, "d0", 'd');
    case 'h': return "transfer(int(z'" + v + "',8),0d0)";
    case 'f': return real_lit(v, "e0", 'e');
    case 'x': return "transfer(int(z'" + v + "',4),0e0)";
    // In Fortran the minus is an operator applied to a positive literal, and 2147483648 does not
    // fit the default integer. The smallest value is therefore built by a subtraction; the 8-byte
    // case below does the same.
    case 'i': return v == "-2147483648" ? "(-2147483647-1)" : v;
    case 'k': return v == "-9223372036854775808" ? "(-9223372036854775807_8-1_8)" : v + "_8";
    case 'l': return v == "T" ? ".true." : ".false.";
    case 'a': return tarvex::testing::fortran_string(v);
  }
  return "?";
}

// Runs every case through gfortran; returns the records of each case.
bool gfortran_outputs(const std::vector<Case>& cases, std::vector<std::string>& out, std::string& log) {
  std::ostringstream src;
  // Formats pass through this variable, so one longer than 400 characters would be cut.
  src << "program cases\n  use, intrinsic :: ieee_arithmetic\n  implicit none\n  character(len=400) :: f\n"
      << "  open(10, file='oracle.txt', status='replace')\n";
  for (const Case& c : cases) {
    // A case can write several records, so a marker line goes before each to show where it starts.
    // No expected record may itself be "@@".
    src << "  write(10,'(a)') '@@'\n";
    src << "  f = " << tarvex::testing::fortran_string(c.fmt) << "\n";
    src << "  write(10, f)";
    if (!c.items.empty()) {
      bool first = true;
      for (const std::string& it : split(c.items, ';')) {
        // One item per continued line keeps long lists within the line length of free-form source.
        src << (first ? " &\n    " : ", &\n    ") << fortran_item(it);
        first = false;
      }
    }
    src << "\n";
  }
  // The closing marker is what makes the reading loop store the last case.
  src << "  write(10,'(a)') '@@'\n  close(10)\nend program\n";
  if (!tarvex::testing::run_fortran(src.str(), log)) return false;
  std::istringstream in(tarvex::testing::slurp("oracle.txt"));
  std::string line;
  std::vector<std::string> recs;
  bool started = false;
  std::string cur;
  bool any = false;
  while (std::getline(in, line)) {
    if (line == "@@") {
      if (started) out.push_back(cur);
      started = true;
      cur.clear();
      any = false;
      continue;
    }
    // any tells "no record yet" from "an empty first record". Testing cur.empty() instead would
    // join the records "" and "x" to "x" and lose the leading newline.
    if (any) cur += '\n';
    cur += line;
    any = true;
  }
  // Callers pair out[i] with cases[i], so a different count is a failure.
  return out.size() == cases.size();
}

const std::string kTable = std::string(TARVEX_TEST_DATA) + "/recio/format_cases.tsv";
const std::string kSweepTable = std::string(TARVEX_TEST_DATA) + "/recio/g_boundary_cases.tsv";

void expect_ours_match(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    // Fresh storage for each case, so the item list holds only this case's values.
    Values vals;
    build(c.items, vals);
    std::string out;
    const int st = recio::write_internal_items(out, c.fmt, vals.items);
    EXPECT_EQ(st, 0) << "line " << c.line << ": " << c.fmt;
    EXPECT_EQ(out, c.expected) << "line " << c.line << ": " << c.fmt << "  " << c.items;
  }
}

// Checks the cases' records against gfortran's; with TARVEX_RECIO_REGEN=<file> writes the
// cases with gfortran's records to that file instead.
void expect_gfortran_match(const std::vector<Case>& cases, const char* regen) {
  ScratchDir dir("fmt");
  std::vector<std::string> ref;
  std::string log;
  // Comes before the output file is opened, so a failed gfortran run does not empty an existing
  // table.
  ASSERT_TRUE(gfortran_outputs(cases, ref, log)) << log;
  if (regen) {
    std::ofstream o(regen);
    o << "# Formatted-output cases: format <TAB> items (';'-separated kind:value) <TAB> expected records\n"
      << "# kinds: d double, h double by its 16 hex bits, f float, x float by its 8 hex bits, i int32, k int64, l logical, a text\n"
      << "# expected: the records gfortran writes, joined by \\n\n";
    for (std::size_t i = 0; i < cases.size(); ++i)
      o << cases[i].fmt << '\t' << cases[i].items << '\t' << escape(ref[i]) << '\n';
    // No comparison here: the cases being regenerated may have no expected records yet.
    return;
  }
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(ref[i], cases[i].expected) << "gfortran disagrees with the table, line " << cases[i].line << ": "
                                         << cases[i].fmt << "  " << cases[i].items;
  }
}

TEST(FormatOutput, TableMatchesCommittedRecords) {
  auto cases = load(kTable);
  // load() returns an empty list for a file it can't open, and the loop over it would then pass
  // without checking anything.
  ASSERT_GT(cases.size(), 100u);
  expect_ours_match(cases);
}

TEST(FormatOutput, TableMatchesGfortran) {
  if (!tarvex::testing::have_gfortran()) GTEST_SKIP() << "gfortran not installed";
  const char* regen = std::getenv("TARVEX_RECIO_REGEN");
  // Regeneration reads the separate .in list; otherwise the committed table supplies both the
  // cases and the records to compare.
  expect_gfortran_match(load(regen ? std::string(TARVEX_TEST_DATA) + "/recio/format_cases.tsv.in" : kTable), regen);
}

// G at its range boundaries: the reals nearest 0.1 (1 - 0.5 10^-d) and 10^s (1 - 0.5 10^-d),
// s = 0..d, with their neighbours one unit of the last place away, for several Gw.d, G0.d and
// both kinds of real. The sign alternates from bound to bound.
std::vector<Case> g_boundary_sweep() {
  struct Sweep {
    const char* fmt;
    int d;
    bool single;
  };
  const Sweep sweeps[] = {
      {"(g9.1)", 1, false},    {"(g10.2)", 2, false},   {"(g11.3)", 3, false},  {"(g12.4)", 4, false},
      {"(g13.5)", 5, false},   {"(g14.6)", 6, false},   {"(g16.8)", 8, false},  {"(g18.10)", 10, false},
      {"(g23.15)", 15, false}, {"(g25.17)", 17, false}, {"(g0.3)", 3, false},   {"(g0.6)", 6, false},
      {"(1pg12.3)", 3, false}, {"(sp,g12.4e1)", 4, false}, {"(g9.1)", 1, true},  {"(g11.3)", 3, true},
      {"(g13.5)", 5, true},    {"(g15.7)", 7, true},    {"(g0.4)", 4, true},
  };
  std::vector<Case> cases;
  for (const Sweep& sp : sweeps) {
    // With d = 3, s = -1 gives "9995e-5", or 0.09995, just under 0.1; s = 0 gives 0.9995 and s = 3
    // gives 999.5. Each format thus yields 3(d + 2) cases, 15 for d = 3.
    for (int s = -1; s <= sp.d; ++s) {
      // the bound as a decimal: d nines and a five, times 10^(s-d-1)
      const std::string bound = std::string(static_cast<std::size_t>(sp.d), '9') + "5e" + std::to_string(s - sp.d - 1);
      const bool neg = (s + sp.d) % 2 != 0;
      for (int step = -1; step <= 1; ++step) {
        char item[32];
        if (sp.single) {
          std::uint32_t b = std::bit_cast<std::uint32_t>(std::strtof(bound.c_str(), nullptr));
          // For a positive finite value, adding 1 to or taking 1 from the bits gives the
          // neighbouring representable number. The sign bit is set afterwards, so the step always
          // acts on the magnitude.
          b = static_cast<std::uint32_t>(static_cast<std::int64_t>(b) + step) | (neg ? 0x80000000u : 0u);
          std::snprintf(item, sizeof item, "x:%08X", b);
        } else {
          std::uint64_t b = std::bit_cast<std::uint64_t>(std::strtod(bound.c_str(), nullptr));
          b = static_cast<std::uint64_t>(static_cast<std::int64_t>(b) + step) | (neg ? 0x8000000000000000ull : 0ull);
          std::snprintf(item, sizeof item, "h:%016llX", static_cast<unsigned long long>(b));
        }
        Case c;
        c.fmt = sp.fmt;
        c.items = item;
        cases.push_back(c);
      }
    }
  }
  return cases;
}

TEST(FormatOutput, GBoundarySweepTableIsTheSweep) {
  const auto table = load(kSweepTable);
  const auto sweep = g_boundary_sweep();
  // Stops on a size difference, since the loop indexes both lists. The comparison then also fixes
  // the order and the exact hex spelling of the items.
  ASSERT_EQ(table.size(), sweep.size());
  for (std::size_t i = 0; i < sweep.size(); ++i) {
    EXPECT_EQ(table[i].fmt, sweep[i].fmt) << "line " << table[i].line;
    EXPECT_EQ(table[i].items, sweep[i].items) << "line " << table[i].line;
  }
}

TEST(FormatOutput, GBoundarySweepMatchesCommittedRecords) { expect_ours_match(load(kSweepTable)); }

// TARVEX_RECIO_REGEN_SWEEP=<file> with gfortran present writes the sweep table.
TEST(FormatOutput, GBoundarySweepMatchesGfortran) {
  if (!tarvex::testing::have_gfortran()) GTEST_SKIP() << "gfortran not installed";
  const char* regen = std::getenv("TARVEX_RECIO_REGEN_SWEEP");
  // The generated list has no expected records, so it serves only for regeneration; a comparison
  // needs the committed table.
  expect_gfortran_match(regen ? g_boundary_sweep() : load(kSweepTable), regen);
}

// The same engine behind a unit: records end in newlines, and a file unit gets what an
// in-memory record gets.
TEST(FormatOutput, UnitWriteMatchesInternal) {
  ScratchDir dir("unit");
  recio::OpenSpec conn;
  conn.file = "out.txt";
  conn.status = "replace";
  ASSERT_EQ(recio::open(21, conn), 0);
  // 1e-300 needs a three-digit exponent, and es12.4 then drops the letter E: "1.0000-300".
  double a[3] = {1.5, -2.25, 1e-300};
  ASSERT_EQ(recio::write(21, "(1x,3es12.4)", recio::arr(a, 3)), 0);
  // The slash ends a record, so this one write gives two lines.
  ASSERT_EQ(recio::write(21, "(i3/i3)", 1, 2), 0);
  ASSERT_EQ(recio::close(21), 0);
  EXPECT_EQ(tarvex::testing::slurp("out.txt"), "   1.5000E+00 -2.2500E+00  1.0000-300\n  1\n  2\n");
}

}  // namespace
