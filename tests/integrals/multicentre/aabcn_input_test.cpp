// Input of the newer <aa|bc> class, through the package entry in strip mode at levj 4: a unit 87
// cut short or with a start position past its values, or no unit 87 at all, ends the run with
// exit status 1 and its message, the data file as it was; a ket shell pair of many significant
// primitive pairs is computed.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "integrals/driver/refusal.h"
#include "integrals/multicentre/aabcn_job.h"
#include "support/package_words.h"
#include "support/scratch.h"

namespace tarvex::testing {
namespace {

// Two hydrogen atoms with one s shell of np primitives each.
std::string long_s_basis(int np) {
  const std::string file = std::filesystem::absolute("long-s.bas").string();
  std::ofstream f(file);
  f << "! test basis: one long s contraction\nBASIS long-s 6d\n****\nh\n";
  f << "s   0 " << np << "\n";
  for (int p = 0; p < np; ++p) f << "  " << 0.2 * std::pow(1.6, p) << "  " << 0.1 << "\n";
  f << "****\n";
  return file;
}

TEST(AabcnInput, BadOrMissingUnit87) {
  const KeepPackageWords keep;
  ScratchDir outer;
  ASSERT_TRUE(make_job({"w", kWaterDimerXyz, "6-31g.bas", "6-31G**", ""}, "job"));
  const std::string job = std::filesystem::absolute("job").string();
  const std::vector<std::string> read_error{"Error reading from unit", "87", "rdsudo"};
  struct Case {
    const char* name;
    std::function<void()> unit87;
  };
  const Case cases[] = {
      {"truncated", [] { write_unit87(1.0, Unit87::truncated); }},
      {"start past the values", [] { write_unit87(1.0, Unit87::bad_start); }},
      {"missing", [] { std::filesystem::remove("fort.87"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expect_refusal([&] { prepare_job_copy(job, c.unit87); }, [] { ZGHGPINT(0); }, read_error);
  }
}

// A ket shell pair of 14 x 14 = 196 significant primitive pairs (more than the 169 the ket
// lists once held): computed, J of the class equal to libint2's over the <aa|bc> quartets.
TEST(AabcnInput, KetPairAboveTheOldContractionLimit) {
  const KeepPackageWords keep;
  ScratchDir outer;
  const std::string h4 = "4\nh4\nH 0 0 0\nH 0 0 0.74\nH 0 0.9 0.3\nH 0.8 0 -0.4\n";
  // cut(25) 0: every primitive pair is significant.
  ASSERT_TRUE(make_job({"h4", h4, long_s_basis(14), "long-s", "--cut 25=0"}, "job"));
  const std::string job = std::filesystem::absolute("job").string();
  ScratchDir inner;
  prepare_job_copy(job, [] { write_unit87(1.0); });
  CUTOFFS.cut(21) = CUTOFFS.cut(24) = 0.0;
  const int n = JOBDIMS.nfb;
  Mat d(static_cast<std::size_t>(n) * n);
  RDSTRIP(n, n, 5, 0, d.data());
  ZGHGPINT(0);
  Mat j4(d.size()), j2(d.size());
  RDSTRIP(n, n, 31, 0, j4.data());
  WRSTRIP(n, n, 5, 0, d.data());
  RUNCTL.levj = 2;
  ZGHGPINT(0);
  RDSTRIP(n, n, 31, 0, j2.data());
  const JobBasis jb = job_basis();
  leave();
  Mat want;
  oracle_jk(jb, d, &want, nullptr, [](int a, int b, int c, int e) { return (a == b) != (c == e); });
  double dev = 0.0, big = 0.0;
  for (std::size_t e = 0; e < d.size(); ++e) {
    dev = std::max(dev, std::fabs(j4[e] - j2[e] - want[e]));
    big = std::max(big, std::fabs(want[e]));
  }
  EXPECT_GT(big, 1e-2);
  EXPECT_LT(dev, 3e-8 * big);
}

}  // namespace
}  // namespace tarvex::testing
