// Z-matrix output, Z-variables and scans, the Cartesian rebuild and its failures, marker flags.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "recio/recio.h"
#include "restart/zmatout.h"
#include "state/blocks.h"
#include "support/output.h"
#include "support/scratch.h"
#include "support/unit_file.h"

namespace tarvex {
namespace {

using testing::ScratchDir;
using testing::slurp;

// Checks the path from Cartesian atoms to Z-matrix text and back. A test loads atoms with
// set_atoms and reference rows with zrow; ZVALUES derives distances and angles from them, GETXYZ
// rebuilds positions, and the output routines print rows, variables and scans. IZFUPDT works the
// other way on markers, carrying flags from the internal coordinate table to the rows. All of this
// passes through global blocks, which SetUp puts back to a neutral state before each test.
class Zmat : public ::testing::Test {
 protected:
  void SetUp() override {
    recio::close_all();
    IOUNIT.iout = 6;
    JOBOPTS.iprt.fill(0);
    ZMATDEF = ZmatdefBlock{};
    ZMATCNT.nic = 0;
    ZVARTAB.nscan = 0;
    ATOMFLAGS.fill(0);
    CARRY64.w64_2 = 0;
    // Factor from bohr to angstroms; the water test depends on it, as 1.8 * 0.52917721067 gives
    // the printed 0.9525189792.
    CARRY69.w69_1(1) = 0.52917721067;
    DFCONST.twopi = 2.0 * M_PI;
    DFCONST.pi = M_PI;
    // The axis order z, x, y is the one for which ZXSWAP leaves coordinates unchanged.
    ZMATDEF.iorient(1) = 3;
    ZMATDEF.iorient(2) = 1;
    ZMATDEF.iorient(3) = 2;
  }
  void TearDown() override { recio::close_all(); }
  void set_atoms(const std::vector<std::array<double, 3>>& x) {
    MOLDIMS.natom = static_cast<int>(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) {
      for (int k = 0; k < 3; ++k) ATOMS.coord(i + 1, k + 1) = x[i][k];
      ATLABELS.atlab(i + 1) = (i == 0 ? std::string("O") : std::string("H")) + std::to_string(i + 1);
      ATOMFLAGS(i + 1, 1) = ATOMFLAGS(i + 1, 4) = 1;
      ATPROPS.atmass(i + 1) = 1.0;
    }
  }
  // Row i takes its distance from atom a, its angle from b and its third value from c. Type 0
  // makes that third value a dihedral, 1 or -1 a second angle, and 2 marks a Cartesian atom. The
  // type is stored in both izmat and iztyp, so a test that changes one alone makes them disagree.
  void zrow(int i, int a, int b, int c, int t) {
    ZMATDEF.izmat(i, 1) = a;
    ZMATDEF.izmat(i, 2) = b;
    ZMATDEF.izmat(i, 3) = c;
    ZMATDEF.izmat(i, 4) = t;
    ZMATDEF.iztyp(i) = t;
  }
  // A plain function pointer accepts only lambdas without captures, so whatever f prints has to
  // come from the global blocks.
  std::string written(void (*f)()) {
    return testing::written_on_unit(68, "z.out", f);
  }
  template <typename F>
  std::string fatal_output(F f) {
    return testing::unit66_fatal_output(f, dir_.path() / "fatal.txt");
  }
  ScratchDir dir_{"zmat"};
};

// The molecule placed in the Z-matrix frame directly: atom 1 at the origin, atom 2 on +z, atom 3
// in the xz plane at positive x.
std::vector<double> frame_of_first_three() {
  double o[3], ez[3], ex[3], ey[3];
  for (int k = 0; k < 3; ++k) {
    o[k] = ATOMS.coord(1, k + 1);
    ez[k] = ATOMS.coord(2, k + 1) - o[k];
  }
  double n = std::sqrt(ez[0] * ez[0] + ez[1] * ez[1] + ez[2] * ez[2]);
  for (double& v : ez) v /= n;
  double d3[3], dz = 0;
  for (int k = 0; k < 3; ++k) d3[k] = ATOMS.coord(3, k + 1) - o[k];
  for (int k = 0; k < 3; ++k) dz += d3[k] * ez[k];
  // Removing the part along ez leaves the direction of atom 3 at right angles to the bond. Atoms 1
  // and 2 must differ and atom 3 must lie off their line, or a norm is zero and the divisions
  // fail.
  for (int k = 0; k < 3; ++k) ex[k] = d3[k] - dz * ez[k];
  n = std::sqrt(ex[0] * ex[0] + ex[1] * ex[1] + ex[2] * ex[2]);
  for (double& v : ex) v /= n;
  // ey = ez x ex keeps the frame right-handed; the opposite sign would give the mirror image, and
  // the dihedrals would no longer agree.
  ey[0] = ez[1] * ex[2] - ez[2] * ex[1];
  ey[1] = ez[2] * ex[0] - ez[0] * ex[2];
  ey[2] = ez[0] * ex[1] - ez[1] * ex[0];
  // Coordinates are stored by column with room for 200 atoms: x from index 0, y from 200, z from
  // 400.
  std::vector<double> x(600, 0.0);
  for (int i = 1; i <= MOLDIMS.natom; ++i) {
    double p[3];
    for (int k = 0; k < 3; ++k) p[k] = ATOMS.coord(i, k + 1) - o[k];
    x[(i - 1)] = p[0] * ex[0] + p[1] * ex[1] + p[2] * ex[2];
    x[(i - 1) + 200] = p[0] * ey[0] + p[1] * ey[1] + p[2] * ey[2];
    x[(i - 1) + 400] = p[0] * ez[0] + p[1] * ez[1] + p[2] * ez[2];
  }
  return x;
}

TEST_F(Zmat, RebuildMatchesDirectCartesianBuild) {
  // A fixed seed repeats the same geometry, so a failure can be reproduced.
  std::mt19937 g(5);
  std::uniform_real_distribution<double> u(-2.0, 2.0);
  std::vector<std::array<double, 3>> x(7);
  for (auto& p : x)
    for (double& v : p) v = u(g);
  set_atoms(x);
  zrow(2, 1, 0, 0, 0);
  zrow(3, 2, 1, 0, 0);   // angle at atom 2
  zrow(4, 3, 2, 1, 0);   // dihedral
  zrow(5, 4, 3, 2, 1);   // second angle; ZVALUES finds the side
  // Two angles at one atom leave two mirror positions, one on either side of the plane of the
  // reference atoms, so distance and angles alone do not fix the atom.
  zrow(6, 1, 2, 3, -1);  // second angle from atom 1
  zrow(7, 2, 4, 5, 0);
  ZmatworkBlock& w = ZMATWORK;
  // ZVALUES has to run before GETXYZ, since it fills the distances and angles that GETXYZ reads.
  ZVALUES(7, ATOMS.coord.data(), ZMATDEF.izmat.data(), w.zr.data(), w.zth.data(), w.zph.data());
  std::vector<double> xyz(600, 0.0);
  GETXYZ(7, ZMATDEF.izmat.data(), w.zr.data(), w.zth.data(), w.zph.data(), xyz.data());
  const auto ref = frame_of_first_three();
  for (int i = 1; i <= 7; ++i)
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(xyz[(i - 1) + 200 * k], ref[(i - 1) + 200 * k], 1e-10) << i;

  // With the third atom referred to atom 1, and with a Cartesian atom.
  zrow(3, 1, 2, 0, 0);
  // Atom 7 refers to atoms 2, 4 and 5, so making atom 6 Cartesian does not disturb any other row.
  zrow(6, 0, 0, 0, 2);
  ZVALUES(7, ATOMS.coord.data(), ZMATDEF.izmat.data(), w.zr.data(), w.zth.data(), w.zph.data());
  GETXYZ(7, ZMATDEF.izmat.data(), w.zr.data(), w.zth.data(), w.zph.data(), xyz.data());
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(xyz[2 + 200 * k], ref[2 + 200 * k], 1e-10);
    // The comparison is exact because these values are not rotated into the frame of the first
    // three atoms; xyz still held the rotated ones from the first call.
    EXPECT_EQ(xyz[5 + 200 * k], ATOMS.coord(6, k + 1));  // Cartesian atoms keep their values
  }
}

TEST_F(Zmat, ImpossibleZmatricesEndTheRun) {
  set_atoms({{0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {1, 1, 1}});
  zrow(2, 1, 0, 0, 0);
  zrow(3, 1, 2, 0, 0);
  zrow(4, 1, 2, 3, 1);
  std::vector<double> zr(200, 1.0), zth(200, M_PI / 2), zph(200, M_PI / 2), xyz(600, 0.0);
  // e1 = z and e2 = x are 90 degrees apart: no direction lies within 10 degrees of both.
  zth[3] = zph[3] = 10.0 * M_PI / 180.0;
  std::string out = fatal_output([&] {
    GETXYZ(4, ZMATDEF.izmat.data(), zr.data(), zth.data(), zph.data(), xyz.data());
  });
  EXPECT_NE(out.find(" bad Z-matrix coordinates for atom            4\n"
                     "  its two angles to the reference atoms admit no position"),
            std::string::npos)
      << out;
  // Atoms 1, 2 and the second reference on one line: the second angle fixes nothing.
  zrow(4, 1, 2, 2, 1);
  // Equal angles of 60 degrees do not contradict each other, so what fails is the missing second
  // direction and not the values.
  zth[3] = zph[3] = M_PI / 3;
  out = fatal_output([&] {
    GETXYZ(4, ZMATDEF.izmat.data(), zr.data(), zth.data(), zph.data(), xyz.data());
  });
  EXPECT_NE(out.find(" Z-matrix is ill-defined for atom            4"), std::string::npos) << out;
  // a reference to no atom
  zrow(4, 1, 0, 3, 0);
  out = fatal_output([&] {
    ZmatworkBlock& w = ZMATWORK;
    ZVALUES(4, ATOMS.coord.data(), ZMATDEF.izmat.data(), w.zr.data(), w.zth.data(), w.zph.data());
  });
  EXPECT_NE(out.find(" bad Z-matrix reference atoms for atom            4"), std::string::npos) << out;
  // Row 4 is made valid again, so that the Cartesian atom 1 is the only cause of the next failure.
  zrow(4, 1, 2, 3, 1);
  zrow(1, 0, 0, 0, 2);
  out = fatal_output([&] {
    GETXYZ(4, ZMATDEF.izmat.data(), zr.data(), zth.data(), zph.data(), xyz.data());
  });
  EXPECT_NE(out.find("  bad Z-matrix coordinates for atom 3\n"
                     "  if either of first two atoms is cartesian,\n"
                     "  then third atom must be cartesian as well.\n"),
            std::string::npos)
      << out;
}

TEST_F(Zmat, OrientationSwapAndHeader) {
  MOLDIMS.natom = 1;
  std::vector<double> xyz(600, 0.0);
  xyz[0] = 1;
  xyz[200] = 2;
  xyz[400] = 3;
  const std::int32_t ori[3] = {-2, 1, 3};
  std::int32_t axes[3] = {3, 1, 2};
  // axes names the source axis and ori its signed target: old z goes to -y, old x stays x, old y
  // goes to z. So (1, 2, 3) becomes (1, -3, 2).
  ZXSWAP(1, xyz.data(), ori, axes);
  EXPECT_EQ(xyz[0], 1.0);
  EXPECT_EQ(xyz[200], -3.0);  // the old z, negated
  EXPECT_EQ(xyz[400], 2.0);
  const std::int32_t std3[3] = {3, 1, 2};
  std::int32_t ax2[3] = {3, 1, 2};
  ZXSWAP(1, xyz.data(), std3, ax2);
  EXPECT_EQ(xyz[200], -3.0);
  ZMATDEF.iorient(1) = -2;
  ZMATDEF.iorient(2) = 1;
  EXPECT_EQ(written([] { OUTZHDR(68); }), "&zmat orient -y+x\n");
}

TEST_F(Zmat, WaterZmatrixColumnsVariablesAndMarkers) {
  const double r = 1.8, th = 104.5 * M_PI / 180.0;
  // Atom 2 on +z and atom 3 in the xz plane at positive x already satisfy the Z-matrix frame, so
  // no rotation is needed.
  set_atoms({{0, 0, 0}, {0, 0, r}, {r * std::sin(th), 0, r * std::cos(th)}});
  zrow(2, 1, 0, 0, 0);
  zrow(3, 1, 2, 0, 0);
  CARRY64.w64_2 = 2;  // bohr and degrees
  EXPECT_EQ(written([] { OUTZMAT(0, 68); }),
            "  O1\n"
            "  H2    O1  1.8000000000\n"
            "  H3    O1  1.8000000000    H2  104.5000000000\n");
  // the rotation into the Z-matrix frame is the unit matrix here
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) EXPECT_NEAR(ZMATWORK.rotz(i, j), i == j ? 1.0 : 0.0, 1e-12);

  // a variable for the angle, a negated one for the second bond, a "#" marker, a frozen atom
  ZMATDEF.nzvar = 2;
  ZVARNAM.zvnam(1) = "theta";
  ZVARNAM.zvnam(2) = "roh";
  // The second index of iv is the column, 1 for the distance and 2 for the angle; the value is the
  // variable number, and a minus sign prints the name negated.
  ZMATDEF.iv(3, 2) = 1;
  ZMATDEF.iv(3, 1) = -2;
  ZMATDEF.mk1(2, 1) = 1;
  ATOMFLAGS(2, 2) = ATOMFLAGS(2, 3) = 1;
  ATOMFLAGS(2, 4) = 0;
  CARRY64.w64_2 = 1;  // angstroms and degrees
  EXPECT_EQ(written([] { OUTZMAT(1, 68); }),
            "  Z-matrix: (angstroms and degrees) \n"
            "  O1 \n"  // the label column is as wide as "H2@"
            "  H2@    O1  0.9525189792#\n"
            "  H3     O1   -roh            H2  theta\n"
            "  \n");
  // The row holds -roh, so roh itself must be negative for the distance to come out as
  // +0.9525189792. Variable 2 is printed before variable 1, so the order is not that of the
  // numbers.
  EXPECT_EQ(written([] { OUTZVAR(0, 1, 68); }),
            "  roh =   -0.9525189792\n"
            "  theta =  104.5\n");
}

TEST_F(Zmat, ScanLinesAndNumberTexts) {
  FText<14> t;
  R2STR(2.5, 1, t);
  EXPECT_EQ(t.trimmed(), "2.5");
  // With 1 as second argument trailing zeros go, but one decimal stays; with 0 all eight decimals
  // are kept.
  R2STR(3.0, 1, t);
  EXPECT_EQ(t.trimmed(), "3.0");
  R2STR(0.125, 1, t);
  EXPECT_EQ(t.trimmed(), "0.125");
  R2STR(-1.5, 0, t);
  EXPECT_EQ(t.trimmed(), "-1.50000000");

  set_atoms({{0, 0, 0}, {0, 0, 1.2}});
  zrow(2, 1, 0, 0, 0);
  ZMATDEF.nzvar = 1;
  ZVARNAM.zvnam(1) = "r";
  ZMATDEF.iv(2, 1) = 1;
  ZVARTAB.nscan = 1;
  ZVARTAB.izvar(1) = 1;
  ZVARTAB.izform(1) = 1;
  ZVARTAB.izkind(1) = 1;
  ZVARTAB.nzpts(1) = 11;
  ZVARTAB.izidx(1) = 1;
  for (int j = 1; j <= 11; ++j) ZVARTAB.zvals(j, 1) = 1.0 + 0.1 * (j - 1);
  ZVARTAB.zstep(1) = 0.1;
  EXPECT_EQ(written([] { OUTZVAR(0, 1, 68); }), "  r = 1.0 to 2.0 in  11\n");
  // Without the scan, OUTZVAR prints the distance of the current atoms, 1.2, and not scan point 1,
  // which is 1.0.
  EXPECT_EQ(written([] { OUTZVAR(0, 0, 68); }), "  r =    1.2\n");
  ZVARTAB.izform(1) = 4;
  ZVARTAB.nzpts(1) = 3;
  ZVARTAB.izidx(1) = 2;
  EXPECT_EQ(written([] { OUTSCAN(0, 1, 68); }), "  r at 1.0 1.1 1.2 index   2\n");
  // OUTSCAN without the scan prints the point that izidx selects: point 2 of 1.0, 1.1, 1.2.
  EXPECT_EQ(written([] { OUTSCAN(0, 0, 68); }), "  r = 1.1\n");
  // With no variables nothing is written, not even a title, although nscan is still 1.
  ZMATDEF.nzvar = 0;
  EXPECT_EQ(written([] { OUTZVAR(1, 1, 68); }), "");
}

TEST_F(Zmat, MarkersFollowTheInternalCoordinateTable) {
  set_atoms({{0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {1, 1, 1}});
  zrow(2, 1, 0, 0, 0);
  zrow(3, 1, 2, 0, 0);
  zrow(4, 1, 2, 3, 0);
  ZMATCNT.nic = 4;
  auto ic = [](int m, int t, int a, int b, int c, int d) {
    ZMATTAB.ictyp(m) = t;
    ZMATTAB.icat(m, 1) = a;
    ZMATTAB.icat(m, 2) = b;
    ZMATTAB.icat(m, 3) = c;
    ZMATTAB.icat(m, 4) = d;
    ZMATTAB.icmark(m) = 0;
    ZMATTAB.icstar(m) = 0;
    ZMATTAB.iclink(m) = 0;
  };
  ic(1, 1, 1, 2, 0, 0);  // bond 2-1 written the other way round
  ic(2, 2, 3, 1, 2, 0);  // angle 3-1-2
  ic(3, 3, 3, 2, 1, 4);  // torsion 4-1-2-3 reversed, middle atoms exchanged
  ic(4, 1, 4, 1, 0, 0);
  ZMATTAB.icmark(1) = 1;
  ZMATTAB.icstar(2) = 1;
  // Coordinate 3 has no flags of its own, so the marks expected on the dihedral of row 4 can only
  // come through this link.
  ZMATTAB.iclink(3) = -4;  // takes its flags from coordinate 4
  ZMATTAB.icmark(4) = 1;
  ZMATTAB.icstar(4) = 1;
  IZFUPDT();
  // icmark ends up in mk1 and icstar in mk2, with column 1 for distance, 2 for angle and 3 for
  // dihedral.
  EXPECT_EQ(ZMATDEF.mk1(2, 1), 1);
  EXPECT_EQ(ZMATDEF.mk2(3, 2), 1);
  EXPECT_EQ(ZMATDEF.mk1(4, 3), 1);
  EXPECT_EQ(ZMATDEF.mk2(4, 3), 1);
  EXPECT_EQ(ZMATDEF.mk1(4, 1), 1);
  // The table has no bond 3-1, so that distance stays unmarked.
  EXPECT_EQ(ZMATDEF.mk1(3, 1), 0);
  zrow(4, 1, 2, 3, 5);
  ZMATDEF.iztyp(4) = 5;
  ZMATDEF.iztyp(4) = -3;
  const std::string out = fatal_output([] { IZFUPDT(); });
  EXPECT_NE(out.find("Bad iztyp in izfupdt"), std::string::npos);
}

}  // namespace
}  // namespace tarvex
