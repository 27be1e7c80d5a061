/*
 * Measures how closely two orbital sets, and two sets of Coulomb, exchange and Fock matrices,
 * agree, and prints the findings. The orbital half reads both sets from strips, joins them through
 * S and reduces the overlap shell by shell, leaving its results in WVBRES. The matrix half uses
 * strips as its shared store: SAVEOJK files one set, INREDOJK the other, and CMPOJK then
 * transforms and compares them. CMPOJK writes Fock matrices over the J strips, so both sets must
 * be filed afresh before it runs again. The routines that begin with Z allocate work arrays around
 * the routine that does the work.
 */
#include "guess/wvcomp.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/ftext.h"
#include "files/inputfile.h"
#include "files/strip_store.h"
#include "frame/fatal.h"
#include "frame/memory.h"
#include "numlib/blasnames.h"
#include "numlib/sorts.h"
#include "numlib/svd.h"
#include "numlib/vecalg.h"
#include "print/orbprint.h"
#include "recio/recio.h"
#include "state/blocks.h"

namespace tarvex {

// WVCOMP refreshes sumsq alone, so after it avgerr, maxerr and sval still belong to the last
// WVBIORTH.
WvbresBlock WVBRES{};

namespace {

std::int32_t iout() { return IOUNIT.iout; }

// Element (i, j) (1-based) of a matrix with leading dimension ld.
inline double& el(double* a, std::int64_t ld, std::int64_t i, std::int64_t j) { return a[(i - 1) + (j - 1) * ld]; }

// First orbital of each shell, shells taking consecutive ranges.
std::int32_t shell_start(std::int32_t k) {
  // Shells of 2, 3 and 1 orbitals start at 1, 3 and 6. For k = 1 the loop does not run and the
  // start is 1.
  std::int32_t s = 1;
  for (std::int32_t l = 1; l < k; ++l) s += SHELLS.norbsh(l);
  return s;
}

void rows_6f(const double* m, std::int32_t ld, std::int32_t n) {
  std::vector<double> row(static_cast<std::size_t>(std::max(n, 0)));
  for (std::int32_t i = 0; i < n; ++i) {
    // m is stored by columns, so a row has to be gathered with stride ld before it can be written
    // as one array.
    for (std::int32_t j = 0; j < n; ++j) row[j] = m[i + static_cast<std::int64_t>(j) * ld];
    recio::write(iout(), "(6F12.6)", recio::arr(row.data(), row.size()));
  }
}

// S C over the first n columns of strip lbl: c := strip lbl, t := S c (s holds S).
void overlap_with(std::int32_t lbl, std::int32_t n, double* s, double* c, double* t) {
  // On return c still holds the strip and s holds S. Both callers then load the second orbital set
  // over c, which is allowed because t already carries the first set.
  const std::int32_t nfb = JOBDIMS.nfb;
  RDSTRIP(nfb, n, lbl, 0, c);
  RDSTRIP(nfb, nfb, 2, 0, s);
  SGEMM("n", "n", nfb, n, nfb, 1.0, s, nfb, c, nfb, 0.0, t, nfb);
}

// 4-character label of a basis function by its type code.
FText<4> function_label(std::int32_t i) {
  static constexpr const char* kLab[10] = {"S", "X", "Y", "Z", "XX", "YY", "ZZ", "XY", "XZ", "YZ"};
  // A code outside 1 to 10 gives an empty label instead of an index outside the table.
  const std::int32_t t = ATFUNCS.ibftyp(i);
  return FText<4>(t >= 1 && t <= 10 ? kLab[t - 1] : "");
}

// Atom a owns functions ibfa(a) + 1 to ibfa(a) + nbfa(a): with ibfa = 5 and nbfa = 3 these are 6,
// 7 and 8. The result is 0 when no atom's range holds i.
std::int32_t atom_of(std::int32_t i) {
  for (std::int32_t a = 1; a <= MOLDIMS.natom; ++a)
    if (i > ATFUNCS.ibfa(a) && i <= ATFUNCS.ibfa(a) + ATFUNCS.nbfa(a)) return a;
  return 0;
}

// INREDOJK carries on without a check after calling this, so it must never return; that rests on
// SPLAT ending the run.
[[noreturn]] void nbyn_error(std::string_view what) {
  GIVEUP();
  recio::write_list(iout(), " error reading wavefunction from .in file");
  recio::write_list(iout(), what);
  SPLAT();
}

}  // namespace

// ---------------------------------------------------------------- orbital sets

void ZWVBIORTH(const std::int32_t& a, const std::int32_t& b) {
  // Held in 64 bits so that n * n cannot overflow; in 32 bits it would from n = 46341 on.
  const std::int64_t n = JOBDIMS.nfb, no = JOBDIMS.nocc;
  std::int64_t i1 = 0, i2 = 0, i3 = 0, i4 = 0, i5 = 0;
  FMALLOC("olapbior", 2, n * n, i1);
  FMALLOC("evslbior", 2, n * no, i2);
  FMALLOC("tmpbiort", 2, n * no, i3);
  FMALLOC("uaabiort", 2, no * no, i4);
  FMALLOC("ubbbiort", 2, no * no, i5);
  WVBIORTH(a, b, bw_real(i1), bw_real(i2), bw_real(i3), bw_real(i4), bw_real(i5));
  // The blocks are released in the reverse of the order in which they were allocated, as in the
  // other wrappers here.
  FFREE(i5);
  FFREE(i4);
  FFREE(i3);
  FFREE(i2);
  FFREE(i1);
}

// Forms the nocc x nocc overlap of the two sets, clears what lies between different shells, and
// decomposes the rest. For orthonormal sets a singular value of 1 means a direction that both sets
// share, and smaller values mean a poorer match. uaa holds first the overlap and later the left
// vectors, and the other work arrays are reused too, so the order of the steps matters.
void WVBIORTH(const std::int32_t& a, const std::int32_t& b, double* olap, double* evsl, double* tmp,
              double* uaa, double* ubb) {
  const std::int32_t nfb = JOBDIMS.nfb, n = JOBDIMS.nocc, nshl = SHELLS.nshl;
  // A level above 1 adds the singular values to the print; above 3 it also adds the matrices and
  // the paired orbitals.
  const std::int32_t ip = JOBOPTS.iprt(114);
  recio::write_list(iout());
  recio::write_list(iout(), " Sum of squares of overlap of initial guess and");
  recio::write_list(iout(), " final wavefunction for each shell: ");
  recio::write_list(iout());
  // With no occupied orbitals only the heading is printed, and WVBRES keeps its earlier contents.
  if (n <= 0) return;

  // M(i, j) = Cb(:, i)' S Ca(:, j).
  overlap_with(a, n, olap, evsl, tmp);
  RDSTRIP(nfb, n, b, 0, evsl);
  SGEMM("t", "n", n, n, nfb, 1.0, evsl, nfb, tmp, nfb, 0.0, uaa, n);

  // Overlap between shells is removed before the decomposition and not merely reported. big keeps
  // the largest value removed, so that the print shows how much the shell-by-shell figures leave
  // out.
  double big = 0.0;
  for (std::int32_t j = 1; j <= n; ++j)
    for (std::int32_t i = 1; i <= n; ++i)
      if (SHELLS.ishorb(i) != SHELLS.ishorb(j)) {
        big = std::max(big, std::fabs(el(uaa, n, i, j)));
        el(uaa, n, i, j) = 0.0;
      }
  if (nshl > 1) {
    recio::write(iout(), "(A,F12.6)", " Largest overlap between different shell ", big);
    recio::write_list(iout());
  }

  // tiny keeps the division finite for a shell without orbitals, whose average error comes out as
  // 1. For 2 orbitals and a sum of 1.9 the average error is 0.1 / 2 = 0.05.
  const double tiny = double(1.0e-13f);
  for (std::int32_t k = 1; k <= nshl; ++k) {
    const std::int32_t c = SHELLS.norbsh(k), i0 = shell_start(k);
    double sum = 0.0;
    for (std::int32_t j = i0; j < i0 + c; ++j)
      for (std::int32_t i = i0; i < i0 + c; ++i) sum += el(uaa, n, i, j) * el(uaa, n, i, j);
    WVBRES.sumsq(k) = sum;
    WVBRES.avgerr(k) = (c + tiny - sum) / (c + tiny);
  }
  if (ip > 3) {
    recio::write_list(iout(), " Matrix Ca*S*Cb ");
    rows_6f(uaa, n, n);
  }

  double* w = &WVBRES.sval(1);
  // The decomposition works in place: uaa becomes the left vectors, which combine the orbitals of
  // b, and ubb receives the right vectors, which combine those of a. The overlap matrix is gone
  // afterwards, so the sums above have to be taken first.
  SVDCMP(uaa, n, n, n, n, w, ubb);
  if (ip > 1) {
    recio::write_list(iout(), " Eigenvalues of Ca*S*Cb ");
    recio::write(iout(), "(6F12.6)", recio::arr(w, static_cast<std::size_t>(n)));
  }
  if (ip > 3) {
    recio::write_list(iout(), " Matrix Uaa ");
    rows_6f(uaa, n, n);
    recio::write_list(iout(), " Matrix Ubb ");
    rows_6f(ubb, n, n);
  }

  for (std::int32_t k = 1; k <= nshl; ++k) {
    const std::int32_t c = SHELLS.norbsh(k), i0 = shell_start(k);
    // Values are assigned to shells by position, i0 to i0 + c - 1 for shell k. A smallest value of
    // 0.9 gives a maximum error of 1 - 0.81 = 0.19.
    double mk = 100000.0;
    for (std::int32_t i = i0; i < i0 + c; ++i) mk = std::min(mk, w[i - 1]);
    WVBRES.maxerr(k) = 1.0 - mk * mk;
  }

  recio::write_list(iout(), " shell    no of    sum square  avg error  max error");
  recio::write_list(iout(), " -----  orbitals   ----------   per orb   ---------");
  for (std::int32_t k = 1; k <= nshl; ++k)
    recio::write(iout(), "(1X,I4,4X,I4,4X,F10.4,2X,F10.4,2X,F10.4)", k, SHELLS.norbsh(k), WVBRES.sumsq(k),
                 WVBRES.avgerr(k), WVBRES.maxerr(k));
  recio::write_list(iout(), " ");

  if (ip > 3) {
    // Paired orbitals: (Cb U)_i' S (Ca V)_i = w_i.
    RDSTRIP(nfb, n, a, 0, olap);
    // S is no longer needed, so olap serves as the read buffer for each set in turn. Column i of
    // evsl (from a) and column i of tmp (from b) form the pair that belongs to w_i.
    SGEMM("n", "n", nfb, n, n, 1.0, olap, nfb, ubb, n, 0.0, evsl, nfb);
    RDSTRIP(nfb, n, b, 0, olap);
    SGEMM("n", "n", nfb, n, n, 1.0, olap, nfb, uaa, n, 0.0, tmp, nfb);
    for (std::int32_t i = 1; i <= n; ++i) {
      recio::write(iout(), "(I5,' Final orbital   : SVD Eigenvalue ',F12.6)", i, w[i - 1]);
      for (std::int32_t ia = 1; ia <= MOLDIMS.natom; ++ia)
        ATPRTEV(ia, 1, evsl + ATFUNCS.ibfa(ia) + static_cast<std::int64_t>(i - 1) * nfb, 0.05);
      recio::write(iout(), "(I5,' Initial orbital : SVD Eigenvalue ',F12.6)", i, w[i - 1]);
      for (std::int32_t ia = 1; ia <= MOLDIMS.natom; ++ia)
        ATPRTEV(ia, 1, tmp + ATFUNCS.ibfa(ia) + static_cast<std::int64_t>(i - 1) * nfb, 0.05);
    }
  }
}

void ZWVCOMP(const std::int32_t& a, const std::int32_t& b) {
  const std::int64_t n = JOBDIMS.nfb, no = JOBDIMS.nocc;
  std::int64_t i1 = 0, i2 = 0, i3 = 0;
  FMALLOC("olapwvco", 2, n * n, i1);
  FMALLOC("evslwvco", 2, n * no, i2);
  FMALLOC("tmpwvcom", 2, n * no, i3);
  WVCOMP(a, b, bw_real(i1), bw_real(i2), bw_real(i3));
  FFREE(i3);
  FFREE(i2);
  FFREE(i1);
}

// Uses the same overlap as WVBIORTH but sums its squares directly, so elements between shells are
// neither cleared nor reported.
void WVCOMP(const std::int32_t& a, const std::int32_t& b, double* olap, double* evsl, double* tmp) {
  const std::int32_t nfb = JOBDIMS.nfb, n = JOBDIMS.nocc, nshl = SHELLS.nshl;
  if (n > 0) {
    overlap_with(a, n, olap, evsl, tmp);
    RDSTRIP(nfb, n, b, 0, evsl);
    // The product goes over S, which is no longer needed. It is stored with leading dimension nfb,
    // not nocc, so the sums below must index it with nfb.
    SGEMM("t", "n", n, n, nfb, 1.0, evsl, nfb, tmp, nfb, 0.0, olap, nfb);
  }
  recio::write_list(iout(), " sum of squares of overlap of initial guess and");
  recio::write_list(iout(), " final wavefunction for each shell: ");
  recio::write_list(iout(), " ");
  recio::write_list(iout(), " shell   orbitals    overlap sum");
  for (std::int32_t k = 1; k <= nshl; ++k) {
    const std::int32_t c = SHELLS.norbsh(k), i0 = shell_start(k);
    // For orthonormal sets the sum reaches c when the orbitals of b in this shell span those of a,
    // and falls below c otherwise.
    double sum = 0.0;
    for (std::int32_t j = i0; j < i0 + c; ++j)
      for (std::int32_t i = i0; i < i0 + c; ++i) sum += el(olap, nfb, i, j) * el(olap, nfb, i, j);
    WVBRES.sumsq(k) = sum;
    recio::write(iout(), "(2X,I4,4X,I4,6X,F12.4)", k, c, sum);
  }
  recio::write_list(iout(), " ");
}

// ---------------------------------------------------------------- matrices of two runs

void SAVEOJK(const std::int32_t& mode) {
  const std::int32_t n = JOBDIMS.nfb;
  // Mode 3 takes both branches, and a mode outside 1 to 3 copies nothing. CMPOJK reads 3102 to
  // 3104, so J, K and the Fock matrix must all have been filed before it runs.
  if (mode == 1 || mode == 3) {
    COPYNXN(6, 3101, JOBDIMS.ntrans);
    COPYNXN(1001, 3102, n);
    COPYNXN(1002, 3103, n);
  }
  if (mode == 2 || mode == 3) COPYNXN(8, 3104, n);
}

void ZINREDOJK() {
  const std::int64_t n = JOBDIMS.nfb;
  std::int64_t ia = 0;
  FMALLOC("amatarch", 2, n * n, ia);
  INREDOJK(bw_real(ia));
  FFREE(ia);
}

// Looks for the section header, then takes keyword lines, each followed by a full matrix that is
// read into a and written to its strip. The keywords may come in any order and none is required; a
// line that starts with $ or & ends the section.
void INREDOJK(double* a) {
  constexpr int unit = 12;
  const std::int32_t n = JOBDIMS.nfb;
  // Rewinding a unit that is already open makes the search start at the top, wherever earlier
  // reads stopped.
  if (recio::inquire(unit).opened) recio::rewind(unit);
  // Each decimal digit counts one kind of matrix: J adds 1, K adds 10 and Fock adds 100, so one of
  // each gives 111. A repeated J block would give 2 in the last digit, and its later values
  // replace the earlier ones in the strip.
  CMPOPT.ijkread = 0;
  for (;;) {
    char head[5];
    if (recio::read(unit, "(A)", recio::Txt{head, 5}) != 0) nbyn_error(" start of $nbyn section not found");
    // Only the first five characters of a line are compared, so the header must start in column 1
    // and be in lower case.
    const std::string_view h(head, 5);
    if (h == "$nbyn" || h == "&nbyn") break;
  }
  Words80 words;
  for (;;) {
    std::int32_t nw = 0;
    RDLINE(unit, words, nw, 0);
    // This test also guards w1[0] below, which needs at least one word.
    if (nw == 0) nbyn_error(" end of $nbyn section not found");
    const std::string_view w1 = words(1).view();
    if (w1[0] == '$' || w1[0] == '&') return;
    std::int32_t lbl = 0;
    // Four characters decide, so longer words with the same start are accepted as well.
    if (w1.substr(0, 4) == "j-ao") {
      lbl = 3202;
      CMPOPT.ijkread += 1;
    } else if (w1.substr(0, 4) == "k-ao") {
      lbl = 3203;
      CMPOPT.ijkread += 10;
    } else if (w1.substr(0, 4) == "f-co") {
      lbl = 3204;
      CMPOPT.ijkread += 100;
    } else {
      nbyn_error(" end of $nbyn section not found");
    }
    // Each column is a read of its own and so starts on a new line. With n = 6 a column takes two
    // lines, of 4 and 2 values.
    for (std::int32_t j = 0; j < n; ++j)
      if (recio::read(unit, "(4F19.15)", recio::arr(a + static_cast<std::int64_t>(j) * n, static_cast<std::size_t>(n))) != 0)
        RDERROR(unit, "inredojk");
    WRSTRIP(n, n, lbl, 0, a);
  }
}

// The Fock matrix replaces J in strip lblj, while strip lblk keeps K. For J = 1.5, K = 0.5 and H0
// = -4 an element becomes 3 - 0.5 - 4 = -1.5. A second call on the same strips would take the Fock
// matrix for J.
void FORM2JMK(const std::int32_t& lblj, const std::int32_t& lblk, double* a, double* b) {
  const std::int32_t n = JOBDIMS.nfb;
  const std::int64_t nn = static_cast<std::int64_t>(n) * n;
  RDSTRIP(n, n, lblj, 0, a);
  RDSTRIP(n, n, lblk, 0, b);
  for (std::int64_t i = 0; i < nn; ++i) a[i] = 2.0 * a[i] - b[i];
  // b is free once K has been subtracted, so H0 can be loaded over it.
  RDSTRIP(n, n, 17, 0, b);
  for (std::int64_t i = 0; i < nn; ++i) a[i] = a[i] + b[i];
  WRSTRIP(n, n, lblj, 0, a);
}

void CMPOJK() {
  const std::int32_t n = JOBDIMS.nfb;
  const std::int64_t nn = static_cast<std::int64_t>(n) * n;
  // The last digit set to 1 adds the J and K comparisons, and the tens digit set to 1 adds the
  // shell-pair table. A value of 10 therefore gives the table for the Fock matrices only; the Fock
  // comparisons themselves run in every case.
  const std::int32_t d1 = JOBOPTS.iprt(142) % 10, d2 = (JOBOPTS.iprt(142) / 10) % 10;
  std::int64_t ia = 0, ib = 0, iw = 0;
  FMALLOC("amatcmps", 2, nn, ia);
  FMALLOC("bmatcmps", 2, nn, ib);
  FMALLOC("bmatcmps", 2, nn, iw);
  double* A = bw_real(ia);
  double* B = bw_real(ib);
  double* W = bw_real(iw);
  // Each routine called here loads both strips again, so none depends on what the one before left
  // in A and B. The density in strip 5 supplies the weights.
  auto ao_compare = [&](std::string_view title, std::int32_t l1, std::int32_t l2) {
    COMPNXN(title, l1, l2, A, B);
    if (d2 == 1) CMPNXN(l1, l2, A, B);
    COMPCO(title, l1, l2, 5, A, B, W);
  };
  // J and K have to be compared before the FORM2JMK calls, which overwrite 3102 and 3202.
  if (d1 == 1) {
    ao_compare("J-AO", 3202, 3102);
    ao_compare("K-AO", 3203, 3103);
  }
  FORM2JMK(3102, 3103, A, B);
  FORM2JMK(3202, 3203, A, B);
  ao_compare("F-AO", 3202, 3102);

  // Density and Fock matrices in the comparison orbitals.
  RDSTRIP(n, n, 5, 0, A);
  ABANXN(A, -1, 2, 2, B, W);
  ABANXN(A, -1, 3201, -1, B, W);
  // Strip 10 hands the transformed density to COMPCO as weights. It is filled again further down
  // for the orthonormal basis, so the F-MO comparison must be finished by then.
  WRSTRIP(n, n, 10, 0, A);
  // Both Fock matrices are transformed with the same orbitals, 3201, so a difference between them
  // comes from the matrices and not from the choice of orbitals.
  RDSTRIP(n, n, 3102, 0, A);
  ABANXN(A, 3102, 3201, -1, B, W);
  RDSTRIP(n, n, 3202, 0, A);
  ABANXN(A, 3202, 3201, -1, B, W);
  COMPMO("F-MO", 3202, 3102, A, B);
  COMPCO("F-MO", 3202, 3102, 10, A, B, W);

  // Density in the orthonormal basis.
  RDSTRIP(n, n, 5, 0, A);
  ABANXN(A, -1, 2, 2, B, W);
  ABANXN(A, -1, 1, 3, B, W);
  WRSTRIP(n, n, 10, 0, A);
  // Strips 3204 and 3104 are compared as they were filed, with no transformation here; only the
  // weights had to be brought into this basis.
  COMPCO("F-CO", 3204, 3104, 10, A, B, W);
  FFREE(iw);
  FFREE(ib);
  FFREE(ia);
}

// Lists the largest differences l1 - l2, first by size and then weighted with the density from
// strip ld, for the diagonal and for the lower triangle. The work arrays are altered while
// listing, but the strips stay unchanged.
void COMPCO(std::string_view title, const std::int32_t& l1, const std::int32_t& l2, const std::int32_t& ld,
            double* a, double* b, double* d) {
  const std::int32_t n = JOBDIMS.nfb;
  const FText<4> tt(title);
  RDSTRIP(n, n, l1, 0, a);
  RDSTRIP(n, n, l2, 0, b);
  RDSTRIP(n, n, ld, 0, d);
  recio::write_list(iout());
  // The third and fourth characters of the title choose the layout: "F-CO" and "F-MO" give orbital
  // rows with a weight column, and "J-AO" gives rows with atom and function labels.
  const std::string_view kind = tt.view().substr(2, 2);
  const bool co = kind == "CO", mo = kind == "MO", orb = co || mo;
  std::vector<double> wt(static_cast<std::size_t>(n)), da(wt.size()), db(wt.size()), df(wt.size()), key(wt.size());
  for (std::int32_t i = 1; i <= n; ++i) {
    da[i - 1] = el(a, n, i, i);
    db[i - 1] = el(b, n, i, i);
    df[i - 1] = da[i - 1] - db[i - 1];
    // For MO the diagonal of the first matrix stands in as the orbital energy; otherwise the
    // eigenvalue of S is taken. Only the orbital layouts print it.
    wt[i - 1] = mo ? da[i - 1] : SEVAL(i);
  }
  if (co) {
    recio::write_list(iout(), " Eigenvalue of  S ");
    recio::write(iout(), "(6F12.6)", recio::arr(&SEVAL(1), static_cast<std::size_t>(n)));
  }
  recio::write_list(iout(), " Diagonal of icomp=1 ", tt, l1);
  recio::write(iout(), "(6F12.6)", recio::arr(da.data(), da.size()));
  recio::write_list(iout(), " Diagonal of icomp=2 ", tt, l2);
  recio::write(iout(), "(6F12.6)", recio::arr(db.data(), db.size()));
  recio::write_list(iout(), " Difference of Diagonal ");
  recio::write(iout(), "(6F12.6)", recio::arr(df.data(), df.size()));

  std::vector<std::int32_t> idx(wt.size());
  auto diag_list = [&](std::string_view head, bool weighted) {
    recio::write_list(iout(), head);
    for (std::int32_t i = 1; i <= n; ++i) {
      const double dd = el(d, n, i, i);
      // The keys are negated because INDEXX ranks in ascending order. Differences of 0.1 and -0.5
      // give keys -0.1 and -0.5, so the second is listed first.
      key[i - 1] = weighted ? -std::fabs(df[i - 1] * dd) : -std::fabs(df[i - 1]);
    }
    INDEXX(n, key.data(), idx.data());
    for (std::int32_t k = 0; k < std::min(n, 80); ++k) {
      const std::int32_t i = idx[k];
      const double dd = el(d, n, i, i);
      if (orb)
        recio::write(iout(), "(I5,5F12.6)", i, wt[i - 1], da[i - 1], db[i - 1], df[i - 1], dd);
      else
        recio::write(iout(), "(I5,I4,1X,A4,5F12.6)", i, atom_of(i), function_label(i), da[i - 1], db[i - 1],
                     df[i - 1], dd);
    }
  };
  diag_list(" Largest difference of Diagonal elements", false);
  diag_list(" Largest den*difference of Diagonal elements", true);
  double etot = 0.0, sq = 0.0;
  for (std::int32_t i = 1; i <= n; ++i) {
    // The sign is kept, so errors of opposite sign cancel in the energy, whereas the squares for
    // the RMS only add up.
    etot += el(d, n, i, i) * df[i - 1];
    sq += df[i - 1] * df[i - 1];
  }
  recio::write_list(iout(), " Total Diagonal energy error ", etot);
  recio::write_list(iout(), " RMS Diagonal error ", std::sqrt(sq / (n + 1.0e-12)));

  // Off-diagonal pairs i > j, one at a time by the largest value; a listed pair is cleared.
  const std::int64_t npair = static_cast<std::int64_t>(n) * (n - 1) / 2;
  // For n = 5 all 10 pairs are listed; for n = 10 there are 45 and the list stops at 40.
  const std::int32_t nlist = static_cast<std::int32_t>(std::min<std::int64_t>(npair, 40));
  auto off_row = [&](std::int32_t i, std::int32_t j, double last) {
    const double x = el(a, n, i, j), y = el(b, n, i, j);
    if (orb)
      recio::write(iout(), "(2I4,6F12.6)", i, j, wt[i - 1], wt[j - 1], x, y, x - y, last);
    else
      recio::write(iout(), "(2I4,2X,2A4,4F12.6)", i, j, function_label(i), function_label(j), x, y, x - y, last);
  };
  // Scans the lower triangle once and returns the pair with the largest value. The factor 2 stands
  // for the mirrored element, so the matrices are taken to be symmetric. As best starts below
  // zero, the first pair is accepted even if its difference is 0, and on a tie the earlier pair
  // stays. Totals are added up only when pointers are passed.
  auto search = [&](bool weighted, double* etot_out, double* sq_out) {
    std::int32_t bi = 2, bj = 1;
    double best = -1.0;
    for (std::int32_t i = 2; i <= n; ++i)
      for (std::int32_t j = 1; j < i; ++j) {
        const double df2 = el(a, n, i, j) - el(b, n, i, j);
        const double v = weighted ? std::fabs(2.0 * el(d, n, i, j) * df2) : std::fabs(df2);
        if (etot_out) {
          *etot_out += 2.0 * el(d, n, i, j) * df2;
          *sq_out += df2 * df2;
        }
        if (v > best) {
          best = v;
          bi = i;
          bj = j;
        }
      }
    return std::make_pair(bi, bj);
  };
  recio::write_list(iout(), " Largest difference of off-Diagonal elements ");
  for (std::int32_t k = 0; k < nlist; ++k) {
    const auto [i, j] = search(false, nullptr, nullptr);
    off_row(i, j, el(d, n, i, j));
    // With its difference now 0 the pair drops out of the ranking, and the next search finds the
    // next largest.
    el(a, n, i, j) = el(b, n, i, j) = el(d, n, i, j) = 0.0;
  }
  // The first list has zeroed elements in all three arrays, so they are read again before the
  // weighted ranking and the totals.
  RDSTRIP(n, n, l1, 0, a);
  RDSTRIP(n, n, l2, 0, b);
  RDSTRIP(n, n, ld, 0, d);
  double eoff = 0.0, sqoff = 0.0;
  recio::write_list(iout(), " Largest den*difference of off-Diagonal elements ");
  for (std::int32_t k = 0; k < nlist; ++k) {
    // Totals are taken on the first pass only, while no pair has been cleared. Later passes would
    // add the remaining pairs a second time.
    const auto [i, j] = k == 0 ? search(true, &eoff, &sqoff) : search(true, nullptr, nullptr);
    off_row(i, j, el(d, n, i, j) * (el(a, n, i, j) - el(b, n, i, j)));
    el(a, n, i, j) = el(b, n, i, j) = el(d, n, i, j) = 0.0;
  }
  if (nlist == 0) search(true, &eoff, &sqoff);
  recio::write_list(iout(), " Total Off-Diagonal energy error ", eoff);
  recio::write_list(iout(), " RMS Off-Diagonal error ", std::sqrt(sqoff / (static_cast<double>(npair) + 1.0e-12)));
}

// The blocks rest on the occupied orbitals being the first nocc. The occupied-virtual block is
// taken from the upper triangle only, without its mirror image.
void COMPMO(std::string_view title, const std::int32_t& l1, const std::int32_t& l2, double* a, double* b) {
  const std::int32_t n = JOBDIMS.nfb, nocc = JOBDIMS.nocc;
  const FText<4> tt(title);
  RDSTRIP(n, n, l1, 0, a);
  RDSTRIP(n, n, l2, 0, b);
  struct Range {
    std::int32_t i1, i2, j1, j2;
    const char* name;
  };
  const Range blocks[3] = {{1, nocc, 1, nocc, "Occ-Occ  "},
                           {1, nocc, nocc + 1, n, "Occ-Virt "},
                           {nocc + 1, n, nocc + 1, n, "Virt-Virt"}};
  for (const Range& r : blocks) {
    // The tiny start value makes an empty block, such as virtual-virtual when nocc = n, report 0
    // rather than 0 / 0. Differences of 0.1 and 0.3 give an average of 0.2, an RMS of 0.2236 and a
    // maximum of 0.3.
    double cnt = double(1.0e-12f), sabs = 0.0, ssq = 0.0, mx = 0.0;
    for (std::int32_t j = r.j1; j <= r.j2; ++j)
      for (std::int32_t i = r.i1; i <= r.i2; ++i) {
        const double x = std::fabs(el(a, n, i, j) - el(b, n, i, j));
        cnt += 1.0;
        sabs += x;
        ssq += x * x;
        mx = std::max(mx, x);
      }
    const std::string name(r.name);
    recio::write_list(iout(), " Avg(abs) " + name + " error ", tt, sabs / cnt);
    recio::write_list(iout(), "      RMS " + name + " error ", tt, std::sqrt(ssq / cnt));
    recio::write_list(iout(), "      Max " + name + " error ", tt, mx);
  }
}

// Sums the differences over pairs of shells, visiting each pair once: ib stays at or below ia, and
// on the same atom t stays at or below s.
void CMPNXN(const std::int32_t& l1, const std::int32_t& l2, double* a, double* b) {
  const std::int32_t n = JOBDIMS.nfb;
  RDSTRIP(n, n, l1, 0, a);
  RDSTRIP(n, n, l2, 0, b);
  recio::write(iout(), "(3X,A,1X,A,1X,A,1X,A,6X,A,6X,A)", "at", "bl", "at", "bl", " dif ", " abs dif ");
  recio::write(iout(), "(A)", "  ------------------------------------------");
  double tot = 0.0, totabs = 0.0;
  std::int32_t fa = 0;  // functions before shell (a, s)
  for (std::int32_t ia = 1; ia <= MOLDIMS.natom; ++ia) {
    fa = ATFUNCS.ibfa(ia);
    for (std::int32_t s = 1; s <= CSHELLS.nsbl(ia); ++s) {
      const std::int32_t na = CSHELLS.nblkf(ia, s);
      for (std::int32_t ib = 1; ib <= ia; ++ib) {
        // fb steps through the functions of atom ib shell by shell, just as fa does for atom ia,
        // so both must advance by the full shell size.
        std::int32_t fb = ATFUNCS.ibfa(ib);
        const std::int32_t tmax = ib == ia ? s : CSHELLS.nsbl(ib);
        for (std::int32_t t = 1; t <= tmax; ++t) {
          const std::int32_t nb = CSHELLS.nblkf(ib, t);
          // Differences of 0.2 and -0.2 give sd = 0 but sa = 0.4, so a large sa beside a small sd
          // shows cancellation. In a diagonal shell pair only j <= i counts, which is 6 of 9
          // elements for 3 functions.
          double sd = 0.0, sa = 0.0;
          for (std::int32_t i = fa + 1; i <= fa + na; ++i)
            for (std::int32_t j = fb + 1; j <= fb + nb && j <= i; ++j) {
              const double x = el(a, n, i, j) - el(b, n, i, j);
              sd += x;
              sa += std::fabs(x);
            }
          tot += sd;
          totabs += sa;
          recio::write(iout(), "(2X,4I3,10(E12.4))", ia, s, ib, t, sd, sa);
          fb += nb;
        }
      }
      fa += na;
    }
  }
  recio::write(iout(), "(2X,A4,8X,10(E12.4))", "tot ", tot, totabs);
}

void COMPNXN(std::string_view title, const std::int32_t& l1, const std::int32_t& l2, double* a, double* b) {
  const std::int32_t n = JOBDIMS.nfb;
  const FText<4> tt(title);
  RDSTRIP(n, n, l1, 0, a);
  RDSTRIP(n, n, l2, 0, b);
  struct Cls {
    double mx = 0.0, sum = 0.0, sabs = 0.0;
    std::int64_t cnt = 0;
    std::int32_t i = 0, j = 0;
  } cls[3], all;
  for (std::int32_t j = 1; j <= n; ++j)
    for (std::int32_t i = 1; i <= n; ++i) {
      // c counts the functions of the pair whose flag is set. Two give class 0, one gives class 1
      // and none gives class 2, hence the index 2 - c.
      const int c = (CSHELLS.isrflg(i) != 0 ? 1 : 0) + (CSHELLS.isrflg(j) != 0 ? 1 : 0);
      const double x = el(a, n, i, j) - el(b, n, i, j);
      Cls& k = cls[2 - c];  // 0 SR-SR, 1 SR-LR, 2 LR-LR
      // i = 0 marks a class without an element yet. Its first element is always taken, so the
      // printed position is valid even when all differences are 0.
      if (k.i == 0 || std::fabs(x) > k.mx) {
        k.mx = std::fabs(x);
        k.i = i;
        k.j = j;
      }
      // The element goes into its class and into the overall figures. Both triangles are visited,
      // so a pair i, j counts twice.
      for (Cls* p : {&k, &all}) {
        p->sum += x;
        p->sabs += std::fabs(x);
        ++p->cnt;
      }
    }
  static constexpr const char* kName[3] = {"SR-SR", "SR-LR", "LR-LR"};
  for (int c = 0; c < 3; ++c)
    recio::write_list(iout(), tt, std::string(kName[c]) + " max diff", cls[c].mx, cls[c].i, cls[c].j);
  // An empty class reports zeros.
  auto avg = [](const Cls& k, double v) { return k.cnt > 0 ? v / static_cast<double>(k.cnt) : 0.0; };
  for (int c = 0; c < 3; ++c)
    recio::write_list(iout(), tt, std::string(kName[c]) + " avg diff", avg(cls[c], cls[c].sum),
                      avg(cls[c], cls[c].sabs));
  recio::write_list(iout(), tt, "total avg diff", avg(all, all.sum), avg(all, all.sabs));
}

}  // namespace tarvex
