// Shell-wise compaction: list copies, plain row/column moves and table transformations.
#include "numlib/compact.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "recio/recio.h"
#include "state/basis.h"
#include "state/carry.h"
#include "state/runctl.h"
#include "support/scratch.h"

namespace tarvex {
namespace {

using testing::ScratchDir;

// Angular tables for levels s..h, and a transformation table with a recognisable pattern:
// output c of type L (global j) = c * (input c) + 0.5 * (input c+1) for the first
// NCARTL(L) - 1 outputs; the last output copies its own input.
class CompactTest : public ::testing::Test {
 protected:
  // NCARTL gets the component counts 1, 3, 6, 10 and so on, and LOFFSET the running sum before a
  // level: 0, 1, 4, 10. Component c of level lt therefore has the global index LOFFSET(lt) + c,
  // which the term tables below use as their last subscript.
  void SetUp() override {
    ANGTAB.NCARTL.fill(0);
    ANGTAB.LOFFSET.fill(0);
    std::int32_t off = 0;
    for (int lt = 1; lt <= 30; ++lt) {
      ANGTAB.NCARTL(lt) = lt * (lt + 1) / 2;
      ANGTAB.LOFFSET(lt) = off;
      off += ANGTAB.NCARTL(lt);
    }
    // One entry past the last level holds the total, 30*31*32/6 = 4960, so the end of level 30 can
    // be read like the start of a next level.
    ANGTAB.LOFFSET(31) = off;
    CARRY122.ntrterm.fill(0);
    CARRY122.itrterm.fill(0);
    CARRY122.ctrterm.fill(0.0);
    // Levels 1 to 9 fill the global components 1 to 165. Level 10 would start at 166, which the
    // refusal test at the end relies on.
    for (int lt = 1; lt <= 9; ++lt) {
      const int n = ANGTAB.NCARTL(lt);
      for (int c = 1; c <= n; ++c) {
        const int j = ANGTAB.LOFFSET(lt) + c;
        // Output c mixes in input c + 1, which does not exist for the last component, so that one
        // gets a single term with factor 1.
        if (c < n) {
          CARRY122.ntrterm(j) = 2;
          CARRY122.itrterm(1, j) = c;
          CARRY122.ctrterm(1, j) = c;
          CARRY122.itrterm(2, j) = c + 1;
          CARRY122.ctrterm(2, j) = 0.5;
        } else {
          CARRY122.ntrterm(j) = 1;
          CARRY122.itrterm(1, j) = c;
          CARRY122.ctrterm(1, j) = 1.0;
        }
      }
    }
    // Must be the unit that output_to_file connects, or the messages of the fatal cases would not
    // reach the file that is searched.
    IOUNIT.iout = 6;
    RUNCTL.ilog = 0;
  }
  // Expected output c of a shell whose inputs are x(1..n).
  static double transformed(int c, int n, const std::vector<double>& x) {
    // The vector is 0-based, so x[c - 1] is input c and x[c] is input c + 1. Here n counts the
    // Cartesian inputs, not the stored outputs: a pure d shell passes n = 6 and its five outputs
    // all take the two-term branch.
    return c < n ? c * x[c - 1] + 0.5 * x[c] : x[c - 1];
  }
  // Called inside the death statements, so unit 6 is redirected in the child process and the
  // parent's unit is left alone. The name is relative, and the tests read the file back by the
  // same name.
  static void output_to_file() {
    recio::OpenSpec conn;
    conn.file = "out";
    conn.status = "replace";
    recio::open(6, conn);
  }
};

// Matrix with a(i, j) = 100 i + j.
struct Matrix {
  int lda, ncol;
  std::vector<double> a;
  Matrix(int l, int n) : lda(l), ncol(n), a(static_cast<size_t>(l) * n) {
    // The value encodes the position, for example a(6, 3) = 603, so an element that lands in a
    // wrong row or column is visible in the failure text.
    for (int j = 1; j <= n; ++j)
      for (int i = 1; i <= l; ++i) (*this)(i, j) = 100.0 * i + j;
  }
  // Column-major with 1-based subscripts, matching the layout the tested routines receive through
  // a.data() and lda.
  double& operator()(int i, int j) { return a[(i - 1) + (j - 1) * lda]; }
};

TEST_F(CompactTest, ListCopiesCountEntriesByTypeCode) {
  struct Case {
    std::int32_t itype, m;
  };
  // A positive code k above 1 stands for k(k+1)/2 entries and a negative one for 2|k| - 1, so 4
  // gives 10 and -4 gives 7. Code 99 stands for no shell and moves nothing.
  const Case cases[] = {{0, 1}, {1, 1}, {-1, 1}, {2, 3}, {-2, 3}, {3, 6}, {4, 10}, {-3, 5}, {-4, 7}, {99, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.itype);
    std::vector<std::int32_t> l1(40), l2(40);
    for (int i = 0; i < 40; ++i) {
      l1[i] = i + 1;
      l2[i] = -(i + 1);
    }
    // The destination counter holds the last place already filled, so copying starts at place 3,
    // while isrc names the first source entry itself. The counter comes back advanced by the
    // number copied.
    std::int32_t ndst = 2;
    const std::int32_t isrc = 11;
    NSTAR(l1.data(), isrc, ndst, c.itype);
    EXPECT_EQ(ndst, 2 + c.m);
    for (int k = 1; k <= 40; ++k) {
      const bool moved = k >= 3 && k <= 2 + c.m;
      // For code 3, places 3 to 8 must hold 11 to 16, and the remaining places still hold their
      // own number.
      EXPECT_EQ(l1[k - 1], moved ? isrc + (k - 3) : k) << "entry " << k;
    }
    std::vector<std::int32_t> a1(40), a2(40);
    for (int i = 0; i < 40; ++i) {
      a1[i] = i + 1;
      a2[i] = -(i + 1);
    }
    std::int32_t n2 = 2;
    // Both lists move with the same indices. The second one holds negated values, so a copy taken
    // from the wrong list would show, and the third list may be null here.
    IISTAR(a1.data(), a2.data(), nullptr, isrc, n2, c.itype);
    EXPECT_EQ(n2, 2 + c.m);
    EXPECT_EQ(a1, l1);
    for (int k = 3; k <= 2 + c.m; ++k) EXPECT_EQ(a2[k - 1], -(isrc + (k - 3)));
  }
}

TEST_F(CompactTest, ListCopyIntoOverlappingPlaces) {
  // A p shell moved one place down over itself, and a d shell moved up over itself.
  std::vector<std::int32_t> l(12);
  for (int i = 0; i < 12; ++i) l[i] = i + 1;
  std::int32_t ndst = 3;
  // Entries 3 to 5 go to places 4 to 6. A simple ascending copy would overwrite entry 4 before
  // reading it and give 3, 3, 3 instead of 3, 4, 5.
  NSTAR(l.data(), 3, ndst, 2);
  EXPECT_EQ(ndst, 6);
  EXPECT_EQ(l, (std::vector<std::int32_t>{1, 2, 3, 3, 4, 5, 7, 8, 9, 10, 11, 12}));

  for (int i = 0; i < 12; ++i) l[i] = i + 1;
  ndst = 2;
  // Entries 4 to 9 go to places 3 to 8. Place 9 lies outside the destination and keeps its 9,
  // which is why that value appears twice.
  NSTAR(l.data(), 4, ndst, 3);
  EXPECT_EQ(ndst, 8);
  EXPECT_EQ(l, (std::vector<std::int32_t>{1, 2, 4, 5, 6, 7, 8, 9, 9, 10, 11, 12}));
}

TEST_F(CompactTest, MstarPlainShellsMoveRowsUnchanged) {
  for (std::int32_t itype : {2, -2, 1, 0, -1}) {
    SCOPED_TRACE(itype);
    Matrix x(10, 4);
    Matrix ref = x;
    std::int32_t idst = 1;
    MSTAR(x.a.data(), x.lda, x.ncol, 2, 3, 6, idst, itype);
    const int m = (itype == 2 || itype == -2) ? 3 : 1;
    EXPECT_EQ(idst, 1 + m);
    for (int i = 1; i <= 10; ++i)
      for (int j = 1; j <= 4; ++j) {
        // Only columns 2 to 3 take part, and the first written row is idst + 1 = 2. So x(2, 2)
        // becomes the old x(6, 2) = 602, while column 1 of the same row stays 201.
        const bool moved = i >= 2 && i <= 1 + m && j >= 2 && j <= 3;
        EXPECT_EQ(x(i, j), moved ? ref(6 + i - 2, j) : ref(i, j)) << i << "," << j;
      }
  }
}

TEST_F(CompactTest, NoShellChangesNothing) {
  Matrix x(6, 3);
  const Matrix ref = x;
  std::int32_t idst = 2, jdst = 1, ndst = 4;
  // Besides the data, the destination counters must stay put, because a caller compacting many
  // shells continues from them.
  MSTAR(x.a.data(), x.lda, x.ncol, 1, 3, 1, idst, 99);
  TMSTAR(x.a.data(), x.lda, x.ncol, 1, 6, 1, jdst, 99);
  std::vector<std::int32_t> l(6, 7);
  NSTAR(l.data(), 1, ndst, 99);
  EXPECT_EQ(idst, 2);
  EXPECT_EQ(jdst, 1);
  EXPECT_EQ(ndst, 4);
  EXPECT_EQ(x.a, ref.a);
}

TEST_F(CompactTest, PureAndCartesianShellsGoThroughTheTable) {
  struct Case {
    std::int32_t itype;
    int nin, m;  // Cartesian inputs of the level, outputs stored
  };
  // A pure shell reads the full Cartesian set but stores fewer rows: -3 reads 6 and stores 5, -4
  // reads 10 and stores 7. The sources end at row 18 at the latest, well before the first
  // destination row 21.
  for (const Case& c : {Case{-3, 6, 5}, Case{3, 6, 6}, Case{-4, 10, 7}, Case{5, 15, 15}}) {
    SCOPED_TRACE(c.itype);
    Matrix x(40, 5);
    Matrix ref = x;
    const std::int32_t isrc = 4;
    std::int32_t idst = 20;
    MSTAR(x.a.data(), x.lda, x.ncol, 2, 4, isrc, idst, c.itype);
    EXPECT_EQ(idst, 20 + c.m);
    for (int j = 1; j <= 5; ++j) {
      std::vector<double> in(c.nin);
      for (int k = 1; k <= c.nin; ++k) in[k - 1] = ref(isrc - 1 + k, j);
      for (int i = 1; i <= 40; ++i) {
        const bool stored = i >= 21 && i <= 20 + c.m && j >= 2 && j <= 4;
        const double want = stored ? transformed(i - 20, c.nin, in) : ref(i, j);
        // Exact comparison works because the inputs are small integers and the factors are
        // integers or 0.5. For code -3, x(21, 2) = 1*402 + 0.5*502 = 653.
        EXPECT_EQ(x(i, j), want) << i << "," << j;
      }
    }
  }
}

TEST_F(CompactTest, DestinationOverlappingSourceReadsTheOriginalRows) {
  // Pure d shell compacted onto its own rows, and a p shell moved one row down over itself.
  Matrix x(12, 2);
  Matrix ref = x;
  std::int32_t idst = 2;
  // The six input rows 3 to 8 overlap the five output rows 3 to 7, so the expected values are
  // computed from the copy taken beforehand.
  MSTAR(x.a.data(), x.lda, x.ncol, 1, 2, 3, idst, -3);
  EXPECT_EQ(idst, 7);
  std::vector<double> in(6);
  for (int j = 1; j <= 2; ++j) {
    for (int k = 1; k <= 6; ++k) in[k - 1] = ref(2 + k, j);
    for (int c = 1; c <= 5; ++c) EXPECT_EQ(x(2 + c, j), transformed(c, 6, in));
  }

  Matrix y(8, 3);
  Matrix yref = y;
  idst = 2;
  // Rows 2 to 4 move to rows 3 to 5, where an unbuffered ascending copy would repeat row 2 three
  // times.
  MSTAR(y.a.data(), y.lda, y.ncol, 1, 3, 2, idst, 2);
  EXPECT_EQ(idst, 5);
  for (int j = 1; j <= 3; ++j)
    for (int c = 1; c <= 3; ++c) EXPECT_EQ(y(2 + c, j), yref(1 + c, j));
}

TEST_F(CompactTest, TmstarMovesAndTransformsColumns) {
  Matrix x(5, 20);
  Matrix ref = x;
  std::int32_t jdst = 1;
  TMSTAR(x.a.data(), x.lda, x.ncol, 2, 4, 9, jdst, 2);  // p shell: columns 9..11 -> 2..4
  EXPECT_EQ(jdst, 4);
  // Continues from the counter left by the first call. Its destination includes column 9, a source
  // column of the p shell, so the two calls cannot change places.
  TMSTAR(x.a.data(), x.lda, x.ncol, 2, 4, 12, jdst, -3);  // pure d: columns 12..17 -> 5..9
  EXPECT_EQ(jdst, 9);
  for (int i = 1; i <= 5; ++i) {
    std::vector<double> in(6);
    for (int k = 1; k <= 6; ++k) in[k - 1] = ref(i, 11 + k);
    for (int j = 1; j <= 20; ++j) {
      double want = ref(i, j);
      if (i >= 2 && i <= 4 && j >= 2 && j <= 4) want = ref(i, 9 + j - 2);
      if (i >= 2 && i <= 4 && j >= 5 && j <= 9) want = transformed(j - 4, 6, in);
      EXPECT_EQ(x(i, j), want) << i << "," << j;
    }
  }
}

using CompactDeath = CompactTest;

TEST_F(CompactDeath, WorkAreaLimits) {
  // In the fast style the child is forked from the present state, so it inherits the tables filled
  // by SetUp.
  GTEST_FLAG_SET(death_test_style, "fast");
  struct Case {
    const char* name;
    bool rows;  // MSTAR (true) or TMSTAR
    std::int32_t lda, ncol;
    const char* line1;
    const char* line2;
  };
  // The extent that counts is the one a row or column copy runs along: the number of columns for
  // MSTAR and the number of rows for TMSTAR.
  const Case cases[] = {
      {"mstar", true, 2, 5001, " Time to redimension temp in mstar",
       " Need to have temp() dimension >         5001"},
      {"tmstar", false, 5001, 1, " Time to redimension temp in tmstar",
       " Need to have temp() dimension >         5001"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir(c.name);
    // Far smaller than the extents passed below, so the size check has to end the run before the
    // matrix is touched.
    double a[4] = {0, 0, 0, 0};
    std::int32_t dst = 0;
    EXPECT_EXIT(
        {
          output_to_file();
          if (c.rows)
            MSTAR(a, c.lda, c.ncol, 1, 1, 1, dst, 2);
          else
            TMSTAR(a, c.lda, c.ncol, 1, 1, 1, dst, 2);
        },
        ::testing::ExitedWithCode(1), "");
    const std::string out = testing::slurp("out");
    EXPECT_NE(out.find(c.line1), std::string::npos) << out;
    EXPECT_NE(out.find(c.line2), std::string::npos) << out;
  }
}

TEST_F(CompactDeath, TypesBeyondTheTableAreRefused) {
  GTEST_FLAG_SET(death_test_style, "fast");
  // Level code 10 (and pure 10) needs global components past the table's 165.
  for (std::int32_t itype : {10, -10, 31, -31}) {
    SCOPED_TRACE(itype);
    ScratchDir dir("badtype");
    std::vector<double> a(100 * 3, 1.0);
    std::int32_t dst = 0;
    EXPECT_EXIT((output_to_file(), MSTAR(a.data(), 100, 3, 1, 3, 1, dst, itype)),
                ::testing::ExitedWithCode(1), "");
    EXPECT_NE(testing::slurp("out").find(" Unsupported shell type in mstar:"), std::string::npos);
  }
  // A new directory keeps this check from reading the output of the MSTAR cases. List copies need
  // no transformation table, so the refused code here is one beyond the 30 levels.
  ScratchDir dir("badlist");
  std::vector<std::int32_t> l(10, 0);
  std::int32_t nd = 0;
  EXPECT_EXIT((output_to_file(), NSTAR(l.data(), 1, nd, 31)), ::testing::ExitedWithCode(1), "");
  EXPECT_NE(testing::slurp("out").find(" Unsupported shell type in nstar:"), std::string::npos);
}

}  // namespace
}  // namespace tarvex
