// The dulm mode end to end on real jobs from the job maker: the one-electron Hamiltonian guess,
// the orbitals left by earlier programs, the road without electrons, and bad input that must
// end with a message and leave the data file as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "oracles/dulm_job.h"

namespace {

using namespace tarvex;
using namespace tarvex::dulmtest;
using tarvex::testing::ScratchDir;
using tarvex::testing::slurp;

bool contains(const std::string& hay, const std::string& needle) { return hay.find(needle) != std::string::npos; }

TEST(DulmWater, CoreGuessEndToEnd) {
  ScratchDir scratch;
  ASSERT_TRUE(make_job("job", "--set iguess=0")) << slurp("mkjob.log");
  const std::string before = slurp("job/fort.50");
  ASSERT_EQ(run_tarvex("job"), 0) << slurp("job/out");
  const std::string out = slurp("job/out");
  EXPECT_TRUE(contains(out, "  start of program dulm\n"));
  EXPECT_TRUE(contains(out, "\n  diagonalizing one-electron hamiltonian for initial wavefunction\n"));
  EXPECT_TRUE(contains(out, "  end of program dulm\n   \n"));
  EXPECT_TRUE(std::filesystem::exists("job/runflags"));
  EXPECT_NE(slurp("job/fort.50"), before);

  load_job("job");
  const int n = JOBDIMS.nfb;
  EXPECT_EQ(JOBDIMS.ntrans, n);
  EXPECT_EQ(JOBDIMS.nocc, 5);
  EXPECT_EQ(ENERGIES(1), 0.0);
  const Mat C = read_strip(6, n), S = read_strip(2, n);
  EXPECT_LT(orthonormality_error(C, S, n, n), 1e-10);
  for (int i = 2; i <= n; ++i) EXPECT_LE(ORBENER(i - 1), ORBENER(i)) << i;
  // The first component above 1e-6 of every orbital is positive.
  for (int j = 1; j <= n; ++j) {
    int i = 1;
    while (i < n && std::fabs(el(C, n, i, j)) <= 1e-6) ++i;
    EXPECT_GT(el(C, n, i, j), 0.0) << "orbital " << j;
  }
  leave_job();
}

// A job whose strip 6 holds the orthonormal basis X and iguess 8 (orbitals from earlier
// programs): with igsssym 2 the columns come back as they were but for their signs; with the
// symmetrisation the occupied space stays the same.
TEST(DulmWater, StoredOrbitalsPassThrough) {
  for (int igsssym : {2, 0}) {
    ScratchDir scratch;
    ASSERT_TRUE(make_job("job", "--set iguess=8 --set igsssym=" + std::to_string(igsssym))) << slurp("mkjob.log");
    load_job("job");
    const int n = JOBDIMS.nfb;
    Mat X = read_strip(1, n);
    // Mix the columns a little so that the set is not already the one-electron solution.
    for (int i = 0; i < n; ++i) std::swap(X[i], X[i + static_cast<std::size_t>(n) * 7]);
    WRSTRIP(n, n, 6, 0, X.data());
    save_job();
    ASSERT_EQ(run_tarvex("job"), 0) << slurp("job/out");
    load_job("job");
    const int nocc = JOBDIMS.nocc;
    for (int i = 1; i <= n; ++i) EXPECT_EQ(ORBENER(i), i <= nocc ? double(i) : 0.0) << igsssym << " " << i;
    const Mat C = read_strip(6, n), S = read_strip(2, n);
    if (igsssym == 2) {
      for (int j = 1; j <= n; ++j) {
        const double s = el(C, n, 1, j) * el(X, n, 1, j) < 0 ? -1.0 : 1.0;
        double d = 0.0;
        for (int i = 1; i <= n; ++i) d = std::max(d, std::fabs(el(C, n, i, j) - s * el(X, n, i, j)));
        EXPECT_LT(d, 1e-14) << "orbital " << j;
      }
    } else {
      const Mat p = scaled_projector(C, S, n, nocc), q = scaled_projector(X, S, n, nocc);
      double d = 0.0;
      for (std::size_t k = 0; k < p.size(); ++k) d = std::max(d, std::fabs(p[k] - q[k]));
      EXPECT_LT(d, 1e-10);
      EXPECT_LT(orthonormality_error(C, S, n, n), 1e-10);
    }
    leave_job();
  }
}

TEST(DulmWater, NoElectronsLeavesOrbitalsAlone) {
  ScratchDir scratch;
  tarvex::testing::spit("h2.xyz", "2\n\nH 0 0 0\nH 0 0 0.74\n");
  ASSERT_TRUE(make_job("job", "--charge 2 --set iguess=0 --iprt 2=1", "h2.xyz")) << slurp("mkjob.log");
  const std::string strips = slurp("job/fort.81");
  ASSERT_EQ(run_tarvex("job"), 0) << slurp("job/out");
  const std::string out = slurp("job/out");
  EXPECT_TRUE(contains(out, "  end of program dulm\n"));
  EXPECT_FALSE(contains(out, "diagonalizing"));
  EXPECT_EQ(slurp("job/job.txt"), "dulm (HF initial guess) done.\n");
  EXPECT_TRUE(slurp("job/fort.81") == strips) << "the strip store was written";
  load_job("job");
  EXPECT_EQ(ATOMORBS.noelec, 1);
  leave_job();
}

TEST(DulmWater, ListingsWhenAsked) {
  ScratchDir scratch;
  ASSERT_TRUE(make_job("job", "--set iguess=0 --iprt 69=2 --iprt 10=2")) << slurp("mkjob.log");
  ASSERT_EQ(run_tarvex("job"), 0) << slurp("job/out");
  const std::string out = slurp("job/out");
  EXPECT_TRUE(contains(out, " Noccg, Nocc            5           5\n")) << out;
  EXPECT_TRUE(contains(out, " DULM MO -> Symmetry type\n    1    1"));
  EXPECT_TRUE(contains(out, " DULM   : SO -> MO \n    1    2    3"));
}

// A rotation of the &orbman section: orbitals 1 and 2 turned by 45 degrees, nothing else.
TEST(DulmWater, OrbmanRotationIsApplied) {
  ScratchDir scratch;
  tarvex::testing::spit("rot.inp", "&orbman\n  dulmlcmo  1 2 45.0 end\n&end\n");
  ASSERT_TRUE(make_job("plain", "--set iguess=0 --set igsssym=2")) << slurp("mkjob.log");
  ASSERT_TRUE(make_job("rot", "--set iguess=0 --set igsssym=2 --input rot.inp")) << slurp("mkjob.log");
  ASSERT_EQ(run_tarvex("plain"), 0) << slurp("plain/out");
  ASSERT_EQ(run_tarvex("rot"), 0) << slurp("rot/out");
  load_job("plain");
  const int n = JOBDIMS.nfb;
  const Mat C0 = read_strip(6, n), S = read_strip(2, n);
  leave_job();
  load_job("rot");
  const Mat C1 = read_strip(6, n);
  leave_job();
  const Mat G = atb(C0, ab(S, C1, n, n, n), n, n, n);  // C0' S C1
  const double r = std::sqrt(0.5);
  for (int i = 1; i <= 2; ++i)
    for (int j = 1; j <= 2; ++j) EXPECT_NEAR(std::fabs(el(G, n, i, j)), r, 1e-12) << i << " " << j;
  for (int j = 3; j <= n; ++j) EXPECT_NEAR(std::fabs(el(G, n, j, j)), 1.0, 1e-12) << j;
}

// Bad input: the run ends with status 1 and its message, and the data file is untouched.
TEST(DulmWater, BadInputKeepsDataFile) {
  struct Case {
    std::string name, args;
    void (*patch)();
    std::vector<std::string> needles;
  };
  const std::string atomic = "  initial wavefunction generated automatically from atomic wavefunctions\n";
  const Case cases[] = {
      {"missing strip 17", "--set iguess=0", [] { STRIPDIR.indnxn(17) = -1; }, {" 17"}},
      {"iguess 15", "--set iguess=15", nullptr, {atomic, " Illegal value iguess=          15"}},
      {"iguess 31", "--set iguess=31", nullptr, {atomic, " Illegal value iguess=          31"}},
      {"iguess 28", "--set iguess=28", nullptr, {atomic, " Have not implemented iguess=          28"}},
      {"iguess 24", "--set iguess=24", nullptr, {atomic, " iguess=          24   option retired "}},
      {"iguess 4", "--set iguess=4", nullptr, {" iguess=           4   option retired "}},
      {"iguess 3 without inptrn", "--set iguess=3", nullptr,
       {"SCF iterations begin from input trans matrix", " Error opening file inptrn in subr readtr"}},
      {"iguess 1 without a guess section", "--set iguess=1", nullptr, {" start of $guess section not found"}},
      {"too many electrons", "--set iguess=0", [] { STATEKW.molchg = -42; },
       {" The basis cannot hold the electrons: occupied orbitals           26",
        " exceed the orbitals of the basis           25"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir scratch;
    ASSERT_TRUE(make_job("job", c.args)) << slurp("mkjob.log");
    if (c.patch) {
      load_job("job");
      c.patch();
      save_job();
    }
    const std::string before = slurp("job/fort.50");
    EXPECT_EQ(run_tarvex("job"), 1);
    const std::string out = slurp("job/out");
    EXPECT_TRUE(contains(out, "ERROR: fatal error")) << out;
    for (const auto& nd : c.needles) EXPECT_TRUE(contains(out, nd)) << nd << "\n" << out;
    EXPECT_FALSE(contains(out, "end of program dulm"));
    EXPECT_TRUE(slurp("job/fort.50") == before) << "data file changed";
  }
}

}  // namespace
