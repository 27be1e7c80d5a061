/*
 * Defines the basis-set blocks as value-initialised globals; members joined by a union, such as
 * ncontr and jcont, share storage.
 */
#include "state/basis.h"

namespace tarvex {

AtfuncsBlock ATFUNCS{};
AtomorbsBlock ATOMORBS{};
AngtabBlock ANGTAB{};
BasprimBlock BASPRIM{};
BasnamesBlock BASNAMES{};
AtshellsBlock ATSHELLS{};
CshellsBlock CSHELLS{};
DfconstBlock DFCONST{};
FnormBlock FNORM{};
TmtabBlock TMTAB{};
DcntabBlock DCNTAB{};
EcpdataBlock ECPDATA{};
EcpprimBlock ECPPRIM{};
GuessdimBlock GUESSDIM{};

}  // namespace tarvex
