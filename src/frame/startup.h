// Process start-up: the job path, the unit words, the log and output files, the line writer.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tarvex {

constexpr int kPathBuffer = 1024;

// Copies the job path (the text after the first "*PATH*" of the command line, every "*" turned
// into a blank) into path (kPathBuffer characters) and its length into `length`; length 0 and
// path untouched when there is no token.
void get_path_argument(char* path, std::int32_t& length);
// The same from a given command line (cut to kPathBuffer - 1 characters).
void get_path_argument_from(std::string_view cmdline, char* path, std::int32_t& length);

// iout = 6, ioutsav = 6, ilog = 0.
void SETIONUM();
// Opens the log file (path cut at its last non-blank, then ".txt") on ilog and "out" on iout,
// both for appending. Returns only on success.
void STDIO(std::string_view path);

// One record on unit 6, the characters as they are.
void FORTIO(std::string_view text);
// Feeds the NUL-terminated s into the line buffer; every completed line goes through FORTIO.
void hook_output(const char* s);
// hook_output(s), plus a newline unless s ends with one: every call ends exactly one line.
void output_line(const char* s);

// Body of the process entry: the job's lock (HOLDJOB), get_path_argument, then FORTMAIN. Never
// returns. A heap request that cannot be met (std::bad_alloc, wherever it is thrown) ends the run
// through the fatal-error protocol with heap_exhausted.
[[noreturn]] void process_entry();

// Records the size of a heap request that was refused, for the message of heap_exhausted
// (called by the program's allocation function just before it throws).
void note_refused_heap_request(std::size_t bytes) noexcept;
// The fatal-error protocol for an exhausted heap: a message naming the last refused request
// when one was noted, then the abort banner, the exit report and exit status 1.
[[noreturn]] void heap_exhausted();

}  // namespace tarvex
