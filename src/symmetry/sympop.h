// Occupation checks by symmetry type, the symmetry check of the overlap and shell densities,
// and the request to rerun the job in the Abelian subgroup.
#pragma once
#include <cstdint>

namespace tarvex {

// The check of the first n orbitals of strip 23; iflag = 0 prints the occupation table and
// allows the overlap and density check (isymm > 2). Returns with the group intact or with
// symmetry off; the rerun request ends the process (status 0).
void ZPOPSYM(const std::int32_t& n, const std::int32_t& iflag);
// Populations P (nrow = nsymtyp + 1 by ncol = nshl + 1) of the types by shell, the integer and
// partner tests, the table, and the outcome. a: nfb x nfb work.
void POPSYM(const std::int32_t& n, const double& thr, double* a, double* p, const std::int32_t& nrow,
            const std::int32_t& ncol, const std::int32_t& iflag);
// Nearest integer; of two equally near integers the one toward zero.
void NEARINT(const double& x, std::int32_t& k);
// Symmetry of the overlap and of each shell's density. a: nfb x nfb; b, w: nfb x m.
void CHKFOLD(const std::int32_t& m, const double& thr, double* a, double* b, double* w);
// Largest sum of squared differences between an atom-pair block of f transformed by an
// operation and the block of the image pair; mode 0 overlap-like, else density-like.
void SYMERR(const std::int32_t& mode, const double* f, double& err);

// Functions per atom that SYMERR's block holds: 62, or the largest atom's count when larger.
std::int32_t symerr_block_size();

}  // namespace tarvex
