// The C1 state: PRESYM and SYMMOFF.
#include <gtest/gtest.h>

#include "state/blocks.h"
#include "symmetry/symstate.h"

namespace {

using namespace tarvex;

// A symmetric state of a small job, as a data file would bring it.
void some_group(int nfb, int natom) {
  // Every word set here differs from the C1 state the two routines write, so a word they miss
  // still shows its old value. The job sizes are arguments because both routines work only on
  // entries up to nfb or natom.
  JOBDIMS.nfb = nfb;
  MOLDIMS.natom = natom;
  SYMFLAGS.isymm = 3;
  SYMFLAGS.ngrdop = 4;
  SYMFLAGS.nfoldop = 4;
  SYMOPS.nsymop = 4;
  SYMOPS.nirrep = 4;
  SYMOPS.nonabel = 1;
  CUBAXES.icubic = 1;
  SYMTYPES.nsymtyp = 4;
  SYMTYPES.mapirr(1) = 3;
  SYMTYPES.grpnam = "C2v";
  SYMTYPES.symnam(1) = "A1";
  SYMTYPES.symnam(2) = "B2";
  SYMTYPES.opnam(1) = "C2";
  // The whole arrays are filled, not just nfb entries, so that a write past nfb shows. The labels
  // cycle through 1 to 4: entry 1 gets isymso 2 and isymmo 3.
  for (int i = 1; i <= MXBF; ++i) {
    isymso(i) = 1 + i % 4;
    isymmo(i) = 1 + (i + 1) % 4;
  }
  // Labels of zero or below mark functions that SYMMOFF must leave alone, while PRESYM overwrites
  // them with 1.
  isymso(2) = 0;
  isymso(3) = -1;
  isymmo(4) = 0;
  for (int a = 1; a <= MXATOM; ++a) ATPRSYM.iratm(a) = -2;
  for (int k = 1; k <= 9; ++k) SYMOPS.symrot.data()[k - 1] = 5.0;
  SYMOPS.iopmap(1, 2) = 7;
  lcomp.fill(9);
  // Markers: entry 1 must become the function count, and entry 2 must survive SYMMOFF.
  nbfsym(1) = 99;
  nbfsym(2) = 98;
}

TEST(SymState, SymmoffPutsTheC1StateInPlaceAndKeepsUnusableFunctions) {
  some_group(10, 3);
  SYMMOFF();
  EXPECT_EQ(SYMFLAGS.isymm, 0);
  EXPECT_EQ(SYMOPS.nsymop, 1);
  EXPECT_EQ(SYMOPS.nirrep, 1);
  EXPECT_EQ(SYMTYPES.nsymtyp, 1);
  EXPECT_EQ(SYMFLAGS.ngrdop, 1);
  EXPECT_EQ(SYMFLAGS.nfoldop, 1);
  EXPECT_EQ(SYMTYPES.mapirr(1), 1);
  EXPECT_EQ(SYMOPS.nonabel, 0);
  EXPECT_EQ(CUBAXES.icubic, 0);
  EXPECT_EQ(SYMTYPES.grpnam.view(), "C1      ");
  EXPECT_EQ(SYMTYPES.symnam(1).view(), "No Symm ");
  EXPECT_EQ(SYMTYPES.opnam(1).view(), "E       ");
  EXPECT_EQ(SYMTYPES.symnam(2).view(), "B2      ");  // other entries untouched
  EXPECT_EQ(nbfsym(1), 10);
  EXPECT_EQ(nbfsym(2), 98);
  for (int i = 1; i <= 10; ++i) {
    if (i == 2) EXPECT_EQ(isymso(i), 0);
    else if (i == 3) EXPECT_EQ(isymso(i), -1);
    else EXPECT_EQ(isymso(i), 1) << i;
    EXPECT_EQ(isymmo(i), i == 4 ? 0 : 1) << i;
  }
  // Entry 11 still holds its fill value, 1 + 3 = 4.
  EXPECT_EQ(isymso(11), 1 + 11 % 4);  // beyond nfb untouched
  for (int a = 1; a <= 3; ++a) EXPECT_EQ(ATPRSYM.iratm(a), 1);
  EXPECT_EQ(ATPRSYM.iratm(4), -2);
  EXPECT_EQ(SYMOPS.symrot(1, 1, 1), 5.0);  // unchanged
  EXPECT_EQ(SYMOPS.iopmap(1, 2), 7);
  EXPECT_EQ(lcomp(1), 9);
}

// Unlike SYMMOFF, PRESYM leaves isymm and iratm as they are, relabels the zero and negative
// entries too, and writes the identity matrix and lcomp.
TEST(SymState, PresymSetsIdentityAndComponentLevels) {
  some_group(10, 3);
  PRESYM();
  EXPECT_EQ(SYMFLAGS.isymm, 3);  // unchanged
  EXPECT_EQ(SYMOPS.nsymop, 1);
  EXPECT_EQ(SYMTYPES.grpnam, "C1");
  EXPECT_EQ(nbfsym(1), 10);
  for (int i = 1; i <= 10; ++i) {
    EXPECT_EQ(isymso(i), 1);
    EXPECT_EQ(isymmo(i), 1);
  }
  EXPECT_EQ(ATPRSYM.iratm(1), -2);  // unchanged
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) EXPECT_EQ(SYMOPS.symrot(i, j, 1), i == j ? 1.0 : 0.0);
  // Shell code of each Cartesian component, l + 1, for s to g: 1 + 3 + 6 + 10 + 15 = 35 entries.
  const int want[35] = {1, 2, 2, 2, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4,
                        4, 4, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5};
  for (int k = 1; k <= 35; ++k) EXPECT_EQ(lcomp(k), want[k - 1]) << k;
}

// With nfb 0 the count is still written, 99 becoming 0, but the first labels keep their fill
// values 2 and 3.
TEST(SymState, PresymWithNoFunctionsTouchesNoEntry) {
  some_group(0, 0);
  PRESYM();
  EXPECT_EQ(nbfsym(1), 0);
  EXPECT_EQ(isymso(1), 2);
  EXPECT_EQ(isymmo(1), 3);
  EXPECT_EQ(SYMOPS.symrot(2, 2, 1), 1.0);
}

}  // namespace
