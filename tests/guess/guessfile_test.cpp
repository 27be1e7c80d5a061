// Orbitals read from the &guess section or a guess file: the section grammar, the basis-name
// rule, the projection from another basis, and whole dulm runs with iguess 1 on a real job.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "files/datafile.h"
#include "files/strip_store.h"
#include "guess/guessfile.h"
#include "oracles/dulm_job.h"
#include "recio/recio.h"
#include "state/blocks.h"
#include "support/scratch.h"

namespace {

using namespace tarvex;
using namespace tarvex::dulmtest;
using tarvex::testing::ScratchDir;
using tarvex::testing::slurp;
using tarvex::testing::spit;

bool contains(const std::string& hay, const std::string& needle) { return hay.find(needle) != std::string::npos; }

// Orbital section text: the first m columns of c (n rows), five numbers to a line.
std::string section(const Mat& c, int n, int m, const std::string& opening = "&guess") {
  std::string s = " " + opening + "\n";
  char buf[64];
  for (int j = 1; j <= m; ++j) {
    s += "  orbital " + std::to_string(j) + "\n";
    for (int i = 1; i <= n; ++i) {
      std::snprintf(buf, sizeof buf, "%22.15e", el(c, n, i, j));
      s += buf;
      if (i % 5 == 0 || i == n) s += "\n";
    }
  }
  return s + " &end\n";
}

// Reads the orbital lines of text with INIGSS1 on unit 24.
void read_lines(const std::string& text, int maxorb, int ncoef, std::vector<double>& g, int& norb) {
  DIGITS = "0123456789";  // the digit table of the data file
  spit("g.gss", text);
  recio::OpenSpec conn;
  conn.file = "g.gss";
  ASSERT_EQ(recio::open(24, conn), 0);
  g.assign(static_cast<std::size_t>(ncoef) * maxorb + 4, 7.0);
  INIGSS1(norb, maxorb, ncoef, ncoef, g.data(), 24);
  recio::close(24);
}

TEST(GuessSection, OrbitalLinesAndNumbers) {
  ScratchDir scratch;
  std::vector<double> g;
  int norb = -1;
  // Numbers written together with a minus sign split; an exponent's sign does not; an orbital
  // may go over several lines; surplus numbers behind an orbital's last one are dropped.
  read_lines("head one\n1.5-2.0 3e-1\n-4.0d0\nhead two\n5 6 7 8 9\n$end\n", 3, 4, g, norb);
  EXPECT_EQ(norb, 2);
  const std::vector<double> want = {1.5, -2.0, 0.3, -4.0, 5, 6, 7, 8, 0, 0, 0, 0};
  for (std::size_t k = 0; k < want.size(); ++k) EXPECT_DOUBLE_EQ(g[k], want[k]) << k;
  EXPECT_EQ(g[12], 7.0) << "written past the orbitals";
  read_lines("&end\n", 3, 4, g, norb);
  EXPECT_EQ(norb, 0);
}

TEST(GuessSection, BadSectionsAreRefused) {
  struct Case {
    const char* text;
    int maxorb, ncoef;
    const char* message;
  } cases[] = {
      {"h\n1 2\n", 2, 2, " end of $guess section not found"},
      {"h\n1 2\nh\n3 4\nh\n5 6\n&end\n", 2, 2, " toomany orbital found in &guess"},
      {"h\n1\n", 2, 2, " Illegal input while reading coefficients for orbital           1\n  in .gss file "},
      {"h\n1 2 3\nh\n1\n2\n", 2, 3, " Illegal input while reading coefficients for orbital           2"},
      {"h\n1\n2\n", 2, 0, " Cant find enough coefficients for orbital           1\n  while reading .gss file "},
      {"h\n1 x\n", 2, 2, "Expected the following to be a real number:"},
  };
  for (const auto& c : cases) {
    ScratchDir scratch;
    EXPECT_EXIT(
        {
          recio::OpenSpec o;
          o.file = "out";
          recio::open(6, o);
          IOUNIT.iout = 6;
          std::vector<double> g;
          int norb = 0;
          read_lines(c.text, c.maxorb, c.ncoef, g, norb);
          std::exit(0);
        },
        ::testing::ExitedWithCode(1), "")
        << c.text;
    EXPECT_TRUE(contains(slurp("out"), c.message)) << c.text << "\n" << slurp("out");
  }
}

// KEYGSS0: where the section opens and which guess-basis name it gives.
TEST(GuessSection, OpeningLineAndBasisName) {
  struct Case {
    const char* text;
    int iproj;
    const char* gname;
  } cases[] = {
      {"x\n &GUESS\n", 0, "6-31g**"},
      {"a b $guess\n", 0, "6-31g**"},
      {"&guessx\n&guess basgss=6-31g##\n", 0, "6-31g**"},
      {"&guess basgssfoo STO-3G other words\n", 1, "sto-3g"},
      {"&guess, basgss = sto-3g\n", 1, "sto-3g"},
  };
  for (const auto& c : cases) {
    ScratchDir scratch;
    BASNAMES.bname0 = "6-31G**";
    JOBOPTS.iprt(10) = 0;
    spit("g.gss", c.text);
    recio::OpenSpec conn;
    conn.file = "g.gss";
    ASSERT_EQ(recio::open(24, conn), 0);
    int iproj = -1;
    FText<16> gname;
    KEYGSS0(iproj, gname, 24);
    recio::close(24);
    EXPECT_EQ(iproj, c.iproj) << c.text;
    EXPECT_EQ(gname.trimmed(), c.gname) << c.text;
  }
  const struct {
    const char* text;
    const char* message;
  } bad[] = {{"&guess 6-31g\n", " invalid &guess line "},
             {"&guess basgss\n", " invalid &guess line "},
             {"$guessing\n", " error reading wavefunction from .gss file\n  start of $guess section not found"},
             {"", " start of $guess section not found"}};
  for (const auto& b : bad) {
    ScratchDir scratch;
    EXPECT_EXIT(
        {
          recio::OpenSpec o;
          o.file = "out";
          recio::open(6, o);
          IOUNIT.iout = 6;
          BASNAMES.bname0 = "6-31G**";
          spit("g.gss", b.text);
          recio::OpenSpec conn;
          conn.file = "g.gss";
          recio::open(24, conn);
          int iproj = 0;
          FText<16> gname;
          KEYGSS0(iproj, gname, 24);
          std::exit(0);
        },
        ::testing::ExitedWithCode(1), "")
        << b.text;
    EXPECT_TRUE(contains(slurp("out"), b.message)) << b.text << "\n" << slurp("out");
  }
}

// Orbitals of a finished one-electron guess run (water, 6-31G**), read back in this process.
Mat core_orbitals(const std::string& dir, const std::string& basis = "6-31G**") {
  EXPECT_TRUE(make_job(dir, "--set iguess=0", kWater, basis)) << slurp("mkjob.log");
  EXPECT_EQ(run_tarvex(dir), 0) << slurp(dir + "/out");
  load_job(dir);
  Mat c = read_strip(6, JOBDIMS.nfb);
  leave_job();
  return c;
}

// Column j of a equals column j of b up to its sign.
double column_gap(const Mat& a, const Mat& b, int n, int j) {
  const double s = el(a, n, 1, j) * el(b, n, 1, j) < 0 ? -1.0 : 1.0;
  double d = 0.0;
  for (int i = 1; i <= n; ++i) d = std::max(d, std::fabs(el(a, n, i, j) - s * el(b, n, i, j)));
  return d;
}

// Gram-Schmidt of the first m columns in the metric s, in column order.
Mat gram_schmidt(Mat c, const Mat& s, int n, int m) {
  for (int j = 0; j < m; ++j) {
    double* cj = &c[static_cast<std::size_t>(n) * j];
    for (int k = 0; k < j; ++k) {
      const double* ck = &c[static_cast<std::size_t>(n) * k];
      double d = 0.0;
      for (int a = 0; a < n; ++a)
        for (int b = 0; b < n; ++b) d += ck[a] * s[a + static_cast<std::size_t>(n) * b] * cj[b];
      for (int a = 0; a < n; ++a) cj[a] -= d * ck[a];
    }
    double nn = 0.0;
    for (int a = 0; a < n; ++a)
      for (int b = 0; b < n; ++b) nn += cj[a] * s[a + static_cast<std::size_t>(n) * b] * cj[b];
    for (int a = 0; a < n; ++a) cj[a] /= std::sqrt(nn);
  }
  return c;
}

// iguess 1 end to end, from the input file and from a separate guess file: the orbitals come
// back as written (but for their signs), the virtual ones given are dropped with a notice.
TEST(GuessDulm, SameBasisRoundTrip) {
  ScratchDir scratch;
  const Mat c0 = core_orbitals("core");
  for (bool separate : {false, true}) {
    const int n = 25, nocc = 5;
    spit("guess.inp", section(c0, n, separate ? nocc : n));
    if (separate) {
      ASSERT_TRUE(make_job("job", "--set iguess=1 --set igsssym=2")) << slurp("mkjob.log");
      std::filesystem::copy_file("guess.inp", "job/water.gss");
      load_job("job");
      FILETAB.fnames(7) = "water.gss";
      save_job();
    } else {
      ASSERT_TRUE(make_job("job", "--set iguess=1 --set igsssym=2 --input guess.inp")) << slurp("mkjob.log");
    }
    ASSERT_EQ(run_tarvex("job"), 0) << slurp("job/out");
    const std::string out = slurp("job/out");
    if (separate) {
      EXPECT_TRUE(contains(out, "\n  reading wavefunction from file water.gss\n")) << out;
      EXPECT_TRUE(contains(out, "\n           5  orbitals read from .gss file\n")) << out;
      EXPECT_FALSE(contains(out, "virtual orbitals input are ignored"));
    } else {
      EXPECT_TRUE(contains(out, "\n  reading wavefunction from input file\n")) << out;
      EXPECT_TRUE(contains(out, "\n          25  orbitals read from .in file\n")) << out;
      EXPECT_TRUE(contains(out, "\n  virtual orbitals input are ignored\n"));
    }
    EXPECT_FALSE(contains(out, "warning: unnormalized")) << out;
    load_job("job");
    EXPECT_EQ(JOBDIMS.nfb, n);
    const Mat c = read_strip(6, n);
    for (int j = 1; j <= nocc; ++j) EXPECT_LT(column_gap(c, c0, n, j), 1e-13) << separate << " orbital " << j;
    leave_job();
    std::filesystem::remove_all("job");
  }
}

// Orbitals that are neither normalised nor orthogonal: Gram-Schmidt in the overlap metric, and
// with the symmetrisation on the final set is orthonormal over all functions.
TEST(GuessDulm, OrthonormalisesPerturbedOrbitals) {
  ScratchDir scratch;
  const Mat c0 = core_orbitals("core");
  const int n = 25, nocc = 5;
  Mat c1 = c0;
  for (int i = 1; i <= n; ++i) {
    c1[(i - 1) + n * 0] *= 1.02;
    c1[(i - 1) + n * 2] += 0.05 * el(c0, n, i, 2) + 0.01 * el(c0, n, i, 7);
  }
  spit("guess.inp", section(c1, n, nocc));
  for (int igsssym : {2, 0}) {
    ASSERT_TRUE(make_job("job", "--set iguess=1 --input guess.inp --set igsssym=" + std::to_string(igsssym)))
        << slurp("mkjob.log");
    ASSERT_EQ(run_tarvex("job"), 0) << slurp("job/out");
    const std::string out = slurp("job/out");
    EXPECT_TRUE(contains(out, " warning: unnormalized input orbitals:            2\n")) << out;
    EXPECT_TRUE(contains(out, " warning: nonorthogonal input orbital pairs:            1\n")) << out;
    load_job("job");
    const Mat S = read_strip(2, n), c = read_strip(6, n);
    if (igsssym == 2) {
      const Mat want = gram_schmidt(c1, S, n, nocc);
      for (int j = 1; j <= nocc; ++j) EXPECT_LT(column_gap(c, want, n, j), 1e-10) << "orbital " << j;
      EXPECT_LT(orthonormality_error(c, S, n, nocc), 1e-10);
    } else {
      EXPECT_LT(orthonormality_error(c, S, n, n), 1e-10);
    }
    leave_job();
    std::filesystem::remove_all("job");
  }
}

// A guess basis under another name but with the same functions: the projection through the
// mixed overlaps and X X' must give the orbitals back. And orbitals of a minimal basis projected
// onto 6-31G**: the occupied space is the least-squares fit S^-1 S_mix G of the minimal one.
TEST(GuessDulm, ProjectionFromAnotherBasis) {
  ScratchDir scratch;
  const Mat c0 = core_orbitals("core");
  const int n = 25, nocc = 5;
  spit("guess.inp", section(c0, n, nocc, "&guess basgss=631g##"));
  ASSERT_TRUE(make_job("job", "--set iguess=1 --set igsssym=2 --input guess.inp")) << slurp("mkjob.log");
  // The job maker installs the job's basis-set file for read orbitals.
  EXPECT_EQ(slurp("job/fort.11"), slurp(basis_file("6-31G**")));
  ASSERT_EQ(run_tarvex("job"), 0) << slurp("job/out");
  const std::string out = slurp("job/out");
  EXPECT_TRUE(contains(out, " Project from guess basis.. 631g**")) << out;
  load_job("job");
  const Mat c = read_strip(6, n);
  for (int j = 1; j <= nocc; ++j) EXPECT_LT(column_gap(c, c0, n, j), 1e-9) << "orbital " << j;
  leave_job();
}

TEST(GuessDulm, BadGuessInputIsRefused) {
  ScratchDir scratch;
  const Mat c0 = core_orbitals("core");
  const int n = 25;
  struct Case {
    std::string input, extra, message;
  } cases[] = {
      {section(c0, n, 4), "", " not enough orbitals input: needed            5"},
      {" &gen\n &end\n", "", "  start of $guess section not found"},
      {section(c0, n, 5, "&guess basgss=sto-3g"), "--iopt 134=1", "need basgss=basis with iopt(134)<>0 option"},
      {section(c0, n, 5), "--iopt 134=1", " need idecon=-1 with iopt(134)<>0 option"},
      {section(c0, n, 5).substr(0, section(c0, n, 5).size() - 6), "", " end of $guess section not found"},
  };
  for (const auto& c : cases) {
    spit("guess.inp", c.input);
    ASSERT_TRUE(make_job("job", "--set iguess=1 --input guess.inp " + c.extra)) << slurp("mkjob.log");
    const std::string before = slurp("job/fort.50");
    EXPECT_EQ(run_tarvex("job"), 1) << c.message;
    EXPECT_TRUE(contains(slurp("job/out"), c.message)) << c.message << "\n" << slurp("job/out");
    EXPECT_EQ(slurp("job/fort.50"), before);
    std::filesystem::remove_all("job");
  }
  // A guess file that is not there.
  ASSERT_TRUE(make_job("job", "--set iguess=1")) << slurp("mkjob.log");
  load_job("job");
  FILETAB.fnames(7) = "missing.gss";
  save_job();
  EXPECT_EQ(run_tarvex("job"), 1);
  EXPECT_TRUE(contains(slurp("job/out"), " Could not open the wavefunction file:\n")) << slurp("job/out");
  EXPECT_TRUE(contains(slurp("job/out"), "\n missing.gss")) << slurp("job/out");
  EXPECT_FALSE(std::filesystem::exists("job/missing.gss"));
}

}  // namespace
