// Completion of the virtual space and the block rotations by H0, on water jobs from the job
// maker; block eigenvalues against numpy.
#include "guess/getvirt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "files/datafile.h"
#include "files/strip_store.h"
#include "frame/memory.h"
#include "frame/scratch.h"
#include "recio/recio.h"
#include "state/blocks.h"
#include "support/output.h"
#include "support/scratch.h"
#include "water_job.h"

namespace tarvex {
namespace {

using I4 = std::int32_t;
using Mat = std::vector<double>;

// C' M C over all columns of c (n x n).
Mat sandwich(int n, const Mat& c, const Mat& m) {
  // Column-major throughout: t = M C first, then r = C' t, which costs two n^3 products instead of
  // one n^4 sum.
  Mat t(static_cast<std::size_t>(n) * n, 0.0), r(t.size(), 0.0);
  for (int j = 0; j < n; ++j)
    for (int k = 0; k < n; ++k)
      for (int i = 0; i < n; ++i) t[i + j * n] += m[i + k * n] * c[k + j * n];
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      double s = 0;
      for (int k = 0; k < n; ++k) s += c[k + i * n] * t[k + j * n];
      r[i + j * n] = s;
    }
  return r;
}

// Eigenvalues (ascending) of the symmetric block rows/cols lo..hi (1-based) of m, from numpy;
// false when numpy is missing.
bool numpy_eigenvalues(int n, const Mat& m, int lo, int hi, std::vector<double>& e) {
  {
    // The inner scope closes and flushes the file before python opens it. Seventeen significant
    // digits carry a double through text unchanged.
    std::ofstream f("blk.txt");
    f.precision(17);
    for (int i = lo; i <= hi; ++i) {
      for (int j = lo; j <= hi; ++j) f << m[(i - 1) + (j - 1) * n] << ' ';
      f << '\n';
    }
  }
  // ndmin=2 keeps a 1 x 1 block a matrix, and averaging with the transpose removes the rounding
  // asymmetry of the sandwich product.
  const std::string cmd =
      "/usr/bin/python3 -c \"import numpy as np; a=np.loadtxt('blk.txt', ndmin=2); "
      "np.savetxt('eig.txt', np.linalg.eigvalsh(0.5*(a+a.T)), fmt='%.17e')\" 2>/dev/null";
  if (testing::run_command(cmd) != 0) return false;
  std::ifstream f("eig.txt");
  e.clear();
  for (double x; f >> x;) e.push_back(x);
  // A short or unreadable result counts as numpy missing, so the callers skip instead of indexing
  // past the end of e.
  return static_cast<int>(e.size()) == hi - lo + 1;
}

// Each test calls make first: it builds and enters the job, then copies the dimensions and
// matrices that the helpers below rely on. The job state itself lives in global blocks, which
// tests change directly before calling the routine under test.
class WaterJob : public ::testing::Test {
 protected:
  void make(const std::string& extra) {
    ASSERT_TRUE(testing::make_water_job(extra));
    testing::enter_water_job();
    n = JOBDIMS.nfb;
    nocc = JOBDIMS.nocc;
    nmo = JOBDIMS.nmo;
    // Strip 2 is the overlap, 17 the one-electron Hamiltonian and 1 the orthonormal basis, for
    // which X' S X is the unit matrix.
    S = read(2);
    H = read(17);
    X = read(1);
    testing::output_to_file("captured.txt", 66);
  }
  // Runs before the members are destroyed, so the record files are closed while dir_ still exists.
  void TearDown() override { recio::close_all(); }
  std::string output() { return testing::close_output("captured.txt", 66); }
  Mat read(I4 label, int ncol = 0) {
    const int nc = ncol > 0 ? ncol : n;
    Mat a(static_cast<std::size_t>(n) * nc);
    RDSTRIP(n, nc, label, 0, a.data());
    return a;
  }
  // Occupied orbital k (0-based) of symmetry type type[k] of the orthonormal basis: random,
  // orthonormalised against the ones before; stored as X q in strip 6 (zeros after nocc).
  void store_occupied(const std::vector<I4>& type, unsigned seed = 11) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-1, 1);
    q.assign(static_cast<std::size_t>(n) * nocc, 0.0);
    for (int k = 0; k < nocc; ++k) {
      double* v = &q[static_cast<std::size_t>(k) * n];
      // Coefficients outside the wanted type are exactly zero, so orbitals of different types are
      // orthogonal from the start and each orbital has a pure symmetry.
      for (int i = 0; i < n; ++i) v[i] = isymso(i + 1) == type[k] ? u(rng) : 0.0;
      // The second Gram-Schmidt pass removes the overlap that rounding leaves after the first.
      for (int pass = 0; pass < 2; ++pass)
        for (int l = 0; l < k; ++l) {
          const double* w = &q[static_cast<std::size_t>(l) * n];
          double d = 0;
          for (int i = 0; i < n; ++i) d += w[i] * v[i];
          for (int i = 0; i < n; ++i) v[i] -= d * w[i];
        }
      double nr = 0;
      for (int i = 0; i < n; ++i) nr += v[i] * v[i];
      for (int i = 0; i < n; ++i) v[i] /= std::sqrt(nr);
    }
    // c0 = X q. As X is orthonormal in S and the columns of q are orthonormal, the occupied
    // columns of c0 are orthonormal in S too.
    c0.assign(static_cast<std::size_t>(n) * n, 0.0);
    for (int k = 0; k < nocc; ++k)
      for (int i = 0; i < n; ++i) {
        double s = 0;
        for (int j = 0; j < n; ++j) s += X[i + j * n] * q[j + k * n];
        c0[i + k * n] = s;
      }
    WRSTRIP(n, n, 6, 0, c0.data());
  }
  // Largest deviation of C' S C from the unit matrix over columns 1..m.
  double orthonormality(const Mat& c, int m) {
    // m limits the check to real orbitals: a zero column past nmo would have 0 on the diagonal and
    // count as a deviation of 1.
    const Mat o = sandwich(n, c, S);
    double dev = 0;
    for (int j = 0; j < m; ++j)
      for (int i = 0; i < m; ++i) dev = std::max(dev, std::fabs(o[i + j * n] - (i == j ? 1.0 : 0.0)));
    return dev;
  }
  testing::ScratchDir dir_{"getvirt"};
  int n = 0, nocc = 0, nmo = 0;
  Mat S, H, X, q, c0;
};

struct JobCase {
  const char* name;
  const char* extra;
  int nmo;
};
class GetvirtJobs : public WaterJob, public ::testing::WithParamInterface<JobCase> {};

TEST_P(GetvirtJobs, CompletesAnOrthonormalSetAroundTheOccupiedOrbitals) {
  make(GetParam().extra);
  ASSERT_EQ(nmo, GetParam().nmo);
  store_occupied(std::vector<I4>(nocc, 1));
  ZGETVIRT();
  EXPECT_EQ(MEMTAB.narrays, 0);
  const Mat c = read(6);
  // Compared exactly, not within a tolerance: even a rotation or renormalisation at rounding level
  // would fail here.
  for (int k = 0; k < n * nocc; ++k) ASSERT_EQ(c[k], c0[k]) << "occupied orbitals must stay as they are";
  EXPECT_LT(orthonormality(c, nmo), 1e-10);
  for (int i = nocc + 1; i <= nmo; ++i) EXPECT_EQ(isymmo(i), 1) << i;
  for (int i = nmo + 1; i <= n; ++i) {
    EXPECT_EQ(isymmo(i), -1234) << i;
    for (int r = 0; r < n; ++r) EXPECT_EQ(c[r + (i - 1) * n], 0.0);  // dropped directions of X
  }
  const Mat b = read(23, nocc);  // the occupied orbitals in the orthonormal basis
  // Since X' S X = 1, projecting c0 = X q back onto the basis must return q.
  for (int k = 0; k < n * nocc; ++k) EXPECT_NEAR(b[k], q[k], 1e-12);
}

// The third case keeps 22 of 25 orbitals, so the last three columns are the zero ones checked
// above.
INSTANTIATE_TEST_SUITE_P(Water, GetvirtJobs,
                         ::testing::Values(JobCase{"whole", "", 25}, JobCase{"two_strips", "--strip-columns 10", 25},
                                           JobCase{"dropped", "--drop 0.1 --strip-columns 10", 22}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WaterJob, VirtualOrbitalsComeGroupedBySymmetryType) {
  make("--strip-columns 10");
  // Two types over the orthonormal functions; three occupied orbitals of type 1, two of type 2.
  SYMTYPES.nsymtyp = 2;
  // Types alternate over the 25 functions, giving n1 = 13 of type 1 and 12 of type 2.
  int n1 = 0;
  for (int i = 1; i <= n; ++i) {
    isymso(i) = i % 2 == 1 ? 1 : 2;
    n1 += isymso(i) == 1;
  }
  store_occupied({1, 2, 1, 2, 1});
  JOBOPTS.iprt(66) = 6;
  ZGETVIRT();
  JOBOPTS.iprt(66) = 0;
  const Mat c = read(6);
  EXPECT_LT(orthonormality(c, n), 1e-10);
  // Three of the 13 type-1 functions are used up by occupied orbitals, leaving 10 virtuals:
  // orbitals 6 to 15 are type 1 (5 + 13 - 3 = 15) and 16 to 25 type 2.
  for (int i = nocc + 1; i <= n; ++i) EXPECT_EQ(isymmo(i), i <= nocc + n1 - 3 ? 1 : 2) << i;
  const std::string out = output();
  for (const char* want : {"  GETVIRT \n", "  Isosy \n    1    2    1    2", "  eigenvalues of 1 - (X*S*D*S*X)\n",
                           "  Virtual : MO -> Symmetry type\n    1    1    1",
                           "  Overlap Matrix over Full Space \n 1.00000"})
    EXPECT_NE(out.find(want), std::string::npos) << want << "\n" << out;
}

using testing::to_out_file;

TEST_F(WaterJob, OccupiedOrbitalOfMixedSymmetryLeavesTooSmallAComplement) {
  make("");
  SYMTYPES.nsymtyp = 2;
  for (int i = 1; i <= n; ++i) isymso(i) = i <= 12 ? 1 : 2;
  store_occupied(std::vector<I4>(nocc, 1));
  // Orbital 1 := sqrt(0.3) (a type-1 direction) + sqrt(0.7) (a type-2 direction).
  Mat q1(n, 0.0);
  // The squared weights 0.3 + 0.7 add to 1, so the orbital stays normalised and only its symmetry
  // is mixed. Functions 1 and 21 fall on either side of the split at 12. Taken alone, it would
  // leave eigenvalues 0.7 and 0.3 in the two blocks, where a pure orbital leaves 0 in its own
  // block.
  q1[0] = std::sqrt(0.3);
  q1[20] = std::sqrt(0.7);
  for (int i = 0; i < n; ++i) {
    double s = 0;
    for (int j = 0; j < n; ++j) s += X[i + j * n] * q1[j];
    c0[i] = s;
  }
  // Only the first column of c0 was replaced; the other occupied orbitals go back as they were.
  WRSTRIP(n, n, 6, 0, c0.data());
  // The statement runs in a child process, so the redirection of output does not affect this one,
  // and the message has to be read back from the file.
  EXPECT_EXIT((to_out_file(), ZGETVIRT()), ::testing::ExitedWithCode(1), "");
  const std::string out = testing::slurp("out");
  EXPECT_NE(out.find("  Error : found too small eigenvalue \n  while forming virtual orbitals \n"), std::string::npos)
      << out;
}

struct H0Case {
  const char* name;
  const char* extra;
  int ncore;  // orbitals ncore+1..nocc are open shells
};
class H0diagJobs : public WaterJob, public ::testing::WithParamInterface<H0Case> {};

TEST_P(H0diagJobs, BlocksAreDiagonalisedAsNumpyDoes) {
  make(GetParam().extra);
  store_occupied(std::vector<I4>(nocc, 1));
  ZGETVIRT();
  const int ncore = GetParam().ncore;
  JOBDIMS.ncore = ncore;
  for (int i = 1; i <= nmo; ++i) isymmo(i) = 1;  // as the driver does between the two calls
  const Mat c1 = read(6);
  const Mat m1 = sandwich(n, c1, H);
  // The reference comes from the orbitals before the rotation, so it must be taken before ZH0DIAG
  // overwrites strip 6. With ncore 3 and nocc 5 the blocks are 1..3 and 6..nmo, and orbitals 4 and
  // 5 belong to neither.
  std::vector<double> ecore, evirt;
  if (!numpy_eigenvalues(n, m1, 1, ncore, ecore) || !numpy_eigenvalues(n, m1, nocc + 1, nmo, evirt))
    GTEST_SKIP() << "numpy is not available";
  ZH0DIAG();
  EXPECT_EQ(MEMTAB.narrays, 0);
  const Mat c2 = read(6);
  EXPECT_LT(orthonormality(c2, nmo), 1e-10);
  const Mat m2 = sandwich(n, c2, H);
  // (i - 1) * (n + 1) is the diagonal element. numpy returns ascending values, so this also checks
  // the order of the orbitals within the block.
  for (int i = 1; i <= ncore; ++i) EXPECT_NEAR(m2[(i - 1) * (n + 1)], ecore[i - 1], 1e-10) << i;
  for (int i = nocc + 1; i <= nmo; ++i) EXPECT_NEAR(m2[(i - 1) * (n + 1)], evirt[i - nocc - 1], 1e-10) << i;
  // Within each block the matrix is now diagonal; open shells and the columns past nmo stay.
  auto block = [&](int i) { return i <= ncore ? 0 : i <= nocc ? -i : i <= nmo ? 1 : -i; };
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i) {
      // Open shells and columns past nmo get a block number of their own, -i, and so match nothing
      // else. Elements between core and virtual orbitals are not checked, as separate block
      // rotations do not remove them.
      if (i != j && block(i) == block(j)) {
        EXPECT_NEAR(m2[(i - 1) + (j - 1) * n], 0.0, 1e-10) << i << "," << j;
      }
    }
  // Skipping the virtuals leaves the open shells and the columns past nmo. In the closed case no
  // column remains.
  for (int j = ncore + 1; j <= n; ++j) {
    if (j > nocc && j <= nmo) continue;
    for (int r = 0; r < n; ++r) EXPECT_NEAR(c2[r + (j - 1) * n], c1[r + (j - 1) * n], 1e-14) << j;
  }
}

INSTANTIATE_TEST_SUITE_P(Water, H0diagJobs,
                         ::testing::Values(H0Case{"closed", "", 5}, H0Case{"open_shells_dropped", "--drop 0.1 --strip-columns 10", 3}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WaterJob, DiagvirtRotatesTheVirtualsAndStoresTheirEnergies) {
  make("--strip-columns 10");
  store_occupied(std::vector<I4>(nocc, 1));
  ZGETVIRT();
  const Mat c1 = read(6);
  const Mat m1 = sandwich(n, c1, H);
  std::vector<double> evirt;
  if (!numpy_eigenvalues(n, m1, nocc + 1, nmo, evirt)) GTEST_SKIP() << "numpy is not available";
  // f is a copy because DIAGVIRT takes a writable pointer; b and w each have room for mtrip
  // columns of length n.
  Mat f = H, b(static_cast<std::size_t>(n) * RUNCTL.mtrip), w(b.size());
  DIAGVIRT(0, f.data(), b.data(), w.data());
  const Mat c2 = read(6);
  for (int k = 0; k < n * nocc; ++k) EXPECT_NEAR(c2[k], c1[k], 1e-14);
  EXPECT_LT(orthonormality(c2, n), 1e-10);
  // Energies are stored under the orbital's own number, so the first virtual, nocc + 1, pairs with
  // evirt[0].
  for (int i = nocc + 1; i <= n; ++i) EXPECT_NEAR(ORBENER(i), evirt[i - nocc - 1], 1e-10) << i;
}

}  // namespace
}  // namespace tarvex
