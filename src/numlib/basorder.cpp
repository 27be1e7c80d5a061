// Basis-order conversions and the Tco orbitals.
#include "numlib/basorder.h"

#include <cstdlib>
#include <cstring>

#include "files/strip_store.h"
#include "frame/fatal.h"
#include "frame/memory.h"
#include "numlib/blasnames.h"
#include "numlib/vecalg.h"
#include "print/matprint.h"
#include "recio/recio.h"
#include "state/blocks.h"

namespace tarvex {

namespace {

std::int32_t iout() { return IOUNIT.iout; }

// External position of internal function i; 0 for none. A position outside 1..nfb is a
// corrupted table and ends the run.
std::int32_t position(std::int32_t i) {
  // The sign of idcn plays no part in the position, so -4 and 4 both mean place 4.
  const std::int32_t d = std::abs(DCNTAB.idcn(i));
  if (d > JOBDIMS.nfb) {
    GIVEUP();
    recio::write_list(iout(), " Bad basis-order entry: function, position ", i, DCNTAB.idcn(i));
    SPLAT();
  }
  return d;
}

// Integers 16 a line in 5 columns.
void int_lines(const std::int32_t* v, std::int32_t n) {
  // The last line takes what is left: n = 20 prints 16 and then 4 values, and n = 0 prints
  // nothing.
  for (std::int32_t b = 0; b < n; b += 16)
    recio::write(iout(), "(16i5)", recio::arr(v + b, static_cast<std::size_t>(n - b < 16 ? n - b : 16)));
}

// The conversion moves entries between rows, so it cannot run in place: each column goes to w1, is
// converted into w2 and is copied back. Only the first nfb rows change; lda must be at least nfb
// or columns would overlap.
template <typename Convert>
void convert_columns(double* a, std::int32_t lda, std::int32_t ncol, Convert conv) {
  const std::int32_t nfb = JOBDIMS.nfb;
  std::int64_t p1 = 0, p2 = 0;
  FMALLOC("condcn1 ", 2, nfb, p1);
  FMALLOC("condcn2 ", 2, nfb, p2);
  double* w1 = bw_real(p1);
  double* w2 = bw_real(p2);
  for (std::int32_t j = 0; j < ncol; ++j) {
    double* col = a + static_cast<std::size_t>(j) * lda;
    std::memcpy(w1, col, sizeof(double) * nfb);
    conv(w1, w2);
    std::memcpy(col, w2, sizeof(double) * nfb);
  }
  FFREE(p2);
  FFREE(p1);
}

}  // namespace

// Scatters src, so dst must be a different array. With idcn = (2, -1) and dcnfac = (2, 1), src =
// (6, 5) gives dst = (5, 3). If two functions name the same position, the later one wins.
void VECDCN(const double* src, double* dst) {
  const std::int32_t nfb = JOBDIMS.nfb;
  // Positions that no internal function maps to would otherwise keep old contents of dst.
  for (std::int32_t i = 0; i < nfb; ++i) dst[i] = 0.0;
  for (std::int32_t i = 1; i <= nfb; ++i) {
    const std::int32_t d = position(i);
    if (d > 0) dst[d - 1] = src[i - 1] / DCNTAB.dcnfac(i);
  }
}

// Gathers with the factor multiplied back, which undoes VECDCN when the nonzero positions are
// distinct: (5, 3) from the example there returns to (6, 5). A function with idcn 0 comes back as
// zero, so its value is lost in a round trip.
void DCNVEC(const double* src, double* dst) {
  const std::int32_t nfb = JOBDIMS.nfb;
  for (std::int32_t i = 1; i <= nfb; ++i) {
    const std::int32_t d = position(i);
    dst[i - 1] = d > 0 ? src[d - 1] * DCNTAB.dcnfac(i) : 0.0;
  }
}

void MATDCN(double* a, std::int32_t lda, std::int32_t ncol) { convert_columns(a, lda, ncol, VECDCN); }

void DCNMAT(double* a, std::int32_t lda, std::int32_t ncol) { convert_columns(a, lda, ncol, DCNVEC); }

void IVECDCN(std::int32_t* ivec, std::int32_t* itmp) {
  const std::int32_t nfb = JOBDIMS.nfb;
  recio::write_list(iout(), " Ifbtru ");
  int_lines(&DCNTAB.idcn(1), nfb);
  recio::write_list(iout(), " ivecin ");
  int_lines(ivec, nfb);
  for (std::int32_t a = 1; a <= nfb; ++a) {
    const std::int32_t g = ivec[a - 1];
    // The range test comes before position(g), which uses g as an index into idcn.
    if (g < 1 || g > nfb) {
      GIVEUP();
      recio::write_list(iout(), " Error in ivecdcn: function out of range ", a, g);
      SPLAT();
    }
    itmp[a - 1] = position(g);
    recio::write_list(iout(), " ig,ips,ipstru ", a, g, itmp[a - 1]);
  }
  recio::write_list(iout(), " itmp ");
  int_lines(itmp, nfb);
  // ivec is replaced only after the whole list has been translated and printed.
  for (std::int32_t a = 0; a < nfb; ++a) ivec[a] = itmp[a];
  recio::write_list(iout(), " ivecout ");
  int_lines(ivec, DCNTAB.nfbtru < nfb ? DCNTAB.nfbtru : nfb);
}

void PSBFSRT(std::int32_t* iperm) {
  for (std::int32_t ia = 1; ia <= MOLDIMS.natom; ++ia) {
    const std::int32_t start = ATFUNCS.ibfa(ia);
    // ibfa serves as a zero-based offset, the number of entries of iperm in front of this atom's
    // part.
    std::int32_t f = start;
    const std::int32_t nsh = CSHELLS.nsha(ia);
    std::int32_t k = 1;
    while (k <= nsh) {
      // A run: consecutive shells with the function count of its first; 4-function shells
      // stand alone.
      const std::int32_t v = CSHELLS.nbfcsh(ia, k);
      std::int32_t g = 1;
      if (v != 4)
        while (k + g <= nsh && CSHELLS.nbfcsh(ia, k + g) == v) ++g;
      // Component e of shell d goes to place d + g(e-1) of the run and names function (d-1)v + e.
      // Two 3-function shells at f = 0 give 1, 4, 2, 5, 3, 6.
      for (std::int32_t d = 1; d <= g; ++d)
        for (std::int32_t e = 1; e <= v; ++e) iperm[f + d + g * (e - 1) - 1] = f + (d - 1) * v + e;
      f += g * v;
      k += g;
    }
    recio::write_list(iout(), " PSBF : ia ", ia);
    int_lines(iperm + start, f - start);
  }
}

// Two products in sequence: strip 2 (S) acts on the orbitals of strip 6 and leaves the result in
// strip 9, then strip 3 (X') acts on strip 9 to give strip 23. The order matters, and the earlier
// contents of strip 9 are lost.
void GETTCO(double* a, double* w1, double* w2) {
  const std::int32_t nfb = JOBDIMS.nfb;
  RDSTRIP(nfb, nfb, 2, 0, a);
  OOCNXN("n", a, 6, 9, w1, w2);
  RDSTRIP(nfb, nfb, 3, 0, a);
  OOCNXN("n", a, 9, 23, w1, w2);
}

void ZGETTCO() {
  const std::int32_t nfb = JOBDIMS.nfb;
  // The sizes are formed in 64 bits because nfb * nfb exceeds a 32-bit integer from nfb = 46341.
  const std::int64_t nn = static_cast<std::int64_t>(nfb) * nfb;
  const std::int64_t ns = static_cast<std::int64_t>(RUNCTL.mtrip) * nfb;
  std::int64_t pa = 0, p1 = 0, p2 = 0;
  FMALLOC("gettco  ", 2, nn, pa);
  FMALLOC("wnxs1tco", 2, ns, p1);
  FMALLOC("wnxs2tco", 2, ns, p2);
  GETTCO(bw_real(pa), bw_real(p1), bw_real(p2));
  FFREE(p2);
  FFREE(p1);
  FFREE(pa);
}

void SETTCO(std::int32_t /*m*/, double* a, double* w1, double* w2) {
  const std::int32_t nfb = JOBDIMS.nfb;
  const std::int32_t nocc = JOBDIMS.nocc;
  if (nocc == JOBDIMS.ntrans) {
    RDSTRIP(nfb, nocc, 6, 0, w2);
    RDSTRIP(nfb, nfb, 2, 0, a);
    // w2 holds the orbitals here and is reused for the final product below, which is possible
    // because w1 then carries S C.
    SGEMM("N", "N", nfb, nocc, nfb, 1.0, a, nfb, w2, nfb, 0.0, w1, nfb);
    RDSTRIP(nfb, nfb, 3, 0, a);
    SGEMM("N", "N", nfb, nocc, nfb, 1.0, a, nfb, w1, nfb, 0.0, w2, nfb);
    WRSTRIP(nfb, nocc, 23, 0, w2);
  } else {
    GETTCO(a, w1, w2);
  }
}

void ZSETTCO() {
  const std::int32_t nfb = JOBDIMS.nfb;
  // The work arrays must suit both branches of SETTCO: nocc columns in core, mtrip for GETTCO.
  // With mtrip = 50 and nocc = 80 they get 80.
  const std::int32_t m = RUNCTL.mtrip > JOBDIMS.nocc ? RUNCTL.mtrip : JOBDIMS.nocc;
  std::int64_t pa = 0, p1 = 0, p2 = 0;
  FMALLOC("dumdiini", 2, static_cast<std::int64_t>(nfb) * nfb, pa);
  FMALLOC("evtmpdii", 2, static_cast<std::int64_t>(m) * nfb, p1);
  FMALLOC("evsldiin", 2, static_cast<std::int64_t>(m) * nfb, p2);
  SETTCO(m, bw_real(pa), bw_real(p1), bw_real(p2));
  FFREE(p2);
  FFREE(p1);
  FFREE(pa);
}

void MO2CO(std::int32_t lbl, double* a, double* w1, double* w2) {
  const std::int32_t nfb = JOBDIMS.nfb;
  RDSTRIP(nfb, nfb, 2, 0, a);
  // Forms S X in strip 9 from strip 1; the transposed orbitals are applied to it below.
  OOCNXN("n", a, 1, 9, w1, w2);
  // The orbital strip holds ntrans columns; the columns beyond are zero.
  const std::int32_t nt = JOBDIMS.ntrans < nfb ? JOBDIMS.ntrans : nfb;
  RDSTRIP(nfb, nt, 6, 0, a);
  for (std::int64_t k = static_cast<std::int64_t>(nt) * nfb; k < static_cast<std::int64_t>(nfb) * nfb; ++k)
    a[k] = 0.0;
  OOCNXN("t", a, 9, lbl, w1, w2);
  if (JOBOPTS.iprt(118) >= 2) {
    // Reuses a as the print buffer, so on return it holds the result instead of the orbitals when
    // printing is on.
    RDSTRIP(nfb, nfb, lbl, 0, a);
    OUTMAT2(" Tco,mo   ", nfb, nfb, nfb, a);
  }
}

}  // namespace tarvex
