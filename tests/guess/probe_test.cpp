// The "probe" mode: orbitals already in the current basis come back unchanged, the shell order
// of the orthonormalisation, the switch that skips the projection, components of foreign
// symmetry types removed, and the road without electrons.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "guess/probe.h"
#include "oracles/dulm_job.h"
#include "symmetry/symjob.h"

namespace {

using namespace tarvex;
using namespace tarvex::dulmtest;
using tarvex::testing::ScratchDir;
using tarvex::testing::slurp;
using tarvex::testing::spit;

// Runs the orbital projection on small jobs and checks the orbitals it leaves in strip 6. Most
// tests first make a job and let a dulm run produce orbitals, then switch nextex to probe, alter
// the stored orbitals where needed and run again. Between runs load_job brings the job into the
// global blocks, where strips can be read and written, and save_job puts changes back before the
// next run. The shell order test instead calls ZNEWWVFN directly on the loaded job.
bool contains(const std::string& hay, const std::string& needle) { return hay.find(needle) != std::string::npos; }

// n counts matrix entries, not columns. Storage is by columns, so passing n * nocc limits the
// comparison to the occupied orbitals.
double max_diff(const Mat& a, const Mat& b, std::size_t n) {
  double d = 0.0;
  for (std::size_t k = 0; k < n; ++k) d = std::max(d, std::fabs(a[k] - b[k]));
  return d;
}

// A water job after its dulm run, with nextex switched to probe; extra: job maker options.
void dulm_then_probe_job(const std::string& extra = "") {
  ASSERT_TRUE(make_job("job", "--set iguess=0 " + extra)) << slurp("mkjob.log");
  ASSERT_EQ(run_tarvex("job"), 0) << slurp("job/out");
  // The next run takes its mode from this file, so it is changed after the dulm run has finished.
  spit("job/nextex", "probe\n");
}

TEST(Probe, OrthonormalOrbitalsComeBackUnchanged) {
  ScratchDir scratch;
  dulm_then_probe_job("--iprt 2=1");
  load_job("job");
  const int n = JOBDIMS.nfb, nocc = JOBDIMS.nocc;
  // The orbitals and overlap are read before the second run, which writes strip 6 anew.
  const Mat C0 = read_strip(6, n), S = read_strip(2, n);
  leave_job();
  ASSERT_EQ(run_tarvex("job"), 0) << slurp("job/out");
  const std::string out = slurp("job/out");
  EXPECT_TRUE(contains(out, "  start of program probe\n"));
  EXPECT_TRUE(contains(out, "  end of program probe\n   \n"));
  EXPECT_TRUE(contains(slurp("job/job.txt"), "probe (project orbitals) done.\n"));
  load_job("job");
  const Mat C = read_strip(6, n);
  // The occupied columns must match one by one; the others are held to orthonormality alone.
  EXPECT_LT(max_diff(C, C0, static_cast<std::size_t>(n) * nocc), 1e-10);
  EXPECT_LT(orthonormality_error(C, S, n, n), 1e-10);
  leave_job();
}

TEST(Probe, SwitchSkipsTheProjection) {
  ScratchDir scratch;
  dulm_then_probe_job("--iopt 151=1");
  load_job("job");
  const int n = JOBDIMS.nfb, nocc = JOBDIMS.nocc;
  Mat C0 = read_strip(6, n);
  // The loop stops at n, so the first orbital alone is doubled.
  for (int k = 0; k < n; ++k) C0[k] *= 2.0;  // not normalised: the projection would mend it
  WRSTRIP(n, n, 6, 0, C0.data());
  save_job();
  ASSERT_EQ(run_tarvex("job"), 0) << slurp("job/out");
  load_job("job");
  const Mat C = read_strip(6, n);
  // Equality is exact, so even the rounding of a projection that changed nothing else would be
  // noticed.
  for (std::size_t k = 0; k < static_cast<std::size_t>(n) * nocc; ++k) ASSERT_EQ(C[k], C0[k]) << k;
  leave_job();
}

// Core, first natural orbitals, open shells, then the rest, each against the earlier groups.
TEST(Probe, OrthonormalisesShellByShell) {
  ScratchDir scratch;
  ASSERT_TRUE(make_job("job", "--set iguess=0")) << slurp("mkjob.log");
  load_job("job");
  const int n = JOBDIMS.nfb;
  // The counts describe five occupied orbitals: 1 and 2 core, 3 open, 4 and 5 the two natural
  // orbitals of one pair. The first natural orbital comes before the open shell, which gives the
  // order 1, 2, 4, 3, 5.
  JOBDIMS.ncore = 2;
  JOBDIMS.nopen = 1;
  JOBDIMS.npairel = 2;
  JOBDIMS.nocc = 5;
  STATEKW.ngvb = 1;
  const Mat X = read_strip(1, n), XT = read_strip(3, n), S = read_strip(2, n);
  Mat C0(static_cast<std::size_t>(n) * n, 0.0);
  // Each column mixes in its neighbour, column 1 and column 9 of X, so the set is far from
  // orthogonal and the order of orthonormalisation changes the result. X must have at least nine
  // columns.
  for (int j = 1; j <= 5; ++j)
    for (int i = 1; i <= n; ++i)
      C0[(i - 1) + static_cast<std::size_t>(n) * (j - 1)] =
          el(X, n, i, j) + 0.3 * el(X, n, i, j % 5 + 1) + 0.1 * j * el(X, n, i, 1) + 0.05 * el(X, n, i, 9);
  WRSTRIP(n, n, 6, 0, C0.data());
  ZNEWWVFN();
  EXPECT_EQ(MEMTAB.narrays, 0);
  const Mat C = read_strip(6, 5);

  // Reference: Gram-Schmidt of X' S C0 in the order 1, 2, 4, 3, 5.
  Mat A = ab(XT, ab(S, C0, n, n, 5), n, n, 5);
  // In the basis of X the overlap matrix becomes the unit matrix, so plain dot products replace
  // products with S.
  auto col = [&](int j) { return &A[static_cast<std::size_t>(n) * (j - 1)]; };
  std::vector<int> done;
  for (int j : {1, 2, 4, 3, 5}) {
    // The overlap is taken with the column as already reduced by the earlier ones, not with its
    // starting value.
    for (int k : done) {
      double d = 0.0;
      for (int i = 0; i < n; ++i) d += col(k)[i] * col(j)[i];
      for (int i = 0; i < n; ++i) col(j)[i] -= d * col(k)[i];
    }
    double r = 0.0;
    for (int i = 0; i < n; ++i) r += col(j)[i] * col(j)[i];
    for (int i = 0; i < n; ++i) col(j)[i] /= std::sqrt(r);
    done.push_back(j);
  }
  const Mat R = ab(X, A, n, n, 5);
  // Dividing by a positive norm keeps each column's sign, so coefficients can be compared
  // directly.
  EXPECT_LT(max_diff(C, R, static_cast<std::size_t>(n) * 5), 1e-12);
  EXPECT_LT(orthonormality_error(C, S, n, 5), 1e-12);
  leave_job();
}

// Water with C2v: occupied orbitals contaminated by other types come back pure.
TEST(Probe, RemovesComponentsOfOtherTypes) {
  ScratchDir scratch;
  ASSERT_TRUE(make_job("job", "--set iguess=0")) << slurp("mkjob.log");
  load_job("job");
  symtest::set_group(symtest::c2v(), 5);
  const int n = JOBDIMS.nfb;
  // X must still span all n functions after the symmetry functions are installed. The job is saved
  // before the dulm run so that its orbitals come out with definite types.
  ASSERT_EQ(symtest::install_x(symtest::projected_functions(symtest::c2v()), read_strip(2, n)), n);
  save_job();
  ASSERT_EQ(run_tarvex("job"), 0) << slurp("job/out");
  spit("job/nextex", "probe\n");
  load_job("job");
  const int nocc = JOBDIMS.nocc;
  Mat C0 = read_strip(6, n);
  const Mat pure = C0;
  // Going upwards, column j receives column j + 1 before that one is altered itself, so each
  // admixture is of a pure orbital. The last occupied orbital stays as it was.
  for (int j = 1; j < nocc; ++j)  // a little of the next occupied orbital, of another type
    for (int i = 0; i < n; ++i)
      C0[i + static_cast<std::size_t>(n) * (j - 1)] += 1e-3 * C0[i + static_cast<std::size_t>(n) * j];
  WRSTRIP(n, n, 6, 0, C0.data());
  save_job();
  ASSERT_EQ(run_tarvex("job"), 0) << slurp("job/out");
  load_job("job");
  const Mat C = read_strip(6, n), S = read_strip(2, n), XT = read_strip(3, n);
  EXPECT_LT(orthonormality_error(C, S, n, n), 1e-10);
  // B holds the orbitals in the symmetry functions of X, so each row has one type and foreign
  // components can be summed.
  const Mat B = ab(XT, ab(S, C, n, n, n), n, n, n);
  for (int j = 1; j <= nocc; ++j) {
    double off = 0.0;
    for (int i = 1; i <= n; ++i)
      if (isymso(i) != isymmo(j)) off += el(B, n, i, j) * el(B, n, i, j);
    // The sum is of squares: 1e-24 means an amplitude of 1e-12, while an admixture of 1e-3 left in
    // place would give about 1e-6.
    EXPECT_LT(off, 1e-24) << "orbital " << j;
  }
  // The admixtures came from within the occupied set, so the space it spans must be the one
  // before. Projectors compare that space and do not depend on signs or on mixing among the
  // occupied orbitals.
  const Mat p = scaled_projector(C, S, n, nocc), q = scaled_projector(pure, S, n, nocc);
  EXPECT_LT(max_diff(p, q, p.size()), 1e-10);
  leave_job();
}

TEST(Probe, NoElectronsLeavesStripsAlone) {
  ScratchDir scratch;
  ASSERT_TRUE(make_job("job", "--mode probe --set noelec=1 --iprt 2=1")) << slurp("mkjob.log");
  // The store is read before the run as the reference for the comparison at the end.
  const std::string strips = slurp("job/fort.81");
  ASSERT_EQ(run_tarvex("job"), 0) << slurp("job/out");
  EXPECT_TRUE(contains(slurp("job/out"), "  end of program probe\n"));
  // No dulm run came first here, so the probe line must be the whole content of the file.
  EXPECT_EQ(slurp("job/job.txt"), "probe (project orbitals) done.\n");
  EXPECT_TRUE(slurp("job/fort.81") == strips) << "the strip store was written";
}

}  // namespace
