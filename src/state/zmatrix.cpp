/*
 * Holds the single static copies of the Z-matrix, internal-coordinate and scan tables.
 */
#include "state/zmatrix.h"

namespace tarvex {

ZvartabBlock ZVARTAB{};
ZmatcntBlock ZMATCNT{};
ZmattabBlock ZMATTAB{};
ZmatdefBlock ZMATDEF{};
ZvarnamBlock ZVARNAM{};

}  // namespace tarvex
