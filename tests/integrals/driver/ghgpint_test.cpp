// The package entry with several requests, adding to stored matrices, an empty request list, and
// its refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>

#include "files/strip_store.h"
#include "integrals/driver/class_aaaa.h"
#include "integrals/driver/entry.h"
#include "integrals/driver/onecentre_job.h"
#include "integrals/driver/refusal.h"
#include "state/blocks.h"
#include "support/package_words.h"
#include "support/scratch.h"

namespace tarvex::testing {
namespace {

Mat read_label(int label) {
  const int n = JOBDIMS.nfb;
  Mat m(static_cast<std::size_t>(n) * n);
  RDSTRIP(n, n, label, 0, m.data());
  return m;
}

void request(int k, int what, int rec) {
  JKLIST.jkty(k) = 0;
  JKLIST.jkwhat(k) = what;
  JKLIST.jkrec(k) = rec;
  JKLIST.jkpair(k) = JKLIST.jkpair2(k) = 0;
}

// J, K, J again under three labels; then iacc 1 adds a second round to what they hold. Strip
// mode with several strips and full mode alike.
TEST(Ghgpint, SeveralRequestsAndAdding) {
  const KeepPackageWords keep;
  for (int mode : {0, 1}) {
    ScratchDir dir;
    ASSERT_TRUE(make_job({"w", kWaterXyz, "6-31g.bas", "6-31G**", " --strip-columns 12"}, "job"));
    load("job");
    INTMODE.w94_1(4) = mode;
    const int n = JOBDIMS.nfb;
    std::mt19937_64 rng(11);
    const Mat d = random_density(n, rng);
    Mat jr, kr;
    oracle_jk(job_basis(), d, &jr, &kr);
    WRSTRIP(n, n, 5, 0, d.data());
    JKLIST.njk = 3;
    request(1, 1, 31);
    request(2, 2, 32);
    request(3, 1, 33);
    RUNCTL.levj = RUNCTL.levk = 1;
    ZGHGPINT(0);
    EXPECT_EQ(max_diff(read_label(5), d), 0.0);
    EXPECT_LT(max_diff(read_label(31), jr), 1e-10) << mode;
    EXPECT_LT(max_diff(read_label(32), kr), 1e-10) << mode;
    EXPECT_LT(max_diff(read_label(33), jr), 1e-10) << mode;
    // iacc 1: the stored matrices are the starting values. Their atom-diagonal blocks enter
    // twice (once through the blocks, once through the stored strips), as the drivers specify.
    const Mat j0 = read_label(31);
    ZGHGPINT(1);
    Mat want(j0);
    for (int a = 1; a <= MOLDIMS.natom; ++a)
      for (int c = 1; c <= ATFUNCS.nbfa(a); ++c)
        for (int r = 1; r <= ATFUNCS.nbfa(a); ++r) {
          const std::size_t e = (ATFUNCS.ibfa(a) + r - 1) + static_cast<std::size_t>(n) * (ATFUNCS.ibfa(a) + c - 1);
          want[e] = 4 * j0[e] + jr[e];
        }
    const Mat j1 = read_label(31);
    // Off the atom-diagonal blocks there are no one-centre contributions: the stored value is
    // symmetrised (doubled) and kept.
    double off = 0.0;
    for (int c = 0; c < n; ++c)
      for (int r = 0; r < n; ++r)
        if (BFATOM(r + 1) != BFATOM(c + 1)) off = std::max(off, std::fabs(j1[r + n * c] - 2 * j0[r + n * c]));
    EXPECT_EQ(off, 0.0);
    double diag = 0.0;
    for (int c = 0; c < n; ++c)
      for (int r = 0; r < n; ++r)
        if (BFATOM(r + 1) == BFATOM(c + 1)) diag = std::max(diag, std::fabs(j1[r + n * c] - want[r + n * c]));
    EXPECT_LT(diag, 1e-10) << mode;
    leave();
  }
}

// No requests: the density is reordered and restored, nothing is written.
TEST(Ghgpint, NoRequests) {
  const KeepPackageWords keep;
  ScratchDir dir;
  ASSERT_TRUE(make_job({"w", kWaterXyz, "6-31g.bas", "6-31G**", ""}, "job"));
  load("job");
  INTMODE.w94_1(4) = 0;
  const int n = JOBDIMS.nfb;
  std::mt19937_64 rng(3);
  const Mat d = random_density(n, rng);
  WRSTRIP(n, n, 5, 0, d.data());
  JKLIST.njk = 0;
  RUNCTL.levj = RUNCTL.levk = 1;
  ZGHGPINT(0);
  EXPECT_EQ(max_diff(read_label(5), d), 0.0);
  EXPECT_EQ(MEMTAB.narrays, 0);
  leave();
}

// Strip mode with several strips at levj = 2, levk = 1: the gate adds <aa|bb> Coulomb terms (ket
// atoms of each strip) to the one-centre J; K stays one-centre. The <aa|bb> Boys values are
// interpolated, hence 1e-7.
TEST(Ghgpint, StripsWithTwoAtomCoulomb) {
  const KeepPackageWords keep;
  ScratchDir dir;
  ASSERT_TRUE(make_job({"w", kWaterXyz, "6-31g.bas", "6-31G**", " --strip-columns 12"}, "job"));
  load("job");
  ASSERT_GE(STRIPGEOM.nstrip, 2);
  INTMODE.w94_1(4) = 0;
  const int n = JOBDIMS.nfb;
  std::mt19937_64 rng(13);
  const Mat d = random_density(n, rng);
  Mat jr, kr;
  oracle_jk(job_basis(), d, &jr, nullptr,
            [](int a, int b, int c, int e) { return a == b && c == e; });
  oracle_jk(job_basis(), d, nullptr, &kr);
  WRSTRIP(n, n, 5, 0, d.data());
  JKLIST.njk = 2;
  request(1, 1, 31);
  request(2, 2, 32);
  RUNCTL.levj = 2;
  RUNCTL.levk = 1;
  ZGHGPINT(0);
  EXPECT_LT(max_diff(read_label(31), jr), 1e-7);
  EXPECT_LT(max_diff(read_label(32), kr), 1e-10);
  leave();
}

// A level that reaches the <aa|bc> class: both modes run the class (the newer generation in strip
// mode, the older one in full-matrix mode), which needs the unit-87 magnitudes that this job lacks.
TEST(GhgpintRefusals, MultiCentreClassNamed) {
  const KeepPackageWords keep;
  ScratchDir outer;
  ASSERT_TRUE(make_job({"w", kWaterXyz, "6-31g.bas", "6-31G**", ""}, "job"));
  const std::string job = std::filesystem::absolute("job").string();
  for (int mode : {0, 1})
    expect_refusal(
        [&] {
          std::filesystem::copy(job, ".", std::filesystem::copy_options::recursive);
          load(".");
          INTMODE.w94_1(4) = mode;
          const Mat d(static_cast<std::size_t>(JOBDIMS.nfb) * JOBDIMS.nfb, 0.5);
          WRSTRIP(JOBDIMS.nfb, JOBDIMS.nfb, 5, 0, d.data());
          JKLIST.njk = 1;
          request(1, 2, 31);
          RUNCTL.levj = 1;
          RUNCTL.levk = 2;
        },
        [] { ZGHGPINT(0); },
        std::vector<std::string>{"Error reading from unit 87", "rdsudo"});
}

// A trunk too small for one item of a batch is a message naming the words, never an empty plan.
TEST(GhgpintRefusals, TrunkTooSmallForOneItem) {
  const KeepPackageWords keep;
  expect_refusal(
      [] {
        set_standard_basis_constants();
        setup_integral_tables();
        ATEICTL.ntrunk = 100;
      },
      [] {
        std::int32_t nb, r[kNRegions];
        GTAABB(nb, 36, 36, 3, 3, 3, 3, r);
      },
      {"words needed", "words granted", "100"});
}

// Limits of the one-centre class lists, refused with what exceeds them named: more shell pairs
// of one pair type and contraction degree on one atom than the lists hold (nine uncontracted s
// shells on H: 45 s-s pairs of one primitive pair against 30), and more contraction classes of
// one pair type than the class table holds (s shells of 1 to 6 primitives: 18 primitive-pair
// counts against 12).
TEST(GhgpintRefusals, OneCentreListLimitsNamed) {
  const KeepPackageWords keep;
  struct Case {
    const char* name;
    std::vector<int> degrees;  // primitives of each s shell
    std::vector<std::string> needles;
  };
  const std::vector<Case> cases = {
      {"like", std::vector<int>(9, 1),
       {"More than npcl pairs on one atom", " increase npcl up to ",
        " atom H1: 45 shell pairs of type 0 with 1 primitive pairs"}},
      {"classes", {1, 2, 3, 4, 5, 6}, {" parameter npcd needs to be > ", " one-centre shell pairs of type 0 with "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir outer;
    {
      std::ofstream f("s.bas");
      f << "! test basis: s shells\nBASIS s-only 6d\n****\nh\n";
      double e = 0.05;
      for (int np : c.degrees) {
        f << "s   0 " << np << "\n";
        for (int p = 0; p < np; ++p, e *= 2.5) f << "  " << e << "  1.0\n";
      }
      f << "****\n";
    }
    const std::string bas = std::filesystem::absolute("s.bas").string();
    ASSERT_TRUE(make_job({"h2", "2\nh2\nH 0 0 0\nH 0 0 0.74\n", bas, "s-only", ""}, "job"));
    const std::string job = std::filesystem::absolute("job").string();
    expect_refusal(
        [&] {
          std::filesystem::copy(job, ".", std::filesystem::copy_options::recursive);
          load(".");
          const Mat d(static_cast<std::size_t>(JOBDIMS.nfb) * JOBDIMS.nfb, 0.5);
          WRSTRIP(JOBDIMS.nfb, JOBDIMS.nfb, 5, 0, d.data());
          JKLIST.njk = 1;
          request(1, 1, 31);
          RUNCTL.levj = RUNCTL.levk = 1;
        },
        [] { ZGHGPINT(0); }, c.needles);
  }
}
}  // namespace
}  // namespace tarvex::testing
