/*
 * Adjusts the matrix olap over the guess orbitals of molecules with transition metals. FXNONTM
 * must run first: it gives the orbitals their codes in TMGUESS (0 for s, 1 to 5 for the d set, 6
 * upwards for p, -1 for the rest) and takes metal contributions out of the ligand block. FXTM5X5
 * reads those codes and shifts the metal s and d elements according to their coupling with the
 * ligand orbitals and the ligand occupations. Both treat orbitals 1 to ncorg as core and leave
 * their elements alone, so the orbitals must already be in sorted order.
 */
#include "guess/tmfix.h"
#include "guess/tmwork.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string_view>

#include "frame/fatal.h"
#include "guess/atblocks.h"
#include "guess/guessrec.h"
#include "guess/tmfrag.h"
#include "numlib/blasnames.h"
#include "numlib/diablk.h"
#include "print/matprint.h"
#include "recio/recio.h"
#include "state/blocks.h"

namespace tarvex {

TmguessBlock TMGUESS;

namespace {

using I4 = std::int32_t;
using tmwork::at;
using tmwork::iout;
using tmwork::opt_or;


void put_diag(std::string_view title, const double* o, I4 ng, I4 ld) {
  recio::write_list(iout(), title);
  for (I4 i = 1; i <= ng; i += 6) {
    double v[6];
    // Six values to a line, with the remainder on the last: ng = 8 prints 6 and then 2.
    const I4 k = std::min<I4>(6, ng - i + 1);
    for (I4 q = 0; q < k; ++q) v[q] = o[at(i + q, i + q, ld)];
    recio::write(iout(), "(6F12.6)", recio::arr(v, static_cast<std::size_t>(k)));
  }
}

// Core orbitals carry code -1 too, hence the test against ncorg. A valence orbital on a metal
// whose class is not 1, 2 or 3 also keeps -1 and counts as a ligand here.
bool ligand(I4 b) { return b > GUESSDIM.ncorg && TMGUESS.iotm(b) == -1; }

// The five d orbitals of the metal of d orbital a (code 1): a and the valence orbitals of codes
// 2..5 on the same metal. They stand consecutively when the atomic orbitals keep their shell
// order; the occupation order of a partly filled d shell separates them, so they are found by
// their codes. A metal without all five is refused.
void d_set(I4 a, I4* dset) {
  const TmguessBlock& T = TMGUESS;
  dset[0] = a;
  for (I4 q = 2; q <= 5; ++q) {
    dset[q - 1] = 0;
    for (I4 i = GUESSDIM.ncorg + 1; i <= GUESSDIM.noccg && dset[q - 1] == 0; ++i)
      if (T.iotm(i) == q && T.iatm(i) == T.iatm(a)) dset[q - 1] = i;
    if (dset[q - 1] == 0) {
      GIVEUP();
      recio::write_list(iout(), " TM guess: a metal has fewer than five d guess orbitals ", a);
      SPLAT();
    }
  }
}

}  // namespace

// Class of the basis function with the largest absolute coefficient in one orbital. Returns 0 when
// there are no functions or the type lies outside the table; FXNONTM then leaves the code at -1.
std::int32_t largest_class(const double* c) {
  const I4 n = JOBDIMS.nfb;
  if (n < 1) return 0;
  const I4 i = static_cast<I4>(ISAMAX(n, c, 1));
  const I4 t = ATFUNCS.ibftyp(i);
  return t >= 1 && t <= 165 ? TMTAB.iangcls(t) : 0;
}

// Codes the orbitals first, then subtracts w * olap(b,a) * olap(c,a) from the ligand elements
// (b,c) for the metal s and d orbitals a. The codes and iatm stay in TMGUESS for FXTM5X5.
void FXNONTM(const std::int32_t& m, const double* cgssin, double* olap) {
  (void)m;
  TmguessBlock& T = TMGUESS;
  const I4 n = JOBDIMS.nfb, ng = GUESSDIM.noccg, nc = GUESSDIM.ncorg;
  const I4 p = JOBOPTS.iprt(10);
  for (I4 t = 1; t <= MXATOM; ++t) T.ns(t) = T.np(t) = T.nd(t) = 0;
  for (I4 i = 1; i <= ng; ++i) {
    T.iotm(i) = -1;
    T.lclgss(i) = largest_class(cgssin + at(1, i, n));
    T.iatm(i) = 0;
    // iatm is the position in the list of metals, not the atom number: with metals on atoms 3 and
    // 7, an orbital on atom 7 gets 2. It stays 0 for other atoms.
    for (I4 t = 1; t <= TMATOMS.ntmatm; ++t)
      if (TMATOMS.itmatm(t) == GUESSORB.iatomg(i)) {
        T.iatm(i) = t;
        break;
      }
  }
  for (I4 i = nc + 1; i <= ng; ++i) {
    const I4 t = T.iatm(i);
    if (t <= 0) continue;
    switch (T.lclgss(i)) {
      case 1: ++T.ns(t); T.iotm(i) = 0; break;
      // The p code is taken before counting and so starts at 6; the d code below is taken after
      // counting and starts at 1.
      case 2: T.iotm(i) = 6 + T.np(t); ++T.np(t); break;
      case 3: ++T.nd(t); T.iotm(i) = T.nd(t); break;
      default: break;
    }
  }
  if (p >= 3) {
    recio::write_list(iout(), " FXNONTM ncorg+1,noccg", nc + 1, ng);
    if (ng > nc) recio::write(iout(), "(16I5)", recio::arr(&T.iotm(nc + 1), static_cast<std::size_t>(ng - nc)));
    put_diag(" olap diag before c ", olap, ng, n);
  }
  const double w301 = opt_or(301, 0.0), w302 = opt_or(302, 1.0);
  const bool by_fragment = JOBOPTS.iopt(305) != 0;
  auto fr = [](I4 a) { return FRAGDATA.ifrag(a); };
  for (I4 a = nc + 1; a <= ng; ++a) {
    double w = 0.0;
    if (T.iotm(a) == 0) w = w302;
    else if (T.iotm(a) >= 1 && T.iotm(a) <= 5) w = w301;
    else continue;
    if (w == 0.0) continue;
    for (I4 c = nc + 1; c <= ng; ++c) {
      if (!ligand(c)) continue;
      const I4 ac = GUESSORB.iatomg(c);
      // Only ligand-ligand elements are written and only ligand-metal ones are read, so the order
      // of the orbitals a does not matter. With w = 1 and a coupling of 0.2, a ligand diagonal of
      // 1.0 drops to 0.96.
      const double wca = w * olap[at(c, a, n)];
      for (I4 b = nc + 1; b <= ng; ++b) {
        if (!ligand(b)) continue;
        const I4 ab = GUESSORB.iatomg(b);
        // Pairs are corrected only within one fragment, or within one atom when option 305 is 0.
        const bool joined = by_fragment ? fr(ab) == fr(ac) : ab == ac;
        if (joined) olap[at(b, c, n)] -= olap[at(b, a, n)] * wca;
      }
    }
  }
  if (p >= 3) put_diag(" olap diag after c ", olap, ng, n);
}

// iocgss holds one entry per orbital: -1 is weighted like a full pair, 0 uses a factor of its own,
// and other values count as electrons out of 2. For k above 1 the s-d and p-d elements of a metal
// are changed as well.
void FXTM5X5(const std::int32_t& k, double* olap, const std::int32_t* iocgss) {
  const TmguessBlock& T = TMGUESS;
  const I4 n = JOBDIMS.nfb, ng = GUESSDIM.noccg, nc = GUESSDIM.ncorg;
  const I4 p = JOBOPTS.iprt(10);
  if (p >= 2) {
    recio::write_list(iout(), " FXTM5X5 ", k);
    recio::write_list(iout(), " TM guess: iatm index ", nc);
    if (ng > 0) recio::write(iout(), "(16I5)", recio::arr(&T.iatm(1), static_cast<std::size_t>(ng)));
    recio::write_list(iout(), " TM guess: iotm index ", nc);
    if (ng > 0) recio::write(iout(), "(16I5)", recio::arr(&T.iotm(1), static_cast<std::size_t>(ng)));
  }
  if (p >= 3) put_diag(" olap diag before b ", olap, ng, n);
  const double f303 = opt_or(303, -1.0);
  const double f304 = opt_or(304, 2.0 * f303);
  const double f306 = opt_or(306, 1.0), f307 = opt_or(307, 0.0);
  auto oc = [&](I4 b) { return iocgss[b - 1]; };
  for (I4 a = nc + 1; a <= ng; ++a) {
    if (T.iotm(a) == 0) {
      // With f304 = -2 and a coupling of 0.1, a ligand holding 2 electrons raises this diagonal by
      // 0.02 and one holding 1 electron by 0.01.
      double& d = olap[at(a, a, n)];
      for (I4 b = nc + 1; b <= ng; ++b) {
        if (!ligand(b)) continue;
        const double x = olap[at(a, b, n)], x2 = x * x;
        if (oc(b) == -1) d -= f304 * x2;
        else if (oc(b) == 0) d -= f307 * x2;
        else d -= oc(b) * f304 * x2 / 2.0;
      }
    } else if (T.iotm(a) == 1) {
      // Code 1 occurs once per metal, so each d block is handled once.
      I4 ds[5];
      d_set(a, ds);
      double W[25] = {};
      for (I4 q = 1; q <= 5; ++q)
        for (I4 pp = 1; pp <= 5; ++pp) {
          // W is symmetric, because y is a product of the couplings of both d orbitals to the same
          // ligand. With f303 = -1 and f306 = 1, occupied ligands raise the diagonal and empty
          // ones lower it.
          double& w = W[(pp - 1) + 5 * (q - 1)];
          for (I4 b = nc + 1; b <= ng; ++b) {
            if (!ligand(b)) continue;
            const double y = olap[at(ds[pp - 1], b, n)] * olap[at(ds[q - 1], b, n)];
            if (oc(b) == -1) w -= f303 * y;
            else if (oc(b) == 0) w -= f306 * y;
            else w -= oc(b) * f303 * y / 2.0;
          }
        }
      // Has to precede the printing below, which hands W itself to ZDIABLK and afterwards prints
      // its columns beside the eigenvalues.
      for (I4 q = 1; q <= 5; ++q)
        for (I4 pp = 1; pp <= 5; ++pp) olap[at(ds[pp - 1], ds[q - 1], n)] += W[(pp - 1) + 5 * (q - 1)];
      if (p >= 3) {
        OUTMAT("olap 5x5  ", 5, 5, 5, W);
        double e[5];
        const I4 lab[5] = {1, 1, 1, 1, 1};
        ZDIABLK(1, 0, 5, W, 5, e, lab);
        for (I4 q = 1; q <= 5; ++q) {
          recio::write_list(iout(), " olap5 eigval ", e[q - 1]);
          recio::write(iout(), "(6F12.6)", recio::arr(W + 5 * (q - 1), 5));
        }
      }
    }
  }
  if (k > 1) {
    const double g312 = opt_or(312, 0.0), g313 = opt_or(313, 0.0);
    const bool absolute = JOBOPTS.iopt(314) == 0;
    // Changes (c,e) and (e,c) alike to keep olap symmetric. The ligand couplings it reads are not
    // altered by it, so the sum does not depend on the order of b.
    auto couple = [&](I4 c, I4 e, double g) {
      for (I4 b = nc + 1; b <= ng; ++b) {
        if (!ligand(b)) continue;
        double t = olap[at(c, b, n)] * olap[at(e, b, n)];
        // Without signs the ligand terms add up instead of cancelling: 0.02 and -0.02 give 0.04
        // rather than 0.
        if (absolute) t = std::abs(t);
        olap[at(c, e, n)] -= g * t;
        olap[at(e, c, n)] -= g * t;
      }
    };
    for (I4 a = nc + 1; a <= ng; ++a) {
      if (T.iotm(a) != 1) continue;
      I4 ds[5];
      d_set(a, ds);
      for (I4 e : ds)
        for (I4 c = nc + 1; c <= ng; ++c) {
          if (GUESSORB.iatomg(c) != GUESSORB.iatomg(a)) continue;
          // From code 6 on, three neighbouring columns are taken as the p set, so this relies on
          // them standing together; the limit ng keeps the last index in range. The d set is
          // instead found by its codes.
          if (T.iotm(c) == 0) couple(c, e, g312);
          else if (T.iotm(c) == 6)
            for (I4 q = c; q <= std::min(c + 2, ng); ++q) couple(q, e, g313);
        }
    }
  }
  const double h380 = opt_or(380, 0.0), h381 = opt_or(381, 0.5);
  for (I4 a = nc + 1; a <= ng; ++a) {
    if (T.iotm(a) != 0) continue;
    olap[at(a, a, n)] -= h380;
    // Starting at a + 1 scales each s-s pair once, in both triangles. With h381 = 0.5 an element
    // of 0.3 becomes 0.15, whether or not the two orbitals share a metal.
    for (I4 c = a + 1; c <= ng; ++c)
      if (T.iotm(c) == 0) {
        olap[at(c, a, n)] *= h381;
        olap[at(a, c, n)] *= h381;
      }
  }
  if (p >= 3) put_diag(" olap diag after b ", olap, ng, n);
}

}  // namespace tarvex
