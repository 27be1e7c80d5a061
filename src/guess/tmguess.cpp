/*
 * Builds the starting orbitals of a metal complex by mixing atomic superposition orbitals in
 * blocks of a model matrix and filling each fragment with its own electrons. ZINITGSS21 provides
 * the work arrays and INITGSS21 runs the passes, each ending in DIASORT, which diagonalises,
 * occupies, reorders and writes strip 6. The block labels in igdx steer this: their size gives
 * class and fragment, and a negative sign on a metal orbital holds it back from occupation.
 * FRAGDATA must be filled beforehand, and the per-orbital arrays of GUESSORB and TMGUESS have to
 * move together with the orbital columns. An optional last pass mixes across the metal-ligand
 * boundary and then matches orbitals with their predecessors to undo changes of occupation.
 */
#include "guess/tmguess.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string_view>
#include <vector>

#include "files/strip_store.h"
#include "frame/fatal.h"
#include "frame/memory.h"
#include "frame/timing.h"
#include "guess/ddrep.h"
#include "guess/gssdiag.h"
#include "guess/guessrec.h"
#include "guess/superpos.h"
#include "guess/tmfix.h"
#include "guess/tmwork.h"
#include "guess/tmfrag.h"
#include "numlib/blasnames.h"
#include "numlib/diablk.h"
#include "numlib/sorts.h"
#include "recio/recio.h"
#include "state/blocks.h"

namespace tarvex {

namespace {

using I4 = std::int32_t;
using tmwork::at;
using tmwork::iout;
using tmwork::opt_or;

void put_ints(std::string_view title, const I4* v, I4 n) {
  recio::write_list(iout(), title);
  if (n > 0) recio::write(iout(), "(16I5)", recio::arr(v, static_cast<std::size_t>(n)));
}

// Fragment of a block label: |label| mod nfrag, 0 standing for nfrag.
I4 frag_of(I4 label) {
  // With nfrag = 3, label 11 (class 4, fragment 2) leaves 11 mod 3 = 2, while label 6 (class 2,
  // fragment 3) leaves 0 and so means 3. The absolute value lets labels of held orbitals through.
  const I4 nf = FRAGDATA.nfrag;
  const I4 r = std::abs(label) % nf;
  return r == 0 ? nf : r;
}

std::vector<I4> g_perm;  // 3 noccg entries: a permutation and the work of the reorderings

// Position p of every listed array receives what was at perm(p).
void reorder(double* c, double* olap, const I4* perm, bool with_lclgss) {
  const I4 n = JOBDIMS.nfb, ng = GUESSDIM.noccg;
  if (ng < 1) return;
  TmguessBlock& T = TMGUESS;
  // The caller's permutation is copied because the sort routines get an array three times as long,
  // with work space behind the first noccg entries.
  g_perm.assign(3 * static_cast<std::size_t>(ng), 0);
  std::copy(perm, perm + ng, g_perm.begin());
  I4* p = g_perm.data();
  SORTMATJ(0, ng, n, c, n, p);
  if (olap != nullptr) SORTMATJ(0, ng, n, olap, n, p);
  SORTVEC(0, ng, &GUESSORB.egss(1), p);
  SORTIVEC(0, ng, &GUESSORB.igdx(1), p);
  SORTIVEC(0, ng, &T.iocgss(1), p);
  SORTIVEC(0, ng, &T.iotm(1), p);
  SORTIVEC(0, ng, &T.iatm(1), p);
  SORTIVEC(0, ng, &GUESSORB.iatomg(1), p);  // the atom of each orbital travels with it
  if (with_lclgss) SORTIVEC(0, ng, &T.lclgss(1), p);
}

void print_labels(I4 m) {
  const I4 ng = GUESSDIM.noccg, n = JOBDIMS.nfb;
  if (JOBOPTS.iprt(10) >= 3) {
    recio::write_list(iout(), " Array igdx ", ng, n, m);
    if (ng > 0) recio::write(iout(), "(16I5)", recio::arr(&GUESSORB.igdx(1), static_cast<std::size_t>(ng)));
  }
}

void print_model(const double* olap) {
  const I4 ng = GUESSDIM.noccg, n = JOBDIMS.nfb;
  if (JOBOPTS.iprt(10) < 5) return;
  recio::write_list(iout(), " overlap matrix over guess space");
  for (I4 i = 1; i <= ng; ++i) {
    std::vector<double> row(static_cast<std::size_t>(ng));
    for (I4 j = 1; j <= ng; ++j) row[j - 1] = olap[at(i, j, n)];
    recio::write(iout(), "(5F16.12)", recio::arr(row.data(), row.size()));
  }
}

// Column matching of w (ng x ng, leading dimension ld) under the order js: diagonal elements
// above 0.7 first, then every other row takes the free column of largest |w|.
void match_columns(const double* w, I4 ld, I4 ng, const I4* js, I4* imatch) {
  std::vector<char> row_taken(static_cast<std::size_t>(ng) + 1, 0), col_taken(static_cast<std::size_t>(ng) + 1, 0);
  // The single precision 0.7 is slightly below the double one, so a diagonal of exactly 0.7
  // passes.
  const double diag = double(0.7f);
  // The test is on the signed value: an orbital that only changed sign, with diagonal -0.95, is
  // left to the second loop, which compares absolute values.
  for (I4 i = 1; i <= ng; ++i)
    if (w[at(i, i, ld)] > diag) {
      imatch[js[i - 1] - 1] = js[i - 1];
      row_taken[i] = col_taken[i] = 1;
    }
  // Rows choose in turn and a column once taken is gone, so an earlier row can deprive a later one
  // of its best match. Rows and columns are equal in number, so each row gets its own column and
  // imatch is a true permutation, which flip_back relies on.
  for (I4 i = 1; i <= ng; ++i) {
    if (row_taken[i]) continue;
    I4 best = 0, free1 = 0;
    double bv = 0.0;
    for (I4 j = 1; j <= ng; ++j) {
      if (col_taken[j]) continue;
      if (free1 == 0) free1 = j;
      const double v = std::abs(w[at(i, j, ld)]);
      if (v > bv) {
        bv = v;
        best = j;
      }
    }
    if (best == 0) best = free1;  // no overlap with any free column: the first free one
    imatch[js[i - 1] - 1] = js[best - 1];
    col_taken[best] = 1;
  }
}

// The three tests of the occupation check; true when any orbital changed its class (doubly,
// singly, virtual), each change reported when report is set.
bool flipped(bool report = true) {
  const I4 ncore = JOBDIMS.ncore, nocc = JOBDIMS.nocc, ng = GUESSDIM.noccg;
  const IArr<kMaxGss>& im = TMGUESS.imatch;
  bool any = false;
  auto line = [&](std::string_view kind, I4 old, std::string_view became, I4 i) {
    if (report) recio::write_list(iout(), kind, old, became, i);
    any = true;
  };
  // Places 1 to ncore are doubly occupied, up to nocc singly, the rest virtual. Only crossing a
  // border counts: with ncore = 5 and nocc = 7, imatch(6) = 9 is a change from virtual to singly,
  // imatch(6) = 7 is none.
  for (I4 i = 1; i <= ncore; ++i) {
    if (im(i) > ncore && im(i) <= nocc) line(" socc ", im(i), " became docc", i);
    else if (im(i) > nocc) line(" virt ", im(i), " became docc", i);
  }
  for (I4 i = ncore + 1; i <= nocc; ++i) {
    if (im(i) <= ncore) line(" docc ", im(i), " became socc", i);
    else if (im(i) > nocc) line(" virt ", im(i), " became socc", i);
  }
  for (I4 i = nocc + 1; i <= ng; ++i) {
    if (im(i) <= ncore) line(" docc ", im(i), " became virt", i);
    else if (im(i) > ncore && im(i) <= nocc) line(" socc ", im(i), " became virt", i);
  }
  return any;
}

// Every orbital back to the place of the orbital it came from (the matching in imatch).
void flip_back(double* c, double* olap) {
  const I4 ng = GUESSDIM.noccg;
  std::vector<I4> perm(static_cast<std::size_t>(ng));
  // This inverts the matching: if orbital 6 came from place 9, perm[8] = 6 and place 9 receives
  // orbital 6 again.
  for (I4 i = 1; i <= ng; ++i) perm[TMGUESS.imatch(i) - 1] = i;
  reorder(c, olap, perm.data(), true);
}

void occupation_check(I4 m, double* c, double* olap, const double* savecgss, double* tmpolap) {
  const I4 n = JOBDIMS.nfb, ng = GUESSDIM.noccg;
  recio::write_list(iout(), " Checking for occ-unocc flipping. ");
  CHKORD(n, m, c, savecgss, tmpolap, &TMGUESS.imatch(1), 1);
  if (flipped()) {
    recio::write_list(iout(), " I will try to flip them back... ");
    flip_back(c, olap);
    // The matching is greedy and depends on row order, so it is repeated on the restored orbitals;
    // changes found now end the run unless iopt(320) is nonzero.
    CHKORD(n, m, c, savecgss, tmpolap, &TMGUESS.imatch(1), 1);
    if (flipped()) {
      if (JOBOPTS.iopt(320) == 0) {
        GIVEUP();
        recio::write_list(iout(), " Sorry, too much mixing! ");
        recio::write_list(iout(), " No guarantee of proper orbital order.");
        recio::write_list(iout(), " Decouple occ and unocc mixing by ");
        recio::write_list(iout(), " lowering opt315, opt316 and opt317. ");
        recio::write_list(iout(), " (or set iopt320=1 to ignore ordering)");
        SPLAT();
      }
    } else {
      recio::write_list(iout(), " I flipped them back.");
    }
  }
  WRSTRIP(n, ng, 6, 0, c);
}

// Steps F1 to F9: occupied and virtual orbitals coupled across the metal-ligand boundary.
void final_pass(I4 m, double* c, double* olap, double* tmpini, double* savecgss, double* tmpolap) {
  const I4 n = JOBDIMS.nfb, ng = GUESSDIM.noccg, nocc = JOBDIMS.nocc;
  const TmguessBlock& T = TMGUESS;
  IArr<MXBF>& igdx = GUESSORB.igdx;
  // The orbitals before mixing are kept as the reference for the matching at the end; the copy
  // covers the first noccg columns.
  std::copy(c, c + at(1, ng + 1, n), savecgss);
  SVALGSS(m, c, olap, tmpini, 3);
  const double s315 = opt_or(315, 0.0), s316 = opt_or(316, 0.0), s317 = opt_or(317, 0.0);
  // Only occupied-virtual couplings are scaled, symmetrically. An occupied metal orbital takes
  // s315 whatever its partner; an occupied ligand orbital takes s316 towards a metal s and s317
  // towards a metal d virtual. Metal p and ligand virtuals keep their full coupling to it.
  for (I4 i = 1; i <= nocc; ++i)
    for (I4 j = nocc + 1; j <= ng; ++j) {
      double f = 1.0;
      if (T.iatm(i) > 0) f = s315;
      else if (T.iotm(j) == 0) f = s316;
      else if (T.iotm(j) >= 1 && T.iotm(j) <= 5) f = s317;
      olap[at(i, j, n)] *= f;
      olap[at(j, i, n)] *= f;
    }
  auto split = [&](I4 lo, I4 hi) {
    for (I4 i = lo; i <= hi; ++i)
      for (I4 j = lo; j <= hi; ++j)
        if (frag_of(igdx(i)) != frag_of(igdx(j))) olap[at(i, j, n)] = 0.0;
  };
  // Inside the occupied and inside the virtual space, different fragments are uncoupled, so
  // fragments mix directly only through occupied-virtual pairs.
  split(1, nocc);
  split(nocc + 1, ng);
  // DIASORT needs the fragment labels to hand out electrons, but igdx is about to carry the block
  // numbers of this pass. Entry ng + 1 set to 1 makes DIASORT put the saved labels back after
  // diagonalising.
  for (I4 i = 1; i <= ng; ++i) TMGUESS.igdxsv(i) = igdx(i);
  TMGUESS.igdxsv(ng + 1) = 1;
  // Block 1 joins occupied metal with virtual ligand orbitals, block 2 occupied ligand with
  // virtual metal orbitals, so each block holds one direction of metal-ligand mixing.
  for (I4 i = 1; i <= ng; ++i) igdx(i) = (i <= nocc) == (T.iatm(i) > 0) ? 1 : 2;
  print_labels(m);
  print_model(olap);
  DIASORT(m, c, olap, tmpini, &TMGUESS.iocgss(1), &TMGUESS.igdxsv(1));
  if (JOBOPTS.iopt(329) == 1) occupation_check(m, c, olap, savecgss, tmpolap);
  else keep_occupations(c, olap, savecgss, tmpolap);
}

}  // namespace

void keep_occupations(double* c, double* olap, const double* savecgss, double* tmpolap) {
  const I4 n = JOBDIMS.nfb, ng = GUESSDIM.noccg;
  if (ng < 1) return;
  // Element (i, j) is the plain dot product of new column i and old column j, with no basis
  // overlap matrix in between.
  SGEMM("t", "n", ng, ng, n, 1.0, c, n, savecgss, n, 0.0, tmpolap, n);
  std::vector<I4> js(static_cast<std::size_t>(ng));
  for (I4 i = 1; i <= ng; ++i) js[i - 1] = i;
  match_columns(tmpolap, n, ng, js.data(), &TMGUESS.imatch(1));
  // With no class changed, the order and the strip 6 written by DIASORT stand.
  if (!flipped(false)) return;
  flip_back(c, olap);
  WRSTRIP(n, ng, 6, 0, c);
}

void ZINITGSS21(const std::int32_t& irmtm, const std::int32_t& k) {
  const std::int64_t n = JOBDIMS.nfb;
  // The column count is the largest of the two limits and 6, so even a tiny case gets six columns.
  const I4 m = std::max({RUNCTL.mtrip, ATOMORBS.ngssorb, 6});
  std::int64_t ic = 0, io = 0, it = 0, is = 0, ip = 0, iy = 0;
  FMALLOC("cgssin  ", 2, n * m, ic);
  FMALLOC("olapin  ", 2, n * n, io);
  FMALLOC("tmpini  ", 2, n * m, it);
  FMALLOC("savecgss", 2, n * m, is);
  FMALLOC("tmpolap ", 2, n * n, ip);
  FMALLOC("tmpory  ", 2, n * n, iy);
  INITGSS21(irmtm, k, m, bw_real(ic), bw_real(io), bw_real(it), bw_real(is), bw_real(ip), bw_real(iy));
  FFREE(iy);
  FFREE(ip);
  FFREE(is);
  FFREE(it);
  FFREE(io);
  FFREE(ic);
}

void INITGSS21(const std::int32_t& irmtm, const std::int32_t& k, const std::int32_t& m, double* cgssin, double* olap,
               double* tmpini, double* savecgss, double* tmpolap, double* tmpory) {
  const I4 n = JOBDIMS.nfb;
  const I4 p = JOBOPTS.iprt(10);
  GuessorbBlock& O = GUESSORB;
  TmguessBlock& T = TMGUESS;
  ATMGSS11(m, cgssin, olap);
  O.iatgss = 1;
  // The strip under lblgss is written before GSSORD, so it holds the orbitals in their order ahead
  // of that call; ng is read only after it.
  WRSTRIP(n, GUESSDIM.noccg, O.lblgss, 0, cgssin);
  GSSORD(m, cgssin);
  const I4 ng = GUESSDIM.noccg;
  double t1 = 0, t2 = 0;
  TIME1(t1, t2);
  SVALGSS(m, cgssin, olap, tmpini, irmtm < 3 ? 1 : 2);
  // The restore switch is off for the ordinary passes, so DIASORT uses igdx as it stands.
  T.igdxsv(ng + 1) = 0;
  for (I4 i = 1; i <= ng; ++i) {
    const I4 f = FRAGDATA.ifrag(O.iatomg(i));
    // This is tested before the label is formed, since a fragment of -1 would spoil both the sign
    // and the remainder that are read from the label later.
    if (f < 1) {
      GIVEUP();
      recio::write_list(iout(), " TM guess: guess orbital on an atom not counted for electrons ", i, O.iatomg(i));
      SPLAT();
    }
    T.iocgss(i) = -1;
    T.igdxsv(i) = 0;
    // Class and fragment fold into one number, so only orbitals sharing both get the same block:
    // with nfrag = 3, class 2 and fragment 1 give 1 + 1 * 3 = 4.
    O.igdx(i) = f + (O.igdx(i) - 1) * FRAGDATA.nfrag;
  }
  if (p >= 4) put_ints(" TM guess: igdx index ", &O.igdx(1), ng);
  // Classifying comes ahead of the branches below because holding the metals reads iatm.
  FXNONTM(m, cgssin, olap);
  if (irmtm == 1) {
    // In the single pass nothing has been occupied yet, so the correction sees the code -1 for
    // every orbital; the other modes correct after a first DIASORT has set the ligand codes.
    FXTM5X5(k, olap, &T.iocgss(1));
  } else if (irmtm == 3 || irmtm == 5) {
    for (I4 i = 1; i <= ng; ++i)
      if (T.iatm(i) > 0) O.igdx(i) = -O.igdx(i);
  } else {
    GIVEUP();
    recio::write_list(iout(), " Initgss21: Illegal value irmtm=", irmtm);
    SPLAT();
  }
  DIASORT(m, cgssin, olap, tmpini, &T.iocgss(1), &T.igdxsv(1));
  if (irmtm != 1) {
    SVALGSS(m, cgssin, olap, tmpini, 3);
    print_labels(m);
    print_model(olap);
    FXTM5X5(k, olap, &T.iocgss(1));
    // The signs swap roles: metals become positive and are now occupied, ligands become negative.
    // Negative ligands are still filled in DIASORT, because held also asks for a metal atom.
    for (I4 i = 1; i <= ng; ++i) O.igdx(i) = -O.igdx(i);
    DIASORT(m, cgssin, olap, tmpini, &T.iocgss(1), &T.igdxsv(1));
    if (irmtm == 5) {
      // savecgss is lent out as an argument here, before final_pass stores its reference orbitals
      // in it. The resulting permutation is copied out of ipermtm and then applied.
      ZDDREP(m, cgssin, tmpolap, tmpory, savecgss, tmpini, &T.ipermtm(1));
      std::vector<I4> perm(&T.ipermtm(1), &T.ipermtm(1) + ng);
      reorder(cgssin, olap, perm.data(), true);
    }
    if (p >= 4) PRTGSS(cgssin, &O.egss(1), ng);
    if (k == 3) final_pass(m, cgssin, olap, tmpini, savecgss, tmpolap);
  }
  TIME2(t1, t2, " -S ValGss");
}

// Electrons are dealt out twice: first to the held metal orbitals, just to learn how many places
// to reserve, then to all others. Pass TMGUESS.iocgss as iocgss, since reorder moves that array
// and the codes written here must follow their orbitals. The saved labels are not reordered.
void DIASORT(const std::int32_t& m, double* cgssin, double* olap, double* tmpini, std::int32_t* iocgss,
             std::int32_t* igdxsv) {
  const I4 n = JOBDIMS.nfb, ng = GUESSDIM.noccg, nc = GUESSDIM.ncorg;
  const I4 ncore = JOBDIMS.ncore, nocc = JOBDIMS.nocc;
  const I4 p = JOBOPTS.iprt(10);
  const TmguessBlock& T = TMGUESS;
  IArr<MXBF>& igdx = GUESSORB.igdx;
  DIAGSS(0, m, cgssin, olap, tmpini);
  // Index ng from zero is entry noccg + 1, the switch; restoring must precede frag_of, which would
  // otherwise read the temporary block numbers.
  if (igdxsv[ng] == 1)
    for (I4 i = 1; i <= ng; ++i) igdx(i) = igdxsv[i - 1];
  const I4 nf = FRAGDATA.nfrag;
  std::vector<I4> dcnt(static_cast<std::size_t>(nf) + 1), scnt(static_cast<std::size_t>(nf) + 1);
  for (I4 f = 1; f <= nf; ++f) {
    dcnt[f] = FRAGDATA.ndocfr(f);
    scnt[f] = FRAGDATA.nsocfr(f);
  }
  std::vector<I4> place(static_cast<std::size_t>(ng) + 1, 0);  // new position of each orbital
  // Core orbitals stay where they are but use up doubly occupied places of their own fragment.
  for (I4 i = 1; i <= nc; ++i) {
    const I4 f = frag_of(igdx(i));
    if (dcnt[f] < 1) {
      GIVEUP();
      recio::write_list(iout(), " diasort: Not enough e- to doubly occupy core");
      recio::write_list(iout(), " ");
      SPLAT();
    }
    --dcnt[f];
    place[i] = i;
    iocgss[i - 1] = -2;
  }
  auto held = [&](I4 i) { return igdx(i) < 0 && T.iatm(i) > 0; };
  I4 nd = 0, ns = 0, nv = 0;
  // Held orbitals draw on their fragment's electrons without getting an occupation code; nd, ns
  // and nv fix the block borders before anything is placed.
  for (I4 i = nc + 1; i <= ng; ++i) {
    if (!held(i)) continue;
    const I4 f = frag_of(igdx(i));
    if (dcnt[f] > 0) {
      --dcnt[f];
      ++nd;
    } else if (scnt[f] > 0) {
      --scnt[f];
      ++ns;
    } else {
      ++nv;
    }
  }
  // Block b = 0 core, 1 doubly, 2 singly, 3 held, 4 virtual: places first[b]..last[b].
  const I4 last[5] = {nc, ncore - nd, nocc - nd - ns, nocc + nv, ng};
  // The held block sits between occupied and virtual. With nc = 3, ncore = 10, nocc = 12, ng = 20
  // and held counts nd = 2, ns = 2, nv = 1, doubly is 4 to 8, singly is empty, held is 9 to 13 and
  // virtual 14 to 20.
  I4 next[5] = {nc + 1, nc + 1, ncore - nd + 1, nocc - nd - ns + 1, nocc + nv + 1};
  const I4 first[5] = {1, next[1], next[2], next[3], next[4]};
  std::vector<I4> block(static_cast<std::size_t>(ng) + 1, 0);
  // Orbitals are served in the order DIAGSS left them, so within a fragment the lower index is
  // filled first, doubly before singly.
  for (I4 i = nc + 1; i <= ng; ++i) {
    const I4 f = frag_of(igdx(i));
    I4 b = 4;
    if (held(i)) {
      b = 3;
    } else if (dcnt[f] > 0) {
      --dcnt[f];
      b = 1;
      iocgss[i - 1] = 2;
    } else if (scnt[f] > 0) {
      --scnt[f];
      b = 2;
      iocgss[i - 1] = 1;
    } else {
      iocgss[i - 1] = 0;
    }
    if (next[b] > last[b]) next[b] = ng + 1;  // overflow: reported below
    else place[i] = next[b]++;
    block[i] = b;
  }
  // A block must end exactly full and each fragment must have spent its electrons. The test stands
  // ahead of perm because an orbital without a place still has place 0 and would index before the
  // start of perm.
  bool filled = true;
  for (I4 b = 1; b < 5; ++b) filled = filled && next[b] == last[b] + 1;
  for (I4 f = 1; f <= nf; ++f) filled = filled && dcnt[f] == 0 && scnt[f] == 0;
  if (!filled) {
    GIVEUP();
    recio::write_list(iout(), " diasort: the fragments' electrons do not fit their guess orbitals");
    for (I4 f = 1; f <= nf; ++f)
      if (dcnt[f] != 0 || scnt[f] != 0)
        recio::write_list(iout(), " fragment ", f, " doubly left ", dcnt[f], " singly left ", scnt[f]);
    SPLAT();
  }
  std::vector<I4> perm(static_cast<std::size_t>(ng));
  // place maps old to new, while reorder wants the old position for each new one, hence the
  // inverse.
  for (I4 i = 1; i <= ng; ++i) perm[place[i] - 1] = i;
  static constexpr std::string_view kTitles[5] = {" doubly occupied core", " doubly occupied val", " singly occupied ",
                                                  " reserved transition metal ", " unoccupied "};
  auto print_blocks = [&](std::string_view title, const std::vector<I4>& pm) {
    if (p < 3) return;
    recio::write_list(iout(), title);
    for (I4 b = 0; b < 5; ++b) {
      const I4 cnt = last[b] - first[b] + 1;
      recio::write_list(iout(), kTitles[b], cnt);
      if (cnt > 0) recio::write(iout(), "(16I5)", recio::arr(&pm[first[b] - 1], static_cast<std::size_t>(cnt)));
    }
  };
  if (p >= 5) PRTGSS(cgssin, &GUESSORB.egss(1), ng);
  print_blocks(" TM guess: fragment sorting index", perm);
  reorder(cgssin, nullptr, perm.data(), false);
  if (p >= 5) PRTGSS(cgssin, &GUESSORB.egss(1), ng);
  // Energy order within every block but the held one.
  for (I4 i = 1; i <= ng; ++i) perm[i - 1] = i;
  // Each block gathers orbitals of several fragments, so energies need not rise through it.
  // Sorting inside a block cannot change an occupation. INDEXX counts from 1 within the block: for
  // a block starting at 4, the result 2, 1, 3 becomes 5, 4, 6.
  for (I4 b = 0; b < 5; ++b) {
    const I4 cnt = last[b] - first[b] + 1;
    if (b == 3 || cnt < 2) continue;
    std::vector<I4> ix(static_cast<std::size_t>(cnt));
    INDEXX(cnt, &GUESSORB.egss(first[b]), ix.data());
    for (I4 q = 0; q < cnt; ++q) perm[first[b] - 1 + q] = first[b] - 1 + ix[q];
  }
  print_blocks(" TM guess: energy sorting index", perm);
  reorder(cgssin, nullptr, perm.data(), false);
  if (p >= 5) PRTGSS(cgssin, &GUESSORB.egss(1), ng);
  WRSTRIP(n, ng, 6, 0, cgssin);
}

void CHKORD(const std::int32_t& n, const std::int32_t& m, const double* cnew, const double* cold, double* w,
            std::int32_t* imatch, const std::int32_t& mode) {
  (void)m;
  const I4 ng = GUESSDIM.noccg;
  const I4 p = JOBOPTS.iprt(10);
  if (mode != 1 && mode != 2) {
    GIVEUP();
    recio::write_list(iout(), " ChkOrd: Illegal value iflag=", mode);
    SPLAT();
  }
  if (ng < 1) return;
  // Rows of w belong to the new orbitals, columns to the old ones, so a large diagonal element
  // means an orbital kept its place.
  SGEMM("t", "n", ng, ng, n, 1.0, cnew, n, cold, n, 0.0, w, n);
  auto prints = [&] {
    if (p >= 5) {
      std::vector<double> d(static_cast<std::size_t>(ng));
      for (I4 i = 1; i <= ng; ++i) d[i - 1] = w[at(i, i, n)];
      recio::write_list(iout(), " Diagonal elements of vector overlap");
      recio::write(iout(), "(6F12.6)", recio::arr(d.data(), d.size()));
    }
    if (p >= 6) {
      recio::write_list(iout(), " Orbital Overlap Matrix (PostMix,Premix)");
      for (I4 i = 1; i <= ng; ++i) {
        std::vector<double> row(static_cast<std::size_t>(ng));
        for (I4 j = 1; j <= ng; ++j) row[j - 1] = w[at(i, j, n)];
        recio::write(iout(), "(13F6.3)", recio::arr(row.data(), row.size()));
      }
    }
  };
  prints();
  std::vector<I4> js(3 * static_cast<std::size_t>(ng));
  for (I4 i = 1; i <= ng; ++i) js[i - 1] = i;
  if (mode == 2) {
    std::vector<double> d(static_cast<std::size_t>(ng));
    for (I4 i = 1; i <= ng; ++i) d[i - 1] = w[at(i, i, n)];
    // Descending order of the diagonal lets the best preserved orbitals choose their columns first
    // in mode 2. Only the first ng entries are reversed, as the rest of js is work space.
    INDEXX(ng, d.data(), js.data());
    std::reverse(js.begin(), js.begin() + ng);
    // Columns and rows take the same permutation, which keeps diagonal elements on the diagonal.
    // wk is refilled between the sorts and js stays intact for the matching.
    std::vector<I4> wk(js);
    SORTMATJ(0, ng, ng, w, n, wk.data());
    std::copy(js.begin(), js.begin() + ng, wk.begin());
    SORTMATI(0, ng, ng, w, n, wk.data());
    if (p >= 4) {
      std::vector<I4> inv(static_cast<std::size_t>(ng));
      for (I4 i = 1; i <= ng; ++i) inv[js[i - 1] - 1] = i;
      recio::write_list(iout(), " Diagonal element isort index", ng);
      recio::write(iout(), "(16I5)", recio::arr(js.data(), static_cast<std::size_t>(ng)));
      recio::write_list(iout(), " Inverse jsort index", ng);
      recio::write(iout(), "(16I5)", recio::arr(inv.data(), inv.size()));
      prints();
    }
  }
  // js turns sorted positions back into original ones, so imatch has the same meaning in both
  // modes; in mode 1 it is the identity.
  match_columns(w, n, ng, js.data(), imatch);
  if (p >= 3) {
    recio::write_list(iout(), " Sorting array is ");
    recio::write(iout(), "(16I5)", recio::arr(imatch, static_cast<std::size_t>(ng)));
  }
}

}  // namespace tarvex
