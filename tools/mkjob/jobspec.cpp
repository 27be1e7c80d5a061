#include "mkjob/jobspec.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace tarvex::mkjob {

namespace {
const char* const kSymbols[104] = {
    "X",  "H",  "He", "Li", "Be", "B",  "C",  "N",  "O",  "F",  "Ne", "Na", "Mg", "Al", "Si",
    "P",  "S",  "Cl", "Ar", "K",  "Ca", "Sc", "Ti", "V",  "Cr", "Mn", "Fe", "Co", "Ni", "Cu",
    "Zn", "Ga", "Ge", "As", "Se", "Br", "Kr", "Rb", "Sr", "Y",  "Zr", "Nb", "Mo", "Tc", "Ru",
    "Rh", "Pd", "Ag", "Cd", "In", "Sn", "Sb", "Te", "I",  "Xe", "Cs", "Ba", "La", "Ce", "Pr",
    "Nd", "Pm", "Sm", "Eu", "Gd", "Tb", "Dy", "Ho", "Er", "Tm", "Yb", "Lu", "Hf", "Ta", "W",
    "Re", "Os", "Ir", "Pt", "Au", "Hg", "Tl", "Pb", "Bi", "Po", "At", "Rn", "Fr", "Ra", "Ac",
    "Th", "Pa", "U",  "Np", "Pu", "Am", "Cm", "Bk", "Cf", "Es", "Fm", "Md", "No", "Lr"};

bool parse_int(const std::string& s, int& v) {
  char* end = nullptr;
  long x = std::strtol(s.c_str(), &end, 10);
  if (s.empty() || *end != '\0') return false;
  v = static_cast<int>(x);
  return true;
}
bool parse_real(const std::string& s, double& v) {
  char* end = nullptr;
  v = std::strtod(s.c_str(), &end);
  return !s.empty() && *end == '\0';
}
// "N=V" with an index 1..500.
template <typename T, typename P>
bool parse_index_value(const std::string& s, std::map<int, T>& m, P parse) {
  auto eq = s.find('=');
  if (eq == std::string::npos) return false;
  int n;
  T v;
  if (!parse_int(s.substr(0, eq), n) || n < 1 || n > 500) return false;
  if (!parse(s.substr(eq + 1), v)) return false;
  m[n] = v;
  return true;
}
}  // namespace

const char* element_symbol(int z) { return (z >= 0 && z <= 103) ? kSymbols[z] : "X"; }

int atomic_number(const std::string& sym) {
  for (int z = 1; z <= 103; ++z) {
    const std::string s = kSymbols[z];
    if (s.size() != sym.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < s.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(s[i])) != std::tolower(static_cast<unsigned char>(sym[i])))
        same = false;
    if (same) return z;
  }
  return 0;
}

bool parse_args(int argc, char** argv, JobSpec& spec, std::string& err) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto need = [&](std::string& out) {
      if (i + 1 >= argc) {
        err = "missing value after " + a;
        return false;
      }
      out = argv[++i];
      return true;
    };
    std::string v;
    if (a == "--xyz") { if (!need(spec.xyz)) return false; }
    else if (a == "--basis-file") { if (!need(spec.basis_file)) return false; }
    else if (a == "--basis") { if (!need(spec.basis)) return false; }
    else if (a == "--mode") { if (!need(spec.mode)) return false; }
    else if (a == "--dir") { if (!need(spec.dir)) return false; }
    else if (a == "--input") { if (!need(spec.input)) return false; }
    else if (a == "--charge" || a == "--mult" || a == "--strip-columns") {
      if (!need(v)) return false;
      int x;
      if (!parse_int(v, x)) { err = "not an integer after " + a + ": " + v; return false; }
      if (a == "--charge") spec.charge = x;
      else if (a == "--mult") spec.mult = x;
      else spec.strip_columns = x;
    } else if (a == "--drop") {
      if (!need(v)) return false;
      if (!parse_real(v, spec.drop) || spec.drop < 0) { err = "bad value after --drop: " + v; return false; }
    } else if (a == "--iopt" || a == "--iprt") {
      if (!need(v)) return false;
      if (!parse_index_value(v, a == "--iopt" ? spec.iopt : spec.iprt, parse_int)) {
        err = "expected N=V with N in 1..500 after " + a + ": " + v;
        return false;
      }
    } else if (a == "--opt") {
      if (!need(v)) return false;
      if (!parse_index_value(v, spec.opt, parse_real)) {
        err = "expected N=V with N in 1..500 after --opt: " + v;
        return false;
      }
    } else if (a == "--set") {
      if (!need(v)) return false;
      auto eq = v.find('=');
      int x;
      if (eq == std::string::npos || !parse_int(v.substr(eq + 1), x)) {
        err = "expected name=integer after --set: " + v;
        return false;
      }
      spec.keys[v.substr(0, eq)] = x;
    } else {
      err = "unknown argument: " + a;
      return false;
    }
  }
  if (spec.xyz.empty() || spec.basis_file.empty() || spec.basis.empty() || spec.dir.empty()) {
    err = "--xyz, --basis-file, --basis and --dir are required";
    return false;
  }
  if (spec.mult < 1) { err = "the multiplicity must be at least 1"; return false; }
  return true;
}

bool read_xyz(JobSpec& spec, std::string& err) {
  std::ifstream f(spec.xyz);
  if (!f) {
    err = "cannot open geometry file " + spec.xyz;
    return false;
  }
  std::string line;
  int n = 0;
  if (!std::getline(f, line) || !(std::istringstream(line) >> n) || n < 1) {
    err = "geometry file " + spec.xyz + ": the first line must hold the atom count";
    return false;
  }
  if (n > 200) {
    err = "geometry file " + spec.xyz + ": " + std::to_string(n) + " atoms, at most 200 allowed";
    return false;
  }
  std::getline(f, line);  // comment line
  for (int k = 0; k < n; ++k) {
    if (!std::getline(f, line)) {
      err = "geometry file " + spec.xyz + ": fewer atom lines than the count " + std::to_string(n);
      return false;
    }
    std::istringstream s(line);
    Atom a;
    if (!(s >> a.symbol >> a.r[0] >> a.r[1] >> a.r[2])) {
      err = "geometry file " + spec.xyz + ": bad atom line: " + line;
      return false;
    }
    a.z = atomic_number(a.symbol);
    if (a.z == 0) {
      err = "geometry file " + spec.xyz + ": unknown element " + a.symbol;
      return false;
    }
    for (auto& x : a.r) x /= kBohrAngstrom;
    spec.atoms.push_back(a);
  }
  return true;
}

}  // namespace tarvex::mkjob
