// A work trunk too small for the newer <aa|bc> class in strip mode: the run ends with the
// trunk's words on the output file, where the exit report points, and the data file as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "integrals/driver/drivers.h"
#include "integrals/driver/entry.h"
#include "integrals/multicentre/aabcn_job.h"
#include "support/output.h"
#include "support/scratch.h"

namespace tarvex::testing {
namespace {

TEST(AabcnTrunk, TooSmallATrunkIsNamedOnTheOutputFile) {
  ScratchDir outer;
  ASSERT_TRUE(make_job({"w", kWaterDimerXyz, "6-31g.bas", "6-31G**", ""}, "job"));
  const std::string job = std::filesystem::absolute("job").string();
  // Trunks that hold the layout of a batch but not its loop-2 area.
  for (const I4 words : {60000, 30000}) {
    SCOPED_TRACE(words);
    // The job is loaded in the child alone: this process keeps its blocks.
    ScratchDir inner;
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(
        {
          prepare_job_copy(job, [] { write_unit87(1.0); });
          to_out_file();
          GhgpCall c;
          ghgp_begin(0, c);
          ATEICTL.ntrunk = words;
          PARTLY(0, bw_real(c.iden), bw_real(c.iaojk), bw_real(c.idena), bw_real(c.iatjk));
        },
        ::testing::ExitedWithCode(1), "");
    const std::string out = slurp("out");
    EXPECT_NE(out.find("ERROR: fatal error"), std::string::npos) << out;
    const std::size_t at = out.find(" Ntrunk too large here ");
    ASSERT_NE(at, std::string::npos) << out;
    const std::string line = out.substr(at, out.find('\n', at) - at);
    EXPECT_EQ(line.substr(line.size() - std::to_string(words).size()), std::to_string(words)) << line;
    EXPECT_TRUE(slurp("fort.50") == slurp(job + "/fort.50")) << "data file changed";
  }
}

}  // namespace
}  // namespace tarvex::testing
