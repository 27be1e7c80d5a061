// iguess 30 on the aqua ion [Fe(H2O)6]3+ (Fe(III) high-spin d5, every water a neutral fragment
// of its own), made by the job maker with its defaults. With the metal-ligand couplings of the
// last pass at their default scale of zero, the empty guess orbitals stay on their fragments:
// each water keeps its two empty O-H antibonding orbitals, the metal its 4s. The empty orbitals
// of neighbouring waters overlap (H...H across the octahedron), so a last pass that let them
// mix would spread them over several waters.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "oracles/dulm_job.h"

namespace {

using namespace tarvex;
using namespace tarvex::dulmtest;
using tarvex::testing::ScratchDir;
using tarvex::testing::slurp;
using tarvex::testing::spit;

// Fe on the origin, six waters along the axes at Fe-O distances of 1.98 to 2.08 angstrom, all
// different, so that no two waters' empty orbitals share an energy (the run's last
// diagonalisation over the guess energies would mix such a pair freely).
const char* const kFeAqua =
    "19\n[Fe(H2O)6]3+ distorted\nFe 0 0 0\n"
    "O 1.98 0 0\nH 2.570567 0.766969 0\nH 2.570567 -0.766969 0\n"
    "O -2.0 0 0\nH -2.590567 0.766969 0\nH -2.590567 -0.766969 0\n"
    "O 0 2.02 0\nH 0 2.610567 0.766969\nH 0 2.610567 -0.766969\n"
    "O 0 -2.04 0\nH 0 -2.630567 0.766969\nH 0 -2.630567 -0.766969\n"
    "O 0 0 2.06\nH 0.766969 0 2.650567\nH -0.766969 0 2.650567\n"
    "O 0 0 -2.08\nH 0.766969 0 -2.670567\nH -0.766969 0 -2.670567\n";

constexpr int kFrags = 7;  // the metal, then the waters in input order

// Fragment (0 the metal, 1..6 the waters) of atom a (1-based).
int frag_of_atom(int a) { return a == 1 ? 0 : (a - 2) / 3 + 1; }

// The guess orbital count from the run's " Noccg, Nocc " line; 0 when it is missing.
int noccg_of(const std::string& out) {
  const std::size_t p = out.find(" Noccg, Nocc ");
  if (p == std::string::npos) return 0;
  std::istringstream is(out.substr(p + 13));
  int ng = 0;
  is >> ng;
  return ng;
}

TEST(MetalGuessFragments, AquaIonOrbitalsStayOnTheirFragment) {
  ScratchDir scratch;
  if (!have_psi4()) GTEST_SKIP() << "psi4 is not installed";
  spit("mol.xyz", kFeAqua);
  const std::string cmd = std::string(TARVEX_MKJOB) + " --xyz mol.xyz --basis-file " + kSrc +
                          "/examples/basis/6-31g.bas --basis 6-31G --charge 3 --mult 6 --atomic-guess "
                          "--formal Fe1,3,6 --set iguess=30 --iprt 10=3 --dir job >mkjob.log 2>&1";
  ASSERT_EQ(tarvex::testing::run_command(cmd), 0) << slurp("mkjob.log");
  ASSERT_EQ(run_tarvex("job"), 0) << slurp("job/out");
  const std::string out = slurp("job/out");
  ASSERT_NE(out.find("  Number of fragments found            7\n"), std::string::npos) << out;

  load_job("job");
  const int n = JOBDIMS.nfb, ncore = JOBDIMS.ncore, nocc = JOBDIMS.nocc;
  // Fe: 1s-3p, 3d, 4s (15); each water: O 1s, 2s, 2p and the two H 1s (7).
  const int ng = noccg_of(out);
  ASSERT_EQ(ng, 15 + 6 * 7) << out;
  ASSERT_EQ(ncore, 39);
  ASSERT_EQ(nocc, 44);
  std::vector<int> frag(static_cast<std::size_t>(n) + 1, -1);
  for (int a = 1; a <= MOLDIMS.natom; ++a)
    for (int mu = ATFUNCS.ibfa(a) + 1; mu <= ATFUNCS.ibfa(a) + ATFUNCS.nbfa(a); ++mu) frag[mu] = frag_of_atom(a);
  const Mat c = read_strip(6, n), s = read_strip(2, n);
  EXPECT_LT(orthonormality_error(c, s, n, ng), 1e-10);

  // Mulliken population of each empty guess orbital on each fragment: all of it on one, the
  // metal for the 4s, one water for each of the others, two per water.
  const Mat sc = ab(s, c, n, n, ng);
  std::vector<int> homes(kFrags, 0);
  for (int k = nocc + 1; k <= ng; ++k) {
    std::vector<double> pop(kFrags, 0.0);
    for (int mu = 1; mu <= n; ++mu) pop[static_cast<std::size_t>(frag[mu])] += el(c, n, mu, k) * el(sc, n, mu, k);
    int home = 0;
    for (int f = 1; f < kFrags; ++f)
      if (pop[f] > pop[home]) home = f;
    ++homes[static_cast<std::size_t>(home)];
    EXPECT_NEAR(pop[home], 1.0, 1e-9) << "empty guess orbital " << k << " spreads from fragment " << home;
  }
  EXPECT_EQ(homes, (std::vector<int>{1, 2, 2, 2, 2, 2, 2}));
  leave_job();
}

}  // namespace
