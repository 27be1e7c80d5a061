// Whole-matrix runs of the integral classes from a test or a benchmark on a restored job: the
// J/K requests, the inputs the full-matrix driver lays out after ghgp_begin (the density in the
// package's order and its atom blocks, the requests' starting matrices, every function in the one
// strip), a random symmetric density, and the job's basis as libint2 shells.
#pragma once
#include <algorithm>
#include <array>
#include <cstddef>
#include <random>
#include <vector>

#include "files/strip_store.h"
#include "frame/memory.h"
#include "integrals/driver/entry.h"
#include "integrals/driver/tables.h"
#include "integrals/support/libint_oracle.h"
#include "state/blocks.h"

namespace tarvex::testing {

using Mat = std::vector<double>;

// Requests k = 1..nreq: matrix kind k (1 J, 2 K) of the density (label 5), written to label 30 + k.
inline void jk_requests(int nreq) {
  JKLIST.njk = nreq;
  for (int k = 1; k <= nreq; ++k) {
    JKLIST.jkty(k) = 0;
    JKLIST.jkwhat(k) = k;
    JKLIST.jkrec(k) = 30 + k;
  }
}

// Every function of the job in the one strip.
inline void whole_strip() {
  STRIPPOS.iatlo = 1;
  STRIPPOS.iathi = MOLDIMS.natom;
  STRIPPOS.icoloff = 0;
  for (int g = 1; g <= JOBDIMS.nfb; ++g) STRIPPOS.instrip(g) = 1;
}

// After ghgp_begin: the density (label 5) read back at iden in the package's order, its atom
// blocks at idena; the nreq request matrices at iaojk and their atom blocks at iatjk start as the
// density (a gradient run's starting values) or as zero; every function in the one strip.
inline void whole_matrix_inputs(const GhgpCall& c, int nreq, bool from_density) {
  const int n = JOBDIMS.nfb, natom = MOLDIMS.natom;
  const std::size_t nn = static_cast<std::size_t>(n) * n, nb = ATOMORBS.nbfat;
  const std::size_t na = nb * nb * natom;
  double* den = bw_real(c.iden);
  double* f = bw_real(c.iaojk);
  double* dena = bw_real(c.idena);
  double* fa = bw_real(c.iatjk);
  RDSTRIP(n, n, 5, 0, den);
  SWAPMAT(den);
  for (int k = 0; k < nreq; ++k) {
    if (from_density) std::copy(den, den + nn, f + nn * k);
    else std::fill(f + nn * k, f + nn * (k + 1), 0.0);
  }
  std::fill(fa, fa + na * nreq, 0.0);
  for (int a = 1; a <= natom; ++a)
    for (int j = 1; j <= ATFUNCS.nbfa(a); ++j)
      for (int i = 1; i <= ATFUNCS.nbfa(a); ++i) {
        const std::size_t b = (i - 1) + nb * ((j - 1) + nb * (a - 1));
        const double v = den[(ATFUNCS.ibfa(a) + i - 1) + n * static_cast<std::size_t>(ATFUNCS.ibfa(a) + j - 1)];
        dena[b] = v;
        if (from_density)
          for (int k = 0; k < nreq; ++k) fa[b + na * k] = v;
      }
  whole_strip();
}

// Exchange kept (on) or dropped for every pair of the job's atoms.
inline void mark_atom_pairs(bool on) {
  for (int a = 1; a <= MOLDIMS.natom; ++a)
    for (int b = 1; b <= MOLDIMS.natom; ++b) PAIRMARK(a, b) = on ? 1 : 0;
}

// A symmetric n x n matrix with elements uniform in [-1, 1].
inline Mat random_density(int n, std::mt19937_64& rng) {
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  Mat d(static_cast<std::size_t>(n) * n);
  for (int c = 0; c < n; ++c)
    for (int r = 0; r <= c; ++r) d[r + static_cast<std::size_t>(n) * c] = d[c + static_cast<std::size_t>(n) * r] = u(rng);
  return d;
}

// The job's basis as raw libint2 shells (coefficients cfprm) and the component factors cnrm
// that make them the program's functions; lex maps each program function (in the component
// order of the data file's ipow) to libint2's (lexicographic) function.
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
      // The program's component order of the level is the one the data file's ipow gives.
      const int code = l + 1, nc = (l + 1) * (l + 2) / 2;
      for (int c = 1; c <= nc; ++c) {
        const int ax = ANGTAB.ipow(c, code, 1) - 1, az = ANGTAB.ipow(c, code, 3) - 1;
        jb.lex.push_back(first + static_cast<std::size_t>((l - ax) * (l - ax + 1) / 2 + az));
      }
    }
  }
  return jb;
}

// d (program functions) in libint2's normalisation and component order.
inline Mat to_libint(const JobBasis& jb, const Mat& d) {
  const std::size_t n = jb.basis.nbf;
  Mat dt(d.size());
  for (std::size_t c = 0; c < n; ++c)
    for (std::size_t r = 0; r < n; ++r) {
      const std::size_t lr = jb.lex[r], lc = jb.lex[c];
      dt[lr + n * lc] = d[r + n * c] * jb.norm[lr] * jb.norm[lc];
    }
  return dt;
}

}  // namespace tarvex::testing
