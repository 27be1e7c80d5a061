// Jobs with symmetry from the job maker: water with the bundled C2v symmetry file gives an
// orthonormal symmetry-adapted X (X' S X = I) whose types are psi4's irreducible
// representations: the same counts per irrep and the same spans of functions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "files/datafile.h"
#include "files/strip_store.h"
#include "frame/scratch.h"
#include "recio/recio.h"
#include "state/blocks.h"
#include "support/scratch.h"
#include "symmetry/grouptab_test.h"

namespace {

using namespace tarvex;
using tarvex::testing::run_command;
using tarvex::testing::ScratchDir;
using tarvex::testing::slurp;

// Filled by psi4_so in the order in which the oracle script writes its values; U holds each
// irrep's matrix by columns, AO i of function j at i + nbf * j.
struct Psi4So {
  int nbf = 0, nirrep = 0;
  std::vector<std::string> label;
  std::vector<int> nso;
  std::vector<double> d;                // psi4's self-overlaps
  std::vector<std::vector<double>> U;   // AO x nso per irrep
};

// Returns false if psi4 cannot be imported, the script fails, or its output is short or
// unreadable. The caller then skips only the comparison with psi4.
bool psi4_so(const std::string& basis, Psi4So& r) {
  if (run_command("PYTHONPATH=/usr/lib/x86_64-linux-gnu /usr/bin/python3 -c 'import psi4' >/dev/null 2>&1") != 0)
    return false;
  // The basis name is quoted because the asterisks in 6-31G** would otherwise be open to the
  // shell's file name expansion.
  const std::string cmd = "PYTHONPATH=/usr/lib/x86_64-linux-gnu /usr/bin/python3 " + std::string(TARVEX_SOURCE_DIR) +
                          "/tests/oracles/symmetry_psi4.py " + TARVEX_SOURCE_DIR + "/examples/water/water.xyz '" +
                          basis + "' c2v psi4.txt >psi4.log 2>&1";
  if (run_command(cmd) != 0) return false;
  std::ifstream in("psi4.txt");
  // Read only to move the stream past it, like docc below.
  int nocc = 0;
  in >> r.nbf >> r.nirrep >> nocc;
  const int n = r.nbf;
  r.label.resize(r.nirrep);
  r.nso.resize(r.nirrep);
  for (int h = 0; h < r.nirrep; ++h) {
    int docc;
    in >> r.label[h] >> r.nso[h] >> docc;
  }
  r.d.resize(n);
  for (auto& x : r.d) in >> x;
  double skip;
  // These n * n numbers are not used, but they must be consumed or the reads of U would start at
  // the wrong place.
  for (int k = 0; k < n * n; ++k) in >> skip;
  r.U.resize(r.nirrep);
  for (int h = 0; h < r.nirrep; ++h) {
    r.U[h].resize(static_cast<std::size_t>(n) * r.nso[h]);
    // The file runs along rows while U is stored by columns: with n = 25, the value for i = 3, j =
    // 2 goes to 3 + 25 * 2 = 53.
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < r.nso[h]; ++j) in >> r.U[h][i + static_cast<std::size_t>(n) * j];
  }
  // A failed read leaves the stream failed, so this one test covers all the reads above.
  return static_cast<bool>(in);
}

class MkjobSymmetry : public ::testing::TestWithParam<std::pair<const char*, const char*>> {
 protected:
  // Runs even when an ASSERT ends the test early, so units connected to one case's job do not stay
  // open for the next.
  void TearDown() override { recio::close_all(); }
};

TEST_P(MkjobSymmetry, WaterC2vIsOrthonormalAndTypedLikePsi4) {
  ScratchDir scratch;
  const auto [file, name] = GetParam();
  ASSERT_TRUE(grouptest::make_water_job("job", true, file)) << slurp("mkjob.log");
  Psi4So ref;
  // Has to run before the change of directory, since its files are wanted beside the job. The
  // result is only kept here, so the checks that need no psi4 still run without it.
  const bool have_psi4 = psi4_so(name, ref);
  std::filesystem::current_path("job");
  EXPECT_TRUE(std::filesystem::exists("symtry.lis"));
  grouptest::load_job();

  // C2v has four operations and four one-dimensional representations, hence the two counts of 4.
  ASSERT_GT(SYMFLAGS.isymm, 0);
  EXPECT_EQ(SYMTYPES.grpnam.trimmed(), "C2v");
  ASSERT_EQ(SYMOPS.nsymop, 4);
  ASSERT_EQ(SYMTYPES.nsymtyp, 4);
  EXPECT_EQ(SYMTYPES.abenam.trimmed(), "");  // not on the data file
  const int n = JOBDIMS.nfb;
  const std::vector<double> S = grouptest::strip(2), X = grouptest::strip(1), XT = grouptest::strip(3);

  // Types in isymso, counts in nbfsym, usable columns first.
  int nmo = 0;
  // Types count from 1, so element 0 stays unused.
  std::vector<int> count(5, 0);
  for (int i = 1; i <= n; ++i) {
    if (isymso(i) > 0) {
      ++nmo;
      // Must be an ASSERT placed before the increment: a type above 4 would index past the end of
      // count.
      ASSERT_LE(isymso(i), 4);
      ++count[isymso(i)];
      // i equals nmo only while no unusable function has come before; types 1, 0, 2 would fail at
      // i = 3 with nmo = 2.
      EXPECT_EQ(i, nmo) << "usable functions come first";
    }
  }
  EXPECT_EQ(nmo, JOBDIMS.nmo);
  EXPECT_EQ(JOBDIMS.nvirt, nmo - JOBDIMS.nocc);
  for (int t = 1; t <= 4; ++t) EXPECT_EQ(nbfsym(t), count[t]) << SYMTYPES.symnam(t).trimmed();

  // X' S X = I over the usable functions; X' is the transpose of X.
  double dev = 0, tdev = 0;
  for (int a = 0; a < nmo; ++a)
    for (int b = 0; b < nmo; ++b) {
      // Summing n * n products in long double keeps the accumulated rounding from using up the
      // 1e-12 tolerance.
      long double s = 0;
      for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) s += X[i + a * n] * S[i + j * n] * X[j + b * n];
      dev = std::max(dev, std::fabs(static_cast<double>(s) - (a == b ? 1.0 : 0.0)));
    }
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) tdev = std::max(tdev, std::fabs(X[i + j * n] - XT[j + i * n]));
  EXPECT_LT(dev, 1e-12);
  // Exact zero is required because a transpose only moves values and does no arithmetic.
  EXPECT_EQ(tdev, 0.0);

  if (!have_psi4) GTEST_SKIP() << "psi4 is not available: " << slurp("../psi4.log");
  ASSERT_EQ(ref.nbf, n);
  ASSERT_EQ(ref.nirrep, 4);
  int matched = 0;
  for (int h = 0; h < ref.nirrep; ++h) {
    int t = 0;
    // Types are matched by name, since the two programs need not list them in the same order; t
    // stays 0 if no name fits.
    for (int k = 1; k <= 4; ++k)
      if (SYMTYPES.symnam(k).trimmed() == ref.label[h]) t = k;
    ASSERT_GT(t, 0) << "no type named " << ref.label[h];
    // Together with the span test below this shows the spaces are equal: psi4's functions lie
    // within ours and there are as many of them.
    EXPECT_EQ(nbfsym(t), ref.nso[h]) << ref.label[h];
    // Every psi4 function of the irrep lies in the span of our functions of that type.
    std::vector<int> cols;
    for (int i = 1; i <= n; ++i)
      if (isymso(i) == t) cols.push_back(i - 1);
    for (int j = 0; j < ref.nso[h]; ++j) {
      std::vector<double> c(n);
      // Rescales the coefficients to AOs of unit norm. A function with self-overlap 4 has norm 2,
      // so its coefficient 0.5 becomes 1.
      for (int i = 0; i < n; ++i) c[i] = ref.U[h][i + static_cast<std::size_t>(n) * j] * std::sqrt(ref.d[i]);
      std::vector<double> Sc(n, 0.0), r(c);
      for (int i = 0; i < n; ++i)
        for (int k = 0; k < n; ++k) Sc[i] += S[i + k * n] * c[k];
      // Removes from c its projection on each column of this type, p = x' S c. Using the original
      // c for every p is right only because the columns are orthonormal, as checked above.
      for (int col : cols) {
        double p = 0;
        for (int i = 0; i < n; ++i) p += X[i + col * n] * Sc[i];
        for (int i = 0; i < n; ++i) r[i] -= p * X[i + col * n];
      }
      double rr = 0, cc = 0;
      for (int i = 0; i < n; ++i)
        for (int k = 0; k < n; ++k) {
          rr += r[i] * S[i + k * n] * r[k];
          cc += c[i] * S[i + k * n] * c[k];
        }
      // The ratio of S-norms does not depend on how psi4 scales c; fabs guards the square root
      // against an rr that rounding makes slightly negative.
      EXPECT_LT(std::sqrt(std::fabs(rr) / cc), 1e-8) << ref.label[h] << " function " << j + 1;
    }
    ++matched;
  }
  EXPECT_EQ(matched, 4);
}

INSTANTIATE_TEST_SUITE_P(Water, MkjobSymmetry,
                         ::testing::Values(std::make_pair("6-31g.bas", "6-31G**"), std::make_pair("cc-pvtz.bas", "cc-pVTZ")),
                         [](const auto& info) {
                           // Test names may not contain dots or dashes, so the file names are
                           // mapped to plain words.
                           return std::string(info.param.first) == "6-31g.bas" ? std::string("b631gss") : std::string("ccpvtz");
                         });

TEST(MkjobSymmetryArgs, BadSymmetryFilesGiveMessagesAndNoJob) {
  ScratchDir scratch;
  // A missing file, a file whose geometry is not the molecule's, and a missing value.
  std::string off = slurp(std::string(TARVEX_SOURCE_DIR) + "/examples/water/symtry.lis");
  const auto pos = off.find("1.4309006221966674");
  ASSERT_NE(pos, std::string::npos);
  tarvex::testing::spit("off.lis", off);
  // The hydrogens' y values are 0.7572 and -0.7582, so no mirror takes one exactly onto the other;
  // this 0.001 is what the second case relies on.
  std::string xyz = "3\n\nO 0 0 0.1173\nH 0 0.7572 -0.4692\nH 0 -0.7582 -0.4692\n";
  tarvex::testing::spit("bent.xyz", xyz);
  const std::string src = TARVEX_SOURCE_DIR;
  const std::string base = std::string(TARVEX_MKJOB) + " --basis-file " + src + "/tests/data/basis/6-31g.bas --basis '6-31G**' --dir job ";
  // The last case ends with --symmetry so that it is the final argument; the redirection added
  // later is consumed by the shell and cannot serve as its value.
  struct Case {
    std::string args, needle;
  } cases[] = {
      {"--xyz " + src + "/examples/water/water.xyz --symmetry missing.lis", "missing.lis"},
      {"--xyz bent.xyz --symmetry off.lis", "off the symmetry"},
      {"--xyz " + src + "/examples/water/water.xyz --symmetry", "missing value after --symmetry"},
  };
  for (const auto& c : cases) {
    EXPECT_NE(run_command(base + c.args + " >log 2>&1"), 0) << c.args;
    EXPECT_NE(slurp("log").find(c.needle), std::string::npos) << c.args << "\n" << slurp("log");
    // All cases name the same directory, so a job left by one would also fail those after it.
    EXPECT_FALSE(std::filesystem::exists("job")) << c.args;
  }
}

}  // namespace
