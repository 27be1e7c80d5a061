// The atomic initial-guess file of a job (unit 14 of the atomic guesses), made with psi4 by the
// script tarvex_atomgss.py that sits beside the job maker.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "mkjob/jobspec.h"
#include "mkjob/one_electron.h"

namespace tarvex::mkjob {

// Writes to `out` the atomic orbitals of every element of the molecule in the job's own basis
// (the shells of the element's first atom; shell_first: first function of each shell in the
// molecule, the atoms' function ranges from ATFUNCS). Works in a scratch folder beside `out`.
// False with the reason in err when psi4 or the script fails.
bool make_atomic_guess_file(const JobSpec& req, const std::vector<CShell>& shells,
                            const std::vector<int>& shell_first, const std::filesystem::path& out,
                            std::string& err);

// The shells of the elements in psi4's basis-file format (Cartesian functions), one block per
// element in the order of `atoms` (1-based atom numbers, one per element).
std::string psi4_shell_blocks(const JobSpec& req, const std::vector<CShell>& shells,
                              const std::vector<int>& shell_first, const std::vector<int>& atoms);

}  // namespace tarvex::mkjob
