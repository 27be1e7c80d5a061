// Dipole integrals (DINTS through DIPOLE) and Mulliken populations (MULLPOP) of water in
// 6-31G* with Cartesian d functions, against psi4.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "files/strip_store.h"
#include "frame/memory.h"
#include "frame/scratch.h"
#include "numlib/population.h"
#include "recio/recio.h"
#include "state/blocks.h"
#include "support/scratch.h"
#include "support/strip_setup.h"

namespace tarvex {
namespace {

// Checks the dipole integrals of DIPOLE and the printed populations of ZMULLPOP for water against
// psi4. load_reference() runs a psi4 script and reads the molecule, basis and reference matrices;
// load_blocks() writes the molecule and basis into the program's global blocks; setup_store()
// makes an empty strip store. The fixture does this in that order before each test and skips if no
// reference can be had. Results come back through strips 26 to 28 for the dipoles and through a
// text file for the populations.
struct Shell {
  int atom, am;
  std::vector<double> ex, cf;
};

struct Water {
  int natom = 0, nbf = 0, nshell = 0, nocc = 0;
  std::vector<double> xyz, zat;
  std::vector<Shell> shells;
  std::vector<double> S, D[3], C, P, charges;  // matrices row by row as psi4 wrote them
};

// Returns false when psi4 is absent, the script fails or its file is short, and the fixture turns
// each of these into a skip. The reads must follow the order in which the script writes.
bool load_reference(Water& w) {
  if (testing::run_command("PYTHONPATH=/usr/lib/x86_64-linux-gnu /usr/bin/python3 -c 'import psi4' "
                           ">/dev/null 2>&1") != 0)
    return false;
  const std::string script = std::string(TARVEX_TEST_DATA) + "/printers/water_psi4.py";
  if (testing::run_command("PYTHONPATH=/usr/lib/x86_64-linux-gnu /usr/bin/python3 " + script +
                           " water.txt > psi4.out 2>&1") != 0)
    return false;
  std::ifstream in("water.txt");
  in >> w.natom >> w.nbf >> w.nshell >> w.nocc;
  for (int a = 0; a < w.natom; ++a) {
    double x, y, z, q;
    in >> x >> y >> z >> q;
    w.xyz.insert(w.xyz.end(), {x, y, z});
    w.zat.push_back(q);
  }
  for (int s = 0; s < w.nshell; ++s) {
    Shell sh;
    int np;
    in >> sh.atom >> sh.am >> np;
    sh.ex.resize(np);
    sh.cf.resize(np);
    for (int k = 0; k < np; ++k) in >> sh.ex[k] >> sh.cf[k];
    w.shells.push_back(sh);
  }
  auto read = [&](std::vector<double>& v, std::size_t n) {
    v.resize(n);
    for (auto& x : v) in >> x;
  };
  // S and the dipoles are square, but C has only the occupied columns, so its rows are nocc long.
  const std::size_t nn = static_cast<std::size_t>(w.nbf) * w.nbf;
  read(w.S, nn);
  for (auto& d : w.D) read(d, nn);
  read(w.C, static_cast<std::size_t>(w.nbf) * w.nocc);
  read(w.P, w.nbf);
  read(w.charges, w.natom);
  // A failed read leaves the stream in its failed state, so this one test covers the whole file.
  return static_cast<bool>(in);
}

// Type codes of the Cartesian components (s, x y z, xx xy xz yy yz zz) and their labels.
const char* kLabels[10] = {"s   ", "x   ", "y   ", "z   ", "xx  ", "xy  ", "xz  ", "yy  ", "yz  ", "zz  "};

// Rebuilds the blocks from psi4's shells, turning its zero-based atoms and angular momenta into
// one-based ones. The shells of an atom must be adjacent, because each atom's functions are
// described by one start and one count.
void load_blocks(const Water& w) {
  MOLDIMS.natom = w.natom;
  JOBDIMS.nfb = w.nbf;
  for (int a = 1; a <= w.natom; ++a) {
    for (int m = 1; m <= 3; ++m) ATOMS.coord(a, m) = w.xyz[3 * (a - 1) + m - 1];
    ATFUNCS.nbfa(a) = 0;
    BASPRIM.nprm(a) = 0;
    ATLABELS.atlab(a) = a == 1 ? "O1  " : (a == 2 ? "H2  " : "H3  ");
  }
  // Components in psi4's order, powers plus one as the angular table holds them.
  ANGTAB.cnrm.fill(1.0);
  ANGTAB.NCARTL(1) = 1;
  ANGTAB.NCARTL(2) = 3;
  ANGTAB.NCARTL(3) = 6;
  // Walks the components in the order xx, xy, xz, yy, yz, zz. For l = 2, i = 1, j = 0 the powers
  // are 1, 1, 0, which is xy, the second component, stored as 2, 2, 1.
  for (int l = 0; l <= 2; ++l) {
    int c = 0;
    for (int i = 0; i <= l; ++i)
      for (int j = 0; j <= i; ++j) {
        ++c;
        ANGTAB.ipow(c, l + 1, 1) = l - i + 1;
        ANGTAB.ipow(c, l + 1, 2) = i - j + 1;
        ANGTAB.ipow(c, l + 1, 3) = j + 1;
      }
  }
  DFCONST.pi32 = std::pow(std::acos(-1.0), 1.5);
  for (int t = 1; t <= 10; ++t) CARRY124.bflab(t) = kLabels[t - 1];
  int f = 0;
  for (const Shell& sh : w.shells) {
    const int a = sh.atom + 1;
    // Only the atom's first shell sets the start; nbfa is still zero at that point.
    if (ATFUNCS.nbfa(a) == 0) ATFUNCS.ibfa(a) = f;
    const int ncart = (sh.am + 1) * (sh.am + 2) / 2;
    // Every primitive gets its own entry, repeating the level and the function offset of its
    // shell.
    for (std::size_t k = 0; k < sh.ex.size(); ++k) {
      const int i = ++BASPRIM.nprm(a);
      BASPRIM.lprm(i, a) = sh.am + 1;
      BASPRIM.iprmfn(i, a) = f - ATFUNCS.ibfa(a);
      BASPRIM.exprm(i, a) = sh.ex[k];
      BASPRIM.cfprm(i, a) = sh.cf[k];
    }
    // Codes are 1 for s, 2 to 4 for p and 5 to 10 for d. The second component of a d shell gets 4
    // + 2 = 6, whose label is xy. Shells above d have no codes here.
    for (int c = 1; c <= ncart; ++c) ATFUNCS.ibftyp(f + c) = (sh.am == 0 ? 0 : sh.am == 1 ? 1 : 4) + c;
    f += ncart;
    ATFUNCS.nbfa(a) += ncart;
  }
  // iprmfn counts the functions of the atom before the shell; DINTS indexes the whole matrix, so
  // give it the functions before the shell in the molecule.
  for (int a = 1; a <= w.natom; ++a)
    for (int i = 1; i <= BASPRIM.nprm(a); ++i) BASPRIM.iprmfn(i, a) += ATFUNCS.ibfa(a);
  // An identity map with unit factors: each function stands for itself and the count stays nbf.
  DCNTAB.nfbtru = w.nbf;
  for (int i = 1; i <= w.nbf; ++i) {
    DCNTAB.idcn(i) = i;
    DCNTAB.dcnfac(i) = 1.0;
  }
}

void setup_store(std::int32_t nfb, std::int32_t mtrip) {
  RUNCTL.mxstrip = 5000;
  testing::empty_strip_store(nfb, mtrip);
}

// The overlap of the program's own functions, from the same primitive loop as the dipoles.
std::vector<double> own_overlap_diagonal(std::int32_t n) {
  std::vector<double> s(n, 0.0);
  // Takes off the one that the angular table adds to each power.
  auto power = [](int c, int l, int m) { return ANGTAB.ipow(c, l, m) - 1; };
  for (int a = 1; a <= MOLDIMS.natom; ++a)
    for (int i = 1; i <= BASPRIM.nprm(a); ++i)
      for (int j = 1; j <= BASPRIM.nprm(a); ++j) {
        // The offset identifies the shell, and only pairs within one shell contribute to the
        // overlap of a function with itself.
        if (BASPRIM.iprmfn(i, a) != BASPRIM.iprmfn(j, a)) continue;
        const double al = BASPRIM.exprm(i, a), be = BASPRIM.exprm(j, a);
        const double w = 1.0 / (al + be);
        // Product of the two coefficients and (pi / (al + be))^1.5. Both primitives sit on the
        // same atom, so there is no exponential factor for distance.
        const double k = DFCONST.pi32 * std::pow(w, 1.5) * BASPRIM.cfprm(i, a) * BASPRIM.cfprm(j, a);
        const int l = BASPRIM.lprm(i, a);
        // Each component is summed on its own because their norms differ: with a common radial
        // part, the self-overlap of xx is three times that of xy.
        for (int c = 1; c <= ANGTAB.NCARTL(l); ++c) {
          double v = k;
          for (int m = 1; m <= 3; ++m) {
            double r;
            CVLPY(power(c, l, m), power(c, l, m), 0.0, 0.0, w, r);
            v *= r;
          }
          s[BASPRIM.iprmfn(i, a) + c - 1] += v;
        }
      }
  return s;
}

class WaterOracle : public ::testing::Test {
 protected:
  void SetUp() override {
    // Cleared so that values from the caller's environment do not reach the code under test.
    unsetenv("FORT81");
    unsetenv("FORT82");
    if (!load_reference(w_)) GTEST_SKIP() << "psi4 is not available";
    load_blocks(w_);
    setup_store(w_.nbf, 7);
  }
  // Closes the record units after each test, so none stays open for the next one.
  void TearDown() override { recio::close_all(); }
  testing::ScratchDir dir_{"water"};
  Water w_;
};

TEST_F(WaterOracle, DipoleIntegralsMatchPsi4) {
  const std::int32_t n = w_.nbf;
  DIPOLE();
  // DIPOLE must have released every array it took from the memory table.
  EXPECT_EQ(MEMTAB.narrays, 0);
  const std::vector<double> sd = own_overlap_diagonal(n);
  std::vector<double> m(static_cast<std::size_t>(n) * n);
  for (int x = 0; x < 3; ++x) {
    // Strips 26, 27 and 28 hold the x, y and z components.
    RDSTRIP(n, n, 26 + x, 0, m.data());
    double worst = 0.0;
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) {
        // The program's matrix is stored by columns and psi4's by rows. Each side is divided by
        // the norms from its own overlap, so different normalisations of the functions cancel.
        const double mine = m[i + static_cast<std::size_t>(j) * n] / std::sqrt(sd[i] * sd[j]);
        const double ref = w_.D[x][i * n + j] / std::sqrt(w_.S[i * n + i] * w_.S[j * n + j]);
        worst = std::max(worst, std::fabs(mine - ref));
        EXPECT_NEAR(mine, ref, 1e-10) << "component " << x << " element " << i + 1 << "," << j + 1;
      }
    // Symmetric although every element is computed on its own.
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < i; ++j)
        EXPECT_NEAR(m[i + static_cast<std::size_t>(j) * n], m[j + static_cast<std::size_t>(i) * n], 1e-12);
  }
}

TEST_F(WaterOracle, MullikenPopulationsMatchPsi4) {
  const std::int32_t n = w_.nbf, nocc = w_.nocc;
  JOBDIMS.nocc = nocc;
  JOBDIMS.ntrans = nocc;
  // Puts all occupied orbitals in one shell with factor 1, the closed-shell case, where the
  // populations must sum to 2 * nocc.
  FABCOEF.fi(1) = 1.0;
  for (int k = 1; k <= nocc; ++k) SHELLS.ishorb(k) = 1;
  std::vector<double> s(static_cast<std::size_t>(n) * n), c(static_cast<std::size_t>(n) * nocc);
  // Turns psi4's row order into the column order of the strips.
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) s[i + static_cast<std::size_t>(j) * n] = w_.S[i * n + j];
    for (int k = 0; k < nocc; ++k) c[i + static_cast<std::size_t>(k) * n] = w_.C[i * nocc + k];
  }
  // The inputs go in through the store: the overlap as strip 2 and the orbitals as strip 6.
  WRSTRIP(n, n, 2, 0, s.data());
  WRSTRIP(n, nocc, 6, 0, c.data());
  recio::OpenSpec conn;
  conn.file = "mull.txt";
  conn.status = "replace";
  ASSERT_EQ(recio::open(66, conn), 0);
  const std::int32_t saved = IOUNIT.iout;
  // Sends the printed output to mull.txt through unit 66. The old unit is restored before 66 is
  // closed, so later output does not go to a closed unit.
  IOUNIT.iout = 66;
  JOBOPTS.iprt(74) = 2;
  ZMULLPOP();
  IOUNIT.iout = saved;
  recio::close(66);
  EXPECT_EQ(MEMTAB.narrays, 0);
  std::ifstream in("mull.txt");
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "  Population for each basis function");
  double total = 0.0;
  // The lines are read strictly in sequence, one numbered line per function, so an extra or
  // missing line shows up as a wrong index.
  for (int i = 1; i <= n; ++i) {
    std::getline(in, line);
    std::istringstream ls(line);
    int k;
    double p;
    ls >> k >> p;
    EXPECT_EQ(k, i);
    EXPECT_NEAR(p, w_.P[i - 1], 1e-10) << i;
    total += w_.P[i - 1];
  }
  std::getline(in, line);
  EXPECT_EQ(line, "");
  std::getline(in, line);
  EXPECT_EQ(line, "  Mulliken Population for each atom");
  std::getline(in, line);
  std::istringstream ls(line);
  for (int a = 0; a < w_.natom; ++a) {
    double q;
    ls >> q;
    // psi4's Mulliken charges are the nuclear charges less these populations.
    EXPECT_NEAR(q, w_.zat[a] - w_.charges[a], 1e-4) << a;
  }
  // The rest is searched as one string, since only a heading, an atom label and the total are
  // checked there and not the layout of the table.
  const std::string rest((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(rest.find("  Mulliken population for each basis function\n"), std::string::npos);
  EXPECT_NE(rest.find("O1  "), std::string::npos);
  char want[64];
  // The total is summed from psi4's populations, so the program's own line must match it to six
  // decimals and in field width.
  std::snprintf(want, sizeof want, " Total Mulliken Population %12.6f\n", total);
  EXPECT_NE(rest.find(want), std::string::npos) << rest;
  // Confirms the reference itself: water has 5 occupied orbitals, hence 10 electrons.
  EXPECT_NEAR(total, 2.0 * nocc, 1e-9);
}

}  // namespace
}  // namespace tarvex
