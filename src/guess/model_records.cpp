#include "guess/model_records.h"

namespace tarvex {

RArr<MXPAIR> elowpr{};

}  // namespace tarvex
