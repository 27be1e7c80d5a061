// Test matrices.
#pragma once

#include <cstddef>
#include <random>
#include <vector>

namespace tarvex::testing {

// A symmetric n x n matrix (column-major) of uniform numbers in [-1, 1), the same for a seed.
inline std::vector<double> random_symmetric(int n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<double> a(static_cast<std::size_t>(n) * n);
  for (int j = 0; j < n; ++j)
    for (int i = 0; i <= j; ++i) a[i + j * n] = a[j + i * n] = u(rng);
  return a;
}

}  // namespace tarvex::testing
