// Shared pieces of the run-frame tests: a scratch directory with the log and output files.
#pragma once
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "frame/startup.h"
#include "recio/recio.h"
#include "state/blocks.h"
#include "support/scratch.h"

namespace frametest {

inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : text) {
    if (c == '\n') {
      out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

inline std::vector<std::string> file_lines(const std::string& path) {
  return lines_of(tarvex::testing::slurp(path));
}

// Resets the blocks the frame reads; runs the test in a scratch directory.
class FrameFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "fast");
    tarvex::JOBOPTS = {};
    tarvex::CPUTOT = {};
    tarvex::IOUNIT = {};
    tarvex::RUNCTL = {};
  }
  void TearDown() override { close_units(); }

  // The start of every run: unit words, then log "job.txt" and "out".
  static void open_units() {
    tarvex::SETIONUM();
    tarvex::STDIO("job");
  }
  static void close_units() {
    tarvex::recio::close(6);
    tarvex::recio::close(0);
  }
  std::vector<std::string> out() const { return file_lines("out"); }
  std::vector<std::string> log() const { return file_lines("job.txt"); }

  tarvex::testing::ScratchDir dir_;
};

// The frame that SPLAT writes after the caller's message, with totals of 0.
inline std::vector<std::string> splat_frame() {
  return {"",
          "",
          " " + std::string(60, '-'),
          "  Tarvex cannot recover from this error and will now abort.",
          "  For technical support please contact:"};
}

inline const std::regex& wall_re() {
  static const std::regex r(R"(^ Wall Time: \d{3,}:\d{2}:\d{2}$)");
  return r;
}
inline const std::regex& cpu_re() {
  static const std::regex r(R"(^ CPU Time:  \d{3,}:\d{2}:\d{2}$)");
  return r;
}

}  // namespace frametest
