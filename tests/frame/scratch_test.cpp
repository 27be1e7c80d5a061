// Scratch files: record lengths of the openers and the record writer.
#include "frame/scratch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "frame/memory.h"
#include "recio/recio.h"
#include "state/blocks.h"
#include "support/output.h"
#include "support/scratch.h"

namespace tarvex {
namespace {

using tarvex::testing::ScratchDir;
using tarvex::testing::slurp;

class ScratchFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // A FORTnn variable inherited from the shell would attach the unit to another file name, and
    // the checks that read fort.81 and fort.82 would then look at the wrong file.
    for (int u : {61, 69, 71, 72, 81, 82, 75, 76, 77, 78, 79, 90, 91, 92}) {
      unsetenv(("FORT" + std::to_string(u)).c_str());
    }
    // The expected lengths follow from these sizes: 3 columns of 10 make 30 reals, and a packed
    // triangle of 10 makes 10*11/2 = 55 reals.
    JOBDIMS.nfb = 10;
    JOBDIMS.nocc = 4;
    RUNCTL.mtrip = 3;
    IOUNIT.iout = 6;
    JOBOPTS.iopt.fill(0);
    JOBOPTS.iprt.fill(0);
    MEMINIT();
  }
  // Units outlive a test unless closed, so the next opener would meet them still connected. This
  // runs before dir_ is destroyed.
  void TearDown() override { recio::close_all(); }
  ScratchDir dir_{"scratch"};
};

// Lengths come back in 4-byte words, so 30 reals read as 60. The checks are non-fatal, and a wrong
// unit still returns its recl for the caller to compare.
std::int64_t recl_of(int unit) {
  const auto info = recio::inquire(unit);
  EXPECT_TRUE(info.opened) << "unit " << unit;
  EXPECT_TRUE(info.direct) << "unit " << unit;
  EXPECT_FALSE(info.formatted) << "unit " << unit;
  return info.recl;
}

TEST_F(ScratchFiles, InitioRecordLengths) {
  INITIO();
  EXPECT_EQ(recl_of(81), 60);   // 30 reals: one strip of 3 columns of 10
  EXPECT_EQ(recl_of(82), 110);  // 55 reals: the packed triangle
  EXPECT_EQ(recl_of(69), 256);
  EXPECT_EQ(recl_of(71), 256);
  EXPECT_EQ(recl_of(72), 256);
  EXPECT_EQ(recl_of(61), 746);
  EXPECT_NE(recio::inquire(81).name.find("fort.81"), std::string::npos);
}

TEST_F(ScratchFiles, UnitsAttachToTheEnvironmentName) {
  // The name is taken when the unit is opened, so the variable must be set before INITIO and can
  // be dropped right after it.
  setenv("FORT81", "strips.dat", 1);
  INITIO();
  unsetenv("FORT81");
  std::vector<double> v(30, 1.0);
  WRVECD(81, 30, v.data(), 1);
  // The file is read while its unit is still open, so the record has to be flushed first; 30 reals
  // * 8 bytes = 240.
  recio::flush(81);
  EXPECT_EQ(slurp("strips.dat").size(), 240u);
}

TEST_F(ScratchFiles, DormantOpenerRecordLengths) {
  struct Case {
    std::function<void()> open;
    std::vector<std::pair<int, std::int64_t>> units;
  };
  // Most openers that take an argument count it in reals, so 7 gives 14 words. IORCI2 and IORCUTD
  // use it as words: 7 stays 7 and 9 stays 9.
  const std::vector<Case> cases = {
      {[] { INITIO2(7); }, {{80, 14}}},
      {[] { IORCI2(7); }, {{93, 7}}},
      {[] { IORCI3(7); }, {{75, 14}, {76, 14}, {77, 14}, {51, 14}, {52, 14}, {53, 14}, {54, 14}}},
      {[] { LMPIO2(5); }, {{60, 10}}},
      {[] { LMPIO3(5); }, {{63, 10}}},
      {[] { LMPIO4(5); }, {{93, 10}}},
      {[] { LMPIOC(5); }, {{91, 10}}},
      {[] { IOGS(); }, {{90, 200}, {91, 100}}},
      {[] { INITBMAT(); }, {{99, 48}, {92, 80}, {93, 48}, {95, 48}, {91, 80}, {94, 48}}},
      {[] { IOCPPOST(); }, {{91, 80}, {92, 80}}},
      {[] { INITIOCP(); }, {{78, 80}, {77, 80}, {79, 48}}},
      {[] { INITIOCPOP(); }, {{75, 32}, {76, 200}, {78, 80}, {77, 80}, {79, 80}}},
      {[] { INITIO3(9); }, {{90, 18}}},
      {[] { INITIO4(9); }, {{54, 18}}},
      {[] { INITIO5(9); }, {{78, 18}}},
      {[] { INITIO6(9); }, {{78, 18}, {77, 18}}},
      {[] { IOEPSILON(9); }, {{75, 18}}},
      {[] { IOLANG(9); }, {{76, 18}}},
      {[] { INITIONB(9); }, {{81, 18}}},
      {[] { IODFTGK(); }, {{91, 240}}},
      {[] { IORCUTD(9); }, {{86, 9}}},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    cases[i].open();
    for (const auto& [unit, words] : cases[i].units) EXPECT_EQ(recl_of(unit), words) << "case " << i;
    // Unit numbers recur with other lengths, such as 93 with 7, 10 and 48 words, so each case has
    // to start with its units closed.
    recio::close_all();
  }
}

// The first `reals` reals of record rec of a direct-access file with records of `lrec` reals.
std::vector<double> record(const std::string& file, int rec, int reals, int lrec = 0) {
  if (lrec == 0) lrec = reals;
  const std::string bytes = slurp(file);
  std::vector<double> v(reals);
  // Records count from 1 and a real takes 8 bytes: record 2 with lrec 55 starts at byte 440.
  const std::size_t start = static_cast<std::size_t>(rec - 1) * lrec * 8;
  EXPECT_GE(bytes.size(), start + reals * 8);
  // EXPECT_GE does not stop the function, so a short file is tested again here; the result then
  // stays all zeros instead of reading past the bytes.
  if (bytes.size() >= start + reals * 8) std::memcpy(v.data(), bytes.data() + start, reals * 8);
  return v;
}

TEST_F(ScratchFiles, WrvecdPadsShortVectorsAndSkipsEmptyOnes) {
  INITIO();
  std::vector<double> full(30), part(29, 4.5);
  for (int i = 0; i < 30; ++i) full[i] = i + 0.25;
  WRVECD(81, 30, full.data(), 2);
  const std::int32_t live = MEMTAB.narrays;
  WRVECD(81, 29, part.data(), 1);
  EXPECT_EQ(MEMTAB.narrays, live);  // the padding array is released again
  // Aimed at record 2, which already holds full. Had an empty vector been padded like a short one,
  // the comparison of record 2 below would find zeros.
  WRVECD(81, 0, part.data(), 2);    // writes nothing
  recio::flush(81);
  EXPECT_EQ(slurp("fort.81").size(), 480u);  // two whole records
  EXPECT_EQ(record("fort.81", 2, 30), full);
  auto r1 = record("fort.81", 1, 30);
  EXPECT_TRUE(std::equal(part.begin(), part.end(), r1.begin()));
  EXPECT_EQ(r1[29], 0.0);
  // WRVECD2 writes v(1..n) as the record, whatever its length.
  WRVECD2(82, 3, full.data(), 2);
  recio::flush(82);
  auto r2 = record("fort.82", 2, 3, 55);
  EXPECT_TRUE(std::equal(r2.begin(), r2.end(), full.begin()));
}

std::string fatal_output(const std::function<void()>& f) { return testing::unit6_fatal_output(f); }

TEST_F(ScratchFiles, WrvecdRefusesWhatTheRecordCannotHold) {
  INITIO();
  std::vector<double> v(31, 1.0);
  // One real more than the 30 the record holds, the smallest length that must be refused.
  const std::string out = fatal_output([&] { WRVECD(81, 31, v.data(), 1); });
  EXPECT_NE(out.find(" Error writing to unit 81 in subr wrvecd"), std::string::npos) << out;
  EXPECT_EQ(slurp("fort.81").size(), 0u);
}

}  // namespace
}  // namespace tarvex
