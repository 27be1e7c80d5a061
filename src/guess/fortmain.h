// The main program: unit words, log and output files, the mode label of "nextex", the mode run.
#pragma once
#include <cstdint>
#include <string_view>

namespace tarvex {

// path: the job path buffer (1023 characters); len: the number of meaningful characters
// (0 when the command line had no path). Ends the process.
[[noreturn]] void FORTMAIN(std::string_view path, std::int32_t len);

}  // namespace tarvex
