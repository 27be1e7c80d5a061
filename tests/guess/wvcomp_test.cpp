// Comparison diagnostics: per-shell overlap of two orbital sets that differ by known rotations,
// and the element statistics of two sets of matrices, on a water job.
#include "guess/wvcomp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "files/datafile.h"
#include "files/strip_store.h"
#include "frame/memory.h"
#include "frame/scratch.h"
#include "recio/recio.h"
#include "state/blocks.h"
#include "support/matrices.h"
#include "support/output.h"
#include "support/scratch.h"
#include "water_job.h"

namespace tarvex {
namespace {

using I4 = std::int32_t;
using Mat = std::vector<double>;

std::string fmt(const char* f, double x) {
  char b[64];
  std::snprintf(b, sizeof b, f, x);
  return b;
}

// Fixture for the comparison routines: a water job opened in place, six orthonormal orbitals in
// orb, and two shells that hold the first five. The sixth belongs to no shell and serves as a
// replacement orthogonal to the others. Printed text is captured on unit 66.
class Compare : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testing::make_water_job("--strip-columns 10"));
    // Without the variable, unit 12 is the file fort.12 of the working directory, which the $nbyn
    // tests write.
    unsetenv("FORT12");
    testing::enter_water_job();
    n = JOBDIMS.nfb;
    nocc = JOBDIMS.nocc;
    X = read(1);
    // Six orthonormal orbitals: X times orthonormal random columns.
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(-1, 1);
    Mat q(static_cast<std::size_t>(n) * 6);
    for (auto& x : q) x = u(rng);
    for (int k = 0; k < 6; ++k)
      for (int pass = 0; pass < 3; ++pass) {
        double* v = &q[static_cast<std::size_t>(k) * n];
        for (int l = 0; l < k; ++l) {
          double d = 0;
          for (int i = 0; i < n; ++i) d += q[i + l * n] * v[i];
          for (int i = 0; i < n; ++i) v[i] -= d * q[i + l * n];
        }
        double nr = 0;
        for (int i = 0; i < n; ++i) nr += v[i] * v[i];
        for (int i = 0; i < n; ++i) v[i] /= std::sqrt(nr);
      }
    orb.assign(static_cast<std::size_t>(n) * 6, 0.0);
    // Strip 1 holds X with X'SX = 1, so orb'S orb = q'q = 1: the orbitals are orthonormal in the
    // overlap metric, not as plain vectors.
    for (int k = 0; k < 6; ++k)
      for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) orb[i + k * n] += X[i + j * n] * q[j + k * n];
    // Orbitals 1 to 3 form shell 1 and orbitals 4 and 5 shell 2.
    SHELLS.nshl = 2;
    SHELLS.norbsh(1) = 3;
    SHELLS.norbsh(2) = 2;
    for (int i = 1; i <= 5; ++i) SHELLS.ishorb(i) = i <= 3 ? 1 : 2;
    // The lowest print level used here; tests that look for the longer listings raise it to 2 or 4
    // before the call.
    JOBOPTS.iprt(114) = 1;
    testing::output_to_file("captured.txt", 66);
  }
  // Units are closed before dir_, a member of the fixture, is destroyed.
  void TearDown() override { recio::close_all(); }
  // Closes the capture as well as returning it, so it is called once, after the last routine whose
  // text is wanted.
  std::string output() { return testing::close_output("captured.txt", 66); }
  Mat read(I4 label) {
    Mat a(static_cast<std::size_t>(n) * n);
    RDSTRIP(n, n, label, 0, a.data());
    return a;
  }
  // Writes the first ncol columns of cols as a full n by n strip with zeros behind them. cols must
  // hold at least n * ncol numbers.
  void store(I4 label, const Mat& cols, int ncol) {
    Mat a(static_cast<std::size_t>(n) * n, 0.0);
    std::copy(cols.begin(), cols.begin() + static_cast<std::ptrdiff_t>(n) * ncol, a.begin());
    WRSTRIP(n, n, label, 0, a.data());
  }
  // Columns p, q of m (0-based 1..) rotated by deg degrees.
  void rotate(Mat& m, int p, int qq, double deg) const {
    const double t = deg * std::acos(-1.0) / 180.0;
    for (int i = 0; i < n; ++i) {
      // Both old values are saved first because each new column needs the two of them. The
      // rotation is orthogonal, so an orthonormal set stays orthonormal.
      const double a = m[i + (p - 1) * n], b = m[i + (qq - 1) * n];
      m[i + (p - 1) * n] = std::cos(t) * a + std::sin(t) * b;
      m[i + (qq - 1) * n] = std::cos(t) * b - std::sin(t) * a;
    }
  }
  Mat random_symmetric(unsigned seed) const { return testing::random_symmetric(n, seed); }
  testing::ScratchDir dir_{"wvcomp"};
  int n = 0, nocc = 0;
  Mat X, orb;
};

// Mixing or reordering orbitals inside a shell leaves the space it spans unchanged, so the squared
// overlaps still sum to the shell sizes, 3 and 2, and the singular values are all 1.
TEST_F(Compare, RotationWithinShellsIsNoError) {
  Mat b = orb;
  rotate(b, 1, 2, 30.0);
  rotate(b, 4, 5, 50.0);
  std::swap_ranges(b.begin(), b.begin() + n, b.begin() + 2 * n);  // order inside a shell is free
  store(6, orb, 5);
  store(18, b, 5);
  ZWVBIORTH(6, 18);
  // The Z routines take their work arrays from the pool; a count of zero shows that they were
  // given back.
  EXPECT_EQ(MEMTAB.narrays, 0);
  EXPECT_NEAR(WVBRES.sumsq(1), 3.0, 1e-12);
  EXPECT_NEAR(WVBRES.sumsq(2), 2.0, 1e-12);
  for (int k = 1; k <= 2; ++k) {
    EXPECT_NEAR(WVBRES.avgerr(k), 0.0, 1e-12);
    EXPECT_NEAR(WVBRES.maxerr(k), 0.0, 1e-12);
  }
  for (int i = 1; i <= 5; ++i) EXPECT_NEAR(WVBRES.sval(i), 1.0, 1e-12);
  const std::string out = output();
  EXPECT_NE(out.find("\n  Sum of squares of overlap of initial guess and\n  final wavefunction for each shell: \n\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find(" Largest overlap between different shell     0.000000\n"), std::string::npos) << out;
  // The row is matched up to the sum only; its two error columns are rounding noise around zero
  // and are tested as numbers above.
  EXPECT_NE(out.find("  shell    no of    sum square  avg error  max error\n"
                     "  -----  orbitals   ----------   per orb   ---------\n"
                     "    1       3        3.0000"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("\n    2       2        2.0000"), std::string::npos) << out;
  // This heading needs print level 2, which the next test sets.
  EXPECT_EQ(out.find(" Eigenvalues of Ca*S*Cb "), std::string::npos);
}

// Orbital 3 of shell 1 and orbital 4 of shell 2 are mixed by 20 degrees, so each shell loses
// sin^2(20) = 0.1170 of its sum: 3 becomes 2.8830 and 2 becomes 1.8830.
TEST_F(Compare, RotationAcrossShellsShowsInTheErrors) {
  const double th = 20.0, s2 = std::pow(std::sin(th * std::acos(-1.0) / 180.0), 2);
  Mat b = orb;
  rotate(b, 3, 4, th);
  store(6, orb, 5);
  store(18, b, 5);
  JOBOPTS.iprt(114) = 2;
  ZWVBIORTH(6, 18);
  EXPECT_NEAR(WVBRES.sumsq(1), 3.0 - s2, 1e-12);
  EXPECT_NEAR(WVBRES.sumsq(2), 2.0 - s2, 1e-12);
  // The loss lies in one direction of each shell. The maximum error is therefore the whole 0.1170,
  // while the average divides it by the shell size: 0.0390 and 0.0585.
  EXPECT_NEAR(WVBRES.avgerr(1), s2 / 3.0, 1e-12);
  EXPECT_NEAR(WVBRES.avgerr(2), s2 / 2.0, 1e-12);
  EXPECT_NEAR(WVBRES.maxerr(1), s2, 1e-12);
  EXPECT_NEAR(WVBRES.maxerr(2), s2, 1e-12);
  const std::string out = output();
  // The overlap between shells is printed unsquared, as sin(20) = 0.342020.
  EXPECT_NE(out.find(" Largest overlap between different shell " + fmt("%12.6f", std::sqrt(s2)) + "\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("  Eigenvalues of Ca*S*Cb \n"), std::string::npos) << out;

  // The same pair without the decomposition.
  recio::OpenSpec sp;
  // output() has closed the first capture, so unit 66 is reopened on a second file for the next
  // routine.
  sp.file = "c2.txt";
  sp.status = "replace";
  recio::open(66, sp);
  IOUNIT.iout = 66;
  ZWVCOMP(6, 18);
  EXPECT_EQ(MEMTAB.narrays, 0);
  recio::close(66);
  // Printing goes back to unit 6 once the file is closed, so nothing later writes to a closed unit
  // 66.
  IOUNIT.iout = 6;
  const std::string o2 = testing::slurp("c2.txt");
  char want[200];
  std::snprintf(want, sizeof want, "  shell   orbitals    overlap sum\n  %4d    %4d      %12.4f\n  %4d    %4d      %12.4f\n  \n", 1,
                3, 3.0 - s2, 2, 2, 2.0 - s2);
  EXPECT_NE(o2.find(std::string("  sum of squares of overlap of initial guess and\n  final wavefunction for each shell: \n  \n") +
                    want),
            std::string::npos)
      << o2;
}

TEST_F(Compare, ReferenceLackingAnOrbitalHasMaximumErrorOne) {
  Mat b = orb;
  // Column 6 is orthogonal to the five compared orbitals, so the orbital it replaces has no
  // counterpart left. Shell 2 keeps 1 of its 2, an average error of 0.5 and a maximum of 1.
  std::copy(orb.begin() + 5 * n, orb.begin() + 6 * n, b.begin() + 4 * n);  // orbital 5 := orbital 6
  store(6, orb, 5);
  store(18, b, 5);
  ZWVBIORTH(6, 18);
  EXPECT_NEAR(WVBRES.maxerr(1), 0.0, 1e-12);
  EXPECT_NEAR(WVBRES.maxerr(2), 1.0, 1e-12);
  EXPECT_NEAR(WVBRES.sumsq(2), 1.0, 1e-12);
  EXPECT_NE(output().find("\n    2       2        1.0000      0.5000      1.0000\n"), std::string::npos);
}

TEST_F(Compare, OneShellAndTheFullListing) {
  // With a single shell the 33 degree mix of orbitals 1 and 5 is internal and costs nothing. There
  // is no pair of shells to compare, so the line on the largest overlap between shells must be
  // missing.
  SHELLS.nshl = 1;
  SHELLS.norbsh(1) = 5;
  for (int i = 1; i <= 5; ++i) SHELLS.ishorb(i) = 1;
  Mat b = orb;
  rotate(b, 1, 5, 33.0);
  store(6, orb, 5);
  store(18, b, 5);
  JOBOPTS.iprt(114) = 4;
  ZWVBIORTH(6, 18);
  EXPECT_NEAR(WVBRES.sumsq(1), 5.0, 1e-12);
  EXPECT_NEAR(WVBRES.maxerr(1), 0.0, 1e-12);
  const std::string out = output();
  EXPECT_EQ(out.find("Largest overlap between different shell"), std::string::npos);
  for (const char* want : {"  Matrix Ca*S*Cb \n", "  Matrix Uaa \n", "  Matrix Ubb \n",
                           "\n    1 Final orbital   : SVD Eigenvalue     1.000000\n",
                           "\n    5 Initial orbital : SVD Eigenvalue     1.000000\n"})
    EXPECT_NE(out.find(want), std::string::npos) << want << "\n" << out;
  EXPECT_EQ(MEMTAB.narrays, 0);
}

// ---------------------------------------------------------------- matrices of two runs

TEST_F(Compare, SaveojkAndForm2jmk) {
  const Mat j = random_symmetric(1), k = random_symmetric(2), f = random_symmetric(3);
  // All six columns are stored here, since this test copies strips and does not depend on the
  // shells.
  store(6, orb, 6);
  WRSTRIP(n, n, 1001, 0, j.data());
  WRSTRIP(n, n, 1002, 0, k.data());
  WRSTRIP(n, n, 8, 0, f.data());
  SAVEOJK(3);
  // The copies must be exact: strips 6, 1001, 1002 and 8 go to 3101 through 3104 in that order.
  EXPECT_EQ(read(3101), read(6));
  EXPECT_EQ(read(3102), j);
  EXPECT_EQ(read(3103), k);
  EXPECT_EQ(read(3104), f);
  Mat a(j.size()), b(j.size());
  // The result 2J - K plus strip 17 overwrites the first input strip, 3102. The expectation
  // therefore uses the j and k still in memory; a and b are work space.
  FORM2JMK(3102, 3103, a.data(), b.data());
  const Mat h = read(17), r = read(3102);
  for (std::size_t e = 0; e < r.size(); ++e) EXPECT_DOUBLE_EQ(r[e], (2.0 * j[e] - k[e]) + h[e]);
}

// Writes the matrix column by column, four numbers to a line, and starts a new line at the end of
// a column. With n = 25 a column takes six full lines and one line with a single number.
std::string nbyn_matrix(const Mat& a, int n) {
  std::string s;
  char b[32];
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      std::snprintf(b, sizeof b, "%19.15f", a[i + j * n]);
      s += b;
      if (i % 4 == 3 || i == n - 1) s += "\n";
    }
  return s;
}

TEST_F(Compare, InredojkReadsTheNbynSection) {
  const Mat j = random_symmetric(4), f = random_symmetric(5);
  // The titles differ in case, leading blank and trailing word, and both must be recognised. No K
  // matrix is given, which is a valid section.
  testing::spit("fort.12", std::string(" &gen\n &end\n$nbyn\n J-AO\n") + nbyn_matrix(j, n) + "f-co matrix\n" +
                               nbyn_matrix(f, n) + "$end\n");
  ZINREDOJK();
  EXPECT_EQ(MEMTAB.narrays, 0);
  EXPECT_EQ(CMPOPT.ijkread, 101);
  const Mat rj = read(3202), rf = read(3204);
  // Fifteen decimals were written, so the values come back within half a unit of the last place
  // rather than exactly.
  for (std::size_t e = 0; e < j.size(); ++e) {
    EXPECT_NEAR(rj[e], j[e], 1e-15);
    EXPECT_NEAR(rf[e], f[e], 1e-15);
  }
}

using testing::to_out_file;

TEST_F(Compare, InredojkFailures) {
  struct Case {
    std::string input;
    const char* line;
  };
  // The first two inputs have no start line the reader accepts, as capitals do not match. The next
  // two start with &nbyn, which it does accept, and run out of input before an end line. The last
  // has text that cannot be read as a number.
  const Case cases[] = {{" &gen\n &end\n", " start of $nbyn section not found"},
                        {"$NBYN\n j-ao\n", " start of $nbyn section not found"},  // lower case only
                        {"&nbyn\n x-ao\n", " end of $nbyn section not found"},
                        {"&nbyn\n", " end of $nbyn section not found"},
                        {"&nbyn\n k-ao\n  1.0xyz\n", "Error reading from unit 12 in subr inredojk"}};
  for (const Case& c : cases) {
    testing::spit("fort.12", c.input);
    // The routine ends the process, so it runs in a child whose output is sent to a file first.
    // The empty pattern accepts any stderr text; the message itself is checked in that file.
    EXPECT_EXIT((to_out_file(), ZINREDOJK()), ::testing::ExitedWithCode(1), "") << c.input;
    const std::string out = testing::slurp("out");
    EXPECT_NE(out.find(c.line), std::string::npos) << c.input << "\n" << out;
    recio::close(12);
  }
}

// Last number of the first line of out that contains key.
double value_after(const std::string& out, const std::string& key) {
  // A missing key gives -999, far from any expected value, so the comparison fails instead of
  // passing on a default.
  const std::size_t p = out.find(key);
  if (p == std::string::npos) return -999.0;
  std::string line = out.substr(p, out.find('\n', p) - p);
  // Trailing blanks must go first, because the number is taken as the text after the last blank of
  // the line.
  line.erase(line.find_last_not_of(' ') + 1);
  std::istringstream in(line.substr(line.find_last_of(' ')));
  double x = -999.0;
  in >> x;
  return x;
}

TEST_F(Compare, CompmoBlockStatistics) {
  const Mat a = random_symmetric(6);
  Mat b = a;
  // One element is changed in each block, so the block's maximum is that change. The third is
  // negative and must be reported by its size, 0.5.
  b[0] += 0.125;                          // occ-occ (1, 1)
  b[1 + (nocc + 2) * n] += 0.25;          // occ-virt (2, nocc + 3)
  b[(nocc + 1) + nocc * n] -= 0.5;        // virt-virt (nocc + 2, nocc + 1)
  WRSTRIP(n, n, 3202, 0, a.data());
  WRSTRIP(n, n, 3102, 0, b.data());
  Mat w1(a.size()), w2(a.size());
  COMPMO("F-MO", 3202, 3102, w1.data(), w2.data());
  const std::string out = output();
  const int nv = n - nocc;
  EXPECT_NEAR(value_after(out, "Max Occ-Occ   error F-MO"), 0.125, 1e-14) << out;
  EXPECT_NEAR(value_after(out, "Max Occ-Virt  error F-MO"), 0.25, 1e-14) << out;
  EXPECT_NEAR(value_after(out, "Max Virt-Virt error F-MO"), 0.5, 1e-14) << out;
  // Averages run over all elements of the block. With 5 occupied orbitals and 25 functions these
  // are 0.125 / 25 = 0.005 and sqrt(0.0625 / 100) = 0.025. The tiny addend, which keeps the
  // quotient finite for an empty block, is repeated in the expected value.
  EXPECT_NEAR(value_after(out, "Avg(abs) Occ-Occ   error F-MO"), 0.125 / (nocc * nocc + double(1.0e-12f)), 1e-14);
  EXPECT_NEAR(value_after(out, "RMS Occ-Virt  error F-MO"), std::sqrt(0.0625 / (nocc * nv + double(1.0e-12f))), 1e-14);
}

TEST_F(Compare, ElementStatisticsOfTwoMatrices) {
  const Mat a = read(17);
  Mat b = a;
  b[2 + 2 * n] += 0.3;                       // diagonal (3, 3)
  // The off-diagonal change is made in both triangles to keep the matrix symmetric; the statistics
  // below differ in whether they count it once or twice.
  b[4 + 1 * n] += 0.7;                       // off-diagonal (5, 2)
  b[1 + 4 * n] += 0.7;
  WRSTRIP(n, n, 3202, 0, a.data());
  WRSTRIP(n, n, 3102, 0, b.data());
  // Contracted shells of water in 6-31G**: O 1s, 2sp, 3sp, d; each H s, s, p.
  const I4 fo[4] = {1, 4, 4, 6}, fh[3] = {1, 1, 3};
  // The shell sizes must add up to the basis size, 15 on oxygen and 5 on each hydrogen, because
  // the block table finds its functions by them. Functions 2 to 5 are oxygen's second block, and
  // both changes fall inside it.
  CSHELLS.nsbl(1) = 4;
  for (int k = 1; k <= 4; ++k) CSHELLS.nblkf(1, k) = fo[k - 1];
  for (int a = 2; a <= 3; ++a) {
    CSHELLS.nsbl(a) = 3;
    for (int k = 1; k <= 3; ++k) CSHELLS.nblkf(a, k) = fh[k - 1];
  }
  Mat w1(a.size()), w2(a.size()), w3(a.size());
  // Strip 2, the overlap, is passed as the weighting matrix, so the energy errors below are
  // differences times overlap elements.
  COMPCO("J-AO", 3202, 3102, 2, w1.data(), w2.data(), w3.data());
  COMPNXN("J-AO", 3202, 3102, w1.data(), w2.data());
  CMPNXN(3202, 3102, w1.data(), w2.data());
  // Repeated with a CO title for the extra eigenvalue listing. Searches for text that both calls
  // print find the first call's lines.
  COMPCO("F-CO", 3202, 3102, 2, w1.data(), w2.data(), w3.data());
  EXPECT_EQ(MEMTAB.narrays, 0);
  const std::string out = output();
  const Mat s = read(2);
  // Diagonal: function 3 first; energy error D(3,3) (A - B).
  EXPECT_NE(out.find("  Largest difference of Diagonal elements\n    3   1 X   "), std::string::npos)
      << out;
  EXPECT_NEAR(value_after(out, " Total Diagonal energy error "), -0.3 * s[2 + 2 * n], 1e-12);
  EXPECT_NEAR(value_after(out, " RMS Diagonal error "), std::sqrt(0.09 / (n + 1e-12)), 1e-12);
  EXPECT_NE(out.find("  Largest difference of off-Diagonal elements \n   5   2  "), std::string::npos) << out;
  // The symmetric pair counts twice in the energy, and the sign is first matrix minus second.
  EXPECT_NEAR(value_after(out, " Total Off-Diagonal energy error "), -2.0 * 0.7 * s[4 + 1 * n], 1e-12);
  // Every function is long-range here: the short-range classes are empty and report zeros.
  EXPECT_NE(out.find(" J-AOSR-SR max diff   0.0000000000000000  "), std::string::npos) << out;
  EXPECT_NE(out.find(" J-AOLR-LR max diff  0.69999999999999"), std::string::npos) << out;
  EXPECT_NE(out.find(" J-AOSR-LR avg diff   0.0000000000000000  "), std::string::npos) << out;
  // Here the full square is averaged: (0.3 + 2 * 0.7) / 625 = 0.00272.
  EXPECT_NEAR(value_after(out, " J-AOtotal avg diff "), (0.3 + 1.4) / (n * n), 1e-12);
  EXPECT_NE(out.find("   at bl at bl       dif        abs dif \n"), std::string::npos) << out;
  // The block table counts a symmetric pair once: -(0.3 + 0.7) = -1.0 for block 2 of atom 1, which
  // is also the total since no other block changed.
  EXPECT_NE(out.find("\n    1  2  1  2 -0.1000E+01  0.1000E+01\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\n    3  3  3  3  0.0000E+00  0.0000E+00\n  tot          -0.1000E+01  0.1000E+01\n"),
            std::string::npos)
      << out;
  // "CO" titles print the overlap eigenvalues and weights.
  EXPECT_NE(out.find("  Eigenvalue of  S \n"), std::string::npos);
}

TEST_F(Compare, CmpojkOfIdenticalSetsShowsNoDifferences) {
  const Mat j = random_symmetric(7), k = random_symmetric(8), f = random_symmetric(9), d = random_symmetric(10);
  // The 31xx and 32xx strips get the same matrices, so any nonzero difference would come from the
  // comparison itself.
  for (I4 l : {3102, 3202}) WRSTRIP(n, n, l, 0, j.data());
  for (I4 l : {3103, 3203}) WRSTRIP(n, n, l, 0, k.data());
  for (I4 l : {3104, 3204}) WRSTRIP(n, n, l, 0, f.data());
  WRSTRIP(n, n, 5, 0, d.data());
  // X supplies a full set of n independent orbitals for the comparison in the orbital basis.
  WRSTRIP(n, n, 3201, 0, X.data());
  JOBOPTS.iprt(142) = 11;
  CMPOJK();
  // The print options are global, so this one is put back before later tests run.
  JOBOPTS.iprt(142) = 0;
  EXPECT_EQ(MEMTAB.narrays, 0);
  const std::string out = output();
  // Exact zero is asked for because both sets pass through the same arithmetic. A line that was
  // not printed gives -999 and fails too.
  for (const char* key : {"Max Occ-Occ   error F-MO", "Max Virt-Virt error F-MO", " RMS Diagonal error "})
    EXPECT_EQ(value_after(out, key), 0.0) << key;
  for (const char* t : {"J-AO", "K-AO", "F-AO", "F-MO", "F-CO"}) EXPECT_NE(out.find(t), std::string::npos) << t;
}

}  // namespace
}  // namespace tarvex
