// Shell rotation matrices from a 3 x 3 map: every monomial of the level is expanded as a product
// of mapped coordinates, one factor per power.
#include "numlib/lrot.h"

#include <vector>

#include "frame/fatal.h"
#include "recio/recio.h"
#include "state/blocks.h"

namespace tarvex {

std::int32_t& icmpxyz(int ex1, int ey1, int ez1) {
  // Column-major lookup with each argument being power + 1: powers (1, 0, 1) arrive as (2, 1, 2)
  // and give offset 1 + 0 + 81 = 82.
  return CARRY87.w87_2.data()[(ex1 - 1) + 9 * (ey1 - 1) + 81 * (ez1 - 1)];
}

namespace {

void build(const double* r, double* t, const std::int32_t& ld, const std::int32_t& ltype,
           const std::int32_t& iprint, bool transposed) {
  const std::int32_t n = ANGTAB.NCARTL(ltype);
  // ld is the column stride of t, so a value below n would make columns overlap; the test comes
  // before anything is written.
  if (ld < n) {
    GIVEUP();
    recio::write_list(IOUNIT.iout, " Illegal call to getlrot ", n, ld);
    SPLAT();
  }
  const std::size_t l1 = static_cast<std::size_t>(ld);
  auto T = [&](int i, int j) -> double& { return t[(i - 1) + l1 * (j - 1)]; };
  auto R = [&](int i, int j) { return r[(i - 1) + 3 * (j - 1)]; };
  if (ltype == 1) {
    T(1, 1) = 1.0;
    return;
  }
  // With a single factor both variants reduce to T(i, j) = R(i, j), so this branch ignores
  // transposed.
  if (ltype == 2) {
    for (int j = 1; j <= 3; ++j)
      for (int i = 1; i <= 3; ++i) T(i, j) = R(i, j);
    return;
  }
  // The products below are summed into t, which must therefore start at zero; the clearing covers
  // ld x ld elements, so t needs ld columns even when n is smaller.
  for (std::size_t k = 0; k < l1 * l1; ++k) t[k] = 0.0;
  const int l = ltype - 1;
  int nlist = 1;
  for (int s = 0; s < l; ++s) nlist *= 3;
  std::vector<int> f(l), k(l);
  for (int j = 1; j <= n; ++j) {
    // Factor list of component j: one coordinate index per power (the table holds power + 1).
    int p = 0;
    for (int m = 1; m <= 3; ++m)
      for (int q = 0; q < ANGTAB.ipow(j, ltype, m) - 1; ++q) f[p++] = m;
    // The base-3 digits of w choose one original coordinate per factor. For l = 2, w = 5 gives k =
    // (3, 2) and w = 7 gives k = (2, 3); both count as yz and add to the same component, which is
    // how cross terms collect.
    for (int w = 0; w < nlist; ++w) {
      int cnt[4] = {0, 0, 0, 0};
      int v = w;
      for (int s = 0; s < l; ++s) {
        k[s] = v % 3 + 1;
        v /= 3;
        ++cnt[k[s]];
      }
      const int c = icmpxyz(cnt[1] + 1, cnt[2] + 1, cnt[3] + 1) - ANGTAB.LOFFSET(ltype);
      double prod = 1.0;
      for (int s = 0; s < l; ++s) prod *= transposed ? R(k[s], f[s]) : R(f[s], k[s]);
      if (transposed)
        T(c, j) += prod;
      else
        T(j, c) += prod;
    }
  }
  // The numerator belongs to the expanded component, the row of t in the plain variant and the
  // column in the transposed one.
  for (int c = 1; c <= n; ++c)
    for (int j = 1; j <= n; ++j)
      T(j, c) = transposed ? T(j, c) * ANGTAB.cnrm(c, ltype) / ANGTAB.cnrm(j, ltype)
                           : T(j, c) * ANGTAB.cnrm(j, ltype) / ANGTAB.cnrm(c, ltype);
  if (iprint >= 2) {
    recio::write_list(IOUNIT.iout, " transformation for shell ", ltype);
    std::vector<double> row(static_cast<std::size_t>(n));
    for (int j = 1; j <= n; ++j) {
      for (int c = 1; c <= n; ++c) row[c - 1] = T(j, c);
      recio::write(IOUNIT.iout, "(10f7.4)", recio::arr(row.data(), row.size()));
    }
  }
}

}  // namespace

void GETLROT(const double* r, double* t, const std::int32_t& ld, const std::int32_t& ltype,
             const std::int32_t& iprint) {
  build(r, t, ld, ltype, iprint, false);
}

void GETLROT1(const double* r, double* t, const std::int32_t& ld, const std::int32_t& ltype,
              const std::int32_t& iprint) {
  build(r, t, ld, ltype, iprint, true);
}

}  // namespace tarvex
