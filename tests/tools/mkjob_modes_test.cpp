// The job maker prepares every mode: the settings of the "local" and sorpa modes from its command
// line and from the job's input, the atomic functions of strip 24 for s to g shells, and the
// atomic guesses and GVB bond pairs run end to end on jobs with f and g functions.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <filesystem>
#include <string>
#include <vector>

#include "oracles/sorpa_job.h"

namespace {

using tarvex::testing::ScratchDir;
using tarvex::testing::run_command;
using tarvex::testing::slurp;
using tarvex::testing::spit;
using namespace tarvex;
using dulmtest::Mat;

const std::string kSrc = TARVEX_SOURCE_DIR;
const std::string kBasisDir = kSrc + "/tests/data/basis/";

const char* kFormaldehyde =
    "4\nformaldehyde\n"
    "C    0.000000    0.000000   -0.529500\n"
    "O    0.000000    0.000000    0.677500\n"
    "H    0.000000    0.935200   -1.116300\n"
    "H    0.000000   -0.935200   -1.116300\n";

// A molecule in a basis: the geometry file (written here), the basis file and its name.
struct Molecule {
  const char* tag;
  const char* xyz;  // XYZ text, or empty for the bundled water
  const char* file;
  const char* basis;
};
const Molecule kCh2oTz{"ch2o_ccpvtz", kFormaldehyde, "cc-pvtz.bas", "cc-pVTZ"};
const Molecule kWaterG{"water_ccpvtzg", "", "cc-pvtz-g.bas", "cc-pvtz-g"};

void PrintTo(const Molecule& m, std::ostream* os) { *os << m.tag; }

std::string xyz_path(const Molecule& m) {
  if (*m.xyz == '\0') return kSrc + "/examples/water/water.xyz";
  spit("mol.xyz", m.xyz);
  return std::filesystem::absolute("mol.xyz").string();
}

// Runs the job maker into dir; the status (output in mkjob.log).
int mkjob(const Molecule& m, const std::string& dir, const std::string& extra) {
  return run_command(std::string(TARVEX_MKJOB) + " --xyz " + xyz_path(m) + " --basis-file " + kBasisDir + m.file +
                     " --basis '" + m.basis + "' --dir " + dir + " " + extra + " >mkjob.log 2>&1");
}

// The job maker on the bundled water in 6-31G or 6-31G** (6-31g.bas); output in log.
int mkjob_water(const std::string& basis, const std::string& args, const std::string& log = "mkjob.log") {
  return run_command(std::string(TARVEX_MKJOB) + " --xyz " + kSrc + "/examples/water/water.xyz --basis-file " +
                     kBasisDir + "6-31g.bas --basis '" + basis + "' " + args + " >" + log + " 2>&1");
}

TEST(MkjobSettings, CommandLineAndInputSetTheLocalAndSorpaWords) {
  ScratchDir scratch;
  spit("job.inp",
       " &gen\n   iguess=0 locmeth1=1, locmeth2=2\n   locmeth3=3 locmeth4=1 locmode=2 iordlc=1\n"
       "   ixtrlc=1 igssgvb=2 igeopt=1\n &end\n"
       " &gvb\n  1    O1    H2  7  0.9 -0.1\n  1 h3 1\n&\n");
  ASSERT_EQ(mkjob_water("6-31G**", "--dir job --input job.inp --set locmeth2=1"), 0)
      << slurp("mkjob.log");
  EXPECT_NE(slurp("mkjob.log").find("&gen keyword igeopt is not one the job maker sets"), std::string::npos);
  EXPECT_EQ(slurp("job/fort.12"), slurp("job.inp"));
  dulmtest::load_job("job");
  EXPECT_EQ(HAMTYPE.locmeth(1), 1);
  EXPECT_EQ(HAMTYPE.locmeth(2), 1) << "the command line's value stands";
  EXPECT_EQ(HAMTYPE.locmeth(3), 3);
  EXPECT_EQ(HAMTYPE.locmeth(4), 1);
  EXPECT_EQ(STATEKW.locmode, 2);
  EXPECT_EQ(HAMTYPE.iordlc, 1);
  EXPECT_EQ(HAMTYPE.ixtrlc, 1);
  EXPECT_EQ(STATEKW.igssgvb, 2);
  EXPECT_EQ(STATEKW.ngvbin, 2);
  EXPECT_EQ(STATEKW.ngvb, 2);
  const int want[2][4] = {{1, 1, 2, 7}, {1, 3, 1, 0}};  // type, A, B, attribute
  for (int k = 1; k <= 2; ++k) {
    EXPECT_EQ(GVBPAIRS.itypgvb(k), want[k - 1][0]) << k;
    EXPECT_EQ(GVBPAIRS.iatgvba(k), want[k - 1][1]) << k;
    EXPECT_EQ(GVBPAIRS.iatgvbb(k), want[k - 1][2]) << k;
    EXPECT_EQ(GVBPAIRS.iattgvb(k), want[k - 1][3]) << k;
  }
  dulmtest::leave_job();

  // --pair replaces the input's pairs.
  ASSERT_EQ(mkjob_water("6-31G**", "--dir job2 --input job.inp --pair 2,3,O1,5"), 0)
      << slurp("mkjob.log");
  dulmtest::load_job("job2");
  EXPECT_EQ(STATEKW.ngvbin, 1);
  EXPECT_EQ(GVBPAIRS.itypgvb(1), 2);
  EXPECT_EQ(GVBPAIRS.iatgvba(1), 3);
  EXPECT_EQ(GVBPAIRS.iatgvbb(1), 1);
  EXPECT_EQ(GVBPAIRS.iattgvb(1), 5);
  dulmtest::leave_job();

  // A section opened without the one before it closed.
  spit("open.inp", "&gen locmeth1=3\n&gvb\n 1 O1 H3\n&end\n");
  ASSERT_EQ(mkjob_water("6-31G", "--dir job3 --input open.inp"), 0)
      << slurp("mkjob.log");
  dulmtest::load_job("job3");
  EXPECT_EQ(HAMTYPE.locmeth(1), 3);
  EXPECT_EQ(STATEKW.ngvbin, 1);
  EXPECT_EQ(GVBPAIRS.iatgvbb(1), 3);
  dulmtest::leave_job();
}

TEST(MkjobSettings, AtomicGuessWithoutGuessFileGetsANotice) {
  ScratchDir scratch;
  ASSERT_EQ(mkjob_water("6-31G", "--set iguess=10 --dir job", "log"), 0)
      << slurp("log");
  EXPECT_NE(slurp("log").find("none placed"), std::string::npos) << slurp("log");
  EXPECT_EQ(slurp("job/fort.11"), slurp(kBasisDir + "6-31g.bas"));
  EXPECT_FALSE(std::filesystem::exists("job/fort.14"));
}

TEST(MkjobSettings, BadSettingsGiveMessageAndNoJob) {
  ScratchDir scratch;
  spit("badgen.inp", " &gen locmeth1=boys &end\n");
  spit("badgvb.inp", " &gvb\n 1 O1\n &end\n");
  struct Case {
    std::string args, needle;
  } cases[] = {
      {"--set locmeth=1", "locmeth1 .. locmeth4"},
      {"--set igvbcalc=0", "set igssgvb"},
      {"--pair 1,O1", "TYPE,A,B[,ATTR]"},
      {"--pair 0,O1,H2", "TYPE,A,B[,ATTR]"},
      {"--pair 1,O1,H9", "neither an atom number nor a label"},
      {"--pair 1,O1,4", "not an atom of the molecule"},
      {"--pair 1,O1,H2 --pair 1,O1,H3 --set ngvb=3", "differs from the 2 GVB pairs"},
      {"--set iguess=13 --atomic-guess-file missing.atm", "missing.atm"},
      {"--atomic-guess --atomic-guess-file x.atm", "exclude each other"},
      {"--input badgen.inp", "needs an integer"},
      {"--input badgvb.inp", "expected TYPE A B"},
  };
  for (const auto& c : cases) {
    EXPECT_NE(mkjob_water("6-31G", c.args + " --dir job", "log"), 0)
        << c.args;
    EXPECT_NE(slurp("log").find(c.needle), std::string::npos) << c.args << "\n" << slurp("log");
    EXPECT_FALSE(std::filesystem::exists("job")) << c.args;
  }
}

// Level and powers of basis function i (1-based) from its type code.
void shape(int i, int& l, int p[3]) {
  const int t = ATFUNCS.ibftyp(i);
  int code = 1;
  while (ANGTAB.LOFFSET(code + 1) < t) ++code;
  l = code - 1;
  for (int m = 0; m < 3; ++m) p[m] = ANGTAB.ipow(t - ANGTAB.LOFFSET(code), code, m + 1) - 1;
}

class MkjobAtomicFunctions : public ::testing::TestWithParam<Molecule> {};

// Strip 24 holds, atom by atom, as many functions as the atom has, orthonormal in its overlap
// (so functions of different types are orthogonal), each with the parities of its harmonic
// (x, y, z powers even or odd as the type says) and as many of each type as the shells give.
TEST_P(MkjobAtomicFunctions, OrthonormalFunctionsOfOneAngularTypeEach) {
  ScratchDir scratch;
  const Molecule m = GetParam();
  ASSERT_EQ(mkjob(m, "job", ""), 0) << slurp("mkjob.log");
  dulmtest::load_job("job");
  ASSERT_GE(STRIPDIR.indnxn(24), 0) << "strip 24 is missing";
  const int n = JOBDIMS.nfb;
  const Mat w = dulmtest::read_strip(24, n), s = dulmtest::read_strip(2, n);
  int lmax = 0;
  for (int a = 1; a <= MOLDIMS.natom; ++a) {
    SCOPED_TRACE(a);
    const int off = ATFUNCS.ibfa(a), nb = ATFUNCS.nbfa(a);
    ASSERT_EQ(GUESSDIM.natxa(a), nb);
    // Expected count of each type: a shell of level L gives one of every type of L, L-2, ...
    std::vector<int> want(26, 0), got(26, 0);
    for (int i = off + 1; i <= off + nb;) {
      int l, p[3];
      shape(i, l, p);
      lmax = std::max(lmax, l);
      for (int lh = l; lh >= 0; lh -= 2)
        for (int t = lh * lh + 1; t <= (lh + 1) * (lh + 1); ++t) ++want[t];
      i += (l + 1) * (l + 2) / 2;
    }
    for (int j = off + 1; j <= off + nb; ++j) {
      const int t = GUESSDIM.ltypxa(j);
      ASSERT_GE(t, 1);
      ASSERT_LE(t, 25);
      ++got[t];
      // Parities of the harmonic: cosine type m >= 0 (x^m), sine type (y x^(|m|-1)), z^(l-|m|).
      const int l = static_cast<int>(std::sqrt(t - 1.0) + 1e-9), k = t - l * l - 1;
      const int mm = l == 1 ? (k == 0 ? 1 : (k == 1 ? -1 : 0)) : l - k;
      const int am = std::abs(mm);
      const int par[3] = {mm >= 0 ? am % 2 : (am - 1) % 2, mm >= 0 ? 0 : 1, (l - am) % 2};
      for (int i = off + 1; i <= off + nb; ++i) {
        if (std::fabs(dulmtest::el(w, n, i, j)) < 1e-12) continue;
        int li, p[3];
        shape(i, li, p);
        for (int d = 0; d < 3; ++d) ASSERT_EQ(p[d] % 2, par[d]) << "function " << j << " type " << t << " row " << i;
      }
      // Outside the atom's rows the column is zero.
      for (int i = 1; i <= n; ++i) {
        if (i <= off || i > off + nb) {
          ASSERT_EQ(dulmtest::el(w, n, i, j), 0.0);
        }
      }
    }
    EXPECT_EQ(got, want);
    // W_a' S_aa W_a = 1.
    double dev = 0.0;
    for (int j = off + 1; j <= off + nb; ++j)
      for (int k = off + 1; k <= off + nb; ++k) {
        double v = 0.0;
        for (int p = off + 1; p <= off + nb; ++p)
          for (int q = off + 1; q <= off + nb; ++q) v += dulmtest::el(w, n, p, j) * dulmtest::el(s, n, p, q) * dulmtest::el(w, n, q, k);
        dev = std::max(dev, std::fabs(v - (j == k ? 1.0 : 0.0)));
      }
    EXPECT_LT(dev, 1e-10);
  }
  EXPECT_EQ(lmax, std::string(m.file) == "cc-pvtz.bas" ? 3 : 4);
  dulmtest::leave_job();
}

INSTANTIATE_TEST_SUITE_P(FAndG, MkjobAtomicFunctions, ::testing::Values(kCh2oTz, kWaterG),
                         [](const auto& info) { return std::string(info.param.tag); });

struct GuessCase {
  Molecule m;
  int iguess;
  int noccg;  // atomic orbitals of the superposition
};

void PrintTo(const GuessCase& g, std::ostream* os) { *os << g.m.tag << " iguess " << g.iguess; }

class MkjobAtomicGuess : public ::testing::TestWithParam<GuessCase> {};

// The guess file made with psi4 in the job's own basis: every atomic orbital projects onto its
// atom's functions with its whole norm, and the guess runs to its end.
TEST_P(MkjobAtomicGuess, RunsOnTheJobsOwnAtomicOrbitals) {
  ScratchDir scratch;
  const auto [m, iguess, noccg] = GetParam();
  if (!dulmtest::have_psi4()) GTEST_SKIP() << "psi4 is not installed";
  ASSERT_EQ(mkjob(m, "job", "--atomic-guess --set iguess=" + std::to_string(iguess)), 0) << slurp("mkjob.log");
  ASSERT_TRUE(std::filesystem::is_regular_file("job/fort.14"));
  EXPECT_EQ(slurp("job/fort.11"), slurp(kBasisDir + m.file));
  ASSERT_EQ(dulmtest::run_tarvex("job"), 0) << slurp("job/out");
  dulmtest::load_job("job");
  const int n = JOBDIMS.nfb;
  const Mat s = dulmtest::read_strip(2, n), raw = dulmtest::read_strip(5, noccg);
  for (int k = 0; k < noccg; ++k) {
    const Mat v(raw.begin() + static_cast<long>(n) * k, raw.begin() + static_cast<long>(n) * (k + 1));
    EXPECT_NEAR(dulmtest::orthonormality_error(v, s, n, 1), 0.0, 2e-3) << "atomic orbital " << k + 1;
  }
  // The orbitals of the run.
  const Mat c = dulmtest::read_strip(6, JOBDIMS.nocc);
  EXPECT_LT(dulmtest::orthonormality_error(c, s, n, JOBDIMS.nocc), 1e-8);
  dulmtest::leave_job();
}

INSTANTIATE_TEST_SUITE_P(FAndG, MkjobAtomicGuess,
                         ::testing::Values(GuessCase{kCh2oTz, 10, 12}, GuessCase{kCh2oTz, 11, 12},
                                           GuessCase{kCh2oTz, 13, 12}, GuessCase{kWaterG, 10, 7},
                                           GuessCase{kWaterG, 11, 7}, GuessCase{kWaterG, 13, 7}),
                         [](const auto& info) {
                           return std::string(info.param.m.tag) + "_iguess" + std::to_string(info.param.iguess);
                         });

struct PairCase {
  Molecule m;
  std::string pairs;                   // --pair options
  std::vector<std::vector<int>> atoms;  // the atoms of each pair after the sort
};

void PrintTo(const PairCase& p, std::ostream* os) { *os << p.m.tag << " " << p.pairs; }

class MkjobSorpa : public ::testing::TestWithParam<PairCase> {};

// A job made with its pairs runs dulm, then sorpa: orthonormal orbitals, the doubly occupied
// space kept, every first natural orbital on its pair's atoms.
TEST_P(MkjobSorpa, BondPairsFromTheJobMaker) {
  ScratchDir scratch;
  const PairCase pc = GetParam();
  ASSERT_EQ(mkjob(pc.m, "job", pc.pairs), 0) << slurp("mkjob.log");
  ASSERT_EQ(dulmtest::run_tarvex("job"), 0) << slurp("job/out");
  dulmtest::load_job("job");
  const int n = JOBDIMS.nfb, nd = JOBDIMS.ncore;
  const Mat c0 = dulmtest::read_strip(6, nd);
  dulmtest::leave_job();
  spit("job/nextex", "sorpa\n");
  ASSERT_EQ(dulmtest::run_tarvex("job"), 0) << slurp("job/out");
  dulmtest::load_job("job");
  const int np = STATEKW.ngvb;
  ASSERT_EQ(np, static_cast<int>(pc.atoms.size()));
  EXPECT_EQ(JOBDIMS.ncore + np, nd);
  const Mat s = dulmtest::read_strip(2, n), c = dulmtest::read_strip(6, JOBDIMS.ntrans);
  EXPECT_LT(dulmtest::orthonormality_error(c, s, n, JOBDIMS.ntrans), 1e-9);
  EXPECT_LT(sorpatest::span_difference(sorpatest::columns(c, n, 1, nd), c0, s, n, nd), 1e-8);
  for (int k = 1; k <= np; ++k) {
    const int col = JOBDIMS.ncore + k;
    EXPECT_GT(sorpatest::share_on(sorpatest::columns(c, n, col, col), s, n, pc.atoms[k - 1]), 0.9) << "pair " << k;
  }
  dulmtest::leave_job();
}

INSTANTIATE_TEST_SUITE_P(FAndG, MkjobSorpa,
                         ::testing::Values(PairCase{kCh2oTz, "--pair 1,C1,O2 --pair 2,O2,C1 --pair 1,C1,H3 --pair 1,C1,H4",
                                                    {{1, 2}, {1, 2}, {1, 3}, {1, 4}}},
                                           PairCase{kWaterG, "--pair 1,O1,H2 --pair 1,H3,O1", {{1, 2}, {1, 3}}}),
                         [](const auto& info) { return std::string(info.param.m.tag); });

}  // namespace
