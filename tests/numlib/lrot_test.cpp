// Shell rotation matrices against the direct expansion of the rotated monomials.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "numlib/lrot.h"
#include "recio/recio.h"
#include "state/blocks.h"
#include "support/angular.h"
#include "support/output.h"
#include "support/scratch.h"

namespace tarvex {
namespace {

// Components in lexicographic order, powers plus one, unit-normalising factors; the component
// table of record 87.
void angular_tables() {
  // Both tables are cleared first, then the shells are laid out one after another. The offset may
  // grow only after lexicographic_shell has run, because that call fills the NCARTL entry added
  // here: type 1 has 1 component, type 3 has 6 and type 9 has 45.
  ANGTAB.NCARTL.fill(0);
  ANGTAB.LOFFSET.fill(0);
  int off = 0;
  for (int code = 1; code <= 9; ++code) {
    testing::lexicographic_shell(code, off);
    off += ANGTAB.NCARTL(code);
  }
  IOUNIT.iout = 6;
}

using Poly = std::map<std::tuple<int, int, int>, double>;

// x^a y^b z^c at the mapped point r x, expanded in monomials of x.
Poly rotated_monomial(const double* r, int a, int b, int c) {
  // Starts from the constant 1 and multiplies once per power by the linear form in row m of r. For
  // x y under x -> -y, y -> x, the first factor gives -y and the second -x y.
  Poly p{{{0, 0, 0}, 1.0}};
  const int pw[3] = {a, b, c};
  for (int m = 0; m < 3; ++m)
    for (int q = 0; q < pw[m]; ++q) {
      // Each product goes into a fresh map, since adding to p while walking it would feed new
      // terms back into the same multiplication. Terms that reach the same powers add up in one
      // entry.
      Poly np;
      for (const auto& [e, v] : p)
        for (int d = 0; d < 3; ++d) {
          auto e2 = e;
          if (d == 0) ++std::get<0>(e2);
          if (d == 1) ++std::get<1>(e2);
          if (d == 2) ++std::get<2>(e2);
          np[e2] += v * r[m + 3 * d];
        }
      p = np;
    }
  return p;
}

// Builds Rz(a) Ry(b) Rz(c) as a column-major 3 by 3 matrix, the layout in which rotated_monomial
// reads element (m, d) as r[m + 3 * d].
std::vector<double> rotation(double a, double b, double c) {
  const double ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b), cc = std::cos(c), sc = std::sin(c);
  const double Rz1[9] = {ca, sa, 0, -sa, ca, 0, 0, 0, 1}, Ry[9] = {cb, 0, -sb, 0, 1, 0, sb, 0, cb},
               Rz2[9] = {cc, sc, 0, -sc, cc, 0, 0, 0, 1};
  auto mul = [](const double* x, const double* y) {
    std::vector<double> z(9, 0.0);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 3; ++k) z[i + 3 * j] += x[i + 3 * k] * y[k + 3 * j];
    return z;
  };
  const auto t = mul(Rz1, Ry);
  return mul(t.data(), Rz2);
}

class LrotTest : public ::testing::Test {
 protected:
  void SetUp() override { angular_tables(); }
};

TEST_F(LrotTest, MatchesTheExpansionOfRotatedMonomialsUpToTypeNine) {
  // A general rotation and a general (non-orthogonal) linear map.
  std::vector<std::vector<double>> maps = {rotation(0.3, 1.1, -0.7), {0.9, -0.2, 0.4, 0.3, 1.2, -0.5, 0.1, 0.6, 0.8}};
  for (const auto& r : maps)
    for (std::int32_t lt = 1; lt <= 9; ++lt) {
      // The leading dimension is 45 for each type, so smaller shells fill just a corner of the
      // matrix, and type 9 fills it completely.
      const std::int32_t n = ANGTAB.NCARTL(lt), ld = 45, zero = 0;
      std::vector<double> t(45 * 45, 7.0), t1(45 * 45, 7.0), rt(9);
      GETLROT(r.data(), t.data(), ld, lt, zero);
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) rt[i + 3 * j] = r[j + 3 * i];
      GETLROT1(rt.data(), t1.data(), ld, lt, zero);
      for (int j = 1; j <= n; ++j) {
        const Poly p = rotated_monomial(r.data(), ANGTAB.ipow(j, lt, 1) - 1, ANGTAB.ipow(j, lt, 2) - 1,
                                        ANGTAB.ipow(j, lt, 3) - 1);
        for (int c = 1; c <= n; ++c) {
          const auto key = std::make_tuple(ANGTAB.ipow(c, lt, 1) - 1, ANGTAB.ipow(c, lt, 2) - 1, ANGTAB.ipow(c, lt, 3) - 1);
          const auto it = p.find(key);
          // Row j is the mapped component j expanded in the components c. Since both are
          // normalised, the plain monomial coefficient is multiplied by cnrm(j) and divided by
          // cnrm(c).
          const double want = (it == p.end() ? 0.0 : it->second) * ANGTAB.cnrm(j, lt) / ANGTAB.cnrm(c, lt);
          // The tolerance grows with entries above 1, because high powers of a general map can
          // give large coefficients, and stays absolute for small ones.
          const double scale = std::max(1.0, std::fabs(want));
          EXPECT_NEAR(t[(j - 1) + 45 * (c - 1)], want, 1e-13 * scale) << "type " << lt << " row " << j << " col " << c;
          // The companion on the transposed map is the transpose.
          EXPECT_NEAR(t1[(c - 1) + 45 * (j - 1)], want, 1e-13 * scale);
        }
      }
    }
}

TEST_F(LrotTest, IdentityInversionAndQuarterTurn) {
  const double I[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1}, inv[9] = {-1, 0, 0, 0, -1, 0, 0, 0, -1};
  const double quarter[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};  // [[0,-1,0],[1,0,0],[0,0,1]]
  // A leading dimension of 15 is exactly the component count of type 5, the largest shell in the
  // loop.
  const std::int32_t ld = 15, zero = 0;
  for (std::int32_t lt = 1; lt <= 5; ++lt) {
    std::vector<double> t(ld * ld);
    GETLROT(I, t.data(), ld, lt, zero);
    for (int i = 1; i <= ANGTAB.NCARTL(lt); ++i)
      for (int j = 1; j <= ANGTAB.NCARTL(lt); ++j) EXPECT_EQ(t[(i - 1) + ld * (j - 1)], i == j ? 1.0 : 0.0);
  }
  std::vector<double> d(36), f(100);
  const std::int32_t l6 = 6, l10 = 10, t3 = 3, t4 = 4;
  // Inversion multiplies a monomial of degree n by (-1)^n, so the degree 2 shell gives the
  // identity and the degree 3 shell its negative.
  GETLROT(inv, d.data(), l6, t3, zero);
  GETLROT(inv, f.data(), l10, t4, zero);
  for (int i = 1; i <= 6; ++i)
    for (int j = 1; j <= 6; ++j) EXPECT_EQ(d[(i - 1) + 6 * (j - 1)], i == j ? 1.0 : 0.0);
  for (int i = 1; i <= 10; ++i)
    for (int j = 1; j <= 10; ++j) EXPECT_EQ(f[(i - 1) + 10 * (j - 1)], i == j ? -1.0 : 0.0);
  // The call overwrites the inversion result in d. Only rows 1 and 2 are checked, and each has a
  // single nonzero entry.
  GETLROT(quarter, d.data(), l6, t3, zero);
  // d order xx, xy, xz, yy, yz, zz: xx -> yy, xy -> -xy.
  for (int c = 1; c <= 6; ++c) {
    EXPECT_EQ(d[0 + 6 * (c - 1)], c == 4 ? 1.0 : 0.0);
    EXPECT_EQ(d[1 + 6 * (c - 1)], c == 2 ? -1.0 : 0.0);
  }
}

TEST_F(LrotTest, PShellIsTheMapItselfAndLeavesTheRestAlone) {
  const double r[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  // The preset -5.0 reveals writes outside the 3 by 3 block: t[3] lies just below its first column
  // and t[24] is the last element of the array.
  std::vector<double> t(25, -5.0);
  const std::int32_t ld = 5, lt = 2, zero = 0;
  GETLROT(r, t.data(), ld, lt, zero);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_EQ(t[i + 5 * j], r[i + 3 * j]);
  EXPECT_EQ(t[3], -5.0);
  EXPECT_EQ(t[24], -5.0);
}

TEST_F(LrotTest, PrintsTheMatrixAtLevelTwo) {
  testing::ScratchDir dir("lrotprint");
  // Output must be redirected before the call, and unit 6 closed before the file is read, so that
  // the comparison sees the whole text.
  testing::to_out_file();
  const double I[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  std::vector<double> t(36);
  // Level two turns the printing on; the other calls in these tests pass zero.
  const std::int32_t ld = 6, lt = 3, two = 2;
  GETLROT(I, t.data(), ld, lt, two);
  recio::close(6);
  EXPECT_EQ(testing::slurp("out"),
            "  transformation for shell            3\n"
            " 1.0000 0.0000 0.0000 0.0000 0.0000 0.0000\n 0.0000 1.0000 0.0000 0.0000 0.0000 0.0000\n"
            " 0.0000 0.0000 1.0000 0.0000 0.0000 0.0000\n 0.0000 0.0000 0.0000 1.0000 0.0000 0.0000\n"
            " 0.0000 0.0000 0.0000 0.0000 1.0000 0.0000\n 0.0000 0.0000 0.0000 0.0000 0.0000 1.0000\n");
}

TEST_F(LrotTest, LeadingDimensionBelowTheComponentsIsFatal) {
  testing::ScratchDir dir("lrotld");
  // The lambda opens the output itself because it runs in the child process of EXPECT_EXIT. The
  // parent then reads the file left behind.
  auto run = []() {
    testing::to_out_file();
    const double I[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::vector<double> t(36);
    // Type 3 has six components, one more than this leading dimension, and the message reports
    // both numbers, 6 and then 5.
    const std::int32_t ld = 5, lt = 3, zero = 0;
    GETLROT1(I, t.data(), ld, lt, zero);
  };
  EXPECT_EXIT(run(), ::testing::ExitedWithCode(1), "");
  EXPECT_NE(testing::slurp("out").find(" Illegal call to getlrot            6           5\n"), std::string::npos);
}

}  // namespace
}  // namespace tarvex
