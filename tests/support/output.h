// The program's output caught on files: for tests of what it prints and of its fatal paths.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "recio/recio.h"
#include "state/blocks.h"
#include "support/scratch.h"

namespace tarvex::testing {

// Connects unit to a new file (replacing an old one) and makes it the output unit.
inline void output_to_file(const std::string& file, std::int32_t unit) {
  recio::OpenSpec s;
  s.file = file;
  s.status = "replace";
  recio::open(unit, s);
  IOUNIT.iout = unit;
}

// Unit 6 on the file "out" as the output unit (in the child of a fatal-path test).
inline void to_out_file() { output_to_file("out", 6); }

// Closes the unit, puts the output back on unit 6 and returns what the file holds.
inline std::string close_output(const std::string& file, std::int32_t unit) {
  recio::close(unit);
  IOUNIT.iout = 6;
  return slurp(file);
}

// What is written on the output unit between construction and text(): unit 66 on
// "captured.txt"; the output unit before is restored.
class CapturedOutput {
 public:
  CapturedOutput() {
    recio::OpenSpec s;
    s.file = "captured.txt";
    s.status = "replace";
    recio::open(66, s);
    saved_ = IOUNIT.iout;
    IOUNIT.iout = 66;
  }
  ~CapturedOutput() { finish(); }
  CapturedOutput(const CapturedOutput&) = delete;
  CapturedOutput& operator=(const CapturedOutput&) = delete;
  std::string text() {
    finish();
    return slurp("captured.txt");
  }

 private:
  void finish() {
    if (saved_ < 0) return;
    recio::close(66);
    IOUNIT.iout = saved_;
    saved_ = -1;
  }
  std::int32_t saved_ = -1;
};

// Runs f in a death-test child with unit 6 on "fatal.out" (the output unit left as it is); f
// must end the run with status 1. Returns what the child wrote there.
template <typename F>
std::string unit6_fatal_output(F f) {
  EXPECT_EXIT(
      {
        recio::OpenSpec conn;
        conn.file = "fatal.out";
        conn.status = "replace";
        recio::open(6, conn);
        f();
        recio::close_all();
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(1), "");
  return slurp("fatal.out");
}

// Runs f in a death-test child with the output unit on unit 66, file "fatal.txt"; f must end
// the run with status 1. Returns the file `written` (that file, where the test keeps it).
template <typename F>
std::string unit66_fatal_output(F f, const std::filesystem::path& written) {
  EXPECT_EXIT(
      {
        recio::OpenSpec conn;
        conn.file = "fatal.txt";
        conn.status = "replace";
        recio::open(66, conn);
        IOUNIT.iout = 66;
        f();
      },
      ::testing::ExitedWithCode(1), "");
  return slurp(written);
}

}  // namespace tarvex::testing
