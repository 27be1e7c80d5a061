// The job maker refuses what it cannot make: bad basis files, geometries and options each end
// with a message naming the fault and a non-zero status, and leave neither the job nor a partial
// directory behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>

#include "support/scratch.h"

namespace {

using tarvex::testing::ScratchDir;
using tarvex::testing::run_command;
using tarvex::testing::slurp;
using tarvex::testing::spit;

// The build has to define both macros: TARVEX_SOURCE_DIR locates the bundled inputs and
// TARVEX_MKJOB is the program under test.
const std::string kSrc = TARVEX_SOURCE_DIR;
const std::string kMkjob = TARVEX_MKJOB;
const std::string kWaterXyz = kSrc + "/examples/water/water.xyz";
const std::string kWaterBasis = kSrc + "/examples/water/6-31g.bas";

// The smallest molecule the basis cases need: both atoms are H, so a basis text that defines only
// H covers it.
const char* kH2 = "2\nH2\nH 0 0 0\nH 0 0 0.74\n";

// A basis set "t" for H: a good s shell, then the shell line and primitive lines given.
std::string h_basis(const std::string& shell) {
  // The good s shell counts as shell 1, so the text passed in becomes shell 2 and messages number
  // it that way. That text must end in a newline, because the closing asterisks are appended
  // directly to it.
  return "BASIS t 6d\n****\nh\ns   0  3\n  18.7311370  0.03349460\n  2.8253937  0.23472695\n"
         "  0.6401217  0.81375733\n" + shell + "****\n";
}

// One refusal case. An empty string selects a default, so a case sets only the input it spoils and
// every other part of the job stays valid.
struct Refusal {
  const char* name;
  std::string xyz;    // geometry text; empty: the bundled water
  std::string basis;  // basis-file text (set "t"); empty: the bundled 6-31G file
  std::string args;   // further arguments
  std::string input;  // the job's input file (--input) when not empty
  // A substring is enough; a case can leave out the part that depends on how a value prints, such
  // as an exponent that overflowed.
  std::string needle; // what the message says
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Refusal;
// failure reports then show the case's name.
void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

class MkjobRefuses : public ::testing::TestWithParam<Refusal> {};

// Writes the case's inputs, runs the job maker once, then checks status, message and what is left
// on disk. The checks are EXPECTs, so one run reports every way in which a case went wrong.
TEST_P(MkjobRefuses, WithMessageNonZeroStatusAndNoDirectory) {
  ScratchDir scratch;
  const Refusal& r = GetParam();
  std::string xyz = kWaterXyz, basis = kWaterBasis, name = "6-31G";
  if (!r.xyz.empty()) {
    spit("mol.xyz", r.xyz);
    xyz = "mol.xyz";
  }
  // The set name has to change along with the file, since the basis texts here declare "BASIS t".
  if (!r.basis.empty()) {
    spit("t.bas", r.basis);
    basis = "t.bas";
    name = "t";
  }
  std::string args = r.args;
  if (!r.input.empty()) {
    spit("job.inp", r.input);
    args += " --input job.inp";
  }
  // Written for every case, though only dir_below_a_file uses it, as a parent that cannot hold a
  // directory.
  spit("plain", "not a directory\n");
  // The case's arguments come last, so dir_below_a_file can follow "--dir job" with its own --dir,
  // which has to be the one that counts. Both output streams go to log, so the message may come on
  // either.
  const int status = run_command(kMkjob + " --xyz " + xyz + " --basis-file " + basis + " --basis " + name +
                                 " --dir job " + args + " >log 2>&1");
  const std::string log = slurp("log");
  EXPECT_NE(status, 0) << log;
  EXPECT_NE(log.find(r.needle), std::string::npos) << log;
  EXPECT_FALSE(std::filesystem::exists("job"));
  // The two scans catch different leftovers: this one any entry with "partial" in its name, even a
  // plain file, and the next any directory, whatever it is called.
  for (const auto& e : std::filesystem::directory_iterator("."))
    EXPECT_EQ(e.path().filename().string().find("partial"), std::string::npos) << e.path();
  for (const auto& e : std::filesystem::directory_iterator("."))
    EXPECT_TRUE(e.is_regular_file()) << "left behind: " << e.path();
}

// The first two cases pin the shell numbering: after the good shell the empty one is number 2,
// while no_primitives_first writes its own text so that the empty shell is number 1. 1.0e400 is
// beyond the largest double, about 1.8e308. The nan case expects a read error instead of the range
// message.
INSTANTIATE_TEST_SUITE_P(
    BasisFiles, MkjobRefuses,
    ::testing::Values(
        Refusal{"shell_of_no_primitives", kH2, h_basis("s   0  0\n"), "", "", "shell 2 has no primitives"},
        Refusal{"no_primitives_first", kH2, "BASIS t 6d\n****\nh\np   0  0\ns   0  1\n  1.0  1.0\n****\n", "", "",
                "shell 1 has no primitives"},
        Refusal{"exponent_zero", kH2, h_basis("s   0  1\n  0.0  1.0\n"), "", "", "exponent 0.000000 is not a finite positive"},
        Refusal{"exponent_negative", kH2, h_basis("p   0  1\n  -0.8  1.0\n"), "", "", "exponent -0.800000 is not"},
        Refusal{"exponent_overflows", kH2, h_basis("s   0  1\n  1.0e400  1.0\n"), "", "", "is not a finite positive"},
        Refusal{"coefficient_overflows", kH2, h_basis("s   0  1\n  1.0  1.0e400\n"), "", "", "coefficient is not finite"},
        Refusal{"exponent_not_a_number", kH2, h_basis("s   0  1\n  nan  1.0\n"), "", "", "Error reading from unit 11"},
        Refusal{"i_shell", kH2, h_basis("i   0  1\n  1.0  1.0\n"), "", "", "shell type i is above h"},
        Refusal{"k_shell", kH2, h_basis("k   0  1\n  1.0  1.0\n"), "", "", "shell type k is above h"}),
    [](const auto& info) { return std::string(info.param.name); });

// Atoms are numbered from 1 in the messages. In atoms_too_close the hydrogens differ only in z,
// 0.62 - 0.59 = 0.03, which prints as 0.030000; in coincident_atoms O and the first H share the
// origin. 1e999 overflows a double, so the atom line itself is rejected.
INSTANTIATE_TEST_SUITE_P(
    Geometries, MkjobRefuses,
    ::testing::Values(
        Refusal{"coincident_atoms", "3\n\nO 0 0 0\nH 0 0 0\nH 0 0.76 0.59\n", "", "", "", "atoms 1 and 2 of mol.xyz are 0.000000 angstrom apart"},
        Refusal{"atoms_too_close", "3\n\nO 0 0 0\nH 0 0.76 0.59\nH 0 0.76 0.62\n", "", "", "", "atoms 2 and 3 of mol.xyz are 0.030000 angstrom"},
        Refusal{"coordinate_not_finite", "3\n\nO 0 0 0\nH 0 0.76 1e999\nH 0 -0.76 0.59\n", "", "", "", "bad atom line"}),
    [](const auto& info) { return std::string(info.param.name); });

// The integers are chosen to exceed 2147483647, the 4-byte limit. Cut to 32 bits, 4294967296 would
// become 0 and pass for a neutral charge, and 99999999999 would become 1215752191, so a silent
// wrap would look like a valid value. 2147483648 is just one too large. iguess is tried both on
// the command line and in an input file, with a different message for each.
INSTANTIATE_TEST_SUITE_P(
    Options, MkjobRefuses,
    ::testing::Values(
        Refusal{"iguess_wraps", "", "", "--set iguess=99999999999", "", "a 4-byte integer) after --set: iguess=99999999999"},
        Refusal{"iguess_wraps_in_gen", "", "", "", " &gen\n iguess=99999999999\n &end\n",
                "&gen iguess needs an integer (4 bytes): 99999999999"},
        Refusal{"charge_wraps", "", "", "--charge 4294967296", "", "not a 4-byte integer after --charge"},
        Refusal{"iopt_wraps", "", "", "--iopt 12=2147483648", "", "V a 4-byte integer after --iopt"},
        Refusal{"unknown_mode", "", "", "--mode frob", "", "unknown mode frob"},
        Refusal{"mode_in_capitals", "", "", "--mode DULM", "", "unknown mode DULM"},
        Refusal{"cut_nan", "", "", "--cut 20=nan", "", "V a finite real after --cut: 20=nan"},
        Refusal{"cut_inf", "", "", "--cut 28=inf", "", "V a finite real after --cut: 28=inf"},
        Refusal{"opt_nan", "", "", "--opt 1=nan", "", "V a finite real after --opt: 1=nan"},
        Refusal{"drop_nan", "", "", "--drop nan", "", "bad value after --drop: nan"},
        Refusal{"unknown_argument", "", "", "--frob", "", "unknown argument: --frob (tarvex_mkjob --help"},
        // The job's parent is a file: the filesystem's exception is caught and reported.
        Refusal{"dir_below_a_file", "", "", "--dir plain/job", "", "tarvex_mkjob: failed: "}),
    [](const auto& info) { return std::string(info.param.name); });

// --help prints the usage and ends 0; the options it lists are the ones tools/README.md lists.
TEST(MkjobHelp, PrintsTheUsageOfTheReadme) {
  ScratchDir scratch;
  for (const char* flag : {"--help", "-h"}) {
    ASSERT_EQ(run_command(kMkjob + " " + flag + " >out 2>err"), 0) << flag << slurp("err");
    // rfind with start position 0 can match only at the beginning, so this tests that the output
    // starts with the usage line.
    EXPECT_EQ(slurp("out").rfind("usage: tarvex_mkjob --xyz", 0), 0u) << slurp("out");
    EXPECT_TRUE(slurp("err").empty()) << slurp("err");
  }
  // This run also rewrites out, and the usage compared with the README below is read from it.
  EXPECT_EQ(run_command(kMkjob + " --xyz x.xyz --help >out 2>&1"), 0) << "--help wins over other arguments";
  // Collects the distinct long options in a text; the set ignores order and repeats. Short forms
  // such as -h do not match, as the pattern needs two dashes and a lower-case letter.
  const auto options = [](const std::string& text) {
    std::set<std::string> s;
    const std::regex re("--[a-z][a-z0-9-]*");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it)
      s.insert(it->str());
    return s;
  };
  const std::string readme = slurp(kSrc + "/tools/README.md");
  const std::size_t from = readme.find("    tarvex_mkjob --xyz");
  ASSERT_NE(from, std::string::npos);
  // The block ends at the first blank line. Without one, the length is larger than what remains
  // and substr stops at the end of the file.
  const std::string block = readme.substr(from, readme.find("\n\n", from) - from);
  std::string usage = slurp("out");
  // Cuts off the prose after the synopsis, so options mentioned only there do not enter the
  // comparison.
  usage = usage.substr(0, usage.find("\nPrepares"));
  EXPECT_EQ(options(usage), options(block)) << usage << "\n----\n" << block;
}

}  // namespace
