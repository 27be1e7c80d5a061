// The atomic initial-guess file (unit 14): per basis set and element, the orbitals of the free
// atom from an atomic SCF calculation.
//
//   basis name1 name2 ...      header: the sets the following entries belong to
//   el ...                     element line (two-character lower-case symbol, rest ignored)
//   iabf nelcor                functions of the atom in that basis; core electrons of its ECP
//   n occ energy               per orbital: a header of three words ...
//   c1 c2 ...                  ... and iabf coefficients over as many lines as needed
//   ****                       end of the entry (or "++")
// Matching is done on lower-cased text; "*" and "+" are dropped from the names compared.
#pragma once
#include <cstdint>

#include "core/ftext.h"

namespace tarvex {

constexpr std::int32_t kAtomicFuncs = 62;  // functions and orbitals of one atom

// Reads the entry of atom ia's element under the basis bname (replaced by the first name of
// the matching header line). iabf: functions of the entry; natocc: orbitals kept; cgss
// (62 x 62): their coefficients in ascending order of energy. egss, occgss, keygss and iatomg
// are filled at positions noccg+1..noccg+natocc. istat: 0 read, 907 no such basis, 908 no
// such element in it; every other defect is fatal.
void RDATGSS(const std::int32_t& ia, FText<16>& bname, std::int32_t& iabf, std::int32_t& natocc,
             double* cgss, std::int32_t& istat);

// Drops the nskipel/2 lowest orbitals of the entry just read (the electrons the molecule's
// ECP replaces beyond the entry's own).
void REDUCGSS(const std::int32_t& ia, const std::int32_t& iabf, std::int32_t& natocc,
              const std::int32_t& nskipel, double* cgss);

}  // namespace tarvex
