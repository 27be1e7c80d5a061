// Boys sweeps against the plain algorithm: every pair rotates C, X, Y and Z in full, one after
// the other. Blocks large enough for several bands of the orbitals' rotation, a band left over,
// and more rotations than one batch of gathered rotations holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "frame/memory.h"
#include "localize/boys.h"
#include "localize/locutil.h"
#include "state/blocks.h"

namespace {

using namespace tarvex;
using I4 = std::int32_t;
using Mat = std::vector<double>;

// Random orbital coefficients and dipole matrices are put through the library's Boys sweeps, and
// the result is judged against something simpler. DOBOYS is compared with plain_sweeps, which
// applies each pair rotation in full before the next, so both must see the same pairs and the
// draws are reseeded before each run. UNIBOYS has no such twin; its rotation is recovered from the
// orbitals before and after, then applied to the starting dipole matrices. Matrices are stored by
// columns, and sizes and options reach the library through the shared state blocks.
struct Block {
  Mat c, x, y, z;
};

// The same seed gives the same block. The dipole matrices are filled one triangle at a time and
// mirrored, because the pair rotation reads a single coupling element (k, l) and relies on (l, k)
// being equal.
Block random_block(int nfb, int n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  Block b;
  b.c.resize(static_cast<std::size_t>(nfb) * n);
  for (double& e : b.c) e = u(rng);
  for (Mat* m : {&b.x, &b.y, &b.z}) {
    m->assign(static_cast<std::size_t>(n) * n, 0.0);
    // Centroids spread along a line, so that later sweeps turn by less and less.
    for (int j = 0; j < n; ++j)
      for (int i = 0; i <= j; ++i)
        (*m)[i + static_cast<std::size_t>(n) * j] = (*m)[j + static_cast<std::size_t>(n) * i] =
            i == j ? 0.3 * i + u(rng) : 0.2 * u(rng);
  }
  return b;
}

// The negative seed restarts the sequence that localize_pairs goes on drawing from. Without this
// call the pairs would depend on what ran earlier in the process.
void seed_draws() {
  I4 idum = -23531;
  double x = 0;
  RAN1(idum, x);
}

// The sweeps of DOBOYS done the plain way.
void plain_sweeps(int nfb, int n, bool ordered, int nsweep, Block& b, double& maxrot) {
  std::vector<std::pair<I4, I4>> pairs;
  // The same work columns serve the orbitals, nfb long, and the dipole matrices, n long, so they
  // take the larger. With nfb = 50 and n = 70 that is 70.
  std::vector<double> w1(static_cast<std::size_t>(std::max(nfb, n))), w2(w1.size());
  for (int s = 0; s < nsweep; ++s) {
    localize_pairs(n, ordered, pairs);
    // Reset in each sweep, so the caller gets the largest sine of the last sweep, not of the whole
    // run.
    maxrot = 0;
    for (auto [k, l] : pairs) {
      // Diagonal elements lie n + 1 apart: for n = 37 and k = 3 the offset is 2 * 38 = 76, which
      // is row 2 of column 2 counted from zero.
      const std::size_t kk = (k - 1) * static_cast<std::size_t>(n + 1), ll = (l - 1) * static_cast<std::size_t>(n + 1);
      const std::size_t kl = (k - 1) + static_cast<std::size_t>(n) * (l - 1);
      // Copies, because DO2X2 updates the three vectors it is given. The matrices themselves must
      // change only through ROT2X2 below, or the rotation would be applied twice to these
      // elements.
      double a[3] = {b.x[kk], b.y[kk], b.z[kk]}, bb[3] = {b.x[ll], b.y[ll], b.z[ll]}, cc[3] = {b.x[kl], b.y[kl], b.z[kl]};
      double cs = 0, sn = 0, theta = 0;
      DO2X2(k, l, a, bb, cc, cs, sn, theta);
      maxrot = std::max(maxrot, std::fabs(sn));
      // Mode 1 turns columns only, which gives C U. The dipole matrices need mode 2, columns and
      // then rows, to become U' D U.
      ROT2X2(1, nfb, k, l, cs, sn, 1, b.c.data(), nfb, w1.data(), w2.data());
      for (Mat* m : {&b.x, &b.y, &b.z}) ROT2X2(1, n, k, l, cs, sn, 2, m->data(), n, w1.data(), w2.data());
    }
  }
}

// Runs over ordered pairs, so each distinct pair counts twice and k = l adds nothing. Two orbitals
// whose centroids are 1 apart give 2, and the sumsq of the library has to follow the same count.
double boys_sum(int n, const Block& b) {
  double s = 0;
  for (int k = 0; k < n; ++k)
    for (int l = 0; l < n; ++l)
      for (const Mat* m : {&b.x, &b.y, &b.z}) {
        const double d = (*m)[k * static_cast<std::size_t>(n + 1)] - (*m)[l * static_cast<std::size_t>(n + 1)];
        s += d * d;
      }
  return s;
}

// op(a) b for n x n matrices.
Mat product(const Mat& a, const Mat& b, int n, bool ta) {
  Mat c(static_cast<std::size_t>(n) * n, 0.0);
  for (int j = 0; j < n; ++j)
    for (int k = 0; k < n; ++k)
      for (int i = 0; i < n; ++i)
        c[i + static_cast<std::size_t>(n) * j] +=
            (ta ? a[k + static_cast<std::size_t>(n) * i] : a[i + static_cast<std::size_t>(n) * k]) * b[k + static_cast<std::size_t>(n) * j];
  return c;
}

double largest_difference(const Mat& a, const Mat& b) {
  double d = 0;
  for (std::size_t e = 0; e < a.size(); ++e) d = std::max(d, std::fabs(a[e] - b[e]));
  return d;
}

TEST(DoBoys, SweepsMatchThePlainPairByPairRotation) {
  struct Case {
    int nfb, n, nsweep;
    bool ordered;
  };
  // 37 orbitals: bands of 32 and 5 rows; the drawn sweeps make about 1300 rotations each.
  for (const Case& t : {Case{45, 37, 2, true}, Case{45, 37, 4, false}, Case{20, 2, 3, true}, Case{50, 70, 1, true}}) {
    SCOPED_TRACE(testing::Message() << "n " << t.n << (t.ordered ? " ordered" : " drawn"));
    JOBDIMS.nfb = t.nfb;
    JOBOPTS.iprt(150) = 0;
    // The number of sweeps in one call; the check on iter below expects it to grow by exactly this
    // much.
    JOBOPTS.iopt(150) = t.nsweep;
    MEMINIT();
    const Block start = random_block(t.nfb, t.n, 11u + static_cast<unsigned>(t.n));
    Block fast = start, plain = start;
    seed_draws();
    // Starting from iter = 0 gives ordered pairs in the first sweep, and a later start gives drawn
    // ones. The flag handed to plain_sweeps has to agree with this choice.
    I4 iter = t.ordered ? 0 : 1, nconv = 0;
    double maxrot = 0, sumsq = 0;
    DOBOYS(t.n, iter, nconv, 0.0, maxrot, sumsq, fast.c.data(), fast.x.data(), fast.y.data(), fast.z.data());
    EXPECT_EQ(iter, (t.ordered ? 0 : 1) + t.nsweep);
    // The first run has used up draws, so the sequence must restart here for the plain sweeps to
    // meet the same pairs in the same order.
    seed_draws();
    double plain_maxrot = 0;
    plain_sweeps(t.nfb, t.n, t.ordered, t.nsweep, plain, plain_maxrot);
    EXPECT_NEAR(maxrot, plain_maxrot, 1e-12);
    EXPECT_NEAR(sumsq, boys_sum(t.n, plain), 1e-12 * sumsq);
    // The grouped rotations round differently from the plain ones, hence a tolerance instead of
    // equality.
    EXPECT_LT(largest_difference(fast.c, plain.c), 1e-11);
    EXPECT_LT(largest_difference(fast.x, plain.x), 1e-11);
    EXPECT_LT(largest_difference(fast.y, plain.y), 1e-11);
    EXPECT_LT(largest_difference(fast.z, plain.z), 1e-11);
    // The dipole matrices come back symmetric.
    for (int i = 0; i < t.n; ++i)
      for (int j = 0; j < i; ++j)
        ASSERT_EQ(fast.x[i + static_cast<std::size_t>(t.n) * j], fast.x[j + static_cast<std::size_t>(t.n) * i]);
  }
}

// With orthonormal orbitals U = C' C1: the unitary sweeps, extrapolations included, leave the
// orbitals C U and the dipole matrices U' D U for one orthogonal U.
TEST(UniBoys, OrbitalsAndDipolesTakeOneOrthogonalRotation) {
  const int nfb = 50, n = 37;
  JOBDIMS.nfb = nfb;
  JOBOPTS.iprt(150) = 0;
  JOBOPTS.iopt(150) = 12;
  MEMINIT();
  Block b = random_block(nfb, n, 5u);
  for (int j = 0; j < n; ++j) {  // Gram-Schmidt, twice
    double* cj = b.c.data() + static_cast<std::size_t>(nfb) * j;
    for (int pass = 0; pass < 2; ++pass)
      for (int i = 0; i < j; ++i) {
        const double* ci = b.c.data() + static_cast<std::size_t>(nfb) * i;
        double d = 0;
        for (int r = 0; r < nfb; ++r) d += ci[r] * cj[r];
        for (int r = 0; r < nfb; ++r) cj[r] -= d * ci[r];
      }
    // Each column is normalised only after both passes. The columns before it already have unit
    // length, so the projections above need no division by a norm.
    double nrm = 0;
    for (int r = 0; r < nfb; ++r) nrm += cj[r] * cj[r];
    for (int r = 0; r < nfb; ++r) cj[r] /= std::sqrt(nrm);
  }
  // Taken after the orthonormalisation, since U = C' C1 holds only when the starting columns are
  // orthonormal.
  const Block start = b;
  const std::size_t nn = static_cast<std::size_t>(n) * n;
  Mat w1(static_cast<std::size_t>(nfb) * n), w2(nn), w3(nn), k(nn), p(nn);
  I4 iter = 40, nconv = 0;
  double maxrot = 0, sumsq = 0;
  UNIBOYS(n, iter, nconv, 0.0, maxrot, sumsq, b.c.data(), b.x.data(), b.y.data(), b.z.data(), w1.data(), w2.data(),
          w3.data(), k.data(), p.data());
  // 40 sweeps counted beforehand plus the 12 requested.
  EXPECT_EQ(iter, 52);
  EXPECT_NEAR(sumsq, boys_sum(n, b), 1e-12 * sumsq);
  EXPECT_GT(sumsq, boys_sum(n, start));
  Mat u(nn, 0.0);
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i)
      for (int r = 0; r < nfb; ++r)
        u[i + static_cast<std::size_t>(n) * j] +=
            start.c[r + static_cast<std::size_t>(nfb) * i] * b.c[r + static_cast<std::size_t>(nfb) * j];
  // This also shows that the new orbitals stay in the space of the old ones: any part outside it
  // would be lost in C' C1 and U would not be orthogonal.
  const Mat utu = product(u, u, n, true);
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) ASSERT_NEAR(utu[i + static_cast<std::size_t>(n) * j], i == j ? 1.0 : 0.0, 1e-11);
  const Mat* in[3] = {&start.x, &start.y, &start.z};
  const Mat* out[3] = {&b.x, &b.y, &b.z};
  for (int q = 0; q < 3; ++q) EXPECT_LT(largest_difference(product(u, product(*in[q], u, n, false), n, true), *out[q]), 1e-11);
}

}  // namespace
