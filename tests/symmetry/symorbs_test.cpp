// Orbital symmetrisation by the group's operations, the symmetric orthonormalisation and the
// orbital columns of the strip store, on water in 6-31G** with C2v from the job maker. The
// symmetry-adapted functions (columns of X) serve as symmetric orbitals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "files/orbcols.h"
#include "grouptab_test.h"
#include "symmetry/fold.h"
#include "symmetry/symorbs.h"

namespace tarvex {
namespace {

using Mat = std::vector<double>;

class SymorbsWater : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new testing::ScratchDir("symorbs");
    ok_ = grouptest::make_water_job("job", true);
    std::filesystem::current_path("job");
  }
  static void TearDownTestSuite() {
    recio::close_all();
    delete dir_;
  }
  void SetUp() override {
    ASSERT_TRUE(ok_) << testing::slurp("../mkjob.log");
    grouptest::load_job();
    std::filesystem::remove("out");
    grouptest::open_out();
    n_ = JOBDIMS.nfb;
    X_ = grouptest::strip(1);
  }
  void TearDown() override { recio::close_all(); }
  Mat columns(int nc, double noise, unsigned seed) const {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-noise, noise);
    Mat c(X_.begin(), X_.begin() + static_cast<long>(n_) * nc);
    for (auto& x : c) x += u(rng);
    return c;
  }
  void run(int nc, Mat& c) {
    const int ld = fold_block_size();
    Mat c2(c.size()), s(c.size()), w1(static_cast<std::size_t>(nc) * ld), w2(w1.size());
    SYMORBS(nc, c.data(), c2.data(), s.data(), w1.data(), w2.data());
  }
  static double maxdiff(const double* a, const double* b, std::size_t n) {
    double d = 0;
    for (std::size_t i = 0; i < n; ++i) d = std::max(d, std::fabs(a[i] - b[i]));
    return d;
  }
  static testing::ScratchDir* dir_;
  static bool ok_;
  int n_ = 0;
  Mat X_;
};
testing::ScratchDir* SymorbsWater::dir_ = nullptr;
bool SymorbsWater::ok_ = false;

TEST_F(SymorbsWater, PerturbedOrbitalsComeBackSymmetric) {
  const int nc = 10;
  Mat c = columns(nc, 2e-7, 3);
  const Mat pert(c);
  run(nc, c);
  // Every operation is accepted; the result is the group average, nearer the symmetric orbitals.
  const std::string out = grouptest::read_out();
  const auto p = out.find("iopgood(i),i=1,ngood");
  ASSERT_NE(p, std::string::npos) << out;
  EXPECT_NE(out.find("    1    2    3    4", p), std::string::npos) << out.substr(p, 200);
  EXPECT_LT(maxdiff(c.data(), X_.data(), c.size()), maxdiff(pert.data(), X_.data(), c.size()));
  EXPECT_LT(maxdiff(c.data(), X_.data(), c.size()), 2e-7);
  // An orbital that an operation carries into its negative enters with its sign reversed:
  // the average of a symmetric set is the set itself.
  grouptest::open_out();
  Mat d(c);
  run(nc, d);
  EXPECT_LT(maxdiff(c.data(), d.data(), c.size()), 1e-15);
  const std::string out2 = grouptest::read_out();
  EXPECT_NE(out2.find(" Maximum symmetrization error "), std::string::npos);
}

TEST_F(SymorbsWater, IdentityAloneLeavesTheOrbitals) {
  SYMOPS.nsymop = 1;
  Mat c = columns(6, 1e-3, 8);
  const Mat before(c);
  run(6, c);
  EXPECT_EQ(maxdiff(c.data(), before.data(), c.size()), 0.0);
}

TEST_F(SymorbsWater, TwoOrbitalsOnOneImageRejectEveryOperation) {
  Mat c = columns(3, 0.0, 1);
  std::copy(c.begin(), c.begin() + n_, c.begin() + n_);  // orbital 2 := orbital 1
  EXPECT_EXIT(run(3, c), ::testing::ExitedWithCode(1), "");
  EXPECT_NE(grouptest::read_out().find(" SYMORBS: No symmetry operation found !!!"), std::string::npos);
}

TEST_F(SymorbsWater, StripColumnsAndTheWrapper) {
  const int nt = JOBDIMS.ntrans;
  Mat all(static_cast<std::size_t>(n_) * nt);
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = X_[i] + 1e-7 * std::sin(1.0 + i);
  WRSTRIP(n_, nt, 6, 0, all.data());
  // GETORBS / PUTORBS: columns 3..5 out and back in changed; the others stay.
  Mat w(all.size()), a(static_cast<std::size_t>(n_) * 3);
  GETORBS(6, 3, 5, a.data(), w.data());
  EXPECT_EQ(maxdiff(a.data(), all.data() + 2 * n_, a.size()), 0.0);
  for (auto& x : a) x *= 2.0;
  PUTORBS(6, 3, 5, a.data(), w.data());
  Mat back = grouptest::strip(6);
  EXPECT_EQ(maxdiff(back.data() + 2 * n_, a.data(), a.size()), 0.0);
  EXPECT_EQ(maxdiff(back.data(), all.data(), 2 * n_), 0.0);
  EXPECT_EQ(maxdiff(back.data() + 5 * n_, all.data() + 5 * n_, static_cast<std::size_t>(n_) * (nt - 5)), 0.0);
  // ZSYMORBS on orbitals 6..12: those become symmetric, the rest of the strip stays.
  MEMINIT();
  ZSYMORBS(6, 12);
  Mat after = grouptest::strip(6);
  EXPECT_EQ(maxdiff(after.data(), back.data(), 5 * n_), 0.0);
  EXPECT_EQ(maxdiff(after.data() + 12 * n_, back.data() + 12 * n_, static_cast<std::size_t>(n_) * (nt - 12)), 0.0);
  EXPECT_LT(maxdiff(after.data() + 5 * n_, X_.data() + 5 * n_, 7 * n_), 1e-7);
}

TEST_F(SymorbsWater, SymorthOrthonormalisesTheOccupiedOrbitalsOnly) {
  const int nt = JOBDIMS.ntrans, nocc = JOBDIMS.nocc;
  ASSERT_GT(nt, nocc);
  Mat all(X_.begin(), X_.begin() + static_cast<long>(n_) * nt);
  for (int k = 0; k < nocc; ++k)
    for (int i = 0; i < n_; ++i) all[i + k * n_] *= 1.0 + 0.1 * k;  // not normalised
  WRSTRIP(n_, nt, 6, 0, all.data());
  const Mat S = grouptest::strip(2);
  Mat a(static_cast<std::size_t>(n_) * n_), b(a.size()), c(static_cast<std::size_t>(n_) * nocc);
  SYMORTH(a.data(), c.data(), b.data());
  const Mat C = grouptest::strip(6);
  for (int p = 0; p < nocc; ++p)
    for (int q = 0; q < nocc; ++q) {
      double s = 0;
      for (int i = 0; i < n_; ++i)
        for (int j = 0; j < n_; ++j) s += C[i + p * n_] * S[i + j * n_] * C[j + q * n_];
      EXPECT_NEAR(s, p == q ? 1.0 : 0.0, 1e-12);
    }
  // The orthonormal functions are their own Loewdin orbitals; the virtual columns stay.
  EXPECT_LT(maxdiff(C.data(), X_.data(), static_cast<std::size_t>(n_) * nocc), 1e-12);
  EXPECT_EQ(maxdiff(C.data() + nocc * n_, all.data() + nocc * n_, static_cast<std::size_t>(n_) * (nt - nocc)), 0.0);
  // The earlier form works on the occupied orbitals and stores them the same way.
  grouptest::open_out();
  Mat occ(C.begin(), C.begin() + static_cast<long>(n_) * nocc), c2(occ.size()), s(occ.size());
  const int ld = fold_block_size();
  Mat w1(static_cast<std::size_t>(nocc) * ld), w2(w1.size());
  OLDSYMORBS(occ.data(), c2.data(), s.data(), w1.data(), w2.data());
  const Mat D = grouptest::strip(6);
  EXPECT_LT(maxdiff(D.data(), X_.data(), static_cast<std::size_t>(n_) * nocc), 1e-12);
  EXPECT_EQ(maxdiff(D.data() + nocc * n_, all.data() + nocc * n_, static_cast<std::size_t>(n_) * (nt - nocc)), 0.0);
  EXPECT_NE(grouptest::read_out().find("iopgood(i),i=1,nsymop"), std::string::npos);
}

}  // namespace
}  // namespace tarvex
