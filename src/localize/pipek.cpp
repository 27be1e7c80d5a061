// Population localisation.
#include "localize/pipek.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <utility>
#include <vector>

#include "files/orbcols.h"
#include "files/strip_store.h"
#include "frame/fatal.h"
#include "frame/memory.h"
#include "frame/timing.h"
#include "localize/boys.h"
#include "localize/locutil.h"
#include "numlib/blasnames.h"
#include "recio/recio.h"
#include "state/blocks.h"

namespace tarvex {

// Rotates orbitals pair by pair to raise the sum of their squared populations on a set of centres.
// WHICHPIPEK must fill LOCCENT and HAMTYPE.npcent first, because every population is a partial dot
// product over one centre's range of functions. GETPIPEK then loads the columns c, forms sc = S c
// once and calls DOPIPEK until the rotations have died out. DOPIPEK takes each angle from PIPEK2X2
// and applies it to c and sc alike, so the populations stay current without another product with
// S.
LoccentBlock LOCCENT{};

namespace {

using I4 = std::int32_t;

I4 iout() { return IOUNIT.iout; }
void blank() { recio::write_list(iout()); }
// Offset of the 1-based column j in an array with n rows; the product is formed in size_t so that
// it cannot overflow 32 bits.
std::size_t col(I4 n, I4 j) { return static_cast<std::size_t>(n) * static_cast<std::size_t>(j - 1); }

// Sums over the 1-based functions f .. f+m-1; a centre without functions (m = 0) contributes 0.
double part_dot(const double* u, const double* v, I4 f, I4 m) {
  double s = 0.0;
  for (I4 mu = f; mu < f + m; ++mu) s += u[mu - 1] * v[mu - 1];
  return s;
}

}  // namespace

// Only the first five characters count, so the blank in "atom " is required: a bare "atom" takes
// the error branch.
void WHICHPIPEK(std::string_view kind) {
  const std::string_view word = kind.substr(0, std::min<std::size_t>(5, kind.size()));
  if (word == "atom ") {
    HAMTYPE.npcent = MOLDIMS.natom;
    for (I4 a = 1; a <= MOLDIMS.natom; ++a) {
      // ibfa is the number of functions before atom a, while lcfirst is 1-based, hence the +1.
      LOCCENT.lcfirst(a) = ATFUNCS.ibfa(a) + 1;
      LOCCENT.lccount(a) = ATFUNCS.nbfa(a);
    }
  } else if (word == "basis") {
    HAMTYPE.npcent = JOBDIMS.nfb;
    for (I4 m = 1; m <= JOBDIMS.nfb; ++m) {
      LOCCENT.lcfirst(m) = m;
      LOCCENT.lccount(m) = 1;
    }
  } else {
    GIVEUP();
    recio::write_list(iout(), " Illegal to whichpipek ");
    SPLAT();
  }
}

double pipek_sum(std::int32_t n, const double* c, const double* sc) {
  const I4 nfb = JOBDIMS.nfb;
  double s = 0.0;
  for (I4 k = 1; k <= n; ++k) {
    const double* ck = c + col(nfb, k);
    const double* sck = sc + col(nfb, k);
    for (I4 a = 1; a <= HAMTYPE.npcent; ++a) {
      const double q = part_dot(ck, sck, LOCCENT.lcfirst(a), LOCCENT.lccount(a));
      s += q * q;
    }
  }
  return s;
}

// A block of fewer than two columns has no pair to rotate and is left as it stands. The work
// arrays are released in the reverse order of their allocation.
void GETPIPEK(const std::int32_t& i1, const std::int32_t& i2) {
  const I4 n = i2 - i1 + 1;
  if (n <= 1) return;
  const I4 nfb = JOBDIMS.nfb, p = JOBOPTS.iprt(150);
  const std::int64_t nc = static_cast<std::int64_t>(nfb) * n;
  // The scratch array must hold the square matrix S as well as what GETORBS needs, so it takes the
  // larger of the two column counts.
  const std::int64_t nsq = static_cast<std::int64_t>(nfb) * std::max(nfb, JOBDIMS.ntrans);
  double t1 = 0, t2 = 0, u1 = 0, u2 = 0;

  std::int64_t ic = 0, isc = 0, it = 0;
  FMALLOC("evslpipe", 2, nc, ic);
  FMALLOC("sevslpip", 2, nc, isc);
  double *c = bw_real(ic), *sc = bw_real(isc);
  FMALLOC("temppipe", 2, nsq, it);
  GETORBS(6, i1, i2, c, bw_real(it));
  TIME1(t1, t2);
  RDSTRIP(nfb, nfb, 2, 0, bw_real(it));
  SGEMM("n", "n", nfb, n, nfb, 1.0, bw_real(it), nfb, c, nfb, 0.0, sc, nfb);
  TIME2(t1, t2, " Get S*c  ");
  FFREE(it);

  I4 iter = 0, nconv = 0;
  const double cutoff = CUTOFFS.cut(13);
  double maxrot = 0.0, sum = 0.0;
  TIME1(u1, u2);
  // Every round runs several sweeps and iter counts the sweeps over all rounds, so either limit
  // can end the loop without convergence; check_final_rotation then gets the last maxrot.
  for (I4 round = 1; round <= 1200; ++round) {
    TIME1(t1, t2);
    DOPIPEK(n, iter, nconv, cutoff, maxrot, sum, c, sc);
    TIME2(t1, t2, " 2x2 Pipek");
    if (nconv > 5 || iter > 1200) break;
  }
  TIME2(u1, u2, " Pipekiter");

  if (p > 1) recio::write(iout(), "(A,I5,1PE22.12,1PE10.1)", " Iter, Sum_of_SQR, Max(Rot) ", iter, sum, maxrot);
  check_final_rotation(maxrot, cutoff);

  store_localized(n, i1, i2, nsq, c);
  FFREE(isc);
  FFREE(ic);
}

// iter and nconv carry over from call to call, while sum is computed afresh from c and sc on
// entry. Pairs are rotated one after the other, so each angle already sees the earlier rotations
// of the same sweep.
void DOPIPEK(const std::int32_t& n, std::int32_t& iter, std::int32_t& nconv, const double& cutoff, double& maxrot,
             double& sum, double* c, double* sc) {
  const I4 p = JOBOPTS.iprt(150), nsweep = localize_sweeps(), iter0 = iter, nfb = JOBDIMS.nfb, one = 1;
  sum = pipek_sum(n, c, sc);
  if (iter0 == 0 && p > 1) {
    blank();
    recio::write_line(iout(), "  Iter            Sum of Sqr       maximum");
    recio::write_line(iout(), "                 of distances     rotation");
    recio::write_line(iout(), "  ----        ------------------  --------");
    recio::write(iout(), "(2I5,1PE22.12)", iter, nconv, sum);
  }
  std::vector<std::pair<I4, I4>> pairs;
  for (I4 s = 1; s <= nsweep; ++s) {
    localize_pairs(n, iter0 == 0, pairs);
    ++iter;
    if (p >= 5) recio::write_list(iout(), "-------------------");
    maxrot = 0.0;
    for (const auto& [k, l] : pairs) {
      double cs = 0.0, sn = 0.0, theta = 0.0;
      PIPEK2X2(k, l, c + col(nfb, k), sc + col(nfb, k), c + col(nfb, l), sc + col(nfb, l), cs, sn, theta);
      // The size of a rotation is measured by |sin theta|; the sweep's largest value is compared
      // with cutoff.
      maxrot = std::max(maxrot, std::fabs(sn));
      ROT2X2(one, nfb, k, l, cs, sn, one, c, nfb, rot_scratch1(), rot_scratch2());
      // The same rotation on sc keeps sc = S c exact up to rounding; leaving it out would make the
      // next populations wrong.
      ROT2X2(one, nfb, k, l, cs, sn, one, sc, nfb, rot_scratch1(), rot_scratch2());
    }
    const double pnew = pipek_sum(n, c, sc);
    if (p >= 5) recio::write_list(iout(), "-------------------");
    // The first two sweeps of a call leave nconv alone. After that one sweep at or above the
    // cutoff resets it, so convergence needs more than five quiet sweeps in a row.
    if (iter > iter0 + 2) nconv = maxrot < cutoff ? nconv + 1 : 0;
    if (p > 1) recio::write(iout(), "(2I5,1PE22.12,1PE10.1,1PE10.1)", iter, nconv, pnew, maxrot, sum - pnew);
    if (nconv > 5) return;
    sum = pnew;
  }
}

// With d = qk - ql, a rotation by theta changes the population sum by g = b sin(4 theta) + a (1 -
// cos(4 theta)). The stationary points satisfy tan(4 theta) = -b/a, and the one with the larger g
// is taken. Example: two centres with qk = ql = 0.5 and qkl = 0.5 and -0.5 give a = 0.5, b = 0, g
// = 0 and 1, so theta = pi/4 and the sum rises from 1 to 2.
void PIPEK2X2(const std::int32_t& k, const std::int32_t& l, const double* ck, const double* sck, const double* cl,
              const double* scl, double& cs, double& sn, double& theta) {
  const I4 p = JOBOPTS.iprt(150), zero = 0;
  if (p >= 7) recio::write(iout(), "(A,2I5)", " ------ ", k, l);
  double a = 0.0, b = 0.0;
  for (I4 ia = 1; ia <= HAMTYPE.npcent; ++ia) {
    const I4 f = LOCCENT.lcfirst(ia), m = LOCCENT.lccount(ia);
    const double qk = part_dot(ck, sck, f, m);
    const double ql = part_dot(cl, scl, f, m);
    const double qkl = 0.5 * (part_dot(cl, sck, f, m) + part_dot(ck, scl, f, m));
    const double d = qk - ql;
    a += qkl * qkl - d * d / 4.0;
    b += qkl * d;
    if (p >= 7) recio::write(iout(), "(A,2I5,4E18.9)", " paij ", ia, zero, qkl, qk, ql);
  }
  if (p >= 7) recio::write(iout(), "(A,2I5,4E18.9)", " abij ", k, l, a, b);
  const double eps = double(1.0e-14f);
  // Pushes a away from zero without changing its sign, so the division below is defined even when
  // a and b both vanish.
  a = a < 0.0 ? a - eps : a + eps;
  double phi[2];
  phi[0] = 0.5 * std::atan(-b / a);
  // A shift of phi by pi/2 moves 4 theta by pi, which leads from one extremum to the opposite one.
  phi[1] = phi[0] + 0.5 * std::numbers::pi;
  double g[2];
  for (int i = 0; i < 2; ++i) {
    g[i] = std::sin(2.0 * phi[i]) * b + (1.0 - std::cos(2.0 * phi[i])) * a;
    // A gain within rounding is treated as no rotation, so orbitals that are already optimal or
    // equivalent are not turned back and forth.
    if (std::fabs(g[i]) < eps) phi[i] = 0.0;
  }
  const double ph = g[0] < g[1] ? phi[1] : phi[0];
  theta = 0.5 * ph;
  cs = std::cos(theta);
  sn = std::sin(theta);
  if (p > 4) recio::write(iout(), "(A,2I5,4E18.9)", " tet gij1 gij2 ", k, l, theta, g[0], g[1]);
}

}  // namespace tarvex
