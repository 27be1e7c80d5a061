// Basis-set file reader (unit 11) and the "*" / "+" suffixes of basis-set names.
//
// File layout:
//   BASIS name1 [alias ...] [5d|6d] [ecp] [backup name ...]
//   [basis ... continuation lines of the header]
//   el                         element block: its two-character symbol, right after the header
//   type flag n1 [n2 ...] [- kss1 ...] [mgvb factor]      shell line
//   exponent coefficient [p coefficient]                   primitive lines (free form)
//   ...
//   ****                       end of the element's shells (or "++...")
//   [el lpmax lpcore           ECP: header, projection letters, "power x1 x2" term lines
//    d / 1 x1 x2 / ... / s / ... / ****]
// flag 0: always used; k > 0: used with at least k "*" in the request; -k: with k "+".
// The file is read once per connection of unit 11 and searched in memory.
#pragma once
#include <cstdint>

#include "core/farray.h"
#include "core/ftext.h"

namespace tarvex {

constexpr std::int32_t kBasisSlots = 150;  // primitive shells, contracted shells, ECP terms
constexpr std::int32_t kEcpProjections = 16;

// Reads the basis set basnam (16 characters, in and out) of atom ia from unit 11.
// Arrays of 150 slots (necpt: 16). iforce = -1 makes each shell line one contraction.
void READBS(const std::int32_t& ia, std::int32_t& ncong, FView<std::int32_t> nprcon,
            FText<16>& basnam, FView<double> zash, FView<double> coef, FView<std::int32_t> lash,
            FView<double> mgvbfac, std::int32_t& nashg, FView<std::int32_t> iftru,
            FView<std::int32_t> kss, std::int32_t& nd56, std::int32_t& lpmaxg,
            std::int32_t& lpcorg, FView<std::int32_t> necpt, FView<std::int32_t> necpn,
            FView<double> ecpx2, FView<double> ecpx1, const std::int32_t& iforce);

// Removes every "*" and "+" of name(1..n), closing the gaps and blank-filling the end;
// npol and ndif receive their counts.
void POLDIF(char* name, const std::int32_t& n, std::int32_t& npol, std::int32_t& ndif);
// Keeps the first npol "*" and the first ndif "+" of name(1..n) and removes the others.
void FIXPLDF(char* name, const std::int32_t& n, const std::int32_t& npol,
             const std::int32_t& ndif);

// Drops the in-memory copy of the basis-set file, so that the next READBS reads unit 11 again.
void basis_file_forget();

}  // namespace tarvex
