// The words a caller of the integral package sets before it calls the entry (the class levels
// and the rest of RUNCTL, the request list, the derivative switch and its copy, the mode words,
// the cut-offs), put back when the scope ends: a test that sets them keeps one of these, so that
// the next test finds them as they were whatever order the tests run in.
#pragma once
#include <cstdint>

#include "state/blocks.h"
#include "support/restore.h"

namespace tarvex::testing {

struct KeepPackageWords {
  Restore<RunctlBlock> runctl{RUNCTL};
  Restore<std::int32_t> igrad{MOLDIMS.igrad};
  Restore<AteictlBlock> ateictl{ATEICTL};
  Restore<IntmodeBlock> intmode{INTMODE};
  Restore<JklistBlock> jklist{JKLIST};
  Restore<CutoffsBlock> cutoffs{CUTOFFS};
};

}  // namespace tarvex::testing
