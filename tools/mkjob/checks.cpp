/*
 * Tests the basis and the geometry before any integral is computed, and writes the fixed record
 * that stands for an absent Hessian. The two checks return text rather than a status: an empty
 * string means passed, and the first fault found ends the check. The functions do not depend on
 * each other.
 */
#include "mkjob/checks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>

#include "mkjob/one_electron.h"

namespace tarvex::mkjob {

std::string check_atom_basis(int ia, const JobSpec& req, int ncong, const std::vector<std::int32_t>& nprcon,
                             const std::vector<double>& zash, const std::vector<double>& coef,
                             const std::vector<std::int32_t>& lash, int nashg) {
  const std::string where = "basis set " + req.basis + " of atom " + std::to_string(ia) + " (" +
                            element_symbol(req.atoms[ia - 1].z) + "), shell ";
  const std::string inconsistent = "inconsistent primitive counts for atom " + std::to_string(ia);
  // The cap at 8 keeps lmax within the nine letters used in the message.
  const int lmax = std::min(max_shell_level(), 8);
  int p = 0;
  for (int k = 0; k < ncong; ++k) {
    const std::string shell = where + std::to_string(k + 1);
    if (nprcon[k] < 1) return shell + " has no primitives";
    // With at least one primitive in the contraction, this test also makes the read of lash[p]
    // below valid.
    if (p + nprcon[k] > nashg) return inconsistent;
    const int level = lash[p];
    // Levels count from 1 for s. The clamp picks a letter inside the string even when the level
    // itself is out of range.
    if (level < 1 || level > lmax + 1)
      return shell + ": shell type " + std::string(1, "spdfghijk"[std::clamp(level, 1, 9) - 1]) + " is above " +
             "spdfghijk"[lmax] + ", the highest the job maker's integrals take";
    // p runs on across contractions, so the arrays are read once from front to back.
    for (int j = 0; j < nprcon[k]; ++j, ++p) {
      if (!std::isfinite(zash[p]) || zash[p] <= 0.0)
        return shell + ": exponent " + std::to_string(zash[p]) + " is not a finite positive number";
      if (!std::isfinite(coef[p])) return shell + ": a contraction coefficient is not finite";
      if (lash[p] != level) return "inconsistent shell levels for atom " + std::to_string(ia);
    }
  }
  // Primitives left over also mean wrong counts: contractions of 3 and 1 with nashg = 5 stop at p
  // = 4.
  if (p != nashg) return inconsistent;
  return "";
}

std::string check_atom_distances(const JobSpec& req) {
  const int natom = static_cast<int>(req.atoms.size());
  for (int a = 1; a <= natom; ++a)
    for (int b = a + 1; b <= natom; ++b) {
      double r2 = 0;
      for (int k = 0; k < 3; ++k) {
        const double d = req.atoms[a - 1].r[k] - req.atoms[b - 1].r[k];
        r2 += d * d;
      }
      // The negated comparison also catches a distance that is not a number, which a plain "less
      // than" would let through.
      if (!(std::sqrt(r2) >= kMinAtomDistance)) {
        char msg[200];
        std::snprintf(msg, sizeof msg, "atoms %d and %d of %s are %.6f angstrom apart, closer than 0.1 angstrom", a,
                      b, req.xyz.c_str(), std::sqrt(r2) * kBohrAngstrom);
        return msg;
      }
    }
  return "";
}

bool write_empty_hessian(const std::filesystem::path& p) {
  // The lengths are in bytes and enclose one 4-byte integer, so the file is 12 bytes long.
  const std::int32_t rec[3] = {4, 0, 4};  // record length, nh = 0, record length
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(rec), sizeof rec);
  return static_cast<bool>(f);
}

}  // namespace tarvex::mkjob
