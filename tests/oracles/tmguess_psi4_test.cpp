// The transition-metal guesses end to end on [CuCl4]2- (Cu(II) d9 doublet), [FeCl4]- (Fe(III)
// high-spin d5) and TiCl4 (Ti(IV) d0) in 6-31G, with the atomic orbitals from psi4's atomic ROHF
// (the job maker's --atomic-guess): iguess 23, 25 and 30 (the d-d repulsion choice through the
// integral package): exit status 0, orthonormal orbitals, the fragments the formal charges ask
// for, the d electrons and open d shells of the metal, a guess energy below psi4's core guess;
// and the refusals of bad input.
// The job maker writes neither formal charges nor the records the integral package reads
// (atom kinds, shell starts, f normalisation): the test adds them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "oracles/dulm_job.h"
#include "state/blocks.h"

namespace {

using namespace tarvex;
using namespace tarvex::dulmtest;
using tarvex::testing::ScratchDir;
using tarvex::testing::slurp;
using tarvex::testing::spit;

const std::string kBasis = kSrc + "/tests/guess/tm_631g.bas";

// A metal (atom 1) with chloride ligands; the formal data: metal charge and multiplicity,
// chlorides -1 and singlets; d electrons and open d shells the guess should give.
struct Metal {
  const char* name;
  const char* xyz;
  int charge, mult, metal_charge, metal_mult;
  double nd, nd_open;
  std::vector<int> iguess;
};

const Metal kMetals[] = {
    {"CuCl4", "5\n[CuCl4]2- square planar, Cu(II) d9\nCu 0 0 0\nCl 2.26 0 0\nCl -2.26 0 0\nCl 0 2.26 0\nCl 0 -2.26 0\n",
     -2, 2, 2, 2, 9.0, 1.0, {23, 25, 30}},
    {"FeCl4", "5\n[FeCl4]- tetrahedral, Fe(III) high-spin d5\nFe 0 0 0\nCl 1.2644 1.2644 1.2644\n"
     "Cl 1.2644 -1.2644 -1.2644\nCl -1.2644 1.2644 -1.2644\nCl -1.2644 -1.2644 1.2644\n",
     -1, 6, 3, 6, 5.0, 5.0, {23, 30}},
    {"TiCl4", "5\nTiCl4 tetrahedral, Ti(IV) d0\nTi 0 0 0\nCl 1.2528 1.2528 1.2528\nCl 1.2528 -1.2528 -1.2528\n"
     "Cl -1.2528 1.2528 -1.2528\nCl -1.2528 -1.2528 1.2528\n",
     0, 1, 4, 1, 0.0, 0.0, {23, 30}},
};

bool has(const std::string& s, const std::string& w) { return s.find(w) != std::string::npos; }

// Makes the job and writes the formal charges into it
// (the metal's may be changed for the refusal tests).
bool metal_job(const Metal& m, const std::string& dir, const std::string& extra, int mcharge, int mmult) {
  spit("mol.xyz", m.xyz);
  const std::string cmd = std::string(TARVEX_MKJOB) + " --xyz mol.xyz --basis-file " + kBasis +
                          " --basis 6-31G --charge " + std::to_string(m.charge) + " --mult " + std::to_string(m.mult) +
                          " --atomic-guess --dir " + dir + " " + extra + " >mkjob.log 2>&1";
  if (tarvex::testing::run_command(cmd) != 0) return false;
  load_job(dir);
  for (int a = 1; a <= MOLDIMS.natom; ++a) {
    FRMCHG.iformal(a) = a == 1 ? mcharge : -1;
    FRMCHG.imultf(a) = a == 1 ? mmult : 1;
  }
  save_job();
  return true;
}

// Mulliken population of the metal's d functions: total and of the open shells alone.
struct DPop {
  double total = 0, open = 0;
};
DPop metal_d(const Mat& C, const Mat& S, int n) {
  DPop d;
  const int ncore = JOBDIMS.ncore, nocc = JOBDIMS.nocc;
  for (int k = 1; k <= nocc; ++k) {
    const double occ = k <= ncore ? 2.0 : 1.0;
    double pk = 0;
    for (int mu = ATFUNCS.ibfa(1) + 1; mu <= ATFUNCS.ibfa(1) + ATFUNCS.nbfa(1); ++mu) {
      if (ATFUNCS.ibftyp(mu) < 5 || ATFUNCS.ibftyp(mu) > 10) continue;
      double sc = 0;
      for (int nu = 1; nu <= n; ++nu) sc += S[(mu - 1) + static_cast<std::size_t>(n) * (nu - 1)] * el(C, n, nu, k);
      pk += el(C, n, mu, k) * sc;
    }
    d.total += occ * pk;
    if (k > ncore) d.open += pk;
  }
  return d;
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
  ASSERT_TRUE(metal_job(m, "job", "--set iguess=" + std::to_string(iguess) + " --iprt 10=3", m.metal_charge,
                        m.metal_mult))
      << slurp("mkjob.log");
  ASSERT_EQ(run_tarvex("job"), 0) << slurp("job/out");
  const std::string out = slurp("job/out");
  EXPECT_TRUE(has(out, "  Number of fragments found            5\n")) << out;
  EXPECT_TRUE(has(out, "  Formal charge on each fragment \n" + std::string(4 - std::to_string(m.metal_charge).size(), ' ') +
                           " " + std::to_string(m.metal_charge) + "   -1   -1   -1   -1\n"))
      << out;
  EXPECT_TRUE(has(out, "  end of program dulm\n"));
  if (iguess == 30 && m.nd == 9.0) {
    // d9: four doubly and one singly occupied d orbital, five placements of the hole
    EXPECT_TRUE(has(out, " number of possible configs            5\n")) << out;
    EXPECT_TRUE(has(out, "The lowest energy configuration seems to be \n                         2  2  2  2  1\n"))
        << out;
  }
  if (iguess == 30 && m.nd_open == 5.0) {
    EXPECT_TRUE(has(out, " Only one possible d-orb occupation ")) << out;
  }
  load_job("job");
  const int n = JOBDIMS.nfb;
  EXPECT_EQ(JOBDIMS.nopen, m.mult - 1);
  const Mat C = read_strip(6, n), S = read_strip(2, n);
  EXPECT_LT(orthonormality_error(C, S, n, n), 1e-10);
  const DPop d = metal_d(C, S, n);
  EXPECT_NEAR(d.total, m.nd, 0.05) << out;
  EXPECT_NEAR(d.open, m.nd_open, 0.05);
  const int ncore = JOBDIMS.ncore, nopen = JOBDIMS.nopen;
  leave_job();
  // The energy of the guess density with psi4's integrals lies below that of psi4's core guess.
  {
    std::ofstream f("orbitals.txt");
    f.precision(17);
    for (double x : C) f << x << "\n";
  }
  const std::string py = "PYTHONPATH=/usr/lib/x86_64-linux-gnu /usr/bin/python3 " + kSrc +
                         "/tests/oracles/tm_energy_psi4.py mol.xyz 6-31G " + std::to_string(m.charge) + " " +
                         std::to_string(m.mult) + " orbitals.txt " + std::to_string(ncore) + " " +
                         std::to_string(nopen) + " >energies.txt 2>psi4e.log";
  ASSERT_EQ(tarvex::testing::run_command(py), 0) << slurp("psi4e.log");
  std::ifstream e("energies.txt");
  std::string name;
  double eguess = 0, ecore = 0, esad = 0, v = 0;
  while (e >> name >> v) (name == "guess" ? eguess : name == "core" ? ecore : esad) = v;
  std::printf("%s iguess %d: E(guess) %.6f  E(psi4 core) %.6f  E(psi4 SAD) %.6f\n", m.name, iguess, eguess, ecore,
              esad);
  EXPECT_LT(eguess, ecore);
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

TEST(MetalGuessRefusals, BadFormalOccupations) {
  ScratchDir scratch;
  if (!have_psi4()) GTEST_SKIP() << "psi4 is not installed";
  struct Case {
    int charge, mult;
    const char* line;
  } cases[] = {{1, 2, "Sum of formal charge <> total molecular charge"},
               {2, 4, "Number of fragment open shell orbs <> molecular open shell orbs"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::filesystem::remove_all("job");
    ASSERT_TRUE(metal_job(kMetals[0], "job", "--set iguess=23", c.charge, c.mult)) << slurp("mkjob.log");
    const std::string before = slurp("job/fort.50");
    EXPECT_EQ(run_tarvex("job"), 1);
    EXPECT_TRUE(has(slurp("job/out"), c.line)) << slurp("job/out");
    EXPECT_EQ(slurp("job/fort.50"), before);
  }
}

}  // namespace
