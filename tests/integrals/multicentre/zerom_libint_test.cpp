// The [0]^(0) values of s-type three-centre combinations, times their Gaussian prefactor
// pi^3 K_bc / (p q)^(3/2), are the primitive integrals (a a'|b c) that libint2 computes: near
// values from the Boys table, far values from the classical form.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "frame/memory.h"
#include "integrals/driver/tables.h"
#include "integrals/multicentre/zerom.h"
#include "state/atei.h"
#include "state/blocks.h"
#include "../kernels/kernel_setup.h"
#include "../support/libint_oracle.h"

namespace tarvex {
namespace {

using I4 = std::int32_t;

// Ket pairs on atoms (B, C) with exponents (alpha, beta) per primitive pair; bra exponent pairs
// (a1, a2) on the bra atoms.
struct Prim {
  std::array<double, 3> B, C;
  double alpha, beta;
};

// Runs the driver once on four combinations, two ket entries with each of two bra atoms, and
// compares every combination of three bra exponent pairs and two ket pairs with the library, 24
// integrals in all.
void check(bool far_case) {
  testing::load_boys_table();
  fill_tcut(1.0e-14);
  MEMINIT();
  ATEICTL.igradp = 0;
  ATEICTL.ntrunk = 100000;
  std::vector<double> trunk(ATEICTL.ntrunk, 0.0);
  // One kind: one level-0 entry of three exponent pairs.
  const double bra[3][2] = {{1.3, 0.4}, {6.0, 2.5}, {0.35, 0.2}};
  I4 nltk[1] = {1}, ltlk[15] = {0}, nepk[15] = {3}, map[2] = {1, 1};
  double sig[3];
  // Both sides use s = 0.5 / (sum of exponents). With W = 1 / (s_bra + s_ket), W R2 / 2 becomes p
  // q / (p + q) R2, the usual Boys argument.
  for (int e = 0; e < 3; ++e) sig[e] = 0.5 / (bra[e][0] + bra[e][1]);
  ExpPairTables tab{1, nltk, ltlk, nepk, 3, 1, sig, map, 1, 1};
  RPOINTNEW(tab);
  const std::array<double, 3> A1{0, 0, 0}, A2{0.5, -0.4, 0.3};
  for (int d = 0; d < 3; ++d) ATOMS.coord(1, d + 1) = A1[d], ATOMS.coord(2, d + 1) = A2[d];
  // Two ket entries of two primitive pairs; far case: the ket atoms 11 to 14 bohr away.
  const double off = far_case ? 12.0 : 0.8;
  std::mt19937_64 rng(61);
  std::uniform_real_distribution<double> u(-0.4, 0.4), ex(0.3, 2.0);
  const I4 ncon = 2, nent = 2;
  std::vector<Prim> prim(nent * ncon);
  std::vector<double> qext(kKetLd * kMaxKetPrims), px = qext, py = qext, pz = qext, ek = qext, sk = qext;
  for (I4 i = 0; i < nent; ++i) {
    const std::array<double, 3> B{off + u(rng), u(rng), u(rng)}, C{off + 1.0 + u(rng), 0.7 + u(rng), u(rng)};
    for (I4 j = 0; j < ncon; ++j) {
      Prim& pr = prim[i * ncon + j];
      pr = {B, C, ex(rng), ex(rng)};
      // Ket arrays are column-major with a fixed leading dimension kKetLd: the entry gives the row
      // and the primitive pair the column.
      const std::size_t s = i + kKetLd * j;
      const double q = pr.alpha + pr.beta, sv = 0.5 / q;
      // The product of two Gaussians is centred at the exponent-weighted mean of their centres, so
      // only this point enters the distance to the bra atom.
      px[s] = (pr.alpha * B[0] + pr.beta * C[0]) / q;
      py[s] = (pr.alpha * B[1] + pr.beta * C[1]) / q;
      pz[s] = (pr.alpha * B[2] + pr.beta * C[2]) / q;
      sk[s] = sv;
      ek[s] = 1.0;
      // The squared distance beyond which this ket pair counts as far. It grows with s, so diffuse
      // pairs need more room.
      qext[s] = 4.0 * sv * TCUT(0);
    }
  }
  KetPrimArrays ket{qext.data(), px.data(), py.data(), pz.data(), ek.data(), sk.data()};
  const I4 nbat = 4, bitem[4] = {1, 2, 1, 2}, batom[4] = {1, 1, 2, 2};
  // Either all ket columns are far or none are. The driver takes this as one count for the whole
  // batch, so each combination has to meet it.
  const I4 ncfar = far_case ? ncon : 0;
  std::vector<double> bdmin(nbat, 1.0e30);
  // For near batches the loop body never runs and bdmin keeps its huge start value. For far ones
  // it becomes the smallest squared distance over the far columns.
  for (I4 e = 0; e < nbat && far_case; ++e)
    for (I4 j = 0; j < ncon; ++j) {
      const std::size_t s = bitem[e] - 1 + kKetLd * j;
      const auto& A = batom[e] == 1 ? A1 : A2;
      const double r2 = std::pow(px[s] - A[0], 2) + std::pow(py[s] - A[1], 2) + std::pow(pz[s] - A[2], 2);
      ASSERT_GT(r2, qext[s]);
      bdmin[e] = std::min(bdmin[e], r2);
    }
  I4 izof1[15], izof2[15], izof3[15], izfar[128 * 15] = {}, izrow[128], nzrest[15];
  std::int64_t izm1, izm2, izm3;
  std::vector<double> zmcl(static_cast<std::size_t>(nbat) * std::max(ncfar, 1));
  const I4 zero = 0, one = 1, lmaxk = 0;
  ZEROMDRIV(lmaxk, zero, zero, one, nent, ncon, ncfar, bitem, batom, nbat, zero, one, izof1,
            izof2, izof3, izfar, izrow, nzrest, izm1, izm2, izm3, bdmin.data(), zmcl.data(),
            trunk.data(), ket, tab);

  oracle::EriEngine eri(1, 0);
  I4 nclass = 0;
  for (I4 e = 0; e < nbat; ++e) {
    const auto& A = batom[e] == 1 ? A1 : A2;
    // Far batches are stored by rank in bdmin, so the row comes from izrow. Near batches keep the
    // order in which the combinations were given.
    const I4 row = far_case ? izrow[e] : e + 1;
    for (I4 ep = 1; ep <= 3; ++ep)
      for (I4 j = 0; j < ncon; ++j) {
        const Prim& pr = prim[(bitem[e] - 1) * ncon + j];
        const double p = bra[ep - 1][0] + bra[ep - 1][1], q = pr.alpha + pr.beta;
        double bc2 = 0;
        for (int d = 0; d < 3; ++d) bc2 += std::pow(pr.B[d] - pr.C[d], 2);
        // Only the ket has such an overlap factor. Both bra functions sit on the same atom, where
        // the exponential is 1.
        const double K = std::exp(-pr.alpha * pr.beta / q * bc2);
        const double pi = 3.14159265358979323846;
        const double factor = std::pow(pi, 3) * K / std::pow(p * q, 1.5);
        // izfar counts the leading bra exponent pairs that take the classical form for this row,
        // so with a value of 2 pairs 1 and 2 are read from zmcl and pair 3 from the exact block.
        const bool classical = far_case && ep <= izfar[row - 1];
        // The classical value does not depend on the bra exponents, so zmcl has no index for them.
        const double z = classical ? zmcl[(row - 1) + nbat * j]
                                   : bw_real(izm1)[(row - 1) + nbat * (j + ncon * (ep - 1))];
        nclass += classical;
        const auto ref = eri.quartet(oracle::raw_shell(A, 0, {bra[ep - 1][0]}, {1.0}),
                                     oracle::raw_shell(A, 0, {bra[ep - 1][1]}, {1.0}),
                                     oracle::raw_shell(pr.B, 0, {pr.alpha}, {1.0}),
                                     oracle::raw_shell(pr.C, 0, {pr.beta}, {1.0}));
        // The tolerance is relative to the reference. Exact values carry the interpolation error
        // of the Boys table and get 1e-7, whereas the classical form needs no table and is held to
        // 1e-12.
        EXPECT_NEAR(z * factor, ref[0], (classical ? 1e-12 : 1e-7) * std::fabs(ref[0]))
            << "comb " << e << " pair " << ep << " ket " << j << (classical ? " classical" : "");
      }
  }
  if (far_case) {
    // Without this the far test could pass on table values alone.
    EXPECT_GT(nclass, 0);
  }
  // The driver hands back three memory blocks through these handles, and the caller has to release
  // them.
  FFREE(izm3);
  FFREE(izm2);
  FFREE(izm1);
}

TEST(ZeroMLibint, NearValuesAreThePrimitiveIntegrals) { check(false); }
TEST(ZeroMLibint, FarValuesAreThePrimitiveIntegrals) { check(true); }

}  // namespace
}  // namespace tarvex
