// EULROT and UNROTMOL against the rotations of scipy.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "numlib/alignment.h"
#include "recio/recio.h"
#include "state/blocks.h"
#include "support/scratch.h"

namespace tarvex {
namespace {

using testing::ScratchDir;

// Each inner vector is one line of the reference file without its tag: 12 numbers for eul, 9 for
// rot. The matrices are stored by rows here but by columns in the routines under test, so the
// comparisons swap the index order.
struct Ref {
  std::vector<std::vector<double>> eul;  // phi, theta, psi, then R row by row
  std::vector<std::vector<double>> rot;  // R row by row
};

// Returns false when the script fails or when either kind of line is absent, so the loops over the
// references cannot pass by being empty. Any tag other than eul is filed under rot.
bool reference(Ref& ref) {
  const std::string cmd = "/usr/bin/python3 " + std::string(TARVEX_SOURCE_DIR) +
                          "/tests/oracles/alignment.py ref.txt";
  if (testing::run_command(cmd) != 0) return false;
  std::ifstream in("ref.txt");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream s(line);
    std::string tag;
    s >> tag;
    std::vector<double> v;
    for (std::string w; s >> w;) v.push_back(std::stod(w));
    (tag == "eul" ? ref.eul : ref.rot).push_back(v);
  }
  return !ref.eul.empty() && !ref.rot.empty();
}

TEST(AlignmentOracle, EulerMatricesAndPrincipalAxisMatchAgainstScipy) {
  // Probing for scipy first separates a missing package, which skips, from a failing reference
  // script, which fails the test.
  if (testing::run_command("/usr/bin/python3 -c 'import scipy' >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "python3-scipy not installed";
  ScratchDir dir("alignment-oracle");
  Ref ref;
  ASSERT_TRUE(reference(ref));
  for (const auto& e : ref.eul) {
    double r[9];
    EULROT(e.data(), r);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) EXPECT_NEAR(r[i + 3 * j], e[3 + 3 * i + j], 1e-12);
  }
  // A molecule of distinct pseudo-moments turned by each scipy rotation about its centre of mass.
  const int n = 7;
  MOLDIMS.natom = n;
  std::mt19937 g(99);
  std::uniform_real_distribution<double> u(-2.0, 2.0);
  // Coordinates lie in a 200 x 3 column-stored array: coordinate k of atom i is at (i - 1) + 200 *
  // k.
  std::vector<double> x1(600, 0.0);
  double c[3] = {0, 0, 0}, mt = 0;
  for (int i = 1; i <= n; ++i) {
    ATOMFLAGS(i, 1) = ATOMFLAGS(i, 4) = 1;
    // The masses are 3, 5, up to 15, all different, with a sum of 63.
    ATPROPS.atmass(i) = 1.0 + 2.0 * i;
    mt += ATPROPS.atmass(i);
    for (int k = 0; k < 3; ++k) {
      x1[(i - 1) + 200 * k] = u(g);
      c[k] += ATPROPS.atmass(i) * x1[(i - 1) + 200 * k];
    }
  }
  for (double& v : c) v /= mt;
  for (const auto& m : ref.rot) {
    std::vector<double> x2(600, 0.0);
    for (int i = 1; i <= n; ++i)
      for (int k = 0; k < 3; ++k) {
        double s = 0;
        for (int q = 0; q < 3; ++q) s += m[3 * k + q] * (x1[(i - 1) + 200 * q] - c[q]);
        // The shift by (0.25, 0.5, 0.75) moves the centre of mass, so the rotation must be
        // recovered independently of the translation.
        x2[(i - 1) + 200 * k] = s + 0.25 * (k + 1);
      }
    double r[9], dev = 1;
    // Starting from 0 makes the check for 1 prove that the call set the flag.
    std::int32_t iok = 0;
    UNROTMOL(x1.data(), x2.data(), r, iok, dev);
    EXPECT_EQ(iok, 1);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) EXPECT_NEAR(r[i + 3 * j], m[3 * i + j], 1e-12);
  }
}

}  // namespace
}  // namespace tarvex
