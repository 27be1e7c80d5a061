// Three lone pairs on a singly bonded fluorine: their Boys localisation climbs a nearly flat
// valley (rotation about the bond axis) for hundreds of sweeps before the sum settles, in OF2
// and CF4 (6-31G); in CF4 with 6-31G** their second natural orbitals must also stay apart. The
// jobs are made as a user makes them: the job maker's defaults, the pairs on its command line,
// dulm with its guess, then sorpa named in nextex.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "gvb/gvblone.h"
#include "oracles/sorpa_job.h"
#include "support/output.h"

namespace {

using namespace tarvex;
using namespace tarvex::sorpatest;
using tarvex::dulmtest::Mat;
using tarvex::dulmtest::read_strip;
using tarvex::testing::ScratchDir;
using tarvex::testing::slurp;
using tarvex::testing::spit;

struct Fluoride {
  const char* name;
  const char* xyz;
  const char* basis;
  int centre;          // the atom the fluorines are bonded to
  int lone_on_centre;  // lone pairs on the centre
  std::vector<int> fluorines;
};

const char* const kCF4 =
    "5\nCF4\n"
    "C   0.000000   0.000000   0.000000\n"
    "F   0.763000   0.763000   0.763000\n"
    "F  -0.763000  -0.763000   0.763000\n"
    "F  -0.763000   0.763000  -0.763000\n"
    "F   0.763000  -0.763000  -0.763000\n";

class FluorineLonePairs : public ::testing::TestWithParam<Fluoride> {};

TEST_P(FluorineLonePairs, LocaliseAndKeepTheOccupiedSpace) {
  const Fluoride& m = GetParam();
  ScratchDir scratch;
  spit("mol.xyz", m.xyz);
  const std::string a = std::to_string(m.centre);
  std::string opts = "--mode dulm";
  for (int f : m.fluorines) opts += " --pair 1," + a + "," + std::to_string(f);
  for (int t = 1; t <= m.lone_on_centre; ++t) opts += " --pair " + std::to_string(100 + t) + "," + a + "," + a;
  for (int f : m.fluorines)
    for (int t = 101; t <= 103; ++t)
      opts += " --pair " + std::to_string(t) + "," + std::to_string(f) + "," + std::to_string(f);
  // the bundled basis-set file has fluorine
  const std::string mkjob = std::string(TARVEX_MKJOB) + " --xyz mol.xyz --basis-file " + dulmtest::kSrc +
                            "/examples/basis/6-31g.bas --basis '" + m.basis + "' --dir job " + opts +
                            " >mkjob.log 2>&1";
  ASSERT_EQ(tarvex::testing::run_command(mkjob), 0) << slurp("mkjob.log");
  ASSERT_EQ(dulmtest::run_tarvex("job"), 0) << slurp("job/out");
  dulmtest::load_job("job");
  const int n = JOBDIMS.nfb, nocc0 = JOBDIMS.nocc;
  const Mat c0 = read_strip(6, n);
  dulmtest::leave_job();
  spit("job/nextex", "sorpa\n");
  const int rc = dulmtest::run_tarvex("job");
  const std::string out = slurp("job/out");
  EXPECT_EQ(out.find("Localization of lone pair orbitals"), std::string::npos) << out;
  ASSERT_EQ(rc, 0) << out;
  EXPECT_NE(out.find("  end of program sorpa\n"), std::string::npos);
  dulmtest::load_job("job");
  const int nbond = static_cast<int>(m.fluorines.size());
  const int ngvb = nbond + m.lone_on_centre + 3 * nbond, nocc = JOBDIMS.nocc, ncore = JOBDIMS.ncore;
  EXPECT_EQ(nocc, ncore + 2 * ngvb);
  const Mat c = read_strip(6, JOBDIMS.ntrans), s = read_strip(2, n);
  EXPECT_LT(dulmtest::orthonormality_error(c, s, n, JOBDIMS.ntrans), 1e-10);
  // core and first natural orbitals span the input's occupied space
  EXPECT_LT(span_difference(columns(c, n, 1, ncore + ngvb), columns(c0, n, 1, nocc0), s, n, nocc0), 1e-9);
  // the fluorines' lone pairs (sorted last, atom by atom) sit on their atom: most of each on it
  // (the one-electron-Hamiltonian guess that stands in for the SCF here spreads a fluorine's
  // occupied orbitals onto its neighbour: 0.78 to 0.82 on the fluorine in OF2)
  for (int k = 0; k < 3 * nbond; ++k) {
    SCOPED_TRACE(k);
    const int col = ncore + ngvb - 3 * nbond + 1 + k;
    EXPECT_GT(share_on(columns(c, n, col, col), s, n, {m.fluorines[k / 3]}), 0.75);
  }
  dulmtest::leave_job();
}

INSTANTIATE_TEST_SUITE_P(Molecules, FluorineLonePairs,
                         ::testing::Values(Fluoride{"of2",
                                                    "3\nOF2\n"
                                                    "O   0.000000   0.000000   0.000000\n"
                                                    "F   1.120000   0.000000   0.770000\n"
                                                    "F  -1.120000   0.000000   0.770000\n",
                                                    "6-31G",
                                                    1,
                                                    2,
                                                    {2, 3}},
                                           Fluoride{"cf4",
                                                    kCF4,
                                                    "6-31G",
                                                    1,
                                                    0,
                                                    {2, 3, 4, 5}},
                                           // with polarisation functions the three lone pairs of
                                           // a fluorine reach for one correlating vector
                                           Fluoride{"cf4_polarised",
                                                    kCF4,
                                                    "6-31G**",
                                                    1,
                                                    0,
                                                    {2, 3, 4, 5}}),
                         [](const ::testing::TestParamInfo<Fluoride>& i) { return std::string(i.param.name); });

// A sum that never settles (a broken dipole element) still ends the run after the sweeps.
TEST(LonePairLocalisation, UnsettledSumIsFatal) {
  ScratchDir scratch;
  const int ld = 62;
  std::vector<double> c(ld * ld, 0.0), r[3];
  for (auto& m : r) m.assign(ld * ld, 0.0);
  for (int i = 0; i < 3; ++i) {
    c[i + ld * i] = 1.0;
    r[2][i + ld * i] = i;
  }
  r[0][1] = r[0][ld] = std::nan("");
  const std::string out = tarvex::testing::unit66_fatal_output(
      [&] {
        double w1[62], w2[62];
        DOBOYS1(3, 3, ld, c.data(), r[0].data(), r[1].data(), r[2].data(), w1, w2);
      },
      "fatal.txt");
  EXPECT_NE(out.find("  SORPA : Localization of lone pair orbitals\n"), std::string::npos) << out;
  EXPECT_NE(out.find("  failed to converge in"), std::string::npos) << out;
}

}  // namespace
