// The one-electron Hamiltonian guess on small synthetic jobs (S = X = I, H0 chosen by hand):
// the molecule road with its overall ordering and unusable functions, and the single atom with
// its symmetry blocks, the 9000 on the diagonal and the shell order of the kept orbitals.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "files/strip_store.h"
#include "frame/memory.h"
#include "frame/scratch.h"
#include "guess/atmorb.h"
#include "guess/diagh0.h"
#include "guess/guessrec.h"
#include "recio/recio.h"
#include "state/blocks.h"
#include "support/scratch.h"

namespace {

using namespace tarvex;
using tarvex::testing::ScratchDir;
using tarvex::testing::slurp;
using Mat = std::vector<double>;

constexpr int kN = 9;
// Neon-like functions: three s (type 1), then two p sets (types 2, 3, 4).
const std::int32_t kTypes[kN] = {1, 1, 1, 2, 3, 4, 2, 3, 4};

double& at(Mat& m, int i, int j) { return m[(i - 1) + kN * (j - 1)]; }

// H0 block by block: s eigenvalues -30, -2, 5 mixed by a rotation, each p type a 2 x 2 block
// with eigenvalues -1.5 and 3; a few couplings between types that the guess must ignore.
Mat hamiltonian() {
  Mat h(kN * kN, 0.0);
  const double c = std::cos(0.3), s = std::sin(0.3), c2 = std::cos(0.7), s2 = std::sin(0.7);
  const double q[3][3] = {{c, -s, 0}, {s * c2, c * c2, -s2}, {s * s2, c * s2, c2}};
  const double ev[3] = {-30.0, -2.0, 5.0};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      double v = 0;
      for (int k = 0; k < 3; ++k) v += q[i][k] * ev[k] * q[j][k];
      at(h, i + 1, j + 1) = v;
    }
  for (int p = 4; p <= 6; ++p) {
    const double a = 0.25 * (p - 3);  // a different mixing angle for each type
    const double ca = std::cos(a), sa = std::sin(a);
    at(h, p, p) = -1.5 * ca * ca + 3.0 * sa * sa;
    at(h, p + 3, p + 3) = -1.5 * sa * sa + 3.0 * ca * ca;
    at(h, p, p + 3) = at(h, p + 3, p) = (3.0 + 1.5) * ca * sa;
  }
  at(h, 1, 4) = at(h, 4, 1) = 0.3;
  at(h, 2, 8) = at(h, 8, 2) = -0.2;
  at(h, 5, 6) = at(h, 6, 5) = 0.1;
  return h;
}

// The guess's H0 without couplings between types.
Mat blocked(const Mat& h, const std::int32_t* t) {
  Mat b = h;
  for (int i = 1; i <= kN; ++i)
    for (int j = 1; j <= kN; ++j)
      if (i != j && (t[i - 1] != t[j - 1] || t[i - 1] < 0)) at(b, i, j) = 0.0;
  return b;
}

class Diagh0 : public ::testing::Test {
 protected:
  void SetUp() override {
    recio::close_all();
    scratch_ = std::make_unique<ScratchDir>();
    JOBOPTS = JoboptsBlock{};
    JOBDIMS = JobdimsBlock{};
    JOBDIMS.nfb = kN;
    MOLDIMS.natom = 1;
    ATOMS.iatno(1) = 10;
    ECPDATA.necp(1) = 0;
    ATFUNCS.ibfa(1) = 0;
    ATFUNCS.nbfa(1) = kN;
    ATOMORBS.noelec = 0;
    RUNCTL.mtrip = kN;
    RUNCTL.mxstrip = 1;
    STRIPGEOM.nstrip = 1;
    STRIPGEOM.ncol(1) = kN;
    STRIPGEOM.iatstr(1) = 1;
    STRIPDIR.numnxn = 0;
    STRIPDIR.nxnlook = 0;
    STRIPDIR.indnxn.fill(-1);
    STRIPDIR.inxn.fill(0);
    NXNLDIR.ntrilen = kN * (kN + 1) / 2;
    NXNLDIR.ntrirec = 0;
    NXNLDIR.indtri.fill(0);
    CUTOFFS.cut(20) = 1.0e-6;
    for (int i = 1; i <= kN; ++i) {
      SEVAL(i) = 1.0;
      isymso(i) = kTypes[i - 1];
    }
    IOUNIT.iout = 6;
    recio::OpenSpec out;
    out.file = "out";
    out.status = "replace";
    out.form = "formatted";
    ASSERT_EQ(recio::open(6, out), 0);
    MEMINIT();
    INITIO();
    ATMORB();
    h_ = hamiltonian();
    Mat one(kN * kN, 0.0);
    for (int i = 1; i <= kN; ++i) at(one, i, i) = 1.0;
    WRSTRIP(kN, kN, 17, 0, h_.data());
    WRSTRIP(kN, kN, 1, 0, one.data());
    WRSTRIP(kN, kN, 3, 0, one.data());
  }
  void TearDown() override {
    recio::close_all();
    scratch_.reset();
  }
  std::string output() {
    recio::close(6);
    return slurp("out");
  }
  Mat orbitals() {
    Mat c(kN * kN);
    RDSTRIP(kN, kN, 6, 0, c.data());
    return c;
  }
  // |H c - e c| of column j of c, with the blocked H.
  static double residual(const Mat& hb, Mat& c, int j, double e) {
    double r = 0.0;
    for (int i = 1; i <= kN; ++i) {
      double v = -e * at(c, i, j);
      for (int k = 1; k <= kN; ++k) v += hb[(i - 1) + kN * (k - 1)] * at(c, k, j);
      r = std::max(r, std::fabs(v));
    }
    return r;
  }
  std::unique_ptr<ScratchDir> scratch_;
  Mat h_;
};

TEST_F(Diagh0, MoleculeOrdersAllEigenpairsAndKeepsUnusableFunctionsApart) {
  SEVAL(9) = 1.0e-9;  // function 9 is unusable: a unit vector with its own diagonal element
  std::int32_t t[kN];
  for (int i = 0; i < kN; ++i) t[i] = i == 8 ? -1 : kTypes[i];
  ZDIAGH0();
  EXPECT_EQ(MEMTAB.narrays, 0);
  const Mat hb = blocked(h_, t);
  Mat c = orbitals();
  int unit = 0;
  for (int j = 1; j <= kN; ++j) {
    if (j > 1) {
      EXPECT_LE(GUESSORB.egss(j - 1), GUESSORB.egss(j) + 1e-12);  // near ties in either order
    }
    EXPECT_LT(residual(hb, c, j, GUESSORB.egss(j)), 1e-12) << "orbital " << j;
    if (std::fabs(std::fabs(at(c, 9, j)) - 1.0) < 1e-14) {
      unit = j;
      EXPECT_DOUBLE_EQ(GUESSORB.egss(j), at(h_, 9, 9));
    }
  }
  EXPECT_GT(unit, 0) << "no unit vector for the unusable function";
  EXPECT_NEAR(GUESSORB.egss(1), -30.0, 1e-12);
}

TEST_F(Diagh0, PrintLevels) {
  JOBOPTS.iprt(10) = 3;
  ZDIAGH0();
  std::string out = output();
  EXPECT_NE(out.find(" Isosy \n    1    1    1    2    3    4    2    3    4\n"), std::string::npos) << out;
  EXPECT_NE(out.find(" eigenvalues of H0\n  -30.000000"), std::string::npos) << out;
  EXPECT_EQ(out.find("H0 in diag"), std::string::npos);
  ASSERT_EQ(recio::open(6, [] { recio::OpenSpec s; s.file = "out"; s.status = "replace"; s.form = "formatted"; return s; }()), 0);
  JOBOPTS.iprt(10) = 6;
  ZDIAGH0();
  out = output();
  EXPECT_NE(out.find(" Nfb, Mtrip            9           9"), std::string::npos) << out;
  EXPECT_NE(out.find("H0 in diag"), std::string::npos);
}

TEST_F(Diagh0, AtomKeepsInnerAndValenceOrbitalsInShellOrder) {
  ZDIAGV();
  EXPECT_EQ(MEMTAB.narrays, 0);
  ASSERT_EQ(GUESSDIM.noccg, 5);  // 1s 2s 2p
  const double want[5] = {-30.0, -2.0, -1.5, -1.5, -1.5};
  const int type[5] = {1, 1, 2, 3, 4};
  const Mat hb = blocked(h_, kTypes);
  Mat c = orbitals();
  for (int k = 1; k <= 5; ++k) {
    EXPECT_NEAR(GUESSORB.egss(k), want[k - 1], 1e-12) << k;
    EXPECT_LT(residual(hb, c, k, want[k - 1]), 1e-12) << "orbital " << k;
    double off = 0.0;  // the orbital lies on functions of its type
    for (int i = 1; i <= kN; ++i)
      if (kTypes[i - 1] != type[k - 1]) off += at(c, i, k) * at(c, i, k);
    EXPECT_EQ(off, 0.0) << "orbital " << k;
  }
  // Columns 6..9 are those of the full blockwise set: positions 6..9 hold the 2p type-4 and
  // the upper p eigenvectors.
  EXPECT_LT(residual(hb, c, 6, -1.5), 1e-12);
  for (int k = 7; k <= 9; ++k) EXPECT_LT(residual(hb, c, k, 3.0), 1e-12) << k;
  const std::string out = output();
  for (int k = 1; k <= 5; ++k)
    EXPECT_NE(out.find(" N Egss            " + std::to_string(k) + "  "), std::string::npos) << out;
}

TEST_F(Diagh0, AtomPutsUnusableFunctionsAt9000) {
  SEVAL(9) = 1.0e-9;
  JOBOPTS.iprt(10) = 3;
  ZDIAGV();
  ASSERT_EQ(GUESSDIM.noccg, 5);
  EXPECT_DOUBLE_EQ(GUESSORB.egss(5), at(h_, 6, 6));  // the type-4 p block has one member left
  const std::string out = output();
  EXPECT_NE(out.find("9000.000000"), std::string::npos) << out;
}

TEST_F(Diagh0, AtomRoadRefusesMolecules) {
  MOLDIMS.natom = 2;
  EXPECT_EXIT(ZDIAGV(), ::testing::ExitedWithCode(1), "");
  EXPECT_NE(output().find(" ERROR ERROR ERROR "), std::string::npos);
}

TEST_F(Diagh0, AtomRoadRefusesMoreThan62Functions) {
  JOBDIMS.nfb = 63;
  EXPECT_EXIT(ZDIAGV(), ::testing::ExitedWithCode(1), "");
  EXPECT_NE(output().find(" diagv: the atom has more basis functions than "), std::string::npos);
}

}  // namespace
