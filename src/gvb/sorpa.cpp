// The sorpa mode driver, the GVB pair table and the input valence space.
#include "gvb/sorpa.h"

#include <algorithm>
#include <vector>

#include "files/datafile.h"
#include "files/handoff.h"
#include "files/strip_store.h"
#include "frame/fatal.h"
#include "frame/memory.h"
#include "frame/scratch.h"
#include "frame/timing.h"
#include "guess/atblocks.h"
#include "guess/getvirt.h"
#include "guess/orbman.h"
#include "guess/shellmodel.h"
#include "gvb/atvecs.h"
#include "gvb/gvbprint.h"
#include "numlib/blasnames.h"
#include "numlib/boys_table.h"
#include "numlib/diablk.h"
#include "numlib/sorts.h"
#include "numlib/vecalg.h"
#include "print/orbprint.h"
#include "restart/restart_writer.h"
#include "symmetry/symsetup.h"

namespace tarvex {

using namespace gvb;
using I4 = std::int32_t;

// Builds a starting set of GVB orbitals from converged orbitals and a table of atom pairs. SORPA
// copies strip 6 to strip 25, lets PREPGVB orient and sort the shared table GVBPAIRS, and has
// ZIDUNNO derive the valence matrices on strips 8, 19 and 20. Bonds and then lone pairs are
// formed, projected, orthogonalised, merged with a reduced core and completed with virtuals back
// on strip 6. The order matters, because the pair loops rely on the sorted table with bonds first,
// and strip 6 is zeroed once its copy exists. GVBCOUNT and GVBATOM carry the pair counts from
// PREPGVB to the driver and the lone-pair checks.
GvbcountBlock GVBCOUNT{};
GvbatomBlock GVBATOM{};

namespace gvb {
void rows(const double* a, std::int32_t lda, std::int32_t m, std::int32_t n, std::string_view fmt) {
  // The max keeps a negative n from turning into a huge unsigned size; rlist then prints nothing
  // for it.
  std::vector<double> r(static_cast<std::size_t>(std::max(n, 0)));
  for (I4 i = 1; i <= m; ++i) {
    // Elements of one row lie lda apart in the column-major array, so they are gathered into
    // contiguous storage for rlist. With lda = 10, element (2,3) is at offset 1 + 10*2 = 21.
    for (I4 j = 1; j <= n; ++j) r[static_cast<std::size_t>(j - 1)] = a[at(i, j, lda)];
    rlist(r.data(), n, fmt);
  }
}
}  // namespace gvb

namespace {

// Pattern of the p block of one period: groups 13 to 18.
I4 main_group(I4 z, const I4 (&v)[6], I4 h, I4 he, I4 tm) {
  // Each entry is the group 13 element of a period, and v is indexed by the distance from it.
  // Oxygen, z = 8, matches f = 5 and takes v[3]; argon, z = 18, matches f = 13 and takes v[5].
  static const I4 first[] = {5, 13, 31, 49, 81};  // B, Al, Ga, In, Tl
  if (z == 0) return -2;                          // caller's own value
  if (z <= 2) return z == 1 ? h : he;
  for (I4 f : first)
    if (z >= f && z < f + 6) return v[z - f];
  // Groups 1 and 2 give 0. They must be caught here, since whatever is left falls through to the d
  // and f value tm.
  if (z == 3 || z == 4 || z == 11 || z == 12 || z == 19 || z == 20 || z == 37 || z == 38 || z == 55 || z == 56 ||
      z == 87 || z == 88)
    return 0;
  return tm;  // d and f block
}

// Number of valence vectors an atom can offer: its atomic orbitals less the inner shells, but no
// more than the basis functions it carries.
I4 nv_of(I4 a) { return std::min(ATOMORBS.natorb(a) - ATOMORBS.ninner(a), ATFUNCS.nbfa(a)); }

// Atomic numbers beyond the tables are refused.
void check_z(I4 z) {
  if (z < 0 || z > 103) {
    GIVEUP();
    recio::write_list(iout(), " SORPA : no GVB pair data for atomic number ", z);
    SPLAT();
  }
}

void timed_begin(double& a, double& b) { TIME1(a, b); }

}  // namespace

// Carbon gives 1, nitrogen 1, oxygen 2 and fluorine 3, while hydrogen and groups 1, 2 and 18 give
// 0. The d and f elements and z = 0 end up as -1, which CHKLON1 reads as no limit.
std::int32_t LONEMAX(std::int32_t z) {
  static const I4 v[6] = {0, 1, 1, 2, 3, 0};
  const I4 r = main_group(z, v, 0, 0, -1);
  return r == -2 ? -1 : r;
}

// Carbon gives 3, nitrogen 3, oxygen 2 and fluorine 1. Unlike LONEMAX, z = 0 becomes 0 here and
// not -1, so CHKLON2 does test such an atom and accepts no bond on it once it has lone pairs.
std::int32_t DIATMAX(std::int32_t z) {
  static const I4 v[6] = {0, 2, 3, 2, 1, 0};
  const I4 r = main_group(z, v, 0, 0, -1);
  return r == -2 ? 0 : r;
}

void CLEARNXN(const std::int32_t& label, double* w) {
  const I4 n = JOBDIMS.nfb;
  std::fill(w, w + static_cast<std::size_t>(n) * static_cast<std::size_t>(n), 0.0);
  WRSTRIP(n, n, label, 0, w);
}

void IDUNNO(const std::int32_t& nval, double* s, double* c, double* sc) {
  const I4 n = JOBDIMS.nfb, nocc = JOBDIMS.nocc, ni = ATOMORBS.ninner(0);
  // The whole nocc-wide array is cleared because the product below fills just nval columns, yet
  // strip 20 is written with nocc columns. The columns after nval are therefore zero on the strip.
  std::fill(sc, sc + static_cast<std::size_t>(nocc) * static_cast<std::size_t>(n), 0.0);
  RDSTRIP(n, nocc, 25, 0, c);
  // Moves the valence columns to the front, over the inner shells. Going upwards in j never
  // overwrites a column still to be read, since the source is ni columns to the right. With ni = 1
  // and nval = 2, column 2 goes to 1 and 3 to 2. ZIDUNNO has checked that ni + nval does not
  // exceed nocc, so the reads stay inside c.
  for (I4 j = 1; j <= nval; ++j)
    for (I4 i = 1; i <= n; ++i) c[at(i, j, n)] = c[at(i, ni + j, n)];
  WRSTRIP(n, nval, 8, 0, c);
  RDSTRIP(n, n, 2, 0, s);
  SGEMM("n", "n", n, nval, n, 1.0, s, n, c, n, 0.0, sc, n);
  WRSTRIP(n, nocc, 20, 0, sc);
  // The overlap in s is no longer needed once sc is formed, so its storage takes the density C C'.
  // Strip 19 holds this plain product until ZIDUNNO puts the overlap on both sides of it.
  SGEMM("n", "t", n, n, nval, 1.0, c, n, c, n, 0.0, s, n);
  WRSTRIP(n, n, 19, 0, s);
}

void ZIDUNNO(const std::int32_t& nval) {
  double t1 = 0, t2 = 0;
  TIME1(t1, t2);
  // Held in 64 bits so that the products n * n and nocc * n below are not formed in 32-bit
  // arithmetic.
  const std::int64_t n = JOBDIMS.nfb, nocc = JOBDIMS.nocc;
  // The valence orbitals must lie within the occupied columns.
  if (nval < 0 || ATOMORBS.ninner(0) + nval > JOBDIMS.nocc) {
    GIVEUP();
    recio::write_list(iout(), " SORPA : valence orbitals beyond the occupied orbitals ", nval, JOBDIMS.nocc);
    SPLAT();
  }
  std::int64_t ps = 0, pc = 0, psc = 0;
  FMALLOC("tempidun", 2, n * n, ps);
  FMALLOC("evslidun", 2, nocc * n, pc);
  FMALLOC("sevidunn", 2, nocc * n, psc);
  IDUNNO(nval, bw_real(ps), bw_real(pc), bw_real(psc));
  FFREE(psc);
  FFREE(pc);
  FFREE(ps);
  std::int64_t pe = 0, pw1 = 0, pw2 = 0;
  // The three arrays of the first step are released before these are requested, so the two sets
  // are not held at once.
  FMALLOC("evslidun", 2, n * n, pe);
  FMALLOC("wk1idunn", 2, static_cast<std::int64_t>(RUNCTL.mtrip) * n, pw1);
  FMALLOC("wk2idunn", 2, static_cast<std::int64_t>(RUNCTL.mtrip) * n, pw2);
  // Second step: the density IDUNNO left on strip 19 is read back and multiplied by the overlap of
  // strip 2 from both sides. Strip 19 is the target too, so IDUNNO must have run first.
  RDSTRIP(JOBDIMS.nfb, JOBDIMS.nfb, 19, 0, bw_real(pe));
  ABANXN(bw_real(pe), 19, 2, 2, bw_real(pw1), bw_real(pw2));
  FFREE(pw2);
  FFREE(pw1);
  FFREE(pe);
  TIME2(t1, t2, "   S*D*S  ");
}

void PREPGVB() {
  const I4 p = plev(), ngvb = STATEKW.ngvb, natom = MOLDIMS.natom;
  GvbpairsBlock& G = GVBPAIRS;
  if (ngvb > 1000) DIE("SORPA : more than 1000 GVB pairs");
  // The atom numbers are checked before anything else because nv_of and the per-atom counters
  // below use them as indices.
  for (I4 k = 1; k <= ngvb; ++k) {
    const I4 a = G.iatgvba(k), b = G.iatgvbb(k);
    if (a < 1 || a > natom || b < 1 || b > natom) {
      GIVEUP();
      recio::write_list(iout(), " SORPA : GVB pair no", k, " names an atom outside 1 to", natom);
      SPLAT();
    }
  }
  if (p >= 2) {
    blank();
    recio::write_list(iout(), " Number of GVB pair desired ", ngvb);
    recio::write_list(iout(), " Original GVB Pair Order : ");
    recio::write_list(iout(), " Type AtomA AtomB ");
    for (I4 k = 1; k <= ngvb; ++k) recio::write(iout(), "(16I5)", G.itypgvb(k), G.iatgvba(k), G.iatgvbb(k));
    blank();
    recio::write_list(iout(), " Original GVB Pair Order : ");
    recio::write_list(iout(), " Type AtomA AtomB Nfba Nfbb");
  }
  for (I4 k = 1; k <= ngvb; ++k) {
    I4 a = G.iatgvba(k), b = G.iatgvbb(k);
    // Puts the atom with more valence vectors first; a tie keeps the input order. Atom B is then
    // the smaller of the two, so the check below on B alone covers both atoms.
    if (nv_of(a) < nv_of(b)) {
      std::swap(a, b);
      G.iatgvba(k) = a;
      G.iatgvbb(k) = b;
    }
    if (p >= 2) recio::write(iout(), "(16I5)", G.itypgvb(k), a, b, nv_of(a), nv_of(b));
    // A bond of type t needs at least t valence vectors on atom B: type 2 fails if B has one.
    // Atomic pairs have a equal to b and are exempt, as their types may exceed 100.
    if (a != b && nv_of(b) < G.itypgvb(k)) {
      GIVEUP();
      recio::write_list(iout(), " SORPA : Not enough valence orbitals on atom B");
      recio::write_list(iout(), " to form diatomic GVB orbitals of type ", G.itypgvb(k), " on GVB pair no", k);
      SPLAT();
    }
  }
  std::vector<double> key(static_cast<std::size_t>(std::max(ngvb, 1)));
  if (p >= 3) {
    blank();
    recio::write_list(iout(), " GVB Pair ordering : ");
    recio::write_list(iout(), " AtomA AtomB Order ");
  }
  // The sort key puts bonds before atomic pairs, bonds by lower atom, then higher atom, then type.
  // With natom = 3, bond 1-2 of type 2 gives (2 + 0)*10 + 2 = 22, bond 3-2 of type 1 gives (3 +
  // 3)*10 + 1 = 61, and a pair on atom 2 of type 101 gives 90 + 1000 + 101 = 1191. Atomic types up
  // to 100 add nothing, so such pairs on one atom tie.
  for (I4 k = 1; k <= ngvb; ++k) {
    const I4 a = G.iatgvba(k), b = G.iatgvbb(k), t = G.itypgvb(k);
    I4 kk = 0;
    if (a == b)
      kk = natom * natom * 10 + (a - 1) * 1000 + (t > 100 ? t : 0);
    else
      kk = (std::max(a, b) + (std::min(a, b) - 1) * natom) * 10 + t;
    key[static_cast<std::size_t>(k - 1)] = static_cast<double>(kk);
    if (p >= 3) recio::write(iout(), "(16I5)", a, b, kk);
  }
  std::vector<I4> idx(static_cast<std::size_t>(std::max(ngvb, 1)));
  if (ngvb > 0) INDEXX(ngvb, key.data(), idx.data());
  // The rows are permuted from a copy, since writing them in place would overwrite entries that a
  // later k still has to read.
  const GvbpairsBlock copy = G;
  for (I4 k = 1; k <= ngvb; ++k) {
    const I4 j = idx[static_cast<std::size_t>(k - 1)];
    G.iatgvba(k) = copy.iatgvba(j);
    G.iatgvbb(k) = copy.iatgvbb(j);
    G.itypgvb(k) = copy.itypgvb(j);
    G.iattgvb(k) = copy.iattgvb(j);
  }
  if (p >= 2) {
    blank();
    recio::write_list(iout(), " New GVB Pair Order : ");
    recio::write_list(iout(), " Type AtomA AtomB");
    for (I4 k = 1; k <= ngvb; ++k) recio::write(iout(), "(16I5)", G.itypgvb(k), G.iatgvba(k), G.iatgvbb(k));
  }
  I4 nlone = 0;
  for (I4 k = 1; k <= ngvb; ++k)
    if (G.iatgvba(k) == G.iatgvbb(k)) ++nlone;
  GVBCOUNT.nlone = nlone;
  GVBCOUNT.ndiat = ngvb - nlone;
  if (p >= 2) {
    blank();
    recio::write_list(iout(), " Number of diatomic GVB pairs ", GVBCOUNT.ndiat);
    recio::write_list(iout(), " Number of   atomic GVB pairs ", GVBCOUNT.nlone);
  }
  // The keys separate bonds from atomic pairs only while the bond types stay small against natom,
  // so the split is verified here. SORPA takes pairs 1 to ndiat as bonds and the rest as atomic
  // without looking at the atoms again.
  for (I4 k = 1; k <= ngvb; ++k) {
    const bool same = G.iatgvba(k) == G.iatgvbb(k);
    if ((k <= GVBCOUNT.ndiat && same) || (k > GVBCOUNT.ndiat && !same)) {
      GIVEUP();
      recio::write_list(iout(), " Messed up ordering in SORPA ");
      recio::write_list(iout(), " Unrecoverable error ");
      SPLAT();
    }
  }
  for (I4 a = 1; a <= natom; ++a) GVBATOM.ndiatat(a) = GVBATOM.npiat(a) = GVBATOM.nlonat(a) = 0;
  // A bond counts on both of its atoms, and one of type above 1 counts in ndiatat as well as in
  // npiat. A double bond entered as types 1 and 2 thus adds 2 to ndiatat and 1 to npiat on either
  // atom.
  for (I4 k = 1; k <= ngvb; ++k) {
    const I4 a = G.iatgvba(k), b = G.iatgvbb(k);
    if (a != b) {
      ++GVBATOM.ndiatat(a);
      ++GVBATOM.ndiatat(b);
      if (G.itypgvb(k) > 1) {
        ++GVBATOM.npiat(a);
        ++GVBATOM.npiat(b);
      }
    } else if (G.itypgvb(k) > 100) {
      // Atomic pairs of type 100 or less are part of GVBCOUNT.nlone but are left out here, so
      // CHKLON1 and CHKLON2 do not see them as lone pairs.
      ++GVBATOM.nlonat(a);
    }
  }
  if (p >= 2) {
    recio::write_list(iout(), " Number of diatomic GVB pairs on each atom");
    ilist(&GVBATOM.ndiatat(1), natom);
    recio::write_list(iout(), " Number of Pi-bond GVB pairs on each atom");
    ilist(&GVBATOM.npiat(1), natom);
    recio::write_list(iout(), " Number of GVB lone pair on each atom");
    ilist(&GVBATOM.nlonat(1), natom);
  }
}

void CHKLON1() {
  const I4 p = plev();
  if (p >= 2) {
    blank();
    recio::write_list(iout(), " +++++ Check GVB lone pairs information ");
    blank();
    recio::write_list(iout(), " Check maximum no of GVB lone pairs on each atom");
    recio::write_list(iout(), " Atom Atom Lone    ");
    recio::write_list(iout(), "  no  Mass Pair Max");
  }
  for (I4 a = 1; a <= MOLDIMS.natom; ++a) {
    const I4 z = ATOMS.iatno(a);
    check_z(z);
    const I4 m = LONEMAX(z), nl = GVBATOM.nlonat(a);
    if (p >= 2) recio::write(iout(), "(16I5)", a, z, nl, m);
    // An atom has either no lone pairs or its full number, so oxygen passes with 0 or 2 and stops
    // with 1. A negative m, from the d and f elements, accepts any number.
    if (nl > 0 && m >= 0 && nl != m) {
      GIVEUP();
      recio::write_list(iout(), " Illegal number of GVB lone pair on atom ", a);
      if (m > 0)
        recio::write_list(iout(), "  Legal numbers of GVB lone pair are zero or ", m);
      else
        recio::write_list(iout(), "  Can not have any GVB lone pair on this atom");
      recio::write_list(iout(), " Note : you can bypass this check", " by setting iopt12=1");
      recio::write_list(iout(), " Warning : You wont be able to select ", " which orbital is used to form the lone pair");
      SPLAT();
    }
  }
}

void CHKLON2() {
  const I4 p = plev();
  if (p >= 2) {
    recio::write_list(iout(), " Check if the required diatomic GVB pairs are present");
    recio::write_list(iout(), " Atom Atom GVB      ");
    recio::write_list(iout(), "  no  Mass Found Need");
  }
  for (I4 a = 1; a <= MOLDIMS.natom; ++a) {
    const I4 z = ATOMS.iatno(a);
    check_z(z);
    const I4 m = DIATMAX(z);
    if (p >= 2) recio::write(iout(), "(16I5)", a, z, GVBATOM.ndiatat(a), m);
    // This is an upper limit, applied just to atoms that carry lone pairs. Oxygen with lone pairs
    // passes with 0, 1 or 2 bond pairs and stops with 3; fewer bonds than m are accepted.
    if (GVBATOM.nlonat(a) > 0 && m >= 0 && GVBATOM.ndiatat(a) > m) {
      GIVEUP();
      recio::write_list(iout(), " Too many diatomic GVB pairs on atom ", a);
      recio::write_list(iout(), " Need to have ", m);
      recio::write_list(iout(), " Note : you can bypass this check", " by setting iopt12=1");
      SPLAT();
    }
  }
}

void SORPA() {
  double tt1 = 0, tt2 = 0, s1 = 0, s2 = 0;
  TIME1(tt1, tt2);
  READIT();
  recio::write_list(iout(), "  ");
  recio::write_list(iout(), " start of program sorpa");
  MEMINIT();
  INITIO();
  FNU(BOYSTAB.data(), kBoysGrid, kBoysOrders);
  const I4 p = plev();
  STATEKW.ngvb = STATEKW.ngvbin;
  JOBDIMS.ntrans = JOBDIMS.nfb;
  SETHAMS(0);
  const I4 n = JOBDIMS.nfb;
  const I4 ngvb = STATEKW.ngvb;
  // Shared by the early returns and the normal end, so that a run which skips the guess still goes
  // through the timing, NEXTUP and SAVEIT steps.
  auto finish = [&]() {
    if (JOBOPTS.iprt(5) >= 2) MEMINFO(1);
    TIME2(tt1, tt2, " gvb guess");
    TTIME(tt1, tt2, "sorpa     ");
    NEXTUP(0);
    SAVEIT();
    recio::write_list(iout(), " end of program sorpa");
    recio::write_list(iout(), " ");
    if (JOBOPTS.iprt(2) != 0) recio::write(RUNCTL.ilog, "(A)", "sorpa (GVB initial guess) done.");
  };
  if (ngvb < 1) {
    recio::write_list(iout(), " sorpa: no gvb pairs input ");
    finish();
    return;
  }
  // With igvbcalc zero and iguess from 1 to 3 the input orbitals are kept. The return comes before
  // any strip is written by this routine.
  if (STATEKW.igvbcalc == 0 && STATEKW.iguess >= 1 && STATEKW.iguess <= 3) {
    recio::write_list(iout(), " gvb guess not calculated- using input wavefn.");
    finish();
    return;
  }
  {
    // Strip 6 is cleared further down and finally receives the new orbitals, so the occupied input
    // columns are copied to strip 25 first. IDUNNO reads them from there.
    std::int64_t pe = 0;
    FMALLOC("evslsorp", 2, static_cast<std::int64_t>(JOBDIMS.nocc) * n, pe);
    RDSTRIP(n, JOBDIMS.nocc, 6, 0, bw_real(pe));
    WRSTRIP(n, JOBDIMS.nocc, 25, 0, bw_real(pe));
    FFREE(pe);
  }
  SETATINF();
  PREPGVB();
  const I4 ndiat = GVBCOUNT.ndiat, nlone = GVBCOUNT.nlone;
  // Each GVB pair stands for one occupied orbital here. With ncore = 3, two pairs and one inner
  // shell, ncv = 5 and nval = 4; later ncnew = 4 - 2 = 2 valence orbitals remain as core.
  const I4 ncv = ngvb + JOBDIMS.ncore;
  const I4 nval = ncv - ATOMORBS.ninner(0);
  if (p >= 2) {
    blank();
    recio::write_list(iout(), " Number of Occupied orbitals             ", JOBDIMS.nocc);
    recio::write_list(iout(), " Number of Core orbitals (Inner+Valence) ", ncv);
    recio::write_list(iout(), " Number of Inner shell orbitals          ", ATOMORBS.ninner(0));
    recio::write_list(iout(), " Number of Valence orbitals              ", nval);
    blank();
  }
  // This exit also lies ahead of the clearing of strip 6, which therefore still has the input
  // orbitals.
  if (ATOMORBS.noelec == 1) {
    finish();
    return;
  }
  // The atom-block work arrays hold at most 62 functions of one atom.
  for (I4 a = 1; a <= MOLDIMS.natom; ++a)
    if (ATFUNCS.nbfa(a) > 62) {
      GIVEUP();
      recio::write_list(iout(), " SORPA : more than 62 basis functions on atom ", a);
      SPLAT();
    }
  const I4 nocc = JOBDIMS.nocc;
  // The occupied set must fit the basis (and the eigenproblems of at most 1000 orbitals).
  if (nocc > n || nocc > 1000) {
    GIVEUP();
    recio::write_list(iout(), " SORPA : more occupied orbitals than the guess can hold ", nocc, n);
    SPLAT();
  }
  // Sets the column count of C1 and C2. Taking the larger of the two gives room for the occupied
  // set even when nbfat is below nocc.
  ATOMORBS.northo = std::max(ATOMORBS.nbfat, nocc);
  const std::int64_t nn = static_cast<std::int64_t>(n) * n, no = static_cast<std::int64_t>(n) * ATOMORBS.northo;
  ZIDUNNO(nval);
  std::int64_t pw = 0, p62 = 0, pt = 0, pc1 = 0, pc2 = 0;
  FMALLOC("tempgvb0", 2, nn, pw);
  double* W = bw_real(pw);
  CLEARNXN(6, W);
  CLEARNXN(7, W);
  // The 62 columns match the limit on functions per atom tested above, so the two numbers have to
  // change together.
  FMALLOC("tempgvb1", 2, 62LL * n, p62);
  FMALLOC("tempgvb1", 2, nn, pt);
  timed_begin(s1, s2);
  ATSPC1(ncv, W, bw_real(pt));
  TIME2(s1, s2, "   ATOMSPC");
  timed_begin(s1, s2);
  ATSPC2(ncv, W, bw_real(pt), bw_real(p62));
  TIME2(s1, s2, "   ATMSPAC");
  FFREE(pt);
  FFREE(p62);
  FMALLOC("tempgvb1", 2, no, pc1);
  FMALLOC("tempgvb2", 2, no, pc2);
  double *C1 = bw_real(pc1), *C2 = bw_real(pc2);
  if (ndiat != 0) {
    timed_begin(s1, s2);
    for (I4 k = 1; k <= ndiat; ++k) GVBBOND(k, ngvb, W);
    for (I4 k = 1; k <= ndiat; ++k) GETNOS(k, ngvb, W);
    TIME2(s1, s2, "   DIAGVB ");
  }
  if (nlone != 0) {
    timed_begin(s1, s2);
    // With no bonds there is nothing for SETSGVB to work on, so it is skipped. The lone pairs come
    // after the bond loops.
    if (ndiat > 0) SETSGVB(ndiat, 0, W, C1, C2);
    if (JOBOPTS.iopt(12) == 0) {
      CHKLON1();
      CHKLON2();
    }
    SYMSCF();
    // The lone-pair loop runs with its own symmetry settings: nfoldop and the diagonal atom pairs
    // are overridden after the first SYMSCF, and SYMSCF is called once more when the loop is done.
    SYMFLAGS.nfoldop = 2;
    for (I4 a = 1; a <= MOLDIMS.natom; ++a) {
      ATPRSYM.iatpr(a, a) = -1;
      ATPRSYM.iatprfac(a, a) = 1;
    }
    RUNCTL.levj = 1;
    RUNCTL.levk = 1;
    for (I4 k = ndiat + 1; k <= ngvb; ++k) GVBLONE(GVBCOUNT, k, ngvb, W);
    SYMSCF();
    TIME2(s1, s2, "   GVBLONE");
  }
  timed_begin(s1, s2);
  // First natural orbitals use columns 1 to ngvb and second ones the next ngvb, bonds before lone
  // pairs. With two bonds and one lone pair, the offsets are 0 for the three first orbitals, 3 for
  // the bond partners and 5 for the lone-pair partner. The partners of bonds and of lone pairs are
  // orthogonalised as separate sets.
  PROJCORE(ngvb, nval, 0, W, C1, C2);
  ORTHSYM1(ngvb, 0, W, C1, C2, "1st GVB-NO");
  if (ndiat > 0) ORTHSYM1(ndiat, ngvb, W, C1, C2, "2nd GVB-NO");
  if (nlone > 0) ORTHSYM1(nlone, ngvb + ndiat, W, C1, C2, "2nd GVB-NO");
  PROJCOR2(ngvb, nval, ngvb, W, C1, C2);
  TIME2(s1, s2, "   PROJORT");
  timed_begin(s1, s2);
  const I4 ncnew = nval - ngvb;
  if (p >= 2) recio::write_list(iout(), " New number of Core orbitals ", ncnew);
  // The new core count must not be negative: more pairs than valence orbitals cannot be formed.
  if (ncnew < 0) {
    GIVEUP();
    recio::write_list(iout(), " SORPA : more GVB pairs than valence orbitals ", ngvb, nval);
    SPLAT();
  }
  RESETCOR(ngvb, nval, ncnew, W, C1, C2);
  // When the pairs use up the whole valence space, ncnew is 0 and there is no new core to order;
  // MERGCOR is still called with that zero count.
  if (ncnew > 0) ORDRCOR(ncnew, W, C1, C2);
  MERGCOR(nval, ncnew, ATOMORBS.ninner(0), C1, C2);
  TIME2(s1, s2, "   NEWCORE");
  MERGGVB(W, C1);
  timed_begin(s1, s2);
  // Counts inner shells, new core, open shells and two orbitals per pair. With 1 inner shell, 2
  // core orbitals, no open shell and 2 pairs this is 7, and the second natural orbitals begin
  // after offset 7 - 2 = 5.
  const I4 nall = ATOMORBS.ninner(0) + ncnew + JOBDIMS.nopen + 2 * ngvb;
  ORTHGVB(20, nall, nall - ngvb, W, C1, C2);
  ORTHSYM2(ngvb, nall - ngvb, W, C1, C2, "2nd GVB-NO");
  ORTHGVB(6, nall, nall, W, C1, C2);
  TIME2(s1, s2, "   SCHMIDT");
  FFREE(pc2);
  FFREE(pc1);
  FFREE(pw);
  ZGETVIRT();
  {
    std::int64_t pe = 0;
    FMALLOC("tempgvb0", 2, nn, pe);
    // The orbitals are read back after ZGETVIRT, so the sign convention chosen by iopt(16) is
    // applied to the complete set of ntrans columns and not just to the occupied ones.
    RDSTRIP(n, JOBDIMS.ntrans, 6, 0, bw_real(pe));
    if (JOBOPTS.iopt(16) < 0)
      SGNEVEC(n, JOBDIMS.ntrans, bw_real(pe), n);
    else
      SGN2EVEC(n, JOBDIMS.ntrans, bw_real(pe), n);
    WRSTRIP(n, JOBDIMS.ntrans, 6, 0, bw_real(pe));
    FFREE(pe);
  }
  I4 nrot = 0;
  ZKEYLCMO(JOBDIMS.ntrans, "sorpalcmo ", 6, nrot);
  ZPRINTEV(JOBOPTS.iprt(106), "GVB i.g.  ");
  if (JOBOPTS.iprt(151) > 0) ZINOUT(0, 0, 0, 0);
  finish();
}

}  // namespace tarvex
