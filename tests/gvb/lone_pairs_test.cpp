// GVB lone pairs end to end: water (two bonds, two lone pairs on O, Boys-localised), ammonia
// (three bonds, one lone pair), methanol (five bonds, two lone pairs on O) and formaldehyde (CH,
// CO sigma and pi bonds, two lone pairs on O), their exchange matrices from the integral package;
// and the pieces that need no integrals. The jobs are made as a user makes them: the job maker
// with the pairs on its command line and its default cut-offs, dulm with the one-electron
// guess, then sorpa named in nextex.
// Formaldehyde and carbon dioxide also run in 6-31G**: there the vector of largest exchange with
// both mirror-image lone pairs of an O is the same one (symmetric under the mirror), so the second
// lone pair must take another, or the orthogonalisation of the second natural orbitals refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "gvb/gvblone.h"
#include "gvb/sorpa.h"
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

const char* kAmmonia =
    "4\nammonia\n"
    "N   0.000000   0.000000   0.116489\n"
    "H   0.000000   0.939731  -0.271808\n"
    "H   0.813831  -0.469865  -0.271808\n"
    "H  -0.813831  -0.469865  -0.271808\n";
const char* kMethanol =
    "6\nmethanol\n"
    "C  -0.046520   0.662182   0.000000\n"
    "O  -0.046520  -0.755932   0.000000\n"
    "H  -1.086272   0.976963   0.000000\n"
    "H   0.437790   1.070095   0.888520\n"
    "H   0.437790   1.070095  -0.888520\n"
    "H   0.861923  -1.062111   0.000000\n";
const char* kFormaldehyde =
    "4\nformaldehyde\n"
    "C   0.000000   0.000000  -0.528500\n"
    "O   0.000000   0.000000   0.678500\n"
    "H   0.000000   0.937700  -1.114700\n"
    "H   0.000000  -0.937700  -1.114700\n";

const char* kCarbonDioxide =
    "3\ncarbon dioxide\n"
    "C   0.000000   0.000000   0.000000\n"
    "O   0.000000   0.000000   1.160000\n"
    "O   0.000000   0.000000  -1.160000\n";

struct Molecule {
  const char* name;
  const char* xyz;  // nullptr: water
  std::vector<Pair> pairs;
  std::vector<int> lone_atoms;  // atom of each lone pair, in the order of the pairs
  int nbond;
  const char* basis = "6-31G**";
};

class LonePairs : public ::testing::TestWithParam<Molecule> {};

TEST_P(LonePairs, OrthonormalOnTheirAtomSpanKept) {
  const Molecule& m = GetParam();
  ScratchDir scratch;
  std::string xyz = dulmtest::kWater;
  if (m.xyz) {
    spit("mol.xyz", m.xyz);
    xyz = "mol.xyz";
  }
  std::string opts = "--mode dulm";
  for (const Pair& p : m.pairs)
    opts += " --pair " + std::to_string(p.type) + "," + std::to_string(p.a) + "," + std::to_string(p.b) + "," +
            std::to_string(p.attr);
  ASSERT_TRUE(dulmtest::make_job("job", opts, xyz, m.basis)) << slurp("mkjob.log");
  ASSERT_EQ(dulmtest::run_tarvex("job"), 0) << slurp("job/out");
  dulmtest::load_job("job");
  EXPECT_EQ(CUTOFFS.cut(28), 1e-12);  // the job maker's own value
  const int n = JOBDIMS.nfb, nocc0 = JOBDIMS.nocc;
  const Mat c0 = read_strip(6, n);
  dulmtest::leave_job();
  spit("job/nextex", "sorpa\n");
  ASSERT_EQ(dulmtest::run_tarvex("job"), 0) << slurp("job/out");
  EXPECT_NE(slurp("job/out").find("  end of program sorpa\n"), std::string::npos);
  dulmtest::load_job("job");
  const int ngvb = static_cast<int>(m.pairs.size()), nocc = JOBDIMS.nocc, ncore = JOBDIMS.ncore;
  EXPECT_EQ(nocc, ncore + 2 * ngvb);
  const Mat c = read_strip(6, JOBDIMS.ntrans), s = read_strip(2, n);
  EXPECT_LT(dulmtest::orthonormality_error(c, s, n, JOBDIMS.ntrans), 1e-10);
  // core and first natural orbitals span the input's occupied space
  EXPECT_LT(span_difference(columns(c, n, 1, ncore + ngvb), columns(c0, n, 1, nocc0), s, n, nocc0), 1e-9);
  // the lone pairs' first natural orbitals sit on their atom (pairs sorted: bonds, then lone)
  for (int k = m.nbond + 1; k <= ngvb; ++k) {
    SCOPED_TRACE(k);
    const int atom = m.lone_atoms[static_cast<std::size_t>(k - m.nbond - 1)];
    EXPECT_GT(share_on(columns(c, n, ncore + k, ncore + k), s, n, {atom}), 0.9);
    EXPECT_GT(share_on(columns(c, n, ncore + ngvb + k, ncore + ngvb + k), s, n, {atom}), 0.8);
  }
  dulmtest::leave_job();
}

INSTANTIATE_TEST_SUITE_P(
    Molecules, LonePairs,
    ::testing::Values(
        Molecule{"water", nullptr, {{1, 2, 1, 0}, {1, 3, 1, 0}, {1, 1, 101, 0}, {1, 1, 102, 0}}, {1, 1}, 2},
        Molecule{"ammonia", kAmmonia, {{1, 2, 1, 0}, {1, 3, 1, 0}, {1, 4, 1, 0}, {1, 1, 101, 0}}, {1}, 3},
        Molecule{"methanol",
                 kMethanol,
                 {{1, 2, 1, 0}, {1, 3, 1, 0}, {1, 4, 1, 0}, {1, 5, 1, 0}, {2, 6, 1, 0}, {2, 2, 101, 0}, {2, 2, 102, 0}},
                 {2, 2},
                 5},
        Molecule{"formaldehyde",
                 kFormaldehyde,
                 {{1, 2, 1, 0}, {1, 2, 2, 0}, {1, 3, 1, 0}, {1, 4, 1, 0}, {2, 2, 101, 0}, {2, 2, 102, 0}},
                 {2, 2},
                 4,
                 "6-31G"},
        Molecule{"formaldehyde_polarised",
                 kFormaldehyde,
                 {{1, 2, 1, 0}, {1, 2, 2, 0}, {1, 3, 1, 0}, {1, 4, 1, 0}, {2, 2, 101, 0}, {2, 2, 102, 0}},
                 {2, 2},
                 4},
        Molecule{"carbon_dioxide",
                 kCarbonDioxide,
                 {{1, 2, 1, 0},
                  {1, 2, 2, 0},
                  {1, 3, 1, 0},
                  {1, 3, 2, 0},
                  {2, 2, 101, 0},
                  {2, 2, 102, 0},
                  {3, 3, 101, 0},
                  {3, 3, 102, 0}},
                 {2, 2, 3, 3},
                 4}),
    [](const ::testing::TestParamInfo<Molecule>& i) { return std::string(i.param.name); });

TEST(LonePairRotation, NoTransitionDipoleNoRotation) {
  const double di[3] = {0.3, -0.2, 1.0}, dj[3] = {-0.1, 0.4, 0.2}, dij[3] = {0, 0, 0};
  double c = 0, s = 0;
  DO2X2A(1, 2, di, dj, dij, c, s);
  EXPECT_EQ(c, 1.0);
  EXPECT_EQ(s, 0.0);
}

// Two orbitals with dipole matrices of two point-like centres mixed by 30 degrees: the
// localisation takes them back to the centres (the Boys sum is largest there).
TEST(LonePairRotation, BoysUnmixesTwoCentres) {
  const int ld = 62;
  std::vector<double> C(ld * ld, 0.0), R[3];
  for (auto& r : R) r.assign(ld * ld, 0.0);
  const double th = 30.0 * std::acos(-1.0) / 180.0, cs = std::cos(th), sn = std::sin(th);
  // orbitals = rotation of unit vectors; dipoles of the centres at z = +1 and z = -1
  C[0] = cs, C[1] = sn, C[ld] = -sn, C[ld + 1] = cs;
  const double z1 = 1.0, z2 = -1.0;
  R[2][0] = cs * cs * z1 + sn * sn * z2;
  R[2][ld + 1] = sn * sn * z1 + cs * cs * z2;
  R[2][1] = R[2][ld] = -cs * sn * z1 + sn * cs * z2;
  double w1[62], w2[62];
  DOBOYS1(2, 2, ld, C.data(), R[0].data(), R[1].data(), R[2].data(), w1, w2);
  EXPECT_NEAR(std::abs(R[2][0] - R[2][ld + 1]), 2.0, 1e-12);
  EXPECT_NEAR(std::abs(R[2][1]), 0.0, 1e-12);
  EXPECT_NEAR(std::abs(C[0] * C[ld + 1] - C[1] * C[ld]), 1.0, 1e-12);
  EXPECT_NEAR(std::max(std::abs(C[0]), std::abs(C[1])), 1.0, 1e-12);
}

// The atom's overlap block from its primitives equals the job's overlap strip, and its dipole
// integrals obey <i|r|j> = <i|r - A|j> + A <i|j> with the one-centre parity rules.
TEST(LonePairIntegrals, AtomBlocksMatchTheJobOverlap) {
  ScratchDir scratch;
  ASSERT_TRUE(dulmtest::make_job("job", "--set iguess=0")) << slurp("mkjob.log");
  dulmtest::load_job("job");
  const int n = JOBDIMS.nfb;
  const Mat S = read_strip(2, n);
  for (int a = 1; a <= MOLDIMS.natom; ++a) {
    std::vector<double> s(62 * 62), x(62 * 62), y(62 * 62), z(62 * 62);
    DINTAB(a, a, 200, 150, &BASPRIM.nprm(1), &BASPRIM.lprm(1, 1), &BASPRIM.iprmfn(1, 1), &BASPRIM.exprm(1, 1),
           &BASPRIM.cfprm(1, 1), &ATOMS.coord(1, 1), s.data(), x.data(), y.data(), z.data(), 62, 62);
    const int o = ATFUNCS.ibfa(a), nf = ATFUNCS.nbfa(a);
    double worst = 0, parity = 0;
    for (int j = 1; j <= nf; ++j)
      for (int i = 1; i <= nf; ++i) {
        const double sij = s[(i - 1) + 62 * (j - 1)];
        worst = std::max(worst, std::abs(sij - S[(o + i - 1) + static_cast<std::size_t>(n) * (o + j - 1)]));
        // two s functions: <i|x|j> = A_x <i|j>
        if (ATFUNCS.ibftyp(o + i) == 1 && ATFUNCS.ibftyp(o + j) == 1)
          parity = std::max(parity, std::abs(x[(i - 1) + 62 * (j - 1)] - ATOMS.coord(a, 1) * sij) +
                                        std::abs(z[(i - 1) + 62 * (j - 1)] - ATOMS.coord(a, 3) * sij));
      }
    EXPECT_LT(worst, 1e-12) << a;
    EXPECT_LT(parity, 1e-12) << a;
  }
  dulmtest::leave_job();
}

}  // namespace

namespace {

// Refusals of GVBLONE before any strip is read: exit status 1 and the message.
TEST(LonePairRefusals, BadPairsAreRefused) {
  struct Case {
    const char* name;
    int z, b, type, nl, nv;
    const char* line;
  } cases[] = {
      {"bond pair", 8, 2, 101, 2, 4, " SORPA : mixed up ordering in gvblone"},
      {"type 100", 8, 1, 100, 2, 4, " Lone pair type names no lone-pair orbital"},
      {"second of one", 7, 1, 102, 1, 4, " Not enough valence lone pair orbitals "},
      {"no valence orbitals", 8, 1, 101, 1, 0, " Not enough valence orbitals for the lone pairs on atom            1"},
      {"two on carbon", 6, 1, 101, 2, 4, " Can't get more than one lone pair on atom            1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir scratch;
    MOLDIMS.natom = 2;
    ATOMS.iatno(1) = c.z;
    GVBPAIRS.iatgvba(1) = 1;
    GVBPAIRS.iatgvbb(1) = c.b;
    GVBPAIRS.itypgvb(1) = c.type;
    GVBATOM.nlonat(1) = c.nl;
    GVBATOM.ndiatat(1) = 0;
    GVBATOM.nvalat(1) = c.nv;
    ATFUNCS.nbfa(1) = 9;
    JOBOPTS.iprt(131) = 0;
    GvbcountBlock cnt{0, 1};
    const std::string out = tarvex::testing::unit66_fatal_output(
        [&] {
          std::vector<double> w(100);
          GVBLONE(cnt, 1, 1, w.data());
        },
        "fatal.txt");
    EXPECT_NE(out.find(c.line), std::string::npos) << out;
  }
}

}  // namespace
