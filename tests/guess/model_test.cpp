// Reports of the shell and Hamiltonian model against golden text (written with gfortran from
// the hand-worked models, tests/data/model/golden.f90).
#include "guess/model_reports.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "guess/model_records.h"
#include "guess/shellmodel.h"
#include "model_fixture.h"
#include "recio/recio.h"
#include "state/blocks.h"
#include "support/scratch.h"

namespace tarvex {
namespace {

using testing::slurp;

// Builds shell and Hamiltonian models in the global blocks and compares the text the report
// routines write with stored files or chosen lines. SetUp clears the blocks, a test sets
// electrons, multiplicity and model options, and capture() then runs a routine with the output
// unit on a file and returns its text. The blocks are shared state that lasts between captures, so
// SETHAMS has to run before HAMOUT or PAIROUT can report on its model. The test of user-defined
// models fills in the counts by hand and calls ORBOUT without SETHAMS.
constexpr std::int32_t kCapture = testing::kModelCapture;

std::string golden(const char* name) {
  return slurp(std::string(TARVEX_TEST_DATA) + "/model/" + name);
}

// elowpr is cleared here because reset_model_state leaves it to the caller.
void reset_state() {
  testing::reset_model_state();
  elowpr.fill(0.0);
}

void one_atom(std::int32_t nzel) { testing::molecule({nzel}); }

class ModelReports : public testing::ModelTest {
 protected:
  ModelReports() : ModelTest("modelreports") {}
  void SetUp() override {
    ModelTest::SetUp();
    elowpr.fill(0.0);
  }
};

// Doublet of nine electrons with one GVB pair (0.9, -0.3) after three core orbitals.
void doublet_with_pair() {
  one_atom(9);
  STATEKW.multip = 2;
  STATEKW.ngvb = STATEKW.ngvbin = 1;
  GVBCOEF.cicoef(1) = 0.9;
  // The second coefficient of pair 1 sits 500 places after the first. Of the nine electrons the
  // pair takes two and the doublet leaves one unpaired, so six fill the three core orbitals.
  GVBCOEF.cicoef(501) = -0.3;
}

TEST_F(ModelReports, CountsShellsIndexListsAndPairTable) {
  doublet_with_pair();
  const std::string out = capture([] { SETHAMS(3); });
  EXPECT_EQ(out, golden("doublet_pair_ip3.txt"));
}

TEST_F(ModelReports, PrintLevelsBelowThreeShowOnlyTheShells) {
  doublet_with_pair();
  // This text is dropped; the call is there for the model it leaves in the blocks.
  capture([] { SETHAMS(0); });
  const std::string full = capture([] { HAMOUT(3); });
  for (std::int32_t ip : {0, 1, 2}) {
    const std::string out = capture([ip] { HAMOUT(ip); });
    EXPECT_EQ(out.find("nshl = "), std::string::npos) << ip;
    EXPECT_EQ(out.find("norbs/shl"), std::string::npos) << ip;
    EXPECT_NE(out.find("Shell     4\n"), std::string::npos) << ip;
    EXPECT_NE(out.find("  GVB pair information:\n"), std::string::npos) << ip;
    EXPECT_LT(out.size(), full.size());
  }
}

TEST_F(ModelReports, RestrictedOpenShellCouplingsAreNotSymmetric) {
  one_atom(9);
  STATEKW.multip = 2;
  SCFWORDS.irohfq = 1;
  capture([] { SETHAMS(0); });
  EXPECT_EQ(capture([] { HAMOUT(0); }), golden("rohf_hamout.txt"));
}

TEST_F(ModelReports, CountsOfADryRun) {
  one_atom(2);
  // Two electrons less a charge of 2 leave none, and SETHAMS is expected to flag that by setting
  // noelec to 1.
  STATEKW.molchg = 2;
  capture([] { SETHAMS(0); });
  ASSERT_EQ(ATOMORBS.noelec, 1);
  EXPECT_EQ(capture([] { ORBOUT(kCapture); }), golden("orbout_noelec.txt"));
}

TEST_F(ModelReports, CountsOfUserDefinedModelsHaveNoSpinLines) {
  for (std::int32_t iham : {3, 5}) {
    // The second round must not inherit counts from the first.
    reset_state();
    HAMTYPE.iham = iham;
    ELECTRONS = {7, 4, 3, 2};
    JOBDIMS.ncore = 3;
    JOBDIMS.nopen = 1;
    JOBDIMS.nocc = 4;
    // The counts have to agree: 3 core and 1 open orbital give nocc 4, and 28 orbitals less 4
    // leave 24 virtual.
    JOBDIMS.nvirt = 24;
    MOLDIMS.nham = 2;
    SHELLS.nshl = 2;
    EXPECT_EQ(capture([] { ORBOUT(kCapture); }), golden("orbout_korval.txt")) << iham;
  }
}

TEST_F(ModelReports, CountsOfAveragedModelsShowTheAverageOrbitals) {
  one_atom(8);
  HAMTYPE.iham = 1;
  const std::string out = capture([] { SETHAMS(1); });
  EXPECT_NE(out.find(" number of average orbitals...          3\n"), std::string::npos) << out;
  EXPECT_EQ(out.find(" number of open shell orbs"), std::string::npos);
  EXPECT_NE(out.find(" number of alpha electrons....          5\n"), std::string::npos);
}

TEST_F(ModelReports, AveragedCouplingLinesOfCarbon) {
  one_atom(6);
  HAMTYPE.iham = 4;
  EXPECT_EQ(capture([] { SETHAMS(0); }), golden("carbon_avg.txt"));
}

TEST_F(ModelReports, PairWithEqualCoefficientsIsRefused) {
  doublet_with_pair();
  capture([] { SETHAMS(0); });
  // SETHAMS needs a valid pair first: 0.9 and -0.3 give an overlap of 0.6 / 1.2 = 0.5. Equal
  // coefficients make the divisor c1 - c2 zero.
  GVBCOEF.cicoef(501) = 0.9;
  // The exit happens in a child process, so the capture file is opened there and the parent's
  // output unit stays as it was.
  EXPECT_EXIT(
      {
        open_capture();
        PAIROUT();
      },
      ::testing::ExitedWithCode(1), "");
  const std::string out = slurp(dir_.path() / "capture.txt");
  // The pair is refused before the table heading is written.
  EXPECT_EQ(out.find("GVB pair information"), std::string::npos);
  EXPECT_NE(out.find("  GVB pair            1  has equal CI coefficients"), std::string::npos) << out;
  EXPECT_NE(out.find("  the pair overlap (c1+c2)/(c1-c2) is undefined\n"), std::string::npos);
}

}  // namespace
}  // namespace tarvex
