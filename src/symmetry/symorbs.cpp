// Orbital symmetrisation by the group's operations.
#include "symmetry/symorbs.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/single_real.h"
#include "files/orbcols.h"
#include "files/strip_store.h"
#include "frame/fatal.h"
#include "frame/memory.h"
#include "frame/timing.h"
#include "numlib/diablk.h"
#include "recio/recio.h"
#include "state/blocks.h"
#include "symmetry/fold.h"
#include "symmetry/shellrot.h"

namespace tarvex {

namespace {

using I4 = std::int32_t;

int iout() { return IOUNIT.iout; }

// Images of the nc orbitals c under operation g into c2 (w1, w2: nc x ld blocks).
void images(I4 nc, I4 g, const double* c, double* c2, double* w1, double* w2) {
  const std::size_t N = static_cast<std::size_t>(JOBDIMS.nfb), L = static_cast<std::size_t>(nc);
  for (I4 ia = 1; ia <= MOLDIMS.natom; ++ia) {
    // The target atom is looked up with the inverse of g, while ROTORBS below gets g itself. The
    // two belong together: changing only one would put the turned shells on the wrong atom.
    const I4 ja = SYMOPS.iopmap(ia, SYMOPS.iopinv(g));
    const I4 na = ATFUNCS.nbfa(ia), oa = ATFUNCS.ibfa(ia), oj = ATFUNCS.ibfa(ja);
    // w1 holds the atom's block transposed, orbital index first, which is the layout ROTORBS
    // multiplies from the right. Only the count of ia is used, so ja must carry the same functions
    // in the same order.
    for (I4 f = 0; f < na; ++f)
      for (I4 o = 0; o < nc; ++o) w1[o + L * f] = c[(oa + f) + N * o];
    ROTORBS(ia, w1, w2, g, nc);
    for (I4 f = 0; f < na; ++f)
      for (I4 o = 0; o < nc; ++o) c2[(oj + f) + N * o] = w2[o + L * f];
  }
}

// All three lists are indexed by the orbital of c: perm is the 1-based column of its image, sign
// the factor that turns that image onto it, and dist the sum of absolute differences left after
// that.
struct Match {
  std::vector<I4> perm, sign;
  std::vector<double> dist;
};

// Each orbital's nearest image up to sign; false when an orbital finds none.
bool match(I4 nc, const double* c, const double* c2, Match& m) {
  const std::size_t N = static_cast<std::size_t>(JOBDIMS.nfb);
  // The caller reuses m for each operation, so old results are wiped here; a perm of 0 then means
  // no image found yet.
  m.perm.assign(nc, 0);
  m.sign.assign(nc, 1);
  m.dist.assign(nc, 0.0);
  for (I4 k = 0; k < nc; ++k) {
    double best = 1.0e10;
    for (I4 j = 0; j < nc; ++j) {
      // dm measures the image as it is and dp the image with its sign flipped. For an orbital
      // (0.6, 0.8) and image (-0.6, -0.8), dm is 2.8 and dp is 0, so the distance is 0 and the
      // sign -1.
      double dm = 0.0, dp = 0.0;
      for (std::size_t r = 0; r < N; ++r) {
        dm += std::fabs(c[r + N * k] - c2[r + N * j]);
        dp += std::fabs(c[r + N * k] + c2[r + N * j]);
      }
      const double d = std::min(dm, dp);
      // The strict test keeps the lowest column when two images are equally near. Nothing here
      // stops two orbitals from choosing the same image; accept tests for that.
      if (d < best) {
        best = d;
        m.dist[k] = d;
        m.perm[k] = j + 1;
        m.sign[k] = dm <= dp ? 1 : -1;
      }
    }
    // This happens when no distance falls below 1.0e10, which includes distances that are not
    // numbers, since they fail the comparison too.
    if (m.perm[k] == 0) return false;
  }
  return true;
}

// The matching must be one to one and each distance within tol. With perm 2, 2 the second orbital
// raises the count of image 2 to 2, and the operation is refused.
bool accept(I4 nc, const Match& m, double tol) {
  std::vector<I4> use(nc, 0);
  for (I4 k = 0; k < nc; ++k) {
    if (++use[m.perm[k] - 1] > 1) return false;
    if (m.dist[k] > tol) return false;
  }
  return true;
}

void print_match(I4 nc, const Match& m, const char* l1, const char* l2) {
  recio::write_list(iout(), l1);
  if (nc > 0) recio::write(iout(), "(16i5)", recio::arr(m.perm.data(), m.perm.size()));
  recio::write_list(iout(), l2);
  if (nc > 0) recio::write(iout(), "(4f19.12)", recio::arr(m.dist.data(), m.dist.size()));
}

// The sign is applied before summing, so that an image which came out negated adds to its orbital
// instead of cancelling it.
void add_images(I4 nc, const Match& m, const double* c2, double* s) {
  const std::size_t N = static_cast<std::size_t>(JOBDIMS.nfb);
  for (I4 k = 0; k < nc; ++k)
    for (std::size_t r = 0; r < N; ++r) s[r + N * k] += m.sign[k] * c2[r + N * (m.perm[k] - 1)];
}

void print_names(const std::vector<I4>& ops) {
  recio::write_list(iout(), "opnam");
  if (ops.empty()) return;
  std::vector<FText<8>> names;
  for (I4 g : ops) names.push_back(SYMTYPES.opnam(g));
  // The 8-character names lie back to back in the vector, so the first address and the count
  // describe the whole list; that is why an empty list has to leave earlier.
  recio::write(iout(), "(8a8)", recio::CTxt{names[0].data(), 8, names.size()});
}

// p(., c..c+n-1) := q(., c..c+n-1) R for the n x n matrix R (leading dimension ldr).
void shell_times(I4 nc, I4 c, I4 n, const double* R, I4 ldr, const double* q, double* p) {
  const std::size_t L = static_cast<std::size_t>(nc);
  for (I4 j = 0; j < n; ++j)
    for (I4 o = 0; o < nc; ++o) {
      // The sum reads all n columns of q for each column of p, so p and q must not overlap.
      double s = 0.0;
      for (I4 i = 0; i < n; ++i) s += q[o + L * (c + i)] * R[i + static_cast<std::size_t>(ldr) * j];
      p[o + L * (c + j)] = s;
    }
}

}  // namespace

// c is the running 0-based column of the current shell, and each case must advance it by exactly
// the shell's function count. For shell types 1, 2, 3 the columns are 0, 1 to 3 and 4 to 9, and
// the next shell starts at 10.
void ROTORBS(const I4& ia, const double* q, double* p, const I4& g, const I4& nc) {
  const std::size_t L = static_cast<std::size_t>(nc);
  I4 c = 0;
  std::vector<double> R;
  for (I4 k = 1; k <= ATSHELLS.nshat(ia); ++k) {
    const I4 lt = ATSHELLS.lshat(ia, k);
    switch (lt) {
      case 1:
        for (I4 o = 0; o < nc; ++o) p[o + L * c] = q[o + L * c];
        c += 1;
        break;
      case 2: shell_times(nc, c, 3, &SYMOPS.symrot(1, 1, g), 3, q, p); c += 3; break;
      case 3: shell_times(nc, c, 6, &SYMOPS.dcrot(1, 1, g), 6, q, p); c += 6; break;
      // f and g shells by their Cartesian matrices, higher shells by theirs from GETROT.
      case 4: shell_times(nc, c, 10, &SHELLROT.fcrot(1, 1, g), 10, q, p); c += 10; break;
      case 5: shell_times(nc, c, 15, &SHELLROT.gcrot(1, 1, g), 15, q, p); c += 15; break;
      default: {
        // The range test keeps the table lookup within 1 to 30; R is rebuilt for each such shell
        // because its size depends on lt.
        const I4 n = lt >= 1 && lt <= 30 ? ANGTAB.NCARTL(lt) : 0, one = 1;
        R.assign(static_cast<std::size_t>(n > 0 ? n * n : 1), 0.0);
        GETROT("ao", R.data(), n, g, lt, one);
        shell_times(nc, c, n, R.data(), n, q, p);
        c += n;
      }
    }
  }
}

// Reads the orbitals, lets SYMORBS change them in memory, and writes them back to the same
// columns. Both ends count, so i1 = 3 and i2 = 7 give nc = 5.
void ZSYMORBS(const I4& i1, const I4& i2) {
  const I4 nc = i2 - i1 + 1;
  const std::int64_t N = JOBDIMS.nfb, ld = fold_block_size();
  std::int64_t p1 = 0, p2 = 0, p3 = 0, p4 = 0, p5 = 0;
  FMALLOC("wk1sym  ", 2, N * nc, p1);
  FMALLOC("wk2sym  ", 2, N * nc, p2);
  // This block serves twice: as scratch for GETORBS and PUTORBS, and in between as the nfb x nc
  // sum of SYMORBS. Its width therefore covers the larger of ntrans and nc.
  FMALLOC("wk3sym  ", 2, N * std::max<std::int64_t>(JOBDIMS.ntrans, nc), p3);
  FMALLOC("wak1sym ", 2, ld * nc, p4);
  FMALLOC("wak2sym ", 2, ld * nc, p5);
  const I4 six = 6;
  GETORBS(six, i1, i2, bw_real(p1), bw_real(p3));
  SYMORBS(nc, bw_real(p1), bw_real(p2), bw_real(p3), bw_real(p4), bw_real(p5));
  PUTORBS(six, i1, i2, bw_real(p1), bw_real(p3));
  FFREE(p5);
  FFREE(p4);
  FFREE(p3);
  FFREE(p2);
  FFREE(p1);
}

void SYMORBS(const I4& nc, double* c, double* c2, double* s, double* w1, double* w2) {
  double tu = 0.0, ts = 0.0;
  TIME1(tu, ts);
  const std::size_t N = static_cast<std::size_t>(JOBDIMS.nfb), tot = N * static_cast<std::size_t>(nc);
  // s gathers the signed images while c stays untouched until the loop over operations ends, so
  // each operation is judged against the same starting orbitals.
  std::fill(s, s + tot, 0.0);
  std::vector<I4> good;
  Match m;
  for (I4 g = 1; g <= SYMOPS.nsymop; ++g) {
    recio::write(iout(), "(a,i5)", " ********** Nop ", g);
    images(nc, g, c, c2, w1, w2);
    if (!match(nc, c, c2, m)) continue;
    print_match(nc, m, "isort(i),i=1,npmo", "errn(i),i=1,npmo");
    // A refused operation adds nothing to s and is not counted in good, which keeps the later
    // division right.
    if (!accept(nc, m, widened(1.0e-4f))) continue;
    good.push_back(g);
    add_images(nc, m, c2, s);
  }
  if (good.empty()) {
    GIVEUP();
    recio::write_list(iout(), " SYMORBS: No symmetry operation found !!!");
    SPLAT();
  }
  recio::write_list(iout(), "iopgood(i),i=1,ngood");
  recio::write(iout(), "(16i5)", recio::arr(good.data(), good.size()));
  print_names(good);
  // The divisor is the number of accepted operations, not the group order: with 4 accepted out of
  // 6, each sum is divided by 4.
  const double nf = static_cast<double>(good.size());
  double err = 0.0;
  for (std::size_t i = 0; i < tot; ++i) {
    s[i] /= nf;
    const double d = c[i] - s[i];
    // The magnitudes are compared but the signed difference is kept, so the printed error can be
    // negative.
    if (std::fabs(d) > std::fabs(err)) err = d;
  }
  std::copy(s, s + tot, c);
  recio::write_list(iout(), " Maximum symmetrization error ", err);
  TIME2(tu, ts, " Sym Orbs ");
}

void OLDSYMORBS(double* c, double* c2, double* s, double* w1, double* w2) {
  double tu = 0.0, ts = 0.0;
  TIME1(tu, ts);
  const I4 nc = JOBDIMS.nocc, nop = SYMOPS.nsymop;
  const std::size_t N = static_cast<std::size_t>(JOBDIMS.nfb), tot = N * static_cast<std::size_t>(nc);
  std::fill(s, s + tot, 0.0);
  std::vector<I4> list(nop);
  // Here the list keeps its full length and a refused operation becomes 0, so the first printout
  // shows the refusals in place; the zeros are dropped before the names are looked up.
  for (I4 g = 1; g <= nop; ++g) list[g - 1] = g;
  I4 nfound = 0;
  Match m;
  for (I4 g = 1; g <= nop; ++g) {
    recio::write(iout(), "(a,i5)", " ********** Nop ", g);
    images(nc, g, c, c2, w1, w2);
    if (!match(nc, c, c2, m)) {
      list[g - 1] = 0;
      continue;
    }
    print_match(nc, m, "isort(i),i=1,nocc", "errn(i),i=1,nocc");
    if (!accept(nc, m, widened(1.0e-3f))) {
      list[g - 1] = 0;
      continue;
    }
    ++nfound;
    add_images(nc, m, c2, s);
  }
  recio::write_list(iout(), "iopgood(i),i=1,nsymop");
  recio::write(iout(), "(16i5)", recio::arr(list.data(), list.size()));
  std::vector<I4> good;
  for (I4 g : list)
    if (g != 0) good.push_back(g);
  print_names(good);
  // With no accepted operation s is still zero, so c is left as it came in. Unlike SYMORBS this is
  // not fatal, and the unchanged orbitals are still written.
  if (nfound > 0) {
    for (std::size_t i = 0; i < tot; ++i) c[i] = s[i] / nfound;
  }
  // Only the occupied columns change; the rest of the stored orbitals stay as they are.
  std::vector<double> w(N * static_cast<std::size_t>(std::max(JOBDIMS.ntrans, nc)));
  const I4 six = 6, one = 1;
  PUTORBS(six, one, nc, c, w.data());
  TIME2(tu, ts, " Sym Orbs ");
}

// Builds the occupied overlap c' S c, diagonalises it, and multiplies c by its inverse square
// root. Both a and b are overwritten several times, so the order of the steps matters.
void SYMORTH(double* a, double* c, double* b) {
  double tu = 0.0, ts = 0.0;
  TIME1(tu, ts);
  const I4 n = JOBDIMS.nfb, nocc = JOBDIMS.nocc, zero = 0;
  const std::size_t N = static_cast<std::size_t>(n);
  std::vector<double> w(N * static_cast<std::size_t>(std::max(JOBDIMS.ntrans, nocc)));
  const I4 six = 6, two = 2, one = 1;
  GETORBS(six, one, nocc, c, w.data());
  RDSTRIP(n, n, two, zero, a);
  // b := S c; a := c' b (nocc x nocc, leading dimension n).
  for (I4 j = 0; j < nocc; ++j)
    for (std::size_t i = 0; i < N; ++i) {
      double t = 0.0;
      for (std::size_t k = 0; k < N; ++k) t += a[i + N * k] * c[k + N * j];
      b[i + N * j] = t;
    }
  for (I4 j = 0; j < nocc; ++j)
    for (I4 i = 0; i < nocc; ++i) {
      double t = 0.0;
      for (std::size_t k = 0; k < N; ++k) t += c[k + N * i] * b[k + N * j];
      a[i + N * j] = t;
    }
  std::vector<double> e(static_cast<std::size_t>(std::max(nocc, 1)));
  std::vector<I4> cls(static_cast<std::size_t>(std::max(nocc, 1)), 1);
  // All orbitals get class 1, so the overlap is treated as one block. From here on the columns of
  // a are used as eigenvectors and e as the eigenvalues.
  ZDIABLK(zero, zero, nocc, a, n, e.data(), cls.data());
  // The next step divides by the square root of each eigenvalue. Small values mean nearly
  // dependent orbitals and large factors: at the cutoff of 0.1 the factor is already about 3.16.
  for (I4 k = 0; k < nocc; ++k)
    if (e[k] < widened(0.1f)) {
      GIVEUP();
      recio::write_list(iout(), " Too small eigenvalue in symorth");
      recio::write_list(iout(), " cutoff value is ", widened(0.1f));
      recio::write_list(iout(), " eigenvalues are ");
      recio::write(iout(), "(8f9.5)", recio::arr(e.data(), static_cast<std::size_t>(nocc)));
      SPLAT();
    }
  // b becomes the inverse square root of the overlap. For two orbitals overlapping by 0.5 the
  // eigenvalues are 0.5 and 1.5, giving about 1.115 on the diagonal and -0.299 off it.
  for (I4 j = 0; j < nocc; ++j)
    for (I4 i = 0; i < nocc; ++i) {
      double t = 0.0;
      for (I4 k = 0; k < nocc; ++k) t += a[i + N * k] * a[j + N * k] / std::sqrt(e[k]);
      b[i + N * j] = t;
    }
  double d = 0.0;
  for (I4 j = 0; j < nocc; ++j)
    for (std::size_t i = 0; i < N; ++i) {
      double t = 0.0;
      for (I4 k = 0; k < nocc; ++k) t += c[i + N * k] * b[k + N * j];
      // The eigenvectors in a are no longer needed once b is built, so a takes the new orbitals
      // while c keeps the old ones for the difference sum.
      a[i + N * j] = t;
      d += (t - c[i + N * j]) * (t - c[i + N * j]);
    }
  recio::write_list(iout(), " Sym_Orth Sum_Sqr_Diff ", d);
  PUTORBS(six, one, nocc, a, w.data());
  TIME2(tu, ts, " Sym Orth ");
}

}  // namespace tarvex
