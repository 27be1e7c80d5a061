/*
 * Passes the run's state on as formatted text, taken from the shared blocks, which are only read
 * here. The command count is checked first, then a few yes/no flags and a pair count are derived,
 * then the records are written. Nothing in the output labels a value, so the order of the records
 * and the place of each value in its record are the format that a reader depends on.
 */
#include "files/handoff.h"

#include "frame/fatal.h"
#include "recio/recio.h"
#include "state/blocks.h"

namespace tarvex {

namespace {

constexpr std::int32_t kRunflags = 22;
constexpr std::int32_t kCommands = 70;
constexpr std::int32_t kMaxCommands = 100;
constexpr std::int32_t kMaxPairs = 1000;

// Reports unit 22 only; the command lines on unit 70 have their own check so that the message
// names the right unit.
void check_write(int st) {
  if (st != 0) WRERROR2(kRunflags, "nextup", st);
}

}  // namespace

void NEXTUP(const std::int32_t& icode) {
  const std::int32_t ncmd = NEXTCMD.ncmd;
  if (ncmd > kMaxCommands) {
    // The data file holds at most 100 lines; a larger count would write past them.
    GIVEUP();
    recio::write_list(IOUNIT.iout, " too many command lines for the driver: ", ncmd);
    SPLAT();
  }

  // GVB pairs whose fourth column is 1.
  std::int32_t npair1 = 0;
  // Caps the scan at 1000 pairs: with a count of 1200, only the first 1000 are examined.
  const std::int32_t ngvb = STATEKW.ngvb < kMaxPairs ? STATEKW.ngvb : kMaxPairs;
  for (std::int32_t i = 1; i <= ngvb; ++i) {
    if (GVBPAIRS.iattgvb(i) == 1) ++npair1;
  }
  const std::int32_t iloc = (HAMTYPE.locmeth(1) > 0 || HAMTYPE.locmeth(2) > 0) ? 1 : 0;
  const std::int32_t isw26 = GENKW.iswitch(26) > 0 ? 1 : 0;
  std::int32_t i118 = 0;
  for (int k = 1; k <= 10; ++k) {
    if (CARRY118.w118_1(k) != 0) i118 = 1;
  }

  recio::OpenSpec conn;
  conn.file = "runflags";
  conn.status = "replace";
  conn.form = "formatted";
  // With status "replace", records left in the file by an earlier run are dropped.
  const int st = recio::open(kRunflags, conn);
  if (st != 0) OPERROR2("runflags", "nextup", st);

  check_write(recio::write_list(kRunflags, IOUNIT.iout, IOUNIT.ioutsav, RUNCTL.ilog));
  check_write(recio::write_list(kRunflags, CPUTOT.totusr, CPUTOT.totsys));
  check_write(recio::write_list(kRunflags, icode));
  check_write(recio::write_list(kRunflags, STATEKW.w23_4, CARRY153.w153_2(1), STATEKW.w23_3, CARRY108.w108_7(2),
                                CARRY110.w110_2, ZVARTAB.ztail(1)));
  // The slot number is a value's only identity, so inserting an entry would shift the meaning of
  // all later ones. Slot 21 tells how many lines follow on unit 70.
  FArray<std::int32_t, 34> r5;
  r5(1) = LEWIS.w36_1(1);
  r5(2) = PLOTCTL.iplot;
  r5(3) = STATEKW.ngvbin;
  r5(4) = STATEKW.igssgvb;
  r5(5) = STATEKW.igsssym;
  r5(6) = INTMODE.w94_1(4);
  r5(7) = npair1;
  r5(8) = STATEKW.w23_5;
  r5(9) = STATEKW.locmode;
  r5(10) = CARRY153.w153_2(5);
  r5(11) = CARRY135.w135_2(4);
  r5(12) = MOLDIMS.w3_4(2);
  r5(13) = CARRY133.w133_2(1);
  r5(14) = CARRY133.w133_2(2);
  r5(15) = CARRY33.w33_2;
  r5(16) = iloc;
  r5(17) = GEOFLAG.w24_2(2);
  r5(18) = CARRY135.w135_2(3);
  r5(19) = CARRY153.w153_2(6);
  r5(20) = CARRY133.w133_2(3);
  r5(21) = ncmd;
  r5(22) = ATOMORBS.noelec;
  r5(23) = STATEKW.multip;
  r5(24) = CARRY9.w9_1(1);
  r5(25) = CARRY9.w9_1(2);
  r5(26) = isw26;
  r5(27) = ATFUNCS.w129_2(1);
  r5(28) = CARRY153.w153_2(2);
  r5(29) = STATEKW.idft;
  r5(30) = CARRY25.w25_1(1);
  r5(31) = i118;
  r5(32) = CARRY25.w25_1(2);
  r5(33) = CARRY25.w25_1(3);
  r5(34) = CARRY114.w114_1;
  check_write(recio::write_list(kRunflags, r5));

  for (std::int32_t i = 1; i <= ncmd; ++i) {
    const int ws = recio::write(kCommands, "(a80)", NEXTCMD.cmdline(i));
    if (ws != 0) WRERROR2(kCommands, "nextup", ws);
  }

  check_write(recio::write_list(kRunflags, JOBOPTS.opt, JOBOPTS.iopt, JOBOPTS.iprt));
  // Units 22 and 70 stay connected; the process end closes them.
}

}  // namespace tarvex
