/*
 * Holds the single definition of each global block declared in dims.h, value-initialised, with
 * idoabe starting at 0.
 */
#include "state/dims.h"

namespace tarvex {

MoldimsBlock MOLDIMS{};
JobdimsBlock JOBDIMS{};
ElectronsBlock ELECTRONS{};
HamtypeBlock HAMTYPE{};
ScfwordsBlock SCFWORDS{};
StatekwBlock STATEKW{};
GeoflagBlock GEOFLAG{};
CmpoptBlock CMPOPT{};
LewisBlock LEWIS{};
GenkwBlock GENKW{};
IntmodeBlock INTMODE{};
PlotctlBlock PLOTCTL{};
std::int32_t idoabe = 0;

}  // namespace tarvex
