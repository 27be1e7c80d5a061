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

// GoogleTest finds this printer by argument-dependent lookup, so it has to stay in the namespace
// of Example.
void PrintTo(const Example& e, std::ostream* os) { *os << e.name; }

class Examples : public ::testing::TestWithParam<Example> {};

TEST_P(Examples, RunToTheirEnd) {
  ScratchDir scratch;
  const Example e = GetParam();
  if (e.needs_psi4 && !tarvex::dulmtest::have_psi4()) GTEST_SKIP() << "psi4 is not installed";
  // Taken after ScratchDir is made, so that the job lies inside the scratch directory, and made
  // absolute so that it holds wherever the script changes to.
  const std::string job = std::filesystem::absolute("job").string();
  ASSERT_EQ(run_command(std::string(TARVEX_SOURCE_DIR) + "/examples/" + e.name + "/run.sh " + TARVEX_BINARY_DIR + " " +
                        job + " >log 2>&1"),
            0)
      << slurp("log");
  const std::string out = slurp(job + "/out");
  // The newlines on both sides demand a whole line, leading blanks included, so a longer line that
  // merely contains the text does not count. The order of the lines is not checked.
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
                      Example{"water-probe", false,
                              {"           5  orbitals read from .in file", "  end of program dulm",
                               "  start of program probe", "  end of program probe"}},
                      Example{"water-atomic", true,
                              {"  initial wavefunction generated automatically from atomic wavefunctions",
                               "  end of program dulm"}}),
    [](const auto& info) {
      // GoogleTest allows only letters, digits and underscores in the names of parameterised
      // tests, so ethylene-local becomes ethylene_local.
      std::string s = info.param.name;
      for (auto& c : s)
        if (c == '-') c = '_';
      return s;
    });

// The probe example carries the occupied space of 6-31G into 6-31G** unchanged (6-31G** holds
// every 6-31G function, so the projection is exact), orthonormal and pure in symmetry.
TEST(ProbeExample, KeepsTheOccupiedSpaceOfTheSmallerBasis) {
  using namespace tarvex;
  using namespace tarvex::dulmtest;
  ScratchDir scratch;
  const std::string job = std::filesystem::absolute("job").string();
  ASSERT_EQ(run_command(std::string(TARVEX_SOURCE_DIR) + "/examples/water-probe/run.sh " + TARVEX_BINARY_DIR + " " + job +
                        " >log 2>&1"),
            0)
      << slurp("log");
  // Sums c c' over the first m orbitals. The result does not change when those orbitals change
  // sign or mix among themselves by a rotation, so comparing projectors compares the spaces and
  // not the single orbitals.
  const auto projector = [](const Mat& c, int n, int m) {
    Mat p(static_cast<std::size_t>(n) * n, 0.0);
    for (int k = 0; k < m; ++k)
      for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) p[i + n * j] += c[i + n * k] * c[j + n * k];
    return p;
  };
  // The script leaves the smaller-basis job beside the main one. Loading fills the global blocks,
  // so its dimensions and projector are copied out before the second job is loaded.
  load_job(job + ".6-31g");
  const int na = JOBDIMS.nfb, nocc = JOBDIMS.nocc;
  const Mat pa = projector(read_strip(6, nocc), na, nocc);
  leave_job();
  load_job(job);
  const int nb = JOBDIMS.nfb;
  // The index table below holds for these sizes only: 9 + 2 + 2 = 13 functions, and 15 + 5 + 5 =
  // 25.
  ASSERT_EQ(na, 13);
  ASSERT_EQ(nb, 25);
  ASSERT_EQ(JOBDIMS.nocc, nocc);
  const Mat c = read_strip(6, nb), s = read_strip(2, nb), x = read_strip(1, nb);
  EXPECT_LT(orthonormality_error(c, s, nb, nb), 1e-10);
  const Mat pb = projector(c, nb, nocc);
  // 6-31G** functions of the 6-31G ones: O 1-9, H2 16-17, H3 21-22 (in 6-31G: 1-9, 10-11, 12-13).
  std::vector<int> from(nb + 1, 0);
  // An entry left at 0 marks a 6-31G** function with no 6-31G counterpart, such as 10 to 15.
  for (int i = 1; i <= 9; ++i) from[i] = i;
  from[16] = 10, from[17] = 11, from[21] = 12, from[22] = 13;
  double dev = 0;
  for (int j = 1; j <= nb; ++j)
    for (int i = 1; i <= nb; ++i) {
      // Where either function has no counterpart the projector must vanish: element (16, 1) is
      // compared with (10, 1) of the small basis, element (18, 1) with 0.
      const double want = from[i] && from[j] ? el(pa, na, from[i], from[j]) : 0.0;
      dev = std::max(dev, std::fabs(el(pb, nb, i, j) - want));
    }
  EXPECT_LT(dev, 1e-9);
  // In the orthonormal symmetry-adapted functions (X' S C) an occupied orbital has components of
  // its own type only.
  const Mat a = atb(x, ab(s, c, nb, nb, nocc), nb, nb, nocc);
  // Collects the largest component whose function type isymso(i) differs from the orbital's label
  // isymmo(j), so a wrong label fails here just as a mixed orbital does.
  double foreign = 0;
  for (int j = 1; j <= nocc; ++j)
    for (int i = 1; i <= nb; ++i)
      if (isymso(i) != isymmo(j)) foreign = std::max(foreign, std::fabs(el(a, nb, i, j)));
  EXPECT_LT(foreign, 1e-12);
  leave_job();
}

}  // namespace
