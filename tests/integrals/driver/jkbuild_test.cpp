// The J/K build routines' stops, the exchange marks of <aa|bb> batches, and the integral dumps
// and MGVB scaling.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "integrals/driver/dmpint.h"
#include "integrals/driver/jk_job.h"
#include "integrals/driver/mkfock.h"
#include "integrals/driver/refusal.h"
#include "integrals/driver/semble.h"
#include "recio/recio.h"
#include "support/lines.h"
#include "support/package_words.h"

namespace tarvex {
namespace {

using testing::Batch;
using testing::expect_refusal;
using testing::JkJob;
using testing::random_batch;

struct Work {
  std::vector<double> g = std::vector<double>(200 * 225), o = std::vector<double>(200 * 225);
};

TEST(JkBuildDeath, BatchAboveTheLimitStopsWithStatusOne) {
  const testing::KeepPackageWords keep;
  JkJob job(1);
  std::mt19937_64 rng(1);
  job.fill(rng);
  JKLIST.njk = 1;
  JKLIST.jkty(1) = 0;
  JKLIST.jkwhat(1) = 1;
  Batch ok = random_batch(job, 0, 0, 128, rng, 1);
  Work w;
  AAAAFOK(ok.n, 1, 1, 0, 0, ok.i1.data(), ok.i2.data(), ok.i3.data(), ok.i4.data(), ok.x.data(),
          w.o.data(), w.g.data());
  // ABABFOK has no limit.
  Batch big = random_batch(job, 0, 0, 200, rng);
  ABABFOK(big.n, 1, 1, 0, 0, big.i1.data(), big.i2.data(), big.i3.data(), big.i4.data(),
          big.x.data(), w.g.data(), w.o.data());
  Batch b = random_batch(job, 0, 0, 129, rng, 1);
  expect_refusal([] {},
                 [&] {
                   AAAAFOK(b.n, 1, 1, 0, 0, b.i1.data(), b.i2.data(), b.i3.data(), b.i4.data(),
                           b.x.data(), w.o.data(), w.g.data());
                 },
                 {" batch larger than mxbtaabc:          129", "Reason for exit"});
  expect_refusal([] {}, [&] {
    std::vector<double> v(129);
    AABCFOKW2(b.n, 1, 0, 3, b.i1.data(), b.i2.data(), v.data());
  }, {" batch larger than mxbtaabc:          129"});
}

// At the exit of a fatal path: the sum of the magnitudes of every request's outputs.
const JkJob* g_job = nullptr;
void write_output_sum() {
  double sum = 0;
  const std::size_t ns = static_cast<std::size_t>(g_job->nfb) * g_job->nfb * 2;
  const std::size_t na = static_cast<std::size_t>(g_job->nbfat()) * g_job->nbfat() * 3 * 2;
  for (std::size_t e = 0; e < ns; ++e) sum += std::fabs(g_job->aojk()[e]);
  for (std::size_t e = 0; e < na; ++e) sum += std::fabs(g_job->atjk()[e]);
  std::FILE* f = std::fopen("outputs.txt", "w");
  std::fprintf(f, "%g\n", sum);
  std::fclose(f);
}

// A request kind other than density strip or GVB orbital: fatal before any pass adds to the
// outputs, naming the request.
TEST(JkBuildDeath, UnsupportedRequestKindIsFatal) {
  const testing::KeepPackageWords keep;
  JkJob job(2);
  g_job = &job;
  std::mt19937_64 rng(2);
  job.fill(rng);
  RUNCTL.levj = RUNCTL.levk = 2;
  Batch a = random_batch(job, 2, 2, 3, rng, 1);
  Batch ab = random_batch(job, 2, 2, 3, rng);
  for (int f = 0; f < 3; ++f) {  // A A B B
    ab.i1[f] = ab.i2[f] = job.shells[job.shells_of(2, 1)[0]].first;
    ab.i3[f] = ab.i4[f] = job.shells[job.shells_of(2, 3)[0]].first;
  }
  Work w;
  struct Case {
    const char* message;
    std::function<void()> run;
  };
  const Case cases[] = {
      {" unsupported jkty in aaaafok ",
       [&] { AAAAFOK(3, 9, 9, 2, 2, a.i1.data(), a.i2.data(), a.i3.data(), a.i4.data(),
                     a.x.data(), w.o.data(), w.g.data()); }},
      {" unsupported jkty in aabbfok ",
       [&] { AABBFOK(3, 9, 9, 2, 2, ab.i1.data(), ab.i2.data(), ab.i3.data(), ab.i4.data(),
                     ab.x.data(), w.o.data(), w.g.data()); }},
      {" unsupported jkty in aabcfok ",
       [&] { AABCFOK2(3, 9, 9, 2, 2, ab.i1.data(), ab.i2.data(), ab.i3.data(), ab.i4.data(),
                      ab.x.data(), 3, w.o.data(), w.g.data()); }},
      {" unsupported jkty in ababfok ",
       [&] { ABABFOK(3, 9, 9, 2, 2, ab.i1.data(), ab.i2.data(), ab.i3.data(), ab.i4.data(),
                     ab.x.data(), w.g.data(), w.o.data()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    expect_refusal(
        [] {
          JKLIST.njk = 2;
          JKLIST.jkty(1) = 0;
          JKLIST.jkwhat(1) = 1;
          JKLIST.jkty(2) = 2;
          JKLIST.jkwhat(2) = 2;
        },
        [&] {
          job.zero_outputs();
          std::atexit(write_output_sum);
          c.run();
        },
        {std::string(c.message) + "           2           2"},
        // Request 1 was valid, yet nothing was added for it.
        [] { EXPECT_EQ(testing::slurp("outputs.txt"), "0\n"); });
  }
}

TEST(JkBuild, ExchangeMarksOfTwoAtomBatches) {
  const testing::KeepPackageWords keep;
  JkJob job(1);
  BFATOM.fill(0);
  // Functions 1..3 on atom 1, 4..6 on atom 2.
  for (int g = 1; g <= 6; ++g) BFATOM(g) = g <= 3 ? 1 : 2;
  PAIRMARK.fill(0);
  PAIRMARK(1, 2) = 1;
  const std::int32_t i1[3] = {1, 1, 1}, i2[3] = {4, 2, 2}, i3[3] = {1, 5, 3}, i4[3] = {4, 5, 6};
  CRAPOLA(3, i1, i2, i3, i4);  // A B A B, A A B B, A A A B
  for (int f = 1; f <= 3; ++f) EXPECT_EQ(INTMARK(f), 1) << f;
  PAIRMARK(1, 2) = 0;
  PAIRMARK(2, 1) = 1;
  CRAPOLA(3, i1, i2, i3, i4);
  for (int f = 1; f <= 3; ++f) EXPECT_EQ(INTMARK(f), 0) << f;
  PAIRMARK.fill(0);
  const std::int32_t j1[2] = {1, 2}, j4[2] = {4, 3};
  expect_refusal([] {}, [&] { CRAPOLA(2, j1, j1, j1, j4); },
                 {" this is a diatomic integral???",
                  "           2           2           2           2           2           3",
                  "           1           1           1           1"});
}

// Unit 18 closed and read back as its lines.
std::vector<std::string> dump_lines() {
  recio::close(18);
  return testing::file_lines("fort.18");
}

TEST(Dumps, LinesMapAndWeights) {
  testing::ScratchDir dir;
  // s shells: one line per item above 1 in magnitude; exactly 1.0 is not written.
  const std::int32_t a[3] = {1, 2, 3}, b[3] = {4, 5, 6}, c[3] = {7, 8, 9}, d[3] = {10, 11, 12};
  const double xs[3] = {1.5, 1.0, -2.0};
  DMPINT(3, 1, 1, 1, 1, a, b, c, d, xs);
  auto lines = dump_lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "    1    4    7   10    0.15000000000000E+01");
  EXPECT_EQ(lines[1], "    3    6    9   12   -0.20000000000000E+01");
  // A d shell first: package component p is function I + map(p) - 1; an f shell keeps p.
  std::vector<double> xd(6, 0.0), xf(10, 0.0);
  xd[1] = 3.0;   // package xy -> main component 4
  xf[1] = -4.0;  // package position 2
  const std::int32_t one[1] = {20}, s[1] = {1};
  DMPINT(1, 6, 1, 1, 1, one, s, s, s, xd.data());
  DMPINT(1, 10, 1, 1, 1, one, s, s, s, xf.data());
  DMPBTCH(1, 6, 3, 0, one, s, s, s, xd.data());
  lines = dump_lines();
  ASSERT_EQ(lines.size(), 2u + 6u);
  EXPECT_EQ(lines[0], "   23    1    1    1    0.30000000000000E+01");
  EXPECT_EQ(lines[1], "   21    1    1    1   -0.40000000000000E+01");
  EXPECT_EQ(lines[3], "   21    1    1    1    0.30000000000000E+01");  // plain indices
  // MGVB weights w(f) = f through the same map.
  for (int f = 1; f <= 30; ++f) CARRY14.w14_1(f) = f;
  double x1[3] = {1.0, 2.0, 1.0};
  DOMGVB(3, 1, 1, 1, 1, a, b, c, d, x1);
  EXPECT_EQ(x1[0], 1.0 * 4 * 7 * 10);
  EXPECT_EQ(x1[1], 2.0 * 2 * 5 * 8 * 11);
  std::vector<double> x6(6, 1.0);
  DOMGVB(1, 6, 1, 1, 1, one, s, s, s, x6.data());
  const int map6[6] = {1, 4, 5, 2, 6, 3};
  for (int p = 0; p < 6; ++p) EXPECT_EQ(x6[p], 20.0 + map6[p] - 1) << p;
  CARRY14 = {};
}

}  // namespace
}  // namespace tarvex

namespace tarvex {
namespace {

// <aa|aa> hooks: the MGVB weights rescale the integrals before the passes, and the dump level
// writes the batch.
TEST(JkBuild, OneCentreWeightsAndDump) {
  const testing::KeepPackageWords keep;
  testing::ScratchDir dir;
  JkJob job(1);
  std::mt19937_64 rng(9);
  job.fill(rng);
  for (int g = 1; g <= job.nfb; ++g) STRIPPOS.instrip(g) = 0;
  JKLIST.njk = 1;
  JKLIST.jkty(1) = 0;
  JKLIST.jkwhat(1) = 1;
  Work w;
  Batch b = random_batch(job, 2, 1, 4, rng, 1);
  Batch plain = b;
  AAAAFOK(plain.n, 9, 3, 2, 1, plain.i1.data(), plain.i2.data(), plain.i3.data(),
          plain.i4.data(), plain.x.data(), w.o.data(), w.g.data());
  std::vector<double> j1(job.atjk(), job.atjk() + job.nbfat() * job.nbfat() * 3);
  job.zero_outputs();
  for (int g = 1; g <= job.nfb; ++g) CARRY14.w14_1(g) = 2.0;
  CARRY15.w15_1 = 1;
  JOBOPTS.iprt(180) = 2;
  AAAAFOK(b.n, 9, 3, 2, 1, b.i1.data(), b.i2.data(), b.i3.data(), b.i4.data(), b.x.data(),
          w.o.data(), w.g.data());
  for (std::size_t e = 0; e < j1.size(); ++e) EXPECT_EQ(job.atjk()[e], j1[e] * 16.0) << e;
  int above = 0;
  for (std::size_t e = 0; e < b.x.size(); ++e) {
    EXPECT_EQ(b.x[e], plain.x[e] * 16.0);
    above += std::fabs(b.x[e]) > 1.0;
  }
  EXPECT_GT(above, 0);
  EXPECT_EQ(static_cast<int>(dump_lines().size()), above);
  CARRY15.w15_1 = 0;
  JOBOPTS.iprt(180) = 0;
  CARRY14 = {};
}

}  // namespace
}  // namespace tarvex
