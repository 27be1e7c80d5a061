// The shell and Hamiltonian model built from the electronic-state keywords.
#include "guess/shellmodel.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "guess/model_records.h"
#include "model_fixture.h"
#include "recio/recio.h"
#include "state/blocks.h"
#include "support/scratch.h"

namespace tarvex {
namespace {

using testing::molecule;

// SetUp runs once per test, so the tests that loop over many states call this before each one;
// otherwise keywords and counts of the previous state would leak into the next.
void reset_state() {
  testing::reset_model_state();
  // The value -1 marks entries that SETHAMS has not written. It stores 0.0 for the pairs it sets
  // up, so PairBookkeeping can tell a written entry from an untouched one.
  elowpr.fill(-1.0);
}

// Splits at newlines without adding an empty entry for a final newline, so the size of the result
// is the number of printed lines. Text after the last newline is kept as a line, and an empty
// string gives an empty vector.
std::vector<std::string> lines_of(const std::string& s) {
  std::vector<std::string> v;
  std::size_t at = 0;
  while (at < s.size()) {
    const std::size_t nl = s.find('\n', at);
    v.push_back(s.substr(at, nl == std::string::npos ? std::string::npos : nl - at));
    if (nl == std::string::npos) break;
    at = nl + 1;
  }
  return v;
}

std::size_t count_prefix(const std::string& out, const std::string& prefix) {
  std::size_t n = 0;
  // rfind with position 0 can match only at the start of the line, so a prefix that turns up
  // further along does not count. The bool adds 0 or 1.
  for (const auto& l : lines_of(out)) n += l.rfind(prefix, 0) == 0;
  return n;
}

class ShellModel : public testing::ModelTest {
 protected:
  ShellModel() : ModelTest("shellmodel") {}
  void SetUp() override {
    ModelTest::SetUp();
    elowpr.fill(-1.0);
  }
};

// ---------------------------------------------------------------- AVGSAM, AVGDIF, SETXNELL

TEST_F(ShellModel, AveragedCouplingsAsExactFractions) {
  // The expected fractions split n electrons over m orbitals into na and nb. For 4 electrons in 3
  // orbitals na is 3 and nb is 1, so with the denominator 2*3*2 = 12, a is (6 + 6 - 2)/12 = 10/12
  // and b is -6/12. A single orbital would make that denominator zero and has values of its own: 2
  // and -1 when full, zero with one electron.
  struct Sam {
    std::int32_t m;
    double n, a, b;
  } sams[] = {
      {3, 2.0, 1.0 / 6.0, -1.0 / 6.0}, {3, 4.0, 10.0 / 12.0, -0.5}, {1, 2.0, 2.0, -1.0},
      {0, 1.5, 0.0, 0.0},              {1, 1.0, 0.0, -0.0},         {3, 3.0, 0.5, -0.5},
      // half an electron: below one, so no pair term at all
      {5, 0.5, 0.0, 0.0},
      // 7 electrons in 5 d orbitals: na 5, nb 2 -> (20 + 22 - 4)/40, -22/40
      {5, 7.0, 38.0 / 40.0, -22.0 / 40.0},
  };
  struct Dif {
    std::int32_t ma, mb;
    double ea, eb, a, b;
  } difs[] = {
      {1, 3, 1.0, 1.0, 0.5, -0.5},
      {1, 3, 2.0, 3.0, 1.0, -0.5},
      {3, 1, 3.0, 2.0, 1.0, -0.5},  // symmetric in the two subshells
      // both beyond half filling: ba 1, bb 2, ua 2, ub 3 -> (6+8+6+8)/30, -(6+4+3+4)/30
      {3, 5, 4.0, 7.0, 28.0 / 30.0, -17.0 / 30.0},
  };
  const std::string out = capture([&] {
    for (const auto& c : sams) {
      // Starting from 9, which is no expected result, makes a call that leaves an output unset
      // fail. This matters most for the rows that expect zero.
      double a = 9, b = 9;
      AVGSAM(c.m, c.n, a, b);
      EXPECT_DOUBLE_EQ(a, c.a) << c.m << " " << c.n;
      EXPECT_DOUBLE_EQ(b, c.b) << c.m << " " << c.n;
    }
    for (const auto& c : difs) {
      double a = 9, b = 9;
      AVGDIF(c.ma, c.mb, c.ea, c.eb, a, b);
      EXPECT_DOUBLE_EQ(a, c.a) << c.ma << " " << c.mb;
      EXPECT_DOUBLE_EQ(b, c.b) << c.ma << " " << c.mb;
    }
  });
  const auto l = lines_of(out);
  // Each call must print exactly one line, and the indices below depend on it: the AVGSAM lines
  // come first, so the first AVGDIF line sits at std::size(sams).
  ASSERT_EQ(l.size(), std::size(sams) + std::size(difs));
  EXPECT_EQ(l[0], " AVGSAM     3    2.000000    0.166667   -0.166667");
  EXPECT_EQ(l[1], " AVGSAM     3    4.000000    0.833333   -0.500000");
  EXPECT_EQ(l[std::size(sams)], " AVGDIF     1    3    1.000000    1.000000    0.500000   -0.500000");
}

TEST_F(ShellModel, ElectronSharesPerSubshell) {
  // The shares are nel times a weight over the sum of the weights. For 9 open orbitals the weights
  // 0.875, 0.125 and 5 add up to 6, so 12 electrons give s 1.75, p 0.25 and d 10. With 16 orbitals
  // the sum is 8.5. An orbital count outside the known sets, here 3, gives four zeros.
  struct Case {
    std::int32_t nop, nel;
    double s, p, d, f;
  } cases[] = {
      {4, 4, 1.0, 3.0, 0.0, 0.0},
      {9, 12, 12 * 0.875 / 6.0, 12 * 0.125 / 6.0, 12 * 5.0 / 6.0, 0.0},
      {16, 17, 17 * 0.875 / 8.5, 17 * 0.125 / 8.5, 17 * 0.5 / 8.5, 17 * 7.0 / 8.5},
      {3, 4, 0.0, 0.0, 0.0, 0.0},
  };
  for (const auto& c : cases) {
    FArray<double, 4> x;
    // Prefilled with a nonzero value so that the expected zeros prove that SETXNELL writes all
    // four entries, also for a count it does not know.
    x.fill(7.0);
    SETXNELL(x, c.nop, c.nel);
    EXPECT_DOUBLE_EQ(x(1), c.s) << c.nop;
    EXPECT_DOUBLE_EQ(x(2), c.p) << c.nop;
    EXPECT_DOUBLE_EQ(x(3), c.d) << c.nop;
    EXPECT_DOUBLE_EQ(x(4), c.f) << c.nop;
    if (c.nop == 9 || c.nop == 16) {
      EXPECT_NEAR(x(1) + x(2) + x(3) + x(4), c.nel, 1e-12);
    }
  }
}

// NCLAVG and NCLAVL give the closed-shell electrons of an element, NOPAVG and NOPAVL the open
// orbitals, for types 1 and 4. For 26 the average type leaves 26 - 20 = 6 electrons in 5 orbitals,
// while the type per angular momentum leaves 26 - 18 = 8 in 9. Several rows sit on both sides of a
// step in the tables, such as 57 and 58 or 70 and 71.
TEST_F(ShellModel, ElementTables) {
  struct Case {
    std::int32_t z, nclavg, nopavg, nclavl, nopavl;
  } cases[] = {
      {1, 0, 1, 0, 1},      {2, 2, 0, 2, 0},      {5, 4, 3, 2, 4},      {9, 4, 3, 2, 4},
      {26, 20, 5, 18, 9},   {30, 30, 0, 28, 4},   {57, 56, 5, 54, 9},   {58, 56, 7, 54, 16},
      {70, 56, 7, 54, 16},  {71, 56, 7, 68, 9},   {79, 70, 5, 68, 9},   {103, 88, 7, 100, 9},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NCLAVG(c.z), c.nclavg) << c.z;
    EXPECT_EQ(NOPAVG(c.z), c.nopavg) << c.z;
    EXPECT_EQ(NCLAVL(c.z), c.nclavl) << c.z;
    EXPECT_EQ(NOPAVL(c.z), c.nopavl) << c.z;
  }
}

// ---------------------------------------------------------------- the table of states

struct Expected {
  // Fields a state does not set are still compared, with the value 0. A row therefore lists just
  // its nonzero results, and an omitted field is an expectation and not a gap.
  std::int32_t iham = 0, nelec = 0, nalpha = 0, nbeta = 0, nopham = 0;
  std::int32_t ncore = 0, nopen = 0, npairel = 0, nocc = 0, nham = 0, nshl = 0;
  // ishorb maps an orbital to its shell and ihorb to its Hamiltonian. The two differ when several
  // open orbitals share one shell, because each open orbital has a Hamiltonian of its own.
  std::vector<std::int32_t> ishorb, ihorb;  // orbitals 1..nocc
  std::vector<double> fi;                   // shells 1..nshl
  // Left empty, these tables switch off the comparison of single coefficients; the symmetry check
  // in TableOfStates still runs.
  std::vector<std::vector<double>> aj, bk;  // [j-1][i-1] = coefficient (j, i)
  // A start of 0 means that the state has no shell or Hamiltonian of that kind.
  std::vector<std::int32_t> starts;         // ncrshlst nopshlst nprshlst ncrhamst nophamst nprhamst
  std::int32_t iscfm = 0, iurohf = 0, noelec = 0;
  std::size_t avgsam = 0, avgdif = 0;  // lines printed
};

struct State {
  const char* name;
  std::function<void()> setup;
  Expected e;
};

constexpr double kHalf = 0.5;

std::vector<State> states() {
  std::vector<State> v;
  {  // ten electrons, closed shell
    Expected e;
    e.nelec = 10, e.nalpha = 5, e.nbeta = 5, e.ncore = 5, e.nocc = 5, e.nham = 1, e.nshl = 1;
    e.ishorb = e.ihorb = {1, 1, 1, 1, 1};
    e.fi = {1.0};
    e.aj = {{2.0}};
    e.bk = {{-1.0}};
    e.starts = {1, 0, 0, 1, 0, 0};
    v.push_back({"closed shell", [] { molecule({8, 1, 1}); }, e});
  }
  // Declared outside the block because the next three states copy it and change only what their
  // keyword affects.
  Expected doublet;
  {  // nine electrons, doublet
    Expected& e = doublet;
    e.nelec = 9, e.nalpha = 5, e.nbeta = 4, e.ncore = 4, e.nopen = 1, e.nocc = 5, e.nham = 2;
    e.nshl = 2;
    e.ishorb = e.ihorb = {1, 1, 1, 1, 2};
    e.fi = {1.0, kHalf};
    // Between different shells aj is 2*fi*fj and bk is -fi*fj, so core with open gives 2*1*0.5 = 1
    // and -0.5. The open shell with itself keeps aj = 2*0.5*0.5 = 0.5, but its bk is -0.5, twice
    // the product rule.
    e.aj = {{2.0, 1.0}, {1.0, 0.5}};
    e.bk = {{-1.0, -0.5}, {-0.5, -0.5}};
    e.starts = {1, 2, 0, 1, 2, 0};
    e.iscfm = 3;
    v.push_back({"doublet", [] {
                   molecule({9});
                   STATEKW.multip = 2;
                 },
                 e});
  }
  {  // the same with iopt(301) < 0: no self-coupling of the single open orbital
    Expected e = doublet;
    e.aj[1][1] = 0.0;
    e.bk[1][1] = 0.0;
    // The setup presets iscfm to 1 and the model turns that into 4; the plain doublet, which does
    // not set it, ends at 3.
    e.iscfm = 4;
    v.push_back({"doublet iopt301", [] {
                   molecule({9});
                   STATEKW.multip = 2;
                   JOBOPTS.iopt(301) = -1;
                   SCFWORDS.iscfm = 1;
                 },
                 e});
  }
  {  // restricted open-shell form: the Coulomb table is not symmetric
    Expected e = doublet;
    e.aj = {{1.0, 1.0}, {0.5, 0.5}};  // aj(1,2) = 1.0 but aj(2,1) = 0.5
    e.bk = {{-0.5, -0.5}, {-0.5, 0.0}};
    e.iscfm = 0;
    // A nonzero iurohf also makes TableOfStates skip its symmetry check, which this Coulomb table
    // could not pass.
    e.iurohf = 2;
    v.push_back({"doublet rohf", [] {
                   molecule({9});
                   STATEKW.multip = 2;
                   SCFWORDS.irohfq = 2;
                 },
                 e});
  }
  {  // iopt(229) = 229 keeps the open-shell model of the multiplicity
    Expected e = doublet;
    v.push_back({"doublet rohf refused by iopt229", [] {
                   molecule({9});
                   STATEKW.multip = 2;
                   SCFWORDS.irohfq = 2;
                   JOBOPTS.iopt(229) = 229;
                 },
                 e});
  }
  {  // eight electrons, triplet: one shell, two Hamiltonians
    Expected e;
    e.nelec = 8, e.nalpha = 5, e.nbeta = 3, e.ncore = 3, e.nopen = 2, e.nocc = 5, e.nham = 3;
    e.nshl = 2;
    // Both open orbitals have the same occupation and couplings, so they share shell 2. They still
    // get Hamiltonians 2 and 3, which makes nham 1 + 2 = 3 while nshl stays 2.
    e.ishorb = {1, 1, 1, 2, 2};
    e.ihorb = {1, 1, 1, 2, 3};
    e.fi = {1.0, kHalf};
    e.aj = {{2.0, 1.0}, {1.0, 0.5}};
    e.bk = {{-1.0, -0.5}, {-0.5, -0.5}};
    e.starts = {1, 2, 0, 1, 2, 0};
    e.iscfm = 3;
    v.push_back({"triplet", [] {
                   molecule({8});
                   STATEKW.multip = 3;
                 },
                 e});
  }
  {  // high spin, quartet of a cation: 7 electrons
    Expected e;
    e.nelec = 7, e.nalpha = 5, e.nbeta = 2, e.ncore = 2, e.nopen = 3, e.nocc = 5, e.nham = 4;
    e.nshl = 2;
    e.ishorb = {1, 1, 2, 2, 2};
    e.ihorb = {1, 1, 2, 3, 4};
    e.fi = {1.0, kHalf};
    e.aj = {{2.0, 1.0}, {1.0, 0.5}};
    e.bk = {{-1.0, -0.5}, {-0.5, -0.5}};
    e.starts = {1, 2, 0, 1, 2, 0};
    e.iscfm = 3;
    v.push_back({"quartet cation", [] {
                   molecule({8});
                   STATEKW.molchg = 1;
                   STATEKW.multip = 4;
                 },
                 e});
  }
  {  // open-shell singlet
    Expected e;
    e.iham = 2;
    e.nelec = 10, e.nalpha = 5, e.nbeta = 5, e.ncore = 4, e.nopen = 2, e.nocc = 6, e.nham = 3;
    // The two open orbitals need a shell each, unlike in the triplet: their mutual bk is +0.5
    // while the coupling of each with itself is zero, and one shell could not hold both values.
    e.nshl = 3;
    e.ishorb = {1, 1, 1, 1, 2, 3};
    e.ihorb = {1, 1, 1, 1, 2, 3};
    e.fi = {1.0, kHalf, kHalf};
    e.aj = {{2.0, 1.0, 1.0}, {1.0, 0.0, 0.5}, {1.0, 0.5, 0.0}};
    e.bk = {{-1.0, -0.5, -0.5}, {-0.5, 0.0, 0.5}, {-0.5, 0.5, 0.0}};
    e.starts = {1, 2, 0, 1, 2, 0};
    e.iscfm = 3;
    v.push_back({"open-shell singlet", [] {
                   molecule({10});
                   HAMTYPE.iham = 2;
                 },
                 e});
  }
  {  // oxygen atom, average Hamiltonian: 4 electrons in 3 p orbitals
    Expected e;
    e.iham = 1;
    e.nelec = 8, e.nopham = 3, e.nbeta = 3, e.nalpha = 5, e.ncore = 2, e.nopen = 3, e.nocc = 5;
    e.nham = 4, e.nshl = 2;
    e.ishorb = {1, 1, 2, 2, 2};
    e.ihorb = {1, 1, 2, 3, 4};
    // Four of the eight electrons are closed, which leaves 4 for 3 orbitals with 6 places: fi is
    // 4/6. The self-coupling 10/12 and -0.5 is the AVGSAM result for 3 orbitals and 4 electrons.
    e.fi = {1.0, 4.0 / 6.0};
    e.aj = {{2.0, 2.0 * (4.0 / 6.0)}, {2.0 * (4.0 / 6.0), 10.0 / 12.0}};
    e.bk = {{-1.0, -(4.0 / 6.0)}, {-(4.0 / 6.0), -0.5}};
    e.starts = {1, 2, 0, 1, 2, 0};
    e.iscfm = 3;
    e.avgsam = 1;
    v.push_back({"oxygen average", [] {
                   molecule({8});
                   HAMTYPE.iham = 1;
                 },
                 e});
  }
  {  // oxygen with an ECP of 2 electrons on it: closed 2, ncore 1
    Expected e;
    e.iham = 1;
    e.nelec = 6, e.nopham = 3, e.ncore = 1, e.nopen = 3, e.nocc = 4, e.nham = 4, e.nshl = 2;
    e.nbeta = 1 + 1, e.nalpha = 6 - 1 - 1;
    e.ishorb = {1, 2, 2, 2};
    e.ihorb = {1, 2, 3, 4};
    e.fi = {1.0, 4.0 / 6.0};
    e.aj = {{2.0, 2.0 * (4.0 / 6.0)}, {2.0 * (4.0 / 6.0), 10.0 / 12.0}};
    e.bk = {{-1.0, -(4.0 / 6.0)}, {-(4.0 / 6.0), -0.5}};
    e.starts = {1, 2, 0, 1, 2, 0};
    e.iscfm = 3;
    e.avgsam = 1;
    v.push_back({"oxygen average with ecp", [] {
                   // The first list gives the charges that count for electrons, the second the
                   // atomic numbers used for the element tables. Six electrons remain, and the
                   // closed count 4 of element 8 drops by the 2 of the ECP.
                   molecule({6}, {8});
                   ECPDATA.necp(1) = 2;
                   HAMTYPE.iham = 1;
                 },
                 e});
  }
  {  // neon: no open subshell, the type falls back to 0
    Expected e;
    // With no open orbitals the average type has nothing to average, so the result must equal the
    // closed-shell model, down to iscfm 0 and no AVGSAM line.
    e.iham = 0;
    e.nelec = 10, e.ncore = 5, e.nocc = 5, e.nham = 1, e.nshl = 1;
    e.nalpha = 10 - 5, e.nbeta = 5;
    e.ishorb = e.ihorb = {1, 1, 1, 1, 1};
    e.fi = {1.0};
    e.aj = {{2.0}};
    e.bk = {{-1.0}};
    e.starts = {1, 0, 0, 1, 0, 0};
    v.push_back({"neon average", [] {
                   molecule({10});
                   HAMTYPE.iham = 1;
                 },
                 e});
  }
  {  // carbon, average per angular momentum: s 1 electron, p 3 electrons
    Expected e;
    e.iham = 4;
    e.nelec = 6, e.nopham = 4, e.ncore = 1, e.nopen = 4, e.nocc = 5, e.nham = 5, e.nshl = 3;
    e.ishorb = {1, 2, 3, 3, 3};
    e.ihorb = {1, 2, 3, 4, 5};
    // Occupations are the electrons over twice the orbitals: 1/2 for s and 3/6 for p. They happen
    // to be equal, yet s and p stay separate shells because their self-couplings differ: one
    // electron in one orbital has none.
    e.fi = {1.0, 0.5, 0.5};
    e.aj = {{2.0, 1.0, 1.0}, {1.0, 0.0, 0.5}, {1.0, 0.5, 0.5}};
    e.bk = {{-1.0, -0.5, -0.5}, {-0.5, -0.0, -0.5}, {-0.5, -0.5, -0.5}};
    e.starts = {1, 2, 0, 1, 2, 0};
    e.iscfm = 3;
    // One AVGSAM call per open subshell and one AVGDIF call per ordered pair of them: 2 and 2*1
    // here, 4 and 4*3 = 12 for cerium below.
    e.avgsam = 2, e.avgdif = 2;
    v.push_back({"carbon per l", [] {
                   molecule({6});
                   HAMTYPE.iham = 4;
                 },
                 e});
  }
  {  // cerium, per l with 16 open orbitals: s, p, d and f subshells all get shells
    // closed 54, 4 open electrons: s 4*0.875/8.5, p 4*0.125/8.5, d 4*0.5/8.5, f 4*7/8.5
    Expected e;
    e.iham = 4;
    e.nelec = 58, e.nopham = 16, e.ncore = 27, e.nopen = 16, e.nocc = 43, e.nham = 17;
    e.nshl = 5;
    for (int i = 0; i < 27; ++i) e.ishorb.push_back(1), e.ihorb.push_back(1);
    // Shell numbers of the 16 open orbitals in the order 1 s, 3 p, 5 d, 7 f; shell 1 is the core.
    // Each of these orbitals also takes the next Hamiltonian, from 2 to 17.
    const std::int32_t sub[] = {2, 3, 3, 3, 4, 4, 4, 4, 4, 5, 5, 5, 5, 5, 5, 5};
    for (int k = 0; k < 16; ++k) e.ishorb.push_back(sub[k]), e.ihorb.push_back(k + 2);
    const double xs = 4 * 0.875 / 8.5, xp = 4 * 0.125 / 8.5, xd = 4 * 0.5 / 8.5, xf = 4 * 7.0 / 8.5;
    e.fi = {1.0, xs / 2, xp / 6, xd / 10, xf / 14};
    e.starts = {1, 2, 0, 1, 2, 0};
    e.iscfm = 3;
    e.avgsam = 4, e.avgdif = 12;
    v.push_back({"cerium per l", [] {
                   molecule({58});
                   HAMTYPE.iham = 4;
                 },
                 e});
  }
  {  // two GVB pairs after three core orbitals
    Expected e;
    e.nelec = 10, e.nalpha = 5, e.nbeta = 5, e.ncore = 3, e.npairel = 4, e.nocc = 7, e.nham = 5;
    e.nshl = 5;
    // Each pair orbital has its own shell and Hamiltonian. The first orbitals of both pairs come
    // before the second ones, so pair 1 owns shells 2 and 4 and pair 2 owns shells 3 and 5.
    e.ishorb = e.ihorb = {1, 1, 1, 2, 3, 4, 5};
    const double c[] = {0.8, 0.96, -0.6, -0.28};  // first NOs of pairs 1, 2, then second NOs
    e.fi = {1.0, c[0] * c[0], c[1] * c[1], c[2] * c[2], c[3] * c[3]};
    e.aj.assign(5, std::vector<double>(5));
    e.bk.assign(5, std::vector<double>(5));
    // The product rule fills the whole table first; the loop after it then replaces the entries
    // inside each pair. In the other order the replacements would be lost.
    for (int i = 0; i < 5; ++i) {
      for (int j = 0; j < 5; ++j) {
        e.aj[j][i] = 2.0 * e.fi[i] * e.fi[j];
        e.bk[j][i] = -e.fi[i] * e.fi[j];
      }
    }
    // Inside a pair the products do not hold. The diagonal is linear in fi, the Coulomb term
    // between the two orbitals is zero, and bk between them is the product of the signed
    // coefficients: 0.8 * -0.6 = -0.48 for pair 1.
    for (int k = 0; k < 2; ++k) {
      const int p = 1 + k, q = 3 + k;  // shells 2+k and 4+k, 0-based
      e.aj[p][p] = 2.0 * e.fi[p];
      e.aj[q][q] = 2.0 * e.fi[q];
      e.aj[p][q] = e.aj[q][p] = 0.0;
      e.bk[p][p] = -e.fi[p];
      e.bk[q][q] = -e.fi[q];
      e.bk[p][q] = e.bk[q][p] = c[k] * c[2 + k];
    }
    e.starts = {1, 0, 2, 1, 0, 2};
    e.iscfm = 3;
    v.push_back({"two gvb pairs", [] {
                   molecule({8, 1, 1});
                   STATEKW.ngvb = STATEKW.ngvbin = 2;
                   GVBCOEF.cicoef(1) = 0.8;
                   GVBCOEF.cicoef(2) = 0.96;
                   // The second coefficient of pair k is stored at 500 + k, which also ties the
                   // table to the limit of 500 pairs.
                   GVBCOEF.cicoef(501) = -0.6;
                   GVBCOEF.cicoef(502) = -0.28;
                 },
                 e});
  }
  {  // a pair beside an open shell: doublet with one pair
    Expected e;
    e.nelec = 9, e.nalpha = 1 + 3 + 1, e.nbeta = 1 + 3, e.ncore = 3, e.nopen = 1, e.npairel = 2;
    e.nocc = 6, e.nham = 4, e.nshl = 4;
    e.ishorb = e.ihorb = {1, 1, 1, 2, 3, 4};
    // The pair occupations are the squares of the coefficients as given, 0.81 and 0.09. They add
    // up to 0.9 and not 1, so this row also shows that the model does not rescale them.
    e.fi = {1.0, 0.5, 0.81, 0.09};
    e.aj.assign(4, std::vector<double>(4));
    e.bk.assign(4, std::vector<double>(4));
    for (int i = 0; i < 4; ++i) {
      for (int j = 0; j < 4; ++j) {
        e.aj[j][i] = 2.0 * e.fi[i] * e.fi[j];
        e.bk[j][i] = -e.fi[i] * e.fi[j];
      }
    }
    e.bk[1][1] = -0.5;
    e.aj[2][2] = 2.0 * e.fi[2], e.aj[3][3] = 2.0 * e.fi[3];
    e.bk[2][2] = -e.fi[2], e.bk[3][3] = -e.fi[3];
    e.aj[2][3] = e.aj[3][2] = 0.0;
    e.bk[2][3] = e.bk[3][2] = 0.9 * -0.3;
    e.starts = {1, 2, 3, 1, 2, 3};
    e.iscfm = 4;
    v.push_back({"doublet with a pair", [] {
                   molecule({9});
                   STATEKW.multip = 2;
                   STATEKW.ngvb = STATEKW.ngvbin = 1;
                   GVBCOEF.cicoef(1) = 0.9;
                   GVBCOEF.cicoef(501) = -0.3;
                   SCFWORDS.iscfm = 1;
                   SCFWORDS.irohfq = 1;  // no restricted form with pairs
                 },
                 e});
  }
  {  // no electrons: one placeholder core orbital
    Expected e;
    // The placeholder orbital keeps occupation 1 and the closed-shell coefficients although nelec
    // is 0; noelec = 1 is what tells this state from a real one-orbital core.
    e.nelec = 0, e.ncore = 1, e.nocc = 1, e.nham = 1, e.nshl = 1, e.noelec = 1;
    e.ishorb = e.ihorb = {1};
    e.fi = {1.0};
    e.aj = {{2.0}};
    e.bk = {{-1.0}};
    e.starts = {1, 0, 0, 1, 0, 0};
    v.push_back({"no electrons", [] {
                   molecule({2});
                   STATEKW.molchg = 2;
                 },
                 e});
  }
  {  // atoms not counted for electrons add nothing
    Expected e;
    e.nelec = 2, e.nalpha = 1, e.nbeta = 1, e.ncore = 1, e.nocc = 1, e.nham = 1, e.nshl = 1;
    e.ishorb = e.ihorb = {1};
    e.fi = {1.0};
    e.aj = {{2.0}};
    e.bk = {{-1.0}};
    e.starts = {1, 0, 0, 1, 0, 0};
    v.push_back({"uncounted atom", [] {
                   molecule({1, 1, 6});
                   ATOMFLAGS(3, 4) = 0;
                 },
                 e});
  }
  {  // an unknown type keeps the restored counts
    Expected e;
    e.iham = 7;
    e.nelec = 10, e.nalpha = 11, e.nbeta = 12, e.nopham = 13, e.ncore = 4, e.nocc = 4;
    e.nham = 1, e.nshl = 1;
    e.ishorb = e.ihorb = {1, 1, 1, 1};
    e.fi = {1.0};
    e.aj = {{2.0}};
    e.bk = {{-1.0}};
    e.starts = {1, 0, 0, 1, 0, 0};
    v.push_back({"unknown type", [] {
                   molecule({10});
                   HAMTYPE.iham = 7;
                   // Only the first value, 99, is replaced by the count over the atoms, 10. The
                   // other three must come through unchanged, and ncore = 4 then fixes the number
                   // of occupied orbitals.
                   ELECTRONS = {99, 11, 12, 13};
                   JOBDIMS.ncore = 4;
                   JOBDIMS.nopen = 0;
                 },
                 e});
  }
  return v;
}

TEST_F(ShellModel, TableOfStates) {
  for (const State& st : states()) {
    SCOPED_TRACE(st.name);
    reset_state();
    st.setup();
    const std::int32_t nfb = JOBDIMS.nfb;
    // Stale occupations that no state expects: they show that SETHAMS sets the occupied entries
    // and clears those behind them up to nfb.
    for (std::int32_t i = 1; i <= nfb; ++i) OCCVEC(i) = 3.0;
    const std::string out = capture([] { SETHAMS(0); });
    const Expected& e = st.e;
    EXPECT_EQ(HAMTYPE.iham, e.iham);
    EXPECT_EQ(ELECTRONS.nelec, e.nelec);
    EXPECT_EQ(ELECTRONS.nalpha, e.nalpha);
    EXPECT_EQ(ELECTRONS.nbeta, e.nbeta);
    EXPECT_EQ(ELECTRONS.nopham, e.nopham);
    EXPECT_EQ(JOBDIMS.ncore, e.ncore);
    EXPECT_EQ(JOBDIMS.nopen, e.nopen);
    EXPECT_EQ(JOBDIMS.npairel, e.npairel);
    EXPECT_EQ(JOBDIMS.nocc, e.nocc);
    EXPECT_EQ(JOBDIMS.nvirt, JOBDIMS.nmo - e.nocc);
    EXPECT_EQ(MOLDIMS.nham, e.nham);
    EXPECT_EQ(SHELLS.nshl, e.nshl);
    EXPECT_EQ(SCFWORDS.iscfm, e.iscfm);
    EXPECT_EQ(HAMTYPE.iurohf, e.iurohf);
    EXPECT_EQ(ATOMORBS.noelec, e.noelec);
    const std::int32_t nocc = JOBDIMS.nocc;
    ASSERT_EQ(static_cast<std::int32_t>(e.ishorb.size()), e.nocc);
    for (std::int32_t i = 1; i <= nocc; ++i) {
      EXPECT_EQ(SHELLS.ishorb(i), e.ishorb[i - 1]) << "orbital " << i;
      EXPECT_EQ(SHELLS.ihorb(i), e.ihorb[i - 1]) << "orbital " << i;
    }
    for (std::int32_t i = nocc + 1; i <= nfb; ++i) EXPECT_EQ(SHELLS.ishorb(i), 0);
    const auto& S = SHELLS;
    EXPECT_EQ(S.ncrshlst, e.starts[0]);
    EXPECT_EQ(S.nopshlst, e.starts[1]);
    EXPECT_EQ(S.nprshlst, e.starts[2]);
    EXPECT_EQ(S.ncrhamst, e.starts[3]);
    EXPECT_EQ(S.nophamst, e.starts[4]);
    EXPECT_EQ(S.nprhamst, e.starts[5]);
    const std::int32_t nshl = SHELLS.nshl;
    // The EXPECT on nshl above does not stop the test, so the bound keeps a wrong shell count from
    // reading past the end of e.fi.
    for (std::int32_t s = 1; s <= std::min<std::int32_t>(nshl, e.fi.size()); ++s) {
      EXPECT_DOUBLE_EQ(FABCOEF.fi(s), e.fi[s - 1]) << "shell " << s;
    }
    for (std::size_t j = 0; j < e.aj.size(); ++j) {
      for (std::size_t i = 0; i < e.aj.size(); ++i) {
        EXPECT_DOUBLE_EQ(FABCOEF.aj(j + 1, i + 1), e.aj[j][i]) << "aj " << j + 1 << "," << i + 1;
        EXPECT_DOUBLE_EQ(FABCOEF.bk(j + 1, i + 1), e.bk[j][i]) << "bk " << j + 1 << "," << i + 1;
      }
    }
    // The invariants of the model.
    std::int32_t sum_sh = 0, sum_hm = 0;
    // The shells and the Hamiltonians each have to divide the occupied orbitals completely, so
    // both sums of orbital counts must equal nocc.
    for (std::int32_t s = 1; s <= nshl; ++s) sum_sh += S.norbsh(s);
    for (std::int32_t h = 1; h <= MOLDIMS.nham; ++h) sum_hm += S.norbhm(h);
    EXPECT_EQ(sum_sh, nocc);
    EXPECT_EQ(sum_hm, nocc);
    for (std::int32_t i = 1; i <= nocc; ++i) {
      // The shell of an orbital can be reached directly or through its Hamiltonian, and both ways
      // must agree. A change to one map without the other shows up here.
      EXPECT_EQ(S.ishham(S.ihorb(i)), S.ishorb(i)) << "orbital " << i;
      EXPECT_EQ(OCCVEC(i), FABCOEF.fi(S.ishorb(i))) << "orbital " << i;
    }
    for (std::int32_t i = nocc + 1; i <= nfb; ++i) EXPECT_EQ(OCCVEC(i), 0.0);
    if (e.iurohf == 0) {
      for (std::int32_t i = 1; i <= nshl; ++i) {
        for (std::int32_t j = 1; j <= nshl; ++j) {
          EXPECT_EQ(FABCOEF.aj(i, j), FABCOEF.aj(j, i));
          EXPECT_EQ(FABCOEF.bk(i, j), FABCOEF.bk(j, i));
        }
      }
    }
    EXPECT_EQ(count_prefix(out, " AVGSAM "), e.avgsam);
    EXPECT_EQ(count_prefix(out, " AVGDIF "), e.avgdif);
    if (e.avgsam == 0 && e.avgdif == 0) {
      EXPECT_EQ(out, "");  // print level 0 writes nothing
    }
  }
}

// Ten electrons with two pairs leave three core orbitals. The first orbitals of the pairs are
// therefore 4 and 5 and the second ones 6 and 7, the latter stored from index 501 on.
TEST_F(ShellModel, PairBookkeeping) {
  molecule({8, 1, 1});
  STATEKW.ngvb = STATEKW.ngvbin = 2;
  GVBCOEF.cicoef(1) = GVBCOEF.cicoef(2) = 0.9;
  GVBCOEF.cicoef(501) = GVBCOEF.cicoef(502) = -0.3;
  capture([] { SETHAMS(0); });
  EXPECT_EQ(GVBCOEF.norbpr(1), 2);
  EXPECT_EQ(GVBCOEF.norbpr(2), 2);
  EXPECT_EQ(GVBCOEF.iorbpr(1), 4);
  EXPECT_EQ(GVBCOEF.iorbpr(2), 5);
  EXPECT_EQ(GVBCOEF.iorbpr(501), 6);
  EXPECT_EQ(GVBCOEF.iorbpr(502), 7);
  EXPECT_EQ(elowpr(1), 0.0);
  EXPECT_EQ(elowpr(2), 0.0);
  EXPECT_EQ(elowpr(3), -1.0);  // pairs beyond ngvb are left alone
}

TEST_F(ShellModel, ReportsAtPrintLevel) {
  molecule({9});
  STATEKW.multip = 2;
  JOBOPTS.iprt(222) = 2;
  const std::string out = capture([] { SETHAMS(1); });
  const auto l = lines_of(out);
  ASSERT_FALSE(l.empty());
  EXPECT_EQ(l[0], "  iurohf            0");
  EXPECT_EQ(l[1], " number of electrons..........          9");
  EXPECT_NE(out.find("Shell     2\n"), std::string::npos);
  // iprt(149) alone also prints
  reset_state();
  molecule({9});
  STATEKW.multip = 2;
  JOBOPTS.iprt(149) = 2;
  // The argument is 0 here, the same as in the table of states where nothing is printed, so the
  // report has to come from the print option.
  EXPECT_NE(capture([] { SETHAMS(0); }).find(" number of shells............."), std::string::npos);
}

// The same isymm = 3 is refused when pairs are present, as RefusedStates shows. Open orbitals
// alone must get through, and nopen = 1 confirms that the model was built.
TEST_F(ShellModel, SymmetryWithOpenShellsPasses) {
  molecule({9});
  STATEKW.multip = 2;
  SYMFLAGS.isymm = 3;
  capture([] { SETHAMS(0); });
  EXPECT_EQ(JOBDIMS.nopen, 1);
}

TEST_F(ShellModel, UserDefinedTypeWarnsAboutMultiplicity) {
  // The warning comes before the section is read; the section itself is missing here.
  molecule({2});
  HAMTYPE.iham = 3;
  STATEKW.multip = 3;
  const std::string out = fatal_output([] { SETHAMS(0); });
  // The warning has to be the very first output and must not end the run: the missing section is
  // what stops it afterwards.
  EXPECT_EQ(out.rfind("  warning : multiplet info ignored\n", 0), 0u) << out;
  expect_fatal(out, {"  error reading Hamiltonians from .in file", "  start of $ham section not found"});
}

// ---------------------------------------------------------------- refused states

struct Refusal {
  const char* name;
  std::function<void()> setup;
  std::vector<std::string> lines;
};

TEST_F(ShellModel, RefusedStates) {
  const std::vector<Refusal> cases = {
      {"type 1 with two atoms",
       [] {
         molecule({8, 8});
         HAMTYPE.iham = 1;
       },
       {"  Can only do Average Hamiltonian ", "  for single atom at this point"}},
      {"type 4 with pairs",
       [] {
         molecule({8});
         HAMTYPE.iham = 4;
         STATEKW.ngvb = 1;
       },
       {"  Can not do Average Hamiltonian ", "  with GVB orbitals present "}},
      {"type 1 triplet",
       [] {
         molecule({8});
         HAMTYPE.iham = 1;
         STATEKW.multip = 3;
       },
       {"  Can do Average Hamiltonian ", "  with singlet only, e.i., multip=1"}},
      {"type 2 with pairs",
       [] {
         molecule({10});
         HAMTYPE.iham = 2;
         STATEKW.ngvb = 1;
       },
       {"  Can not do Open shell singlet Hamiltonian ", "  with GVB orbitals present "}},
      {"type 2 triplet",
       [] {
         molecule({10});
         HAMTYPE.iham = 2;
         STATEKW.multip = 3;
       },
       {"  Can do Open shell singlet Hamiltonian ", "  with singlet only, e.i., multip=1"}},
      {"type 5 with pairs",
       [] {
         molecule({10});
         HAMTYPE.iham = 5;
         STATEKW.ngvb = 2;
       },
       {"  Can not do user defined Hamiltonian ", "  with GVB orbitals present "}},
      {"doublet with an even count",
       [] {
         // One open electron is taken from eight, which leaves 7 for doubly occupied orbitals. The
         // full text is checked because it reports all the counts that enter this test.
         molecule({8});
         STATEKW.multip = 2;
       },
       {" Odd number of electrons in closed-shell orbitals", " ",
        "   Total number of electrons:    8", "   Number of closed-shell electrons:    7",
        "   Number of open-shell electrons:    1", "   Number of GVB pair electrons:    0", " ",
        "   Multiplicity:    2", "   Molecular charge:    0", " ",
        " Please check the input file for incorrect spin multiplicity",
        " (multip), incorrect molecular charge (molchg), or missing ", " atoms in the geometry."}},
      {"type 1 odd closed count shows the restored open count",
       [] {
         molecule({8}, {7});  // nitrogen: closed 4, fine; make it odd with an ECP of 1
         ECPDATA.necp(1) = 1;
         HAMTYPE.iham = 1;
         // The check on the closed count runs before the open count is set for this type, so the
         // message shows this preset 42 and not 3.
         JOBDIMS.nopen = 42;
       },
       {" Odd number of electrons in closed-shell orbitals", " ",
        "   Total number of electrons:    8", "   Number of closed-shell electrons:    3",
        "   Number of open-shell electrons:   42"}},
      {"negative closed count: more open orbitals than places",
       [] {
         // Four open electrons out of two leave -2 closed, which is even and passes the parity
         // check. The core count becomes -1, so nocc is -1 + 4 = 3, while the four open orbitals
         // already reach iorb 4.
         molecule({2});
         STATEKW.multip = 5;
       },
       {"  gvbinit: nocc count incorrect", "  nocc =            3  iorb =            4"}},
      {"dft without the restricted form",
       [] {
         molecule({9});
         STATEKW.multip = 2;
         STATEKW.idft = 1;
       },
       {"  Can't do idft<>0 and irohf=0"}},
      {"input pairs need too many orbitals",
       [] {
         molecule({10});
         // Only ngvbin is set, so the five core orbitals remain and 5 + 1000 exceeds the limit of
         // 1000 occupied orbitals.
         STATEKW.ngvbin = 1000;
       },
       {"  too many occupied orbitals         1005        1000"}},
      {"symmetry with pairs",
       [] {
         molecule({8, 1, 1});
         STATEKW.ngvb = STATEKW.ngvbin = 1;
         GVBCOEF.cicoef(1) = 0.9;
         GVBCOEF.cicoef(501) = -0.3;
         SYMFLAGS.isymm = 3;
       },
       {"  symmetry not yet compatible with open shells", "  set isymm=0, 1, or 2 and restart"}},
      {"too many hamiltonians",
       [] {
         // The remaining 52 electrons fill 26 core orbitals, so nocc is 176 and far below its own
         // limit. The 150 open orbitals plus the one core Hamiltonian give 151, one too many.
         molecule({202});
         STATEKW.multip = 151;  // 150 open orbitals: 151 Hamiltonians
       },
       {"  too many hamiltonians and shells          151         150"}},
      {"too many pairs",
       [] {
         // Seventeen atoms give 1020 electrons, enough for the 1002 that 501 pairs take. The
         // closed count is then 18, positive and even, so the pair limit is what stops the run.
         molecule({60, 60, 60, 60, 60, 60, 60, 60, 60, 60, 60, 60, 60, 60, 60, 60, 60});
         STATEKW.ngvb = STATEKW.ngvbin = 501;
       },
       {"  too many gvb pairs          501         500"}},
      {"too many occupied orbitals",
       [] {
         molecule(std::vector<std::int32_t>(21, 100));  // 2100 electrons
       },
       {"  too many occupied orbitals         1050        1000"}},
      {"average Hamiltonian of an unknown element",
       [] {
         molecule({4}, {0});
         HAMTYPE.iham = 4;
       },
       {"  Average Hamiltonian needs an atomic number from 1 to          103",
        "  atomic number found:            0"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    reset_state();
    const std::string out = fatal_output([&] {
      c.setup();
      SETHAMS(0);
    });
    expect_fatal(out, c.lines);
  }
}

// ---------------------------------------------------------------- ADDHAM

TEST_F(ShellModel, AddhamMovesCoreOrbitalsToHamiltoniansOfTheirOwn) {
  // ADDHAM(2) leaves orbital 1 in the core and gives orbitals 2 and 3 Hamiltonians 2 and 3, which
  // pushes the open ones to 4 and 5. The moved orbitals count as open in nopen, 2 + 2 = 4, but
  // their Hamiltonians still point to shell 1.
  molecule({8});
  STATEKW.multip = 3;  // ncore 3, open 4 and 5 on Hamiltonians 2 and 3
  capture([] { SETHAMS(0); });
  ADDHAM(2);
  EXPECT_EQ(JOBDIMS.ncore, 1);
  EXPECT_EQ(JOBDIMS.nopen, 4);
  EXPECT_EQ(MOLDIMS.nham, 5);
  const std::int32_t ihorb[] = {1, 2, 3, 4, 5};
  const std::int32_t ishham[] = {1, 1, 1, 2, 2};
  for (int i = 1; i <= 5; ++i) {
    EXPECT_EQ(SHELLS.ihorb(i), ihorb[i - 1]) << i;
    EXPECT_EQ(SHELLS.ishham(i), ishham[i - 1]) << i;
    EXPECT_EQ(SHELLS.norbhm(i), 1) << i;
    EXPECT_EQ(SHELLS.ishorb(i), i <= 3 ? 1 : 2) << i;  // the moved orbitals stay in shell 1
  }
}

TEST_F(ShellModel, AddhamKeepsOneCoreOrbital) {
  molecule({8});
  STATEKW.multip = 3;
  const std::string out = fatal_output([] {
    SETHAMS(0);
    // The triplet has three core orbitals, so moving two is the most that ADDHAM accepts; moving
    // three would leave the core Hamiltonian without an orbital.
    ADDHAM(3);
  });
  expect_fatal(out, {"  Need at least one remaining orbital in core"});
}

}  // namespace
}  // namespace tarvex
