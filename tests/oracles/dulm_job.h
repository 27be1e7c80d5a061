// Test helpers of the dulm and probe modes: real jobs from the job maker, the program run on
// them in a child process, and the job's state and strips read back in this process.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "files/datafile.h"
#include "files/strip_store.h"
#include "frame/memory.h"
#include "frame/scratch.h"
#include "recio/recio.h"
#include "state/blocks.h"
#include "support/scratch.h"

namespace tarvex::dulmtest {

using Mat = std::vector<double>;  // column-major

inline const std::string kSrc = TARVEX_SOURCE_DIR;
inline const std::string kWater = kSrc + "/examples/water/water.xyz";

inline std::string basis_file(const std::string& name) {
  return kSrc + "/tests/data/basis/" + (name.rfind("6-31", 0) == 0 ? "6-31g.bas" : "sto-3g.bas");
}

// Runs the job maker into dir (closed shell); extra: further options. False on failure.
inline bool make_job(const std::string& dir, const std::string& extra = "", const std::string& xyz = kWater,
                     const std::string& basis = "6-31G**") {
  const std::string cmd = std::string(TARVEX_MKJOB) + " --xyz " + xyz + " --basis-file " + basis_file(basis) +
                          " --basis '" + basis + "' --dir " + dir + " " + extra + " >mkjob.log 2>&1";
  return testing::run_command(cmd) == 0;
}

// Runs the program in the job directory dir; returns its exit status.
inline int run_tarvex(const std::string& dir) {
  const std::string cmd = "cd " + dir + " && " + TARVEX_EXE + " '*PATH*" +
                          std::filesystem::absolute(dir).string() + "/job' >console.txt 2>&1";
  const int st = testing::run_command(cmd);
  return st;
}

// Makes the job in dir with the job maker and runs it (dulm with the one-electron guess), the
// start of the jobs of the later modes. False on failure (the reason in *why).
inline bool make_guessed_job(const std::string& dir, std::string* why, const std::string& xyz = kWater,
                             const std::string& basis = "6-31G**") {
  if (!make_job(dir, "--set iguess=0", xyz, basis)) {
    *why = testing::slurp("mkjob.log");
    return false;
  }
  if (run_tarvex(dir) != 0) {
    *why = testing::slurp(dir + "/out");
    return false;
  }
  return true;
}

// Ethylene (angstrom), planar in the yz plane, C1 and C2 first.
inline const char* kEthyleneXyz =
    "6\nethylene\n"
    "C    0.000000    0.000000    0.669500\n"
    "C    0.000000    0.000000   -0.669500\n"
    "H    0.000000    0.928900    1.232100\n"
    "H    0.000000   -0.928900    1.232100\n"
    "H    0.000000    0.928900   -1.232100\n"
    "H    0.000000   -0.928900   -1.232100\n";

// Makes dir the working directory and restores its job in this process.
inline void load_job(const std::string& dir) {
  recio::close_all();
  std::filesystem::current_path(dir);
  READIT();
  MEMINIT();
  INITIO();
}

// Saves the state changed in this process back to the job and leaves its directory.
inline void save_job() {
  SAVEIT();
  recio::close_all();
  std::filesystem::current_path("..");
}

inline void leave_job() {
  recio::close_all();
  std::filesystem::current_path("..");
}

inline Mat read_strip(int label, int ncol) {
  const std::int32_t n = JOBDIMS.nfb;
  Mat m(static_cast<std::size_t>(n) * ncol);
  RDSTRIP(n, ncol, label, 0, m.data());
  return m;
}

inline double el(const Mat& m, int ld, int i, int j) { return m[(i - 1) + static_cast<std::size_t>(ld) * (j - 1)]; }

// op(a)' b-style products on small column-major matrices: c = a' b (a: n x p, b: n x q).
inline Mat atb(const Mat& a, const Mat& b, int n, int p, int q) {
  Mat c(static_cast<std::size_t>(p) * q, 0.0);
  for (int j = 0; j < q; ++j)
    for (int i = 0; i < p; ++i) {
      double s = 0.0;
      for (int k = 0; k < n; ++k) s += a[k + static_cast<std::size_t>(n) * i] * b[k + static_cast<std::size_t>(n) * j];
      c[i + static_cast<std::size_t>(p) * j] = s;
    }
  return c;
}
// c = a b (a: n x p, b: p x q).
inline Mat ab(const Mat& a, const Mat& b, int n, int p, int q) {
  Mat c(static_cast<std::size_t>(n) * q, 0.0);
  for (int j = 0; j < q; ++j)
    for (int k = 0; k < p; ++k) {
      const double bk = b[k + static_cast<std::size_t>(p) * j];
      for (int i = 0; i < n; ++i) c[i + static_cast<std::size_t>(n) * j] += a[i + static_cast<std::size_t>(n) * k] * bk;
    }
  return c;
}

// Largest |C' S C - I| over the first m columns of c (n rows).
inline double orthonormality_error(const Mat& c, const Mat& s, int n, int m) {
  const Mat sc = ab(s, c, n, n, m);
  const Mat g = atb(c, sc, n, m, m);
  double dev = 0.0;
  for (int j = 0; j < m; ++j)
    for (int i = 0; i < m; ++i) dev = std::max(dev, std::fabs(g[i + static_cast<std::size_t>(m) * j] - (i == j ? 1.0 : 0.0)));
  return dev;
}

// Mulliken populations of the d functions (types 5 to 10) of atom `atom` in orbitals lo..hi of
// c (nfb rows, at least hi columns) of the job in this process: all of them, and those of the
// mixed d functions alone (xy, xz, yz: each power at most 1, the t2g of an octahedron on the axes).
struct DPopulation {
  double all = 0, mixed = 0;
};
inline DPopulation d_population(const Mat& c, const Mat& s, int atom, int lo, int hi) {
  const int n = JOBDIMS.nfb;
  const Mat sc = ab(s, c, n, n, hi);
  DPopulation d;
  for (int mu = ATFUNCS.ibfa(atom) + 1; mu <= ATFUNCS.ibfa(atom) + ATFUNCS.nbfa(atom); ++mu) {
    const int t = ATFUNCS.ibftyp(mu);
    if (t < 5 || t > 10) continue;
    bool mixed = true;
    for (int m = 1; m <= 3; ++m) mixed = mixed && ANGTAB.ipow(t - ANGTAB.LOFFSET(3), 3, m) - 1 <= 1;
    for (int k = lo; k <= hi; ++k) {
      const double q = c[(mu - 1) + static_cast<std::size_t>(n) * (k - 1)] * sc[(mu - 1) + static_cast<std::size_t>(n) * (k - 1)];
      d.all += q;
      if (mixed) d.mixed += q;
    }
  }
  return d;
}

// Projector C C' over the first m columns, scaled by sqrt(S(i,i) S(j,j)).
inline Mat scaled_projector(const Mat& c, const Mat& s, int n, int m) {
  Mat p(static_cast<std::size_t>(n) * n, 0.0);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      double v = 0.0;
      for (int k = 0; k < m; ++k) v += c[i + static_cast<std::size_t>(n) * k] * c[j + static_cast<std::size_t>(n) * k];
      p[i + static_cast<std::size_t>(n) * j] = v * std::sqrt(s[i * (n + 1)] * s[j * (n + 1)]);
    }
  return p;
}

inline bool have_psi4() {
  return testing::run_command("PYTHONPATH=/usr/lib/x86_64-linux-gnu /usr/bin/python3 -c 'import psi4' >/dev/null 2>&1") == 0;
}
inline bool have_numpy() {
  return testing::run_command("/usr/bin/python3 -c 'import numpy' >/dev/null 2>&1") == 0;
}

}  // namespace tarvex::dulmtest
