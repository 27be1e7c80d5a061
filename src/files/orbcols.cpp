// Orbital columns of the strip store.
#include "files/orbcols.h"

#include <cstddef>
#include <cstring>

#include "files/strip_store.h"
#include "state/blocks.h"

namespace tarvex {

// Columns are moved by way of the whole nfb x ntrans matrix, read into w; PUTORBS then stores it
// all back.
void GETORBS(const std::int32_t& label, const std::int32_t& i1, const std::int32_t& i2, double* a, double* w) {
  const std::int32_t n = JOBDIMS.nfb, nt = JOBDIMS.ntrans, zero = 0;
  RDSTRIP(n, nt, label, zero, w);
  // With nfb = 10, columns 3..5 are 30 doubles from offset 20; i2 < i1 copies nothing.
  if (i2 >= i1)
    std::memcpy(a, w + static_cast<std::size_t>(n) * (i1 - 1), sizeof(double) * static_cast<std::size_t>(n) * (i2 - i1 + 1));
}

void PUTORBS(const std::int32_t& label, const std::int32_t& i1, const std::int32_t& i2, const double* a, double* w) {
  const std::int32_t n = JOBDIMS.nfb, nt = JOBDIMS.ntrans, zero = 0;
  // Read first, since WRSTRIP writes every column and those outside i1..i2 must hold their stored
  // values.
  RDSTRIP(n, nt, label, zero, w);
  if (i2 >= i1)
    std::memcpy(w + static_cast<std::size_t>(n) * (i1 - 1), a, sizeof(double) * static_cast<std::size_t>(n) * (i2 - i1 + 1));
  WRSTRIP(n, nt, label, zero, w);
}

}  // namespace tarvex
