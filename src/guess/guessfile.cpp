/*
 * Turns a text list of orbital coefficients into strip 6, ready for the final orthonormalisation.
 * ZKEYGUESS picks and positions the unit, KEYGSS0 stops behind the opening line and KEYGSS1 reads
 * on from there, so the two must run in that order on one unit. Coefficients in the current basis
 * go straight into an nfb x nfb matrix; those of another basis pass through a matrix of their own,
 * then PROGESS and XSMIXC. Between the later steps the orbitals live in strip 6, and the memory
 * buffer is only a working copy.
 */
#include "guess/guessfile.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "files/inputfile.h"
#include "files/strip_store.h"
#include "frame/fatal.h"
#include "frame/memory.h"
#include "guess/guessbas.h"
#include "guess/reorient.h"
#include "numlib/basorder.h"
#include "numlib/charutil.h"
#include "numlib/diablk.h"
#include "numlib/vecalg.h"
#include "print/orbprint.h"
#include "recio/recio.h"
#include "state/blocks.h"

namespace tarvex {

namespace {

using I4 = std::int32_t;
using I8 = std::int64_t;

constexpr I4 kInUnit = 12;   // the job's input file
constexpr I4 kGssUnit = 24;  // a separate guess file
// PROGESS uses this as both leading dimension and column count of its overlap block, so neither
// atom of a pair may bring more than 62 functions.
constexpr I4 kBlock = 62;    // functions of one atom in a mixed-overlap block

I4 iout() { return IOUNIT.iout; }
bool is_in(I4 unit) { return unit == kInUnit; }

[[noreturn]] void fail_section(I4 unit, std::string_view second) {
  GIVEUP();
  recio::write_list(iout(), is_in(unit) ? " error reading wavefunction from .in file"
                                        : " error reading wavefunction from .gss file");
  recio::write_list(iout(), second);
  SPLAT();
}

[[noreturn]] void fail_lines(std::string_view a) {
  GIVEUP();
  recio::write_list(iout(), a);
  SPLAT();
}

[[noreturn]] void fail_lines(std::string_view a, std::string_view b) {
  GIVEUP();
  recio::write_list(iout(), a);
  recio::write_list(iout(), b);
  SPLAT();
}

[[noreturn]] void fail_orbital(std::string_view a, I4 iorb, std::string_view b) {
  GIVEUP();
  recio::write_list(iout(), a, iorb);
  recio::write_list(iout(), b);
  SPLAT();
}

void hash_to_star(FText<16>& t) {
  for (auto& ch : t.c)
    if (ch == '#') ch = '*';
}

}  // namespace

// Only the molecule's own name is lowered here; the name from the file is compared as KEYFIND2
// delivers it. An opening line without basgss leaves gname at the current basis, which gives iproj
// 0.
void KEYGSS0(I4& iproj, FText<16>& gname, I4 iunit) {
  FText<16> cur = BASNAMES.bname0;
  LOWCASE(cur.c, 16);
  gname = cur;
  Words80 words;
  I4 iw = 0, nw = 0;
  KEYFIND2(words, "guess  ", iw, nw, 0, iunit);
  if (iw == 0) fail_section(iunit, " start of $guess section not found");
  // iw is the position of the opening word. If it is word 1, basgss has to be word 2 and the name
  // word 3, so nw must be at least 3; the name is cut at 16 characters.
  if (nw > iw) {
    if (words(iw + 1).view().substr(0, 6) != "basgss") fail_lines(" invalid &guess line ");
    if (nw < iw + 2) fail_lines(" invalid &guess line ", " basgss must be followed by a basis-set name");
    gname = words(iw + 2).view().substr(0, 16);
  }
  // Both names are changed before the comparison, so 6-31g# and 6-31g* count as the same basis and
  // no projection is started.
  hash_to_star(cur);
  hash_to_star(gname);
  iproj = cur == gname ? 0 : 1;
  if (JOBOPTS.iprt(10) > 1) {
    recio::write_list(iout(), " current basis ......... ", cur);
    recio::write_list(iout(), " initial guess basis ... ", gname);
  }
  if (iproj == 1) {
    recio::write_list(iout(), " Project from guess basis.. ", gname);
    recio::write_list(iout(), " to current basis set ..... ", cur);
  }
}

void INIGSS1(I4& norb, I4 maxorb, I4 ncoef, I4 ld, double* g, I4 iunit) {
  // The max keeps a negative maxorb from becoming a huge unsigned size. Columns behind the last
  // orbital read stay zero, which matters because callers store the full matrix.
  std::fill(g, g + static_cast<std::size_t>(ld) * static_cast<std::size_t>(std::max(maxorb, 0)), 0.0);
  norb = 0;
  Words80 words;
  for (;;) {
    I4 nw = 0;
    RDLINE(iunit, words, nw, 0);
    if (nw == 0) fail_section(iunit, " end of $guess section not found");
    const char c0 = words(1)[0];
    if (c0 == '$' || c0 == '&') return;
    ++norb;
    // Tested before col is formed, so an extra orbital never gets written behind the last column
    // of g.
    if (norb > maxorb) fail_section(iunit, " toomany orbital found in &guess");
    double* col = g + static_cast<std::size_t>(ld) * static_cast<std::size_t>(norb - 1);
    I4 k = 0;
    bool done = false;
    // Each accepted line holds at least one number, so ncoef lines are enough. With ncoef 7 and
    // five numbers per line, the first line fills k = 0..4 and the second gives two more; its
    // other three are dropped. With ncoef 0 the loop does not run and the check below stops the
    // job.
    for (I4 line = 1; line <= ncoef && !done; ++line) {
      RDLINE2(iunit, words, nw, 0);
      if (nw == 0)
        fail_orbital(" Illegal input while reading coefficients for orbital", norb,
                     is_in(iunit) ? " in .in file " : " in .gss file ");
      // Numbers behind the orbital's last coefficient are not part of it.
      for (I4 w = 1; w <= nw && k < ncoef; ++w) GETREAL(words(w).view(), col[k++]);
      done = k >= ncoef;
    }
    if (!done)
      fail_orbital(" Cant find enough coefficients for orbital", norb,
                   is_in(iunit) ? " while reading .in file " : " while reading .gss file ");
  }
}

// Works atom pair by atom pair: the block s(m,n) is built once and applied to all norb columns,
// which is why the orbital loop lies inside the pair loops. norb must not exceed nfb, the column
// count of c.
void PROGESS(I4 norb, double* c, const double* g, I4 ldg) {
  const I4 nfb = JOBDIMS.nfb;
  // Blocks of different guess atoms b add into the same rows of c, so the sums have to start from
  // zero.
  std::fill(c, c + static_cast<std::size_t>(nfb) * nfb, 0.0);
  std::vector<double> s(static_cast<std::size_t>(kBlock) * kBlock);
  const I4 ld = kBlock;
  for (I4 a = 1; a <= MOLDIMS.natom; ++a) {
    // The same flag decides in KEYGSS1 which atoms get guess functions through GSSBAS; the two
    // tests must agree.
    if (ATOMFLAGS(a, 1) == 0) continue;
    for (I4 b = 1; b <= MOLDIMS.natom; ++b) {
      if (ATOMFLAGS(b, 1) == 0) continue;
      SMIXAB(a, b, ld, ld, s.data());
      const I4 na = ATFUNCS.nbfa(a), nb = GUESSBAS.nafg(b);
      // ibfa and nastg serve as zero-based offsets, that is, the number of functions in front of
      // the atom's first one.
      const I4 ia = ATFUNCS.ibfa(a), ib = GUESSBAS.nastg(b);
      for (I4 k = 1; k <= norb; ++k) {
        const double* gk = g + static_cast<std::size_t>(ldg) * (k - 1) + ib;
        double* ck = c + static_cast<std::size_t>(nfb) * (k - 1) + ia;
        for (I4 m = 0; m < na; ++m) {
          double sum = 0.0;
          for (I4 n = 0; n < nb; ++n) sum += s[m + static_cast<std::size_t>(ld) * n] * gk[n];
          ck[m] += sum;
        }
      }
    }
  }
}

void XSMIXC(double* c, double* w1, double* w2) {
  const I4 nfb = JOBDIMS.nfb, zero = 0;
  const I4 l6 = 6, l23 = 23;
  // c is parked in strip 6 because the same buffer next carries X' and then X. Strip 23 takes the
  // intermediate product, and the second multiplication replaces the input in strip 6.
  WRSTRIP(nfb, nfb, 6, zero, c);
  RDSTRIP(nfb, nfb, 3, zero, c);
  OOCNXN("n", c, l6, l23, w1, w2);
  RDSTRIP(nfb, nfb, 1, zero, c);
  OOCNXN("n", c, l23, l6, w1, w2);
  // At this point c still holds X, so the product has to be fetched from the strip.
  RDSTRIP(nfb, nfb, 6, zero, c);
}

void KEYGSS1(I4 iproj, const FText<16>& gname, I4& norb, double* c, I4 iunit) {
  const I4 nfb = JOBDIMS.nfb, zero = 0;
  const I4 idecon = STATEKW.idecon;
  const bool permute = JOBOPTS.iopt(134) != 0;
  // The options that depend on the function order or on a comparison in the current basis are
  // refused before any coefficient is read.
  if (permute && iproj != 0) fail_lines("need basgss=basis with iopt(134)<>0 option");
  if (permute && idecon != -1) fail_lines(" need idecon=-1 with iopt(134)<>0 option");
  if (CMPOPT.icomp > 1 && iproj != 0) fail_lines(" Need to have basgss=basis for icomp>1 option");
  if (PLOTCTL.iplot != 0 && iproj != 0) fail_lines(" Need to have basgss=basis for iplot<>0 option");
  // The external order cannot hold more functions than the rows of an orbital.
  if (idecon == 0 && DCNTAB.nfbtru > nfb) {
    GIVEUP();
    recio::write_list(iout(), " functions of the external order exceed the basis: ", DCNTAB.nfbtru, nfb);
    SPLAT();
  }

  if (iproj == 0) {
    // With idecon 0 the file lists nfbtru coefficients per orbital. They are read into columns of
    // stride nfb, leaving DCNMAT room to convert them in place to nfb rows.
    const I4 ncoef = idecon == 0 ? DCNTAB.nfbtru : nfb;
    INIGSS1(norb, nfb, ncoef, nfb, c, iunit);
    if (idecon == 0) DCNMAT(c, nfb, norb);
    WRSTRIP(nfb, nfb, 6, zero, c);
  } else {
    // The guess functions of the flagged atoms must exist before FIXGSSB can give their total
    // nfbg, and nfbg sizes the matrix allocated below.
    for (I4 a = 1; a <= MOLDIMS.natom; ++a)
      if (ATOMFLAGS(a, 1) != 0) GSSBAS(a, gname);
    I4 nfbg = 0;
    FIXGSSB(nfbg);
    RENORMG(nfbg);
    I8 pg = 0;
    FMALLOC("funkybas", 2, I8{nfbg} * nfbg, pg);
    INIGSS1(norb, nfbg, nfbg, nfbg, bw_real(pg), iunit);
    // The file may hold up to nfbg orbitals, but c has only nfb columns. With 28 orbitals read,
    // nfbtru 25 and nfb 30, norb becomes 25 and the surplus is dropped.
    if (norb > DCNTAB.nfbtru) norb = DCNTAB.nfbtru;
    if (norb > nfb) norb = nfb;
    PROGESS(norb, c, bw_real(pg), nfbg);
    FFREE(pg);
    I8 p1 = 0, p2 = 0;
    FMALLOC("wk1eisrs", 2, I8{RUNCTL.mtrip} * nfb, p1);
    FMALLOC("wk2eisrs", 2, I8{RUNCTL.mtrip} * nfb, p2);
    XSMIXC(c, bw_real(p1), bw_real(p2));
    FFREE(p2);
    FFREE(p1);
  }
  recio::write_list(iout(), norb, is_in(iunit) ? " orbitals read from .in file" : " orbitals read from .gss file");

  if (permute && norb > 0) {
    std::vector<I4> p(static_cast<std::size_t>(nfb)), q(3 * static_cast<std::size_t>(nfb), 0);
    PSBFSRT(p.data());
    for (I4 i = 1; i <= nfb; ++i) {
      const I4 pi = p[i - 1];
      if (pi < 1 || pi > nfb) {
        GIVEUP();
        recio::write_list(iout(), " bad basis-function permutation entry ", i, pi);
        SPLAT();
      }
      // q is the inverse of p: p = (2,3,1) gives q = (3,1,2). The range test comes first because
      // pi is used as an index.
      q[pi - 1] = i;
    }
    recio::write_list(iout(), " KORVAL to GVB2P5 ");
    recio::write(iout(), "(20I4)", recio::arr(q.data(), static_cast<std::size_t>(nfb)));
    RDSTRIP(nfb, nfb, 6, zero, c);
    SORTMATI(zero, nfb, norb, c, nfb, q.data());
    WRSTRIP(nfb, nfb, 6, zero, c);
  }

  // Placed after the reordering, so strip 3201 receives the rows in their final order. ncompvec is
  // set first because it gives the width of that strip.
  if (CMPOPT.icomp > 1 && norb > 0) {
    RDSTRIP(nfb, nfb, 6, zero, c);
    CMPOPT.ncompvec = norb;
    WRSTRIP(nfb, CMPOPT.ncompvec, 3201, zero, c);
  }
}

void ZKEYGUESS() {
  const I4 nfb = JOBDIMS.nfb;
  const FText<256>& fname = FILETAB.fnames(7);
  I4 unit = kInUnit;
  if (fname == "NONE") {
    recio::write(iout(), "(A,A)", "  reading wavefunction from input file");
    // Other sections may have been read from this unit already, so the search has to restart at
    // the top.
    if (recio::inquire(kInUnit).opened) recio::rewind(kInUnit);
  } else {
    // A blank name has length 0; the lower limit of 1 still passes a one-character name to open.
    const I4 len = std::max<I4>(LNBLNK(fname.view()), 1);
    const std::string name(fname.c, static_cast<std::size_t>(len));
    recio::write(iout(), "(A,A)", "  reading wavefunction from file ", name);
    unit = kGssUnit;
    if (recio::inquire(kGssUnit).opened) {
      recio::rewind(kGssUnit);
    } else {
      recio::OpenSpec conn;
      conn.file = name;
      conn.status = "old";  // a guess file that is not there is an error, not an empty file
      conn.form = "formatted";
      if (recio::open(kGssUnit, conn) != 0) {
        GIVEUP();
        recio::write_list(iout(), " Could not open the wavefunction file:");
        recio::write_list(iout(), " ", fname);
        SPLAT();
      }
    }
  }

  I4 iproj = 0;
  FText<16> gname;
  KEYGSS0(iproj, gname, unit);
  I8 pc = 0;
  FMALLOC("transkey", 2, I8{nfb} * nfb, pc);
  I4 norb = 0;
  KEYGSS1(iproj, gname, norb, bw_real(pc), unit);
  // The buffer can go here because KEYGSS1 has left the orbitals in strip 6.
  FFREE(pc);

  // This is a reference, so the assignments to nocc below change JOBDIMS for the called routines
  // too.
  I4& nocc = JOBDIMS.nocc;
  if (norb < nocc) {
    GIVEUP();
    recio::write_list(iout(), " not enough orbitals input: needed ", nocc);
    SPLAT();
  }
  if (norb > nocc && PLOTCTL.iplot == 0) recio::write_list(iout(), " virtual orbitals input are ignored");
  // Set before nocc may be raised for plotting, so it keeps the true occupied count.
  GUESSDIM.noccg = nocc;
  if (JOBOPTS.iprt(10) > 1) ZPRINTEV(JOBOPTS.iprt(105), "HF i.g.   ");
  const I4 nocc_saved = nocc;
  // ORTHROT gets no sizes as arguments. For plotting, nocc is raised for the call so that the
  // virtual orbitals are included, and the work arrays follow it: nocc 5 and norb 20 give m = 20
  // and a 20 x 20 overlap. The old value must be put back afterwards.
  if (PLOTCTL.iplot != 0) nocc = norb;
  const I8 m = nocc;
  I8 pt = 0, ps = 0, pw = 0, pm = 0;
  FMALLOC("transkey", 2, I8{nfb} * m, pt);
  FMALLOC("skeygues", 2, I8{nfb} * nfb, ps);
  FMALLOC("tmpkeygu", 2, I8{nfb} * m, pw);
  FMALLOC("olmokeyg", 2, m * m, pm);
  ORTHROT(bw_real(pt), bw_real(ps), bw_real(pw), bw_real(pm));
  FFREE(pm);
  FFREE(pw);
  FFREE(ps);
  FFREE(pt);
  nocc = nocc_saved;
}

}  // namespace tarvex
