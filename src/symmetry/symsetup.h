// Symmetry set-up of a run (operation lists, atom-pair tables) and orbital symmetry labels.
#pragma once
#include <cstdint>

namespace tarvex {

// Operation lists for grids and folding from isymm; with isymm > 0 the pair tables over the
// folding list (IRATPR).
void SYMSCF();
// Grid symmetry level igrdsym from isymm.
void SYMGRID();
// iatpr, iopatpr and iatprfac for the nop operations iop(1..nop).
void IRATPR(const std::int32_t& nop, const std::int32_t* iop);
// Inverse of the triangular pair index ij = i(i-1)/2 + j (i >= j); negative ij gives i <= j.
void IJM(const std::int32_t& ij, std::int32_t& i, std::int32_t& j);
// isymmo(i1..i2) from the orbitals c (nfb rows over the symmetry-adapted functions): the type
// of the function with the largest squared coefficient. Fatal when an orbital gets no type.
void GETMOSY(const std::int32_t& i1, const std::int32_t& i2, const double* c);
// Occupation of each symmetry type from strip 23 (c: nfb x nfb work); warns when it changed
// since the previous call. iflag = 0 starts the run's record.
void EVECNT(double* c, const std::int32_t& iflag);
// Zeroes the blocks of the matrix under label that couple different symmetry types
// (f: nfb x nfb work) and writes it back.
void SYMZERO(const std::int32_t& label, double* f);

}  // namespace tarvex
