// The request list of the complete J/K tests and benchmark: J and K at levels that run every class.
#pragma once
#include <algorithm>
#include <cstddef>

#include "files/strip_store.h"
#include "frame/memory.h"
#include "frame/timing.h"
#include "integrals/driver/class_aaaa.h"
#include "integrals/driver/class_aabb.h"
#include "integrals/driver/drivers.h"
#include "integrals/driver/entry.h"
#include "integrals/driver/mkfock.h"
#include "integrals/driver/tables.h"
#include "integrals/multicentre/abab.h"
#include "state/blocks.h"

namespace tarvex::testing {

// Requests J (label 31) and K (label 32) of the density under label 5 at levels that run every
// class: levj 5, levk 2, every atom pair marked.
inline void every_class_requests() {
  JKLIST.njk = 2;
  for (int k = 1; k <= 2; ++k) {
    JKLIST.jkty(k) = 0;
    JKLIST.jkwhat(k) = k;
    JKLIST.jkrec(k) = 30 + k;
    JKLIST.jkpair(k) = JKLIST.jkpair2(k) = 0;
  }
  RUNCTL.levj = 5;
  RUNCTL.levk = 2;
  for (int a = 1; a <= MXATOM; ++a)
    for (int b = 1; b <= MXATOM; ++b) PAIRMARK(a, b) = 1;
}

}  // namespace tarvex::testing
