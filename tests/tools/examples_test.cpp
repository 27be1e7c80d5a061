// The worked examples of the job maker run to their end and do what their scripts say.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "oracles/dulm_job.h"

namespace {

using tarvex::testing::ScratchDir;
using tarvex::testing::run_command;
using tarvex::testing::slurp;

struct Example {
  const char* name;
  bool needs_psi4;
  std::vector<std::string> lines;  // lines the job's out file holds
};

void PrintTo(const Example& e, std::ostream* os) { *os << e.name; }

class Examples : public ::testing::TestWithParam<Example> {};

TEST_P(Examples, RunToTheirEnd) {
  ScratchDir scratch;
  const Example e = GetParam();
  if (e.needs_psi4 && !tarvex::dulmtest::have_psi4()) GTEST_SKIP() << "psi4 is not installed";
  const std::string job = std::filesystem::absolute("job").string();
  ASSERT_EQ(run_command(std::string(TARVEX_SOURCE_DIR) + "/examples/" + e.name + "/run.sh " + TARVEX_BINARY_DIR + " " +
                        job + " >log 2>&1"),
            0)
      << slurp("log");
  const std::string out = slurp(job + "/out");
  for (const auto& l : e.lines) EXPECT_NE(out.find("\n" + l + "\n"), std::string::npos) << l << "\n" << out;
}

INSTANTIATE_TEST_SUITE_P(
    JobMaker, Examples,
    ::testing::Values(Example{"ethylene-local", false,
                              {"  Localized core orbitals ", "  orbitals    1 through    2",
                               "  using Mulliken Atomic Population Localization", "  orbitals    3 through    8",
                               "  using Boys Localization", "  end of program local"}},
                      Example{"water-sorpa", false,
                              {"  Number of diatomic GVB pairs            2", "  end of program sorpa"}},
                      Example{"water-atomic", true,
                              {"  initial wavefunction generated automatically from atomic wavefunctions",
                               "  end of program dulm"}}),
    [](const auto& info) {
      std::string s = info.param.name;
      for (auto& c : s)
        if (c == '-') c = '_';
      return s;
    });

}  // namespace
