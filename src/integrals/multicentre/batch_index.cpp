/*
 * Prepares the index vectors, shell order and pair-vector signs of a batch. NOIR gathers a slice
 * into arrays packed to n items. ORDERLL and OTTERLL choose the order of a shell pair and share
 * set_flip, which negates the vectors only when the wanted orientation differs from iflip. That
 * flag is the sole record of the sign, so it must stay with its vector array from call to call.
 */
#include "integrals/multicentre/batch_index.h"

#include <cstddef>

#include "numlib/blasnames.h"

namespace tarvex {

namespace {

using idx = std::ptrdiff_t;

// All 3n values of g negated at once.
void negate_vectors(std::int32_t n, double* g) {
  // One call covers x, y and z only because the three blocks lie n apart without gaps.
  const blas_int cnt = 3 * n;
  const blas_int one = 1;
  SSCAL(cnt, -1.0, g, one);
}

// Stored order (want = 0) or swapped order (want = 1) of the pair vectors.
void set_flip(std::int32_t n, std::int32_t want, std::int32_t* iord, std::int32_t& iflip,
              double* g) {
  iord[0] = want == 0 ? 1 : 2;
  iord[1] = want == 0 ? 2 : 1;
  // Comparing before updating iflip makes repeated calls harmless: asking for the swapped order
  // twice negates g once.
  if (iflip != want) negate_vectors(n, g);
  iflip = want;
}

}  // namespace

void NOIR(const std::int32_t& n, const std::int32_t& ld, const std::int32_t& icopy,
          const std::int32_t& ip, const std::int32_t* iat, const std::int32_t* iket,
          const double* g, std::int32_t* ind, double* gout, const std::int32_t* ipair1,
          const std::int32_t* ipair2) {
  if (n <= 0) return;
  const idx nn = n, l = ld;
  const idx row = ip - 1;
  for (idx i = 0; i < nn; ++i) {
    // Each atom owns one column of the tables: ip = 3 on atom 2 reads element 2 + 666 = 668.
    const idx col = static_cast<idx>(iat[i] - 1) * kOneCentrePairs;
    ind[i] = ipair1[row + col];
    ind[i + nn] = ipair2[row + col];
  }
  for (idx i = 0; i < nn; ++i) ind[i + 2 * nn] = iket[i];
  for (idx i = 0; i < nn; ++i) ind[i + 3 * nn] = iket[i + l];
  // Without a copy, neither g nor gout is touched.
  if (icopy == 0) return;
  for (int k = 0; k < 3; ++k)
    for (idx i = 0; i < nn; ++i) gout[i + k * nn] = g[i + k * l];
}

void ORDERLL(const std::int32_t& n, const std::int32_t* l, std::int32_t& ij, std::int32_t* iord,
             std::int32_t& iflip, double* g) {
  if (l[0] >= l[1]) {
    set_flip(n, 0, iord, iflip, g);
    // Both orders of a pair share one index: (3,2) and (2,3) give 3 + 2 - 1 = 4, the second with g
    // negated. Equal values keep the stored order.
    ij = l[0] * (l[0] - 1) / 2 + l[1] - 1;
  } else {
    set_flip(n, 1, iord, iflip, g);
    ij = l[1] * (l[1] - 1) / 2 + l[0] - 1;
  }
}

void OTTERLL(const std::int32_t& n, std::int32_t& icode, std::int32_t* iord, std::int32_t& iflip,
             double* g) {
  if (icode >= 0) {
    set_flip(n, 0, iord, iflip, g);
  } else {
    set_flip(n, 1, iord, iflip, g);
    // The sign is consumed here. A second call with the same variable would see a positive code
    // and turn g back, so the signed code must be reloaded first.
    icode = -icode;
  }
}

// Sets iflip without comparing it to its old value, so a flag that tracks a vector's sign must not
// be passed here.
void OTTERLLB(const std::int32_t& /*n*/, std::int32_t& icode, std::int32_t* iord,
              std::int32_t& iflip) {
  if (icode >= 0) {
    iord[0] = 1;
    iord[1] = 2;
    iflip = 0;
  } else {
    iord[0] = 2;
    iord[1] = 1;
    iflip = 1;
    icode = -icode;
  }
}

void DUPDMC(const std::int32_t& n, const std::int32_t& m, const double* g, double* out) {
  if (n <= 0) return;
  const idx nn = n, mm = m;
  for (idx j = 0; j < mm; ++j)
    for (int k = 0; k < 3; ++k) {
      double* o = out + nn * (j + mm * k);
      const double* s = g + nn * k;
      for (idx i = 0; i < nn; ++i) o[i] = s[i];
    }
}

void SETPNB(std::int32_t* dst, const std::int32_t* src, const std::int32_t& n, std::int32_t* mxout,
            const std::int32_t* mxin, const std::int32_t* off) {
  for (std::int32_t i = 0; i < n; ++i) {
    dst[4 * i] = src[4 * i];
    // Word 0 of a term is copied unshifted; only the three powers move, and mxout moves with them
    // so that it still bounds them.
    for (int k = 1; k <= 3; ++k) dst[4 * i + k] = src[4 * i + k] + off[k - 1];
  }
  for (int k = 0; k < 3; ++k) mxout[k] = mxin[k] + off[k];
}

}  // namespace tarvex
