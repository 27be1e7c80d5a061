// Principal-axis alignment, Euler angles and the Levenberg-Marquardt fit of geometries.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "numlib/alignment.h"
#include "recio/recio.h"
#include "state/blocks.h"
#include "support/scratch.h"

namespace tarvex {
namespace {

using testing::ScratchDir;
using testing::slurp;

// Rotations, rigid-body fits and the small linear algebra under them are tested by round trips,
// difference quotients and systems with known answers. Coordinates are held as 200 rows by 3
// columns with indices from 1, so atom 2's y is element 201. Most fits start from a random
// molecule, move it by a known rotation and shift, and ask the library to recover them. Atom
// count, flags and masses travel through shared state blocks, which the fixture resets before each
// test and the molecule builder fills. Calls that must end the run are made in a child process
// whose output file is then searched.
double& g(std::vector<double>& x, int i, int k) { return x[(i - 1) + 200 * (k - 1)]; }

class Alignment : public ::testing::Test {
 protected:
  // The state blocks outlive a test, so leftovers from an earlier one would change the result of
  // the next. With all flags zero no atom counts until molecule() sets them.
  void SetUp() override {
    recio::close_all();
    JOBOPTS.iprt.fill(0);
    IOUNIT.iout = 6;
    ATOMFLAGS.fill(0);
    ATPROPS.atmass.fill(0.0);
  }
  void TearDown() override { recio::close_all(); }

  // n atoms scattered over a few bohr, counted, with masses.
  std::vector<double> molecule(int n, unsigned seed = 7) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(-2.0, 2.0);
    std::vector<double> x(600, 0.0);
    // A side effect that moved() and the library calls rely on: the atom count is that of the
    // latest molecule made.
    MOLDIMS.natom = n;
    for (int i = 1; i <= n; ++i) {
      for (int k = 1; k <= 3; ++k) g(x, i, k) = u(gen);
      // These two flags together make the centre a counted atom; the dummy-centre test clears
      // both.
      ATOMFLAGS(i, 1) = 1;
      ATOMFLAGS(i, 4) = 1;
      // Unequal masses, 2 for the first atom and 3 for the second, keep the centre of mass apart
      // from the plain average of the positions.
      ATPROPS.atmass(i) = 1.0 + i;
    }
    return x;
  }
  // y_i = R (x_i - c) + d, c the centre of mass of x.
  std::vector<double> moved(std::vector<double> x, const double* r, const double* d) {
    // The centre is taken over all atoms, whatever their flags, so a dummy centre with a mass
    // pulls on it too. That only shifts the whole copy and leaves its rotation as given.
    double c[3] = {0, 0, 0}, m = 0;
    const int n = MOLDIMS.natom;
    for (int i = 1; i <= n; ++i) {
      m += ATPROPS.atmass(i);
      for (int k = 1; k <= 3; ++k) c[k - 1] += ATPROPS.atmass(i) * g(x, i, k);
    }
    for (double& v : c) v /= m;
    std::vector<double> y(600, 0.0);
    for (int i = 1; i <= n; ++i)
      for (int k = 1; k <= 3; ++k) {
        double s = 0;
        // r is stored by columns, so R(k, q) sits at (k - 1) + 3 (q - 1).
        for (int q = 1; q <= 3; ++q) s += r[(k - 1) + 3 * (q - 1)] * (g(x, i, q) - c[q - 1]);
        g(y, i, k) = s + d[k - 1];
      }
    return y;
  }
  template <typename F>
  std::string fatal_output(F f) {
    // The statement runs in a child process, so the output unit and the state that f changes stay
    // as they were in the parent; only the file comes back. Status "replace" lets a test call this
    // twice without finding the first message again.
    EXPECT_EXIT(
        {
          recio::OpenSpec conn;
          conn.file = "fatal.txt";
          conn.status = "replace";
          recio::open(66, conn);
          IOUNIT.iout = 66;
          f();
        },
        ::testing::ExitedWithCode(1), "");
    return slurp(dir_.path() / "fatal.txt");
  }
  ScratchDir dir_{"alignment"};
};

TEST_F(Alignment, EulerMatrixIsAProperRotationAndInvertible) {
  // The middle angle lies strictly between 0 and pi in each case. At either end the other two
  // angles are no longer determined separately.
  const double cases[][3] = {{0.3, 1.1, -2.0}, {-2.9, 0.2, 0.7}, {1.0, 2.8, 3.0}, {0.0, 0.5, 0.0}};
  for (const auto& e : cases) {
    double r[9], back[9], eu[3];
    EULROT(e, r);
    // R'R = 1
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        double s = 0;
        for (int k = 0; k < 3; ++k) s += r[k + 3 * i] * r[k + 3 * j];
        EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 1e-14);
      }
    INVEUL(r, eu);
    // Comparing the rebuilt matrix tests the first and third angles without fixing the range in
    // which INVEUL returns them.
    EULROT(eu, back);
    for (int k = 0; k < 9; ++k) EXPECT_NEAR(back[k], r[k], 1e-12);
    EXPECT_NEAR(eu[1], e[1], 1e-12);  // theta in (0, pi) is unique
  }
}

TEST_F(Alignment, InverseEulerOfUnitAndOfRotationsAboutZ) {
  const double one[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  double eu[3];
  INVEUL(one, eu);
  EXPECT_EQ(eu[0], 0.0);
  EXPECT_EQ(eu[1], 0.0);
  EXPECT_EQ(eu[2], 0.0);
  // With theta = 0 only the sum of the other two angles matters, and INVEUL is expected to put all
  // of it in the first. For a = M_PI the sine is about 1.2e-16, still positive, and the answer is
  // +pi, not -pi.
  for (double a : {0.4, -1.3, 3.0, M_PI}) {
    const double r[9] = {std::cos(a), std::sin(a), 0, -std::sin(a), std::cos(a), 0, 0, 0, 1};
    INVEUL(r, eu);
    EXPECT_NEAR(eu[0], a, 1e-12);
    EXPECT_EQ(eu[1], 0.0);
    EXPECT_EQ(eu[2], 0.0);
  }
  // theta = pi: no division by the vanishing sine, and the matrix comes back.
  const double e[3] = {0.7, M_PI, 0.0};
  double r[9], back[9];
  EULROT(e, r);
  INVEUL(r, eu);
  // At theta = pi different pairs of first and third angles give one matrix, so the matrices are
  // compared and not the angles.
  EULROT(eu, back);
  for (int k = 0; k < 9; ++k) {
    EXPECT_FALSE(std::isnan(eu[k % 3]));
    EXPECT_NEAR(back[k], r[k], 1e-12);
  }
}

TEST_F(Alignment, DerivativesMatchDifferences) {
  const double e[3] = {0.4, 1.2, -0.8};
  double d[3][9];
  DEULROT(e, d[0], d[1], d[2]);
  for (int p = 0; p < 3; ++p) {
    double ep[3] = {e[0], e[1], e[2]}, em[3] = {e[0], e[1], e[2]};
    // Central differences with a step of 1e-6: truncation is of order 1e-12 and rounding of order
    // 1e-10, both well below the 1e-8 allowed.
    ep[p] += 1e-6;
    em[p] -= 1e-6;
    double rp[9], rm[9];
    EULROT(ep, rp);
    EULROT(em, rm);
    for (int k = 0; k < 9; ++k) EXPECT_NEAR(d[p][k], (rp[k] - rm[k]) / 2e-6, 1e-8);
  }
  // Index 6 is R(1,3) and index 2 is R(3,1), one element of each vanishing column or row.
  EXPECT_EQ(d[0][6], 0.0);  // by phi: third column zero
  EXPECT_EQ(d[2][2], 0.0);  // by psi: third row zero
}

TEST_F(Alignment, UnrotmolFindsTheRotation) {
  auto x1 = molecule(6);
  double e[3] = {0.9, 1.3, -0.4}, r0[9], d[3] = {0.5, -1.0, 2.0};
  EULROT(e, r0);
  auto x2 = moved(x1, r0, d);
  double r[9], dev = 1;
  std::int32_t iok = 0;
  // The matrix returned carries the first geometry onto the second. The shift d must drop out, as
  // there is no argument to return it in.
  UNROTMOL(x1.data(), x2.data(), r, iok, dev);
  EXPECT_EQ(iok, 1);
  EXPECT_LT(dev, 1e-12);
  for (int k = 0; k < 9; ++k) EXPECT_NEAR(r[k], r0[k], 1e-12);
  // the same geometry twice: the unit matrix
  UNROTMOL(x1.data(), x1.data(), r, iok, dev);
  for (int k = 0; k < 9; ++k) EXPECT_NEAR(r[k], k % 4 == 0 ? 1.0 : 0.0, 1e-13);
  EXPECT_EQ(iok, 1);
}

TEST_F(Alignment, UnrotmolOneAtomAndDummyCentres) {
  auto x1 = molecule(1);
  // Starts off zero, so the check below shows that the routine writes it.
  double r[9], dev = 5;
  std::int32_t iok = 0;
  UNROTMOL(x1.data(), x1.data(), r, iok, dev);
  EXPECT_EQ(iok, 1);
  EXPECT_EQ(dev, 0.0);
  for (int k = 0; k < 9; ++k) EXPECT_EQ(r[k], k % 4 == 0 ? 1.0 : 0.0);

  // A dummy centre (no flags) may sit anywhere: it does not disturb the match.
  x1 = molecule(5);
  double e[3] = {-0.3, 0.8, 2.1}, r0[9], d[3] = {0, 0, 0};
  EULROT(e, r0);
  // The flags go before the fit but the mass stays, so moved() still counts this centre. The 30
  // bohr displacement below would ruin the match if UNROTMOL counted it as well.
  ATOMFLAGS(5, 1) = 0;
  ATOMFLAGS(5, 4) = 0;
  auto x2 = moved(x1, r0, d);
  g(x2, 5, 1) += 30.0;
  UNROTMOL(x1.data(), x2.data(), r, iok, dev);
  EXPECT_EQ(iok, 1);
  for (int k = 0; k < 9; ++k) EXPECT_NEAR(r[k], r0[k], 1e-12);
  // A real mismatch is reported by iok = 0.
  g(x2, 2, 2) += 0.5;
  UNROTMOL(x1.data(), x2.data(), r, iok, dev);
  EXPECT_EQ(iok, 0);
  EXPECT_GT(dev, 0.001);
}

TEST_F(Alignment, AlignmolFitsRotationAndTranslation) {
  auto target = molecule(5, 11);
  double e[3] = {0.2, 0.4, -0.3}, r0[9], d[3] = {1.0, 2.0, -0.5};
  EULROT(e, r0);
  auto test = moved(target, r0, d);
  // a little noise so that the fit has work to do beyond the closed form
  g(test, 3, 1) += 1e-3;
  // ALIGNMOL overwrites the test geometry with the fitted one, so the starting distance has to be
  // measured on a copy.
  const auto test0 = test;
  double r[9], t[3], chisq = -1;
  ALIGNMOL(target.data(), test.data(), r, t, 1, 1, chisq);
  double rms = 0, rms0 = 0;
  for (int i = 1; i <= 5; ++i)
    for (int k = 1; k <= 3; ++k) {
      rms += std::pow(g(test, i, k) - g(target, i, k), 2);
      rms0 += std::pow(g(const_cast<std::vector<double>&>(test0), i, k) - g(target, i, k), 2);
    }
  // A disturbance of 1e-3 in one of 15 coordinates gives a root mean square of about 2.6e-4 before
  // the fit absorbs any of it, which leaves room below the limit.
  EXPECT_LT(std::sqrt(rms / 15), 1e-3);
  // rms0 is a plain sum of squares; it shows that the geometries were far apart to begin with.
  EXPECT_GT(rms0, 1.0);
  EXPECT_GE(chisq, 0.0);
  EXPECT_LT(chisq, 1e-5);
}

TEST_F(Alignment, BestrotWithNothingToFitStopsAfterThreeSteps) {
  auto target = molecule(3);
  std::vector<double> w = {1, 1, 1};
  double e[3] = {0.1, 0.2, 0.3}, t[3] = {0, 0, 0}, chisq = 0;
  const double c0[3] = {0, 0, 0};
  // The centre of rotation is shared state and not an argument of BESTROT, so it has to be set
  // before the call.
  set_rotfunc_centre(c0);
  // Turns on the iteration lines that are counted below.
  JOBOPTS.iprt(70) = 2;
  recio::OpenSpec conn;
  conn.file = "bestrot.txt";
  conn.status = "replace";
  recio::open(66, conn);
  IOUNIT.iout = 66;
  // The two zeros hold both the rotation and the translation, so no step can improve chisq and the
  // loop has to stop by its own count.
  BESTROT(target.data(), target.data(), w.data(), e, t, 0, 0, chisq);
  // This test writes in its own process, so the unit is closed before the file is read and the
  // output goes back to unit 6.
  recio::close(66);
  IOUNIT.iout = 6;
  // Held parameters must come back unchanged to the last bit, hence equality.
  EXPECT_EQ(e[0], 0.1);
  EXPECT_EQ(e[2], 0.3);
  const std::string out = slurp("bestrot.txt");
  EXPECT_NE(out.find(" Iter: "), std::string::npos);
  std::size_t n = 0;
  for (std::size_t p = out.find(" Iter: "); p != std::string::npos; p = out.find(" Iter: ", p + 1)) ++n;
  EXPECT_EQ(n, 5u);  // the start line, the step away from chisq = 0 and three quiet steps
}

TEST_F(Alignment, BestrotRefusesNotANumber) {
  auto target = molecule(3);
  auto test = target;
  // One bad coordinate is enough. Comparisons with a NaN are false, so a test on the progress of
  // chisq could not be relied on to stop the fit.
  g(test, 2, 2) = std::nan("");
  std::vector<double> w = {1, 1, 1};
  const std::string out = fatal_output([&] {
    double e[3] = {0, 0, 0}, t[3] = {0, 0, 0}, chisq = 0;
    BESTROT(target.data(), test.data(), w.data(), e, t, 1, 1, chisq);
  });
  EXPECT_NE(out.find(" bestrot: coordinates, weights or start values that are not numbers"),
            std::string::npos)
      << out;
}

TEST_F(Alignment, GaussjInvertsAndSolves) {
  // The arrays have more rows than the system, so a mix-up of the order n and the row stride np
  // would show.
  const int n = 4, np = 5;
  std::vector<double> a(np * np, 0.0), b(np * 2, 0.0);
  const double m[4][4] = {{4, 1, 0, 2}, {1, 3, 1, 0}, {0, 1, 5, 1}, {2, 0, 1, 6}};
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) a[i + np * j] = m[i][j];
  // Two right-hand sides solved in one call: (1, 2, 3, 4) and all ones.
  for (int i = 0; i < n; ++i) {
    b[i] = i + 1.0;
    b[i + np] = 1.0;
  }
  // The matrix is replaced by its inverse and the right-hand sides by the solutions, so the checks
  // multiply by the untouched m.
  GAUSSJ(a.data(), n, np, b.data(), 2, 2);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      double s = 0;
      for (int k = 0; k < n; ++k) s += m[i][k] * a[k + np * j];
      EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 1e-13);
    }
  for (int c = 0; c < 2; ++c)
    for (int i = 0; i < n; ++i) {
      double s = 0;
      for (int k = 0; k < n; ++k) s += m[i][k] * b[k + np * c];
      EXPECT_NEAR(s, c == 0 ? i + 1.0 : 1.0, 1e-13);
    }
}

TEST_F(Alignment, GaussjLimitsAndSingularMatrix) {
  {
    // The largest order accepted; 1201 below is the first one refused.
    const int n = 1200;
    std::vector<double> a(static_cast<std::size_t>(n) * n, 0.0), b(n, 1.0);
    for (int i = 0; i < n; ++i) a[i + static_cast<std::size_t>(n) * i] = 2.0;
    GAUSSJ(a.data(), n, n, b.data(), 1, 1);
    EXPECT_DOUBLE_EQ(b[0], 0.5);
    EXPECT_DOUBLE_EQ(b[n - 1], 0.5);
  }
  std::string out = fatal_output([] {
    // One element is enough only because the size check must end the run before the arrays are
    // read.
    std::vector<double> a(1, 1.0), b(1, 1.0);
    GAUSSJ(a.data(), 1201, 1201, b.data(), 1, 1);
  });
  EXPECT_NE(out.find(" problem too big for gaussj\n n > nmax :1201"), std::string::npos);
  out = fatal_output([] {
    // The second row is twice the first: 1 * 4 - 2 * 2 = 0.
    double a[4] = {1, 2, 2, 4}, b[2] = {1, 1};
    GAUSSJ(a, 2, 2, b, 1, 1);
  });
  EXPECT_NE(out.find("singular matrix passed to gaussj"), std::string::npos);
}

TEST_F(Alignment, FatalArgumentChecks) {
  // Two atoms give 3 * 2 = 6 coordinates, so index 7 is the first one out of range.
  MOLDIMS.natom = 2;
  std::string out = fatal_output([] {
    double x[6] = {}, a[6] = {}, dy[6], y;
    ROTFUNC(x, a, 7, y, dy, 6);
  });
  EXPECT_NE(out.find(" index out of bounds in rotfunc\n ix =     7,  nat3 =     6"), std::string::npos);
  out = fatal_output([] {
    double r[9];
    AXISROT(3, 0.5, r);
  });
  EXPECT_NE(out.find(" Bad axis in axisrot:"), std::string::npos);
  out = fatal_output([] {
    // Parameter 1 appears twice and 2 is absent, so this is no ordering of 1 to 3.
    std::int32_t lista[3] = {1, 1, 3};
    double x[3] = {}, y[3] = {}, sig[3] = {1, 1, 1}, a[3] = {}, cv[9], al[9], be[3], chisq = 0,
           alamda = -1;
    MOLDIMS.natom = 1;
    MRQMIN(x, y, sig, 3, a, 3, lista, 2, cv, al, be, 3, chisq, ROTFUNC, alamda);
  });
  EXPECT_NE(out.find("mrqmin found improper permutation in lista\n   1   1   3"), std::string::npos);
}

TEST_F(Alignment, CovsrtSpreadsOverHeldParameters) {
  // Two fitted parameters (3 and 1) of three; the fitted covariance [[a, b], [b, c]].
  double cv[9] = {2, 5, 0, 5, 7, 0, 0, 0, 0};
  // Row 1 of the packed block belongs to parameter 3 and row 2 to parameter 1. The variance 2
  // therefore moves to (3,3), 7 to (1,1) and the covariance 5 to (1,3) and (3,1), while the held
  // parameter 2 gets zeros.
  const std::int32_t lista[3] = {3, 1, 2};
  COVSRT(cv, 3, 3, lista, 2);
  auto C = [&](int i, int j) { return cv[(i - 1) + 3 * (j - 1)]; };
  EXPECT_EQ(C(3, 3), 2.0);
  EXPECT_EQ(C(1, 1), 7.0);
  EXPECT_EQ(C(1, 3), 5.0);
  EXPECT_EQ(C(3, 1), 5.0);
  EXPECT_EQ(C(2, 2), 0.0);
  EXPECT_EQ(C(1, 2), 0.0);
}

TEST_F(Alignment, AxisRotationsAndRotxyz) {
  double r[9];
  AXISROT(1, M_PI / 2, r);
  // A positive quarter turn about x carries y onto z and z onto -y.
  EXPECT_NEAR(r[5], 1.0, 1e-15);   // R(3,2)
  EXPECT_NEAR(r[7], -1.0, 1e-15);  // R(2,3)
  AXISROT(2, M_PI / 2, r);
  // About y the positive turn carries z onto x and x onto -z.
  EXPECT_NEAR(r[6], 1.0, 1e-15);   // R(1,3)
  EXPECT_NEAR(r[2], -1.0, 1e-15);  // R(3,1)
  std::vector<double> x(600, 0.0);
  g(x, 1, 1) = 2.0;
  g(x, 1, 3) = 1.0;
  const double c[3] = {1.0, 0.0, 1.0};
  // Uses the turn about y left in r. The centre is not added back afterwards: z ends at -1, where
  // adding it would give 0.
  ROTXYZ(1, x.data(), r, c);  // R (x - c) with x - c = (1, 0, 0)
  EXPECT_NEAR(g(x, 1, 1), 0.0, 1e-15);
  EXPECT_NEAR(g(x, 1, 3), -1.0, 1e-15);
}

}  // namespace
}  // namespace tarvex
