/*
 * Defines the run-control globals; IOUNIT.iout starts at 0 here, not at its working value 6.
 */
#include "state/runctl.h"

namespace tarvex {

IounitBlock IOUNIT{};
RunctlBlock RUNCTL{};
JoboptsBlock JOBOPTS{};
CputotBlock CPUTOT{};

}  // namespace tarvex
