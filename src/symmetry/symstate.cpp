#include "symmetry/symstate.h"

#include <algorithm>

#include "state/blocks.h"

namespace tarvex {

namespace {

// The words both resets put in place.
void set_c1_words() {
  SYMOPS.nsymop = 1;
  SYMOPS.nirrep = 1;
  SYMTYPES.nsymtyp = 1;
  SYMFLAGS.ngrdop = 1;
  SYMFLAGS.nfoldop = 1;
  SYMTYPES.mapirr(1) = 1;
  SYMOPS.nonabel = 0;
  CUBAXES.icubic = 0;
  SYMTYPES.grpnam = "C1";
  SYMTYPES.symnam(1) = "No Symm";
  SYMTYPES.opnam(1) = "E";
  nbfsym(1) = JOBDIMS.nfb;
}

long nfb_in_blocks() { return std::min<long>(JOBDIMS.nfb, MXBF); }

}  // namespace

void PRESYM() {
  set_c1_words();
  for (long i = 1; i <= nfb_in_blocks(); ++i) {
    isymso(i) = 1;
    isymmo(i) = 1;
  }
  for (int j = 1; j <= 3; ++j)
    for (int i = 1; i <= 3; ++i) SYMOPS.symrot(i, j, 1) = i == j ? 1.0 : 0.0;
  // Level plus one of every Cartesian component of s, p, d, f and g.
  int k = 0;
  for (int lev = 1; lev <= 5; ++lev)
    for (int c = 0; c < lev * (lev + 1) / 2; ++c) lcomp(++k) = lev;
}

void SYMMOFF() {
  SYMFLAGS.isymm = 0;
  set_c1_words();
  for (long i = 1; i <= nfb_in_blocks(); ++i) {
    if (isymso(i) > 0) isymso(i) = 1;
    if (isymmo(i) > 0) isymmo(i) = 1;
  }
  const long na = std::min<long>(MOLDIMS.natom, MXATOM);
  for (long a = 1; a <= na; ++a) ATPRSYM.iratm(a) = 1;
}

}  // namespace tarvex
