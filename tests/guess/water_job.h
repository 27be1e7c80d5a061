// Water in 6-31G** from the job maker, opened as a run would find it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "files/datafile.h"
#include "frame/memory.h"
#include "frame/scratch.h"
#include "recio/recio.h"
#include "support/scratch.h"

namespace tarvex::testing {

// Makes the job in ./job; extra: more options of the job maker. Fails with its log.
inline ::testing::AssertionResult make_water_job(const std::string& extra = "") {
  const std::string cmd = std::string(TARVEX_MKJOB) + " --xyz " + TARVEX_SOURCE_DIR +
                          "/examples/water/water.xyz --basis-file " + TARVEX_SOURCE_DIR +
                          "/tests/data/basis/6-31g.bas --basis '6-31G**' --dir job " + extra + " >mkjob.log 2>&1";
  if (run_command(cmd) != 0) return ::testing::AssertionFailure() << slurp("mkjob.log");
  return ::testing::AssertionSuccess();
}

// Enters ./job and starts on it: the data file read, a fresh pool, strips on files there.
inline void enter_water_job() {
  std::filesystem::current_path("job");
  unsetenv("FORT81");
  unsetenv("FORT82");
  recio::close_all();
  READIT();
  MEMINIT();
  INITIO();
}

}  // namespace tarvex::testing
