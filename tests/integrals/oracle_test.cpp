// The libint2 oracle itself: closed forms it must reproduce before it judges anything.
#include <gtest/gtest.h>

#include <cmath>

#include "integrals/support/libint_oracle.h"

namespace tarvex::oracle {
namespace {

constexpr double kPi = 3.14159265358979323846;

// (ss|ss) over raw primitives: 2 pi^{5/2} / (p q sqrt(p+q)) K_ab K_cd F0(T).
double raw_ssss(double a, double b, double c, double d, const std::array<double, 3>& A,
                const std::array<double, 3>& B, const std::array<double, 3>& C,
                const std::array<double, 3>& D) {
  const double p = a + b, q = c + d;
  double ab2 = 0, cd2 = 0, pq2 = 0;
  for (int x = 0; x < 3; ++x) {
    ab2 += (A[x] - B[x]) * (A[x] - B[x]);
    cd2 += (C[x] - D[x]) * (C[x] - D[x]);
    const double P = (a * A[x] + b * B[x]) / p, Q = (c * C[x] + d * D[x]) / q;
    pq2 += (P - Q) * (P - Q);
  }
  const double t = p * q / (p + q) * pq2;
  const double f0 = t < 1e-15 ? 1.0 : 0.5 * std::sqrt(kPi / t) * std::erf(std::sqrt(t));
  return 2.0 * std::pow(kPi, 2.5) / (p * q * std::sqrt(p + q)) * std::exp(-a * b / p * ab2) *
         std::exp(-c * d / q * cd2) * f0;
}

TEST(LibintOracle, RawSsssMatchesClosedForm) {
  const std::array<double, 3> A{0.1, -0.2, 0.3}, B{1.0, 0.4, -0.5}, C{-0.7, 0.9, 0.2},
      D{0.3, 0.3, 1.1};
  EriEngine eri(1, 0);
  for (double s : {0.3, 1.0, 4.0}) {
    const auto v = eri.quartet(raw_shell(A, 0, {1.2 * s}, {1.0}), raw_shell(B, 0, {0.7 * s}, {1.0}),
                               raw_shell(C, 0, {2.1 * s}, {1.0}), raw_shell(D, 0, {0.4 * s}, {1.0}));
    const double ref = raw_ssss(1.2 * s, 0.7 * s, 2.1 * s, 0.4 * s, A, B, C, D);
    EXPECT_NEAR(v[0], ref, 1e-13 * std::abs(ref));
  }
}

// A normalised primitive shell is the raw one times prim_norm(a, l) for every component.
TEST(LibintOracle, NormalisedPrimitiveIsRawTimesPrimNorm) {
  const std::array<double, 3> A{0.0, 0.1, 0.2}, B{0.5, -0.3, 0.4};
  EriEngine eri(1, 3);
  const double a = 0.9, b = 1.7, c = 0.6, d = 2.3;
  const auto raw = eri.quartet(raw_shell(A, 3, {a}, {1.0}), raw_shell(B, 2, {b}, {1.0}),
                               raw_shell(A, 1, {c}, {1.0}), raw_shell(B, 0, {d}, {1.0}));
  const auto nrm = eri.quartet(normalised_shell(A, 3, {a}, {1.0}), normalised_shell(B, 2, {b}, {1.0}),
                               normalised_shell(A, 1, {c}, {1.0}), normalised_shell(B, 0, {d}, {1.0}));
  const double f = prim_norm(a, 3) * prim_norm(b, 2) * prim_norm(c, 1) * prim_norm(d, 0);
  ASSERT_EQ(raw.size(), 10u * 6u * 3u * 1u);
  for (std::size_t i = 0; i < raw.size(); ++i) EXPECT_NEAR(nrm[i], f * raw[i], 1e-13 * (1 + std::abs(nrm[i])));
}

// The component factor: sqrt((2L-1)!!/prod (2l-1)!!), e.g. xy of d: sqrt(3), xyz of f: sqrt(15).
TEST(LibintOracle, ComponentNormalisation) {
  EXPECT_DOUBLE_EQ(normc(2, 0, 0), 1.0);
  EXPECT_NEAR(normc(1, 1, 0), std::sqrt(3.0), 1e-15);
  EXPECT_NEAR(normc(1, 1, 1), std::sqrt(15.0), 1e-14);
  EXPECT_NEAR(normc(2, 2, 0), std::sqrt(105.0 / 9.0), 1e-14);
}

// One s function: J and K of any density are both (ss|ss) D; with two atoms the one-centre
// filter keeps only the quartets of one atom.
TEST(LibintOracle, CoulombExchangeFilters) {
  OracleBasis basis;
  basis.add(normalised_shell({0, 0, 0}, 0, {1.1, 0.3}, {0.6, 0.5}), 1);
  basis.add(normalised_shell({0, 0, 1.4}, 0, {0.8}, {1.0}), 2);
  const std::vector<double> dens{0.7, 0.2, 0.2, 0.4};
  std::vector<double> j, k, j1;
  coulomb_exchange(basis, dens, any_quartet, &j, &k);
  coulomb_exchange(basis, dens, one_centre, &j1, nullptr);
  EriEngine eri(2, 0);
  const auto& s = basis.shells;
  const double aaaa = eri.quartet(s[0], s[0], s[0], s[0])[0];
  const double bbbb = eri.quartet(s[1], s[1], s[1], s[1])[0];
  EXPECT_NEAR(j1[0], aaaa * 0.7, 1e-14);
  EXPECT_NEAR(j1[3], bbbb * 0.4, 1e-14);
  EXPECT_EQ(j1[1], 0.0);
  EXPECT_NEAR(j[1], j[2], 1e-14);
  EXPECT_NEAR(k[1], k[2], 1e-14);
  const double abab = eri.quartet(s[0], s[1], s[0], s[1])[0];
  const double aabb = eri.quartet(s[0], s[0], s[1], s[1])[0];
  const double aaab = eri.quartet(s[0], s[0], s[0], s[1])[0];
  EXPECT_NEAR(j[0], aaaa * 0.7 + 2 * aaab * 0.2 + aabb * 0.4, 1e-13);
  EXPECT_NEAR(k[0], aaaa * 0.7 + 2 * aaab * 0.2 + abab * 0.4, 1e-13);
}

}  // namespace
}  // namespace tarvex::oracle
