// The step programs of the f-f to g-g pairs: their table against the stated shape, buffers and anchors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "integrals/driver/tables.h"
#include "integrals/transforms/steplower.h"

namespace tarvex {
namespace {

// Entry c of the table is the program for pair type 9 + c. A step with code -1 does no arithmetic
// and only swaps the buffers being read and written, so nsteps counts it too: the second program
// has 13 lowering steps and 3 exchanges, 16 in all.
TEST(Steplower, ProgramsHaveTheirStepsAndExchanges) {
  const int steps[6] = {56, 16, 35, 61, 93, 133}, exch[6] = {5, 3, 4, 5, 6, 7};
  for (int c = 0; c < 6; ++c) {
    const LowerProgram& p = LOWERTAB[c];
    ASSERT_EQ(p.nsteps, steps[c]);
    int nx = 0;
    for (int s = 0; s < p.nsteps; ++s) {
      const LowerStep& st = p.steps[s];
      if (st.code == -1) {
        ++nx;
        EXPECT_EQ(st.proc, nullptr);
        EXPECT_EQ(st.outblk + st.lowblk + st.ablk + st.bblk, 0);
        // The last step has to write the result, at block 0, so an exchange may not stand there.
        EXPECT_NE(s, p.nsteps - 1);
        continue;
      }
      // The tens digit selects the shell: 311 gives 1 and the second-shell routine, 201 gives 0
      // and the first-shell one.
      const int j = st.code / 10 % 10;
      EXPECT_EQ(st.proc, j >= 1 ? &LOWERB2C : &LOWERA2C);
      if (st.code % 10 == 0) {
        EXPECT_EQ(st.lowblk, 0);
      }
    }
    EXPECT_EQ(nx, exch[c]);
    EXPECT_EQ(p.steps[p.nsteps - 1].outblk, 0);
  }
}

TEST(Steplower, GsProgramInFull) {
  // Fields are code, outblk, lowblk, ablk, bblk and proc. Offsets to read refer to the buffer
  // filled before the last exchange: step 400 reads blocks 0 and 30, which 301 and 300 wrote.
  const LowerStep want[16] = {
      {100, 69, 0, 40, 44, LOWERA2C}, {100, 66, 0, 37, 43, LOWERA2C}, {101, 57, 45, 31, 40, LOWERA2C},
      {101, 48, 44, 25, 37, LOWERA2C}, {102, 30, 40, 15, 25, LOWERA2C}, {103, 0, 31, 0, 15, LOWERA2C},
      {-1, 0, 0, 0, 0, nullptr},       {200, 60, 0, 57, 69, LOWERA2C}, {200, 54, 0, 48, 66, LOWERA2C},
      {201, 36, 69, 30, 48, LOWERA2C}, {202, 0, 57, 0, 30, LOWERA2C},  {-1, 0, 0, 0, 0, nullptr},
      {300, 30, 0, 36, 54, LOWERA2C},  {301, 0, 60, 0, 36, LOWERA2C},  {-1, 0, 0, 0, 0, nullptr},
      {400, 0, 0, 0, 30, LOWERA2C}};
  for (int s = 0; s < 16; ++s) {
    const LowerStep& g = LOWERTAB[1].steps[s];
    EXPECT_EQ(g.code, want[s].code) << s;
    EXPECT_EQ(g.outblk, want[s].outblk) << s;
    EXPECT_EQ(g.lowblk, want[s].lowblk) << s;
    EXPECT_EQ(g.ablk, want[s].ablk) << s;
    EXPECT_EQ(g.bblk, want[s].bblk) << s;
    EXPECT_EQ(g.proc, want[s].proc) << s;
  }
  // The second-shell end of f-f.
  const LowerStep ff[10] = {{-1, 0, 0, 0, 0, nullptr},         {310, 300, 0, 190, 230, LOWERB2C},
                            {310, 270, 0, 160, 220, LOWERB2C}, {311, 180, 230, 100, 160, LOWERB2C},
                            {312, 0, 190, 0, 100, LOWERB2C},   {-1, 0, 0, 0, 0, nullptr},
                            {320, 180, 0, 180, 270, LOWERB2C}, {321, 0, 300, 0, 180, LOWERB2C},
                            {-1, 0, 0, 0, 0, nullptr},         {330, 0, 0, 0, 180, LOWERB2C}};
  for (int s = 0; s < 10; ++s) {
    // 46 + 10 = 56, so these are the last ten steps of the f-f program.
    const LowerStep& g = LOWERTAB[0].steps[46 + s];
    EXPECT_EQ(g.code, ff[s].code) << s;
    EXPECT_EQ(g.outblk, ff[s].outblk) << s;
    EXPECT_EQ(g.lowblk, ff[s].lowblk) << s;
    EXPECT_EQ(g.ablk, ff[s].ablk) << s;
    EXPECT_EQ(g.bblk, ff[s].bblk) << s;
  }
}

// Blocks a step program writes in each buffer: the work extents, whose larger is NTRBUF.
TEST(Steplower, BuffersStayWithinTheirExtents) {
  set_standard_basis_constants();
  setup_integral_tables();
  const int ea[6] = {414, 66, 204, 456, 870, 1506}, eb[6] = {435, 72, 207, 435, 792, 1320};
  const int n = 2;
  for (int c = 0; c < 6; ++c) {
    const int t = 9 + c;
    EXPECT_EQ(std::max(ea[c], eb[c]), NTRBUF(t));
    // The value 9.0 marks untouched blocks, and 2000 blocks leave room above the largest extent,
    // 1506.
    std::vector<double> a(2000 * n, 9.0), b(2000 * n, 9.0), g(3 * n, 0.3);
    std::fill(a.begin(), a.begin() + NHBLK(t, 2) * n, 1.0);
    STEPLOWER(a.data(), b.data(), n, g.data(), c);
    // Scans down from the top for the last block whose first item lost the marker; the count is
    // that index plus one.
    auto extent = [&](const std::vector<double>& v) {
      for (long k = 1999; k >= 0; --k)
        if (v[k * n] != 9.0) return k + 1;
      return 0L;
    };
    // The input blocks of a have lost the marker before any step runs, so they set a lower bound
    // on its extent.
    EXPECT_EQ(extent(a), std::max(ea[c], NHBLK(t, 2))) << c;
    EXPECT_EQ(extent(b), eb[c]) << c;
  }
}

TEST(Steplower, ContentsOfTheSecondBufferNeverMatter) {
  set_standard_basis_constants();
  setup_integral_tables();
  for (int c = 0; c < 6; ++c) {
    const int t = 9 + c, n = 3;
    std::vector<double> a1(NTRBUF(t) * n), b1(NTRBUF(t) * n, 0.0), g(3 * n);
    for (std::size_t i = 0; i < a1.size(); ++i) a1[i] = std::sin(0.37 * i);
    for (std::size_t i = 0; i < g.size(); ++i) g[i] = std::cos(1.1 * i);
    // Copy a1 before the first call, which overwrites it. A step that read b before writing it
    // would pick up 0 in one run and 1e300 in the other.
    std::vector<double> a2 = a1, b2(b1.size(), 1e300);
    STEPLOWER(a1.data(), b1.data(), n, g.data(), c);
    STEPLOWER(a2.data(), b2.data(), n, g.data(), c);
    // Input starts in a and the first steps write b. An even number of exchanges therefore ends in
    // b: programs 2 and 4 have 4 and 6, the others an odd number.
    const bool in_b = c == 2 || c == 4;
    const auto& r1 = in_b ? b1 : a1;
    const auto& r2 = in_b ? b2 : a2;
    for (int k = 0; k < NCARTPR(t) * n; ++k) ASSERT_EQ(r1[k], r2[k]) << c;
  }
}

}  // namespace
}  // namespace tarvex
