// The strip store's journal on "local" runs: the mode copies the orbitals (strip 18) and makes
// the dipole strips before it checks the core count; a refusal there must leave the job as it
// was, and the corrected run must give what it gives on a fresh job.
#include <gtest/gtest.h>

#include <string>

#include "files/journal_job.h"
#include "oracles/local_job.h"

namespace {

using namespace tarvex;
using namespace tarvex::journaltest;
using tarvex::testing::ScratchDir;
using tarvex::testing::slurp;

// Boys for the core, Pipek-Mezey for the valence orbitals.
localtest::LocalSettings boys_and_pipek() {
  localtest::LocalSettings s;
  s.mcore = 1;
  s.mval = 2;
  return s;
}

TEST(LocalJournal, RefusedCoreCountLeavesTheJobAndTheRetrySucceeds) {
  ScratchDir scratch;
  std::string why;
  const localtest::LocalSettings good = boys_and_pipek();
  localtest::LocalSettings bad = good;
  bad.iopt176 = 9;  // water has 5 doubly occupied orbitals
  ASSERT_TRUE(localtest::prepare_local_job("clean", good, &why)) << why;
  ASSERT_TRUE(localtest::prepare_local_job("job", bad, &why)) << why;
  refused_run_keeps_job("job", "  Core count beyond the doubly occupied orbitals");
  dulmtest::load_job("job");
  JOBOPTS.iopt(176) = 0;
  dulmtest::save_job();
  ASSERT_EQ(dulmtest::run_tarvex("job"), 0) << slurp("job/out");
  ASSERT_EQ(dulmtest::run_tarvex("clean"), 0) << slurp("clean/out");
  EXPECT_TRUE(same_bytes(job_files("job").s81, job_files("clean").s81));
}

TEST(LocalJournal, KilledRunsArePutBackAtTheNextStart) {
  ScratchDir scratch;
  std::string why;
  ASSERT_TRUE(localtest::prepare_local_job("job", boys_and_pipek(), &why)) << why;
  const int inside = killed_runs_are_put_back("job", {{0, 0}, {5000, 0}, {-1, 0.5}});
  EXPECT_GE(inside, 1);
}

}  // namespace
