/*
 * Runs the initial-guess step from restoring the job to saving it again, with strip 6 as the place
 * where the orbitals live while one stage after another rewrites them. The value of iguess selects
 * the source of the orbitals, and GUESSDIM.noccg tells how many that source delivered. A short set
 * is completed, then symmetrized, rotated on request and given fixed signs, in that order.
 * GUESSORB.egss carries ordering values or energies between the stages, and ORBENER receives the
 * energies that go with the final order.
 */
#include "guess/dulm.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "files/datafile.h"
#include "files/handoff.h"
#include "files/strip_store.h"
#include "frame/fatal.h"
#include "frame/memory.h"
#include "frame/scratch.h"
#include "frame/timing.h"
#include "guess/atblocks.h"
#include "guess/atmorb.h"
#include "guess/diagh0.h"
#include "guess/getvirt.h"
#include "guess/gssdiag.h"
#include "guess/guessfile.h"
#include "guess/guessrec.h"
#include "guess/inptrn.h"
#include "guess/lewis.h"
#include "guess/orbman.h"
#include "guess/shellmodel.h"
#include "guess/tmfrag.h"
#include "guess/tmguess.h"
#include "guess/wvcomp.h"
#include "numlib/basorder.h"
#include "numlib/diablk.h"
#include "numlib/population.h"
#include "numlib/vecalg.h"
#include "print/orbprint.h"
#include "recio/recio.h"
#include "restart/restart_writer.h"
#include "state/blocks.h"
#include "symmetry/symig.h"
#include "symmetry/symsetup.h"
#include "symmetry/sympop.h"

namespace tarvex {

namespace {

using I4 = std::int32_t;

struct DulmScratch {
  FArray<I4, MXBF> use;  // symmetry classes of the orthonormal functions
  FArray<I4, MXBF> map;  // orthonormal function given to each orbital
};
DulmScratch g_du;

I4 iout() { return IOUNIT.iout; }

void put_ints(std::string_view title, const I4* v, I4 n) {
  recio::write_list(iout(), title);
  if (n > 0) recio::write(iout(), "(16I5)", recio::arr(v, static_cast<std::size_t>(n)));
}

// The noreturn promise rests on SPLAT ending the run, so it has to stay the last call. The callers
// use this to leave a branch without an else or a return.
[[noreturn]] void iguess_fatal(std::string_view text, I4 iguess, std::string_view tail = {}) {
  GIVEUP();
  if (tail.empty()) recio::write_list(iout(), text, iguess);
  else recio::write_list(iout(), text, iguess, tail);
  SPLAT();
}

[[noreturn]] void retired(I4 iguess) { iguess_fatal(" iguess=", iguess, "  option retired "); }

// The guess steps.
void read_guess_orbitals() { ZKEYGUESS(); }
void read_trans_matrix() { ZREADTR(); }
// The default branch does nothing because DULM filters the codes beforehand. A new code therefore
// has to be added both here and to the list in DULM, or it ends there as illegal.
void atomic_guess(I4 iguess) {
  switch (iguess) {
    case 10: ZINITGSS10(); break;
    case 11: ZINITGSS11(); break;
    case 13: ZINITGSS13(); break;
    case 23: FROGFORMAL(); ZINITGSS21(1, 1); break;
    case 25: FROGFORMAL(); ZINITGSS21(3, 1); break;
    case 30: FROGFORMAL(); ZINITGSS21(5, 3); break;
    default: break;
  }
}

// The symmetry listing of iprt(69) > 1.
void symmetry_listing() {
  const I4 n = JOBDIMS.nfb, ntrans = JOBDIMS.ntrans;
  put_ints(" DULM MO -> Symmetry type", &isymmo(1), ntrans);
  put_ints(" DULM SO -> Symmetry type", &isymso(1), n);
  I4* u = g_du.use.data();
  SMALLE(CUTOFFS.cut(20), &isymso(1), u);
  put_ints(" DULM   : SO -> Symmetry type", u, n);
  I4* m = g_du.map.data();
  // Greedy pairing: each orthonormal function takes the first still free orbital of its class.
  // With function classes 1,2,1 and orbital classes 1,1,2 the map becomes 1,3,2. A 0 left in the
  // map means that no function matched that orbital.
  std::fill(m, m + ntrans, 0);
  for (I4 j = 1; j <= n; ++j)
    for (I4 i = 1; i <= ntrans; ++i)
      if (m[i - 1] == 0 && isymmo(i) == u[j - 1]) {
        m[i - 1] = j;
        break;
      }
  put_ints(" DULM   : SO -> MO ", m, ntrans);
}

// The sign convention of every orbital of strip 6.
void sign_orbitals() {
  const I4 n = JOBDIMS.nfb, ntrans = JOBDIMS.ntrans;
  std::int64_t ia = 0;
  FMALLOC("sgntao  ", 2, std::int64_t{n} * n, ia);
  double* a = bw_real(ia);
  RDSTRIP(n, ntrans, 6, 0, a);
  if (JOBOPTS.iopt(16) < 0) SGNEVEC(n, ntrans, a, n);
  else SGN2EVEC(n, ntrans, a, n);
  WRSTRIP(n, ntrans, 6, 0, a);
  FFREE(ia);
}

}  // namespace

void DULM() {
  double t1 = 0, t2 = 0;
  TIME1(t1, t2);
  READIT();
  recio::write_list(iout(), "  ");
  recio::write_list(iout(), " start of program dulm");
  MEMINIT();
  INITIO();
  const I4 ip = JOBOPTS.iprt(10);
  ATMORB();
  GUESSORB.lblgss = 5;
  // Cleared here so that a value of 1 at the population step below must have been set by one of
  // the guess steps in between.
  GUESSORB.iatgss = 0;
  // True means egss can serve directly as the ordering values for the symmetrizing call. False
  // means egss holds energies whose sequence must not reorder the orbitals, as after DIAGV, which
  // puts them in shell order.
  bool keep_order = true;

  StatekwBlock& K = STATEKW;
  JobdimsBlock& J = JOBDIMS;
  if (BASNAMES.bname0.view().substr(0, 3) == "msv" && (K.iguess == 4 || K.iguess == 5)) K.iguess = 6;
  // The GVB count survives for iguess 1 to 3 with igssgvb other than 2. For example iguess 10
  // clears it, and this happens before DULMLEWD runs.
  if (!(K.iguess >= 1 && K.iguess <= 3 && K.igssgvb != 2)) K.ngvb = 0;
  DULMLEWD();
  SETHAMS(ip - 1);
  J.ntrans = J.nfb;

  if (ATOMORBS.noelec != 1) {
    // An occupied space larger than the orbital space cannot be filled.
    if (J.nocc > J.nmo || J.nocc > J.nfb) {
      GIVEUP();
      recio::write_list(iout(), " The basis cannot hold the electrons: occupied orbitals ", J.nocc);
      recio::write_list(iout(), " exceed the orbitals of the basis ", J.nmo);
      SPLAT();
    }

    // Defaults of the guess contract.
    for (I4 i = 1; i <= J.nocc; ++i) GUESSORB.egss(i) = ORBENER(i) = static_cast<double>(i);
    for (I4 i = J.nocc + 1; i <= J.nfb; ++i) GUESSORB.egss(i) = ORBENER(i) = 0.0;
    // Assumes a full occupied set. A guess that finds fewer orbitals lowers this count, as DIAGV
    // does, and thereby triggers the completion further down.
    GUESSDIM.noccg = J.nocc;
    I4 nreal = 0;
    for (I4 a = 1; a <= MOLDIMS.natom; ++a)
      if (ATOMFLAGS(a, 1) > 0 && ATOMFLAGS(a, 4) > 0) ++nreal;

    // Set once orbitals that were read in have been printed for plotting. It skips completion,
    // symmetrizing, rotations and signs, so strip 6 stays as read, and control goes straight to
    // the common ending.
    bool plotted = false;
    if (K.iguess == 0) {
      recio::write(iout(), "(2X,A,A)", "diagonalizing one-electron hamiltonian ", "for initial wavefunction");
      if (MOLDIMS.natom == 1 && SYMFLAGS.isymm > 0) {
        recio::write(iout(), "(2X,A)", "doing atomic case");
        ZDIAGV();
        keep_order = false;
      } else {
        ZDIAGH0();
      }
    }
    if (JOBOPTS.iopt(4) == -1 || std::abs(K.iguess) == 1) {
      read_guess_orbitals();
      if (PLOTCTL.iplot != 0) {
        ZPRINTEV(JOBOPTS.iprt(105), "HF i.g.   ");
        plotted = true;
      }
    }
    if (!plotted) {
      // Has to come before the later stages rewrite strip 6, because ZWVBIORTH works on strips 6
      // and 18 together at the end.
      if (JOBOPTS.iopt(4) == -1) COPYNXN(6, 18, J.ntrans);
      if (K.iguess == 3) {
        recio::write(iout(), "(2X,A)", "SCF iterations begin from input trans matrix");
        read_trans_matrix();
      } else if (K.iguess == 2 || (K.iguess >= 4 && K.iguess <= 7)) {
        retired(K.iguess);
      }
      if (K.iguess >= 10) {
        recio::write(iout(), "(2X,A,A)", "initial wavefunction generated automatically",
                     " from atomic wavefunctions");
        SETATINF();
        if (ATOMORBS.ngssorb < J.nocc) {
          GIVEUP();
          recio::write_list(iout(), " Not enough inner+valence orbitals found", ATOMORBS.ngssorb);
          recio::write_list(iout(), " Need to be >= ", J.nocc);
          SPLAT();
        }
        const I4 g = K.iguess;
        if (g == 10 || g == 11 || g == 13 || g == 23 || g == 25 || g == 30) {
          atomic_guess(g);
          if (g == 10 && nreal == 1) keep_order = false;
        } else if (g == 21 || g == 22 || g == 24 || g == 26 || g == 27 || g == 29) {
          retired(g);
        } else if (g == 28) {
          iguess_fatal(" Have not implemented iguess=", g);
        } else {
          iguess_fatal(" Illegal value iguess=", g);
        }
      }

      I4& noccg = GUESSDIM.noccg;
      if (ip > 1) recio::write_list(iout(), " Noccg, Nocc ", noccg, J.nocc);

      // Completion by the orthogonal complement of the guess orbitals.
      if (noccg < J.nocc) {
        // Lowering nocc and ncore to noccg makes ZGETVIRT treat the orbitals found so far as the
        // whole occupied space. Giving them all type 1 lets ZH0DIAG mix the complement as one
        // block. With nocc 5 and noccg 3, orbitals 4 and 5 become the two lowest complement
        // orbitals when the sorting is on. The true counts must be restored before anything else
        // uses them.
        const I4 nocc = J.nocc, ncore = J.ncore;
        J.nocc = noccg;
        J.ncore = noccg;
        ZGETVIRT();
        for (I4 i = 1; i <= J.nmo; ++i) isymmo(i) = 1;
        ZH0DIAG();
        J.nocc = nocc;
        J.ncore = ncore;
        noccg = J.nocc;
      }

      const I4 n = std::max(J.ntrans, noccg);
      // Moves the energies to ORBENER and leaves 1, 2, 3 and so on in egss, so the symmetrizing
      // call sees the present sequence as the wanted one. In the other case ORBENER is filled
      // after that call, from whatever it leaves in egss.
      if (!keep_order) {
        for (I4 i = 1; i <= noccg; ++i) {
          ORBENER(i) = GUESSORB.egss(i);
          GUESSORB.egss(i) = static_cast<double>(i);
        }
      }
      if (K.igsssym <= 1) ZSYMIGXV(noccg, n, &GUESSORB.egss(1));
      if (keep_order)
        for (I4 i = 1; i <= n; ++i) ORBENER(i) = GUESSORB.egss(i);
      if (JOBOPTS.iprt(125) > 1) ZPRTORB(n, 1, &GUESSORB.egss(1));
      if (JOBOPTS.iprt(69) > 1) symmetry_listing();

      // Rotations of the &orbman section.
      I4 nrot = 0;
      ZKEYLCMO(n, "dulmlcmo  ", 6, nrot);
      if (nrot > 0 && K.igsssym <= 1) {
        // The old energies no longer belong to the rotated orbitals. Plain sequence numbers
        // replace them as ordering values, and ORBENER just separates occupied (1) from empty (0).
        for (I4 i = 1; i <= J.nfb; ++i) GUESSORB.egss(i) = static_cast<double>(i);
        for (I4 i = 1; i <= J.nocc; ++i) ORBENER(i) = 1.0;
        for (I4 i = J.nocc + 1; i <= J.ntrans; ++i) ORBENER(i) = 0.0;
        ZSYMXV(n);
      }
      if (K.igsssym <= 1) ZPOPSYM(J.ntrans, 0);

      // Comes after the symmetrizing and the rotations, since both may change signs, and before
      // the printing and population steps that show the result.
      sign_orbitals();

      ZPRINTEV(JOBOPTS.iprt(105), "HF i.g.   ");
      if (JOBOPTS.iopt(4) == 1) {
        ZMULLPOP();
        if (GUESSORB.iatgss == 1) ZGSSPOP();
      }
      if (JOBOPTS.iopt(4) == -1) ZWVBIORTH(6, 18);
      if (JOBOPTS.iprt(151) > 0) ZINOUT(0, 0, 0, 0);
    }
  }

  // The ending of every road.
  ENERGIES(1) = 0.0;
  if (JOBOPTS.iprt(5) >= 2) MEMINFO(1);
  TIME2(t1, t2, "init guess");
  TTIME(t1, t2, "dulm      ");
  NEXTUP(0);
  SAVEIT();
  recio::write_list(iout(), " end of program dulm");
  recio::write_list(iout(), "  ");
  if (JOBOPTS.iprt(2) != 0) recio::write_line(RUNCTL.ilog, "dulm (HF initial guess) done.");
}

void ZPRTORB(const std::int32_t& n, const std::int32_t& flag, const double* e) {
  const I4 nfb = JOBDIMS.nfb;
  const bool tco = SYMFLAGS.isymm == 8 && flag == 0;
  if (tco) ZGETTCO();
  std::int64_t ia = 0;
  FMALLOC("permorbs", 2, std::int64_t{nfb} * nfb, ia);
  double* c = bw_real(ia);
  // Labelling uses the same buffer as the printing, so it must be finished before strip 6 is read
  // into it. DULM passes flag 1 and so skips this part.
  if (tco) {
    RDSTRIP(nfb, n, 23, 0, c);
    GETMOSY(1, n, c);
  }
  RDSTRIP(nfb, n, 6, 0, c);
  NUPRTEV(c, n, 0, e);
  FFREE(ia);
}

void SGNTAO(const std::int32_t& lbl, const std::int32_t& ncol, double* a) {
  const I4 n = JOBDIMS.nfb;
  RDSTRIP(n, ncol, lbl, 0, a);
  SGNEVEC(n, ncol, a, n);
  // A partial write clears the rest of its last strip, as DIAGV notes, so ncol should cover the
  // columns that are still needed.
  WRSTRIP(n, ncol, lbl, 0, a);
}

void SGN2TAO(const std::int32_t& lbl, const std::int32_t& ncol, double* a) {
  const I4 n = JOBDIMS.nfb;
  RDSTRIP(n, ncol, lbl, 0, a);
  SGN2EVEC(n, ncol, a, n);
  WRSTRIP(n, ncol, lbl, 0, a);
}

}  // namespace tarvex
