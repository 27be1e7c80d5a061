// Set-up routines of the integral package: component reordering, inter-atomic vectors, size
// maxima, the request-list filler, and the refusals with the data file left as it was.
#include <gtest/gtest.h>

#include <array>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "integrals/driver/refusal.h"
#include "integrals/driver/tables.h"
#include "support/output.h"
#include "support/package_words.h"
#include "support/scratch.h"

namespace tarvex {
namespace {

using testing::expect_refusal;
using testing::slurp;

// Contracted shells of two atoms: s p d f g on atom 1, d sp f on atom 2 (55 functions).
void two_atom_shells() {
  const int comps[2][5] = {{1, 3, 6, 10, 15}, {6, 4, 10, 0, 0}};
  MOLDIMS.natom = 2;
  int nf = 0;
  for (int a = 1; a <= 2; ++a) {
    int ns = 0;
    ATFUNCS.ibfa(a) = nf;
    for (int nc : comps[a - 1]) {
      if (nc == 0) continue;
      CSHELLS.ncmpsh(a, ++ns) = nc;
      nf += nc;
    }
    CSHELLS.nsha(a) = ns;
    ATFUNCS.nbfa(a) = nf - ATFUNCS.ibfa(a);
  }
  JOBDIMS.nfb = nf;
}

// Main-program component of package position k (1-based) of a shell of nc components.
int main_component(int nc, int k) {
  static const int m6[6] = {1, 4, 5, 2, 6, 3}, m10[10] = {1, 5, 6, 4, 10, 7, 2, 9, 8, 3};
  return nc == 6 ? m6[k - 1] : nc == 10 ? m10[k - 1] : k;
}

// The main program's component order as the data file's ipow gives it (powers plus one).
void set_component_order(const std::vector<std::array<int, 3>>& d, const std::vector<std::array<int, 3>>& f) {
  for (std::size_t c = 0; c < d.size(); ++c)
    for (int m = 0; m < 3; ++m) ANGTAB.ipow(static_cast<int>(c) + 1, 3, m + 1) = d[c][m] + 1;
  for (std::size_t c = 0; c < f.size(); ++c)
    for (int m = 0; m < 3; ++m) ANGTAB.ipow(static_cast<int>(c) + 1, 4, m + 1) = f[c][m] + 1;
}

const std::vector<std::array<int, 3>> kMainD = {{2, 0, 0}, {0, 2, 0}, {0, 0, 2}, {1, 1, 0}, {1, 0, 1}, {0, 1, 1}};
const std::vector<std::array<int, 3>> kMainF = {{3, 0, 0}, {0, 3, 0}, {0, 0, 3}, {1, 2, 0}, {2, 1, 0},
                                                {2, 0, 1}, {1, 0, 2}, {0, 1, 2}, {0, 2, 1}, {1, 1, 1}};

TEST(Reordering, DandFShellsRoundTripAndFollowTheMaps) {
  two_atom_shells();
  set_component_order(kMainD, kMainF);
  const int n = JOBDIMS.nfb;
  ASSERT_EQ(n, 55);
  // Function g in the main order -> its package-order position.
  std::vector<int> pkg_of_main(n + 1);
  int before = 0;
  for (int a = 1; a <= 2; ++a)
    for (int s = 1; s <= CSHELLS.nsha(a); ++s) {
      const int nc = CSHELLS.ncmpsh(a, s);
      for (int k = 1; k <= nc; ++k) pkg_of_main[before + main_component(nc, k)] = before + k;
      before += nc;
    }
  std::vector<double> a0(static_cast<std::size_t>(n) * n);
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i) a0[(i - 1) + n * (j - 1)] = 1000.0 * i + j;
  std::vector<double> a = a0;
  SWAPMAT(a.data());
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i)
      ASSERT_EQ(a[(pkg_of_main[i] - 1) + n * (pkg_of_main[j] - 1)], 1000.0 * i + j) << i << " " << j;
  SWAPBAK(a.data());
  EXPECT_EQ(a, a0);
  // The orbital rows follow the same map.
  JOBDIMS.nocc = 3;
  std::vector<double> c(static_cast<std::size_t>(n) * 3);
  for (int j = 1; j <= 3; ++j)
    for (int i = 1; i <= n; ++i) c[(i - 1) + n * (j - 1)] = 100.0 * i + j;
  SWAPEV(c.data());
  for (int j = 1; j <= 3; ++j)
    for (int i = 1; i <= n; ++i) ASSERT_EQ(c[(pkg_of_main[i] - 1) + n * (j - 1)], 100.0 * i + j);
  // The package order of a d shell is lexicographic: xx xy xz yy yz zz from xx yy zz xy xz yz.
  EXPECT_EQ(pkg_of_main[4 + 2], 4 + 4);     // d: main yy (2nd) -> package position 4
  EXPECT_EQ(pkg_of_main[10 + 2], 10 + 7);   // f: main yyy (2nd) -> package position 7
  // g (15) and sp (4) shells keep their order.
  for (int k = 1; k <= 15; ++k) EXPECT_EQ(pkg_of_main[20 + k], 20 + k);
  for (int k = 1; k <= 4; ++k) EXPECT_EQ(pkg_of_main[41 + k], 41 + k);
}

// A data file whose components already stand in lexicographic order needs no exchange.
TEST(Reordering, LexicographicDataFileOrderIsKept) {
  two_atom_shells();
  std::vector<std::array<int, 3>> d, f;
  for (int lx = 2; lx >= 0; --lx)
    for (int ly = 2 - lx; ly >= 0; --ly) d.push_back({lx, ly, 2 - lx - ly});
  for (int lx = 3; lx >= 0; --lx)
    for (int ly = 3 - lx; ly >= 0; --ly) f.push_back({lx, ly, 3 - lx - ly});
  set_component_order(d, f);
  const int n = JOBDIMS.nfb;
  std::vector<double> a0(static_cast<std::size_t>(n) * n);
  for (std::size_t e = 0; e < a0.size(); ++e) a0[e] = static_cast<double>(e);
  std::vector<double> a = a0;
  SWAPMAT(a.data());
  EXPECT_EQ(a, a0);
  SWAPBAK(a.data());
  EXPECT_EQ(a, a0);
  set_component_order(kMainD, kMainF);
}

TEST(SetUp, DistancesSizesAndFunctionAtoms) {
  const testing::KeepPackageWords keep;
  MOLDIMS.natom = 3;
  std::mt19937_64 rng(3);
  std::uniform_real_distribution<double> u(-4.0, 4.0);
  for (int a = 1; a <= 3; ++a)
    for (int x = 1; x <= 3; ++x) ATOMS.coord(a, x) = u(rng);
  std::vector<double> d(27, -1.0);
  MKDIST(d.data());
  for (int x = 1; x <= 3; ++x)
    for (int b = 1; b <= 3; ++b)
      for (int a = 1; a <= 3; ++a)
        EXPECT_EQ(d[(a - 1) + 3 * (b - 1) + 9 * (x - 1)], ATOMS.coord(b, x) - ATOMS.coord(a, x));

  // Two kinds: atoms 1, 3 (representative 1) and atom 2.
  ATKINDS.nkind = 2;
  ATKINDS.nkat(1) = 2;
  ATKINDS.kofs(1) = 1;
  ATKINDS.nkat(2) = 1;
  ATKINDS.kofs(2) = 3;
  ATKINDS.katlst(1) = 1;
  ATKINDS.katlst(2) = 3;
  ATKINDS.katlst(3) = 2;
  const int nsh[3] = {3, 2, 3}, nprm[3] = {9, 4, 9};
  for (int a = 1; a <= 3; ++a) {
    ATSHELLS.nshat(a) = nsh[a - 1];
    BASPRIM.nprm(a) = nprm[a - 1];
    CSHELLS.nsha(a) = nsh[a - 1];
    for (int s = 1; s <= nsh[a - 1]; ++s) {
      ATSHELLS.lshat(a, s) = s;
      ATSHELLS.iprmlo(a, s) = 3 * s - 2;
      CSHELLS.ncmpsh(a, s) = ncart(s - 1);
      BASPRIM.ncontr(3 * s - 2, a) = a == 2 ? 4 : s;
    }
  }
  CSHELLS.ncmpsh(3, 3) = 10;  // not a representative atom, still counted for mxcomp
  SIZEUP();
  EXPECT_EQ(ATEICTL.mxprmk, 9);
  EXPECT_EQ(ATEICTL.mxshk, 3);
  EXPECT_EQ(ATEICTL.npairk, 6);
  EXPECT_EQ(ATEICTL.nprimk, 16);
  EXPECT_EQ(STRIPPOS.mxcomp, 10);

  ATFUNCS.nbfa(1) = 2;
  ATFUNCS.nbfa(2) = 0;
  ATFUNCS.nbfa(3) = 3;
  fill_bfatom();
  const int want[5] = {1, 1, 3, 3, 3};
  for (int g = 1; g <= 5; ++g) EXPECT_EQ(BFATOM(g), want[g - 1]);
}

TEST(SetUp, RequestListOfAGvbCalculation) {
  const testing::KeepPackageWords keep;
  JOBDIMS.ncore = 2;
  JOBDIMS.nocc = 4;
  SHELLS.ihorb(3) = 2;
  SHELLS.ihorb(4) = 3;
  LISTJK();
  ASSERT_EQ(JKLIST.njk, 6);
  const int ty[6] = {0, 0, 1, 1, 1, 1}, what[6] = {1, 2, 1, 2, 1, 2},
            rec[6] = {1001, 1002, 1003, 1004, 1005, 1006}, pair[6] = {0, 0, 3, 3, 4, 4};
  for (int k = 1; k <= 6; ++k) {
    EXPECT_EQ(JKLIST.jkty(k), ty[k - 1]);
    EXPECT_EQ(JKLIST.jkwhat(k), what[k - 1]);
    EXPECT_EQ(JKLIST.jkrec(k), rec[k - 1]);
    EXPECT_EQ(JKLIST.jkpair(k), pair[k - 1]);
    EXPECT_EQ(JKLIST.jkpair2(k), pair[k - 1]);
  }
  // 300 requests fit exactly.
  JOBDIMS.ncore = 1;
  JOBDIMS.nocc = 150;
  LISTJK();
  EXPECT_EQ(JKLIST.njk, 300);
}

// The count is checked before anything is stored: at the exit the list still holds what it
// held before the call.
TEST(SetUpDeath, TooManyRequestsStopBeforeAnythingIsStored) {
  const testing::KeepPackageWords keep;
  expect_refusal(
      [] {
        JOBDIMS.ncore = 1;
        JOBDIMS.nocc = 151;
      },
      [] {
        JKLIST.njk = 7;
        JKLIST.jkrec(1) = 55;
        std::atexit([] {
          std::FILE* f = std::fopen("jklist.txt", "w");
          std::fprintf(f, "%d %d\n", JKLIST.njk, JKLIST.jkrec(1));
          std::fclose(f);
        });
        LISTJK();
      },
      {" error in jklist          302         150"},
      [] { EXPECT_EQ(slurp("jklist.txt"), "7 55\n"); });
}

TEST(SetUpDeath, ShellAboveGIsRefusedNamingAtomAndShell) {
  expect_refusal(
      [] {
        MOLDIMS.natom = 2;
        ATKINDS.nkind = 0;
        ATSHELLS.nshat(1) = 2;
        ATSHELLS.nshat(2) = 3;
        for (int s = 1; s <= 3; ++s) ATSHELLS.lshat(1, s) = ATSHELLS.lshat(2, s) = s;
        ATSHELLS.lshat(2, 3) = 6;  // h
      },
      [] { SIZEUP(); },
      {" integral package: shell type code not supported (s = 1 .. g = 5)",
       " atom            2  shell            3  type code            6"});
}

}  // namespace
}  // namespace tarvex
