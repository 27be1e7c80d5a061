// Strip and full-matrix drivers of the integral package: they run the integral classes that the
// class gate selects over one strip block at a time (PARTLY) or over whole matrices (FULLY),
// then finish every output matrix (atom-diagonal blocks added, symmetrised, main program's
// component order) and write it under its output label.
//
// D "den ghgp" (nfb x ncolden), F "aojkghgp" (nfb x ncolden x njk), DA "denaghgp"
// (nbfat x nbfat x natom), FA "atjkghgp" (nbfat x nbfat x natom x njk).
#pragma once
#include <cstdint>

namespace tarvex {

void PARTLY(const std::int32_t& iacc, double* d, double* f, double* da, double* fa);
void FULLY(const std::int32_t& iacc, double* d, double* f, double* da, double* fa);
void LOADUP(const std::int32_t& iacc, double* d, double* f, double* da, double* fa);
// M (nfb x nfb) += the atom-diagonal blocks FAk, then M := M + M'.
void KNEAD(const double* fak, double* m);
void STRIP0(const std::int32_t& n, const std::int32_t& m, double* a);
void SPEWSUM(const std::int32_t& mode);

// Releases "trunk   ", "dist tbl", "apcut   " and "aa pairs" of the entry.
void release_setup_arrays();

// The pool offsets of the entry's set-up arrays (set by the entry, released by the drivers).
struct GhgpArrays {
  std::int64_t itrunk = 0, idist = 0, iapcut = 0, iaapr = 0;
};
extern GhgpArrays GHGPARR;

}  // namespace tarvex
