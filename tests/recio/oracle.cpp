/*
 * Turns Fortran source into a pass or fail: the text goes to a fixed file name, is compiled and
 * run through the shell, and the failing step's log comes back.
 */
#include "recio/oracle.h"

#include "support/scratch.h"

namespace tarvex::testing {

bool have_gfortran() {
  static const bool have = have_program("gfortran");
  return have;
}

bool run_fortran(const std::string& source, std::string& log) {
  spit("prog.f90", source);
  if (run_command("gfortran -fno-range-check -o prog prog.f90 > build.log 2>&1") != 0) {
    log = slurp("build.log");
    return false;
  }
  if (run_command("./prog > run.log 2>&1") != 0) {
    log = slurp("run.log");
    return false;
  }
  return true;
}

std::string fortran_string(const std::string& s) {
  std::string out = "'";
  std::size_t col = 0;
  for (char c : s) {
    // Counts characters of s, so a doubled quote is never split.
    if (col >= 60) {
      out += "' // &\n    '";
      col = 0;
    }
    out += c;
    if (c == '\'') out += '\'';
    ++col;
  }
  out += "'";
  return out;
}

}  // namespace tarvex::testing
