/*
 * Holds the guess basis per atom and computes overlap blocks from it. GSSBAS reads one atom's
 * shells, FIXGSSB derives function offsets and normalised coefficients for all atoms, and RENORMG
 * scales the contracted shells using self-overlaps from SINTAB. SINTAB and SMIXAB both end in
 * overlap_block, which sees each basis through a ShellTables view and therefore serves guess-guess
 * and molecule-guess pairs alike. The short overloads pass the global tables GUESSBAS, BASPRIM and
 * ATOMS to the general ones.
 */
#include "guess/guessbas.h"

#include <cmath>
#include <cstddef>
#include <vector>

#include "files/basis_reader.h"
#include "frame/fatal.h"
#include "numlib/population.h"
#include "numlib/shellbook.h"
#include "recio/recio.h"
#include "state/blocks.h"

namespace tarvex {

GuessbasBlock GUESSBAS;

namespace {

using I4 = std::int32_t;

I4 iout() { return IOUNIT.iout; }

// One side of an overlap block: the primitive-shell tables of one basis (mxsh x mxat, shell
// fastest) and the coordinates (mxat x 3).
struct ShellTables {
  // Declared dimensions of the tables, used as strides; they are not the numbers of atoms or
  // shells in use.
  I4 mxat, mxsh;
  const I4* nsh;
  const I4* lev;
  // Functions before the shell, counted over all atoms. Primitives of one contracted shell share
  // the same value.
  const I4* fsh;
  const double* zeta;
  // Coefficient that already includes the primitive's normalisation.
  const double* coef;
  const double* coord;
  std::size_t at(I4 k, I4 a) const {
    return static_cast<std::size_t>(k - 1) + static_cast<std::size_t>(a - 1) * mxsh;
  }
  // The atom a counts from 1, the direction m from 0.
  double xyz(I4 a, int m) const { return coord[static_cast<std::size_t>(a - 1) + static_cast<std::size_t>(m) * mxat]; }
  // Functions of atom a, counted from its shells; 0 for an atom without basis functions.
  I4 nfun(I4 a) const {
    const I4 n = nsh[a - 1];
    if (ATOMFLAGS(a, 1) == 0 || n < 1) return 0;
    // Size of the last shell plus its distance from the first: an s shell at offset 10 and a p
    // shell at 11 give 3 + 11 - 10 = 4. This relies on offsets that rise with the shell number.
    return ANGTAB.NCARTL(lev[at(n, a)]) + fsh[at(n, a)] - fsh[at(1, a)];
  }
};

// s(i, j) := overlap of function i of atom ia (tables A) with function j of atom ib (tables B).
void overlap_block(const ShellTables& A, I4 ia, const ShellTables& B, I4 ib, I4 ld1, I4 ld2,
                   double* s, std::string_view who) {
  // Returns before anything is written, so s keeps its former contents.
  if (A.nsh[ia - 1] < 1 || B.nsh[ib - 1] < 1) return;
  const I4 na = A.nfun(ia), nb = B.nfun(ib);
  if (na > ld1 || nb > ld2) {
    GIVEUP();
    recio::write_list(iout(), who, ld1, ld2, na, nb);
    SPLAT();
  }
  auto el = [&](I4 i, I4 j) -> double& {
    return s[static_cast<std::size_t>(i - 1) + static_cast<std::size_t>(j - 1) * ld1];
  };
  // Cleared first because the primitive pairs below add to the block; only the na x nb part is
  // touched.
  for (I4 j = 1; j <= nb; ++j)
    for (I4 i = 1; i <= na; ++i) el(i, j) = 0.0;

  double pa0[3], pb0[3];
  for (int m = 0; m < 3; ++m) {
    pa0[m] = A.xyz(ia, m);
    pb0[m] = B.xyz(ib, m);
  }
  double r2 = 0.0;
  for (int m = 0; m < 3; ++m) r2 += (pa0[m] - pb0[m]) * (pa0[m] - pb0[m]);
  // Subtracting the first shell's offset turns molecule-wide function numbers into numbers within
  // the atom.
  const I4 firsta = A.fsh[A.at(1, ia)], firstb = B.fsh[B.at(1, ib)];

  for (I4 k = 1; k <= A.nsh[ia - 1]; ++k) {
    const std::size_t ka = A.at(k, ia);
    const double alpha = A.zeta[ka];
    const I4 la = A.lev[ka];
    const I4 fa = A.fsh[ka] - firsta;
    for (I4 l = 1; l <= B.nsh[ib - 1]; ++l) {
      const std::size_t lb = B.at(l, ib);
      const double beta = B.zeta[lb];
      const I4 lbv = B.lev[lb];
      const I4 fb = B.fsh[lb] - firstb;
      // Two Gaussians multiply to one with exponent gamma, damped by the distance of their
      // centres: alpha = beta = 1 and r2 = 2 give w = 0.5 and a factor exp(-1).
      const double gamma = alpha + beta;
      const double w = 1.0 / gamma;
      const double fac =
          A.coef[ka] * B.coef[lb] * std::pow(w, 1.5) * DFCONST.ovlfac * std::exp(-alpha * beta * r2 * w);
      double pa[3], pb[3];
      for (int m = 0; m < 3; ++m) {
        // p is the exponent-weighted centre of the product, and pa and pb are its distances from
        // the two atoms. With alpha = 1 at 0 and beta = 3 at 4, p = 3, pa = 3 and pb = -1.
        const double p = (alpha * pa0[m] + beta * pb0[m]) * w;
        pa[m] = p - pa0[m];
        pb[m] = p - pb0[m];
      }
      // Rounding in p could leave tiny distances on a common centre; exact zeros keep integrals
      // that vanish by symmetry at zero.
      if (r2 == 0.0)  // one centre
        for (int m = 0; m < 3; ++m) pa[m] = pb[m] = 0.0;
      for (I4 ci = 1; ci <= ANGTAB.NCARTL(la); ++ci) {
        for (I4 cj = 1; cj <= ANGTAB.NCARTL(lbv); ++cj) {
          double sx[3];
          // The integral factorises into x, y and z. The ipow entries are lowered by one before
          // they are passed on, and their direction index starts at 1.
          for (int m = 0; m < 3; ++m)
            CVLPY(ANGTAB.ipow(ci, la, m + 1) - 1, ANGTAB.ipow(cj, lbv, m + 1) - 1, pa[m], pb[m], w, sx[m]);
          // Summing over primitives that share an offset performs the contraction.
          el(fa + ci, fb + cj) +=
              fac * ANGTAB.cnrm(ci, la) * ANGTAB.cnrm(cj, lbv) * sx[0] * sx[1] * sx[2];
        }
      }
    }
  }
}

ShellTables guess_tables(I4 mxat, I4 mxsh, const I4* nashg, const I4* lash, const I4* nfshg,
                         const double* zash, const double* rcoefg, const double* coord) {
  // The initialisers follow the member order of ShellTables; the three integer tables have the
  // same type, so a swap would compile unnoticed.
  return ShellTables{mxat, mxsh, nashg, lash, nfshg, zash, rcoefg, coord};
}

}  // namespace

void GSSBAS(const std::int32_t& ia, const FText<16>& name) {
  GuessbasBlock& G = GUESSBAS;
  // The slot is reset before reading, so a reload starts with no shells and with level 1 and
  // coefficient 1.0 in every shell entry.
  G.nashg(ia) = 0;
  G.nafg(ia) = 0;
  for (I4 k = 1; k <= kGssShells; ++k) {
    G.lash(k, ia) = 1;
    G.coefg(k, ia) = 1.0;
  }
  FText<16> nm = name;
  // Gives the reader atom ia's column of a (shell, atom) table, so that it fills the slot
  // directly.
  auto col = [&](auto& t) { return FView(&t(1, ia), kGssShells); };
  READBS(ia, G.ncong, FView<I4>(&G.nprcong(1), kGssShells), nm, col(G.zash), col(G.coefg),
         col(G.lash), col(G.mgvbg), G.nashg(ia), col(G.iftru), col(G.kss), G.nd56g(ia),
         G.lpmaxg(ia), G.lpcorg(ia), FView<I4>(&G.necptg(1, ia), 16), col(G.necpng),
         col(G.ecpx2g), col(G.ecpx1g), -1);
  if (JOBOPTS.iprt(10) >= 4) {
    const int io = iout();
    recio::write_line(io, "");
    recio::write_list(io, " ncong ", G.ncong);
    recio::write_list(io, " nashg(ia) ", G.nashg(ia));
    recio::write_line(io, "    zash      coef      lash iftru kss");
    for (I4 k = 1; k <= G.nashg(ia); ++k)
      recio::write(io, "(F12.5,F12.7,3I5)", G.zash(k, ia), G.coefg(k, ia), G.lash(k, ia),
                   G.iftru(k, ia), G.kss(k, ia));
    recio::write_list(io, " lpcorg(ia) ", G.lpcorg(ia));
    recio::write_list(io, " lpmaxg(ia) ", G.lpmaxg(ia));
    recio::write_line(io, "");
  }
  // ncong and nprcong are overwritten by the next atom read, so their content has to be turned
  // into the per-atom jcontg now.
  SETJCONT(kGssShells, G.ncong, &G.nprcong(1), &G.jcontg(1, ia));
}

void FIXGSSB(std::int32_t& nfbg) {
  GuessbasBlock& G = GUESSBAS;
  const I4 natom = MOLDIMS.natom;
  // Needs jcontg from GSSBAS and yields nfshg, on which the offsets and counts below depend.
  SETNFSH(natom, kGssShells, &G.nashg(1), &G.lash(1, 1), &G.jcontg(1, 1), &G.nfshg(1, 1), nfbg);
  SETRCOEF(natom, kGssShells, &G.nashg(1), &G.lash(1, 1), &G.zash(1, 1), &G.coefg(1, 1),
           &G.rcoefg(1, 1));
  // before is the number of functions up to the end of the last atom with shells. If that atom
  // ends at 5 and the next has no shells, the next gets nastg = 5. total serves the listing only.
  I4 before = 0, total = 0;
  for (I4 a = 1; a <= natom; ++a) {
    const I4 n = G.nashg(a);
    if (n < 1) {
      // No shells: no functions, and the offset of the atoms before it.
      G.nastg(a) = before;
      G.nafg(a) = 0;
      continue;
    }
    G.nastg(a) = G.nfshg(1, a);
    G.nafg(a) = ATOMFLAGS(a, 1) == 0 ? 0 : ANGTAB.NCARTL(G.lash(n, a)) + G.nfshg(n, a) - G.nfshg(1, a);
    before = G.nfshg(n, a) + ANGTAB.NCARTL(G.lash(n, a));
    total += G.nafg(a);
  }
  if (JOBOPTS.iprt(10) >= 5) {
    const int io = iout();
    recio::write_list(io, " Fix Guess Basis nfbg,nbfg ", nfbg, total);
    recio::write_line(io, " ia   nsa  lg   nfshg        zg    coefg         rcoefg");
    for (I4 a = 1; a <= natom; ++a)
      for (I4 k = 1; k <= G.nashg(a); ++k)
        recio::write_list(io, a, k, G.lash(k, a), G.nfshg(k, a), G.zash(k, a), G.coefg(k, a),
                          G.rcoefg(k, a));
    for (I4 a = 1; a <= natom; ++a) recio::write_list(io, " ia nafg()  nastg() ", a, G.nafg(a), G.nastg(a));
  }
}

void RENORMG(const std::int32_t& nfbg, const std::int32_t& mxat, const std::int32_t& mxsh,
             const std::int32_t* nashg, const std::int32_t* lash, const std::int32_t* nfshg,
             const double* zash, double* rcoefg, double* coefg, const double* coord) {
  const I4 natom = MOLDIMS.natom;
  const ShellTables T = guess_tables(mxat, mxsh, nashg, lash, nfshg, zash, rcoefg, coord);
  auto used = [&](I4 a) { return ATOMFLAGS(a, 1) != 0 && nashg[a - 1] > 0; };
  const std::size_t nf = static_cast<std::size_t>(nfbg > 0 ? nfbg : 0);
  std::vector<double> d(nf, 0.0);
  std::vector<I4> count(nf, 0);
  // Room for 62 functions on one atom; a larger atom ends in the fatal branch of overlap_block.
  std::vector<double> s(62 * 62);
  // All self-overlaps are collected before any coefficient changes, because they depend on the
  // coefficients being scaled afterwards.
  for (I4 a = 1; a <= natom; ++a) {
    if (!used(a)) continue;
    SINTAB(a, a, 62, 62, s.data(), mxat, mxsh, nashg, lash, nfshg, zash, rcoefg, coord);
    const I4 first = nfshg[T.at(1, a)];
    // A step of 63 in a 62 x 62 matrix follows the diagonal: i = 3 gives 126 = 2 + 2 * 62.
    for (I4 i = 1; i <= T.nfun(a); ++i)
      d[static_cast<std::size_t>(first + i - 1)] = s[static_cast<std::size_t>(i - 1) * 63];
  }
  for (I4 a = 1; a <= natom; ++a) {
    if (!used(a)) continue;
    for (I4 k = 1; k <= nashg[a - 1]; ++k) {
      const std::size_t ka = T.at(k, a);
      // The number of functions before the shell is also the zero-based index of its first
      // function. All primitives of the shell reach the same d[j] and so get one common factor: d
      // = 4 gives f = 0.5, and the self-overlap becomes 0.25 * 4 = 1.
      const std::size_t j = static_cast<std::size_t>(nfshg[ka]);
      ++count[j];
      const double f = 1.0 / std::sqrt(d[j]);
      rcoefg[ka] *= f;
      coefg[ka] *= f;
    }
  }
  // A separate pass, since count is complete only now. A lone primitive may change sign freely,
  // but within a contraction the relative signs shape the function and must stay.
  for (I4 a = 1; a <= natom; ++a) {
    if (!used(a)) continue;
    for (I4 k = 1; k <= nashg[a - 1]; ++k) {
      const std::size_t ka = T.at(k, a);
      if (count[static_cast<std::size_t>(nfshg[ka])] == 1 && coefg[ka] < 0.0) {
        rcoefg[ka] = std::fabs(rcoefg[ka]);
        coefg[ka] = std::fabs(coefg[ka]);
      }
    }
  }
}

void SINTAB(const std::int32_t& ia, const std::int32_t& ib, const std::int32_t& ld1,
            const std::int32_t& ld2, double* s, const std::int32_t& mxat, const std::int32_t& mxsh,
            const std::int32_t* nashg, const std::int32_t* lash, const std::int32_t* nfshg,
            const double* zash, const double* rcoefg, const double* coord) {
  const ShellTables T = guess_tables(mxat, mxsh, nashg, lash, nfshg, zash, rcoefg, coord);
  overlap_block(T, ia, T, ib, ld1, ld2, s, " Illegal call to sintab ");
}

void SMIXAB(const std::int32_t& ia, const std::int32_t& ib, const std::int32_t& ld1,
            const std::int32_t& ld2, double* s, const std::int32_t& mxat1,
            const std::int32_t& mxsh1, const std::int32_t* nprm, const std::int32_t* lprm,
            const std::int32_t* iprmfn, const double* exprm, const double* cfprm,
            const double* coord1, const std::int32_t& mxat2, const std::int32_t& mxsh2,
            const std::int32_t* nashg, const std::int32_t* lash, const std::int32_t* nfshg,
            const double* zash, const double* rcoefg, const double* coord2) {
  // The molecular side comes first and gives the rows of s, the guess side the columns.
  const ShellTables M{mxat1, mxsh1, nprm, lprm, iprmfn, exprm, cfprm, coord1};
  const ShellTables G = guess_tables(mxat2, mxsh2, nashg, lash, nfshg, zash, rcoefg, coord2);
  overlap_block(M, ia, G, ib, ld1, ld2, s, " Illegal call to smixab ");
}

void RENORMG(const std::int32_t& nfbg) {
  GuessbasBlock& G = GUESSBAS;
  // The dimensions passed must be those of the declared arrays, because every table offset is
  // computed from them.
  RENORMG(nfbg, MXATOM, kGssShells, &G.nashg(1), &G.lash(1, 1), &G.nfshg(1, 1), &G.zash(1, 1),
          &G.rcoefg(1, 1), &G.coefg(1, 1), &ATOMS.coord(1, 1));
}

void SINTAB(const std::int32_t& ia, const std::int32_t& ib, const std::int32_t& ld1,
            const std::int32_t& ld2, double* s) {
  const GuessbasBlock& G = GUESSBAS;
  SINTAB(ia, ib, ld1, ld2, s, MXATOM, kGssShells, &G.nashg(1), &G.lash(1, 1), &G.nfshg(1, 1),
         &G.zash(1, 1), &G.rcoefg(1, 1), &ATOMS.coord(1, 1));
}

void SMIXAB(const std::int32_t& ia, const std::int32_t& ib, const std::int32_t& ld1,
            const std::int32_t& ld2, double* s) {
  const GuessbasBlock& G = GUESSBAS;
  const BasprimBlock& P = BASPRIM;
  // Both sides use the same coordinates, so ia = ib is a true one-centre case with r2 exactly
  // zero.
  SMIXAB(ia, ib, ld1, ld2, s, MXATOM, 150, &P.nprm(1), &P.lprm(1, 1), &P.iprmfn(1, 1),
         &P.exprm(1, 1), &P.cfprm(1, 1), &ATOMS.coord(1, 1), MXATOM, kGssShells, &G.nashg(1),
         &G.lash(1, 1), &G.nfshg(1, 1), &G.zash(1, 1), &G.rcoefg(1, 1), &ATOMS.coord(1, 1));
}

// Copies what was read but not rcoefg, nfshg or nastg, so FIXGSSB has to run afterwards to derive
// them for ja. The ECP tables are not copied either, and entries of ja beyond the copied shells
// keep their old values.
void COPYBSG(const std::int32_t& ia, const std::int32_t& ja) {
  GuessbasBlock& G = GUESSBAS;
  G.nashg(ja) = G.nashg(ia);
  G.nafg(ja) = G.nafg(ia);
  for (I4 k = 1; k <= G.nashg(ia); ++k) {
    G.zash(k, ja) = G.zash(k, ia);
    G.coefg(k, ja) = G.coefg(k, ia);
    G.lash(k, ja) = G.lash(k, ia);
    G.jcontg(k, ja) = G.jcontg(k, ia);
  }
}

}  // namespace tarvex
