// Pieces of the job's input file (unit 12) and of the job's state copied into the restart file:
// the &gen pairs less the regenerated keywords, verbatim sections, renamed sections, label
// lists, the &atomic table with current atom labels, and small tables and whole files.
// unit is the restart file's unit; term's first character replaces a section's opening marker
// and closes the copy.
#pragma once
#include <cstdint>
#include <string_view>

#include "core/farray.h"

namespace tarvex {

// Per-atom basis marker of the "atom basis" table (2 or 3: the atom's basis name is listed);
// in memory only, zero unless a caller sets it.
extern FArray<std::int32_t, 200> ATBASMARK;

void KEYCOPY(std::int32_t unit, std::string_view name);
void COPYSEC(std::int32_t unit, std::string_view name, std::string_view term);
void COPYSECTION(std::int32_t unit, std::string_view name, std::string_view term,
                 std::string_view newname);
void COPYCOORD(std::int32_t unit, std::string_view name, std::string_view term);
void COPYATOMIC(std::int32_t unit, std::string_view name, std::string_view term);
// Atom of word(1:lw): a number 1..natom (isnum 1) or an input label (isnum 0); fatal otherwise.
void ORIGAT(std::int32_t nlim, std::string_view word, std::int32_t& iat, std::int32_t& isnum,
            std::int32_t lw);
void PKATOMIC(std::int32_t unit);
// x(1), x(1 + incx), ..., n values in a layout chosen by the largest magnitude.
void PRTLNG(std::int32_t n, const double* x, std::int32_t incx, std::int32_t unit);
void PALLAT(std::int32_t unit);
// The J, K (and F) matrices of strips 3102, 3103 (3104); work: nfb x nfb.
void INSAVOJK(std::int32_t unit, double* work);
// Every record of unit src, cut after its last non-blank.
void INSERTF(std::int32_t unit, std::int32_t src);

}  // namespace tarvex
