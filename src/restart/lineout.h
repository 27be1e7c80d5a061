// Line output of the restart writers.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace tarvex::restart_io {

// One line; a failure ends the process with the record layer's message (exit status 2), the way
// a write without a status check ends in the file layer.
void put(std::int32_t unit, std::string_view line);
// Ends the process as the file layer does after an unchecked failed operation.
[[noreturn]] void layer_fail(std::int32_t unit, int status);
// One line; the layer's status (0 on success).
int put_status(std::int32_t unit, std::string_view line);
// One line; a failure ends the run through WRERROR(unit, routine).
void put_or_die(std::int32_t unit, std::string_view line, std::string_view routine);
// The next record of unit as 132 characters (blank-padded, cut); the layer's status.
int read132(std::int32_t unit, std::string& rec);
// Text cut after its last non-blank.
std::string cut(std::string_view s);
// A number by a format, in memory.
std::string fmt(std::string_view f, double x);
std::string fmt(std::string_view f, std::int32_t i);

}  // namespace tarvex::restart_io
