// Orbital printers and the atomic-guess writer.
#include "print/orbprint.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "files/strip_store.h"
#include "frame/fatal.h"
#include "frame/memory.h"
#include "numlib/basorder.h"
#include "numlib/methnames.h"
#include "print/matprint.h"
#include "recio/recio.h"
#include "state/blocks.h"

namespace tarvex {

namespace {

constexpr std::int32_t kTypeCodes = 35;  // Cartesian component types s .. g
// Has to agree with the repeat count 15 in the format strings of atom_table; a longer block would
// not fit one line of those formats.
constexpr std::int32_t kPerBlock = 15;   // values a line of the per-atom tables

std::int32_t iout() { return IOUNIT.iout; }

// ---- shared words ----
std::int32_t nfb() { return JOBDIMS.nfb; }
double occvec(std::int32_t i) { return OCCVEC(i); }
double orbener(std::int32_t i) { return ORBENER(i); }
std::int32_t symmo(std::int32_t i) { return isymmo(i); }
std::int32_t nsymtyp() { return SYMTYPES.nsymtyp; }
const FText<8>& symnam(std::int32_t t) { return SYMTYPES.symnam(t); }
const FText<4>& bflab(std::int32_t t) { return CARRY124.bflab(t); }
const FText<4>& atlab(std::int32_t ia) { return ATLABELS.atlab(ia); }

// ---- the per-atom table of significant values ----
[[noreturn]] void bad_type(std::int32_t ia, std::int32_t f, std::int32_t t) {
  GIVEUP();
  recio::write_list(iout(), " Basis function type code out of range for the orbital print:", ia,
                    f, t);
  SPLAT();
}

// raw = true: ATPRTEV0 (no conversion). Prints the atom's table.
void atom_table(std::int32_t ia, std::int32_t mode, const double* v, double thr, bool raw) {
  // Functions count 1..nb within the atom and off + k over the whole basis. v points at the atom's
  // own first value, so v[k - 1] belongs to function off + k.
  const std::int32_t nb = ATFUNCS.nbfa(ia);
  const std::int32_t off = ATFUNCS.ibfa(ia);
  // last[t] is the highest k of type t whose value passes thr, or 0 if there is none.
  std::int32_t last[kTypeCodes + 1];
  for (auto& x : last) x = 0;
  std::vector<char> mark(static_cast<std::size_t>(nb) + 1, 0);
  std::vector<double> sval(static_cast<std::size_t>(nb) + 1, 0.0);
  auto type_of = [&](std::int32_t k) {
    const std::int32_t t = ATFUNCS.ibftyp(off + k);
    // The code indexes last, so it is checked before that use; bad_type does not return.
    if (t < 1 || t > kTypeCodes) bad_type(ia, off + k, t);
    return t;
  };
  for (std::int32_t k = 1; k <= nb; ++k) {
    const std::int32_t j = off + k;
    double s = 0.0;
    if (raw) {
      s = v[k - 1];
    } else {
      // idcn gives the external row of an internal function. A value of 1 or more marks the
      // function that stands for its row; the others keep s = 0 here.
      const std::int32_t d = DCNTAB.idcn(j);
      if (d >= 1) {
        if (mode != 0) {
          s = v[k - 1] / DCNTAB.dcnfac(j);
        } else {
          // Populations add up over the functions sharing a row. With idcn = 1, -1, 2 and v = 0.3,
          // 0.2, 0.4, function 1 gets 0.5, function 2 stays 0 and function 3 gets 0.4.
          for (std::int32_t kk = 1; kk <= nb; ++kk)
            if (std::abs(DCNTAB.idcn(off + kk)) == d) s += v[kk - 1];
        }
      }
    }
    sval[k] = s;
    const std::int32_t t = type_of(k);
    if (std::fabs(s) > thr) {
      mark[k] = 1;
      last[t] = k;
    }
  }
  // Each component type shows from its first function up to its last significant one.
  for (std::int32_t k = 1; k <= nb; ++k)
    if (k < last[type_of(k)]) mark[k] = 1;
  std::vector<double> val;
  std::vector<std::int32_t> typ;
  double vmax = 0.0;
  for (std::int32_t k = 1; k <= nb; ++k) {
    if (!mark[k]) continue;
    // A coefficient without an external row is left out, even when the fill up to the last
    // significant function has marked it.
    if (!raw && mode != 0 && DCNTAB.idcn(off + k) < 1) continue;
    val.push_back(sval[k]);
    typ.push_back(type_of(k));
    vmax = std::max(vmax, std::fabs(sval[k]));
  }
  // With nothing marked n is 0 and the atom prints no line at all.
  const std::int32_t n = static_cast<std::int32_t>(val.size());
  const bool as_int = mode == 0 && vmax < 10.0;
  // The fields stay 5 wide and give up decimals as the values grow: -9.99 fits f5.2 and -99.9 fits
  // f5.1. One format serves the whole table because vmax covers all printed values.
  const char* fmt = vmax < 10.0 ? "(a4,15f5.2)" : (vmax < 100.0 ? "(a4,15f5.1)" : "(a4,15f5.0)");
  for (std::int32_t b = 0; b < n; b += kPerBlock) {
    const std::int32_t cnt = std::min(kPerBlock, n - b);
    FText<4> labs[kPerBlock];
    for (std::int32_t k = 0; k < cnt; ++k) labs[k] = bflab(typ[b + k]);
    // The 4x stands over the atom label, and a4 with 1x makes 5 columns, the width of the number
    // fields below, so a type label sits above its value.
    recio::write(iout(), "(4x,15(a4,1x))", recio::CTxt{labs[0].c, 4, static_cast<std::size_t>(cnt)});
    if (as_int) {
      std::int32_t iv[kPerBlock];
      // Populations print as integer thousandths: 0.25 * 1000.5 is 250.125, cut to 250.
      for (std::int32_t k = 0; k < cnt; ++k) iv[k] = static_cast<std::int32_t>(val[b + k] * 1000.5);
      recio::write(iout(), "(a4,15i5)", atlab(ia), recio::arr(iv, static_cast<std::size_t>(cnt)));
    } else {
      recio::write(iout(), fmt, atlab(ia), recio::arr(val.data() + b, static_cast<std::size_t>(cnt)));
    }
  }
}

// k counts from 1. The leading dimension stays nfb after MATDCN too, so this also addresses
// converted matrices.
const double* column(const double* c, std::int32_t k) {
  return c + static_cast<std::size_t>(k - 1) * nfb();
}

// Orbital blocks of levels 4, 5, 9, 10, 14, 15: the header line and the converted coefficients.
void orbital_block(const double* c, std::int32_t i, std::int32_t per, const char* fmt) {
  // The header data come from the shared blocks by orbital number, so column i of c has to hold
  // orbital i. c must already be converted, as just its first nfbtru rows are printed.
  CPRTO(i, occvec(i), orbener(i), symmo(i));
  const double* col = column(c, i);
  const std::int32_t nt = DCNTAB.nfbtru;
  for (std::int32_t b = 0; b < nt; b += per)
    recio::write(iout(), fmt, recio::arr(col + b, static_cast<std::size_t>(std::min(per, nt - b))));
}

void gvb_order_lines() {
  recio::write_list(iout(), " Order of GVB orbitals here is");
  recio::write_list(iout(), " Orbital#/Pair#: 1/1, 2/1, 1/2, 2/2, 1/3, etc.");
}

}  // namespace

void ATPRTEV(std::int32_t ia, std::int32_t mode, const double* v, double thr) {
  atom_table(ia, mode, v, thr, false);
}

void ATPRTEV0(std::int32_t ia, std::int32_t mode, const double* v, double thr) {
  atom_table(ia, mode, v, thr, true);
}

void CPRTO(std::int32_t k, double occ, double e, std::int32_t isym) {
  // The range test protects the index into symnam; a code out of range or a single symmetry type
  // gives the plain header.
  if (isym >= 1 && isym <= nsymtyp() && nsymtyp() >= 2)
    recio::write(iout(), "(i5,' Orbital Energy ',f12.6,' Occupation ',f9.6,' Symmetry ',a8)", k, e,
                 occ, symnam(isym));
  else
    recio::write(iout(), "(i5,' Orbital Energy ',f12.6,' Occupation ',f9.6)", k, e, occ);
}

void CPRTEV(const double* c, std::int32_t n, std::int32_t m, const double* occ, const double* e,
            const std::int32_t* isym) {
  // occ, e and isym are indexed by the orbital number itself, so callers pass arrays that begin at
  // orbital 1 even when m is above 0.
  for (std::int32_t k = m + 1; k <= m + n; ++k) {
    CPRTO(k, occ[k - 1], e[k - 1], isym[k - 1]);
    for (std::int32_t ia = 1; ia <= MOLDIMS.natom; ++ia)
      ATPRTEV(ia, 1, column(c, k) + ATFUNCS.ibfa(ia), 0.05);
  }
}

void NUPRTEV(const double* c, std::int32_t n, std::int32_t m, const double* occ) {
  for (std::int32_t k = m + 1; k <= m + n; ++k) {
    // A symmetry code below 1 gives a dashed header without the occupation, but the per-atom
    // tables still follow.
    const std::int32_t t = symmo(k);
    if (t >= 1 && nsymtyp() < 2)
      recio::write(iout(), "(i5,' Orbital Occupation ',f12.6)", k, occ[k - 1]);
    else if (t >= 1)
      recio::write(iout(), "(i5,' Orbital Occupation ',f12.6,'  Symmetry  ',a8)", k, occ[k - 1],
                   symnam(t));
    else
      recio::write(iout(), "(i5,' Orbital  ----------------------------- ')", k);
    for (std::int32_t ia = 1; ia <= MOLDIMS.natom; ++ia) {
      const double* v = column(c, k) + ATFUNCS.ibfa(ia);
      if (JOBOPTS.iopt(57) == 0) ATPRTEV(ia, 1, v, 0.05);
      else ATPRTEV0(ia, 1, v, 0.05);
    }
  }
}

void NUPRTEV0(const double* c, std::int32_t n, std::int32_t m, const double* occ,
              const std::int32_t* itype) {
  for (std::int32_t k = m + 1; k <= m + n; ++k) {
    recio::write(iout(), "(i5,' Orbital Occupation ',f12.6,i5)", k, occ[k - 1], itype[k - 1]);
    for (std::int32_t ia = 1; ia <= MOLDIMS.natom; ++ia)
      ATPRTEV0(ia, 1, column(c, k) + ATFUNCS.ibfa(ia), 0.05);
  }
}

void TROUT(double* c, std::int32_t ncol, std::int32_t* iwork) {
  const std::int32_t n = nfb();
  // Overwrites c with the converted matrix. Callers must pass it in internal order, since a second
  // conversion of the same data would spoil it.
  MATDCN(c, n, ncol);
  for (std::int32_t ia = 1; ia <= MOLDIMS.natom; ++ia)
    for (std::int32_t k = 1; k <= ATFUNCS.nbfa(ia); ++k) iwork[ATFUNCS.ibfa(ia) + k - 1] = ia;
  const std::int32_t nt = DCNTAB.nfbtru;
  // A sum of squares is the same for a column and its negative, so this checksum does not depend
  // on orbital signs.
  double s = 0.0;
  for (std::int32_t j = 1; j <= ncol; ++j)
    for (std::int32_t i = 1; i <= nt; ++i) s += column(c, j)[i - 1] * column(c, j)[i - 1];
  recio::write_list(iout(), "  ");
  if (JOBOPTS.iprt(99) < 2) {
    for (std::int32_t b = 1; b <= ncol; b += 5) {
      const std::int32_t e = std::min(b + 4, ncol);
      const std::size_t w = static_cast<std::size_t>(e - b + 1);
      recio::write_list(iout(), "  ");
      std::int32_t num[5];
      double en[5];
      for (std::int32_t j = b; j <= e; ++j) {
        num[j - b] = j;
        en[j - b] = orbener(j);
      }
      // The 21x equals the width of the row labels below (2 + 4 + 1 + 4 + 1 + 4 + 5), and 3x, i3,
      // 4x fill the 10 columns of one f10.5 value.
      recio::write(iout(), "(21x,5(3x,i3,4x))", recio::arr(num, w));
      recio::write(iout(), "(2x,'eigenvalues-',7x,5f10.5)", recio::arr(en, w));
      // Rows run by internal function number f, while the values are fetched from external row d;
      // a function with d below 1 has no row.
      for (std::int32_t f = 1; f <= n; ++f) {
        const std::int32_t d = DCNTAB.idcn(f);
        if (d < 1) continue;
        double v[5];
        for (std::int32_t j = b; j <= e; ++j) v[j - b] = column(c, j)[d - 1];
        const std::int32_t t = ATFUNCS.ibftyp(f);
        recio::write(iout(), "(2x,i4,1x,a4,1x,a4,5x,5f10.5)", f, atlab(iwork[f - 1]),
                     (t >= 1 && t <= 165) ? bflab(t) : FText<4>("????"), recio::arr(v, w));
      }
    }
  } else {
    recio::write(iout(), "(2x,'sum of all elements**2 =',f20.10)", s);
  }
  recio::write_list(iout(), "  ");
}

void PRINTEV(std::int32_t level, std::string_view title, double* c, std::int32_t ncalloc,
             std::int32_t* iwork) {
  const std::int32_t p = level;
  // Below level 2 nothing is read or printed and c stays as it was.
  if (p < 2) return;
  const std::int32_t nocc = JOBDIMS.nocc;
  const std::int32_t nmo = JOBDIMS.nmo;
  const std::int32_t ncore = JOBDIMS.ncore;
  const std::int32_t nopen = JOBDIMS.nopen;
  const std::int32_t npair = JOBDIMS.npairel;
  const std::int32_t n0 = nfb();
  const char* label;
  std::int32_t n;
  // The level picks both the orbital set and the layout. The five layouts of 2 to 6 come again in
  // the same order at 7 to 11 and at 12 to 16, so 3, 8 and 13 all end in TROUT.
  if (p <= 6) {
    label = " Occupied Orbitals- ";
    n = nocc;
  } else if (p <= 11) {
    label = " Occupied + virtual Orbitals- ";
    n = nmo;
  } else {
    label = " GVB Orbitals (Nonorthogonal)- ";
    n = nocc;
  }
  const char* stars = " ***************************************** ";
  recio::write_list(iout(), stars);
  recio::write_list(iout());
  recio::write_list(iout(), label, title);
  recio::write_list(iout());
  recio::write_list(iout(), stars);

  const std::int32_t nvirtprt = CARRY100.w100_1;
  const std::int32_t k = std::min({n, nmo, JOBDIMS.ntrans});
  if (nvirtprt == -1) n = k;
  // A positive nvirtprt adds that many virtual orbitals and -1 takes what is available: with n =
  // nmo = 50, ntrans = 48 and nocc = 10, a value of 5 gives 15 columns and -1 gives 48.
  std::int32_t ncols = std::min(k, nocc + nvirtprt);
  if (nvirtprt < 1) ncols = n;
  // The work matrix holds ncalloc columns.
  ncols = std::max(0, std::min(ncols, ncalloc));
  if (ncols > 0) RDSTRIP(n0, ncols, 6, 0, c);
  if (p >= 12) GVBORBS(c);
  const std::int32_t nco = ncore + nopen;
  // First column after the core and open-shell orbitals, where the pair orbitals of levels 13 and
  // 16 start.
  double* pairs = c + static_cast<std::size_t>(nco) * n0;

  switch (p) {
    case 2:
    case 7:
      // The per-atom tables convert the values themselves, so c must still be in internal order
      // here; MATDCN beforehand would convert twice.
      CPRTEV(c, ncols, 0, &OCCVEC(1), &ORBENER(1), &isymmo(1));
      break;
    case 12:
      CPRTEV(c, npair, nco, &OCCVEC(1), &ORBENER(1), &isymmo(1));
      break;
    case 3:
    case 8:
      TROUT(c, ncols, iwork);
      break;
    case 13:
      gvb_order_lines();
      TROUT(pairs, npair, iwork);
      break;
    case 4: case 9: case 14:
    case 5: case 10: case 15: {
      MATDCN(c, n0, ncols);
      const bool wide = p == 4 || p == 9 || p == 14;
      const char* fmt = wide ? "(4f19.15)" : "(9f8.5)";
      const std::int32_t per = wide ? 4 : 9;
      // Prints the format text itself as a line ahead of the coefficients laid out by it.
      recio::write_list(iout(), fmt);
      // Levels 14 and 15 leave out the core and open-shell orbitals and begin at the pairs.
      if (p != 14 && p != 15)
        for (std::int32_t i = 1; i <= nco; ++i) orbital_block(c, i, per, fmt);
      for (std::int32_t i = nco + 1; i <= nocc; ++i) orbital_block(c, i, per, fmt);
      // Virtual orbitals follow as far as columns were read; those with a symmetry code below 1
      // are passed over.
      if (p == 9 || p == 10)
        for (std::int32_t i = nocc + 1; i <= ncols; ++i)
          if (symmo(i) >= 1) orbital_block(c, i, per, fmt);
      break;
    }
    case 6:
    case 11:
      MATDCN(c, n0, ncols);
      OUTMAT(title, n0, DCNTAB.nfbtru, ncols, c);
      break;
    case 16:
      MATDCN(c, n0, ncols);
      gvb_order_lines();
      OUTMAT(title, n0, DCNTAB.nfbtru, npair, pairs);
      break;
    default:
      // Reached for levels above 16: title block alone, though c is still converted.
      MATDCN(c, n0, ncols);
      break;
  }
  recio::write_list(iout(), " ");
}

void ZPRINTEV(std::int32_t level, std::string_view title) {
  // PRINTEV cuts its column count down to this number, so levels 7 to 11, which include virtual
  // orbitals, need room for nfb columns.
  const std::int32_t n = (level > 6 && level < 12) ? nfb() : JOBDIMS.nocc;
  std::int64_t pc = 0, pi = 0;
  FMALLOC("evslprin", 2, static_cast<std::int64_t>(nfb()) * n, pc);
  FMALLOC("evslprin", 1, nfb(), pi);
  PRINTEV(level, title, bw_real(pc), n, bw_int(pi));
  FFREE(pi);
  FFREE(pc);
}

namespace {

bool empty_p(std::int32_t z) {
  // True for the s-, d- and f-block elements from lithium to lawrencium; hydrogen and helium give
  // false.
  return z == 3 || z == 4 || z == 11 || z == 12 || (z >= 19 && z <= 30) || (z >= 37 && z <= 48) ||
         (z >= 55 && z <= 80) || (z >= 87 && z <= 103);
}

constexpr std::int32_t kGuessUnit = 70;

void guess_write(int st) {
  if (st != 0) DIE("Error writing to file atom.ig in subr prtocc");
}

void guess_orbital(const double* c, std::int32_t i) {
  guess_write(recio::write(kGuessUnit, "(i5,f12.6,f12.4)", i, occvec(i), orbener(i)));
  const double* col = column(c, i);
  // The same nfbtru stands in the second line of the file, which tells a reader how many values
  // belong to one orbital.
  const std::int32_t nt = DCNTAB.nfbtru;
  for (std::int32_t b = 0; b < nt; b += 10)
    guess_write(recio::write(kGuessUnit, "(10f8.4)",
                             recio::arr(col + b, static_cast<std::size_t>(std::min(10, nt - b)))));
}

}  // namespace

void PRTOCC(double* c, std::int32_t iter) {
  // The file header has room for one element symbol and one necp value, so a molecule is refused
  // before the file is opened.
  if (MOLDIMS.natom > 1) {
    GIVEUP();
    recio::write_list(iout(), " Can only use prtocc for atomic cases");
    SPLAT();
  }
  const std::int32_t n0 = nfb();
  const std::int32_t ntrans = JOBDIMS.ntrans;
  // Fills ntrans columns, so c needs nfb x ntrans reals; the nfb x nfb block from ZPRTOCC is
  // enough while ntrans does not exceed nfb.
  RDSTRIP(n0, ntrans, 6, 0, c);
  MATDCN(c, n0, ntrans);
  recio::OpenSpec conn;
  conn.file = "atom.ig";
  // An atom.ig left from an earlier run is overwritten.
  conn.status = "replace";
  if (recio::open(kGuessUnit, conn) != 0) DIE("Error opening file atom.ig in subr prtocc");
  const std::int32_t z = ATOMS.iatno(1);
  guess_write(recio::write(kGuessUnit, "(a2,f25.11,' hartrees    iter ',i5)", ELEMENTS.symbol(z),
                           ENERGIES(1), iter));
  guess_write(recio::write(kGuessUnit, "(2i5)", DCNTAB.nfbtru, ECPDATA.necp(1)));
  for (std::int32_t i = 1; i <= JOBDIMS.nocc; ++i) guess_orbital(c, i);
  const std::int32_t ham2 = HAMTYPE.w39_2;
  const std::int32_t ep = (z >= 0 && empty_p(z)) ? 1 : 0;
  recio::write_list(iout(), " PRTOCC ", SYMFLAGS.isymm, ham2, z, ep);
  if (SYMFLAGS.isymm == 8 && ham2 == 1 && ep == 1) {
    std::int32_t found[3] = {0, 0, 0};
    // Finds the first virtual orbital of symmetry types 2, 3 and 4. A type without one keeps 0 and
    // is not written below.
    for (std::int32_t t = 2; t <= 4; ++t)
      for (std::int32_t i = JOBDIMS.nocc + 1; i <= ntrans; ++i)
        if (symmo(i) == t) {
          found[t - 2] = i;
          break;
        }
    recio::write_list(iout(), " IMOSY ");
    for (std::int32_t b = 1; b <= ntrans; b += 16)
      recio::write(iout(), "(16i5)",
                   recio::arr(&isymmo(b), static_cast<std::size_t>(std::min(16, ntrans - b + 1))));
    recio::write_list(iout(), " IUSE ");
    // The orbital found for type t lands in position t: found = 7, 8, 9 prints 0 7 8 9 and six
    // zeros.
    const std::int32_t iuse[10] = {0, found[0], found[1], found[2], 0, 0, 0, 0, 0, 0};
    recio::write(iout(), "(10i5)", recio::arr(iuse, 10));
    for (std::int32_t t = 0; t < 3; ++t)
      if (found[t] > 0) guess_orbital(c, found[t]);
  }
  // The header does not give the number of orbitals, so this line marks the end of the list.
  guess_write(recio::write(kGuessUnit, "(a)", "****"));
}

void ZPRTOCC(std::int32_t iter) {
  std::int64_t pc = 0;
  FMALLOC("evslprin", 2, static_cast<std::int64_t>(nfb()) * nfb(), pc);
  PRTOCC(bw_real(pc), iter);
  FFREE(pc);
}

}  // namespace tarvex
