// Group tables of hand-written symmetry files (C2v, C3v, D2h, Td, Oh): the invariants every
// group must satisfy, the Abelian subgroups and cubic axes, the round trip of the state through
// the data file, the operation matrices against scipy's rotations, and the fatal cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>

#include "files/datafile.h"
#include "grouptab_test.h"
#include "symmetry/abelian.h"

namespace tarvex {
namespace {

using grouptest::load_group;

// What one symmetry file must produce: the group's name, its counts and flags, and the name and
// order of the Abelian subgroup chosen from it.
struct GroupCase {
  const char* file;
  const char* name;
  int nsymop, nirrep, nsymtyp, nonabel, nrotsym, icubic;
  const char* abelian;
  int nabel;
};

// In these groups nrotsym is half of nsymop, the other half being improper operations. Td has 10
// symmetry types for 5 representations, one for each component: 1 + 1 + 2 + 3 + 3. C3v has 3,
// because its two-dimensional E is held as a single type.
const GroupCase kGroups[] = {
    {"c2v.lis", "C2v", 4, 4, 4, 0, 2, 0, "C2v", 4}, {"c3v.lis", "C3v", 6, 3, 3, 1, 3, 0, "Cs", 2},
    {"d2h.lis", "D2h", 8, 8, 8, 0, 4, 0, "D2h", 8}, {"td.lis", "Td", 24, 5, 10, 1, 12, 1, "D2", 4},
    {"oh.lis", "Oh", 48, 10, 20, 1, 24, 1, "D2h", 8},
};

class Groups : public ::testing::TestWithParam<GroupCase> {
 protected:
  // Runs even when an ASSERT ends the test body early, so no unit stays connected for the next
  // group.
  void TearDown() override { recio::close_all(); }
};

// Takes the address of the first entry of a one-based table column and relies on the n entries
// lying next to each other.
bool in_list(const std::int32_t* v, int n, std::int32_t x) { return std::find(v, v + n, x) != v + n; }

// Checks one group's tables against each other rather than against stored copies. The
// multiplication table comes first, since the subgroup, Abelian and shell matrix checks below all
// look products up in it.
TEST_P(Groups, TablesSatisfyTheGroupAxioms) {
  const GroupCase& g = GetParam();
  testing::ScratchDir scratch;
  load_group(g.file);
  const int n = SYMOPS.nsymop, natom = MOLDIMS.natom;
  ASSERT_EQ(n, g.nsymop);
  EXPECT_EQ(SYMTYPES.grpnam.trimmed(), g.name);
  EXPECT_EQ(SYMOPS.nirrep, g.nirrep);
  EXPECT_EQ(SYMTYPES.nsymtyp, g.nsymtyp);
  EXPECT_EQ(SYMOPS.nonabel, g.nonabel);
  EXPECT_EQ(ROTSYM.nrotsym, g.nrotsym);
  EXPECT_EQ(GEOFLAG.linflag, 0);

  // The multiplication table is a Latin square with the identity first, and associative.
  for (int i = 1; i <= n; ++i) {
    // A set drops repeats, so n distinct entries mean that no product occurs twice in the row or
    // column.
    std::set<int> row, col;
    for (int j = 1; j <= n; ++j) {
      row.insert(multab(i, j));
      col.insert(multab(j, i));
    }
    EXPECT_EQ(static_cast<int>(row.size()), n) << "row " << i;
    EXPECT_EQ(static_cast<int>(col.size()), n) << "column " << i;
    EXPECT_EQ(multab(1, i), i);
    EXPECT_EQ(multab(i, 1), i);
    // Every operation has its inverse.
    EXPECT_EQ(multab(i, SYMOPS.iopinv(i)), 1) << i;
    EXPECT_EQ(multab(SYMOPS.iopinv(i), i), 1) << i;
  }
  // The third factor moves in steps of 5 to limit the work: for Oh it takes 10 values, giving
  // 23040 triples instead of 110592. ASSERT stops at the first bad one.
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j)
      for (int k = 1; k <= n; k += 5) ASSERT_EQ(multab(multab(i, j), k), multab(i, multab(j, k)));

  // Every operation permutes the atoms; orbits and stabilisers agree.
  for (int k = 1; k <= n; ++k) {
    // If two atoms were sent to the same place, the set would hold fewer than natom images.
    std::set<int> img;
    for (int a = 1; a <= natom; ++a) img.insert(SYMOPS.iopmap(a, k));
    EXPECT_EQ(static_cast<int>(img.size()), natom) << "operation " << k;
  }
  int counted = 0;
  for (int a = 1; a <= natom; ++a) {
    std::set<int> orbit;
    for (int k = 1; k <= n; ++k) orbit.insert(SYMOPS.iopmap(a, k));
    // A positive iratm marks the representative of an orbit and holds the orbit's size; a negative
    // one points to the representative. Two equivalent atoms 2 and 3 represented by atom 2 hold 2
    // and -2.
    const int r = ATPRSYM.iratm(a) > 0 ? a : -ATPRSYM.iratm(a);
    EXPECT_EQ(ATPRSYM.iratm(r), static_cast<int>(orbit.size())) << "atom " << a;
    EXPECT_TRUE(orbit.count(r)) << "atom " << a;
    // Only representatives add their orbit size, so the orbits together must count every atom
    // once.
    if (ATPRSYM.iratm(a) > 0) counted += ATPRSYM.iratm(a);
    const int s = SUBGROUPS.isubat(a);
    // Orbit and stabiliser: the order of the atom's site group times the size of its orbit is the
    // group order. In C2v an atom with one equivalent partner has a site group of order 2, as 2 *
    // 2 = 4.
    EXPECT_EQ(SUBGROUPS.nopsub(s) * static_cast<int>(orbit.size()), n) << "atom " << a;
  }
  EXPECT_EQ(counted, natom);

  // Subgroups: closed, their orders divide the group's, their cosets partition the group.
  ASSERT_GE(SUBGROUPS.nsubgr, 2);
  // The first two places are fixed: subgroup 1 is the identity alone and subgroup 2 the whole
  // group.
  EXPECT_EQ(SUBGROUPS.nopsub(1), 1);
  EXPECT_EQ(SUBGROUPS.nopsub(2), n);
  for (int s = 1; s <= SUBGROUPS.nsubgr; ++s) {
    const int m = SUBGROUPS.nopsub(s), c = SUBGROUPS.ncmpop(s);
    EXPECT_EQ(n % m, 0) << "subgroup " << s;
    EXPECT_EQ(m * c, n) << "subgroup " << s;
    // For a finite set of operations closure is enough to make it a subgroup, so inverses need no
    // check of their own.
    for (int i = 1; i <= m; ++i)
      for (int j = 1; j <= m; ++j)
        EXPECT_TRUE(in_list(&SUBGROUPS.isubgr(1, s), m, multab(SUBGROUPS.isubgr(i, s), SUBGROUPS.isubgr(j, s))));
    // Multiplying the subgroup by its ncmpop complement operations must give each group operation
    // exactly once. A multiset is used because a plain set would hide an operation reached twice.
    std::multiset<int> cover;
    for (int i = 1; i <= m; ++i)
      for (int j = 1; j <= c; ++j) cover.insert(multab(SUBGROUPS.isubgr(i, s), SUBGROUPS.icmpop(j, s)));
    for (int k = 1; k <= n; ++k) EXPECT_EQ(cover.count(k), 1u) << "subgroup " << s << " operation " << k;
  }

  // Pair tables: each pair is carried onto its representative by the operation given.
  for (int i = 1; i <= natom; ++i)
    for (int j = 1; j <= natom; ++j) {
      // A positive p marks a pair that represents itself, and its operation is then the identity.
      // Otherwise -p is the packed index of the representative pair and q the operation that leads
      // to it.
      const int p = ATPRSYM.iatpr(i, j), q = ATPRSYM.iopatpr(i, j);
      // Representatives are taken from the lower triangle, so a pair with i < j never represents
      // itself.
      if (i < j) {
        EXPECT_LE(p, 0);
      }
      if (p > 0) {
        EXPECT_EQ(q, 1);
        continue;
      }
      ASSERT_NE(q, 0);
      // The size of q is the operation number; its sign tells whether the images keep their order
      // (a >= b) or must be swapped.
      const int a = SYMOPS.iopmap(i, std::abs(q)), b = SYMOPS.iopmap(j, std::abs(q));
      const int hi = std::max(a, b), lo = std::min(a, b);
      // Packed lower-triangle index, counted from 1: images 3 and 2 give 3 * 2 / 2 + 2 = 5, so p
      // must be -5.
      EXPECT_EQ(hi * (hi - 1) / 2 + lo, -p);
      EXPECT_EQ(q > 0, a >= b);
    }

  // The Abelian subgroup: commuting, closed, with its complement.
  EXPECT_EQ(SYMTYPES.abenam.trimmed(), g.abelian);
  const int na = ABELSUB.nabel, nc = ABELSUB.ncabel;
  EXPECT_EQ(na, g.nabel);
  EXPECT_EQ(na * nc, n);
  EXPECT_EQ(ABELSUB.iabel(1), 1);
  for (int i = 1; i <= na; ++i)
    for (int j = 1; j <= na; ++j) {
      // Both orders of the product are compared, as this is what separates the Abelian subgroup
      // from the subgroups checked above, which need only be closed.
      const int a = ABELSUB.iabel(i), b = ABELSUB.iabel(j);
      EXPECT_EQ(multab(a, b), multab(b, a));
      EXPECT_TRUE(in_list(&ABELSUB.iabel(1), na, multab(a, b)));
    }
  // The same coset count as for the subgroups: nabel times ncabel products, each operation once.
  std::multiset<int> cover;
  for (int i = 1; i <= na; ++i)
    for (int j = 1; j <= nc; ++j) cover.insert(multab(ABELSUB.iabel(i), ABELSUB.icabel(j)));
  for (int k = 1; k <= n; ++k) EXPECT_EQ(cover.count(k), 1u);

  // Sort order: the identity last; keys decreasing.
  EXPECT_EQ(CUBAXES.opsort(n), 1);
  // Equal keys may stand next to each other, so the order among such operations is left open.
  for (int k = 2; k <= n; ++k) EXPECT_GE(CUBAXES.opkey(CUBAXES.opsort(k - 1)), CUBAXES.opkey(CUBAXES.opsort(k)));
  // Cubic axes: three orthonormal columns for the cubic groups.
  EXPECT_EQ(CUBAXES.icubic, g.icubic);
  if (g.icubic == 1)
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 3; ++j) {
        double d = 0;
        // Dot product of columns i and j of cubaxes: 1 on the diagonal, 0 elsewhere.
        for (int c = 1; c <= 3; ++c) d += CUBAXES.cubaxes(c, i) * CUBAXES.cubaxes(c, j);
        EXPECT_NEAR(d, i == j ? 1.0 : 0.0, 1e-12);
      }

  // Shell matrices: products follow the multiplication table (d and f shells).
  for (int i = 1; i <= n; i += 3)
    for (int j = 1; j <= n; j += 2) {
      // Only some pairs are taken, 16 * 24 = 384 for Oh instead of 2304. The matrix of the product
      // operation k must equal matrix i times matrix j in that order, which matters in a
      // nonabelian group.
      const int k = multab(i, j);
      double dev = 0;
      for (int r = 1; r <= 10; ++r)
        for (int c = 1; c <= 10; ++c) {
          double s = 0;
          for (int q = 1; q <= 10; ++q) s += SHELLROT.fcrot(r, q, i) * SHELLROT.fcrot(q, c, j);
          dev = std::max(dev, std::fabs(s - SHELLROT.fcrot(r, c, k)));
        }
      // The 6 Cartesian d components get the same check as the 10 f components above, and dev
      // gathers the worst error of both.
      for (int r = 1; r <= 6; ++r)
        for (int c = 1; c <= 6; ++c) {
          double s = 0;
          for (int q = 1; q <= 6; ++q) s += SYMOPS.dcrot(r, q, i) * SYMOPS.dcrot(q, c, j);
          dev = std::max(dev, std::fabs(s - SYMOPS.dcrot(r, c, k)));
          // The d matrices are held twice, in dsrot and dcrot, and the two copies must agree.
          dev = std::max(dev, std::fabs(SHELLROT.dsrot(r, c, i) - SYMOPS.dcrot(r, c, i)));
        }
      EXPECT_LT(dev, 1e-12) << i << " " << j;
    }
}

// Names each instance after its group, such as C2v. GoogleTest accepts only letters, digits and
// underscores in these names, so the file name with its dot would not do.
INSTANTIATE_TEST_SUITE_P(HandWritten, Groups, ::testing::ValuesIn(kGroups),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GroupTables, C3vKeepsTheComponentOfCodeTwoUnderItsShortName) {
  testing::ScratchDir scratch;
  load_group("c3v.lis");
  // The two-dimensional representation takes one entry, type 3, and nsyimg records its two
  // components.
  EXPECT_EQ(SYMTYPES.symnam(3).trimmed(), "E");
  EXPECT_EQ(SYMTYPES.mapirr(3), 3);
  EXPECT_EQ(SYMTYPES.nsyimg(3), 2);
  // The first axis is the three-fold one, the subgroup {E, first reflection}.
  EXPECT_EQ(ABELSUB.iabel(2), 4);
  recio::close_all();
}

TEST(GroupTables, WholeStateSurvivesTheDataFile) {
  testing::ScratchDir scratch;
  load_group("oh.lis");
  // Saved through the data file and read back into cleared blocks.
  auto opaxes = std::make_unique<OpaxesBlock>(OPAXES);
  // The copies go on the heap, which keeps whole blocks off the stack.
  auto shellrot = std::make_unique<ShellrotBlock>(SHELLROT);
  auto symops = std::make_unique<SymopsBlock>(SYMOPS);
  auto atpr = std::make_unique<AtprsymBlock>(ATPRSYM);
  auto sub = std::make_unique<SubgroupsBlock>(SUBGROUPS);
  auto cub = std::make_unique<CubaxesBlock>(CUBAXES);
  auto abel = std::make_unique<AbelsubBlock>(ABELSUB);
  auto types = std::make_unique<SymtypesBlock>(SYMTYPES);
  const SymflagsBlock flags = SYMFLAGS;
  SAVEIT();
  recio::close_all();
  // Clearing the blocks makes sure that values still in memory cannot pass for values read back.
  std::memset(static_cast<void*>(&OPAXES), 0, sizeof OPAXES);
  std::memset(static_cast<void*>(&SHELLROT), 0, sizeof SHELLROT);
  std::memset(static_cast<void*>(&SYMOPS), 0, sizeof SYMOPS);
  std::memset(static_cast<void*>(&ATPRSYM), 0, sizeof ATPRSYM);
  std::memset(static_cast<void*>(&SUBGROUPS), 0, sizeof SUBGROUPS);
  std::memset(static_cast<void*>(&CUBAXES), 0, sizeof CUBAXES);
  std::memset(static_cast<void*>(&ABELSUB), 0, sizeof ABELSUB);
  SYMFLAGS = {};
  READIT();
  EXPECT_EQ(SYMFLAGS.isymm, flags.isymm);
  // memcmp asks for the same bits, not just equal numbers: a 0.0 that came back as -0.0 would
  // fail.
  EXPECT_EQ(std::memcmp(&OPAXES, opaxes.get(), sizeof OPAXES), 0);
  EXPECT_EQ(std::memcmp(&SHELLROT, shellrot.get(), sizeof SHELLROT), 0);
  EXPECT_EQ(std::memcmp(&ABELSUB, abel.get(), sizeof ABELSUB), 0);
  EXPECT_EQ(std::memcmp(&SUBGROUPS, sub.get(), sizeof SUBGROUPS), 0);
  EXPECT_EQ(std::memcmp(&CUBAXES, cub.get(), sizeof CUBAXES), 0);
  // For this block only the members named here are compared, not the block as a whole.
  EXPECT_EQ(std::memcmp(&SYMOPS.symrot, &symops->symrot, sizeof SYMOPS.symrot), 0);
  EXPECT_EQ(std::memcmp(&SYMOPS.iopmap, &symops->iopmap, sizeof SYMOPS.iopmap), 0);
  EXPECT_EQ(std::memcmp(&SYMOPS.dcrot, &symops->dcrot, sizeof SYMOPS.dcrot), 0);
  EXPECT_EQ(std::memcmp(&SYMOPS.iopinv, &symops->iopinv, sizeof SYMOPS.iopinv), 0);
  EXPECT_EQ(std::memcmp(&SYMOPS.irrdim, &symops->irrdim, sizeof SYMOPS.irrdim), 0);
  EXPECT_EQ(std::memcmp(&SYMOPS.nopord, &symops->nopord, sizeof SYMOPS.nopord), 0);
  EXPECT_EQ(SYMOPS.nsymop, symops->nsymop);
  EXPECT_EQ(SYMOPS.nirrep, symops->nirrep);
  EXPECT_EQ(SYMOPS.nonabel, symops->nonabel);
  EXPECT_EQ(std::memcmp(&ATPRSYM.iratm, &atpr->iratm, sizeof ATPRSYM.iratm), 0);
  // Pairs are compared only up to natom; entries beyond the molecule are not checked.
  for (int i = 1; i <= MOLDIMS.natom; ++i)
    for (int j = 1; j <= MOLDIMS.natom; ++j) {
      EXPECT_EQ(ATPRSYM.iatpr(i, j), atpr->iatpr(i, j));
      EXPECT_EQ(ATPRSYM.iopatpr(i, j), atpr->iopatpr(i, j));
    }
  EXPECT_EQ(SYMTYPES.grpnam.view(), types->grpnam.view());
  EXPECT_EQ(SYMTYPES.nsymtyp, types->nsymtyp);
  for (int t = 1; t <= SYMTYPES.nsymtyp; ++t) EXPECT_EQ(SYMTYPES.symnam(t).view(), types->symnam(t).view());
  for (int k = 1; k <= SYMOPS.nsymop; ++k) EXPECT_EQ(SYMTYPES.opnam(k).view(), types->opnam(k).view());
  recio::close_all();
}

// Reference matrices of scipy's rotations, improper ones with the reflection through the plane
// perpendicular to the axis.
TEST(GroupTables, MakesymfMatchesScipyRotations) {
  testing::ScratchDir scratch;
  // Each case turns by 2 pi m / n about the axis given by th and ph. With determinant -1 and odd m
  // the reflection follows: (1,1,-1) is a full turn and so a pure reflection, (2,1,-1) the
  // inversion. Numbers are written with repr, so they read back exactly, and matrices by columns,
  // the order in which MAKESYMF fills r.
  const std::string py = R"(
import numpy as np
from scipy.spatial.transform import Rotation
cases = [(2,1,1,0.3,1.1),(3,1,1,1.2,-0.4),(3,2,1,2.5,2.9),(4,3,-1,0.7,0.2),(6,5,-1,1.9,-2.2),
         (1,1,-1,0.9,0.6),(2,1,-1,1.3,0.8),(5,2,1,0.1,3.0),(8,3,-1,2.0,1.0),(1,1,1,0.4,0.4)]
with open("ref.txt","w") as f:
    for n,m,d,th,ph in cases:
        e = np.array([np.sin(th)*np.cos(ph), np.sin(th)*np.sin(ph), np.cos(th)])
        r = Rotation.from_rotvec(e*2*np.pi*m/n).as_matrix()
        if d == -1 and m % 2 == 1:
            r = (np.eye(3) - 2*np.outer(e, e)) @ r
        f.write(f"{n} {m} {d} {th!r} {ph!r} " + " ".join(repr(x) for x in r.flatten(order="F")) + "\n")
)";
  testing::spit("ref.py", py);
  // A missing interpreter or a failed import skips the test rather than failing it.
  if (testing::run_command("/usr/bin/python3 ref.py >py.log 2>&1") != 0) GTEST_SKIP() << "scipy is not available";
  std::ifstream in("ref.txt");
  int cases = 0;
  // The loop ends at the first triple it cannot read, so the count after it is what shows that all
  // ten cases were compared.
  for (std::int32_t n, m, d; in >> n >> m >> d;) {
    double th, ph, ref[9], r[9];
    in >> th >> ph;
    for (double& x : ref) in >> x;
    MAKESYMF(n, m, d, th, ph, r);
    for (int e = 0; e < 9; ++e) EXPECT_NEAR(r[e], ref[e], 1e-14) << n << " " << m << " " << d << " element " << e;
    ++cases;
  }
  EXPECT_EQ(cases, 10);
  // The inversion, whatever the axis.
  double r[9];
  MAKESYMF(2, 1, -1, 0.77, -1.3, r);
  // Elements 0, 4 and 8 are the diagonal of the nine, hence e % 4.
  for (int e = 0; e < 9; ++e) EXPECT_NEAR(r[e], e % 4 == 0 ? -1.0 : 0.0, 1e-15);
}

using GroupTablesDeath = ::testing::Test;

// EXPECT_EXIT runs each case in a child process, so the blocks it changes stay as they were here.
// The message reaches this process through the file "out" in the shared scratch directory.
TEST(GroupTablesDeath, FatalCasesEndWithTheirMessages) {
  testing::ScratchDir scratch;
  struct Case {
    const char* what;
    void (*run)();
    const char* needle;
  } cases[] = {
      {"determinant", [] { grouptest::open_out(); double r[9]; MAKESYMF(2, 1, 0, 0.0, 0.0, r); }, " Incorrect determinant in makesymf "},
      // An operation set without the inverse of C4 (C4 alone with E is no group).
      {"inverse",
       [] {
         grouptest::molecule(1);
         // One atom at the origin is carried onto itself by any rotation, so the lookup cannot
         // fail on the atoms and only the inverse is missing. The inverse of C4 is its third
         // power, which is not in the set.
         ATOMS.coord(1, 1) = ATOMS.coord(1, 2) = ATOMS.coord(1, 3) = 0.0;
         SYMOPS.nsymop = 2;
         SYMOPS.symrot.fill(0.0);
         for (int i = 1; i <= 3; ++i) SYMOPS.symrot(i, i, 1) = 1.0;
         MAKESYMF(4, 1, 1, 0.0, 0.0, &SYMOPS.symrot(1, 1, 2));
         grouptest::open_out();
         ROTINV();
       },
       " No inverse found for symmetry operation "},
      {"table",
       [] {
         grouptest::molecule(1);
         SYMOPS.nsymop = 2;
         SYMOPS.symrot.fill(0.0);
         for (int i = 1; i <= 3; ++i) SYMOPS.symrot(i, i, 1) = 1.0;
         // C4 times C4 is a half turn, which is neither E nor C4, so this product has no entry to
         // point to.
         MAKESYMF(4, 1, 1, 0.0, 0.0, &SYMOPS.symrot(1, 1, 2));
         grouptest::open_out();
         TBLMUL();
       },
       " Error in forming symmetry multiplication table"},
  };
  for (const auto& c : cases) {
    // Removes the output of the case before, so that an old message cannot satisfy this one.
    std::filesystem::remove("out");
    EXPECT_EXIT(c.run(), ::testing::ExitedWithCode(1), "") << c.what;
    EXPECT_NE(testing::slurp("out").find(c.needle), std::string::npos) << c.what << "\n" << testing::slurp("out");
  }
}

// Td with 24 operations is the largest order that prints the table; Oh with 48 must leave it out
// but still print the maximum error line.
TEST(GroupTables, MultiplicationTablePrintedUpTo24Operations) {
  for (const char* f : {"td.lis", "oh.lis"}) {
    testing::ScratchDir scratch;
    // The number of centres is taken from the symmetry file and set before RDSYM reads its copy,
    // symtry.lis.
    grouptest::molecule(grouptest::centres_of(grouptest::data(f)));
    std::filesystem::copy_file(grouptest::data(f), "symtry.lis");
    grouptest::open_out();
    SYMFLAGS.isymm = 1;
    RDSYM(1);
    recio::close(kSymUnit);
    // The print level is raised only after the file has been read, just before the routine whose
    // printing is tested.
    JOBOPTS.iprt(198) = 3;
    TBLMUL();
    const std::string out = grouptest::read_out();
    // The row of operation numbers 1 to 24 serves as the sign that the table was printed.
    const bool table = out.find("  1  2  3  4  5  6  7  8  9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24") != std::string::npos;
    EXPECT_EQ(table, std::string(f) == "td.lis") << out.substr(0, 400);
    EXPECT_NE(out.find(" Maximum Error for Operation Pair "), std::string::npos);
    recio::close_all();
  }
}

TEST(GroupTables, SetsymWithSymmetryOffOnlyTakesTheTime) {
  testing::ScratchDir scratch;
  grouptest::molecule(2);
  SYMFLAGS.isymm = 0;
  SYMOPS.nsymop = 2;
  // With two operations 77 cannot be a product, so finding it afterwards shows that SETSYM0 did
  // not rebuild this entry.
  multab(1, 1) = 77;
  SETSYM0();
  EXPECT_EQ(multab(1, 1), 77);
}

}  // namespace
}  // namespace tarvex
