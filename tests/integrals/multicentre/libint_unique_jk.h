// libint2's side of the J/K benchmarks: the unique shell quartets that take selects (by the
// atoms of the four shells), computed once each and contracted with d into J and K with their
// permutational weights: the J and K over every ordered quartet are (J + J')/4 and (K + K')/4.
#pragma once
#include <algorithm>
#include <cstddef>
#include <vector>

#include "integrals/support/libint_oracle.h"

namespace tarvex::oracle {

template <typename Take>
void libint_unique_jk(const OracleBasis& basis, EriEngine& eri, const std::vector<double>& d,
                      Take take, std::vector<double>& J, std::vector<double>& K) {
  const std::size_t n = basis.nbf, ns = basis.shells.size();
  std::fill(J.begin(), J.end(), 0.0);
  std::fill(K.begin(), K.end(), 0.0);
  for (std::size_t s1 = 0; s1 < ns; ++s1)
    for (std::size_t s2 = 0; s2 <= s1; ++s2)
      for (std::size_t s3 = 0; s3 <= s1; ++s3)
        for (std::size_t s4 = 0; s4 <= (s3 == s1 ? s2 : s3); ++s4) {
          if (!take(basis.atom[s1], basis.atom[s2], basis.atom[s3], basis.atom[s4])) continue;
          const auto &A = basis.shells[s1], &B = basis.shells[s2], &C = basis.shells[s3], &D = basis.shells[s4];
          const double* v = eri.compute(A, B, C, D);
          if (v == nullptr) continue;
          const double w = (s1 == s2 ? 1.0 : 2.0) * (s3 == s4 ? 1.0 : 2.0) * (s1 == s3 && s2 == s4 ? 1.0 : 2.0);
          const std::size_t na = A.size(), nb = B.size(), nc = C.size(), nd = D.size();
          const std::size_t f1 = basis.first[s1], f2 = basis.first[s2], f3 = basis.first[s3], f4 = basis.first[s4];
          for (std::size_t a = 0, e = 0; a < na; ++a)
            for (std::size_t b = 0; b < nb; ++b)
              for (std::size_t cc = 0; cc < nc; ++cc)
                for (std::size_t dd = 0; dd < nd; ++dd, ++e) {
                  const double x = w * v[e];
                  const std::size_t i = f1 + a, j = f2 + b, kk = f3 + cc, l = f4 + dd;
                  J[i + n * j] += d[kk + n * l] * x;
                  J[kk + n * l] += d[i + n * j] * x;
                  K[i + n * kk] += d[j + n * l] * x * 0.5;
                  K[j + n * l] += d[i + n * kk] * x * 0.5;
                  K[i + n * l] += d[j + n * kk] * x * 0.5;
                  K[j + n * kk] += d[i + n * l] * x * 0.5;
                }
        }
}

}  // namespace tarvex::oracle
