// The matrix strip store: large N x N matrices kept by integer label (1..5000) in column strips
// of the direct-access unit 81 (one strip = mtrip columns of nfb reals per record) or, with
// iopt(5) set, in pool arrays for the short-lived labels; and the packed triangular store of
// symmetric matrices on unit 82. The directories live in STRIPDIR and NXNLDIR (data file).
#pragma once
#include <cstdint>

namespace tarvex {

// Store the nrow x ncol matrix a (column-major) under label ias.
//   irec = 0  whole matrix, strip by strip (strip k = ncol(k) columns)
//   irec < 0  whole matrix in chunks of mtrip*nfb elements
//   irec > 0  slot irec of the label receives all nrow*ncol elements
// With noelec = 1 an nrow or ncol of 0 or less is raised to 1 in the caller's variables.
void WRSTRIP(std::int32_t& nrow, std::int32_t& ncol, const std::int32_t& ias, const std::int32_t& irec,
             const double* a);
// Same, for callers that pass values rather than variables (nothing is handed back).
void WRSTRIP(const std::int32_t& nrow, const std::int32_t& ncol, const std::int32_t& ias,
             const std::int32_t& irec, const double* a);

// Read label ias into a (exactly nrow*ncol elements), layouts as for WRSTRIP.
// With noelec = 1 the elements are zeroed and nothing is read.
void RDSTRIP(const std::int32_t& nrow, const std::int32_t& ncol, const std::int32_t& ias,
             const std::int32_t& irec, double* a);

// True when label ias is kept in the memory pool (iopt(5) set, and not one of the long-lived
// labels 1, 2, 3, 6, 11 to 17 and 24).
bool kept_in_pool(std::int32_t ias);
// True when `entry`, a slot of label ias in the restored directory, is a pool offset that an
// earlier process saved: the label is kept in the pool and the value names no record of unit 81
// (beyond numnxn). A record within numnxn stays the label's record.
bool saved_pool_offset(std::int32_t ias, std::int32_t entry);
// After the restore: such slots are set to 0, never written, so that no write or read of this
// process takes them for records or pool arrays.
void clear_saved_pool_offsets();

// Debug line of one transfer: code 1 wrstrip, 2 rdstrip, 3 wrnxnl, 4 rdnxnl.
void DBSTRIP(const std::int32_t& n, const std::int32_t& label, const std::int32_t& code, const double* a);

// Packed triangular store, unit 82. ipack 0: a is packed (ntrilen elements); ipack 1 / -1: a is the
// square nfb x nfb symmetric / antisymmetric matrix (packed for the write and restored after it).
void WRNXNL(const std::int32_t& irec, double* a, const std::int32_t& ipack);
void RDNXNL(const std::int32_t& irec, double* a, const std::int32_t& ipack);

// In-place pack of the square n x n matrix into its upper triangle by columns (ipack 1 or -1),
// and the reverse (lower triangle set to ipack times its mirror).
void TPAC(const std::int32_t& n, double* a, const std::int32_t& ipack);
void UPAC(const std::int32_t& n, double* a, const std::int32_t& ipack);

// Printers of the strip directory and of the labels in use.
void DUMPNXN();
void STRIPRT();

}  // namespace tarvex
