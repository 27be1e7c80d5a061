// Nearest integers, the occupation table by type and shell, and the switch to C1 when the
// populations are not whole numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "files/strip_store.h"
#include "recio/recio.h"
#include "state/blocks.h"
#include "support/scratch.h"
#include "symmetry/small_state.h"
#include "symmetry/sympop.h"

namespace tarvex {
namespace {

// The rows 2.5 to 2 and 1.5 to 1 together rule out both usual tie rules: rounding away from zero
// would give 3 for 2.5, and rounding to even would give 2 for 1.5.
TEST(NearintTest, TiesGoTowardZero) {
  struct Row { double x; std::int32_t k; };
  for (const Row r : {Row{2.5, 2}, Row{-2.5, -2}, Row{2.6, 3}, Row{-2.6, -3}, Row{0.5, 0}, Row{-0.5, 0},
                      Row{1.9999995, 2}, Row{3.0, 3}, Row{-0.49, 0}, Row{7.4999999, 7}, Row{1.5, 1}}) {
    // No row expects 99, so a call that leaves k unset fails.
    std::int32_t k = 99;
    NEARINT(r.x, k);
    EXPECT_EQ(k, r.k) << r.x;
  }
}

class PopsymTest : public ::testing::Test {
 protected:
  // The fixture's members are destroyed after TearDown, so the records are closed before dir_
  // goes.
  void TearDown() override { recio::close_all(); }
  testing::ScratchDir dir_{"popsym"};

  // Orbital i lies on function f(i) with weight wt(i); shell of orbital i.
  void orbitals(int n, const std::vector<int>& f, const std::vector<double>& wt, const std::vector<int>& shell) {
    // One column of n coefficients per orbital, the function index running fastest. The square
    // root makes the squared coefficient equal to the weight: weight 0.5 is stored as about
    // 0.7071.
    std::vector<double> c(static_cast<std::size_t>(n) * f.size(), 0.0);
    for (std::size_t i = 0; i < f.size(); ++i) {
      c[(f[i] - 1) + n * i] = std::sqrt(wt[i]);
      SHELLS.ishorb(static_cast<long>(i + 1)) = shell[i];
    }
    // run() hands POPSYM zeroed arrays only, so the orbitals reach it through strip 23 and must be
    // stored before run() is called.
    WRSTRIP(n, static_cast<std::int32_t>(f.size()), 23, 0, c.data());
  }
  std::vector<double> run(std::int32_t norb, std::int32_t iflag) {
    // The table is stored by columns, type t in shell s at p[(t - 1) + nrow * (s - 1)], with one
    // row and one column more than there are types and shells.
    const std::int32_t n = JOBDIMS.nfb, nrow = SYMTYPES.nsymtyp + 1, ncol = SHELLS.nshl + 1;
    std::vector<double> a(static_cast<std::size_t>(n) * n), p(static_cast<std::size_t>(nrow) * ncol);
    POPSYM(norb, 9.999999974752427e-07, a.data(), p.data(), nrow, ncol, iflag);
    return p;
  }
};

// Nine shells exceed the seven columns of a printed line, so both type rows and the occupation row
// must continue on a second line, aligned under the first shell column.
TEST_F(PopsymTest, TableWithContinuationLines) {
  symtest::small_state(10, {1, 1, 1, 1, 1, 2, 2, 2, 2, 2}, 2);
  SHELLS.nshl = 9;
  for (int s = 1; s <= 9; ++s) FABCOEF.fi(s) = 0.5 * s;
  // Shell s holds one orbital of type 1 (s odd) or 2 (s even); orbital 10 has no shell.
  orbitals(10, {1, 6, 2, 7, 3, 8, 4, 9, 5, 10}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 0});
  // With two types nrow is 3, so p[1 + 3 * 9] is type 2 in column 10. That column is returned in p
  // but not printed: the expected rows end at shell 9.
  const auto p = run(10, 0);
  EXPECT_EQ(p[2 + 3 * 9], 0.0);
  EXPECT_EQ(p[1 + 3 * 9], 1.0);  // orbital 10 in the column beyond the shells
  EXPECT_EQ(SYMFLAGS.isymm, 5);
  EXPECT_EQ(symtest::out_text(),
            "\n"
            "  Irreducible     Total no   No of occupied orbitals \n"
            "  representation  orbitals   Shell_1  Shell_2    ...\n"
            "  T1                 5          1        0        1        0        1        0        1\n"
            "                                0        1\n"
            "  T2                 5          0        1        0        1        0        1        0\n"
            "                                1        0\n"
            "  ------------------------\n"
            "  Orbital occupation/shell    0.500    1.000    1.500    2.000    2.500    3.000    3.500\n"
            "                              4.000    4.500\n"
            "\n");
}

// The threshold passed by run() is about 1e-6. Type 1 holds 1 + w: 1.9999995 misses 2 by 5e-7 and
// keeps the symmetry, 1.999998 misses it by 2e-6 and loses it.
TEST_F(PopsymTest, WholeNumbersWithinTheWidenedThreshold) {
  struct Row { double w; bool keeps; };
  for (const Row r : {Row{0.9999995, true}, Row{0.999998, false}}) {
    symtest::small_state(4, {1, 1, 2, 2}, 2);
    SHELLS.nshl = 1;
    FABCOEF.fi(1) = 1.0;
    orbitals(4, {1, 2, 3}, {r.w, 1.0, 1.0}, {1, 1, 1});
    const auto p = run(3, 1);
    EXPECT_DOUBLE_EQ(p[0], 1.0 + r.w);
    EXPECT_EQ(SYMFLAGS.isymm, r.keeps ? 5 : 0) << r.w;
    EXPECT_EQ(symtest::out_text().find("Irreducible"), std::string::npos);  // no table with iflag 1
    recio::close_all();
  }
}

// Type 2 holds 0.5 of an orbital, which is no whole number. The switch must reach the flag, the
// group name and idoabe together, and it is reported in both the output and the log.
TEST_F(PopsymTest, FractionalPopulationSwitchesOffEvenWithUnequalPartners) {
  symtest::small_state(4, {1, 1, 2, 2}, 2);
  SYMOPS.nonabel = 1;
  SYMTYPES.mapirr(2) = 1;  // partners: 2 against 0.5
  SHELLS.nshl = 1;
  FABCOEF.fi(1) = 1.0;
  orbitals(4, {1, 2, 3}, {1.0, 1.0, 0.5}, {1, 1, 1});
  run(3, 1);
  EXPECT_EQ(SYMFLAGS.isymm, 0);
  EXPECT_EQ(SYMTYPES.grpnam, "C1");
  EXPECT_EQ(idoabe, 0);
  EXPECT_EQ(symtest::out_text(),
            "\n  +++++++++++++++++++++++++++++++++++++++++++\n   Population in each shell is not symmetric\n"
            "             Turning symmetry off\n  +++++++++++++++++++++++++++++++++++++++++++\n\n");
  EXPECT_EQ(symtest::log_text(), "WARNING: turning symmetry off\n");
}

// The type holds 0.3 + 0.9 = 1.2 orbitals, far from a whole number, yet isymm stays 5 because
// there is no second type to share them with.
TEST_F(PopsymTest, OneTypeNeverFails) {
  symtest::small_state(4, {1, 1, 1, 1}, 1);
  SHELLS.nshl = 1;
  orbitals(4, {1, 2}, {0.3, 0.9}, {1, 1});
  run(2, 1);
  EXPECT_EQ(SYMFLAGS.isymm, 5);
}

}  // namespace
}  // namespace tarvex
