// Orbital and Hessian rotation, the Hessian files and the &hess layouts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "numlib/alignment.h"
#include "numlib/lrot.h"
#include "recio/recio.h"
#include "restart/hessout.h"
#include "state/blocks.h"
#include "support/angular.h"
#include "support/output.h"
#include "support/scratch.h"
#include "support/unit_file.h"

namespace tarvex {
namespace {

using testing::ScratchDir;
using testing::slurp;

// Cartesian component tables in lexicographic order with the component table of record 87.
void angular_tables() {
  int off = 0;
  // Running start of each shell's components: codes 1 to 5 have 1, 3, 6, 10 and 15 of them, so
  // they begin at 0, 1, 4, 10 and 20.
  for (int code = 1; code <= 9; ++code) {
    testing::lexicographic_shell(code, off);
    off += ANGTAB.NCARTL(code);
  }
}

// Units and the global blocks outlive a test, so SetUp closes the units and resets the output
// unit, print flags and angular tables. Atom counts and shell tables are not reset here; a test
// sets those it relies on. The scratch directory is a member, so it goes after TearDown has closed
// the files in it.
class Hess : public ::testing::Test {
 protected:
  void SetUp() override {
    recio::close_all();
    IOUNIT.iout = 6;
    JOBOPTS.iprt.fill(0);
    angular_tables();
  }
  void TearDown() override { recio::close_all(); }
  template <typename F>
  std::string fatal_output(F f) {
    return testing::unit66_fatal_output(f, dir_.path() / "fatal.txt");
  }
  std::string on_unit68(const std::function<void()>& f) {
    return testing::written_on_unit(68, "h.out", f);
  }
  ScratchDir dir_{"hess"};
};

TEST_F(Hess, HessrotIsBlockRotation) {
  const int nat = 3, n = 9;
  MOLDIMS.natom = nat;
  std::mt19937 g(3);
  std::uniform_real_distribution<double> u(-1, 1);
  std::vector<double> h(n * n), w(n * n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j <= i; ++j) h[i + n * j] = h[j + n * i] = u(g);
  const double e[3] = {0.3, 1.2, -0.7};
  double r[9];
  EULROT(e, r);
  // B H B' with B = diag(R, R, R), by plain sums
  std::vector<double> b(n * n, 0.0), ref(n * n, 0.0);
  // Storage is column-major, with element (i, j) at i + n * j; reading r the other way round would
  // build the inverse rotation.
  for (int a = 0; a < nat; ++a)
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) b[(3 * a + i) + n * (3 * a + j)] = r[i + 3 * j];
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      double s = 0;
      for (int k = 0; k < n; ++k)
        for (int l = 0; l < n; ++l) s += b[i + n * k] * h[k + n * l] * b[j + n * l];
      ref[i + n * j] = s;
    }
  const auto h0 = h;
  // Mode 0 forms B H B' in place and mode 1 undoes it, so h0 keeps the original for the way back.
  HESSROT(0, r, h.data(), n, w.data());
  for (int k = 0; k < n * n; ++k) EXPECT_NEAR(h[k], ref[k], 1e-14);
  HESSROT(1, r, h.data(), n, w.data());
  for (int k = 0; k < n * n; ++k) EXPECT_NEAR(h[k], h0[k], 1e-14);
  const double one[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  HESSROT(0, one, h.data(), n, w.data());
  for (int k = 0; k < n * n; ++k) EXPECT_NEAR(h[k], h0[k], 1e-15);
}

TEST_F(Hess, OrbsrotTurnsShellsAndRefusesWhatItCannot) {
  // one atom with s, p, d, f and g shells: 1 + 3 + 6 + 10 + 15 functions
  MOLDIMS.natom = 1;
  ATSHELLS.nshat(1) = 5;
  for (int s = 1; s <= 5; ++s) ATSHELLS.lshat(1, s) = s;
  JOBDIMS.nfb = 35;
  const int nfb = 35, norb = 2;
  std::mt19937 g(8);
  std::uniform_real_distribution<double> u(-1, 1);
  std::vector<double> c(nfb * norb), w(nfb * norb);
  for (double& v : c) v = u(g);
  const auto c0 = c;
  const double one[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  ORBSROT(c.data(), w.data(), norb, one);
  for (int k = 0; k < nfb * norb; ++k) EXPECT_NEAR(c[k], c0[k], 1e-14);
  // R then R' gives back the coefficients in every shell
  const double e[3] = {0.5, 0.9, 2.0};
  double r[9], rt[9];
  EULROT(e, r);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) rt[i + 3 * j] = r[j + 3 * i];
  ORBSROT(c.data(), w.data(), norb, r);
  // Without this, a routine that changed nothing would pass the round trip. Index 20 is the first
  // g function of the first orbital, after 1 + 3 + 6 + 10 others.
  EXPECT_GT(std::fabs(c[20] - c0[20]), 1e-3);
  ORBSROT(c.data(), w.data(), norb, rt);
  for (int k = 0; k < nfb * norb; ++k) EXPECT_NEAR(c[k], c0[k], 1e-12);
  // first column (0, 1, 0): px becomes py
  const double q[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};
  std::fill(c.begin(), c.end(), 0.0);
  // Index 0 is the s function, so this is px; the quarter turn about z moves its whole weight to
  // index 2.
  c[1] = 1.0;
  ORBSROT(c.data(), w.data(), 1, q);
  EXPECT_NEAR(c[1], 0.0, 1e-15);
  EXPECT_NEAR(c[2], 1.0, 1e-15);
  EXPECT_NEAR(c[3], 0.0, 1e-15);

  // a pure d shell: kept under the unit rotation, refused under a real one
  ATSHELLS.lshat(1, 3) = -3;
  JOBDIMS.nfb = 34;
  ORBSROT(c.data(), w.data(), 1, one);
  std::string out = fatal_output([&] { ORBSROT(c.data(), w.data(), 1, r); });
  EXPECT_NE(out.find(" Routine orbsrot cannot rotate pure shells"), std::string::npos) << out;
  // shells that do not cover the basis functions
  ATSHELLS.lshat(1, 3) = 3;
  // The shells cover 35 functions again, one short of 36. This is refused even under the unit
  // rotation, which needs no mixing.
  JOBDIMS.nfb = 36;
  out = fatal_output([&] { ORBSROT(c.data(), w.data(), 1, one); });
  EXPECT_NE(out.find(" Routine orbsrot: the shells of the atoms cover"), std::string::npos) << out;
  // The basis count is still 36 here, yet the message expected is the one about the shell type.
  ATSHELLS.lshat(1, 5) = 6;
  out = fatal_output([&] { ORBSROT(c.data(), w.data(), 1, one); });
  EXPECT_NE(out.find(" Routine orbsrot can only do up to G"), std::string::npos) << out;
}

TEST_F(Hess, HessianFileRoundTripAndRefusals) {
  MOLDIMS.natom = 2;
  const int n = 6;
  std::vector<double> h(n * n, 0.0), back(n * n, -1.0);
  // The 4 by 4 corner holds 10 i + j, so swapped rows and columns would show: element (2, 1) is 21
  // and (1, 2) is 12.
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) h[i + n * j] = 10 * i + j;
  SAVHESS(h.data(), n, 4);
  std::int32_t nh = 0;
  RDHESS(back.data(), n, nh);
  EXPECT_EQ(nh, 4);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_EQ(back[i + n * j], h[i + n * j]);
  EXPECT_EQ(back[4], -1.0);  // outside the stored corner: untouched
  SAVHESS(h.data(), n, 0);
  RDHESS(back.data(), n, nh);
  EXPECT_EQ(nh, 0);
  // the input Hessian on unit 36 has the same layout
  SAVHESSIN(h.data(), n, 3);
  RDHESSIN(back.data(), n, nh);
  EXPECT_EQ(nh, 3);
  recio::close_all();

  // a Hessian larger than 3 natom
  std::vector<double> big(8 * 8, 1.0);
  // The writer accepts order 8, but two atoms allow 6. The reader must refuse before filling back,
  // which has room for 36 values, not 64.
  SAVHESS(big.data(), 8, 8);
  recio::close_all();
  std::string out = fatal_output([&] { RDHESS(back.data(), n, nh); });
  EXPECT_NE(out.find("rdhess: the Hessian file holds a matrix of order            8"),
            std::string::npos)
      << out;
  // a missing file
  std::remove("fort.89");
  out = fatal_output([&] { RDHESS(back.data(), n, nh); });
  EXPECT_NE(out.find("rdhess"), std::string::npos) << out;
}

TEST_F(Hess, LowerTriangleAndUpdateHistoryLayouts) {
  MOLDIMS.natom = 3;
  const int n = 9;
  std::vector<double> h(n * n);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) h[(i - 1) + n * (j - 1)] = i + 0.1 * j;
  // Order 7 gives two blocks of up to five columns. Each is headed by its first column and starts
  // at that row, so the second holds rows 6 and 7.
  const std::string out = on_unit68([&] { OUTHESS(68, h.data(), n, 7); });
  const std::string want =
      "   1\n"
      "   1  1.100000E+00\n"
      "   2  2.100000E+00  2.200000E+00\n"
      "   3  3.100000E+00  3.200000E+00  3.300000E+00\n"
      "   4  4.100000E+00  4.200000E+00  4.300000E+00  4.400000E+00\n"
      "   5  5.100000E+00  5.200000E+00  5.300000E+00  5.400000E+00  5.500000E+00\n"
      "   6  6.100000E+00  6.200000E+00  6.300000E+00  6.400000E+00  6.500000E+00\n"
      "   7  7.100000E+00  7.200000E+00  7.300000E+00  7.400000E+00  7.500000E+00\n"
      "   6\n"
      "   6  6.600000E+00\n"
      "   7  7.600000E+00  7.700000E+00\n";
  EXPECT_EQ(out, want);

  for (int i = 1; i <= 3; ++i)
    for (int k = 1; k <= 3; ++k) {
      // The arrays are addressed as columns of length 200, counted from 1: i = 2, k = 3 is element
      // 1 + 400 + 1 = 402.
      CARRY78.w78_2((i - 1) + 200 * (k - 1) + 1) = i + 0.01 * k;
      CARRY156.w156_1((i - 1) + 200 * (k - 1) + 1) = -i;
      CARRY156.w156_2((i - 1) + 200 * (k - 1) + 1) = 0.0;
      CARRY156.w156_3((i - 1) + 200 * (k - 1) + 1) = 2.0;
    }
  // The nine values of the first column of h come first, then the four arrays in turn. Within an
  // array k runs fastest (1.01, 1.02, 1.03, 2.01), and each group of nine starts on a new line.
  const std::string upd = on_unit68([&] { OUTHESC(68, h.data(), n, 9, 3); });
  const std::string wantu =
      "  1.100000E+00  2.100000E+00  3.100000E+00  4.100000E+00  5.100000E+00\n"
      "  6.100000E+00  7.100000E+00  8.100000E+00  9.100000E+00\n"
      "  1.010000E+00  1.020000E+00  1.030000E+00  2.010000E+00  2.020000E+00\n"
      "  2.030000E+00  3.010000E+00  3.020000E+00  3.030000E+00\n"
      " -1.000000E+00 -1.000000E+00 -1.000000E+00 -2.000000E+00 -2.000000E+00\n"
      " -2.000000E+00 -3.000000E+00 -3.000000E+00 -3.000000E+00\n"
      "  0.000000E+00  0.000000E+00  0.000000E+00  0.000000E+00  0.000000E+00\n"
      "  0.000000E+00  0.000000E+00  0.000000E+00  0.000000E+00\n"
      "  2.000000E+00  2.000000E+00  2.000000E+00  2.000000E+00  2.000000E+00\n"
      "  2.000000E+00  2.000000E+00  2.000000E+00  2.000000E+00\n";
  EXPECT_EQ(upd, wantu);
  // more history columns than the stored Hessian holds
  const std::string fatal = fatal_output([&] {
    // Unit 68 is connected by hand because on_unit68 is not used here; OUTHESC must then refuse 10
    // updates against order 4.
    recio::OpenSpec conn;
    conn.file = "x.out";
    recio::open(68, conn);
    OUTHESC(68, h.data(), n, 4, 10);
  });
  EXPECT_NE(fatal.find("outhesc: update count"), std::string::npos) << fatal;
}

TEST_F(Hess, CartinCountsCartesianAtoms) {
  MOLDIMS.natom = 2;
  ZMATDEF = ZmatdefBlock{};
  ZMATDEF.iztyp(1) = 2;
  ZMATDEF.iztyp(2) = 2;
  ZMATDEF.mk1(1, 1) = ZMATDEF.mk1(2, 3) = 1;
  ZMATDEF.mk2(2, 2) = 1;
  ZMATDEF.iv(1, 2) = -4;
  ZVARNAM.izvtag(4) = 2;
  ATOMFLAGS(1, 4) = 1;
  ATOMFLAGS(2, 4) = 0;
  // Starting at -1 exposes a result that CARTIN leaves unset.
  std::int32_t all = -1, nfix = -1, nscan = -1, nstar = -1, nfixq = -1;
  CARTIN(all, nfix, nscan, nstar, nfixq);
  EXPECT_EQ(all, 1);
  EXPECT_EQ(nfix, 2);
  EXPECT_EQ(nfixq, 1);
  EXPECT_EQ(nstar, 1);
  EXPECT_EQ(nscan, 1);
  // Changing the type of atom 2 takes its mk1 mark out of the count, so nfix goes from 2 to 1. It
  // still holds 2 on entry, so the count must restart at zero.
  ZMATDEF.iztyp(2) = 0;
  CARTIN(all, nfix, nscan, nstar, nfixq);
  EXPECT_EQ(all, 0);
  EXPECT_EQ(nfix, 1);
}

}  // namespace
}  // namespace tarvex
