// Fragments and formal occupations of the transition-metal guess, and the metal corrections
// of its model matrix, on small hand-made molecules and matrices.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "guess/atblocks.h"
#include "guess/guessrec.h"
#include "guess/tmfix.h"
#include "guess/tmfrag.h"
#include "state/blocks.h"
#include "support/output.h"

namespace {

using namespace tarvex;
using tarvex::testing::ScratchDir;
using tarvex::testing::unit66_fatal_output;

bool has(const std::string& s, const std::string& w) { return s.find(w) != std::string::npos; }

// A metal (atom 1) bonded to ligands 2..; formal charges / multiplicities 999 unless set.
void molecule(const std::vector<int>& z, const std::vector<std::pair<int, int>>& bonds, int ncore, int nopen,
              int molchg = 0) {
  // All MXATOM entries are reset, not just the first natom, because these blocks are global and a
  // previous test may have left bonds, charges or core counts behind. Settings that differ from
  // these defaults must therefore be made after the call to molecule().
  MOLDIMS.natom = static_cast<int>(z.size());
  for (int a = 1; a <= MXATOM; ++a) {
    FRMCHG.iformal(a) = 999;
    FRMCHG.imultf(a) = 999;
    ECPDATA.necp(a) = 0;
    for (int b = 1; b <= MXATOM; ++b) BONDTAB.ibond(a, b) = 0;
  }
  for (int a = 1; a <= MOLDIMS.natom; ++a) {
    ATOMS.iatno(a) = z[a - 1];
    // Flag 4 marks an atom as real. Clearing it, as one test does for atom 6, leaves the atom with
    // fragment -1 and its electrons uncounted.
    ATOMFLAGS(a, 4) = 1;
  }
  // Both triangles are written so the bond table stays symmetric.
  for (auto [a, b] : bonds) BONDTAB.ibond(a, b) = BONDTAB.ibond(b, a) = 1;
  JOBDIMS.ncore = ncore;
  JOBDIMS.nopen = nopen;
  STATEKW.molchg = molchg;
  JOBOPTS.iprt(10) = 0;
}

// Copies the first n entries of a 1-based block array so that it can be compared with a vector
// literal; n must not exceed MXATOM.
std::vector<int> v(const IArr<MXATOM>& a, int n) { return std::vector<int>(&a(1), &a(1) + n); }

const std::vector<std::pair<int, int>> kStar = {{1, 2}, {1, 3}, {1, 4}, {1, 5}};

// With no formal charges, fragments take neutral electron counts: iron has 26 electrons, so 13
// pairs; chlorine has 17, so 8 pairs and one open shell. The sums, 13 + 4*8 = 45 and 4, equal the
// ncore and nopen passed in, which FROGFORMAL checks. The bonds to the metal do not join
// fragments, hence five of them.
TEST(Fragments, MetalCutFromLigandsAndNeutralCounts) {
  ScratchDir scratch;
  molecule({26, 17, 17, 17, 17}, kStar, 13 + 32, 4);
  FROGFORMAL();
  const FragdataBlock& F = FRAGDATA;
  ASSERT_EQ(F.nfrag, 5);
  EXPECT_EQ(v(F.ifrag, 5), (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_EQ(v(F.ndocfr, 5), (std::vector<int>{13, 8, 8, 8, 8}));
  EXPECT_EQ(v(F.nsocfr, 5), (std::vector<int>{0, 1, 1, 1, 1}));
  EXPECT_EQ(v(F.ichgfr, 5), (std::vector<int>{999, 999, 999, 999, 999}));
}

TEST(Fragments, FormalChargesAndHighSpinMetal) {
  // Iron(III) keeps 23 electrons; a sextet leaves 5 unpaired and 18 in 9 pairs. A chloride has 18
  // electrons, also 9 pairs. The totals are 45 pairs and 5 open shells, and the charges add up to
  // 3 - 4 = -1.
  ScratchDir scratch;
  // [FeCl4]-: Fe(III) sextet, chlorides closed.
  molecule({26, 17, 17, 17, 17}, kStar, 9 + 36, 5, -1);
  FRMCHG.iformal(1) = 3;
  FRMCHG.imultf(1) = 6;
  for (int a = 2; a <= 5; ++a) {
    FRMCHG.iformal(a) = -1;
    FRMCHG.imultf(a) = 1;
  }
  // Raised after molecule(), which sets it to 0; the fragment tables checked below are printed at
  // this level.
  JOBOPTS.iprt(10) = 4;
  tarvex::testing::CapturedOutput cap;
  FROGFORMAL();
  const std::string out = cap.text();
  EXPECT_EQ(v(FRAGDATA.ndocfr, 5), (std::vector<int>{9, 9, 9, 9, 9}));
  EXPECT_EQ(v(FRAGDATA.nsocfr, 5), (std::vector<int>{5, 0, 0, 0, 0}));
  EXPECT_TRUE(has(out, "  Formal charge on each fragment \n    3   -1   -1   -1   -1\n")) << out;
  EXPECT_TRUE(has(out, "  Formal multiplet on each fragment \n    6    1    1    1    1\n")) << out;
  EXPECT_TRUE(has(out, "  Fragment index \n    1    2    3    4    5\n")) << out;
}

TEST(Fragments, MetalsShareAFragmentAndOnlyEntryOneJoins) {
  ScratchDir scratch;
  // Cu-Cu bonded, each with an H; H3 tied to H4 by an entry 2 (not a bond); a ghost atom 6.
  molecule({29, 29, 1, 1, 8, 1}, {{1, 2}, {1, 3}, {2, 4}}, 0, 0);
  // Entry 2 is set by hand because molecule() writes 1 for its bonds. Were it taken as a bond, the
  // two hydrogens would share a fragment and pair their electrons.
  BONDTAB.ibond(3, 4) = BONDTAB.ibond(4, 3) = 2;
  BONDTAB.ibond(5, 6) = BONDTAB.ibond(6, 5) = 1;
  // The ghost carries atomic number 1 and a bond entry of 1 to the oxygen, so this flag alone
  // keeps its electron out of fragment 4.
  ATOMFLAGS(6, 4) = 0;
  // Cu2: 58 -> 29 docc; H 1 socc each; O 4 docc. Partial charges: only O given -> fragment 4.
  FRMCHG.iformal(5) = 0;
  // Replaces the zeros given to molecule(): 29 pairs from Cu2, 4 from oxygen, and one open shell
  // from each of the two counted hydrogens.
  JOBDIMS.ncore = 29 + 4;
  JOBDIMS.nopen = 2;
  FROGFORMAL();
  EXPECT_EQ(v(FRAGDATA.ifrag, 6), (std::vector<int>{1, 1, 2, 3, 4, -1}));
  // An explicit charge of 0 is kept apart from 999, which still means that nothing was given for
  // the other three fragments.
  EXPECT_EQ(v(FRAGDATA.ichgfr, 4), (std::vector<int>{999, 999, 999, 0}));
  EXPECT_EQ(v(FRAGDATA.ndocfr, 4), (std::vector<int>{29, 0, 0, 4}));
  EXPECT_EQ(v(FRAGDATA.nsocfr, 4), (std::vector<int>{0, 1, 1, 0}));
}

// The multiplicity overrides the pairing of an even count: 26 electrons as a triplet give 2 open
// shells and 12 pairs, where the default would be 13 pairs and none open.
TEST(Fragments, TripletOnEvenFragment) {
  ScratchDir scratch;
  molecule({26}, {}, 12, 2);
  FRMCHG.imultf(1) = 3;
  FROGFORMAL();
  EXPECT_EQ(FRAGDATA.ndocfr(1), 12);
  EXPECT_EQ(FRAGDATA.nsocfr(1), 2);
}

// One iron atom with its charge, multiplicity and molecular totals, and the pieces of text that
// must all appear in the fatal message.
struct BadCase {
  const char* name;
  int charge1, mult1, ncore, nopen, molchg;
  std::vector<std::string> lines;
};

// Cases by the check they trip: a fragment charge of 2 against a molecular 0; a triplet's 2 open
// shells against 0; a doublet, which 26 electrons cannot form; 13 pairs found where 12 and one
// open shell are wanted; and a charge of 30, more than iron's 26 electrons. The last also sets
// molchg to 30, so the charge sum agrees and the electron count is what fails.
TEST(Fragments, InconsistentInputIsRefused) {
  const std::vector<BadCase> cases = {
      {"charge", 2, 999, 12, 0, 0, {"Sum of formal charge <> total molecular charge", "           2           0"}},
      {"mult", 999, 3, 13, 0, 0,
       {"Number of fragment open shell orbs <> molecular open shell orbs", "           2           0"}},
      {"spin", 999, 2, 13, 1, 0, {" Can't satisfy spin on fragment            1"}},
      {"totals", 999, 999, 12, 1, 0,
       {" Wrong number of occupied orbitals found", "doubly occ found             13",
        "doubly occ desired           12", "singly occ found              0", "singly occ desired            1"}},
      {"negative", 30, 999, 0, 0, 30, {" Fragment cannot hold its formal charge and multiplicity"}},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir scratch;
    molecule({26}, {}, c.ncore, c.nopen, c.molchg);
    FRMCHG.iformal(1) = c.charge1;
    FRMCHG.imultf(1) = c.mult1;
    const std::string out = unit66_fatal_output([] { FROGFORMAL(); }, "fatal.txt");
    for (const std::string& l : c.lines) EXPECT_TRUE(has(out, l)) << out;
  }
}

// Metal atom 1: two s (1, 2) and five d (3..7) functions; ligand atom 2: s (8) and p (9);
// ligand atom 3: s (10). Guess orbital i = function i.
class MetalCorrections : public ::testing::Test {
 protected:
  static constexpr int n = 10;
  std::vector<double> c, o, o0;
  void SetUp() override {
    JOBDIMS.nfb = n;
    GUESSDIM.noccg = n;
    GUESSDIM.ncorg = 0;
    TMATOMS.ntmatm = 1;
    TMATOMS.itmatm(1) = 1;
    const int atom[n] = {1, 1, 1, 1, 1, 1, 1, 2, 2, 3};
    const int typ[n] = {1, 1, 5, 5, 5, 5, 5, 1, 2, 1};
    for (int i = 1; i <= n; ++i) {
      GUESSORB.iatomg(i) = atom[i - 1];
      ATFUNCS.ibftyp(i) = typ[i - 1];
    }
    TMTAB.iangcls(1) = 1;
    TMTAB.iangcls(2) = 2;
    TMTAB.iangcls(5) = 3;
    // With the switches at zero the tests see the default weights; a test that wants another value
    // sets it itself.
    for (int k = 1; k <= 500; ++k) JOBOPTS.iopt(k) = 0;
    JOBOPTS.iprt(10) = 0;
    MOLDIMS.natom = 3;
    for (int a = 1; a <= 3; ++a) FRAGDATA.ifrag(a) = a;
    c.assign(n * n, 0.0);
    for (int i = 0; i < n; ++i) c[i + n * i] = 1.0;
    o.assign(n * n, 0.0);
    // A symmetric matrix with diagonal -1.0, -0.95, ... -0.55 and off-diagonals between 0.01 and
    // 0.11. The pattern varies with both indices, so a mixed-up row or column changes the result;
    // element (1,2), for example, is 0.01 * (1 + 7) = 0.08.
    for (int j = 0; j < n; ++j)
      for (int i = 0; i <= j; ++i) o[i + n * j] = o[j + n * i] = i == j ? -1.0 + 0.05 * i : 0.01 * (1 + (3 * i + 7 * j) % 11);
    o0 = o;
  }
  double& el(std::vector<double>& m, int i, int j) { return m[(i - 1) + n * (j - 1)]; }
  double el0(int i, int j) const { return o0[(i - 1) + n * (j - 1)]; }
};

TEST_F(MetalCorrections, ClassifyAndDeflateThroughMetalS) {
  FXNONTM(n, c.data(), o.data());
  const std::vector<int> iotm(&TMGUESS.iotm(1), &TMGUESS.iotm(1) + n);
  EXPECT_EQ(iotm, (std::vector<int>{0, 0, 1, 2, 3, 4, 5, -1, -1, -1}));
  EXPECT_EQ(TMGUESS.iatm(1), 1);
  EXPECT_EQ(TMGUESS.iatm(8), 0);
  EXPECT_EQ(TMGUESS.lclgss(9), 2);
  for (int b = 1; b <= n; ++b)
    for (int cc = 1; cc <= n; ++cc) {
      double want = el0(b, cc);
      const bool same_ligand_atom = b >= 8 && cc >= 8 && GUESSORB.iatomg(b) == GUESSORB.iatomg(cc);
      if (same_ligand_atom)
        for (int a : {1, 2}) want -= el0(b, a) * el0(cc, a);  // weight 1.0 through s, 0.0 through d
      EXPECT_DOUBLE_EQ(el(o, b, cc), want) << b << " " << cc;
    }
}

TEST_F(MetalCorrections, MetalBlockWithUnassignedLigands) {
  FXNONTM(n, c.data(), o.data());
  // Taken after FXNONTM, so the expected values measure what FXTM5X5 alone adds.
  const std::vector<double> od = o;
  // An occupation of -1 means unassigned; such ligands enter the s diagonal with weight 2 and the
  // d block with weight 1.
  std::vector<int> occ(n, -1);
  FXTM5X5(1, o.data(), occ.data());
  auto before = [&](int i, int j) { return od[(i - 1) + n * (j - 1)]; };
  // For orbital 1 the ligand elements are 0.06, 0.02 and 0.09, so s = 0.0121 and the diagonal
  // rises from -1.0 to -0.9758.
  for (int a : {1, 2}) {
    double s = 0;
    for (int b = 8; b <= 10; ++b) s += before(a, b) * before(a, b);
    EXPECT_NEAR(el(o, a, a), before(a, a) + 2.0 * s, 1e-15);
  }
  EXPECT_DOUBLE_EQ(el(o, 1, 2), 0.5 * before(1, 2));
  EXPECT_DOUBLE_EQ(el(o, 2, 1), 0.5 * before(2, 1));
  // The whole d block is checked, off-diagonals included, since the ligand sum couples different d
  // orbitals as well.
  for (int p = 3; p <= 7; ++p)
    for (int q = 3; q <= 7; ++q) {
      double s = 0;
      for (int b = 8; b <= 10; ++b) s += before(p, b) * before(q, b);
      EXPECT_NEAR(el(o, p, q), before(p, q) + s, 1e-15);
    }
  EXPECT_EQ(el(o, 8, 9), before(8, 9));
  EXPECT_EQ(el(o, 1, 3), before(1, 3));  // k = 1: no d-s term
}

TEST_F(MetalCorrections, OccupationWeightsAndDsCoupling) {
  FXNONTM(n, c.data(), o.data());
  const std::vector<double> od = o;
  auto before = [&](int i, int j) { return od[(i - 1) + n * (j - 1)]; };
  std::vector<int> occ(n, -1);
  // The vector is 0-based while orbitals are numbered from 1, so occ[7] belongs to orbital 8.
  occ[7] = 1;  // ligand 8 singly occupied
  occ[8] = 0;  // ligand 9 virtual
  occ[9] = 2;  // ligand 10 doubly occupied
  // SetUp cleared this switch; the coupling expected below is the 0.3 stored beside it.
  JOBOPTS.iopt(312) = 1;
  JOBOPTS.opt(312) = 0.3;
  FXTM5X5(2, o.data(), occ.data());
  const double x8 = before(1, 8), x10 = before(1, 10);
  // Ligand weights follow the occupation: 0.06^2 + 2 * 0.09^2 = 0.0198 is added, and the virtual
  // ligand 9 gives nothing.
  EXPECT_NEAR(el(o, 1, 1), before(1, 1) + x8 * x8 + 2.0 * x10 * x10, 1e-15);  // virtual: f307 = 0
  // d-s term on the same atom: olap(s, d) -= g |sum of products| summed over ligands
  for (int e = 3; e <= 7; ++e) {
    // The d-s sum ignores occupations, so the virtual ligand 9 counts here too. For e = 3 it is
    // 0.0006 + 0.0016 + 0.0036 = 0.0058, which lowers the element from 0.04 to 0.03826.
    double t = 0;
    for (int b = 8; b <= 10; ++b) t += std::abs(before(1, b) * before(e, b));
    EXPECT_NEAR(el(o, 1, e), 0.5 * 0 + before(1, e) - 0.3 * t, 1e-15) << e;
  }
}

TEST_F(MetalCorrections, NoMetalLeavesMatrixUnchanged) {
  // Overrides the single metal of SetUp. Both routines must then leave the matrix bit for bit as
  // it was, and all orbitals are classed as non-metal.
  TMATOMS.ntmatm = 0;
  FXNONTM(n, c.data(), o.data());
  std::vector<int> occ(n, -1);
  FXTM5X5(3, o.data(), occ.data());
  for (int i = 1; i <= n; ++i) EXPECT_EQ(TMGUESS.iotm(i), -1);
  EXPECT_EQ(o, o0);
}

}  // namespace
