// Print helpers shared by the GVB guess routines.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "recio/recio.h"
#include "state/blocks.h"

namespace tarvex::gvb {

inline std::int32_t iout() { return IOUNIT.iout; }
inline std::int32_t plev() { return JOBOPTS.iprt(131); }
inline void blank() { recio::write_list(iout()); }
// Index list in the layout (16I5).
inline void ilist(const std::int32_t* v, std::int32_t n) {
  if (n > 0) recio::write(iout(), "(16I5)", recio::arr(v, static_cast<std::size_t>(n)));
}
// Real values in the layout fmt ("(9F8.5)" by default).
inline void rlist(const double* v, std::int32_t n, std::string_view fmt = "(9F8.5)") {
  if (n > 0) recio::write(iout(), fmt, recio::arr(v, static_cast<std::size_t>(n)));
}
// Rows 1..m of the m x n matrix a (leading dimension lda), one (9F8.5) record each.
void rows(const double* a, std::int32_t lda, std::int32_t m, std::int32_t n, std::string_view fmt = "(9F8.5)");
// Element (i, j) of a column-major matrix with leading dimension ld.
inline std::size_t at(std::int64_t i, std::int64_t j, std::int64_t ld) {
  return static_cast<std::size_t>((i - 1) + ld * (j - 1));
}

}  // namespace tarvex::gvb
