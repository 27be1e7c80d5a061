// gfortran as the oracle of the record layer: compiles and runs a small Fortran program in the
// current (scratch) directory.
#pragma once
#include <string>

namespace tarvex::testing {

// True when gfortran is on PATH.
bool have_gfortran();
// Writes `source` to prog.f90, compiles it and runs it; returns false (with the compiler's or the
// program's messages in `log`) when either step fails.
bool run_fortran(const std::string& source, std::string& log);
// A Fortran character literal holding s (quotes doubled); long texts are split with '//' and
// continuation lines.
std::string fortran_string(const std::string& s);

}  // namespace tarvex::testing
