// Contraction kernels. Every path walks the integrals in their stored order (the four component
// indices outside, the batch loop inside, four items at a time) and adds each product into its
// output row. Counts 1, 3 and 6 (s, p, d first shells) run code instantiated for the actual
// counts, so that the component loops and offsets are constants; an f or g shell first in a
// pair runs the same loops with the counts at run time.
#include "integrals/driver/march.h"

#include <array>
#include <cstddef>
#include <utility>

namespace tarvex {

namespace {

using I4 = std::int32_t;

enum class Pass { IJ, KL, JL, IK, JK, IL };

// Which shell indices (0..3 for a, b, c, d) carry the output and the density of a pass.
struct PassShape {
  int o1, o2, g1, g2;
  double factor;
};
constexpr PassShape shape(Pass p) {
  switch (p) {
    case Pass::IJ: return {0, 1, 2, 3, 2.0};
    case Pass::KL: return {2, 3, 0, 1, 2.0};
    case Pass::JL: return {1, 3, 0, 2, 1.0};
    case Pass::IK: return {0, 2, 1, 3, 1.0};
    case Pass::JK: return {1, 2, 0, 3, 1.0};
    case Pass::IL: return {0, 3, 1, 2, 1.0};
  }
  return {0, 1, 2, 3, 2.0};
}

// Counts N1..N4 given at compile time (all non-zero) or at run time (all zero).
template <Pass P, int C1, int C2, int C3, int C4>
void march(I4 n, const I4 (&rc)[4], double* __restrict o, const double* __restrict g,
           const double* __restrict x) {
  constexpr PassShape s = shape(P);
  constexpr bool fixed = C1 != 0;
  const int cnt[4] = {fixed ? C1 : rc[0], fixed ? C2 : rc[1], fixed ? C3 : rc[2],
                      fixed ? C4 : rc[3]};
  const int no1 = cnt[s.o1], no2 = cnt[s.o2], ng1 = cnt[s.g1];
  const std::size_t nn = static_cast<std::size_t>(n);
  const std::size_t nbra = static_cast<std::size_t>(cnt[0]) * cnt[1];
  // Row (item vector) of x for components (a, b, c, d), 0-based.
  auto xrow = [&](const int (&i)[4]) {
    return x + nn * ((static_cast<std::size_t>(i[0]) * cnt[1] + i[1]) +
                     nbra * (static_cast<std::size_t>(i[2]) * cnt[3] + i[3]));
  };
  const std::size_t nout = nn * no1 * no2;
  for (std::size_t e = 0; e < nout; ++e) o[e] = 0.0;
  int i[4];
  for (i[3] = 0; i[3] < cnt[3]; ++i[3])
    for (i[2] = 0; i[2] < cnt[2]; ++i[2])
      for (i[1] = 0; i[1] < cnt[1]; ++i[1])
        for (i[0] = 0; i[0] < cnt[0]; ++i[0]) {
          const double* xr = xrow(i);
          const double* gr =
              g + nn * (static_cast<std::size_t>(i[s.g1]) + static_cast<std::size_t>(ng1) * i[s.g2]);
          double* orow =
              o + nn * (static_cast<std::size_t>(i[s.o1]) + static_cast<std::size_t>(no1) * i[s.o2]);
          I4 f = 0;
          for (; f + 4 <= n; f += 4) {
            orow[f] += s.factor * xr[f] * gr[f];
            orow[f + 1] += s.factor * xr[f + 1] * gr[f + 1];
            orow[f + 2] += s.factor * xr[f + 2] * gr[f + 2];
            orow[f + 3] += s.factor * xr[f + 3] * gr[f + 3];
          }
          for (; f < n; ++f) orow[f] += s.factor * xr[f] * gr[f];
        }
}

// Pair shapes of s, p and d first shells: (1,1) (3,1) (3,3) (6,1) (6,3) (6,6).
constexpr int kPairA[6] = {1, 3, 3, 6, 6, 6};
constexpr int kPairB[6] = {1, 1, 3, 1, 3, 6};
constexpr int pair_code(I4 na, I4 nb) {
  for (int k = 0; k < 6; ++k)
    if (kPairA[k] == na && kPairB[k] == nb) return k;
  return -1;
}

using Fixed = void (*)(I4, const I4 (&)[4], double*, const double*, const double*);

template <Pass P, std::size_t... K>
constexpr std::array<Fixed, 36> fixed_table(std::index_sequence<K...>) {
  return {&march<P, kPairA[K / 6], kPairB[K / 6], kPairA[K % 6], kPairB[K % 6]>...};
}

template <Pass P>
void run(I4 n, I4 n1, I4 n2, I4 n3, I4 n4, double* o, const double* g, const double* x) {
  static constexpr std::array<Fixed, 36> table = fixed_table<P>(std::make_index_sequence<36>{});
  if (n <= 0) return;
  const I4 rc[4] = {n1, n2, n3, n4};
  const int bra = pair_code(n1, n2), ket = pair_code(n3, n4);
  if (bra >= 0 && ket >= 0)
    table[static_cast<std::size_t>(bra * 6 + ket)](n, rc, o, g, x);
  else
    march<P, 0, 0, 0, 0>(n, rc, o, g, x);
}

}  // namespace

void MARCHIJ(const I4& n, const I4& n1, const I4& n2, const I4& n3, const I4& n4, double* o,
             const double* g, const double* x) {
  run<Pass::IJ>(n, n1, n2, n3, n4, o, g, x);
}
void MARCHKL(const I4& n, const I4& n1, const I4& n2, const I4& n3, const I4& n4, double* o,
             const double* g, const double* x) {
  run<Pass::KL>(n, n1, n2, n3, n4, o, g, x);
}
void MARCHJL(const I4& n, const I4& n1, const I4& n2, const I4& n3, const I4& n4, double* o,
             const double* g, const double* x) {
  run<Pass::JL>(n, n1, n2, n3, n4, o, g, x);
}
void MARCHIK(const I4& n, const I4& n1, const I4& n2, const I4& n3, const I4& n4, double* o,
             const double* g, const double* x) {
  run<Pass::IK>(n, n1, n2, n3, n4, o, g, x);
}
void MARCHJK(const I4& n, const I4& n1, const I4& n2, const I4& n3, const I4& n4, double* o,
             const double* g, const double* x) {
  run<Pass::JK>(n, n1, n2, n3, n4, o, g, x);
}
void MARCHIL(const I4& n, const I4& n1, const I4& n2, const I4& n3, const I4& n4, double* o,
             const double* g, const double* x) {
  run<Pass::IL>(n, n1, n2, n3, n4, o, g, x);
}

}  // namespace tarvex
