// Real jobs from the job maker for the tests of the package entry, and libint2's J and K over
// the same basis as the oracle.
//
// The job maker leaves the atom kinds (record 21) and the first function of every shell
// (record 130) and the squared f normalisation ratios (record 59, words 5 and 6) empty; load()
// fills them the way the suite's earlier programs do: one kind per element, the atoms of a kind
// in atom order, the ratios 5 and 15. The Boys table is the caller's, as in the modes.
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
                          " --cut 28=1e-15 " + s.extra + " >" + dir + ".log 2>&1";
  return run_command(cmd) == 0;
}

// Makes dir the working directory and restores its job; fills the kinds and record 130.
inline void load(const std::string& dir) {
  recio::close_all();
  std::filesystem::current_path(dir);
  READIT();
  MEMINIT();
  INITIO();
  static const bool boys = (FNU(BOYSTAB.data(), kBoysGrid, kBoysOrders), true);
  (void)boys;
  FNORM.w59_1(5) = 5.0;
  FNORM.w59_1(6) = 15.0;
  AtkindsBlock& k = ATKINDS;
  k.nkind = 0;
  std::vector<int> zs;
  for (int a = 1; a <= MOLDIMS.natom; ++a) {
    int kind = 0;
    for (std::size_t q = 0; q < zs.size(); ++q)
      if (zs[q] == ATOMS.iatno(a)) kind = static_cast<int>(q) + 1;
    if (kind == 0) {
      zs.push_back(ATOMS.iatno(a));
      kind = ++k.nkind;
      k.nkat(kind) = 0;
    }
    k.kindat(a) = kind;
    ++k.nkat(kind);
  }
  int pos = 0;
  for (int kind = 1; kind <= k.nkind; ++kind) {
    k.kofs(kind) = pos + 1;
    for (int a = 1; a <= MOLDIMS.natom; ++a)
      if (k.kindat(a) == kind) k.katlst(++pos) = a;
  }
  for (int a = 1; a <= MOLDIMS.natom; ++a)
    for (int s = 1; s <= ATSHELLS.nshat(a); ++s)
      ISHBF(a, s) = BASPRIM.iprmfn(ATSHELLS.iprmlo(a, s), a) + 1;
}

inline void leave() {
  recio::close_all();
  std::filesystem::current_path("..");
}

// The job's basis as raw libint2 shells (coefficients cfprm) and the component factors cnrm
// that make them the program's functions. The package takes the main program's component order
// of d and f shells as xx, yy, zz, xy, xz, yz and xxx, yyy, zzz, xyy, xxy, xxz, xzz, yzz, yyz,
// xyz; lex maps each function of that order to libint2's (lexicographic) function.
struct JobBasis {
  oracle::OracleBasis basis;
  std::vector<double> norm;  // per libint2 function
  std::vector<std::size_t> lex;  // libint2 function of each program function
};

inline JobBasis job_basis() {
  JobBasis jb;
  for (int a = 1; a <= MOLDIMS.natom; ++a) {
    const std::array<double, 3> c = {ATOMS.coord(a, 1), ATOMS.coord(a, 2), ATOMS.coord(a, 3)};
    for (int s = 1; s <= ATSHELLS.nshat(a); ++s) {
      std::vector<double> ex, cf;
      for (int p = ATSHELLS.iprmlo(a, s); p <= ATSHELLS.iprmhi(a, s); ++p) {
        ex.push_back(BASPRIM.exprm(p, a));
        cf.push_back(BASPRIM.cfprm(p, a));
      }
      const int l = ATSHELLS.lshat(a, s) - 1;
      const std::size_t first = jb.basis.nbf;
      jb.basis.add(oracle::raw_shell(c, l, ex, cf), a);
      for (const auto& t : oracle::cart_components(l)) jb.norm.push_back(oracle::normc(t[0], t[1], t[2]));
      static const std::size_t d6[] = {0, 3, 5, 1, 2, 4};
      static const std::size_t f10[] = {0, 6, 9, 3, 1, 2, 5, 8, 7, 4};
      for (std::size_t q = 0; q < oracle::cart_components(l).size(); ++q)
        jb.lex.push_back(first + (l == 2 ? d6[q] : l == 3 ? f10[q] : q));
    }
  }
  return jb;
}

// libint2's J and K of d over the quartets that take selects (one-centre by default), in the
// program's normalisation and component order.
inline void oracle_jk(const JobBasis& jb, const Mat& d, Mat* j, Mat* k,
                      const oracle::QuartetFilter& take = oracle::one_centre) {
  const std::size_t n = jb.basis.nbf;
  Mat dt(d.size());
  for (std::size_t c = 0; c < n; ++c)
    for (std::size_t r = 0; r < n; ++r) {
      const std::size_t lr = jb.lex[r], lc = jb.lex[c];
      dt[lr + n * lc] = d[r + n * c] * jb.norm[lr] * jb.norm[lc];
    }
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

inline Mat random_density(int n, std::mt19937_64& rng) {
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  Mat d(static_cast<std::size_t>(n) * n);
  for (int c = 0; c < n; ++c)
    for (int r = 0; r <= c; ++r) d[r + static_cast<std::size_t>(n) * c] = d[c + static_cast<std::size_t>(n) * r] = u(rng);
  return d;
}

inline double max_diff(const Mat& a, const Mat& b) {
  double m = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) m = std::max(m, std::fabs(a[i] - b[i]));
  return m;
}

}  // namespace tarvex::testing
