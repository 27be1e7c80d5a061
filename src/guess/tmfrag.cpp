/*
 * Cuts the molecule into fragments at its metal-ligand bonds and works out how many orbitals each
 * fragment fills doubly and singly. FROGFORMAL checks the input charges and multiplicities of the
 * atoms against the whole molecule, has FRAG number the fragments and adds the atoms' values up
 * per fragment. GETNOFRAG then turns electron counts into orbital counts and compares their sums
 * with the molecule. Everything passes through FRAGDATA, so GETNOFRAG needs the fragment numbers,
 * charges and multiplicities already in place.
 */
#include "guess/tmfrag.h"

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "frame/fatal.h"
#include "guess/atblocks.h"
#include "numlib/geometry.h"
#include "recio/recio.h"
#include "state/blocks.h"

namespace tarvex {

FragdataBlock FRAGDATA;

namespace {

using I4 = std::int32_t;
constexpr I4 kNone = 999;

I4 iout() { return IOUNIT.iout; }

FArray<I4, MXATOM, MXATOM> g_bonds;  // ibond with the metal-ligand bonds cut

void put_ints(std::string_view title, const I4* v, I4 n) {
  recio::write_list(iout(), title);
  if (n > 0) recio::write(iout(), "(16I5)", recio::arr(v, static_cast<std::size_t>(n)));
}

// 999 printed as `shown`.
void put_given(std::string_view title, const IArr<MXATOM>& v, I4 n, I4 shown) {
  I4 w[MXATOM];
  for (I4 f = 1; f <= n; ++f) w[f - 1] = v(f) == kNone ? shown : v(f);
  put_ints(title, w, n);
}

}  // namespace

void FROGFORMAL() {
  const I4 natom = MOLDIMS.natom;
  const I4 p = JOBOPTS.iprt(10);
  FragdataBlock& F = FRAGDATA;
  I4 q = 0, u = 0;
  bool anyq = false, anyu = false;
  for (I4 a = 1; a <= natom; ++a) {
    if (FRMCHG.iformal(a) != kNone) {
      q += FRMCHG.iformal(a);
      anyq = true;
    }
    if (FRMCHG.imultf(a) != kNone) {
      // Multiplicity less one counts unpaired electrons, which add up where multiplicities do not:
      // atoms with 3 and 2 give u = 2 + 1 = 3, and nopen must be 3.
      u += FRMCHG.imultf(a) - 1;
      anyu = true;
    }
  }
  if (anyq && q != STATEKW.molchg) {
    GIVEUP();
    recio::write_list(iout(), "Sum of formal charge <> total molecular charge");
    recio::write_list(iout(), q, STATEKW.molchg);
    SPLAT();
  }
  if (anyu && u != JOBDIMS.nopen) {
    GIVEUP();
    recio::write_list(iout(), "Number of fragment open shell orbs <> molecular open shell orbs");
    recio::write_list(iout(), u, JOBDIMS.nopen);
    SPLAT();
  }
  for (I4 j = 1; j <= natom; ++j)
    for (I4 i = 1; i <= natom; ++i) {
      // The cut is made in a copy, so BONDTAB keeps the real bonds. Pairs on the same side of
      // TMFLAG, such as metal-metal, keep their entry.
      g_bonds(i, j) = BONDTAB.ibond(i, j);
      if (ATOMFLAGS(i, 4) != 0 && ATOMFLAGS(j, 4) != 0 &&
          TMFLAG(ATOMS.iatno(i)) != TMFLAG(ATOMS.iatno(j)))
        g_bonds(i, j) = 10;
    }
  FRAG(F.nfrag, &F.ifrag(1), g_bonds.data());
  if (p >= 3) {
    recio::write_list(iout(), " Number of fragments found ", F.nfrag);
    put_ints(" Fragment index ", &F.ifrag(1), natom);
  }
  for (I4 f = 1; f <= F.nfrag; ++f) {
    I4 c = 0, m = 1;
    bool gc = false, gm = false;
    for (I4 a = 1; a <= natom; ++a) {
      if (F.ifrag(a) != f) continue;
      if (FRMCHG.iformal(a) != kNone) {
        c += FRMCHG.iformal(a);
        gc = true;
      }
      if (FRMCHG.imultf(a) != kNone) {
        m += FRMCHG.imultf(a) - 1;
        gm = true;
      }
    }
    // One given atom is enough to fix the fragment's value; its other atoms then count as charge 0
    // and multiplicity 1.
    F.ichgfr(f) = gc ? c : kNone;
    F.imulfr(f) = gm ? m : kNone;
  }
  if (p >= 3) {
    put_given(" Formal charge on each fragment ", F.ichgfr, F.nfrag, 0);
    put_given(" Formal multiplet on each fragment ", F.imulfr, F.nfrag, 1);
  }
  GETNOFRAG();
}

void GETNOFRAG() {
  const I4 natom = MOLDIMS.natom;
  FragdataBlock& F = FRAGDATA;
  for (I4 f = 1; f <= F.nfrag; ++f) {
    I4 e = 0;
    for (I4 a = 1; a <= natom; ++a)
      if (F.ifrag(a) == f) e += ATOMS.iatno(a) - ECPDATA.necp(a);
    if (F.ichgfr(f) != kNone) e -= F.ichgfr(f);
    // Without a given multiplicity the lowest spin stands: all paired for an even count, one open
    // shell for an odd one.
    if (e % 2 == 0) {
      F.ndocfr(f) = e / 2;
      F.nsocfr(f) = 0;
    } else {
      F.nsocfr(f) = 1;
      F.ndocfr(f) = (e - 1) / 2;
    }
    if (F.imulfr(f) != kNone && F.imulfr(f) - 1 != F.nsocfr(f)) {
      // Opening one pair adds two open shells, so d must be even. With e = 6 and multiplicity 5, d
      // = 4 turns 3 doubly and 0 singly into 1 and 4, still 6 electrons.
      const I4 d = (F.imulfr(f) - 1) - F.nsocfr(f);
      if (d % 2 != 0) {
        GIVEUP();
        recio::write_list(iout(), " Can't satisfy spin on fragment ", f);
        SPLAT();
      }
      F.nsocfr(f) += d;
      F.ndocfr(f) -= d / 2;
    }
    // A fragment left with fewer than no electrons or open shells cannot be filled.
    if (e < 0 || F.ndocfr(f) < 0 || F.nsocfr(f) < 0) {
      GIVEUP();
      recio::write_list(iout(), " Fragment cannot hold its formal charge and multiplicity ", f);
      recio::write_list(iout(), " electrons ", e, " doubly ", F.ndocfr(f), " singly ", F.nsocfr(f));
      SPLAT();
    }
  }
  if (JOBOPTS.iprt(10) >= 4) {
    put_ints(" No. of doubly orbitals on each fragment", &F.ndocfr(1), F.nfrag);
    put_ints(" No. of singly orbitals on each fragment", &F.nsocfr(1), F.nfrag);
  }
  I4 nd = 0, ns = 0;
  for (I4 f = 1; f <= F.nfrag; ++f) {
    nd += F.ndocfr(f);
    ns += F.nsocfr(f);
  }
  // ncore counts all doubly occupied orbitals here, not just atomic cores.
  if (nd != JOBDIMS.ncore || ns != JOBDIMS.nopen) {
    GIVEUP();
    recio::write_list(iout(), " Wrong number of occupied orbitals found");
    if (nd != JOBDIMS.ncore) {
      recio::write_list(iout(), "doubly occ found   ", nd);
      recio::write_list(iout(), "doubly occ desired ", JOBDIMS.ncore);
    }
    if (ns != JOBDIMS.nopen) {
      recio::write_list(iout(), "singly occ found   ", ns);
      recio::write_list(iout(), "singly occ desired ", JOBDIMS.nopen);
    }
    SPLAT();
  }
}

}  // namespace tarvex
