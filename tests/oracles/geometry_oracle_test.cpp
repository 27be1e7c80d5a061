// Angles, dihedrals, centre of mass, inertia and the nuclear repulsion against numpy.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "frame/memory.h"
#include "numlib/geometry.h"
#include "recio/recio.h"
#include "state/blocks.h"
#include "support/scratch.h"

namespace tarvex {
namespace {

using testing::ScratchDir;

// The same random geometry goes into the state blocks and into geom.txt. The Python script turns
// the file into tagged reference lines in ref.txt, and the loop at the end picks the routine to
// check by the tag of each line.
TEST(GeometryOracle, AgainstNumpy) {
  if (testing::run_command("/usr/bin/python3 -c 'import numpy' >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "python3-numpy not installed";
  ScratchDir dir;
  // Seven atoms scattered over a few bohr, one of them not counted, and three point charges.
  std::mt19937 g(42);
  // The generator has a fixed seed, so a failure can be repeated with the same coordinates.
  std::uniform_real_distribution<double> u(-2.5, 2.5);
  const int n = 7;
  const double z[] = {8, 6, 1, 1, 7, 1, 9};
  const double mass[] = {15.99491, 12.0, 1.007825, 1.007825, 14.00307, 1.007825, 18.99840};
  MOLDIMS.natom = n;
  std::ofstream geo("geom.txt");
  // Seventeen significant digits carry a double through text unchanged, so the tight tolerances
  // below are not spent on rounding in the file.
  geo.precision(17);
  for (int i = 1; i <= n; ++i) {
    for (int k = 1; k <= 3; ++k) ATOMS.coord(i, k) = u(g);
    ATOMS.zchg(i) = z[i - 1];
    ATPROPS.atmass(i) = mass[i - 1];
    // Atom 6 keeps its charge and mass but gets flag 0, and the expected total mass further down
    // leaves it out.
    ATOMFLAGS(i, 4) = i == 6 ? 0 : 1;
    geo << "atom " << ATOMS.coord(i, 1) << " " << ATOMS.coord(i, 2) << " " << ATOMS.coord(i, 3)
        << " " << z[i - 1] << " " << mass[i - 1] << " " << ATOMFLAGS(i, 4) << "\n";
  }
  PTCHG.npc = 3;
  for (int p = 1; p <= 3; ++p) {
    for (int k = 1; k <= 3; ++k) PTCHG.pcxyz(p, k) = 3.0 * u(g);
    // The charges are -0.4, -0.1 and 0.2, so both signs occur.
    PTCHG.pcq(p) = 0.3 * p - 0.7;
    geo << "pc " << PTCHG.pcxyz(p, 1) << " " << PTCHG.pcxyz(p, 2) << " " << PTCHG.pcxyz(p, 3)
        << " " << PTCHG.pcq(p) << "\n";
  }
  // Closing flushes the buffered text before the script opens the file.
  geo.close();
  // No job is restored here, so the test fills the distance matrix itself, as it does the
  // constants for pi below.
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) {
      double r;
      BONDL(i, j, r);
      ATPRMAT.rdist(i, j) = r;
    }
  }
  DFCONST.pi = std::acos(-1.0);
  DFCONST.twopi = 2.0 * DFCONST.pi;
  ASSERT_EQ(testing::run_command("/usr/bin/python3 " + std::string(TARVEX_SOURCE_DIR) +
                                 "/tests/oracles/geometry.py geom.txt ref.txt"),
            0);

  // Unit 6 is opened on a file in the scratch directory and made the output unit before NUCREP
  // runs with its print option set.
  recio::OpenSpec s;
  s.file = "out";
  s.status = "replace";
  recio::open(6, s);
  IOUNIT.iout = 6;
  JOBOPTS.iprt(117) = 2;
  // This call comes before the loop because the nucrep line there compares ENERGIES(2) to
  // ENERGIES(4).
  NUCREP();
  recio::close(6);
  MEMINIT();

  std::ifstream in("ref.txt");
  std::string line;
  int nangle = 0, ndihed = 0;
  while (std::getline(in, line)) {
    std::istringstream w(line);
    std::string tag;
    w >> tag;
    if (tag == "nucrep") {
      double e[3];
      w >> e[0] >> e[1] >> e[2];
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(ENERGIES(k + 2), e[k], 1e-12 * std::fabs(e[k]));
    } else if (tag == "com") {
      double c[3], got[3];
      w >> c[0] >> c[1] >> c[2];
      GETCOM(got[0], got[1], got[2], ATOMS.coord.data());
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], c[k], 1e-12);
    } else if (tag == "inertia") {
      double e[3], got[3], tm;
      w >> e[0] >> e[1] >> e[2];
      INERT(tm, got);
      // The third reference moment sets one absolute tolerance for all three, so a small moment is
      // not held to its own relative error.
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], e[k], 1e-12 * e[2]);
      double mt = 0.0;
      // The masses are added in atom order because the total is compared exactly, and another
      // order could change the last bit.
      for (int i = 1; i <= n; ++i)
        if (i != 6) mt += ATPROPS.atmass(i);
      EXPECT_EQ(tm, mt);
    } else if (tag == "angle") {
      std::int32_t i, j, k;
      double ref, th;
      w >> i >> j >> k >> ref;
      THVAL(i, j, k, th);
      EXPECT_NEAR(th, ref, 1e-12) << i << " " << j << " " << k;
      ++nangle;
    } else if (tag == "th2") {
      std::int32_t i, j, k, l, sign, isign;
      double ref, th;
      w >> i >> j >> k >> l >> ref >> sign;
      TH2VAL(i, j, k, l, th, isign);
      EXPECT_NEAR(th, ref, 1e-12) << i << " " << j << " " << k << " " << l;
      EXPECT_EQ(isign, sign) << i << " " << j << " " << k << " " << l;
    } else if (tag == "dihedral") {
      std::int32_t i, j, k, l, ierr;
      double ref, phi;
      w >> i >> j >> k >> l >> ref;
      FINPHI(i, j, k, l, phi, ierr);
      // A failed call ends the test here, before phi is compared.
      ASSERT_EQ(ierr, 0);
      EXPECT_NEAR(phi, ref, 1e-12) << i << " " << j << " " << k << " " << l;
      ++ndihed;
    }
  }
  // There are 210 ordered triples and 840 ordered quadruples of seven distinct atoms. Without
  // these counts an empty or truncated ref.txt would pass with little or nothing checked.
  EXPECT_EQ(nangle, 7 * 6 * 5);
  EXPECT_EQ(ndihed, 7 * 6 * 5 * 4);
}

}  // namespace
}  // namespace tarvex
