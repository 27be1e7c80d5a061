// Occupation checks by symmetry type and shell; symmetry of the overlap and shell densities
// under the operations; the Abelian rerun request.
#include "symmetry/sympop.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "core/single_real.h"
#include "files/datafile.h"
#include "files/handoff.h"
#include "files/strip_store.h"
#include "frame/fatal.h"
#include "frame/memory.h"
#include "frame/timing.h"
#include "numlib/blasnames.h"
#include "numlib/population.h"
#include "platform/process.h"
#include "print/matprint.h"
#include "recio/recio.h"
#include "state/blocks.h"
#include "symmetry/shellrot.h"
#include "symmetry/symsetup.h"
#include "symmetry/symstate.h"

namespace tarvex {

namespace {

using I4 = std::int32_t;

I4 iout() { return IOUNIT.iout; }
// Offset of the 1-based column j in an array with n rows. Passing one more than the last column
// gives the full size, as the fills below do. Both factors are widened first so that the product
// cannot overflow 32 bits.
std::size_t col(I4 n, I4 j) { return static_cast<std::size_t>(n) * static_cast<std::size_t>(j - 1); }

// A text as it stands, one line.
void line(I4 unit, std::string_view text) { recio::write(unit, "(a)", text); }

// Reference populations of the partner test, by representation.
I4 g_ref[NOPMX];

const char* const kPlus44 = "++++++++++++++++++++++++++++++++++++++++++++";
const char* const kSlash44 = "////////////////////////////////////////////";
const char* const kPlus37 = " +++++++++++++++++++++++++++++++++++++";

// Steps shared by both rerun requests once idoabe is set: the abort block, the log lines, the
// rerun code for the driver, the saved data file, and an ordinary end.
[[noreturn]] void abort_for_abelian_rerun() {
  line(iout(), "");
  line(iout(), kSlash44);
  line(iout(), "");
  line(iout(), "Abort program ");
  line(iout(), "");
  line(iout(), kSlash44);
  line(iout(), "");
  line(RUNCTL.ilog, "Abort program ");
  line(RUNCTL.ilog, "Restart calculation with Abelian point group");
  // The code -1 is handed on before the data file is saved, and the process then ends with status
  // 0, so the exit status alone does not show that a rerun is wanted.
  const I4 code = -1;
  NEXTUP(code);
  SAVEIT();
  platform::exit_process(0);
}

// Writes the log warning only; the callers switch symmetry off themselves with SYMMOFF.
void log_symmetry_off() { line(RUNCTL.ilog, "WARNING: turning symmetry off"); }

}  // namespace

void NEARINT(const double& x, I4& k) {
  // The conversion is only defined when x fits a 32-bit integer. Truncation gives the candidate
  // nearer zero, and the neighbours are tried against it.
  const I4 j0 = static_cast<I4>(std::trunc(x));
  const long double xl = x;
  k = j0;
  long double best = std::fabs(static_cast<long double>(j0) - xl);
  for (I4 j = j0 - 2; j <= j0 + 2; ++j) {
    const long double d = std::fabs(static_cast<long double>(j) - xl);
    // The strict test leaves ties with the truncated value: 2.5 gives 2 and -2.5 gives -2, while
    // 2.7 moves from 2 to 3 because 0.3 is less than 0.7.
    if (d < best) {
      k = j;
      best = d;
    }
  }
}

// Sums squared coefficients into P by type and shell, then sets result: 0 for a pass, 1 for
// populations that are not whole numbers, 2 for partner types that disagree. The table is printed
// before the result is acted on, so it appears even when the test fails.
void POPSYM(const I4& n, const double& thr, double* a, double* p, const I4& nrow, const I4& ncol,
            const I4& iflag) {
  double tu = 0.0, ts = 0.0;
  TIME1(tu, ts);
  const I4 nfb = JOBDIMS.nfb, nt = SYMTYPES.nsymtyp, nshl = SHELLS.nshl;
  auto P = [&](I4 t, I4 s) -> double& { return p[(t - 1) + col(nrow, s)]; };
  std::fill(p, p + col(nrow, ncol + 1), 0.0);
  std::vector<I4> cnt(static_cast<std::size_t>(nt > 0 ? nt : 0), 0);
  const I4 zero = 0;
  RDSTRIP(nfb, n, 23, zero, a);
  std::vector<I4> use(static_cast<std::size_t>(nfb));
  // use gives the type of each function; values outside 1 to nt are treated below as having no
  // type.
  SMALLE(CUTOFFS.cut(20), isymso.data(), use.data());
  for (I4 k = 1; k <= nfb; ++k) {
    I4 t = use[k - 1];
    if (t >= 1 && t <= nt)
      ++cnt[t - 1];
    else
      t = nt + 1;
    for (I4 i = 1; i <= n; ++i) {
      I4 s = SHELLS.ishorb(i);
      if (s < 1 || s > nshl) s = nshl + 1;
      const double x = a[(k - 1) + col(nfb, i)];
      P(t, s) += x * x;
    }
  }
  I4 result = 0;
  // With fewer than two types there is nothing to compare, so both tests are skipped and result
  // stays 0. Otherwise a population of 1.98 fails, since it lies 0.02 from 2 and thr is far
  // smaller.
  if (nt >= 2)
    for (I4 t = 1; t <= nt; ++t)
      for (I4 s = 1; s <= nshl; ++s) {
        I4 k = 0;
        NEARINT(P(t, s), k);
        if (std::fabs(static_cast<double>(k) - P(t, s)) > thr) result = 1;
      }
  // The partner test applies to non-Abelian groups only. Types with the same mapirr value must
  // hold equal populations within each shell.
  if (SYMOPS.nonabel > 0 && nt >= 2) {
    const bool talk = JOBOPTS.iprt(115) >= 2;
    std::vector<I4> pop(static_cast<std::size_t>(nt));
    for (I4 s = 1; s <= nshl; ++s) {
      for (I4 t = 1; t <= nt; ++t) {
        // The reference is cleared to -1 for each shell, a value no real population takes, so the
        // first type of each set can be recognised. This loop has to finish before the comparison
        // starts.
        g_ref[t - 1] = -1;
        I4 k = 0;
        NEARINT(P(t, s), k);
        // The rounded population is divided by nsyimg as integers, so 4 with nsyimg 2 counts as 2.
        // nsyimg must not be zero.
        pop[t - 1] = k / SYMTYPES.nsyimg(t);
      }
      if (talk) {
        recio::write_list(iout(), " ipops() for Shell number ", s);
        recio::write(iout(), "(16i5)", recio::arr(pop.data(), pop.size()));
      }
      for (I4 t = 1; t <= nt; ++t) {
        const I4 r = SYMTYPES.mapirr(t);
        // The first type of a set stores its population and later ones are compared with it: 2
        // followed by 1 gives result 2. A result of 1 is never replaced, so switching symmetry off
        // takes priority over a rerun.
        if (g_ref[r - 1] == -1)
          g_ref[r - 1] = pop[t - 1];
        else if (g_ref[r - 1] != pop[t - 1] && result != 1)
          result = 2;
      }
      if (talk) {
        recio::write_list(iout(), " ipopt() for Shell number ", s);
        recio::write(iout(), "(16i5)", recio::arr(g_ref, static_cast<std::size_t>(nt)));
      }
    }
  }
  if (iflag == 0) {
    line(iout(), "");
    line(iout(), "  Irreducible     Total no   No of occupied orbitals ");
    line(iout(), "  representation  orbitals   Shell_1  Shell_2    ...");
    std::vector<I4> np(static_cast<std::size_t>(nshl > 0 ? nshl : 0));
    for (I4 t = 1; t <= nt; ++t) {
      // The table shows rounded populations, so a value that failed the integer test still appears
      // as a whole number.
      for (I4 s = 1; s <= nshl; ++s) NEARINT(P(t, s), np[s - 1]);
      recio::write(iout(), "(2x,a8,7x,i5,2x,7i9/(24x,7i9))", SYMTYPES.symnam(t), cnt[t - 1],
                   recio::arr(np.data(), np.size()));
    }
    line(iout(), "  ------------------------");
    recio::write(iout(), "(a,7f9.3/(26x,7f9.3))", "  Orbital occupation/shell",
                 recio::arr(FABCOEF.fi.data(), static_cast<std::size_t>(nshl > 0 ? nshl : 0)));
    line(iout(), "");
  }
  // Symmetry is switched off and the routine returns normally, so the calculation goes on without
  // the group.
  if (result == 1) {
    recio::write_list(iout());
    recio::write_list(iout(), " +++++++++++++++++++++++++++++++++++++++++++");
    recio::write_list(iout(), "  Population in each shell is not symmetric");
    recio::write_list(iout(), "            Turning symmetry off");
    recio::write_list(iout(), " +++++++++++++++++++++++++++++++++++++++++++");
    recio::write_list(iout());
    log_symmetry_off();
    SYMMOFF();
    TIME2(tu, ts, "Pop by Sym");
    return;
  }
  if (result == 2) {
    // idoabe is already 1 when the Abelian rerun was requested before. Failing the partner test
    // again is fatal, which keeps the job from asking for reruns without end.
    if (idoabe == 1) {
      GIVEUP();
      recio::write_list(iout(), " Confusion in popsym ");
      SPLAT();
    }
    line(iout(), "");
    line(iout(), kPlus44);
    line(iout(), "     Population  in each irreducible ");
    line(iout(), "     representation is not symmetric ");
    line(iout(), "Restart calculation with Abelian point group");
    line(iout(), kPlus44);
    // The flag is set before the shared exit steps, because the call below does not return.
    idoabe = 1;
    abort_for_abelian_rerun();
  }
  TIME2(tu, ts, "Pop by Sym");
}

// SYMERR uses this as the leading dimension of its square blocks, so it must cover the atom with
// the most functions. Atoms with 10 and 70 functions give 70; with 10 and 20 it stays 62.
std::int32_t symerr_block_size() {
  I4 m = 62;
  for (I4 a = 1; a <= MOLDIMS.natom; ++a) m = std::max(m, ATFUNCS.nbfa(a));
  return m;
}

// Takes each ordered atom pair, transforms its block by each operation and compares the result
// with the block already stored for the image pair. err is reset on entry, so a caller can reuse
// one variable for several matrices.
void SYMERR(const I4& mode, const double* f, double& err) {
  double tu = 0.0, ts = 0.0;
  TIME1(tu, ts);
  err = 0.0;
  const I4 n = JOBDIMS.nfb, natom = MOLDIMS.natom;
  if (JOBOPTS.iprt(65) >= 5) OUTMAT2(" Sym Err  ", n, n, n, f);
  // One atom's functions in a block of ld rows: 62, or more for an atom that carries more.
  const I4 ld = symerr_block_size();
  const std::size_t L = static_cast<std::size_t>(ld);
  std::vector<double> B(L * L, 0.0), T(L * L, 0.0), W(L * L, 0.0);
  const I4 lvl = JOBOPTS.iprt(65);
  auto F = [&](I4 i, I4 j) { return f[(i - 1) + col(n, j)]; };
  auto print_rows = [&](const std::vector<double>& m, I4 nr, I4 nc) {
    std::vector<double> row(static_cast<std::size_t>(nc));
    for (I4 i = 1; i <= nr; ++i) {
      for (I4 j = 1; j <= nc; ++j) row[j - 1] = m[(i - 1) + L * (j - 1)];
      if (nc > 0) recio::write(iout(), "(5f13.8)", recio::arr(row.data(), row.size()));
    }
  };
  for (I4 ia = 1; ia <= natom; ++ia)
    for (I4 ib = 1; ib <= natom; ++ib) {
      const I4 na = ATFUNCS.nbfa(ia), nb = ATFUNCS.nbfa(ib);
      const I4 oa = ATFUNCS.ibfa(ia), ob = ATFUNCS.ibfa(ib);
      if (lvl >= 2) recio::write(iout(), "(a,2i4)", "Atom pair ia,ib", ia, ib);
      // Only the first nb columns and na rows are refilled; the rest of B may hold values from an
      // earlier pair and must not be read.
      for (I4 j = 1; j <= nb; ++j)
        for (I4 i = 1; i <= na; ++i) B[(i - 1) + L * (j - 1)] = F(oa + i, ob + j);
      if (lvl >= 3) {
        recio::write_list(iout(), " F(ia,ib)ia,ib ", ia, ib);
        print_rows(B, na, nb);
      }
      for (I4 g = 1; g <= SYMOPS.nsymop; ++g) {
        const I4 ja = SYMOPS.iopmap(ia, g), jb = SYMOPS.iopmap(ib, g);
        // The two kinds of matrix transform differently: mode 0 uses ROTMAT with g, other modes
        // use ROTTAM with the inverse of g. Both results are compared with the same image pair,
        // found from g.
        if (mode == 0)
          ROTMAT(ia, ib, B.data(), T.data(), W.data(), g, ld);
        else
          ROTTAM(ia, ib, B.data(), T.data(), W.data(), SYMOPS.iopinv(g), ld);
        const I4 pa = ATFUNCS.ibfa(ja), pb = ATFUNCS.ibfa(jb);
        double sumt = 0.0;
        // The loops run over the counts of ia and ib but read the block of ja and jb, so an atom
        // and its image must have equally many functions in the same order.
        for (I4 i = 1; i <= na; ++i)
          for (I4 j = 1; j <= nb; ++j) {
            const double d = T[(i - 1) + L * (j - 1)] - F(pa + i, pb + j);
            sumt += d * d;
          }
        // The measure is the sum over a block, not the largest element. One element off by 0.002
        // gives 4e-6, while one off by 0.0005 gives 2.5e-7.
        err = std::max(err, sumt);
        if (lvl >= 3) {
          recio::write_list(iout(), " Ftrs ia,ib,nop,iop ", ia, ib, g, SYMOPS.iopinv(g));
          print_rows(T, na, nb);
          recio::write_list(iout(), " Fcmp la,lb ", ja, jb);
          recio::write_list(iout(), " sumt ", sumt);
          std::vector<double> C(L * L, 0.0);
          for (I4 j = 1; j <= ATFUNCS.nbfa(jb); ++j)
            for (I4 i = 1; i <= ATFUNCS.nbfa(ja); ++i) C[(i - 1) + L * (j - 1)] = F(pa + i, pb + j);
          print_rows(C, ATFUNCS.nbfa(ja), ATFUNCS.nbfa(jb));
        }
      }
    }
  TIME2(tu, ts, "symerr    ");
}

// Tests the overlap first and the density of each shell afterwards, both with SYMERR. A failed
// overlap can only switch symmetry off, while a failed density may ask for the Abelian rerun
// instead.
void CHKFOLD(const I4& m, const double& thr, double* a, double* b, double* w) {
  double tu = 0.0, ts = 0.0;
  TIME1(tu, ts);
  const I4 n = JOBDIMS.nfb, nocc = JOBDIMS.nocc, zero = 0;
  const bool talk = JOBOPTS.iprt(10) >= 2;
  (void)m;
  RDSTRIP(n, n, 2, zero, a);
  double err = 0.0;
  const I4 overlap = 0, density = 1;
  SYMERR(overlap, a, err);
  if (talk) recio::write(iout(), "(a,e15.8)", " Largest Symmetry error for overlap matrix ", err);
  auto off_block = [&](bool ovl, I4 s) {
    recio::write_list(iout());
    recio::write_list(iout(), kPlus37);
    if (ovl) {
      recio::write_list(iout(), "    Overlap matrix is not symmetric ");
    } else {
      recio::write_list(iout(), "    Density matrix is not symmetric ");
      recio::write(iout(), "(a,i5)", "        for shell number ", s);
    }
    recio::write_list(iout(), "           Turn symmetry off");
    recio::write_list(iout(), kPlus37);
    recio::write_list(iout());
    log_symmetry_off();
    SYMMOFF();
  };
  // The return matters: the density checks would otherwise run on after symmetry has been switched
  // off.
  if (err > thr) {
    off_block(true, 0);
    return;
  }
  RDSTRIP(n, nocc, 6, zero, b);
  if (talk) {
    recio::write_list(iout(), " Largest Symmetry error for density matrix ");
    recio::write_list(iout(), " Shell_#  Max_Error");
  }
  for (I4 s = 1; s <= SHELLS.nshl; ++s) {
    I4 k = 0;
    // The orbitals of shell s are packed into the first k columns of w, so w needs room for as
    // many columns as the largest shell has orbitals.
    for (I4 i = 1; i <= nocc; ++i)
      if (SHELLS.ishorb(i) == s) {
        ++k;
        std::copy(b + col(n, i), b + col(n, i + 1), w + col(n, k));
      }
    // The shell's density is w times its transpose, without occupation factors. It replaces the
    // overlap in a, which is no longer needed; a shell without orbitals gets a zero matrix.
    if (k > 0)
      SGEMM("N", "T", n, n, k, 1.0, w, n, w, n, 0.0, a, n);
    else
      std::fill(a, a + col(n, n + 1), 0.0);
    SYMERR(density, a, err);
    if (talk) recio::write(iout(), "(a,i5,e15.8)", " Largest Symmetry error for density matrix ", s, err);
    if (err > thr) {
      // A rerun makes sense only for a non-Abelian group and only once. If the group is Abelian
      // already, or idoabe shows an earlier request, symmetry is switched off instead.
      if (SYMOPS.nonabel == 0 || idoabe == 1) {
        off_block(false, s);
        return;
      }
      recio::write_list(iout());
      recio::write_list(iout(), kPlus37);
      recio::write_list(iout(), "    Density matrix is not symmetric ");
      recio::write(iout(), "(a,i5)", "        for shell number ", s);
      recio::write_list(iout(), "     Retry with abelian point group");
      recio::write_list(iout(), kPlus37);
      recio::write_list(iout());
      idoabe = 1;
      abort_for_abelian_rerun();
    }
  }
  TIME2(tu, ts, "chkfold   ");
}

// Runs the population check and then, if still called for, the overlap and density check. Either
// one can end the process through the rerun request, in which case the lines after it are not
// reached.
void ZPOPSYM(const I4& n, const I4& iflag) {
  SYMSCF();
  const std::int64_t nfb = JOBDIMS.nfb;
  // The sizes are read after SYMSCF. The extra row and column hold functions without a type and
  // orbitals without a shell.
  const I4 nrow = SYMTYPES.nsymtyp + 1, ncol = SHELLS.nshl + 1;
  const double thr = widened(1.0e-6f);
  std::int64_t pa = 0, pp = 0;
  FMALLOC("tempsymi", 2, nfb * nfb, pa);
  FMALLOC("tempsymj", 2, static_cast<std::int64_t>(nrow) * ncol, pp);
  POPSYM(n, thr, bw_real(pa), bw_real(pp), nrow, ncol, iflag);
  // The first work arrays are released before the next ones are requested, so the two nfb x nfb
  // blocks are never held together and the pool names can be used again.
  FFREE(pp);
  FFREE(pa);
  // isymm is read after POPSYM has returned, so a change made during that check counts here.
  if (SYMFLAGS.isymm > 2 && iflag == 0) {
    // The width covers all nocc orbitals, which is the most that CHKFOLD reads into b or packs
    // into w.
    const I4 m = std::max(RUNCTL.mtrip, JOBDIMS.nocc);
    std::int64_t qa = 0, qb = 0, qw = 0;
    FMALLOC("tempsymi", 2, nfb * nfb, qa);
    FMALLOC("tempsymj", 2, nfb * m, qb);
    FMALLOC("tempsymk", 2, nfb * m, qw);
    CHKFOLD(m, thr, bw_real(qa), bw_real(qb), bw_real(qw));
    FFREE(qw);
    FFREE(qb);
    FFREE(qa);
  }
}

}  // namespace tarvex
