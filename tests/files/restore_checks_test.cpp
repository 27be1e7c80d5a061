// Bounds of the restored words: the table names the right records, a word outside its bounds
// ends the run naming the record, the word and the value, and the message reaches the user
// even when the damaged word is the output unit.
#include "files/restore_checks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "files/datafile.h"
#include "recio/recio.h"
#include "state/blocks.h"
#include "support/scratch.h"

namespace tarvex {
namespace {

using testing::ScratchDir;
using testing::slurp;

// Every checked word lies inside an item of a record with the name the message gives.
TEST(RestoreChecks, EveryWordLiesInTheRecordItNames) {
  for (const datafile::Bound& b : datafile::restore_bounds()) {
    const auto* p = reinterpret_cast<const unsigned char*>(b.base);
    bool found = false;
    std::vector<datafile::Row> rows = datafile::fixed_rows();
    for (const datafile::Row& row : datafile::symmetry_rows()) rows.push_back(row);
    for (const datafile::Row& row : rows) {
      if (row.id != b.record) continue;
      for (const datafile::Span& s : row.items) {
        const auto* lo = static_cast<const unsigned char*>(s.p);
        if (p >= lo && p + sizeof(std::int32_t) <= lo + s.bytes) found = true;
      }
    }
    EXPECT_TRUE(found) << b.word << " is not in record " << b.record;
  }
}

// A small consistent state: two atoms with an s and a p shell each (eight functions), output
// on "out".
void small_state() {
#define Z(x) std::memset(static_cast<void*>(&x), 0, sizeof x)
  Z(MOLDIMS), Z(JOBDIMS), Z(FILETAB), Z(KEYREG), Z(ANGTAB), Z(BASPRIM), Z(ATFUNCS), Z(ATOMORBS);
  Z(ATSHELLS), Z(CSHELLS), Z(ATOMS), Z(ECPDATA), Z(GUESSDIM), Z(ELECTRONS), Z(STATEKW);
  Z(GVBPAIRS), Z(GVBCOEF), Z(SHELLS), Z(HFSNAP), Z(STRIPGEOM), Z(RUNCTL), Z(STRIPDIR);
  Z(NXNLDIR), Z(PTCHG), Z(ZVARTAB), Z(ZMATCNT), Z(ZMATTAB), Z(ZMATDEF), Z(NEXTCMD);
  Z(SYMFLAGS), Z(SYMOPS), Z(SYMTYPES), Z(nbfsym), Z(isymso), Z(isymmo), Z(lcomp), Z(DCNTAB);
#undef Z
  MOLDIMS.natom = 2;
  JOBDIMS.nfb = 8;
  JOBDIMS.nmo = 8;
  ANGTAB.NCARTL(1) = 1;
  ANGTAB.NCARTL(2) = 3;
  ANGTAB.LOFFSET(2) = 1;
  BASPRIM.nprm(1) = 2;
  BASPRIM.nprm(2) = 2;
  for (int a = 1; a <= 2; ++a) {
    BASPRIM.lprm(1, a) = 1;
    BASPRIM.lprm(2, a) = 2;
    BASPRIM.iprmfn(1, a) = 4 * (a - 1);
    BASPRIM.iprmfn(2, a) = 4 * (a - 1) + 1;
    ATFUNCS.nbfa(a) = 4;
    ATFUNCS.ibfa(a) = 4 * (a - 1);
  }
  IOUNIT.iout = 6;
  IOUNIT.ioutsav = 6;
  RUNCTL.ilog = 0;
  recio::OpenSpec s;
  s.file = "out";
  s.status = "replace";
  recio::open(6, s);
}

// Runs the check in a child on the small state changed by `damage`; returns the exit status
// and what the child wrote to "out".
std::string checked(const std::function<void()>& damage, int status) {
  EXPECT_EXIT(
      {
        small_state();
        damage();
        datafile::check_restored(datafile::start_units());
        std::exit(0);
      },
      ::testing::ExitedWithCode(status), "");
  return slurp("out");
}

TEST(RestoreChecks, ConsistentStatePasses) {
  ScratchDir dir("restore");
  checked([] {}, 0);
}

TEST(RestoreChecks, WordsOutsideTheirBoundsNameRecordWordAndValue) {
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  struct Case {
    std::function<void()> damage;
    const char* message;
  } cases[] = {
      {[] { MOLDIMS.natom = -1; }, " Data file record 3: natom = -1 is outside 0 .. 200"},
      {[] { ATFUNCS.nbfa(1) = -4; }, " Data file record 52: nbfa(1) = -4 is outside 0 .. 8"},
      // The functions of atom 2 must end within nfb.
      {[] { ATFUNCS.ibfa(2) = 5; }, " Data file record 54: ibfa(2) = 5 is outside 0 .. 4"},
      // iprmfn(2, 2) starts a p shell: three functions must follow it.
      {[] { BASPRIM.iprmfn(2, 2) = 6; },
       " Data file record 18: iprmfn(2,2) = 6 is outside 0 .. 5"},
      {[] { BASPRIM.lprm(2, 1) = 1048576; },
       " Data file record 13: lprm(2,1) = 1048576 is outside 1 .. 30"},
      {[] { JOBDIMS.ncore = kMin; },
       " Data file record 37: ncore = -2147483648 is outside 0 .. 8"},
      {[] { STATEKW.ngvbin = kMin; }, " Data file record 40: ngvbin = -2147483648 is outside"},
      {[] { isymso(5) = 4999; }, " Data file record 168: isymso(5) = 4999 is outside"},
      {[] { STRIPDIR.numnxn = std::numeric_limits<std::int32_t>::max(); },
       " Data file record 104: numnxn = 2147483647 is outside 0 .. 10000"},
  };
  for (const Case& c : cases) {
    ScratchDir dir("restore");
    const std::string out = checked(c.damage, 1);
    EXPECT_NE(out.find(c.message), std::string::npos) << c.message << "\n" << out;
    EXPECT_NE(out.find("ERROR: fatal error"), std::string::npos) << out;
  }
}

TEST(RestoreChecks, DamagedUnitWordsStillReportOnTheOutputFile) {
  for (const std::int32_t u : {50, -5, 81}) {
    ScratchDir dir("restore");
    // Unit 50 is the data file, open unformatted.
    recio::OpenSpec d;
    d.file = "fort.50";
    d.form = "unformatted";
    EXPECT_EXIT(
        {
          small_state();
          recio::open(50, d);
          const datafile::StartUnits before = datafile::start_units();
          IOUNIT.iout = u;
          datafile::check_restored(before);
          std::exit(0);
        },
        ::testing::ExitedWithCode(1), "");
    const std::string out = slurp("out");
    const std::string want = " Data file record 2: iout = " + std::to_string(u) + " names no output unit";
    EXPECT_NE(out.find(want), std::string::npos) << out;
    EXPECT_NE(out.find("Total cpu seconds"), std::string::npos) << out;
  }
}

}  // namespace
}  // namespace tarvex
