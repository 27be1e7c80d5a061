// Vector records: columns to records, the direct-access reader, ROTRD, HFREAD, error texts.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "files/vecrec.h"
#include "recio/recio.h"
#include "state/blocks.h"
#include "support/records.h"
#include "support/scratch.h"

namespace {

using namespace tarvex;
using tarvex::testing::ScratchDir;

using tarvex::testing::Keep;

using tarvex::testing::slurp;
using tarvex::testing::spit;

constexpr int kUnit = 33;

// Splits the file into its records and drops the framing, so a size counts data bytes only: three
// reals give 24.
std::vector<std::string> records_of(const std::string& f) { return tarvex::testing::unframe(f); }

void open_binary(int unit, const std::string& name, const std::string& status) {
  recio::OpenSpec s;
  s.file = name;
  s.status = status;
  s.form = "unformatted";
  ASSERT_EQ(recio::open(unit, s), 0);
}

TEST(VecRec, ColumnsOfAMatrixGoToConsecutiveRecords) {
  ScratchDir dir("vecrec");
  std::vector<double> a(200 * 3);
  std::vector<std::int32_t> ia(200 * 3);
  // Values rise from 0.5 and 1 and are never negative, so the -1 put into the read buffers below
  // cannot be mistaken for data.
  for (std::size_t i = 0; i < a.size(); ++i) a[i] = 0.5 * double(i + 1), ia[i] = std::int32_t(i + 1);
  open_binary(kUnit, "v.bin", "replace");
  // The arguments are the array, its column length in storage, the elements to take from each
  // column, and the number of columns. This call writes two records of three reals, the next one
  // three records of two integers.
  WRVEC2(kUnit, a.data(), 200, 3, 2);
  WRIVEC2(kUnit, ia.data(), 200, 2, 3);
  WRVEC2(kUnit, a.data(), 200, 0, 2);   // nothing for n = 0
  WRIVEC2(kUnit, ia.data(), 200, 3, 0); // nothing for ncol = 0
  recio::close(kUnit);
  const auto recs = records_of(slurp("v.bin"));
  // Two real and three integer records. The calls with a zero count add nothing, not even an empty
  // record.
  ASSERT_EQ(recs.size(), 5u);
  ASSERT_EQ(recs[0].size(), 24u);
  ASSERT_EQ(recs[1].size(), 24u);
  EXPECT_EQ(0, std::memcmp(recs[0].data(), &a[0], 24));    // elements 1..3
  // Column 2 starts 200 elements on, at a[200] = 100.5, although only three elements of column 1
  // were written.
  EXPECT_EQ(0, std::memcmp(recs[1].data(), &a[200], 24));  // elements 201..203
  for (int j = 0; j < 3; ++j) {
    ASSERT_EQ(recs[2 + j].size(), 8u);
    EXPECT_EQ(0, std::memcmp(recs[2 + j].data(), &ia[200 * j], 8));
  }

  std::vector<double> b(200 * 3, -1.0);
  std::vector<std::int32_t> ib(200 * 3, -1);
  open_binary(kUnit, "v.bin", "old");
  // With n = 0 no record is consumed despite ncol = 5, so the next call still starts at the first
  // record. The reads must follow the order of the writes.
  RDIVEC2(kUnit, ib.data(), 200, 0, 5);  // reads nothing, leaves the array
  EXPECT_EQ(ib[0], -1);
  RDVEC2(kUnit, b.data(), 200, 3, 2);
  RDIVEC2(kUnit, ib.data(), 200, 2, 3);
  recio::close(kUnit);
  for (int j = 0; j < 2; ++j)
    for (int i = 0; i < 3; ++i) EXPECT_EQ(b[200 * j + i], a[200 * j + i]);
  // The fourth row is the first one beyond n = 3, so it keeps its preset.
  EXPECT_EQ(b[3], -1.0);
  // Index 401 = 2 * 200 + 1 is row 2 of the third column, the last integer read.
  EXPECT_EQ(ib[401], ia[401]);
  EXPECT_EQ(ib[2], -1);
}

TEST(VecRec, SingleVectorsRoundTrip) {
  ScratchDir dir("vecrec");
  const double a[4] = {1.0, -2.0, 3.5, 1e300};
  const std::int32_t ia[3] = {7, -8, 9};
  open_binary(kUnit, "s.bin", "replace");
  WRVEC(kUnit, 4, a);
  WRIVEC(kUnit, 3, ia);
  // A negative count writes no record, which is why the file holds two records at the end and not
  // three.
  WRVEC(kUnit, -1, a);
  recio::close(kUnit);
  double b[4] = {};
  std::int32_t ib[3] = {};
  open_binary(kUnit, "s.bin", "old");
  RDVEC(kUnit, 4, b);
  RDIVEC(kUnit, 3, ib);
  recio::close(kUnit);
  EXPECT_EQ(0, std::memcmp(a, b, sizeof a));
  EXPECT_EQ(0, std::memcmp(ia, ib, sizeof ia));
  EXPECT_EQ(records_of(slurp("s.bin")).size(), 2u);
}

TEST(VecRec, DirectReaderTakesTheFirstElementsOfARecord) {
  ScratchDir dir("vecrec");
  recio::OpenSpec s;
  s.file = "d.bin";
  s.status = "replace";
  s.access = "direct";
  s.form = "unformatted";
  // The record length counts two units for each real.
  s.recl = 2 * 6;  // six reals
  ASSERT_EQ(recio::open(kUnit, s), 0);
  const double r1[6] = {1, 2, 3, 4, 5, 6}, r2[6] = {7, 8, 9, 10, 11, 12};
  ASSERT_EQ(recio::write_direct(kUnit, 1, recio::arr(r1, 6)), 0);
  ASSERT_EQ(recio::write_direct(kUnit, 2, recio::arr(r2, 6)), 0);
  double b[6] = {-1, -1, -1, -1, -1, -1};
  // Takes four reals from record 2, which gives 7 to 10. The rest of the record is dropped, and
  // b[4] and b[5] stay as they were.
  RDVECD(kUnit, 4, b, 2);
  recio::close(kUnit);
  EXPECT_EQ(b[0], 7.0);
  EXPECT_EQ(b[3], 10.0);
  EXPECT_EQ(b[4], -1.0);
}

TEST(VecRec, RotrdReadsThePairRecordOfUnit61) {
  Keep keep_moldims(MOLDIMS);
  Keep keep_pairrot(PAIRROT);
  ScratchDir dir("vecrec");
  recio::OpenSpec s;
  s.file = "rot.bin";
  s.status = "replace";
  s.access = "direct";
  s.form = "unformatted";
  s.recl = 2 * 373;
  ASSERT_EQ(recio::open(61, s), 0);
  MOLDIMS.natom = 3;
  std::vector<double> rec(373);
  for (int r = 1; r <= 9; ++r) {
    // The thousands give the record and the remainder the offset in it. Offsets stop at 372, so
    // the two cannot run into each other.
    for (int i = 0; i < 373; ++i) rec[i] = r * 1000 + i;
    ASSERT_EQ(recio::write_direct(61, r, recio::arr(rec.data(), 373)), 0);
  }
  // The first index selects a group of natom records. Swapped arguments would give record (3 - 1)
  // * 3 + 2 = 8 and values from 8000.
  ROTRD(2, 3);  // record (2 - 1) * 3 + 3 = 6
  recio::close(61);
  EXPECT_EQ(PAIRROT.pairv(1), 6000.0);
  // The record is laid out without gaps: pairv at offset 0, rotp at 3, rotd at 12, rotf at 48, and
  // the last element of rotg at 372. Element (3, 3) is the ninth of rotp, hence 3 + 8.
  EXPECT_EQ(PAIRROT.rotp(3, 3), 6000.0 + 3 + 8);
  EXPECT_EQ(PAIRROT.rotd(1, 1), 6000.0 + 12);
  EXPECT_EQ(PAIRROT.rotf(1, 1), 6000.0 + 48);
  EXPECT_EQ(PAIRROT.rotg(15, 15), 6372.0);
}

TEST(VecRec, HfreadCopiesTheSnapshot) {
  Keep keep_hfsnap(HFSNAP);
  Keep keep_energies(ENERGIES);
  Keep keep_orbener(ORBENER);
  Keep keep_jobdims(JOBDIMS);
  Keep keep_moldims(MOLDIMS);
  for (int i = 1; i <= 5000; ++i) HFSNAP.hfener(i) = 0.25 * i;
  for (int i = 1; i <= 4; ++i) HFSNAP.hfenergy(i) = -10.0 * i;
  for (int i = 1; i <= 8; ++i) HFSNAP.hfcount(i) = 100 + i;
  // Six words are preset but HFREAD sets only the first four, so words 5 and 6 must still be 1.0
  // afterwards.
  for (int i = 1; i <= 6; ++i) ENERGIES(i) = 1.0;
  HFREAD();
  EXPECT_EQ(ORBENER(1), 0.25);
  EXPECT_EQ(ORBENER(5000), 1250.0);
  EXPECT_EQ(ENERGIES(1), -10.0);
  EXPECT_EQ(ENERGIES(4), -40.0);
  EXPECT_EQ(ENERGIES(5), 1.0);
  EXPECT_EQ(ENERGIES(6), 1.0);
  // The counts are told apart by their last digit: word 1 goes to ncore, word 7 to ntrans and word
  // 8 to nham.
  EXPECT_EQ(JOBDIMS.ncore, 101);
  EXPECT_EQ(JOBDIMS.ntrans, 107);
  EXPECT_EQ(MOLDIMS.nham, 108);
}

// Runs f in a child with unit 6 on "out" and returns the output file.
template <typename F>
std::string fatal_output(F f) {
  // The child must end with status 1. If f returns, exit(0) makes the expectation fail. Changes to
  // IOUNIT and RUNCTL stay in the child, and only the file reaches the parent.
  EXPECT_EXIT(
      {
        recio::OpenSpec s;
        s.file = "out";
        recio::open(6, s);
        IOUNIT.iout = 6;
        RUNCTL.ilog = 0;
        f();
        std::exit(0);
      },
      ::testing::ExitedWithCode(1), "");
  return slurp("out");
}

// Returns the first matching line with its trailing blanks, or an empty string, so a missing
// message shows up as a plain mismatch.
std::string line_with(const std::string& text, const std::string& what) {
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line))
    if (line.find(what) != std::string::npos) return line;
  return "";
}

TEST(VecRecFailure, RealVectorReadAndWriteTexts) {
  ScratchDir dir("vecrec");
  {
    open_binary(kUnit, "short.bin", "replace");
    const double a[2] = {1, 2};
    WRVEC(kUnit, 2, a);
    recio::close(kUnit);
  }
  const std::string out = fatal_output([] {
    recio::OpenSpec s;
    s.file = "short.bin";
    s.status = "old";
    s.form = "unformatted";
    recio::open(kUnit, s);
    double b[3];
    RDVEC(kUnit, 3, b);  // the record holds two reals
  });
  const std::string line = line_with(out, "in subr rdvec");
  // The line is one leading blank and a text padded to 80 characters: 41 characters of message and
  // 39 blanks. The write message below has 38 and so gets 42.
  EXPECT_EQ(line, " Error reading from unit  33 in subr rdvec" + std::string(80 - 41, ' ')) << out;

  const std::string out2 = fatal_output([] {
    recio::OpenSpec s;
    s.file = "text.txt";  // a formatted unit takes no binary record
    recio::open(7, s);
    const double a[1] = {1};
    WRVEC(7, 1, a);
  });
  EXPECT_EQ(line_with(out2, "in subr wrvec"),
            " Error writing to unit  7 in subr wrvec" + std::string(80 - 38, ' '))
      << out2;
}

}  // namespace
