// CPU timing: the process clock, interval lines, job totals and the time formats of the exit
// report.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace tarvex {

// CPU seconds used by the process so far (kernel plus user time).
double cpu_seconds();

// tu, ts := cpu_seconds() (the same value in both).
void TIME1(double& tu, double& ts);
// tu, ts := seconds since their TIME1; prints the interval line when iprt(6) >= 3.
void TIME2(double& tu, double& ts, std::string_view label);
// Prints the interval line for tu, ts when iprt(6) >= 3; changes nothing.
void TIME3(const double& tu, const double& ts, std::string_view label);
// As TIME2 without printing.
void TIME4(double& tu, double& ts);
// Adds tu, ts to the job totals (CPUTOT); prints the total line when iprt(6) >= 2.
void TTIME(const double& tu, const double& ts, std::string_view label);

// Exit-report lines from 100-nanosecond counters:
//   " Wall Time: hhh:mm:ss", " CPU Time:  hhh:mm:ss", " Clock Time: hhh:mm:ss".
std::string format_wall_time(std::uint64_t creation, std::uint64_t now);
std::string format_wall_time(std::uint64_t creation);  // against the current system time
std::string format_cpu_time(std::uint64_t kernel, std::uint64_t user);
std::string format_clock_time();
std::string format_clock_time(std::int64_t clock_ms);

// Whole seconds of a 100-nanosecond counter.
std::int64_t counter_seconds(std::uint64_t counter);
// "%03d:%02d:%02d" of a count of whole seconds.
std::string hms(std::int64_t seconds);

}  // namespace tarvex
