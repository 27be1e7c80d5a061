/*
 * Builds starting molecular orbitals out of stored atomic ones. ATMGSS11 goes over the atoms
 * twice: the first pass settles which basis name has an entry and loads the guess basis, the
 * second projects the orbitals with ATPROJG, orders them and writes them into the atom's own rows
 * of c. The first pass must be complete before any projection, since FIXGSSB and RENORMG work on
 * the whole guess basis. GSSORD comes afterwards and relies on the counts, keys and energies left
 * in GUESSDIM and GUESSORB. The work area g_sp carries the chosen names from one pass to the
 * other.
 */
#include "guess/superpos.h"

#include <cmath>
#include <cstddef>
#include <string_view>
#include <vector>

#include "files/strip_store.h"
#include "frame/fatal.h"
#include "frame/timing.h"
#include "guess/atblocks.h"
#include "guess/atmorb.h"
#include "guess/atomgss.h"
#include "guess/guessbas.h"
#include "guess/guessrec.h"
#include "numlib/blasnames.h"
#include "numlib/charutil.h"
#include "numlib/diablk.h"
#include "numlib/sorts.h"
#include "print/matprint.h"
#include "print/orbprint.h"
#include "recio/recio.h"
#include "state/blocks.h"

namespace tarvex {

namespace {

using I4 = std::int32_t;
constexpr I4 L = kAtomicFuncs;  // leading dimension of the atom tables

I4 iout() { return IOUNIT.iout; }

// Work tables of the superposition (62 x 62 unless stated).
struct SuperposWork {
  AtBlock cgss;     // one atom's orbitals
  AtBlock xa;       // the atom's block of strip 24
  AtBlock smix;     // mixed overlap, molecular x guess functions
  AtBlock t;        // S' cgss
  AtBlock p;        // xa' t
  FArray<I4, 62> labels;
  // Three integers per orbital, the same room GSSORD gives its own index array.
  FArray<I4, 3 * 62> index;
  FArray<FText<16>, 201> names;  // names(1) scratch, names(ia + 1) the name used for atom ia
};
// One static area serves both ATMGSS11 and ATPROJG, so neither can be re-entered. ATPROJG
// overwrites smix, t and p; its cgss and xa arguments must therefore be other tables.
SuperposWork g_sp;

// The title is printed even when n is 0; only the values are left out.
void put_ints(std::string_view title, const I4* v, I4 n) {
  recio::write_list(iout(), title);
  if (n > 0) recio::write(iout(), "(16I5)", recio::arr(v, static_cast<std::size_t>(n)));
}

void put_reals(std::string_view title, const double* v, I4 n) {
  recio::write_list(iout(), title);
  if (n > 0) recio::write(iout(), "(6F12.6)", recio::arr(v, static_cast<std::size_t>(n)));
}

FText<16> padded(std::string_view s) { return FText<16>(s); }

}  // namespace

// Works in the orthonormal functions xa: take the overlap of each guess orbital with them, drop
// the components of foreign angular type, and expand the rest back into the atom's molecular
// functions. On return the rows of cgss count molecular functions instead of guess functions. With
// natocc 0 nothing is touched, ltyp included.
void ATPROJG(const std::int32_t& ia, const std::int32_t& iabf, const std::int32_t& natocc,
             double* cgss, const double* xa, std::int32_t* ltyp) {
  if (natocc == 0) return;
  const int io = iout();
  const I4 p = JOBOPTS.iprt(10);
  GuessbasBlock& G = GUESSBAS;
  // SMIXAB takes its columns from the loaded guess basis, while the rows of cgss come from the
  // orbital entry just read. The two lengths must agree for the product below to make sense.
  if (iabf != G.nafg(ia)) {
    GIVEUP();
    recio::write_list(io, "  atprojg: iabf <> nafgb ", iabf, G.nafg(ia));
    SPLAT();
  }
  const I4 nb = ATFUNCS.nbfa(ia), off = ATFUNCS.ibfa(ia);
  const I4 m = GUESSDIM.natxa(ia);
  if (m < 1 || m > nb) {
    GIVEUP();
    recio::write_list(io, "  atprojg: orthonormal atomic functions of atom ", ia, m, nb);
    SPLAT();
  }
  if (p >= 5) {
    recio::write_list(io, "  Doing Atom ", ia);
    recio::write_list(io, "  nafb,iabf,nafgb ", nb, iabf, G.nafg(ia));
    recio::write_list(io, " Atomic Guess Orbitals in guess basis");
    recio::write_list(io, " Natocc Nafbg ", natocc, G.nafg(ia));
    OUTMAT("          ", L, G.nafg(ia), natocc, cgss);
    recio::write_list(io, " Atomic CO for normal basis", m);
    OUTMAT("          ", L, nb, m, xa);
  }

  double t1 = 0, t2 = 0;
  TIME1(t1, t2);
  double* s = g_sp.smix.data();
  SMIXAB(ia, ia, L, L, s);
  TIME2(t1, t2, "  - smixab");

  double* t = g_sp.t.data();
  double* pm = g_sp.p.data();
  // Shapes: s is nb x iabf and cgss is iabf x natocc, so t is nb x natocc; then xa transposed (m x
  // nb) gives p as m x natocc. Every table keeps leading dimension L whatever its used size.
  SGEMM("n", "n", nb, natocc, iabf, 1.0, s, L, cgss, L, 0.0, t, L);
  SGEMM("t", "n", m, natocc, nb, 1.0, xa, L, t, L, 0.0, pm, L);
  if (p >= 4) {
    recio::write_list(io, " AO basis Overlap Matrix (Normal,Initial_guess)");
    OUTMAT("          ", L, nb, iabf, s);
    recio::write_list(io, " MO Overlap Matrix (CO,Initial_guess)");
    OUTMAT("          ", L, m, natocc, pm);
    put_ints(" atproj latmco ", &GUESSDIM.ltypxa(off + 1), m);
  }

  // One angular type per orbital: that of its largest component.
  for (I4 j = 1; j <= natocc; ++j) {
    double* pj = pm + static_cast<std::size_t>(j - 1) * L;
    // ISAMAX picks the largest absolute value and counts from 1, which is why off + imax addresses
    // ltypxa directly.
    const I4 imax = ISAMAX(m, pj, 1);
    const I4 ty = GUESSDIM.ltypxa(off + imax);
    ltyp[j - 1] = ty;
    // Leaves the orbital with a single angular type. For example, components 0.9 of type 1 and 0.1
    // of type 3 become 0.9 and 0: the type is 1 and the small admixture is removed.
    for (I4 i = 1; i <= m; ++i)
      if (GUESSDIM.ltypxa(off + i) != ty) pj[i - 1] = 0.0;
    if (p >= 4) recio::write_list(io, " atproj ia,j,imax ", ia, j, imax);
  }

  // The input orbitals can be overwritten now, because all that is needed of them is already in p.
  SGEMM("n", "n", nb, natocc, m, 1.0, xa, L, pm, L, 0.0, cgss, L);
  if (p >= 4) {
    recio::write_list(io, " Projected Atomic Guess Orbitals");
    for (I4 j = 1; j <= natocc; ++j) {
      recio::write_list(io, " Symmetry ", ltyp[j - 1]);
      recio::write(io, "(5F16.12)", recio::arr(cgss + static_cast<std::size_t>(j - 1) * L,
                                                static_cast<std::size_t>(nb)));
    }
  }
}

// An atom whose ATOMFLAGS entry is 0 is skipped in both passes and contributes no orbitals and no
// functions to the counts.
void ATMGSS11(const std::int32_t& mx, double* c, double* w) {
  const int io = iout();
  const I4 n = JOBDIMS.nfb;
  const I4 natom = MOLDIMS.natom;
  const I4 p = JOBOPTS.iprt(10);
  GuessdimBlock& D = GUESSDIM;
  GuessorbBlock& O = GUESSORB;
  GuessbasBlock& G = GUESSBAS;
  // Shifts the index by one so that name(0) is the scratch entry; the 201 entries thus reach atom
  // 200.
  auto name = [](I4 a) -> FText<16>& { return g_sp.names(a + 1); };

  // w keeps strip 24 through both passes, since GETMAA cuts the atom blocks out of it in the
  // second one.
  RDSTRIP(n, n, 24, 0, w);
  double t1 = 0, t2 = 0;
  TIME1(t1, t2);
  D.noccg = 0;
  D.nfbg = 0;
  I4 iabf = 0, natocc = 0;
  double* cg = g_sp.cgss.data();

  // First pass: find every atom's entry and load its guess basis.
  I4 last_primary = 0;
  for (I4 ia = 1; ia <= natom; ++ia) {
    G.nashg(ia) = 0;
    G.nafg(ia) = 0;
    if (p >= 3) recio::write_list(io, " AYA ", ia, ATOMFLAGS(ia, 1));
    if (ATOMFLAGS(ia, 1) == 0) continue;
    FText<16>& scratch = name(0);
    scratch = BASNAMES.bname(ia);
    UPPERCASE(scratch);
    name(ia) = BASNAMES.bname(ia);
    I4 st = 0;
    // last_primary is the status of the latest lookup under an atom's own basis name. If that
    // failed and this atom has the same name as the one before, the lookup is not repeated and the
    // fallback is taken at once. A success is not reused, because iabf, natocc and cg must be read
    // for this atom.
    if (ia > 1 && last_primary != 0 && BASNAMES.bname(ia) == BASNAMES.bname(ia - 1)) {
      st = last_primary;
    } else {
      RDATGSS(ia, name(ia), iabf, natocc, cg, st);
      last_primary = st;
    }
    if (st != 0) {
      const std::string_view s = scratch.view();
      // The test uses the upper-case copy, so the case of the input does not matter. Otherwise the
      // atomic number decides: 18 still gets 6-31G, 19 gets MSV. The replacement stays in
      // name(ia), and the second pass reads the same entry.
      if (s.substr(0, 3) == "LAN" || s.substr(0, 3) == "LAV") name(ia) = padded("LAV2P");
      else if (ATOMS.iatno(ia) <= 18) name(ia) = padded("6-31G");
      else name(ia) = padded("MSV");
      if (p > 1) recio::write_list(io, " fail first time, use ", name(ia));
      RDATGSS(ia, name(ia), iabf, natocc, cg, st);
      if (st != 0) {
        GIVEUP();
        recio::write_list(io, "Atomic initial guess not found", " for basis set ", BASNAMES.bname(ia));
        SPLAT();
      }
    }
    GSSBAS(ia, name(ia));
    D.noccg += natocc;
    D.nfbg += iabf;
    if (p >= 3) recio::write_list(io, " AZA ", ia, iabf, natocc, D.nfbg, D.noccg);
  }
  if (p >= 3) recio::write_list(io, " noccg noca ", D.noccg, mx);
  if (D.noccg > ATOMORBS.ngssorb) {
    GIVEUP();
    recio::write_list(io, " Can't have noccg > ngssorb ", D.noccg, ATOMORBS.ngssorb);
    SPLAT();
  }
  // Must come before the clearing loop below, which writes noccg full columns of c. The count here
  // is that of the orbitals as read, before ORDERAT sets the number kept.
  if (D.noccg > mx) {
    GIVEUP();
    recio::write_list(io, " Can't have noccg > columns of the guess ", D.noccg, mx);
    SPLAT();
  }
  FIXGSSB(D.nfbg);
  RENORMG(D.nfbg);

  // The second pass writes only an atom's own rows in a column, so the rows of the other atoms
  // have to be zero beforehand.
  for (std::size_t k = 0; k < static_cast<std::size_t>(n) * static_cast<std::size_t>(D.noccg); ++k) c[k] = 0.0;
  D.noccg = 0;
  D.nfbg = 0;
  auto ccol = [&](I4 k) { return c + static_cast<std::size_t>(k - 1) * n; };

  // Second pass: project, keep in shell order, place.
  if (p >= 3) {
    recio::write_list(io, " Atomic Guesses");
    recio::write_list(io, " ia,iabf,natocc,natcor");
  }
  for (I4 ia = 1; ia <= natom; ++ia) {
    O.natoccg(ia) = 0;
    O.ioffg(ia) = 0;
    if (ATOMFLAGS(ia, 1) == 0) continue;
    const I4 nb = ATFUNCS.nbfa(ia), off = ATFUNCS.ibfa(ia);
    I4 st = 0;
    RDATGSS(ia, name(ia), iabf, natocc, cg, st);
    if (st != 0) {  // the file changed under us
      GIVEUP();
      recio::write_list(io, "Atomic initial guess not found", " for basis set ", name(ia));
      SPLAT();
    }
    O.natoccg(ia) = natocc;
    // The offset is the number of orbitals placed so far: atoms keeping 5, 1 and 1 orbitals get
    // offsets 0, 5 and 6, and atom ia owns columns g0 + 1 to g0 + natoccg(ia).
    O.ioffg(ia) = D.noccg;
    const I4 g0 = O.ioffg(ia);
    if (natocc > 0) {
      I4 ja = 0;
      // Looks for the first earlier atom with equal basis name, atomic number and nzel, whose
      // finished result can be copied. Of three equal atoms 1, 2 and 3, both 2 and 3 copy from 1,
      // so the projection is done once.
      for (I4 j = 1; j < ia && ja == 0; ++j)
        if (ATOMFLAGS(j, 1) != 0 && BASNAMES.bname(j) == BASNAMES.bname(ia) &&
            ATOMS.iatno(j) == ATOMS.iatno(ia) && ATOMS.nzel(j) == ATOMS.nzel(ia))
          ja = j;
      if (ja > 0) {
        O.natoccg(ia) = O.natoccg(ja);
        const I4 h0 = O.ioffg(ja), offj = ATFUNCS.ibfa(ja);
        for (I4 k = 1; k <= O.natoccg(ja); ++k) {
          O.egss(g0 + k) = O.egss(h0 + k);
          O.occgss(g0 + k) = O.occgss(h0 + k);
          O.keygss(g0 + k) = O.keygss(h0 + k);
          O.ltypg(g0 + k) = O.ltypg(h0 + k);
          const double* src = ccol(h0 + k) + offj;
          double* dst = ccol(g0 + k) + off;
          for (I4 r = 0; r < ATFUNCS.nbfa(ja) && r < nb; ++r) dst[r] = src[r];
        }
      } else {
        GETMAA(w, g_sp.xa, ia, ia);
        I4* labels = g_sp.labels.data();
        I4* index = g_sp.index.data();
        ATPROJG(ia, iabf, O.natoccg(ia), cg, g_sp.xa.data(), labels);
        I4 nkeep = 0;
        ORDERAT(ia, O.natoccg(ia), nkeep, nb, ECPDATA.necp(ia), labels, index);
        // The columns, energies, keys and occupations must all go through the same index, or entry
        // k would no longer describe column k.
        SORTMATJ(0, nkeep, nb, cg, L, index);
        SORTVEC(0, nkeep, &O.egss(g0 + 1), index);
        SORTVEC(0, nkeep, &O.keygss(g0 + 1), index);
        SORTVEC(0, nkeep, &O.occgss(g0 + 1), index);
        O.natoccg(ia) = nkeep;
        for (I4 k = 1; k <= nkeep; ++k) {
          O.ltypg(g0 + k) = labels[k - 1];
          double* dst = ccol(g0 + k) + off;
          for (I4 r = 0; r < nb; ++r) dst[r] = g_sp.cgss(r + 1, k);
        }
      }
    }
    D.noccg += O.natoccg(ia);
    // In this pass nfbg adds up molecular functions, where the first pass added up guess
    // functions. GSSORD compares this total with nfb.
    D.nfbg += nb;
    if (p >= 3) recio::write_list(io, ia, iabf, O.natoccg(ia), ATOMORBS.ninner(ia));
  }
  if (p >= 3) recio::write_list(io, " AZA nfbg,noccg ", D.nfbg, D.noccg);
  if (p > 1) put_ints(" Atom number for each atomic SCF orbital", &O.iatomg(1), D.noccg);
  TIME2(t1, t2, " - AtmGss ");
}

// Sorts the columns of c and iatomg in place, but leaves egss, occgss and ltypg in the old
// numbering. Code working on the sorted columns needs the sorted copies, or iordg to get back to
// the old number.
void GSSORD(const std::int32_t& mx, double* c) {
  (void)mx;
  const int io = iout();
  const I4 n = JOBDIMS.nfb;
  const I4 p = JOBOPTS.iprt(10);
  GuessdimBlock& D = GUESSDIM;
  GuessorbBlock& O = GUESSORB;
  const I4 ng = D.noccg;
  if (n != D.nfbg) {
    GIVEUP();
    recio::write_list(io, "   nfbg<>nfb  ");
    recio::write_list(io, "  Nbf in initial guess  ", n, D.nfbg);
    SPLAT();
  }
  if (p >= 3) {
    put_reals(" Reorder using following priority", &O.keygss(1), ng);
    put_reals(" Energies are", &O.egss(1), ng);
  }
  // Breaks ties by original position, as the shift grows with i: orbital 44 gains about 12e-6
  // (root of 144) and orbital 96 about 14e-6 (root of 196), so of two equal keys the earlier
  // orbital has the smaller. The keys are changed in place, and a second call would shift them
  // again.
  for (I4 i = 1; i <= ng; ++i) O.keygss(i) += double(1.0e-6f) * std::sqrt(static_cast<double>(100 + i));
  // Slot 0 of ninner supplies the number of inner orbitals, while the slots from 1 on belong to
  // single atoms.
  D.ncorg = ATOMORBS.ninner(0);
  if (p >= 5) {
    recio::write_list(io, " Atomic Initial Guess Orbitals Unordered ");
    NUPRTEV(c, ng, 0, &O.keygss(1));
  }
  // At least three entries are allocated, so idx is never empty even with no orbitals.
  std::vector<I4> idx(3 * static_cast<std::size_t>(ng > 0 ? ng : 1));
  if (ng > 0) {
    INDEXX(ng, &O.keygss(1), idx.data());
    SORTMATJ(0, ng, n, c, n, idx.data());
  }
  // k is the new position and j the old one.
  for (I4 k = 1; k <= ng; ++k) {
    const I4 j = idx[static_cast<std::size_t>(k - 1)];
    O.keysort(k) = O.keygss(j);
    O.egsort(k) = O.egss(j);
    O.occsort(k) = O.occgss(j);
    O.iordg(k) = j;
  }
  if (ng > 0) SORTIVEC(0, ng, &O.iatomg(1), idx.data());
  if (p >= 3) put_ints(" Sorting array is ", idx.data(), ng);
  if (p >= 4) recio::write_list(io, " Ncore_gss ", D.ncorg);
  if (p >= 5) {
    recio::write_list(io, " Atomic Initial Guess Orbitals Ordered ");
    NUPRTEV(c, ng, 0, &O.keysort(1));
  }
}

}  // namespace tarvex
