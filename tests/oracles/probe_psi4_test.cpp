// The "probe" mode on orbitals of a smaller basis (water, 6-31G) placed in a larger one
// (6-31G**): the occupied span must be the least-squares projection that numpy computes from
// psi4's overlaps.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "oracles/dulm_job.h"

namespace {

using namespace tarvex;
using namespace tarvex::dulmtest;
using tarvex::testing::run_command;
using tarvex::testing::ScratchDir;
using tarvex::testing::slurp;

// Checks that probe mode carries a set of occupied orbitals into a larger basis without changing
// the space they span. A first run supplies the orbitals, which go both to a text file for the
// numpy reference and, row by row, into strip 6 of the second job. The state blocks describe one
// loaded job at a time, so whatever the second half needs from the small job is copied before
// leave_job.
TEST(ProbePsi4, SmallerBasisOrbitalsKeepTheirSpan) {
  ScratchDir scratch;
  if (!have_psi4()) GTEST_SKIP() << "psi4 is not installed";
  // Core-guess orbitals of the smaller basis.
  ASSERT_TRUE(make_job("small", "--set iguess=0", kWater, "6-31G")) << slurp("mkjob.log");
  ASSERT_EQ(run_tarvex("small"), 0) << slurp("small/out");
  load_job("small");
  const int ns = JOBDIMS.nfb, nocc = JOBDIMS.nocc;
  const Mat Cs = read_strip(6, nocc);
  std::vector<int> nbfs(MOLDIMS.natom + 1), types(ns + 1);
  for (int a = 1; a <= MOLDIMS.natom; ++a) nbfs[a] = ATFUNCS.nbfa(a);
  for (int i = 1; i <= ns; ++i) types[i] = ATFUNCS.ibftyp(i);
  leave_job();
  {
    std::ofstream f("orbitals.txt");
    f << ns << " " << nocc << "\n";
    // Seventeen significant digits let each double survive the trip through text, so rounding in
    // the file cannot eat into the 1e-8 limit below.
    f.precision(17);
    for (double x : Cs) f << x << "\n";
  }

  // The same orbitals over the larger basis: the smaller one's functions lead every atom.
  ASSERT_TRUE(make_job("large", "--mode probe", kWater, "6-31G**")) << slurp("mkjob.log");
  load_job("large");
  const int n = JOBDIMS.nfb;
  ASSERT_GT(n, ns);
  // Only the first nocc columns are filled; the remaining ones stay zero.
  Mat C(static_cast<std::size_t>(n) * n, 0.0);
  int is = 0;
  for (int a = 1; a <= MOLDIMS.natom; ++a)
    for (int k = 1; k <= nbfs[a]; ++k) {
      ++is;
      // ibfa(a) is the offset before the atom's first function: with ibfa(a) = 15, k = 1 gives il
      // = 16, stored at row index 15.
      const int il = ATFUNCS.ibfa(a) + k;
      ASSERT_EQ(ATFUNCS.ibftyp(il), types[is]) << "function " << il;
      for (int j = 1; j <= nocc; ++j)
        C[(il - 1) + static_cast<std::size_t>(n) * (j - 1)] = Cs[(is - 1) + static_cast<std::size_t>(ns) * (j - 1)];
    }
  ASSERT_EQ(JOBDIMS.nocc, nocc);
  WRSTRIP(n, n, 6, 0, C.data());
  save_job();
  ASSERT_EQ(run_tarvex("large"), 0) << slurp("large/out");

  ASSERT_EQ(run_command("PYTHONPATH=/usr/lib/x86_64-linux-gnu /usr/bin/python3 " + kSrc +
                        "/tests/oracles/probe_lstsq.py " + kWater + " 6-31G '6-31G**' orbitals.txt ref.txt >ref.log 2>&1"),
            0)
      << slurp("ref.log");
  std::ifstream f("ref.txt");
  int nr = 0;
  f >> nr;
  ASSERT_EQ(nr, n);
  Mat P(static_cast<std::size_t>(n) * n);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) f >> P[(i - 1) + static_cast<std::size_t>(n) * (j - 1)];
  ASSERT_TRUE(static_cast<bool>(f));

  load_job("large");
  const Mat Cl = read_strip(6, n), S = read_strip(2, n);
  EXPECT_LT(orthonormality_error(Cl, S, n, n), 1e-10);
  // Projectors ignore signs and rotations among the occupied orbitals, so this compares spans and
  // not single columns.
  const Mat Q = scaled_projector(Cl, S, n, nocc);
  double d = 0.0;
  for (std::size_t k = 0; k < Q.size(); ++k) d = std::max(d, std::fabs(Q[k] - P[k]));
  EXPECT_LT(d, 1e-8);
  leave_job();
}

}  // namespace
