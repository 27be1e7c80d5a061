// Orbital rotations given in the &orbman section of the job's input file (unit 12).
//
//   &orbman
//     dulmlcmo  1 2 45.0   3 4 -10.0
//               5 6 90.0 end
//
// A sub-section starts at the word that equals the mode's 10-character label; rotations are
// triples Iorb Jorb angle (degrees), applied in order; "end" closes the sub-section.
#pragma once
#include <cstdint>
#include <string_view>

namespace tarvex {

// Reads ncol orbitals of strip label lbl, applies the rotations of sub-section label and writes
// them back; nrot the number of rotations applied.
void ZKEYLCMO(const std::int32_t& ncol, std::string_view label, const std::int32_t& lbl, std::int32_t& nrot);
// c: nfb x ncol orbitals in memory; w: nfb x 2 work.
void KEYLCMO(const std::int32_t& ncol, std::string_view label, double* c, double* w, std::int32_t& nrot);

}  // namespace tarvex
