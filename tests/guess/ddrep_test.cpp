// The pieces of the d-d repulsion choice that need no integrals: ball-in-bucket placements and
// the permutation that moves a d shell to a wanted occupation.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <set>
#include <string>
#include <vector>

#include "guess/ddrep.h"
#include "support/output.h"

namespace {

using namespace tarvex;
using tarvex::testing::ScratchDir;
using tarvex::testing::unit66_fatal_output;

// Checks CONFIG and FLIPO through two helpers that turn their flat, 1-based output arrays into
// vectors. placements() returns one row per configuration, with one entry per bucket, and its
// results are compared with a fixed list and with binomial counts. moved() applies the permutation
// from FLIPO and reports which occupation each d orbital ends up with, so a test can compare that
// directly with the occupation it asked for. Inconsistent input has to end the run with a message.
std::vector<std::vector<int>> placements(int nconf, int nbucket, int nball, int full = 1, int empty = 0) {
  int t[10 * 10] = {};
  CONFIG(nconf, nbucket, nball, t, 10, full, empty);
  std::vector<std::vector<int>> out(nconf);
  // CONFIG fills the table column by column with a leading dimension of 10, so configuration c and
  // bucket b meet at c + 10 * b. The table has room for ten configurations, just enough for two
  // balls in five buckets.
  for (int c = 0; c < nconf; ++c)
    for (int b = 0; b < nbucket; ++b) out[c].push_back(t[c + 10 * b]);
  return out;
}

int binom(int n, int k) {
  int r = 1;
  // The division leaves no remainder, because after step i the value is itself a binomial
  // coefficient: for n = 5, k = 2 it goes 1, 4, 10.
  for (int i = 1; i <= k; ++i) r = r * (n - k + i) / i;
  return r;
}

TEST(Config, TwoInFiveInTheGivenOrder) {
  const auto p = placements(10, 5, 2);
  // The highest filled bucket changes slowest: first the pair within buckets 1 and 2, then those
  // that reach bucket 3, then 4, then 5.
  const std::vector<std::vector<int>> want = {{1, 1, 0, 0, 0}, {1, 0, 1, 0, 0}, {0, 1, 1, 0, 0}, {1, 0, 0, 1, 0},
                                              {0, 1, 0, 1, 0}, {0, 0, 1, 1, 0}, {1, 0, 0, 0, 1}, {0, 1, 0, 0, 1},
                                              {0, 0, 1, 0, 1}, {0, 0, 0, 1, 1}};
  EXPECT_EQ(p, want);
}

TEST(Config, EveryCountGivesEverySubsetOnce) {
  for (int nb = 1; nb <= 5; ++nb)
    for (int k = 0; k <= nb; ++k) {
      const int n = binom(nb, k);
      const auto p = placements(n, nb, k, 2, 1);
      std::set<std::vector<int>> seen(p.begin(), p.end());
      // The set drops repeated rows, so n distinct rows with k filled buckets each account for all
      // the subsets.
      EXPECT_EQ(static_cast<int>(seen.size()), n) << nb << " " << k;
      for (const auto& row : p) EXPECT_EQ(std::count(row.begin(), row.end(), 2), k);
    }
}

TEST(Config, WrongCountAndBadInputAreFatal) {
  ScratchDir scratch;
  // Ten placements exist, so asking for 9 is a mismatch, and the message gives the count found
  // before the count requested.
  std::string out = unit66_fatal_output([] { placements(9, 5, 2); }, "fatal.txt");
  EXPECT_NE(out.find("Didnt get the right number of configurations"), std::string::npos) << out;
  EXPECT_NE(out.find("iconf <> nconf           10           9"), std::string::npos) << out;
  // Four balls cannot go into three buckets.
  out = unit66_fatal_output([] { placements(1, 3, 4); }, "fatal.txt");
  EXPECT_NE(out.find(" Problematic input to config "), std::string::npos) << out;
}

// After iperm, the orbital that stood at d place k sits at a place of occupation occd(k):
// returns the occupation each orbital ends at, and checks that iperm is a permutation that
// leaves the other positions alone.
std::vector<int> moved(const std::vector<int>& occd, int nd2, int ntot, const std::vector<int>& dlist, int n) {
  // The result is the first n entries of iperm, although FLIPO is handed 3 * n.
  std::vector<int> iperm(3 * n), idone(5);
  FLIPO(n, 5, nd2, ntot, occd.data(), dlist.data(), iperm.data(), idone.data());
  std::vector<int> place_occ(n + 1, -1);  // occupation of each d place's position
  // The first nd2 d places are doubly occupied, the next ones up to ntot singly, the rest empty.
  // With nd2 = 1, ntot = 2 and dlist 3, 5, 6, 8, 9, position 3 holds 2, position 5 holds 1 and the
  // others 0.
  for (int k = 1; k <= 5; ++k) place_occ[dlist[k - 1]] = k <= nd2 ? 2 : k <= ntot ? 1 : 0;
  std::vector<int> perm(iperm.begin(), iperm.begin() + n), sorted = perm;
  std::sort(sorted.begin(), sorted.end());
  std::vector<int> ident(n);
  std::iota(ident.begin(), ident.end(), 1);
  EXPECT_EQ(sorted, ident);
  std::vector<int> out;
  for (int k = 1; k <= 5; ++k) {
    // perm(q) names the orbital that moves to position q, so the new position of an orbital is
    // found by searching for its old one. In the example above, perm(3) = 5 gives the orbital from
    // position 5 the occupation 2.
    const int q = static_cast<int>(std::find(perm.begin(), perm.end(), dlist[k - 1]) - perm.begin()) + 1;
    out.push_back(place_occ[q]);
  }
  for (int i = 1; i <= n; ++i) {
    if (std::find(dlist.begin(), dlist.end(), i) == dlist.end()) {
      EXPECT_EQ(perm[i - 1], i);
    }
  }
  return out;
}

TEST(Flipo, EveryWantedOccupationIsReached) {
  const std::vector<int> dlist = {3, 5, 6, 8, 9};
  for (int nd2 = 0; nd2 <= 5; ++nd2)
    for (int ntot = nd2; ntot <= 5; ++ntot) {
      std::vector<int> occd;
      for (int k = 1; k <= 5; ++k) occd.push_back(k <= nd2 ? 2 : k <= ntot ? 1 : 0);
      // next_permutation stops after the last arrangement in sorted order, so the loop has to
      // start from the lowest one to visit them all. Equal occupations are not swapped among
      // themselves: 0, 0, 0, 1, 2 gives 20 arrangements, not 120.
      std::sort(occd.begin(), occd.end());
      do {
        EXPECT_EQ(moved(occd, nd2, ntot, dlist, 10), occd) << nd2 << " " << ntot;
      } while (std::next_permutation(occd.begin(), occd.end()));
    }
}

TEST(Flipo, InconsistentOccupationIsFatal) {
  ScratchDir scratch;
  const std::string out = unit66_fatal_output(
      [] {
        // Three doubly occupied orbitals are requested, while nd2 = 1 and ntot = 2 provide one
        // doubly and one singly occupied place.
        const std::vector<int> occd = {2, 2, 2, 0, 0}, dlist = {1, 2, 3, 4, 5};
        std::vector<int> iperm(15), idone(5);
        FLIPO(5, 5, 1, 2, occd.data(), dlist.data(), iperm.data(), idone.data());
      },
      "fatal.txt");
  EXPECT_NE(out.find("ddrepuls: Messed up configuration switch"), std::string::npos) << out;
}

}  // namespace
