// The symmetry-file tool: it writes the symmetry files of the test data again (the same groups,
// operations and characters), makes files for new molecules that the job maker takes and that
// dulm runs on, with psi4's counts of functions per irreducible representation, and refuses a
// geometry that does not fit the group.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "state/blocks.h"
#include "support/scratch.h"
#include "symmetry/grouptab_test.h"

namespace {

using namespace tarvex;
using tarvex::testing::run_command;
using tarvex::testing::ScratchDir;
using tarvex::testing::slurp;
using tarvex::testing::spit;

const std::string kSrc = TARVEX_SOURCE_DIR;
const std::string kTool = "/usr/bin/python3 " + kSrc + "/tools/symfile/tarvex_symfile.py";
const std::string kBasis = kSrc + "/tests/data/basis/6-31g.bas";

bool have_numpy() { return run_command("/usr/bin/python3 -c 'import numpy' >/dev/null 2>&1") == 0; }
bool have_psi4() {
  return run_command("PYTHONPATH=/usr/lib/x86_64-linux-gnu /usr/bin/python3 -c 'import psi4' >/dev/null 2>&1") == 0;
}

// Words of a file; numbers compare to 1e-12, other words exactly.
void expect_same_file(const std::string& got, const std::string& want) {
  std::istringstream a(slurp(got)), b(slurp(want));
  std::string x, y;
  int k = 0;
  while (true) {
    const bool ea = static_cast<bool>(a >> x), eb = static_cast<bool>(b >> y);
    ASSERT_EQ(ea, eb) << want << ": lengths differ after word " << k;
    if (!ea) break;
    ++k;
    char* e1 = nullptr;
    char* e2 = nullptr;
    const double u = std::strtod(x.c_str(), &e1), v = std::strtod(y.c_str(), &e2);
    if (*e1 == '\0' && *e2 == '\0' && !x.empty())
      ASSERT_NEAR(u, v, 1e-12) << want << " word " << k;
    else
      ASSERT_EQ(x, y) << want << " word " << k;
  }
}

TEST(Symfile, WritesTheTestDataAgain) {
  if (!have_numpy()) GTEST_SKIP() << "numpy is not installed";
  ScratchDir scratch;
  const std::string dir = kSrc + "/tests/data/symmetry/";
  ASSERT_EQ(run_command("/usr/bin/python3 " + dir + "make_symfiles.py . water.lis >log 2>&1"), 0) << slurp("log");
  ASSERT_EQ(run_command("/usr/bin/python3 " + dir + "make_molecule_symfiles.py . >log 2>&1"), 0) << slurp("log");
  for (const char* f : {"c2v", "c3v", "d2h", "td", "oh", "nh3", "ch4", "benzene"})
    expect_same_file(std::string(f) + ".lis", dir + f + ".lis");
  expect_same_file("water.lis", kSrc + "/examples/water/symtry.lis");
}

struct NewMolecule {
  const char* name;
  const char* group;
  const char* xyz;
  const char* psi4_group;
  std::map<std::string, int> types;  // expected type names (psi4's labels, ' as p)
};

void PrintTo(const NewMolecule& m, std::ostream* os) { *os << m.name; }

// psi4's function counts per irreducible representation, by label.
std::map<std::string, int> psi4_counts(const std::string& xyz, const std::string& group) {
  std::map<std::string, int> c;
  if (run_command("PYTHONPATH=/usr/lib/x86_64-linux-gnu /usr/bin/python3 " + kSrc + "/tests/oracles/symmetry_psi4.py " +
                  xyz + " 6-31G " + group + " psi4.txt >psi4.log 2>&1") != 0)
    return c;
  std::ifstream in("psi4.txt");
  int nbf = 0, nirrep = 0, nocc = 0;
  in >> nbf >> nirrep >> nocc;
  for (int h = 0; h < nirrep; ++h) {
    std::string label;
    int nso = 0, docc = 0;
    in >> label >> nso >> docc;
    c[label] = nso;
  }
  return c;
}

// The tool's file of group for the geometry xyz, the job maker's 6-31G job "job" with it, and a
// dulm run; the job's absolute path in job.
void make_and_run(const std::string& group, const std::string& xyz, const std::string& flags, std::string& job) {
  ASSERT_EQ(run_command(kTool + " " + group + " " + xyz + " mol.lis " + flags + " >log 2>&1"), 0) << slurp("log");
  ASSERT_EQ(run_command(std::string(TARVEX_MKJOB) + " --xyz " + xyz + " --basis-file " + kBasis +
                        " --basis 6-31G --symmetry mol.lis --dir job >log 2>&1"),
            0)
      << slurp("log");
  job = std::filesystem::absolute("job").string();
  ASSERT_EQ(run_command("cd " + job + " && " + TARVEX_EXE + " '*PATH*" + job + "/mol' >log 2>&1"), 0)
      << slurp(job + "/out");
}

template <class Param>
class SymfileJob : public ::testing::TestWithParam<Param> {
 protected:
  void TearDown() override { recio::close_all(); }
};
using SymfileNew = SymfileJob<NewMolecule>;

TEST_P(SymfileNew, JobMakerTakesItAndDulmRuns) {
  if (!have_numpy()) GTEST_SKIP() << "numpy is not installed";
  ScratchDir scratch;
  const NewMolecule& m = GetParam();
  spit("mol.xyz", m.xyz);
  std::string job;
  ASSERT_NO_FATAL_FAILURE(make_and_run(m.group, "mol.xyz", "", job));
  EXPECT_NE(slurp(job + "/out").find("end of program dulm"), std::string::npos);

  const auto ref = have_psi4() ? psi4_counts(std::filesystem::absolute("mol.xyz").string(), m.psi4_group)
                               : std::map<std::string, int>{};
  std::filesystem::current_path("job");
  grouptest::load_job();
  ASSERT_GT(SYMFLAGS.isymm, 0);
  std::map<std::string, int> ours;
  for (int t = 1; t <= SYMTYPES.nsymtyp; ++t) {
    std::string name = std::string(SYMTYPES.symnam(t).trimmed());
    for (auto& ch : name)
      if (ch == '\'') ch = 'p';
    ours[name] = nbfsym(t);
  }
  std::map<std::string, int> names;
  for (const auto& [k, v] : ours) names[k] = 0;
  EXPECT_EQ(names, m.types);
  if (ref.empty()) GTEST_SKIP() << "psi4 is not available: " << slurp("../psi4.log");
  EXPECT_EQ(ours, ref);
}

std::map<std::string, int> types(std::initializer_list<const char*> names) {
  std::map<std::string, int> m;
  for (const char* n : names) m[n] = 0;
  return m;
}

INSTANTIATE_TEST_SUITE_P(
    Groups, SymfileNew,
    ::testing::Values(
        // Linear: D2h, the job maker's largest Abelian group for it.
        NewMolecule{"co2_d2h", "d2h", "3\nCO2\nC 0 0 0\nO 0 0 1.16\nO 0 0 -1.16\n", "d2h",
                    types({"Ag", "B1g", "B2g", "B3g", "Au", "B1u", "B2u", "B3u"})},
        NewMolecule{"co2_d2", "d2", "3\nCO2\nC 0 0 0\nO 0 0 1.16\nO 0 0 -1.16\n", "d2", types({"A", "B1", "B2", "B3"})},
        NewMolecule{"formaldehyde_c2v", "c2v",
                    "4\nH2CO\nC 0 0 -0.5295\nO 0 0 0.6775\nH 0 0.9352 -1.1163\nH 0 -0.9352 -1.1163\n", "c2v",
                    types({"A1", "A2", "B1", "B2"})},
        NewMolecule{"diazene_c2h", "c2h", "4\ntrans-N2H2\nN 0 0.6125 0\nN 0 -0.6125 0\nH 0.9 1.05 0\nH -0.9 -1.05 0\n",
                    "c2h", types({"Ag", "Bg", "Au", "Bu"})},
        NewMolecule{"diazene_ci", "ci", "4\ntrans-N2H2\nN 0 0.6125 0\nN 0 -0.6125 0\nH 0.9 1.05 0\nH -0.9 -1.05 0\n",
                    "ci", types({"Ag", "Au"})},
        NewMolecule{"hno_cs", "cs", "3\nHNO\nN 0 0 0\nO 1.21 0 0\nH -0.35 1.0 0\n", "cs", types({"Ap", "App"})},
        NewMolecule{"h2o2_c2", "c2", "4\nH2O2\nO 0.7 0.1 0\nO -0.7 -0.1 0\nH 0.9 -0.5 0.7\nH -0.9 0.5 0.7\n", "c2",
                    types({"A", "B"})}),
    [](const auto& info) { return std::string(info.param.name); });

// The names the program prints: a degenerate representation taken as one type (--one-type) keeps
// its name (the reader drops a code 2 type's last character), and D6h follows the usual tables
// (B1 even under the C2' axes through benzene's atoms, so the pi b2g holds the carbons' pz).
struct NamedTypes {
  const char* name;
  const char* group;
  const char* xyz;
  const char* flags;
  std::vector<std::pair<std::string, int>> types;  // name and functions in 6-31G, in file order
};

void PrintTo(const NamedTypes& m, std::ostream* os) { *os << m.name; }

using SymfileNames = SymfileJob<NamedTypes>;

TEST_P(SymfileNames, OutPrintsEachTypeUnderItsName) {
  if (!have_numpy()) GTEST_SKIP() << "numpy is not installed";
  ScratchDir scratch;
  const NamedTypes& m = GetParam();
  std::string job;
  ASSERT_NO_FATAL_FAILURE(make_and_run(m.group, kSrc + "/tests/data/symmetry/" + m.xyz, m.flags, job));
  // The occupation table of out: name, functions, occupied orbitals.
  std::istringstream out(slurp(job + "/out"));
  std::vector<std::pair<std::string, int>> printed;
  bool in_table = false;
  for (std::string l; std::getline(out, l);) {
    if (l.find("representation  orbitals") != std::string::npos) {
      in_table = true;
    } else if (in_table && l.find("-----") != std::string::npos) {
      break;
    } else if (in_table) {
      ASSERT_GE(l.size(), 20u) << l;
      std::string name = l.substr(2, 16);
      name.erase(name.find_last_not_of(' ') + 1);
      printed.emplace_back(name, std::stoi(l.substr(18)));
    }
  }
  EXPECT_EQ(printed, m.types);

  std::filesystem::current_path("job");
  grouptest::load_job();
  std::vector<std::pair<std::string, int>> held;
  for (int t = 1; t <= SYMTYPES.nsymtyp; ++t) held.emplace_back(SYMTYPES.symnam(t).trimmed(), nbfsym(t));
  EXPECT_EQ(held, m.types);
}

INSTANTIATE_TEST_SUITE_P(
    Groups, SymfileNames,
    ::testing::Values(
        NamedTypes{"methane_one_type", "td", "ch4.xyz", "--one-type",
                   {{"A1", 5}, {"A2", 0}, {"E", 0}, {"T1", 0}, {"T2", 12}}},
        NamedTypes{"benzene_one_type", "d6h", "benzene.xyz", "--one-type",
                   {{"A1g", 7}, {"A2g", 2}, {"B1g", 0}, {"B2g", 2}, {"E1g", 4}, {"E2g", 18},
                    {"A1u", 0}, {"A2u", 2}, {"B1u", 7}, {"B2u", 2}, {"E1u", 18}, {"E2u", 4}}},
        NamedTypes{"benzene_partners", "d6h", "benzene.xyz", "",
                   {{"A1g", 7}, {"A2g", 2}, {"B1g", 0}, {"B2g", 2}, {"E1ga", 2}, {"E1gb", 2}, {"E2ga", 9},
                    {"E2gb", 9}, {"A1u", 0}, {"A2u", 2}, {"B1u", 7}, {"B2u", 2}, {"E1ua", 9}, {"E1ub", 9},
                    {"E2ua", 2}, {"E2ub", 2}}}),
    [](const auto& info) { return std::string(info.param.name); });

// A geometry that does not fit is refused with the operation and atom named; --xyz-out makes a
// nearly symmetric geometry exactly symmetric, and that geometry fits the job maker.
TEST(Symfile, RefusesWhatDoesNotFitAndSymmetrisesOnRequest) {
  if (!have_numpy()) GTEST_SKIP() << "numpy is not installed";
  ScratchDir scratch;
  // Water in the xy plane: the C2 axis is not z.
  spit("w.xyz", "3\nwater\nO 0 0 0\nH 0.757 0.586 0\nH -0.757 0.586 0\n");
  EXPECT_NE(run_command(kTool + " c2v w.xyz w.lis >log 2>&1"), 0);
  EXPECT_NE(slurp("log").find("does not map atom 2 (H) onto an atom of the same element"), std::string::npos) << slurp("log");
  EXPECT_FALSE(std::filesystem::exists("w.lis"));
  EXPECT_NE(run_command(kTool + " c9v w.xyz w.lis >log 2>&1"), 0);
  EXPECT_NE(slurp("log").find("unknown group c9v"), std::string::npos) << slurp("log");

  // 1e-5 angstrom off the mirror: refused at the default tolerance, symmetrised with a larger one.
  spit("n.xyz", "3\nwater\nO 0 0 0.1173\nH 0 0.75721 -0.4692\nH 0 -0.7572 -0.4692\n");
  EXPECT_NE(run_command(kTool + " c2v n.xyz n.lis >log 2>&1"), 0);
  ASSERT_EQ(run_command(kTool + " c2v n.xyz n.lis --tol 1e-3 --xyz-out sym.xyz >log 2>&1"), 0) << slurp("log");
  ASSERT_EQ(run_command(kTool + " c2v sym.xyz again.lis >log 2>&1"), 0) << slurp("log");
  const std::string mk = std::string(TARVEX_MKJOB) + " --basis-file " + kBasis + " --basis 6-31G --symmetry n.lis ";
  EXPECT_NE(run_command(mk + "--xyz n.xyz --dir off >log 2>&1"), 0) << "the job maker keeps the job's coordinates";
  EXPECT_EQ(run_command(mk + "--xyz sym.xyz --dir on >log 2>&1"), 0) << slurp("log");
}

}  // namespace
