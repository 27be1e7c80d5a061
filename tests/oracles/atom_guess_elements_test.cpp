// The atomic guesses on every element H to Kr alone, in 6-31G with the orbitals of the job
// maker's --atomic-guess (the spherically averaged atom). iguess 10 ends 0 with orthonormal
// orbitals, the atom's doubly and singly occupied counts, the s, p and d electrons (all and open)
// that filling the averaged atom's orbitals by their energies gives, and the energy of the guess
// file's orbitals so filled. That is the ground configuration but for the metals Sc to Ni, whose
// averaged 3d lies below the 4s: they put into 3d as many electrons as their multiplicity lets
// them (Sc d3, Ti d4, V d5, Mn to Ni d(n+1) s1), as a metal of formal charge 0 counts them;
// chromium d5 s1 once fell into d4 s1 5s1 (a needed d orbital beyond the kept ones: " bad index
// array in sortmatj "). The metal guess iguess 23 on Sc to Zn (the atom a fragment of formal
// charge 0) gives the same. Then Cr(CO)6 with iguess 10 and 23.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "oracles/dulm_job.h"
#include "oracles/guess_energy.h"
#include "state/blocks.h"

namespace {

using namespace tarvex;
using namespace tarvex::dulmtest;
using tarvex::testing::ScratchDir;
using tarvex::testing::slurp;
using tarvex::testing::spit;

// Writes bas with 6-31G for the elements (psi4's basis library); false on failure.
// The shipped 6-31G file (H to Kr), installed under the name the job is made with.
bool write_basis(const std::string& bas) {
  std::error_code ec;
  std::filesystem::copy_file(kSrc + "/examples/basis/6-31g.bas", bas, ec);
  return !ec;
}

// Electrons on the s, p and d functions.
struct Lpop {
  double s = 0, p = 0, d = 0;
};

struct Atom {
  const char* sym;
  int mult;
  Lpop all, open;  // the configuration of the guess
  int z() const { return static_cast<int>(std::lround(all.s + all.p + all.d)); }
};

// Ground configurations (Cr 3d5 4s1 and Cu 3d10 4s1; the others by filling order), but Sc to Ni.
const Atom kAtoms[] = {
    {"H", 2, {1, 0, 0}, {1, 0, 0}},     {"He", 1, {2, 0, 0}, {0, 0, 0}},    {"Li", 2, {3, 0, 0}, {1, 0, 0}},
    {"Be", 1, {4, 0, 0}, {0, 0, 0}},    {"B", 2, {4, 1, 0}, {0, 1, 0}},     {"C", 3, {4, 2, 0}, {0, 2, 0}},
    {"N", 4, {4, 3, 0}, {0, 3, 0}},     {"O", 3, {4, 4, 0}, {0, 2, 0}},     {"F", 2, {4, 5, 0}, {0, 1, 0}},
    {"Ne", 1, {4, 6, 0}, {0, 0, 0}},    {"Na", 2, {5, 6, 0}, {1, 0, 0}},    {"Mg", 1, {6, 6, 0}, {0, 0, 0}},
    {"Al", 2, {6, 7, 0}, {0, 1, 0}},    {"Si", 3, {6, 8, 0}, {0, 2, 0}},    {"P", 4, {6, 9, 0}, {0, 3, 0}},
    {"S", 3, {6, 10, 0}, {0, 2, 0}},    {"Cl", 2, {6, 11, 0}, {0, 1, 0}},   {"Ar", 1, {6, 12, 0}, {0, 0, 0}},
    {"K", 2, {7, 12, 0}, {1, 0, 0}},    {"Ca", 1, {8, 12, 0}, {0, 0, 0}},   {"Sc", 2, {6, 12, 3}, {0, 0, 1}},
    {"Ti", 3, {6, 12, 4}, {0, 0, 2}},   {"V", 4, {6, 12, 5}, {0, 0, 3}},    {"Cr", 7, {7, 12, 5}, {1, 0, 5}},
    {"Mn", 6, {7, 12, 6}, {1, 0, 4}},   {"Fe", 5, {7, 12, 7}, {1, 0, 3}},   {"Co", 4, {7, 12, 8}, {1, 0, 2}},
    {"Ni", 3, {7, 12, 9}, {1, 0, 1}},   {"Cu", 2, {7, 12, 10}, {1, 0, 0}},  {"Zn", 1, {8, 12, 10}, {0, 0, 0}},
    {"Ga", 2, {8, 13, 10}, {0, 1, 0}},  {"Ge", 3, {8, 14, 10}, {0, 2, 0}},  {"As", 4, {8, 15, 10}, {0, 3, 0}},
    {"Se", 3, {8, 16, 10}, {0, 2, 0}},  {"Br", 2, {8, 17, 10}, {0, 1, 0}},  {"Kr", 1, {8, 18, 10}, {0, 0, 0}},
};

bool is_metal(const Atom& a) {
  for (const char* m : {"Sc", "Ti", "V", "Cr", "Mn", "Fe", "Co", "Ni", "Cu", "Zn"})
    if (std::string(a.sym) == m) return true;
  return false;
}

// Mulliken populations of the s, p and d functions in the first ncore (doubly) and the next
// nopen (singly occupied) orbitals: all electrons and those of the open shells.
void populations(const Mat& C, const Mat& S, int n, int ncore, int nopen, Lpop& all, Lpop& open) {
  for (int k = 1; k <= ncore + nopen; ++k) {
    const double occ = k <= ncore ? 2.0 : 1.0;
    for (int mu = 1; mu <= n; ++mu) {
      double sc = 0;
      for (int nu = 1; nu <= n; ++nu) sc += S[(mu - 1) + static_cast<std::size_t>(n) * (nu - 1)] * el(C, n, nu, k);
      const double q = el(C, n, mu, k) * sc;
      const int t = ATFUNCS.ibftyp(mu);
      double& a = t == 1 ? all.s : t <= 4 ? all.p : all.d;
      double& o = t == 1 ? open.s : t <= 4 ? open.p : open.d;
      a += occ * q;
      if (k > ncore) o += q;
    }
  }
}

// The total energy on the element line of the guess file's first entry.
double file_energy(const std::string& atm) {
  std::istringstream in(slurp(atm));
  std::string line;
  std::getline(in, line);  // basis header
  std::getline(in, line);
  std::istringstream w(line);
  std::string sym;
  double e = 0;
  w >> sym >> e;
  return e;
}

// The orbitals of the guess file's first entry (n coefficients each) by ascending energy, the
// order in which the guess fills them on an atom alone: inner shells first, then the valence
// orbitals, the empty ones last.
Mat file_orbitals(const std::string& atm, int n) {
  std::istringstream in(slurp(atm));
  std::string line;
  std::getline(in, line);  // basis header
  std::getline(in, line);  // element line
  int iabf = 0, nelcor = 0;
  in >> iabf >> nelcor;
  std::vector<std::pair<double, std::vector<double>>> orbs;
  for (std::string num; in >> num && num.rfind("**", 0) != 0;) {
    double occ = 0, e = 0;
    in >> occ >> e;
    std::vector<double> c(static_cast<std::size_t>(iabf));
    for (double& x : c) in >> x;
    orbs.emplace_back(e, c);
  }
  std::stable_sort(orbs.begin(), orbs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  Mat C;
  for (const auto& o : orbs)
    for (int i = 0; i < n; ++i) C.push_back(i < iabf ? o.second[static_cast<std::size_t>(i)] : 0.0);
  return C;
}

struct Run {
  const Atom* a;
  int iguess;
};
void PrintTo(const Run& r, std::ostream* os) { *os << r.a->sym << "_" << r.iguess; }

class ElementGuess : public ::testing::TestWithParam<Run> {};

TEST_P(ElementGuess, GroundConfigurationEndToEnd) {
  ScratchDir scratch;
  if (!have_psi4()) GTEST_SKIP() << "psi4 is not installed";
  const Atom& a = *GetParam().a;
  const int iguess = GetParam().iguess;
  ASSERT_TRUE(write_basis("atom.bas"));
  spit("atom.xyz", std::string("1\n") + a.sym + " atom\n" + a.sym + " 0 0 0\n");
  const std::string formal = iguess == 23 ? " --formal 1,0," + std::to_string(a.mult) : "";
  ASSERT_EQ(tarvex::testing::run_command(std::string(TARVEX_MKJOB) +
                                         " --xyz atom.xyz --basis-file atom.bas --basis 6-31G --mult " +
                                         std::to_string(a.mult) + " --set iguess=" + std::to_string(iguess) +
                                         formal + " --atomic-guess --dir job >mkjob.log 2>&1"),
            0)
      << slurp("mkjob.log");
  ASSERT_EQ(run_tarvex("job"), 0) << slurp("job/out");
  EXPECT_NE(slurp("job/out").find("  end of program dulm\n"), std::string::npos);
  load_job("job");
  const int n = JOBDIMS.nfb, ncore = JOBDIMS.ncore, nopen = JOBDIMS.nopen;
  EXPECT_EQ(nopen, a.mult - 1);
  EXPECT_EQ(2 * ncore + nopen, a.z());
  const Mat C = read_strip(6, n), S = read_strip(2, n);
  EXPECT_LT(orthonormality_error(C, S, n, n), 1e-10);
  Lpop all, open;
  populations(C, S, n, ncore, nopen, all, open);
  leave_job();
  GuessEnergies e;
  ASSERT_TRUE(psi4_guess_energies("atom.xyz", "6-31G", 0, a.mult, C, ncore, nopen, e)) << slurp("psi4e.log");
  const double efile = file_energy("job/fort.14");
  std::printf("%s iguess %d: E(guess) %.6f  E(atomic SCF) %.6f  d %.3f (open %.3f)\n", a.sym, iguess, e.guess, efile,
              all.d, open.d);
  // The averaged 1s of hydrogen (half an electron of each spin) is more diffuse than the exact one.
  EXPECT_LT(e.guess, e.core + (std::string(a.sym) == "H" ? 0.01 : 1e-8));
  constexpr double kPop = 0.1;  // Cartesian d shells hold an s-like r2 part
  EXPECT_NEAR(all.s, a.all.s, kPop);
  EXPECT_NEAR(all.p, a.all.p, kPop);
  EXPECT_NEAR(all.d, a.all.d, kPop);
  EXPECT_NEAR(open.s, a.open.s, kPop);
  EXPECT_NEAR(open.p, a.open.p, kPop);
  EXPECT_NEAR(open.d, a.open.d, kPop);
  // One atom in its own basis: the guess is the file's orbitals, filled by energy. In the file's
  // configuration a determinant lies no higher than the average of the configuration (equal for a
  // closed shell, one electron or one hole); Sc to Ni fill another configuration.
  GuessEnergies f;
  ASSERT_TRUE(psi4_guess_energies("atom.xyz", "6-31G", 0, a.mult, file_orbitals("job/fort.14", n), ncore, nopen, f))
      << slurp("psi4e.log");
  EXPECT_NEAR(e.guess, f.guess, 1e-7);
  const bool ground = a.z() < 21 || a.z() > 28 || a.z() == 24;
  if (a.mult == 1) {
    EXPECT_NEAR(e.guess, efile, 1e-8);
  } else if (ground) {
    EXPECT_LT(e.guess, efile + 1e-8);
  }
}

std::vector<Run> runs() {
  std::vector<Run> r;
  for (const Atom& a : kAtoms) {
    r.push_back({&a, 10});
    if (is_metal(a)) r.push_back({&a, 23});
  }
  return r;
}
INSTANTIATE_TEST_SUITE_P(Elements, ElementGuess, ::testing::ValuesIn(runs()), [](const auto& info) {
  return std::string(info.param.a->sym) + "_" + std::to_string(info.param.iguess);
});

// Cr(CO)6 (octahedral, singlet; Cr-C 1.916, C-O 1.171 angstrom): with the metal's atomic
// orbitals from the guess file, iguess 10 and 23 end 0 with orthonormal orbitals, the closed
// shells of 108 electrons, a guess energy below psi4's core guess.
class ChromiumHexacarbonyl : public ::testing::TestWithParam<const char*> {};

TEST_P(ChromiumHexacarbonyl, SoundGuess) {
  ScratchDir scratch;
  if (!have_psi4()) GTEST_SKIP() << "psi4 is not installed";
  ASSERT_TRUE(write_basis("crco6.bas"));
  std::string xyz = "13\nCr(CO)6\nCr 0 0 0\n";
  for (int axis = 0; axis < 3; ++axis)
    for (double sign : {1.0, -1.0})
      for (const auto& [sym, r] : {std::pair{"C", 1.916}, std::pair{"O", 1.916 + 1.171}}) {
        double v[3] = {0, 0, 0};
        v[axis] = sign * r;
        char line[96];
        std::snprintf(line, sizeof line, "%s %.4f %.4f %.4f\n", sym, v[0], v[1], v[2]);
        xyz += line;
      }
  spit("crco6.xyz", xyz);
  ASSERT_EQ(tarvex::testing::run_command(std::string(TARVEX_MKJOB) +
                                         " --xyz crco6.xyz --basis-file crco6.bas --basis 6-31G --atomic-guess " +
                                         GetParam() + " --dir job >mkjob.log 2>&1"),
            0)
      << slurp("mkjob.log");
  ASSERT_EQ(run_tarvex("job"), 0) << slurp("job/out");
  load_job("job");
  const int n = JOBDIMS.nfb, ncore = JOBDIMS.ncore, nopen = JOBDIMS.nopen;
  EXPECT_EQ(ncore, 54);
  EXPECT_EQ(nopen, 0);
  const Mat C = read_strip(6, n), S = read_strip(2, n);
  EXPECT_LT(orthonormality_error(C, S, n, n), 1e-10);
  leave_job();
  GuessEnergies e;
  ASSERT_TRUE(psi4_guess_energies("crco6.xyz", "6-31G", 0, 1, C, ncore, nopen, e)) << slurp("psi4e.log");
  std::printf("Cr(CO)6 %s: E(guess) %.6f  E(psi4 core) %.6f\n", GetParam(), e.guess, e.core);
  EXPECT_LT(e.guess, e.core);
}

INSTANTIATE_TEST_SUITE_P(Guesses, ChromiumHexacarbonyl,
                         ::testing::Values("--set iguess=10", "--set iguess=23 --formal 1,0,1"),
                         [](const auto& info) { return info.index == 0 ? "iguess10" : "iguess23"; });

}  // namespace
