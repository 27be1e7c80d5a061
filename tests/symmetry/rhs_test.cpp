// Symmetry of RWR right-hand sides on water (C2v): the column shells, and the right-hand sides
// of the second hydrogen carried from the first (the overlap with the oxygen's p functions,
// which every operation keeps on the oxygen).
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "grouptab_test.h"
#include "symmetry/rhs.h"
#include "symmetry/rwr.h"
#include "symmetry/symsetup.h"

namespace tarvex {
namespace {

TEST(Rhs, ColumnShellsFromComponentCodes) {
  RWRSETS.ibrwr(2) = 7;
  for (int j = 1; j <= 10; ++j) RWRSETS.lcrwr(7 + j) = j;
  USEIB(2, 10);
  ASSERT_EQ(RHSCOLS.nbcib, 3);
  EXPECT_EQ(RHSCOLS.ltyib(1), 1);
  EXPECT_EQ(RHSCOLS.ltyib(2), 2);
  EXPECT_EQ(RHSCOLS.ltyib(3), 3);
}

// The last two reals of each " symrhs nrwr,ic,id " report line with two reals: s2 and d.
std::vector<std::pair<double, double>> reports(const std::string& out) {
  std::vector<std::pair<double, double>> v;
  std::istringstream in(out);
  for (std::string l; std::getline(in, l);) {
    if (l.rfind(" symrhs nrwr,ic,id ", 0) != 0 || l.size() < 19 + 15 + 40) continue;
    v.emplace_back(std::stod(l.substr(34, 20)), std::stod(l.substr(54, 20)));
  }
  return v;
}

TEST(Rhs, SecondHydrogenFromTheFirst) {
  testing::ScratchDir scratch;
  ASSERT_TRUE(grouptest::make_water_job("job", true)) << testing::slurp("mkjob.log");
  std::filesystem::current_path("job");
  grouptest::load_job();
  std::filesystem::remove("out");
  grouptest::open_out();
  auto& D = RWRDESC;
  D = {};
  D.nsrrwr = 3;
  D.nrwrset = 4;
  for (int a = 1; a <= 3; ++a) D.iarwr(a) = a;
  D.mxnafd = 62;
  for (int m = 1; m <= 2; ++m) {
    int k = 0;
    for (int a = 1; a <= 3; ++a)
      for (int s = 1; s <= ATSHELLS.nshat(a); ++s) {
        ++k;
        D.katrwr(k, m) = a;
        D.ltrwr(k, m) = ATSHELLS.lshat(a, s);
      }
    D.nshrwr(m) = k;
  }
  SYMFLAGS.isymm = 6;
  SYMSCF();
  SYMRWR0();
  ASSERT_EQ(D.irrwr(3), -2);
  // Columns: the oxygen's first p shell (component codes 2, 3, 4).
  const std::int32_t n = JOBDIMS.nfb, numj = 3;
  int first_p = -1;
  for (int i = 1; i <= ATFUNCS.nbfa(1); ++i)
    if (ATFUNCS.ibftyp(i) == 2) {
      first_p = i;
      break;
    }
  ASSERT_GT(first_p, 0);
  RWRSETS.ibrwr(3) = 0;
  for (int j = 1; j <= numj; ++j) RWRSETS.lcrwr(j) = 1 + j;
  const auto S = grouptest::strip(2);
  std::vector<double> x1(static_cast<std::size_t>(n) * numj), x2(x1.size(), 0.0), w(62 * numj), w2(62 * numj);
  for (int j = 0; j < numj; ++j)
    for (int i = 0; i < n; ++i) x1[i + n * j] = S[i + n * (first_p - 1 + j)];
  JOBOPTS.iprt(43) = 2;
  for (std::int32_t isymm : {5, 8, 8}) {
    SYMFLAGS.isymm = isymm;
    std::filesystem::remove("out");
    grouptest::open_out();
    SYMRHS(3, 3, n, n, numj, numj, x1.data(), x2.data(), w.data(), w2.data());
    const auto rep = reports(grouptest::read_out());
    ASSERT_EQ(rep.size(), 3u);
    for (const auto& [s2, d] : rep) EXPECT_LT(d, 1e-20) << "isymm " << isymm;
    double moved = 0;
    for (double x : x2) moved += x * x;
    if (isymm < 8) {
      EXPECT_EQ(moved, 0.0);
      for (const auto& [s2, d] : rep) EXPECT_EQ(s2, 0.0);
    } else {
      // Every atom's rows are stored, equal to the stored ones; the sums restart each call.
      for (std::size_t i = 0; i < x1.size(); ++i) EXPECT_NEAR(x2[i], x1[i], 1e-14);
      double total = 0;
      for (const auto& [s2, d] : rep) total += s2;
      EXPECT_NEAR(total, moved, 1e-6);
    }
  }
  recio::close_all();
}

}  // namespace
}  // namespace tarvex
