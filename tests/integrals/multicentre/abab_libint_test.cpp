// The four-centre classes against libint2: J and K of random densities over the quartets whose
// bra and ket pairs each sit on two different atoms (full mode), or on one and the same atom
// pair (strip mode). The program's Boys values are linear interpolations in a table of 10000
// points (about 1e-9 relative), which sets the tolerance.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <cmath>
#include <filesystem>
#include <random>
#include <string>

#include "integrals/driver/mkfock.h"
#include "integrals/multicentre/abab.h"
#include "integrals/multicentre/abab_job.h"
#include "recio/recio.h"
#include "support/package_words.h"
#include "support/scratch.h"

namespace tarvex {
namespace {

using testing::AbabJob;
using testing::JobAtom;
using testing::JobShell;

bool two_two(int a, int b, int c, int d) { return a != b && c != d; }
bool same_pair(int a, int b, int c, int d) {
  return a != b && ((a == c && b == d) || (a == d && b == c));
}

double max_diff(const std::vector<double>& x, const std::vector<double>& y, double& scale) {
  double m = 0.0;
  scale = 0.0;
  for (std::size_t e = 0; e < x.size(); ++e) {
    m = std::max(m, std::fabs(x[e] - y[e]));
    scale = std::max(scale, std::fabs(y[e]));
  }
  return m;
}

void expect_jk(const AbabJob& job, const std::vector<double>& d, const oracle::QuartetFilter& take) {
  std::vector<double> j, k;
  job.reference(d, take, j, k);
  double sj = 0, sk = 0;
  const double dj = max_diff(job.symmetric_out(1), j, sj);
  const double dk = max_diff(job.symmetric_out(2), k, sk);
  EXPECT_GT(sj, 1e-3);
  EXPECT_GT(sk, 1e-3);
  EXPECT_LT(dj, 2e-9 * sj) << "J scale " << sj;
  EXPECT_LT(dk, 2e-9 * sk) << "K scale " << sk;
}

// Runs a driver on a fresh job of the atoms and compares.
enum class Mode { full, strip };
void check(const std::vector<JobAtom>& atoms, Mode mode, std::int64_t ntrunk = 4000000) {
  testing::ScratchDir dir("abab");
  AbabJob job(atoms, ntrunk);
  const int na = static_cast<int>(atoms.size());
  if (mode == Mode::strip)
    for (int a = 1; a <= na; ++a)
      for (int b = 1; b <= na; ++b) PAIRMARK(a, b) = 1;
  std::mt19937_64 rng(7);
  const auto d = job.fill(rng);
  if (mode == Mode::full)
    ABCD(GTABAB, MKABAB, ABABFOK, job.trunk());
  else
    ABAB(GTABAB, MKABAB, ABABFOK, job.trunk());
  expect_jk(job, d, mode == Mode::full ? oracle::QuartetFilter(two_two) : oracle::QuartetFilter(same_pair));
  // The scratch file is gone with the call.
  EXPECT_FALSE(recio::inquire(kAbabUnit).opened);
  EXPECT_FALSE(std::filesystem::exists(recio::default_file_name(kAbabUnit)));
  EXPECT_EQ(ABABSYM.isymsk, 0);
  EXPECT_EQ(ABABSYM.isymkl, 0);
}

const JobShell s1{0, {0.8}, {1.0}};
const JobShell s2{0, {3.0, 0.5}, {0.4, 0.7}};
const JobShell p1{1, {0.9}, {1.0}};
const JobShell p2{1, {2.0, 0.6}, {0.5, 0.6}};
const JobShell d1{2, {1.1}, {1.0}};
const JobShell f1{3, {0.9}, {1.0}};
const JobShell g1{4, {1.3}, {1.0}};
const JobShell sp2{1, {2.4, 0.45}, {0.3, 0.8}, {0.6, -0.2}, true};
const JobShell sp1{1, {0.7}, {1.0}, {0.5}, true};

struct Case {
  const char* name;
  std::vector<JobAtom> atoms;
};

std::vector<Case> cases() {
  const auto f = testing::four_atoms();
  return {
      // One active shell kind: no record goes to the scratch file.
      {"s only", {{1, 1, {0, 0, 0}, {s2}}, {1, 1, {1.0, 0.3, 0.2}, {s2, s1}}, {3, 2, {0.1, 1.5, 0.2}, {s1}}}},
      {"ps", {{1, 1, {0, 0, 0}, {p1}}, {1, 2, {1.0, 0.3, 0.2}, {s1}}}},
      {"contracted pp", {{1, 1, {0, 0, 0}, {p2}}, {1, 2, {1.0, 0.3, 0.2}, {p2, s2}}}},
      {"d f g", {{6, 1, {0, 0, 0}, {d1, s1}}, {6, 2, {1.2, 0.3, -0.4}, {f1, g1}}}},
      // sp shells: one per pair (two passes a side) and two per pair (four passes a side).
      {"sp with s and p", {{6, 1, {0, 0, 0}, {sp2, s1}}, {1, 2, {1.3, 0.4, 0.2}, {p1, sp1}}}},
      {"two sp", {{6, 1, {0, 0, 0}, {sp2, d1}}, {6, 1, {1.3, 0.4, 0.2}, {sp2, d1}}, {1, 2, {0.2, 1.4, 0.1}, {s2}}}},
      // Category (1,1) has one pair, (2,1) two: the chunks of a category differ in length.
      {"water", {f[0], f[1], f[2]}},
      {"four atoms", f},
  };
}

TEST(AbcdLibint, FullModeJAndKOfEveryTwoAtomPairQuartet) {
  const testing::KeepPackageWords keep;
  for (const auto& c : cases()) {
    SCOPED_TRACE(c.name);
    check(c.atoms, Mode::full);
  }
}

TEST(AbabLibint, StripModeJAndKOfQuartetsInsideOneAtomPair) {
  for (const auto& c : cases()) {
    SCOPED_TRACE(c.name);
    check(c.atoms, Mode::strip);
  }
}

// A trunk that takes one atom pair per chunk: many chunks and many records on the scratch file.
TEST(AbcdLibint, OneAtomPairPerChunk) {
  check(testing::four_atoms(), Mode::full, 60000);
  check(testing::four_atoms(), Mode::strip, 60000);
}

// An atom of atomic number 0 takes part in no atom pair of either driver.
TEST(AbcdLibint, AtomNumberZeroTakesNoPart) {
  for (Mode mode : {Mode::full, Mode::strip}) {
    testing::ScratchDir dir("abab");
    auto atoms = testing::four_atoms();
    atoms[2].z = 0;
    AbabJob job(atoms);
    for (int a = 1; a <= 4; ++a)
      for (int b = 1; b <= 4; ++b) PAIRMARK(a, b) = 1;
    std::mt19937_64 rng(9);
    const auto d = job.fill(rng);
    if (mode == Mode::full)
      ABCD(GTABAB, MKABAB, ABABFOK, job.trunk());
    else
      ABAB(GTABAB, MKABAB, ABABFOK, job.trunk());
    expect_jk(job, d, [mode](int a, int b, int c, int e) {
      if (a == 3 || b == 3 || c == 3 || e == 3) return false;
      return mode == Mode::full ? two_two(a, b, c, e) : same_pair(a, b, c, e);
    });
  }
}

// Strip mode takes only the pairs whose second atom lies in the strip block and that are marked.
TEST(AbabLibint, StripBlockAndPairMarks) {
  testing::ScratchDir dir("abab");
  AbabJob job(testing::four_atoms());
  PAIRMARK(4, 2) = PAIRMARK(3, 2) = PAIRMARK(2, 1) = 1;
  STRIPPOS.iatlo = 2;
  STRIPPOS.iathi = 3;
  std::mt19937_64 rng(3);
  const auto d = job.fill(rng);
  ABAB(GTABAB, MKABAB, ABABFOK, job.trunk());
  expect_jk(job, d, [](int a, int b, int c, int e) {
    const bool pair = (std::max(a, b) == 4 || std::max(a, b) == 3) && std::min(a, b) == 2;
    return pair && same_pair(a, b, c, e);
  });
}

TEST(AbabLibint, NoMarkedPairComputesNothing) {
  testing::ScratchDir dir("abab");
  AbabJob job(testing::four_atoms());
  std::mt19937_64 rng(5);
  job.fill(rng);
  ABAB(GTABAB, MKABAB, ABABFOK, job.trunk());
  for (int e = 0; e < 2 * job.nfb * job.nfb; ++e) ASSERT_EQ(job.out(1)[e], 0.0);
  EXPECT_FALSE(std::filesystem::exists(recio::default_file_name(kAbabUnit)));
}

// Files of at most 2000 bytes: the scratch file's first records do not fit.
void run_with_small_files(const AbabJob& job) {
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit lim{};
  lim.rlim_cur = lim.rlim_max = 2000;
  setrlimit(RLIMIT_FSIZE, &lim);
  ABCD(GTABAB, MKABAB, ABABFOK, job.trunk());
}

// A failed write of the class data on the scratch file ends the run with the unit named.
TEST(AbcdDeath, ScratchWriteFailureIsFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  testing::ScratchDir dir("abab");
  AbabJob job(testing::four_atoms());
  std::mt19937_64 rng(5);
  job.fill(rng);
  EXPECT_EXIT(run_with_small_files(job), ::testing::ExitedWithCode(1), "Error writing to unit 96 in subr abcd");
}

}  // namespace
}  // namespace tarvex
