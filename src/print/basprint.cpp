// Basis-set printers.
#include "print/basprint.h"

#include <cstdlib>
#include <string>

#include "recio/recio.h"
#include "state/blocks.h"

namespace tarvex {

// Writes the basis-set tables of the job to unit IOUNIT.iout, taking the data from the shared
// state blocks, which must be filled beforehand. PRINTBF and PRINTBF1 run the same shell and
// coefficient tables through shells_and_coefs and differ in how functions are numbered. PRINTDF
// prints a similar pair of tables from DEALBAS, the block defined here, and shares coef_lines with
// them. PRINTBL and PRINTECP stand alone and list per-atom bookkeeping and core potentials.
DealbasBlock DEALBAS;

namespace {

using I4 = std::int32_t;

int iout() { return IOUNIT.iout; }

// Each argument becomes a record of its own. The comma fold runs left to right, so headings come
// out in the order they are passed.
template <typename... A>
void lines(A... t) {
  (recio::write_list(iout(), t), ...);
}

const FText<4>& label(I4 code) { return CARRY124.bflab(code); }

// Levels 0 to 8 pick one of nine characters; a level outside that range gives a blank instead of
// an index beyond them.
std::string letter(I4 level) { return std::string(1, level >= 0 && level < 9 ? CARRY123.w123_1[level] : ' '); }

// Normalised coefficients of one shell: its first component's line and one per further component.
void coef_lines(I4 ia, I4 k, I4 L, I4 n, double z, double c) {
  // LOFFSET(L) counts the labels before level L, so adding 1 gives its first component. The last
  // two columns are the component's factor and its product with c.
  recio::write(iout(), "(1x,a4,i5,1x,a4,i5,4f15.6)", ATLABELS.atlab(ia), k, label(ANGTAB.LOFFSET(L) + 1), n, z, c,
               ANGTAB.cnrm(1, L), c * ANGTAB.cnrm(1, L));
  // Components of a shell are numbered consecutively: with n = 7 and three components the lines
  // show 7, 8 and 9. The 30 blanks stand where the first line has z and c, two fields of 15.
  for (I4 cc = 2; cc <= ANGTAB.NCARTL(L); ++cc)
    recio::write(iout(), "(11x,a4,i5,30x,2f15.6)", label(ANGTAB.LOFFSET(L) + cc), n + cc - 1, ANGTAB.cnrm(cc, L),
                 c * ANGTAB.cnrm(cc, L));
}

// Steps 2 to 5 of the basis printer; internal = the function numbers of the internal order.
void shells_and_coefs(bool internal) {
  auto& P = BASPRIM;
  lines(" ", " Gaussian Functions - Shell information", " ", "        s    j", "        h    c  i       n",
        "        e    o  s       f", "        l    n  h       s");
  // The branches print the same heading words and differ in the spacing between the two halves.
  if (internal) {
    recio::write(iout(), "(a,11x,a)", "atom     l    t  l  l    h", "z              coef            rcoef");
    recio::write(iout(), "(a,6x,a)", "----    ---  --- -- --  ---", "----------      ----------       ---------");
  } else {
    recio::write(iout(), "(a,10x,a)", "atom     l    t  l  l    h", "z              coef            rcoef");
    recio::write(iout(), "(a,5x,a)", "----    ---  --- -- --  ---", "----------      ----------       ---------");
  }
  for (I4 ia = 1; ia <= MOLDIMS.natom; ++ia) {
    // The internal listing stops at w53_3(ia) shells, the other runs to nprm(ia). The coefficient
    // table further down uses w53_3(ia) in both cases.
    const I4 nk = internal ? P.w53_3(ia) : P.nprm(ia);
    for (I4 k = 1; k <= nk; ++k) {
      // iprmfn counts from zero while idcn is indexed from one, hence the +1 inside and the -1
      // outside. The sign of an idcn entry is dropped. With iprmfn = 4 and idcn(5) = -7 the
      // internal listing shows 4 and the external one 6.
      const I4 fn = internal ? P.iprmfn(k, ia) : std::abs(DCNTAB.idcn(P.iprmfn(k, ia) + 1)) - 1;
      recio::write(iout(), "(1x,a4,i5,i5,i3,i3,i5,3f16.7)", ATLABELS.atlab(ia), k, P.ncontr(k, ia), P.ishl(k, ia),
                   P.lprm(k, ia), fn, P.exprm(k, ia), P.cfread(k, ia), P.cfprm(k, ia));
    }
  }
  lines(" ", " ", " Gaussian Functions - Normalized coefficients", " ", "        s", "        h    t", "        e    y",
        "        l    p    f");
  if (internal) {
    recio::write(iout(), "(a,12x,a)", "atom     l    e    n           z", "rcoef           rmfac      rcoef*rmfac");
    recio::write(iout(), "(a,6x,a)", "----    ---  ---  ---      ---------", "----------     ----------    -----------");
  } else {
    recio::write(iout(), "(1x,a,7x,a)", "atom    l    e    n           z    ", "rcoef           rmfac     rcoef*rmfac");
    recio::write(iout(), "(1x,a,5x,a)", "----    ---  ---  ---     ---------", "----------     ----------   -----------");
  }
  for (I4 ia = 1; ia <= MOLDIMS.natom; ++ia)
    for (I4 k = 1; k <= P.w53_3(ia); ++k) {
      const I4 L = P.lprm(k, ia);
      // Here the number counts from one, so the shell of the example above appears as 5 or 7.
      // coef_lines counts on from it, which takes the external numbers of a shell to be
      // consecutive too.
      const I4 n = internal ? P.iprmfn(k, ia) + 1 : std::abs(DCNTAB.idcn(P.iprmfn(k, ia) + 1));
      coef_lines(ia, k, L, n, P.exprm(k, ia), P.cfprm(k, ia));
    }
}

}  // namespace

// Uses the external numbering, obtained through DCNTAB, after listing the basis name of each atom.
void PRINTBF() {
  lines(" ", " Basis set name for each atom", " ", " Atom Basis ");
  for (I4 ia = 1; ia <= MOLDIMS.natom; ++ia)
    recio::write(iout(), "(2x,a4,1x,a16)", ATLABELS.atlab(ia), BASNAMES.bname(ia));
  shells_and_coefs(false);
}

void PRINTBF1() { shells_and_coefs(true); }

// Function numbers come straight from nfsh without a conversion through DCNTAB, so they stay in
// the numbering DEALBAS holds.
void PRINTDF() {
  auto& D = DEALBAS;
  lines(" ", " Dealiasing Functions - Shell information", " ", "        s    j", "        h    c       n",
        "        e    o       f", "        l    n       s");
  recio::write(iout(), "(a,11x,a)", "atom     l    t  l    h", "z              rcoef");
  recio::write(iout(), "(a,6x,a)", "----    ---  --- --  ---", "----------       ---------");
  for (I4 ia = 1; ia <= MOLDIMS.natom; ++ia)
    for (I4 k = 1; k <= D.ndeal(ia); ++k)
      recio::write(iout(), "(1x,a4,i5,i5,i3,i5,2f16.7)", ATLABELS.atlab(ia), k, D.jcont(k, ia), D.l(k, ia),
                   D.nfsh(k, ia), D.z(k, ia), D.rcoef(k, ia));
  lines(" ", " ", " Dealiasing Functions - Normalized coefficients", " ", "        s", "        h    t", "        e    y",
        "        l    p    f");
  recio::write(iout(), "(a,11x,a)", "atom     l    e    n           z", "rcoef           rmfac     rcoef*rmfac");
  recio::write(iout(), "(a,5x,a)", "----    ---  ---  ---      ---------", "----------     ----------   -----------");
  // nfsh is a zero-based start, printed as it is in the shell table and raised by one here, as in
  // the Gaussian tables.
  for (I4 ia = 1; ia <= MOLDIMS.natom; ++ia)
    for (I4 k = 1; k <= D.ndeal(ia); ++k) coef_lines(ia, k, D.l(k, ia), D.nfsh(k, ia) + 1, D.z(k, ia), D.rcoef(k, ia));
}

// The headings are spelled downwards, one letter per line, so a changed field width must be
// matched in every heading line of that table.
void PRINTBL() {
  auto& F = ATFUNCS;
  auto& P = BASPRIM;
  auto& C = CSHELLS;
  lines(" ", " Gaussian Functions - Atom information", " ",
        "      n        n  n                n   n  n     n  n",
        "      u  i  n  a  a     n  n   n   a   a  c  n  s  s",
        "      m  c  a  s  s  n  a  a   a   s   s  b  s  b  b",
        "      a  h  s  h  h  a  f  f   s   t   t  l  b  l  l",
        "atom  t  g  h  1  2  f  1  2   t   1   2  k  l  1  2",
        "---- -- -- -- -- -- -- -- --  --  --  -- -- -- -- --");
  for (I4 ia = 1; ia <= MOLDIMS.natom; ++ia)
    recio::write(iout(), "(1x,a4,8i3,3i4,4i3)", ATLABELS.atlab(ia), ATOMS.iatno(ia), ATOMS.nzel(ia), P.nprm(ia),
                 P.w53_2(ia), P.w53_3(ia), F.nbfa(ia), F.w52_2(ia), F.w52_3(ia), F.ibfa(ia), F.w54_2(ia), F.w54_3(ia),
                 ATSHELLS.nshat(ia), C.nsbl(ia), C.nsbl1(ia), C.nsbl2(ia));
  lines(" ", " ", " Gaussian Functions - Superblock information", " ",
        "                i    i  i          i",
        "        b  n    c    c  s          f",
        "        l  b    s    e  k  k  m    s",
        "        o  l    t    n  i  s  a    t",
        "        c  k    r    d  p  b  m    r",
        "atom    k  f    2    2  2  l  a    t",
        "----  --- --  ---  --- -- -- --  ---");
  // At most 36 superblocks of an atom are listed, even when nsbl2(ia) is larger.
  for (I4 ia = 1; ia <= MOLDIMS.natom; ++ia)
    for (I4 j = 1; j <= C.nsbl2(ia) && j <= 36; ++j)
      recio::write(iout(), "(1x,a4,i5,i3,i5,i5,i3,i3,i3,i5)", ATLABELS.atlab(ia), j, C.nblkf(ia, j), C.icstr2(ia, j),
                   C.icend2(ia, j), C.iskip2(ia, j), CARRY47.w47_1(ia, j), C.mama(ia, j), C.ifstrt(ia, j));
}

void PRINTECP() {
  auto& E = ECPDATA;
  auto& P = ECPPRIM;
  lines(" ", " Effective Core Potential ", " ", " Atom  Electrons represented by ECP");
  for (I4 ia = 1; ia <= MOLDIMS.natom; ++ia) {
    // A maximum of -1 marks an atom without potential terms: it gets its electron count and
    // nothing more.
    const I4 m = E.lecpmx(ia);
    if (m == -1) {
      recio::write(iout(), "(1x,a4,12x,i5)", ATLABELS.atlab(ia), E.necp(ia));
      continue;
    }
    recio::write(iout(), "(1x,a4,12x,i5,10x,a,i5)", ATLABELS.atlab(ia), E.necp(ia), "    Maximum angular term     ", m);
    // The terms of all parts of an atom lie one after another, so this counter is not reset
    // between parts. With counts 2 and 3, part 1 takes terms 1 and 2, and part 2 takes terms 3 to
    // 5.
    I4 term = 0;
    // Part 1 belongs to the maximum level m itself; part p after it is the difference between
    // level p-2 and m. For m = 2 the parts are level 2, then 0-2 and 1-2.
    for (I4 p = 1; p <= m + 1 && p <= 16; ++p) {
      if (p == 1)
        recio::write(iout(), "(1x,a1,a,6x,a)", letter(m), " Potential", "1/r^n   Exponent  Coefficient");
      else
        recio::write(iout(), "(1x,a1,a1,a1,a,4x,a)", letter(p - 2), "-", letter(m), " Potential",
                     "1/r^n   Exponent  Coefficient");
      recio::write(iout(), "(a)", "                  -----   --------  -----------");
      // The bound is tested before the increment, so the highest term index used is 150.
      for (I4 t = 1; t <= E.necpterm(p, ia) && term < 150; ++t) {
        ++term;
        recio::write(iout(), "(1x,19x,i1,2f13.7)", P.npecp(term, ia), P.zecp(term, ia), P.cecp(term, ia));
      }
    }
  }
  lines(" ");
}

}  // namespace tarvex
