// Derivative-integral assembly: raised and lowered shell-pair integrals into the derivatives of the pair.
#pragma once
#include <cstdint>

namespace tarvex {

// din: n-value columns, the raised pair block then the lowered one; dout: 3 NCARTPR(itype) columns,
// column d + 3 (b + ncart(lb) a) for direction d, first-shell component a and second-shell component b.
// itype 1..5 (ps, pp, ds, dp, dd); ncen 1: both shells on one atom; ncen 2: the centre of the first
// shell (iflag 1) or of the second (any other iflag).
void DASSEM(const double* din, double* dout, const std::int32_t& n, const std::int32_t& itype,
            const std::int32_t& iflag, const std::int32_t& ncen);

}  // namespace tarvex
