/*
 * Reads the process CPU clock and turns it into interval lines, running job totals and hhh:mm:ss
 * texts. TIME1 stores a start mark in the caller's variables, TIME2 or TIME4 replaces the mark by
 * the elapsed seconds, and TTIME adds such an interval to CPUTOT. Because the mark is overwritten,
 * a further interval needs a new TIME1. The exit-report formatters work on raw counters and use
 * none of this state.
 */
#include "frame/timing.h"

#include <cmath>
#include <cstdio>

#include "core/ftext.h"
#include "platform/process.h"
#include "recio/recio.h"
#include "state/blocks.h"

namespace tarvex {

namespace {

// Seconds of a 100-ns counter, as the words high * 429.49673 + low * 1.0e-7.
double counter_real_seconds(std::uint64_t c) {
  // The factor for the high word is 2^32 * 1.0e-7 = 429.4967296, rounded to five decimals.
  const auto high = static_cast<std::uint32_t>(c >> 32);
  const auto low = static_cast<std::uint32_t>(c & 0xffffffffu);
  return static_cast<double>(high) * 429.49673 + static_cast<double>(low) * 1.0e-7;
}

void interval_line(double tu, double ts, std::string_view label) {
  const FText<10> lab(label);
  recio::write(IOUNIT.iout, "(1x,a,2x,a,2x,a,f10.3,3x,a,f10.3)", " cpu seconds-", lab, "user:", tu,
               "user+sys:", ts);
}

}  // namespace

double cpu_seconds() {
  return counter_real_seconds(platform::kernel_time()) + counter_real_seconds(platform::user_time());
}

void TIME1(double& tu, double& ts) {
  const double now = cpu_seconds();
  tu = now;
  ts = now;
}

// Works in place: a mark of 12.5 read again at 15.0 becomes 2.5. One clock reading serves both
// variables.
void TIME4(double& tu, double& ts) {
  const double now = cpu_seconds();
  tu = now - tu;
  ts = now - ts;
}

void TIME2(double& tu, double& ts, std::string_view label) {
  TIME4(tu, ts);
  if (JOBOPTS.iprt(6) >= 3) interval_line(tu, ts, label);
}

void TIME3(const double& tu, const double& ts, std::string_view label) {
  if (JOBOPTS.iprt(6) >= 3) interval_line(tu, ts, label);
}

// The totals grow at every print level; iprt(6) controls only the line.
void TTIME(const double& tu, const double& ts, std::string_view label) {
  CPUTOT.totusr += tu;
  CPUTOT.totsys += ts;
  if (JOBOPTS.iprt(6) >= 2) {
    const FText<10> lab(label);
    recio::write(IOUNIT.iout, "(1x,a,1x,a,2x,a,f10.3,3x,a,f10.3)", " cpu seconds total thru", lab,
                 "user:", CPUTOT.totusr, "user+sys:", CPUTOT.totsys);
  }
}

std::int64_t counter_seconds(std::uint64_t counter) {
  // Whole seconds of the full 64-bit count. Truncating the high-word and low-word parts
  // separately would lose up to two seconds (100 hours would print as 099:59:59).
  return static_cast<std::int64_t>(counter / 10000000u);
}

// 3661 seconds give 001:01:01; from 1000 hours on the first field widens instead of being cut.
std::string hms(std::int64_t s) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%03lld:%02lld:%02lld", static_cast<long long>(s / 3600),
                static_cast<long long>(s % 3600 / 60), static_cast<long long>(s % 60));
  return buf;
}

std::string format_wall_time(std::uint64_t creation, std::uint64_t now) {
  // The counters are unsigned, so a creation time later than now would wrap to a huge span; it
  // counts as zero.
  const std::uint64_t d = now > creation ? now - creation : 0;
  return " Wall Time: " + hms(counter_seconds(d));
}

std::string format_wall_time(std::uint64_t creation) {
  return format_wall_time(creation, platform::system_time_now());
}

std::string format_cpu_time(std::uint64_t kernel, std::uint64_t user) {
  return " CPU Time:  " + hms(counter_seconds(kernel) + counter_seconds(user));
}

std::string format_clock_time(std::int64_t clock_ms) {
  return " Clock Time: " + hms(clock_ms / 1000);
}

std::string format_clock_time() { return format_clock_time(platform::clock_milliseconds()); }

}  // namespace tarvex
