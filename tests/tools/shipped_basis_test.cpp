// The shipped 6-31G family file (examples/basis/6-31g.bas) gives every element H to Kr the basis
// psi4 gives it: a job of the free atom from the job maker has psi4's number of functions and
// psi4's core-Hamiltonian guess orbital energies, in 6-31G** and, where the family has diffuse
// shells (H to Ca), in 6-31++G**.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "files/datafile.h"
#include "files/strip_store.h"
#include "frame/memory.h"
#include "frame/scratch.h"
#include "recio/recio.h"
#include "state/blocks.h"
#include "support/scratch.h"

// Fortran routine from LAPACK; the last two arguments are the lengths of its character arguments.
extern "C" void dsyev_(const char*, const char*, const int*, double*, const int*, double*, double*,
                       const int*, int*, std::size_t, std::size_t);

namespace {

using tarvex::testing::run_command;
using tarvex::testing::ScratchDir;
using tarvex::testing::slurp;
using tarvex::testing::spit;

const std::string kSrc = TARVEX_SOURCE_DIR;
// Ordered by atomic number, with element z at index z - 1. The test derives both the range of
// elements and the multiplicity from this position.
const char* const kElements[] = {"H",  "He", "Li", "Be", "B",  "C",  "N",  "O",  "F",  "Ne", "Na", "Mg",
                                 "Al", "Si", "P",  "S",  "Cl", "Ar", "K",  "Ca", "Sc", "Ti", "V",  "Cr",
                                 "Mn", "Fe", "Co", "Ni", "Cu", "Zn", "Ga", "Ge", "As", "Se", "Br", "Kr"};

// The core-guess orbital energies of the job in the working directory: eigenvalues of X' H0 X.
std::vector<double> job_core_energies() {
  using namespace tarvex;
  // The test loads one job after another in the same process, so units still connected to the
  // previous atom's files must be closed before reading.
  recio::close_all();
  READIT();
  MEMINIT();
  INITIO();
  const int n = JOBDIMS.nfb;
  std::vector<double> H(static_cast<std::size_t>(n) * n), X(H.size()), A(H.size(), 0.0);
  RDSTRIP(n, n, 17, 0, H.data());
  RDSTRIP(n, n, 1, 0, X.data());
  for (int a = 0; a < n; ++a)
    for (int b = 0; b < n; ++b) {
      long double s = 0;
      for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) s += X[i + a * n] * H[i + j * n] * X[j + b * n];
      A[a + b * n] = static_cast<double>(s);
    }
  std::vector<double> w(n);
  int info = 0, lwork = -1;
  double q;
  // Workspace query: lwork = -1 makes dsyev return the size it wants in q without touching the
  // matrix.
  dsyev_("N", "U", &n, A.data(), &n, w.data(), &q, &lwork, &info, 1, 1);
  lwork = static_cast<int>(q);
  std::vector<double> work(lwork);
  dsyev_("N", "U", &n, A.data(), &n, w.data(), work.data(), &lwork, &info, 1, 1);
  // Releases the job's files before the caller leaves the directory.
  recio::close_all();
  return w;
}

class ShippedBasis : public ::testing::TestWithParam<std::pair<const char*, int>> {};

// psi4 computes all atoms in one run, then each line of its output is checked against a job made
// for that atom. The parameter last is the highest atomic number to include.
TEST_P(ShippedBasis, EveryElementAsPsi4HasIt) {
  ScratchDir scratch;
  const auto [basis, last] = GetParam();
  if (run_command("PYTHONPATH=/usr/lib/x86_64-linux-gnu /usr/bin/python3 -c 'import psi4' >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "psi4 is not installed";
  std::string symbols;
  // He is used only with 6-31G**, so the second set covers 19 of the first 20 elements. Each
  // symbol gets a leading space, which separates the script's arguments and lets the final check
  // count atoms by counting spaces.
  for (int z = 1; z <= last; ++z)
    if (std::string(kElements[z - 1]) != "He" || std::string(basis) == "6-31G**") symbols += std::string(" ") + kElements[z - 1];
  ASSERT_EQ(run_command("PYTHONPATH=/usr/lib/x86_64-linux-gnu /usr/bin/python3 " + kSrc +
                        "/tests/tools/basis_atoms_psi4.py '" + basis + "' psi4.txt" + symbols + " >psi4.log 2>&1"),
            0)
      << slurp("psi4.log");
  std::ifstream in("psi4.txt");
  std::string line;
  int atoms = 0;
  while (std::getline(in, line)) {
    std::istringstream s(line);
    std::string sym;
    int n = 0;
    s >> sym >> n;
    std::vector<double> ref(n);
    for (auto& x : ref) s >> x;
    ++atoms;
    const std::filesystem::path dir = std::filesystem::absolute("job_" + sym);
    spit("atom.xyz", "1\n" + sym + "\n" + sym + " 0 0 0\n");
    // Finds the position of the symbol, so each symbol in psi4.txt must be one of kElements; the
    // increment after the loop turns the index into the atomic number.
    int z = 0;
    while (kElements[z] != sym) ++z;
    ++z;
    // A neutral atom has z electrons, and the multiplicity must fit their parity: oxygen, z = 8,
    // gets 1 and nitrogen, z = 7, gets 2. The core Hamiltonian does not depend on the occupation,
    // so the atom's true ground state is not needed.
    ASSERT_EQ(run_command(std::string(TARVEX_MKJOB) + " --xyz atom.xyz --basis-file " + kSrc +
                          "/examples/basis/6-31g.bas --basis '" + basis + "' --mult " + std::to_string(1 + z % 2) +
                          " --dir " + dir.string() + " >mkjob.log 2>&1"),
              0)
        << sym << "\n" << slurp("mkjob.log");
    const auto here = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    const std::vector<double> e = job_core_energies();
    // The next atom's files are written under relative names, so the loop has to return here each
    // time.
    std::filesystem::current_path(here);
    ASSERT_EQ(static_cast<int>(e.size()), n) << sym;
    double dev = 0;
    // Relative error for large energies and absolute for small ones: a reference of -600 allows
    // 6e-8, one of -0.5 allows 1e-10.
    for (int k = 0; k < n; ++k) dev = std::max(dev, std::fabs(e[k] - ref[k]) / std::max(1.0, std::fabs(ref[k])));
    EXPECT_LT(dev, 1e-10) << sym << " in " << basis;
  }
  // Without this, an output file that is empty or cut short would pass, since the loop checks only
  // the lines it finds.
  EXPECT_EQ(atoms, static_cast<int>(std::count(symbols.begin(), symbols.end(), ' ')));
}

// The test names depend on the index, so changing the order of the pairs would swap them.
INSTANTIATE_TEST_SUITE_P(Family, ShippedBasis,
                         ::testing::Values(std::make_pair("6-31G**", 36), std::make_pair("6-31++G**", 20)),
                         [](const auto& info) { return info.index == 0 ? std::string("b631gss") : std::string("b631ppgss"); });

}  // namespace
