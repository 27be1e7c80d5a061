// The guess basis and its overlaps: the guess basis equal to the molecular basis against the
// overlap the job maker stores, a different guess basis (cc-pVTZ) against psi4, and the
// contraction bookkeeping and normalisation of a small basis.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "guess/guessbas.h"
#include "oracles/atomgss_job.h"
#include "support/output.h"

namespace {

using namespace tarvex;
using namespace tarvex::dulmtest;
using namespace tarvex::atomgsstest;
using tarvex::testing::ScratchDir;
using tarvex::testing::slurp;

// Loads the guess basis `name` on every atom from the basis file (as fort.11 of the job).
int load_guess_basis(const std::string& name, const std::string& file) {
  recio::close(11);
  std::filesystem::copy_file(file, "fort.11", std::filesystem::copy_options::overwrite_existing);
  for (int a = 1; a <= MOLDIMS.natom; ++a) GSSBAS(a, FText<16>(name));
  std::int32_t nfbg = 0;
  FIXGSSB(nfbg);
  RENORMG(nfbg);
  return nfbg;
}

TEST(GuessBasis, SameAsMolecularBasisGivesStoredOverlap) {
  ScratchDir scratch;
  ASSERT_TRUE(make_job("job")) << slurp("mkjob.log");
  load_job("job");
  const int n = JOBDIMS.nfb;
  ASSERT_EQ(load_guess_basis("6-31G**", kBasisDir + "/6-31g.bas"), n);
  const Mat S = read_strip(2, n);
  std::vector<double> blk(62 * 62);
  for (int a = 1; a <= MOLDIMS.natom; ++a) {
    EXPECT_EQ(GUESSBAS.nafg(a), ATFUNCS.nbfa(a));
    EXPECT_EQ(GUESSBAS.nastg(a), ATFUNCS.ibfa(a));
    for (int b = 1; b <= MOLDIMS.natom; ++b) {
      for (int pass = 0; pass < 2; ++pass) {
        if (pass == 0) SMIXAB(a, b, 62, 62, blk.data());
        else SINTAB(a, b, 62, 62, blk.data());
        for (int i = 1; i <= ATFUNCS.nbfa(a); ++i)
          for (int j = 1; j <= ATFUNCS.nbfa(b); ++j)
            EXPECT_NEAR(blk[(i - 1) + 62 * (j - 1)], el(S, n, ATFUNCS.ibfa(a) + i, ATFUNCS.ibfa(b) + j), 1e-13)
                << (pass ? "sintab " : "smixab ") << a << " " << b << " " << i << " " << j;
      }
    }
  }
  leave_job();
}

TEST(GuessBasis, CcPvtzMixedOverlapMatchesPsi4) {
  if (!have_psi4()) GTEST_SKIP() << "psi4 is not available";
  ScratchDir scratch;
  ASSERT_TRUE(make_job("job")) << slurp("mkjob.log");
  const std::string script = std::string(TARVEX_SOURCE_DIR) + "/tests/oracles/atomgss_psi4.py";
  ASSERT_EQ(tarvex::testing::run_command("PYTHONPATH=/usr/lib/x86_64-linux-gnu /usr/bin/python3 " + script +
                                         " overlap " + kWater + " 6-31g** cc-pvtz ref.txt > psi4.log 2>&1"),
            0)
      << slurp("psi4.log");
  std::ifstream in("ref.txt");
  int n1 = 0, n2 = 0;
  in >> n1 >> n2;
  std::vector<double> ref(static_cast<std::size_t>(n1) * n2);  // row by row
  for (double& x : ref) in >> x;
  load_job("job");
  const int n = JOBDIMS.nfb;
  ASSERT_EQ(n, n1);
  ASSERT_EQ(load_guess_basis("cc-pVTZ", kBasisDir + "/cc-pvtz.bas"), n2);
  const Mat S = read_strip(2, n);
  std::vector<double> blk(62 * 62), self(62 * 62);
  int checked = 0;
  for (int b = 1; b <= MOLDIMS.natom; ++b) {
    SINTAB(b, b, 62, 62, self.data());
    // Every guess function, d and f components included, has unit self-overlap.
    for (int j = 1; j <= GUESSBAS.nafg(b); ++j) EXPECT_NEAR(self[(j - 1) * 63], 1.0, 1e-12) << b << " " << j;
    for (int a = 1; a <= MOLDIMS.natom; ++a) {
      SMIXAB(a, b, 62, 62, blk.data());
      for (int i = 1; i <= ATFUNCS.nbfa(a); ++i)
        for (int j = 1; j <= GUESSBAS.nafg(b); ++j) {
          const int gi = ATFUNCS.ibfa(a) + i, gj = GUESSBAS.nastg(b) + j;
          const double ours = blk[(i - 1) + 62 * (j - 1)] / std::sqrt(el(S, n, gi, gi) * self[(j - 1) * 63]);
          EXPECT_NEAR(ours, ref[static_cast<std::size_t>(gi - 1) * n2 + (gj - 1)], 1e-10) << gi << " " << gj;
          ++checked;
        }
    }
  }
  EXPECT_EQ(checked, n1 * n2);
  leave_job();
}

TEST(GuessBasis, ContractionBookkeepingAndNormalisation) {
  ScratchDir scratch;
  ASSERT_TRUE(make_job("job")) << slurp("mkjob.log");
  load_job("job");
  load_guess_basis("tiny", kData + "/tiny.bas");
  const GuessbasBlock& G = GUESSBAS;
  // O: p(3 primitives), s(1), d(2): first functions 0, 0, 0, 3, 4, 4.
  ASSERT_EQ(G.nashg(1), 6);
  const int want[6] = {0, 0, 0, 3, 4, 4};
  for (int k = 1; k <= 6; ++k) EXPECT_EQ(G.nfshg(k, 1), want[k - 1]) << k;
  EXPECT_EQ(G.nafg(1), 10);
  EXPECT_EQ(G.nastg(2), 10);
  EXPECT_EQ(G.nafg(2), 1);
  // The uncontracted s shell with a negative coefficient ends up positive.
  EXPECT_GT(G.coefg(4, 1), 0.0);
  EXPECT_GT(G.rcoefg(4, 1), 0.0);
  // Unit self-overlap of every component of the p, s and d shells, and s on H.
  std::vector<double> s(62 * 62, -7.0);
  SINTAB(1, 1, 62, 62, s.data());
  for (int i = 1; i <= 10; ++i) EXPECT_NEAR(s[(i - 1) * 63], 1.0, 1e-13) << i;
  // Functions of different angular type on one centre do not overlap; s with the d xx does.
  EXPECT_NEAR(s[(1 - 1) + 62 * (4 - 1)], 0.0, 1e-15);
  EXPECT_GT(std::fabs(s[(4 - 1) + 62 * (5 - 1)]), 0.1);
  // Nothing is touched for an atom without shells.
  GUESSBAS.nashg(3) = 0;
  std::vector<double> u(62 * 62, -7.0);
  SINTAB(1, 3, 62, 62, u.data());
  SMIXAB(1, 3, 62, 62, u.data());
  for (double x : u) ASSERT_EQ(x, -7.0);
  leave_job();
}

TEST(GuessBasis, BlockTooLargeIsFatal) {
  ScratchDir scratch;
  ASSERT_TRUE(make_job("job")) << slurp("mkjob.log");
  load_job("job");
  load_guess_basis("6-31G**", kBasisDir + "/6-31g.bas");
  std::vector<double> blk(62 * 62);
  const std::string out = tarvex::testing::unit6_fatal_output([&] { SMIXAB(1, 1, 10, 62, blk.data()); });
  EXPECT_NE(out.find(" Illegal call to smixab "), std::string::npos) << out;
  leave_job();
}

}  // namespace
