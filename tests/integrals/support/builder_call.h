// Pieces of one <aa|bc> builder call for the batch builder tests: the package tables, the capture
// of the blocks handed off, and the ket-side sums (the density-weighted ket coefficients UQD and
// their Pmr products PMRUQ at every level).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "integrals/driver/tables.h"
#include "integrals/multicentre/mkaabcn.h"
#include "integrals/multicentre/pipectl.h"
#include "integrals/multicentre/pmr.h"

namespace tarvex::testing {

// The package tables, before any member of a deriving call reads them.
struct PackageTables {
  PackageTables() {
    setup_integral_tables();
    set_standard_basis_constants();
  }
};

// Blocks (n, np) handed off by AABCNOUT, by side: item rows appended in call order.
inline std::vector<double> g_bra, g_ket;
inline void take_bra(const std::int32_t& n, const std::int32_t& np, const std::int32_t&,
                     const std::int32_t&, const std::int32_t*, const double* v) {
  for (std::int32_t i = 0; i < n; ++i)
    for (std::int32_t c = 0; c < np; ++c) g_bra.push_back(v[i + n * c]);
}
inline void take_ket(const std::int32_t& n, const std::int32_t& np, const std::int32_t&,
                     const std::int32_t&, const std::int32_t*, const double* v) {
  for (std::int32_t i = 0; i < n; ++i)
    for (std::int32_t c = 0; c < np; ++c) g_ket.push_back(v[i + n * c]);
}

// UQD(i, kk) = UCD(i, r) RHOD(i mod ndo, kk) over the components kk of the ket terms r (n = ndo
// ncon rows), then PMRBYUQK at level L with every quantum level flag set (here and in AABCNFLG).
inline void pmr_by_uq(std::int32_t NB, std::int32_t n, std::int32_t ndo, std::int32_t nh1,
                      std::int32_t L, std::int32_t tB, const std::int32_t* kt, std::int32_t H2,
                      const std::vector<std::int32_t>& levk, const std::vector<std::int32_t>& nmr,
                      const std::vector<double>& pmr, const std::vector<double>& ucd,
                      const std::vector<double>& rhod, const std::vector<std::int32_t>& pqidx,
                      std::vector<double>& uqd, std::vector<std::int32_t>& lohi,
                      std::vector<double>& pmruq) {
  uqd.assign(static_cast<std::size_t>(n) * H2, 0.0);
  std::int32_t kk = 0;
  for (std::int32_t r = 0; r < tB; ++r)
    for (std::int32_t c = 0; c < ncart(kt[4 * r]); ++c, ++kk)
      for (std::int32_t i = 0; i < n; ++i) uqd[i + n * kk] = ucd[i + n * r] * rhod[i % ndo + ndo * kk];
  std::vector<std::int32_t> iclsl(16, 1);
  lohi.assign(2 * NB, 0);
  pmruq.assign(static_cast<std::size_t>(n) * (L + 1) * NB, 0.0);
  PIPECTL.istr0ok = 1;
  const std::int32_t nlevk = static_cast<std::int32_t>(levk.size());
  PMRBYUQK(NB, n, nh1, L, tB, iclsl.data(), nlevk, levk.data(), kt, lohi.data(), nmr.data(),
           pmr.data(), uqd.data(), pmruq.data(), pqidx.data());
  for (std::int32_t l = 0; l < 16; ++l) AABCNFLG.iclsl[l] = 1;
}

}  // namespace tarvex::testing
