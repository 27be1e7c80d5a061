// The strip store's journal on sorpa runs: the GVB guess overwrites the orbitals (strip 6) before
// its checks of the pair table; a refusal there must leave the job as it was, so that the run
// with the corrected table gives what it gives on a fresh job.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/journal_job.h"
#include "oracles/sorpa_job.h"

namespace {

using namespace tarvex;
using namespace tarvex::journaltest;
using tarvex::sorpatest::Pair;
using tarvex::testing::ScratchDir;
using tarvex::testing::slurp;

TEST(SorpaJournal, RefusedPairTableLeavesTheJobAndTheRetrySucceeds) {
  const std::vector<Pair> good = {{1, 2, 1, 0}, {1, 3, 1, 0}};
  struct Case {
    const char* name;
    std::vector<Pair> bad;
    const char* line;
  };
  const Case cases[] = {
      {"one lone pair on oxygen", {{1, 2, 1, 0}, {1, 1, 101, 0}}, "  Illegal number of GVB lone pair on atom"},
      {"repeated pair", {{1, 2, 1, 0}, {1, 2, 1, 0}}, "  Error : Found too small eigenvalue"},
  };
  ScratchDir scratch;
  std::string why;
  ASSERT_TRUE(sorpatest::prepare_sorpa_job("clean", good, &why)) << why;
  ASSERT_EQ(dulmtest::run_tarvex("clean"), 0) << slurp("clean/out");
  const JobFiles want = job_files("clean");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = std::string("job-") + std::to_string(&c - cases);
    ASSERT_TRUE(sorpatest::prepare_sorpa_job(dir, c.bad, &why)) << why;
    refused_run_keeps_job(dir, c.line);
    dulmtest::load_job(dir);
    sorpatest::put_pairs(good);
    dulmtest::save_job();
    ASSERT_EQ(dulmtest::run_tarvex(dir), 0) << slurp(dir + "/out");
    EXPECT_TRUE(same_bytes(job_files(dir).s81, want.s81));
  }
}

TEST(SorpaJournal, KilledRunsArePutBackAtTheNextStart) {
  ScratchDir scratch;
  std::string why;
  ASSERT_TRUE(sorpatest::prepare_sorpa_job("job", {{1, 2, 1, 0}, {1, 3, 1, 0}}, &why)) << why;
  const int inside = killed_runs_are_put_back("job", {{0, 0}, {5000, 0}, {-1, 0.5}});
  EXPECT_GE(inside, 1);
}

}  // namespace
