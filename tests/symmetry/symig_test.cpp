// Symmetry-pure trial orbitals on small hand-made jobs: block symmetrisation with energies,
// the projection without energies, the switch-off road, unusable functions, the fatal checks.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "files/strip_store.h"
#include "frame/memory.h"
#include "recio/recio.h"
#include "state/blocks.h"
#include "support/scratch.h"
#include "symmetry/small_state.h"
#include "symmetry/symig.h"

namespace tarvex {
namespace {

using symtest::log_text;
using symtest::out_text;
using symtest::small_state;

using Mat = std::vector<double>;

// Returns the strip stored under the label as a column-major matrix; the shape must be the one
// wanted by the caller, since it sizes both the buffer and the read.
Mat strip(int label, int nrow, int ncol) {
  Mat m(static_cast<std::size_t>(nrow) * ncol);
  RDSTRIP(nrow, ncol, label, 0, m.data());
  return m;
}

// Row i and column j count from 1 and n is the number of rows: el(m, 4, 3, 2) is m[2 + 4], that is
// m[6].
double el(const Mat& m, int n, int i, int j) { return m[(i - 1) + static_cast<std::size_t>(n) * (j - 1)]; }

// Occupied projector of the first k columns.
Mat projector(const Mat& c, int n, int k) {
  // The sum does not change when the k columns are rotated among themselves or change sign, so two
  // sets can be compared by the space they span.
  Mat p(static_cast<std::size_t>(n) * n, 0.0);
  for (int i = 1; i <= k; ++i)
    for (int b = 1; b <= n; ++b)
      for (int a = 1; a <= n; ++a) p[(a - 1) + n * (b - 1)] += el(c, n, a, i) * el(c, n, b, i);
  return p;
}

// Two pure orbitals on functions 1,2 (type 1) and 3,4 (type 2), mixed by angle th.
Mat mixed_pair(double th) {
  // Only the first two columns are filled; the callers store just these two as input.
  Mat c(16, 0.0);
  const double a = 0.6, b = 0.3;
  const double u[4] = {std::cos(a), std::sin(a), 0, 0}, v[4] = {0, 0, std::cos(b), std::sin(b)};
  for (int k = 0; k < 4; ++k) {
    // Since u and v are orthonormal, the two columns are orthonormal for every th. The weight of
    // the foreign type is sin(th) squared: about 1e-6 for th = 1e-3 and 0.087 for th = 0.3.
    c[k] = std::cos(th) * u[k] + std::sin(th) * v[k];
    c[4 + k] = -std::sin(th) * u[k] + std::cos(th) * v[k];
  }
  return c;
}

class SymigTest : public ::testing::Test {
 protected:
  // Closes the units while the scratch directory still exists, as dir_ is destroyed later.
  void TearDown() override { recio::close_all(); }
  testing::ScratchDir dir_{"symig"};
};

TEST_F(SymigTest, MixedOccupiedPairComesBackPureWithTheSameProjector) {
  small_state(4, {1, 1, 2, 2}, 2);
  JOBDIMS.nocc = JOBDIMS.ncore = 2;
  const Mat c = mixed_pair(1e-3);
  WRSTRIP(4, 2, 6, 0, c.data());
  const double e[2] = {-1.0, -0.5};
  ZSYMIGXV(2, 4, e);
  // The call must give back all the pool arrays it took.
  EXPECT_EQ(MEMTAB.narrays, 0);
  EXPECT_EQ(isymmo(1), 1);
  EXPECT_EQ(isymmo(2), 2);
  EXPECT_EQ(SYMFLAGS.isymm, 5);
  const Mat c6 = strip(6, 4, 4), c23 = strip(23, 4, 4);
  // Functions 3 and 4 are of type 2, so a pure orbital of type 1 has nothing in row 3; the next
  // line checks the reverse for orbital 2.
  EXPECT_NEAR(el(c6, 4, 3, 1), 0.0, 1e-15);
  EXPECT_NEAR(el(c6, 4, 1, 2), 0.0, 1e-15);
  const Mat p0 = projector(c, 4, 2), p1 = projector(c6, 4, 2);
  for (int k = 0; k < 16; ++k) EXPECT_NEAR(p0[k], p1[k], 1e-12);
  // The complement fills the rest: orthonormal columns, each of one type.
  for (int i = 1; i <= 4; ++i)
    for (int j = 1; j <= 4; ++j) {
      // The basis has unit overlap, so a plain dot product of the coefficients is the orbital
      // overlap.
      double s = 0;
      for (int k = 1; k <= 4; ++k) s += el(c23, 4, k, i) * el(c23, 4, k, j);
      EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 1e-13);
    }
  // Each type has two functions and gave one orbital to the occupied pair, so one of each type
  // remains. Their order is left open.
  EXPECT_NE(isymmo(3), isymmo(4));
}

TEST_F(SymigTest, EnergyShiftDependsOnTheLargestEnergy) {
  struct Row { double emax; const char* shift; };
  // An energy of -0.3 with the shift of -200 comes to -200.3, and 50 with -300 to -250; -150 is
  // already low enough that no shift is printed.
  for (const Row r : {Row{-0.3, "-200.0"}, Row{50.0, "-300.0"}, Row{-150.0, nullptr}}) {
    small_state(4, {1, 1, 2, 2}, 2);
    // The unit opens in append mode, so small_state has just connected it to the text of the
    // previous row. A fresh file is needed because the last row expects no shift line at all.
    std::filesystem::remove("out");
    symtest::open_text(6, "out");
    JOBDIMS.nocc = JOBDIMS.ncore = 1;
    JOBOPTS.iprt(115) = 2;
    const Mat c = mixed_pair(0.0);
    WRSTRIP(4, 2, 6, 0, c.data());
    const double e[2] = {r.emax - 1.0, r.emax};
    ZSYMIGXV(2, 4, e);
    const std::string text = out_text();
    if (r.shift) {
      const auto p = text.find(" e_off ");
      ASSERT_NE(p, std::string::npos) << text;
      EXPECT_NE(text.substr(p, 40).find(r.shift), std::string::npos) << text.substr(p, 40);
    } else {
      EXPECT_EQ(text.find(" e_off "), std::string::npos);
    }
    EXPECT_NE(text.find(" MO -> Symmetry type"), std::string::npos);
    recio::close_all();
  }
}

TEST_F(SymigTest, OneTypeLabelsEveryOrbitalOne) {
  small_state(4, {1, 1, 1, 1}, 1);
  JOBDIMS.nocc = JOBDIMS.ncore = 2;
  // A value the call cannot produce by accident here. Only two orbitals go in, yet all four labels
  // must be set.
  for (int i = 1; i <= 4; ++i) isymmo(i) = 7;
  const Mat c = mixed_pair(0.4);
  WRSTRIP(4, 2, 6, 0, c.data());
  const double e[2] = {-1.0, -0.5};
  ZSYMIGXV(2, 4, e);
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(isymmo(i), 1);
  EXPECT_EQ(SYMFLAGS.isymm, 5);
}

TEST_F(SymigTest, UnusableFunctionsComeLastInIndexOrderWithoutType) {
  // Function 4 has a small overlap eigenvalue, function 5 type 0 (and a small one too).
  small_state(5, {1, 2, 1, 2, 0}, 2);
  // Must follow small_state, which sets every eigenvalue to 1.
  SEVAL(4) = 1e-9;
  SEVAL(5) = 1e-9;
  JOBDIMS.nocc = JOBDIMS.ncore = 2;
  Mat c(10, 0.0);
  c[0] = 1.0;                          // type 1 on function 1
  // Index 5 + 1 is function 2 of orbital 2, and 5 + 3 is function 4. Once the 0.6 is cleared, the
  // 0.8 must be scaled up to 1.
  c[5 + 1] = 0.8, c[5 + 3] = 0.6;      // type 2 plus a part on function 4, cleared
  WRSTRIP(5, 2, 6, 0, c.data());
  const double e[2] = {-2.0, -1.0};
  ZSYMIGXV(2, 5, e);
  EXPECT_EQ(isymmo(1), 1);
  EXPECT_EQ(isymmo(2), 2);
  // The usable functions 1, 2 and 3 have types 1, 2 and 1; the two input orbitals use up the first
  // two, which leaves type 1 for the third place.
  EXPECT_EQ(isymmo(3), 1);
  // -1234 marks an orbital that has no type.
  EXPECT_EQ(isymmo(4), -1234);
  EXPECT_EQ(isymmo(5), -1234);
  const Mat c23 = strip(23, 5, 5);
  // The sign of an orbital is arbitrary, so only the magnitude is compared.
  EXPECT_NEAR(std::fabs(el(c23, 5, 4, 4)), 1.0, 1e-14);
  EXPECT_NEAR(std::fabs(el(c23, 5, 5, 5)), 1.0, 1e-14);
  EXPECT_NEAR(std::fabs(el(c23, 5, 2, 2)), 1.0, 1e-14);  // the cleared part is gone
}

TEST_F(SymigTest, ProjectionWithoutEnergiesKeepsEachOrbitalsOwnType) {
  small_state(4, {1, 1, 2, 2}, 2);
  JOBDIMS.nocc = JOBDIMS.ncore = 2;
  // Orbital 1 on type 1 with an amplitude of 1e-3 on type 2 (weight below the threshold).
  Mat c = mixed_pair(1e-3);
  WRSTRIP(4, 2, 6, 0, c.data());
  ZSYMXV(2);
  EXPECT_EQ(MEMTAB.narrays, 0);
  EXPECT_EQ(isymmo(1), 1);
  EXPECT_EQ(isymmo(2), 2);
  const Mat c6 = strip(6, 4, 2);
  // Exactly zero: the elements of the foreign type are cleared, not merely reduced to rounding
  // error.
  EXPECT_EQ(el(c6, 4, 3, 1), 0.0);
  // Clearing alone would leave a norm of cos(1e-3), about 0.9999995, so this tolerance proves that
  // the orbital was also normalised again.
  EXPECT_NEAR(std::hypot(el(c6, 4, 1, 1), el(c6, 4, 2, 1)), 1.0, 1e-14);
  EXPECT_EQ(SYMFLAGS.isymm, 5);
}

TEST_F(SymigTest, OrbitalOfTwoTypesSwitchesSymmetryOffAndTheRunGoesOn) {
  small_state(4, {1, 1, 2, 2}, 2);
  JOBDIMS.nocc = JOBDIMS.ncore = 2;
  // The foreign weight is now about 0.087, far too much to be cleared as noise.
  const Mat c = mixed_pair(0.3);
  WRSTRIP(4, 2, 6, 0, c.data());
  ZSYMXV(2);
  EXPECT_EQ(SYMFLAGS.isymm, 0);
  // The symmetry tables must follow the switch: one type, the group C1 and label 1 for the
  // orbitals, so that later steps find a consistent state.
  EXPECT_EQ(SYMTYPES.nsymtyp, 1);
  EXPECT_EQ(SYMTYPES.grpnam, "C1");
  EXPECT_EQ(isymmo(1), 1);
  EXPECT_EQ(isymmo(2), 1);
  EXPECT_NE(out_text().find("\n  *****************************************\n   Can't find symmetry of initial orbitals \n"
                            "            Turning symmetry off\n  *****************************************\n"),
            std::string::npos)
      << out_text();
  // The comparison covers the whole file, so the warning must be written once and with nothing
  // else in the log.
  EXPECT_EQ(log_text(), "WARNING: turning symmetry off\n");
  // The mixed orbitals are stored as they were, orthonormal.
  const Mat c6 = strip(6, 4, 2);
  for (int k = 0; k < 8; ++k) EXPECT_NEAR(c6[k], c[k], 1e-14);
}

TEST_F(SymigTest, FunctionOfTypeZeroWithAGoodEigenvalueConfusesTheCount) {
  auto run = []() {
    // small_state counts types 1 and 2 only, giving 2 + 1 = 3 functions, while all four have an
    // eigenvalue of 1. The two counts disagree.
    small_state(4, {1, 1, 2, 0}, 2);
    JOBDIMS.nocc = JOBDIMS.ncore = 1;
    Mat c(4, 0.0);
    c[0] = 1.0;
    WRSTRIP(4, 1, 6, 0, c.data());
    const double e[1] = {-1.0};
    ZSYMIGXV(1, 4, e);
  };
  EXPECT_EXIT(run(), ::testing::ExitedWithCode(1), "");
  EXPECT_NE(testing::slurp("out").find(" Confusion in symigxv            1           0"), std::string::npos)
      << testing::slurp("out");
}

// norb is passed to the call itself, while nocc, ncore and nmo go into JOBDIMS; e1 and e2 are the
// energies of the two stored orbitals.
struct FatalCase {
  const char* name;
  int norb, nocc, ncore, nmo;
  double e1, e2;
  const char* text;
};

class SymigFatal : public ::testing::TestWithParam<FatalCase> {
 protected:
  void TearDown() override { recio::close_all(); }
};

// "few" passes 1 orbital for 2 occupied ones, and "many" passes 2 where nmo is 1. In "core" and
// "occ" the first orbital lies at 70 and the second at -40, so a group that must come first stands
// 110 above the next one, which is more than the 100 allowed.
TEST_P(SymigFatal, EndsTheRunWithItsMessage) {
  const FatalCase fc = GetParam();
  testing::ScratchDir dir(fc.name);
  auto run = [&fc]() {
    small_state(4, {1, 1, 2, 2}, 2);
    JOBDIMS.nocc = fc.nocc;
    JOBDIMS.ncore = fc.ncore;
    // Has to come after small_state, which sets nmo to the number of functions.
    JOBDIMS.nmo = fc.nmo;
    const Mat c = mixed_pair(0.0);
    WRSTRIP(4, 2, 6, 0, c.data());
    const double e[2] = {fc.e1, fc.e2};
    ZSYMIGXV(fc.norb, 4, e);
  };
  EXPECT_EXIT(run(), ::testing::ExitedWithCode(1), "");
  EXPECT_NE(testing::slurp("out").find(fc.text), std::string::npos) << testing::slurp("out");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SymigFatal,
    ::testing::Values(
        FatalCase{"few", 1, 2, 2, 4, -1, -1, " Illegal call to symigxv            1           2"},
        FatalCase{"many", 2, 1, 1, 1, -1, -1, " symigxv: Cant do this case            2           1"},
        FatalCase{"core", 2, 2, 1, 4, 70.0, -40.0, " Confusion in symigxv\n  e_core_max "},
        FatalCase{"occ", 2, 1, 1, 4, 70.0, -40.0, " Confusion in symigxv\n  e_occ_max "}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SymigTest, CoreLessThanHundredAboveStillComesFirst) {
  small_state(4, {1, 1, 2, 2}, 2);
  JOBDIMS.nocc = 2;
  JOBDIMS.ncore = 1;
  const Mat c = mixed_pair(0.0);
  WRSTRIP(4, 2, 6, 0, c.data());
  // The gap is 50 - (-40) = 90, under the limit of 100, so the run goes on. Sorting by energy
  // alone would put the second orbital first.
  const double e[2] = {50.0, -40.0};
  ZSYMIGXV(2, 4, e);
  EXPECT_EQ(isymmo(1), 1);  // the core orbital (type 1) stays first
  EXPECT_EQ(isymmo(2), 2);
}

TEST(SymsplitTest, SplitsByUsageAndRefusesATypeBeyondTheColumns) {
  testing::ScratchDir dir("split");
  small_state(4, {1, 2, 0, 2}, 2);
  // Functions without a type carry -1 here, and their values belong in the last column.
  const std::int32_t use[4] = {1, 2, -1, 2};
  const double v[4] = {1, 2, 3, 4};
  // Filled with 9 so that the zeros expected below must have been written by the call.
  std::vector<double> w(12, 9.0);
  SYMSPLIT(use, v, w.data(), 3);
  // Read by columns of four: value 1 goes to column 1, values 2 and 4 to column 2, and value 3,
  // whose usage is -1, to column 3.
  const std::vector<double> want = {1, 0, 0, 0, 0, 2, 0, 4, 0, 0, 3, 0};
  EXPECT_EQ(w, want);
  double b[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  std::int32_t nbad = 0;
  double wbad = 0;
  // With a last argument of 0 the matrix is only examined. Function 3 holds 3 and 7 in the two
  // columns: it counts as one bad function, and its weight is 9 + 49 = 58.
  BADSO(b, 2, use, nbad, wbad, 0);
  EXPECT_EQ(nbad, 1);
  EXPECT_EQ(wbad, 9.0 + 49.0);
  EXPECT_EQ(b[2], 3.0);
  // With 1 the elements of function 3 are set to zero in both columns, while the usable ones keep
  // their values.
  BADSO(b, 2, use, nbad, wbad, 1);
  EXPECT_EQ(b[2], 0.0);
  EXPECT_EQ(b[6], 0.0);
  EXPECT_EQ(b[3], 4.0);
  recio::close_all();
  auto run = [&]() {
    small_state(4, {1, 2, 0, 2}, 2);
    // Three columns leave room for types 1 and 2 only, as the last column is kept for functions
    // without a type; type 3 must end the run.
    const std::int32_t bad[4] = {1, 3, 1, 1};
    SYMSPLIT(bad, v, w.data(), 3);
  };
  EXPECT_EXIT(run(), ::testing::ExitedWithCode(1), "");
  EXPECT_NE(testing::slurp("out").find(" Symsplit got confused \n  Report this bug and rerun without symmetry\n"),
            std::string::npos);
}

TEST(OrthchkTest, CountsAndErrors) {
  testing::ScratchDir dir("orth");
  small_state(3, {1, 1, 1}, 1);
  JOBDIMS.nocc = 2;
  JOBOPTS.iprt(159) = 2;
  // With a unit overlap matrix, d holds the plain dot products of the orbitals.
  const double s[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  double c[6] = {1, 0, 0, 0, 1, 0}, w[6], d[4];
  // Starting values of -1 show that the call writes its results even when there is nothing to
  // report.
  std::int32_t nu = -1, nn = -1;
  double rms = -1;
  ORTHCHK(c, s, w, d, nu, nn, rms);
  EXPECT_EQ(nu, 0);
  EXPECT_EQ(nn, 0);
  EXPECT_EQ(rms, 0.0);
  c[0] = 1.01;  // norm error 0.0201, overlap with orbital 2 stays 0
  c[1] = 0.001;  // d(2,1) = 0.001
  ORTHCHK(c, s, w, d, nu, nn, rms);
  // The squared norm is 1.01 squared plus 0.001 squared, that is 1.020101.
  EXPECT_EQ(nu, 1);
  EXPECT_EQ(nn, 1);
  EXPECT_NEAR(d[0], 1.0201 + 1e-6, 1e-15);
  // The mean runs over the three distinct pairs (1,1), (2,1) and (2,2), with errors 0.020101,
  // 0.001 and 0, which gives about 0.0116.
  EXPECT_NEAR(rms, std::sqrt(((0.0201 + 1e-6) * (0.0201 + 1e-6) + 0.001 * 0.001) / 3.0), 1e-12);
  const std::string t = out_text();
  EXPECT_NE(t.find(" input orbital            1  requires significant renormalization: "), std::string::npos) << t;
  EXPECT_NE(t.find(" input orbitals            2  and            1  are not orthogonal: "), std::string::npos) << t;
  EXPECT_NE(t.find(" warning: unnormalized input orbitals:            1\n"), std::string::npos) << t;
  EXPECT_NE(t.find(" warning: nonorthogonal input orbital pairs:            1\n"), std::string::npos) << t;
  recio::close_all();
}

}  // namespace
}  // namespace tarvex
