// Binary files exchanged with gfortran both ways: unformatted sequential and direct access.
#include <gtest/gtest.h>

#include <cstring>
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

// Each test needs a working gfortran, and the skip in SetUp keeps the test body from running
// without it. One side writes a file, the other reads it, and files are closed before they change
// hands.
class Exchange : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!tarvex::testing::have_gfortran()) GTEST_SKIP() << "gfortran not installed";
  }
};

// Five records: mixed types, an integer array, an empty record, one of 8000 data bytes, and one of
// which the reader takes the first item alone.
const char* kWriterSeq = R"(program w
  implicit none
  integer :: i, ia(5)
  real(8) :: x(1000)
  character(len=8) :: t
  do i = 1, 1000
    x(i) = 1d0 / i
  end do
  ia = (/ (i*i, i = 1, 5) /)
  t = 'abcdefgh'
  open(10, file='seq.bin', form='unformatted', status='replace')
  write(10) 7, 1.5d0, t
  write(10) ia
  write(10)
  write(10) x
  write(10) -3, 'xy', 2.5d0, -0d0
  close(10)
end program
)";

TEST_F(Exchange, ReadsUnformattedSequentialWrittenByGfortran) {
  ScratchDir dir("seqr");
  std::string log;
  ASSERT_TRUE(tarvex::testing::run_fortran(kWriterSeq, log)) << log;
  recio::OpenSpec conn;
  conn.file = "seq.bin";
  conn.status = "old";
  conn.form = "unformatted";
  ASSERT_EQ(recio::open(30, conn), 0);
  std::int32_t i = 0;
  double x = 0;
  FText<8> t;
  ASSERT_EQ(recio::read_unformatted(30, i, x, t), 0);
  EXPECT_EQ(i, 7);
  EXPECT_EQ(x, 1.5);
  EXPECT_EQ(t, "abcdefgh");
  std::int32_t ia[5] = {};
  ASSERT_EQ(recio::read_unformatted(30, recio::arr(ia, 5)), 0);
  for (int k = 0; k < 5; ++k) EXPECT_EQ(ia[k], (k + 1) * (k + 1));
  std::vector<unsigned char> raw;
  // A write without items still makes a record, of length zero, and it has to be read as one or
  // the following reads would be off by a record.
  ASSERT_EQ(recio::read_record(30, raw), 0);
  EXPECT_TRUE(raw.empty());
  std::vector<double> v(1000);
  ASSERT_EQ(recio::read_unformatted(30, recio::arr(v.data(), v.size())), 0);
  // Exact equality is right here: both programs form the same double-precision quotient and no
  // decimal text lies between them.
  for (int k = 0; k < 1000; ++k) ASSERT_EQ(v[k], 1.0 / (k + 1));
  // reading fewer items than the record holds skips the rest
  std::int32_t m = 0;
  ASSERT_EQ(recio::read_unformatted(30, m), 0);
  EXPECT_EQ(m, -3);
  // The partial read above moved past the whole fifth record, so the next read meets the end of
  // the file.
  EXPECT_EQ(recio::read_unformatted(30, m), recio::END);
  // rewind and read the first record again
  ASSERT_EQ(recio::rewind(30), 0);
  ASSERT_EQ(recio::read_unformatted(30, i), 0);
  EXPECT_EQ(i, 7);
  // more items than the record holds
  EXPECT_EQ(recio::read_unformatted(30, recio::arr(ia, 5), i), recio::E_SHORTREC);
  EXPECT_EQ(recio::close(30), 0);
}

TEST_F(Exchange, GfortranReadsUnformattedSequentialWrittenByUs) {
  ScratchDir dir("seqw");
  recio::OpenSpec conn;
  conn.file = "seq.bin";
  conn.status = "replace";
  conn.form = "unformatted";
  ASSERT_EQ(recio::open(31, conn), 0);
  std::vector<double> x(1000);
  for (int k = 0; k < 1000; ++k) x[k] = 1.0 / (k + 1);
  std::int32_t ia[5] = {1, 4, 9, 16, 25};
  // The argument types fix the bytes: a 4-byte integer, an 8-byte real and eight characters,
  // matching i, y, t in the Fortran reader.
  ASSERT_EQ(recio::write_unformatted(31, 7, 1.5, "abcdefgh"), 0);
  ASSERT_EQ(recio::write_unformatted(31, recio::arr(ia, 5)), 0);
  ASSERT_EQ(recio::write_unformatted(31), 0);
  ASSERT_EQ(recio::write_unformatted(31, recio::arr(x.data(), x.size())), 0);
  bool flag = true;
  // The reader takes a default logical, 4 bytes, and then an 8-byte integer, so the bool must go
  // out as four bytes or -5 would be read from the wrong place.
  ASSERT_EQ(recio::write_unformatted(31, flag, std::int64_t{-5}), 0);
  ASSERT_EQ(recio::close(31), 0);
  const char* reader = R"(program r
  implicit none
  integer :: i, ia(5), k, bad
  integer(8) :: j
  logical :: l
  real(8) :: x(1000), y
  character(len=8) :: t
  bad = 0
  open(10, file='seq.bin', form='unformatted', status='old')
  read(10) i, y, t
  if (i /= 7 .or. y /= 1.5d0 .or. t /= 'abcdefgh') bad = 1
  read(10) ia
  do k = 1, 5
    if (ia(k) /= k*k) bad = 2
  end do
  read(10)
  read(10) x
  do k = 1, 1000
    if (x(k) /= 1d0/k) bad = 3
  end do
  read(10) l, j
  if (.not. l .or. j /= -5) bad = 4
  close(10)
  open(11, file='result.txt', status='replace')
  write(11, '(i1)') bad
  close(11)
end program
)";
  std::string log;
  ASSERT_TRUE(tarvex::testing::run_fortran(reader, log)) << log;
  // bad names the group of items that differed, the last one if several did; 0 means that all
  // compared equal.
  EXPECT_EQ(slurp("result.txt"), "0\n");
}

TEST_F(Exchange, DirectAccessBothWays) {
  ScratchDir dir("direct");
  const char* writer = R"(program w
  implicit none
  real(8) :: a(3)
  open(10, file='gf.bin', access='direct', form='unformatted', recl=24, status='replace')
  a = (/ 1d0, 2d0, 3d0 /)
  write(10, rec=3) a
  a = (/ -1d0, -2d0, -3d0 /)
  write(10, rec=1) a
  write(10, rec=2) 42
  close(10)
end program
)";
  std::string log;
  ASSERT_TRUE(tarvex::testing::run_fortran(writer, log)) << log;
  recio::OpenSpec conn;
  conn.file = "gf.bin";
  conn.status = "old";
  conn.access = "direct";
  // Six words of 4 bytes are the 24 bytes that the Fortran program gives as recl.
  conn.recl = 6;  // words
  ASSERT_EQ(recio::open(40, conn), 0);
  double a[3];
  ASSERT_EQ(recio::read_direct(40, 3, recio::arr(a, 3)), 0);
  EXPECT_EQ(a[0], 1.0);
  EXPECT_EQ(a[2], 3.0);
  ASSERT_EQ(recio::read_direct(40, 1, recio::arr(a, 3)), 0);
  EXPECT_EQ(a[1], -2.0);
  std::int32_t n[6];
  ASSERT_EQ(recio::read_direct(40, 2, recio::arr(n, 6)), 0);
  EXPECT_EQ(n[0], 42);
  EXPECT_EQ(n[1], 0);  // the rest of a short record is zeros
  // The file ends after record 3, so this must report a missing record, not deliver zeros.
  EXPECT_EQ(recio::read_direct(40, 4, recio::arr(a, 3)), recio::E_NOREC);
  ASSERT_EQ(recio::close(40), 0);
  // Three records of 24 bytes and no length markers around them.
  EXPECT_EQ(slurp("gf.bin").size(), 72u);

  // ours, read by gfortran; record 2 short (zero-filled), record 4 written before 3
  conn.file = "us.bin";
  conn.status = "replace";
  // conn still carries direct access and the record length of 6 words from the first half; the
  // name and status are what changed.
  ASSERT_EQ(recio::open(41, conn), 0);
  double b[3] = {0.5, 0.25, 0.125};
  // Writing record 4 first leaves a gap of three records, which the later writes fill in without
  // disturbing it.
  ASSERT_EQ(recio::write_direct(41, 4, recio::arr(b, 3)), 0);
  ASSERT_EQ(recio::write_direct(41, 1, recio::arr(b, 3)), 0);
  ASSERT_EQ(recio::write_direct(41, 2, std::int32_t{42}), 0);
  // Changed after records 4 and 1 were written, so record 3 begins with -1 while record 4 must
  // still begin with 0.5.
  b[0] = -1;
  ASSERT_EQ(recio::write_direct(41, 3, recio::arr(b, 3)), 0);
  ASSERT_EQ(recio::close(41), 0);
  const char* reader = R"(program r
  implicit none
  real(8) :: a(3)
  integer :: n(6), bad
  bad = 0
  open(10, file='us.bin', access='direct', form='unformatted', recl=24, status='old')
  read(10, rec=4) a
  if (a(1) /= 0.5d0 .or. a(3) /= 0.125d0) bad = 1
  read(10, rec=2) n
  if (n(1) /= 42 .or. any(n(2:6) /= 0)) bad = 2
  read(10, rec=3) a
  if (a(1) /= -1d0 .or. a(2) /= 0.25d0) bad = 3
  close(10)
  open(11, file='result.txt', status='replace')
  write(11, '(i1)') bad
  close(11)
end program
)";
  ASSERT_TRUE(tarvex::testing::run_fortran(reader, log)) << log;
  EXPECT_EQ(slurp("result.txt"), "0\n");
}

}  // namespace
