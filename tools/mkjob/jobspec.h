// What the job maker is asked to prepare, read from its command line.
#pragma once
#include <array>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tarvex::mkjob {

struct Atom {
  std::string symbol;      // element symbol as written
  int z = 0;               // atomic number
  std::array<double, 3> r{};  // bohr
};

// One GVB pair as given: type, atom A, atom B (numbers or labels such as O1), attribute.
struct PairSpec {
  int type = 0;
  std::string a, b;
  int attr = 0;
};

// Formal charge and spin multiplicity of one atom (--formal), for the transition-metal guesses.
struct FormalSpec {
  std::string atom;
  int charge = 0, mult = 999;
};

struct JobSpec {
  std::string xyz;          // geometry, XYZ in angstrom
  std::string basis_file;   // basis-set file in the program's format
  std::string basis;        // basis-set name, e.g. 6-31G**
  int charge = 0;
  int mult = 1;
  std::string mode = "dulm";
  std::string dir;          // job directory to create
  std::string input;        // the job's input file to install (optional)
  std::map<int, int> iopt, iprt;
  std::map<int, double> opt;
  std::map<int, double> cut;        // cut-offs cut(1..100) to set
  std::map<std::string, int> keys;  // state keywords: iguess, igsssym, iham, ...
  std::vector<PairSpec> pairs;      // GVB pair table (--pair, or the input's &gvb section)
  bool pairs_given = false;         // --pair on the command line (replaces the input's &gvb)
  std::vector<FormalSpec> formal;   // --formal ATOM,CHARGE[,MULT]: one atom names its fragment
  // --bond A,B and --no-bond A,B: bonds added to or removed from those of the covalent radii.
  std::vector<std::pair<std::string, std::string>> bond_add, bond_drop;
  bool atomic_guess = false;        // make the atomic initial-guess file with psi4
  std::string atomic_guess_file;    // or install this one
  int strip_columns = 0;    // target columns per strip (0: choose)
  double drop = 1.0e-6;     // overlap eigenvalues below this are dropped from X
  bool unit87 = false;      // write the shell-block bounds on unit 87
  std::vector<Atom> atoms;
};

// The usage lines that --help prints.
const char* usage_text();
// True when the command line asks for the usage (--help or -h).
bool wants_help(int argc, char** argv);
// Parses the command line; on a bad argument prints a message and returns false.
bool parse_args(int argc, char** argv, JobSpec& req, std::string& err);
// Reads the &gen keywords and the &gvb pairs of the job's input file (req.input) into req;
// the command line's values stand. Keywords of &gen that the job maker does not set are named
// on standard error and left to the suite.
bool read_job_input(JobSpec& req, std::string& err);
// True for the names of the state keywords the job maker sets.
bool is_state_keyword(const std::string& name);
// Reads the XYZ file into req.atoms (coordinates converted to bohr).
bool read_xyz(JobSpec& req, std::string& err);
// Atomic number of an element symbol (case-insensitive), 0 when unknown.
int atomic_number(const std::string& sym);
// Element symbols by atomic number 0..103 ("  " for 0? no: "X " for a dummy).
const char* element_symbol(int z);
// Mass of the most abundant isotope, dalton (0 for an unknown element).
double isotope_mass(int z);

constexpr double kBohrAngstrom = 0.52917721067;  // CODATA 2014, as psi4 uses it

}  // namespace tarvex::mkjob
