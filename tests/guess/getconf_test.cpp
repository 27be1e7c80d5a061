// The d-shell configuration table: enumeration, filters, ranking and the printed table.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "guess/getconf.h"
#include "support/output.h"

namespace {

using namespace tarvex;
using tarvex::testing::CapturedOutput;
using tarvex::testing::ScratchDir;

// Multiplying before dividing keeps the integer division exact, because r is itself a binomial
// coefficient after each step: binom(5, 2) goes 1, 4, 10. The zero for k > n lets the filling
// count below include impossible choices without special cases.
int binom(int n, int k) {
  if (k < 0 || k > n) return 0;
  int r = 1;
  for (int i = 1; i <= k; ++i) r = r * (n - k + i) / i;
  return r;
}

// Integrals for five orbitals as 5 x 5 column-major arrays, symmetric in both indices, so element
// a + 5 * b serves either order.
struct Shell {
  double h[25] = {}, j[25] = {}, k[25] = {};
  Shell() {
    const double eps[5] = {-0.50, -0.47, -0.41, -0.36, -0.30};
    for (int a = 0; a < 5; ++a)
      for (int b = 0; b < 5; ++b) {
        h[a + 5 * b] = a == b ? eps[a] : 0.013 * (a + b);  // off-diagonal h is not read
        j[a + 5 * b] = a == b ? 0.80 + 0.02 * a : 0.60 + 0.01 * (a + b);
        k[a + 5 * b] = a == b ? j[a + 5 * b] : 0.03 + 0.004 * (a * b + 1);
      }
  }
  // Energy of a set of signed spatial orbitals.
  double energy(const std::vector<int>& occ) const {
    // The sign of an entry is its spin and the magnitude its 1-based orbital. With y < x each pair
    // counts once and no electron meets itself. For {1, 2} this gives -0.50 - 0.47 + 0.61 - 0.034
    // = -0.394; for {1, -1} the exchange term is skipped and the result is -1.00 + 0.80 = -0.20.
    double e = 0;
    for (size_t x = 0; x < occ.size(); ++x) {
      const int a = std::abs(occ[x]) - 1;
      e += h[a + 5 * a];
      for (size_t y = 0; y < x; ++y) {
        const int b = std::abs(occ[y]) - 1;
        e += j[a + 5 * b];
        if ((occ[x] > 0) == (occ[y] > 0)) e -= k[a + 5 * b];
      }
    }
    return e;
  }
};

struct Row {
  int rank, mult;
  double erel;
  std::vector<int> occ;
};

std::vector<Row> table_rows(const std::string& out, int& nconf_printed) {
  std::vector<Row> rows;
  std::istringstream in(out);
  std::string line;
  // Stays -1 if the header line never appears, so a missing header cannot pass for a count.
  nconf_printed = -1;
  while (std::getline(in, line)) {
    if (line.rfind("  No_elec  N_conf ", 0) == 0) {
      std::istringstream ls(line.substr(18));
      int n = 0;
      ls >> n >> nconf_printed;
    }
    if (line.rfind(" ZCNF ", 0) != 0) continue;
    Row r;
    // Fields are cut by column, not by blanks: 6 characters of tag, then widths 5, 5 and 12, which
    // puts the first 4-wide orbital at column 28.
    r.rank = std::stoi(line.substr(6, 5));
    r.mult = std::stoi(line.substr(11, 5));
    r.erel = std::stod(line.substr(16, 12));
    for (size_t p = 28; p + 4 <= line.size(); p += 4) r.occ.push_back(std::stoi(line.substr(p, 4)));
    rows.push_back(r);
  }
  return rows;
}

TEST(Getconf, CountsMultiplicitiesRankingForEveryFilling) {
  ScratchDir scratch;
  const Shell s;
  for (int n = 1; n <= 10; ++n) {
    SCOPED_TRACE(n);
    std::string out;
    int iocc[10];
    {
      CapturedOutput cap;
      GETCONF(n, s.h, s.j, s.k, 1, iocc);
      out = cap.text();
    }
    int nconf = 0;
    const std::vector<Row> rows = table_rows(out, nconf);
    std::map<int, int> want_mult;
    int want = 0;
    for (int p = 0; 2 * p <= n; ++p) {
      // Choose p doubly occupied orbitals out of 5, then n - 2p singly occupied ones out of the
      // rest. For n = 2 this is 10 triplets (p = 0) plus 5 singlets (p = 1), 15 in all.
      const int c = binom(5, p) * binom(5 - p, n - 2 * p);
      want += c;
      // The guard keeps zero counts out of the map; indexing alone would create the key, and the
      // comparison with got_mult would then fail.
      if (c > 0) want_mult[n - 2 * p + 1] += c;
    }
    EXPECT_EQ(nconf, want);
    ASSERT_EQ(static_cast<int>(rows.size()), want);
    std::map<int, int> got_mult;
    double emin = 1e30;
    std::vector<double> e;
    for (const Row& r : rows) {
      ASSERT_EQ(static_cast<int>(r.occ.size()), n);
      // pairs first, then spin-up singles; multiplicity from the unpaired count
      int npair = 0;
      while (2 * npair + 1 < n && r.occ[2 * npair] > 0 && r.occ[2 * npair + 1] == -r.occ[2 * npair]) ++npair;
      for (int x = 2 * npair; x < n; ++x) EXPECT_GT(r.occ[x], 0) << out;
      EXPECT_EQ(r.mult, n - 2 * npair + 1);
      ++got_mult[r.mult];
      e.push_back(s.energy(r.occ));
      emin = std::min(emin, e.back());
    }
    EXPECT_EQ(got_mult, want_mult);
    for (size_t x = 0; x < rows.size(); ++x) {
      EXPECT_EQ(rows[x].rank, static_cast<int>(x) + 1);
      // The table prints six decimals relative to the lowest energy, so rounding alone can cost
      // 0.5e-6.
      EXPECT_NEAR(rows[x].erel, e[x] - emin, 1.5e-6);
      if (x > 0) {
        EXPECT_LE(e[x - 1], e[x] + 1e-12);
      }
    }
    // rank 1 returned in iocc, pairs first
    for (int x = 0; x < 10; ++x) EXPECT_EQ(iocc[x], x < n ? rows[0].occ[x] : 0);
  }
}

TEST(Getconf, PrintedHeaderAndLineLayout) {
  ScratchDir scratch;
  const Shell s;
  int iocc[10];
  CapturedOutput cap;
  GETCONF(2, s.h, s.j, s.k, 1, iocc);
  const std::string out = cap.text();
  EXPECT_EQ(out.substr(0, out.find("ZCNF")),
            "  No_elec  N_conf            2          15\n"
            "     Nconf Multip   Econf    Configurations ......\n"
            "      (AU)                                    \n ");
  // lowest: both electrons paired in orbital 1 (h -0.50 each, J 0.80) vs 1,2 triplet
  const double e11 = 2 * -0.50 + 0.80, e12 = -0.50 - 0.47 + 0.61 - 0.034;
  char want[80];
  std::snprintf(want, sizeof want, " ZCNF     1    3%12.6f   1   2\n", 0.0);
  // The triplet at -0.394 lies below the pair at -0.20, which is why rank 1 has multiplicity 3 and
  // relative energy zero.
  EXPECT_LT(e12, e11);
  EXPECT_NE(out.find(want), std::string::npos) << out;
}

TEST(Getconf, RankOutsideTableLeavesZeros) {
  ScratchDir scratch;
  const Shell s;
  // One electron has five configurations, so 0, -1 and 6 all miss the table; the fill with 7 shows
  // that the zeros are really written.
  for (int iconf : {0, -1, 6}) {
    int iocc[10];
    for (int& v : iocc) v = 7;
    CapturedOutput cap;
    GETCONF(1, s.h, s.j, s.k, iconf, iocc);
    for (int v : iocc) EXPECT_EQ(v, 0) << iconf;
  }
}

TEST(Getconf, MkisopPairsFirst) {
  const int occ[5] = {1, 2, -2, 4, -4};
  int out[5] = {};
  int npair = -1;
  MKISOP(occ, out, 10, 5, npair);
  EXPECT_EQ(npair, 2);
  EXPECT_EQ(std::vector<int>(out, out + 5), (std::vector<int>{2, -2, 4, -4, 1}));
  const int occ2[3] = {1, 3, 5};
  // Without pairs the order is unchanged. Only three entries are compared, since out is reused
  // from the call above.
  MKISOP(occ2, out, 10, 3, npair);
  EXPECT_EQ(npair, 0);
  EXPECT_EQ(std::vector<int>(out, out + 3), (std::vector<int>{1, 3, 5}));
}

TEST(Getconf, ElectronCountOutOfRangeIsRefused) {
  ScratchDir scratch;
  const Shell s;
  int iocc[10];
  const std::string out =
      tarvex::testing::unit66_fatal_output([&] { GETCONF(11, s.h, s.j, s.k, 1, iocc); }, "fatal.txt");
  EXPECT_NE(out.find("GETCONF: number of d electrons out of range"), std::string::npos) << out;
}

}  // namespace
