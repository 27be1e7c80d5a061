// Comparison of two builders' blocks: same length, not all zero, equal to 1e-12 of the largest
// magnitude of the first.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace tarvex::testing {

inline double scale_of(const std::vector<double>& v) {
  double m = 0;
  for (double x : v) m = std::max(m, std::fabs(x));
  return m;
}

inline void expect_close(const std::vector<double>& a, const std::vector<double>& b, const char* what) {
  ASSERT_EQ(a.size(), b.size()) << what;
  ASSERT_GT(scale_of(a), 0.0) << what;
  const double tol = 1e-12 * scale_of(a);
  for (std::size_t i = 0; i < a.size(); ++i) ASSERT_NEAR(a[i], b[i], tol) << what << " " << i;
}

}  // namespace tarvex::testing
