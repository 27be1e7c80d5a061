// Integral dumps and MGVB scaling.
#include "integrals/driver/dmpint.h"

#include <cmath>
#include <cstddef>

#include "integrals/driver/tables.h"
#include "recio/recio.h"
#include "state/blocks.h"

namespace tarvex {

namespace {

constexpr int kDumpUnit = 18;
constexpr const char* kDumpFormat = "(4I5,2X,E22.14)";

// Main-program component of package position p (0-based in and out) of a shell of nc
// components: d shells are mapped, every other shell keeps its order.
constexpr I4 kMap6[6] = {0, 3, 4, 1, 5, 2};
inline I4 mapped(I4 nc, I4 p) { return nc == 6 ? kMap6[p] : p; }

// body(q, e, f1, f2, f3, f4) for every integral: e its offset in X, f the function indices.
template <typename Body>
void for_integrals(I4 n, I4 na, I4 nb, I4 nc, I4 nd, bool map, const I4* i1, const I4* i2,
                   const I4* i3, const I4* i4, Body&& body) {
  const std::size_t nn = static_cast<std::size_t>(n);
  const std::size_t nij = static_cast<std::size_t>(na) * nb;
  auto m = [map](I4 cnt, I4 p) { return map ? mapped(cnt, p) : p; };
  std::size_t ij = 0;
  for (I4 i = 0; i < na; ++i)
    for (I4 j = 0; j < nb; ++j, ++ij) {
      std::size_t kl = 0;
      for (I4 k = 0; k < nc; ++k)
        for (I4 l = 0; l < nd; ++l, ++kl) {
          const std::size_t e0 = nn * (ij + nij * kl);
          for (I4 q = 0; q < n; ++q)
            body(q, e0 + static_cast<std::size_t>(q), i1[q] + m(na, i), i2[q] + m(nb, j),
                 i3[q] + m(nc, k), i4[q] + m(nd, l));
        }
    }
}

}  // namespace

void DMPBTCH(const I4& n, const I4&, const I4& tab, const I4& tcd, const I4* i1, const I4* i2,
             const I4* i3, const I4* i4, const double* x) {
  I4 na, nb, nc, nd;
  GETN1234(tab, na, nb);
  GETN1234(tcd, nc, nd);
  for_integrals(n, na, nb, nc, nd, false, i1, i2, i3, i4,
                [&](I4, std::size_t e, I4 f1, I4 f2, I4 f3, I4 f4) {
                  recio::write(kDumpUnit, kDumpFormat, f1, f2, f3, f4, x[e]);
                });
}

void DMPINT(const I4& n, const I4& na, const I4& nb, const I4& nc, const I4& nd, const I4* i1,
            const I4* i2, const I4* i3, const I4* i4, const double* x) {
  for_integrals(n, na, nb, nc, nd, true, i1, i2, i3, i4,
                [&](I4, std::size_t e, I4 f1, I4 f2, I4 f3, I4 f4) {
                  if (std::fabs(x[e]) > 1.0) recio::write(kDumpUnit, kDumpFormat, f1, f2, f3, f4, x[e]);
                });
}

void DOMGVB(const I4& n, const I4& na, const I4& nb, const I4& nc, const I4& nd, const I4* i1,
            const I4* i2, const I4* i3, const I4* i4, double* x) {
  const auto& w = CARRY14.w14_1;
  for_integrals(n, na, nb, nc, nd, true, i1, i2, i3, i4,
                [&](I4, std::size_t e, I4 f1, I4 f2, I4 f3, I4 f4) {
                  x[e] = x[e] * w(f1) * w(f2) * w(f3) * w(f4);
                });
}

}  // namespace tarvex
