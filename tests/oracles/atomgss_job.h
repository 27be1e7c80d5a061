// Test helpers of the atomic guess: the per-atom orthonormal functions of definite angular type
// that an earlier program of the suite leaves in strip 24 (with natxa and ltypxa), built here
// from the job's overlap, and the atomic initial-guess file of water's atoms.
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

// Level code and powers of basis function f (from its type code).
inline void function_shape(int f, int& code, int pw[3]) {
  const int t = ATFUNCS.ibftyp(f);
  code = 1;
  while (ANGTAB.LOFFSET(code + 1) < t) ++code;
  const int c = t - ANGTAB.LOFFSET(code);
  for (int m = 0; m < 3; ++m) pw[m] = ANGTAB.ipow(c, code, m + 1) - 1;
}

// Orthonormal functions of one angular type each for every atom (s, p up to d shells): the
// strip-24 matrix over the whole basis, natxa and ltypxa filled. Returns false for f shells.
inline bool build_atomic_functions(Mat& W) {
  const int n = JOBDIMS.nfb;
  const Mat S = dulmtest::read_strip(2, n);
  W.assign(static_cast<std::size_t>(n) * n, 0.0);
  for (int a = 1; a <= MOLDIMS.natom; ++a) {
    const int nb = ATFUNCS.nbfa(a), off = ATFUNCS.ibfa(a);
    std::vector<std::pair<int, std::vector<double>>> raw;  // (type, vector over the atom)
    auto unit = [&](int i) {
      std::vector<double> v(nb, 0.0);
      v[i] = 1.0;
      return v;
    };
    for (int i = 0; i < nb;) {
      int code, pw[3];
      function_shape(off + i + 1, code, pw);
      if (code == 1) {
        raw.push_back({1, unit(i)});
        ++i;
      } else if (code == 2) {
        raw.push_back({pw[0] ? 2 : (pw[1] ? 3 : 4), unit(i)});
        ++i;
      } else if (code == 3) {
        int xx = 0, yy = 0, zz = 0, xy = 0, xz = 0, yz = 0;
        for (int k = 0; k < 6; ++k) {
          int c2, p[3];
          function_shape(off + i + k + 1, c2, p);
          const int j = i + k;
          if (p[0] == 2) xx = j;
          else if (p[1] == 2) yy = j;
          else if (p[2] == 2) zz = j;
          else if (p[0] && p[1]) xy = j;
          else if (p[0] && p[2]) xz = j;
          else yz = j;
        }
        std::vector<double> v(nb, 0.0);
        v[xx] = 1, v[yy] = -1;
        raw.push_back({5, v});
        raw.push_back({6, unit(xz)});
        v.assign(nb, 0.0);
        v[zz] = 2, v[xx] = -1, v[yy] = -1;
        raw.push_back({7, v});
        raw.push_back({8, unit(yz)});
        raw.push_back({9, unit(xy)});
        v.assign(nb, 0.0);
        v[xx] = v[yy] = v[zz] = 1;
        raw.push_back({1, v});
        i += 6;
      } else {
        return false;
      }
    }
    auto dot = [&](const std::vector<double>& u, const std::vector<double>& v) {
      double s = 0;
      for (int i = 0; i < nb; ++i)
        for (int j = 0; j < nb; ++j) s += u[i] * S[(off + i) + static_cast<std::size_t>(n) * (off + j)] * v[j];
      return s;
    };
    int col = 0;
    for (int t = 1; t <= 16; ++t) {
      std::vector<std::vector<double>> done;
      for (auto& [ty, v] : raw) {
        if (ty != t) continue;
        for (int pass = 0; pass < 2; ++pass)
          for (const auto& u : done) {
            const double s = dot(u, v);
            for (int i = 0; i < nb; ++i) v[i] -= s * u[i];
          }
        const double nv = std::sqrt(dot(v, v));
        for (double& x : v) x /= nv;
        done.push_back(v);
        ++col;
        for (int i = 0; i < nb; ++i) W[(off + i) + static_cast<std::size_t>(n) * (off + col - 1)] = v[i];
        GUESSDIM.ltypxa(off + col) = t;
      }
    }
    GUESSDIM.natxa(a) = col;
  }
  return true;
}

// Prepares the job in dir for an atomic guess: strip 24 with natxa and ltypxa, strip 6 := X
// (what the earlier programs leave), the basis-set file as fort.11 and the atomic
// initial-guess file atmgss as fort.14. The working directory is left unchanged.
inline bool prepare_atomic_job(const std::string& dir, const std::string& atmgss,
                               const std::string& basis_file = kBasisDir + "/6-31g.bas") {
  namespace fs = std::filesystem;
  fs::copy_file(basis_file, dir + "/fort.11", fs::copy_options::overwrite_existing);
  if (!atmgss.empty()) fs::copy_file(atmgss, dir + "/fort.14", fs::copy_options::overwrite_existing);
  dulmtest::load_job(dir);
  Mat W;
  const bool ok = build_atomic_functions(W);
  if (ok) {
    const int n = JOBDIMS.nfb;
    WRSTRIP(n, n, 24, 0, W.data());
    const Mat X = dulmtest::read_strip(1, n);
    WRSTRIP(n, n, 6, 0, X.data());
  }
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
