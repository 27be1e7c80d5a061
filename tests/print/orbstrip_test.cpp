// Orbital print levels, the atomic-guess file and the Tco orbitals, on a small strip store.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "files/strip_store.h"
#include "frame/memory.h"
#include "frame/scratch.h"
#include "numlib/basorder.h"
#include "print/orbprint.h"
#include "recio/recio.h"
#include "state/blocks.h"
#include "support/scratch.h"
#include "support/strip_setup.h"

namespace tarvex {
namespace {

constexpr std::int32_t kN = 3;

// One atom with an s and ... three s-type functions; strips of two columns.
class OrbStrip : public ::testing::Test {
 protected:
  // Builds a three-function, one-atom case with two doubly occupied orbitals and one empty one.
  // The strip store has to exist before the coefficients are written to it, and the output unit is
  // redirected last.
  void SetUp() override {
    // Values inherited from the environment of the test run must not reach the code under test.
    unsetenv("FORT81");
    unsetenv("FORT82");
    JOBDIMS.nfb = kN;
    testing::empty_strip_store(kN, 2);  // strips of 2 and 1 columns
    MOLDIMS.natom = 1;
    ATFUNCS.ibfa(1) = 0;
    ATFUNCS.nbfa(1) = kN;
    ATLABELS.atlab(1) = "Be1 ";
    for (int t = 1; t <= 4; ++t) CARRY124.bflab(t) = t == 1 ? "s   " : "p   ";
    DCNTAB.nfbtru = kN;
    for (int f = 1; f <= kN; ++f) {
      ATFUNCS.ibftyp(f) = 1;
      DCNTAB.idcn(f) = f;
      DCNTAB.dcnfac(f) = 1.0;
      OCCVEC(f) = f <= 2 ? 2.0 : 0.0;
      // Gives the energies -0.5, 0.0 and 0.5, which the expected texts below repeat.
      ORBENER(f) = -1.0 + 0.5 * f;
      isymmo(f) = 1;
    }
    SYMTYPES.nsymtyp = 1;
    JOBDIMS.ncore = 2;
    JOBDIMS.nopen = 0;
    JOBDIMS.npairel = 0;
    JOBDIMS.nocc = 2;
    JOBDIMS.nmo = kN;
    JOBDIMS.ntrans = kN;
    CARRY100.w100_1 = 0;
    // Column-major and orthonormal: (1, 0, 0), (0, 0.6, 0.8) and (0, -0.8, 0.6). Orbitals 2 and 3
    // mix functions 2 and 3, so a swap of rows and columns changes the printed numbers.
    const double c[9] = {1.0, 0.0, 0.0, 0.0, 0.6, 0.8, 0.0, -0.8, 0.6};
    // Strip file 6 holds the orbital coefficients; the printers and the Tco test read them from
    // there.
    WRSTRIP(kN, kN, 6, 0, c);
    saved_ = IOUNIT.iout;
    recio::OpenSpec conn;
    conn.file = "out.txt";
    conn.status = "replace";
    ASSERT_EQ(recio::open(66, conn), 0);
    IOUNIT.iout = 66;
  }
  void TearDown() override {
    IOUNIT.iout = saved_;
    // Also closes units that the code under test left open, before the scratch directory goes
    // away.
    recio::close_all();
  }
  std::string output() {
    recio::close(66);
    IOUNIT.iout = saved_;
    return testing::slurp(dir_.path() / "out.txt");
  }
  testing::ScratchDir dir_{"orbstrip"};
  std::int32_t saved_ = 6;
};

TEST_F(OrbStrip, PrintLevelsZeroAndOneAreSilent) {
  ZPRINTEV(0, "test i.g. ");
  ZPRINTEV(1, "test i.g. ");
  EXPECT_EQ(output(), "");
  // Even the silent levels must leave no array allocated.
  EXPECT_EQ(MEMTAB.narrays, 0);
}

TEST_F(OrbStrip, LevelTwoPrintsOccupiedWithTables) {
  ZPRINTEV(2, "test i.g. ");
  // Orbital 1 shows one column because its second and third coefficients are zero. Orbital 2 shows
  // all three: its leading 0.00 comes before a larger coefficient of the same type.
  EXPECT_EQ(output(),
            "  ***************************************** \n"
            "\n"
            "  Occupied Orbitals- test i.g. \n"
            "\n"
            "  ***************************************** \n"
            "    1 Orbital Energy    -0.500000 Occupation  2.000000\n"
            "    s   \n"
            "Be1  1.00\n"
            "    2 Orbital Energy     0.000000 Occupation  2.000000\n"
            "    s    s    s   \n"
            "Be1  0.00 0.60 0.80\n"
            "  \n");
}

TEST_F(OrbStrip, VirtualCountFollowsNvirtprt) {
  CARRY100.w100_1 = 3;  // more than the strip holds: bounded by its columns
  ZPRINTEV(8, "tr        ");
  const std::string out = output();
  EXPECT_NE(out.find("  Occupied + virtual Orbitals- tr"), std::string::npos) << out;
  EXPECT_NE(out.find("                          1         2         3\n"), std::string::npos) << out;
  EXPECT_NE(out.find("  eigenvalues-         -0.50000   0.00000   0.50000\n"), std::string::npos) << out;
  // This is row 3 of the coefficient matrix across the three orbitals: 0.0, 0.8, 0.6.
  EXPECT_NE(out.find("     3 Be1  s           0.00000   0.80000   0.60000\n"), std::string::npos) << out;
}

TEST_F(OrbStrip, AtomicGuessFile) {
  ATOMS.iatno(1) = 4;
  ENERGIES(1) = -14.5723;
  ECPDATA.necp(1) = 0;
  SYMFLAGS.isymm = 0;
  ELEMENTS.symbol(4) = "Be";
  // The argument comes back as the iteration number in the first line of the file.
  ZPRTOCC(7);
  // atom.ig is written on unit 70, which is closed here so that its text is complete before it is
  // read.
  recio::close(70);
  EXPECT_EQ(testing::slurp(dir_.path() / "atom.ig"),
            std::string("Be") +
                "          -14.57230000000 hartrees    iter     7\n"
                "    3    0\n"
                "    1    2.000000     -0.5000\n"
                "  1.0000  0.0000  0.0000\n"
                "    2    2.000000      0.0000\n"
                "  0.0000  0.6000  0.8000\n"
                "****\n");
  EXPECT_NE(output().find(" PRTOCC            0"), std::string::npos);
}

TEST_F(OrbStrip, AtomicGuessRefusesMolecules) {
  MOLDIMS.natom = 2;
  EXPECT_EXIT(ZPRTOCC(1), ::testing::ExitedWithCode(1), "");
  EXPECT_NE(output().find(" Can only use prtocc for atomic cases"), std::string::npos);
  // The check on the atom count has to come before the file is opened, so a refused run leaves no
  // atom.ig behind.
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "atom.ig"));
}

// X' S C through the strips equals the product in core, over nfb columns and, with nocc equal
// to ntrans, over the occupied columns only.
TEST_F(OrbStrip, TcoOrbitals) {
  const double s[9] = {1.0, 0.2, 0.1, 0.2, 1.0, 0.3, 0.1, 0.3, 1.0};
  // Deliberately not symmetric, so using it transposed would give other numbers. It is already X',
  // and strip file 3 takes it in that form; the overlap goes to file 2.
  const double xt[9] = {0.9, 0.1, -0.2, 0.0, 1.1, 0.4, 0.3, -0.5, 1.2};
  WRSTRIP(kN, kN, 2, 0, s);
  WRSTRIP(kN, kN, 3, 0, xt);
  std::vector<double> c(9), want(9, 0.0), got(9);
  RDSTRIP(kN, kN, 6, 0, c.data());
  // Reference result from the plain fourfold sum X' S C, with C read back from strip file 6.
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i)
      for (int k = 0; k < 3; ++k)
        for (int l = 0; l < 3; ++l) want[i + 3 * j] += xt[i + 3 * k] * s[k + 3 * l] * c[l + 3 * j];
  ZGETTCO();
  // The product arrives in strip file 23. Its three columns span both strips, the full one of two
  // columns and the short one.
  RDSTRIP(kN, kN, 23, 0, got.data());
  for (int k = 0; k < 9; ++k) EXPECT_NEAR(got[k], want[k], 1e-14) << k;
  JOBDIMS.nocc = 2;
  JOBDIMS.ntrans = 2;
  // Cleared so that the comparison below cannot pass on values kept from the first read.
  std::fill(got.begin(), got.end(), 0.0);
  ZSETTCO();
  RDSTRIP(kN, 2, 23, 0, got.data());
  for (int k = 0; k < 6; ++k) EXPECT_NEAR(got[k], want[k], 1e-14) << k;
  EXPECT_EQ(MEMTAB.narrays, 0);
}

}  // namespace
}  // namespace tarvex
