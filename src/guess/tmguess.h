// The transition-metal guess (iguess 23, 25, 30): the atomic superposition orbitals mixed
// within blocks of one orbital class and one fragment over a model matrix corrected around
// the metals, every fragment filled with its own doubly and singly occupied orbitals, the
// result in strip 6 ordered core, doubly occupied, singly occupied, virtual.
#pragma once
#include <cstdint>

namespace tarvex {

// irmtm 1: one pass; 3: ligands first with the metals held, then the metals; 5: as 3 and the
// metal d occupation chosen by the d-d repulsion. k > 1 adds the d-s and d-p corrections,
// k = 3 a final pass across the metal-ligand boundary.
void ZINITGSS21(const std::int32_t& irmtm, const std::int32_t& k);
// cgssin, tmpini, savecgss: nfb x m; olap, tmpolap, tmpory: nfb x nfb.
void INITGSS21(const std::int32_t& irmtm, const std::int32_t& k, const std::int32_t& m, double* cgssin, double* olap,
               double* tmpini, double* savecgss, double* tmpolap, double* tmpory);
// Block diagonalisation, occupation by fragment, reordering and the write of strip 6.
void DIASORT(const std::int32_t& m, double* cgssin, double* olap, double* tmpini, std::int32_t* iocgss,
             std::int32_t* igdxsv);
// Without the requested occupation check, the final pass still keeps every orbital in the
// occupation class of the orbital of savecgss it matches: with the metal-virtual couplings
// scaled to zero its blocks only re-sort, and a ligand virtual below the metal's open d shell
// would take the metal's open-shell place. Moved orbitals go back with their arrays and strip 6
// is written again. c, savecgss: nfb x noccg; olap, tmpolap: nfb x nfb.
void keep_occupations(double* c, double* olap, const double* savecgss, double* tmpolap);
// Matches the columns of cnew to those of cold (n rows, noccg columns); w n x n work; mode 1
// or 2. imatch(i) := the column of cold that column i of cnew matches.
void CHKORD(const std::int32_t& n, const std::int32_t& m, const double* cnew, const double* cold, double* w,
            std::int32_t* imatch, const std::int32_t& mode);

}  // namespace tarvex
