/*
 * Holds the one shared instance of each file-name, keyword, command-line and strip-directory block
 * declared in jobfiles.h.
 */
#include "state/jobfiles.h"

namespace tarvex {

FiletabBlock FILETAB{};
KeyregBlock KEYREG{};
NextcmdBlock NEXTCMD{};
StripgeomBlock STRIPGEOM{};
StripdirBlock STRIPDIR{};
NxnldirBlock NXNLDIR{};
CutoffsBlock CUTOFFS{};

}  // namespace tarvex
