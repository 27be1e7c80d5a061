// Symmetry-pure trial orbitals in the symmetry-adapted orthonormal basis (strips 1, 3 and 23).
#include "symmetry/symig.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <vector>

#include "core/single_real.h"
#include "files/strip_store.h"
#include "frame/fatal.h"
#include "frame/memory.h"
#include "frame/timing.h"
#include "numlib/blasnames.h"
#include "numlib/diablk.h"
#include "numlib/population.h"
#include "numlib/sorts.h"
#include "numlib/vecalg.h"
#include "print/orbprint.h"
#include "recio/recio.h"
#include "state/blocks.h"
#include "symmetry/symstate.h"

namespace tarvex {

namespace {

using I4 = std::int32_t;

// Columns per group of the grouped Gram-Schmidt.
constexpr I4 kGramGroup = 64;

constexpr I4 kNoType = -1234;  // label of an orbital that lies entirely on unusable functions

I4 iout() { return IOUNIT.iout; }
// Zero-based offset of the 1-based column j, so col(n, j + 1) is also the length of the first j
// columns. The product is formed in size_t, since n * n can exceed 32 bits.
std::size_t col(I4 n, I4 j) { return static_cast<std::size_t>(n) * static_cast<std::size_t>(j - 1); }

// The title and count appear even when n is 0; only the list is skipped.
void print_ints(std::string_view title, I4 count, const I4* v, I4 n) {
  recio::write_list(iout(), title, count);
  if (n > 0) recio::write(iout(), "(16i5)", recio::arr(v, static_cast<std::size_t>(n)));
}

void print_reals(std::string_view title, I4 count, const double* v, I4 n) {
  recio::write_list(iout(), title, count);
  if (n > 0) recio::write(iout(), "(8f10.5)", recio::arr(v, static_cast<std::size_t>(n)));
}

[[noreturn]] void confusion(std::string_view l1, double v1, std::string_view l2, double v2) {
  GIVEUP();
  recio::write_list(iout(), " Confusion in symigxv");
  recio::write_list(iout(), l1, v1);
  recio::write_list(iout(), l2, v2);
  SPLAT();
}

// Gram-Schmidt of column i of v (n rows) against columns 1..i-1, then unit length.
void orthonormalise_column(I4 n, double* v, I4 i) {
  // For i = 1 the range of earlier columns, 1 to 0, is empty and only the normalisation matters.
  const I4 one = 1, im1 = i - 1;
  SCHMIDT(n, n, v, i, one, im1);
  NORMAL(n, v + col(n, i));
}

// Columns 1..count of v in turn, those that keep(i) selects orthonormalised against all the
// columns before them. When every column is selected the columns go in groups: a group's
// projections on the columns before it are two matrix products, then the group is finished
// column by column. The columns arrive orthonormal up to rounding, so the grouped projections
// equal the column-by-column ones to rounding.
template <typename Keep>
void orthonormalise_columns(I4 n, double* v, I4 count, Keep keep) {
  bool all = true;
  for (I4 i = 1; i <= count && all; ++i) all = keep(i);
  // Grouping needs every column selected, because the matrix products project against all earlier
  // columns at once, and it is used only from 128 columns on.
  if (!all || count < 2 * kGramGroup) {
    for (I4 i = 1; i <= count; ++i)
      if (keep(i)) orthonormalise_column(n, v, i);
    return;
  }
  std::vector<double> d(static_cast<std::size_t>(count) * kGramGroup);
  // With 150 columns the groups are 1-64, 65-128 and 129-150, so the last one has nj = 22. The
  // first has nothing before it and skips the products.
  for (I4 j0 = 1; j0 <= count; j0 += kGramGroup) {
    const I4 nj = std::min<I4>(kGramGroup, count - j0 + 1), before = j0 - 1;
    double* group = v + col(n, j0);
    if (before > 0) {
      // d receives the overlaps of the finished columns with the group; the next product subtracts
      // those components from the whole group.
      SGEMM("T", "N", before, nj, n, 1.0, v, n, group, n, 0.0, d.data(), before);
      SGEMM("N", "N", n, nj, before, -1.0, v, n, d.data(), before, 1.0, group, n);
    }
    for (I4 i = j0; i < j0 + nj; ++i) {
      const I4 im1 = i - 1;
      // Starts at j0, not 1, because the components along earlier groups have just been removed.
      SCHMIDT(n, n, v, i, j0, im1);
      NORMAL(n, v + col(n, i));
    }
  }
}

// The printed block, the log line and the C1 state when some orbital has no single type.
void turn_symmetry_off() {
  recio::write_list(iout());
  recio::write_list(iout(), " *****************************************");
  recio::write_list(iout(), "  Can't find symmetry of initial orbitals ");
  recio::write_list(iout(), "           Turning symmetry off");
  recio::write_list(iout(), " *****************************************");
  recio::write_list(iout());
  recio::write(RUNCTL.ilog, "(a)", "WARNING: turning symmetry off");
  SYMMOFF();
}

// Labels of vectors 1..nv (columns of v) by their type split into w. With an orbital of no
// type: no_type_keeps leaves the vector, otherwise it becomes its no-type column. Returns the
// count of no-type vectors; `mixed` is set when some vector has two or more types.
I4 label_by_split(I4 nv, double* v, double* w, const I4* use, bool no_type_keeps, bool& mixed) {
  // One column more than there are types: the last one collects the parts on functions without a
  // usable type.
  const I4 n = JOBDIMS.nfb, nt = SYMTYPES.nsymtyp, ncol = nt + 1;
  const double thr = widened(1.0e-5f);
  I4 nnotype = 0;
  mixed = false;
  for (I4 i = 1; i <= nv; ++i) {
    double* vi = v + col(n, i);
    SYMSPLIT(use, vi, w, ncol);
    auto weight = [&](I4 t) {
      const double* wt = w + col(n, t);
      double s = 0.0;
      for (I4 k = 0; k < n; ++k) s += wt[k] * wt[k];
      return s;
    };
    // The deviation starts with the no-type weight and gathers each type weight at or below the
    // threshold. For a unit vector it is the share of the orbital outside the types counted as
    // found.
    double dev = weight(ncol);
    I4 nfound = 0, tfound = 0;
    for (I4 t = 1; t <= nt; ++t) {
      const double wt = weight(t);
      if (wt > thr) {
        ++nfound;
        if (nfound == 1) tfound = t;
      } else {
        dev += wt;
      }
    }
    if (JOBOPTS.iprt(115) >= 2) recio::write_list(iout(), " Orbital deviation ", i, nfound, dev);
    if (nfound == 0) {
      isymmo(i) = kNoType;
      ++nnotype;
      if (!no_type_keeps) std::copy(w + col(n, ncol), w + col(n, ncol) + n, vi);
    } else if (nfound == 1) {
      // Only the part of the found type is kept and rescaled to unit length. Weights of 0.999999
      // and 0.000001 count as one type, since the second is below 1.0e-5, and the small part is
      // removed.
      isymmo(i) = tfound;
      std::copy(w + col(n, tfound), w + col(n, tfound) + n, vi);
      NORMAL(n, vi);
    } else {
      // Neither the vector nor its label is touched here, so the label stays at the 1 that both
      // callers set beforehand.
      mixed = true;
    }
  }
  return nnotype;
}

// The labels of orbitals 1..m.
void print_labels(I4 m) {
  recio::write_list(iout(), " MO -> Symmetry type");
  if (m > 0) recio::write(iout(), "(16i5)", recio::arr(isymmo.data(), static_cast<std::size_t>(m)));
}

// Strip 23 := the orbitals a in the orthonormal basis, strip 6 := X (strip 23): over the first
// norb columns in memory when `part`, else over all n columns through the strips.
void store_orbitals(I4 n, I4 norb, bool part, double* a, double* b, double* w) {
  // The orbitals must reach strip 23 before strip 1 is read, since X is loaded over them in a. On
  // return a holds X, not the orbitals.
  const I4 zero = 0;
  if (part) {
    WRSTRIP(n, norb, 23, zero, a);
    RDSTRIP(n, norb, 23, zero, b);
    RDSTRIP(n, n, 1, zero, a);
    SGEMM("N", "N", n, norb, n, 1.0, a, n, b, n, 0.0, w, n);
    WRSTRIP(n, norb, 6, zero, w);
  } else {
    WRSTRIP(n, n, 23, zero, a);
    RDSTRIP(n, n, 1, zero, a);
    OOCNXN("n", a, 23, 6, b, w);
  }
}

}  // namespace

// Each row of v goes to exactly one column of w, so the columns add up to v and their squared
// lengths to that of v. With ncol = 3 and use = 1, 2, -1, 1, column 1 gets rows 1 and 4, column 2
// row 2, column 3 row 3. A label of ncol or more stops the run. w must hold n by ncol values.
void SYMSPLIT(const I4* use, const double* v, double* w, const I4& ncol) {
  const I4 n = JOBDIMS.nfb;
  std::fill(w, w + col(n, ncol + 1), 0.0);
  for (I4 k = 1; k <= n; ++k) {
    const I4 u = use[k - 1];
    if (u <= 0) {
      w[(k - 1) + col(n, ncol)] = v[k - 1];
    } else if (u < ncol) {
      w[(k - 1) + col(n, u)] = v[k - 1];
    } else {
      GIVEUP();
      recio::write_list(iout(), " Symsplit got confused ");
      recio::write_list(iout(), " Report this bug and rerun without symmetry");
      SPLAT();
    }
  }
}

// Counts the functions with a negative label and sums the squares of their coefficients over the
// first ncol columns, before izero = 1 clears them. A label of 0 is not counted here, though
// SYMSPLIT puts it in the no-type column.
void BADSO(double* b, const I4& ncol, const I4* use, I4& nbad, double& wbad, const I4& izero) {
  const I4 n = JOBDIMS.nfb;
  nbad = 0;
  wbad = 0.0;
  for (I4 k = 1; k <= n; ++k) {
    if (use[k - 1] >= 0) continue;
    ++nbad;
    for (I4 j = 1; j <= ncol; ++j) {
      double& x = b[(k - 1) + col(n, j)];
      wbad += x * x;
      if (izero == 1) x = 0.0;
    }
  }
}

// Rather than symmetrise the trial orbitals one at a time, this builds a matrix that has them as
// its lowest eigenvectors, diagonalises it with the symmetry labels, and labels the results. The
// energies serve only to fix the order. All three work arrays are overwritten, and isymmo is set
// for the first nlab vectors.
void SYMIGXV(const I4& norb, const I4& nlab, double* a, double* b, double* w, const double* e) {
  double tu = 0.0, ts = 0.0;
  TIME1(tu, ts);
  const I4 n = JOBDIMS.nfb, nocc = JOBDIMS.nocc, ncore = JOBDIMS.ncore, nmo = JOBDIMS.nmo;
  const I4 zero = 0;
  const bool talk = JOBOPTS.iprt(115) >= 2;
  RDSTRIP(n, norb, 6, zero, b);
  if (talk) recio::write_list(iout(), " Norb in SymIgXV ", norb, nmo);
  if (JOBOPTS.iprt(115) >= 3) NUPRTEV(b, norb, 0, e);
  if (norb < nocc) {
    GIVEUP();
    recio::write_list(iout(), " Illegal call to symigxv ", norb, nocc);
    SPLAT();
  }
  if (nmo < norb) {
    GIVEUP();
    recio::write_list(iout(), " symigxv: Cant do this case ", norb, nmo);
    SPLAT();
  }

  // The orbitals over the symmetry-adapted orthonormal functions: b := X' S C.
  RDSTRIP(n, n, 2, zero, a);
  // The strip 2 matrix is applied first and the strip 3 matrix second, with w in between; a is
  // only the buffer for each matrix in turn.
  SGEMM("N", "N", n, norb, n, 1.0, a, n, b, n, 0.0, w, n);
  RDSTRIP(n, n, 3, zero, a);
  SGEMM("N", "N", n, norb, n, 1.0, a, n, w, n, 0.0, b, n);

  std::vector<I4> use(static_cast<std::size_t>(n));
  SMALLE(CUTOFFS.cut(20), isymso.data(), use.data());
  I4 nbad = 0;
  double wbad = 0.0;
  const I4 one = 1;
  // The unusable rows are cleared before the orthonormalisation, because clearing them changes
  // lengths and overlaps.
  BADSO(b, norb, use.data(), nbad, wbad, one);
  if (talk) recio::write_list(iout(), " Bad term EvXcut ", nbad, wbad);

  orthonormalise_columns(n, b, norb, [](I4) { return true; });
  if (talk) recio::write_list(iout(), " copy  ");

  // Shifted energies: every trial orbital below -100, the occupied ones 100 lower, the core
  // ones 100 lower again.
  std::vector<double> f(e, e + norb);
  double emax = 0.0;
  MAXVEC(norb, f.data(), emax);
  if (talk) recio::write_list(iout(), " e_orb_max ", emax);
  if (emax >= -100.0) {
    // The shift is a whole multiple of 100 that brings the maximum to about -150 or lower. A
    // maximum of 5 gives k = 2, a shift of -200 and a new maximum of -195; 60 gives k = 3 and
    // -240.
    const double k = static_cast<double>(std::lround(0.01 * emax + 2.0));
    const double shift = -100.0 * k;
    if (talk) recio::write_list(iout(), " e_off ", shift);
    for (auto& x : f) x += shift;
    MAXVEC(norb, f.data(), emax);
    if (talk) recio::write_list(iout(), " e_orb_max ", emax);
    if (emax >= -100.0) {
      GIVEUP();
      recio::write_list(iout(), " Confusion in symigxv");
      recio::write_list(iout(), " e_orb_max ", emax);
      SPLAT();
    }
  }
  // Needed only when there are occupied orbitals outside the core. Lowering the core by 100 must
  // put all of it below the others; the negated comparison also stops the run when a value is not
  // a number.
  if (ncore >= 1 && ncore < nocc) {
    for (I4 i = 0; i < ncore; ++i) f[i] -= 100.0;
    double hi = 0.0, lo = 0.0;
    MAXVEC(ncore, f.data(), hi);
    const I4 nrest = nocc - ncore;
    MINVEC(nrest, f.data() + ncore, lo);
    if (!(hi < lo)) confusion(" e_core_max ", hi, " e_open_min ", lo);
  }
  // With no occupied orbital there is nothing to separate.
  if (norb > nocc && nocc >= 1) {
    // This includes the core, which therefore ends 200 below its shifted value. Core -20, occupied
    // -1 and virtual 5, shifted by -200, end at -420, -301 and -195.
    for (I4 i = 0; i < nocc; ++i) f[i] -= 100.0;
    double hi = 0.0, lo = 0.0;
    MAXVEC(nocc, f.data(), hi);
    const I4 nrest = norb - nocc;
    MINVEC(nrest, f.data() + nocc, lo);
    if (!(hi < lo)) confusion(" e_occ_max ", hi, " e_virt_min ", lo);
  }

  // M = B diag(f) B' over all N functions: (B diag(f)) in w, then one product.
  const std::size_t nn = static_cast<std::size_t>(n) * static_cast<std::size_t>(n);
  // Each column is scaled by its energy, so the product with B' gives eigenvalue f(i) along trial
  // orbital i and 0 on everything orthogonal to them. With all f below -100, the trial orbitals
  // lie under the rest of the space.
  for (I4 i = 1; i <= norb; ++i) {
    const double* bi = b + col(n, i);
    double* wi = w + col(n, i);
    const double fi = f[i - 1];
    for (I4 k = 0; k < n; ++k) wi[k] = bi[k] * fi;
  }
  SGEMM("N", "T", n, n, norb, 1.0, w, n, b, n, 0.0, a, n);
  ZEROSPC(a, use.data());
  const long double q = widened(1.0e-4f);
  // Functions without a usable label get large positive diagonals, so they sort after the trial
  // orbitals and the remaining space near 0. The term in k keeps them distinct: k = 5 gives
  // 100.0005, or 200.0005 when isymso itself is not positive, since the second assignment wins.
  for (I4 k = 1; k <= n; ++k) {
    double& d = a[(k - 1) + col(n, k)];
    if (use[k - 1] <= 0) d = static_cast<double>(100.0L + static_cast<long double>(k) * q);
    if (isymso(k) <= 0) d = static_cast<double>(200.0L + static_cast<long double>(k) * q);
  }
  if (talk) {
    print_ints(" Isosy ", n, isymso.data(), n);
    print_ints(" Indx ", n, use.data(), n);
    print_reals(" evalin ", norb, e, norb);
    print_reals(" evalin+eoff ", norb, f.data(), norb);
    std::vector<double> diag(static_cast<std::size_t>(n));
    for (I4 k = 1; k <= n; ++k) diag[k - 1] = a[(k - 1) + col(n, k)];
    print_reals(" Diag(Scoco)+eoff ", n, diag.data(), n);
  }

  std::vector<double> eig(static_cast<std::size_t>(n));
  const I4 ideg = 1, isort = 2;
  // The eigenvectors replace the matrix in a; the steps below count on the trial orbitals coming
  // first and the unusable functions last.
  ZDIABLK(ideg, isort, n, a, n, eig.data(), use.data());
  if (talk) {
    recio::write_list(iout(), " X*S*c*Eval*S*X");
    print_reals(" occupied ", norb, eig.data(), norb);
    recio::write_list(iout(), " non-occupied ", norb + 1, n - nbad);
    if (n - nbad - norb > 0)
      recio::write(iout(), "(8f10.5)", recio::arr(eig.data() + norb, static_cast<std::size_t>(n - nbad - norb)));
    if (nbad >= 1) {
      recio::write_list(iout(), " bad ones ", n - nbad + 1, n);
      recio::write(iout(), "(8f10.5)", recio::arr(eig.data() + (n - nbad), static_cast<std::size_t>(nbad)));
    }
  }

  // Labels from the type split of each eigenvector.
  for (I4 i = 1; i <= nlab; ++i) isymmo(i) = 1;
  bool mixed = false;
  if (SYMTYPES.nsymtyp >= 2) {
    const I4 nnotype = label_by_split(nlab, a, w, use.data(), true, mixed);
    // Each no-type vector should correspond to one unusable function, so a different count stops
    // the run. As those vectors sort last, nlab has to reach far enough to include them.
    if (nnotype != nbad) {
      GIVEUP();
      recio::write_list(iout(), " Confusion in symigxv ", nnotype, nbad);
      SPLAT();
    }
  }
  if (mixed) turn_symmetry_off();
  if (talk) print_labels(nlab);
  // Vectors labelled kNoType are negative and stay as they are. One of them among the nlab is
  // enough to send the rest through the column-by-column path.
  orthonormalise_columns(n, a, nlab, [](I4 i) { return isymmo(i) >= 0; });
  // Columns past nlab are cleared because the whole of a goes to strip 23 when norb is below nlab.
  if (nlab < n) std::fill(a + col(n, nlab + 1), a + nn, 0.0);

  // Store strip 23 and the orbitals over the basis functions, strip 6 := X (strip 23).
  store_orbitals(n, norb, norb >= nlab, a, b, w);
  TIME2(tu, ts, " Sym IgXV ");
}

void ZSYMIGXV(const I4& norb, const I4& nlab, const double* e) {
  // Sizes are formed in 64 bits: n = 50000 already gives n * n = 2.5e9, more than a 32-bit integer
  // holds.
  const std::int64_t n = JOBDIMS.nfb;
  // b and w serve several uses, so their width is the largest needed: one column per type plus the
  // no-type column, mtrip, or all norb orbitals.
  const std::int64_t m = std::max<std::int64_t>({SYMTYPES.nsymtyp + 1, RUNCTL.mtrip, norb});
  std::int64_t pa = 0, pb = 0, pw = 0;
  FMALLOC("tempsymi", 2, n * n, pa);
  FMALLOC("evslsymi", 2, n * m, pb);
  FMALLOC("sevsymig", 2, n * m, pw);
  SYMIGXV(norb, nlab, bw_real(pa), bw_real(pb), bw_real(pw), e);
  FFREE(pw);
  FFREE(pb);
  FFREE(pa);
}

// Unlike SYMIGXV, this does not diagonalise: the orbitals are transformed, split by type directly
// and stored again. Either branch below leaves the transformed orbitals in a.
void SYMXV(const I4& norb, const I4& m, double* a, double* b, double* w) {
  double tu = 0.0, ts = 0.0;
  TIME1(tu, ts);
  const I4 n = JOBDIMS.nfb, zero = 0;
  const bool talk = JOBOPTS.iprt(115) >= 2;
  std::vector<double> f(static_cast<std::size_t>(std::max(norb, 0)));
  // Placeholder values 1 to norb, used only as the energies that NUPRTEV prints.
  for (I4 i = 1; i <= norb; ++i) f[i - 1] = i;
  if (talk) recio::write_list(iout(), " Nosav in SymXV ", norb, m);

  // For the full set both transformations go through strips 9 and 23, since b and w may be
  // narrower than n columns. A smaller set is transformed in memory and copied from b to a.
  if (norb >= n) {
    RDSTRIP(n, n, 6, zero, a);
    if (JOBOPTS.iprt(115) >= 3) NUPRTEV(a, norb, 0, f.data());
    RDSTRIP(n, n, 2, zero, a);
    OOCNXN("n", a, 6, 9, b, w);
    RDSTRIP(n, n, 3, zero, a);
    OOCNXN("n", a, 9, 23, b, w);
    RDSTRIP(n, n, 23, zero, a);
  } else {
    RDSTRIP(n, norb, 6, zero, b);
    if (JOBOPTS.iprt(115) >= 3) NUPRTEV(b, norb, 0, f.data());
    RDSTRIP(n, n, 2, zero, a);
    SGEMM("N", "N", n, norb, n, 1.0, a, n, b, n, 0.0, w, n);
    RDSTRIP(n, n, 3, zero, a);
    SGEMM("N", "N", n, norb, n, 1.0, a, n, w, n, 0.0, b, n);
    std::copy(b, b + col(n, norb + 1), a);
  }

  std::vector<I4> use(static_cast<std::size_t>(n));
  SMALLE(CUTOFFS.cut(20), isymso.data(), use.data());
  I4 nbad = 0;
  double wbad = 0.0;
  const I4 one = 1;
  BADSO(a, JOBDIMS.ntrans, use.data(), nbad, wbad, one);
  if (talk) recio::write_list(iout(), " Bad term EvXcut ", nbad, wbad);

  // This selection uses the labels present on entry, so it must run before the next line resets
  // them all to 1.
  orthonormalise_columns(n, a, norb, [](I4 i) { return isymmo(i) >= 1; });
  for (I4 i = 1; i <= norb; ++i) isymmo(i) = 1;
  bool mixed = false;
  if (SYMTYPES.nsymtyp >= 2) label_by_split(norb, a, w, use.data(), false, mixed);
  if (mixed) turn_symmetry_off();
  if (talk) print_labels(norb);
  // Removing foreign parts disturbs orthogonality, so it is restored here. No-type vectors are
  // left out by their negative label; after the split they may be close to zero and have no
  // meaningful unit length.
  orthonormalise_columns(n, a, norb, [](I4 i) { return isymmo(i) >= 1; });

  store_orbitals(n, norb, norb != n, a, b, w);
  TIME2(tu, ts, " Sym XV   ");
}

void ZSYMXV(const I4& norb) {
  const std::int64_t n = JOBDIMS.nfb;
  // norb counts towards the width only when it is below n, because SYMXV sends the full set
  // through the strips.
  const std::int64_t c = norb < n ? std::max<std::int64_t>(norb, RUNCTL.mtrip) : RUNCTL.mtrip;
  const std::int64_t m = std::max<std::int64_t>(SYMTYPES.nsymtyp + 1, c);
  std::int64_t pa = 0, pb = 0, pw = 0;
  FMALLOC("tempsymi", 2, n * n, pa);
  FMALLOC("evslsymi", 2, n * m, pb);
  FMALLOC("sevsymig", 2, n * m, pw);
  const I4 mm = static_cast<I4>(m);
  SYMXV(norb, mm, bw_real(pa), bw_real(pb), bw_real(pw));
  FFREE(pw);
  FFREE(pb);
  FFREE(pa);
}

// Forms D = C' S C over the occupied orbitals and compares it with the unit matrix. The orbitals
// are not changed; d needs nocc by nocc values and w needs n by nocc.
void ORTHCHK(const double* c, const double* s, double* w, double* d, I4& nunnorm, I4& nnonorth,
             double& rms) {
  const I4 n = JOBDIMS.nfb, nocc = JOBDIMS.nocc;
  if (nocc >= 1 && n >= 1) {
    SGEMM("N", "N", n, nocc, n, 1.0, s, n, c, n, 0.0, w, n);
    SGEMM("T", "N", nocc, nocc, n, 1.0, c, n, w, n, 0.0, d, nocc);
  }
  const double thr = widened(1.0e-4f);
  const bool talk = JOBOPTS.iprt(159) >= 2;
  nunnorm = 0;
  nnonorth = 0;
  double sum = 0.0, emax = 0.0;
  long count = 0;
  auto D = [&](I4 i, I4 j) { return d[(i - 1) + col(nocc, j)]; };
  for (I4 i = 1; i <= nocc; ++i) {
    const double err = std::fabs(1.0 - D(i, i));
    sum += err * err;
    emax = std::max(emax, err);
    ++count;
    if (err > thr) {
      ++nunnorm;
      if (talk) recio::write_list(iout(), " input orbital ", i, " requires significant renormalization: ", D(i, i));
    }
  }
  // Each pair is visited once, below the diagonal; three orbitals give three pairs and, with the
  // diagonal, six terms.
  for (I4 j = 2; j <= nocc; ++j)
    for (I4 i = 1; i <= j - 1; ++i) {
      const double err = std::fabs(D(j, i));
      sum += err * err;
      emax = std::max(emax, err);
      ++count;
      if (err > thr) {
        ++nnonorth;
        if (talk) recio::write_list(iout(), " input orbitals ", j, " and ", i, " are not orthogonal: ", D(j, i));
      }
    }
  // Diagonal and pair errors share one mean. For two orthogonal orbitals with D = 1.01 and 1, it
  // is the root of 0.0001 / 3, about 0.0058. With no occupied orbitals the divisor becomes 1 and
  // the result is 0.
  rms = std::sqrt(sum / static_cast<double>(count == 0 ? 1 : count));
  if (JOBOPTS.iprt(159) >= 1) {
    recio::write_list(iout(), " Largest Normalization error ", emax);
    recio::write_list(iout(), " RMS Normalization error ", rms);
  }
  if (nunnorm > 0) recio::write_list(iout(), " warning: unnormalized input orbitals: ", nunnorm);
  if (nnonorth > 0) recio::write_list(iout(), " warning: nonorthogonal input orbital pairs: ", nnonorth);
}

}  // namespace tarvex
