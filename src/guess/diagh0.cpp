#include "guess/diagh0.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "files/strip_store.h"
#include "frame/fatal.h"
#include "frame/memory.h"
#include "guess/atmorb.h"
#include "guess/guessrec.h"
#include "numlib/diablk.h"
#include "numlib/population.h"
#include "numlib/vecalg.h"
#include "print/matprint.h"
#include "recio/recio.h"
#include "state/blocks.h"

namespace tarvex {

namespace {

using I4 = std::int32_t;

constexpr I4 kAtomFuncs = 62;  // functions one atom of the atomic guesses may carry

// Symmetry classes, eigenvalues, the orbital order of the atom and its type list.
struct DiagScratch {
  FArray<I4, MXBF> t;
  FArray<double, MXBF> e;
  FArray<I4, MXBF> order;
  FArray<I4, MXBF> ltyp;
  FArray<double, kAtomFuncs, kAtomFuncs> tab;  // the atom's eigenvectors, 62 rows a column
};
DiagScratch g_dg;

I4 iout() { return IOUNIT.iout; }
std::size_t col(I4 n, I4 j) { return static_cast<std::size_t>(n) * static_cast<std::size_t>(j - 1); }

void put_ints(std::string_view title, const I4* v, I4 n) {
  recio::write_list(iout(), title);
  if (n > 0) recio::write(iout(), "(16I5)", recio::arr(v, static_cast<std::size_t>(n)));
}

void put_reals(std::string_view title, const double* v, I4 n) {
  recio::write_list(iout(), title);
  if (n > 0) recio::write(iout(), "(6F12.6)", recio::arr(v, static_cast<std::size_t>(n)));
}

// h := X' H0 X (also stored as strip 8), printed at ip > 5.
void h0_orthonormal(I4 ip, double* h, double* w1, double* w2) {
  const I4 n = JOBDIMS.nfb;
  RDSTRIP(n, n, 17, 0, h);
  ABANXN(h, 8, 1, 3, w1, w2);
  RDSTRIP(n, n, 8, 0, h);
  if (ip > 5) {
    recio::write_list(iout(), " Nfb, Mtrip ", n, RUNCTL.mtrip);
    OUTMAT2("H0 in diag", n, n, n, h);
  }
}

// Strip 6 := X U with U = h.
void orbitals_from_eigenvectors(double* h, double* w1, double* w2) {
  const I4 n = JOBDIMS.nfb;
  WRSTRIP(n, n, 6, 0, h);
  RDSTRIP(n, n, 1, 0, h);
  OOCNXN("n", h, 6, 6, w1, w2);
}

void with_work(void (*body)(double*, double*, double*)) {
  const std::int64_t n = JOBDIMS.nfb;
  const std::int64_t mt = RUNCTL.mtrip;
  std::int64_t ih = 0, i1 = 0, i2 = 0;
  FMALLOC("h0diagh0", 2, n * n, ih);
  FMALLOC("wk1diagh", 2, mt * n, i1);
  FMALLOC("wk2diagh", 2, mt * n, i2);
  body(bw_real(ih), bw_real(i1), bw_real(i2));
  FFREE(i2);
  FFREE(i1);
  FFREE(ih);
}

}  // namespace

void ZDIAGH0() { with_work(DIAGH0); }

void ZDIAGV() { with_work(DIAGV); }

void DIAGH0(double* h, double* w1, double* w2) {
  const I4 ip = JOBOPTS.iprt(10);
  const I4 n = JOBDIMS.nfb;
  h0_orthonormal(ip, h, w1, w2);
  I4* t = g_dg.t.data();
  SMALLE(CUTOFFS.cut(20), &isymso(1), t);
  ZDIABLK(1, 2, n, h, n, &GUESSORB.egss(1), t);
  if (ip > 2) {
    put_ints(" Isosy ", &isymso(1), n);
    put_ints(" Indx ", t, n);
    put_reals(" eigenvalues of H0", &GUESSORB.egss(1), n);
  }
  orbitals_from_eigenvectors(h, w1, w2);
}

void DIAGV(double* h, double* w1, double* w2) {
  if (MOLDIMS.natom != 1) {
    GIVEUP();
    recio::write_list(iout(), " ERROR ERROR ERROR ");
    SPLAT();
  }
  const I4 n = JOBDIMS.nfb;
  // The atom's eigenvectors are kept in a table of 62 rows; a larger atom would overrun it.
  if (n > kAtomFuncs) {
    GIVEUP();
    recio::write_list(iout(), " diagv: the atom has more basis functions than ", kAtomFuncs, n);
    SPLAT();
  }
  const I4 ip = JOBOPTS.iprt(10);
  h0_orthonormal(ip, h, w1, w2);
  I4* t = g_dg.t.data();
  SMALLE(CUTOFFS.cut(20), &isymso(1), t);
  I4 nuse = 0;
  for (I4 i = 1; i <= n; ++i) {
    if (t[i - 1] >= 1) ++nuse;
    if (t[i - 1] < 0) h[col(n, i) + (i - 1)] = 9000.0;
  }
  double* e = g_dg.e.data();
  ZDIABLK(1, 1, n, h, n, e, t);
  if (ip > 2) {
    put_ints(" Isosy ", &isymso(1), n);
    put_ints(" Indx ", t, n);
    put_reals(" eigenvalues of H0", e, n);
  }
  orbitals_from_eigenvectors(h, w1, w2);
  RDSTRIP(n, n, 6, 0, h);
  for (I4 j = 1; j <= nuse; ++j)
    std::memcpy(&g_dg.tab(1, j), h + col(n, j), static_cast<std::size_t>(n) * sizeof(double));

  // ORDERAT rewrites its type list: hand it a copy.
  for (I4 i = 1; i <= n; ++i) g_dg.ltyp(i) = t[i - 1];
  I4 norb = 0;
  const I4 one = 1;
  ORDERAT(one, nuse, norb, n, ECPDATA.necp(1), g_dg.ltyp.data(), g_dg.order.data());
  GUESSDIM.noccg = norb;
  for (I4 k = 1; k <= norb; ++k) {
    const I4 o = g_dg.order(k);
    GUESSORB.egss(k) = e[o - 1];
    recio::write_list(iout(), " N Egss ", k, GUESSORB.egss(k));
    std::memcpy(h + col(n, k), &g_dg.tab(1, o), static_cast<std::size_t>(n) * sizeof(double));
  }
  // The orbitals after the first noccg stay those of the full set above; the whole matrix is
  // written because a partial write would clear the rest of its last strip.
  WRSTRIP(n, n, 6, 0, h);
}

}  // namespace tarvex
