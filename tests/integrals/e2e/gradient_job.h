// Gradient runs of the whole package on a job-maker job: every class at once through the package
// entry (levj 5, levk 2, every atom pair marked), a fixed density D as the package's density and
// as each request's own matrix, the three class accumulators read back; libint2's gradients of
// E_J = tr(D J[D]) and E_K = tr(D K[D]) over the quartets of each class.
#pragma once
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "files/strip_store.h"
#include "integrals/driver/onecentre_job.h"
#include "integrals/e2e/class_runs.h"
#include "state/blocks.h"

namespace tarvex::testing {

// The water dimer and benzene (angstrom).
inline const char* kDimerXyz =
    "6\nwater dimer\nO -1.551007 -0.114520 0.000000\nH -1.934259 0.762503 0.000000\n"
    "H -0.599677 0.040712 0.000000\nO 1.350625 0.111469 0.000000\nH 1.680398 -0.373741 -0.758561\n"
    "H 1.680398 -0.373741 0.758561\n";
inline const char* kBenzeneXyz =
    "12\nbenzene\nC 0.000000 1.396792 0.0\nC 1.209657 0.698396 0.0\nC 1.209657 -0.698396 0.0\n"
    "C 0.000000 -1.396792 0.0\nC -1.209657 -0.698396 0.0\nC -1.209657 0.698396 0.0\n"
    "H 0.000000 2.484212 0.0\nH 2.151390 1.242106 0.0\nH 2.151390 -1.242106 0.0\n"
    "H 0.000000 -2.484212 0.0\nH -2.151390 -1.242106 0.0\nH -2.151390 1.242106 0.0\n";

using Grad = std::vector<double>;  // natom x 3, atom fastest

inline bool aabb_quartet(int a, int b, int c, int d) { return a == b && c == d && a != c; }
// One pair on one atom, the other on two (the bra atom may be one of them).
inline bool aabc_quartet(int a, int b, int c, int d) { return (a == b) != (c == d); }
// Of those, three shells on one atom and one on another, in every order: the combinations whose
// bra atom is one of the ket atoms, the only ones a marked pair adds K to outside whole-matrix
// processing.
inline bool aaab_quartet(int a, int b, int c, int d) {
  return aabc_quartet(a, b, c, d) && (a == c || a == d || b == c || b == d);
}
inline bool same_pair(int a, int b, int c, int d) {
  return std::min(a, b) == std::min(c, d) && std::max(a, b) == std::max(c, d);
}
// The four-centre drivers: <ab|ab> alone in strip mode, with <ab|ac> and <ab|cd> in full mode.
inline bool abab_quartet(int a, int b, int c, int d, bool full) {
  return a != b && c != d && (full || same_pair(a, b, c, d));
}

struct ClassGrads {
  std::array<Grad, kClasses> j, k;
};

inline Grad block_column(const RArr<MXATOM, 3>& g) {
  const int natom = MOLDIMS.natom;
  Grad v(3 * static_cast<std::size_t>(natom));
  for (int x = 1; x <= 3; ++x)
    for (int a = 1; a <= natom; ++a) v[(a - 1) + natom * (x - 1)] = g(a, x);
  return v;
}

inline ClassGrads read_accumulators() {
  ClassGrads g;
  const GradBlock* blocks[kClasses] = {&GRADAABB, &GRADAABC, &GRADABAB};
  for (int c = 0; c < kClasses; ++c) {
    g.j[c] = block_column(blocks[c]->gradj);
    g.k[c] = block_column(blocks[c]->gradk);
  }
  return g;
}

// The accumulators after one gradient run from zero: through the package entry, or the classes
// over whole matrices with the chosen <aa|bc> driver.
inline ClassGrads package_gradient(const Mat& d, bool full, bool entry, Aabc aabc) {
  GRADAABB = GRADAABC = GRADABAB = GradBlock{};
  if (entry) every_class_call(d, full, true);
  else multi_atom_classes(d, full, true, aabc);
  return read_accumulators();
}

// tr(D J[D]) and tr(D K[D]) of the package's J and K over the same classes.
inline std::pair<double, double> package_energies(const Mat& d, bool full, bool entry, Aabc aabc) {
  const int n = JOBDIMS.nfb;
  Mat j(d.size()), k(d.size());
  if (entry) {
    every_class_call(d, full, false);
    RDSTRIP(n, n, 31, 0, j.data());
    RDSTRIP(n, n, 32, 0, k.data());
  } else {
    multi_atom_classes(d, full, false, aabc, &j, &k);
  }
  double ej = 0, ek = 0;
  for (std::size_t e = 0; e < d.size(); ++e) {
    ej += d[e] * j[e];
    ek += d[e] * k[e];
  }
  return {ej, ek};
}

// libint2's gradients of E_J and E_K over the quartets take selects, D in its normalisation
// and component order.
inline std::pair<Grad, Grad> oracle_gradient(const Mat& d, const oracle::QuartetFilter& take) {
  const JobBasis jb = job_basis();
  const std::size_t n = jb.basis.nbf;
  Mat dt(d.size());
  for (std::size_t c = 0; c < n; ++c)
    for (std::size_t r = 0; r < n; ++r) dt[jb.lex[r] + n * jb.lex[c]] = d[r + n * c] * jb.norm[jb.lex[r]] * jb.norm[jb.lex[c]];
  Grad gj, gk;
  oracle::coulomb_exchange_gradient(jb.basis, dt, MOLDIMS.natom, take, &gj, &gk);
  return {gj, gk};
}

// The geometry xyz (angstrom) with atom a (1-based) moved by s bohr along direction x (1..3).
inline std::string displaced_xyz(const std::string& xyz, int a, int x, double s) {
  constexpr double kBohrAngstrom = 0.52917721067;  // the job maker's
  std::istringstream in(xyz);
  std::string line, out;
  std::getline(in, line);
  out += line + "\n";
  std::getline(in, line);
  out += line + "\n";
  for (int k = 1; std::getline(in, line); ++k) {
    std::istringstream f(line);
    std::string sym;
    double r[3];
    f >> sym >> r[0] >> r[1] >> r[2];
    if (k == a) r[x - 1] += s * kBohrAngstrom;
    char buf[160];
    std::snprintf(buf, sizeof buf, "%s %.15f %.15f %.15f\n", sym.c_str(), r[0], r[1], r[2]);
    out += buf;
  }
  return out;
}

inline double largest(const Grad& g) {
  double m = 0;
  for (double v : g) m = std::max(m, std::fabs(v));
  return m;
}

}  // namespace tarvex::testing
