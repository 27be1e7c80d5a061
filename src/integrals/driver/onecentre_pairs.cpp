// One-centre pair tables, exponent-pair tables and the Hermite pair densities of the atoms.
#include "integrals/driver/onecentre_pairs.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "frame/fatal.h"
#include "frame/memory.h"
#include "integrals/transforms/generated/exptables.h"
#include "numlib/sorts.h"
#include "recio/recio.h"
#include "state/blocks.h"

namespace tarvex {

// Shared state of the one-centre code. ATPR fills AAPRTAB and AACLASS, EXPINFO fills EXPAAL, and
// the density routines further down read the pair lists and positions from AAPRTAB, so ATPR has to
// run before them.
AaprtabBlock AAPRTAB{};
AaclassBlock AACLASS{};
ExpaalBlock EXPAAL{};
AabcflgBlock AABCFLG{};

// Views the flat words of CARRY130 as a table of MXATOM rows, atom fastest and both indices from
// 1: atom 3, shell 2 is word MXATOM + 3. It returns a reference, so an assignment writes the block
// itself.
I4& ISHBF(I4 a, I4 s) { return CARRY130.w130_1((s - 1) * MXATOM + a); }

namespace {

// A message on the log unit, then the abort.
[[noreturn]] void log_stop(std::string_view text) {
  recio::write_list(RUNCTL.ilog, text);
  SPLAT();
}

// The first atom listed for a kind. Shell types, exponents and coefficients are read from it alone
// and applied to the whole kind, so all atoms of a kind must share the same basis in the same
// shell order.
I4 rep_atom(I4 k) { return ATKINDS.katlst(ATKINDS.kofs(k)); }

// Per-kind exponent lists of EXPINFO.
struct ExpLists {
  // For each kind, nexpk counts the distinct exponents, EXPK holds them, and LEXPK holds the
  // highest type code among the shells that use each one.
  IArr<kMaxKinds> nexpk;
  RArr<150, kMaxKinds> EXPK;
  IArr<150, kMaxKinds> LEXPK;
};
ExpLists EXPLST{};

// Angular code of two type codes.
I4 pcode(I4 ca, I4 cb) { return (ca - 1) + (cb - 1); }

// The tolerance is absolute, not relative. EXPINFO merges exponents with this test and MKSIGAA
// looks them up with it, so both must keep the same threshold or a merged exponent may find no
// pair.
bool near(double x, double y) { return std::fabs(x - y) < double(1.0e-6f); }

}  // namespace

// Collects the distinct first entries of the four-integer term records into levdo and adds their
// component counts to ncmpdo. The caller owns ipdo, ncmpdo and seen and clears them per kind, so
// repeated calls extend one list without duplicates. As ipdo is raised before the store, a list
// started at 0 begins in slot 1.
void PIMAX(const I4& iflag, const I4& /*t*/, I4& ipdo, I4& ncmpdo, I4* levdo, I4* seen,
           const I4& nterm, const I4* terms, I4* levgrd) {
  for (I4 i = 0; i < nterm; ++i) {
    const I4 h = terms[4 * i];
    if (seen[h] != 0) continue;
    seen[h] = 1;
    ++ipdo;
    if (ipdo > 14) {
      recio::write_list(IOUNIT.iout, "Ipdo too large in atpr");
      SPLAT();
    }
    levdo[ipdo] = h;  // levdo and levgrd are indexed from slot 0
    ncmpdo += ncart(h);
    // The mark is set when a level is first met and never revised, so the order of the calls
    // decides it.
    levgrd[ipdo] = iflag == 1 ? 1 : 0;
  }
}

// Fills the pair tables in dependent steps: primitive data by kind, classes from the counts,
// density positions from the types, level lists, sp marks, then the exponent tables. ppwgt and
// pphalf are nprimk x npairk x nkind, and ppexp holds two such planes, D apart, for the exponents
// of the first and second shell.
void ATPR(double* ppwgt, double* pphalf, double* ppexp, double* ppmom) {
  AaprtabBlock& T = AAPRTAB;
  AaclassBlock& C = AACLASS;
  const I4 nkind = ATKINDS.nkind;
  const I4 nprimk = std::max<I4>(ATEICTL.nprimk, 1), npairk = ATEICTL.npairk;
  const std::int64_t D = static_cast<std::int64_t>(nprimk) * npairk * nkind;
  auto pp = [&](I4 n, I4 p, I4 k) {
    return (n - 1) + static_cast<std::int64_t>(nprimk) * ((p - 1) + static_cast<std::int64_t>(npairk) * (k - 1));
  };
  // Unlike the other arrays, the pair runs fastest here and the moment position slowest.
  auto mom = [&](I4 p, I4 k, I4 pos) {
    return (p - 1) + static_cast<std::int64_t>(npairk) * ((k - 1) + static_cast<std::int64_t>(nkind) * (pos - 1));
  };
  T.iaaflg = 0;

  // Working storage sized from the basis: pair counts by (N, type, kind), lists by kind.
  const I4 nmax = nprimk;
  std::vector<I4> ntpcnt(static_cast<std::size_t>(nmax + 1) * 15 * (kMaxKinds + 1), 0);
  // Kind 0 holds the sum over all kinds, which Step 2 uses to open classes; the other slots count
  // one kind each.
  auto cnt = [&](I4 n, I4 t, I4 k) -> I4& { return ntpcnt[n + (nmax + 1) * (t + 15 * k)]; };
  std::vector<I4> itplst(static_cast<std::size_t>(nmax + 1) * 15 * kMaxKinds * kNpcl, 0);
  auto lst = [&](I4 t, I4 n, I4 k, I4 i) -> I4& {
    return itplst[t + 15 * (n + (nmax + 1) * ((k - 1) + kMaxKinds * (i - 1)))];
  };
  std::vector<double> wv(nmax), hv(nmax), eav(nmax), ebv(nmax);
  std::vector<I4> idx(nmax);
  const double rt8 = std::sqrt(8.0) * DFCONST.ovlfac;
  I4 nlargest = 0;

  // Step 1: shell pairs and primitive pairs of each kind.
  for (I4 k = 1; k <= nkind; ++k) {
    const I4 r = rep_atom(k);
    T.npraa(k) = 0;
    I4 over = 0, over_type = 0, over_pairs = 0;
    for (I4 i = 1; i <= ATSHELLS.nshat(r); ++i)
      for (I4 j = 1; j <= i; ++j) {
        // The shell with the higher type code comes first, and a tie keeps i. With codes 1 for i =
        // 3 and 2 for j = 1, the pair is stored as a = 1, b = 3.
        const I4 a = ATSHELLS.lshat(r, i) < ATSHELLS.lshat(r, j) ? j : i;
        const I4 b = a == i ? j : i;
        const I4 p = ++T.npraa(k);
        T.IPRSHA(p, k) = a;
        T.IPRSHB(p, k) = b;
        // The pair number p is common to the kind; what differs by atom is the ISHBF number of
        // each shell.
        for (I4 q = ATKINDS.kofs(k); q < ATKINDS.kofs(k) + ATKINDS.nkat(k); ++q) {
          const I4 x = ATKINDS.katlst(q);
          T.IPAIR1(p, x) = ISHBF(x, a);
          T.IPAIR2(p, x) = ISHBF(x, b);
        }
        // f halves a pair whose shells have the same ISHBF number, while g doubles unequal
        // primitives of a shell paired with itself, because the loop below visits jb <= ia only.
        // Three primitives give 6 pairs: three diagonal ones at 0.5 and three others at 1.0,
        // together 4.5, half of the full 9.
        const double f = ISHBF(r, a) == ISHBF(r, b) ? 0.5 : 1.0;
        const double g = a == b ? 2.0 : 1.0;
        const I4 la = ATSHELLS.lshat(r, a), lb = ATSHELLS.lshat(r, b);
        const double hpow = static_cast<double>(static_cast<float>(la + lb) - 0.5f);
        I4 n = 0;
        for (I4 ia = ATSHELLS.iprmlo(r, a); ia <= ATSHELLS.iprmhi(r, a); ++ia) {
          const I4 jhi = a != b ? ATSHELLS.iprmhi(r, b) : ia;
          for (I4 jb = ATSHELLS.iprmlo(r, b); jb <= jhi; ++jb) {
            const double ea = BASPRIM.exprm(ia, r), eb = BASPRIM.exprm(jb, r);
            // For exponents 1.5 and 0.5, H is 0.5 / 2.0 = 0.25.
            const double H = 0.5 / (ea + eb);
            const double u = jb == ia ? 1.0 : g;
            wv[n] = f * u * BASPRIM.cfprm(ia, r) * BASPRIM.cfprm(jb, r) * rt8 * std::pow(H, hpow);
            hv[n] = H;
            eav[n] = ea;
            ebv[n] = eb;
            ++n;
          }
        }
        T.NPPR(p, k) = n;
        // INDEXX leaves the values in place and returns 1-based positions, hence the - 1 below.
        // Weight, H and both exponents are copied through the same index, so slot s describes one
        // primitive pair in each array.
        INDEXX(n, hv.data(), idx.data());
        for (I4 s = 1; s <= n; ++s) {
          const I4 o = idx[s - 1] - 1;
          ppwgt[pp(s, p, k)] = wv[o];
          pphalf[pp(s, p, k)] = hv[o];
          ppexp[pp(s, p, k)] = eav[o];
          ppexp[pp(s, p, k) + D] = ebv[o];
        }
        // Running sums, stored backwards: the block for s holds the sums over pairs 1 to s. With n
        // = 3, s = 1 fills positions 9 to 12, s = 2 fills 5 to 8 and s = 3 fills 1 to 4, so the
        // first four hold the totals. s must ascend, since each block adds to the one four places
        // on.
        for (I4 s = 1; s <= n; ++s) {
          const double w = ppwgt[pp(s, p, k)], P2 = 1.0 / pphalf[pp(s, p, k)];
          const double terms[4] = {w, w * P2, w * P2 * P2, w * P2 * P2 * P2};
          for (I4 q = 1; q <= 4; ++q) {
            const I4 pos = 4 * (n - s) + q;
            ppmom[mom(p, k, pos)] = s == 1 ? terms[q - 1] : ppmom[mom(p, k, pos + 4)] + terms[q - 1];
          }
        }
        const I4 t = pair_type(la, lb);
        T.IPRTYP(p, k) = t;
        nlargest = std::max(nlargest, n);
        ++cnt(n, t, 0);
        const I4 c = ++cnt(n, t, k);
        // Counting goes on past kNpcl while storing stops, so over ends as the size this kind
        // really needs.
        if (c <= kNpcl) lst(t, n, k, c) = p;
        else if (c > over) {
          over = c;
          over_type = t;
          over_pairs = n;
        }
      }
    if (over > 0) {
      GIVEUP();
      recio::write_list(IOUNIT.iout, "Ooof.  More than npcl pairs on one atom",
                        " with the same angular mom and cont. degree.",
                        " Send Kelvane the basis set and geometry.");
      recio::write_list(IOUNIT.iout, " increase npcl up to ", over);
      std::string lab(ATLABELS.atlab(r).view());
      // For an all-blank label the search returns npos, npos + 1 wraps to 0, and the whole string
      // is erased.
      lab.erase(lab.find_last_not_of(' ') + 1);
      recio::write_list(IOUNIT.iout, " atom " + lab + ": " + std::to_string(over) + " shell pairs of type " +
                                         std::to_string(over_type) + " with " + std::to_string(over_pairs) +
                                         " primitive pairs");
      SPLAT();
    }
  }

  // Step 2: contraction classes, by decreasing primitive-pair count.
  bool too_many = false;
  for (I4 t = 0; t <= 14; ++t) C.nclsaa(t) = 0;
  // Descending n numbers the classes of a type from the longest contraction down: pairs with 6 and
  // 3 primitives become classes 1 and 2. Numbers are shared by all kinds, so nclpr can be 0 for a
  // kind that lacks the class.
  for (I4 n = nlargest; n >= 1; --n)
    for (I4 t = 0; t <= 14; ++t) {
      if (cnt(n, t, 0) <= 0) continue;
      const I4 c = ++C.nclsaa(t);
      if (c > kNpcd) {
        // The stop waits until after Step 4, so each excess class is reported and the last message
        // for a type names the size it needs. Nothing is stored beyond kNpcd meanwhile.
        if (!too_many) GIVEUP();
        too_many = true;
        recio::write_list(IOUNIT.iout, " parameter npcd needs to be > ", c);
        recio::write_list(IOUNIT.iout, " one-centre shell pairs of type " + std::to_string(t) + " with " +
                                           std::to_string(n) + " primitive pairs");
        continue;
      }
      C.nppaa(c, t) = n;
      for (I4 k = 1; k <= nkind; ++k) {
        C.nclpr(t, c, k) = cnt(n, t, k);
        for (I4 i = 1; i <= std::min(cnt(n, t, k), kNpcl); ++i) C.lclpr(t, c, k, i) = lst(t, n, k, i);
      }
    }

  // Step 3: per-kind types and the positions of the pair densities.
  T.mxnhb = 0;
  T.mxtypa = 0;
  T.nprpos = 0;
  I4 total1 = 0, total2 = 0;
  bool tseen[15] = {};
  for (I4 k = 1; k <= nkind; ++k) {
    T.MXTYPK(k) = 0;
    std::vector<I4> types;
    for (I4 p = 1; p <= T.npraa(k); ++p) {
      const I4 t = T.IPRTYP(p, k);
      T.MXTYPK(k) = std::max(T.MXTYPK(k), t);
      // Offsets are given once per type, at its first appearance in any kind, and count from 1. If
      // that type has NHBLK 4, the next one starts at 41 in IOFTY1 and at 5 in IOFTY2.
      if (!tseen[t]) {
        tseen[t] = true;
        T.mxnhb = std::max(T.mxnhb, NHBLK(t, 1));
        T.mxtypa = std::max(T.mxtypa, t);
        T.IOFTY1(t) = total1 + 1;
        total1 += 10 * NHBLK(t, 1);
        T.IOFTY2(t) = total2 + 1;
        total2 += NHBLK(t, 1);
      }
      if (std::find(types.begin(), types.end(), t) == types.end()) types.push_back(t);
    }
    for (I4 q = ATKINDS.kofs(k); q < ATKINDS.kofs(k) + ATKINDS.nkat(k); ++q) {
      const I4 x = ATKINDS.katlst(q);
      // Within an atom the densities lie grouped by type. nprpos ends as the total length, which
      // ZTRNSFMAA allocates, and FOLDAA writes at these positions.
      for (I4 t : types)
        for (I4 p = 1; p <= T.npraa(k); ++p)
          if (T.IPRTYP(p, k) == t) {
            T.IPRPOS(p, x) = T.nprpos + 1;
            T.nprpos += NHBLK(t, 1);
          }
    }
  }

  // Step 4: Hermite levels of each kind; the derivative pass needs the raise and lower tables.
  if (ATEICTL.igradp != 0)
    for (I4 k = 1; k <= nkind; ++k)
      if (T.MXTYPK(k) > 8) {
        GIVEUP();
        recio::write_list(IOUNIT.iout, " integral derivatives: pair types above fd are not supported; kind ", k,
                          " atom ", rep_atom(k), " has pair type ", T.MXTYPK(k));
        SPLAT();
      }
  for (I4 k = 1; k <= nkind; ++k) {
    T.ipdo(k) = 0;
    T.ncmpdo(k) = 0;
    I4 seen[15] = {};
    bool tnew[15] = {};
    I4* levdo = &T.LEVDO(0, k);
    I4* levgrd = &T.LEVGRD(0, k);
    for (I4 s = 0; s <= 14; ++s) levgrd[s] = 0;
    auto add = [&](I4 flag, I4 t) {
      // tnew is shared by both flags, so a raised or lowered type that is also a pair type of the
      // kind is not entered again.
      if (tnew[t]) return;
      tnew[t] = true;
      PIMAX(flag, t, T.ipdo(k), T.ncmpdo(k), levdo, seen, NTERM(t, 1), &TERMQ(1, IFTERM(t, 1)), levgrd);
    };
    // The plain pair types must come first. Their levels then get mark 0, and mark 1 is left for
    // levels that the derivative types alone bring in.
    for (I4 p = 1; p <= T.npraa(k); ++p) add(0, T.IPRTYP(p, k));
    if (ATEICTL.igradp != 0)
      for (I4 p = 1; p <= T.npraa(k); ++p) {
        const I4 t = T.IPRTYP(p, k);
        add(1, std::abs(LRAISE(t, 1)));
        const I4 t3 = LLOWER(t, 1);
        // 666 is a marker and not a type; passed on, it would index far outside tnew.
        if (t3 != 666) add(1, std::abs(t3));
      }
  }
  if (too_many) SPLAT();

  // Step 5: halves of combined sp shells.
  for (I4 k = 1; k <= nkind; ++k) {
    const I4 r = rep_atom(k);
    for (I4 s = 1; s <= ATSHELLS.nshat(r); ++s) T.ISPFLG(k, s) = 0;
    // Leaves the marks just cleared at 0, so combined shells are not flagged for this kind.
    if (JOBOPTS.iopt(404) == 404) continue;
    I4 ic = 0;
    for (I4 s = 1; s <= CSHELLS.nsha(r); ++s) {
      const bool sp = CSHELLS.ncmpsh(r, s) == 4;
      for (I4 h = 0; h < (sp ? 2 : 1); ++h) {
        // ic counts shells after splitting, while s counts them before. Component counts 1, 4, 4
        // give the marks 0, 1, -1, 1, -1.
        ++ic;
        if (ic > 36) {
          recio::write_list(RUNCTL.ilog, "ic  > npcb", ic, 36);
          SPLAT();
        }
        T.ISPFLG(k, ic) = sp ? (h == 0 ? 1 : -1) : 0;
      }
    }
  }
  // Has to come last: MKSIGAA matches against npraa, NPPR and the exponents stored in Step 1.
  EXPINFO(ppexp);
}

// Reduces each kind to its distinct exponents, counts their pairs by angular code, then sizes and
// allocates the arrays that MKSIGAA fills. ppexp is only passed through.
void EXPINFO(const double* ppexp) {
  ExpaalBlock& E = EXPAAL;
  ExpLists& X = EXPLST;
  const I4 nkind = ATKINDS.nkind;
  for (I4 k = 1; k <= nkind; ++k) {
    for (I4 L = 0; L <= 14; ++L) E.NEXPL(L, k) = 0;
    for (I4 e = 1; e <= 150; ++e) X.LEXPK(e, k) = 0;
  }
  for (I4 k = 1; k <= nkind; ++k) {
    const I4 r = rep_atom(k);
    X.nexpk(k) = 0;
    for (I4 s = 1; s <= ATSHELLS.nshat(r); ++s)
      for (I4 i = ATSHELLS.iprmlo(r, s); i <= ATSHELLS.iprmhi(r, s); ++i) {
        const double x = BASPRIM.exprm(i, r);
        I4 found = 0;
        for (I4 e = 1; e <= X.nexpk(k) && found == 0; ++e)
          if (near(x, X.EXPK(e, k))) found = e;
        if (found > 0) {
          // A repeated exponent keeps the highest code that uses it: shared by codes 1 and 2 it
          // counts as 2, and paired with an exponent of code 1 it falls under angular code 1.
          X.LEXPK(found, k) = std::max(X.LEXPK(found, k), ATSHELLS.lshat(r, s));
        } else {
          const I4 e = ++X.nexpk(k);
          X.EXPK(e, k) = x;
          X.LEXPK(e, k) = ATSHELLS.lshat(r, s);
        }
      }
  }
  E.ncls = 0;
  E.nexpmx = 0;
  for (I4 k = 1; k <= nkind; ++k) {
    E.NLCODE(k) = 0;
    for (I4 e1 = 1; e1 <= X.nexpk(k); ++e1)
      for (I4 e2 = 1; e2 <= e1; ++e2) {
        const I4 L = pcode(X.LEXPK(e1, k), X.LEXPK(e2, k));
        bool known = false;
        for (I4 j = 1; j <= E.NLCODE(k); ++j) known = known || E.LCODE(j, k) == L;
        if (!known) E.LCODE(++E.NLCODE(k), k) = L;
        ++E.NEXPL(L, k);
      }
    E.ncls = std::max(E.ncls, E.NLCODE(k));
    // The largest count of any kind becomes the common stride, so kinds with fewer pairs leave
    // unused slots.
    for (I4 j = 1; j <= E.NLCODE(k); ++j) E.nexpmx = std::max(E.nexpmx, E.NEXPL(E.LCODE(j, k), k));
  }
  // 64-bit copies, so the size products below are not formed in 32 bits.
  const std::int64_t nx = E.nexpmx, nc = E.ncls, nk = nkind;
  FMALLOC("sigaal  ", 2, nx * nc * nk, E.isigaal);
  FMALLOC("expaal  ", 2, 2 * nx * nc * nk, E.iexpaal);
  // This block and the two before it stay allocated until free_expaal; the three work blocks that
  // follow are released at the end of this routine.
  FMALLOC("expaal  ", 1, 2 * static_cast<std::int64_t>(ATEICTL.nprimk) * ATEICTL.npairk * nk, E.iexpaa2);
  std::int64_t ikey, ipairs, iwork;
  FMALLOC("expaal  ", 2, nx, ikey);
  FMALLOC("expaal  ", 2, 2 * nx, ipairs);
  FMALLOC("expaal  ", 1, 6 * nx, iwork);
  MKSIGAA(X.nexpk.data(), X.LEXPK.data(), bw_int(E.iexpaa2), bw_int(iwork), bw_real(E.isigaal),
          bw_real(E.iexpaal), X.EXPK.data(), bw_real(ikey), bw_real(ipairs), ppexp);
  FFREE(iwork);
  FFREE(ipairs);
  FFREE(ikey);
}

// Works in two passes: it first builds the sorted H and exponent tables of each kind and code,
// then finds for each primitive pair from ATPR its code index and its place in that table. The
// second pass needs the finished tables.
void MKSIGAA(const I4* nexpk, const I4* lexpk, I4* iexppr, I4* iwork, double* sigaal,
             double* expaalx, const double* expk, double* key, double* pairs, const double* ppexp) {
  const ExpaalBlock& E = EXPAAL;
  const I4 nkind = ATKINDS.nkind, nx = E.nexpmx, nc = E.ncls;
  const I4 nprimk = ATEICTL.nprimk, npairk = ATEICTL.npairk;
  const std::int64_t D = static_cast<std::int64_t>(nprimk) * npairk * nkind;
  auto ex = [&](I4 e, I4 k) { return expk[(e - 1) + 150 * (k - 1)]; };
  auto lx = [&](I4 e, I4 k) { return lexpk[(e - 1) + 150 * (k - 1)]; };
  auto sg = [&](I4 i, I4 j, I4 k) -> double& { return sigaal[(i - 1) + nx * ((j - 1) + nc * (k - 1))]; };
  auto xa = [&](I4 i, I4 j, I4 c, I4 k) -> double& {
    return expaalx[(i - 1) + nx * ((j - 1) + nc * ((c - 1) + 2 * (k - 1)))];
  };
  for (I4 k = 1; k <= nkind; ++k)
    for (I4 j = 1; j <= E.NLCODE(k); ++j) {
      I4 m = 0;
      for (I4 e1 = 1; e1 <= nexpk[k - 1]; ++e1)
        for (I4 e2 = 1; e2 <= e1; ++e2) {
          // The same pairs and the same test as the count in EXPINFO, so m should end at NEXPL and
          // the size checks below fire only if the two disagree.
          if (pcode(lx(e1, k), lx(e2, k)) != E.LCODE(j, k)) continue;
          ++m;
          if (m > nx) {
            recio::write_list(RUNCTL.ilog, "nprb too big", m, nx);
            SPLAT();
          }
          if (m > 6 * nx) log_stop("iordo too small ");
          pairs[m - 1] = ex(e1, k);
          pairs[nx + m - 1] = ex(e2, k);
          key[m - 1] = 0.5 / (ex(e1, k) + ex(e2, k));
        }
      INDEXX(m, key, iwork);
      // Key and both exponents move together through the 1-based index, keeping entry i one pair.
      for (I4 i = 1; i <= m; ++i) {
        const I4 o = iwork[i - 1] - 1;
        sg(i, j, k) = key[o];
        xa(i, j, 1, k) = pairs[o];
        xa(i, j, 2, k) = pairs[nx + o];
      }
    }
  for (I4 k = 1; k <= nkind; ++k)
    for (I4 p = 1; p <= AAPRTAB.npraa(k); ++p)
      for (I4 n = 1; n <= AAPRTAB.NPPR(p, k); ++n) {
        const std::int64_t o = (n - 1) + static_cast<std::int64_t>(nprimk) * ((p - 1) + static_cast<std::int64_t>(npairk) * (k - 1));
        const double ea = ppexp[o], eb = ppexp[o + D];
        I4 fj = 0, fi = 0;
        for (I4 j = 1; j <= E.NLCODE(k) && fj == 0; ++j)
          for (I4 i = 1; i <= E.NEXPL(E.LCODE(j, k), k) && fj == 0; ++i) {
            const double x1 = xa(i, j, 1, k), x2 = xa(i, j, 2, k);
            // Both orders are tried because ppexp follows the shell order of ATPR, while the table
            // follows the exponent list. The first match ends both loops through fj.
            if ((near(x1, ea) && near(eb, x2)) || (near(x2, ea) && near(x1, eb))) {
              fj = j;
              fi = i;
            }
          }
        if (fj == 0) log_stop("No pair map found");
        const std::int64_t q = (n - 1) + static_cast<std::int64_t>(nprimk) * ((p - 1) + static_cast<std::int64_t>(npairk) * 2 * (k - 1));
        // Here the two planes lie inside each kind, nprimk * npairk apart, unlike ppexp, whose
        // planes each span all kinds. The first holds the code index, the second the entry within
        // it.
        iexppr[q] = fj;
        iexppr[q + static_cast<std::int64_t>(nprimk) * npairk] = fi;
      }
}

// Each ATPR run allocates these again through EXPINFO, so release them before the next run and
// after the last use of the tables.
void free_expaal() {
  FFREE(EXPAAL.iexpaa2);
  FFREE(EXPAAL.iexpaal);
  FFREE(EXPAAL.isigaal);
}

// ---- Hermite pair densities of the atom-diagonal blocks ----

void ZTRNSFMAA(const double* d) {
  AaprtabBlock& T = AAPRTAB;
  const std::int64_t nh = std::max<I4>(T.mxnhb, 1);
  std::int64_t icoef;
  FMALLOC("ninn    ", 2, std::max<I4>(T.nprpos, 1), T.iuaap);
  FMALLOC("nnq     ", 1, nh, T.inqaa);
  FMALLOC("uaap    ", 1, 50 * nh, T.icmpaa);
  FMALLOC("uaap    ", 2, 50 * nh, icoef);
  TRNSFMAADEN(bw_int(T.inqaa), bw_int(T.icmpaa), bw_real(T.iuaap), bw_real(icoef), d);
  FFREE(icoef);
  FFREE(T.icmpaa);
  FFREE(T.inqaa);
}

void TRNSFMAADEN(I4* cnt, I4* comp, double* ninn, double* coef, const double* d) {
  const AaprtabBlock& T = AAPRTAB;
  const I4 nkind = ATKINDS.nkind;
  std::vector<I4> types;
  for (I4 k = 1; k <= nkind; ++k)
    for (I4 p = 1; p <= T.npraa(k); ++p)
      if (std::find(types.begin(), types.end(), T.IPRTYP(p, k)) == types.end()) types.push_back(T.IPRTYP(p, k));
  std::vector<I4> iaib(1000);
  // The outer loop runs over types because the coefficients depend on the type alone: TRNSAA is
  // called once per type and its tables serve all atoms and pairs of it.
  for (I4 t : types) {
    const I4 nh = NHBLK(t, 1);
    I4 nca, ncb;
    GETN1234(t, nca, ncb);
    for (I4 e = 1; e <= nca; ++e)
      for (I4 h = 1; h <= ncb; ++h) {
        // The second shell runs fastest: with nca = 3 and ncb = 2, f = 4 maps back to e = 2, h =
        // 2. First indices fill the lower 500 slots, second ones the upper 500.
        const I4 f = (e - 1) * ncb + h;
        iaib[f - 1] = e;
        iaib[500 + f - 1] = h;
      }
    // mxnhb, not nh, is the row stride of comp and coef, so FOLDAA must be given the same value.
    TRNSAA(t, T.mxnhb, comp, cnt, coef);
    for (I4 k = 1; k <= nkind; ++k)
      for (I4 q = ATKINDS.kofs(k); q < ATKINDS.kofs(k) + ATKINDS.nkat(k); ++q) {
        const I4 x = ATKINDS.katlst(q);
        for (I4 p = 1; p <= T.npraa(k); ++p)
          if (T.IPRTYP(p, k) == t)
            FOLDAA(T.mxnhb, x, nh, T.IPRSHA(p, k), T.IPRSHB(p, k), iaib.data(), comp, cnt, coef, d,
                   ninn + (T.IPRPOS(p, x) - 1));
      }
  }
}

// Each Hermite component becomes a weighted sum over elements of the atom's own nb x nb density
// block. out is overwritten for nh entries, not added to.
void FOLDAA(const I4& mxnhb, const I4& atom, const I4& nh, const I4& sa, const I4& sb,
            const I4* iaib, const I4* comp, const I4* cnt, const double* coef, const double* d,
            double* out) {
  const I4 x = atom, nb = ATOMORBS.nbfat;
  // A zero-based offset within the atom: a shell starting at function 8 on an atom starting at 6
  // gives 2, so its first component is row 3.
  const I4 oa = BASPRIM.iprmfn(ATSHELLS.iprmlo(x, sa), x) - ATFUNCS.ibfa(x);
  const I4 ob = BASPRIM.iprmfn(ATSHELLS.iprmlo(x, sb), x) - ATFUNCS.ibfa(x);
  const double* dx = d + static_cast<std::int64_t>(nb) * nb * (x - 1);
  for (I4 h = 1; h <= nh; ++h) {
    double s = 0.0;
    for (I4 m = 1; m <= cnt[h - 1]; ++m) {
      const I4 c = comp[(h - 1) + mxnhb * (m - 1)];
      // Component numbers count from 1; a 0 would read before the start of iaib.
      if (c == 0) log_stop("ZERO IBCO IN FOLDAA");
      const I4 r = oa + iaib[c - 1], s2 = ob + iaib[500 + c - 1];
      // One element is read, not its mirror (s2, r); for a symmetric density the factor 2 covers
      // both.
      s += 2.0 * coef[(h - 1) + mxnhb * (m - 1)] * dx[(r - 1) + static_cast<std::int64_t>(nb) * (s2 - 1)];
    }
    out[h - 1] = s;
  }
}

// Fills comp, cnt and coef for one pair type. Types above 5 end the run here, although ATPR itself
// builds tables for them.
void TRNSAA(const I4& t, const I4& mxnhb, I4* comp, I4* cnt, double* coef) {
  switch (t) {
    case 0:
      // Type 0 has a single component, so its density is just twice the one matrix element.
      comp[0] = 1;
      cnt[0] = 1;
      coef[0] = 1.0;
      return;
    case 1: PS1CM(mxnhb, comp, cnt, coef); return;
    case 2: PP1CM(mxnhb, comp, cnt, coef); return;
    case 3: DS1CM(mxnhb, comp, cnt, coef); return;
    case 4: DP1CM(mxnhb, comp, cnt, coef); return;
    case 5: DD1CM(mxnhb, comp, cnt, coef); return;
    default:
      recio::write_list(IOUNIT.iout, "Code in llb >2 in recur");
      SPLAT();
  }
}

}  // namespace tarvex
