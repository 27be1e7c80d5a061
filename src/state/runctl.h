// Run control: unit words, strip control words, option arrays, CPU totals.
#pragma once
#include <cstdint>

#include "core/farray.h"

namespace tarvex {

// Output unit and its saved copy (data-file record 2).
struct IounitBlock {
  std::int32_t iout;     // output unit, 6
  std::int32_t ioutsav;  // copy of iout
};
static_assert(sizeof(IounitBlock) == 8);
extern IounitBlock IOUNIT;

// Strip control words (record 103), the log unit (record 1), and words of the
// integral package that are not on the data file.
struct RunctlBlock {
  std::int32_t mxstrip;  // strip limit word
  std::int32_t mtrip;    // columns per strip record
  std::int32_t ilog;     // log unit, 0
  std::int32_t jkcold;   // 1: GVB-orbital requests use the difference of strips 6 and 21
  std::int32_t levj;     // Coulomb class level of the integral package
  std::int32_t levk;     // exchange class level of the integral package
};
static_assert(sizeof(RunctlBlock) == 24);
extern RunctlBlock RUNCTL;

// Job options (record 65): real options, integer options (opt(n) is used only
// where iopt(n) = 1), print and debug levels.
struct JoboptsBlock {
  FArray<double, 500> opt;
  FArray<std::int32_t, 500> iopt;
  FArray<std::int32_t, 500> iprt;
};
static_assert(sizeof(JoboptsBlock) == 500 * 8 + 500 * 4 + 500 * 4);
extern JoboptsBlock JOBOPTS;

// Accumulated CPU totals of the job (record 67).
struct CputotBlock {
  double totusr;  // "user" seconds
  double totsys;  // "user+sys" seconds
};
static_assert(sizeof(CputotBlock) == 16);
extern CputotBlock CPUTOT;

}  // namespace tarvex
