// Test helpers: a prepared C1 job given an Abelian point group whose operations are sign
// changes of the coordinates (C2v, D2h with the axes of the frame), with a symmetry-adapted
// orthonormal basis X and symmetry-pure core-Hamiltonian orbitals.
#pragma once
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "files/datafile.h"
#include "files/strip_store.h"
#include "frame/memory.h"
#include "frame/scratch.h"
#include "numlib/lrot.h"
#include "recio/recio.h"
#include "state/blocks.h"
#include "support/scratch.h"
#include "support/start_blocks.h"

extern "C" void dsyev_(const char*, const char*, const int*, double*, const int*, double*, double*,
                       const int*, int*, std::size_t, std::size_t);

namespace tarvex::symtest {

using Mat = std::vector<double>;  // column-major

inline double& at(Mat& m, int n, int i, int j) { return m[(i - 1) + static_cast<std::size_t>(n) * (j - 1)]; }
inline double at(const Mat& m, int n, int i, int j) { return m[(i - 1) + static_cast<std::size_t>(n) * (j - 1)]; }

// Eigenvalues (ascending) and eigenvectors of the symmetric n x n matrix a.
inline void eigh(int n, Mat& a, std::vector<double>& w) {
  w.assign(n, 0.0);
  if (n == 0) return;
  int info = 0, lwork = -1;
  double q = 0;
  dsyev_("V", "U", &n, a.data(), &n, w.data(), &q, &lwork, &info, 1, 1);
  lwork = static_cast<int>(q);
  std::vector<double> work(lwork);
  dsyev_("V", "U", &n, a.data(), &n, w.data(), work.data(), &lwork, &info, 1, 1);
}

// c := op(a) op(b) for plain column-major matrices.
inline Mat mul(const Mat& a, int ar, int ac, bool ta, const Mat& b, int br, int bc, bool tb) {
  const int m = ta ? ac : ar, k = ta ? ar : ac, n = tb ? br : bc;
  (void)bc;
  Mat c(static_cast<std::size_t>(m) * n, 0.0);
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= m; ++i) {
      double s = 0.0;
      for (int q = 1; q <= k; ++q) s += (ta ? at(a, ar, q, i) : at(a, ar, i, q)) * (tb ? at(b, br, j, q) : at(b, br, q, j));
      at(c, m, i, j) = s;
    }
  return c;
}

// The component table of record 87 from the angular table.
inline void fill_icmpxyz() {
  for (int code = 1; code <= 9; ++code)
    for (int c = 1; c <= ANGTAB.NCARTL(code); ++c)
      icmpxyz(ANGTAB.ipow(c, code, 1), ANGTAB.ipow(c, code, 2), ANGTAB.ipow(c, code, 3)) = ANGTAB.LOFFSET(code) + c;
}

// Level code and component of a basis function's type code.
inline void type_code(int t, int& code, int& c) {
  code = 1;
  while (code < 9 && ANGTAB.LOFFSET(code + 1) < t) ++code;
  c = t - ANGTAB.LOFFSET(code);
}

// Shell items of every atom from the function type codes.
inline void fill_shells() {
  for (int a = 1; a <= MOLDIMS.natom; ++a) {
    ATSHELLS.nshat(a) = 0;
    for (int k = 1; k <= ATFUNCS.nbfa(a); ++k) {
      int code = 0, c = 0;
      type_code(ATFUNCS.ibftyp(ATFUNCS.ibfa(a) + k), code, c);
      if (c == 1) ATSHELLS.lshat(a, ++ATSHELLS.nshat(a)) = code;
    }
  }
}

struct SignGroup {
  std::string name;
  std::vector<std::array<int, 3>> ops;     // diagonal of each operation
  std::vector<std::string> opnames;
  std::vector<std::array<int, 3>> parity;  // irrep: character = prod of signs^parity
  std::vector<std::string> irreps;
};

inline SignGroup c2v() {
  return {"C2v",
          {{1, 1, 1}, {-1, -1, 1}, {1, -1, 1}, {-1, 1, 1}},
          {"E", "C2", "SGxz", "SGyz"},
          {{0, 0, 0}, {1, 1, 0}, {1, 0, 0}, {0, 1, 0}},
          {"A1", "A2", "B1", "B2"}};
}

inline SignGroup d2h() {
  SignGroup g{"D2h", {}, {}, {}, {}};
  const char* on[8] = {"E", "C2z", "C2y", "C2x", "i", "SGxy", "SGxz", "SGyz"};
  const std::array<int, 3> od[8] = {{1, 1, 1},   {-1, -1, 1}, {-1, 1, -1}, {1, -1, -1},
                                    {-1, -1, -1}, {1, 1, -1},  {1, -1, 1},  {-1, 1, 1}};
  for (int k = 0; k < 8; ++k) {
    g.ops.push_back(od[k]);
    g.opnames.push_back(on[k]);
  }
  g.parity = {{0, 0, 0}, {1, 1, 0}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}, {0, 0, 1}, {0, 1, 0}, {1, 0, 0}};
  g.irreps = {"Ag", "B1g", "B2g", "B3g", "Au", "B1u", "B2u", "B3u"};
  return g;
}

inline int character(const SignGroup& g, int op, int irrep) {
  int x = 1;
  for (int m = 0; m < 3; ++m)
    if (g.parity[irrep][m] && g.ops[op][m] < 0) x = -x;
  return x;
}

// Operations, atom images, names, one type per irrep, d to g matrices from GETLROT.
inline void set_group(const SignGroup& g, std::int32_t isymm) {
  fill_icmpxyz();
  fill_shells();
  const int nop = static_cast<int>(g.ops.size()), nt = static_cast<int>(g.irreps.size());
  SYMFLAGS.isymm = isymm;
  SYMOPS.nsymop = nop;
  SYMOPS.nirrep = nt;
  SYMOPS.nonabel = 0;
  SYMTYPES.nsymtyp = nt;
  SYMTYPES.grpnam = g.name;
  for (int k = 1; k <= nop; ++k) {
    SYMTYPES.opnam(k) = g.opnames[k - 1];
    SYMOPS.iopinv(k) = k;
    for (int j = 1; j <= 3; ++j)
      for (int i = 1; i <= 3; ++i) SYMOPS.symrot(i, j, k) = i == j ? g.ops[k - 1][i - 1] : 0.0;
    for (int a = 1; a <= MOLDIMS.natom; ++a) {
      SYMOPS.iopmap(a, k) = 0;
      for (int b = 1; b <= MOLDIMS.natom; ++b) {
        double d = 0.0;
        for (int m = 1; m <= 3; ++m) d += std::fabs(g.ops[k - 1][m - 1] * ATOMS.coord(a, m) - ATOMS.coord(b, m));
        if (d < 1e-8) SYMOPS.iopmap(a, k) = b;
      }
    }
    const std::int32_t ld6 = 6, ld10 = 10, ld15 = 15, t3 = 3, t4 = 4, t5 = 5, zero = 0;
    GETLROT(&SYMOPS.symrot(1, 1, k), &SYMOPS.dcrot(1, 1, k), ld6, t3, zero);
    GETLROT(&SYMOPS.symrot(1, 1, k), &SHELLROT.fcrot(1, 1, k), ld10, t4, zero);
    GETLROT(&SYMOPS.symrot(1, 1, k), &SHELLROT.gcrot(1, 1, k), ld15, t5, zero);
  }
  for (int t = 1; t <= nt; ++t) {
    SYMTYPES.symnam(t) = g.irreps[t - 1];
    SYMTYPES.nsyimg(t) = 1;
    SYMTYPES.mapirr(t) = t;
    SYMOPS.irrdim(t) = 1;
  }
}

// Projections onto each irrep of every basis function: column set per type, over the basis.
inline std::vector<Mat> projected_functions(const SignGroup& g) {
  const int n = JOBDIMS.nfb, nop = static_cast<int>(g.ops.size());
  std::vector<Mat> sets(g.irreps.size());
  for (std::size_t h = 0; h < g.irreps.size(); ++h) {
    Mat& v = sets[h];
    for (int a = 1; a <= MOLDIMS.natom; ++a)
      for (int k = 1; k <= ATFUNCS.nbfa(a); ++k) {
        int code = 0, c = 0;
        type_code(ATFUNCS.ibftyp(ATFUNCS.ibfa(a) + k), code, c);
        Mat col(n, 0.0);
        for (int op = 0; op < nop; ++op) {
          int s = character(g, op, static_cast<int>(h));
          for (int m = 1; m <= 3; ++m)
            if ((ANGTAB.ipow(c, code, m) - 1) % 2 == 1 && g.ops[op][m - 1] < 0) s = -s;
          const int b = SYMOPS.iopmap(a, op + 1);
          col[ATFUNCS.ibfa(b) + k - 1] += s;
        }
        double nrm = 0.0;
        for (double x : col) nrm += x * x;
        if (nrm > 0.5) v.insert(v.end(), col.begin(), col.end());
      }
  }
  return sets;
}

// X from per-type function sets (canonical orthonormalisation of each set in S, eigenvalues
// below 1e-10 of the largest dropped), strips 1 and 3, isymso, SEVAL, nbfsym. Returns the
// number of columns.
inline int install_x(const std::vector<Mat>& sets, const Mat& S) {
  const int n = JOBDIMS.nfb;
  Mat X(static_cast<std::size_t>(n) * n, 0.0);
  int col = 0;
  for (std::size_t h = 0; h < sets.size(); ++h) {
    const int k = static_cast<int>(sets[h].size() / n);
    nbfsym(static_cast<long>(h + 1)) = 0;
    if (k == 0) continue;
    Mat sv = mul(S, n, n, false, sets[h], n, k, false);
    Mat m = mul(sets[h], n, k, true, sv, n, k, false);
    std::vector<double> w;
    eigh(k, m, w);
    for (int q = k; q >= 1; --q) {
      if (w[q - 1] < 1e-10 * w[k - 1]) continue;
      ++col;
      for (int i = 1; i <= n; ++i) {
        double s = 0.0;
        for (int p = 1; p <= k; ++p) s += at(sets[h], n, i, p) * at(m, k, p, q);
        at(X, n, i, col) = s / std::sqrt(w[q - 1]);
      }
      isymso(col) = static_cast<std::int32_t>(h + 1);
      SEVAL(col) = w[q - 1];
      ++nbfsym(static_cast<long>(h + 1));
    }
  }
  for (int c = col + 1; c <= n; ++c) {
    isymso(c) = 0;
    SEVAL(c) = 0.0;
  }
  Mat XT(X.size());
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i) at(XT, n, j, i) = at(X, n, i, j);
  WRSTRIP(n, n, 1, 0, X.data());
  WRSTRIP(n, n, 3, 0, XT.data());
  return col;
}

inline Mat read_strip(int label, int ncol) {
  const std::int32_t n = JOBDIMS.nfb;
  Mat m(static_cast<std::size_t>(n) * ncol);
  RDSTRIP(n, ncol, label, 0, m.data());
  return m;
}

// Pure core-Hamiltonian orbitals over the basis: per type the eigenvectors of X_t' H X_t, all
// sorted by energy; type of each in `type`.
inline Mat pure_core_orbitals(std::vector<double>& e, std::vector<int>& type) {
  const int n = JOBDIMS.nfb;
  const Mat X = read_strip(1, n), H = read_strip(17, n);
  struct Orb { double e; int t; std::vector<double> c; };
  std::vector<Orb> orbs;
  int c0 = 0;
  for (int t = 1; t <= SYMTYPES.nsymtyp; ++t) {
    const int k = nbfsym(t);
    if (k == 0) continue;
    Mat Xt(X.begin() + static_cast<std::size_t>(n) * c0, X.begin() + static_cast<std::size_t>(n) * (c0 + k));
    Mat hx = mul(H, n, n, false, Xt, n, k, false);
    Mat f = mul(Xt, n, k, true, hx, n, k, false);
    std::vector<double> w;
    eigh(k, f, w);
    Mat c = mul(Xt, n, k, false, f, k, k, false);
    for (int q = 1; q <= k; ++q)
      orbs.push_back({w[q - 1], t, std::vector<double>(c.begin() + static_cast<std::size_t>(n) * (q - 1),
                                                        c.begin() + static_cast<std::size_t>(n) * q)});
    c0 += k;
  }
  std::stable_sort(orbs.begin(), orbs.end(), [](const Orb& a, const Orb& b) { return a.e < b.e; });
  Mat C;
  e.clear();
  type.clear();
  for (const auto& o : orbs) {
    C.insert(C.end(), o.c.begin(), o.c.end());
    e.push_back(o.e);
    type.push_back(o.t);
  }
  return C;
}

// Runs the job maker for the molecule in xyz (6-31G**) into dir; false when it failed.
inline bool make_job(const std::string& xyz, const std::string& dir, const std::string& extra = "") {
  const std::string src = TARVEX_SOURCE_DIR;
  const std::string cmd = std::string(TARVEX_MKJOB) + " --xyz " + xyz + " --basis-file " + src +
                          "/tests/data/basis/6-31g.bas --basis '6-31G**' --dir " + dir + " " + extra +
                          " >mkjob.log 2>&1";
  return testing::run_command(cmd) == 0;
}

// Restores the job in the working directory and opens the pool and scratch units; fresh closes
// every unit first (an earlier case may have left them connected). The blocks start as the test
// program started, so that what the data file does not carry (the symmetry records of a job
// without symmetry) is not left from an earlier test.
inline void load_job(bool fresh = true) {
  if (fresh) recio::close_all();
  testing::StartBlocks::restore();
  READIT();
  MEMINIT();
  INITIO();
}

inline const char* kEthyleneXyz =
    "6\nethylene\nC 0.0 0.0 0.6695\nC 0.0 0.0 -0.6695\nH 0.0 0.9289 1.2321\nH 0.0 -0.9289 1.2321\n"
    "H 0.0 0.9289 -1.2321\nH 0.0 -0.9289 -1.2321\n";

}  // namespace tarvex::symtest
