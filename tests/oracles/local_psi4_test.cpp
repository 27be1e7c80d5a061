// The "local" mode against psi4's Boys and Pipek-Mezey localisers: the valence block of the
// one-electron-guess orbitals of water and ethylene (6-31G**) localised by the program and by
// psi4 from the same input orbitals must reach the same criterion value and the same orbitals
// up to order and sign, within an unchanged span.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "oracles/local_job.h"

namespace {

using namespace tarvex;
using namespace tarvex::localtest;
using tarvex::dulmtest::have_psi4;
using tarvex::dulmtest::kSrc;
using tarvex::dulmtest::kWater;
using tarvex::dulmtest::read_strip;
using tarvex::testing::run_command;
using tarvex::testing::ScratchDir;
using tarvex::testing::slurp;
using tarvex::testing::spit;

const std::string kPy = "PYTHONPATH=/usr/lib/x86_64-linux-gnu /usr/bin/python3 ";

struct Case {
  const char* name;
  bool ethylene;
  int method;          // 1 Boys, 2 atomic populations
  const char* psi4;    // psi4's localiser
  bool unique;         // the maximum that psi4 reaches from these orbitals is the only one
};

// psi4's localisation of the m orbitals c (nfb rows): its criterion value into value.
Mat psi4_localise(const Mat& c, int n, int m, const std::string& xyz, const char* method, double& value) {
  {
    std::ofstream f("block.txt");
    f.precision(17);
    f << n << " " << m << "\n";
    for (double x : c) f << x << "\n";
  }
  const int st = run_command(kPy + kSrc + "/tests/oracles/local_psi4.py " + xyz + " '6-31G**' " + method +
                             " block.txt ref.txt >ref.log 2>&1");
  EXPECT_EQ(st, 0) << slurp("ref.log");
  std::ifstream f("ref.txt");
  int rn = 0, rm = 0;
  f >> value >> rn >> rm;
  EXPECT_EQ(rn, n);
  EXPECT_EQ(rm, m);
  Mat L(static_cast<std::size_t>(n) * m);
  for (double& x : L) f >> x;
  EXPECT_TRUE(static_cast<bool>(f));
  return L;
}

class LocalPsi4 : public ::testing::TestWithParam<Case> {};

TEST_P(LocalPsi4, ValenceBlockMatchesPsi4) {
  const Case& c = GetParam();
  ScratchDir scratch;
  if (!have_psi4()) GTEST_SKIP() << "psi4 is not installed";
  std::string xyz = kWater;
  if (c.ethylene) {
    spit("ethylene.xyz", kEthyleneXyz);
    xyz = std::filesystem::absolute("ethylene.xyz").string();
  }
  LocalSettings s;
  s.mcore = 0;
  s.mval = c.method;
  std::string why;
  ASSERT_TRUE(prepare_local_job("job", s, &why, xyz)) << why;
  ASSERT_EQ(dulmtest::run_tarvex("job"), 0) << slurp("job/out");

  dulmtest::load_job("job");
  const int n = JOBDIMS.nfb, nt = JOBDIMS.ntrans, ncore = JOBDIMS.ncore, natom = MOLDIMS.natom;
  const Mat C0 = read_strip(18, nt), C = read_strip(6, nt), S = read_strip(2, n);
  Mat Dx, Dy, Dz;  // written only for a Boys block
  if (c.method == 1) Dx = read_strip(26, n), Dy = read_strip(27, n), Dz = read_strip(28, n);
  std::vector<int> centre(static_cast<std::size_t>(n));
  for (int a = 1; a <= natom; ++a)
    for (int k = 1; k <= ATFUNCS.nbfa(a); ++k) centre[static_cast<std::size_t>(ATFUNCS.ibfa(a) + k - 1)] = a;
  dulmtest::leave_job();
  const int ncl = c.ethylene ? 2 : 1;  // inner shells of the carbons / the oxygen
  const int m = ncore - ncl;
  ASSERT_GE(m, 2);

  // Columns outside the block are untouched; the block keeps its span.
  for (int j = 1; j <= nt; ++j) {
    if (j > ncl && j <= ncore) continue;
    for (int i = 0; i < n; ++i)
      ASSERT_EQ(C[i + static_cast<std::size_t>(n) * (j - 1)], C0[i + static_cast<std::size_t>(n) * (j - 1)]) << "column " << j;
  }
  const Mat in = columns(C0, n, ncl + 1, ncore), out = columns(C, n, ncl + 1, ncore);
  EXPECT_LT(projector_difference(in, out, n, m), 1e-10);
  EXPECT_LT(dulmtest::orthonormality_error(out, S, n, m), 1e-12);

  double ref = 0.0;
  const Mat L = psi4_localise(in, n, m, xyz, c.psi4, ref);
  ASSERT_FALSE(HasFailure());

  double ours = 0.0, before = 0.0;
  if (c.method == 1) {
    const Mat* d[3] = {&Dx, &Dy, &Dz};
    ours = boys_value(out, n, m, d);
    before = boys_value(in, n, m, d);
  } else {
    ours = population_value(out, S, n, m, centre, natom);
    before = population_value(in, S, n, m, centre, natom);
  }
  EXPECT_GT(ours, before);
  EXPECT_NEAR(ours, ref, 1e-9 * std::fabs(ref));
  // Where several equivalent maxima exist, psi4 and the program may reach different ones.
  if (c.unique) {
    EXPECT_GT(worst_match(out, L, S, n, m), 1.0 - 1e-6);
  }
  // The program's orbitals are a maximum of psi4's criterion: psi4 leaves them as they are.
  double again = 0.0;
  const Mat L2 = psi4_localise(out, n, m, xyz, c.psi4, again);
  EXPECT_NEAR(again, ours, 1e-9 * std::fabs(ours));
  EXPECT_GT(worst_match(out, L2, S, n, m), 1.0 - 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Molecules, LocalPsi4,
                         ::testing::Values(Case{"WaterBoys", false, 1, "BOYS", true},
                                           Case{"WaterPipekMezey", false, 2, "PIPEK_MEZEY", true},
                                           Case{"EthyleneBoys", true, 1, "BOYS", false},
                                           Case{"EthylenePipekMezey", true, 2, "PIPEK_MEZEY", true}),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

}  // namespace
