// GVB lone pairs. Their second natural orbitals need exchange matrices of the
// two-electron-integral package, which this program does not have yet.
#include "frame/fatal.h"
#include "gvb/sorpa.h"

namespace tarvex {

void GVBLONE(const GvbcountBlock& /*cnt*/, const std::int32_t& /*k*/, const std::int32_t& /*ngvb*/,
             double* /*w*/) {
  DIE("GVB lone pairs need the two-electron-integral package, which is not built");
}

}  // namespace tarvex
