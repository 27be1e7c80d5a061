// Bounds of the restored words: the table names the right records, a word outside its bounds
// ends the run naming the record, the word and the value, and the message reaches the user
// even when the damaged word is the output unit.
#include "files/restore_checks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "files/datafile.h"
#include "files/journal_job.h"
#include "files/strip_store.h"
#include "oracles/dulm_job.h"
#include "oracles/sorpa_job.h"
#include "recio/recio.h"
#include "state/blocks.h"
#include "support/output.h"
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
      {[] { ATSHELLS.nshat(2) = 37; }, " Data file record 96: nshat(2) = 37 is outside 0 .. 36"},
      {[] { ATSHELLS.nshat(1) = -1; }, " Data file record 96: nshat(1) = -1 is outside 0 .. 36"},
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

// The whole bound table on the restored words of real jobs (water, water with symmetry for the
// symmetry records, and a guessed water job with GVB pairs for the pair and shell words): the
// first element of each entry, one above its upper bound and one below
// its lower bound, ends the run with the message of that very word.
TEST(RestoreChecks, EveryBoundRefusesOneBeyondEachEnd) {
  namespace fs = std::filesystem;
  ScratchDir scratch("restore-walk");
  ASSERT_TRUE(dulmtest::make_job("plain")) << slurp("mkjob.log");
  ASSERT_TRUE(dulmtest::make_job("sym", "--symmetry " + dulmtest::kSrc + "/examples/water/symtry.lis"))
      << slurp("mkjob.log");
  std::string why;
  ASSERT_TRUE(sorpatest::prepare_sorpa_job("pairs", {{2, 1, 1, 7}, {1, 3, 1, 8}}, &why)) << why;
  recio::close_all();
  const auto& table = datafile::restore_bounds();
  std::vector<bool> tested(table.size(), false);
  int cases = 0;
  for (const char* job : {"plain", "sym", "pairs"}) {
    recio::close_all();
    fs::current_path(job);
    datafile::restore_records();
    const datafile::StartUnits start = datafile::start_units();
    for (std::size_t i = 0; i < table.size(); ++i) {
      const datafile::Bound& b = table[i];
      if (tested[i]) continue;
      long r = 0, c = 0;
      for (long cc = 1; cc <= b.cols() && r == 0; ++cc)
        if (b.rows(cc) >= 1) r = 1, c = cc;
      if (r == 0) continue;
      tested[i] = true;
      const long lo = b.lo(r, c), hi = b.hi(r, c);
      std::vector<long> values;
      if (hi < std::numeric_limits<std::int32_t>::max()) values.push_back(hi + 1);
      if (lo > std::numeric_limits<std::int32_t>::min()) values.push_back(lo - 1);
      std::string name = b.word;
      if (b.ld == 0) name += "(" + std::to_string(r) + ")";
      if (b.ld > 0) name += "(" + std::to_string(r) + "," + std::to_string(c) + ")";
      // Every checked word in use is bounded on one side at least.
      EXPECT_FALSE(values.empty()) << "record " << b.record << " " << name << " takes any value";
      auto* word = const_cast<std::int32_t*>(b.base + (r - 1) + (c - 1) * b.ld);
      for (const long v : values) {
        SCOPED_TRACE(std::string(job) + " record " + b.record + " " + name + " = " + std::to_string(v));
        const std::string out = testing::unit6_fatal_output([&] {
          *word = static_cast<std::int32_t>(v);
          datafile::check_restored(start);
        });
        const std::string want = " Data file record " + std::string(b.record) + ": " + name + " = " +
                                 std::to_string(v) + " is outside " + std::to_string(lo) + " .. " +
                                 std::to_string(hi) + "\n";
        EXPECT_NE(out.find(want), std::string::npos) << want << out;
        ++cases;
      }
    }
    recio::close_all();
    fs::current_path("..");
  }
  std::string untested;
  for (std::size_t i = 0; i < table.size(); ++i)
    if (!tested[i]) untested += std::string(" ") + table[i].record + ":" + table[i].word;
  std::printf("bounds walked: %d cases; entries with no element in these jobs:%s\n", cases, untested.c_str());
  EXPECT_GT(cases, 150);
}

// The labels with slots in the directory now restored, by base.
std::vector<std::pair<std::int32_t, std::int32_t>> labels_by_base() {
  std::vector<std::pair<std::int32_t, std::int32_t>> v;  // (base, label)
  for (std::int32_t label = 1; label <= 5000; ++label)
    if (STRIPDIR.indnxn(label) >= 0) v.push_back({STRIPDIR.indnxn(label), label});
  std::sort(v.begin(), v.end());
  return v;
}

// A job whose short-lived labels are kept in the pool (--iopt 5=1): after a dulm run their slots
// hold this program's marks; another program of the suite leaves its own pool offsets there.
// To the next run those slots are never written: it neither refuses the job nor writes at those
// records, and leaves the store as it leaves the job with the marks. A label on the file that
// names a record beyond the store is still refused.
TEST(StoreDirectory, PoolSlotsSavedByAnotherProcessAreNeverWritten) {
  namespace fs = std::filesystem;
  using journaltest::job_files;
  using journaltest::same_bytes;
  ScratchDir scratch("pool-slots");
  ASSERT_TRUE(dulmtest::make_job("marks", "--iopt 5=1")) << slurp("mkjob.log");
  ASSERT_EQ(dulmtest::run_tarvex("marks"), 0) << slurp("marks/out");
  fs::copy("marks", "foreign", fs::copy_options::recursive);
  dulmtest::load_job("foreign");
  std::int32_t offset = 123457, file_label = 0, pool_label = 0;
  for (const auto& [base, label] : labels_by_base()) {
    if (!kept_in_pool(label)) {
      file_label = file_label == 0 ? label : file_label;
      continue;
    }
    pool_label = label;
    for (long k = 1; k <= STRIPGEOM.nstrip; ++k)
      if (STRIPDIR.inxn(base + k) == -1) STRIPDIR.inxn(base + k) = offset, offset += 1000;
  }
  const std::int32_t numnxn = STRIPDIR.numnxn;
  dulmtest::save_job();
  ASSERT_NE(pool_label, 0);
  ASSERT_GT(offset, 123457);
  fs::copy("foreign", "file-label", fs::copy_options::recursive);

  const auto size81 = fs::file_size("foreign/fort.81");
  ASSERT_EQ(dulmtest::run_tarvex("foreign"), 0) << slurp("foreign/out");
  ASSERT_EQ(dulmtest::run_tarvex("marks"), 0) << slurp("marks/out");
  EXPECT_EQ(fs::file_size("foreign/fort.81"), size81);
  EXPECT_TRUE(same_bytes(job_files("foreign").s81, job_files("marks").s81));

  // Read before this process writes it, such a label is empty.
  dulmtest::load_job("file-label");
  const std::string out = testing::unit6_fatal_output([&] {
    const std::int32_t n = JOBDIMS.nfb;
    std::vector<double> a(static_cast<std::size_t>(n) * n);
    RDSTRIP(n, n, pool_label, 0, a.data());
  });
  char empty[80];
  std::snprintf(empty, sizeof empty, "\n  Record %6d of IO unit  81 (ionbyn) is empty\n", pool_label);
  EXPECT_NE(out.find(empty), std::string::npos) << out;
  // A label on the file keeps its records checked.
  STRIPDIR.inxn(STRIPDIR.indnxn(file_label) + 1) = 123457;
  dulmtest::save_job();
  journaltest::refused_run_keeps_job("file-label", " Data file record 104: label " + std::to_string(file_label) +
                                                       " strip 1 names record 123457 of unit 81, beyond numnxn = " +
                                                       std::to_string(numnxn));
}

// The packed store's records are scratch of the process that wrote them: entries in the data
// file with no fort.82 behind them are taken; two labels naming one record are still refused.
TEST(StoreDirectory, PackedStoreEntriesAreScratchOfTheirProcess) {
  namespace fs = std::filesystem;
  ScratchDir scratch("packed-scratch");
  ASSERT_TRUE(dulmtest::make_job("job", "--iopt 5=1")) << slurp("mkjob.log");
  dulmtest::load_job("job");
  NXNLDIR.ntrirec = 2;
  NXNLDIR.indtri(5) = 1;
  NXNLDIR.indtri(7) = 2;
  dulmtest::save_job();
  fs::remove("job/fort.82");
  // Killed inside its writes, such a job is put back by the next start like any other (an empty
  // fort.82, which the next start's own opening would make).
  fs::copy("job", "pristine", fs::copy_options::recursive);
  std::fclose(std::fopen("pristine/fort.82", "w"));
  EXPECT_GE(journaltest::killed_runs_are_put_back("pristine", {{0, 0}, {20000, 0}}), 1);
  ASSERT_EQ(dulmtest::run_tarvex("job"), 0) << slurp("job/out");
  EXPECT_TRUE(testing::has_line(testing::file_lines("job/out"), "  end of program dulm"));
  dulmtest::load_job("job");
  EXPECT_EQ(NXNLDIR.indtri(5), 1);
  NXNLDIR.indtri(7) = 1;
  dulmtest::save_job();
  journaltest::refused_run_keeps_job("job", " Data file record 105: labels 5 and 7 both name record 1 of unit 82");
}

// Two labels whose slot ranges share one slot: the last label's last slot, a pool mark, is
// also the first slot of a label moved behind it, so no record is named twice and only the
// ranges tell. A run would keep the two labels' strips in one slot.
TEST(StoreDirectory, SlotRangesThatShareOneSlotAreRefused) {
  ScratchDir scratch("one-slot");
  ASSERT_TRUE(dulmtest::make_job("job", "--iopt 5=1 --strip-columns 12")) << slurp("mkjob.log");
  ASSERT_EQ(dulmtest::run_tarvex("job"), 0) << slurp("job/out");
  dulmtest::load_job("job");
  const long nstrip = STRIPGEOM.nstrip;
  ASSERT_GE(nstrip, 2);
  const auto labels = labels_by_base();
  ASSERT_GE(labels.size(), 2u);
  const auto [last_base, last_label] = labels.back();
  const std::int32_t moved_label = labels.front().second;
  ASSERT_EQ(STRIPDIR.inxn(last_base + nstrip), -1);  // a pool strip of the last label
  const std::int32_t moved = static_cast<std::int32_t>(last_base + nstrip - 1);
  for (long k = 1; k <= nstrip; ++k) STRIPDIR.inxn(STRIPDIR.indnxn(moved_label) + k) = 0;
  STRIPDIR.indnxn(moved_label) = moved;
  STRIPDIR.nxnlook = std::max(STRIPDIR.nxnlook, static_cast<std::int32_t>(moved + nstrip));
  dulmtest::save_job();
  journaltest::refused_run_keeps_job("job", " Data file record 104: labels " + std::to_string(last_label) + " and " +
                                                std::to_string(moved_label) + " share slots of the strip directory");
}

}  // namespace
}  // namespace tarvex
