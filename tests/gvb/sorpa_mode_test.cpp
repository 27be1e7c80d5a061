// The sorpa mode end to end: jobs from the job maker with the one-electron guess of a dulm run,
// the GVB pair table placed in the data file, and the program run in a child process.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "gvb/sorpa.h"
#include "guess/atblocks.h"
#include "oracles/sorpa_job.h"
#include "support/lines.h"

namespace {

using namespace tarvex;
using namespace tarvex::sorpatest;
using tarvex::dulmtest::Mat;
using tarvex::dulmtest::read_strip;
using tarvex::testing::file_lines;
using tarvex::testing::has_line;
using tarvex::testing::ScratchDir;
using tarvex::testing::slurp;
using tarvex::testing::spit;

// Copies of one finished job's dimensions, strips and pair table. The job's common blocks hold a
// single job at a time, so a test reads everything into this struct and compares it after the job
// has been left.
struct Result {
  int nfb = 0, ntrans = 0, ncore = 0, nocc = 0, nopen = 0;
  Mat c, s, c25;
  GvbpairsBlock pairs{};
};

// Strip 6 of the job in dir before it runs (the starting orbitals).
Mat starting_orbitals(const std::string& dir) {
  // The job has to be loaded first: JOBDIMS.nfb, the number of columns to read, comes from it.
  dulmtest::load_job(dir);
  Mat c0 = read_strip(6, JOBDIMS.nfb);
  dulmtest::leave_job();
  return c0;
}

// Call this after the run. The table in r.pairs is then the one sorpa left behind, oriented and
// sorted, and not the one the test put in.
Result read_result(const std::string& dir) {
  Result r;
  dulmtest::load_job(dir);
  r.nfb = JOBDIMS.nfb;
  r.ntrans = JOBDIMS.ntrans;
  r.ncore = JOBDIMS.ncore;
  r.nocc = JOBDIMS.nocc;
  r.nopen = JOBDIMS.nopen;
  // Strip 6 is read with ntrans columns, the overlap with nfb and strip 25 with nocc, so the
  // dimensions must come from the same load as the strips.
  r.c = read_strip(6, r.ntrans);
  r.s = read_strip(2, r.nfb);
  r.c25 = read_strip(25, r.nocc);
  r.pairs = GVBPAIRS;
  dulmtest::leave_job();
  return r;
}

TEST(SorpaMode, WaterBondPairsGiveOrthonormalLocalisedPairOrbitals) {
  ScratchDir scratch;
  std::string why;
  // Given as (H, O): oriented to (O, H).
  ASSERT_TRUE(prepare_sorpa_job("job", {{2, 1, 1, 7}, {1, 3, 1, 8}}, &why)) << why;
  // Taken before the run because sorpa overwrites strip 6; the span checks below need the orbitals
  // it started from.
  const Mat c0 = starting_orbitals("job");
  ASSERT_EQ(dulmtest::run_tarvex("job"), 0) << slurp("job/out");
  const auto out = file_lines("job/out");
  // Guards the index out.size() - 2 below; a nearly empty output stops the test here.
  ASSERT_GE(out.size(), 4u);
  EXPECT_EQ(out[0], "   ");
  EXPECT_EQ(out[1], "  start of program sorpa");
  EXPECT_EQ(out[out.size() - 2], "  end of program sorpa");
  EXPECT_EQ(out.back(), "  ");

  const Result r = read_result("job");
  // The model: 2 pairs; inner O 1s plus two new core orbitals; nocc = 3 + 2 x 2.
  EXPECT_EQ(r.ncore, 3);
  EXPECT_EQ(r.nopen, 0);
  EXPECT_EQ(r.nocc, 7);
  EXPECT_EQ(r.ntrans, r.nfb);
  // Orientation swaps the atoms but keeps the attribute with its pair: (2, 1) with 7 comes back as
  // (1, 2) with 7, and (1, 3) with 8 is unchanged.
  EXPECT_EQ(r.pairs.iatgvba(1), 1);
  EXPECT_EQ(r.pairs.iatgvbb(1), 2);
  EXPECT_EQ(r.pairs.iattgvb(1), 7);
  EXPECT_EQ(r.pairs.iatgvba(2), 1);
  EXPECT_EQ(r.pairs.iatgvbb(2), 3);
  EXPECT_EQ(r.pairs.iattgvb(2), 8);
  EXPECT_LT(dulmtest::orthonormality_error(r.c, r.s, r.nfb, r.ntrans), 1e-10);
  // Inner, new core and first natural orbitals span the input's doubly occupied space.
  EXPECT_LT(span_difference(columns(r.c, r.nfb, 1, 5), columns(c0, r.nfb, 1, 5), r.s, r.nfb, 5), 1e-9);
  // The inner orbital is the input's.
  EXPECT_LT(span_difference(columns(r.c, r.nfb, 1, 1), columns(c0, r.nfb, 1, 1), r.s, r.nfb, 1), 1e-12);
  // read_result has left the job, so it is loaded again for the shares on atoms.
  dulmtest::load_job("job");
  for (int k = 1; k <= 2; ++k) {
    // Pair k bonds oxygen to atom k + 1, so the hydrogen outside the pair is atom 4 - k: atom 3
    // for k = 1, atom 2 for k = 2.
    const std::vector<int> atoms{1, k + 1}, other{1, 4 - k};
    // Columns run core (1 to 3), first natural orbitals (4, 5), second natural orbitals (6, 7).
    // Pair k therefore owns columns 3 + k and 5 + k, for example 4 and 6 for the first pair.
    const Mat no1 = columns(r.c, r.nfb, 3 + k, 3 + k), no2 = columns(r.c, r.nfb, 5 + k, 5 + k);
    SCOPED_TRACE(k);
    EXPECT_GT(share_on(no1, r.s, r.nfb, atoms), 0.9);
    EXPECT_GT(share_on(no2, r.s, r.nfb, atoms), 0.8);
    // The pair's orbital does not sit on the other hydrogen.
    EXPECT_LT(share_on(no1, r.s, r.nfb, {4 - k}), 0.1);
  }
  dulmtest::leave_job();
}

}  // namespace

namespace {
// The counts follow from water's five doubly occupied orbitals: one inner and four valence. Two of
// the valence orbitals go to the pairs and two become new core. The seven occupied orbitals
// already include the second natural orbitals: 1 + 2 + 2 x 2.
TEST(SorpaMode, PrintLevelTwoReportsCountsAndSteps) {
  ScratchDir scratch;
  std::string why;
  ASSERT_TRUE(prepare_sorpa_job("job", {{1, 2, 1, 0}, {1, 3, 1, 0}}, &why, tarvex::dulmtest::kWater, "6-31G**",
                                [] { JOBOPTS.iprt(131) = 2; }))
      << why;
  ASSERT_EQ(dulmtest::run_tarvex("job"), 0) << slurp("job/out");
  const auto out = file_lines("job/out");
  EXPECT_TRUE(has_line(out, "  Number of Occupied orbitals                        7"));
  EXPECT_TRUE(has_line(out, "  Number of Core orbitals (Inner+Valence)            5"));
  EXPECT_TRUE(has_line(out, "  Number of Inner shell orbitals                     1"));
  EXPECT_TRUE(has_line(out, "  Number of Valence orbitals                         4"));
  EXPECT_TRUE(has_line(out, "  Number of diatomic GVB pairs            2"));
  EXPECT_TRUE(has_line(out, "  Number of   atomic GVB pairs            0"));
  EXPECT_TRUE(has_line(out, "  New number of Core orbitals            2"));
}
}  // namespace

namespace {

// Runs a prepared job that must end through the fatal-error protocol; returns its output lines.
std::vector<std::string> run_fatal(const std::string& dir) {
  // EXPECT and not ASSERT, because an ASSERT cannot return from a function that has a return
  // value. After a wrong exit status the lines are still read and handed back.
  EXPECT_EQ(dulmtest::run_tarvex(dir), 1);
  const auto out = file_lines(dir + "/out");
  EXPECT_TRUE(has_line(out, "  ERROR: fatal error -- debug information follows"));
  return out;
}

// True if some line begins with l, leading blanks included. It serves messages whose tail, such as
// a pair number, the test does not spell out.
bool has_prefix_line(const std::vector<std::string>& v, const std::string& l) {
  return std::any_of(v.begin(), v.end(), [&](const std::string& s) { return s.rfind(l, 0) == 0; });
}

// Both cases are normal ends, with exit status 0 and the closing lines printed, unlike the
// refusals, which exit with 1.
TEST(SorpaMode, EarlyEndsLeaveTheOrbitalsAlone) {
  struct Case {
    const char* name;
    std::vector<Pair> pairs;
    std::function<void()> extra;
    const char* line;
  };
  const Case cases[] = {
      {"no pairs", {}, {}, "  sorpa: no gvb pairs input "},
      {"kept wavefunction",
       {{1, 2, 1, 0}},
       [] {
         // With these two settings sorpa keeps the input wavefunction even though the table holds
         // a valid pair.
         STATEKW.iguess = 2;
         STATEKW.igvbcalc = 0;
       },
       "  gvb guess not calculated- using input wavefn."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir scratch;
    std::string why;
    ASSERT_TRUE(prepare_sorpa_job("job", c.pairs, &why, tarvex::dulmtest::kWater, "6-31G**", c.extra)) << why;
    const Mat c0 = starting_orbitals("job");
    ASSERT_EQ(dulmtest::run_tarvex("job"), 0) << slurp("job/out");
    const auto out = file_lines("job/out");
    EXPECT_TRUE(has_line(out, c.line));
    EXPECT_EQ(out[out.size() - 2], "  end of program sorpa");
    dulmtest::load_job("job");
    // Compared exactly, without a tolerance: the strip must hold the same numbers, not merely the
    // same space.
    EXPECT_EQ(read_strip(6, JOBDIMS.nfb), c0);
    EXPECT_EQ(JOBDIMS.ntrans, JOBDIMS.nfb);
    dulmtest::leave_job();
  }
}

TEST(SorpaMode, BadPairTablesAreRefused) {
  struct Case {
    const char* name;
    std::vector<Pair> pairs;
    std::vector<std::string> lines;  // leading parts of lines
  };
  // The limits are those of LONEMAX and DIATMAX. Oxygen takes zero or two lone pairs, so one is
  // refused. In the case of too many bonds the two lone pairs are legal, which lets the check
  // reach the three bonds, one more than the two allowed. Water has three atoms, so atom 4 is
  // outside.
  const Case cases[] = {
      {"pi pair to hydrogen",
       {{1, 3, 1, 0}, {2, 1, 2, 0}},
       {"  SORPA : Not enough valence orbitals on atom B", "  to form diatomic GVB orbitals of type            2"}},
      {"one lone pair on oxygen",
       {{1, 2, 1, 0}, {1, 1, 101, 0}},
       {"  Illegal number of GVB lone pair on atom            1",
        "   Legal numbers of GVB lone pair are zero or            2",
        "  Note : you can bypass this check by setting iopt12=1",
        "  Warning : You wont be able to select ", "  which orbital is used to form the lone pair"}},
      {"lone pair on hydrogen",
       {{1, 2, 1, 0}, {2, 2, 101, 0}},
       {"  Illegal number of GVB lone pair on atom            2", "   Can not have any GVB lone pair on this atom"}},
      {"too many bonds on oxygen",
       {{1, 2, 1, 0}, {1, 3, 1, 0}, {2, 1, 1, 0}, {1, 1, 101, 0}, {1, 1, 102, 0}},
       {"  Too many diatomic GVB pairs on atom            1", "  Need to have            2",
        "  Note : you can bypass this check by setting iopt12=1"}},
      {"atom outside the molecule", {{1, 4, 1, 0}}, {"  SORPA : GVB pair no"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir scratch;
    std::string why;
    ASSERT_TRUE(prepare_sorpa_job("job", c.pairs, &why)) << why;
    const auto out = run_fatal("job");
    for (const std::string& l : c.lines) EXPECT_TRUE(has_prefix_line(out, l)) << l << "\n" << slurp("job/out");
    EXPECT_FALSE(has_prefix_line(out, " GVB lone pairs need"));
  }
}

TEST(SorpaTables, PerElementCounts) {
  struct Case {
    int z, lone, diat;
  };
  // Elements of one group share their counts: 14 and 50 follow carbon, 83 nitrogen, 17 and 35
  // fluorine. The d- and f-block elements listed give -1 from both functions, which is distinct
  // from 0. For z = 0 the two differ: -1 for lone pairs, 0 for bonds.
  const Case cases[] = {{0, -1, 0},  {1, 0, 0},   {2, 0, 0},   {3, 0, 0},   {5, 0, 0},   {6, 1, 2},
                        {7, 1, 3},   {8, 2, 2},   {9, 3, 1},   {10, 0, 0},  {14, 1, 2},  {17, 3, 1},
                        {19, 0, 0},  {21, -1, -1}, {26, -1, -1}, {30, -1, -1}, {31, 0, 0}, {35, 3, 1},
                        {48, -1, -1}, {50, 1, 2}, {56, 0, 0},  {58, -1, -1}, {80, -1, -1}, {83, 1, 3},
                        {86, 0, 0},  {87, 0, 0},  {88, 0, 0},  {89, -1, -1}, {103, -1, -1}};
  for (const Case& c : cases) {
    EXPECT_EQ(LONEMAX(c.z), c.lone) << c.z;
    EXPECT_EQ(DIATMAX(c.z), c.diat) << c.z;
  }
}

// Calls the table preparation directly, without running the program. No orbitals are needed, hence
// iguess=0.
TEST(SorpaTables, PairTableIsOrientedSortedAndCounted) {
  ScratchDir scratch;
  spit("eth.xyz", kEthyleneXyz);
  ASSERT_TRUE(dulmtest::make_job("job", "--set iguess=0", "eth.xyz", "6-31G**")) << slurp("mkjob.log");
  dulmtest::load_job("job");
  // The attributes 11 to 14 are all different, so each row can be followed through the sort: the
  // lone pair given first, with 11, must come out last.
  const Pair in[] = {{1, 1, 101, 11}, {1, 2, 2, 12}, {2, 1, 1, 13}, {3, 1, 1, 14}};
  for (int k = 1; k <= 4; ++k) {
    GVBPAIRS.iatgvba(k) = in[k - 1].a;
    GVBPAIRS.iatgvbb(k) = in[k - 1].b;
    GVBPAIRS.itypgvb(k) = in[k - 1].type;
    GVBPAIRS.iattgvb(k) = in[k - 1].attr;
  }
  // PREPGVB works in place on the common blocks, so the rows and their number must be set before
  // the calls.
  STATEKW.ngvb = 4;
  SETATINF();
  PREPGVB();
  // Bonds by smaller atom, larger atom, type; then the lone pair. Equal valence counts keep the
  // given order of the atoms; (H, C) becomes (C, H).
  const Pair want[] = {{2, 1, 1, 13}, {1, 2, 2, 12}, {1, 3, 1, 14}, {1, 1, 101, 11}};
  for (int k = 1; k <= 4; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(GVBPAIRS.iatgvba(k), want[k - 1].a);
    EXPECT_EQ(GVBPAIRS.iatgvbb(k), want[k - 1].b);
    EXPECT_EQ(GVBPAIRS.itypgvb(k), want[k - 1].type);
    EXPECT_EQ(GVBPAIRS.iattgvb(k), want[k - 1].attr);
  }
  EXPECT_EQ(GVBCOUNT.ndiat, 3);
  EXPECT_EQ(GVBCOUNT.nlone, 1);
  // Each bond counts on both its atoms. Carbon 1 is in the sigma and pi bonds to carbon 2 and in
  // one C-H bond, which makes 3; carbon 2 has 2 and the hydrogen 1. Only the type 2 pair enters
  // npiat.
  EXPECT_EQ(GVBATOM.ndiatat(1), 3);
  EXPECT_EQ(GVBATOM.ndiatat(2), 2);
  EXPECT_EQ(GVBATOM.ndiatat(3), 1);
  EXPECT_EQ(GVBATOM.npiat(1), 1);
  EXPECT_EQ(GVBATOM.npiat(2), 1);
  EXPECT_EQ(GVBATOM.npiat(3), 0);
  EXPECT_EQ(GVBATOM.nlonat(1), 1);
  EXPECT_EQ(GVBATOM.nlonat(2), 0);
  dulmtest::leave_job();
}

TEST(SorpaMode, EthyleneSigmaAndPiPairs) {
  ScratchDir scratch;
  spit("eth.xyz", kEthyleneXyz);
  std::string why;
  // The pi pair is given first and with its atoms reversed; the table must still come out with
  // sigma (type 1) before pi (type 2).
  ASSERT_TRUE(prepare_sorpa_job("job", {{2, 1, 2, 0}, {1, 2, 1, 0}}, &why, "eth.xyz")) << why;
  Mat c0;
  int nocc0 = 0;
  {
    dulmtest::load_job("job");
    c0 = read_strip(6, JOBDIMS.nfb);
    nocc0 = JOBDIMS.nocc;
    dulmtest::leave_job();
  }
  ASSERT_EQ(nocc0, 8);
  ASSERT_EQ(dulmtest::run_tarvex("job"), 0) << slurp("job/out");
  const Result r = read_result("job");
  // Of the eight occupied orbitals two are inner and two go to the pairs, which leaves four new
  // core orbitals: ncore = 2 + 4 = 6 and nocc = 6 + 2 x 2 = 10.
  EXPECT_EQ(r.nocc, 10);
  EXPECT_EQ(r.ncore, 6);
  EXPECT_EQ(r.pairs.itypgvb(1), 1);
  EXPECT_EQ(r.pairs.itypgvb(2), 2);
  EXPECT_LT(dulmtest::orthonormality_error(r.c, r.s, r.nfb, r.ntrans), 1e-10);
  EXPECT_LT(span_difference(columns(r.c, r.nfb, 1, 8), columns(c0, r.nfb, 1, 8), r.s, r.nfb, 8), 1e-9);
  dulmtest::load_job("job");
  for (int k = 1; k <= 2; ++k) {
    SCOPED_TRACE(k);
    EXPECT_GT(share_on(columns(r.c, r.nfb, 6 + k, 6 + k), r.s, r.nfb, {1, 2}), 0.9);
    // The second natural orbitals, made orthogonal to the C-H orbitals, take tails on the hydrogens.
    EXPECT_GT(share_on(columns(r.c, r.nfb, 8 + k, 8 + k), r.s, r.nfb, {1, 2}), 0.6);
  }
  // The pi pair lies along x, perpendicular to the molecular plane: no s or y, z parts.
  const Mat pi = columns(r.c, r.nfb, 8, 8);
  // Column 8 is the first natural orbital of the second pair (6 + 2), the pi pair. The squared
  // coefficients are summed without the overlap, so only the ratio has a meaning. All functions
  // not of type 2, d functions included, count as rest.
  double px = 0, rest = 0;
  for (int i = 0; i < r.nfb; ++i) {
    const double v = pi[static_cast<std::size_t>(i)] * pi[static_cast<std::size_t>(i)];
    (ATFUNCS.ibftyp(i + 1) == 2 ? px : rest) += v;
  }
  EXPECT_GT(px, 0.9 * (px + rest));
  dulmtest::leave_job();
}

}  // namespace

namespace {

// Five sigma pairs and one pi pair use all six valence orbitals: 8 occupied - 2 inner - 6 pairs =
// 0 new core, and nocc = 2 + 2 x 6 = 14. The reordering of new core orbitals must then be skipped.
TEST(SorpaMode, EveryValenceOrbitalAPairLeavesNoNewCore) {
  ScratchDir scratch;
  spit("eth.xyz", kEthyleneXyz);
  std::string why;
  ASSERT_TRUE(prepare_sorpa_job("job", {{1, 2, 1, 0}, {1, 2, 2, 0}, {1, 3, 1, 0}, {1, 4, 1, 0}, {2, 5, 1, 0}, {2, 6, 1, 0}},
                                &why, "eth.xyz", "6-31G**", [] { JOBOPTS.iprt(131) = 2; }))
      << why;
  const Mat c0 = starting_orbitals("job");
  ASSERT_EQ(dulmtest::run_tarvex("job"), 0) << slurp("job/out");
  const auto out = file_lines("job/out");
  EXPECT_TRUE(has_line(out, "  New number of Core orbitals            0"));
  EXPECT_FALSE(has_line(out, "  Reorder new core orbitals "));
  const Result r = read_result("job");
  EXPECT_EQ(r.ncore, 2);
  EXPECT_EQ(r.nocc, 14);
  EXPECT_LT(dulmtest::orthonormality_error(r.c, r.s, r.nfb, r.ntrans), 1e-10);
  // Inner orbitals and the six first natural orbitals span the input's occupied space.
  Mat keep = columns(r.c, r.nfb, 1, 2);
  // Matrices are stored column by column, so appending columns 3 to 8 to columns 1 and 2 gives a
  // valid matrix of eight columns.
  const Mat nos = columns(r.c, r.nfb, 3, 8);
  keep.insert(keep.end(), nos.begin(), nos.end());
  EXPECT_LT(span_difference(keep, columns(c0, r.nfb, 1, 8), r.s, r.nfb, 8), 1e-9);
}

// A repeated pair passes the checks of the pair table and fails only here, on linear dependence.
// Two equal unit vectors have the overlap matrix (1 1; 1 1) with eigenvalues 2 and 0, and the
// inverse square root needed for symmetric orthogonalisation does not exist for 0.
TEST(SorpaMode, RepeatedPairStopsTheSymmetricOrthogonalisation) {
  ScratchDir scratch;
  std::string why;
  ASSERT_TRUE(prepare_sorpa_job("job", {{1, 2, 1, 0}, {1, 2, 1, 0}}, &why)) << why;
  const auto out = run_fatal("job");
  EXPECT_TRUE(has_line(out, "  Eigenvectors of GVB*S*GVB "));
  EXPECT_TRUE(has_line(out, "  Error : Found too small eigenvalue"));
  EXPECT_TRUE(has_line(out, "  While symmetrically orthogonalizing the GVB Natural Orbitals"));
}

}  // namespace
