// Contraction kernels of the gradient accumulation and the per-request contractions.
#include "integrals/gradients/gradkern.h"

#include "integrals/driver/tables.h"

namespace tarvex {

namespace {

using I4 = std::int32_t;
using I8 = std::int64_t;

// The three directions of atom a lie at a, a + kRows and a + 2 * kRows, so every gj and gk passed
// in must have exactly this leading dimension.
constexpr I8 kRows = MXATOM;  // rows of an accumulator

// BUF(f, x) += D1(f, c[A1], c[B1]) D2(f, c[A2], c[B2]) DI(f, ...) over the four component indices
// c = (i, j, k, l); M selects the layout with the direction between bra and ket components.
template <int A1, int B1, int A2, int B2, bool M>
void kernel(I4 n, I4 nc1, I4 nc2, I4 nc3, I4 nc4, const double* di, const double* d1, const double* d2,
            double* buf) {
  if (n <= 0) return;
  // Widened to 64 bits because the offsets below multiply N by up to four component counts and the
  // three directions.
  const I8 N = n;
  const I8 nc[4] = {nc1, nc2, nc3, nc4};
  double* b0 = buf;
  double* b1 = buf + N;
  double* b2 = buf + 2 * N;
  // Distance between the three directions of one component quadruple.
  const I8 xs = M ? N * nc2 * nc1 : N;
  I8 c[4];
  for (c[0] = 0; c[0] < nc1; ++c[0])
    for (c[1] = 0; c[1] < nc2; ++c[1])
      for (c[2] = 0; c[2] < nc3; ++c[2])
        for (c[3] = 0; c[3] < nc4; ++c[3]) {
          // The first index of each density factor runs fastest. For K2413 with nc2 = 3, c[1] = 2
          // and c[3] = 1, D1 is read from N * (2 + 3 * 1) = 5N. The gathers must fill d1 and d2 in
          // this same order.
          const double* p1 = d1 + N * (c[A1] + nc[A1] * c[B1]);
          const double* p2 = d2 + N * (c[A2] + nc[A2] * c[B2]);
          const I8 ket = c[3] + nc4 * c[2];
          // Both layouts start a ket component 3 * nc1 * nc2 * N doubles after the previous one
          // and differ only inside it. With nc1 = nc2 = 3 the directions are 9N apart in the M
          // layout but N apart in the plain one.
          const double* x0 = M ? di + N * (c[1] + nc2 * (c[0] + nc1 * 3 * ket))
                               : di + N * 3 * (c[1] + nc2 * (c[0] + nc1 * ket));
          const double* x1 = x0 + xs;
          const double* x2 = x1 + xs;
          // The item index is innermost, so all arrays are walked with stride one and one density
          // product serves the three directions.
          for (I8 f = 0; f < N; ++f) {
            const double p = p1[f] * p2[f];
            b0[f] += p * x0[f];
            b1[f] += p * x1[f];
            b2[f] += p * x2[f];
          }
        }
}

constexpr int i_ = 0, j_ = 1, k_ = 2, l_ = 3;

}  // namespace

#define TARVEX_GRAD_KERNEL(name, a1, b1, a2, b2, m)                                                   \
  void name(const I4& n, const I4& nc1, const I4& nc2, const I4& nc3, const I4& nc4, const double* di, \
            const double* d1, const double* d2, double* buf) {                                         \
    kernel<a1, b1, a2, b2, m>(n, nc1, nc2, nc3, nc4, di, d1, d2, buf);                                 \
  }
// The shell order in the arguments is that of the digits in the name, less one. It must also match
// the shell numbers given to Quartet::step with the kernel, otherwise a density block is read with
// its indices exchanged.
TARVEX_GRAD_KERNEL(J4321, l_, k_, j_, i_, false)
TARVEX_GRAD_KERNEL(J2143, j_, i_, l_, k_, false)
TARVEX_GRAD_KERNEL(J2143M, j_, i_, l_, k_, true)
TARVEX_GRAD_KERNEL(K1324, i_, k_, j_, l_, false)
TARVEX_GRAD_KERNEL(K1423, i_, l_, j_, k_, false)
TARVEX_GRAD_KERNEL(K2413, j_, l_, i_, k_, false)
TARVEX_GRAD_KERNEL(K2314, j_, k_, i_, l_, false)
TARVEX_GRAD_KERNEL(K1324M, i_, k_, j_, l_, true)
TARVEX_GRAD_KERNEL(K1423M, i_, l_, j_, k_, true)
TARVEX_GRAD_KERNEL(K2413M, j_, l_, i_, k_, true)
TARVEX_GRAD_KERNEL(K2314M, j_, k_, i_, l_, true)
#undef TARVEX_GRAD_KERNEL

void JASSGRAD(const I4& n, const I4& nc1, const I4& nc2, const double* di, const double* d1, double* buf) {
  if (n <= 0) return;
  const I8 N = n;
  for (I8 i = 0; i < nc1; ++i)
    for (I8 j = 0; j < nc2; ++j) {
      // The density and the integrals share the index j + nc2 * i with j fastest. GRASSEMN
      // therefore gathers with the second shell as the row index.
      const double* p = d1 + N * (j + nc2 * i);
      const double* x = di + N * 3 * (j + nc2 * i);
      for (I8 f = 0; f < N; ++f) {
        buf[f] += p[f] * x[f];
        buf[f + N] += p[f] * x[f + N];
        buf[f + 2 * N] += p[f] * x[f + 2 * N];
      }
    }
}

// Needed before each contraction, since the kernels and JASSGRAD add to the buffer. A count of
// zero or less clears nothing.
void ZEROT(const I4& n, double* buf) {
  for (I8 e = 0; e < 3 * static_cast<I8>(n); ++e) buf[e] = 0.0;
}

namespace {
// Several items of a batch may belong to the same atom, so their contributions must be added one
// after another. Splitting this loop over threads would need separate accumulators.
template <bool Marked>
void gout(I4 n, const I4* ind, double* g, const double* buf, double s) {
  const I8 N = n;
  for (I8 f = 0; f < N; ++f) {
    // INTMARK counts items from 1, hence f + 1.
    if (Marked && INTMARK(f + 1) == 0) continue;
    // BFATOM gives a 1-based atom. Atom 5 becomes row 4, and its third direction is g[4 + 2 *
    // kRows].
    const I8 a = BFATOM(ind[f]) - 1;
    for (I8 x = 0; x < 3; ++x) g[a + kRows * x] += s * buf[f + N * x];
  }
}
}  // namespace

void GOUT(const I4& n, const I4* ind, double* g, const double* buf, const double& s) {
  gout<false>(n, ind, g, buf, s);
}
void GOUTK(const I4& n, const I4* ind, double* g, const double* buf, const double& s) {
  gout<true>(n, ind, g, buf, s);
}
void GOUTN(const I4& n, const I4* ind, double* g, const double* buf) {
  const I8 N = n;
  for (I8 f = 0; f < N; ++f) {
    const I8 a = BFATOM(ind[f]) - 1;
    for (I8 x = 0; x < 3; ++x) g[a + kRows * x] += buf[f + N * x];
  }
}

namespace {

// A null array stays null instead of becoming a bogus nonnull pointer once the request's offset is
// added.
const double* slice(const double* a, I8 off) { return a ? a + off : nullptr; }

// The shells of a batch and the two gathers of one request.
struct Quartet {
  // Sizes are copied but all arrays are borrowed. d1, d2 and buf are scratch that every step
  // overwrites, so a result must be added to an accumulator before the next step.
  I4 n;
  const I4* ind[4];
  I4 nc[4];
  double* d1;
  double* d2;
  double* buf;
  const double *den, *dena, *aojk, *atjk, *cvec, *cold;
  GatherFn g1, g2;
  I4 ipair;

  // D1 over shells (a, b) from P, D2 over (c, d) from Q (0-based shell numbers), BUF := kernel.
  void step(int a, int b, int c, int d, KernelFn kern, const double* di) const {
    const I4 spare = 0;
    // The pairs (a, b) and (c, d) fix the index order of d1 and d2, so they must name the same
    // shells as the kernel does.
    g1(n, nc[a], nc[b], ind[a], ind[b], d1, den, dena, cvec, cold, ipair, spare);
    g2(n, nc[c], nc[d], ind[c], ind[d], d2, aojk, atjk, cvec, cold, ipair, spare);
    // Without this clearing, the second exchange permutation would add the first one's result
    // again.
    ZEROT(n, buf);
    kern(n, nc[0], nc[1], nc[2], nc[3], di, d1, d2, buf);
  }
};

// The arguments interleave den, aojk, dena, atjk, while the members are den, dena, aojk, atjk. The
// initializer below reorders them and moves aojk and atjk to the slice of request kreq.
Quartet quartet(I4 n, I4 nc1, I4 nc2, I4 nc3, I4 nc4, double* d1, double* d2, double* buf, const double* den,
                const double* aojk, const double* dena, const double* atjk, const double* cvec,
                const double* cold, const I4* ind1, const I4* ind2, const I4* ind3, const I4* ind4,
                GatherFn g1, GatherFn g2, I4 kreq, I4 ipair) {
  return Quartet{n,    {ind1, ind2, ind3, ind4}, {nc1, nc2, nc3, nc4}, d1,   d2,    buf, den, dena,
                 slice(aojk, aojk_slice(kreq)), slice(atjk, atjk_slice(kreq)), cvec, cold, g1, g2, ipair};
}

}  // namespace

void GRASSEM(const I4& n, const I4& nc1, const I4& nc2, const I4& nc3, const I4& nc4, const I4& icent,
             const double* di, double* d1, double* d2, double* buf, const double* den, const double* aojk,
             const double* dena, const double* atjk, const double* cvec, const double* cold, const I4* ind1,
             const I4* ind2, const I4* ind3, const I4* ind4, const I4& jkwhat, const I4& onj, const I4& onk,
             double* gj, double* gk, GatherFn gather1, GatherFn gather2, const I4& kreq, const I4& ipair) {
  // jkwhat has one value, so at most one of the two is true, and the code after the Coulomb branch
  // can assume exchange.
  const bool coul = jkwhat == 1 && onj == 1, exch = jkwhat == 2 && onk == 1;
  if ((!coul && !exch) || icent < 1 || icent > 4) return;
  const Quartet q = quartet(n, nc1, nc2, nc3, nc4, d1, d2, buf, den, aojk, dena, atjk, cvec, cold, ind1, ind2,
                            ind3, ind4, gather1, gather2, kreq, ipair);
  const I4* at = q.ind[icent - 1];
  if (coul) {
    // Q is gathered over the pair that holds the derivative centre and P over the opposite pair.
    // For icent 3, P covers shells 2 and 1, and Q covers shells 4 and 3.
    if (icent <= 2) q.step(3, 2, 1, 0, J4321, di);
    else q.step(1, 0, 3, 2, J2143M, di);
    const double two = 2.0;
    GOUT(n, at, gj, buf, two);
    return;
  }
  // Two permutations of the exchange pairing, each added to the centre's atom.
  struct Pair {
    int a, b, c, d;
    KernelFn kern;
  };
  // Row icent - 1 lists the shells of D1, the shells of D2 and the matching kernel. In every row
  // the derivative shell is in the Q pair: for icent 4 that is (1, 3) and then (0, 3), both
  // holding shell 3.
  static const Pair steps[4][2] = {
      {{1, 3, 0, 2, K2413}, {1, 2, 0, 3, K2314}},
      {{0, 2, 1, 3, K1324}, {0, 3, 1, 2, K1423}},
      {{1, 3, 0, 2, K2413M}, {0, 3, 1, 2, K1423M}},
      {{0, 2, 1, 3, K1324M}, {1, 2, 0, 3, K2314M}},
  };
  const double one = 1.0;
  for (const Pair& p : steps[icent - 1]) {
    q.step(p.a, p.b, p.c, p.d, p.kern, di);
    GOUT(n, at, gk, buf, one);
  }
}

void GRAABB2(const I4& n, const I4& nc1, const I4& nc2, const I4& nc3, const I4& nc4, const I4& /*icent*/,
             const double* di, double* d1, double* d2, double* buf, const double* den, const double* aojk,
             const double* dena, const double* atjk, const double* cvec, const double* cold, const I4* ind1,
             const I4* ind2, const I4* ind3, const I4* ind4, const I4& jkwhat, const I4& onj, const I4& onk,
             double* gj, double* gk, GatherFn gather1, GatherFn gather2, const I4& kreq, const I4& ipair) {
  const Quartet q = quartet(n, nc1, nc2, nc3, nc4, d1, d2, buf, den, aojk, dena, atjk, cvec, cold, ind1, ind2,
                            ind3, ind4, gather1, gather2, kreq, ipair);
  // The integrals depend on the two atoms' difference only: the ket atom takes the negative.
  if (jkwhat == 1 && onj == 1) {
    const double plus = 2.0, minus = -2.0;
    q.step(3, 2, 1, 0, J4321, di);
    GOUT(n, ind1, gj, buf, plus);
    // The plain layout is used here too, unlike the ket case of GRASSEM, because both steps read
    // the same bra derivative integrals.
    q.step(1, 0, 3, 2, J2143, di);
    GOUT(n, ind3, gj, buf, minus);
  }
  if (jkwhat == 2 && onk == 1) {
    const double plus = 1.0, minus = -1.0;
    // Here Q covers shells 1 and 3, one from each atom, so a single buffer serves both with
    // opposite signs. The next two steps have only shell 1 or only shell 3 in Q, and each goes to
    // one atom.
    q.step(1, 3, 0, 2, K2413, di);
    GOUTK(n, ind1, gk, buf, plus);
    GOUTK(n, ind3, gk, buf, minus);
    q.step(1, 2, 0, 3, K2314, di);
    GOUTK(n, ind1, gk, buf, plus);
    q.step(0, 3, 1, 2, K1423, di);
    GOUTK(n, ind3, gk, buf, minus);
  }
}

void GRASSEMN(const I4& kreq, const I4& n, const I4& nc1, const I4& nc2, const I4& icent, const double* di,
              double* d1, double* /*d2*/, double* buf, const double* /*den*/, const double* aojk,
              const double* /*dena*/, const double* atjk, const double* cvec, const double* cold, const I4* inda,
              const I4* indb, const I4& jkwhat, const I4& onj, double* gj, GatherFn gather) {
  if (jkwhat != 1 || onj != 1) return;
  const I4 none = 0;
  // The Q slices take the places where Quartet::step passes den and dena, and the shells go in as
  // b, a to give the (nc2, nc1) order that JASSGRAD reads.
  gather(n, nc2, nc1, indb, inda, d1, slice(aojk, aojk_slice(kreq)), slice(atjk, atjk_slice(kreq)), cvec, cold, none,
         none);
  ZEROT(n, buf);
  JASSGRAD(n, nc1, nc2, di, d1, buf);
  // Every icent other than 1 selects indb.
  GOUTN(n, icent == 1 ? inda : indb, gj, buf);
}

}  // namespace tarvex
