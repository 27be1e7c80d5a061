// Folding of basis matrices over the group on a real job: water in 6-31G** with the bundled C2v
// symmetry file, prepared by the job maker.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "grouptab_test.h"
#include "symmetry/fold.h"
#include "symmetry/symsetup.h"

namespace tarvex {
namespace {

using Mat = std::vector<double>;

double maxdiff(const Mat& a, const Mat& b) {
  double d = 0;
  for (std::size_t i = 0; i < a.size(); ++i) d = std::max(d, std::fabs(a[i] - b[i]));
  return d;
}

class FoldWater : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new testing::ScratchDir("fold");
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
    grouptest::open_out();
    n_ = JOBDIMS.nfb;
    S_ = grouptest::strip(2);
  }
  void TearDown() override { recio::close_all(); }
  // Fold list of every operation (isymm 3) or of the identity alone (isymm 1).
  static void fold_over(std::int32_t isymm) {
    SYMFLAGS.isymm = isymm;
    SYMSCF();
  }
  Mat perturbed(unsigned seed) const {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-1e-3, 1e-3);
    Mat f(S_);
    for (int j = 0; j < n_; ++j)
      for (int i = 0; i <= j; ++i) {
        const double e = u(rng);
        f[i + j * n_] += e;
        f[j + i * n_] = f[i + j * n_];
      }
    return f;
  }
  static testing::ScratchDir* dir_;
  static bool ok_;
  int n_ = 0;
  Mat S_;
};
testing::ScratchDir* FoldWater::dir_ = nullptr;
bool FoldWater::ok_ = false;

TEST_F(FoldWater, OverlapComesBackFromFolding) {
  fold_over(3);
  ASSERT_EQ(SYMFLAGS.nfoldop, 4);
  Mat f(S_);
  FOLDMAT(-1, f.data());
  EXPECT_LT(maxdiff(f, S_), 1e-12);
  // Through the strip store: the label is read, folded and written back.
  Mat g(static_cast<std::size_t>(n_) * n_, 0.0);
  FOLDMAT(2, g.data());
  EXPECT_LT(maxdiff(g, S_), 1e-12);
  EXPECT_LT(maxdiff(grouptest::strip(2), S_), 1e-12);
}

TEST_F(FoldWater, FoldedMatrixIsSymmetricUnderTheGroup) {
  fold_over(3);
  Mat f = perturbed(11);
  const Mat before(f);
  FOLDMAT(-1, f.data());
  EXPECT_GT(maxdiff(f, before), 1e-5) << "the perturbation is not symmetric";
  EXPECT_LT(maxdiff(f, S_), 1e-3);
  // Folding again changes nothing; regenerating from the irreducible pairs neither.
  Mat g(f);
  FOLDMAT(-1, g.data());
  EXPECT_LT(maxdiff(g, f), 1e-14);
  Mat h(f);
  SYMMAT(-1, 0, h.data());
  EXPECT_LT(maxdiff(h, f), 1e-14);
  for (int i = 0; i < n_; ++i)
    for (int j = 0; j < n_; ++j) ASSERT_EQ(f[i + j * n_], f[j + i * n_]);
}

TEST_F(FoldWater, IdentityAloneKeepsLowerBlocksAndMirrorsThem) {
  fold_over(1);
  ASSERT_EQ(SYMFLAGS.nfoldop, 1);
  Mat f = perturbed(5);
  // An unsymmetric matrix: the upper blocks must come from the lower ones.
  for (int j = 0; j < n_; ++j)
    for (int i = 0; i < j; ++i) f[i + j * n_] += 0.5;
  const Mat before(f);
  FOLDMAT(-1, f.data());
  for (int a = 1; a <= MOLDIMS.natom; ++a)
    for (int b = 1; b <= MOLDIMS.natom; ++b)
      for (int i = 1; i <= ATFUNCS.nbfa(a); ++i)
        for (int j = 1; j <= ATFUNCS.nbfa(b); ++j) {
          const int r = ATFUNCS.ibfa(a) + i - 1, c = ATFUNCS.ibfa(b) + j - 1;
          if (a > b || a == b) {
            EXPECT_NEAR(f[r + c * n_], before[r + c * n_], 1e-15);
          } else {
            EXPECT_EQ(f[r + c * n_], f[c + r * n_]);
          }
        }
}

TEST_F(FoldWater, SymmatRegeneratesTheBlocksOfTheEquivalentAtom) {
  fold_over(3);
  // Atom 3 (the second hydrogen) is not the representative of its orbit.
  ASSERT_LT(ATPRSYM.iatpr(3, 3), 0);
  for (std::int32_t mode : {0, 1}) {
    Mat f(S_);
    // Its blocks with the oxygen and its own; the H-H pair is its own representative.
    for (int b : {1, 3})
      for (int i = 1; i <= ATFUNCS.nbfa(3); ++i)
        for (int j = 1; j <= ATFUNCS.nbfa(b); ++j) {
          const int r = ATFUNCS.ibfa(3) + i - 1, c = ATFUNCS.ibfa(b) + j - 1;
          f[r + c * n_] += 0.01 * (i + j);
          f[c + r * n_] = f[r + c * n_];
        }
    SYMMAT(-1, mode, f.data());
    EXPECT_LT(maxdiff(f, S_), 1e-12) << "mode " << mode;
  }
  // The report of an already symmetric matrix: a total difference of zero.
  JOBOPTS.iprt(65) = 2;
  Mat g(S_);
  SYMMAT(-1, 0, g.data());
  JOBOPTS.iprt(65) = 0;
  const std::string out = grouptest::read_out();
  const auto p = out.find(" Symmat : Total sum of diff ");
  ASSERT_NE(p, std::string::npos);
  EXPECT_LT(std::stod(out.substr(p + 28, 40)), 1e-12);
  EXPECT_NE(out.find(" symmat  : call rotmat"), std::string::npos);
}

}  // namespace
}  // namespace tarvex
