// Boys-function values by interpolation in the job's table. Above T = 1 the table holds
// T^(m + 1/2) F_m(T); dividing A by T there gives A^(m + 1/2) F_m(T) on both sides.
#include "integrals/driver/calc0m.h"

#include <cmath>
#include <cstddef>

#include "frame/fatal.h"
#include "numlib/boys_table.h"
#include "recio/recio.h"
#include "state/blocks.h"

namespace tarvex {

namespace {

using I4 = std::int32_t;

void check_orders(I4 m, const char* who) {
  if (m > kBoysOrders) {
    GIVEUP();
    recio::write_list(IOUNIT.iout, who, " Boys order beyond the table: ", m - 1, " largest ",
                      kBoysOrders - 1);
    SPLAT();
  }
}

// Column m of BOYSTAB interpolated at grid value g.
inline double boys_at(I4 m, double g) {
  const long k = static_cast<long>(g);
  const double lo = BOYSTAB(k, m);
  return lo + (g - static_cast<double>(k)) * (BOYSTAB(k + 1, m) - lo);
}

// Steps 3 and 4 of both routines: powers of A times the interpolated columns.
void orders(const double* c, const double* a, double* out, I4 n, I4 m) {
  const std::size_t nn = static_cast<std::size_t>(n);
  for (I4 j = 1; j <= m - 1; ++j) {
    double* cur = out + nn * static_cast<std::size_t>(j - 1);
    double* nxt = cur + nn;
    for (I4 i = 0; i < n; ++i) {
      nxt[i] = cur[i] * a[i];
      cur[i] = cur[i] * boys_at(j - 1, c[i]);
    }
  }
  double* last = out + nn * static_cast<std::size_t>(m - 1);
  for (I4 i = 0; i < n; ++i) last[i] = last[i] * boys_at(m - 1, c[i]);
}

}  // namespace

void CALC0M(double* t, double* c, double* a, double* out, const I4& n, const I4& m) {
  check_orders(m, " calc0m:");
  const double s = std::sqrt(2.0 / DFCONST.pi);
  for (I4 i = 0; i < n; ++i) {
    if (t[i] > 1.0) a[i] = a[i] / t[i];
    out[i] = s * c[i] * std::sqrt(a[i]);
    c[i] = static_cast<double>(kBoysGrid) / (t[i] + 1.0);
  }
  orders(c, a, out, n, m);
}

void CALC0MB(double* t, double* c, double* a, double* out, const I4& n, const I4& m) {
  check_orders(m, " calc0mb:");
  const double s = std::sqrt(2.0 / DFCONST.pi);
  for (I4 i = 0; i < n; ++i) {
    if (t[i] > 1.0) a[i] = a[i] / t[i];
    out[i] = s * std::sqrt(a[i]);
    c[i] = static_cast<double>(kBoysGrid) / (t[i] + 1.0);
  }
  orders(c, a, out, n, m);
}

void SCALE0M(const I4& m, const I4& n, const double* s, double* f) {
  const std::size_t nn = static_cast<std::size_t>(n);
  for (I4 j = 0; j < m; ++j)
    for (I4 i = 0; i < n; ++i) f[nn * static_cast<std::size_t>(j) + i] *= s[i];
}

}  // namespace tarvex
