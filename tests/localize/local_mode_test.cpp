// The "local" mode end to end: jobs from the job maker with the one-electron guess of a dulm
// run, the localisation settings placed in the data file, and the program run in a child process.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "files/journal_job.h"
#include "oracles/local_job.h"
#include "support/output.h"
#include "support/lines.h"

namespace {

using namespace tarvex;
using namespace tarvex::localtest;
using tarvex::dulmtest::Mat;
using tarvex::dulmtest::read_strip;
using tarvex::testing::file_lines;
using tarvex::testing::has_line;
using tarvex::testing::ScratchDir;
using tarvex::testing::slurp;
using tarvex::testing::spit;

// State read back after a run.
struct Result {
  int nfb = 0, ntrans = 0, ncore = 0, nocc = 0;
  // Column-major matrices: element (i, j), both from zero, is at i + nfb * j. c0 is strip 18, the
  // orbitals the mode started from, and c is strip 6, the orbitals it left; s is the overlap and h
  // the one-electron Hamiltonian.
  Mat c0, c, s, h;
  std::vector<double> e;
};

// Copies everything out of the global blocks between load_job and leave_job, so a Result stays
// usable when another job is loaded. c10 is written only when strip10 is set and must then point
// to a matrix.
Result read_result(const std::string& dir, bool strip10 = false, Mat* c10 = nullptr) {
  Result r;
  dulmtest::load_job(dir);
  r.nfb = JOBDIMS.nfb;
  r.ntrans = JOBDIMS.ntrans;
  r.ncore = JOBDIMS.ncore;
  r.nocc = JOBDIMS.nocc;
  r.c0 = read_strip(18, r.ntrans);
  r.c = read_strip(6, r.ntrans);
  r.s = read_strip(2, r.nfb);
  r.h = read_strip(17, r.nfb);
  for (int i = 1; i <= r.nocc; ++i) r.e.push_back(ORBENER(i));
  if (strip10) *c10 = read_strip(10, r.ntrans);
  dulmtest::leave_job();
  return r;
}

// The orbital energies of the occupied orbitals of the job in dir, before it runs.
std::vector<double> occupied_energies(const std::string& dir) {
  std::vector<double> e;
  dulmtest::load_job(dir);
  // Orbital i, counted from one, lands at index i - 1.
  for (int i = 1; i <= JOBDIMS.nocc; ++i) e.push_back(ORBENER(i));
  dulmtest::leave_job();
  return e;
}

// Expectation values of h for columns i1 to i2, counted from one and inclusive: h times the block
// is formed once, then each column is dotted with its own product. Columns 2 to 5 give four
// values, with column 2 at index 0.
std::vector<double> diag_h(const Result& r, int i1, int i2) {
  const Mat b = columns(r.c, r.nfb, i1, i2);
  const Mat hb = dulmtest::ab(r.h, b, r.nfb, r.nfb, i2 - i1 + 1);
  std::vector<double> d;
  for (int k = 0; k <= i2 - i1; ++k) {
    double v = 0;
    for (int i = 0; i < r.nfb; ++i) v += b[i + static_cast<std::size_t>(r.nfb) * k] * hb[i + static_cast<std::size_t>(r.nfb) * k];
    d.push_back(v);
  }
  return d;
}

// Exact equality is meant: columns outside a localised block must be left alone, not rotated by a
// tiny angle. A failed assertion leaves only this helper, and the calling test goes on.
void expect_columns_equal(const Result& r, int j1, int j2) {
  for (int j = j1; j <= j2; ++j)
    for (int i = 0; i < r.nfb; ++i)
      ASSERT_EQ(r.c[i + static_cast<std::size_t>(r.nfb) * (j - 1)], r.c0[i + static_cast<std::size_t>(r.nfb) * (j - 1)])
          << "column " << j;
}

TEST(LocalMode, BoysValenceRunLocalisesTheDoublyOccupiedBlock) {
  ScratchDir scratch;
  LocalSettings s;
  s.mcore = 1;  // one core orbital: no core block
  s.mval = 1;
  s.iordlc = 1;
  std::string why;
  ASSERT_TRUE(prepare_local_job("job", s, &why)) << why;
  // Read these before the run, which replaces the stored energies.
  const std::vector<double> e0 = occupied_energies("job");
  ASSERT_EQ(dulmtest::run_tarvex("job"), 0) << slurp("job/out");
  const auto out = file_lines("job/out");
  // Guards the fixed positions read below, two from each end of the output.
  ASSERT_GE(out.size(), 4u);
  EXPECT_EQ(out[0], "   ");
  EXPECT_EQ(out[1], "  start of program local");
  EXPECT_FALSE(has_line(out, "  Localized core orbitals "));
  EXPECT_FALSE(has_line(out, "  Warning : orbital symmetry will be destroyed"));
  const auto it = std::find(out.begin(), out.end(), "  Localized doubly occupied orbitals ");
  ASSERT_NE(it, out.end());
  ASSERT_LT(it + 2, out.end());
  EXPECT_EQ(*(it + 1), "  orbitals    2 through    5");
  EXPECT_EQ(*(it + 2), "  using Boys Localization");
  EXPECT_EQ(out[out.size() - 2], "  end of program local");
  EXPECT_EQ(out.back(), "   ");

  const Result r = read_result("job");
  ASSERT_EQ(r.ncore, 5);
  expect_columns_equal(r, 1, 1);
  expect_columns_equal(r, 6, r.ntrans);
  // Localisation only rotates the four orbitals among themselves. The columns change, but the
  // projector onto the space they span must not.
  const Mat in = columns(r.c0, r.nfb, 2, 5), lo = columns(r.c, r.nfb, 2, 5);
  EXPECT_LT(projector_difference(in, lo, r.nfb, 4), 1e-10);
  EXPECT_LT(dulmtest::orthonormality_error(r.c, r.s, r.nfb, r.ntrans), 1e-10);
  // Ordered by one-electron energy.
  const auto h = diag_h(r, 2, 5);
  EXPECT_TRUE(std::is_sorted(h.begin(), h.end()));
  // Energies: the core orbital keeps its own, the block keeps its sum, each lies within the
  // block's range.
  ASSERT_EQ(r.e.size(), e0.size());
  EXPECT_NEAR(r.e[0], e0[0], 1e-12);
  // A rotation within the block keeps the trace of the energy matrix, hence the sum. Each new
  // energy is an average of the old ones with weights that add up to one, so it cannot leave their
  // range.
  double s0 = 0, s1 = 0;
  for (int i = 1; i < 5; ++i) {
    s0 += e0[static_cast<std::size_t>(i)];
    s1 += r.e[static_cast<std::size_t>(i)];
    EXPECT_GE(r.e[static_cast<std::size_t>(i)], *std::min_element(e0.begin() + 1, e0.begin() + 5) - 1e-12);
    EXPECT_LE(r.e[static_cast<std::size_t>(i)], *std::max_element(e0.begin() + 1, e0.begin() + 5) + 1e-12);
  }
  EXPECT_NEAR(s1, s0, 1e-10);
  // Localised: the four orbitals no longer share one energy pattern of the canonical ones.
  EXPECT_GT(std::fabs(r.e[1] - e0[1]), 1e-3);

  // A second run on the result starts from localised orbitals and converges at once.
  spit("job/nextex", "local\n");
  ASSERT_EQ(dulmtest::run_tarvex("job"), 0) << slurp("job/out");
  const Result r2 = read_result("job");
  // The match is bounded on both sides: 1 stands for identical orbitals, and the upper limit
  // leaves room for rounding only.
  EXPECT_LT(worst_match(columns(r.c, r.nfb, 2, 5), columns(r2.c, r.nfb, 2, 5), r.s, r.nfb, 4), 1.0 + 1e-12);
  EXPECT_GT(worst_match(columns(r.c, r.nfb, 2, 5), columns(r2.c, r.nfb, 2, 5), r.s, r.nfb, 4), 1.0 - 1e-8);
}

TEST(LocalMode, NoMethodLeavesTheOrbitalsAndEnergies) {
  ScratchDir scratch;
  LocalSettings s;
  s.mcore = 0;
  s.mval = 0;
  std::string why;
  ASSERT_TRUE(prepare_local_job("job", s, &why)) << why;
  const std::vector<double> e0 = occupied_energies("job");
  ASSERT_EQ(dulmtest::run_tarvex("job"), 0) << slurp("job/out");
  const auto out = file_lines("job/out");
  EXPECT_TRUE(has_line(out, "  Localized doubly occupied orbitals "));
  // The heading does not trip this search, as it has a single blank before "orbitals" while a
  // range line has two.
  for (const auto& l : out) EXPECT_EQ(l.find("  orbitals"), std::string::npos) << l;
  const Result r = read_result("job");
  expect_columns_equal(r, 1, r.ntrans);
  for (std::size_t i = 0; i < e0.size(); ++i) EXPECT_NEAR(r.e[i], e0[i], 1e-12);
}

// Core counts and block ranges from locmeth, locmode and iopt(176).
TEST(LocalMode, CoreCountAndBlockRanges) {
  struct Case {
    int mcore, mval, locmode, iopt176;
    bool core_heading;
    std::vector<std::string> ranges;
    bool strip10;
  };
  // Water has five doubly occupied orbitals. In the third case iopt176 = 3 splits them into 1 to 3
  // and 4 to 5, each with its own method. With mcore -1 the first three are skipped without a
  // heading, and with iopt176 0 as well the block starts at 1.
  const Case cases[] = {
      {-1, 2, 0, 0, false, {"  orbitals    1 through    5"}, false},
      {-1, 2, 0, 3, false, {"  orbitals    4 through    5"}, false},
      {2, 3, 0, 3, true, {"  orbitals    1 through    3", "  orbitals    4 through    5"}, false},
      {2, 2, 2, 3, false, {"  orbitals    1 through    5"}, true},  // FREZMP: no frozen core
      {-1, 2, 1, 0, false, {"  orbitals    1 through    5"}, true},  // the second pair of words
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.mcore << " " << c.mval << " " << c.locmode << " " << c.iopt176);
    ScratchDir scratch;
    LocalSettings s;
    s.mcore = c.mcore;
    s.mval = c.mval;
    s.locmode = c.locmode;
    s.iopt176 = c.iopt176;
    std::string why;
    ASSERT_TRUE(prepare_local_job("job", s, &why)) << why;
    ASSERT_EQ(dulmtest::run_tarvex("job"), 0) << slurp("job/out");
    const auto out = file_lines("job/out");
    EXPECT_EQ(has_line(out, "  Localized core orbitals "), c.core_heading);
    std::vector<std::string> ranges;
    for (const auto& l : out)
      if (l.rfind("  orbitals", 0) == 0) ranges.push_back(l);
    // Comparing whole lists also fixes the number of blocks and their order, core first.
    EXPECT_EQ(ranges, c.ranges);
    Mat c10;
    const Result r = read_result("job", c.strip10, &c10);
    if (c.strip10) {
      // In these two modes strip 10 must hold the same final orbitals as strip 6, bit for bit.
      EXPECT_EQ(c10, r.c);
    }
    // This holds for one block or two, since rotations within 1 to 3 and within 4 to 5 also keep
    // the space of 1 to 5.
    EXPECT_LT(projector_difference(columns(r.c0, r.nfb, 1, 5), columns(r.c, r.nfb, 1, 5), r.nfb, 5), 1e-10);
  }
}

// Fills the store's records of `label` (every record of the store for label 0) with bytes 0xff,
// NaNs.
void fill_with_nans(const std::string& dir, std::int32_t label) {
  std::string s81 = slurp(dir + "/fort.81");
  if (label == 0) {
    s81.assign(s81.size(), '\xff');
  } else {
    dulmtest::load_job(dir);
    // Bytes in one record: mtrip columns of nfb doubles. With mtrip 2 and nfb 7 that is 112.
    const std::size_t rec = 8u * static_cast<std::size_t>(RUNCTL.mtrip) * static_cast<std::size_t>(JOBDIMS.nfb);
    for (int k = 1; k <= STRIPGEOM.nstrip; ++k) {
      // The directory gives record numbers counted from one, so record 3 starts at byte 2 * rec.
      // An entry of zero or less names no record and is skipped.
      const std::int32_t r = STRIPDIR.inxn(STRIPDIR.indnxn(label) + k);
      if (r > 0) std::fill_n(s81.begin() + static_cast<std::ptrdiff_t>((r - 1) * rec), rec, '\xff');
    }
    dulmtest::leave_job();
  }
  spit(dir + "/fort.81", s81);
}

// Bad settings, and a store whose orbitals or overlap are not finite numbers (refused before
// anything is written, the matrix named): the run ends through the protocol, the job as it was.
TEST(LocalMode, BadSettingsEndThroughTheProtocol) {
  struct Case {
    int mval, iopt176;
    std::int32_t nan_label;  // -1: none
    std::vector<std::string> lines;
  };
  // The first case gets as far as printing its range before the method is refused. In the third
  // every record is spoiled, the overlap too, yet strip 6 is named, so the orbitals are checked
  // first; the fourth spoils the overlap alone to reach the second check.
  const Case cases[] = {
      {5, 0, -1, {"  orbitals    2 through    5", "  Illegal to getlocal            5"}},
      {1, 9, -1, {"  Core count beyond the doubly occupied orbitals            9           5"}},
      {1, 0, 0, {"  Orbital matrix (strip 6) is not finite at row, column           1           1"}},
      {2, 0, 2, {"  Overlap matrix (strip 2) is not finite at row, column           1           1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.mval << " " << c.iopt176 << " " << c.nan_label);
    ScratchDir scratch;
    LocalSettings s;
    s.mcore = 1;
    s.mval = c.mval;
    s.iopt176 = c.iopt176;
    std::string why;
    ASSERT_TRUE(prepare_local_job("job", s, &why)) << why;
    if (c.nan_label >= 0) fill_with_nans("job", c.nan_label);
    // Taken after the NaNs are placed, so the comparison is with the spoiled store the run was
    // given.
    const journaltest::JobFiles before = journaltest::job_files("job");
    ASSERT_EQ(dulmtest::run_tarvex("job"), 1);
    const auto out = file_lines("job/out");
    EXPECT_TRUE(has_line(out, "  ERROR: fatal error -- debug information follows"));
    for (const auto& l : c.lines) EXPECT_TRUE(has_line(out, l)) << l << "\n" << slurp("job/out");
    EXPECT_TRUE(journaltest::same_files(journaltest::job_files("job"), before));
  }
}

TEST(LocalMode, SymmetryLabelsOfTheOccupiedOrbitalsGo) {
  ScratchDir scratch;
  LocalSettings s;
  s.mcore = 0;
  s.mval = 2;
  s.extra = [] {
    SYMTYPES.nsymtyp = 2;
    // Labels alternate 2, 1, 2, 1 and are never 0, so a 0 found afterwards was put there by the
    // run.
    for (int i = 1; i <= JOBDIMS.nfb; ++i) isymmo(i) = 1 + i % 2;
  };
  std::string why;
  ASSERT_TRUE(prepare_local_job("job", s, &why)) << why;
  ASSERT_EQ(dulmtest::run_tarvex("job"), 0) << slurp("job/out");
  const auto out = file_lines("job/out");
  EXPECT_TRUE(has_line(out, "  Warning : orbital symmetry will be destroyed"));
  dulmtest::load_job("job");
  for (int i = 1; i <= JOBDIMS.nocc; ++i) EXPECT_EQ(isymmo(i), 0) << i;
  // The first orbital above the occupied ones keeps its label: with nocc 5, orbital 6 still has 1
  // + 6 % 2 = 1.
  EXPECT_EQ(isymmo(JOBDIMS.nocc + 1), 1 + (JOBDIMS.nocc + 1) % 2);
  dulmtest::leave_job();
}

TEST(LocalMode, SinglyOccupiedBlockOnlyForTheStandardHamiltonian) {
  for (int iham : {0, 2}) {
    SCOPED_TRACE(iham);
    ScratchDir scratch;
    LocalSettings s;
    s.mcore = 0;
    s.mval = 2;
    s.extra = [iham] { HAMTYPE.iham = iham; };
    std::string why;
    ASSERT_TRUE(dulmtest::make_job("job", "--set iguess=0 --mult 3")) << slurp("mkjob.log");
    // This first run supplies the guess orbitals that the second one localises.
    ASSERT_EQ(dulmtest::run_tarvex("job"), 0) << slurp("job/out");
    dulmtest::load_job("job");
    ASSERT_EQ(JOBDIMS.nopen, 2);
    HAMTYPE.locmeth(1) = 0;
    HAMTYPE.locmeth(2) = 2;
    HAMTYPE.iham = iham;
    CUTOFFS.cut(13) = 1e-8;
    // Kept in a local because later loads refill the global block.
    const int ncore = JOBDIMS.ncore;
    dulmtest::save_job();
    spit("job/nextex", "local\n");
    // Emptied so that no line of the guess run can satisfy the checks on the second run.
    spit("job/out", "");
    ASSERT_EQ(dulmtest::run_tarvex("job"), 0) << slurp("job/out");
    const auto out = file_lines("job/out");
    EXPECT_EQ(has_line(out, "  Localized singly occupied orbitals"), iham == 0);
    // The program prints these numbers five wide; four blanks and one digit match that only while
    // ncore + 2 is below 10.
    const std::string range = "  orbitals    " + std::to_string(ncore + 1) + " through    " + std::to_string(ncore + 2);
    EXPECT_EQ(has_line(out, range), iham == 0);
    const Result r = read_result("job");
    if (iham != 0) expect_columns_equal(r, ncore + 1, ncore + 2);
    // Checked for both Hamiltonians: the pair is either rotated within itself or not touched.
    EXPECT_LT(projector_difference(columns(r.c0, r.nfb, ncore + 1, ncore + 2), columns(r.c, r.nfb, ncore + 1, ncore + 2),
                                   r.nfb, 2),
              1e-10);
  }
}

TEST(LocalMode, EthyleneBondSpaceDiagonalisesTheOneElectronHamiltonian) {
  ScratchDir scratch;
  spit("ethylene.xyz", kEthyleneXyz);
  // An absolute path stays valid whatever directory the job maker works in.
  const std::string xyz = std::filesystem::absolute("ethylene.xyz").string();
  LocalSettings s;
  s.mcore = 1;
  s.mval = 1;
  s.ixtrlc = 1;
  s.extra = [] {
    const int bonds[][2] = {{1, 2}, {1, 3}, {1, 4}, {2, 5}, {2, 6}};
    // Atoms 1 and 2 are the carbons and 3 to 6 the hydrogens. Each bond is entered in both
    // directions, keeping the table symmetric.
    for (auto& b : bonds) BONDTAB.ibond(b[0], b[1]) = BONDTAB.ibond(b[1], b[0]) = 1;
  };
  std::string why;
  ASSERT_TRUE(prepare_local_job("job", s, &why, xyz)) << why;
  ASSERT_EQ(dulmtest::run_tarvex("job"), 0) << slurp("job/out");
  const auto out = file_lines("job/out");
  EXPECT_TRUE(has_line(out, "  Localized core orbitals "));
  // Sixteen electrons fill eight orbitals: two carbon cores, then six for the valence block.
  EXPECT_TRUE(has_line(out, "  orbitals    1 through    2"));
  EXPECT_TRUE(has_line(out, "  orbitals    3 through    8"));
  // Core block: no bond space. The one-electron guess leaves the C-H pairs on the carbons, so
  // the valence block has one space, the C=C pair.
  EXPECT_TRUE(has_line(out, "  Number of Bond Pair Space Found            0"));
  EXPECT_TRUE(has_line(out, "  Number of Bond Pair Space Found            1")) << slurp("job/out");
  EXPECT_TRUE(has_line(out, "    1    2"));

  dulmtest::load_job("job");
  const int n = JOBDIMS.nfb;
  const Mat c = read_strip(6, JOBDIMS.ntrans), c0 = read_strip(18, JOBDIMS.ntrans), S = read_strip(2, n),
            H = read_strip(17, n);
  // Maps each basis function, counted from zero, to its atom, counted from one; ibfa is used as
  // the number of functions before the atom's first.
  std::vector<int> atom(static_cast<std::size_t>(n));
  for (int a = 1; a <= MOLDIMS.natom; ++a)
    for (int k = 1; k <= ATFUNCS.nbfa(a); ++k) atom[static_cast<std::size_t>(ATFUNCS.ibfa(a) + k - 1)] = a;
  dulmtest::leave_job();

  EXPECT_LT(projector_difference(columns(c0, n, 3, 8), columns(c, n, 3, 8), n, 6), 1e-10);
  // The products cover only the first eight columns, the doubly occupied orbitals.
  const Mat sc = dulmtest::ab(S, c, n, n, 8), hc = dulmtest::ab(H, c, n, n, 8);
  std::vector<int> cc;  // orbitals of the C=C space
  for (int k = 0; k < 8; ++k) {
    // Population of the orbital on each atom, the sum of c times S c over the atom's functions;
    // for a normalised orbital they add up to 1. Index 0 is unused.
    double p[7] = {0, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < n; ++i)
      p[atom[static_cast<std::size_t>(i)]] += c[i + static_cast<std::size_t>(n) * k] * sc[i + static_cast<std::size_t>(n) * k];
    if (k < 2) {
      // A core orbital shared evenly by the carbons would give 0.5 on each and fail.
      EXPECT_GT(std::max(p[1], p[2]), 0.99) << "core orbital " << k + 1;
    }
    // More than a third on both carbons marks a C=C orbital, as a C-H pair sits mainly on one of
    // them.
    if (k >= 2 && p[1] > 0.33 && p[2] > 0.33) cc.push_back(k);
  }
  // The double bond gives two such orbitals, and the 2 by 2 matrix below relies on that number.
  ASSERT_EQ(cc.size(), 2u);
  // Within the space H0 is diagonal, the lower value first.
  double h[2][2];
  for (int q = 0; q < 2; ++q)
    for (int r = 0; r < 2; ++r) {
      double v = 0;
      for (int i = 0; i < n; ++i)
        v += c[i + static_cast<std::size_t>(n) * cc[static_cast<std::size_t>(q)]] *
             hc[i + static_cast<std::size_t>(n) * cc[static_cast<std::size_t>(r)]];
      h[q][r] = v;
    }
  EXPECT_LT(std::fabs(h[0][1]), 1e-10);
  // cc lists columns in ascending order, so this compares the order in which the orbitals are
  // stored.
  EXPECT_LT(h[0][0], h[1][1]);
}

}  // namespace
