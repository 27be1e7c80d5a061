// The strip store's journal on dulm and probe runs: a refusal after the run has written its
// strips leaves the job as it was and a corrected retry succeeds; runs killed in the middle of
// their writes are put back at the next start.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "files/journal_job.h"

namespace {

using namespace tarvex;
using namespace tarvex::journaltest;
using tarvex::testing::ScratchDir;
using tarvex::testing::slurp;
using tarvex::testing::spit;

// The &orbman rotation runs on the orbitals dulm has just written; a bad index stops it there.
TEST(DulmJournal, RefusedRotationLeavesTheJobAndTheRetrySucceeds) {
  ScratchDir scratch;
  spit("bad.inp", "&orbman\n  dulmlcmo  1 99 45.0 end\n&end\n");
  spit("good.inp", "&orbman\n  dulmlcmo  1 2 45.0 end\n&end\n");
  ASSERT_TRUE(dulmtest::make_job("job", "--set iguess=0 --input bad.inp")) << slurp("mkjob.log");
  ASSERT_TRUE(dulmtest::make_job("clean", "--set iguess=0 --input good.inp")) << slurp("mkjob.log");
  refused_run_keeps_job("job", "  illegal orbital index in sub_section dulmlcmo");
  spit("job/fort.12", slurp("good.inp"));
  ASSERT_EQ(dulmtest::run_tarvex("job"), 0) << slurp("job/out");
  ASSERT_EQ(dulmtest::run_tarvex("clean"), 0) << slurp("clean/out");
  EXPECT_TRUE(same_bytes(job_files("job").s81, job_files("clean").s81));
}

// With the projection switched off, probe writes the occupied orbitals in the orthonormal basis
// (strip 23, here from orbitals that differ from dulm's) and the virtual space (strip 9) before
// it reads the orthonormalising transformation.
TEST(ProbeJournal, RefusedRunLeavesTheJobAndTheRetrySucceeds) {
  ScratchDir scratch;
  for (const char* dir : {"job", "clean"}) {
    ASSERT_TRUE(dulmtest::make_job(dir, "--set iguess=0")) << slurp("mkjob.log");
    ASSERT_EQ(dulmtest::run_tarvex(dir), 0) << slurp(std::string(dir) + "/out");
    spit(std::string(dir) + "/nextex", "probe\n");
    dulmtest::load_job(dir);
    const int n = JOBDIMS.nfb;
    dulmtest::Mat c = dulmtest::read_strip(6, n);
    for (int i = 0; i < n; ++i) c[static_cast<std::size_t>(i)] = 1.5 * c[static_cast<std::size_t>(i)] + 0.3 * c[static_cast<std::size_t>(n + i)];
    WRSTRIP(n, n, 6, 0, c.data());
    JOBOPTS.iopt(151) = 1;
    dulmtest::save_job();
  }
  dulmtest::load_job("job");
  const std::int32_t x = STRIPDIR.indnxn(1);
  STRIPDIR.indnxn(1) = -10000;
  dulmtest::save_job();
  refused_run_keeps_job("job", "  Record      1 of IO unit  81 (ionbyn) is empty");
  dulmtest::load_job("job");
  STRIPDIR.indnxn(1) = x;
  dulmtest::save_job();
  ASSERT_EQ(dulmtest::run_tarvex("job"), 0) << slurp("job/out");
  ASSERT_EQ(dulmtest::run_tarvex("clean"), 0) << slurp("clean/out");
  EXPECT_TRUE(same_bytes(job_files("job").s81, job_files("clean").s81));
}

// Eight waters in 6-31G** (200 functions), guessed once; the dulm run that redoes the guess is
// killed once its journal has grown past given sizes and at fixed fractions of its run time.
TEST(DulmJournal, KilledRunsArePutBackAtTheNextStart) {
  ScratchDir scratch;
  std::string xyz = "24\neight waters\n";
  char line[96];
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j)
      for (int k = 0; k < 2; ++k) {
        const double x = 3.1 * i, y = 3.1 * j, z = 3.1 * k;
        std::snprintf(line, sizeof line, "O %.4f %.4f %.4f\nH %.4f %.4f %.4f\nH %.4f %.4f %.4f\n", x, y, z + 0.1173, x,
                      y + 0.7572, z - 0.4692, x, y - 0.7572, z - 0.4692);
        xyz += line;
      }
  spit("w8.xyz", xyz);
  ASSERT_TRUE(dulmtest::make_job("job", "--set iguess=0", "w8.xyz")) << slurp("mkjob.log");
  ASSERT_EQ(dulmtest::run_tarvex("job"), 0) << slurp("job/out");
  const int inside = killed_runs_are_put_back(
      "job", {{0, 0}, {20000, 0}, {200000, 0}, {1000000, 0}, {-1, 0.3}, {-1, 0.6}, {-1, 0.9}});
  EXPECT_GE(inside, 2);
}

}  // namespace
