// The atomic guess variants end to end on water in 6-31G** (atomic orbitals of O and H in
// 6-31G from psi4's atomic ROHF), and the guess matrices of the variants in process.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "guess/atblocks.h"
#include "guess/atmorb.h"
#include "guess/gssdiag.h"
#include "guess/guessrec.h"
#include "guess/superpos.h"
#include "oracles/atomgss_job.h"
#include "support/output.h"

namespace {

using namespace tarvex;
using namespace tarvex::dulmtest;
using namespace tarvex::atomgsstest;
using tarvex::testing::ScratchDir;
using tarvex::testing::slurp;

bool contains(const std::string& hay, const std::string& needle) { return hay.find(needle) != std::string::npos; }

class AtomicGuessRun : public ::testing::TestWithParam<int> {};

TEST_P(AtomicGuessRun, WaterEndToEnd) {
  const int iguess = GetParam();
  ScratchDir scratch;
  ASSERT_TRUE(make_job("job", "--set iguess=" + std::to_string(iguess))) << slurp("mkjob.log");
  ASSERT_TRUE(prepare_atomic_job("job", water_atmgss()));
  ASSERT_EQ(run_tarvex("job"), 0) << slurp("job/out");
  const std::string out = slurp("job/out");
  EXPECT_TRUE(contains(out, "  initial wavefunction generated automatically from atomic wavefunctions\n")) << out;
  EXPECT_TRUE(contains(out, "  end of program dulm\n"));

  load_job("job");
  const int n = JOBDIMS.nfb;
  EXPECT_EQ(JOBDIMS.nocc, 5);
  EXPECT_EQ(JOBDIMS.ntrans, n);
  const Mat C = read_strip(6, n), S = read_strip(2, n);
  EXPECT_LT(orthonormality_error(C, S, n, n), 1e-10);
  // The raw superposition: 5 orbitals on O and one on each H, each only on its own atom.
  const Mat G = read_strip(5, 7);
  for (int k = 1; k <= 7; ++k) {
    const int atom = k <= 5 ? 1 : k - 4;
    for (int i = 1; i <= n; ++i) {
      const bool own = i > ATFUNCS.ibfa(atom) && i <= ATFUNCS.ibfa(atom) + ATFUNCS.nbfa(atom);
      if (!own) {
        EXPECT_EQ(el(G, n, i, k), 0.0) << k << " " << i;
      }
    }
  }
  // Every occupied orbital lies in the span of the raw guess orbitals: b' M^-1 b = 1 with
  // M = G'SG and b = G'S c.
  Mat M = atb(G, ab(S, G, n, n, 7), n, 7, 7);
  const Mat B = atb(G, ab(S, C, n, n, 5), n, 7, 5);
  for (int k = 0; k < 7; ++k) {  // Cholesky of M in place (lower triangle)
    for (int j = 0; j <= k; ++j) {
      double v = M[k + 7 * j];
      for (int m = 0; m < j; ++m) v -= M[k + 7 * m] * M[j + 7 * m];
      M[k + 7 * j] = j == k ? std::sqrt(v) : v / M[j + 7 * j];
    }
  }
  for (int i = 0; i < 5; ++i) {
    double y[7], w = 0;
    for (int k = 0; k < 7; ++k) {
      double v = B[k + 7 * i];
      for (int m = 0; m < k; ++m) v -= M[k + 7 * m] * y[m];
      y[k] = v / M[k + 7 * k];
      w += y[k] * y[k];
    }
    EXPECT_NEAR(w, 1.0, 1e-8) << "occupied orbital " << i + 1;
  }
  leave_job();
}

INSTANTIATE_TEST_SUITE_P(Variants, AtomicGuessRun, ::testing::Values(10, 11, 13));

// The guess matrices over the raw superposition of water, in process.
class GuessMatrices : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    scratch_ = new ScratchDir("gssdiag");
    ok_ = make_job("job") && prepare_atomic_job("job", water_atmgss());
  }
  static void TearDownTestSuite() {
    delete scratch_;
    scratch_ = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(ok_);
    load_job("job");
    ATMORB();
    SETATINF();
    n_ = JOBDIMS.nfb;
    mx_ = std::max(RUNCTL.mtrip, ATOMORBS.ngssorb);
    c_.assign(static_cast<std::size_t>(n_) * mx_, 0.0);
    w_.assign(static_cast<std::size_t>(n_) * n_, 0.0);
    t_.assign(static_cast<std::size_t>(n_) * mx_, 0.0);
    GUESSORB.lblgss = 5;
    ATMGSS11(mx_, c_.data(), w_.data());
    GSSORD(mx_, c_.data());
  }
  void TearDown() override { leave_job(); }
  double o(int i, int j) const { return w_[(i - 1) + static_cast<std::size_t>(n_) * (j - 1)]; }

  static ScratchDir* scratch_;
  static bool ok_;
  int n_ = 0, mx_ = 0;
  Mat c_, w_, t_;
};
ScratchDir* GuessMatrices::scratch_ = nullptr;
bool GuessMatrices::ok_ = false;

TEST_F(GuessMatrices, OrderAndClasses) {
  ASSERT_EQ(GUESSDIM.noccg, 7);
  EXPECT_EQ(GUESSDIM.ncorg, 1);
  // Inner 1s of O first, then the doubly occupied valence orbitals, then the singly occupied.
  EXPECT_EQ(GUESSORB.iatomg(1), 1);
  EXPECT_NEAR(GUESSORB.egsort(1), -20.6744, 1e-12);
  for (int k = 2; k <= 7; ++k) EXPECT_LE(GUESSORB.keysort(k - 1), GUESSORB.keysort(k));
  EXPECT_NEAR(GUESSORB.occsort(2), 1.0, 1e-12);
  EXPECT_NEAR(GUESSORB.occsort(7), 0.5, 1e-12);
}

TEST_F(GuessMatrices, ValenceMatrixDiagonalByMode) {
  const double e1 = GUESSORB.egsort(1), e2 = GUESSORB.egsort(2);
  SVALGSS(mx_, c_.data(), w_.data(), t_.data(), 1);
  EXPECT_NEAR(o(1, 1), -1.0 - 1000.0, 1e-12);
  EXPECT_NEAR(o(2, 2), -1.0 + 0.1 * e2, 1e-12);
  EXPECT_EQ(GUESSORB.igdx(1), 1);
  EXPECT_EQ(GUESSORB.igdx(2), 2);
  const double off = o(2, 6);
  SVALGSS(mx_, c_.data(), w_.data(), t_.data(), 2);
  EXPECT_NEAR(o(1, 1), e1 - 1000.0, 1e-12);
  EXPECT_NEAR(o(2, 2), e2, 1e-12);
  EXPECT_DOUBLE_EQ(o(2, 6), off);
  JOBOPTS.iopt(382) = 1;
  JOBOPTS.opt(382) = -50.0;
  SVALGSS(mx_, c_.data(), w_.data(), t_.data(), 2);
  EXPECT_NEAR(o(1, 1), e1 - 50.0, 1e-12);
  JOBOPTS.iopt(382) = 0;
  // Mode 0: the normalised overlap, unit diagonal, symmetric.
  SVALGSS(mx_, c_.data(), w_.data(), t_.data(), 0);
  for (int i = 1; i <= 7; ++i) {
    EXPECT_NEAR(o(i, i), 1.0, 1e-13);
    for (int j = 1; j <= 7; ++j) EXPECT_NEAR(o(i, j), o(j, i), 1e-13);
  }
  // Two H 1s orbitals: their overlap is the H-H overlap of the atomic orbitals.
  EXPECT_GT(std::fabs(o(6, 7)) + std::fabs(o(5, 7)) + std::fabs(o(4, 7)), 0.0);
}

TEST_F(GuessMatrices, DiagonalisationKeepsClassesApart) {
  SVALGSS(mx_, c_.data(), w_.data(), t_.data(), 1);
  const Mat c0 = c_;
  DIAGSS(0, mx_, c_.data(), w_.data(), t_.data());
  // The inner orbital mixes with nothing: its column keeps the raw 1s of O.
  for (int i = 1; i <= n_; ++i) EXPECT_NEAR(c_[i - 1], c0[i - 1], 1e-12);
  EXPECT_NEAR(GUESSORB.egss(1), -1001.0, 1e-12);
  for (int k = 3; k <= 7; ++k) EXPECT_LE(GUESSORB.egss(k - 1), GUESSORB.egss(k) + 1e-12);
}

TEST_F(GuessMatrices, OrthatMakesColumnsOrthonormal) {
  // Gram-Schmidt of the raw guess in its own overlap.
  const Mat S = read_strip(2, n_);
  Mat a(c_.begin(), c_.begin() + static_cast<std::ptrdiff_t>(n_) * 7);
  Mat s = atb(a, ab(S, a, n_, n_, 7), n_, 7, 7);
  ORTHAT(a.data(), n_, n_, 7, s.data(), 7);
  EXPECT_LT(orthonormality_error(a, S, n_, 7), 1e-12);
}

using GuessMatricesDeath = GuessMatrices;

TEST_F(GuessMatricesDeath, SmallSelfOverlapIsFatal) {
  // An orbital with almost nothing left: self-overlap below 0.1.
  for (int i = 0; i < n_; ++i) c_[i] *= 0.3;
  const std::string out =
      tarvex::testing::unit6_fatal_output([&] { SVALGSS(mx_, c_.data(), w_.data(), t_.data(), 1); });
  EXPECT_TRUE(contains(out, " olap(i,i)<0.1 ")) << out;
}

}  // namespace
