#include "integrals/transforms/trnsfm.h"

#include <algorithm>
#include <string>

#include "frame/fatal.h"
#include "integrals/transforms/generated/twocentre.h"
#include "integrals/transforms/onecentre.h"
#include "integrals/transforms/pair_words.h"
#include "integrals/transforms/steplower.h"
#include "integrals/transforms/sweep.h"

namespace tarvex {

namespace {

constexpr int kLa[15] = {0, 1, 1, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 4};
constexpr int kLb[15] = {0, 0, 1, 0, 1, 2, 0, 1, 2, 3, 0, 1, 2, 3, 4};

// Exponents of the components of degree l, in lexicographic order.
struct Comps {
  int n = 0;
  int e[15][3];
  explicit Comps(int l) {
    for (int x = l; x >= 0; --x)
      for (int y = l - x; y >= 0; --y, ++n) {
        e[n][0] = x;
        e[n][1] = y;
        e[n][2] = l - x - y;
      }
  }
};

// Ratio kind of a component of degree <= 3: 0 for 1, 1 dnorm, 2 fnorm1, 3 fnorm2.
int ratio_kind(const int* e) {
  const int d = e[0] + e[1] + e[2];
  const int nz = (e[0] > 0) + (e[1] > 0) + (e[2] > 0);
  if (d <= 1 || nz == 1) return 0;
  if (d == 2) return 1;
  return nz == 3 ? 3 : 2;
}

// In place, from the last pair component down: b block k = fac[k] b block XYZIDX(a + b); the source
// position never exceeds k, so every source is read before it is overwritten.
void spread(double* b, long n, int la, int lb, const double* fac) {
  const Comps ca(la), cb(lb);
  for (int i = ca.n - 1; i >= 0; --i)
    for (int j = cb.n - 1; j >= 0; --j) {
      const long k = static_cast<long>(i) * cb.n + j;
      const long src = pair_xyzidx(ca.e[i][0] + cb.e[j][0], ca.e[i][1] + cb.e[j][1], ca.e[i][2] + cb.e[j][2]);
      const double f = fac[k];
      double* o = b + k * n;
      const double* s = b + src * n;
      if (f == 1.0 && src == k) continue;
      sweep(n, o, [=](long e) { return f * s[e]; });
    }
}

// One-centre completion of the types p-p to f-d with the words dnorm, fnorm1, fnorm2 and the
// constant 3 in place of dnorm dnorm, fnorm2 of dnorm fnorm1 and 3 fnorm1 of dnorm fnorm2.
void complete_one_centre(double* b, long n, int type) {
  const int la = kLa[type], lb = kLb[type];
  const Comps ca(la), cb(lb);
  const double dn = DFCONST.dnorm, f1 = pair_fnorm1(), f2 = pair_fnorm2();
  const double word[4] = {1.0, dn, f1, f2};
  const double f3 = 3.0 * f1;
  double fac[60];
  for (int i = 0; i < ca.n; ++i)
    for (int j = 0; j < cb.n; ++j) {
      const int ka = ratio_kind(ca.e[i]), kb = ratio_kind(cb.e[j]);
      double f;
      if (kb == 0)
        f = word[ka];
      else if (ka == 0)
        f = word[kb];
      else if (ka == 1)
        f = 3.0;  // d xy-type with d xy-type
      else
        f = ka == 2 ? f2 : f3;  // f with d xy-type
      fac[i * cb.n + j] = f;
    }
  spread(b, n, la, lb, fac);
}

[[noreturn]] void invalid_type(std::int32_t type) {
  DIE("invalid type " + std::to_string(type) + " in trnsfm.");
}

}  // namespace

void REBLOCK(double* b, const std::int32_t& n, const std::int32_t& la, const std::int32_t& lb) {
  if (n <= 0) return;
  const int na = pair_ncart(la), nb = pair_ncart(lb);
  double fac[225];
  for (int i = 0; i < na; ++i)
    for (int j = 0; j < nb; ++j) fac[i * nb + j] = pair_normc(i + 1, la) * pair_normc(j + 1, lb);
  spread(b, n, la, lb, fac);
}

void NORM2C(const double* in, double* out, const std::int32_t& n, const std::int32_t& la, const std::int32_t& lb) {
  if (n <= 0) return;
  const long nn = n;
  const int na = pair_ncart(la), nb = pair_ncart(lb);
  long k = 0;
  for (int i = 1; i <= na; ++i)
    for (int j = 1; j <= nb; ++j, ++k) {
      const double f = pair_normc(i, la) * pair_normc(j, lb);
      const double* s = in + k * nn;
      sweep(nn, out + k * nn, [=](long e) { return f * s[e]; });
    }
}

void TRNSPS(const double* a, double* b, const std::int32_t& m1, const std::int32_t& m2, const std::int32_t& n) {
  if (n <= 0 || m1 <= 0 || m2 <= 0) return;
  const long nn = n;
  for (long i = 0; i < m1; ++i)
    for (long j = 0; j < m2; ++j) {
      const double* s = a + (i + m1 * j) * nn;
      std::copy(s, s + nn, b + (j + m2 * i) * nn);
    }
}

void TRNSFM(double* a, double* b, const std::int32_t& type, const std::int32_t& ncen, const std::int32_t& n,
            const double* g) {
  if (type < 1 || type > 14) invalid_type(type);
  if (ncen == 1) {
    using OneCentre = void (*)(const double*, double*, const std::int32_t&);
    // By total degree la + lb = 2 .. 8.
    static constexpr OneCentre one[9] = {nullptr, nullptr, DS1C, FS1C, GS1C, HS1C, IS1C, JS1C, KS1C};
    if (type == 1) DIE("what are you calling me for?");
    one[kLa[type] + kLb[type]](a, b, n);
    if (n <= 0) return;
    if (type <= 8)
      complete_one_centre(b, n, type);
    else
      REBLOCK(b, n, kLa[type], kLb[type]);
    return;
  }
  using TwoCentre = void (*)(double*, double*, const std::int32_t&, const double*);
  static constexpr TwoCentre two[9] = {nullptr, PS2C, PP2C, DS2C, DP2C, DD2C, FS2C, FP2C, FD2C};
  if (type <= 8) {
    two[type](a, b, n, g);
    return;
  }
  const std::int32_t cls = type - 9;
  STEPLOWER(a, b, n, g, cls);
  // The step programs of odd total degree (gp, gf) end in b, the others in a.
  const bool in_b = (kLa[type] + kLb[type]) % 2 == 1;
  NORM2C(in_b ? b : a, b, n, kLa[type], kLb[type]);
}

}  // namespace tarvex
