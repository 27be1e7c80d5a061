// Basis and shell bookkeeping: orbital counts, contraction marks, shell offsets, normalised
// coefficients, the unit-87 shell-pair table and the smallest shell exponents.
#include "numlib/shellbook.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "recio/recio.h"
#include "state/atoms.h"
#include "state/basis.h"
#include "state/dims.h"
#include "state/runctl.h"
#include "support/restore.h"
#include "support/scratch.h"

namespace tarvex {
namespace {

using testing::ScratchDir;

// Called inside EXPECT_EXIT through the comma operator, so only the child process redirects unit
// 6. The parent then reads the file "out" from the working directory to check the message.
void output_to_file() {
  IOUNIT.iout = 6;
  RUNCTL.ilog = 0;
  recio::OpenSpec conn;
  conn.file = "out";
  conn.status = "replace";
  recio::open(6, conn);
}

struct AtomSpec {
  std::int32_t z, necp, counts;
};

// Copies the 0-based list into the 1-based global tables. Entries past natom keep what an earlier
// test left there, so a routine under test must stop at natom.
void set_molecule(const std::vector<AtomSpec>& atoms) {
  MOLDIMS.natom = static_cast<std::int32_t>(atoms.size());
  for (std::size_t i = 0; i < atoms.size(); ++i) {
    ATOMS.iatno(i + 1) = atoms[i].z;
    ECPDATA.necp(i + 1) = atoms[i].necp;
    ATOMFLAGS(i + 1, 4) = atoms[i].counts;
  }
}

TEST(OrbitalTables, RangesByAtomicNumber) {
  struct Case {
    std::int32_t z, natorb, ncore;
  };
  // The cases sit on both sides of the steps in the two counts. From z = 30 to 31, for example,
  // the core grows from 9 to 14 because the five 3d orbitals join it, while the total grows by the
  // three 4p orbitals from 15 to 18.
  const Case cases[] = {{0, 0, 0},    {1, 1, 0},    {2, 1, 0},    {3, 2, 1},    {5, 5, 1},
                        {10, 5, 1},   {11, 6, 5},   {13, 9, 5},   {18, 9, 5},   {19, 10, 9},
                        {21, 15, 9},  {30, 15, 9},  {31, 18, 14}, {36, 18, 14}, {37, 19, 18},
                        {39, 24, 18}, {48, 24, 18}, {49, 27, 23}, {54, 27, 23}, {55, 28, 27},
                        {57, 33, 27}, {58, 40, 27}, {71, 40, 27}, {72, 40, 34}, {80, 40, 34},
                        {81, 43, 39}, {86, 43, 39}, {87, 44, 43}, {89, 49, 43}, {90, 56, 43},
                        {103, 56, 43}};
  for (const Case& c : cases) {
    EXPECT_EQ(NATORBZ(c.z), c.natorb) << "z = " << c.z;
    EXPECT_EQ(NCOREZ(c.z), c.ncore) << "z = " << c.z;
  }
}

TEST(Countcor, WaterThirdRowAndEcpAtoms) {
  struct Case {
    const char* name;
    std::vector<AtomSpec> atoms;
    std::int32_t iopt222;
    std::vector<std::int32_t> icor, imin;
  };
  // An ECP removes half its electron count from both numbers. Iodine has 23 core orbitals out of
  // 27, so 46 electrons leave 0 and 4, and 28 electrons leave 9 and 13. An odd count of 45 removes
  // 22 orbitals, or 23 when iopt(222) is 1.
  const std::vector<Case> cases = {
      {"water", {{8, 0, 1}, {1, 0, 1}, {1, 0, 1}}, 0, {1, 0, 0}, {5, 1, 1}},
      {"phosphine PH3 and argon", {{15, 0, 1}, {1, 0, 1}, {1, 0, 1}, {1, 0, 1}, {18, 0, 1}}, 0,
       {5, 0, 0, 0, 5}, {9, 1, 1, 1, 9}},
      {"iodine, 46-electron ECP", {{53, 46, 1}}, 0, {0}, {4}},
      {"iodine, 45-electron ECP", {{53, 45, 1}}, 0, {1}, {5}},
      {"iodine, 45 electrons rounded up", {{53, 45, 1}}, 1, {0}, {4}},
      {"HI with a 28-electron ECP on I", {{1, 0, 1}, {53, 28, 1}}, 0, {0, 9}, {1, 13}},
      {"ghost atom and an atom that does not count", {{8, 0, 1}, {0, 0, 1}, {6, 0, 0}}, 0,
       {1, 0, 0}, {5, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    set_molecule(c.atoms);
    JOBOPTS.iopt(222) = c.iopt222;
    // The -99 fill exposes an entry that is never written: ghost atoms and atoms that do not count
    // must receive an explicit 0.
    std::vector<std::int32_t> icor(c.atoms.size(), -99), imin(c.atoms.size(), -99);
    std::int32_t ncor = -1, nmin = -1;
    COUNTCOR2(ncor, nmin, icor.data(), imin.data());
    EXPECT_EQ(icor, c.icor);
    EXPECT_EQ(imin, c.imin);
    std::int32_t tc = 0, tm = 0;
    // The totals are summed from the expected lists, not from the returned ones, so they check
    // COUNTCOR2 and COUNTCOR independently of the per-atom output.
    for (std::size_t i = 0; i < icor.size(); ++i) {
      tc += c.icor[i];
      tm += c.imin[i];
    }
    EXPECT_EQ(ncor, tc);
    EXPECT_EQ(nmin, tm);
    std::int32_t n1 = -1, n2 = -1;
    COUNTCOR(n1, n2);
    EXPECT_EQ(n1, tc);
    EXPECT_EQ(n2, tm);
  }
  // The option is global, so it goes back to 0 for the tests that follow.
  JOBOPTS.iopt(222) = 0;
}

TEST(Frezmp, GatedByTheFrozenCoreWord) {
  set_molecule({{16, 0, 1}, {8, 0, 1}, {8, 0, 1}});  // SO2: 5 + 1 + 1 core orbitals
  JOBOPTS.iopt(222) = 0;
  // Words 0 and 1 freeze nothing, while 2 and 3 both freeze the full core count.
  for (auto [word, want] : {std::pair{0, 0}, {1, 0}, {2, 7}, {3, 7}}) {
    STATEKW.w23_5 = word;
    std::int32_t nfrz = -1;
    FREZMP(nfrz);
    EXPECT_EQ(nfrz, want) << "word 5 = " << word;
  }
  STATEKW.w23_5 = 0;
}

TEST(Setjcont, GroupSizesAndBackPointers) {
  struct Case {
    std::vector<std::int32_t> ncnt, jcont;
  };
  // The first primitive of a group holds the group's size, and the others hold minus the 1-based
  // position of that first one. For sizes 2, 3, 1 the second group starts at primitive 3, hence 3,
  // -3, -3.
  const Case cases[] = {{{3, 1}, {3, -1, -1, 1}},
                        {{2, 3, 1}, {2, -1, 3, -3, -3, 1}},
                        {{1, 1}, {1, 1}}};
  for (const Case& c : cases) {
    std::vector<std::int32_t> j(c.jcont.size(), 77);
    const std::int32_t n = static_cast<std::int32_t>(j.size()), ng = static_cast<std::int32_t>(c.ncnt.size());
    SETJCONT(n, ng, c.ncnt.data(), j.data());
    EXPECT_EQ(j, c.jcont);
  }
  // Primitives beyond the groups stay 0.
  std::vector<std::int32_t> j(5, 77), ncnt{2};
  SETJCONT(5, 1, ncnt.data(), j.data());
  EXPECT_EQ(j, (std::vector<std::int32_t>{2, -1, 0, 0, 0}));
}

void set_cartesian_counts() {
  // The level code lt is L + 1, so s, p and d shells get 1, 3 and 6 functions.
  for (int lt = 1; lt <= 30; ++lt) ANGTAB.NCARTL(lt) = lt * (lt + 1) / 2;
}

TEST(Setnfsh, OffsetsAcrossAtomsWithContinuations) {
  set_cartesian_counts();
  // ld = 4; atom 1: s, p, p-continuation; atom 2: s, d, s-continuation.
  const std::int32_t nat = 2, ld = 4;
  const std::int32_t nsh[] = {3, 3};
  // Each atom owns ld = 4 consecutive entries, of which only the first nsh are in use; the
  // trailing zeros are padding.
  const std::int32_t lsh[] = {1, 2, 2, 0, 1, 3, 1, 0};
  const std::int32_t iflag[] = {1, 1, 0, 0, 1, 1, 0, 0};
  std::int32_t ifsh[8], ntot = -1;
  std::fill(std::begin(ifsh), std::end(ifsh), -5);
  SETNFSH(nat, ld, nsh, lsh, iflag, ifsh, ntot);
  // Offsets are 0-based and run on across atoms. A continuation repeats the offset of the shell
  // before it and adds no functions, whatever its own level code: the last s entry of atom 2
  // shares offset 5 with the d shell. The total is 1 + 3 + 1 + 6 = 11, and the padding entry keeps
  // its -5.
  EXPECT_EQ(ifsh[0], 0);
  EXPECT_EQ(ifsh[1], 1);
  EXPECT_EQ(ifsh[2], 1);
  EXPECT_EQ(ifsh[3], -5);
  EXPECT_EQ(ifsh[4], 4);
  EXPECT_EQ(ifsh[5], 5);
  EXPECT_EQ(ifsh[6], 5);
  EXPECT_EQ(ntot, 11);
}

TEST(Setnfsh, ContinuationOnAFirstShellIsFatal) {
  GTEST_FLAG_SET(death_test_style, "fast");
  set_cartesian_counts();
  ScratchDir dir("nfsh");
  const std::int32_t nat = 2, ld = 2;
  // The third flag belongs to atom 2's first shell and is 0, so that shell claims to continue one
  // that does not exist. The ns = 1 in the message counts within atom 2.
  const std::int32_t nsh[] = {1, 2}, lsh[] = {1, 0, 2, 2}, iflag[] = {1, 0, 0, 1};
  std::int32_t ifsh[4], ntot = 0;
  EXPECT_EXIT((output_to_file(), SETNFSH(nat, ld, nsh, lsh, iflag, ifsh, ntot)),
              ::testing::ExitedWithCode(1), "");
  EXPECT_NE(testing::slurp("out").find("  Fatal error : ns = 1 in setting nfsh()\n"), std::string::npos);
}

TEST(Setrcoef, PrimitivesComeOutNormalised) {
  // (2L - 1)!! by level code, and pi^(3/2).
  double df = 1.0;
  for (int lc = 1; lc <= 17; ++lc) {
    // Gives 1, 1, 3, 15, 105 for level codes 1 to 5; the guard leaves the s entry at 1.
    if (lc >= 2) df *= 2 * (lc - 1) - 1;
    DFCONST.dfact(lc) = df;
  }
  DFCONST.pi32 = std::pow(std::acos(-1.0), 1.5);
  // One atom, shells s, p, d, f, g with assorted exponents and raw coefficient 1 (or 0.3).
  const std::int32_t nat = 1, ld = 6, nsh[] = {6};
  const std::int32_t lsh[] = {1, 2, 3, 4, 5, 1};
  const double alpha[] = {0.5, 1.7, 0.23, 12.0, 3.3, 130.0};
  const double coef[] = {1.0, 1.0, 1.0, 1.0, 1.0, 0.3};
  double rc[6];
  SETRCOEF(nat, ld, nsh, lsh, alpha, coef, rc);
  const double pi = std::acos(-1.0);
  for (int s = 0; s < 6; ++s) {
    const int l = lsh[s] - 1;
    // <x^L e^(-a r^2) | x^L e^(-a r^2)> = (2L-1)!! / (4a)^L (pi / 2a)^(3/2)
    const double self = DFCONST.dfact(lsh[s]) / std::pow(4.0 * alpha[s], l) * std::pow(pi / (2.0 * alpha[s]), 1.5);
    EXPECT_NEAR(rc[s] * rc[s] * self, coef[s] * coef[s], 1e-13) << "shell " << s + 1;
  }
}

// Unit-87 file of the gfortran program in tests/data/bookkeeping (3 atoms, 3/2/1 shells).
class Sudo : public ::testing::Test {
 protected:
  // The -7.0 fill marks cells that RDSUDO does not write, which lets the tests tell an untouched
  // cell from one set to 0. The counts are set again before each test, so a test may change them
  // freely.
  void SetUp() override {
    MOLDIMS.natom = 3;
    CSHELLS.nsbl1(1) = 3;
    CSHELLS.nsbl1(2) = 2;
    CSHELLS.nsbl1(3) = 1;
    SUDOTAB.t.fill(-7.0);
    SUDOTAB.u.fill(-7.0);
  }
  // RDSUDO leaves the unit connected so that the next call can continue in the file. Closing it
  // here makes the next test start with its own file.
  void TearDown() override { recio::close(87); }
  // Builds the gfortran-written file fort.87 in the working directory; false without gfortran.
  static bool write_with_gfortran() {
    if (!testing::have_program("gfortran")) return false;
    const std::string src = std::string(TARVEX_TEST_DATA) + "/bookkeeping/write87.f90";
    return testing::run_command("gfortran -o write87 '" + src + "' && ./write87") == 0 &&
           std::filesystem::exists("fort.87");
  }
  // Encodes atom, row, column and record in one number, so a misplaced value shows where it came
  // from: value(2, 1, 2, 2) is 2112.5. These numbers are exact in binary, which permits EXPECT_EQ.
  static double value(int a, int i, int j, int rec) { return 1000.0 * a + 10 * i + j + 0.5 + (rec == 2 ? 100 : 0); }
};

TEST_F(Sudo, ReadsGfortranRecordsAtomAfterAtom) {
  ScratchDir dir("sudo");
  if (!write_with_gfortran()) GTEST_SKIP() << "gfortran is not available";

  RDSUDO(1);
  for (int i = 1; i <= 3; ++i) {
    // Rows run over the shells of the atom whose record is read, columns over the shells of the
    // atom in the third index.
    for (int j = 1; j <= 3; ++j) EXPECT_EQ(SUDOTAB.t(i, j, 1), value(1, i, j, 1));
    for (int j = 1; j <= 2; ++j) EXPECT_EQ(SUDOTAB.t(i, j, 2), value(2, i, j, 1));
    EXPECT_EQ(SUDOTAB.t(i, 1, 3), 0.0);  // atom 3 has no block
    EXPECT_EQ(SUDOTAB.t(i, 2, 3), -7.0);  // beyond atom 3's one shell
  }
  EXPECT_EQ(SUDOTAB.t(4, 1, 1), -7.0);
  for (int a = 1; a <= 3; ++a)
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= CSHELLS.nsbl1(a); ++j) EXPECT_EQ(SUDOTAB.u(j, i, a), SUDOTAB.t(i, j, a));

  RDSUDO(2);  // the next pair of records, for atom 2 (2 shells)
  for (int i = 1; i <= 2; ++i) {
    // Atom 1 has no block in this record, so the values from the first read are overwritten with
    // 0.
    for (int j = 1; j <= 3; ++j) EXPECT_EQ(SUDOTAB.t(i, j, 1), 0.0);
    for (int j = 1; j <= 2; ++j) EXPECT_EQ(SUDOTAB.t(i, j, 2), value(2, i, j, 2));
    EXPECT_EQ(SUDOTAB.t(i, 1, 3), value(3, i, 1, 2));
  }
  EXPECT_EQ(SUDOTAB.t(3, 1, 2), value(2, 3, 1, 1));  // row 3 left from the first read
  EXPECT_EQ(SUDOTAB.u(2, 1, 2), value(2, 1, 2, 2));
  EXPECT_EQ(SUDOTAB.u(1, 2, 3), value(3, 2, 1, 2));
}

// Raw unformatted sequential record: length, bytes, length.
std::string frame(const void* p, std::size_t n) {
  std::string r;
  const std::int32_t len = static_cast<std::int32_t>(n);
  r.append(reinterpret_cast<const char*>(&len), 4);
  r.append(static_cast<const char*>(p), n);
  r.append(reinterpret_cast<const char*>(&len), 4);
  return r;
}

std::string header_record(const std::vector<std::pair<int, std::int32_t>>& offs, std::int32_t nw) {
  // The record holds 200 start positions, one per atom and 1-based into the values, followed by
  // the number of values. An atom that is not listed keeps position 0.
  std::int32_t h[201] = {};
  for (auto [a, o] : offs) h[a - 1] = o;
  h[200] = nw;
  return frame(h, sizeof h);
}

// Values 1..n, with value number `at` (1-based; 0: none) replaced by x.
std::string values_record(int n, int at = 0, double x = 0.0) {
  std::vector<double> v(n);
  for (int k = 0; k < n; ++k) v[k] = k + 1;
  if (at > 0) v[at - 1] = x;
  return frame(v.data(), v.size() * 8);
}

// With 3, 2 and 1 shells, atom 1's own block fills values 1 to 9 and atom 2's block 10 to 15.
// Starting atom 2 at 11 would need value 16 of 15. Value 5 is element (2, 2) of the first block,
// since j runs fastest, and value 12 lies in atom 2's block.
TEST_F(Sudo, TruncatedOrInconsistentFilesAreRefused) {
  GTEST_FLAG_SET(death_test_style, "fast");
  struct Case {
    const char* name;
    std::string bytes;  // empty: gfortran file cut short
  };
  // Atom 1 (3 shells) needs 9 values for itself and 6 for atom 2.
  const std::vector<Case> cases = {
      {"gfortran file cut inside the values", ""},
      {"empty file", std::string()},
      {"header record short", frame("abcd", 4)},
      {"values record missing", header_record({{1, 1}, {2, 10}}, 15)},
      {"values record shorter than nw", header_record({{1, 1}, {2, 10}}, 15) + values_record(14)},
      {"block past the end of the values", header_record({{1, 1}, {2, 11}}, 15) + values_record(15)},
      {"negative offset", header_record({{1, 1}, {2, -3}}, 15) + values_record(15)},
      {"offsets but no values", header_record({{1, 1}}, 0) + values_record(0)},
      {"huge count, short record", header_record({{1, 1}}, 2000000000) + values_record(9)},
      {"negative count", header_record({}, -1) + values_record(0)},
      {"last atom's block past the end", header_record({{1, 1}, {2, 10}, {3, 16}}, 15) + values_record(15)},
      {"no values record after an empty count", header_record({}, 0)},
      {"NaN in atom 2's block", header_record({{1, 1}, {2, 10}}, 15) + values_record(15, 12, std::nan(""))},
      {"infinite value in atom 1's block", header_record({{1, 1}, {2, 10}}, 15) + values_record(15, 1, HUGE_VAL)},
      {"negative value in atom 1's block", header_record({{1, 1}, {2, 10}}, 15) + values_record(15, 9, -1e-300)},
      {"atom 1's block with itself left out", header_record({{2, 1}}, 6) + values_record(6)},
      {"0 on the diagonal of atom 1's block", header_record({{1, 1}, {2, 10}}, 15) + values_record(15, 5, 0.0)},
  };
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const Case& c = cases[k];
    SCOPED_TRACE(c.name);
    ScratchDir dir("sudo_bad");
    // The index selects this case, because the empty-file case also has empty bytes. The gfortran
    // entry must therefore stay first in the list.
    if (k == 0) {
      if (!write_with_gfortran()) continue;
      // The framed header takes 804 + 8 = 812 bytes, followed by the 4-byte length of the values
      // record. The remaining 60 bytes end halfway through the eighth value.
      std::filesystem::resize_file("fort.87", 812 + 4 + 60);
    } else {
      testing::spit("fort.87", c.bytes);
    }
    EXPECT_EXIT((output_to_file(), RDSUDO(1)), ::testing::ExitedWithCode(1), "");
    const std::string out = testing::slurp("out");
    EXPECT_NE(out.find(" Error reading from unit 87 in subr rdsudo\n"), std::string::npos) << out;
  }
}

// Entries outside every block are not read (the gfortran file above has -1 there); a record
// after the last atom's pair is the file of a job with more atoms. The message names the file
// the unit is attached to and where such a file comes from.
TEST_F(Sudo, ValuesOutsideTheBlocksAreFreeButRecordsPastTheLastAtomAreRefused) {
  GTEST_FLAG_SET(death_test_style, "fast");
  ScratchDir dir("sudo_extra");
  MOLDIMS.natom = 2;  // atoms of 3 and 2 shells: atom 2's record needs 6 + 4 values
  // In the first record values 1 to 15 belong to blocks, so the NaN at 16 is outside. In the
  // second, atom 1's block takes 2 to 7 and atom 2's takes 8 to 11, so the -5.0 at 1 is outside.
  const std::string pairs = header_record({{1, 1}, {2, 10}}, 16) + values_record(16, 16, std::nan("")) +
                            header_record({{1, 2}, {2, 8}}, 11) + values_record(11, 1, -5.0);
  testing::spit("bounds.dat", pairs);
  // The variable replaces the default name fort.87 and must be set before the first read connects
  // the unit.
  setenv("FORT87", "bounds.dat", 1);
  RDSUDO(1);
  RDSUDO(2);
  // Both values come from the second read: values start at 1, so position 2 holds 2.0, and the
  // last element of the block starting at 8 is value 11.
  EXPECT_EQ(SUDOTAB.t(1, 1, 1), 2.0);
  EXPECT_EQ(SUDOTAB.t(2, 2, 2), 11.0);
  // Without the close, the child would inherit a unit already positioned after the second pair.
  recio::close(87);
  testing::spit("bounds.dat", pairs + header_record({}, 0) + values_record(0));
  EXPECT_EXIT((output_to_file(), RDSUDO(1), RDSUDO(2)), ::testing::ExitedWithCode(1), "");
  // The environment outlives this test, and other tests expect fort.87.
  unsetenv("FORT87");
  const auto out = testing::slurp("out");
  for (const std::string line :
       {" Error reading from unit 87 in subr rdsudo\n",
        "bounds.dat: it holds records past this job's last atom (the file of another job)\n",
        " its shell-pair bounds are written by the job maker: tarvex_mkjob --unit87\n"})
    EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
  EXPECT_NE(out.find(" unit 87 is the file "), std::string::npos) << out;
}

TEST_F(Sudo, ShellCountsBeyondTheTableAreRefused) {
  GTEST_FLAG_SET(death_test_style, "fast");
  ScratchDir dir("sudo_counts");
  testing::spit("fort.87", header_record({}, 0));
  // SetUp puts this count back to 2 before the next test.
  CSHELLS.nsbl1(2) = 37;
  EXPECT_EXIT((output_to_file(), RDSUDO(1)), ::testing::ExitedWithCode(1), "");
  EXPECT_NE(testing::slurp("out").find(" rdsudo: atom or shell count out of range for atom "),
            std::string::npos);
}

// An atom without shells (atom 2 here) still has its (empty) values record: the next call reads
// the next atom's pair. A start position of 0 for another atom leaves that atom's block at 0.
TEST_F(Sudo, EmptyValuesRecordKeepsTheRecordPairsInStep) {
  ScratchDir dir("sudo_empty");
  testing::Restore<std::int32_t> no_shells(CSHELLS.nsbl1(2), 0);
  testing::spit("fort.87", header_record({}, 0) + values_record(0) + header_record({{1, 1}}, 9) +
                               values_record(9));
  // Records are taken in file order, so this call consumes the first, empty pair and leaves the
  // tables as they were.
  RDSUDO(2);
  for (int a = 1; a <= 3; ++a)
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= CSHELLS.nsbl1(a); ++j) EXPECT_EQ(SUDOTAB.t(i, j, a), -7.0);
  RDSUDO(1);  // atom 1's 3 x 3 block: values 1..9, j fastest; atom 3 left out
  for (int i = 1; i <= 3; ++i) {
    for (int j = 1; j <= 3; ++j) EXPECT_EQ(SUDOTAB.t(i, j, 1), 3 * (i - 1) + j);
    EXPECT_EQ(SUDOTAB.t(i, 1, 3), 0.0);
  }
}

TEST(Crudest, SmallestExponentPerContractedShell) {
  MOLDIMS.natom = 2;
  CSHELLS.nsbl1(1) = 2;
  CSHELLS.nsbl1(2) = 2;
  for (int p = 1; p <= 6; ++p) {
    BASPRIM.exprm(p, 1) = 100.0 / p;      // 100, 50, 33.3, 25, 20, 16.7
    BASPRIM.exprm(p, 2) = 0.5 + p;        // 1.5 .. 6.5
    BASPRIM.exprm2(p, 1) = 3.0 * p;
    BASPRIM.exprm2(p, 2) = 7.0 - p;
  }
  // The first index is the atom and the second its shell; both ends of a range are included. Atom
  // 1's exponents fall with p and atom 2's rise, so the minimum is found once at the upper end
  // (100/3 at p = 3) and once at the lower end (2.5 at p = 2).
  CSHELLS.iprmlo(1, 1) = 1, CSHELLS.iprmhi(1, 1) = 3;
  CSHELLS.iprmlo(1, 2) = 4, CSHELLS.iprmhi(1, 2) = 4;
  CSHELLS.iprmlo(2, 1) = 2, CSHELLS.iprmhi(2, 1) = 5;
  CSHELLS.iprmlo(2, 2) = 5, CSHELLS.iprmhi(2, 2) = 4;  // empty range
  CRUDEST();
  EXPECT_EQ(CRUDEXP.expmin(1, 1), 100.0 / 3);
  EXPECT_EQ(CRUDEXP.expmin(1, 2), 25.0);
  EXPECT_EQ(CRUDEXP.expmin(2, 1), 2.5);
  // An empty range leaves the large starting value in place.
  EXPECT_EQ(CRUDEXP.expmin(2, 2), 1.0e6);

  CSHELLS.nsbl2(1) = 1;
  CSHELLS.nsbl2(2) = 1;
  CSHELLS.iprmlo2(1, 1) = 2, CSHELLS.iprmhi2(1, 1) = 6;
  CSHELLS.iprmlo2(2, 1) = 1, CSHELLS.iprmhi2(2, 1) = 3;
  // Cleared to show that CRUDEST2ND fills the first basis's table again as well as its own.
  CRUDEXP.expmin(1, 1) = 0.0;
  CRUDEST2ND();
  EXPECT_EQ(CRUDEXP.expmin(1, 1), 100.0 / 3);  // first basis again
  EXPECT_EQ(CRUDEXP.expmin2(1, 1), 6.0);
  EXPECT_EQ(CRUDEXP.expmin2(2, 1), 4.0);
}

TEST(Procucv, RowsOfOneAtom) {
  JOBDIMS.nfb = 5;
  JOBDIMS.nocc = 2;
  ATOMORBS.nbfat = 3;
  ATFUNCS.nbfa(2) = 2;
  // The offset is 0-based, so the atom's rows start one past it.
  ATFUNCS.ibfa(2) = 3;  // functions 4 and 5
  std::vector<double> c(5 * 2), v(5 * 5), uc(3 * 2, 9.0), ucv(3 * 5, 9.0);
  for (int k = 0; k < 10; ++k) c[k] = k + 1;
  for (int k = 0; k < 25; ++k) v[k] = 100 + k;
  PROCUCV(2, uc.data(), ucv.data(), c.data(), v.data());
  // Columns are nbfat = 3 long but the atom has only 2 functions, so the third row is padding that
  // must be set to 0; the 9.0 fill would reveal a skipped entry. Rows 4 and 5 of the two columns
  // of c hold 4, 5 and 9, 10.
  EXPECT_EQ(uc, (std::vector<double>{4, 5, 0, 9, 10, 0}));
  for (int nu = 1; nu <= 5; ++nu) {
    EXPECT_EQ(ucv[0 + (nu - 1) * 3], v[3 + (nu - 1) * 5]);
    EXPECT_EQ(ucv[1 + (nu - 1) * 3], v[4 + (nu - 1) * 5]);
    EXPECT_EQ(ucv[2 + (nu - 1) * 3], 0.0);
  }
}

TEST(Nstwo, SecondBasisCounts) {
  for (int a = 1; a <= 200; ++a) CSHELLS.nsbl(a) = a % 7;
  // Argument 0 copies the first basis's counts, and 1 clears them. The clearing is visible only
  // because the copy ran first.
  NSTWO(0);
  for (int a = 1; a <= 200; ++a) EXPECT_EQ(CSHELLS.nsbl2(a), a % 7);
  NSTWO(1);
  for (int a = 1; a <= 200; ++a) EXPECT_EQ(CSHELLS.nsbl2(a), 0);
}

}  // namespace
}  // namespace tarvex
