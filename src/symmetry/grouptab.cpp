// Group tables.
#include "symmetry/grouptab.h"

#include <cmath>
#include <vector>

#include "core/single_real.h"
#include "frame/fatal.h"
#include "frame/timing.h"
#include "numlib/aoorder.h"
#include "numlib/blasnames.h"
#include "numlib/lrot.h"
#include "numlib/sorts.h"
#include "print/geoprint.h"
#include "recio/recio.h"
#include "state/blocks.h"
#include "symmetry/abelian.h"

namespace tarvex {

namespace {

using I4 = std::int32_t;

// Turns the 3 x 3 operation matrices and the atom map into the tables used for symmetry work, kept
// in shared state blocks. SETSYM0 fixes the order: products and inverses, shell matrices, orbits
// of atoms and atom pairs, stabiliser subgroups with their coset representatives, then sort keys.
// Later steps read what earlier ones stored: the subgroup steps need iratm, and COMPGRP needs the
// multiplication table and the finished subgroup list. A missing product or inverse, or cosets
// that do not fill the group, lead to the fatal path. MAKESYMF stands apart and builds one matrix
// from its arguments alone.
int iout() { return IOUNIT.iout; }

// One nonzero flag out of the four is enough. Atoms without one keep iratm = 0, which the subgroup
// steps use to skip them.
bool takes_part(I4 a) {
  return ATOMFLAGS(a, 1) != 0 || ATOMFLAGS(a, 2) != 0 || ATOMFLAGS(a, 3) != 0 || ATOMFLAGS(a, 4) != 0;
}

// Number of an unordered pair in a packed lower triangle, counted from 1. The arguments may come
// in either order: tri(3, 2) and tri(2, 3) both give 3 * 2 / 2 + 2 = 5.
I4 tri(I4 a, I4 b) {
  const I4 p = a > b ? a : b, q = a > b ? b : a;
  return p * (p - 1) / 2 + q;
}

// A count of zero or less writes nothing, not even an empty record.
void write_ints(const char* fmt, const I4* v, I4 n) {
  if (n > 0) recio::write(iout(), fmt, recio::arr(v, static_cast<std::size_t>(n)));
}

// W := symrot(i) symrot(j).
void product(I4 i, I4 j, double* w) {
  // The matrices are column-major and w receives nine values in the same layout, so it can be
  // compared element by element with a stored operation.
  const blas_int three = 3;
  SGEMM("N", "N", three, three, three, 1.0, &SYMOPS.symrot(1, 1, i), three, &SYMOPS.symrot(1, 1, j), three, 0.0, w,
        three);
}

// Finds the subgroup with the candidate's operations (slot nsubgr + 1), or makes it a new one.
I4 match_or_add(I4 count) {
  // A negative result is the number of an existing subgroup, a positive one that of a new entry;
  // callers take the absolute value and print only new ones. Position by position comparison is
  // enough because the callers list operations in ascending order. On a match nsubgr stays put, so
  // the next candidate overwrites the slot.
  auto& G = SUBGROUPS;
  const I4 cand = G.nsubgr + 1;
  for (I4 s = 1; s <= G.nsubgr; ++s) {
    if (G.nopsub(s) != count) continue;
    bool same = true;
    for (I4 k = 1; k <= count && same; ++k) same = G.isubgr(k, s) == G.isubgr(k, cand);
    if (same) return -s;
  }
  G.nopsub(cand) = count;
  G.nsubgr = cand;
  return cand;
}

// Has to run before a candidate is collected, since the slot past the last subgroup is written
// even when the candidate turns out to be a duplicate.
void check_room() {
  if (SUBGROUPS.nsubgr + 1 > NOPMX) {
    GIVEUP();
    recio::write_list(iout(), " time to redimension isubgr() ");
    SPLAT();
  }
}

void print_subgroup_rows(const char* fmt, const char* heading, const IArr<MXATOM, MXATOM>& m) {
  const I4 natom = MOLDIMS.natom;
  if (heading != nullptr) recio::write_list(iout(), heading);
  // Rows are not contiguous in these arrays, so each is copied before printing. The pair tables
  // are printed through here as well as the subgroup numbers.
  std::vector<I4> row(static_cast<std::size_t>(natom > 0 ? natom : 0));
  for (I4 i = 1; i <= natom; ++i) {
    for (I4 j = 1; j <= natom; ++j) row[j - 1] = m(i, j);
    write_ints(fmt, row.data(), natom);
  }
}

}  // namespace

void SETSYM0() {
  double tu = 0.0, ts = 0.0;
  TIME1(tu, ts);
  if (SYMFLAGS.isymm == 0) return;
  TBLMUL();
  if (JOBOPTS.iprt(61) > 1) SYMGEO();
  ROTINV();
  SETDFGOP();
  IRATOM();
  IRATMPR();
  // These three build and use one list: ATMGRP starts it, ATPRGRP extends it and reads isubat for
  // its diagonal, and COMPGRP then walks through it. A subgroup added after COMPGRP would have no
  // coset representatives.
  ATMGRP();
  ATPRGRP();
  COMPGRP();
  ORDSYM();
  ABEGRP();
  CUBGRP();
  TIME2(tu, ts, "setsym0   ");
}

// Stores in multab(i, j) the number of the operation whose matrix equals symrot(i) symrot(j). The
// left factor is the first index, and COMPGRP depends on that order.
void TBLMUL() {
  const I4 n = SYMOPS.nsymop;
  double emax = 0.0;
  I4 imax = 0, jmax = 0;
  for (I4 i = 1; i <= n; ++i)
    for (I4 j = 1; j <= n; ++j) {
      double w[9];
      product(i, j, w);
      I4 found = 0;
      double err = 0.0;
      for (I4 k = 1; k <= n && found == 0; ++k) {
        double s = 0.0;
        for (int e = 0; e < 9; ++e) s += std::fabs(w[e] - (&SYMOPS.symrot(1, 1, k))[e]);
        // The nine absolute differences are summed, so the tolerance applies to the whole matrix
        // and not to one element; the first operation within it is taken.
        if (s < widened(1.0e-4f)) {
          found = k;
          err = s;
        }
      }
      if (found == 0) {
        GIVEUP();
        recio::write_list(iout(), " Error in forming symmetry multiplication table");
        SPLAT();
      }
      multab(i, j) = found;
      // The test on imax records the first pair even when its error is exactly zero, so the
      // printed pair is valid for exact matrices too.
      if (imax == 0 || err > emax) {
        emax = err;
        imax = i;
        jmax = j;
      }
    }
  if (JOBOPTS.iprt(198) >= 3) {
    recio::write_list(iout(), " Group Multiplication Table ");
    // The format holds 24 columns, so larger groups get only the line with the maximum error.
    if (n <= 24) {
      std::vector<I4> row(static_cast<std::size_t>(n));
      for (I4 i = 1; i <= n; ++i) {
        for (I4 j = 1; j <= n; ++j) row[j - 1] = multab(i, j);
        write_ints("(2x,24i3)", row.data(), n);
      }
    }
    recio::write_list(iout(), " Maximum Error for Operation Pair ", imax, jmax, emax);
  }
}

// A report only: it changes neither coordinates nor tables. The deviation is the largest sum of
// the three absolute coordinate differences between a rotated atom and the atom iopmap assigns to
// it.
void SYMGEO() {
  double dev = 0.0;
  for (I4 a = 1; a <= MOLDIMS.natom; ++a) {
    if (!takes_part(a)) continue;
    for (I4 k = 1; k <= SYMOPS.nsymop; ++k) {
      const I4 b = SYMOPS.iopmap(a, k);
      double d = 0.0;
      for (I4 i = 1; i <= 3; ++i) {
        const double r = SYMOPS.symrot(i, 1, k) * ATOMS.coord(a, 1) + SYMOPS.symrot(i, 2, k) * ATOMS.coord(a, 2) +
                         SYMOPS.symrot(i, 3, k) * ATOMS.coord(a, 3);
        d += std::fabs(r - ATOMS.coord(b, i));
      }
      if (d > dev) dev = d;
    }
  }
  recio::write_list(iout(), " Geometry is off symmetry by at most ", dev);
  OUTGEO(MOLDIMS.natom, ATOMS.coord.data());
}

void ROTINV() {
  const I4 n = SYMOPS.nsymop;
  for (I4 i = 1; i <= n; ++i) {
    I4 inv = 0;
    for (I4 j = 1; j <= n && inv == 0; ++j) {
      double w[9];
      product(i, j, w);
      double s = 0.0;
      // Elements 0, 4 and 8 of the nine are the diagonal, hence e % 4 == 0 picks the ones of the
      // unit matrix.
      for (int e = 0; e < 9; ++e) s += std::fabs(w[e] - (e % 4 == 0 ? 1.0 : 0.0));
      // This tolerance is a hundred times tighter than the one in TBLMUL: a summed error of
      // 0.00001 is accepted as a product there but not as an inverse here.
      if (s < widened(1.0e-6f)) inv = j;
    }
    // Every later user indexes the inverse: an operation without one is not a group's.
    if (inv == 0) {
      GIVEUP();
      recio::write_list(iout(), " No inverse found for symmetry operation ", i, SYMTYPES.opnam(i));
      recio::write_list(iout(), " The operations of symtry.lis do not form a group");
      SPLAT();
    }
    SYMOPS.iopinv(i) = inv;
  }
  if (JOBOPTS.iprt(198) >= 3) {
    recio::write_list(iout(), " List of inverse symmetry operations");
    write_ints("(16i4)", &SYMOPS.iopinv(1), n);
  }
}

// For each operation the Cartesian d, f and g matrices (6, 10 and 15 functions) come first,
// because the second set is computed from them as B' C A with the two MATZLM matrices of the same
// shell.
void SETDFGOP() {
  const I4 lvl = JOBOPTS.iprt(63);
  constexpr I4 L45 = 45;
  std::vector<double> A(L45 * L45), B(L45 * L45), W(L45 * L45);
  for (I4 k = 1; k <= SYMOPS.nsymop; ++k) {
    if (lvl > 1) recio::write_list(iout(), " Doing symmetry operation ", SYMTYPES.opnam(k));
    const double* r = &SYMOPS.symrot(1, 1, k);
    GETLROT(r, &SYMOPS.dcrot(1, 1, k), 6, 3, lvl);
    GETLROT(r, &SHELLROT.fcrot(1, 1, k), 10, 4, lvl);
    GETLROT(r, &SHELLROT.gcrot(1, 1, k), 15, 5, lvl);
    for (I4 t = 3; t <= 5; ++t) {
      const I4 n = ANGTAB.NCARTL(t);
      const double* C = t == 3 ? &SYMOPS.dcrot(1, 1, k) : t == 4 ? &SHELLROT.fcrot(1, 1, k) : &SHELLROT.gcrot(1, 1, k);
      double* out = t == 3 ? &SHELLROT.dsrot(1, 1, k) : t == 4 ? &SHELLROT.fsrot(1, 1, k) : &SHELLROT.gsrot(1, 1, k);
      MATZLM("getshao", t, A.data());
      MATZLM("getaosh", t, B.data());
      // W := C A; out := B' W.
      for (I4 j = 0; j < n; ++j)
        for (I4 i = 0; i < n; ++i) {
          double s = 0.0;
          // C is packed with stride n while A, B and W keep stride 45. For the d shell, zero-based
          // element (2, 3) is at 2 + 6 * 3 = 20 in C but at 2 + 45 * 3 = 137 in A.
          for (I4 q = 0; q < n; ++q) s += C[i + n * q] * A[q + L45 * j];
          W[i + L45 * j] = s;
        }
      for (I4 j = 0; j < n; ++j)
        for (I4 i = 0; i < n; ++i) {
          double s = 0.0;
          for (I4 q = 0; q < n; ++q) s += B[q + L45 * i] * W[q + L45 * j];
          out[i + n * j] = s;
        }
      if (lvl > 1) {
        recio::write_list(iout(), t == 3 ? " DrotSH " : t == 4 ? " FrotSH " : " GrotSH ", n);
        std::vector<double> row(static_cast<std::size_t>(n));
        for (I4 i = 0; i < n; ++i) {
          for (I4 j = 0; j < n; ++j) row[j] = out[i + n * j];
          recio::write(iout(), "(10f8.4)", recio::arr(row.data(), row.size()));
        }
      }
    }
  }
}

void IRATOM() {
  const I4 natom = MOLDIMS.natom;
  // Cleared for all atoms up front, because a representative may be counted by an earlier atom
  // before its own turn comes.
  for (I4 a = 1; a <= natom; ++a) ATPRSYM.iratm(a) = 0;
  auto d2 = [](I4 b) {
    double s = 0.0;
    for (I4 c = 1; c <= 3; ++c) s += (ATOMS.coord(b, c) - symref(c)) * (ATOMS.coord(b, c) - symref(c));
    return s;
  };
  for (I4 a = 1; a <= natom; ++a) {
    if (!takes_part(a)) continue;
    I4 r = a;
    double best = d2(a);
    for (I4 k = 1; k <= SYMOPS.nsymop; ++k) {
      const I4 b = SYMOPS.iopmap(a, k);
      const double d = d2(b);
      // Strictly smaller, so an atom that ties with its images remains its own representative. The
      // choice therefore depends on symref being nearer to one atom of the orbit than to the
      // others.
      if (d < best) {
        best = d;
        r = b;
      }
    }
    // A representative ends with the size of its orbit, another atom with minus its
    // representative's number. If atoms 1 and 2 are equivalent and 2 is nearer to symref, iratm(1)
    // = -2 and iratm(2) counts up to 2.
    if (r != a) ATPRSYM.iratm(a) = -r;
    ATPRSYM.iratm(r) += 1;
  }
  if (JOBOPTS.iprt(197) >= 2) {
    recio::write_list(iout(), " Atom Symmetry array");
    if (natom > 0) {
      recio::write(iout(), "(2x,15(1x,a4))", recio::CTxt{ATLABELS.atlab(1).data(), 4, static_cast<std::size_t>(natom)});
      write_ints("(15i5)", &ATPRSYM.iratm(1), natom);
    }
    recio::write_list(iout());
  }
}

// The pair with the lowest tri number represents its orbit. Suppose an operation k swaps atoms 1
// and 3 and fixes 2: pair (3, 2) has number 5 but reaches tri(1, 2) = 2, so iatpr(3, 2) = -2 while
// iatpr(2, 1) = 2.
void IRATMPR() {
  const I4 natom = MOLDIMS.natom, nop = SYMOPS.nsymop;
  auto& T = ATPRSYM;
  for (I4 i = 1; i <= natom; ++i)
    for (I4 j = 1; j <= i; ++j) T.iatpr(i, j) = tri(i, j);
  for (I4 i = 1; i <= natom; ++i)
    for (I4 j = 1; j <= i; ++j) {
      I4 d = tri(i, j);
      for (I4 k = 1; k <= nop; ++k) {
        const I4 t = tri(SYMOPS.iopmap(i, k), SYMOPS.iopmap(j, k));
        if (t < d) d = t;
      }
      if (d < tri(i, j)) T.iatpr(i, j) = -d;
    }
  // The upper triangle is negative throughout, so an orbit has a single positive entry and it lies
  // in the lower triangle or on the diagonal.
  for (I4 i = 1; i <= natom; ++i)
    for (I4 j = 1; j < i; ++j) T.iatpr(j, i) = T.iatpr(i, j) <= 0 ? T.iatpr(i, j) : -T.iatpr(i, j);
  for (I4 i = 1; i <= natom; ++i)
    for (I4 j = 1; j <= natom; ++j) {
      if (T.iatpr(i, j) >= 1) {
        // Operation 1 is taken to be the identity here, as it is in ATMGRP.
        T.iopatpr(i, j) = 1;
        continue;
      }
      const I4 e = -T.iatpr(i, j);
      T.iopatpr(i, j) = 0;
      for (I4 k = 1; k <= nop; ++k) {
        const I4 a = SYMOPS.iopmap(i, k), b = SYMOPS.iopmap(j, k);
        if (tri(a, b) == e) {
          // The sign tells whether the images arrive in lower-triangle order. For k swapping atoms
          // 1 and 3, pair (3, 2) goes to (1, 2) and stores -k, while (2, 3) goes to (2, 1) and
          // stores +k. The first fitting operation wins.
          T.iopatpr(i, j) = a >= b ? k : -k;
          break;
        }
      }
    }
  if (JOBOPTS.iprt(198) >= 3) {
    print_subgroup_rows("(16i4)", " Atom Pair Symmetry Correlation", T.iatpr);
    recio::write_list(iout(), " Symmetry operations for getting IR atom pair");
    print_subgroup_rows("(16i4)", " (minus sign indicates transpose)", T.iopatpr);
    recio::write_list(iout());
  }
}

void ATMGRP() {
  auto& G = SUBGROUPS;
  const I4 nop = SYMOPS.nsymop, lvl = JOBOPTS.iprt(198);
  auto print_one = [&](I4 s) {
    std::vector<I4> rec{s, G.nopsub(s)};
    for (I4 k = 1; k <= G.nopsub(s); ++k) rec.push_back(G.isubgr(k, s));
    write_ints("(16i5)", rec.data(), static_cast<I4>(rec.size()));
  };
  // Entry 1 is operation 1 alone, and entry 2 the full group when there is more than one
  // operation. Putting them in first gives them fixed numbers, and entry 1 doubles as the default
  // for atoms and pairs that are skipped.
  G.nopsub(1) = 1;
  G.isubgr(1, 1) = 1;
  G.nsubgr = 1;
  if (nop >= 2) {
    G.nopsub(2) = nop;
    for (I4 k = 1; k <= nop; ++k) G.isubgr(k, 2) = k;
    G.nsubgr = 2;
  }
  if (lvl >= 3) {
    recio::write_list(iout(), " list of subgroups ");
    recio::write_list(iout(), " nsu,nop,(isubgr(iop,nsu),iop=1,nop)");
    for (I4 s = 1; s <= G.nsubgr; ++s) print_one(s);
  }
  for (I4 a = 1; a <= MOLDIMS.natom; ++a) {
    G.isubat(a) = 1;
    if (ATPRSYM.iratm(a) == 0) continue;
    check_room();
    const I4 cand = G.nsubgr + 1;
    I4 cnt = 0;
    // Collects the operations that leave the atom in place; the ascending k gives the order
    // match_or_add compares by.
    for (I4 k = 1; k <= nop; ++k)
      if (SYMOPS.iopmap(a, k) == a) G.isubgr(++cnt, cand) = k;
    const I4 s = match_or_add(cnt);
    if (s > 0 && lvl >= 3) print_one(s);
    G.isubat(a) = s > 0 ? s : -s;
  }
  if (lvl >= 3) {
    recio::write_list(iout());
    recio::write_list(iout(), " Subgroup for each atom");
    write_ints("(16i4)", &G.isubat(1), MOLDIMS.natom);
    recio::write_list(iout());
  }
}

void ATPRGRP() {
  auto& G = SUBGROUPS;
  const I4 natom = MOLDIMS.natom, nop = SYMOPS.nsymop, lvl = JOBOPTS.iprt(198);
  if (lvl >= 3) recio::write_list(iout(), " ia,ja,nsu,nop,(isubgr(iop,nsu),iop=1,nop)");
  for (I4 a = 1; a <= natom; ++a) G.isubpr(a, a) = G.isubat(a);
  for (I4 i = 2; i <= natom; ++i)
    for (I4 j = 1; j < i; ++j) {
      G.isubpr(i, j) = 1;
      G.isubpr(j, i) = 1;
      if (ATPRSYM.iratm(i) == 0 || ATPRSYM.iratm(j) == 0) continue;
      check_room();
      const I4 cand = G.nsubgr + 1;
      I4 cnt = 0;
      // Both atoms must stay where they are; an operation that exchanges i and j is not counted.
      for (I4 k = 1; k <= nop; ++k)
        if (SYMOPS.iopmap(i, k) == i && SYMOPS.iopmap(j, k) == j) G.isubgr(++cnt, cand) = k;
      const I4 s = match_or_add(cnt);
      if (s > 0 && lvl >= 3) {
        std::vector<I4> rec{i, j, s, G.nopsub(s)};
        for (I4 k = 1; k <= G.nopsub(s); ++k) rec.push_back(G.isubgr(k, s));
        write_ints("(16i5)", rec.data(), static_cast<I4>(rec.size()));
      }
      G.isubpr(i, j) = G.isubpr(j, i) = s > 0 ? s : -s;
    }
  if (lvl >= 3) {
    print_subgroup_rows("(16i4)", " Subgroup for each atom pair", G.isubpr);
    recio::write_list(iout());
  }
}

// Splits the group into cosets S j for each subgroup S and keeps the lowest-numbered operation of
// each. With 8 operations and a subgroup of 2 this gives 4 representatives; subgroup 1 gives every
// operation.
void COMPGRP() {
  auto& G = SUBGROUPS;
  const I4 nop = SYMOPS.nsymop, lvl = JOBOPTS.iprt(198);
  if (lvl >= 3) recio::write_list(iout(), " Found complimentary operations for each subgroup");
  std::vector<I4> mark(static_cast<std::size_t>(nop));
  for (I4 s = 1; s <= G.nsubgr; ++s) {
    std::fill(mark.begin(), mark.end(), 0);
    I4 nc = 0;
    for (I4 j = 1; j <= nop; ++j) {
      if (mark[j - 1] != 0) continue;
      G.icmpop(++nc, s) = j;
      for (I4 k = 1; k <= G.nopsub(s); ++k) {
        const I4 p = multab(G.isubgr(k, s), j);
        // Cosets either coincide or share nothing, so meeting an operation twice shows that the
        // list is not a subgroup or the table is inconsistent.
        if (mark[p - 1] != 0) {
          GIVEUP();
          recio::write_list(iout(), " operation ", p, " already used ");
          recio::write_list(iout(), " for subgroup ", s, " iop=", j);
          recio::write_list(iout(), " iuse()=", recio::arr(mark.data(), mark.size()));
          SPLAT();
        }
        mark[p - 1] = j;
      }
    }
    G.ncmpop(s) = nc;
    if (G.nopsub(s) * nc != nop) {
      GIVEUP();
      recio::write_list(iout(), " Fatal error in compgrp ");
      recio::write_list(iout(), " Did not find correct number of elements");
      SPLAT();
    }
    if (lvl >= 3) {
      recio::write_list(iout(), " For the following subgroup ", s);
      write_ints("(16i4)", &G.isubgr(1, s), G.nopsub(s));
      recio::write_list(iout(), " I have found the complement operations");
      write_ints("(16i4)", &G.icmpop(1, s), nc);
      recio::write_list(iout());
    }
  }
}

void ORDSYM() {
  const I4 n = SYMOPS.nsymop;
  std::vector<I4> neg(static_cast<std::size_t>(n));
  for (I4 k = 1; k <= n; ++k) {
    // Packs order, power and determinant into one number: order 3, power 2, determinant 1 gives
    // 30201. Order 1 with power 1 and determinant 1 is the identity; 20099 is order 2, power 1,
    // determinant -1, which MAKESYMF turns into the inversion. Both get keys below all ordinary
    // ones.
    I4 key = 10000 * SYMOPS.nopord(k) + 100 * SYMOPS.noppow(k) + SYMOPS.nopdet(k);
    if (key == 10101) key = 1;
    else if (key == 20099) key = 2;
    CUBAXES.opkey(k) = key;
    neg[k - 1] = -key;
  }
  // Sorting on the negated keys reverses the key order; opsort receives operation numbers, and
  // opkey itself stays in the original order.
  INDEXI(n, neg.data(), &CUBAXES.opsort(1));
}

void MAKESYMF(const I4& n, const I4& m, const I4& idet, const double& theta, const double& phi, double* r) {
  // The leading factor is 2 pi in double precision, so m / n is never an integer division; n must
  // not be zero.
  const double a = 8.0 * std::atan(1.0) * m / n;
  double s = 1.0;
  if (idet == 1) {
    s = 1.0;
  } else if (idet == -1) {
    // An even power of a rotation-reflection is a plain rotation, so with idet = -1, n = 4 and m =
    // 2 the result is a half turn of determinant +1.
    s = m % 2 == 0 ? 1.0 : -1.0;
  } else {
    GIVEUP();
    recio::write_list(iout(), " Incorrect determinant in makesymf ");
    SPLAT();
  }
  // Written by columns: about the z axis a positive angle turns x towards y.
  const double R0[9] = {std::cos(a), std::sin(a), 0.0, -std::sin(a), std::cos(a), 0.0, 0.0, 0.0, s};
  const double ct = std::cos(theta), st = std::sin(theta), cp = std::cos(phi), sp = std::sin(phi);
  // Rows of A: e1, e2 and the axis e3.
  const double A[9] = {ct * cp, -sp, st * cp, ct * sp, cp, st * sp, -st, 0.0, ct};
  // r = A' R0 A: A takes a vector into the local frame whose third axis is the given one, R0 acts
  // there, and the transpose, being the inverse of A, goes back. With theta = phi = 0, A is the
  // unit matrix and r equals R0.
  double W[9];
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) {
      double t = 0.0;
      for (int q = 0; q < 3; ++q) t += R0[i + 3 * q] * A[q + 3 * j];
      W[i + 3 * j] = t;
    }
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) {
      double t = 0.0;
      for (int q = 0; q < 3; ++q) t += A[q + 3 * i] * W[q + 3 * j];
      r[i + 3 * j] = t;
    }
}

}  // namespace tarvex
