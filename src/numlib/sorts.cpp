// Index sorts, extreme values and combinatorics.
#include "numlib/sorts.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "frame/fatal.h"
#include "recio/recio.h"
#include "state/blocks.h"

namespace tarvex {

namespace {

// Heap sort of positions 1..n by a strict "less" on positions; indx is 1-based in the
// description, 0-based in memory. The tie rules (left child on a tie, strict q < key)
// fix the order of equal keys, which callers depend on.
template <typename Less>
void heap_index(std::int32_t n, std::int32_t* indx, Less less) {
  if (n < 1) return;
  for (std::int32_t j = 1; j <= n; ++j) indx[j - 1] = j;
  if (n == 1) return;
  auto ix = [indx](std::int32_t i) -> std::int32_t& { return indx[i - 1]; };
  std::int32_t l = n / 2 + 1;
  std::int32_t ir = n;
  for (;;) {
    std::int32_t t;
    if (l > 1) {
      --l;
      t = ix(l);
    } else {
      t = ix(ir);
      ix(ir) = ix(1);
      --ir;
      if (ir == 1) {
        ix(1) = t;
        return;
      }
    }
    std::int32_t i = l;
    std::int32_t j = l + l;
    while (j <= ir) {
      if (j < ir && less(ix(j), ix(j + 1))) ++j;
      if (less(t, ix(j))) {
        ix(i) = ix(j);
        i = j;
        j = j + j;
      } else {
        j = ir + 1;
      }
    }
    ix(i) = t;
  }
}

// Selection sort; equal keys keep increasing input position. same(i, j) says whether
// positions i and j may exchange entries.
template <typename Key, typename Same>
void selection_index(std::int32_t n, const Key* key, std::int32_t* indx, Same same) {
  if (n < 1) return;
  for (std::int32_t j = 1; j <= n; ++j) indx[j - 1] = j;
  for (std::int32_t i = 1; i <= n; ++i) {
    std::int32_t best = i;
    Key v = key[indx[i - 1] - 1];
    for (std::int32_t j = i + 1; j <= n; ++j) {
      if (!same(i, j)) continue;
      const Key kj = key[indx[j - 1] - 1];
      if (kj < v || (kj == v && indx[j - 1] < indx[best - 1])) {
        best = j;
        v = kj;
      }
    }
    if (best != i) {
      const std::int32_t t = indx[i - 1];
      indx[i - 1] = indx[best - 1];
      indx[best - 1] = t;
    }
  }
}

// ln Gamma(xx) by the six-term Lanczos series.
double lngamma(double xx) {
  static constexpr double cof[6] = {76.18009173,  -86.50532033,   24.01409822,
                                    -1.231739516, 0.120858003e-2, -0.536382e-5};
  double x = xx - 1.0;
  double tmp = x + 5.5;
  tmp = (x + 0.5) * std::log(tmp) - tmp;
  double ser = 1.0;
  for (double c : cof) {
    x = x + 1.0;
    ser = ser + c / x;
  }
  return tmp + std::log(2.50662827465 * ser);
}

constexpr std::int32_t kI4Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kI4Min = std::numeric_limits<std::int32_t>::min();

// Nearest integer, halves away from zero, held to the 4-byte range (NaN gives 0).
std::int32_t nint4(double v) {
  const double r = std::round(v);
  if (!(r == r)) return 0;
  if (r >= 2147483647.0) return kI4Max;
  if (r <= -2147483648.0) return kI4Min;
  return static_cast<std::int32_t>(r);
}

// Memo of INFACT: 0!..32!, filled up to ifact_top. Entries beyond 12! are saturated.
std::int32_t ifact_tab[33] = {1};
std::int32_t ifact_top = 0;

// Memo of FACTLN for 0..98; negative marks an entry not yet computed.
struct FactlnMemo {
  double v[100];
  FactlnMemo() {
    for (double& x : v) x = -1.0;
  }
};
FactlnMemo factln_memo;

}  // namespace

void INDEXX(const std::int32_t& n, const double* a, std::int32_t* indx) {
  heap_index(n, indx, [a](std::int32_t x, std::int32_t y) { return a[x - 1] < a[y - 1]; });
}

void INDEXI(const std::int32_t& n, const std::int32_t* ia, std::int32_t* indx) {
  heap_index(n, indx, [ia](std::int32_t x, std::int32_t y) { return ia[x - 1] < ia[y - 1]; });
}

void INDEXI2(const std::int32_t& n, const std::int32_t* ia, const std::int32_t* ib, std::int32_t* indx) {
  heap_index(n, indx, [ia, ib](std::int32_t x, std::int32_t y) {
    return ia[x - 1] < ia[y - 1] || (ia[x - 1] == ia[y - 1] && ib[x - 1] < ib[y - 1]);
  });
}

void NINDEXI(const std::int32_t& n, const std::int32_t* ia, std::int32_t* indx) {
  selection_index(n, ia, indx, [](std::int32_t, std::int32_t) { return true; });
}

void NINDEXX(const std::int32_t& n, const double* a, std::int32_t* indx) {
  selection_index(n, a, indx, [](std::int32_t, std::int32_t) { return true; });
}

void MNINDEXX(const std::int32_t& n, const double* a, const std::int32_t* mark, std::int32_t* indx) {
  selection_index(n, a, indx,
                  [mark](std::int32_t i, std::int32_t j) { return mark[i - 1] == mark[j - 1]; });
}

void MAXVEC(const std::int32_t& n, const double* a, double& amax) {
  if (n < 1) {
    // n < 0 as n = 0: there is no element to return.
    GIVEUP();
    recio::write_list(IOUNIT.iout, " illegal call to maxvec n=0");
    SPLAT();
  }
  amax = a[0];
  for (std::int32_t i = 2; i <= n; ++i)
    if (!(amax >= a[i - 1])) amax = a[i - 1];
}

void MINVEC(const std::int32_t& n, const double* a, double& amin) {
  if (n < 1) {
    GIVEUP();
    recio::write_list(IOUNIT.iout, " illegal call to minvec n=0");
    SPLAT();
  }
  amin = a[0];
  for (std::int32_t i = 2; i <= n; ++i)
    if (amin > a[i - 1]) amin = a[i - 1];
}

void VECPROT(double& r, const double* x, const double* y, const double* z) {
  r = x[0] * (y[1] * z[2] - y[2] * z[1]) + x[1] * (y[2] * z[0] - y[0] * z[2]) +
      x[2] * (y[0] * z[1] - y[1] * z[0]);
}

std::int32_t INFACT(const std::int32_t& n) {
  if (n < 0) DIE("futil: infact: factorial of negative int");
  if (n <= ifact_top) return ifact_tab[n];
  if (n > 32) return nint4(std::exp(lngamma(n + 1.0)));
  for (std::int32_t j = ifact_top + 1; j <= n; ++j) {
    const std::int64_t f = static_cast<std::int64_t>(ifact_tab[j - 1]) * j;
    ifact_tab[j] = f > kI4Max ? kI4Max : static_cast<std::int32_t>(f);
  }
  ifact_top = n;
  return ifact_tab[n];
}

std::int32_t MBINCO(const std::int32_t& n, const std::int32_t& k) {
  const std::int32_t nk = n - k;
  if (n <= 12) return INFACT(n) / (INFACT(nk) * INFACT(k));
  // Beyond 12! the factorials do not fit: the same value by the product formula.
  INFACT(nk);  // a negative argument ends the run as above
  INFACT(k);
  const std::int32_t kk = k < nk ? k : nk;
  std::uint64_t c = 1;
  for (std::int32_t i = 1; i <= kk; ++i) {
    // c * (n - kk + i) / i is exact at every step; stop once the value cannot fit.
    c = c * static_cast<std::uint64_t>(n - kk + i) / static_cast<std::uint64_t>(i);
    if (c > static_cast<std::uint64_t>(kI4Max)) return kI4Max;
  }
  return static_cast<std::int32_t>(c);
}

std::int32_t NBINCO(const std::int32_t& n, const std::int32_t& k) {
  const std::int32_t nk = n - k;
  return nint4(std::exp(FACTLN(n) - FACTLN(k) - FACTLN(nk)));
}

double FACTLN(const std::int32_t& n) {
  if (n < 0) DIE("futil: factln: factorial of negative int");
  if (n <= 98) {
    if (factln_memo.v[n] < 0.0) factln_memo.v[n] = lngamma(n + 1.0);
    return factln_memo.v[n];
  }
  return lngamma(n + 1.0);
}

double GAMMALN(const double& x) { return lngamma(x); }

void SYMATRIX(double* a, double* b) {
  const std::int64_t nfb = JOBDIMS.nfb;
  for (std::int64_t i = 1; i <= nfb; ++i) {
    for (std::int64_t j = 1; j <= i; ++j) {
      const double c = (a[(i - 1) + (j - 1) * nfb] + a[(j - 1) + (i - 1) * nfb]) / 2.0;
      b[(j - 1) + (i - 1) * nfb] = c;
      b[(i - 1) + (j - 1) * nfb] = c;
    }
  }
  for (std::int64_t i = 0; i < nfb * nfb; ++i) a[i] = b[i];
}

void FINDPLUS(std::int32_t& iplus) {
  auto has_plus = [](const FText<16>& name) {
    for (std::size_t k = 0; k < 16; ++k)
      if (name[k] == '+') return true;
    return false;
  };
  iplus = 0;
  if (has_plus(BASNAMES.bname0)) iplus = 1;
  for (std::int32_t i = 1; i <= MOLDIMS.natom; ++i)
    if (ATOMFLAGS(i, 1) != 0 && has_plus(BASNAMES.bname(i))) iplus = 1;
  if (JOBOPTS.iopt(386) != 0) iplus = 0;
}

}  // namespace tarvex
