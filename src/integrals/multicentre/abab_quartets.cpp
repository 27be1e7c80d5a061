// Quartet enumerators of the four-centre classes: inside one atom pair (QUIB) and across atom
// pairs (ABU), with the symmetry reduction of the ket atom pairs (SYMKL).
#include <algorithm>
#include <vector>

#include "integrals/multicentre/abab.h"
#include "state/blocks.h"

namespace tarvex {

namespace {

using I4 = std::int32_t;
// Caps only the batches of QUIB, which takes the smaller of this and nbat; ABU uses nbat as it is.
constexpr I4 kMaxQuib = 128;

// All three indices count from 1 and k1 runs fastest: (2,1,1) reads word 1, (1,2,1) word 6 and
// (1,1,2) word 36.
I4 tab(const I4* t, I4 k1, I4 k2, I4 c) { return t[(k1 - 1) + 6 * ((k2 - 1) + 6 * (c - 1))]; }

// Collects quartets in the arrays of w. add does not test for room and full tests for equality, so
// each add must be followed by a full test and, if it holds, a flush that resets nb.
struct Batcher {
  const AbabWork& w;
  I4 limit, nb = 0;
  void add(I4 sb, I4 sk, I4 pb, I4 pk) {
    w.lbra[nb] = sb;
    w.lket[nb] = sk;
    w.pbra[nb] = pb;
    w.pket[nb] = pk;
    ++nb;
  }
  bool full() const { return nb == limit; }
};

}  // namespace

// Pairs bra and ket shell pairs of the same atom pair m. sb and pb0 run on through all atom pairs,
// while sk and pk0 stay at the start of the current ket block and q steps inside it.
void QUIB(const I4& nbat, const I4* ncpb, const I4* irbb, const double* rcb, const double* rdb,
          const I4* ncpk, const I4* irbk, const double* rck, const double* rdk, const AbabWork& w,
          const I4& isame, AbabMakeFn mk, FokFn fok) {
  const I4 k1 = ABABCOM.ksh(1), k2 = ABABCOM.ksh(2), k3 = ABABCOM.ksh(3), k4 = ABABCOM.ksh(4);
  const I4 cb = ABABCOM.icbra, ck = ABABCOM.icket, nc = ABABCOM.nchunk;
  I4 sb = ABABCOM.nstk(k1, k2, cb), pb0 = ABABCOM.ipstk(k1, k2, cb);
  I4 sk = ABABCOM.nstk(k3, k4, ck), pk0 = ABABCOM.ipstk(k3, k4, ck);
  Batcher b{w, std::min(nbat, kMaxQuib)};
  auto flush = [&] {
    if (b.nb > 0) mk(b.nb, irbb, rcb, rdb, irbk, rck, rdk, isame, w, fok);
    b.nb = 0;
  };
  for (I4 m = 1; m <= nc; ++m) {
    const I4 nkm = ncpk[(m - 1) + nc * (ck - 1)];
    for (I4 k = 1; k <= ncpb[(m - 1) + nc * (cb - 1)]; ++k) {
      // With isame set, bra k meets only kets 1 to k, so each unordered combination occurs once,
      // the diagonal included: three shell pairs give 1 + 2 + 3 = 6 quartets.
      const I4 nq = isame != 0 ? k : nkm;
      for (I4 q = 0; q < nq; ++q) {
        b.add(sb, sk + q, pb0, pk0 + q * ck);
        if (b.full()) flush();
      }
      ++sb;
      pb0 += cb;
    }
    // Moves past the whole ket block of m, even when the triangle above used only part of it.
    sk += nkm;
    pk0 += nkm * ck;
  }
  // Hands over the last, partly filled batch; nothing happens if the loop has just flushed.
  flush();
}

// Works like QUIB, but each bra atom pair meets a list of ket atom pairs, and the ket start
// positions come from kettab, whose second table begins table_words() entries after the first.
void ABU(const I4& nbat, const I4* kettab, const I4* ncpb, const I4* irbb, const double* rcb,
         const double* rdb, const I4* ncpk, const I4* irbk, const double* rck, const double* rdk,
         const AbabWork& w, const I4& isame, AbabMakeFn mk, FokFn fok) {
  const I4 k1 = ABABCOM.ksh(1), k2 = ABABCOM.ksh(2), k3 = ABABCOM.ksh(3), k4 = ABABCOM.ksh(4);
  const I4 cb = ABABCOM.icbra, ck = ABABCOM.icket, nc = ABABCOM.nchunk, nc2 = ABABCOM.nchunk2;
  I4 sb = ABABCOM.nstk(k1, k2, cb), pb0 = ABABCOM.ipstk(k1, k2, cb);
  const I4 sk0 = tab(kettab, k3, k4, ck), pk00 = tab(kettab + ABABCOM.table_words(), k3, k4, ck);
  Batcher b{w, nbat};
  auto flush = [&] {
    if (b.nb > 0) mk(b.nb, irbb, rcb, rdb, irbk, rck, rdk, isame, w, fok);
    b.nb = 0;
  };
  // Shell pairs of count ck before each ket atom pair, so that a kept subset of the ket atom
  // pairs still addresses its own shell pairs.
  std::vector<I4> before(static_cast<std::size_t>(std::max(nc2, 0)) + 1, 0);
  // Counts of 2, 0 and 3 give 0, 2, 2, 5, so the shell pairs of ket atom pair 3 start two places
  // after sk0.
  for (I4 j = 1; j <= nc2; ++j) before[j] = before[j - 1] + ncpk[(j - 1) + nc2 * (ck - 1)];
  const bool sym = ABABSYM.isymkl > 0;
  for (I4 m = 1; m <= nc; ++m) {
    // With isame set only earlier atom pairs serve as kets, so m = 1 yields nothing and the case
    // of equal atom pairs is left out.
    I4 nk = isame != 0 ? m - 1 : nc2;
    // Replaces nk by the number of kept kets and refills KLIST, so it has to run anew for each m.
    if (sym) SYMKL(m, nk, &ABABCOM.iata(1));
    for (I4 k = 1; k <= ncpb[(m - 1) + nc * (cb - 1)]; ++k) {
      for (I4 j = 1; j <= nk; ++j) {
        const I4 jj = sym ? KLIST(j) : j;
        I4 sk = sk0 + before[jj - 1], pk0 = pk00 + before[jj - 1] * ck;
        for (I4 r = 1; r <= ncpk[(jj - 1) + nc2 * (ck - 1)]; ++r) {
          b.add(sb, sk, pb0, pk0);
          if (b.full()) flush();
          ++sk;
          pk0 += ck;
        }
      }
      ++sb;
      pb0 += cb;
    }
  }
  flush();
}

// Keeps ket j only if no symmetry operation maps the pair (bra, ket) to one with a smaller ordered
// key pair. On entry n is the number of candidates, on return the number kept. The test takes k0
// as the larger key of the pair.
void SYMKL(const I4& m, I4& n, const I4* list) {
  auto key = [](I4 x) { return IPRKEY(x, x); };
  const I4 x0 = list[m - 1], k0 = key(x0);
  std::vector<std::pair<I4, I4>> images;
  I4 kept = 0;
  for (I4 j = 1; j <= n; ++j) {
    const I4 y = list[j - 1], kj = key(y);
    images.clear();
    bool dropped = false;
    for (I4 o = 1; o <= SYMOPS.nsymop && !dropped; ++o) {
      const I4 u = key(SYMOPS.iopmap(x0, o)), v = key(SYMOPS.iopmap(y, o));
      const I4 hi = std::max(u, v), lo = std::min(u, v);
      // The larger key decides and the smaller one breaks ties: for (5,3), an image (5,2) drops
      // the ket, while (5,4) is recorded as a further image.
      if (hi < k0 || (hi == k0 && lo < kj)) {
        dropped = true;
      } else if (std::find(images.begin(), images.end(), std::make_pair(hi, lo)) == images.end()) {
        images.emplace_back(hi, lo);
      }
    }
    if (dropped) continue;
    ++kept;
    KLIST(kept) = j;
    // The count of distinct images: operations giving (5,2), (5,2), (5,3), (5,3) yield 2.
    KLDEG(kept) = static_cast<I4>(images.size());
  }
  n = kept;
}

}  // namespace tarvex
