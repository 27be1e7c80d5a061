// The atomic superposition guesses (iguess 10 and 11, 6-31G, the job maker's --atomic-guess) on
// closed-shell molecules as the geometry file has them, with two pairs of axes swapped and
// turned by two rotations: the guess energy (psi4's integrals) is the same in every orientation,
// and the occupied space holds psi4's RHF occupied space (smallest principal cosine). Benzene
// with its D6h symmetry file takes the RHF occupation without the Abelian-rerun request.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "oracles/dulm_job.h"
#include "state/blocks.h"

namespace {

using namespace tarvex;
using namespace tarvex::dulmtest;
using tarvex::testing::ScratchDir;
using tarvex::testing::slurp;
using tarvex::testing::spit;

const std::string kBasis = kSrc + "/examples/basis/6-31g.bas";

struct Molecule {
  const char* name;
  const char* atoms;  // symbol x y z (angstrom) lines
};

const Molecule kMolecules[] = {
    {"ethylene",
     "C 0 0 0.6695\nC 0 0 -0.6695\nH 0 0.9289 1.2321\nH 0 -0.9289 1.2321\nH 0 0.9289 -1.2321\nH 0 -0.9289 -1.2321\n"},
    {"butadiene",
     "C 1.117407 1.469596 0\nC 0 0.73 0\nC 0 -0.73 0\nC -1.117407 -1.469596 0\nH 2.101225 1.000338 0\n"
     "H 1.069862 2.558558 0\nH -0.908936 1.331611 0\nH 0.908936 -1.331611 0\nH -2.101225 -1.000338 0\n"
     "H -1.069862 -2.558558 0\n"},
    {"benzene",
     "C 1.39 0 0\nC 0.695 1.20377531126037 0\nC -0.695 1.20377531126037 0\nC -1.39 0 0\n"
     "C -0.695 -1.20377531126037 0\nC 0.695 -1.20377531126037 0\nH 2.48 0 0\nH 1.24 2.14774300138541 0\n"
     "H -1.24 2.14774300138541 0\nH -2.48 0 0\nH -1.24 -2.14774300138541 0\nH 1.24 -2.14774300138541 0\n"},
    {"acetylene", "C 0 0 0.6015\nC 0 0 -0.6015\nH 0 0 1.6615\nH 0 0 -1.6615\n"},
    {"co2", "C 0 0 0\nO 0 0 1.16\nO 0 0 -1.16\n"},
    {"hcn", "H 0 0 -1.064\nC 0 0 0\nN 0 0 1.156\n"},
    {"n2", "N 0 0 0.549\nN 0 0 -0.549\n"},
    {"formaldehyde", "C 0 0 0\nO 0 0 1.205\nH 0 0.943 -0.587\nH 0 -0.943 -0.587\n"},
    {"water", "O 0 0 0.1173\nH 0 0.7572 -0.4692\nH 0 -0.7572 -0.4692\n"},
};

using Rot = std::array<std::array<double, 3>, 3>;

Rot from_quaternion(double w, double x, double y, double z) {
  const double n = std::sqrt(w * w + x * x + y * y + z * z);
  w /= n, x /= n, y /= n, z /= n;
  return {{{1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)},
           {2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)},
           {2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)}}};
}

// As the file has it, x and y swapped, x and z swapped, two rotations.
const Rot kTurns[] = {
    {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
    {{{0, 1, 0}, {1, 0, 0}, {0, 0, 1}}},
    {{{0, 0, 1}, {0, 1, 0}, {1, 0, 0}}},
    from_quaternion(0.83, -0.31, 0.42, 0.17),
    from_quaternion(-0.26, 0.58, 0.11, -0.77),
};

std::string turned(const Molecule& m, const Rot& r) {
  std::istringstream in(m.atoms);
  std::string sym, body;
  int n = 0;
  double v[3];
  while (in >> sym >> v[0] >> v[1] >> v[2]) {
    char line[128];
    double w[3];
    for (int i = 0; i < 3; ++i) w[i] = r[i][0] * v[0] + r[i][1] * v[1] + r[i][2] * v[2];
    std::snprintf(line, sizeof line, "%s %.12f %.12f %.12f\n", sym.c_str(), w[0], w[1], w[2]);
    body += line;
    ++n;
  }
  return std::to_string(n) + "\n" + m.name + "\n" + body;
}

// Makes and runs the job in dir; appends "xyz orbfile nocc" of its guess to the oracle's list.
// The orbitals of the job's strip 6 go to dir/orbitals.txt.
void guess_job(const std::string& xyz, const std::string& dir, const std::string& options, std::string& list) {
  const std::string cmd = std::string(TARVEX_MKJOB) + " --xyz " + xyz + " --basis-file " + kBasis +
                          " --basis 6-31G " + options + " --dir " + dir + " >mkjob.log 2>&1";
  ASSERT_EQ(tarvex::testing::run_command(cmd), 0) << slurp("mkjob.log");
  ASSERT_EQ(run_tarvex(dir), 0) << slurp(dir + "/out");
  EXPECT_EQ(slurp(dir + "/out").find("Restart calculation with Abelian point group"), std::string::npos);
  load_job(dir);
  const int n = JOBDIMS.nfb, nocc = JOBDIMS.nocc;
  EXPECT_EQ(JOBDIMS.nopen, 0);
  const Mat C = read_strip(6, n);
  EXPECT_LT(orthonormality_error(C, read_strip(2, n), n, nocc), 1e-10);
  leave_job();
  std::ofstream f(dir + "/orbitals.txt");
  f.precision(17);
  for (std::size_t i = 0; i < static_cast<std::size_t>(n) * nocc; ++i) f << C[i] << "\n";
  list += xyz + " " + dir + "/orbitals.txt " + std::to_string(nocc) + "\n";
}

struct Result {
  double guess = 0, rhf = 0, cosine = 0;
};

// psi4's figures of the jobs in list, in its order.
std::vector<Result> oracle(const std::string& list) {
  spit("jobs.txt", list);
  const std::string py = "PYTHONPATH=/usr/lib/x86_64-linux-gnu /usr/bin/python3 " + kSrc +
                         "/tests/oracles/orientation_psi4.py 6-31G jobs.txt figures.txt >psi4o.log 2>&1";
  std::vector<Result> out;
  if (tarvex::testing::run_command(py) != 0) return out;
  std::ifstream in("figures.txt");
  for (Result r; in >> r.guess >> r.rhf >> r.cosine;) out.push_back(r);
  return out;
}

class AtomicGuessOrientation : public ::testing::TestWithParam<Molecule> {};

TEST_P(AtomicGuessOrientation, SameEnergyEveryWayRoundAndRhfOccupiedSpace) {
  ScratchDir scratch;
  if (!have_psi4()) GTEST_SKIP() << "psi4 is not installed";
  const Molecule& m = GetParam();
  constexpr int kNturn = sizeof kTurns / sizeof kTurns[0];
  const int iguesses[] = {10, 11};
  std::string list;
  for (int t = 0; t < kNturn; ++t) {
    const std::string xyz = "mol" + std::to_string(t) + ".xyz";
    spit(xyz, turned(m, kTurns[t]));
    for (int g : iguesses) {
      // The first job makes the guess file; the others take it.
      const std::string file = t == 0 && g == 10 ? "--atomic-guess" : "--atomic-guess-file job0_10/fort.14";
      const std::string dir = "job" + std::to_string(t) + "_" + std::to_string(g);
      guess_job(xyz, dir, "--set iguess=" + std::to_string(g) + " " + file, list);
      if (HasFatalFailure()) return;
    }
  }
  const std::vector<Result> r = oracle(list);
  ASSERT_EQ(r.size(), static_cast<std::size_t>(2 * kNturn)) << slurp("psi4o.log");
  for (int k = 0; k < 2; ++k) {
    std::string line = m.name + std::string(" iguess ") + std::to_string(iguesses[k]) + ":";
    for (int t = 0; t < kNturn; ++t) {
      const Result& x = r[static_cast<std::size_t>(2 * t + k)];
      char b[64];
      std::snprintf(b, sizeof b, " %.9f (%.4f)", x.guess, x.cosine);
      line += b;
      EXPECT_NEAR(x.guess, r[static_cast<std::size_t>(k)].guess, 1e-8) << "orientation " << t;
      EXPECT_NEAR(x.rhf, r[0].rhf, 1e-7) << "orientation " << t;
      EXPECT_GE(x.cosine, 0.9) << "orientation " << t;
      EXPECT_LT(x.rhf, x.guess);
    }
    std::printf("%s  RHF %.9f\n", line.c_str(), r[0].rhf);
  }
}

INSTANTIATE_TEST_SUITE_P(Molecules, AtomicGuessOrientation, ::testing::ValuesIn(kMolecules),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AtomicGuessSymmetry, BenzeneD6hTakesTheRhfOccupation) {
  ScratchDir scratch;
  if (!have_psi4()) GTEST_SKIP() << "psi4 is not installed";
  const std::string sym = std::string(TARVEX_TEST_DATA) + "/symmetry/benzene";
  std::string list;
  guess_job(sym + ".xyz", "job", "--set iguess=10 --atomic-guess --symmetry " + sym + ".lis", list);
  if (HasFatalFailure()) return;
  const std::vector<Result> r = oracle(list);
  ASSERT_EQ(r.size(), 1u) << slurp("psi4o.log");
  std::printf("benzene D6h iguess 10: %.9f (%.4f)  RHF %.9f\n", r[0].guess, r[0].cosine, r[0].rhf);
  EXPECT_GE(r[0].cosine, 0.9);
}

}  // namespace
