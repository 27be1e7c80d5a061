// Real jobs from the job maker for the tests of the package entry, and libint2's J and K over
// the same basis as the oracle.
//
// load() restores the job and fills the Boys table, which is the caller's, as in the modes.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "files/datafile.h"
#include "files/strip_store.h"
#include "frame/memory.h"
#include "frame/scratch.h"
#include "integrals/driver/onecentre_pairs.h"
#include "integrals/support/libint_oracle.h"
#include "integrals/support/whole_matrix.h"
#include "numlib/boys_table.h"
#include "recio/recio.h"
#include "state/blocks.h"
#include "support/scratch.h"

namespace tarvex::testing {

using Mat = std::vector<double>;

inline std::string basis_path(const std::string& file) {
  const std::string here = std::string(TARVEX_SOURCE_DIR) + "/tests/integrals/driver/data/" + file;
  if (std::filesystem::exists(here)) return here;
  if (file[0] == '/') return file;
  return std::string(TARVEX_SOURCE_DIR) + "/tests/data/basis/" + file;
}

struct JobSpec {
  std::string name, xyz, basis_file, basis, extra;
};

// Water, water in cc-pVTZ (f on O), an oxygen atom with g functions, iron in 6-31G*, iron with a
// 15-primitive s shell.
inline const char* kWaterXyz = "3\nwater\nO 0.0 0.0 0.1173\nH 0.0 0.7572 -0.4692\nH 0.0 -0.7572 -0.4692\n";
inline const char* kOxygenXyz = "1\noxygen\nO 0.0 0.0 0.0\n";
inline const char* kIronXyz = "1\niron\nFe 0.0 0.0 0.0\n";

inline bool make_job(const JobSpec& s, const std::string& dir) {
  const std::string xyz = dir + ".xyz";
  std::ofstream(xyz) << s.xyz;
  const std::string cmd = std::string(TARVEX_MKJOB) + " --xyz " + xyz + " --basis-file " +
                          basis_path(s.basis_file) + " --basis '" + s.basis + "' --dir " + dir +
                          " " + s.extra + " >" + dir + ".log 2>&1";
  return run_command(cmd) == 0;
}

// Makes dir the working directory and restores its job (the job maker writes the atom kinds,
// the first function of every shell and the f normalisation ratios the package reads).
inline void load(const std::string& dir) {
  recio::close_all();
  std::filesystem::current_path(dir);
  READIT();
  MEMINIT();
  INITIO();
  static const bool boys = (FNU(BOYSTAB.data(), kBoysGrid, kBoysOrders), true);
  (void)boys;
}

inline void leave() {
  recio::close_all();
  std::filesystem::current_path("..");
}

// libint2's J and K of d over the quartets that take selects (one-centre by default), in the
// program's normalisation and component order.
inline void oracle_jk(const JobBasis& jb, const Mat& d, Mat* j, Mat* k,
                      const oracle::QuartetFilter& take = oracle::one_centre) {
  const std::size_t n = jb.basis.nbf;
  const Mat dt = to_libint(jb, d);
  Mat jl, kl;
  oracle::coulomb_exchange(jb.basis, dt, take, j ? &jl : nullptr, k ? &kl : nullptr);
  for (auto [m, l] : {std::pair{j, &jl}, std::pair{k, &kl}})
    if (m) {
      m->assign(n * n, 0.0);
      for (std::size_t c = 0; c < n; ++c)
        for (std::size_t r = 0; r < n; ++r) {
          const std::size_t lr = jb.lex[r], lc = jb.lex[c];
          (*m)[r + n * c] = (*l)[lr + n * lc] * jb.norm[lr] * jb.norm[lc];
        }
    }
}

inline double max_diff(const Mat& a, const Mat& b) {
  double m = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) m = std::max(m, std::fabs(a[i] - b[i]));
  return m;
}

}  // namespace tarvex::testing
