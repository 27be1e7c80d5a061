// The transition-metal guesses end to end, in 6-31G with the orbitals of the spherically averaged
// atoms (the job maker's --atomic-guess), on jobs made by the job maker with its bonds and the
// formal charges of --formal: [CuCl4]2- (Cu(II) d9 doublet), [FeCl4]- (Fe(III) high-spin d5),
// TiCl4 (Ti(IV) d0), and the aqua ions [Fe(H2O)6]3+ and [Mn(H2O)]2+ (high-spin d5, the formal
// charge and multiplicity given on the metal only, every water a neutral fragment of its own):
// iguess 23, 25 and 30 (the d-d repulsion choice through the integral package): exit status 0,
// orthonormal orbitals, the fragments the bonds and formal charges ask for, the metal's alpha and
// beta d populations, a guess energy below psi4's core guess; and the refusals of bad input.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "oracles/dulm_job.h"
#include "oracles/guess_energy.h"
#include "state/blocks.h"

namespace {

using namespace tarvex;
using namespace tarvex::dulmtest;
using tarvex::testing::ScratchDir;
using tarvex::testing::slurp;
using tarvex::testing::spit;

const std::string kBasis = kSrc + "/examples/basis/6-31g.bas";

// A metal (atom 1) with its ligands: the --formal options, the fragments found and their formal
// charges (999 printed as 0), the metal's alpha and beta d populations the guess should give.
struct Metal {
  const char* name;
  const char* xyz;
  int charge, mult;
  const char* formal;
  int nfrag;
  std::vector<int> frag_charges;
  double nd_alpha, nd_beta;
  std::vector<int> iguess;
};

const char* const kFeAqua =
    "19\n[Fe(H2O)6]3+ octahedral, Fe-O 2.0, Th-like water planes\nFe 0 0 0\n"
    "O 2.0 0 0\nH 2.590567 0.766969 0\nH 2.590567 -0.766969 0\n"
    "O -2.0 0 0\nH -2.590567 0.766969 0\nH -2.590567 -0.766969 0\n"
    "O 0 2.0 0\nH 0 2.590567 0.766969\nH 0 2.590567 -0.766969\n"
    "O 0 -2.0 0\nH 0 -2.590567 0.766969\nH 0 -2.590567 -0.766969\n"
    "O 0 0 2.0\nH 0.766969 0 2.590567\nH -0.766969 0 2.590567\n"
    "O 0 0 -2.0\nH 0.766969 0 -2.590567\nH -0.766969 0 -2.590567\n";

const Metal kMetals[] = {
    {"CuCl4", "5\n[CuCl4]2- square planar, Cu(II) d9\nCu 0 0 0\nCl 2.26 0 0\nCl -2.26 0 0\nCl 0 2.26 0\nCl 0 -2.26 0\n",
     -2, 2, "--formal Cu1,2,2 --formal Cl2,-1 --formal Cl3,-1 --formal Cl4,-1 --formal Cl5,-1", 5,
     {2, -1, -1, -1, -1}, 5.0, 4.0, {23, 25, 30}},
    {"FeCl4", "5\n[FeCl4]- tetrahedral, Fe(III) high-spin d5\nFe 0 0 0\nCl 1.2644 1.2644 1.2644\n"
     "Cl 1.2644 -1.2644 -1.2644\nCl -1.2644 1.2644 -1.2644\nCl -1.2644 -1.2644 1.2644\n",
     -1, 6, "--formal Fe1,3,6 --formal Cl2,-1 --formal Cl3,-1 --formal Cl4,-1 --formal Cl5,-1", 5,
     {3, -1, -1, -1, -1}, 5.0, 0.0, {23, 30}},
    {"TiCl4", "5\nTiCl4 tetrahedral, Ti(IV) d0\nTi 0 0 0\nCl 1.2528 1.2528 1.2528\nCl 1.2528 -1.2528 -1.2528\n"
     "Cl -1.2528 1.2528 -1.2528\nCl -1.2528 -1.2528 1.2528\n",
     0, 1, "--formal Ti1,4 --formal Cl2,-1 --formal Cl3,-1 --formal Cl4,-1 --formal Cl5,-1", 5,
     {4, -1, -1, -1, -1}, 0.0, 0.0, {23, 30}},
    {"FeAqua6", kFeAqua, 3, 6, "--formal Fe1,3,6", 7, {3, 0, 0, 0, 0, 0, 0}, 5.0, 0.0, {23, 25, 30}},
    {"MnAqua", "4\n[Mn(H2O)]2+ Mn-O 2.1\nMn 0 0 0\nO 0 0 2.1\nH 0.766969 0 2.693851\nH -0.766969 0 2.693851\n",
     2, 6, "--formal Mn1,2,6", 2, {2, 0}, 5.0, 0.0, {23, 25, 30}},
};

// The iron ion's geometry with the metal sym in its place.
std::string aqua_ion(const std::string& sym) {
  std::string xyz = kFeAqua;
  const std::size_t title = xyz.find('\n') + 1;
  xyz.replace(title, xyz.find('\n', title) - title, "[" + sym + "(H2O)6]3+ Th");
  xyz.replace(xyz.find("\nFe 0 0 0\n") + 1, 2, sym);
  return xyz;
}

bool has(const std::string& s, const std::string& w) { return s.find(w) != std::string::npos; }

// The job of metal m with the job maker's bonds; formal: the --formal options; guess: where the
// atomic initial-guess file comes from.
bool metal_job(const Metal& m, const std::string& dir, const std::string& extra, const std::string& formal,
               const std::string& guess = "--atomic-guess") {
  spit("mol.xyz", m.xyz);
  const std::string cmd = std::string(TARVEX_MKJOB) + " --xyz mol.xyz --basis-file " + kBasis +
                          " --basis 6-31G --charge " + std::to_string(m.charge) + " --mult " + std::to_string(m.mult) +
                          " " + guess + " --dir " + dir + " " + formal + " " + extra + " >mkjob.log 2>&1";
  return tarvex::testing::run_command(cmd) == 0;
}

// (16I5) of v.
std::string i5(const std::vector<int>& v) {
  std::string s;
  char b[8];
  for (int x : v) {
    std::snprintf(b, sizeof b, "%5d", x);
    s += b;
  }
  return s + "\n";
}

// Mulliken populations of the metal's d functions in the alpha (doubly and singly occupied)
// and beta (doubly occupied) orbitals.
struct DPop {
  double alpha = 0, beta = 0;
};
DPop metal_d(const Mat& C, const Mat& S) {
  return {d_population(C, S, 1, 1, JOBDIMS.nocc).all, d_population(C, S, 1, 1, JOBDIMS.ncore).all};
}

struct Run {
  const Metal* m;
  int iguess;
};
void PrintTo(const Run& r, std::ostream* os) { *os << r.m->name << "_" << r.iguess; }

class MetalGuess : public ::testing::TestWithParam<Run> {};

TEST_P(MetalGuess, FormalOccupationEndToEnd) {
  ScratchDir scratch;
  if (!have_psi4()) GTEST_SKIP() << "psi4 is not installed";
  const Metal& m = *GetParam().m;
  const int iguess = GetParam().iguess;
  ASSERT_TRUE(metal_job(m, "job", "--set iguess=" + std::to_string(iguess) + " --iprt 10=3", m.formal))
      << slurp("mkjob.log");
  ASSERT_EQ(run_tarvex("job"), 0) << slurp("job/out");
  const std::string out = slurp("job/out");
  char nf[64];
  std::snprintf(nf, sizeof nf, "  Number of fragments found %12d\n", m.nfrag);
  EXPECT_TRUE(has(out, nf)) << out;
  EXPECT_TRUE(has(out, "  Formal charge on each fragment \n" + i5(m.frag_charges))) << out;
  EXPECT_TRUE(has(out, "  end of program dulm\n"));
  if (iguess == 30 && m.nd_beta == 4.0) {
    // d9: four doubly and one singly occupied d orbital, five placements of the hole
    EXPECT_TRUE(has(out, " number of possible configs            5\n")) << out;
    EXPECT_TRUE(has(out, "The lowest energy configuration seems to be \n                         2  2  2  2  1\n"))
        << out;
  }
  if (iguess == 30 && m.nd_alpha - m.nd_beta == 5.0) {
    EXPECT_TRUE(has(out, " Only one possible d-orb occupation ")) << out;
  }
  load_job("job");
  const int n = JOBDIMS.nfb;
  EXPECT_EQ(JOBDIMS.nopen, m.mult - 1);
  const Mat C = read_strip(6, n), S = read_strip(2, n);
  EXPECT_LT(orthonormality_error(C, S, n, n), 1e-10);
  const DPop d = metal_d(C, S);
  EXPECT_NEAR(d.alpha, m.nd_alpha, 0.05) << out;
  EXPECT_NEAR(d.beta, m.nd_beta, 0.05);
  const int ncore = JOBDIMS.ncore, nopen = JOBDIMS.nopen;
  leave_job();
  // The energy of the guess density with psi4's integrals lies below that of psi4's core guess.
  GuessEnergies e;
  ASSERT_TRUE(psi4_guess_energies("mol.xyz", "6-31G", m.charge, m.mult, C, ncore, nopen, e)) << slurp("psi4e.log");
  std::printf("%s iguess %d: d alpha %.4f beta %.4f  E(guess) %.6f  E(psi4 core) %.6f  E(psi4 SAD) %.6f\n", m.name,
              iguess, d.alpha, d.beta, e.guess, e.core, e.sad);
  EXPECT_LT(e.guess, e.core);
}

std::vector<Run> runs() {
  std::vector<Run> r;
  for (const Metal& m : kMetals)
    for (int g : m.iguess) r.push_back({&m, g});
  return r;
}
INSTANTIATE_TEST_SUITE_P(Metals, MetalGuess, ::testing::ValuesIn(runs()), [](const auto& info) {
  return std::string(info.param.m->name) + "_" + std::to_string(info.param.iguess);
});

// [Ti(H2O)6]3+ (d1 doublet) and [V(H2O)6]3+ (d2 triplet) in the Th geometry of the iron ion: the
// t2g level is degenerate by symmetry, so iguess 30 stops and asks for iopt 326 (the data file as
// it was); with iopt 326 = 2 it takes the second of the degenerate configurations: one (two) d
// electrons of alpha spin, none of beta, a guess energy below psi4's core guess.
TEST(MetalGuessDegenerate, ThAquaIonStopsThenTakesTheChosenConfiguration) {
  ScratchDir scratch;
  if (!have_psi4()) GTEST_SKIP() << "psi4 is not installed";
  const std::string ti = aqua_ion("Ti"), v = aqua_ion("V");
  const Metal ions[] = {
      {"TiAqua6", ti.c_str(), 3, 2, "--formal Ti1,3,2", 7, {3, 0, 0, 0, 0, 0, 0}, 1.0, 0.0, {30}},
      {"VAqua6", v.c_str(), 3, 3, "--formal V1,3,3", 7, {3, 0, 0, 0, 0, 0, 0}, 2.0, 0.0, {30}},
  };
  for (const Metal& m : ions) {
    SCOPED_TRACE(m.name);
    std::filesystem::remove_all("job");
    ASSERT_TRUE(metal_job(m, "job", "--set iguess=30", m.formal)) << slurp("mkjob.log");
    const std::string before = slurp("job/fort.50");
    EXPECT_EQ(run_tarvex("job"), 1);
    EXPECT_TRUE(has(slurp("job/out"), " The lowest energy configs are degenerate.\n  Please set iopt326 to choose one.\n"))
        << slurp("job/out");
    EXPECT_EQ(slurp("job/fort.50"), before);
    std::filesystem::remove_all("chosen");
    ASSERT_TRUE(metal_job(m, "chosen", "--set iguess=30 --iopt 326=2", m.formal, "--atomic-guess-file job/fort.14"))
        << slurp("mkjob.log");
    ASSERT_EQ(run_tarvex("chosen"), 0) << slurp("chosen/out");
    EXPECT_TRUE(has(slurp("chosen/out"), " You have chosen the configuration            2\n")) << slurp("chosen/out");
    load_job("chosen");
    const int n = JOBDIMS.nfb, ncore = JOBDIMS.ncore, nopen = JOBDIMS.nopen;
    EXPECT_EQ(nopen, m.mult - 1);
    const Mat C = read_strip(6, n), S = read_strip(2, n);
    EXPECT_LT(orthonormality_error(C, S, n, n), 1e-10);
    const DPop d = metal_d(C, S);
    leave_job();
    EXPECT_NEAR(d.alpha, m.nd_alpha, 0.05);
    EXPECT_NEAR(d.beta, m.nd_beta, 0.05);
    GuessEnergies e;
    ASSERT_TRUE(psi4_guess_energies("mol.xyz", "6-31G", m.charge, m.mult, C, ncore, nopen, e)) << slurp("psi4e.log");
    std::printf("%s iguess 30, iopt 326 = 2: d alpha %.4f beta %.4f  E(guess) %.6f  E(psi4 core) %.6f\n", m.name,
                d.alpha, d.beta, e.guess, e.core);
    EXPECT_LT(e.guess, e.core);
  }
}

TEST(MetalGuessRefusals, BadFormalOccupations) {
  ScratchDir scratch;
  if (!have_psi4()) GTEST_SKIP() << "psi4 is not installed";
  struct Case {
    const Metal& m;
    const char* formal;
    const char* line;
  } cases[] = {
      {kMetals[0], "--formal Cu1,1,2 --formal Cl2,-1 --formal Cl3,-1 --formal Cl4,-1 --formal Cl5,-1",
       "Sum of formal charge <> total molecular charge"},
      {kMetals[0], "--formal Cu1,2,4 --formal Cl2,-1 --formal Cl3,-1 --formal Cl4,-1 --formal Cl5,-1",
       "Number of fragment open shell orbs <> molecular open shell orbs"},
      // Mn(II) without its multiplicity: one open shell on the metal, five on the molecule
      {kMetals[4], "--formal Mn1,2", " Wrong number of occupied orbitals found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.formal);
    std::filesystem::remove_all("job");
    ASSERT_TRUE(metal_job(c.m, "job", "--set iguess=23", c.formal)) << slurp("mkjob.log");
    const std::string before = slurp("job/fort.50");
    EXPECT_EQ(run_tarvex("job"), 1);
    EXPECT_TRUE(has(slurp("job/out"), c.line)) << slurp("job/out");
    EXPECT_EQ(slurp("job/fort.50"), before);
  }
}

}  // namespace
