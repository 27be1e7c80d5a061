// The one-centre pair tables of a small basis: an s shell of three primitives and an sp shell.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "frame/memory.h"
#include "integrals/driver/onecentre_job.h"
#include "integrals/driver/onecentre_pairs.h"
#include "integrals/driver/tables.h"
#include "state/blocks.h"
#include "support/package_words.h"
#include "support/scratch.h"

namespace tarvex::testing {
namespace {

struct Tables {
  std::int64_t ipt = 0;
  std::int64_t D = 0;
  double* at(int part) const { return bw_real(ipt) + (part == 4 ? 4 : part - 1) * D; }
};

Tables build() {
  setup_integral_tables(1e-15);
  SIZEUP();
  Tables t;
  t.D = static_cast<std::int64_t>(ATEICTL.nprimk) * ATEICTL.npairk * ATKINDS.nkind;
  FMALLOC("aa pairs", 2, 8 * t.D, t.ipt);
  ATPR(t.at(1), t.at(2), t.at(3), t.at(4));
  return t;
}

TEST(OneCentrePairs, ShellAndPrimitivePairs) {
  const KeepPackageWords keep;
  ScratchDir dir;
  std::ofstream("t.bas") << "! test\nBASIS t 6d\n****\nc\ns   0  3\n 10.0 0.3\n 2.0 0.5\n 0.5 0.4\n"
                            "sp  0  2\n 1.0 0.6 0.7\n 0.25 0.5 0.4\n****\n";
  ASSERT_TRUE(make_job({"c", "1\nC\nC 0 0 0\n", std::filesystem::absolute("t.bas").string(), "t", ""}, "job"));
  load("job");
  const Tables t = build();
  const AaprtabBlock& T = AAPRTAB;
  // Shells 1 (s3), 2 (s half of sp), 3 (p half): pairs (1,1) (2,1) (2,2) (3,1) (3,2) (3,3).
  ASSERT_EQ(T.npraa(1), 6);
  const int sha[] = {1, 2, 2, 3, 3, 3}, shb[] = {1, 1, 2, 1, 2, 3}, typ[] = {0, 0, 0, 1, 1, 2};
  const int nppr[] = {6, 6, 3, 6, 4, 3};
  for (int p = 1; p <= 6; ++p) {
    EXPECT_EQ(T.IPRSHA(p, 1), sha[p - 1]) << p;
    EXPECT_EQ(T.IPRSHB(p, 1), shb[p - 1]) << p;
    EXPECT_EQ(T.IPRTYP(p, 1), typ[p - 1]) << p;
    EXPECT_EQ(T.NPPR(p, 1), nppr[p - 1]) << p;
  }
  EXPECT_EQ(T.ISPFLG(1, 1), 0);
  EXPECT_EQ(T.ISPFLG(1, 2), 1);
  EXPECT_EQ(T.ISPFLG(1, 3), -1);
  // Pair 1: f = 0.5, off-diagonal primitive pairs weighted twice; sorted by 1/(2P) ascending.
  const double* w = t.at(1);
  const double* h = t.at(2);
  const double* mom = t.at(4);
  double sum = 0.0;
  for (int n = 1; n <= 6; ++n) {
    if (n > 1) {
      EXPECT_LE(h[n - 2], h[n - 1]);
    }
    sum += w[n - 1];
  }
  double want = 0.0;
  const double e[] = {10.0, 2.0, 0.5};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j <= i; ++j) {
      const double H = 0.5 / (e[i] + e[j]);
      want += 0.5 * (i == j ? 1.0 : 2.0) * BASPRIM.cfprm(i + 1, 1) * BASPRIM.cfprm(j + 1, 1) * std::sqrt(8.0) *
              DFCONST.ovlfac * std::pow(H, 1.5);
    }
  EXPECT_NEAR(sum, want, 1e-12 * std::fabs(want));
  // Moments: position 1 sums all weights, position 4 (N - 1) + 1 the most compact pair's.
  const int npk = ATEICTL.npairk, nk = ATKINDS.nkind;
  auto M = [&](int p, int pos) { return mom[(p - 1) + npk * (nk * (pos - 1))]; };
  EXPECT_NEAR(M(1, 1), sum, 1e-12 * std::fabs(sum));
  EXPECT_DOUBLE_EQ(M(1, 4 * 5 + 1), w[0]);
  EXPECT_DOUBLE_EQ(M(1, 4 * 5 + 2), w[0] / h[0]);
  // Classes of ss by decreasing primitive-pair count: 6 (pairs 1, 2) then 3 (pair 3).
  EXPECT_EQ(AACLASS.nclsaa(0), 2);
  EXPECT_EQ(AACLASS.nppaa(1, 0), 6);
  EXPECT_EQ(AACLASS.nclpr(0, 1, 1), 2);
  EXPECT_EQ(AACLASS.lclpr(0, 1, 1, 2), 2);
  EXPECT_EQ(AACLASS.nppaa(2, 0), 3);
  // Exponent pairs: the sp shell's exponents are shared by s and p, LEXPK keeps p.
  EXPECT_EQ(EXPAAL.NLCODE(1), 3);
  // Hermite pair densities: an ss pair holds twice its density element.
  const int nb = ATOMORBS.nbfat;
  std::vector<double> da(static_cast<std::size_t>(nb) * nb);
  for (int c = 0; c < nb; ++c)
    for (int r = 0; r <= c; ++r) da[r + nb * c] = da[c + nb * r] = 0.1 * (r + 1) + 0.01 * (c + 1);
  ZTRNSFMAA(da.data());
  const double* ninn = bw_real(T.iuaap);
  EXPECT_DOUBLE_EQ(ninn[T.IPRPOS(1, 1) - 1], 2 * da[0]);
  EXPECT_DOUBLE_EQ(ninn[T.IPRPOS(2, 1) - 1], 2 * da[1]);
  EXPECT_DOUBLE_EQ(ninn[T.IPRPOS(3, 1) - 1], 2 * da[1 + nb]);
  EXPECT_EQ(T.nprpos, 1 + 1 + 1 + 3 + 3 + 7);
  std::int64_t iu = T.iuaap;
  FFREE(iu);
  free_expaal();
  leave();
}

}  // namespace
}  // namespace tarvex::testing
