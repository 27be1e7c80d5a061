// The package's set-up on a loaded job for a direct call of a four-centre class driver over
// whole matrices: levels 5 and 2, every atom pair marked, one J request (none in gradient mode,
// where the entry refuses requests), a density of constant elements under label 5.
#pragma once
#include <cstddef>

#include "files/strip_store.h"
#include "integrals/driver/entry.h"
#include "integrals/driver/onecentre_job.h"
#include "state/blocks.h"

namespace tarvex::testing {

inline void begin_four_centre(bool grad, double dval, GhgpCall& c) {
  const int n = JOBDIMS.nfb;
  const Mat d(static_cast<std::size_t>(n) * n, dval);
  WRSTRIP(n, n, 5, 0, d.data());
  JKLIST.njk = grad ? 0 : 1;
  JKLIST.jkty(1) = 0;
  JKLIST.jkwhat(1) = 1;
  JKLIST.jkrec(1) = 31;
  MOLDIMS.igrad = grad ? 1 : 0;
  RUNCTL.levj = 5;
  RUNCTL.levk = 2;
  for (int a = 1; a <= MOLDIMS.natom; ++a)
    for (int b = 1; b <= MOLDIMS.natom; ++b) PAIRMARK(a, b) = 1;
  ghgp_begin(0, c);
  STRIPPOS.iatlo = 1;
  STRIPPOS.iathi = MOLDIMS.natom;
  STRIPPOS.icoloff = 0;
  for (int g = 1; g <= n; ++g) STRIPPOS.instrip(g) = 1;
}

}  // namespace tarvex::testing
