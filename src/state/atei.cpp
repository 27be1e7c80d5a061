/*
 * Defines the integral package's shared blocks once, value-initialised before the job starts.
 */
#include "state/atei.h"

namespace tarvex {

JklistBlock JKLIST{};
AteictlBlock ATEICTL{};
StripposBlock STRIPPOS{};
IntstatBlock INTSTAT{};
BoystabBlock BOYSTAB{};

}  // namespace tarvex
