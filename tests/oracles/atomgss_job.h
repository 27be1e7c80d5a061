// Test helpers of the atomic guess: a job ready for it, and the atomic initial-guess file of
// water's atoms.
#pragma once
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "oracles/dulm_job.h"

namespace tarvex::atomgsstest {

using dulmtest::Mat;

inline const std::string kData = std::string(TARVEX_TEST_DATA) + "/atomgss";
inline const std::string kBasisDir = std::string(TARVEX_TEST_DATA) + "/basis";

// Prepares the job in dir for an atomic guess: the job maker has left strip 24 with natxa and
// ltypxa and strip 6; this adds the basis-set file as fort.11 and the atomic initial-guess file
// atmgss as fort.14, and checks that the job carries strip 24. The working directory is left
// unchanged.
inline bool prepare_atomic_job(const std::string& dir, const std::string& atmgss,
                               const std::string& basis_file = kBasisDir + "/6-31g.bas") {
  namespace fs = std::filesystem;
  fs::copy_file(basis_file, dir + "/fort.11", fs::copy_options::overwrite_existing);
  if (!atmgss.empty()) fs::copy_file(atmgss, dir + "/fort.14", fs::copy_options::overwrite_existing);
  dulmtest::load_job(dir);
  const bool ok = STRIPDIR.indnxn(24) >= 0 && GUESSDIM.natxa(1) > 0;
  dulmtest::save_job();
  return ok;
}

// The atomic initial-guess file of O (triplet) and H in 6-31G from psi4's atomic ROHF orbitals,
// made in the working directory; the bundled copy when psi4 is not available.
inline std::string water_atmgss() {
  const std::string made = "atm_water.txt";
  const std::string script = std::string(TARVEX_SOURCE_DIR) + "/tests/oracles/atomgss_psi4.py";
  if (dulmtest::have_psi4() &&
      testing::run_command("PYTHONPATH=/usr/lib/x86_64-linux-gnu /usr/bin/python3 " + script +
                           " atoms 6-31g " + made + " O:3 H:2 > psi4atm.log 2>&1") == 0)
    return std::filesystem::absolute(made).string();
  return kData + "/water_631g.atm";
}

}  // namespace tarvex::atomgsstest
