/*
 * Gives static storage to the shared shell, GVB, orbital-energy and snapshot tables.
 */
#include "state/orbitals.h"

namespace tarvex {

ShellsBlock SHELLS{};
FabcoefBlock FABCOEF{};
RArr<MXBF> OCCVEC{};
GvbcoefBlock GVBCOEF{};
GvbpairsBlock GVBPAIRS{};
RArr<MXBF> ORBENER{};
RArr<6> ENERGIES{};
RArr<MXBF> SEVAL{};
HfsnapBlock HFSNAP{};

}  // namespace tarvex
