// A fresh strip store for tests that keep matrices in strips.
#pragma once

#include <cstdint>

#include "frame/memory.h"
#include "frame/scratch.h"
#include "state/blocks.h"

namespace tarvex::testing {

// Strips of mtrip columns over nfb functions (the last strip takes the rest), empty strip and
// triangle directories, options and print levels cleared, no electrons counted.
inline void empty_strip_layout(std::int32_t nfb, std::int32_t mtrip) {
  RUNCTL.mtrip = mtrip;
  std::int32_t nstrip = 0;
  for (std::int32_t left = nfb; left > 0; left -= mtrip) STRIPGEOM.ncol(++nstrip) = left < mtrip ? left : mtrip;
  STRIPGEOM.nstrip = nstrip;
  STRIPDIR.numnxn = 0;
  STRIPDIR.nxnlook = 0;
  STRIPDIR.indnxn.fill(-10000);
  STRIPDIR.inxn.fill(0);
  NXNLDIR.ntrilen = nfb * (nfb + 1) / 2;
  NXNLDIR.ntrirec = 0;
  NXNLDIR.indtri.fill(0);
  JOBOPTS.iopt.fill(0);
  JOBOPTS.iprt.fill(0);
  ATOMORBS.noelec = 0;
}

// The layout above, then a fresh pool and units 81 and 82 opened. JOBDIMS.nfb and the other run
// settings are the caller's.
inline void empty_strip_store(std::int32_t nfb, std::int32_t mtrip) {
  empty_strip_layout(nfb, mtrip);
  MEMINIT();
  INITIO();
}

}  // namespace tarvex::testing
