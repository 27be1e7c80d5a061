// Shell matrices of the operations, atom-pair block transformations, grid points, polar angles.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "numlib/aoorder.h"
#include "numlib/lrot.h"
#include "recio/recio.h"
#include "state/blocks.h"
#include "support/angular.h"
#include "support/scratch.h"
#include "symmetry/shellrot.h"

namespace tarvex {
namespace {

// Angular tables (lexicographic components), unit AO/shell matrices, and two operations:
// the identity and a general rotation; one atom with s, p, d and f shells, one with s and p.
void setup() {
  // Both counters run across all nine shells: off counts the components of the shells before this
  // one, pos is the next free 1-based place in the packed matrices.
  int off = 0, pos = 1;
  for (int code = 1; code <= 9; ++code) {
    testing::lexicographic_shell(code, off);
    const int n = ANGTAB.NCARTL(code);
    for (int k = 1; k <= n; ++k) {
      // Each k owns n consecutive entries and iaosh holds the first. For code 2 (n = 3) pos comes
      // in as 2, so the starts are 2, 5 and 8, and pos leaves as 11.
      iaosh(k, code) = pos;
      for (int i = 1; i <= n; ++i, ++pos) aosh_elem(pos) = shao_elem(pos) = i == k ? 1.0 : 0.0;
    }
    off += n;
  }
  IOUNIT.iout = 6;
  SYMOPS.nsymop = 2;
  const double a = 0.4, b = 0.9;
  // Stored by columns: a turn by a about z, then by b about x. The matrix is not symmetric, so a
  // transposed use gives different numbers.
  const double R[9] = {std::cos(a), std::sin(a) * std::cos(b), std::sin(a) * std::sin(b),
                       -std::sin(a), std::cos(a) * std::cos(b), std::cos(a) * std::sin(b),
                       0.0, -std::sin(b), std::cos(b)};
  for (int j = 1; j <= 3; ++j)
    for (int i = 1; i <= 3; ++i) {
      SYMOPS.symrot(i, j, 1) = i == j ? 1.0 : 0.0;
      SYMOPS.symrot(i, j, 2) = R[(i - 1) + 3 * (j - 1)];
    }
  for (int g = 1; g <= 2; ++g) {
    const std::int32_t l6 = 6, l10 = 10, l15 = 15, t3 = 3, t4 = 4, t5 = 5, zero = 0;
    GETLROT(&SYMOPS.symrot(1, 1, g), &SYMOPS.dcrot(1, 1, g), l6, t3, zero);
    GETLROT(&SYMOPS.symrot(1, 1, g), &SHELLROT.fcrot(1, 1, g), l10, t4, zero);
    GETLROT(&SYMOPS.symrot(1, 1, g), &SHELLROT.gcrot(1, 1, g), l15, t5, zero);
    // These are counters, not a rotation: both operations get 101 to 136, so a value read back
    // tells which element was fetched. Tests that need a true d rotation must ask for "ao".
    for (int k = 1; k <= 36; ++k) SHELLROT.dsrot.data()[(g - 1) * 36 + k - 1] = 100 + k;
  }
  MOLDIMS.natom = 2;
  ATSHELLS.nshat(1) = 4;
  ATSHELLS.lshat(1, 1) = 1, ATSHELLS.lshat(1, 2) = 2, ATSHELLS.lshat(1, 3) = 3, ATSHELLS.lshat(1, 4) = 4;
  // The function counts must equal the sums over the shells set above: 1 + 3 + 6 + 10 = 20 here,
  // and 1 + 3 = 4 for the second atom.
  ATFUNCS.nbfa(1) = 20;
  ATSHELLS.nshat(2) = 2;
  ATSHELLS.lshat(2, 1) = 1, ATSHELLS.lshat(2, 2) = 2;
  ATFUNCS.nbfa(2) = 4;
}

// Dense block-diagonal R of an atom under operation g.
std::vector<double> atom_matrix(int a, int g, int n) {
  std::vector<double> R(static_cast<std::size_t>(n) * n, 0.0);
  // r is the number of functions in the shells already placed, so for atom 1 the d block starts at
  // row and column 10, counted from zero.
  int r = 0;
  for (int k = 1; k <= ATSHELLS.nshat(a); ++k) {
    const std::int32_t lt = ATSHELLS.lshat(a, k), m = ANGTAB.NCARTL(lt), one = 1;
    std::vector<double> t(m * m);
    GETROT("ao", t.data(), m, g, lt, one);
    for (int j = 0; j < m; ++j)
      for (int i = 0; i < m; ++i) R[(r + i) + n * (r + j)] = t[i + m * j];
    r += m;
  }
  return R;
}

TEST(GetrotTest, StoredAndComputedForms) {
  setup();
  std::vector<double> t(45 * 45);
  // A leading dimension of 45 fits the largest shell, code 9 with 9 * 10 / 2 components, so one
  // buffer serves every shell type here.
  const std::int32_t ld = 45, one = 1, zero = 0;
  for (const char* opt : {"ao", "sh"}) {
    GETROT(opt, t.data(), ld, 2, 1, one);
    EXPECT_EQ(t[0], 1.0);
    GETROT(opt, t.data(), ld, 2, 2, one);
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 3; ++j) EXPECT_EQ(t[(i - 1) + 45 * (j - 1)], SYMOPS.symrot(i, j, 2));
  }
  GETROT("sh", t.data(), ld, 2, 3, one);
  // Row 1, column 2 of a 6 by 6 block stored by columns is counter k = 7, hence 107.
  EXPECT_EQ(t[45 + 0], 107.0);  // dsrot(1, 2, 2)
  GETROT("ao", t.data(), ld, 2, 4, one);
  EXPECT_EQ(t[3 + 45 * 5], SHELLROT.fcrot(4, 6, 2));
  // Above g: with unit AO/shell matrices "sh" equals "ao", both GETLROT of the operation.
  std::vector<double> ref(45 * 45), s(45 * 45);
  for (std::int32_t lt = 6; lt <= 9; ++lt) {
    GETLROT(&SYMOPS.symrot(1, 1, 2), ref.data(), ld, lt, zero);
    GETROT("ao", t.data(), ld, 2, lt, one);
    GETROT("sh", s.data(), ld, 2, lt, one);
    const int n = ANGTAB.NCARTL(lt);
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) {
        EXPECT_EQ(t[i + 45 * j], ref[i + 45 * j]);
        // The "ao" result must match GETLROT exactly, while "sh" is allowed rounding error.
        EXPECT_NEAR(s[i + 45 * j], ref[i + 45 * j], 1e-14);
      }
  }
  // inorm = 0 rescales by cnrm(j) / cnrm(i).
  GETROT("ao", s.data(), ld, 2, 4, zero);
  GETROT("ao", t.data(), ld, 2, 4, one);
  // Offset 0 + 45 * 3 is row 1, column 4, so the column's norm is cnrm(4, 4) and the row's is
  // cnrm(1, 4).
  EXPECT_DOUBLE_EQ(s[0 + 45 * 3], t[0 + 45 * 3] * ANGTAB.cnrm(4, 4) / ANGTAB.cnrm(1, 4));
}

TEST(GetrotTest, IllegalCallsEndTheRun) {
  struct Row { const char* opt; std::int32_t ld, iop, lt; const char* text; };
  // In order: leading dimension 5 for the 6 components of a d shell, an unknown option, operation
  // 3 when nsymop is 2, and shell code 10 when the tables end at 9.
  for (const Row r : {Row{"ao", 5, 1, 3, " Illegal call to getrot            6           5\n"},
                      Row{"xx", 45, 1, 3, " 3)Illegal call to getrot xx\n"},
                      Row{"ao", 45, 3, 3, " 1)Illegal call to getrot            3\n"},
                      Row{"sh", 45, 1, 10, " 2)Illegal call to getrot           10\n"}}) {
    testing::ScratchDir dir("getrot");
    auto run = [&r]() {
      // Set-up and the opening of unit 6 belong inside the lambda, which runs in the death test's
      // child process; the parent only reads the file left behind.
      setup();
      recio::OpenSpec s;
      s.file = "out";
      s.status = "replace";
      recio::open(6, s);
      std::vector<double> t(45 * 45);
      const std::int32_t one = 1;
      GETROT(r.opt, t.data(), r.ld, r.iop, r.lt, one);
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(1), "");
    EXPECT_NE(testing::slurp("out").find(r.text), std::string::npos) << testing::slurp("out");
  }
}

TEST(RotmatTest, BlocksTransformAsDenseProducts) {
  setup();
  // ld exceeds na, and na differs from nb, so mixing up the leading dimension or the two atoms'
  // sizes changes the result.
  const int ld = 24, na = 20, nb = 4;
  std::vector<double> b(ld * ld, 0.0), c(ld * ld), w(ld * ld), c2(ld * ld);
  for (int j = 0; j < nb; ++j)
    for (int i = 0; i < na; ++i) b[i + ld * j] = std::sin(1.0 + i + 7.0 * j);
  // Identity: c = b.
  ROTMAT(1, 2, b.data(), c.data(), w.data(), 1, ld);
  ROTTAM(1, 2, b.data(), c2.data(), w.data(), 1, ld);
  for (int j = 0; j < nb; ++j)
    for (int i = 0; i < na; ++i) {
      EXPECT_DOUBLE_EQ(c[i + ld * j], b[i + ld * j]);
      EXPECT_DOUBLE_EQ(c2[i + ld * j], b[i + ld * j]);
    }
  ROTMAT(1, 2, b.data(), c.data(), w.data(), 2, ld);
  ROTTAM(1, 2, b.data(), c2.data(), w.data(), 2, ld);
  const auto Ra = atom_matrix(1, 2, na), Rb = atom_matrix(2, 2, nb);
  for (int j = 0; j < nb; ++j)
    for (int i = 0; i < na; ++i) {
      double s = 0.0, s2 = 0.0;
      for (int p = 0; p < na; ++p)
        for (int q = 0; q < nb; ++q) {
          // ROTMAT must give Ra b Rb^T and ROTTAM the transposed form Ra^T b Rb. The identity
          // cannot tell them apart; operation 2 can.
          s += Ra[i + na * p] * b[p + ld * q] * Rb[j + nb * q];
          s2 += Ra[p + na * i] * b[p + ld * q] * Rb[q + nb * j];
        }
      EXPECT_NEAR(c[i + ld * j], s, 1e-13);
      EXPECT_NEAR(c2[i + ld * j], s2, 1e-13);
    }
}

TEST(RtopolTest, AxesAndReversedDirections) {
  const double pi = 4.0 * std::atan(1.0);
  struct Row { double v[3]; double theta, phi; };
  // Phi is kept within 0 to pi by reversing directions: (-1, -1, 1) is taken as (1, 1, -1), giving
  // phi = pi / 4 and theta past pi / 2. A vector almost on the z axis gets phi = 0 without
  // reversal, and the sign of a zero y decides between phi 0 and pi for x = -1.
  for (const Row r : {Row{{0, 0, 0}, 0, 0}, Row{{0, -1, 0}, pi / 2, pi / 2}, Row{{0, 0, -1}, pi, 0},
                      Row{{1, 1, 0}, pi / 2, pi / 4}, Row{{-1, -1, 1}, pi - std::atan2(std::sqrt(2.0), 1.0), pi / 4},
                      Row{{1e-9, -1e-9, 2}, std::atan2(std::sqrt(2e-18), 2.0), 0},
                      Row{{-1, -0.0, 0}, pi / 2, 0}, Row{{-1, 0.0, 0}, pi / 2, pi}}) {
    // Starting values outside the valid range make an output left unset fail the checks.
    double th = -1, ph = -1;
    RTOPOL(r.v, th, ph);
    EXPECT_NEAR(th, r.theta, 1e-15) << r.v[0] << " " << r.v[1] << " " << r.v[2];
    EXPECT_NEAR(ph, r.phi, 1e-15);
    EXPECT_GE(ph, 0.0);
    EXPECT_LE(ph, pi);
  }
  const double a[3] = {1, 2, 3}, b[3] = {-2, 0.5, 4};
  double c[3];
  CROSS(a, b, c);
  // Small binary fractions make the products exact, so equality without a tolerance holds: c is
  // (6.5, -10, 4.5).
  EXPECT_EQ(c[0], 2 * 4 - 3 * 0.5);
  EXPECT_EQ(c[1], 3 * -2 - 1 * 4);
  EXPECT_EQ(c[2], 1 * 0.5 - 2 * -2);
}

TEST(SymxyzTest, SpreadsABatchOverTheGridOperations) {
  setup();
  SYMFLAGS.ngrdop = 2;
  SYMOPS.igrdop(1) = 1;
  SYMOPS.igrdop(2) = 2;
  // The first index is the atom and the second the operation: operation 2 exchanges the two atoms.
  SYMOPS.iopmap(1, 1) = 1, SYMOPS.iopmap(2, 1) = 2;
  SYMOPS.iopmap(1, 2) = 2, SYMOPS.iopmap(2, 2) = 1;
  // The batch is stored as four columns of 128: x, y, z and the weight, with only the first three
  // rows filled.
  std::vector<double> p(128 * 4, 0.0);
  for (int i = 0; i < 3; ++i) {
    p[i] = 1.0 + i, p[i + 128] = -0.5 * i, p[i + 256] = 2.0, p[i + 384] = 0.3 * (i + 1);
  }
  const std::vector<double> orig = p;
  // flag must be 0 before the first call of a batch and be carried to the next one; it records
  // that the weights are already divided by ngrdop.
  std::int32_t iat[2] = {1, 2}, flag = 0;
  SYMXYZ(1, 2, 3, flag, p.data(), iat);
  EXPECT_EQ(flag, 1);
  for (int i = 0; i < 3; ++i) {
    EXPECT_DOUBLE_EQ(p[i], orig[i]);
    EXPECT_DOUBLE_EQ(p[i + 384], orig[i + 384] / 2);
  }
  // Because operation 1 is the identity, p still holds the original points here, so the result can
  // be compared with symrot of operation 2 times orig.
  SYMXYZ(2, 2, 3, flag, p.data(), iat);
  EXPECT_EQ(iat[0], 2);
  EXPECT_EQ(iat[1], 1);
  for (int i = 0; i < 3; ++i) {
    for (int c = 1; c <= 3; ++c) {
      double s = 0;
      for (int d = 1; d <= 3; ++d) s += SYMOPS.symrot(c, d, 2) * orig[i + 128 * (d - 1)];
      EXPECT_NEAR(p[i + 128 * (c - 1)], s, 1e-15);
    }
    // Still half, not a quarter: the first point's weight goes from 0.3 to 0.15 in the first call
    // and stays there.
    EXPECT_DOUBLE_EQ(p[i + 384], orig[i + 384] / 2);
  }
}

}  // namespace
}  // namespace tarvex
