// The energy of a guess's density with psi4's integrals, beside those of psi4's core and SAD
// guesses (tm_energy_psi4.py), for tests run in a scratch directory.
#pragma once
#include <fstream>
#include <string>

#include "oracles/dulm_job.h"

namespace tarvex::dulmtest {

struct GuessEnergies {
  double guess = 0, core = 0, sad = 0;
};

// The guess orbitals C (all nfb columns, the job's functions) with ncore doubly and nopen singly
// occupied, of the molecule in xyz (angstrom) in psi4's basis `basis`. False when psi4 fails
// (its messages in psi4e.log).
inline bool psi4_guess_energies(const std::string& xyz, const std::string& basis, int charge, int mult, const Mat& C,
                                int ncore, int nopen, GuessEnergies& out) {
  {
    std::ofstream f("orbitals.txt");
    f.precision(17);
    for (double x : C) f << x << "\n";
  }
  const std::string py = "PYTHONPATH=/usr/lib/x86_64-linux-gnu /usr/bin/python3 " + kSrc +
                         "/tests/oracles/tm_energy_psi4.py " + xyz + " " + basis + " " + std::to_string(charge) + " " +
                         std::to_string(mult) + " orbitals.txt " + std::to_string(ncore) + " " +
                         std::to_string(nopen) + " >energies.txt 2>psi4e.log";
  if (testing::run_command(py) != 0) return false;
  std::ifstream e("energies.txt");
  std::string name;
  double v = 0;
  while (e >> name >> v) (name == "guess" ? out.guess : name == "core" ? out.core : out.sad) = v;
  return true;
}

}  // namespace tarvex::dulmtest
