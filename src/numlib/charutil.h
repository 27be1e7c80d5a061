// Character utilities on fixed-length texts (blank-padded, the length travelling with the text).
// Positions are 1-based; 0 means none. Only the character 32 is a blank; a tab is not.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/ftext.h"

namespace tarvex {

// The first n characters of s: "A".."Z" to lower case / "a".."z" to upper case.
void LOWCASE(char* s, std::int32_t n);
void UPCASE(char* s, std::int32_t n);
// Characters 1..LNBLNK(s) of the text s (len characters) to lower / upper case.
void LOWERCASE(char* s, std::size_t len);
void UPPERCASE(char* s, std::size_t len);
template <std::size_t N>
void LOWERCASE(FText<N>& s) { LOWERCASE(s.c, N); }
template <std::size_t N>
void UPPERCASE(FText<N>& s) { UPPERCASE(s.c, N); }

// Last character that is not a blank; 0 when none.
std::int32_t LNBLNK(std::string_view s);
// l := last non-blank among the first n characters; 0 when none or n <= 0.
void CLEN(std::string_view s, std::int32_t n, std::int32_t& l);
void CLEN1(std::string_view s, std::int32_t n, std::int32_t& l);
// First character that is not a blank; 0 when none.
std::int32_t INBLNK(std::string_view s);
// First blank, or an earlier tab; 0 when s holds no blank.
std::int32_t IBLNK(std::string_view s);

// Splits s into words separated by blanks, tabs, "," and "=": word k (1-based) spans
// istart[k-1]..iend[k-1]; at most maxw words (arrays of maxw entries); nw the count.
void CUTLINE2(std::string_view s, std::int32_t maxw, std::int32_t* istart, std::int32_t* iend,
              std::int32_t& nw);
// First word of s as an 8-byte real; ierr 1 (val 0) when it is not one. Silent.
void GETREAL2(std::string_view s, double& val, std::int32_t& ierr);
// Word at or after position ipos as a 4-byte integer; on failure a message on iout, ival 0,
// ierr 1.
void GETINT2(std::string_view s, std::int32_t& ival, std::int32_t ipos, std::int32_t& ierr);
// Atomic number of a two-character element symbol ("du" 0, "x " 0); stops the process (status
// 0) with a message on iout for a symbol it does not know.
std::int32_t NUMATOMIC(std::string_view sym);

}  // namespace tarvex
