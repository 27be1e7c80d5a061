// Strip store: round trips on file and in the pool, directory bookkeeping, the packed store,
// and the refusals of bad requests.
#include "files/strip_store.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "files/datafile.h"
#include "frame/memory.h"
#include "frame/scratch.h"
#include "recio/recio.h"
#include "state/blocks.h"
#include "support/output.h"
#include "support/scratch.h"
#include "support/strip_setup.h"

namespace tarvex {
namespace {

using tarvex::testing::ScratchDir;
using tarvex::testing::slurp;

// Strip geometry of nfb functions in strips of mtrip columns (the last strip takes the rest),
// an empty directory and a fresh pool; units 81 and 82 opened.
void setup_store(std::int32_t nfb, std::int32_t mtrip) {
  JOBDIMS.nfb = nfb;
  RUNCTL.mxstrip = 5000;
  IOUNIT.iout = 6;
  testing::empty_strip_store(nfb, mtrip);
}

std::vector<double> random_matrix(std::int64_t n, unsigned seed) {
  std::mt19937 g(seed);
  std::uniform_real_distribution<double> d(-1.0, 1.0);
  std::vector<double> a(static_cast<std::size_t>(n));
  for (auto& x : a) x = d(g);
  return a;
}

class StripStore : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("FORT81");
    unsetenv("FORT82");
    unsetenv("FORT50");
  }
  void TearDown() override { recio::close_all(); }
  ScratchDir dir_{"strips"};
};

// Runs f in a child process with the output unit on a file; expects the fatal exit and returns
// what the child wrote on the output unit.
std::string fatal_output(const std::function<void()>& f) { return testing::unit6_fatal_output(f); }

struct Geometry {
  std::int32_t nfb, mtrip, iopt5, label;
};

class StripRoundTrip : public StripStore, public ::testing::WithParamInterface<Geometry> {};

TEST_P(StripRoundTrip, WholeStripsAndChunksAgree) {
  const Geometry g = GetParam();
  setup_store(g.nfb, g.mtrip);
  JOBOPTS.iopt(5) = g.iopt5;
  const std::int32_t n = g.nfb;
  const std::int64_t nn = std::int64_t{n} * n;

  // Whole matrix in, whole and strip by strip out.
  auto a = random_matrix(nn, 1);
  WRSTRIP(n, n, g.label, 0, a.data());
  std::vector<double> b(nn, 7.0);
  RDSTRIP(n, n, g.label, 0, b.data());
  EXPECT_EQ(a, b);
  std::int32_t col = 0;
  for (std::int32_t k = 1; k <= STRIPGEOM.nstrip; ++k) {
    const std::int32_t nc = STRIPGEOM.ncol(k);
    std::vector<double> s(static_cast<std::size_t>(nc) * n, 9.0);
    RDSTRIP(n, nc, g.label, k, s.data());
    EXPECT_TRUE(std::equal(s.begin(), s.end(), a.begin() + std::int64_t{col} * n)) << "strip " << k;
    col += nc;
  }
  EXPECT_EQ(col, n);

  // Strip by strip in (rewriting in place), whole out.
  auto c = random_matrix(nn, 2);
  col = 0;
  const std::int32_t slots_before = STRIPDIR.nxnlook, records_before = STRIPDIR.numnxn;
  for (std::int32_t k = 1; k <= STRIPGEOM.nstrip; ++k) {
    std::int32_t nc = STRIPGEOM.ncol(k);
    WRSTRIP(n, nc, g.label, k, c.data() + std::int64_t{col} * n);
    col += nc;
  }
  EXPECT_EQ(STRIPDIR.nxnlook, slots_before);
  EXPECT_EQ(STRIPDIR.numnxn, records_before);
  RDSTRIP(n, n, g.label, 0, b.data());
  EXPECT_EQ(c, b);

  // Chunks of mtrip*nfb elements, under another label.
  const std::int32_t other = g.label + 1;
  auto d = random_matrix(nn, 3);
  WRSTRIP(n, n, other, -1, d.data());
  std::vector<double> e(nn, 0.0);
  RDSTRIP(n, n, other, -1, e.data());
  EXPECT_EQ(d, e);
  EXPECT_EQ(STRIPDIR.indnxn(other), STRIPGEOM.nstrip);  // second label: slots after the first
  // The first label is untouched by the second.
  RDSTRIP(n, n, g.label, 0, b.data());
  EXPECT_EQ(c, b);
}

INSTANTIATE_TEST_SUITE_P(Layouts, StripRoundTrip,
                         ::testing::Values(Geometry{10, 3, 0, 9},    // last strip short, on file
                                           Geometry{10, 3, 1, 9},    // same in the pool
                                           Geometry{7, 7, 0, 9},     // one strip
                                           Geometry{7, 7, 1, 9},     // one strip in the pool
                                           Geometry{13, 4, 1, 6},    // label 6: file even with the pool on
                                           Geometry{2000, 150, 0, 30}));  // large, 14 strips

TEST_F(StripStore, FirstWriteReservesSlotsAndRecordsCountInOrder) {
  setup_store(10, 3);  // strips of 3, 3, 3, 1 columns
  std::int32_t n = 10;
  auto a = random_matrix(100, 4);
  // Five columns reach two strips only.
  std::int32_t five = 5;
  WRSTRIP(n, five, 5, 0, a.data());
  EXPECT_EQ(STRIPDIR.indnxn(5), 0);
  EXPECT_EQ(STRIPDIR.nxnlook, 4);
  EXPECT_EQ(STRIPDIR.numnxn, 2);
  EXPECT_EQ(STRIPDIR.inxn(1), 1);
  EXPECT_EQ(STRIPDIR.inxn(2), 2);
  EXPECT_EQ(STRIPDIR.inxn(3), 0);
  EXPECT_EQ(STRIPDIR.inxn(4), 0);
  std::vector<double> b(20);
  std::int32_t two = 2;
  RDSTRIP(n, two, 5, 2, b.data());  // strip 2 holds columns 4 and 5
  EXPECT_TRUE(std::equal(b.begin(), b.end(), a.begin() + 30));

  WRSTRIP(n, n, 4, 0, a.data());
  EXPECT_EQ(STRIPDIR.indnxn(4), 4);
  EXPECT_EQ(STRIPDIR.numnxn, 6);
  EXPECT_EQ(STRIPDIR.inxn(5), 3);
  EXPECT_EQ(STRIPDIR.inxn(8), 6);
  // The later strips of label 5 get records when they are first written.
  WRSTRIP(n, n, 5, 0, a.data());
  EXPECT_EQ(STRIPDIR.inxn(3), 7);
  EXPECT_EQ(STRIPDIR.inxn(4), 8);
  EXPECT_EQ(STRIPDIR.numnxn, 8);
  // Short last strip padded: unit 81 holds 8 full records of 30 reals.
  recio::flush(81);
  EXPECT_EQ(slurp("fort.81").size(), 8u * 30u * 8u);
}

TEST_F(StripStore, PoolKeepsShortLivedLabelsOnly) {
  setup_store(10, 3);
  JOBOPTS.iopt(5) = 1;
  std::int32_t n = 10;
  auto a = random_matrix(100, 5);
  const std::int32_t live = MEMTAB.narrays;
  WRSTRIP(n, n, 9, 0, a.data());
  EXPECT_EQ(STRIPDIR.numnxn, 0);
  EXPECT_EQ(MEMTAB.narrays, live + 4);
  for (int i = 1; i <= kPoolSlots; ++i) {
    if (MEMTAB.arrlen(i) >= 0) {
      EXPECT_EQ(MEMTAB.arrname(i).str(), " ionbyn ");
    }
  }
  for (std::int32_t label : {6, 17, 1, 24}) {
    WRSTRIP(n, n, label, 0, a.data());
  }
  EXPECT_EQ(STRIPDIR.numnxn, 16);
  EXPECT_EQ(MEMTAB.narrays, live + 4);
  std::vector<double> b(100);
  RDSTRIP(n, n, 9, 0, b.data());
  EXPECT_EQ(a, b);
  RDSTRIP(n, n, 17, 0, b.data());
  EXPECT_EQ(a, b);
  // Rewriting reuses the pool arrays.
  WRSTRIP(n, n, 9, 0, b.data());
  EXPECT_EQ(MEMTAB.narrays, live + 4);
}

TEST_F(StripStore, LabelMayChangeHomeWithoutWritingThroughStaleSlots) {
  // Written on the file, then the pool option is switched on: the label keeps its records.
  setup_store(10, 3);
  std::int32_t n = 10;
  auto a = random_matrix(100, 6);
  WRSTRIP(n, n, 9, 0, a.data());
  JOBOPTS.iopt(5) = 1;
  auto c = random_matrix(100, 7);
  const std::int32_t live = MEMTAB.narrays;
  WRSTRIP(n, n, 9, 0, c.data());
  EXPECT_EQ(MEMTAB.narrays, live);
  std::vector<double> b(100);
  RDSTRIP(n, n, 9, 0, b.data());
  EXPECT_EQ(c, b);
}

TEST_F(StripStore, PoolSlotsOfAnEarlierPoolAreNeverWritten) {
  setup_store(10, 3);
  JOBOPTS.iopt(5) = 1;
  std::int32_t n = 10;
  auto a = random_matrix(100, 8);
  WRSTRIP(n, n, 9, 0, a.data());
  // A new pool (as in the next process): the slots of label 9 name no array of it.
  MEMINIT();
  std::vector<double> b(100);
  const std::string out = fatal_output([&] { RDSTRIP(n, n, 9, 0, b.data()); });
  EXPECT_NE(out.find("  Record      9 of IO unit  81 (ionbyn) is empty"), std::string::npos) << out;
  // A write assigns fresh arrays instead of writing through the old offsets.
  auto c = random_matrix(100, 9);
  WRSTRIP(n, n, 9, 0, c.data());
  EXPECT_EQ(MEMTAB.narrays, 4);
  RDSTRIP(n, n, 9, 0, b.data());
  EXPECT_EQ(c, b);
}

TEST_F(StripStore, NoElectronsReadZerosAndRaiseEmptyExtents) {
  setup_store(10, 3);
  ATOMORBS.noelec = 1;
  std::vector<double> b(100, 3.0);
  RDSTRIP(10, 10, 42, 0, b.data());  // never written
  for (double x : b) EXPECT_EQ(x, 0.0);
  std::int32_t nrow = 10, ncol = 0;
  std::vector<double> a(10, 2.5);
  WRSTRIP(nrow, ncol, 42, 0, a.data());
  EXPECT_EQ(ncol, 1);
  EXPECT_EQ(STRIPDIR.numnxn, 1);
  ATOMORBS.noelec = 0;
  std::vector<double> c(10);
  RDSTRIP(10, 1, 42, 0, c.data());
  EXPECT_EQ(a, c);
}

TEST_F(StripStore, TwentyChunksFitAndTheLimitIsPrinted) {
  setup_store(25, 1);  // 25 strips of one column
  const std::int32_t n = 25;
  auto a = random_matrix(21 * 25, 10);
  WRSTRIP(n, 20, 3000, -1, a.data());  // exactly 20 chunks
  std::vector<double> b(20 * 25);
  RDSTRIP(n, 20, 3000, -1, b.data());
  EXPECT_TRUE(std::equal(b.begin(), b.end(), a.begin()));
  const std::string out = fatal_output([&] { WRSTRIP(n, 21, 3001, -1, a.data()); });
  EXPECT_NE(out.find(" attempt to write too large a matrix to ionbyn"), std::string::npos) << out;
  EXPECT_NE(out.find(" elements:          525"), std::string::npos) << out;
  EXPECT_NE(out.find("   limit:          500"), std::string::npos) << out;
}

struct Refusal {
  const char* what;
  std::function<void()> call;
  const char* text;
};

TEST_F(StripStore, BadRequestsAreRefused) {
  setup_store(10, 3);  // nstrip 4, records of 30 reals
  static std::vector<double> a(400, 1.0);
  std::int32_t n = 10;
  WRSTRIP(n, n, 9, 0, a.data());
  const std::vector<Refusal> cases = {
      {"label 0", [] { WRSTRIP(10, 10, 0, 0, a.data()); }, " bad input to wrstrip: \n nrow,ncol,ias,irec,irec\n"},
      {"label 5001", [] { WRSTRIP(10, 10, 5001, 0, a.data()); }, " bad input to wrstrip: "},
      {"read label 5001", [] { RDSTRIP(10, 10, 5001, 0, a.data()); }, " bad input to rdstrip: "},
      {"no rows", [] { RDSTRIP(0, 10, 9, 0, a.data()); },
       "          10           9           0           0"},
      {"five chunks of a 4-strip label", [] { WRSTRIP(10, 13, 9, -1, a.data()); },
       " attempt to write too large a matrix to ionbyn"},
      {"read five chunks", [] { RDSTRIP(10, 13, 9, -1, a.data()); }, " bad input to rdstrip: "},
      {"strip 5 of 4", [] { WRSTRIP(10, 1, 9, 5, a.data()); }, " bad input to wrstrip: "},
      {"read strip 5 of 4", [] { RDSTRIP(10, 1, 9, 5, a.data()); }, " bad input to rdstrip: "},
      {"record overflow", [] { WRSTRIP(31, 1, 9, 1, a.data()); }, " bad input to wrstrip: "},
      {"strip of more rows than nfb", [] { WRSTRIP(11, 10, 9, 0, a.data()); }, " bad input to wrstrip: "},
      {"never written", [] { RDSTRIP(10, 10, 12, 0, a.data()); },
       "\n  Record     12 of IO unit  81 (ionbyn) is empty\n"},
      {"packed label 0", [] { WRNXNL(0, a.data(), 1); }, " Illegal record number on unit N*(N+1)/2 "},
      {"packed empty", [] { RDNXNL(7, a.data(), 0); }, " empty record number on unit N*(N+1)/2 "},
      {"tpac", [] { TPAC(10, a.data(), 2); }, " illegal call to tpac "},
      {"upac", [] { UPAC(10, a.data(), 0); }, " illegal call to upac "},
  };
  for (const auto& c : cases) {
    const std::string out = fatal_output(c.call);
    EXPECT_NE(out.find(c.text), std::string::npos) << c.what << ":\n" << out;
    EXPECT_NE(out.find(" ERROR: fatal error -- debug information follows"), std::string::npos) << c.what;
  }
  // Nothing was stored by the refused writes.
  EXPECT_EQ(STRIPDIR.numnxn, 4);
  EXPECT_EQ(STRIPDIR.nxnlook, 4);
}

TEST_F(StripStore, EmptyStripOfAPartlyWrittenLabelNamesTheLabel) {
  setup_store(10, 3);
  auto a = random_matrix(100, 11);
  WRSTRIP(10, 4, 77, 0, a.data());  // strips 1 and 2 only
  std::vector<double> b(100);
  const std::string out = fatal_output([&] { RDSTRIP(10, 10, 77, 0, b.data()); });
  EXPECT_NE(out.find("  Record     77 of IO unit  81 (ionbyn) is empty"), std::string::npos) << out;
}

TEST_F(StripStore, SlotTableLimit) {
  setup_store(10, 3);
  auto a = random_matrix(100, 12);
  WRSTRIP(10, 10, 9, 0, a.data());
  STRIPDIR.nxnlook = 9997;  // 4 more slots would pass 10000
  WRSTRIP(10, 10, 9, 0, a.data());  // a rewrite needs no new slots
  const std::string out = fatal_output([&] { WRSTRIP(10, 10, 10, 0, a.data()); });
  EXPECT_NE(out.find(" too many strips stored on ionbyn. Increase dimension of inxn."), std::string::npos) << out;
  STRIPDIR.nxnlook = 9996;  // exactly 10000 after the reservation
  WRSTRIP(10, 10, 10, 0, a.data());
  EXPECT_EQ(STRIPDIR.nxnlook, 10000);
}

TEST_F(StripStore, PackedTriangles) {
  setup_store(6, 2);
  const std::int32_t n = 6;
  std::vector<double> s(36), t(36);
  auto r = random_matrix(36, 13);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      s[i + j * n] = r[std::min(i, j) + std::max(i, j) * n];
      t[i + j * n] = i < j ? r[i + j * n] : (i > j ? -r[j + i * n] : r[i + i * n]);
    }
  // In place: packed order is the upper triangle by columns.
  auto p = s;
  TPAC(n, p.data(), 1);
  EXPECT_EQ(p[0], s[0]);
  EXPECT_EQ(p[1], s[0 + 1 * n]);
  EXPECT_EQ(p[2], s[1 + 1 * n]);
  EXPECT_EQ(p[20], s[5 + 5 * n]);
  UPAC(n, p.data(), 1);
  EXPECT_EQ(p, s);
  p = t;
  TPAC(n, p.data(), -1);
  UPAC(n, p.data(), -1);
  EXPECT_EQ(p, t);  // lower triangle is the negative mirror, diagonal as packed

  // Through unit 82.
  p = s;
  WRNXNL(40, p.data(), 1);
  EXPECT_EQ(p, s);  // restored after the write
  EXPECT_EQ(NXNLDIR.indtri(40), 1);
  WRNXNL(40, p.data(), 1);
  EXPECT_EQ(NXNLDIR.ntrirec, 1);
  std::vector<double> q(36, 0.0);
  RDNXNL(40, q.data(), 1);
  EXPECT_EQ(q, s);
  RDNXNL(40, q.data(), 0);
  auto packed = s;
  TPAC(n, packed.data(), 1);
  EXPECT_TRUE(std::equal(q.begin(), q.begin() + 21, packed.begin()));
  // Limit on the record count, tested on every call.
  NXNLDIR.ntrirec = 10000;
  const std::string out = fatal_output([&] { WRNXNL(40, p.data(), 1); });
  EXPECT_NE(out.find(" Too many records on unit N*(N+1)/2 "), std::string::npos) << out;
}

// The output unit on a file for the printers.
std::string printed(const std::function<void()>& f) {
  recio::OpenSpec conn;
  conn.file = "print.out";
  conn.status = "replace";
  recio::open(6, conn);
  f();
  recio::close(6);
  return slurp("print.out");
}

TEST_F(StripStore, DebugLinesOfTransfers) {
  setup_store(4, 2);
  std::vector<double> a = {5.0, 1e-13, 2e-9, -0.5, 1e-11, 150.0, 0.0, 3e-5,
                           1.0, 2.0,   3.0,  4.0,  5.0,   6.0,   7.0, 8.0};
  JOBOPTS.iprt(99) = 2;
  std::string out = printed([&] { WRSTRIP(4, 4, 9, 0, a.data()); });
  EXPECT_EQ(out, " wrstrip      9  sum of elements**2:       22729.250000000899\n");
  JOBOPTS.iprt(99) = 11;
  std::vector<double> b(8);
  out = printed([&] { RDSTRIP(4, 2, 9, 1, b.data()); });
  EXPECT_EQ(out,
            " rdstrip      9  sum of elements**2:       22525.250000000899\n"
            "  rdstrip: element sizes,record            9           8\n"
            "  <e-12  >e-12  >e-10   >e-8   >e-6   >e-4   >e-2     >1   >100\n"
            "      2      6      5      4      4      3      3      2      1\n");
}

TEST_F(StripStore, DirectoryPrinters) {
  setup_store(10, 3);
  auto a = random_matrix(100, 14);
  WRSTRIP(10, 10, 9, 0, a.data());
  WRSTRIP(10, 5, 2, 0, a.data());
  std::vector<double> s(100, 1.0);
  WRNXNL(7, s.data(), 1);
  std::string out = printed([] { STRIPRT(); });
  EXPECT_EQ(out, "\n  Nfb*Nfb strip used            2\n    2    9\n  Nfb*(Nfb+1)/2 strip used            1\n    7\n\n");
  out = printed([] { DUMPNXN(); });
  EXPECT_NE(out.find("  user label; indnxn; actual records:           2           4\n   5   6   0   0\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("  user label; indnxn; actual records:           9           0\n   1   2   3   4\n"),
            std::string::npos)
      << out;
}

// A second process reads what the first stored: the directory travels in the data file.
TEST_F(StripStore, DirectoryTravelsInTheDataFile) {
  setup_store(10, 3);
  auto a = random_matrix(100, 15);
  auto c = random_matrix(100, 16);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    JOBOPTS.iopt(5) = 1;
    WRSTRIP(10, 10, 2, 0, a.data());  // always on the file
    WRSTRIP(10, 10, 9, 0, c.data());  // in this process's pool
    SAVEIT();
    recio::close_all();
    std::_Exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // This process: fresh state, then restore.
  recio::close_all();
  setup_store(10, 3);
  STRIPDIR.numnxn = 99;
  datafile::restore_records();
  EXPECT_EQ(STRIPDIR.numnxn, 4);
  EXPECT_EQ(JOBOPTS.iopt(5), 1);
  std::vector<double> b(100);
  RDSTRIP(10, 10, 2, 0, b.data());
  EXPECT_EQ(a, b);
  // Label 9 lived in the other process's pool: never written here.
  const std::string out = fatal_output([&] { RDSTRIP(10, 10, 9, 0, b.data()); });
  EXPECT_NE(out.find("  Record      9 of IO unit  81 (ionbyn) is empty"), std::string::npos) << out;
  WRSTRIP(10, 10, 9, 0, c.data());
  RDSTRIP(10, 10, 9, 0, b.data());
  EXPECT_EQ(c, b);
  EXPECT_EQ(STRIPDIR.numnxn, 4);
}

}  // namespace
}  // namespace tarvex
