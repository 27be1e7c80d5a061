/*
 * Compares five kernels that sum over primitives with a plain left-to-right loop, demanding equal
 * doubles instead of a tolerance. They share the layout in(n, m, nj) to out(n, nj) and differ in
 * the weight, which is per item and term, per term, or one scalar, and in whether the old output
 * is the first addend. The reference and a dispatcher take the same arguments, so one loop covers
 * every kind. Further tests use values near the rounding limit to fix the order of addition.
 */
#include "integrals/kernels/primsums.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "integrals/kernels/kernel_setup.h"

namespace tarvex {
namespace {

enum class Kind { Contra, ContraPlus, ContraM, Vastro, VastroPlus };

// The definition: a running double sum in ascending k, started from out for the adding kernels.
std::vector<double> reference(Kind kind, int n, int m, int nj, const std::vector<double>& c,
                              const std::vector<double>& w, double s, const std::vector<double>& in,
                              const std::vector<double>& out0) {
  std::vector<double> out = out0;
  for (int j = 0; j < nj; ++j)
    for (int i = 0; i < n; ++i) {
      // One weighted addend. For n = 1, c = {2, 3} and in = {10, 100} the sum is 20 + 300 = 320.
      auto term = [&](int k) {
        const double x = in[i + n * k + n * m * j];
        switch (kind) {
          case Kind::Contra:
          case Kind::ContraPlus: return c[i + n * k] * x;
          case Kind::ContraM: return w[k] * x;
          default: return s * x;
        }
      };
      // The old value joins before term 0, not after the sum, since the two orders can round
      // differently. Term 0 is read unconditionally, so m must be at least 1.
      double sum = (kind == Kind::ContraPlus || kind == Kind::VastroPlus) ? out[i + n * j] + term(0)
                                                                           : term(0);
      for (int k = 1; k < m; ++k) sum += term(k);
      out[i + n * j] = sum;
    }
  return out;
}

// out must already hold n * nj values: the kernels get a bare pointer, and the adding ones read
// it.
void call(Kind kind, int n, int m, int nj, const std::vector<double>& c, const std::vector<double>& w,
          double s, const std::vector<double>& in, std::vector<double>& out) {
  switch (kind) {
    case Kind::Contra: CONTRA(n, m, nj, c.data(), in.data(), out.data()); break;
    case Kind::ContraPlus: CONTRAPLUS(n, m, nj, c.data(), in.data(), out.data()); break;
    case Kind::ContraM: CONTRAM(n, m, nj, w.data(), in.data(), out.data()); break;
    case Kind::Vastro: VASTRO(n, m, nj, in.data(), out.data(), s); break;
    case Kind::VastroPlus: VASTROPLUS(n, m, nj, in.data(), out.data(), s); break;
  }
}

TEST(PrimitiveSums, EveryKernelEqualsTheDefinitionBitForBit) {
  std::mt19937_64 rng(5);
  // The term counts lie on both sides of 10 and 20, so a kernel working in blocks would meet full
  // blocks as well as remainders.
  for (Kind kind : {Kind::Contra, Kind::ContraPlus, Kind::ContraM, Kind::Vastro, Kind::VastroPlus})
    for (int m : {1, 2, 3, 5, 7, 9, 10, 11, 19, 20, 25, 31})
      for (int n : {1, 2, 3, 5, 7, 16}) {
        const int nj = 3;
        const auto in = testing::uniform(rng, n * m * nj, -1, 1);
        const auto c = testing::uniform(rng, n * m, -2, 2);
        const auto w = testing::uniform(rng, m, -2, 2);
        const double s = (m % 2) ? -1.0 : 3.0;
        const auto out0 = testing::uniform(rng, n * nj, -1, 1);
        // Kernel and reference start from the same random values, so an overwriting kernel that
        // let old output through would differ.
        std::vector<double> out = out0;
        call(kind, n, m, nj, c, w, s, in, out);
        EXPECT_EQ(out, reference(kind, n, m, nj, c, w, s, in, out0))
            << "kind " << int(kind) << " m " << m << " n " << n;
      }
}

TEST(PrimitiveSums, EmptyCallsTouchNothing) {
  // NaN inputs would show in out if any term were used. m stays 2, so it is n or nj, zero or
  // negative, that makes the call empty.
  const std::vector<double> in(4, NAN), c(4, NAN), w(4, NAN);
  for (Kind kind : {Kind::Contra, Kind::ContraPlus, Kind::ContraM, Kind::Vastro, Kind::VastroPlus})
    for (auto [n, nj] : {std::pair{0, 1}, {1, 0}, {-1, 1}, {1, -3}}) {
      std::vector<double> out(4, 8.0);
      call(kind, n, 2, nj, c, w, 1.0, in, out);
      EXPECT_EQ(out, std::vector<double>(4, 8.0));
    }
}

TEST(PrimitiveSums, OrderOfAdditionAndScalePerTerm) {
  const double tiny = std::ldexp(1.0, -53);
  std::vector<double> out(1);
  const std::vector<double> c(3, 1.0), in = {1.0, tiny, tiny};
  // Adding the two small terms first would give 1 + 2^-52, so the result 1 proves ascending order.
  CONTRA(1, 3, 1, c.data(), in.data(), out.data());
  EXPECT_EQ(out[0], 1.0);  // (1 + 2^-53) + 2^-53 rounds to 1 twice
  const std::vector<double> in2 = {1.0, tiny};
  // Scaling each term adds 3 * 2^-53, three quarters of the spacing at 3, which rounds up. Scaling
  // the finished sum would give exactly 3.
  VASTRO(1, 2, 1, in2.data(), out.data(), 3.0);
  EXPECT_EQ(out[0], 3.0 + std::ldexp(1.0, -51));
  // s = -1 gives the exact negation of the plain sum.
  std::mt19937_64 rng(9);
  const auto in3 = testing::uniform(rng, 5 * 13 * 2, -1, 1);
  std::vector<double> plus(10), minus(10);
  VASTRO(5, 13, 2, in3.data(), plus.data(), 1.0);
  VASTRO(5, 13, 2, in3.data(), minus.data(), -1.0);
  for (int e = 0; e < 10; ++e) EXPECT_EQ(minus[e], -plus[e]);
  // The adding kernels take the old value as the first addend, also in long sums.
  const std::vector<double> one(12, 1.0), in4 = [&] {
    std::vector<double> v(12, tiny);
    return v;
  }();
  std::vector<double> acc = {1.0};
  // Each 2^-53 is lost against 1 in turn. Summing the twelve first would give 12 * 2^-53 and a
  // result above 1.
  CONTRAPLUS(1, 12, 1, one.data(), in4.data(), acc.data());
  EXPECT_EQ(acc[0], 1.0);
  acc = {1.0};
  VASTROPLUS(1, 12, 1, in4.data(), acc.data(), 1.0);
  EXPECT_EQ(acc[0], 1.0);
}

TEST(PrimitiveSums, SharedWeightsGiveTheSameBitsAsPerItemWeights) {
  std::mt19937_64 rng(6);
  const int n = 6, m = 14, nj = 2;
  const auto in = testing::uniform(rng, n * m * nj, -1, 1);
  const auto w = testing::uniform(rng, m, -1, 1);
  std::vector<double> c(n * m);
  // Repeating w[k] for every item gives both kernels identical products in the same order, hence
  // the exact comparison.
  for (int k = 0; k < m; ++k)
    for (int i = 0; i < n; ++i) c[i + n * k] = w[k];
  std::vector<double> a(n * nj), b(n * nj);
  CONTRA(n, m, nj, c.data(), in.data(), a.data());
  CONTRAM(n, m, nj, w.data(), in.data(), b.data());
  EXPECT_EQ(a, b);
}

}  // namespace
}  // namespace tarvex
