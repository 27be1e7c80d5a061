// Process services: command line, clocks, sleep and process exit.
#pragma once
#include <cstdint>
#include <string>

namespace tarvex::platform {

// The whole command line as one text: the program name and its arguments joined by single
// blanks.
std::string command_line();

// Clock counters in units of 100 nanoseconds.
// Process creation time and the current time share one clock (time since boot), so their
// difference is the process's elapsed wall time.
std::uint64_t process_creation_time();
std::uint64_t system_time_now();
// CPU time the process has used in the kernel and in user mode.
std::uint64_t kernel_time();
std::uint64_t user_time();

// The same as seconds.
double user_cpu_seconds();
double system_cpu_seconds();
double wall_seconds();  // since the process was created

// Processor time of the C clock, in milliseconds (clock() scaled to 1000 per second).
std::int64_t clock_milliseconds();

void sleep_milliseconds(int ms);

// The address-space limit of the process in bytes (RLIMIT_AS), -1 when there is none.
std::int64_t address_space_limit();
// Bytes of address space the process has mapped now (what the limit is counted against).
std::int64_t address_space_in_use();

// Called before any library of the process is initialised (argc, argv, envp as the loader passes
// them). Under an address-space limit, starts the program again with OPENBLAS_NUM_THREADS=1
// unless it is set so already: the linear-algebra library's worker threads each map a work
// buffer when the library starts, and a worker whose buffer is refused waits for ever.
void one_blas_thread_under_address_limit(int argc, char** argv, char** envp);

// Flushes and closes every unit of the record layer, then ends the process with `status`.
[[noreturn]] void exit_process(int status);

}  // namespace tarvex::platform
