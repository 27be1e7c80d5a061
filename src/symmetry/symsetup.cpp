// Operation lists and atom-pair tables of a run; orbital symmetry labels and occupations.
#include "symmetry/symsetup.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "files/strip_store.h"
#include "frame/fatal.h"
#include "numlib/population.h"
#include "recio/recio.h"
#include "state/blocks.h"

namespace tarvex {

namespace {

std::int32_t iout() { return IOUNIT.iout; }

// The larger index goes first, so the result does not depend on the order of the arguments:
// tri(3,2) and tri(2,3) both give 3*2/2 + 2 = 5. The pair tables rely on this to compare images
// whose atoms come out swapped.
std::int32_t tri(std::int32_t a, std::int32_t b) {
  const std::int32_t p = a > b ? a : b, q = a > b ? b : a;
  return p * (p - 1) / 2 + q;
}

// One integer list, 16 a line in columns of width w.
void write_ints(const std::int32_t* v, std::int32_t n, int w) {
  const std::string fmt = w == 4 ? "(16i4)" : "(16i5)";
  if (n <= 0) {
    recio::write_list(iout());
    return;
  }
  recio::write(iout(), fmt, recio::arr(v, static_cast<std::size_t>(n)));
}

// Symmetry type of function k from the blocks of nbfsym rows; beyond them nsymtyp + 1.
std::vector<std::int32_t> block_types(std::int32_t n) {
  // Each entry starts at nsymtyp + 1, so functions that the blocks do not reach share one extra
  // type of their own.
  std::vector<std::int32_t> typ(static_cast<std::size_t>(n > 0 ? n : 0), SYMTYPES.nsymtyp + 1);
  std::int32_t k = 0;
  // k runs on across the types, so this assumes the functions are stored grouped by type in type
  // order. The test k < n stops block sizes that add up to more than n from writing past the end.
  for (std::int32_t t = 1; t <= SYMTYPES.nsymtyp; ++t)
    for (std::int32_t q = 0; q < nbfsym(t) && k < n; ++q) typ[k++] = t;
  return typ;
}

// npopsym: rounded occupation of each type at the previous EVECNT call of the run.
std::int32_t g_npopsym[NOPMX];

}  // namespace

void SYMSCF() {
  SYMOPS.igrdop(1) = 1;
  // Only isymm = 4 gives the grid the full operation list, while 3 and values from 5 up give it to
  // folding. With 8 operations, isymm = 4 yields ngrdop 8 and nfoldop 1, and isymm = 3 yields
  // ngrdop 1 and nfoldop 8.
  SYMFLAGS.ngrdop = SYMFLAGS.isymm == 4 ? SYMOPS.nsymop : 1;
  SYMFLAGS.nfoldop = 1;
  SYMOPS.ifoldop(1) = 1;
  if (SYMFLAGS.isymm == 3 || SYMFLAGS.isymm >= 5) {
    SYMFLAGS.nfoldop = SYMOPS.nsymop;
    for (std::int32_t k = 1; k <= SYMOPS.nsymop; ++k) SYMOPS.ifoldop(k) = k;
  }
  if (SYMFLAGS.ngrdop != 1)
    for (std::int32_t k = 1; k <= SYMOPS.nsymop; ++k) SYMOPS.igrdop(k) = k;
  // IRATPR reads the folding list just built, so this call must come after ifoldop and nfoldop are
  // final. With isymm <= 0 the pair tables are left as they were.
  if (SYMFLAGS.isymm > 0) IRATPR(SYMFLAGS.nfoldop, SYMOPS.ifoldop.data());
  if (JOBOPTS.iprt(198) >= 2)
    recio::write_list(iout(), " SCF Sym Flags :", SYMFLAGS.isymm, SYMFLAGS.igrdsym, SYMFLAGS.ngrdop,
                      SYMFLAGS.nfoldop);
}

void SYMGRID() {
  const std::int32_t s = SYMFLAGS.isymm;
  // isymm 1 gives level 1, 2 and 3 give level 2, 4 and above give level 3, and zero or a negative
  // value gives 0.
  SYMFLAGS.igrdsym = s == 1 ? 1 : (s == 2 || s == 3) ? 2 : s >= 4 ? 3 : 0;
  if (JOBOPTS.iprt(198) >= 2) {
    recio::write_list(iout(), " Grid Sym Flags : isymm,igrdsym ");
    recio::write_list(iout(), " Grid Sym Flags : ", SYMFLAGS.isymm, SYMFLAGS.igrdsym);
  }
}

void IJM(const std::int32_t& ij, std::int32_t& i, std::int32_t& j) {
  // Widening before the negation keeps the most negative 32-bit value from overflowing, and it
  // leaves room for the doubling below.
  const std::int64_t m = ij < 0 ? -static_cast<std::int64_t>(ij) : ij;
  const std::int64_t a = 2 * m;
  // The root of 2m is either the row or one less, and the tiny factor keeps a rounded-down root
  // from losing a whole unit. For m = 4, a = 8 and b = 2; since 2*3 < 8 the row is 3 and the
  // column (8 - 6)/2 = 1. For m = 6, a = 12 and b = 3; 3*4 is not below 12, so the result is
  // (3,3).
  const std::int64_t b = static_cast<std::int64_t>(std::sqrt(static_cast<double>(a) * 1.00000000001));
  const std::int64_t ii = b * (b + 1) < a ? b + 1 : b;
  const std::int64_t jj = (a - ii * (ii - 1)) / 2;
  if (ij < 0) {
    i = static_cast<std::int32_t>(jj);
    j = static_cast<std::int32_t>(ii);
  } else {
    i = static_cast<std::int32_t>(ii);
    j = static_cast<std::int32_t>(jj);
  }
}

void IRATPR(const std::int32_t& nop, const std::int32_t* iop) {
  const std::int32_t natom = MOLDIMS.natom;
  auto& T = ATPRSYM;
  if (JOBOPTS.iprt(197) >= 4) {
    recio::write_list(iout(), " iratpr ", nop);
    write_ints(iop, nop, 4);
    std::vector<std::int32_t> img(static_cast<std::size_t>(nop > 0 ? nop : 0));
    for (std::int32_t a = 1; a <= natom; ++a) {
      recio::write_list(iout(), " iopmap ", a);
      for (std::int32_t k = 0; k < nop; ++k) img[k] = SYMOPS.iopmap(a, iop[k]);
      write_ints(img.data(), nop, 4);
    }
  }
  // Each pair starts as its own representative. The factors are cleared in both triangles because
  // the counting below only adds to them.
  for (std::int32_t i = 1; i <= natom; ++i)
    for (std::int32_t j = 1; j <= i; ++j) {
      T.iatpr(i, j) = tri(i, j);
      T.iatprfac(i, j) = 0;
      T.iatprfac(j, i) = 0;
    }
  for (std::int32_t i = 1; i <= natom; ++i)
    for (std::int32_t j = 1; j <= i; ++j) {
      // The representative of a pair is the smallest triangular index among its images under the
      // listed operations. A pair that reaches a smaller index than its own stores that index
      // negated; a positive entry therefore marks a representative.
      std::int32_t m = tri(i, j);
      for (std::int32_t k = 0; k < nop; ++k) {
        const std::int32_t g = iop[k];
        const std::int32_t t = tri(SYMOPS.iopmap(i, g), SYMOPS.iopmap(j, g));
        if (t < m) m = t;
      }
      if (m < tri(i, j)) T.iatpr(i, j) = -m;
    }
  // Counts how many pairs fall on each representative. If one operation swaps atoms 1 and 2, pair
  // (2,2) maps to index 1 and pair (2,1) to itself, so the factors are 2 for (1,1), 1 for (2,1)
  // and (1,2), and 0 for (2,2).
  for (std::int32_t i = 1; i <= natom; ++i) {
    std::int32_t k = 0, l = 0;
    for (std::int32_t j = 1; j <= i - 1; ++j) {
      IJM(std::abs(T.iatpr(i, j)), k, l);
      T.iatprfac(k, l) += 1;
      T.iatprfac(l, k) += 1;
      // The upper triangle is negative even for a representative, so a positive sign appears only
      // in the lower triangle and on the diagonal. The loop reads only entries with j <= i, so
      // these writes do not disturb it.
      T.iatpr(j, i) = -std::abs(T.iatpr(i, j));
    }
    // The diagonal is handled apart from the loop because adding to (k,l) and (l,k) would count it
    // twice.
    IJM(std::abs(T.iatpr(i, i)), k, l);
    T.iatprfac(k, l) += 1;
  }
  std::vector<std::int32_t> row(static_cast<std::size_t>(natom > 0 ? natom : 0));
  auto print_rows = [&](const IArr<MXATOM, MXATOM>& m) {
    for (std::int32_t i = 1; i <= natom; ++i) {
      for (std::int32_t j = 1; j <= natom; ++j) row[j - 1] = m(i, j);
      write_ints(row.data(), natom, 4);
    }
    recio::write_list(iout());
  };
  if (JOBOPTS.iprt(197) >= 2) {
    recio::write_list(iout(), " Atom Pair Symmetry Correlation");
    print_rows(T.iatpr);
    recio::write_list(iout(), " Atom Pair Symmetry Factor");
    print_rows(T.iatprfac);
  }
  for (std::int32_t i = 1; i <= natom; ++i)
    for (std::int32_t j = 1; j <= natom; ++j) {
      if (T.iatpr(i, j) > 0) {
        T.iopatpr(i, j) = 1;
        continue;
      }
      // Takes the first operation in list order that carries the pair to its representative. The
      // operation number is negated when the image has the smaller atom first, which tells the
      // reader that the pair must also be transposed.
      const std::int32_t m = -T.iatpr(i, j);
      for (std::int32_t k = 0; k < nop; ++k) {
        const std::int32_t g = iop[k];
        const std::int32_t a = SYMOPS.iopmap(i, g), b = SYMOPS.iopmap(j, g);
        if (tri(a, b) == m) {
          T.iopatpr(i, j) = a >= b ? g : -g;
          break;
        }
      }
    }
  if (JOBOPTS.iprt(197) >= 3) {
    recio::write_list(iout(), " Atom Pair Operators");
    print_rows(T.iopatpr);
  }
}

void GETMOSY(const std::int32_t& i1, const std::int32_t& i2, const double* c) {
  if (ATOMORBS.noelec == 1 || i1 > i2) return;
  const std::int32_t n = JOBDIMS.nfb;
  const std::size_t N = static_cast<std::size_t>(n);
  std::vector<std::int32_t> list(N);
  SMALLE(CUTOFFS.cut(20), isymso.data(), list.data());
  if (JOBOPTS.iprt(22) >= 2) {
    recio::write_list(iout(), " GETMOSY : SO -> Symmetry type", CUTOFFS.cut(20));
    write_ints(list.data(), n, 5);
  }
  auto C = [&](std::int32_t k, std::int32_t i) { return c[(k - 1) + N * static_cast<std::size_t>(i - 1)]; };
  for (std::int32_t i = i1; i <= i2; ++i) {
    isymmo(i) = 0;
    // The strict comparison lets the first of equal weights win. A column of zeros never passes it
    // and keeps type 0, which the check below turns into the fatal exit; so does a winning
    // function whose own entry in list is 0.
    double best = 0.0;
    for (std::int32_t k = 1; k <= n; ++k) {
      const double w = C(k, i) * C(k, i);
      if (w > best) {
        best = w;
        isymmo(i) = list[k - 1];
      }
    }
    if (isymmo(i) == 0) {
      GIVEUP();
      recio::write_list(iout(), " Get_MO_Symmetry failed ", i);
      if (n > 0) recio::write(iout(), "(5e15.6)", recio::arr(c + N * static_cast<std::size_t>(i - 1), N));
      SPLAT();
    }
  }
  if (JOBOPTS.iprt(22) >= 2) {
    recio::write_list(iout(), " GETMOSY : MO -> Symmetry type", i1, " to ", i2);
    write_ints(&isymmo(i1), i2 - i1 + 1, 5);
  }
  const std::int32_t nt = SYMTYPES.nsymtyp;
  if (JOBOPTS.iprt(22) >= 4) recio::write_list(iout(), " Population/sym for each orbtials ", nt);
  // Starting below zero lets the first function of a foreign type be recorded even when its weight
  // is 0. If there is none, the report shows -1 with orbital and type 0.
  double dev = -1.0;
  std::int32_t devorb = 0, devtyp = 0;
  // Slot 0 collects orbitals whose type is zero or negative; types from 1 up use their own number
  // as the index.
  std::vector<double> pop(static_cast<std::size_t>(nt + 1));
  for (std::int32_t i = i1; i <= i2; ++i) {
    for (auto& p : pop) p = 0.0;
    const std::int32_t own = isymmo(i);
    for (std::int32_t k = 1; k <= n; ++k) {
      const double w = C(k, i) * C(k, i);
      // Only weight in the orbital's own type is summed. Foreign weight is not added up: dev keeps
      // the largest single squared coefficient over the whole range i1 to i2.
      if (list[k - 1] == own) {
        pop[own > 0 ? static_cast<std::size_t>(own) : 0] += w;
      } else if (w > dev) {
        dev = w;
        devtyp = list[k - 1];
        devorb = i;
      }
    }
    if (JOBOPTS.iprt(22) >= 4) recio::write(iout(), "(8f9.5)", recio::arr(pop.data(), pop.size()));
  }
  if (JOBOPTS.iprt(22) >= 2) {
    recio::write_list(iout(), " Max population deviation from symmetry ", dev);
    recio::write_list(iout(), " for orbital ", devorb, " in symmetry ", devtyp);
  }
}

void EVECNT(double* c, const std::int32_t& iflag) {
  if (iflag == 0)
    for (auto& p : g_npopsym) p = 0;
  const std::int32_t n = JOBDIMS.nfb, nocc = JOBDIMS.nocc;
  const std::size_t N = static_cast<std::size_t>(n);
  RDSTRIP(n, nocc, 23, 0, c);
  std::vector<double> occ(N, 0.0);
  for (std::int32_t k = 1; k <= n; ++k) {
    // The occupation of a function is the sum of its squared coefficients over the occupied
    // orbitals, taken along a row of the column-stored matrix.
    double s = 0.0;
    for (std::int32_t i = 1; i <= nocc; ++i) {
      const double x = c[(k - 1) + N * static_cast<std::size_t>(i - 1)];
      s += x * x;
    }
    occ[k - 1] = s;
  }
  const std::int32_t nt = SYMTYPES.nsymtyp;
  const bool detail = JOBOPTS.iprt(202) >= 4;
  if (detail) {
    recio::write_list(iout(), " Occupation over COs for each symmetry");
    std::int32_t k0 = 0;
    for (std::int32_t t = 1; t <= nt; ++t) {
      recio::write(iout(), "(a,a8)", " Population for each SOs in symmetry ", SYMTYPES.symnam(t));
      const std::int32_t m = std::min<std::int32_t>(nbfsym(t), n - k0);
      if (m > 0) recio::write(iout(), "(' Pop ',8f9.6)", recio::arr(occ.data() + k0, static_cast<std::size_t>(m)));
      k0 += m > 0 ? m : 0;
    }
    recio::write_list(iout(), " Occupation for each symmetry type ");
  }
  bool changed = false;
  std::int32_t k0 = 0;
  for (std::int32_t t = 1; t <= nt; ++t) {
    double s = 0.0;
    for (std::int32_t q = 0; q < nbfsym(t) && k0 < n; ++q) s += occ[k0++];
    // Adding a half before truncation rounds a non-negative sum to the nearest integer, so
    // 2.9999996 counts as 3 and small numerical noise raises no warning.
    const std::int32_t v = static_cast<std::int32_t>(s + 0.5);
    // With iflag = 0 there is nothing to compare with, but the new value is still recorded for the
    // next call.
    if (iflag != 0 && v != g_npopsym[t - 1]) changed = true;
    g_npopsym[t - 1] = v;
    if (detail) recio::write(iout(), "(a,a8,2i5,f25.15)", " Pop ", SYMTYPES.symnam(t), nbfsym(t), v, s);
  }
  if (changed) recio::write_list(iout(), " WARNING : Population by symmetry has changed ");
}

void SYMZERO(const std::int32_t& label, double* f) {
  const std::int32_t n = JOBDIMS.nfb;
  const std::size_t N = static_cast<std::size_t>(n);
  RDSTRIP(n, n, label, 0, f);
  const std::vector<std::int32_t> typ = block_types(n);
  std::int32_t rmax = 0, cmax = 0;
  double vmax = 0.0;
  for (std::int32_t r = 1; r <= n; ++r)
    for (std::int32_t c = 1; c <= n; ++c) {
      // Functions beyond the blocks share one type, so their couplings with each other stay, while
      // their couplings with the blocks are cleared.
      if (typ[r - 1] == typ[c - 1]) continue;
      double& x = f[(r - 1) + N * static_cast<std::size_t>(c - 1)];
      // The largest element is noted with its sign before it is overwritten; the trace below
      // reports how far the matrix was from block form.
      if (std::fabs(x) > std::fabs(vmax)) {
        vmax = x;
        rmax = r;
        cmax = c;
      }
      x = 0.0;
    }
  WRSTRIP(n, n, label, 0, f);
  if (JOBOPTS.iprt(198) >= 3) {
    recio::write_list(iout(), " Largest Off-DiagBlock Symm Element of F(SO) ", rmax, cmax, vmax);
    recio::write_list(iout(), " Diagonal Element of F(SO) for each symmetry");
    std::int32_t k0 = 0;
    std::vector<double> d;
    for (std::int32_t t = 1; t <= SYMTYPES.nsymtyp; ++t) {
      recio::write(iout(), "(a,a8)", " F(SO)(i,i) for symmetry ", SYMTYPES.symnam(t));
      d.clear();
      for (std::int32_t q = 0; q < nbfsym(t) && k0 < n; ++q, ++k0)
        d.push_back(f[k0 + N * static_cast<std::size_t>(k0)]);
      if (!d.empty()) recio::write(iout(), "(' F(SO) ',8f9.6)", recio::arr(d.data(), d.size()));
    }
  }
}

}  // namespace tarvex
