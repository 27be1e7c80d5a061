/*
 * Turns the Hermite blocks of a one-centre pair into Cartesian monomials of one degree. The
 * formulas are tables built at compile time, and templates unroll them into one loop over the
 * elements per output. TRNSFM picks the entry by la + lb, then spreads and normalises the
 * monomials in place.
 */
#include "integrals/transforms/onecentre.h"

#include <array>
#include <cstddef>
#include <utility>

#include "integrals/kernels/components.h"

// The item loops have run-time lengths: let the vectoriser take them with a remainder loop.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("vect-cost-model=dynamic")
#endif

namespace tarvex {

namespace {

using idx = std::ptrdiff_t;

using kern::cpos;
using kern::ncart;

// h(m, k): ways to pick k disjoint pairs out of m objects.
constexpr int hpair(int m, int k) {
  // The division is exact, e.g. h(4, 1) = 24 / (2 * 2) = 6. It needs 2k <= m, which the
  // constructor's loop bounds and its test on k ensure.
  long r = 1;
  for (int x = 2; x <= m; ++x) r *= x;
  long d = 1;
  for (int x = 0; x < k; ++x) d *= 2;
  for (int x = 2; x <= k; ++x) d *= x;
  for (int x = 2; x <= m - 2 * k; ++x) d *= x;
  return static_cast<int>(r / d);
}

// Degree 8 needs at most 12 terms, for x^4 y^2 z^2 (3 * 2 * 2 choices of i, j, k).
constexpr int kMaxTerms = 16;

// The formulas of degree L: per output its terms (coefficient, input block), degree L first.
template <int L>
struct Formulas {
  static constexpr int nout = ncart(L);
  std::array<int, nout> count{};
  std::array<std::array<int, kMaxTerms>, nout> coef{};
  std::array<std::array<int, kMaxTerms>, nout> block{};

  constexpr Formulas() {
    // First input block of each term s.
    std::array<int, L / 2 + 1> first{};
    // Skips the blocks of term s - 1, of degree L - 2s + 2; for L = 4 the terms start at 0, 15 and
    // 21.
    for (int s = 1; s <= L / 2; ++s) first[s] = first[s - 1] + ncart(L - 2 * s + 2);
    int o = 0;
    for (int a = L; a >= 0; --a)
      for (int b = L - a; b >= 0; --b, ++o) {
        const int c = L - a - b;
        for (int s = 0; s <= L / 2; ++s)
          for (int i = 0; i <= a / 2; ++i)
            for (int j = 0; j <= b / 2; ++j) {
              const int k = s - i - j;
              // i and j already take more than s pairs, or z has too few powers for the rest.
              if (k < 0 || 2 * k > c) continue;
              // For x^4 this gives in[0] + 6 in[15] + 3 in[21], in blocks.
              coef[o][count[o]] = hpair(a, i) * hpair(b, j) * hpair(c, k);
              block[o][count[o]] = first[s] + cpos(a - 2 * i, b - 2 * j, c - 2 * k);
              ++count[o];
            }
      }
  }
};

template <int L>
constexpr Formulas<L> kFormulas{};

// One output from all of its terms, in one loop over the elements.
template <int L, int O, std::size_t... T>
inline void one_output(const double* __restrict in, double* __restrict out, idx n,
                       std::index_sequence<T...>) {
  constexpr const Formulas<L>& f = kFormulas<L>;
  constexpr idx b0 = f.block[O][0];
  double* __restrict o = out + n * O;
  for (idx e = 0; e < n; ++e) {
    // Term 0 has s = 0, so no pairs are taken and its coefficient is 1: no multiplication is
    // needed.
    double s = in[n * b0 + e];
    ((s += static_cast<double>(f.coef[O][T + 1]) * in[n * f.block[O][T + 1] + e]), ...);
    o[e] = s;
  }
}

// The sequence is one shorter than the count because term 0 is handled apart; an output with a
// single term, such as xy, becomes a plain copy.
template <int L, std::size_t... O>
inline void all_outputs(const double* in, double* out, idx n, std::index_sequence<O...>) {
  (one_output<L, O>(in, out, n, std::make_index_sequence<kFormulas<L>.count[O] - 1>()), ...);
}

template <int L>
void one_centre(const double* in, double* out, std::int32_t n) {
  static_assert(L / 2 + 1 <= kMaxTerms);
  // out stays untouched for an empty batch.
  if (n <= 0) return;
  all_outputs<L>(in, out, n, std::make_index_sequence<ncart(L)>());
}

}  // namespace

void DS1C(const double* in, double* out, const std::int32_t& n) { one_centre<2>(in, out, n); }
void FS1C(const double* in, double* out, const std::int32_t& n) { one_centre<3>(in, out, n); }
void GS1C(const double* in, double* out, const std::int32_t& n) { one_centre<4>(in, out, n); }
void HS1C(const double* in, double* out, const std::int32_t& n) { one_centre<5>(in, out, n); }
void IS1C(const double* in, double* out, const std::int32_t& n) { one_centre<6>(in, out, n); }
void JS1C(const double* in, double* out, const std::int32_t& n) { one_centre<7>(in, out, n); }
void KS1C(const double* in, double* out, const std::int32_t& n) { one_centre<8>(in, out, n); }
// TRNSFM's table ends at KS1C, so it reaches none of these three.
void LS1C(const double*, double*, const std::int32_t&) {}
void MS1C(const double*, double*, const std::int32_t&) {}
void NS1C(const double*, double*, const std::int32_t&) {}

}  // namespace tarvex
