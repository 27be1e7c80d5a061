/*
 * Gathers the description of a job from the command line, an optional input file and the geometry.
 * parse_args has to run first, because read_job_input and read_xyz take their file names from the
 * JobSpec it fills. The input file only supplies what the command line left open, and read_xyz
 * appends the atoms in bohr. These three return false with a message in err at the first fault,
 * and numbers are accepted only when the whole word parses. The element tables, indexed by atomic
 * number, serve the lookups in both directions.
 */
#include "mkjob/jobspec.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace tarvex::mkjob {

namespace {
// Entry 0 is a placeholder, so an atomic number is its own index, here and in kMasses.
const char* const kSymbols[104] = {
    "X",  "H",  "He", "Li", "Be", "B",  "C",  "N",  "O",  "F",  "Ne", "Na", "Mg", "Al", "Si",
    "P",  "S",  "Cl", "Ar", "K",  "Ca", "Sc", "Ti", "V",  "Cr", "Mn", "Fe", "Co", "Ni", "Cu",
    "Zn", "Ga", "Ge", "As", "Se", "Br", "Kr", "Rb", "Sr", "Y",  "Zr", "Nb", "Mo", "Tc", "Ru",
    "Rh", "Pd", "Ag", "Cd", "In", "Sn", "Sb", "Te", "I",  "Xe", "Cs", "Ba", "La", "Ce", "Pr",
    "Nd", "Pm", "Sm", "Eu", "Gd", "Tb", "Dy", "Ho", "Er", "Tm", "Yb", "Lu", "Hf", "Ta", "W",
    "Re", "Os", "Ir", "Pt", "Au", "Hg", "Tl", "Pb", "Bi", "Po", "At", "Rn", "Fr", "Ra", "Ac",
    "Th", "Pa", "U",  "Np", "Pu", "Am", "Cm", "Bk", "Cf", "Es", "Fm", "Md", "No", "Lr"};

// Masses of the most abundant isotope of elements 0..103 (dalton).
const double kMasses[104] = {
    0.0, 1.00782503, 4.00260325, 7.01600344, 9.01218307, 11.0093054, 12, 14.003074, 15.9949146,
    18.9984032, 19.9924402, 22.9897693, 23.9850417, 26.9815385, 27.9769265, 30.973762,
    31.9720712, 34.9688527, 39.9623831, 38.9637065, 39.9625909, 44.9559083, 47.947942, 50.943957,
    51.9405062, 54.9380439, 55.9349363, 58.9331943, 57.9353424, 62.9295977, 63.929142,
    68.9255735, 73.9211778, 74.9215946, 79.9165218, 78.9183376, 83.9114977, 84.9117897,
    87.9056125, 88.9058403, 89.9046977, 92.906373, 97.9054048, 97.9072124, 101.904344,
    102.905498, 105.90348, 106.905092, 113.903365, 114.903879, 119.902202, 120.903812,
    129.906223, 126.904472, 131.904155, 132.905452, 137.905247, 138.906356, 139.905443,
    140.907658, 141.907729, 144.912756, 151.91974, 152.921238, 157.924112, 158.925355,
    163.929182, 164.930329, 165.930299, 168.934218, 173.938866, 174.940775, 179.946557,
    180.947996, 183.950931, 186.95575, 191.961477, 192.962922, 194.964792, 196.966569,
    201.970643, 204.974428, 207.976653, 208.980399, 208.982431, 209.987148, 222.017578,
    223.019736, 226.02541, 227.027752, 232.038056, 231.035884, 238.050788, 237.048174,
    244.064205, 243.061381, 247.070354, 247.070307, 251.079589, 252.08298, 257.095106,
    258.098432, 259.10103, 266.11983};

// A whole word that is an integer of the 4-byte words the job holds.
bool parse_int(const std::string& s, int& v) {
  char* end = nullptr;
  // strtoll sets errno on overflow but does not clear it, so an old value would look like an
  // error.
  errno = 0;
  const long long x = std::strtoll(s.c_str(), &end, 10);
  // An empty word needs its own test, since the end pointer then already stands on the terminator.
  // A word such as "12x" stops at the x and is refused. v changes only on success.
  if (s.empty() || *end != '\0' || errno == ERANGE || x < INT_MIN || x > INT_MAX) return false;
  v = static_cast<int>(x);
  return true;
}
// A whole word that is a finite real.
bool parse_real(const std::string& s, double& v) {
  char* end = nullptr;
  // Unlike parse_int, this writes v even when the word is refused. The finite test turns away
  // overflow as well as the words "inf" and "nan".
  v = std::strtod(s.c_str(), &end);
  return !s.empty() && *end == '\0' && std::isfinite(v);
}
// "N=V" with an index 1..500.
template <typename T, typename P>
bool parse_index_value(const std::string& s, std::map<int, T>& m, P parse) {
  // The text splits at the first "=", so "12=3" stores 3 under index 12. The map is touched only
  // once both halves have passed, and a repeated index replaces the earlier value.
  auto eq = s.find('=');
  if (eq == std::string::npos) return false;
  int n;
  T v;
  if (!parse_int(s.substr(0, eq), n) || n < 1 || n > 500) return false;
  if (!parse(s.substr(eq + 1), v)) return false;
  m[n] = v;
  return true;
}
std::string lower(std::string s) {
  // The cast matters because tolower is undefined for negative char values other than EOF.
  for (auto& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return s;
}

// Words of s as the suite's input reader cuts them: blank, tab, comma and "=" separate.
void split_words(const std::string& s, std::vector<std::string>& w) {
  std::string cur;
  // The added blank ends the last word, so it is stored by the same branch as the others. Runs of
  // separators give no empty words: "1,,C2" yields two words, not three.
  for (char ch : s + " ") {
    if (ch == ' ' || ch == '\t' || ch == ',' || ch == '=' || ch == '\r') {
      if (!cur.empty()) w.push_back(cur);
      cur.clear();
    } else {
      cur += ch;
    }
  }
}

// TYPE A B [ATTR], then up to `extra` further words (the pair coefficients of a restart file's
// &gvb line, which the job maker does not keep).
bool pair_from_words(const std::vector<std::string>& w, std::size_t extra, PairSpec& p) {
  // The limit is four words plus extra: the command line passes 0, an &gvb line passes 2 and may
  // thus hold six words. The atoms a and b are kept as text and not checked here.
  if (w.size() < 3 || w.size() > 4 + extra) return false;
  if (!parse_int(w[0], p.type) || p.type < 1) return false;
  p.a = w[1];
  p.b = w[2];
  p.attr = 0;
  if (w.size() > 3 && !parse_int(w[3], p.attr)) return false;
  // The further words must be real numbers, but their values are dropped.
  double c;
  for (std::size_t i = 4; i < w.size(); ++i)
    if (!parse_real(w[i], c)) return false;
  return true;
}

// The result is appended to the message about an unknown keyword; for other names it is empty.
std::string keyword_hint(const std::string& key) {
  if (key == "locmeth") return " (the four method words are locmeth1 .. locmeth4)";
  if (key == "igvbcalc") return " (the sorpa mode reads igssgvb under this name: set igssgvb)";
  return "";
}
}  // namespace

const char* usage_text() {
  return "usage: tarvex_mkjob --xyz GEOMETRY.xyz --basis-file FILE --basis NAME --dir JOBDIR\n"
         "                    [--charge Q] [--mult M] [--mode dulm|sorpa|probe|local] [--input FILE]\n"
         "                    [--set NAME=V] [--pair TYPE,A,B[,ATTR]] [--formal ATOM,CHARGE[,MULT]]\n"
         "                    [--bond A,B] [--no-bond A,B]\n"
         "                    [--atomic-guess | --atomic-guess-file FILE]\n"
         "                    [--iopt N=V] [--iprt N=V] [--opt N=V] [--cut N=V]\n"
         "                    [--strip-columns N] [--drop THRESHOLD] [--symmetry symtry.lis] [--unit87]\n"
         "Prepares a job directory for tarvex from an XYZ geometry (angstrom) and a basis-set file;\n"
         "tools/README.md describes every option and every value the job maker chooses.\n";
}

bool wants_help(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") return true;
  }
  return false;
}

// Numbers outside the table give 0, which callers can tell from a real mass.
double isotope_mass(int z) { return (z >= 1 && z <= 103) ? kMasses[z] : 0.0; }

const char* element_symbol(int z) { return (z >= 0 && z <= 103) ? kSymbols[z] : "X"; }

int atomic_number(const std::string& sym) {
  // The search starts at 1, so "X" is not an element and gives 0, as does any unknown symbol.
  for (int z = 1; z <= 103; ++z) {
    const std::string s = kSymbols[z];
    // Equal lengths keep "C" from matching "Cl" and keep sym[i] within range. Case is ignored, so
    // "CL" gives 17.
    if (s.size() != sym.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < s.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(s[i])) != std::tolower(static_cast<unsigned char>(sym[i])))
        same = false;
    if (same) return z;
  }
  return 0;
}

bool parse_args(int argc, char** argv, JobSpec& req, std::string& err) {
  for (int i = 1; i < argc; ++i) {
    // This is a copy, so messages can still name the option after need has moved i on to its
    // value.
    std::string a = argv[i];
    // Takes the next argument as the value whatever it looks like, which lets "--charge -1" work.
    // Advancing i keeps the loop from reading the value as an option.
    auto need = [&](std::string& out) {
      if (i + 1 >= argc) {
        err = "missing value after " + a;
        return false;
      }
      out = argv[++i];
      return true;
    };
    std::string v;
    if (a == "--xyz") { if (!need(req.xyz)) return false; }
    else if (a == "--basis-file") { if (!need(req.basis_file)) return false; }
    else if (a == "--basis") { if (!need(req.basis)) return false; }
    else if (a == "--mode") {
      if (!need(req.mode)) return false;
      if (req.mode != "dulm" && req.mode != "sorpa" && req.mode != "probe" && req.mode != "local") {
        err = "unknown mode " + req.mode + " after --mode (dulm, sorpa, probe or local)";
        return false;
      }
    }
    else if (a == "--dir") { if (!need(req.dir)) return false; }
    else if (a == "--input") { if (!need(req.input)) return false; }
    else if (a == "--charge" || a == "--mult" || a == "--strip-columns") {
      if (!need(v)) return false;
      int x;
      // Only the form of the number is tested here; the range of the multiplicity is tested after
      // the loop.
      if (!parse_int(v, x)) { err = "not a 4-byte integer after " + a + ": " + v; return false; }
      if (a == "--charge") req.charge = x;
      else if (a == "--mult") req.mult = x;
      else req.strip_columns = x;
    } else if (a == "--drop") {
      if (!need(v)) return false;
      if (!parse_real(v, req.drop) || req.drop < 0) { err = "bad value after --drop: " + v; return false; }
    } else if (a == "--iopt" || a == "--iprt") {
      if (!need(v)) return false;
      if (!parse_index_value(v, a == "--iopt" ? req.iopt : req.iprt, parse_int)) {
        err = "expected N=V with N in 1..500 and V a 4-byte integer after " + a + ": " + v;
        return false;
      }
    } else if (a == "--cut") {
      if (!need(v)) return false;
      // The shared parser allows indices up to 500, so the limit of 100 needs this extra test. The
      // map is ordered and earlier entries have passed, so a largest key above 100 is the one just
      // added: "150=1" is stored and then refused.
      if (!parse_index_value(v, req.cut, parse_real) || req.cut.rbegin()->first > 100) {
        err = "expected N=V with N in 1..100 and V a finite real after --cut: " + v;
        return false;
      }
    } else if (a == "--opt") {
      if (!need(v)) return false;
      if (!parse_index_value(v, req.opt, parse_real)) {
        err = "expected N=V with N in 1..500 and V a finite real after --opt: " + v;
        return false;
      }
    } else if (a == "--set") {
      if (!need(v)) return false;
      auto eq = v.find('=');
      int x;
      if (eq == std::string::npos || !parse_int(v.substr(eq + 1), x)) {
        err = "expected name=integer (a 4-byte integer) after --set: " + v;
        return false;
      }
      const std::string key = v.substr(0, eq);
      // The name is compared as typed, so capitals are refused here, whereas &gen names are put in
      // lower case first.
      if (!is_state_keyword(key)) {
        err = "unknown state keyword " + key + keyword_hint(key);
        return false;
      }
      req.keys[key] = x;
    } else if (a == "--pair") {
      if (!need(v)) return false;
      std::vector<std::string> w;
      split_words(v, w);
      PairSpec p;
      if (!pair_from_words(w, 0, p)) {
        err = "expected TYPE,A,B[,ATTR] after --pair: " + v;
        return false;
      }
      req.pairs.push_back(p);
      // This flag makes read_job_input ignore the pairs of the input file.
      req.pairs_given = true;
    } else if (a == "--formal") {
      if (!need(v)) return false;
      std::vector<std::string> w;
      split_words(v, w);
      FormalSpec f;
      // Without a third word, f.mult keeps the value it has in a fresh FormalSpec.
      if ((w.size() != 2 && w.size() != 3) || !parse_int(w[1], f.charge) || (w.size() == 3 && !parse_int(w[2], f.mult))) {
        err = "expected ATOM,CHARGE[,MULT] after --formal: " + v;
        return false;
      }
      f.atom = w[0];
      req.formal.push_back(f);
    } else if (a == "--bond" || a == "--no-bond") {
      if (!need(v)) return false;
      std::vector<std::string> w;
      split_words(v, w);
      // The two atoms are stored as words; whether they name atoms of the molecule cannot be
      // tested yet, as the geometry is read later.
      if (w.size() != 2) {
        err = "expected A,B after " + a + ": " + v;
        return false;
      }
      (a == "--bond" ? req.bond_add : req.bond_drop).emplace_back(w[0], w[1]);
    } else if (a == "--unit87") {
      req.unit87 = true;
    } else if (a == "--atomic-guess") {
      req.atomic_guess = true;
    } else if (a == "--atomic-guess-file") {
      if (!need(req.atomic_guess_file)) return false;
    } else {
      err = "unknown argument: " + a + " (tarvex_mkjob --help lists the options)";
      return false;
    }
  }
  // Conditions that span several options are tested after the loop, so the order of the arguments
  // does not matter.
  if (req.xyz.empty() || req.basis_file.empty() || req.basis.empty() || req.dir.empty()) {
    err = "--xyz, --basis-file, --basis and --dir are required";
    return false;
  }
  if (req.mult < 1) { err = "the multiplicity must be at least 1"; return false; }
  if (req.atomic_guess && !req.atomic_guess_file.empty()) {
    err = "--atomic-guess and --atomic-guess-file exclude each other";
    return false;
  }
  return true;
}

bool is_state_keyword(const std::string& name) {
  // This one list decides both what --set accepts and what is taken from &gen.
  static const char* const kKeys[] = {"iguess",   "igsssym",  "igssgvb",  "iham",     "ngvb",
                                      "noelec",   "locmeth1", "locmeth2", "locmeth3", "locmeth4",
                                      "locmode",  "iordlc",   "ixtrlc"};
  for (const char* k : kKeys)
    if (name == k) return true;
  return false;
}

bool read_job_input(JobSpec& req, std::string& err) {
  if (req.input.empty()) return true;
  std::ifstream f(req.input);
  if (!f) {
    err = "cannot open " + req.input;
    return false;
  }
  // Keys and pairs are collected apart and merged at the end, so a faulty file leaves req as it
  // was.
  std::map<std::string, int> keys;
  std::vector<PairSpec> pairs;
  std::string section, line;
  // This outlives the line loop, so a keyword and its value may stand on different lines. As "="
  // separates words, "iguess=3" arrives as the two words "iguess" and "3".
  std::vector<std::string> pending;  // words of &gen awaiting their partner
  int lineno = 0;
  while (std::getline(f, line)) {
    ++lineno;
    std::vector<std::string> w;
    split_words(line, w);
    // Pairs, by contrast, are gathered line by line: one line of &gvb holds one pair.
    std::vector<std::string> gvbline;
    for (std::size_t i = 0; i < w.size(); ++i) {
      const std::string& word = w[i];
      if (word[0] == '&' || word[0] == '$') {
        // Leaving &gen with a keyword still waiting would otherwise join it to the first word of a
        // later &gen section.
        if (section == "gen" && !pending.empty()) {
          err = req.input + " line " + std::to_string(lineno) + ": &gen keyword " + pending[0] + " has no value";
          return false;
        }
        // "&" or "&end" closes a section; "&name" opens one.
        section = lower(word.substr(1));
        // A lone "&" leaves an empty name, which already means no section.
        if (section == "end") section.clear();
        continue;
      }
      if (section == "gen") {
        pending.push_back(word);
        if (pending.size() < 2) continue;
        const std::string key = lower(pending[0]);
        int x;
        if (is_state_keyword(key)) {
          if (!parse_int(pending[1], x)) {
            err = req.input + " line " + std::to_string(lineno) + ": &gen " + key + " needs an integer (4 bytes): " + pending[1];
            return false;
          }
          keys[key] = x;
        } else {
          // An unknown keyword is reported but not refused. Its value is consumed with it, so the
          // words that follow still pair up correctly.
          std::fprintf(stderr, "tarvex_mkjob: &gen keyword %s is not one the job maker sets (left to the suite)\n",
                       key.c_str());
        }
        pending.clear();
      } else if (section == "gvb") {
        gvbline.push_back(word);
      }
    }
    // The pair is read only once the whole line is split, so "&gvb 1 C1 O2 &end" on a single line
    // works although the section is closed by then.
    if (!gvbline.empty()) {
      PairSpec p;
      if (!pair_from_words(gvbline, 2, p)) {
        err = req.input + " line " + std::to_string(lineno) + ": expected TYPE A B [ATTR [C1 C2]] in &gvb: " + line;
        return false;
      }
      pairs.push_back(p);
    }
  }
  // emplace leaves a key that is already present alone. Within the file, the last value of a
  // repeated keyword counts.
  for (const auto& [k, v] : keys) req.keys.emplace(k, v);  // the command line's values stand
  // The two sources of pairs are not mixed: a single --pair replaces the whole list of the file.
  if (!req.pairs_given) req.pairs = pairs;
  return true;
}

bool read_xyz(JobSpec& req, std::string& err) {
  std::ifstream f(req.xyz);
  if (!f) {
    err = "cannot open geometry file " + req.xyz;
    return false;
  }
  std::string line;
  int n = 0;
  // Only the leading integer of the line is used; text after it is ignored.
  if (!std::getline(f, line) || !(std::istringstream(line) >> n) || n < 1) {
    err = "geometry file " + req.xyz + ": the first line must hold the atom count";
    return false;
  }
  if (n > 200) {
    err = "geometry file " + req.xyz + ": " + std::to_string(n) + " atoms, at most 200 allowed";
    return false;
  }
  // The result is not tested: if the file ends here, the first atom line is missing and the loop
  // reports it.
  std::getline(f, line);  // comment line
  for (int k = 0; k < n; ++k) {
    if (!std::getline(f, line)) {
      err = "geometry file " + req.xyz + ": fewer atom lines than the count " + std::to_string(n);
      return false;
    }
    std::istringstream s(line);
    Atom a;
    // Anything after the third coordinate is ignored, so files with extra columns can be read.
    if (!(s >> a.symbol >> a.r[0] >> a.r[1] >> a.r[2]) || !std::isfinite(a.r[0]) || !std::isfinite(a.r[1]) ||
        !std::isfinite(a.r[2])) {
      err = "geometry file " + req.xyz + ": bad atom line: " + line;
      return false;
    }
    // The symbol must be bare: a label such as "C1" matches no element and is refused.
    a.z = atomic_number(a.symbol);
    if (a.z == 0) {
      err = "geometry file " + req.xyz + ": unknown element " + a.symbol;
      return false;
    }
    for (auto& x : a.r) x /= kBohrAngstrom;
    // Atoms are appended, so req.atoms must be empty on entry for its size to equal the count.
    // Lines beyond the count are not read.
    req.atoms.push_back(a);
  }
  return true;
}

}  // namespace tarvex::mkjob
