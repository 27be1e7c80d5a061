// Boys localisation.
#include "localize/boys.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>

#include "core/farray.h"
#include "files/orbcols.h"
#include "files/strip_store.h"
#include "frame/fatal.h"
#include "frame/memory.h"
#include "frame/timing.h"
#include "localize/locutil.h"
#include "numlib/blasnames.h"
#include "print/matprint.h"
#include "recio/recio.h"
#include "state/blocks.h"

namespace tarvex {

namespace {

using I4 = std::int32_t;
using Pairs = std::vector<std::pair<I4, I4>>;

FArray<double, MXBF> g_w1, g_w2;

I4 iout() { return IOUNIT.iout; }
void blank() { recio::write_list(iout()); }
std::size_t col(I4 n, I4 j) { return static_cast<std::size_t>(n) * static_cast<std::size_t>(j - 1); }
double& el(double* a, I4 ld, I4 i, I4 j) { return a[(i - 1) + col(ld, j)]; }

// Sum over all ordered pairs of squared centroid distances; the centroids of orbital k at
// x[(k - 1) ld] and so on.
double boys_sum(I4 n, I4 ld, const double* x, const double* y, const double* z) {
  const std::size_t d = static_cast<std::size_t>(ld);
  double b = 0.0;
  for (std::size_t k = 0; k < static_cast<std::size_t>(n); ++k)
    for (std::size_t l = 0; l < static_cast<std::size_t>(n); ++l) {
      const double dx = x[k * d] - x[l * d];
      const double dy = y[k * d] - y[l * d];
      const double dz = z[k * d] - z[l * d];
      b += dx * dx + dy * dy + dz * dz;
    }
  return b;
}

double boys_sum(I4 n, const double* x, const double* y, const double* z) { return boys_sum(n, n + 1, x, y, z); }

// Four reals: one AVX register, two SSE registers on machines without AVX. In the packed
// dipole matrices the x, y and z elements and a zero.
typedef double Quad __attribute__((vector_size(32), aligned(32), may_alias));

// Plane rotations of pairs of quads: u := cs u + sn v, v := cs v - sn u, lane by lane, each lane
// rounded as the scalar expression.
[[gnu::always_inline]] inline void rotate_quads(Quad* __restrict u, Quad* __restrict v, std::size_t m, double cs,
                                                double sn) {
  const Quad c = {cs, cs, cs, cs}, s = {sn, sn, sn, sn};
  for (std::size_t e = 0; e < m; ++e) {
    const Quad a = u[e], b = v[e];
    u[e] = c * a + s * b;
    v[e] = c * b - s * a;
  }
}

// The lower triangles of the three dipole matrices, by rows, one quad per element: element
// (i, j), i >= j, of matrix d at q[i (i - 1) / 2 + j - 1][d]. A symmetric matrix is held once (the
// three fit a core's cache at 160 orbitals), the first j - 1 elements of row j are one run, and a
// rotation of k and l touches two runs, the part of one column between them and the two columns
// below them.
inline std::size_t tri(I4 i, I4 j) {
  return static_cast<std::size_t>(i) * static_cast<std::size_t>(i - 1) / 2 + static_cast<std::size_t>(j - 1);
}

// Rows and columns k and l of the packed matrices rotated by (cs, sn), as ROT2X2 does it on the
// whole matrices. The 2 x 2 block is rotated as columns, then as rows; its off-diagonal element
// is taken from column k.
__attribute__((target_clones("avx2", "default"))) void rotate_packed(I4 n, I4 k, I4 l, double cs, double sn,
                                                                     Quad* q) {
  const I4 lo = std::min(k, l), hi = std::max(k, l);
  // The element of the lower index plays u; with k the higher index the rotation is the inverse.
  const double s = k == lo ? sn : -sn;
  Quad* rhi = q + tri(hi, 1);
  rotate_quads(q + tri(lo, 1), rhi, static_cast<std::size_t>(lo - 1), cs, s);
  std::size_t e = tri(lo + 1, lo);
  for (I4 j = lo + 1; j < hi; e += static_cast<std::size_t>(j), ++j) rotate_quads(q + e, rhi + (j - 1), 1, cs, s);
  const std::size_t gap = static_cast<std::size_t>(hi - lo);
  for (I4 j = hi + 1; j <= n; ++j) {
    e += static_cast<std::size_t>(j - 1);
    rotate_quads(q + e, q + e + gap, 1, cs, s);
  }
  Quad& dkk = q[tri(k, k)];
  Quad& dll = q[tri(l, l)];
  Quad& dkl = q[tri(hi, lo)];
  const Quad c4 = {cs, cs, cs, cs}, s4 = {sn, sn, sn, sn};
  const Quad akk = dkk, akl = dkl, all = dll;
  const Quad ckk = c4 * akk + s4 * akl, clk = c4 * akl + s4 * all;
  const Quad ckl = c4 * akl - s4 * akk, cll = c4 * all - s4 * akl;
  dkk = c4 * ckk + s4 * clk;
  dkl = c4 * clk - s4 * ckk;
  dll = c4 * cll - s4 * ckl;
}

// One 2x2 rotation as the orbitals take it: columns k and l of u.
struct Turn {
  I4 k, l;
  double cs, sn;
};

// Rotations applied to u (n x n) a band of rows at a time, each band staying in cache through
// the whole list.
__attribute__((target_clones("avx2", "default"))) void apply_turns(I4 n, const Turn* t, std::size_t m, double* u) {
  constexpr I4 band = 32;
  double* col1 = u;
  for (I4 r0 = 0; r0 < n; r0 += band) {
    const I4 len = std::min(band, n - r0);
    const std::size_t nq = static_cast<std::size_t>(len / 4);
    for (std::size_t i = 0; i < m; ++i) {
      double* uk = col1 + r0 + col(n, t[i].k);
      double* ul = col1 + r0 + col(n, t[i].l);
      const double cs = t[i].cs, sn = t[i].sn;
      // Quads first (copied in and out: a column need not start on a 32-byte boundary), the
      // rest of the band one real at a time.
      for (std::size_t e = 0; e < nq; ++e) {
        Quad a, b;
        __builtin_memcpy(&a, uk + 4 * e, sizeof a);
        __builtin_memcpy(&b, ul + 4 * e, sizeof b);
        const Quad c4 = {cs, cs, cs, cs}, s4 = {sn, sn, sn, sn};
        const Quad na = c4 * a + s4 * b, nb = c4 * b - s4 * a;
        __builtin_memcpy(uk + 4 * e, &na, sizeof na);
        __builtin_memcpy(ul + 4 * e, &nb, sizeof nb);
      }
      for (I4 r = 4 * static_cast<I4>(nq); r < len; ++r) {
        const double a = uk[r], b = ul[r];
        uk[r] = cs * a + sn * b;
        ul[r] = cs * b - sn * a;
      }
    }
  }
}

// The work of one call of the sweeps: the dipole matrices packed, and the rotation u of the
// orbitals since the last store, which starts as the unit matrix; the orbitals take it when
// the call is done (C := C u, one matrix product in place of a rotation of C per pair). The
// rotations of u are gathered and applied a batch at a time, so that u stays out of the cache
// the sweep works in.
class SweepRotation {
 public:
  explicit SweepRotation(I4 n) : n_(n), diag_(3 * static_cast<std::size_t>(n)) {
    const std::int64_t nn = static_cast<std::int64_t>(n) * n;
    FMALLOC("rotnboys", 2, nn + 4, iu_);
    FMALLOC("rotcboys", 2, static_cast<std::int64_t>(JOBDIMS.nfb) * n, iw_);
    FMALLOC("diptboys", 2, 2 * (nn + n) + 4, ip_);
    // The quads and u on 32-byte boundaries.
    q_ = reinterpret_cast<Quad*>(aligned32(bw_real(ip_)));
    u_ = aligned32(bw_real(iu_));
    turns_.reserve(kBatch);
  }
  ~SweepRotation() {
    FFREE(ip_);
    FFREE(iw_);
    FFREE(iu_);
  }
  SweepRotation(const SweepRotation&) = delete;
  SweepRotation& operator=(const SweepRotation&) = delete;

  // u := 1 and the dipole matrices packed.
  void load(const double* x, const double* y, const double* z) {
    unit();
    pack(x, y, z);
  }
  void pack(const double* x, const double* y, const double* z) {
    Quad* q = q_;
    for (I4 i = 1; i <= n_; ++i)
      for (I4 j = 1; j <= i; ++j, ++q) {
        const std::size_t e = (i - 1) + col(n_, j);
        *q = Quad{x[e], y[e], z[e], 0.0};
      }
  }
  void unpack(double* x, double* y, double* z) const {
    const Quad* q = q_;
    for (I4 i = 1; i <= n_; ++i)
      for (I4 j = 1; j <= i; ++j, ++q) {
        const std::size_t e = (i - 1) + col(n_, j), f = (j - 1) + col(n_, i);
        x[e] = x[f] = (*q)[0];
        y[e] = y[f] = (*q)[1];
        z[e] = z[f] = (*q)[2];
      }
  }
  // u := u t for an n x n t; w: n x n work.
  void follow(const double* t, double* w) {
    flush();
    SGEMM("n", "n", n_, n_, n_, 1.0, u(), n_, t, n_, 0.0, w, n_);
    std::copy(w, w + static_cast<std::size_t>(n_) * static_cast<std::size_t>(n_), u());
  }

  // The 2x2 rotation of orbitals k and l: its angle from the centroids and the coupling, then the
  // dipole matrices rotated and the rotation kept for u.
  void rotate(I4 k, I4 l, double& sn, double& theta) {
    const Quad &qk = q_[tri(k, k)], &ql = q_[tri(l, l)], &qkl = q_[tri(std::max(k, l), std::min(k, l))];
    double a[3] = {qk[0], qk[1], qk[2]}, b[3] = {ql[0], ql[1], ql[2]}, cc[3] = {qkl[0], qkl[1], qkl[2]};
    double cs = 0.0;
    DO2X2(k, l, a, b, cc, cs, sn, theta);
    rotate_packed(n_, k, l, cs, sn, q_);
    turns_.push_back({k, l, cs, sn});
    if (turns_.size() == kBatch) flush();
  }

  // The Boys sum of the packed matrices.
  double sum() {
    double* dx = diag_.data();
    double *dy = dx + n_, *dz = dy + n_;
    for (I4 i = 1; i <= n_; ++i) {
      const Quad& d = q_[tri(i, i)];
      dx[i - 1] = d[0];
      dy[i - 1] = d[1];
      dz[i - 1] = d[2];
    }
    return boys_sum(n_, 1, dx, dy, dz);
  }

  // C := C u and the dipole matrices unpacked.
  void store(double* c, double* x, double* y, double* z) {
    flush();
    const I4 nfb = JOBDIMS.nfb;
    double* w = bw_real(iw_);
    SGEMM("n", "n", nfb, n_, n_, 1.0, c, nfb, u(), n_, 0.0, w, nfb);
    std::copy(w, w + static_cast<std::size_t>(nfb) * static_cast<std::size_t>(n_), c);
    unpack(x, y, z);
  }

 private:
  static constexpr std::size_t kBatch = 4096;  // rotations gathered before u takes them

  static double* aligned32(double* a) {
    const auto at = reinterpret_cast<std::uintptr_t>(a);
    return a + ((32 - at % 32) % 32) / 8;
  }
  double* u() { return u_; }
  void unit() {
    double* uu = u();
    std::fill(uu, uu + static_cast<std::size_t>(n_) * static_cast<std::size_t>(n_), 0.0);
    for (I4 i = 1; i <= n_; ++i) el(uu, n_, i, i) = 1.0;
  }
  void flush() {
    apply_turns(n_, turns_.data(), turns_.size(), u());
    turns_.clear();
  }

  I4 n_;
  std::int64_t iu_ = 0, iw_ = 0, ip_ = 0;
  Quad* q_ = nullptr;
  double* u_ = nullptr;
  std::vector<double> diag_;
  std::vector<Turn> turns_;
};

void print_dipoles(I4 n, const double* x, const double* y, const double* z) {
  const char* titles[3] = {" Dipole Moment : <| Rx |> ", " Dipole Moment : <| Ry |> ", " Dipole Moment : <| Rz |> "};
  const double* m[3] = {x, y, z};
  std::vector<double> row(static_cast<std::size_t>(n));
  for (int d = 0; d < 3; ++d) {
    blank();
    recio::write_list(iout(), titles[d]);
    for (I4 i = 1; i <= n; ++i) {
      for (I4 j = 1; j <= n; ++j) row[static_cast<std::size_t>(j - 1)] = m[d][(i - 1) + col(n, j)];
      recio::write(iout(), "(9F8.5)", recio::arr(row.data(), row.size()));
    }
  }
}

void header_lines() {
  blank();
  recio::write_line(iout(), "  Iter            Sum of Sqr       maximum");
  recio::write_line(iout(), "                 of distances     rotation");
  recio::write_line(iout(), "  ----        ------------------  --------");
}

}  // namespace

double* rot_scratch1() { return g_w1.data(); }
double* rot_scratch2() { return g_w2.data(); }

std::int32_t localize_sweeps() { return JOBOPTS.iopt(150) < 1 ? 40 : JOBOPTS.iopt(150); }

void localize_pairs(std::int32_t n, bool ordered, std::vector<std::pair<std::int32_t, std::int32_t>>& pairs) {
  pairs.clear();
  if (ordered) {
    for (I4 k = 1; k <= n; ++k)
      for (I4 l = 1; l <= k - 1; ++l) pairs.emplace_back(k, l);
    return;
  }
  I4 idum = 1;
  double u = 0.0;
  for (I4 dk = 1; dk <= n; ++dk) {
    RAN1(idum, u);
    const I4 k = static_cast<I4>(n * u);
    if (k == 0 || k > n) continue;
    for (I4 dl = 1; dl <= n; ++dl) {
      RAN1(idum, u);
      const I4 l = static_cast<I4>(n * u);
      if (l == 0 || l > n || l == k) continue;
      pairs.emplace_back(k, l);
    }
  }
}

void store_localized(std::int32_t n, std::int32_t i1, std::int32_t i2, std::int64_t nsq, double* c) {
  const I4 nfb = JOBDIMS.nfb;
  std::int64_t it = 0;
  double t1 = 0, t2 = 0;
  if (HAMTYPE.iordlc == 1) {
    FMALLOC("tempboys", 2, static_cast<std::int64_t>(nfb) * nfb, it);
    TIME1(t1, t2);
    ORDBOYS(n, c, bw_real(it));
    TIME2(t1, t2, "order Boys");
    FFREE(it);
  }
  FMALLOC("tempboys", 2, nsq, it);
  PUTORBS(6, i1, i2, c, bw_real(it));
  FFREE(it);
}

void check_final_rotation(double maxrot, double cutoff) {
  if (maxrot <= cutoff) return;
  if (maxrot >= 10000.0 * cutoff) {
    GIVEUP();
    blank();
    recio::write_list(iout(), " Fail to obtain convergence");
    recio::write_list(iout(), "    final rotation  :", maxrot);
    recio::write_list(iout(), "    cutoff rotation :", cutoff);
    recio::write_list(iout(), "   (cutoff rotation = cut(13))");
    blank();
    SPLAT();
  }
  blank();
  recio::write_list(iout(), " Warning : Fail to obtain convergence");
  recio::write_list(iout(), "           final rotation  :", maxrot);
  recio::write_list(iout(), "           cutoff rotation :", cutoff);
  blank();
  recio::write_list(iout(), " Final rotation is still small enough.");
  recio::write_list(iout(), " So keep on computing...");
  blank();
}

void GETBOYS(const std::int32_t& i1, const std::int32_t& i2) {
  const I4 n = i2 - i1 + 1;
  if (n <= 1) return;
  const I4 nfb = JOBDIMS.nfb, p = JOBOPTS.iprt(150);
  const std::int64_t nn = static_cast<std::int64_t>(n) * n, nc = static_cast<std::int64_t>(nfb) * n;
  const std::int64_t nsq = static_cast<std::int64_t>(nfb) * std::max(nfb, JOBDIMS.ntrans);
  double t1 = 0, t2 = 0, u1 = 0, u2 = 0;

  std::int64_t ic = 0, it = 0;
  FMALLOC("evslboys", 2, nc, ic);
  double* c = bw_real(ic);
  FMALLOC("tempboys", 2, nsq, it);
  GETORBS(6, i1, i2, c, bw_real(it));
  FFREE(it);

  std::int64_t ix = 0, iy = 0, iz = 0, isv = 0;
  FMALLOC("dip1boys", 2, nn, ix);
  FMALLOC("dip2boys", 2, nn, iy);
  FMALLOC("dip3boys", 2, nn, iz);
  double *x = bw_real(ix), *y = bw_real(iy), *z = bw_real(iz);
  FMALLOC("sevboys ", 2, nc, isv);
  FMALLOC("tempboys", 2, static_cast<std::int64_t>(nfb) * nfb, it);
  TIME1(t1, t2);
  MODIP(n, c, bw_real(isv), bw_real(it), x, y, z);
  TIME2(t1, t2, " MO dipole");
  FFREE(it);
  FFREE(isv);

  I4 iter = 0, nconv = 0;
  const double cutoff = CUTOFFS.cut(13);
  double maxrot = 0.0, sumsq = 0.0;
  TIME1(u1, u2);
  for (I4 round = 1; round <= 1200; ++round) {
    TIME1(t1, t2);
    DOBOYS(n, iter, nconv, cutoff, maxrot, sumsq, c, x, y, z);
    TIME2(t1, t2, "  2x2 Boys");
    if (nconv > 5 || iter > 1200) break;
    std::int64_t j1 = 0, j2 = 0, j3 = 0, jk = 0, jp = 0;
    FMALLOC("tmp1boys", 2, nc, j1);
    FMALLOC("tmp2boys", 2, nn, j2);
    FMALLOC("tmp3boys", 2, nn, j3);
    FMALLOC("tmp3boys", 2, nn, jk);
    FMALLOC("tmp3boys", 2, nn, jp);
    TIME1(t1, t2);
    UNIBOYS(n, iter, nconv, cutoff, maxrot, sumsq, c, x, y, z, bw_real(j1), bw_real(j2), bw_real(j3), bw_real(jk),
            bw_real(jp));
    TIME2(t1, t2, "  Uni Boys");
    FFREE(jp);
    FFREE(jk);
    FFREE(j3);
    FFREE(j2);
    FFREE(j1);
    if (nconv > 5 || iter > 1200) break;
  }
  TIME2(u1, u2, "  Boysiter");

  if (p > 1) recio::write(iout(), "(A,I5,1PE22.12,1PE10.1)", " Iter, Sum_of_SQR, Max(Rot) ", iter, sumsq, maxrot);
  check_final_rotation(maxrot, cutoff);

  if (HAMTYPE.ixtrlc == 1) {
    FMALLOC("tempboys", 2, static_cast<std::int64_t>(nfb) * nfb, it);
    TIME1(t1, t2);
    ORDBOYS(n, c, bw_real(it));
    TIME2(t1, t2, "order Boys");
    const std::int64_t nw = static_cast<std::int64_t>(nfb) * 2 * std::max(ATOMORBS.nbfat, 1);
    std::int64_t k1 = 0, k2 = 0;
    FMALLOC("tmpxtrlo", 2, nw, k1);
    FMALLOC("tmp2xtrl", 2, nw, k2);
    TIME1(t1, t2);
    XTRLOCO(n, bw_real(it), c, bw_real(k1), bw_real(k2));
    TIME2(t1, t2, "extra Loco");
    FFREE(k2);
    FFREE(k1);
    FFREE(it);
  }
  store_localized(n, i1, i2, nsq, c);
  FFREE(iz);
  FFREE(iy);
  FFREE(ix);
  FFREE(ic);
}

void MODIP(const std::int32_t& n, const double* c, double* w, double* t, double* x, double* y, double* z) {
  const I4 nfb = JOBDIMS.nfb;
  double* out[3] = {x, y, z};
  for (I4 d = 0; d < 3; ++d) {
    RDSTRIP(nfb, nfb, 26 + d, 0, t);
    SGEMM("n", "n", nfb, n, nfb, 1.0, t, nfb, c, nfb, 0.0, w, nfb);
    SGEMM("t", "n", n, n, nfb, 1.0, c, nfb, w, nfb, 0.0, out[d], n);
  }
}

void DOBOYS(const std::int32_t& n, std::int32_t& iter, std::int32_t& nconv, const double& cutoff, double& maxrot,
            double& sumsq, double* c, double* x, double* y, double* z) {
  const I4 p = JOBOPTS.iprt(150), nsweep = localize_sweeps(), iter0 = iter;
  if (p > 5) print_dipoles(n, x, y, z);
  sumsq = boys_sum(n, x, y, z);
  if (iter0 == 0 && p > 1) {
    header_lines();
    recio::write(iout(), "(2I5,1PE22.12)", iter, nconv, sumsq);
  }
  Pairs pairs;
  SweepRotation rot(n);
  rot.load(x, y, z);
  for (I4 s = 1; s <= nsweep; ++s) {
    localize_pairs(n, iter0 == 0, pairs);
    ++iter;
    maxrot = 0.0;
    for (const auto& [k, l] : pairs) {
      double sn = 0.0, theta = 0.0;
      rot.rotate(k, l, sn, theta);
      maxrot = std::max(maxrot, std::fabs(sn));
    }
    const double b = rot.sum();
    if (iter > iter0 + 2) nconv = maxrot < cutoff ? nconv + 1 : 0;
    if (p > 1) recio::write(iout(), "(2I5,1PE22.12,1PE10.1,1PE10.1)", iter, nconv, b, maxrot, sumsq - b);
    if (nconv > 5) break;
    sumsq = b;
  }
  rot.store(c, x, y, z);
}

void UNIBOYS(const std::int32_t& n, std::int32_t& iter, std::int32_t& nconv, const double& cutoff, double& maxrot,
             double& sumsq, double* c, double* x, double* y, double* z, double* w1, double* w2, double* w3,
             double* k, double* p) {
  const I4 ip = JOBOPTS.iprt(150), nsweep = localize_sweeps(), iter0 = iter;
  const std::size_t nn = static_cast<std::size_t>(n) * static_cast<std::size_t>(n);
  const double tiny = double(1.0e-20f), cap = double(0.1f);
  sumsq = boys_sum(n, x, y, z);
  I4 t = 0;
  Pairs pairs;
  localize_pairs(n, true, pairs);
  std::vector<double> angles(pairs.size());
  SweepRotation rot(n);
  rot.load(x, y, z);
  for (I4 s = 1; s <= nsweep; ++s) {
    ++t;
    ++iter;
    maxrot = 0.0;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
      double sn = 0.0, theta = 0.0;
      rot.rotate(pairs[i].first, pairs[i].second, sn, theta);
      angles[i] = theta;
      maxrot = std::max(maxrot, std::fabs(theta));
    }
    // K after the sweep, out of the sweep's cache.
    std::fill(k, k + nn, 0.0);
    for (std::size_t i = 0; i < pairs.size(); ++i) {
      el(k, n, pairs[i].first, pairs[i].second) = -angles[i];
      el(k, n, pairs[i].second, pairs[i].first) = angles[i];
    }
    if (s == 1) std::copy(k, k + nn, p);
    double a = 0.0, b = 0.0, cc = 0.0;
    for (std::size_t e = 0; e < nn; ++e) {
      a += k[e] * k[e];
      b += p[e] * k[e];
      cc += p[e] * p[e];
    }
    std::copy(k, k + nn, p);
    // Both only printed; kept finite when a sweep made no rotation.
    const double cosang = a * cc > 0.0 ? std::clamp(b / std::sqrt(a * cc), -1.0, 1.0) : 0.0;
    const double r = cc > 0.0 ? 1.0 - b / cc : 0.0;
    const double q = std::fabs(r) > tiny ? 1.0 / r : 0.0;
    const double dd = a + cc - 2.0 * b;
    double t1 = 0.0, t2 = 1.0;
    if (dd > tiny) {
      t1 = (a - b) / dd;
      t2 = (cc - b) / dd;
    }
    double bs = rot.sum();
    if (t >= 3 && t2 > 1.0) {
      t = -1;
      const double sc = -t1;
      for (std::size_t e = 0; e < nn; ++e) k[e] *= sc;
      if (std::fabs(sc) * maxrot > cap) {
        const double f = cap / (std::fabs(sc) * maxrot);
        for (std::size_t e = 0; e < nn; ++e) k[e] *= f;
      }
      I4 nterm = 0;
      double err = 0.0;
      const double tol = double(1.0e-16f);
      EXPMTX2(n, nterm, tol, err, k, w1, w2, w3);
      if (ip > 1) recio::write_list(iout(), " expmtx ", err);
      // The orbitals take the step with the sweeps' rotation, C := C (u U), at the end.
      rot.follow(k, w2);
      rot.unpack(x, y, z);
      for (double* m : {x, y, z}) {
        SGEMM("n", "n", n, n, n, 1.0, m, n, k, n, 0.0, w2, n);
        SGEMM("t", "n", n, n, n, 1.0, k, n, w2, n, 0.0, m, n);
      }
      rot.pack(x, y, z);
      const double bnew = boys_sum(n, x, y, z);
      if (ip > 1) {
        recio::write_list(iout(), " C2 Cos ", t2, cosang);
        recio::write_list(iout(), " gmid gdiff ", bs, bnew - bs);
      }
      bs = bnew;
    }
    if (iter > iter0 + 2) nconv = maxrot < cutoff ? nconv + 1 : 0;
    if (ip == 2)
      recio::write(iout(), "(2I5,1PE22.12,1PE10.1,1PE10.1)", iter, nconv, bs, maxrot, sumsq - bs);
    else if (ip > 2)
      recio::write(iout(), "(2I5,1PE22.12,1PE10.1,1PE10.1,1PE10.1)", iter, nconv, bs, maxrot, t2, q);
    if (nconv > 5) break;
    sumsq = bs;
  }
  rot.store(c, x, y, z);
}

void DO2X2(const std::int32_t& /*k*/, const std::int32_t& /*l*/, double* a, double* b, double* c, double& cs,
           double& sn, double& theta) {
  double d[3];
  for (int i = 0; i < 3; ++i) d[i] = a[i] - b[i];
  double aa = 0.0, cd = 0.0;
  for (int i = 0; i < 3; ++i) aa += 4.0 * c[i] * c[i] - d[i] * d[i];
  for (int i = 0; i < 3; ++i) cd += c[i] * d[i];
  const double eps = double(1.0e-12f);
  aa = aa < 0.0 ? aa - eps : aa + eps;
  const double alpha = 0.5 * std::atan(-4.0 * cd / aa);
  auto f = [&](double phi) {
    double s = 0.0;
    for (int i = 0; i < 3; ++i) {
      const double v = 2.0 * std::sin(phi) * c[i] + std::cos(phi) * d[i];
      s += v * v;
    }
    return s;
  };
  const double alt = alpha + 0.5 * std::numbers::pi;
  // f(alt) from the sine and cosine of alpha (sin alt = cos alpha, cos alt = -sin alpha up to the
  // rounding of alt and of the library, far below 1e-13 of the scale); f(alt) itself only where
  // the two objectives are that close, so the choice is the one f(alt) makes.
  const double sa = std::sin(alpha), ca = std::cos(alpha);
  double fa = 0.0, fb = 0.0, scale = 0.0;
  for (int i = 0; i < 3; ++i) {
    const double va = 2.0 * sa * c[i] + ca * d[i], vb = 2.0 * ca * c[i] - sa * d[i];
    const double m = 2.0 * std::fabs(c[i]) + std::fabs(d[i]);
    fa += va * va;
    fb += vb * vb;
    scale += m * m;
  }
  const bool turn = std::fabs(fa - fb) > 1.0e-13 * scale ? fa < fb : fa < f(alt);
  const double phi = turn ? alt : alpha;
  // From a local, so that the sine and cosine come from one call.
  const double half = 0.5 * phi;
  theta = half;
  cs = std::cos(half);
  sn = std::sin(half);
  const double c2 = cs * cs, s2 = sn * sn, cssn = cs * sn;
  for (int i = 0; i < 3; ++i) {
    const double ai = a[i], bi = b[i], ci = c[i];
    a[i] = c2 * ai + s2 * bi + 2.0 * cssn * ci;
    b[i] = s2 * ai + c2 * bi - 2.0 * cssn * ci;
    c[i] = cssn * (bi - ai) + (c2 - s2) * ci;
  }
}

void ROT2X2(const std::int32_t& k1, const std::int32_t& k2, const std::int32_t& i, const std::int32_t& j,
            const double& cs, const double& sn, const std::int32_t& mode, double* a, const std::int32_t& lda,
            double* /*w1*/, double* /*w2*/) {
  // Columns i and j, then (mode 2) rows i and j, each pair of elements rotated in place.
  double* ai = &el(a, lda, 1, i);
  double* aj = &el(a, lda, 1, j);
  const double c = cs, s = sn;
  for (I4 r = k1 - 1; r < k2; ++r) {
    const double u = ai[r], v = aj[r];
    ai[r] = c * u + s * v;
    aj[r] = c * v - s * u;
  }
  if (mode == 1) return;
  const std::size_t ld = static_cast<std::size_t>(lda);
  double* ri = &el(a, lda, i, 1);
  double* rj = &el(a, lda, j, 1);
  for (std::size_t r = static_cast<std::size_t>(k1 - 1); r < static_cast<std::size_t>(k2); ++r) {
    const double u = ri[r * ld], v = rj[r * ld];
    ri[r * ld] = c * u + s * v;
    rj[r * ld] = c * v - s * u;
  }
}

void EXPMTX2(const std::int32_t& n, std::int32_t& nterm, const double& tol, double& err, double* k, double* w1,
             double* w2, double* w3) {
  const std::size_t nn = static_cast<std::size_t>(n) * static_cast<std::size_t>(n);
  std::fill(w1, w1 + nn, 0.0);
  std::fill(w2, w2 + nn, 0.0);
  std::fill(w3, w3 + nn, 0.0);
  for (I4 i = 1; i <= n; ++i) el(w1, n, i, i) = el(w2, n, i, i) = 1.0;
  double f = 1.0;
  I4 m = 1;
  err = 0.0;
  for (int term = 1; term <= 40; ++term) {
    f /= m;
    SGEMM("n", "n", n, n, n, 1.0, w2, n, k, n, 0.0, w3, n);
    std::copy(w3, w3 + nn, w2);
    double big = 0.0;
    for (std::size_t e = 0; e < nn; ++e) {
      w1[e] += f * w2[e];
      big = std::max(big, std::fabs(w2[e]));
    }
    err = f * big;
    if (err < tol) break;
    ++m;
  }
  std::copy(w1, w1 + nn, k);
  nterm = m;
}

void FBOYS(double* w1, double* w2, double* w3) {
  if (JOBOPTS.iprt(173) <= 1) return;
  const I4 nfb = JOBDIMS.nfb, nocc = JOBDIMS.nocc;
  if (nocc < 1) return;
  RDSTRIP(nfb, nocc, 6, 0, w1);
  RDSTRIP(nfb, nfb, 4, 0, w3);
  SGEMM("n", "n", nfb, nocc, nfb, 1.0, w3, nfb, w1, nfb, 0.0, w2, nfb);
  SGEMM("t", "n", nocc, nocc, nfb, 1.0, w1, nfb, w2, nfb, 0.0, w3, nfb);
  OUTMAT(" Fock Boys", nfb, nocc, nocc, w3);
}

}  // namespace tarvex
