// Folding of N x N basis matrices over the group, atom-pair block by block.
#pragma once
#include <cstdint>

namespace tarvex {

// label >= 0: f := the matrix under label, folded, written back; label < 0: f folded in place.
// Each irreducible pair's block becomes the average of its images under the folding operations,
// and every equivalent pair receives it carried over.
void FOLDMAT(const std::int32_t& label, double* f);
// Regenerates the blocks of equivalent pairs from their irreducible pair and reports the sum of
// absolute differences. mode 0: ROTMAT with the inverse operation, else ROTTAM.
void SYMMAT(const std::int32_t& label, const std::int32_t& mode, double* f);

// Rows and columns of the square atom blocks of these routines: 62, or the largest atom's count.
std::int32_t fold_block_size();

}  // namespace tarvex
