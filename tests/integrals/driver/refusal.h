// Fatal paths of the package: exit status 1, the message on the output, and the data file as
// it was before; `after` runs in the scratch directory once the child has ended.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "files/datafile.h"
#include "support/output.h"
#include "support/scratch.h"

namespace tarvex::testing {

inline void expect_refusal(const std::function<void()>& prepare, const std::function<void()>& run,
                           const std::vector<std::string>& needles,
                           const std::function<void()>& after = {}) {
  ScratchDir dir;
  prepare();
  SAVEIT();
  const std::string before = slurp("fort.50");
  ASSERT_FALSE(before.empty());
  EXPECT_EXIT(
      {
        to_out_file();
        run();
      },
      ::testing::ExitedWithCode(1), "");
  const std::string out = slurp("out");
  EXPECT_NE(out.find("ERROR: fatal error"), std::string::npos) << out;
  for (const auto& s : needles) EXPECT_NE(out.find(s), std::string::npos) << s << "\n" << out;
  EXPECT_TRUE(slurp("fort.50") == before) << "data file changed";
  if (after) after();  // further checks inside the scratch directory
}

}  // namespace tarvex::testing
