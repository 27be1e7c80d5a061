// Fatal paths of the multi-centre kernels: exit status 1 with the message on the output file.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "support/output.h"
#include "support/scratch.h"

namespace tarvex::testing {

inline void expect_fatal(const std::function<void()>& run, const std::string& needle) {
  ScratchDir dir;
  EXPECT_EXIT(
      {
        to_out_file();
        run();
      },
      ::testing::ExitedWithCode(1), "");
  const std::string out = slurp("out");
  EXPECT_NE(out.find(needle), std::string::npos) << out;
}

}  // namespace tarvex::testing
