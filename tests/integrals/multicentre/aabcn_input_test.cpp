// Bad input of the newer <aa|bc> class, through the package entry in strip mode at levj 4: a
// unit 87 cut short or with a start position past its values, no unit 87 at all, and a ket shell
// pair with more significant primitive pairs than a ket list holds. Each ends the run with exit
// status 1 and its message, the data file as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "integrals/driver/refusal.h"
#include "integrals/multicentre/aabcn_job.h"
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

TEST(AabcnInput, KetPairAboveTheContractionLimit) {
  ScratchDir outer;
  const std::string h2 = "2\nh2\nH 0 0 0\nH 0 0 0.74\n";
  ASSERT_TRUE(make_job({"h2", h2, long_s_basis(14), "long-s", ""}, "job"));
  const std::string job = std::filesystem::absolute("job").string();
  // 14 x 14 = 196 significant primitive pairs against 169.
  expect_refusal([&] { prepare_job_copy(job, [] { write_unit87(1.0); }); }, [] { ZGHGPINT(0); },
                 {"Hey !  Ncon > npcn!", "196", "169"});
}

}  // namespace
}  // namespace tarvex::testing
