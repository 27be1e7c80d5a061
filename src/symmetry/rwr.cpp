// Symmetry of RWR matrices.
#include "symmetry/rwr.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "frame/fatal.h"
#include "recio/recio.h"
#include "state/blocks.h"
#include "symmetry/shellrot.h"
#include "symmetry/symsetup.h"

namespace tarvex {

// Prepares the symmetry data of the RWR sets and makes packed RWR matrices symmetric. SYMRWR0
// sorts the sets into irreducible ones and images, and SYMRWR1 turns that into the operation lists
// for the current set. USEIBC lays out the functions of a basis atom by atom; EXCHRWR and ROTRWR
// use this layout to move and rotate atom-pair blocks. FOLDRWR joins them: it averages a block
// over the fold list and spreads the result to the equivalent pairs. It therefore needs the basis
// 1 tables, the fold list and the pair tables beforehand.
RwrdescBlock RWRDESC;

namespace {

using I4 = std::int32_t;

int iout() { return IOUNIT.iout; }

// The comma fold writes the lines in argument order, between GIVEUP and the final SPLAT.
template <typename... A>
[[noreturn]] void fatal_lines(A... lines) {
  GIVEUP();
  (recio::write_list(iout(), lines), ...);
  SPLAT();
}

// Zero-based place of element (r, c) in a lower triangle stored row by row, with r and c counted
// from 1. Callers must keep r >= c: (3, 2) gives 3 + 2 - 1 = 4. The cast comes first so that the
// product is formed in size_t.
std::size_t packed(I4 r, I4 c) { return static_cast<std::size_t>(r) * (r - 1) / 2 + c - 1; }

// Blocks are stored by columns, so a row is gathered with stride ld before it can be written.
void print_rows(const double* b, I4 ld, I4 nr, I4 nc) {
  std::vector<double> row(static_cast<std::size_t>(nc > 0 ? nc : 0));
  for (I4 i = 0; i < nr; ++i) {
    for (I4 j = 0; j < nc; ++j) row[j] = b[i + static_cast<std::size_t>(ld) * j];
    if (nc > 0) recio::write(iout(), "(5f13.8)", recio::arr(row.data(), row.size()));
  }
}

void write16(const std::vector<I4>& v) {
  if (!v.empty()) recio::write(iout(), "(16i5)", recio::arr(v.data(), v.size()));
}

}  // namespace

// Gives a pointer into the stored tables up to g and fills scratch for higher types, so such a
// matrix lasts only until scratch is used again. Null means a unit matrix of size 1.
const double* rwr_shell_matrix(I4 t, I4 iop, I4& k, I4& ldr, double* scratch) {
  const I4 one = 1, l45 = 45;
  switch (t) {
    case 1: k = 1; ldr = 1; return nullptr;
    case 2: k = 3; ldr = 3; return &SYMOPS.symrot(1, 1, iop);
    case 3: k = 6; ldr = 6; return &SYMOPS.dcrot(1, 1, iop);
    // Shell-order matrices keep the Cartesian leading dimension although fewer components are
    // used: here 5 of 6. Stepping by k instead of ldr would read the wrong columns.
    case -3: k = 5; ldr = 6; return &SHELLROT.dsrot(1, 1, iop);
    case 4: k = 10; ldr = 10; return &SHELLROT.fcrot(1, 1, iop);
    case -4: k = 7; ldr = 10; return &SHELLROT.fsrot(1, 1, iop);
    case 5: k = 15; ldr = 15; return &SHELLROT.gcrot(1, 1, iop);
    case -5: k = 9; ldr = 15; return &SHELLROT.gsrot(1, 1, iop);
    default: break;
  }
  if (t >= 6 && t <= 9) {
    k = ANGTAB.NCARTL(t);
    ldr = l45;
    // The final argument is nonzero, which makes GETROT skip its rescaling by cnrm.
    GETROT("ao", scratch, l45, iop, t, one);
    return scratch;
  }
  if (t <= -6 && t >= -9) {
    const I4 at = -t;
    // Type code 6 has 2 * 6 - 1 = 11 shell components. GETROT still fills the full Cartesian
    // square, of which callers use the leading k x k part.
    k = 2 * at - 1;
    ldr = l45;
    GETROT("sh", scratch, l45, iop, at, one);
    return scratch;
  }
  GIVEUP();
  recio::write_list(iout(), " illegal shell type in rotrwr ", t);
  SPLAT();
}

// Reads irrwr and irwrgr, so from isymm 6 upwards SYMRWR0 must have run for the current sets. On
// lskip = 1 the lists stay valid but the set is to be passed over.
void SYMRWR1(I4& lskip) {
  auto& D = RWRDESC;
  auto& O = SYMOPS;
  const I4 isymm = SYMFLAGS.isymm, nrwr = D.nrwr, nop = O.nsymop;
  lskip = 0;
  O.igrdop(1) = 1;
  SYMFLAGS.ngrdop = (isymm == 4 || isymm == 5 || isymm == 6) ? nop : 1;
  // Covers isymm 4 to 6, where the grid list is the whole group; otherwise it starts as operation
  // 1 alone.
  if (SYMFLAGS.ngrdop == nop)
    for (I4 k = 1; k <= nop; ++k) O.igrdop(k) = k;
  auto stop = [] {
    fatal_lines(" Fatal error in symrwr1 ", " Can not have Long Range splitting of RWR", " When using symmetry");
  };
  // The subgroup of the set, for the grid list and the fold list alike.
  const I4 s = nrwr >= 1 && nrwr <= 201 ? D.irwrgr(nrwr) : 0;
  // isymm 9 counts a set within range as irreducible whatever irrwr says, so no such set is
  // skipped.
  const bool irreducible = nrwr >= 1 && nrwr <= 201 && (isymm == 9 || D.irrwr(nrwr) > 0);
  if (isymm >= 7) {
    if (D.nsrrwr + 1 < nrwr) stop();
    // The last set gets one grid operation here and the full group for folding below; an
    // irreducible set takes both lists from its subgroup s.
    if (nrwr == D.nrwrset) {
      SYMFLAGS.ngrdop = 1;
      O.igrdop(1) = 1;
    } else if (irreducible) {
      SYMFLAGS.ngrdop = SUBGROUPS.ncmpop(s);
      for (I4 k = 1; k <= SYMFLAGS.ngrdop; ++k) O.igrdop(k) = SUBGROUPS.icmpop(k, s);
    } else {
      lskip = 1;
    }
  }
  SYMFLAGS.nfoldop = 1;
  O.ifoldop(1) = 1;
  if (isymm >= 6) {
    if (D.nrwrset + 1 < nrwr) stop();
    if (nrwr == D.nrwrset) {
      SYMFLAGS.nfoldop = nop;
      for (I4 k = 1; k <= nop; ++k) O.ifoldop(k) = k;
    } else if (irreducible) {
      SYMFLAGS.nfoldop = SUBGROUPS.nopsub(s);
      for (I4 k = 1; k <= SYMFLAGS.nfoldop; ++k) O.ifoldop(k) = SUBGROUPS.isubgr(k, s);
    } else {
      lskip = 1;
    }
  }
  if (JOBOPTS.iprt(198) >= 2) {
    recio::write_list(iout(), " symrwr1 : nrwr,ngrdop,lskip ", nrwr, SYMFLAGS.ngrdop, lskip);
    recio::write_list(iout(), " symrwr1 : igrdop ", recio::arr(&O.igrdop(1), static_cast<std::size_t>(SYMFLAGS.ngrdop)));
    recio::write_list(iout(), " symrwr1 : nrwr,nfoldop ", nrwr, SYMFLAGS.nfoldop);
    recio::write_list(iout(), " symrwr1 : ifoldop ", recio::arr(&O.ifoldop(1), static_cast<std::size_t>(SYMFLAGS.nfoldop)));
  }
  // The pair tables depend on the fold list, so they are built once that list is final.
  if (isymm > 0) IRATPR(SYMFLAGS.nfoldop, &O.ifoldop(1));
  if (JOBOPTS.iprt(198) >= 2)
    recio::write_list(iout(), " RWR Sym Flags :", isymm, SYMFLAGS.igrdsym, SYMFLAGS.ngrdop, SYMFLAGS.nfoldop);
}

// Leaves a positive irrwr for an irreducible set, and for an image set minus the number of its
// representative. Zero means not yet settled, which the last check relies on. The diagonal entries
// of iatpr and isubpr must be filled beforehand.
void SYMRWR0() {
  auto& D = RWRDESC;
  const I4 nset = D.nrwrset, nsr = D.nsrrwr, lvl = JOBOPTS.iprt(198);
  if (nset < 1 || nset > 201) fatal_lines(" Fatal error in symrwr0", " number of RWR sets out of range");
  for (I4 k = 1; k <= nset; ++k) D.irrwr(k) = D.irwrgr(k) = D.irwrop(k) = 0;
  if (nsr + 1 < nset) fatal_lines(" Long range splitting disabled with symmetry");
  D.irrwr(nset) = 1;
  // The last set belongs to the whole group, so exactly one listed subgroup must have as many
  // operations as the group.
  I4 whole = 0, nwhole = 0;
  for (I4 s = 1; s <= SUBGROUPS.nsubgr; ++s)
    if (SUBGROUPS.nopsub(s) == SYMOPS.nsymop) {
      whole = s;
      ++nwhole;
    }
  if (nwhole != 1) fatal_lines(" Fatal error in symrwr0");
  D.irwrgr(nset) = whole;
  const char* head = " rwr a b sam isympr(a,a) isympr(b,b) isympr(a,b) isymp(b,a)";
  if (lvl >= 3) {
    recio::write_list(iout(), " IR SR RWRs");
    recio::write_list(iout(), head);
  }
  auto& P = ATPRSYM;
  I4 nirr = 1;
  // First pass: a set is irreducible when the diagonal pair of its atom is. Numbering goes on from
  // 1, held by the last set: if the atoms of sets 1 and 3 qualify, they get 2 and 3.
  for (I4 k = 1; k <= nsr; ++k) {
    const I4 a = D.iarwr(k);
    D.irwrgr(k) = SUBGROUPS.isubpr(a, a);
    if (lvl >= 3) write16({k, a, a, 1, P.iatpr(a, a), P.iatpr(a, a), P.iatpr(a, a), P.iatpr(a, a)});
    if (P.iatpr(a, a) > 0) {
      D.irrwr(k) = ++nirr;
      if (lvl >= 3) recio::write_list(iout(), " nirr rwrgrp ", nirr, D.irwrgr(k));
    }
  }
  if (lvl >= 3) {
    recio::write_list(iout(), " NON-IR SR RWRs");
    recio::write_list(iout(), head);
  }
  for (I4 k = 1; k <= nsr; ++k) {
    if (D.irrwr(k) != 0) continue;
    const I4 a = D.iarwr(k);
    if (lvl >= 3) {
      write16({k, a, a, 1, P.iatpr(a, a), P.iatpr(a, a), P.iatpr(a, a), P.iatpr(a, a)});
      recio::write_list(iout(), " rwr iop isa jsa isympr(isa,jsa) isympr(jsa,isa)");
    }
    // Tries the operations in order and stops at the first that takes atom a to an irreducible
    // atom b.
    for (I4 g = 1; g <= SYMOPS.nsymop; ++g) {
      const I4 b = SYMOPS.iopmap(a, g);
      if (lvl >= 3) write16({k, g, b, b, P.iatpr(b, b), P.iatpr(b, b)});
      if (P.iatpr(b, b) <= 0) continue;
      // The atom number b is stored as a set number, which holds only if set b sits on atom b.
      if (D.iarwr(b) == b) {
        D.irrwr(k) = -b;
        // As g takes a to b, its inverse is kept, the operation leading from the representative
        // back to a. If g takes atom 5 to 2, irrwr becomes -2 and irwrop becomes iopinv(g).
        D.irwrop(k) = SYMOPS.iopinv(g);
      } else {
        GIVEUP();
        recio::write_list(iout(), " fatal error");
        recio::write_list(iout(), " krwr,iarwr(k),iarwr(k)", b, D.iarwr(b), D.iarwr(b));
        SPLAT();
      }
      break;
    }
  }
  if (lvl >= 3) {
    recio::write_list(iout(), " symrwr0  nrwr,iarwr,iarwr,irrwr,irwrgr,irwrop");
    for (I4 k = 1; k <= nset; ++k)
      recio::write(iout(), "(a,6i5)", " symrwr0", k, D.iarwr(k), D.iarwr(k), D.irrwr(k), D.irwrgr(k), D.irwrop(k));
  }
  I4 left = 0;
  for (I4 k = 1; k <= nset; ++k)
    if (D.irrwr(k) == 0) ++left;
  if (left > 0) {
    GIVEUP();
    recio::write_list(iout(), " Found at least ", left, " in above list");
    SPLAT();
  }
}

// Walks the shells once and keeps running counts. Shells must be grouped by atom in ascending
// order, since an atom's functions are described by one offset and one length.
void USEIBC(const I4& nrwr, const I4& nt, const I4& m) {
  auto& D = RWRDESC;
  const I4 natom = MOLDIMS.natom;
  // Clearing up to MXATOM makes atoms without shells read as zero functions, the value by which
  // callers skip them.
  for (I4 a = 1; a <= MXATOM; ++a) D.nafrwr(a) = D.ncrwr(a) = D.iasrwr(a) = D.nastrw(a) = 0;
  if (JOBOPTS.iprt(45) >= 4) recio::write_list(iout(), "  nl ia  nc  naf ll   ntt    useibc", nrwr, nt);
  // m is tested before it is used as an index.
  if (m < 1 || m > 2 || D.nshrwr(m) > MXRWRSH) fatal_lines(" Fatal error 5 in useibc ", " no such RWR basis");
  I4 ntt = 0, prev = 0;
  for (I4 k = 1; k <= D.nshrwr(m); ++k) {
    const I4 a = D.katrwr(k, m);
    if (a < 1 || a > natom) fatal_lines(" Fatal error 1 in useibc ", " Sorry but need the atom in order");
    D.ncrwr(a) += 1;
    if (a != prev) {
      if (a < prev) fatal_lines(" Fatal error 1 in useibc ", " Sorry but need the atom in order");
      if (D.ncrwr(a) != 1) fatal_lines(" Fatal error 2 in useibc ", " Sorry but need the atom in order");
      // Both offsets are taken before this shell is counted. If atom 1 has an s and a p shell,
      // atom 2 gets iasrwr = 2 and nastrw = 1 + 3 = 4.
      D.iasrwr(a) = k - 1;
      D.nastrw(a) = ntt;
      prev = a;
    }
    const I4 t = D.ltrwr(k, m);
    I4 nf = 0;
    switch (t) {
      case 1: nf = 1; break;
      case 2: nf = 3; break;
      case 3: nf = 6; break;
      case 4: nf = 10; break;
      case 5: nf = 15; break;
      case -3: nf = 5; break;
      case -4: nf = 7; break;
      case -5: nf = 9; break;
      // Codes beyond 5 in size stop here, even though rwr_shell_matrix can serve types up to 9.
      default:
        GIVEUP();
        recio::write_list(iout(), " Fatal error 4 in useibc ");
        recio::write_list(iout(), " illegal ll ", t);
        SPLAT();
    }
    ntt += nf;
    D.nafrwr(a) += nf;
    if (JOBOPTS.iprt(45) >= 4) recio::write_list(iout(), k, a, D.ncrwr(a), D.nafrwr(a), t, ntt);
  }
  if (ntt != nt) {
    GIVEUP();
    recio::write_list(iout(), " Fatal error 3 in useibc ");
    recio::write_list(iout(), " Found  ntt <> nt(nrwr) ", ntt, nt);
    SPLAT();
  }
  if (JOBOPTS.iprt(45) >= 2) {
    recio::write_list(iout(), " useibc nrwr,ntt,nt(nrwr) ", nrwr, ntt, nt);
    recio::write_list(iout(), " useibc ia nafrwr ncrwr iasrwr nastrw ");
    for (I4 a = 1; a <= natom; ++a) recio::write_list(iout(), a, D.nafrwr(a), D.ncrwr(a), D.iasrwr(a), D.nastrw(a));
  }
  // The right-hand-side work blocks have mxnafd rows, so the largest atom has to fit.
  I4 big = 0;
  for (I4 a = 1; a <= natom; ++a) big = std::max(big, D.nafrwr(a));
  if (big > D.mxnafd) {
    GIVEUP();
    recio::write_list(iout(), " useibc : fatal internal error 1", big, D.mxnafd);
    SPLAT();
  }
}

// Only the lower triangle is packed, so the larger atom index must supply the row. For ia < ib the
// element is fetched from (ib, ia) with indices swapped, and b still has the functions of ia as
// rows. Mode 0 does nothing.
void EXCHRWR(double* p, const I4& n, double* b, const I4& ld, const I4& mode, const I4& ia, const I4& ib) {
  (void)n;
  auto& D = RWRDESC;
  const I4 oa = D.nastrw(ia), ob = D.nastrw(ib), na = D.nafrwr(ia), nb = D.nafrwr(ib);
  const std::size_t L = static_cast<std::size_t>(ld);
  auto B = [&](I4 i, I4 j) -> double& { return b[(i - 1) + L * (j - 1)]; };
  if (mode < 0) {
    if (ia == ib) {
      // A diagonal block is stored as a triangle; both halves of b are filled because ROTRWR needs
      // the full square.
      for (I4 i = 1; i <= na; ++i)
        for (I4 j = 1; j <= i; ++j) B(i, j) = B(j, i) = p[packed(oa + i, oa + j)];
    } else if (ia > ib) {
      for (I4 j = 1; j <= nb; ++j)
        for (I4 i = 1; i <= na; ++i) B(i, j) = p[packed(oa + i, ob + j)];
    } else {
      for (I4 j = 1; j <= nb; ++j)
        for (I4 i = 1; i <= na; ++i) B(i, j) = p[packed(ob + j, oa + i)];
    }
  } else if (mode > 0) {
    // Writing back takes the lower half of b and ignores the upper one.
    if (ia == ib) {
      for (I4 i = 1; i <= na; ++i)
        for (I4 j = 1; j <= i; ++j) p[packed(oa + i, oa + j)] = B(i, j);
    } else if (ia > ib) {
      for (I4 j = 1; j <= nb; ++j)
        for (I4 i = 1; i <= na; ++i) p[packed(oa + i, ob + j)] = B(i, j);
    } else {
      for (I4 j = 1; j <= nb; ++j)
        for (I4 i = 1; i <= na; ++i) p[packed(ob + j, oa + i)] = B(i, j);
    }
  }
}

// The shell lists are those of ia and ib, even when b was read from an equivalent pair, so
// equivalent atoms need the same shells in the same order. w must be separate from b and c, since
// it is complete before c is formed.
void ROTRWR(const I4& ia, const I4& ib, const double* b, double* c, double* w, const I4& iop, const I4& ld) {
  auto& D = RWRDESC;
  const std::size_t L = static_cast<std::size_t>(ld);
  const I4 na = D.nafrwr(ia), nb = D.nafrwr(ib);
  std::vector<double> scratch(45 * 45);
  // Rows: w := R b, shell by shell of ia.
  I4 r = 0;
  for (I4 s = D.iasrwr(ia) + 1; s <= D.iasrwr(ia) + D.ncrwr(ia); ++s) {
    I4 k = 0, ldr = 0;
    const double* R = rwr_shell_matrix(D.ltrwr(s, 1), iop, k, ldr, scratch.data());
    // A shell that does not fit ends the loop early, and the count check below then stops the run.
    if (r + k > na) break;
    for (I4 j = 0; j < nb; ++j)
      for (I4 i = 0; i < k; ++i) {
        double t = 0.0;
        if (R == nullptr) t = b[(r + i) + L * j];
        else
          for (I4 q = 0; q < k; ++q) t += R[i + static_cast<std::size_t>(ldr) * q] * b[(r + q) + L * j];
        w[(r + i) + L * j] = t;
      }
    r += k;
  }
  if (r != na) {
    GIVEUP();
    recio::write_list(iout(), " A:fatal error in rotrwr  ");
    recio::write_list(iout(), "  ifn  <>  nafrwr(ia) ", r, na, ia);
    SPLAT();
  }
  // Columns: c := w R', shell by shell of ib.
  I4 cc = 0;
  for (I4 s = D.iasrwr(ib) + 1; s <= D.iasrwr(ib) + D.ncrwr(ib); ++s) {
    I4 k = 0, ldr = 0;
    const double* R = rwr_shell_matrix(D.ltrwr(s, 1), iop, k, ldr, scratch.data());
    if (cc + k > nb) break;
    for (I4 j = 0; j < k; ++j)
      for (I4 i = 0; i < na; ++i) {
        double t = 0.0;
        if (R == nullptr) t = w[i + L * (cc + j)];
        else
          for (I4 q = 0; q < k; ++q) t += w[i + L * (cc + q)] * R[j + static_cast<std::size_t>(ldr) * q];
        // Row j of R is summed over q, giving the product with the transpose.
        c[i + L * (cc + j)] = t;
      }
    cc += k;
  }
  if (cc != nb) {
    GIVEUP();
    recio::write_list(iout(), " B:fatal error in rotrwr  ");
    recio::write_list(iout(), "  ifn  <>  nafrwr(ib) ", cc, nb, ib);
    SPLAT();
  }
}

// Replaces each block of p by its group average. Irreducible pairs are averaged first and then
// rotated out to their equivalents, so related blocks end up consistent. For two s functions on
// pairs exchanged by a group of 2, values 0.4 and 0.6 become 0.4 / 2 + 0.6 / 2 = 0.5 in both
// places.
void FOLDRWR(double* p, const I4& n, double* w1, double* w2, double* w3, double* a, const I4& ld) {
  auto& D = RWRDESC;
  const I4 natom = MOLDIMS.natom, nfold = SYMFLAGS.nfoldop;
  const std::size_t L = static_cast<std::size_t>(ld), npk = static_cast<std::size_t>(n) * (n + 1) / 2;
  auto sumsq_packed = [&] {
    double s = 0.0;
    for (std::size_t i = 0; i < npk; ++i) s += p[i] * p[i];
    return s;
  };
  if (JOBOPTS.iprt(44) >= 2) recio::write_list(iout(), " foldrwr :", n, nfold);
  if (JOBOPTS.iprt(144) >= 2) recio::write_list(iout(), " foldrwr: sum of squares of RwR elements: ", n, sumsq_packed());
  const I4 m1 = -1, p1 = 1;
  long ncalls = 0, nelem = 0;
  auto& T = ATPRSYM;
  for (I4 ia = 1; ia <= natom; ++ia)
    for (I4 ib = 1; ib <= natom; ++ib) {
      const I4 na = D.nafrwr(ia), nb = D.nafrwr(ib), p0 = T.iatpr(ia, ib);
      // Pairs with iatpr <= 0 are not averaged themselves; they are filled from their irreducible
      // pair in the scan below.
      if (na == 0 || nb == 0 || p0 <= 0) continue;
      if (JOBOPTS.iprt(44) >= 2) recio::write_list(iout(), " Atom pair ia,ib", ia, ib, na, nb);
      std::fill(a, a + L * L, 0.0);
      for (I4 k = 1; k <= nfold; ++k) {
        // g leads from (ia, ib) to (la, lb), so the block found there is turned back with the
        // inverse before it is added.
        const I4 g = SYMOPS.ifoldop(k), h = SYMOPS.iopinv(g);
        const I4 la = SYMOPS.iopmap(ia, g), lb = SYMOPS.iopmap(ib, g);
        EXCHRWR(p, n, w3, ld, m1, la, lb);
        ROTRWR(ia, ib, w3, w2, w1, h, ld);
        ++ncalls;
        nelem += static_cast<long>(na) * nb;
        for (I4 j = 0; j < nb; ++j)
          for (I4 i = 0; i < na; ++i) a[i + L * j] += w2[i + L * j] / nfold;
        if (JOBOPTS.iprt(44) >= 2) recio::write_list(iout(), " nop,la,lb", g, la, lb);
        if (JOBOPTS.iprt(44) >= 6) {
          recio::write_list(iout(), " Frot for atom pair la,lb,iop", la, lb, h);
          print_rows(w2, ld, na, nb);
        }
      }
      if (JOBOPTS.iprt(44) >= 6) {
        recio::write_list(iout(), " Fnew for atom pair ia,ib", ia, ib);
        print_rows(a, ld, na, nb);
      }
      // Written only after the operation loop, because an operation may map the pair onto itself
      // and must still find the original values in p.
      EXCHRWR(p, n, a, ld, p1, ia, ib);
      if (JOBOPTS.iprt(44) >= 2) {
        double s = 0.0;
        for (I4 j = 0; j < nb; ++j)
          for (I4 i = 0; i < na; ++i) s += a[i + L * j] * a[i + L * j];
        recio::write_list(iout(), " foldrwr Total sum F(a,b)", ia, ib, s);
      }
      for (I4 la = 1; la <= natom; ++la)
        for (I4 lb = 1; lb <= la; ++lb) {
          // An equivalent pair carries minus the number of its irreducible pair.
          if (T.iatpr(la, lb) != -p0) continue;
          // The size of q names the operation and its sign the atom order. The inverse is applied
          // because q leads from the equivalent pair to the irreducible one.
          const I4 q = T.iopatpr(la, lb), h = SYMOPS.iopinv(std::abs(q));
          ROTRWR(ia, ib, a, w2, w3, h, ld);
          ++ncalls;
          nelem += static_cast<long>(na) * nb;
          if (q > 0) {
            for (I4 j = 0; j < nb; ++j)
              for (I4 i = 0; i < na; ++i) w1[i + L * j] = w2[i + L * j];
          } else {
            // For negative q the atoms are interchanged, so the block is transposed: w1 then has
            // nb rows and na columns, as EXCHRWR expects for (la, lb).
            for (I4 j = 0; j < nb; ++j)
              for (I4 i = 0; i < na; ++i) w1[j + L * i] = w2[i + L * j];
          }
          if (JOBOPTS.iprt(44) >= 6) {
            recio::write_list(iout(), " Ftrs la,lb,iop,itrs,iopspr ", la, lb, h, q > 0 ? 1 : -1, q);
            recio::write_list(iout(), " nafrwr(ia),nafrwr(ib) ", na, nb);
            print_rows(w2, ld, na, nb);
          }
          EXCHRWR(p, n, w1, ld, p1, la, lb);
          if (JOBOPTS.iprt(44) >= 2) {
            double s = 0.0;
            for (I4 j = 0; j < nb; ++j)
              for (I4 i = 0; i < na; ++i) s += w2[i + L * j] * w2[i + L * j];
            recio::write_list(iout(), " foldrwr Total sum F(a,b)", la, lb, s);
          }
        }
    }
  if (JOBOPTS.iprt(44) >= 2)
    recio::write_list(iout(), " foldrwr : call rotrwr", static_cast<I4>(ncalls), " time ", static_cast<I4>(nelem));
  if (JOBOPTS.iprt(42) >= 2) {
    // The listing stops after 40 rows; the sum of squares that follows still covers the whole
    // packed matrix, with off-diagonal elements counted once.
    for (I4 r = 1; r <= std::min(n, 40); ++r) {
      recio::write_list(iout(), " fold rwrsym ", r);
      recio::write(iout(), "(8f10.5)", recio::arr(p + packed(r, 1), static_cast<std::size_t>(r)));
    }
    recio::write_list(iout(), " Total Sum RWRSYM^2 fold ", sumsq_packed());
  }
}

}  // namespace tarvex
