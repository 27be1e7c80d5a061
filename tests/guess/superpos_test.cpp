// The atomic superposition on water in 6-31G** with 6-31G atomic orbitals: the projection is
// exact where the guess basis lies inside the molecular basis, the second hydrogen copies the
// first, and a missing basis name falls back to 6-31G.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "guess/atblocks.h"
#include "guess/atmorb.h"
#include "guess/guessbas.h"
#include "guess/guessrec.h"
#include "guess/superpos.h"
#include "oracles/atomgss_job.h"
#include "support/output.h"

namespace {

using namespace tarvex;
using namespace tarvex::dulmtest;
using namespace tarvex::atomgsstest;
using tarvex::testing::ScratchDir;
using tarvex::testing::slurp;

// Coefficient columns of the entries of the file (orbital headers have three words).
std::vector<std::vector<double>> entry_orbitals(const std::string& file, const std::string& el, int nf) {
  std::ifstream in(file);
  std::string line;
  std::vector<std::vector<double>> orbs;
  bool inside = false;
  while (std::getline(in, line)) {
    if (line.rfind(el, 0) == 0) inside = true;
    else if (line.rfind("****", 0) == 0) inside = false;
    else if (inside && orbs.size() < 100) {
      std::istringstream ls(line);
      std::vector<double> w;
      double x;
      while (ls >> x) w.push_back(x);
      if (w.size() == 3 && (orbs.empty() || static_cast<int>(orbs.back().size()) == nf) &&
          line.find('.') > 8) {
        orbs.emplace_back();
      } else if (w.size() == 2 && orbs.empty()) {
        continue;  // the counts
      } else if (!orbs.empty()) {
        for (double v : w) orbs.back().push_back(v);
      }
    }
  }
  return orbs;
}

TEST(Superposition, ProjectionCopyAndOrder) {
  ScratchDir scratch;
  ASSERT_TRUE(make_job("job")) << slurp("mkjob.log");
  const std::string atm = water_atmgss();
  ASSERT_TRUE(prepare_atomic_job("job", atm));
  load_job("job");
  ATMORB();
  SETATINF();
  const int n = JOBDIMS.nfb;
  const int mx = std::max(RUNCTL.mtrip, ATOMORBS.ngssorb);
  std::vector<double> c(static_cast<std::size_t>(n) * mx), w(static_cast<std::size_t>(n) * n);
  ATMGSS11(mx, c.data(), w.data());
  ASSERT_EQ(GUESSDIM.noccg, 7);
  EXPECT_EQ(GUESSDIM.nfbg, n);
  EXPECT_EQ(GUESSORB.natoccg(1), 5);
  EXPECT_EQ(GUESSORB.natoccg(2), 1);
  EXPECT_EQ(GUESSORB.natoccg(3), 1);
  EXPECT_EQ(GUESSORB.ioffg(3), 6);
  EXPECT_EQ(GUESSORB.ltypg(1), 1);
  EXPECT_EQ(GUESSORB.ltypg(2), 1);
  for (int k = 3; k <= 5; ++k) EXPECT_GE(GUESSORB.ltypg(k), 2);
  // The oxygen orbitals are the file's coefficients on the first nine functions (6-31G inside
  // 6-31G**), zero on the d functions: the s orbitals in energy order, the p orbitals in the
  // shell order x, y, z of their types.
  const auto o = entry_orbitals(atm, "o ", 9);
  ASSERT_EQ(o.size(), 5u);
  std::vector<int> used(5, 0);
  for (int k = 1; k <= 5; ++k) {
    int match = 0;
    for (int f = 1; f <= 5 && match == 0; ++f) {
      double dev = 0.0;
      for (int i = 1; i <= ATFUNCS.nbfa(1); ++i)
        dev = std::max(dev, std::fabs(c[(i - 1) + static_cast<std::size_t>(n) * (k - 1)] - (i <= 9 ? o[f - 1][i - 1] : 0.0)));
      if (dev < 1e-9) match = f;
    }
    ASSERT_GT(match, 0) << "guess orbital " << k;
    ++used[match - 1];
    if (k <= 2) {
      EXPECT_EQ(match, k);
    } else {
      EXPECT_EQ(GUESSORB.ltypg(k), k - 1);
    }
  }
  for (int f = 0; f < 5; ++f) EXPECT_EQ(used[f], 1);
  // The second hydrogen has the first one's orbital on its own rows.
  const int h1 = ATFUNCS.ibfa(2), h2 = ATFUNCS.ibfa(3);
  for (int i = 1; i <= ATFUNCS.nbfa(2); ++i)
    EXPECT_EQ(c[(h2 + i - 1) + static_cast<std::size_t>(n) * 6], c[(h1 + i - 1) + static_cast<std::size_t>(n) * 5]);
  EXPECT_EQ(GUESSORB.egss(7), GUESSORB.egss(6));
  EXPECT_EQ(GUESSORB.iatomg(7), 3);

  GSSORD(mx, c.data());
  EXPECT_EQ(GUESSDIM.ncorg, 1);
  for (int k = 2; k <= 7; ++k) EXPECT_LT(GUESSORB.keysort(k - 1), GUESSORB.keysort(k));
  // Sorted copies follow the keys; the first hydrogen orbital comes before the second.
  for (int k = 1; k <= 7; ++k) EXPECT_EQ(GUESSORB.keysort(k), GUESSORB.keygss(GUESSORB.iordg(k)));
  int p6 = 0, p7 = 0;
  for (int k = 1; k <= 7; ++k) {
    if (GUESSORB.iordg(k) == 6) p6 = k;
    if (GUESSORB.iordg(k) == 7) p7 = k;
  }
  EXPECT_LT(p6, p7);
  leave_job();
}

TEST(Superposition, MissingBasisFallsBackTo631G) {
  ScratchDir scratch;
  ASSERT_TRUE(make_job("job")) << slurp("mkjob.log");
  // The file holds 6-31G only; the molecule's basis is renamed so that it is not found.
  ASSERT_TRUE(prepare_atomic_job("job", water_atmgss()));
  load_job("job");
  for (int a = 1; a <= MOLDIMS.natom; ++a) BASNAMES.bname(a) = std::string_view("nonesuch");
  ATMORB();
  SETATINF();
  JOBOPTS.iprt(10) = 2;
  const int n = JOBDIMS.nfb;
  const int mx = std::max(RUNCTL.mtrip, ATOMORBS.ngssorb);
  std::vector<double> c(static_cast<std::size_t>(n) * mx), w(static_cast<std::size_t>(n) * n);
  tarvex::testing::CapturedOutput cap;
  ATMGSS11(mx, c.data(), w.data());
  const std::string out = cap.text();
  EXPECT_EQ(GUESSDIM.noccg, 7);
  // One primary read fails; the next atoms with the same name skip it.
  std::size_t count = 0;
  for (std::size_t p = out.find(" fail first time, use 6-31G"); p != std::string::npos;
       p = out.find(" fail first time, use 6-31G", p + 1))
    ++count;
  EXPECT_EQ(count, 3u) << out;
  leave_job();
}

TEST(Superposition, TooManyFileOrbitalsIsFatal) {
  ScratchDir scratch;
  ASSERT_TRUE(make_job("job")) << slurp("mkjob.log");
  // A hydrogen entry with two orbitals: more guess orbitals than inner plus valence.
  std::string atm = slurp(water_atmgss());
  const std::size_t h = atm.find("\nh ");
  ASSERT_NE(h, std::string::npos);
  const std::size_t end = atm.find("****", h);
  atm.insert(end, "    2    0.000000      0.5000\n    0.1    0.2\n");
  tarvex::testing::spit("atm2.txt", atm);
  ASSERT_TRUE(prepare_atomic_job("job", std::filesystem::absolute("atm2.txt").string()));
  load_job("job");
  ATMORB();
  SETATINF();
  const int n = JOBDIMS.nfb;
  const int mx = std::max(RUNCTL.mtrip, ATOMORBS.ngssorb);
  std::vector<double> c(static_cast<std::size_t>(n) * mx), w(static_cast<std::size_t>(n) * n);
  const std::string out = tarvex::testing::unit6_fatal_output([&] { ATMGSS11(mx, c.data(), w.data()); });
  EXPECT_NE(out.find(" Can't have noccg > ngssorb            9           7"), std::string::npos) << out;
  leave_job();
}

}  // namespace
