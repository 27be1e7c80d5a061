// Formatted input: blank fields, implied decimals, exponent forms, scale factors, blank control
// and bad fields, with the expected values kept here and checked against gfortran when present.
#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "core/ftext.h"
#include "recio/oracle.h"
#include "recio/recio.h"
#include "support/scratch.h"

namespace {

using namespace tarvex;

struct InCase {
  const char* fmt;
  const char* rec;
  char kind;         // d double, f float, i int32, l logical, a text of 6, t text of 3
  const char* want;  // hex bits (d, f), decimal (i), T/F (l), text (a); "ERR" for a conversion error
};

// clang-format off
const InCase kCases[] = {
  {"(f10.3)", "     12345", 'd', "4028B0A3D70A3D71"},   // implied decimals: 12.345
  {"(f10.3)", "   12345.0", 'd', "40C81C8000000000"},   // a point overrides them
  {"(f10.3)", "          ", 'd', "0000000000000000"},   // blank field is zero
  {"(f6.2)",  "",           'd', "0000000000000000"},   // short record padded with blanks
  {"(f10.2)", "1.5e3",      'd', "4097700000000000"},
  {"(e10.2)", " 1.5d3",     'd', "4097700000000000"},
  {"(e10.2)", " 1.5D-3",    'd', "3F589374BC6A7EFA"},
  {"(f8.2)",  "  1234+2",   'd', "4093480000000000"},   // bare-sign exponent: 12.34e2
  {"(f8.2)",  " 1.5-1",     'd', "3FC3333333333333"},
  {"(f8.0)",  "  -0.125",   'd', "BFC0000000000000"},
  {"(bz,f6.2)", "1 2 3 ",   'd', "408FE26666666666"},   // BZ: inner and trailing blanks are zeros
  {"(bn,f6.2)", "1 2 3 ",   'd', "3FF3AE147AE147AE"},   // BN: blanks ignored, 123 -> 1.23
  {"(d25.0)", "  1.2345678901234567D+02", 'd', "405EDD3C07FB4C98"},
  {"(d25.0)", "  0.1000000000000000D+00", 'd', "3FB999999999999A"},
  {"(2p,f8.3)", "1.5",      'd', "3F8EB851EB851EB8"},   // scale divides without an exponent
  {"(2p,e10.3)", "1.5e2",   'd', "4062C00000000000"},   // and does nothing with one
  {"(f10.3)", "   1.0e400", 'd', "7FF0000000000000"},
  {"(f6.3)",  "  12ab",     'd', "ERR"},
  {"(f6.3)",  "1.2.3",      'd', "ERR"},
  {"(e8.3)",  "  -.5e-1",   'd', "BFA999999999999A"},
  {"(f12.0)", "0.1",        'f', "3DCCCCCD"},
  {"(f12.0)", "1.00000006", 'f', "3F800001"},
  {"(f12.0)", "16777217",   'f', "4B800000"},
  {"(i5)",    "  -12",      'i', "-12"},
  {"(i5)",    "     ",      'i', "0"},
  {"(i5)",    "+7   ",      'i', "7"},
  {"(bz,i5)", " 1 2 ",      'i', "1020"},
  {"(i3)",    "1.5",        'i', "ERR"},
  {"(i3)",    " a1",        'i', "ERR"},
  {"(i12)",   " 99999999999", 'i', "ERR"},
  {"(2x,i2)", "xx42",       'i', "42"},
  {"(t3,i2)", "..42",       'i', "42"},
  {"(l3)",    " .T",        'l', "T"},
  {"(l5)",    "false",      'l', "F"},
  {"(l2)",    " x",         'l', "ERR"},
  {"(a)",     "abc",        'a', "abc   "},
  {"(a3)",    "abcdef",     'a', "abc   "},
  {"(a8)",    "abcdefgh",   'a', "cdefgh"},  // a field wider than the item keeps its right end
  // an exponent letter or sign needs digits; blanks right after the letter are skipped
  {"(e4.1)",  "1.5E",       'd', "ERR"},
  {"(d5.0)",  "2.5D+",      'd', "ERR"},
  {"(f4.1)",  "1.5+",       'd', "ERR"},
  {"(f6.1)",  "1.5e+ ",     'd', "ERR"},
  {"(bz,f5.1)", "1.5e ",    'd', "ERR"},
  {"(bz,f6.1)", "1.5e+ ",   'd', "3FF8000000000000"},   // BZ: the blank is the digit
  {"(f6.1)",  "1.5e 3",     'd', "4097700000000000"},
  {"(bz,f6.1)", "1.5e3 ",   'd', "4632EEC2EB3869AF"},   // 1.5e30
  {"(f3.0)",  "+e+",        'd', "ERR"},
  {"(f1.0)",  "e",          'd', "ERR"},
  {"(e12.0)", "1e9999",     'd', "7FF0000000000000"},
  {"(e12.0)", "1e-9999",    'd', "0000000000000000"},
  {"(e12.0)", "1e10000",    'd', "ERR"},                // exponents stop at 9999
  // no digits at all read as zero
  {"(f4.0)",  " -  ",       'd', "0000000000000000"},
  {"(f1.0)",  ".",          'd', "0000000000000000"},
  {"(f1.0)",  "+",          'd', "0000000000000000"},
  {"(f2.0)",  "-.",         'd', "8000000000000000"},
  {"(f3.0)",  ".e5",        'd', "0000000000000000"},
  {"(f3.0)",  "--4",        'd', "8000000000000000"},   // a bare exponent sign after the sign
  {"(f3.0)",  "+- ",        'd', "ERR"},
  {"(i4)",    " -  ",       'i', "ERR"},
  // a short record's padding is no part of the field
  {"(bz,i6)", "+36",        'i', "36"},
  {"(bz,f6.2)", "+36",      'd', "3FD70A3D70A3D70A"},   // 0.36
  {"(bz,f4.1)", "1",        'd', "3FB999999999999A"},   // 0.1
  {"(bz,f4.1)", " 1  ",     'd', "4024000000000000"},   // 10.0: blanks in the record are zeros
  {"(a9)",    "Y",          't', "Y  "},
  {"(a9)",    "abcdefg",    't', "efg"},
  // the text's trailing blanks are dropped first, unless the format holds BZ or a slash
  {"(i2)",    "+ ",         'i', "ERR"},                // the field ends at the sign
  {"(bn,i3)", "+  ",        'i', "ERR"},
  {"(t2,i2)", "x+ ",        'i', "ERR"},
  {"(i2)",    "+ x",        'i', "0"},                  // blanks before a nonblank stay
  {"(bz,i2)", "+ ",         'i', "0"},
  {"(i2,bz)", "+ ",         'i', "0"},
  {"(i2,:/)", "+ ",         'i', "0"},
  {"(i2,'/b')", "+ ",       'i', "ERR"},                // a literal is no slash
  {"(e5.1)",  "1.5+ ",      'd', "ERR"},
  {"(e6.1)",  "1.5E+ ",     'd', "ERR"},
  {"(a5)",    "ab   ",      't', "ab "},
  {"(a5,:,bz)", "ab   ",    't', "   "},
};

// External records keep their trailing blanks.
const InCase kExternalCases[] = {
  {"(i2)",    "+ ",         'i', "0"},                  // a sign followed by blanks is zero
  {"(i4)",    " -  ",       'i', "0"},
  {"(i3)",    "+ 1",        'i', "1"},
  {"(g3.0)",  "+  ",        'i', "0"},
  {"(bz,i3)", "+  ",        'i', "0"},
  {"(i1)",    "+",          'i', "ERR"},                // a sign that ends the field is not
  {"(i3)",    "+",          'i', "ERR"},                // nor one where a short record ends
  {"(i3)",    "  +",        'i', "ERR"},
  {"(e5.1)",  "1.5+ ",      'd', "3FF8000000000000"},   // an exponent sign followed by blanks is 10^0
  {"(e6.1)",  "1.5E+ ",     'd', "3FF8000000000000"},
  {"(f6.1)",  "1.5e- ",     'd', "3FF8000000000000"},
  {"(d7.1)",  "1.5d+  ",    'd', "3FF8000000000000"},
  {"(f5.0)",  "1e + ",      'd', "3FF0000000000000"},
  {"(e10.3)", "  -1.5e-  ", 'd', "BFF8000000000000"},
  {"(es10.3)", "  -1.5+   ", 'd', "BFF8000000000000"},
  {"(g10.3)", "  -1.5+   ", 'd', "BFF8000000000000"},
  {"(bz,e5.1)", "1.5+ ",    'd', "3FF8000000000000"},
  {"(f12.0)", "0.25e- ",    'f', "3E800000"},
  {"(e8.1)",  "1.5E+ 2 ",   'd', "4062C00000000000"},   // blanks inside the exponent are dropped
  {"(e5.1)",  "1.5E ",      'd', "ERR"},                // the letter alone, blanks after it skipped
  {"(bz,e5.1)", "1.5E ",    'd', "ERR"},
  {"(f4.1)",  "1.5+",       'd', "ERR"},
  {"(f4.0)",  "1e +",       'd', "ERR"},
  {"(f6.1)",  "1.5+ ",      'd', "3FF8000000000000"},   // a short record: the sign has a blank
  {"(f4.0)",  "1+ x",       'd', "ERR"},
  {"(f4.0)",  " -  ",       'd', "0000000000000000"},
  {"(f3.0)",  "+- ",        'd', "0000000000000000"},   // no digits, exponent 0
  {"(e8.3)",  "-- ",        'd', "8000000000000000"},
  {"(a5)",    "ab   ",      't', "   "},
};
// clang-format on

std::string hexd(double x) {
  char b[32];
  std::snprintf(b, sizeof b, "%016llX", static_cast<unsigned long long>(std::bit_cast<std::uint64_t>(x)));
  return b;
}
std::string hexf(float x) {
  char b[16];
  std::snprintf(b, sizeof b, "%08X", std::bit_cast<std::uint32_t>(x));
  return b;
}

// Reads one item from the case's record: the text itself, or its line in a file on unit 31.
template <class T>
int read_one(const InCase& c, bool external, T&& item) {
  if (!external) return recio::read_internal(c.rec, c.fmt, item);
  tarvex::testing::spit("rec.txt", std::string(c.rec) + "\n");
  recio::OpenSpec conn;
  conn.file = "rec.txt";
  conn.status = "old";
  if (int st = recio::open(31, conn)) return st;
  const int st = recio::read(31, c.fmt, item);
  recio::close(31);
  return st;
}

// Our result of one case, in the notation of the table.
std::string ours(const InCase& c, bool external = false) {
  int st = 0;
  std::string got;
  switch (c.kind) {
    case 'd': {
      double x = -99;
      st = read_one(c, external, x);
      got = hexd(x);
      break;
    }
    case 'f': {
      float x = -99;
      st = read_one(c, external, x);
      got = hexf(x);
      break;
    }
    case 'i': {
      std::int32_t x = -99;
      st = read_one(c, external, x);
      got = std::to_string(x);
      break;
    }
    case 'l': {
      std::int32_t x = -99;
      st = read_one(c, external, recio::Logical4{&x});
      got = x ? "T" : "F";
      break;
    }
    case 'a': {
      FText<6> t;
      st = read_one(c, external, recio::Txt{t.c, 6});
      got = t.str();
      break;
    }
    case 't': {
      FText<3> t;
      st = read_one(c, external, recio::Txt{t.c, 3});
      got = t.str();
      break;
    }
  }
  if (st == recio::E_CONVERT) return "ERR";
  if (st != 0) return "status " + std::to_string(st);
  return got;
}

TEST(FormatInput, Table) {
  for (const InCase& c : kCases) {
    std::string want = c.want;
    EXPECT_EQ(ours(c), want) << c.fmt << " '" << c.rec << "'";
  }
}

TEST(FormatInput, ExternalTable) {
  tarvex::testing::ScratchDir dir("fext");
  for (const InCase& c : kExternalCases) {
    std::string want = c.want;
    EXPECT_EQ(ours(c, true), want) << c.fmt << " '" << c.rec << "'";
  }
}

// gfortran's results of the cases, one line each: read from the text itself, or from a file of
// the one record (r<k>.txt).
void check_gfortran(std::span<const InCase> cases, bool external) {
  std::ostringstream src;
  src << "program r\n  implicit none\n  character(len=40) :: line\n  real(8) :: d\n  real(4) :: f\n"
      << "  integer :: i, ios\n  logical :: l\n  character(len=6) :: a\n  character(len=3) :: t\n"
      << "  open(10, file='out.txt', status='replace')\n";
  int k = 0;
  for (const InCase& c : cases) {
    const char var[2] = {c.kind, 0};
    if (external) {
      const std::string name = "r" + std::to_string(k++) + ".txt";
      tarvex::testing::spit(name, std::string(c.rec) + "\n");
      src << "  open(11, file='" << name << "', status='old')\n";
      src << "  read(11, " << tarvex::testing::fortran_string(c.fmt) << ", iostat=ios) " << var << "\n";
      src << "  close(11)\n";
    } else {
      src << "  line = " << tarvex::testing::fortran_string(c.rec) << "\n";
      src << "  read(line(1:" << std::max<std::size_t>(1, std::string(c.rec).size()) << "), "
          << tarvex::testing::fortran_string(c.fmt) << ", iostat=ios) " << var << "\n";
    }
    src << "  if (ios /= 0) then\n    write(10,'(a)') 'ERR'\n  else\n";
    switch (c.kind) {
      case 'd': src << "    write(10,'(z16.16)') d\n"; break;
      case 'f': src << "    write(10,'(z8.8)') f\n"; break;
      case 'i': src << "    write(10,'(i0)') i\n"; break;
      case 'l': src << "    write(10,'(l1)') l\n"; break;
      case 'a': src << "    write(10,'(a)') a\n"; break;
      case 't': src << "    write(10,'(a)') t\n"; break;
    }
    src << "  end if\n";
  }
  src << "  close(10)\nend program\n";
  std::string log;
  ASSERT_TRUE(tarvex::testing::run_fortran(src.str(), log)) << log;
  std::istringstream in(tarvex::testing::slurp("out.txt"));
  std::string line;
  for (const InCase& c : cases) {
    ASSERT_TRUE(std::getline(in, line));
    std::string want = c.want;
    if (c.kind == 'a') line.resize(6, ' ');
    if (c.kind == 't') line.resize(3, ' ');
    // an empty record read by gfortran's internal read of line(1:1) is one blank: same result
    EXPECT_EQ(line, want) << "gfortran" << (external ? " (external): " : ": ") << c.fmt << " '" << c.rec << "'";
  }
}

TEST(FormatInput, TableMatchesGfortran) {
  if (!tarvex::testing::have_gfortran()) GTEST_SKIP() << "gfortran not installed";
  tarvex::testing::ScratchDir dir("fin");
  check_gfortran(kCases, false);
}

TEST(FormatInput, ExternalTableMatchesGfortran) {
  if (!tarvex::testing::have_gfortran()) GTEST_SKIP() << "gfortran not installed";
  tarvex::testing::ScratchDir dir("fine");
  check_gfortran(kExternalCases, true);
}

}  // namespace
