// Orthonormality of read orbitals in the overlap metric, with a search over reorientations of
// the molecule (the input-to-current rotation and the 47 signed axis permutations) for the
// orientation in which the orbitals were written.
#pragma once
#include <cstdint>

namespace tarvex {

// Checks the first nocc columns of strip 6 as read and/or rotated (ORIENT, iopt(165)), keeps
// the candidate of smallest RMS deviation (strip 10 as scratch), orthonormalises it when it still
// deviates and writes it back to the first nocc columns of strip 6; the other columns of strip 6
// are kept. C, T: nfb x nocc; S: nfb x nfb; M: nocc x nocc.
void ORTHROT(double* C, double* S, double* T, double* M);

// Signed permutation matrix k (1..47) of the axis search, column-major 3 x 3.
void axis_candidate(std::int32_t k, double* r);

// Writes the nfb x ncol matrix a into the first ncol columns of strip lbl (already stored with
// nfb columns) and leaves the columns behind them as they were.
void write_leading_columns(std::int32_t lbl, std::int32_t ncol, const double* a);

}  // namespace tarvex
