// The last pass of iguess 30 keeps every orbital in the occupation class it had before, on jobs
// made with the job maker's defaults: [Cr(H2O)6]3+ (Cr(III) d3 quartet) keeps its three open
// shells in the metal's t2g, [Co(CN)6]3- (low-spin Co(III) d6) its six d electrons in the t2g
// (the last pass's blocks would hand metal places to ligand orbitals and ligand places to the
// metal's empty eg). And the keeper itself, on the orbitals of a real metal job: orbitals moved
// across the doubly, singly and empty classes by a cycle of three go back to their places with
// their energies, strip 6 rewritten; orbitals that moved within one class stay where they are.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "guess/guessrec.h"
#include "guess/tmfix.h"
#include "guess/tmguess.h"
#include "oracles/dulm_job.h"
#include "support/restore.h"

namespace {

using namespace tarvex;
using namespace tarvex::dulmtest;
using tarvex::testing::Restore;
using tarvex::testing::ScratchDir;
using tarvex::testing::slurp;
using tarvex::testing::spit;

const std::string kMetalBasis = kSrc + "/examples/basis/6-31g.bas";

// Octahedral [Cr(H2O)6]3+, Cr-O 1.96 angstrom, the water planes as in a Th aqua ion.
const char* const kCrAqua =
    "19\n[Cr(H2O)6]3+\nCr 0 0 0\n"
    "O 1.96 0 0\nH 2.550567 0.766969 0\nH 2.550567 -0.766969 0\n"
    "O -1.96 0 0\nH -2.550567 0.766969 0\nH -2.550567 -0.766969 0\n"
    "O 0 1.96 0\nH 0 2.550567 0.766969\nH 0 2.550567 -0.766969\n"
    "O 0 -1.96 0\nH 0 -2.550567 0.766969\nH 0 -2.550567 -0.766969\n"
    "O 0 0 1.96\nH 0.766969 0 2.550567\nH -0.766969 0 2.550567\n"
    "O 0 0 -1.96\nH 0.766969 0 -2.550567\nH -0.766969 0 -2.550567\n";

// Octahedral [Co(CN)6]3-, Co-C 1.89, C-N 1.16 angstrom.
const char* const kCoCyanide =
    "13\n[Co(CN)6]3-\nCo 0 0 0\nC 1.89 0 0\nN 3.05 0 0\nC -1.89 0 0\nN -3.05 0 0\nC 0 1.89 0\nN 0 3.05 0\n"
    "C 0 -1.89 0\nN 0 -3.05 0\nC 0 0 1.89\nN 0 0 3.05\nC 0 0 -1.89\nN 0 0 -3.05\n";

const char* const kMnAqua = "4\n[Mn(H2O)]2+\nMn 0 0 0\nO 0 0 2.1\nH 0.766969 0 2.693851\nH -0.766969 0 2.693851\n";

// The job maker on xyz in the shipped 6-31G file, into job/.
bool metal_job(const char* xyz, const std::string& options) {
  spit("mol.xyz", xyz);
  return tarvex::testing::run_command(std::string(TARVEX_MKJOB) + " --xyz mol.xyz --basis-file " + kMetalBasis +
                                      " --basis 6-31G " + options + " --dir job >mkjob.log 2>&1") == 0;
}

TEST(MetalFinalPass, MetalKeepsItsFormalDShell) {
  if (!have_psi4()) GTEST_SKIP() << "psi4 is not installed";
  const struct {
    const char* xyz;
    const char* options;
    int ncore, nopen;
    double d_closed, d_open;  // the metal's d electrons in each doubly occupied spin, and open
    double t2g_closed, t2g_open;
  } cases[] = {
      {kCrAqua, "--charge 3 --mult 4 --formal Cr1,3,4", 39, 3, 0, 3, 0, 3},
      {kCoCyanide,
       "--charge -3 --mult 1 --formal Co1,3,1 --formal C2,-1 --formal C4,-1 --formal C6,-1 --formal C8,-1 "
       "--formal C10,-1 --formal C12,-1",
       54, 0, 3, 0, 3, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.options);
    ScratchDir scratch;
    ASSERT_TRUE(metal_job(k.xyz, std::string(k.options) + " --atomic-guess --set iguess=30")) << slurp("mkjob.log");
    ASSERT_EQ(run_tarvex("job"), 0) << slurp("job/out");
    EXPECT_NE(slurp("job/out").find("  end of program dulm\n"), std::string::npos);
    load_job("job");
    const int n = JOBDIMS.nfb, ncore = JOBDIMS.ncore, nocc = JOBDIMS.nocc;
    EXPECT_EQ(ncore, k.ncore);
    EXPECT_EQ(JOBDIMS.nopen, k.nopen);
    const Mat c = read_strip(6, n), s = read_strip(2, n);
    EXPECT_LT(orthonormality_error(c, s, n, n), 1e-10);
    const DPopulation closed = d_population(c, s, 1, 1, ncore), open = d_population(c, s, 1, ncore + 1, nocc);
    EXPECT_NEAR(closed.all, k.d_closed, 0.1) << "d beta";
    EXPECT_NEAR(open.all, k.d_open, 0.1) << "d in the open shells";
    EXPECT_NEAR(closed.mixed, k.t2g_closed, 0.1) << "t2g beta";
    EXPECT_NEAR(open.mixed, k.t2g_open, 0.1) << "t2g in the open shells";
    leave_job();
  }
}

// Column j of a, in place of column j of b (n rows).
void put_column(Mat& b, const Mat& a, int n, int j_b, int j_a) {
  for (int i = 1; i <= n; ++i) b[(i - 1) + static_cast<std::size_t>(n) * (j_b - 1)] = el(a, n, i, j_a);
}

TEST(MetalFinalPass, KeeperReturnsOrbitalsToTheirOccupationClass) {
  ScratchDir scratch;
  ASSERT_TRUE(metal_job(kMnAqua, "--charge 2 --mult 6 --set iguess=0")) << slurp("mkjob.log");
  ASSERT_EQ(run_tarvex("job"), 0) << slurp("job/out");
  load_job("job");
  Restore<GuessdimBlock> keep_dim(GUESSDIM);
  Restore<GuessorbBlock> keep_orb(GUESSORB);
  Restore<TmguessBlock> keep_tm(TMGUESS);
  const int n = JOBDIMS.nfb, ncore = JOBDIMS.ncore, nocc = JOBDIMS.nocc;
  ASSERT_EQ(JOBDIMS.nopen, 5);
  // The run's orbitals in the basis orthonormalised by the Cholesky factor of S (S = L L'):
  // L'C has orthonormal columns, so the keeper's plain coefficient products match each column
  // with itself alone.
  const Mat s = read_strip(2, n), c6 = read_strip(6, n);
  Mat l(static_cast<std::size_t>(n) * n, 0.0);
  auto L = [&](int i, int j) -> double& { return l[(i - 1) + static_cast<std::size_t>(n) * (j - 1)]; };
  for (int j = 1; j <= n; ++j) {
    double d = el(s, n, j, j);
    for (int k = 1; k < j; ++k) d -= L(j, k) * L(j, k);
    ASSERT_GT(d, 0.0);
    L(j, j) = std::sqrt(d);
    for (int i = j + 1; i <= n; ++i) {
      double v = el(s, n, i, j);
      for (int k = 1; k < j; ++k) v -= L(i, k) * L(j, k);
      L(i, j) = v / L(j, j);
    }
  }
  Mat old(static_cast<std::size_t>(n) * n, 0.0);
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i) {
      double v = 0.0;
      for (int k = i; k <= n; ++k) v += L(k, i) * el(c6, n, k, j);
      old[(i - 1) + static_cast<std::size_t>(n) * (j - 1)] = v;
    }
  const int last_docc = ncore, first_socc = ncore + 1, first_virt = nocc + 1;
  const struct Case {
    const char* name;
    std::vector<std::pair<int, int>> moves;  // (new place, orbital that now stands there)
    bool restored;
  } cases[] = {
      {"doubly -> singly -> empty -> doubly",
       {{last_docc, first_socc}, {first_socc, first_virt}, {first_virt, last_docc}}, true},
      {"doubly -> empty -> singly -> doubly",
       {{last_docc, first_virt}, {first_virt, first_socc}, {first_socc, last_docc}}, true},
      {"two doubly occupied orbitals swapped", {{1, 2}, {2, 1}}, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    GUESSDIM.noccg = n;
    Mat c = old;
    for (int i = 1; i <= n; ++i) GUESSORB.egss(i) = i;
    for (auto [to, from] : k.moves) {
      put_column(c, old, n, to, from);
      GUESSORB.egss(to) = from;
    }
    WRSTRIP(n, n, 6, 0, c.data());
    Mat olap(static_cast<std::size_t>(n) * n, 0.0), work(static_cast<std::size_t>(n) * n, 0.0);
    keep_occupations(c.data(), olap.data(), old.data(), work.data());
    const Mat stored = read_strip(6, n);
    for (auto [to, from] : k.moves) {
      const int place = k.restored ? from : to;
      EXPECT_EQ(GUESSORB.egss(place), from) << "orbital " << from;
      for (int i = 1; i <= n; ++i) {
        ASSERT_EQ(el(c, n, i, place), el(old, n, i, from)) << "orbital " << from << " at " << place;
        ASSERT_EQ(el(stored, n, i, place), el(old, n, i, from)) << "strip 6: orbital " << from << " at " << place;
      }
    }
  }
  leave_job();
}

}  // namespace
