// <ab|ab> and <ab|cd> class drivers, the class data of atom-pair chunks and the atom-pair
// scratch file.
#include "integrals/multicentre/abab.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "frame/fatal.h"
#include "frame/memory.h"
#include "integrals/driver/tables.h"
#include "integrals/multicentre/zerom.h"
#include "recio/recio.h"
#include "state/blocks.h"

namespace tarvex {

// Evaluates four-centre integral classes over chunks of atom pairs, either inside one atom pair
// (ABAB) or across atom pairs (ABCD). Pairs are grouped by row category and sorted by squared
// distance; for a chunk and a pair of shell kinds, GETAB screens primitive pairs, SORTAB orders
// them by contraction count and CALCAB turns them into class data at the front of the trunk. Ket
// data come back from the scratch file to the words just behind the bra data, and group plans a
// batch in what is left and calls an enumerator. Sizes, shell kinds and count tables travel
// through ABABCOM, so they must be set before the calls that read them.
AbabcomBlock ABABCOM;
IArr<MXATOM, MXATOM> IPRKEY;
IArr<19900> KLIST;
IArr<19900> KLDEG;

namespace {

using I8 = std::int64_t;

// 200 * 199 / 2 pairs b < a. GETAB also uses it as the distance from iata to iatb, which relies on
// the two arrays lying next to each other in ABABCOM.
constexpr I4 kPairs = 19900;

// Coefficient ratio of the s part to the p part of an sp shell at the positions the integral
// code uses (1 for an ordinary shell).
RArr<150, MXATOM> cfratio;

// Row class of an atomic number.
I4 rowz(I4 z) { return z <= 2 ? 1 : z <= 10 ? 2 : z <= 18 ? 3 : 4; }

// Trunk positions are 1-based and count 8-byte words, for integer lists too, so an integer list
// starts on a word boundary and two entries share a word.
I4* ints(double* trunk, I8 word) { return reinterpret_cast<I4*>(trunk + (word - 1)); }
double* reals(double* trunk, I8 word) { return trunk + (word - 1); }

// Copy of the class tables of one record header (ABCD).
struct ClassTables {
  // Six 6 by 6 tables as one block, first index fastest: table 3 at (2, 1) is element 3 * 36 + 1 =
  // 109.
  I4 t66[6 * 36];
  // Sized from ABABCOM.npcn at construction, so size_counts must have run before an object is
  // made.
  std::vector<I4> counts = std::vector<I4>(3 * static_cast<std::size_t>(ABABCOM.table_words()));
  I4 at66(I4 table, I4 k1, I4 k2) const { return t66[table * 36 + (k1 - 1) + 6 * (k2 - 1)]; }
  I4 nbyc(I4 k1, I4 k2, I4 c) const { return counts[ABABCOM.count_at(2, k1, k2, c)]; }
};
// The numbers follow the declaration order ncmn, ncmx, nppk, nspk, npcmx, nrk in ABABCOM, because
// the header record is written as 216 integers starting at ncmn(1, 1). Reordering those members
// changes what these indices mean.
constexpr I4 kNcmn = 0, kNcmx = 1, kNppk = 2, kNspk = 3, kNpcmx = 4, kNrk = 5;

// Driver state shared by ABAB and ABCD.
struct Driver {
  I4 nact = 0;
  I4 kinds[7] = {};  // kind of each active-kind number
  I4 ncat[11] = {};  // pairs per category 1..10
  I4 cstart[11] = {};  // pairs before each category in iata/iatb
  // Squared distances parallel to iata/iatb, but 0-based: the pair at position pos has key[pos -
  // 1].
  std::vector<double> key = std::vector<double>(kPairs);
  I4 maxcat = 0;
  I4 nchunk = 0;  // full chunk length
};

[[noreturn]] void trunk_too_small(const char* what, I8 need) {
  const I4 io = IOUNIT.iout;
  GIVEUP();
  recio::write_list(io, what, need, ATEICTL.ntrunk);
  SPLAT();
}

// Steps 2 to 5 of both drivers: ratios, shell kinds and their limits.
void shell_kinds() {
  for (I4 a = 1; a <= MOLDIMS.natom; ++a) {
    for (I4 m = 1; m <= 150; ++m) cfratio(m, a) = 1.0;
    for (I4 j = 1; j <= CSHELLS.nsha(a); ++j) {
      // iprsh is the distance from the s coefficients to the p coefficients of an sp shell. GETAB
      // picks the shifted positions in energy mode, so K carries the p coefficient and this ratio
      // recovers the s one. Zero marks an ordinary shell, whose ratio stays 1.
      const I4 s = CSHELLS.iprsh(a, j);
      if (s == 0) continue;
      for (I4 m = CSHELLS.iprlo(a, j); m <= CSHELLS.iprhi(a, j); ++m)
        cfratio(m + s, a) = BASPRIM.cfprm(m, a) / BASPRIM.cfprm(m + s, a);
    }
  }
  // Kind numbers 1 to 6 stand for s, p, sp, d, f and g, with Cartesian function counts; lk is the
  // angular level plus 1, and sp counts with its p level.
  const I4 nf[6] = {1, 3, 4, 6, 10, 15}, lk[6] = {1, 2, 2, 3, 4, 5};
  for (I4 t = 1; t <= 6; ++t) {
    ABABCOM.nfkind(t) = nf[t - 1];
    ABABCOM.lkind(t) = lk[t - 1];
    ABABCOM.mxckind(t) = 0;
    ABABCOM.mxskind(t) = 0;
  }
  for (I4 kind = 1; kind <= ATKINDS.nkind; ++kind) {
    // kofs is the 1-based position of the kind's first atom in katlst.
    const I4 atom = ATKINDS.katlst(ATKINDS.kofs(kind));
    I4 count[7] = {};
    for (I4 j = 1; j <= CSHELLS.nsha(atom); ++j) {
      I4 t = 0;
      for (I4 u = 1; u <= 6 && t == 0; ++u)
        if (ABABCOM.nfkind(u) == CSHELLS.nblkf(atom, j)) t = u;
      if (t == 0) {
        const I4 io = IOUNIT.iout;
        GIVEUP();
        recio::write_list(io, "Unknown nblkf value: ", CSHELLS.nblkf(atom, j));
        SPLAT();
      }
      ++count[t];
      ABABCOM.mxckind(t) = std::max(
          ABABCOM.mxckind(t), BASPRIM.ncontr(CSHELLS.iprlo(atom, j) + CSHELLS.iprsh(atom, j), atom));
    }
    for (I4 t = 1; t <= 6; ++t) ABABCOM.mxskind(t) = std::max(ABABCOM.mxskind(t), count[t]);
  }
  // Derivative tables hold no sp shells: an sp shell appears there as one s and one p shell. Its
  // count is therefore added to both kinds, so limits of 2 s and 3 sp shells become 5 s shells,
  // and kind 3 drops out of the active kinds.
  if (ATEICTL.igradp != 0) {
    ABABCOM.mxckind(1) = std::max(ABABCOM.mxckind(1), ABABCOM.mxckind(3));
    ABABCOM.mxckind(2) = std::max(ABABCOM.mxckind(2), ABABCOM.mxckind(3));
    ABABCOM.mxskind(1) += ABABCOM.mxskind(3);
    ABABCOM.mxskind(2) += ABABCOM.mxskind(3);
    ABABCOM.mxskind(3) = 0;
  }
}

// Trunk words of the class data of one atom pair, at most, from the shell kinds' limits.
I8 pair_data_words() {
  // The sum follows GETAB's work layout for one atom pair: c1 * c2 words for NCP, six lists with a
  // word per primitive pair (lst, pa, pb, ipa, ipb, rab) and one word per shell pair for ifst.
  // With 3 s shells of 6 primitives and nothing else this is 36 + 6 * 324 + 9 = 1989.
  I8 ppmax = 0, spmax = 0, cmax = 0;
  for (I4 t1 = 1; t1 <= 6; ++t1) {
    const I8 c1 = ABABCOM.mxckind(t1), s1 = ABABCOM.mxskind(t1);
    for (I4 t2 = 1; t2 < t1; ++t2) {
      const I8 c2 = ABABCOM.mxckind(t2), s2 = ABABCOM.mxskind(t2);
      // The factor 2 covers both placements of two different kinds, since either atom of the pair
      // can carry the first kind.
      ppmax = std::max(ppmax, 2 * c1 * c2 * s1 * s2);
      spmax = std::max(spmax, 2 * s1 * s2);
    }
    ppmax = std::max(ppmax, (c1 * s1) * (c1 * s1));
    spmax = std::max(spmax, s1 * s1);
    cmax = std::max(cmax, c1);
  }
  return cmax * cmax + 6 * ppmax + spmax;
}

// Steps 5 to 9: the pair list by categories, sorted, the active kinds and the chunk length.
// take(a, b) decides on a pair b < a. Returns false when there is no pair.
template <typename Take>
bool pair_list(Driver& d, Take take) {
  I4 nrow[5] = {};
  for (I4 a = 1; a <= MOLDIMS.natom; ++a)
    if (ATOMS.iatno(a) > 0) ++nrow[rowz(ATOMS.iatno(a))];
  // Each category gets room for its largest possible number of pairs, so the list is filled in one
  // pass and may keep gaps where take refuses pairs. With 4 atoms in row 1 and 2 in row 2,
  // categories 1 to 3 hold 6, 8 and 1 pairs and start at 0, 6 and 14.
  I4 start = 0;
  for (I4 r = 1; r <= 4; ++r)
    for (I4 j = 1; j <= r; ++j) {
      const I4 c = r * (r - 1) / 2 + j;
      d.cstart[c] = start;
      d.ncat[c] = 0;
      start += j < r ? nrow[r] * nrow[j] : nrow[r] * (nrow[r] - 1) / 2;
    }
  for (I4 a = 1; a <= MOLDIMS.natom; ++a)
    for (I4 b = 1; b < a; ++b) {
      // The test on iatno must agree with the one used for nrow above; a pair that was not counted
      // there would run into the next category's room.
      if (ATOMS.iatno(a) <= 0 || ATOMS.iatno(b) <= 0 || !take(a, b)) continue;
      const I4 ra = rowz(ATOMS.iatno(a)), rb = rowz(ATOMS.iatno(b));
      const I4 r = std::max(ra, rb), j = std::min(ra, rb);
      const I4 c = r * (r - 1) / 2 + j;
      const I4 pos = d.cstart[c] + (++d.ncat[c]);
      ABABCOM.iata(pos) = a;
      ABABCOM.iatb(pos) = b;
      d.key[pos - 1] = ATPRMAT.rdistsq(a, b);
    }
  d.maxcat = 0;
  for (I4 c = 1; c <= 10; ++c) {
    if (d.ncat[c] > 1)
      SORTPC(&d.key[d.cstart[c]], &ABABCOM.iata(d.cstart[c] + 1), &ABABCOM.iatb(d.cstart[c] + 1),
             d.ncat[c]);
    d.maxcat = std::max(d.maxcat, d.ncat[c]);
  }
  // Leaving here keeps nch below from being zero, which would divide by zero.
  if (d.maxcat == 0) return false;
  d.nact = 0;
  for (I4 t = 1; t <= 6; ++t)
    if (ABABCOM.mxskind(t) > 0) d.kinds[++d.nact] = t;
  const I8 per = pair_data_words();
  // Bra class data may use half the trunk; the other half is left for ket data and batches.
  const I8 npc = (ATEICTL.ntrunk / 2) / std::max<I8>(per, 1);
  if (npc <= 0) trunk_too_small(" trunk too small for the class data of one atom pair: ", per);
  // Spreads the largest category evenly over the smallest number of chunks. With room for 502
  // pairs and 1200 to place, nch is 3 and the chunk length 400, not 502, 502 and 196. The
  // rounded-up length cannot exceed npc.
  const I8 nch = (d.maxcat + npc - 1) / npc;
  d.nchunk = static_cast<I4>((d.maxcat + nch - 1) / nch);
  ABABCOM.nchunk = d.nchunk;
  return true;
}

// Kinds of active-kind numbers ka (shell 1) and kb (shell 2) into lsh/nfsh/ksh(off+1..off+2).
void set_shells(const Driver& d, I4 off, I4 ka, I4 kb) {
  const I4 ta = d.kinds[ka], tb = d.kinds[kb];
  ABABCOM.lsh(off + 1) = ABABCOM.lkind(ta);
  ABABCOM.lsh(off + 2) = ABABCOM.lkind(tb);
  ABABCOM.nfsh(off + 1) = ABABCOM.nfkind(ta);
  ABABCOM.nfsh(off + 2) = ABABCOM.nfkind(tb);
  ABABCOM.ksh(off + 1) = ka;
  ABABCOM.ksh(off + 2) = kb;
}

// Steps 10.1 to 10.5: the class data of the chunk starting at pair `first` for kinds (k1, k2),
// from trunk word 1; returns L, the last word it takes.
I8 class_data(const Driver& d, double* trunk, I4 first, I4 k1, I4 k2) {
  // GETAB, CALCAB and the nfsh tests below read the bra kinds from ABABCOM, so the shells must be
  // set first.
  set_shells(d, 0, k1, k2);
  const I4 t1 = d.kinds[k1], t2 = d.kinds[k2];
  // Power of 1/(2p) in K. lsh already holds level + 1, so an s-s pair in energy mode gives 1 + 1 -
  // 0.5 = 1.5 and a p-p pair 3.5.
  const double rlev = ABABCOM.lsh(1) + ABABCOM.lsh(2) + ATEICTL.igradp - 0.5;
  const I4 nsh = k1 == k2 ? ABABCOM.mxskind(t1) * ABABCOM.mxskind(t1)
                          : 2 * ABABCOM.mxskind(t1) * ABABCOM.mxskind(t2);
  const I4 npcmx = ABABCOM.mxckind(t1) * ABABCOM.mxckind(t2);
  const I8 nc = ABABCOM.nchunk;
  // Words of one list with an entry per possible primitive pair. The lists lie in the order NCP,
  // lst, ifst, pa, pb, ipa, ipb, rab, and integer lists are given a full word per entry.
  const I8 s = static_cast<I8>(npcmx) * nc * nsh;
  const I8 wlst = npcmx * nc + 1, wifst = wlst + s, wpa = wifst + static_cast<I8>(nsh) * nc;
  const I8 wpb = wpa + s, wipa = wpb + s, wipb = wipa + s, wrab = wipb + s, endrab = wrab + s - 1;
  if (endrab > ATEICTL.ntrunk) trunk_too_small(" trunk too small for the pair lists of abab: ", endrab);
  I4 ncmnv, ncmxv, npp, nsp;
  GETAB(ncmnv, ncmxv, npp, nsp, npcmx, nsh, &ABABCOM.iata(first), &d.key[first - 1], ints(trunk, 1),
        ints(trunk, wlst), ints(trunk, wifst), ints(trunk, wpa), ints(trunk, wpb),
        ints(trunk, wipa), ints(trunk, wipb), reals(trunk, wrab), bw_real(ATEICTL.iapcut));
  // Seven basic RD rows, plus one ratio row for each sp shell, so nr runs from 7 to 9.
  const I4 nr = 7 + (ABABCOM.nfsh(1) == 4) + (ABABCOM.nfsh(2) == 4);
  ABABCOM.nrk(k1, k2) = nr;
  ABABCOM.nrw = nr;
  // Final size: NCP, then 2 nsp words for IRB, 3 nsp for RC and nr * npp for RD. With nc = 10,
  // npcmx = 9, nsp = 20, npp = 100 and nr = 7 that is 90 + 100 + 700 = 890.
  const I8 cls = npcmx * nc + 5 * static_cast<I8>(nsp) + static_cast<I8>(nr) * npp;
  // The sorted copies must start behind both GETAB's lists and the final class data: SORTAB still
  // reads the former, and CALCAB then writes the latter over them while reading the copies.
  const I8 x = std::max(endrab + 1, cls + 1);
  if (x + 5 * static_cast<I8>(npp) - 1 > ATEICTL.ntrunk)
    trunk_too_small(" trunk too small for the class data of abab: ", x + 5 * static_cast<I8>(npp) - 1);
  SORTAB(ncmnv, ncmxv, npp, npcmx, nsh, ints(trunk, 1), ints(trunk, wlst), ints(trunk, wifst),
         ints(trunk, wpa), ints(trunk, wpb), ints(trunk, wipa), ints(trunk, wipb),
         reals(trunk, wrab), ints(trunk, x), ints(trunk, x + 2 * static_cast<I8>(npp)),
         reals(trunk, x + 4 * static_cast<I8>(npp)));
  // CALCAB's nstk/ipstk/nbyc go to the kind pair (k1, k2) through ksh(1..2).
  CALCAB(ncmnv, ncmxv, npp, nsp, rlev, ints(trunk, 1), ints(trunk, x),
         ints(trunk, x + 2 * static_cast<I8>(npp)), reals(trunk, x + 4 * static_cast<I8>(npp)),
         ints(trunk, npcmx * nc + 1), reals(trunk, npcmx * nc + 2 * static_cast<I8>(nsp) + 1),
         reals(trunk, npcmx * nc + 5 * static_cast<I8>(nsp) + 1));
  // Kept per kind pair, because ABAB needs these sizes again when the pair returns as a ket; the w
  // words below give WRTAB the sizes of the newest data.
  ABABCOM.ncmn(k1, k2) = ncmnv;
  ABABCOM.ncmx(k1, k2) = ncmxv;
  ABABCOM.nppk(k1, k2) = npp;
  ABABCOM.nspk(k1, k2) = nsp;
  ABABCOM.npcmx(k1, k2) = npcmx;
  ABABCOM.nppw = npp;
  ABABCOM.nspw = nsp;
  return cls;
}

// Class data views at trunk word w0 (NCP first).
struct ClassView {
  // The pointers refer to trunk storage and own nothing; the next class_data or RDAB at the same
  // words replaces what they show.
  const I4* ncp;
  const I4* irb;
  const double* rc;
  const double* rd;
};
ClassView view_at(double* trunk, I8 w0, I4 nchunk, I4 npcmx, I4 nsp) {
  // These offsets must match the layout behind cls in class_data, with the chunk length the data
  // were made with.
  const I8 r1 = w0 + static_cast<I8>(nchunk) * npcmx;
  return {ints(trunk, w0), ints(trunk, r1), reals(trunk, r1 + 2 * static_cast<I8>(nsp)),
          reals(trunk, r1 + 5 * static_cast<I8>(nsp))};
}

AbabWork work_at(double* trunk, const AbabPlan& p) {
  AbabWork w{};
  for (int k = 0; k < 24; ++k) w.x[k] = reals(trunk, p.w[k]);
  w.lbra = ints(trunk, p.w[24]);
  w.lket = ints(trunk, p.w[25]);
  w.pbra = ints(trunk, p.w[26]);
  w.pket = ints(trunk, p.w[27]);
  return w;
}

// One group of quartets: plan with base, then the enumerator.
enum class Enum { quib, abu };
// base is the last trunk word taken by class data, so the planner lays out its arrays behind it.
// The caller must have set the shells, icbra and icket of the class beforehand. kettab is used by
// ABU alone and may be null for QUIB.
void group(AbabPlanFn gt, AbabMakeFn mk, FokFn fok, double* trunk, I8 base, Enum e,
           const I4* kettab, const ClassView& b, const ClassView& k, I4 isame) {
  I4 nbat = 0;
  AbabPlan plan{};
  const I4 base4 = static_cast<I4>(base);
  gt(nbat, base4, plan, ATEICTL.ifull4);
  // No batch length means that not even one quartet fits behind base; the message then gives the
  // words that would be needed, with the derivative planner recognised by its address.
  if (nbat <= 0) {
    const I8 per = gt == &GTDABAB ? dabab_quartet_words() : abab_quartet_words(ATEICTL.ifull4);
    trunk_too_small(" trunk too small for one quartet of abab: ", base + per);
  }
  const AbabWork w = work_at(trunk, plan);
  if (e == Enum::quib)
    QUIB(nbat, b.ncp, b.irb, b.rc, b.rd, k.ncp, k.irb, k.rc, k.rd, w, isame, mk, fok);
  else
    ABU(nbat, kettab, b.ncp, b.irb, b.rc, b.rd, k.ncp, k.irb, k.rc, k.rd, w, isame, mk, fok);
}

// The scratch file of the class data: the unit's default file, fresh for every driver call and
// removed at its end.
void open_scratch() {
  recio::OpenSpec s;
  s.status = "replace";
  s.form = "unformatted";
  const int st = recio::open(kAbabUnit, s);
  if (st != 0) OPERROR2(recio::default_file_name(kAbabUnit), "abab", st);
}
void close_scratch() {
  const int st = recio::close(kAbabUnit, true);
  if (st != 0) CLERROR2(kAbabUnit, "abab", st);
}

// The chunks of category c in order: f(first pair) with ABABCOM.nchunk set to the chunk's
// length (the first chunk takes the remainder, the others the full length).
template <typename F>
void for_chunks(const Driver& d, I4 c, F f) {
  const I4 n = d.ncat[c];
  const I4 full = d.nchunk;
  // With 1000 pairs and a full length of 400 the chunks are 200, 400 and 400 long and start at
  // pairs 1, 201 and 601 of the category. An empty category never enters the loop.
  I4 len = n % full == 0 ? full : n % full;
  // at must advance by the length just used before len changes to the full length.
  for (I4 at = 0; at < n; at += len, len = full) {
    ABABCOM.nchunk = len;
    f(d.cstart[c] + at + 1);
  }
  ABABCOM.nchunk = full;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

std::int64_t abab_trunk_need() {
  shell_kinds();
  // The quartet_words routines read their class from ABABCOM, so the loop below overwrites these
  // words; they are saved here and put back before returning. The kind limits set by shell_kinds
  // stay changed.
  const auto lsh = ABABCOM.lsh, nfsh = ABABCOM.nfsh;
  const I4 icbra = ABABCOM.icbra, icket = ABABCOM.icket;
  const bool grad = ATEICTL.igradp != 0;
  I8 quartet = 0;
  auto shell = [](I4 s, I4 t) {
    ABABCOM.lsh(s) = ABABCOM.lkind(t);
    ABABCOM.nfsh(s) = ABABCOM.nfkind(t);
  };
  for (I4 t1 = 1; t1 <= 6; ++t1)
    for (I4 t2 = 1; t2 <= 6; ++t2)
      for (I4 t3 = 1; t3 <= 6; ++t3)
        for (I4 t4 = 1; t4 <= 6; ++t4) {
          const I4 t[4] = {t1, t2, t3, t4};
          bool present = true;
          for (I4 s = 0; s < 4; ++s) {
            present = present && ABABCOM.mxskind(t[s]) > 0;
            shell(s + 1, t[s]);
          }
          if (!present) continue;
          ABABCOM.icbra = ABABCOM.mxckind(t1) * ABABCOM.mxckind(t2);
          ABABCOM.icket = ABABCOM.mxckind(t3) * ABABCOM.mxckind(t4);
          // Both ifull4 settings are tried in energy mode, so the result holds for either.
          const I8 q = grad ? dabab_quartet_words() : std::max(abab_quartet_words(0), abab_quartet_words(1));
          quartet = std::max(quartet, q);
        }
  // pair_list offers half the trunk to class data, hence the doubling: that half then holds the
  // quartet and two atom pairs' data.
  const I8 need = 2 * (quartet + 2 * pair_data_words());
  ABABCOM.lsh = lsh;
  ABABCOM.nfsh = nfsh;
  ABABCOM.icbra = icbra;
  ABABCOM.icket = icket;
  return need;
}

// For one chunk the kind pairs are taken in the order (1,1), (2,1), (2,2), (3,1) and so on. Each
// new pair serves as bra against all earlier ones, read back from the scratch file, and then
// against itself, so each combination of kind pairs occurs once.
void ABAB(AbabPlanFn gt, AbabMakeFn mk, FokFn fok, double* trunk) {
  ABABCOM.size_counts(ket_prim_limit());
  ABABSYM.isymkl = 0;
  // CALCAB reads this flag to weight K. It lives in a shared block, so every return path below
  // clears it again.
  ABABSYM.isymsk = (JOBOPTS.iopt(60) == 0 && SYMFLAGS.nfoldop >= 2) ? 1 : 0;
  shell_kinds();
  Driver d;
  const bool any = pair_list(d, [](I4 a, I4 b) {
    return b >= STRIPPOS.iatlo && b <= STRIPPOS.iathi && PAIRMARK(a, b) == 1 &&
           (ABABSYM.isymsk < 1 || ATPRSYM.iatpr(a, b) > 0);
  });
  if (!any) {
    ABABSYM.isymsk = 0;
    return;
  }
  open_scratch();
  for (I4 c = 1; c <= 10; ++c)
    for_chunks(d, c, [&](I4 first) {
      for (I4 k1 = 1; k1 <= d.nact; ++k1)
        for (I4 k2 = 1; k2 <= k1; ++k2) {
          const I8 L = class_data(d, trunk, first, k1, k2);
          const I4 nc = ABABCOM.nchunk;
          const ClassView bra = view_at(trunk, 1, nc, ABABCOM.npcmx(k1, k2), ABABCOM.nspk(k1, k2));
          // After the rewind the records come in the order they were written for this chunk, which
          // is the order of the k3, k4 loops. For (3,1) these are (1,1), (2,1) and (2,2), and the
          // write of (3,1) follows them.
          recio::rewind(kAbabUnit);
          for (I4 k3 = 1; k3 <= k1; ++k3) {
            const I4 k4hi = k3 == k1 ? k2 : k3;
            for (I4 k4 = 1; k4 <= k4hi; ++k4) {
              set_shells(d, 2, k3, k4);
              // RDAB takes its record lengths from these words, and group's planner runs after
              // them, so they must describe the ket before the read.
              ABABCOM.nppr = ABABCOM.nppk(k3, k4);
              ABABCOM.nspr = ABABCOM.nspk(k3, k4);
              ABABCOM.nrr = ABABCOM.nrk(k3, k4);
              if (k3 != k1 || k4 != k2) {
                const I4 npr = ABABCOM.npcmx(k3, k4);
                const ClassView ket = view_at(trunk, L + 1, nc, npr, ABABCOM.nspr);
                RDAB(const_cast<I4*>(ket.ncp), const_cast<I4*>(ket.irb), const_cast<double*>(ket.rc),
                     const_cast<double*>(ket.rd), npr);
                // Last word of the ket data, computed like cls in class_data but starting behind
                // L.
                const I8 e = L + static_cast<I8>(nc) * npr + 5 * static_cast<I8>(ABABCOM.nspr) +
                             static_cast<I8>(ABABCOM.nrr) * ABABCOM.nppr;
                for (I4 c1 = ABABCOM.ncmn(k1, k2); c1 <= ABABCOM.ncmx(k1, k2); ++c1) {
                  // Counts between ncmn and ncmx may have no shell pairs at all; such classes are
                  // skipped.
                  if (ABABCOM.nbyc(k1, k2, c1) == 0) continue;
                  for (I4 c2 = ABABCOM.ncmn(k3, k4); c2 <= ABABCOM.ncmx(k3, k4); ++c2) {
                    if (ABABCOM.nbyc(k3, k4, c2) <= 0) continue;
                    ABABCOM.icbra = c1;
                    ABABCOM.icket = c2;
                    group(gt, mk, fok, trunk, e, Enum::quib, nullptr, bra, ket, 0);
                  }
                }
              } else {
                // The last kind pair has no successor that would read it back, so its record is
                // not written.
                if (!(k1 == d.nact && k2 == d.nact))
                  WRTAB(bra.ncp, bra.irb, bra.rc, bra.rd, ABABCOM.npcmx(k1, k2));
                for (I4 c1 = ABABCOM.ncmn(k1, k2); c1 <= ABABCOM.ncmx(k1, k2); ++c1) {
                  if (ABABCOM.nbyc(k1, k2, c1) == 0) continue;
                  ABABCOM.icbra = c1;
                  // Bra and ket are the same data here, so c2 stops at c1 to meet each pair of
                  // counts once; isame is 1 just where both counts agree.
                  for (I4 c2 = ABABCOM.ncmn(k1, k2); c2 <= c1; ++c2) {
                    if (ABABCOM.nbyc(k1, k2, c2) <= 0) continue;
                    ABABCOM.icket = c2;
                    group(gt, mk, fok, trunk, L, Enum::quib, nullptr, bra, bra, c2 == c1 ? 1 : 0);
                  }
                }
              }
            }
          }
        }
    });
  close_scratch();
  ABABSYM.isymsk = 0;
}

// Kind pairs run outside and chunks inside, the reverse of ABAB, because quartets across atom
// pairs need every earlier chunk of every earlier kind pair. The scratch file therefore grows
// through the whole call, and a new chunk meets all records before it adds its own.
void ABCD(AbabPlanFn gt, AbabMakeFn mk, FokFn fok, double* trunk) {
  ABABCOM.size_counts(ket_prim_limit());
  ABABSYM.isymsk = 0;
  ABABSYM.isymkl = (JOBOPTS.iopt(160) == 1 && SYMFLAGS.nfoldop >= 2) ? 1 : 0;
  shell_kinds();
  Driver d;
  if (!pair_list(d, [](I4, I4) { return true; })) {
    ABABSYM.isymkl = 0;
    return;
  }
  open_scratch();
  // Must come after size_counts, which fixes the length of its count tables.
  ClassTables copy{};
  for (I4 k1 = 1; k1 <= d.nact; ++k1)
    for (I4 k2 = 1; k2 <= k1; ++k2)
      for (I4 c = 1; c <= 10; ++c)
        for_chunks(d, c, [&](I4 first) {
          const I8 L = class_data(d, trunk, first, k1, k2);
          const I4 nc = ABABCOM.nchunk;
          const ClassView bra = view_at(trunk, 1, nc, ABABCOM.npcmx(k1, k2), ABABCOM.nspk(k1, k2));
          recio::rewind(kAbabUnit);
          // Every record pair written so far: header, then the class data.
          for (;;) {
            I4 nch2 = 0, k3 = 0, k4 = 0;
            // The header carries its own copy of all tables, since ABABCOM's entries for a kind
            // pair are overwritten by the next chunk of that pair. END means that all earlier
            // chunks are done.
            const int st = recio::read_unformatted_items(
                kAbabUnit, recio::detail::items(nch2, k3, k4, recio::arr(copy.t66, 216),
                                                recio::arr(copy.counts.data(), 3 * ABABCOM.table_words())));
            if (st == recio::END) break;
            if (st != 0) RDERROR(kAbabUnit, "abcd");
            ABABCOM.nchunk2 = nch2;
            set_shells(d, 2, k3, k4);
            ABABCOM.nppr = copy.at66(kNppk, k3, k4);
            ABABCOM.nspr = copy.at66(kNspk, k3, k4);
            ABABCOM.nrr = copy.at66(kNrk, k3, k4);
            const I4 npr = copy.at66(kNpcmx, k3, k4);
            const ClassView ket = view_at(trunk, L + 1, nch2, npr, ABABCOM.nspr);
            // RDAB reads the chunk length from ABABCOM.nchunk, so the ket's length is put there
            // for the read and the bra's restored before any quartets are made.
            ABABCOM.nchunk = nch2;
            RDAB(const_cast<I4*>(ket.ncp), const_cast<I4*>(ket.irb), const_cast<double*>(ket.rc),
                 const_cast<double*>(ket.rd), npr);
            ABABCOM.nchunk = nc;
            const I8 e = L + static_cast<I8>(nch2) * npr + 5 * static_cast<I8>(ABABCOM.nspr) +
                         static_cast<I8>(ABABCOM.nrr) * ABABCOM.nppr;
            for (I4 c1 = ABABCOM.ncmn(k1, k2); c1 <= ABABCOM.ncmx(k1, k2); ++c1) {
              if (ABABCOM.nbyc(k1, k2, c1) == 0) continue;
              for (I4 c2 = copy.at66(kNcmn, k3, k4); c2 <= copy.at66(kNcmx, k3, k4); ++c2) {
                if (copy.nbyc(k3, k4, c2) <= 0) continue;
                ABABCOM.icbra = c1;
                ABABCOM.icket = c2;
                group(gt, mk, fok, trunk, e, Enum::abu, copy.counts.data(), bra, ket, 0);
              }
            }
          }
          // The new class data against itself.
          set_shells(d, 2, k1, k2);
          ABABCOM.nchunk2 = nc;
          ABABCOM.nppr = ABABCOM.nppw;
          ABABCOM.nspr = ABABCOM.nspw;
          ABABCOM.nrr = ABABCOM.nrw;
          for (I4 c1 = ABABCOM.ncmn(k1, k2); c1 <= ABABCOM.ncmx(k1, k2); ++c1) {
            if (ABABCOM.nbyc(k1, k2, c1) == 0) continue;
            ABABCOM.icbra = c1;
            // Across two atom pairs, counts (4, 1) and (1, 4) are different classes, so ABU gets
            // the full range of c2. Inside one atom pair they are the same, so the QUIB loop below
            // stops at c1.
            for (I4 c2 = ABABCOM.ncmn(k1, k2); c2 <= ABABCOM.ncmx(k1, k2); ++c2) {
              if (ABABCOM.nbyc(k1, k2, c2) <= 0) continue;
              ABABCOM.icket = c2;
              group(gt, mk, fok, trunk, L, Enum::abu, &ABABCOM.nstk(1, 1, 1), bra, bra, 1);
            }
            for (I4 c2 = ABABCOM.ncmn(k1, k2); c2 <= c1; ++c2) {
              if (ABABCOM.nbyc(k1, k2, c2) <= 0) continue;
              ABABCOM.icket = c2;
              group(gt, mk, fok, trunk, L, Enum::quib, nullptr, bra, bra, c2 == c1 ? 1 : 0);
            }
          }
          // Written after the chunk has met itself, so the read loop above cannot find it a second
          // time. The header must directly precede the WRTAB record, as the reader takes them in
          // turn.
          const int st = recio::write_unformatted_items(
              kAbabUnit, recio::detail::items(nc, k1, k2, recio::arr(&ABABCOM.ncmn(1, 1), 216),
                                              recio::arr(&ABABCOM.nstk(1, 1, 1), 3 * ABABCOM.table_words())));
          if (st != 0 || recio::flush(kAbabUnit) != 0) WRERROR(kAbabUnit, "abcd");
          WRTAB(bra.ncp, bra.irb, bra.rc, bra.rd, ABABCOM.npcmx(k1, k2));
        });
  close_scratch();
  ABABSYM.isymkl = 0;
}

// ---------------------------------------------------------------------------------------------

void GETAB(I4& ncmnv, I4& ncmxv, I4& npp, I4& nsp, const I4& npcmx, const I4& nsh, const I4* ata,
           const double* key, I4* ncp, I4* lst, I4* ifst, I4* pa, I4* pb, I4* ipa, I4* ipb,
           double* rab, const double* apcut) {
  const I4 nc = ABABCOM.nchunk;
  const I4 nfsh1 = ABABCOM.nfsh(1), nfsh2 = ABABCOM.nfsh(2);
  const bool grad = ATEICTL.igradp != 0;
  const I8 mxp = ATEICTL.mxprmk, nk = ATKINDS.nkind;
  // Starting values for the minimum and maximum; if no primitive pair survives, ncmn stays above
  // ncmx and the callers' loops over counts are empty.
  ncmnv = ABABCOM.npcn;
  ncmxv = 0;
  npp = 0;
  nsp = 0;
  for (I8 e = 0; e < static_cast<I8>(nc) * npcmx; ++e) ncp[e] = 0;
  // Screens the primitive pairs of one shell pair. P carries the shell of the first kind and Q
  // that of the second, whichever of them is the atom pair's first atom.
  auto take = [&](I4 m, I4 P, I4 jp, I4 Q, I4 jq, double r2) {
    I4 lo1, hi1, lo2, hi2;
    if (grad) {
      lo1 = ATSHELLS.ipfshat(P, jp), hi1 = ATSHELLS.iplshat(P, jp);
      lo2 = ATSHELLS.ipfshat(Q, jq), hi2 = ATSHELLS.iplshat(Q, jq);
    } else {
      lo1 = CSHELLS.iprlo(P, jp) + CSHELLS.iprsh(P, jp), hi1 = CSHELLS.iprhi(P, jp) + CSHELLS.iprsh(P, jp);
      lo2 = CSHELLS.iprlo(Q, jq) + CSHELLS.iprsh(Q, jq), hi2 = CSHELLS.iprhi(Q, jq) + CSHELLS.iprsh(Q, jq);
    }
    const I8 kp = ATKINDS.kindat(P) - 1, kq = ATKINDS.kindat(Q) - 1;
    I4 n = 0;
    for (I4 i = lo1; i <= hi1; ++i)
      for (I4 j = lo2; j <= hi2; ++j) {
        // Cutoffs of squared distance are stored by primitive and atom kind for both sides, first
        // index fastest, so atoms of one kind share them.
        const double cut = apcut[(i - 1) + mxp * (kp + nk * ((j - 1) + mxp * kq))];
        if (!(r2 <= cut)) continue;
        pa[npp] = P;
        pb[npp] = Q;
        // 1-based position in the tables with 150 rows per atom: primitive 7 of atom 3 becomes
        // 307. CALCAB uses it to index exponents, coefficients and ratios directly.
        ipa[npp] = 150 * (P - 1) + i;
        ipb[npp] = 150 * (Q - 1) + j;
        rab[npp] = r2;
        ++npp;
        ++n;
      }
    // A shell pair without a surviving primitive pair leaves no trace in the counts or lists.
    if (n == 0) return;
    if (n > npcmx) {
      const I4 io = IOUNIT.iout;
      GIVEUP();
      recio::write_list(io, "Basis set info error: ncmx > npcmx");
      SPLAT();
    }
    ++nsp;
    // ncp(m, n) counts the shell pairs of atom pair m that kept n primitive pairs; lst records
    // their running numbers and ifst the 0-based row where their primitives begin.
    I4& cnt = ncp[(m - 1) + static_cast<I8>(nc) * (n - 1)];
    ++cnt;
    lst[(cnt - 1) + static_cast<I8>(nsh) * ((n - 1) + static_cast<I8>(npcmx) * (m - 1))] = nsp;
    ifst[nsp - 1] = npp - n;
    ncmnv = std::min(ncmnv, n);
    ncmxv = std::max(ncmxv, n);
  };
  for (I4 m = 1; m <= nc; ++m) {
    const I4 A = ata[m - 1], B = ata[m - 1 + kPairs];
    const double r2 = key[m - 1];
    const I4 nA = grad ? ATSHELLS.nshat(A) : CSHELLS.nsha(A);
    const I4 nB = grad ? ATSHELLS.nshat(B) : CSHELLS.nsha(B);
    for (I4 j1 = 1; j1 <= nA; ++j1)
      for (I4 j2 = 1; j2 <= nB; ++j2) {
        // Shell sizes as functions (energy) or level codes (derivative tables).
        const I4 fa = grad ? ATSHELLS.lshat(A, j1) : CSHELLS.nblkf(A, j1);
        const I4 fb = grad ? ATSHELLS.lshat(B, j2) : CSHELLS.nblkf(B, j2);
        const I4 w1 = grad ? ABABCOM.lsh(1) : nfsh1, w2 = grad ? ABABCOM.lsh(2) : nfsh2;
        // For equal kinds the first test already matches, so each (j1, j2) is taken once; for
        // different kinds the second test catches the swapped placement. This agrees with the
        // count nsh in class_data.
        if (fa == w1 && fb == w2)
          take(m, A, j1, B, j2, r2);
        else if (fa == w2 && fb == w1)
          take(m, B, j2, A, j1, r2);
      }
  }
}

// Copies the primitive rows so that shell pairs of equal count c lie together, ordered by c, then
// atom pair, then discovery. If the first shell pair kept 3 primitives (rows 0 to 2) and the
// second kept 1 (row 3), the new order is 3, 0, 1, 2.
void SORTAB(const I4& ncmnv, const I4& ncmxv, const I4& npp, const I4& npcmx, const I4& nsh,
            const I4* ncp, const I4* lst, const I4* ifst, const I4* pa, const I4* pb, const I4* ipa,
            const I4* ipb, const double* rab, I4* wat, I4* wip, double* wr) {
  const I4 nc = ABABCOM.nchunk;
  I4 row = 0;
  for (I4 c = ncmnv; c <= ncmxv; ++c)
    for (I4 m = 1; m <= nc; ++m)
      for (I4 k = 1; k <= ncp[(m - 1) + static_cast<I8>(nc) * (c - 1)]; ++k) {
        const I4 sp = lst[(k - 1) + static_cast<I8>(nsh) * ((c - 1) + static_cast<I8>(npcmx) * (m - 1))];
        for (I4 q = ifst[sp - 1]; q < ifst[sp - 1] + c; ++q, ++row) {
          wat[row] = pa[q];
          wat[row + npp] = pb[q];
          wip[row] = ipa[q];
          wip[row + npp] = ipb[q];
          wr[row] = rab[q];
        }
      }
}

// Fills RD per primitive pair, then IRB, the count tables and RC per shell pair. It relies on
// SORTAB's order, and wat is overwritten on the way.
void CALCAB(const I4& ncmnv, const I4& ncmxv, const I4& npp, const I4& nsp, const double& rlev,
            const I4* ncp, I4* wat, const I4* wip, const double* wr, I4* irb, double* rc,
            double* rd) {
  const I4 nr = ABABCOM.nrw;
  const double* ex = &BASPRIM.exprm(1, 1);
  const double* cf = &BASPRIM.cfprm(1, 1);
  const double* ratio = &cfratio(1, 1);
  const double s8 = std::sqrt(8.0) * DFCONST.ovlfac;
  const I8 n = npp;
  for (I8 i = 0; i < n; ++i) {
    const I4 pa = wip[i] - 1, pb = wip[i + n] - 1;
    const I4 A = wat[i], B = wat[i + n];
    const double a = ex[pa], b = ex[pb], p = a + b, h = 0.5 / p;
    rd[i] = a;
    rd[i + n] = b;
    // The first shell's ratio row is always column 7 and the second's is the last column: 7 if it
    // alone is sp, 8 if both are.
    if (ABABCOM.nfsh(1) == 4) rd[i + 7 * n] = 2 * p * ratio[pa];
    if (ABABCOM.nfsh(2) == 4) rd[i + (nr - 1) * n] = 2 * p * ratio[pb];
    rd[i + 2 * n] = h;
    // The symmetry weight enters as a square root because bra and ket in ABAB belong to the same
    // atom pair, and the product of their K values restores the full factor.
    const double f = ABABSYM.isymsk > 0 ? static_cast<double>(ATPRSYM.iatprfac(A, B)) : 1.0;
    // The exponential is the Gaussian product factor exp(-ab/p R^2); the three columns after K
    // receive the product centre (aA + bB)/p.
    rd[i + 3 * n] = s8 * std::sqrt(f) * std::pow(h, rlev) * cf[pa] * cf[pb] * std::exp(-(a * b / p) * wr[i]);
    for (I4 x = 1; x <= 3; ++x)
      rd[i + (3 + x) * n] = (a * ATOMS.coord(A, x) + b * ATOMS.coord(B, x)) / p;
  }
  const I4* fn = &BASPRIM.iprmfn(1, 1);
  const I4 k1 = ABABCOM.ksh(1), k2 = ABABCOM.ksh(2);
  const I4 nc = ABABCOM.nchunk;
  I4 s = 0, q = 1;
  for (I4 c = ncmnv; c <= ncmxv; ++c) {
    // nstk is the 1-based first shell pair of count c and ipstk the number of primitive rows
    // before it. With 4 shell pairs of count 1 and 2 of count 3, count 3 gets nstk 5, ipstk 4 and
    // nbyc 2. Entries outside ncmn..ncmx are not touched and may be old.
    ABABCOM.nstk(k1, k2, c) = s + 1;
    ABABCOM.ipstk(k1, k2, c) = q - 1;
    const I4 s0 = s;
    for (I4 m = 1; m <= nc; ++m)
      for (I4 k = 1; k <= ncp[(m - 1) + static_cast<I8>(nc) * (c - 1)]; ++k) {
        ++s;
        irb[s - 1] = 1 + fn[wip[q - 1] - 1];
        irb[s - 1 + nsp] = 1 + fn[wip[q - 1 + n] - 1];
        // Compacts the atoms from one entry per primitive pair to one per shell pair, in place.
        // This works because s never passes q, and it must wait until the loop over primitives has
        // finished with wat.
        wat[s - 1] = wat[q - 1];
        wat[s - 1 + n] = wat[q - 1 + n];
        q += c;
      }
    ABABCOM.nbyc(k1, k2, c) = s - s0;
  }
  for (I4 e = 0; e < nsp; ++e)
    for (I4 x = 1; x <= 3; ++x)
      rc[e + static_cast<I8>(nsp) * (x - 1)] = ATOMS.coord(wat[e + n], x) - ATOMS.coord(wat[e], x);
}

// Writes the newest class data using the w sizes. Items and lengths must mirror RDAB exactly;
// negative sizes are taken as zero before the conversion to unsigned.
void WRTAB(const I4* ncp, const I4* irb, const double* rc, const double* rd, const I4& npcmx) {
  const std::size_t nc = static_cast<std::size_t>(std::max(ABABCOM.nchunk, 0));
  const std::size_t nsp = static_cast<std::size_t>(std::max(ABABCOM.nspw, 0));
  const std::size_t npp = static_cast<std::size_t>(std::max(ABABCOM.nppw, 0));
  const std::size_t nr = static_cast<std::size_t>(std::max(ABABCOM.nrw, 0));
  const std::size_t np = static_cast<std::size_t>(std::max(npcmx, 0));
  const int st = recio::write_unformatted_items(
      kAbabUnit, recio::detail::items(recio::arr(ncp, nc * np), recio::arr(irb, 2 * nsp),
                                      recio::arr(rc, 3 * nsp), recio::arr(rd, npp * nr)));
  if (st != 0 || recio::flush(kAbabUnit) != 0) WRERROR(kAbabUnit, "wrtab");
}

// Uses the r sizes and ABABCOM.nchunk, which the caller sets to the stored record's values
// beforehand.
void RDAB(I4* ncp, I4* irb, double* rc, double* rd, const I4& npcmx) {
  const std::size_t nc = static_cast<std::size_t>(std::max(ABABCOM.nchunk, 0));
  const std::size_t nsp = static_cast<std::size_t>(std::max(ABABCOM.nspr, 0));
  const std::size_t npp = static_cast<std::size_t>(std::max(ABABCOM.nppr, 0));
  const std::size_t nr = static_cast<std::size_t>(std::max(ABABCOM.nrr, 0));
  const std::size_t np = static_cast<std::size_t>(std::max(npcmx, 0));
  const int st = recio::read_unformatted_items(
      kAbabUnit, recio::detail::items(recio::arr(ncp, nc * np), recio::arr(irb, 2 * nsp),
                                      recio::arr(rc, 3 * nsp), recio::arr(rd, npp * nr)));
  if (st != 0) DIE("Error reading from unit iodrvab in subr rdab");
}

// Sorts in ascending order; pairs with equal keys may change their relative order, and lists
// shorter than two are left as they are.
void SORTPC(double* key, I4* ia, I4* ib, const I4& n) {
  // 1-based views.
  double* k = key - 1;
  I4* a = ia - 1;
  I4* b = ib - 1;
  // Moves a hole down from top, pulling up the larger child while it exceeds kv, and drops the
  // held entry into the final hole.
  auto sift = [&](I4 top, I4 end, double kv, I4 av, I4 bv) {
    I4 i = top;
    for (I4 j = 2 * i; j <= end; j = 2 * i) {
      if (j < end && k[j + 1] > k[j]) ++j;
      if (!(k[j] > kv)) break;
      k[i] = k[j];
      a[i] = a[j];
      b[i] = b[j];
      i = j;
    }
    k[i] = kv;
    a[i] = av;
    b[i] = bv;
  };
  // Builds a heap with the largest key at the root, starting from the last entry that has a child.
  for (I4 i = n / 2; i >= 1; --i) sift(i, n, k[i], a[i], b[i]);
  for (I4 e = n; e >= 2; --e) {
    // Entry e is held aside before the root, the largest remaining key, takes its place. Keys 5,
    // 2, 9 form the heap 9, 2, 5, then become 5, 2, 9 and finally 2, 5, 9.
    const double kv = k[e];
    const I4 av = a[e], bv = b[e];
    k[e] = k[1];
    a[e] = a[1];
    b[e] = b[1];
    sift(1, e - 1, kv, av, bv);
  }
}

}  // namespace tarvex
