// Basis-order conversions.
#include "numlib/basorder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/memory.h"
#include "recio/recio.h"
#include "state/blocks.h"
#include "support/scratch.h"

namespace tarvex {
namespace {

class BasOrder : public ::testing::Test {
 protected:
  void SetUp() override {
    MEMINIT();
    // Five internal functions: function 3 has no external position, function 5 a negative
    // entry; external position 5 is reached by none.
    JOBDIMS.nfb = 5;
    DCNTAB.nfbtru = 5;
    // Entry i is the external position of internal function i, used without its sign; 0 means
    // none. Going out divides by the factor and coming back multiplies, so function 1 goes to
    // position 2 as value / 2.0.
    const std::int32_t idcn[5] = {2, 1, 0, 4, -3};
    const double fac[5] = {2.0, 0.5, 3.0, 4.0, 0.25};
    for (int i = 0; i < 5; ++i) {
      DCNTAB.idcn(i + 1) = idcn[i];
      DCNTAB.dcnfac(i + 1) = fac[i];
    }
    // The output unit is global state shared with other tests, so TearDown puts it back even when
    // a test stops before output().
    saved_ = IOUNIT.iout;
  }
  void TearDown() override { IOUNIT.iout = saved_; }
  void capture() {
    recio::OpenSpec conn;
    conn.file = "out.txt";
    conn.status = "replace";
    recio::open(66, conn);
    IOUNIT.iout = 66;
  }
  std::string output() {
    // The unit is closed before the file is read, so that the text is complete on disk. Call
    // capture() first.
    recio::close(66);
    IOUNIT.iout = saved_;
    return testing::slurp(dir_.path() / "out.txt");
  }
  testing::ScratchDir dir_{"basorder"};
  std::int32_t saved_ = 6;
};

TEST_F(BasOrder, VecdcnAndBack) {
  const double src[5] = {1.0, 2.0, 3.0, 4.0, 5.0};
  double ext[5], back[5];
  VECDCN(src, ext);
  // Position 1 gets 2 / 0.5 = 4, position 2 gets 1 / 2 = 0.5, position 3 gets 5 / 0.25 = 20 and
  // position 4 gets 4 / 4 = 1. Position 5 has no source and must be set to zero, since ext starts
  // uninitialized.
  const double want[5] = {4.0, 0.5, 20.0, 1.0, 0.0};
  for (int i = 0; i < 5; ++i) EXPECT_DOUBLE_EQ(ext[i], want[i]) << i;
  DCNVEC(ext, back);
  EXPECT_DOUBLE_EQ(back[0], 1.0);
  EXPECT_DOUBLE_EQ(back[1], 2.0);
  EXPECT_DOUBLE_EQ(back[2], 0.0);   // no external position
  EXPECT_DOUBLE_EQ(back[3], 4.0);
  EXPECT_DOUBLE_EQ(back[4], 20.0 * 0.25);  // the negative entry used as its absolute value
}

TEST_F(BasOrder, MatrixColumnsRoundTripAndReleasePool) {
  // The leading dimension exceeds nfb = 5, leaving two padding rows per column that would show a
  // conversion stepping by the wrong stride.
  const std::int32_t lda = 7;
  std::vector<double> a(lda * 3, -9.0);
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 5; ++i) a[i + lda * j] = 10.0 * j + i + 1;
  std::vector<double> orig = a;
  MATDCN(a.data(), lda, 3);
  EXPECT_DOUBLE_EQ(a[0], orig[1] / 0.5);
  EXPECT_DOUBLE_EQ(a[lda + 1], orig[lda] / 2.0);
  EXPECT_EQ(a[5], -9.0);  // rows beyond nfb untouched
  DCNMAT(a.data(), lda, 3);
  for (int j = 0; j < 3; ++j) {
    EXPECT_DOUBLE_EQ(a[0 + lda * j], orig[0 + lda * j]);
    EXPECT_DOUBLE_EQ(a[1 + lda * j], orig[1 + lda * j]);
    // Function 3 has nowhere to go in the external order, so its row is lost on the way out and
    // returns as zero.
    EXPECT_DOUBLE_EQ(a[2 + lda * j], 0.0);
    EXPECT_DOUBLE_EQ(a[3 + lda * j], orig[3 + lda * j]);
    EXPECT_DOUBLE_EQ(a[4 + lda * j], orig[4 + lda * j]);
  }
  // Pool arrays taken during either conversion must have been given back.
  EXPECT_EQ(MEMTAB.narrays, 0);
}

TEST_F(BasOrder, IvecdcnMapsAndPrints) {
  std::int32_t ivec[5] = {5, 4, 2, 1, 1};
  std::int32_t itmp[5];
  capture();
  IVECDCN(ivec, itmp);
  const std::string out = output();
  // The contents are translated, not the places: 5 becomes |-3| = 3, 2 becomes 1 and 1 becomes 2,
  // while the order of the list stays.
  const std::int32_t want[5] = {3, 4, 1, 2, 2};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(ivec[i], want[i]);
  // A result of 0 from rfind with start 0 means the output begins with this text.
  EXPECT_EQ(out.rfind("  Ifbtru \n    2    1    0    4   -3\n  ivecin \n    5    4    2    1    1\n", 0), 0u)
      << out;
  EXPECT_NE(out.find(" ivecout \n    3    4    1    2    2\n"), std::string::npos) << out;
}

TEST_F(BasOrder, PsbfsrtRunsOfEqualShells) {
  MOLDIMS.natom = 2;
  JOBDIMS.nfb = 17;
  ATFUNCS.ibfa(1) = 0;
  ATFUNCS.ibfa(2) = 14;
  CSHELLS.nsha(1) = 5;
  // Atom 1 has 1 + 3 + 3 + 3 + 4 = 14 functions, matching the offset ibfa(2) = 14. The three equal
  // shells start at 2, 5 and 8, so their first components give 2 5 8, then 3 6 9, then 4 7 10.
  const std::int32_t counts[5] = {1, 3, 3, 3, 4};
  for (int k = 0; k < 5; ++k) CSHELLS.nbfcsh(1, k + 1) = counts[k];
  CSHELLS.nsha(2) = 1;
  CSHELLS.nbfcsh(2, 1) = 3;
  std::vector<std::int32_t> iperm(17, 0);
  capture();
  PSBFSRT(iperm.data());
  const std::string out = output();
  // {1}, {3,3,3} component by component (x of all three shells, then y, then z), {4} alone.
  const std::vector<std::int32_t> want = {1, 2, 5, 8, 3, 6, 9, 4, 7, 10, 11, 12, 13, 14, 15, 16, 17};
  EXPECT_EQ(iperm, want);
  EXPECT_NE(out.find(" PSBF : ia            1\n    1    2    5    8    3    6    9    4    7   10   11   12   13   14\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find(" PSBF : ia            2\n   15   16   17\n"), std::string::npos) << out;
}

}  // namespace
}  // namespace tarvex
