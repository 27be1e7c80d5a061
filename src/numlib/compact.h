// Shell-wise compaction of lists and matrices: the entries of one shell move from their place
// to the next free place of a compacted copy; for d shells and above the matrix forms replace
// the shell's Cartesian rows (columns) by the combinations of the transformation table.
//
// Shell type code itype: 99 no shell; 0, 1, -1 one entry; 2, -2 three; itype >= 3 the
// Cartesian components NCARTL(itype); itype <= -3 the 2|itype| - 1 pure components.
#pragma once
#include <cstdint>

namespace tarvex {

// list(isrc .. isrc+m-1) -> list(ndst+1 .. ndst+m); ndst += m.
void NSTAR(std::int32_t* list, const std::int32_t& isrc, std::int32_t& ndst,
           const std::int32_t& itype);
// The same for two parallel lists; spare is not read.
void IISTAR(std::int32_t* list1, std::int32_t* list2, const std::int32_t* spare,
            const std::int32_t& isrc, std::int32_t& ndst, const std::int32_t& itype);
// Rows of the shell starting at row isrc of a (lda x ncol), over columns j1..j2, go to the rows
// after idst; idst grows by the rows stored.
void MSTAR(double* a, const std::int32_t& lda, const std::int32_t& ncol, const std::int32_t& j1,
           const std::int32_t& j2, const std::int32_t& isrc, std::int32_t& idst,
           const std::int32_t& itype);
// Column form: columns of the shell starting at column jsrc, over rows i1..i2, go to the
// columns after jdst; jdst grows. spare (the column count) is not read.
void TMSTAR(double* a, const std::int32_t& lda, const std::int32_t& spare, const std::int32_t& i1,
            const std::int32_t& i2, const std::int32_t& jsrc, std::int32_t& jdst,
            const std::int32_t& itype);

}  // namespace tarvex
