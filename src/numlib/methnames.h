// Printable names of the wavefunction method and the GVB pair rotation.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/farray.h"
#include "core/ftext.h"

namespace tarvex {

// Turns the two natural orbitals of every GVB pair (columns of the nfb x nfb matrix c) into
// the pair's two split orbitals.
void GVBORBS(double* c);

// Method name from the functional code idft and the GVB / open-shell switches.
// name: len characters, set to blanks first.
void SCFMETH(char* name, std::size_t len, std::int32_t idft, std::int32_t igvb, std::int32_t iro);
// As SCFMETH with the prefix "T:" and the LMP2 marker; imode does not change the name.
void SPARMETH(char* name, std::size_t len, std::int32_t idft, std::int32_t igvb, std::int32_t iro,
              std::int32_t ilmp2, std::int32_t imode);
// Long name of the functional and its components, in name(1..n).
void DFTNAM(char* name, std::int32_t n, std::int32_t idft, std::int32_t igvb, std::int32_t iro);

template <std::size_t N>
void SCFMETH(FText<N>& name, std::int32_t idft, std::int32_t igvb, std::int32_t iro) {
  SCFMETH(name.c, N, idft, igvb, iro);
}
template <std::size_t N>
void SPARMETH(FText<N>& name, std::int32_t idft, std::int32_t igvb, std::int32_t iro,
              std::int32_t ilmp2, std::int32_t imode) {
  SPARMETH(name.c, N, idft, igvb, iro, ilmp2, imode);
}

// Appends str(1..m) right after the last non-blank of name(1..n); str is trimmed of trailing
// blanks when m > 1. Fatal when it would end beyond n.
void ADDSTRG(char* name, std::int32_t n, const char* str, std::int32_t m);
// Writes str(1..m) (trimmed the same way) into name(pos+1 ..). Fatal for pos < 1 or an end
// beyond n.
void CHGSTRG(std::int32_t pos, char* name, std::int32_t n, const char* str, std::int32_t m);
inline void ADDSTRG(char* name, std::int32_t n, std::string_view str) {
  ADDSTRG(name, n, str.data(), static_cast<std::int32_t>(str.size()));
}
inline void CHGSTRG(std::int32_t pos, char* name, std::int32_t n, std::string_view str) {
  CHGSTRG(pos, name, n, str.data(), static_cast<std::int32_t>(str.size()));
}

}  // namespace tarvex
