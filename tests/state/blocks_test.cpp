// Layout of the global blocks: word positions that other programs rely on.
#include <gtest/gtest.h>

#include <cstddef>

#include "state/blocks.h"

namespace {

using namespace tarvex;

template <typename B, typename F>
long word_of(const B& blk, const F& field) {
  return static_cast<long>((reinterpret_cast<const char*>(&field) - reinterpret_cast<const char*>(&blk)) / 4) + 1;
}

TEST(Blocks, WordPositionsOfMultiRecordBlocks) {
  // STATEKW: record 66 words 1-4, record 23 words 5-11, record 40 words 12-15.
  EXPECT_EQ(word_of(STATEKW, STATEKW.iguess), 1);
  EXPECT_EQ(word_of(STATEKW, STATEKW.igvbcalc), 6);
  EXPECT_EQ(&STATEKW.igvbcalc, &STATEKW.igssgvb);
  EXPECT_EQ(word_of(STATEKW, STATEKW.locmode), 10);
  EXPECT_EQ(word_of(STATEKW, STATEKW.idft), 11);
  EXPECT_EQ(word_of(STATEKW, STATEKW.ngvbin), 15);
  // JOBDIMS: record 4, then record 37.
  EXPECT_EQ(word_of(JOBDIMS, JOBDIMS.ncore), 8);
  // HAMTYPE: records 134, 113, 39, 26.
  EXPECT_EQ(word_of(HAMTYPE, HAMTYPE.iham), 7);
  EXPECT_EQ(word_of(HAMTYPE, HAMTYPE.locmeth), 10);
  // RUNCTL: mxstrip, mtrip, ilog, then the words not on the file.
  EXPECT_EQ(word_of(RUNCTL, RUNCTL.ilog), 3);
  EXPECT_EQ(word_of(RUNCTL, RUNCTL.levk), 6);
  // SHELLS: nshl, ishorb, ihorb, then the rest of record 84.
  EXPECT_EQ(word_of(SHELLS, SHELLS.ihorb), 5002);
  EXPECT_EQ(word_of(SHELLS, SHELLS.ishham), 10002);
  // ZVARTAB: nscan is item 286 of record 137, after 260 reals and 25 integers.
  EXPECT_EQ(word_of(ZVARTAB, ZVARTAB.nscan), (260 * 8 + 25 * 4) / 4 + 1);
}

TEST(Blocks, AbelianFieldsOverlayTheCharacterTable) {
  ABELSUB.chartab.fill(0.0);
  ABELSUB.nabel = 4;
  ABELSUB.iabel(1) = 1;
  ABELSUB.icabel(120) = 9;
  const auto* w = reinterpret_cast<const std::int32_t*>(ABELSUB.chartab.data());
  EXPECT_EQ(w[0], 4);
  EXPECT_EQ(w[1], 1);
  EXPECT_EQ(w[241], 9);
}

TEST(Blocks, ZeroBasedTablesAndAliases) {
  BOYSTAB.tab.fill(0.0);
  BOYSTAB(0, 0) = 1.5;
  BOYSTAB(10001, 15) = 2.5;
  EXPECT_EQ(BOYSTAB.tab(1, 1), 1.5);
  EXPECT_EQ(BOYSTAB.data()[10002 * 16 - 1], 2.5);
  ATOMORBS.ninner(0) = 7;
  EXPECT_EQ(ATOMORBS.ninner_(1), 7);
  ELEMENTS.symlow(0) = "x";
  ELEMENTS.symlow(103) = "lr";
  EXPECT_EQ(ELEMENTS.symlow_(1), "x");
  EXPECT_EQ(ELEMENTS.symlow_(104), "lr");
  KEYREG.flag(128) = 1;
  EXPECT_EQ(KEYREG.flags_(129), 1);
  CSHELLS.nblkf(2, 3) = 10;
  EXPECT_EQ(CSHELLS.ncmpsh(2, 3), 10);
  DFCONST.ovlfac = 5.568;
  EXPECT_EQ(DFCONST.pi32, 5.568);
}

}  // namespace
