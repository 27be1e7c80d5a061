// The two special endings of the occupation check on a real job (water in 6-31G**, C2v by hand):
// the request to rerun in the Abelian subgroup (an ordinary end, state saved) and the switch to
// C1 with the run going on; read back from "out", the log, "runflags" and the data file.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "files/datafile.h"
#include "files/handoff.h"
#include "frame/startup.h"
#include "platform/process.h"
#include "state/blocks.h"
#include "symmetry/symig.h"
#include "symmetry/symjob.h"
#include "symmetry/sympop.h"

namespace tarvex {
namespace {

using symtest::at;
using symtest::Mat;

// Start of a mode run in the job directory: units, log and output, the job's state, then
// the C2v group with its symmetry-adapted X and symmetry-pure core orbitals in strip 6.
std::vector<double> start_water_run() {
  SETIONUM();
  STDIO("job");
  symtest::load_job(false);
  const symtest::SignGroup g = symtest::c2v();
  symtest::set_group(g, 5);
  const std::int32_t n = JOBDIMS.nfb;
  const Mat S = symtest::read_strip(2, n);
  if (symtest::install_x(symtest::projected_functions(g), S) != n) std::abort();
  std::vector<double> e;
  std::vector<int> type;
  const Mat C = symtest::pure_core_orbitals(e, type);
  WRSTRIP(n, n, 6, 0, C.data());
  SHELLS.nshl = 1;
  for (int i = 1; i <= n; ++i) SHELLS.ishorb(i) = i <= JOBDIMS.nocc ? 1 : 0;
  FABCOEF.fi(1) = 1.0;
  return e;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> v;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) v.push_back(l);
  return v;
}

class RoadsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string xyz = std::string(TARVEX_SOURCE_DIR) + "/examples/water/water.xyz";
    ASSERT_TRUE(symtest::make_job(xyz, "job")) << testing::slurp("mkjob.log");
    std::filesystem::current_path("job");
  }
  void TearDown() override { recio::close_all(); }
  testing::ScratchDir dir_{"roads"};
};

// A1 and A2 declared partners of one representation: 3 occupied against 0.
void make_partners() {
  SYMOPS.nonabel = 1;
  SYMTYPES.mapirr(2) = 1;
}

TEST_F(RoadsTest, UnequalPartnersRequestTheAbelianRerunAndSaveTheJob) {
  auto run = []() {
    std::vector<double> e = start_water_run();
    make_partners();
    const std::int32_t nmo = JOBDIMS.nmo, nlab = JOBDIMS.ntrans;
    ZSYMIGXV(nmo, nlab, e.data());
    ZPOPSYM(nlab, 0);
    std::abort();  // never reached: the request ends the process
  };
  EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "");
  const std::string out = testing::slurp("out");
  const char* block =
      "\n++++++++++++++++++++++++++++++++++++++++++++\n"
      "     Population  in each irreducible \n"
      "     representation is not symmetric \n"
      "Restart calculation with Abelian point group\n"
      "++++++++++++++++++++++++++++++++++++++++++++\n"
      "\n"
      "////////////////////////////////////////////\n"
      "\n"
      "Abort program \n"
      "\n"
      "////////////////////////////////////////////\n"
      "\n";
  const auto p = out.find(block);
  ASSERT_NE(p, std::string::npos) << out;
  EXPECT_EQ(p + std::string(block).size(), out.size()) << "nothing may follow the abort block";
  EXPECT_NE(out.find("  A1                12          3\n"), std::string::npos) << out;
  const std::string log = testing::slurp("job.txt");
  EXPECT_NE(log.find("Abort program \nRestart calculation with Abelian point group\n"), std::string::npos) << log;
  const auto rf = lines_of(testing::slurp("runflags"));
  ASSERT_GE(rf.size(), 3u);
  EXPECT_EQ(rf[2], "          -1");
  idoabe = 0;
  recio::close_all();
  READIT();
  EXPECT_EQ(idoabe, 1);
  EXPECT_EQ(SYMFLAGS.isymm, 5);
  EXPECT_EQ(SYMTYPES.grpnam, "C2v");
}

TEST_F(RoadsTest, SecondRerunRequestIsFatal) {
  auto run = []() {
    std::vector<double> e = start_water_run();
    make_partners();
    idoabe = 1;
    const std::int32_t nmo = JOBDIMS.nmo, nlab = JOBDIMS.ntrans;
    ZSYMIGXV(nmo, nlab, e.data());
    ZPOPSYM(nlab, 0);
  };
  EXPECT_EXIT(run(), ::testing::ExitedWithCode(1), "");
  EXPECT_NE(testing::slurp("out").find(" Confusion in popsym \n"), std::string::npos) << testing::slurp("out");
  EXPECT_EQ(testing::slurp("runflags"), "");
}

TEST_F(RoadsTest, OrbitalsWithoutSymmetrySwitchToC1AndTheRunEndsNormally) {
  auto run = []() {
    start_water_run();
    // Orbital 2 mixed with orbital 3 (of another type) by a large angle.
    const std::int32_t n = JOBDIMS.nfb;
    Mat C = symtest::read_strip(6, n);
    const double th = 0.4;
    for (int k = 1; k <= n; ++k) {
      const double x = at(C, n, k, 2), y = at(C, n, k, 3);
      at(C, n, k, 2) = std::cos(th) * x + std::sin(th) * y;
      at(C, n, k, 3) = -std::sin(th) * x + std::cos(th) * y;
    }
    WRSTRIP(n, n, 6, 0, C.data());
    const std::int32_t nlab = JOBDIMS.ntrans;
    ZSYMXV(nlab);
    if (SYMFLAGS.isymm != 0) std::abort();
    ZPOPSYM(nlab, 0);
    NEXTUP(0);
    SAVEIT();
    platform::exit_process(0);
  };
  EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "");
  const std::string out = testing::slurp("out");
  EXPECT_NE(out.find("   Can't find symmetry of initial orbitals \n            Turning symmetry off\n"), std::string::npos)
      << out;
  EXPECT_NE(out.find("  No Symm           25          5\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("Abort program"), std::string::npos);
  EXPECT_EQ(testing::slurp("job.txt"), "WARNING: turning symmetry off\n");
  const auto rf = lines_of(testing::slurp("runflags"));
  ASSERT_GE(rf.size(), 3u);
  EXPECT_EQ(rf[2], "           0");
  SYMFLAGS.isymm = 7;
  recio::close_all();
  READIT();
  EXPECT_EQ(SYMFLAGS.isymm, 0);
  EXPECT_EQ(SYMTYPES.grpnam, "C1");
  EXPECT_EQ(SYMTYPES.nsymtyp, 1);
  EXPECT_EQ(SYMTYPES.symnam(1), "No Symm");
  EXPECT_EQ(idoabe, 0);
}

TEST_F(RoadsTest, AsymmetricShellDensitySwitchesSymmetryOff) {
  std::vector<double> e = start_water_run();
  const std::int32_t nmo = JOBDIMS.nmo, nlab = JOBDIMS.ntrans, n = JOBDIMS.nfb;
  ZSYMIGXV(nmo, nlab, e.data());
  // The orbitals of strip 6 (read by the density check) no longer symmetric, strip 23 kept.
  Mat C = symtest::read_strip(6, n);
  int j = JOBDIMS.nocc + 1;
  while (isymmo(j) == isymmo(2)) ++j;
  for (int k = 1; k <= n; ++k) {
    const double x = at(C, n, k, 2), y = at(C, n, k, j);
    at(C, n, k, 2) = 0.8 * x + 0.6 * y;
    at(C, n, k, j) = -0.6 * x + 0.8 * y;
  }
  WRSTRIP(n, n, 6, 0, C.data());
  ZPOPSYM(nlab, 0);
  EXPECT_EQ(SYMFLAGS.isymm, 0);
  EXPECT_EQ(MEMTAB.narrays, 0);
  recio::flush(6);
  const std::string out = testing::slurp("out");
  EXPECT_NE(out.find("\n  +++++++++++++++++++++++++++++++++++++\n     Density matrix is not symmetric \n"
                     "        for shell number     1\n            Turn symmetry off\n"),
            std::string::npos)
      << out;
}

}  // namespace
}  // namespace tarvex
