/*
 * Defines the shared point-group tables, many of which abelian.cpp reads; it fills ABELSUB,
 * SYMTYPES.abenam and part of CUBAXES.
 */
#include "state/symmetry.h"

namespace tarvex {

SymflagsBlock SYMFLAGS{};
SymopsBlock SYMOPS{};
OpaxesBlock OPAXES{};
SymtypesBlock SYMTYPES{};
IArr<NOPMX> nbfsym{};
IArr<MXBF> isymso{};
IArr<MXBF> isymmo{};
RArr<3> symref{};
IArr<35> lcomp{};
IArr<NOPMX, NOPMX> multab{};
AtprsymBlock ATPRSYM{};
SubgroupsBlock SUBGROUPS{};
CubaxesBlock CUBAXES{};
AbelsubBlock ABELSUB{};
ShellrotBlock SHELLROT{};
RotsymBlock ROTSYM{};
RwrsetsBlock RWRSETS{};

}  // namespace tarvex
