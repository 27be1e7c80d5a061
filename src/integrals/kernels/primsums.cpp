#include "integrals/kernels/primsums.h"

#include <cstddef>
#include <utility>

// The item loops have run-time lengths: let the vectoriser take them with a remainder loop.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("vect-cost-model=dynamic")
#endif

namespace tarvex {

namespace {

// Weight of term k of item i; the pointers are already offset to the pass's first term.
struct ItemWeight {
  const double* c;
  std::ptrdiff_t n;
  double operator()(std::ptrdiff_t i, std::ptrdiff_t k) const { return c[i + n * k]; }
};
struct PrimWeight {
  const double* w;
  double operator()(std::ptrdiff_t, std::ptrdiff_t k) const { return w[k]; }
};
struct Scale {
  double s;
  double operator()(std::ptrdiff_t, std::ptrdiff_t) const { return s; }
};

// One pass over the items of one column: the terms k = 0 .. sizeof...(K) of in (offset to the
// pass's first term), added in ascending k to out (from_out) or to term 0.
template <bool FromOut, class W, std::size_t... K>
inline void sum_pass(std::ptrdiff_t n, W w, const double* __restrict in, double* __restrict out,
                     std::index_sequence<K...>) {
  if constexpr (FromOut) {
    for (std::ptrdiff_t i = 0; i < n; ++i) {
      double s = out[i];
      s += w(i, 0) * in[i];
      ((s += w(i, K + 1) * in[i + n * static_cast<std::ptrdiff_t>(K + 1)]), ...);
      out[i] = s;
    }
  } else {
    for (std::ptrdiff_t i = 0; i < n; ++i) {
      double s = w(i, 0) * in[i];
      ((s += w(i, K + 1) * in[i + n * static_cast<std::ptrdiff_t>(K + 1)]), ...);
      out[i] = s;
    }
  }
}

template <bool FromOut, class W>
inline void sum_terms(std::ptrdiff_t n, std::int32_t cnt, W w, const double* in, double* out) {
  switch (cnt) {
    case 1: sum_pass<FromOut>(n, w, in, out, std::make_index_sequence<0>()); break;
    case 2: sum_pass<FromOut>(n, w, in, out, std::make_index_sequence<1>()); break;
    case 3: sum_pass<FromOut>(n, w, in, out, std::make_index_sequence<2>()); break;
    case 4: sum_pass<FromOut>(n, w, in, out, std::make_index_sequence<3>()); break;
    case 5: sum_pass<FromOut>(n, w, in, out, std::make_index_sequence<4>()); break;
    case 6: sum_pass<FromOut>(n, w, in, out, std::make_index_sequence<5>()); break;
    case 7: sum_pass<FromOut>(n, w, in, out, std::make_index_sequence<6>()); break;
    case 8: sum_pass<FromOut>(n, w, in, out, std::make_index_sequence<7>()); break;
    case 9: sum_pass<FromOut>(n, w, in, out, std::make_index_sequence<8>()); break;
    default: sum_pass<FromOut>(n, w, in, out, std::make_index_sequence<9>()); break;
  }
}

// Shifts a weight to the pass's first term.
inline ItemWeight shift(ItemWeight w, std::ptrdiff_t k0) { return {w.c + w.n * k0, w.n}; }
inline PrimWeight shift(PrimWeight w, std::ptrdiff_t k0) { return {w.w + k0}; }
inline Scale shift(Scale w, std::ptrdiff_t) { return w; }

// Columns outermost; per column passes of at most ten terms, every pass after the first
// starting from the partial sum stored in out.
template <bool Add, class W>
void primitive_sum(std::int32_t n, std::int32_t m, std::int32_t nj, W w, const double* in,
                   double* out) {
  const std::ptrdiff_t nn = n;
  if (m < 1) {  // the empty sum
    if (!Add)
      for (std::ptrdiff_t e = 0; e < nn * nj; ++e) out[e] = 0.0;
    return;
  }
  for (std::ptrdiff_t j = 0; j < nj; ++j) {
    const double* inj = in + nn * m * j;
    double* outj = out + nn * j;
    std::int32_t k0 = 0;
    while (k0 < m) {
      const std::int32_t cnt = m - k0 < 10 ? m - k0 : 10;
      if (k0 == 0 && !Add)
        sum_terms<false>(nn, cnt, shift(w, k0), inj, outj);
      else
        sum_terms<true>(nn, cnt, shift(w, k0), inj + nn * k0, outj);
      k0 += cnt;
    }
  }
}

}  // namespace

void CONTRA(const std::int32_t& n, const std::int32_t& m, const std::int32_t& nj, const double* c,
            const double* in, double* out) {
  if (n <= 0 || nj <= 0) return;
  primitive_sum<false>(n, m, nj, ItemWeight{c, n}, in, out);
}

void CONTRAPLUS(const std::int32_t& n, const std::int32_t& m, const std::int32_t& nj,
                const double* c, const double* in, double* out) {
  if (n <= 0 || nj <= 0) return;
  primitive_sum<true>(n, m, nj, ItemWeight{c, n}, in, out);
}

void CONTRAM(const std::int32_t& n, const std::int32_t& m, const std::int32_t& nj, const double* w,
             const double* in, double* out) {
  if (n <= 0 || nj <= 0) return;
  primitive_sum<false>(n, m, nj, PrimWeight{w}, in, out);
}

void VASTRO(const std::int32_t& n, const std::int32_t& m, const std::int32_t& nj, const double* in,
            double* out, const double& s) {
  if (n <= 0 || nj <= 0) return;
  primitive_sum<false>(n, m, nj, Scale{s}, in, out);
}

void VASTROPLUS(const std::int32_t& n, const std::int32_t& m, const std::int32_t& nj,
                const double* in, double* out, const double& s) {
  if (n <= 0 || nj <= 0) return;
  primitive_sum<true>(n, m, nj, Scale{s}, in, out);
}

}  // namespace tarvex
