// Symmetry of RWR matrices: set tables and operation lists on water (C2v), the per-atom tables
// of an RWR basis, packed blocks, and the folding of water's packed overlap over the group.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "grouptab_test.h"
#include "symmetry/rwr.h"
#include "symmetry/symsetup.h"

namespace tarvex {
namespace {

// One short-range set per atom and the long-range set; both RWR bases are the job's shells.
void water_rwr_sets() {
  auto& D = RWRDESC;
  D = {};
  D.nsrrwr = MOLDIMS.natom;
  D.nrwrset = MOLDIMS.natom + 1;
  for (int a = 1; a <= MOLDIMS.natom; ++a) D.iarwr(a) = a;
  D.mxnafd = 62;
  for (int m = 1; m <= 2; ++m) {
    int k = 0;
    for (int a = 1; a <= MOLDIMS.natom; ++a)
      for (int s = 1; s <= ATSHELLS.nshat(a); ++s) {
        ++k;
        D.katrwr(k, m) = a;
        D.ltrwr(k, m) = ATSHELLS.lshat(a, s);
      }
    D.nshrwr(m) = k;
  }
}

class RwrWater : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new testing::ScratchDir("rwr");
    ok_ = grouptest::make_water_job("job", true);
    std::filesystem::current_path("job");
  }
  static void TearDownTestSuite() {
    recio::close_all();
    delete dir_;
  }
  void SetUp() override {
    ASSERT_TRUE(ok_) << testing::slurp("../mkjob.log");
    grouptest::load_job();
    std::filesystem::remove("out");
    grouptest::open_out();
    water_rwr_sets();
    SYMFLAGS.isymm = 6;
    SYMSCF();
    SYMRWR0();
  }
  void TearDown() override { recio::close_all(); }
  static testing::ScratchDir* dir_;
  static bool ok_;
};
testing::ScratchDir* RwrWater::dir_ = nullptr;
bool RwrWater::ok_ = false;

TEST_F(RwrWater, SetTablesOfTheHydrogens) {
  auto& D = RWRDESC;
  EXPECT_EQ(D.irrwr(4), 1);  // the long-range set first
  EXPECT_EQ(D.irrwr(1), 2);
  EXPECT_EQ(D.irrwr(2), 3);
  EXPECT_EQ(D.irrwr(3), -2);  // the second hydrogen maps onto the first
  EXPECT_EQ(SYMOPS.iopmap(3, SYMOPS.iopinv(D.irwrop(3))), 2);
  EXPECT_EQ(SUBGROUPS.nopsub(D.irwrgr(4)), 4);
  EXPECT_EQ(SUBGROUPS.nopsub(D.irwrgr(1)), 4);
  EXPECT_EQ(SUBGROUPS.nopsub(D.irwrgr(2)), 2);
}

TEST_F(RwrWater, OperationListsOfTheSets) {
  auto& D = RWRDESC;
  struct Case {
    std::int32_t isymm, nrwr, ngrdop, nfoldop, lskip;
  } cases[] = {
      {6, 4, 4, 4, 0}, {7, 4, 1, 4, 0},  // the long-range set
      {6, 2, 4, 2, 0},                   // fold list of the set's own subgroup
      {7, 2, 2, 2, 0}, {8, 3, 1, 1, 1}, {7, 3, 1, 1, 1},
      {9, 3, 2, 2, 0},                   // every set takes its subgroup's lists
      {5, 3, 4, 1, 0},
  };
  for (const auto& c : cases) {
    SYMFLAGS.isymm = c.isymm;
    D.nrwr = c.nrwr;
    std::int32_t lskip = -1;
    SYMRWR1(lskip);
    EXPECT_EQ(SYMFLAGS.ngrdop, c.ngrdop) << c.isymm << " " << c.nrwr;
    EXPECT_EQ(SYMFLAGS.nfoldop, c.nfoldop) << c.isymm << " " << c.nrwr;
    EXPECT_EQ(lskip, c.lskip) << c.isymm << " " << c.nrwr;
  }
  SYMFLAGS.isymm = 7;
  D.nrwr = 6;
  std::int32_t lskip = 0;
  EXPECT_EXIT(SYMRWR1(lskip), ::testing::ExitedWithCode(1), "");
  EXPECT_NE(grouptest::read_out().find(" Can not have Long Range splitting of RWR"), std::string::npos);
}

TEST_F(RwrWater, BasisTablesAndTheirErrors) {
  auto& D = RWRDESC;
  const std::int32_t n = JOBDIMS.nfb;
  USEIBC(1, n, 1);
  for (int a = 1; a <= MOLDIMS.natom; ++a) {
    EXPECT_EQ(D.nafrwr(a), ATFUNCS.nbfa(a));
    EXPECT_EQ(D.nastrw(a), ATFUNCS.ibfa(a));
    EXPECT_EQ(D.ncrwr(a), ATSHELLS.nshat(a));
  }
  EXPECT_EXIT(USEIBC(1, n + 1, 1), ::testing::ExitedWithCode(1), "");
  D.katrwr(1, 2) = 2;  // atom 2 before atom 1
  EXPECT_EXIT(USEIBC(1, n, 2), ::testing::ExitedWithCode(1), "");
  D.katrwr(1, 2) = 1;
  D.ltrwr(1, 2) = 7;
  EXPECT_EXIT(USEIBC(1, n, 2), ::testing::ExitedWithCode(1), "");
  const std::string out = grouptest::read_out();
  EXPECT_NE(out.find(" Fatal error 3 in useibc "), std::string::npos);
  EXPECT_NE(out.find(" Fatal error 1 in useibc "), std::string::npos);
  EXPECT_NE(out.find(" illegal ll "), std::string::npos);
}

TEST_F(RwrWater, PackedBlocksAndFoldingTheOverlap) {
  const std::int32_t n = JOBDIMS.nfb, ld = 62;
  USEIBC(1, n, 1);
  const auto S = grouptest::strip(2);
  std::vector<double> p(static_cast<std::size_t>(n) * (n + 1) / 2);
  for (int r = 1; r <= n; ++r)
    for (int c = 1; c <= r; ++c) p[static_cast<std::size_t>(r) * (r - 1) / 2 + c - 1] = S[(r - 1) + (c - 1) * n];
  // Out and back in: unchanged, for every kind of pair.
  std::vector<double> b(ld * ld), q(p);
  for (auto [ia, ib] : {std::pair{1, 1}, std::pair{3, 1}, std::pair{1, 3}, std::pair{2, 3}}) {
    EXCHRWR(q.data(), n, b.data(), ld, -1, ia, ib);
    EXPECT_EQ(b[0], S[ATFUNCS.ibfa(ia) + ATFUNCS.ibfa(ib) * n]);
    EXCHRWR(q.data(), n, b.data(), ld, 1, ia, ib);
  }
  EXPECT_EQ(q, p);
  // Folding over every operation leaves the symmetric overlap as it is.
  SYMFLAGS.isymm = 6;
  RWRDESC.nrwr = RWRDESC.nrwrset;
  std::int32_t lskip = 0;
  SYMRWR1(lskip);
  ASSERT_EQ(SYMFLAGS.nfoldop, 4);
  std::vector<double> w1(ld * ld), w2(ld * ld), w3(ld * ld), a(ld * ld);
  FOLDRWR(q.data(), n, w1.data(), w2.data(), w3.data(), a.data(), ld);
  double dev = 0;
  for (std::size_t i = 0; i < p.size(); ++i) dev = std::max(dev, std::fabs(q[i] - p[i]));
  EXPECT_LT(dev, 1e-12);
  // A perturbed matrix comes out symmetric: folding it again changes nothing.
  std::mt19937 rng(4);
  std::uniform_real_distribution<double> u(-1e-3, 1e-3);
  for (auto& x : q) x += u(rng);
  FOLDRWR(q.data(), n, w1.data(), w2.data(), w3.data(), a.data(), ld);
  std::vector<double> again(q);
  FOLDRWR(again.data(), n, w1.data(), w2.data(), w3.data(), a.data(), ld);
  dev = 0;
  for (std::size_t i = 0; i < q.size(); ++i) dev = std::max(dev, std::fabs(q[i] - again[i]));
  EXPECT_LT(dev, 1e-14);
}

}  // namespace
}  // namespace tarvex
