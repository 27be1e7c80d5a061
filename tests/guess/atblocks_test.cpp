// Atomic-orbital counts, the transition-metal list, atom blocks and the guess population print.
#include "guess/atblocks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "files/datafile.h"
#include "files/strip_store.h"
#include "frame/memory.h"
#include "frame/scratch.h"
#include "guess/guessrec.h"
#include "numlib/shellbook.h"
#include "recio/recio.h"
#include "state/blocks.h"
#include "support/output.h"
#include "support/scratch.h"
#include "water_job.h"

namespace tarvex {
namespace {

using I4 = std::int32_t;

using testing::CapturedOutput;
using testing::to_out_file;

TEST(AtomTables, ExtraPAndTransitionMetals) {
  // The lists probe the edges of each range: 57 and 72 have the extra p orbitals, but 58 and 71
  // between them do not.
  for (I4 z : {3, 4, 11, 12, 19, 25, 30, 37, 48, 55, 57, 72, 80, 87, 89}) EXPECT_EQ(PEXTRA(z), 3) << z;
  for (I4 z : {0, 1, 2, 5, 10, 13, 18, 31, 36, 49, 58, 71, 81, 86, 90, 103}) EXPECT_EQ(PEXTRA(z), 0) << z;
  for (I4 z : {21, 26, 30, 39, 48, 57, 72, 80, 89}) EXPECT_EQ(TMFLAG(z), 1) << z;
  for (I4 z : {0, 20, 31, 38, 49, 56, 58, 71, 81, 88, 90}) EXPECT_EQ(TMFLAG(z), 0) << z;
}

// Seven atoms chosen so that each rule is met at least once: extra p without being a metal,
// neither of the two, no nucleus, and electrons replaced by an ECP.
class Setatinf : public ::testing::Test {
 protected:
  void SetUp() override {
    // Li, Fe, C, a ghost, Ti with a 10-electron ECP, Zn, La.
    const I4 z[] = {3, 26, 6, 0, 22, 30, 57};
    MOLDIMS.natom = 7;
    for (I4 a = 1; a <= 7; ++a) {
      ATOMS.iatno(a) = z[a - 1];
      // Marks the atom as counted for electrons; the ghost with number 0 gets 0.
      ATOMFLAGS(a, 4) = z[a - 1] > 0 ? 1 : 0;
      ECPDATA.necp(a) = 0;
    }
    ECPDATA.necp(5) = 10;
    JOBOPTS.iopt(222) = 0;
    JOBOPTS.iprt(10) = 0;
  }
  testing::ScratchDir dir_{"setatinf"};
};

TEST_F(Setatinf, CountsOrbitalsAndListsMetals) {
  SETATINF();
  I4 tin = 0, tall = 0, sumx = 0;
  for (I4 a = 1; a <= 7; ++a) {
    const I4 z = ATOMS.iatno(a);
    // An ECP replaces two electrons per orbital, so the 10 electrons on Ti remove 5 orbitals from
    // both its inner and its total count.
    const I4 e = ECPDATA.necp(a) / 2;
    if (z == 0) {
      EXPECT_EQ(ATOMORBS.ninner(a), 0);
      EXPECT_EQ(ATOMORBS.natorb(a), 0);
      continue;
    }
    EXPECT_EQ(ATOMORBS.ninner(a), NCOREZ(z) - e) << a;
    EXPECT_EQ(ATOMORBS.natorb(a), NATORBZ(z) - e) << a;  // not raised by the extra p orbitals
    tin += NCOREZ(z) - e;
    tall += NATORBZ(z) - e;
    sumx += PEXTRA(z);
  }
  // Element 0 holds the sum over the atoms, whose own entries start at 1.
  EXPECT_EQ(ATOMORBS.ninner(0), tin);
  // The extra p orbitals enter here and not in natorb, so the sum of natorb alone would be 15 too
  // small.
  EXPECT_EQ(ATOMORBS.ngssorb, tall + sumx);
  EXPECT_EQ(sumx, 3 + 3 + 3 + 3 + 3);  // Li, Fe, Ti, Zn, La
  EXPECT_EQ(TMATOMS.ntmatm, 4);
  // The list holds atom positions in ascending order, not atomic numbers: Fe is atom 2, and Ti, Zn
  // and La are 5, 6 and 7.
  EXPECT_EQ(TMATOMS.itmatm(1), 2);
  EXPECT_EQ(TMATOMS.itmatm(2), 5);
  EXPECT_EQ(TMATOMS.itmatm(3), 6);
  EXPECT_EQ(TMATOMS.itmatm(4), 7);
}

TEST_F(Setatinf, AtomNotCountedForElectronsHasNoExtraP) {
  // The atomic number stays 3, so it is the flag alone that must take away both the orbitals and
  // the extra p.
  ATOMFLAGS(1, 4) = 0;  // the lithium
  SETATINF();
  EXPECT_EQ(ATOMORBS.natorb(1), 0);
  I4 sum = 0;
  for (I4 a = 2; a <= 7; ++a) sum += ATOMORBS.natorb(a) + (ATOMFLAGS(a, 4) > 0 ? PEXTRA(ATOMS.iatno(a)) : 0);
  EXPECT_EQ(ATOMORBS.ngssorb, sum);
}

TEST_F(Setatinf, PrintLevels) {
  // Indexed by print level, so element 0 stays empty.
  std::string out[4];
  for (I4 p = 1; p <= 3; ++p) {
    JOBOPTS.iprt(10) = p;
    // A new capture in each pass keeps the text of one level apart from that of the others.
    CapturedOutput cap;
    SETATINF();
    out[p] = cap.text();
  }
  JOBOPTS.iprt(10) = 0;
  EXPECT_EQ(out[1], "");
  EXPECT_NE(out[2].find("  Atomic orbitals info \n  Atom  Inner Total ECP \n        Orbs  Orbs  Orbs \n"),
            std::string::npos)
      << out[2];
  // Li has 1 inner orbital of 2. Fe has 9 inner ones, 1s to 3p, and with 4s and the five 3d a
  // total of 15.
  EXPECT_NE(out[2].find("\n    1    1    2\n    2    9   15\n"), std::string::npos) << out[2];
  EXPECT_NE(out[2].find(" Total number of inner shell   orbitals "), std::string::npos);
  EXPECT_EQ(out[2].find(" AZA "), std::string::npos);
  EXPECT_NE(out[3].find(" AZA            1           2           3           5\n"), std::string::npos) << out[3];
}

// Two atoms with 5 and 14 functions and one without functions.
class AtomBlocks : public ::testing::Test {
 protected:
  void SetUp() override {
    JOBDIMS.nfb = 19;
    MOLDIMS.natom = 3;
    // ibfa is the number of functions before the atom, so atom 2 owns functions 6 to 19. Atom 3
    // starts behind the last one and owns none.
    ATFUNCS.ibfa(1) = 0;
    ATFUNCS.nbfa(1) = 5;
    ATFUNCS.ibfa(2) = 5;
    ATFUNCS.nbfa(2) = 14;
    ATFUNCS.ibfa(3) = 19;
    ATFUNCS.nbfa(3) = 0;
    ATOMFLAGS(1, 1) = ATOMFLAGS(2, 1) = 1;
    ATOMFLAGS(3, 1) = 0;
    // The fixed seed gives the same matrices in each run.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(-1, 1);
    a_.resize(19 * 19);
    b_.resize(19 * 19);
    for (auto& x : a_) x = u(rng);
    for (auto& x : b_) x = u(rng);
  }
  // Takes indices from 1 into a matrix stored by columns, with 19 rows.
  double& at(std::vector<double>& m, int i, int j) { return m[(i - 1) + (j - 1) * 19]; }
  std::vector<double> a_, b_;
};

TEST_F(AtomBlocks, GetAndPutTouchOnlyTheAtomPairBlock) {
  AtBlock w;
  // The value lies outside the range of the random numbers, so an element that was not written can
  // be told from a copied one.
  w.fill(-5.0);
  GETMAA(a_.data(), w, 1, 2);
  for (int j = 1; j <= 62; ++j)
    for (int i = 1; i <= 62; ++i) {
      // The block moves to the top left corner of w: element (i, j) comes from row i and column 5
      // + j of the full matrix.
      const double want = i <= 5 && j <= 14 ? at(a_, i, 5 + j) : -5.0;
      EXPECT_EQ(w(i, j), want);
    }
  std::vector<double> c(19 * 19, 0.0);
  // Puts the block back into a zero matrix, where anything outside rows 1 to 5 and columns 6 to 19
  // must stay zero.
  PUTMAA(c.data(), w, 1, 2);
  for (int j = 1; j <= 19; ++j)
    for (int i = 1; i <= 19; ++i) EXPECT_EQ(c[(i - 1) + (j - 1) * 19], (i <= 5 && j >= 6) ? at(a_, i, j) : 0.0);
}

TEST_F(AtomBlocks, XfrmaaTransformsDiagonalBlocksOnly) {
  // The transform overwrites b_ in place, so the expected values need a copy of the input.
  const std::vector<double> b0 = b_;
  XFRMAA(a_.data(), b_.data());
  const int lo[2] = {1, 6}, hi[2] = {5, 19};
  for (int j = 1; j <= 19; ++j)
    for (int i = 1; i <= 19; ++i) {
      int blk = -1;
      for (int k = 0; k < 2; ++k)
        if (i >= lo[k] && i <= hi[k] && j >= lo[k] && j <= hi[k]) blk = k;
      if (blk < 0) {
        // Compared exactly, since elements between different atoms must not be computed at all.
        // Inside the blocks a tolerance allows for another order of summation.
        EXPECT_EQ(b_[(i - 1) + (j - 1) * 19], b0[(i - 1) + (j - 1) * 19]);
        continue;
      }
      double s = 0;  // (a' b a)(i, j) over the block
      for (int k = lo[blk]; k <= hi[blk]; ++k)
        for (int l = lo[blk]; l <= hi[blk]; ++l) s += at(a_, k, i) * b0[(k - 1) + (l - 1) * 19] * at(a_, l, j);
      EXPECT_NEAR(b_[(i - 1) + (j - 1) * 19], s, 1e-12);
    }
}

TEST_F(AtomBlocks, AtomWithMoreThan62FunctionsIsRefused) {
  testing::ScratchDir dir("atblock63");
  // Atom 2 gets 63 functions, one more than an AtBlock side holds, and the matrix grows to 5 + 63
  // = 68 to match.
  JOBDIMS.nfb = 68;
  ATFUNCS.nbfa(2) = 63;
  std::vector<double> big(68 * 68, 0.0);
  AtBlock w;
  // The statement runs in a child process, so neither the exit nor the redirection to "out"
  // reaches the test itself, which then reads the file the child left.
  EXPECT_EXIT((to_out_file(), GETMAA(big.data(), w, 2, 1)), ::testing::ExitedWithCode(1), "");
  const std::string out = testing::slurp(dir.path() / "out");
  EXPECT_NE(out.find(" Atom block too large: atom            2  has           63  basis functions"), std::string::npos)
      << out;
  // The large atom is now the second of the pair, so both positions are tried across the two
  // calls.
  EXPECT_EXIT((to_out_file(), PUTMAA(big.data(), w, 1, 2)), ::testing::ExitedWithCode(1), "");
}

// ---------------------------------------------------------------- populations on a real job

TEST(Gsspop, PopulationsOfGuessOrbitalsOnWater) {
  testing::ScratchDir dir("gsspop");
  ASSERT_TRUE(testing::make_water_job());
  testing::enter_water_job();
  const int n = JOBDIMS.nfb, nocc = JOBDIMS.nocc, g = 7;
  // The expected text rests on five occupied orbitals, so the test stops here if the job has
  // another number.
  ASSERT_EQ(nocc, 5);
  // Seven orthonormal guess orbitals: columns of X; the final orbitals are the same set.
  std::vector<double> x(static_cast<std::size_t>(n) * n);
  // The same columns serve as guess and as final orbitals. Being orthonormal, each guess orbital
  // overlaps with itself alone, and its population is simply its occupation.
  RDSTRIP(n, n, 1, 0, x.data());
  WRSTRIP(n, n, 5, 0, x.data());
  WRSTRIP(n, n, 6, 0, x.data());
  GUESSORB.lblgss = 5;
  GUESSDIM.noccg = g;
  // The seven guess orbitals are shared out as 5, 1 and 1 over the atoms, and these counts must
  // add up to noccg.
  GUESSORB.natoccg(1) = 5;
  GUESSORB.natoccg(2) = 1;
  GUESSORB.natoccg(3) = 1;
  // The types choose the column labels: 1 prints as S, and 2, 3 and 4 as X, Y and Z.
  const I4 lt[g] = {1, 1, 2, 3, 4, 1, 1};
  for (int k = 1; k <= g; ++k) GUESSORB.ltypg(k) = lt[k - 1];
  SHELLS.nshl = 1;
  for (int i = 1; i <= nocc; ++i) SHELLS.ishorb(i) = 1;
  FABCOEF.fi(1) = 1.0;
  std::string out;
  {
    CapturedOutput cap;
    ZGSSPOP();
    out = cap.text();
  }
  // The work arrays taken during the print must all be released.
  EXPECT_EQ(MEMTAB.narrays, 0);
  EXPECT_NE(out.find("\n  Atomic Initial Guess Orbitals\n\n  Orbitals            1\n"), std::string::npos) << out;
  EXPECT_NE(out.find("  Orbitals            7\n"), std::string::npos) << out;
  const std::string o = ATLABELS.atlab(1).str() + " S       S       X       Y       Z      \n" +
                        " 2.00000 2.00000 2.00000 2.00000 2.00000\n";
  EXPECT_NE(out.find("\n  Atomic Initial Guess Populations\n\n" + o), std::string::npos) << out;
  // Atom 3 holds the seventh guess orbital. It lies beyond the five occupied ones and is
  // orthogonal to them, so its population is zero.
  EXPECT_NE(out.find(ATLABELS.atlab(3).str() + " S      \n 0.00000\n"), std::string::npos) << out;
  // This test has no fixture to close its units, and they must be closed before dir is destroyed
  // at the end of the scope.
  recio::close_all();
}

}  // namespace
}  // namespace tarvex
