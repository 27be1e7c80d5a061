// Keyword-style text input: lines, words and sections.
//
// A line is read as 132 characters and cut into at most 40 words; blank, tab, comma and "=" are
// separators. A word that begins with "&" or "$" opens the section named by the rest of it.
// RDLINE, RDLINE2, KEYFIND and KEYFIND2 return words in slots of 80 characters (an array of at
// least 40 FText<80>, for example a Words80); nwords = 0 after them means end of file.
#pragma once
#include <cstdint>
#include <string_view>

#include "core/farray.h"
#include "core/ftext.h"

namespace tarvex {

constexpr std::int32_t kMaxWords = 40;   // words kept of one line
constexpr std::int32_t kLineLen = 132;   // characters read of one record
constexpr std::int32_t kWordLen = 80;    // slot length of the line readers
using Word80 = FText<kWordLen>;
using Words80 = FArray<Word80, kMaxWords>;

// Next line of iunit that holds a word; nolower = 0 lower-cases it. At end of file nwords = 0
// and words are left as they were.
void RDLINE(std::int32_t iunit, Word80* words, std::int32_t& nwords, std::int32_t nolower);
// As RDLINE, and a "-" right after a digit starts a new word (1.5-2.0 gives 1.5 and -2.0).
void RDLINE2(std::int32_t iunit, Word80* words, std::int32_t& nwords, std::int32_t nolower);
inline void RDLINE(std::int32_t iunit, Words80& words, std::int32_t& nwords, std::int32_t nolower) {
  RDLINE(iunit, words.data(), nwords, nolower);
}
inline void RDLINE2(std::int32_t iunit, Words80& words, std::int32_t& nwords, std::int32_t nolower) {
  RDLINE2(iunit, words.data(), nwords, nolower);
}

// Words of the first nchar characters of line into slots of wordlen characters (slot i begins
// at words + (i-1)*wordlen); at most 40 words. A word longer than 256 characters is fatal.
void CUTLINE(std::string_view line, std::int32_t nchar, char* words, std::int32_t wordlen,
             std::int32_t& nwords);

// The real number in the first 32 characters of word (sign, digits with or without a point,
// exponent letter e or d); fatal when it is none.
void GETREAL(std::string_view word, double& x);
// The integer token of word that begins at the first non-blank at or after istart (1-based);
// fatal when it is none or has 10 or more characters.
void GETINT(std::string_view word, std::int32_t& ival, std::int32_t istart);

// Finds, from the beginning of unit 12, the line with the word "&key" or "$key" (16 characters,
// case ignored). iwhere is the word's position in the line, 0 when not found (nwords 0 then).
void KEYFIND(Word80* words, std::string_view key, std::int32_t& iwhere, std::int32_t& nwords,
             std::int32_t nolower);
// The same on iunit, comparing exactly the 7 characters after the "&" or "$" (lower-cased) with
// key(1:7) as given (lower case, blank-padded).
void KEYFIND2(Word80* words, std::string_view key, std::int32_t& iwhere, std::int32_t& nwords,
              std::int32_t nolower, std::int32_t iunit);
inline void KEYFIND(Words80& words, std::string_view key, std::int32_t& iwhere,
                    std::int32_t& nwords, std::int32_t nolower) {
  KEYFIND(words.data(), key, iwhere, nwords, nolower);
}
inline void KEYFIND2(Words80& words, std::string_view key, std::int32_t& iwhere,
                     std::int32_t& nwords, std::int32_t nolower, std::int32_t iunit) {
  KEYFIND2(words.data(), key, iwhere, nwords, nolower, iunit);
}

// Fatal: word i of words is not a keyword of the section.
[[noreturn]] void BADKEY(const Word80* words, std::int32_t i, std::string_view section);
// Fatal: the section ended (end of file) before its closing word.
[[noreturn]] void BADLIST(std::string_view section);

}  // namespace tarvex
