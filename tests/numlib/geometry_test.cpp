/*
 * Checks distances, angles, mass properties, fragments, bond polarity, nuclear repulsion and
 * nearest points on small arrangements whose answers can be worked out by hand. Coordinates, atom
 * flags and charges go into shared global blocks with 1-based indices, and results come back
 * through reference arguments or in other blocks. These blocks keep their contents between tests,
 * so each test sets the entries it relies on before calling a routine. The repulsion fixture also
 * needs a filled distance table and an open output unit.
 */
#include "numlib/geometry.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "frame/memory.h"
#include "recio/recio.h"
#include "state/blocks.h"
#include "support/scratch.h"

namespace tarvex {
namespace {

using testing::ScratchDir;
using testing::slurp;

const double kPi = std::acos(-1.0);

// Replaces the atom count and the first r.size() coordinate rows; rows beyond that keep older
// values. It also sets the shared pi constants to the same kPi that the expected angles use.
void set_atoms(const std::vector<std::array<double, 3>>& r) {
  MOLDIMS.natom = static_cast<std::int32_t>(r.size());
  for (std::size_t i = 0; i < r.size(); ++i)
    for (int k = 0; k < 3; ++k) ATOMS.coord(static_cast<long>(i) + 1, k + 1) = r[i][k];
  DFCONST.pi = kPi;
  DFCONST.twopi = 2.0 * kPi;
}

TEST(Geometry, DistancesAndAngles) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Atom 3 is all NaN, so a routine that touched its coordinates would show it in the result.
  set_atoms({{0, 0, 0}, {2, 0, 0}, {nan, nan, nan}, {-1, 0, 0}, {0, 3, 0}});
  double r = -1.0;
  BONDL(3, 3, r);  // no coordinates read
  EXPECT_EQ(r, 0.0);
  BONDL(2, 5, r);
  EXPECT_DOUBLE_EQ(r, std::sqrt(13.0));
  double th;
  // The first argument of THVAL is the vertex: atoms 2 and 4 lie on opposite sides of atom 1,
  // which gives pi.
  THVAL(1, 2, 4, th);  // collinear, atom 1 in the middle
  EXPECT_DOUBLE_EQ(th, kPi);
  THVAL(4, 1, 2, th);  // collinear, atom 4 at the end: the cosine is clamped, not NaN
  EXPECT_EQ(th, 0.0);
  THVAL(1, 2, 5, th);
  EXPECT_DOUBLE_EQ(th, kPi / 2);
  THVAL(1, 1, 2, th);  // coincident atoms give no NaN
  EXPECT_EQ(th, 0.0);
  std::int32_t isign = 0;
  // Here the vertex is the second argument, and the third sets just the sign. An atom in the plane
  // makes the determinant zero, which counts as +1.
  TH2VAL(2, 1, 4, 5, th, isign);  // angle at 1 between 2 and 5; atom 4 in their plane
  EXPECT_DOUBLE_EQ(th, kPi / 2);
  EXPECT_EQ(isign, 1);
}

TEST(Geometry, Th2valSign) {
  set_atoms({{1, 0, 0}, {0, 0, 0}, {0, 0, 1}, {0, 1, 0}, {0, 0, -1}});
  double th;
  std::int32_t isign;
  // det(R1 - R2, R2 - R3, R2 - R4) = det((1,0,0), (0,0,-1), (0,-1,0)) = -1.
  TH2VAL(1, 2, 3, 4, th, isign);
  EXPECT_EQ(isign, -1);
  EXPECT_DOUBLE_EQ(th, kPi / 2);
  // Atom 5 mirrors atom 3 through the plane of the angle, so the determinant becomes +1.
  TH2VAL(1, 2, 5, 4, th, isign);
  EXPECT_EQ(isign, 1);
}

TEST(Geometry, DihedralAngles) {
  // cis (1-2-3-4), trans (1-2-3-5), gauche (1-2-3-6) and collinear chains.
  set_atoms({{1, 1, 0}, {0, 0, 0}, {0, 0, 1.5}, {1, 1, 1.5}, {-1, -1, 1.5}, {-1, 1, 1.5},
             {0, 0, -2}, {0, 0, 3}});
  // The expected ierr is 1 when the first three atoms are collinear, 2 when the last three are,
  // and 3 for both; phi is then 0. Reversing a chain keeps the angle and its sign, as 1-2-3-6 and
  // 6-3-2-1 show.
  struct Case {
    std::int32_t i, j, k, l, ierr;
    double phi;
  } cases[] = {
      {1, 2, 3, 4, 0, 0.0},       {1, 2, 3, 5, 0, kPi},      {1, 2, 3, 6, 0, kPi / 2},
      {6, 3, 2, 1, 0, kPi / 2},   {4, 3, 2, 1, 0, 0.0},      {7, 2, 3, 4, 1, 0.0},
      {1, 2, 3, 8, 2, 0.0},       {7, 2, 3, 8, 3, 0.0},
  };
  for (const Case& c : cases) {
    double phi = -7.0;
    std::int32_t ierr = -1;
    FINPHI(c.i, c.j, c.k, c.l, phi, ierr);
    EXPECT_EQ(ierr, c.ierr) << c.i << c.j << c.k << c.l;
    EXPECT_NEAR(phi, c.phi, 1e-14) << c.i << c.j << c.k << c.l;
    // The range is half open, so the trans chain must come out as +pi and not as -pi.
    EXPECT_GT(phi, -kPi);
    EXPECT_LE(phi, kPi);
  }
  // The mirror image changes the sign.
  double p1, p2;
  std::int32_t e;
  set_atoms({{1, 0, 0}, {0, 0, 0}, {0, 0, 1}, {0.5, 0.8, 1.3}, {0.5, -0.8, 1.3}});
  FINPHI(1, 2, 3, 4, p1, e);
  FINPHI(1, 2, 3, 5, p2, e);
  EXPECT_NEAR(p1, -p2, 1e-15);
  // Seen along the 2-3 axis, atom 1 lies on x and atom 4 at (0.5, 0.8), so the angle is atan(1.6),
  // about 1.012.
  EXPECT_NEAR(std::fabs(p1), std::atan2(0.8, 0.5), 1e-15);
}

TEST(Geometry, CentreOfMassAndInertia) {
  set_atoms({{-1, 0, 0}, {1, 0, 0}, {5, 5, 5}});
  ATPROPS.atmass(1) = 2.0;
  ATPROPS.atmass(2) = 2.0;
  ATPROPS.atmass(3) = 100.0;
  ATOMFLAGS(1, 4) = 1;
  ATOMFLAGS(2, 4) = 1;
  // With its mass of 100 this atom would pull the centre to 500 / 104, about 4.8, on each axis, so
  // a zero centre proves that it is left out.
  ATOMFLAGS(3, 4) = 0;  // not counted
  double c[3];
  GETCOM(c[0], c[1], c[2], ATOMS.coord.data());
  EXPECT_EQ(c[0], 0.0);
  EXPECT_EQ(c[1], 0.0);
  EXPECT_EQ(c[2], 0.0);
  MEMINIT();
  double tm, eig[3];
  INERT(tm, eig);
  EXPECT_EQ(tm, 4.0);
  // Two masses of 2 at x = -1 and x = 1 give no moment about x and 2 + 2 = 4 about y and z; the
  // moments come in ascending order.
  EXPECT_NEAR(eig[0], 0.0, 1e-14);
  EXPECT_NEAR(eig[1], 4.0, 1e-14);
  EXPECT_NEAR(eig[2], 4.0, 1e-14);
  // No counted atom: the centre stays at the origin instead of dividing by zero.
  ATOMFLAGS(1, 4) = 0;
  ATOMFLAGS(2, 4) = 0;
  GETCOM(c[0], c[1], c[2], ATOMS.coord.data());
  EXPECT_EQ(c[0], 0.0);
  EXPECT_EQ(c[2], 0.0);
}

TEST(Geometry, Fragments) {
  // Atoms 1-2-3 bonded, 4-5 bonded, atom 6 alone, atom 7 not counted; 2 is the first real atom.
  MOLDIMS.natom = 7;
  for (int i = 1; i <= 7; ++i) ATOMFLAGS(i, 4) = 1;
  ATOMFLAGS(1, 4) = 0;
  ATOMFLAGS(7, 4) = 0;
  std::vector<std::int32_t> conn(200 * 200, 0);
  // The table is a 200 by 200 matrix whatever the atom count, and a bond is entered in both
  // triangles.
  auto bond = [&](int a, int b) {
    conn[(a - 1) + 200 * (b - 1)] = 1;
    conn[(b - 1) + 200 * (a - 1)] = 1;
  };
  bond(5, 3);
  bond(3, 2);
  bond(4, 6);
  bond(1, 2);  // bonds of an excluded atom do not join fragments
  std::int32_t nfrag, ifrag[7];
  FRAG(nfrag, ifrag, conn.data());
  // Atoms 2, 3 and 5 join through atom 3, and 4 joins 6. Fragments are numbered by their lowest
  // atom, and atoms that do not count get -1.
  const std::int32_t expect[] = {-1, 1, 1, 2, 1, 2, -1};
  EXPECT_EQ(nfrag, 2);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(ifrag[i], expect[i]) << i + 1;
  bond(6, 7);
  ATOMFLAGS(7, 4) = 1;
  ATOMFLAGS(4, 4) = 0;
  FRAG(nfrag, ifrag, conn.data());
  // Without atom 4, atom 6 joins the newly counted atom 7 and becomes the start of fragment 2.
  const std::int32_t expect2[] = {-1, 1, 1, -1, 1, 2, 2};
  EXPECT_EQ(nfrag, 2);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(ifrag[i], expect2[i]) << i + 1;
  // Nothing counts: no fragment.
  for (int i = 1; i <= 7; ++i) ATOMFLAGS(i, 4) = 0;
  FRAG(nfrag, ifrag, conn.data());
  EXPECT_EQ(nfrag, 0);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(ifrag[i], -1);
}

TEST(Geometry, PolarBonds) {
  struct Case {
    std::int32_t z1, z2, n, lewis, het, gmp;
  } cases[] = {
      {6, 1, 1, 0, 0, 0}, {1, 6, 1, 0, 0, 0}, {6, 8, 1, 0, 1, 1}, {7, 7, 1, 0, 0, 1},
      {6, 6, 1, 0, 0, 0}, {6, 6, 2, 0, 0, 1}, {8, 6, 2, 4, 1, 0}, {6, 6, 2, 4, 0, 1},
      {8, 6, 2, 0, 1, 1}, {1, 8, 1, 4, 1, 1},
  };
  for (const Case& c : cases) {
    // GMPHETERO depends on this entry: for the 8-6 pair with n = 2 the answer goes from 1 at value
    // 0 to 0 at value 4, while the 6-6 pair stays at 1.
    LEWIS.w36_1(2) = c.lewis;
    std::int32_t h = -1;
    ISHETERO(c.z1, c.z2, h);
    EXPECT_EQ(h, c.het) << c.z1 << " " << c.z2;
    GMPHETERO(c.z1, c.z2, c.n, h);
    EXPECT_EQ(h, c.gmp) << c.z1 << " " << c.z2 << " n " << c.n << " lewis " << c.lewis;
  }
}

class NuclearRepulsion : public ::testing::Test {
 protected:
  void SetUp() override {
    set_atoms({{0, 0, 0}, {0, 0, 2}, {0, 3, 0}});
    const double z[] = {8, 1, 1};
    for (int i = 1; i <= 3; ++i) {
      ATOMS.zchg(i) = z[i - 1];
      for (int j = 1; j <= 3; ++j) {
        double r;
        BONDL(i, j, r);
        ATPRMAT.rdist(i, j) = r;
      }
    }
    PTCHG.npc = 0;
    ENERGIES.fill(0.0);
    recio::OpenSpec s;
    s.file = "out";
    s.status = "replace";
    recio::open(6, s);
    IOUNIT.iout = 6;
  }
  std::string output() {
    // The unit is closed before the file is read, so that the text is complete. A later NUCREP
    // call needs unit 6 opened again.
    recio::close(6);
    return slurp("out");
  }
  ScratchDir dir_;
  // Charges 8, 1, 1 at distances 2, 3 and sqrt(13) give 4 + 2.6667 + 0.2774 = 6.9440.
  const double enn_ = 8.0 / 2 + 8.0 / 3 + 1.0 / std::sqrt(13.0);
};

TEST_F(NuclearRepulsion, WithoutPointCharges) {
  JOBOPTS.iprt(117) = 0;
  NUCREP();
  EXPECT_DOUBLE_EQ(ENERGIES(2), enn_);
  EXPECT_EQ(ENERGIES(3), 0.0);
  EXPECT_EQ(ENERGIES(4), 0.0);
  EXPECT_EQ(output(), "  nuclear repulsion energy.......     6.944016765 hartrees\n");
}

TEST_F(NuclearRepulsion, PointChargesSeparateOrSummed) {
  PTCHG.npc = 3;
  // Each row is x, y, z and charge; the second point lies exactly on atom 1, where the distance is
  // zero.
  const double pc[3][4] = {{0, 0, 4, 0.5}, {0, 0, 0, -1.0}, {2, 0, 4, -0.25}};
  for (int p = 1; p <= 3; ++p) {
    for (int k = 1; k <= 3; ++k) PTCHG.pcxyz(p, k) = pc[p - 1][k - 1];
    PTCHG.pcq(p) = pc[p - 1][3];
  }
  // The charge on atom 1 is skipped.
  const double enp = 8 * 0.5 / 4 + 8 * -0.25 / std::sqrt(20.0) + 0.5 / 2 + -1.0 / 2 +
                     -0.25 / std::sqrt(8.0) + 0.5 / 5 + -1.0 / 3 + -0.25 / std::sqrt(29.0);
  const double epp = 0.5 * -1.0 / 4 + 0.5 * -0.25 / 2 + -1.0 * -0.25 / std::sqrt(20.0);
  JOBOPTS.iprt(117) = 2;
  NUCREP();
  EXPECT_DOUBLE_EQ(ENERGIES(2), enn_);
  EXPECT_NEAR(ENERGIES(3), enp, 1e-14);
  EXPECT_NEAR(ENERGIES(4), epp, 1e-14);
  const std::string out = output();
  EXPECT_NE(out.find("  nuclear repulsion energy.......     6.944016765 hartrees\n"),
            std::string::npos);
  EXPECT_NE(out.find("\n  nuclear-point charge energy...."), std::string::npos) << out;
  EXPECT_NE(out.find("\n  point-charge repulsion energy.."), std::string::npos) << out;
  recio::OpenSpec s;
  s.file = "out2";
  s.status = "replace";
  recio::open(6, s);
  // At level 0 the three parts are summed into ENERGIES(2), while the printed line still shows the
  // nuclear part alone. The old entry is replaced, not added to.
  JOBOPTS.iprt(117) = 0;
  NUCREP();
  EXPECT_NEAR(ENERGIES(2), enn_ + enp + epp, 1e-14);
  recio::close(6);
  EXPECT_EQ(slurp("out2"), "  nuclear repulsion energy.......     6.944016765 hartrees\n");
}

TEST(Geometry, NearestPointsOfGroups) {
  set_atoms({{0, 0, 0}, {10, 0, 0}});
  // Group 1: points 1-3, group 2: points 4-5 (4 and 5 equally far from atom 1).
  const double p[5][3] = {{3, 0, 0}, {1, 0, 0}, {9, 0, 0}, {0, 2, 0}, {0, -2, 0}};
  for (int i = 1; i <= 5; ++i)
    for (int k = 1; k <= 3; ++k) DISTPTS.xyz(i, k) = p[i - 1][k - 1];
  DISTPTS.ngroup = 2;
  // last holds the final point index of each group, so group 2 starts at last(1) + 1 = 4. The
  // nearest table holds indices over all the points, not positions within a group.
  DISTPTS.last(1) = 3;
  DISTPTS.last(2) = 5;
  DIST1(nullptr, nullptr, 5);
  EXPECT_EQ(DISTPTS.nearest(1, 1), 2);
  EXPECT_EQ(DISTPTS.dist(1, 1), 1.0);
  EXPECT_EQ(DISTPTS.nearest(2, 1), 3);
  EXPECT_EQ(DISTPTS.nearest(1, 2), 4);  // the first of equal distances
  EXPECT_EQ(DISTPTS.dist(1, 2), 2.0);
  EXPECT_DOUBLE_EQ(DISTPTS.dist(2, 2), std::sqrt(104.0));
  EXPECT_EQ(DISTPTS.dsq(2, 3), 1.0);
}

}  // namespace
}  // namespace tarvex
