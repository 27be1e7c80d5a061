/*
 * Defines the molecule's blocks once as value-initialised globals, so code including the header
 * works on one geometry.
 */
#include "state/atoms.h"

namespace tarvex {

AtomsBlock ATOMS{};
IArr<MXATOM, 6> ATOMFLAGS{};
OrientBlock ORIENT{};
AtpropsBlock ATPROPS{};
AtlabelsBlock ATLABELS{};
BondtabBlock BONDTAB{};
AtprmatBlock ATPRMAT{};
FrmchgBlock FRMCHG{};
PtchgBlock PTCHG{};
AtkindsBlock ATKINDS{};
ElementsBlock ELEMENTS{};
FText<10> DIGITS{};
PairrotBlock PAIRROT{};

}  // namespace tarvex
