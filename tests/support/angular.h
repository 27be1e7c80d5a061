// Cartesian component tables for tests of the shell transformations.
#pragma once

#include <cmath>

#include "state/blocks.h"

namespace tarvex::testing {

// n!! (1 for n <= 1).
inline double dfact(int n) {
  double r = 1.0;
  for (int k = n; k > 1; k -= 2) r *= k;
  return r;
}

// The components of shell code `code` (l = code - 1) from offset off, in lexicographic order
// (x powers falling first): their count and offset, powers plus one, unit-normalising factors
// and their places in icmpxyz.
inline void lexicographic_shell(int code, int off) {
  const int l = code - 1;
  ANGTAB.NCARTL(code) = (l + 1) * (l + 2) / 2;
  ANGTAB.LOFFSET(code) = off;
  int c = 0;
  for (int ax = l; ax >= 0; --ax)
    for (int ay = l - ax; ay >= 0; --ay) {
      const int az = l - ax - ay;
      ++c;
      ANGTAB.ipow(c, code, 1) = ax + 1;
      ANGTAB.ipow(c, code, 2) = ay + 1;
      ANGTAB.ipow(c, code, 3) = az + 1;
      ANGTAB.cnrm(c, code) = std::sqrt(dfact(2 * l - 1) / (dfact(2 * ax - 1) * dfact(2 * ay - 1) * dfact(2 * az - 1)));
      icmpxyz(ax + 1, ay + 1, az + 1) = off + c;
    }
}

}  // namespace tarvex::testing
