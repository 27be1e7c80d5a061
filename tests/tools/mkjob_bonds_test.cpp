// The job maker's bond table: bonds from covalent radii, --bond and --no-bond, every entry the
// number of bonds between two atoms, read back from the job's data file; the fragments it names
// for the metal guesses, and its refusals.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "oracles/dulm_job.h"

namespace {

using tarvex::testing::ScratchDir;
using tarvex::testing::run_command;
using tarvex::testing::slurp;
using tarvex::testing::spit;
using namespace tarvex;

const std::string kSrc = TARVEX_SOURCE_DIR;

const char* kWater = "3\nwater\nO 0 0 0.1173\nH 0 0.7572 -0.4692\nH 0 -0.7572 -0.4692\n";
const char* kMnAqua = "4\n[Mn(H2O)]2+\nMn 0 0 0\nO 0 0 2.1\nH 0.766969 0 2.693851\nH -0.766969 0 2.693851\n";
const char* kFeCl4 =
    "5\n[FeCl4]-\nFe 0 0 0\nCl 1.2644 1.2644 1.2644\nCl 1.2644 -1.2644 -1.2644\nCl -1.2644 1.2644 -1.2644\n"
    "Cl -1.2644 -1.2644 1.2644\n";
// Two waters 4 angstrom apart: no path joins them.
const char* kTwoWaters = "6\ntwo waters\nO 0 0 0\nH 0 0.7572 0.5865\nH 0 -0.7572 0.5865\nO 4 0 0\nH 4 0.7572 0.5865\n"
                         "H 4 -0.7572 0.5865\n";
// Carbon monoxide on iron: Fe-C 1.8, C-O 1.15 angstrom.
const char* kFeCO = "3\nFeCO\nFe 0 0 0\nC 0 0 1.8\nO 0 0 2.95\n";
// Tetrahedral [Zn(H2O)4]2+, Zn-O 1.96 angstrom.
const char* kZnAqua =
    "13\n[Zn(H2O)4]2+\nZn 0 0 0\n"
    "O 1.1316 1.1316 1.1316\nH 2.0149 0.9302 1.4726\nH 0.9302 2.0149 1.4726\n"
    "O 1.1316 -1.1316 -1.1316\nH 0.9302 -2.0149 -1.4726\nH 2.0149 -0.9302 -1.4726\n"
    "O -1.1316 1.1316 -1.1316\nH -0.9302 2.0149 -1.4726\nH -2.0149 0.9302 -1.4726\n"
    "O -1.1316 -1.1316 1.1316\nH -2.0149 -0.9302 1.4726\nH -0.9302 -2.0149 1.4726\n";

int mkjob(const char* xyz, const std::string& basis_file, const std::string& basis, const std::string& extra) {
  spit("mol.xyz", xyz);
  return run_command(std::string(TARVEX_MKJOB) + " --xyz mol.xyz --basis-file " + basis_file + " --basis '" + basis +
                     "' --dir job " + extra + " >mkjob.log 2>&1");
}

struct Case {
  const char* name;
  const char* xyz;
  const char* basis;  // file under tests/, and the basis name 6-31G
  std::string extra;
  std::vector<std::tuple<int, int, int>> entries;  // (a, b, bonds between), a < b; all others 0
  const char* fragments;                           // line on standard output, "" for no metal
};

TEST(MkjobBonds, BondTableFromRadiiAndOptions) {
  const std::string light = kSrc + "/tests/data/basis/6-31g.bas", metal = kSrc + "/examples/basis/6-31g.bas";
  const Case cases[] = {
      {"water", kWater, "light", "", {{1, 2, 1}, {1, 3, 1}, {2, 3, 2}}, ""},
      {"two waters", kTwoWaters, "light", "", {{1, 2, 1}, {1, 3, 1}, {2, 3, 2}, {4, 5, 1}, {4, 6, 1}, {5, 6, 2}}, ""},
      {"water, H-H bond added", kWater, "light", "--bond H2,H3", {{1, 2, 1}, {1, 3, 1}, {2, 3, 1}}, ""},
      {"water, O-H bond removed", kWater, "light", "--no-bond 1,3", {{1, 2, 1}}, ""},
      {"[Mn(H2O)]2+", kMnAqua, "metal", "--charge 2 --mult 6",
       {{1, 2, 1}, {1, 3, 2}, {1, 4, 2}, {2, 3, 1}, {2, 4, 1}, {3, 4, 2}},
       "fragments of the metal guesses: (Mn1) (O2 H3 H4)\n"},
      {"[Mn(H2O)]2+, Mn-O removed", kMnAqua, "metal", "--charge 2 --mult 6 --no-bond Mn1,O2",
       {{2, 3, 1}, {2, 4, 1}, {3, 4, 2}}, "fragments of the metal guesses: (Mn1) (O2 H3 H4)\n"},
      {"[FeCl4]-", kFeCl4, "metal", "--charge -1 --mult 6",
       {{1, 2, 1}, {1, 3, 1}, {1, 4, 1}, {1, 5, 1}, {2, 3, 2}, {2, 4, 2}, {2, 5, 2}, {3, 4, 2}, {3, 5, 2}, {4, 5, 2}},
       "fragments of the metal guesses: (Fe1) (Cl2) (Cl3) (Cl4) (Cl5)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir scratch;
    const bool m = std::string(c.basis) == "metal";
    ASSERT_EQ(mkjob(c.xyz, m ? metal : light, m ? "6-31G" : "6-31G**", c.extra), 0) << slurp("mkjob.log");
    if (*c.fragments) EXPECT_NE(slurp("mkjob.log").find(c.fragments), std::string::npos) << slurp("mkjob.log");
    else EXPECT_EQ(slurp("mkjob.log").find("fragments"), std::string::npos);
    dulmtest::load_job("job");
    const int n = MOLDIMS.natom;
    std::vector<int> want(static_cast<std::size_t>(n * n), 0);
    for (auto [a, b, v] : c.entries) want[(a - 1) + n * (b - 1)] = want[(b - 1) + n * (a - 1)] = v;
    for (int a = 1; a <= n; ++a)
      for (int b = 1; b <= n; ++b) EXPECT_EQ(BONDTAB.ibond(a, b), want[(a - 1) + n * (b - 1)]) << a << " " << b;
    dulmtest::leave_job();
  }
}

// A metal bonded to carbon monoxide: the ligand is one fragment, C and O together.
TEST(MkjobBonds, CarbonylIsOneFragment) {
  ScratchDir scratch;
  ASSERT_EQ(mkjob(kFeCO, kSrc + "/examples/basis/6-31g.bas", "6-31G", ""), 0) << slurp("mkjob.log");
  EXPECT_NE(slurp("mkjob.log").find("fragments of the metal guesses: (Fe1) (C2 O3)\n"), std::string::npos)
      << slurp("mkjob.log");
}

// Zinc counts among the metals, as the metal guesses count 21 to 30: its aqua ion
// is cut into the metal and the four waters, and two formal charges in one water are refused.
TEST(MkjobBonds, ZincAquaIonIsCutIntoFragments) {
  ScratchDir scratch;
  const std::string metal = kSrc + "/examples/basis/6-31g.bas";
  ASSERT_EQ(mkjob(kZnAqua, metal, "6-31G", "--charge 2 --formal Zn1,2"), 0) << slurp("mkjob.log");
  EXPECT_NE(slurp("mkjob.log").find("fragments of the metal guesses: (Zn1) (O2 H3 H4) (O5 H6 H7) (O8 H9 H10) "
                                    "(O11 H12 H13)\n"),
            std::string::npos)
      << slurp("mkjob.log");
  std::filesystem::remove_all("job");
  EXPECT_NE(mkjob(kZnAqua, metal, "6-31G", "--charge 2 --formal Zn1,2 --formal O2,0 --formal H3,0"), 0);
  EXPECT_NE(slurp("mkjob.log").find("names one fragment twice (atoms 2 and 3)"), std::string::npos)
      << slurp("mkjob.log");
  EXPECT_FALSE(std::filesystem::exists("job"));
}

TEST(MkjobBonds, BadBondsAndFormalChargesGiveMessageAndNoJob) {
  ScratchDir scratch;
  const std::string metal = kSrc + "/examples/basis/6-31g.bas";
  const struct {
    std::string args, needle;
  } cases[] = {
      {"--bond O2", "expected A,B after --bond"},
      {"--no-bond O2,H3,H4", "expected A,B after --no-bond"},
      {"--bond O2,O2", "cannot be bonded to itself"},
      {"--bond O2,H9", "neither an atom number nor a label"},
      {"--no-bond 2,7", "not an atom of the molecule"},
      {"--formal Mn1,2,6 --formal O2,0 --formal H3,0", "names one fragment twice (atoms 2 and 3)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    EXPECT_NE(mkjob(kMnAqua, metal, "6-31G", "--charge 2 --mult 6 " + c.args), 0);
    EXPECT_NE(slurp("mkjob.log").find(c.needle), std::string::npos) << slurp("mkjob.log");
    EXPECT_FALSE(std::filesystem::exists("job"));
  }
}

}  // namespace
