// The pair-transform dispatcher: one-centre routing with its completion, the helpers TRNSPS, NORM2C and
// REBLOCK, and the refusal of impossible calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "integrals/driver/tables.h"
#include "integrals/transforms/onecentre.h"
#include "integrals/transforms/trnsfm.h"
#include "state/blocks.h"
#include "support/output.h"
#include "support/scratch.h"
#include "integrals/transforms/pair_oracle.h"

namespace tarvex {
namespace {

using testing::kPairLa;
using testing::kPairLb;

// Checks the one-centre path of TRNSFM and the helpers NORM2C, REBLOCK and TRNSPS against an
// independent expansion or hand-worked values. The fixture fills the shared constants and integral
// tables before each of its tests, constants first, because the routines and OneBatch read them.
// OneBatch supplies matching input and expected output; arrays run with the item fastest, so
// component k of item e is at e + n*k. The TRNSPS test needs no tables and stands outside the
// fixture.
class Dispatcher : public ::testing::Test {
 protected:
  void SetUp() override {
    set_standard_basis_constants();
    setup_integral_tables();
  }
};

// One-centre batch of pair type t: input a, expected normalised components.
struct OneBatch {
  int n;
  std::vector<double> a, b, want, mag;
  OneBatch(int t, int nitems, unsigned seed) : n(nitems) {
    std::mt19937 rng(seed);
    const int la = kPairLa[t], lb = kPairLb[t];
    // Sized for the larger of the two component counts, with four spare components so that a write
    // past the result shows up.
    const std::size_t nb = std::max(NHBLK(t, 1), NCARTPR(t)) + 4;
    a.assign(nb * n, 0.0);
    // The fill value -3.0 marks places the transform has not written; the tests compare against it
    // exactly.
    b.assign(nb * n, -3.0);
    std::vector<double> v, m;
    for (int e = 0; e < n; ++e) {
      testing::PairItem it = testing::random_item(rng, la + lb);
      // Zeroing g puts both functions on one centre. It must come before the blocks and the
      // expansion are formed, since both are built from this item.
      it.g[0] = it.g[1] = it.g[2] = 0.0;
      const std::vector<double> blk = testing::one_centre_blocks(it, la + lb);
      for (std::size_t k = 0; k < blk.size(); ++k) a[e + n * k] = blk[k];
      testing::expand_pair(it, la, lb, v, m);
      for (std::size_t k = 0; k < v.size(); ++k) {
        const double f = testing::pair_norm(la, lb, k);
        // The component count is known only once expand_pair has run. Later passes resize to the
        // same length, so values of earlier items stay.
        want.resize(v.size() * n);
        mag.resize(v.size() * n);
        want[e + n * k] = f * v[k];
        mag[e + n * k] = f * m[k];
      }
    }
  }
};

TEST_F(Dispatcher, OneCentrePairsMatchTheExpansion) {
  for (int t = 2; t <= 14; ++t)
    for (int n : {1, 4, 7}) {
      SCOPED_TRACE(::testing::Message() << "type " << t << " n " << n);
      OneBatch ob(t, n, 31 * t + n);
      const std::vector<double> a0 = ob.a;
      TRNSFM(ob.a.data(), ob.b.data(), t, 1, n, nullptr);  // G is never read on one centre
      // The tolerance is relative to the magnitude of each component, not to its value, so a
      // component that nearly cancels is not held to an impossible accuracy.
      for (std::size_t i = 0; i < ob.want.size(); ++i)
        ASSERT_NEAR(ob.b[i], ob.want[i], 1e-13 * ob.mag[i]) << i;
      for (std::size_t i = ob.want.size(); i < ob.b.size(); ++i) ASSERT_EQ(ob.b[i], -3.0);
      EXPECT_EQ(ob.a, a0);
    }
}

TEST_F(Dispatcher, OneCentreCompletionUsesItsFactorWords) {
  // Pair components against the monomials of the one-centre transform, with non-standard words.
  DFCONST.dnorm = 5.0;
  // Unequal values for the three words make a mix-up between them visible in the product.
  FNORM.fnorm1 = 7.0;
  FNORM.fnorm2 = 11.0;
  struct Case {
    int type, pair, mono;
    double factor;
  } cases[] = {
      {2, 3, 1, 1.0},   {2, 8, 5, 1.0},     {3, 1, 1, 5.0},  {3, 3, 3, 1.0},  {5, 7, 3, 3.0},
      {5, 8, 4, 3.0},   {5, 1, 1, 5.0},     {5, 21, 10, 1.0}, {6, 4, 4, 11.0}, {6, 1, 1, 7.0},
      {8, 7, 3, 11.0},  {8, 25, 7, 21.0},   {8, 24, 4, 11.0}, {8, 59, 20, 1.0},
  };
  using One = void (*)(const double*, double*, const std::int32_t&);
  // Indexed by la + lb, from 2 to 8; slots 0 and 1 are null, so a case must not use a pair type
  // with a lower sum.
  const One one[9] = {nullptr, nullptr, DS1C, FS1C, GS1C, HS1C, IS1C, JS1C, KS1C};
  for (const Case& c : cases) {
    OneBatch ob(c.type, 2, 5 + c.type);
    std::vector<double> mono(ob.b.size());
    one[kPairLa[c.type] + kPairLb[c.type]](ob.a.data(), mono.data(), 2);
    TRNSFM(ob.a.data(), ob.b.data(), c.type, 1, 2, nullptr);
    for (int e = 0; e < 2; ++e)
      EXPECT_DOUBLE_EQ(ob.b[e + 2 * c.pair], c.factor * mono[e + 2 * c.mono]) << c.type << " " << c.pair;
  }
}

TEST_F(Dispatcher, ReblockOfGsOnlyScales) {
  std::vector<double> b(15 * 2);
  for (std::size_t i = 0; i < b.size(); ++i) b[i] = 1.0 + i;
  REBLOCK(b.data(), 2, 4, 0);
  // NORMC counts components from 1, hence k + 1; the order of the 15 components must stay as it
  // was.
  for (int k = 0; k < 15; ++k)
    for (int e = 0; e < 2; ++e) EXPECT_DOUBLE_EQ(b[e + 2 * k], NORMC(k + 1, 4) * NORMC(1, 0) * (1.0 + e + 2 * k));
}

TEST_F(Dispatcher, Norm2cInPlaceEqualsSeparateArrays) {
  for (auto [la, lb] : {std::pair{4, 1}, std::pair{4, 3}, std::pair{3, 3}}) {
    const int nb = ncart(la) * ncart(lb);
    std::vector<double> in(nb * 3), out(nb * 3);
    for (std::size_t i = 0; i < in.size(); ++i) in[i] = std::sin(0.3 * i);
    std::vector<double> io = in;
    NORM2C(in.data(), out.data(), 3, la, lb);
    // Input and output are the same array here, so a component must not be overwritten before its
    // last use.
    NORM2C(io.data(), io.data(), 3, la, lb);
    EXPECT_EQ(out, io);
    for (int k = 0; k < nb; ++k) EXPECT_DOUBLE_EQ(out[3 * k], testing::pair_norm(la, lb, k) * in[3 * k]);
  }
}

TEST(Trnsps, ExchangesTheTwoSlowIndices) {
  const std::vector<double> a{0, 1, 2, 3, 4, 5};
  std::vector<double> b(6, -1.0);
  TRNSPS(a.data(), b.data(), 2, 3, 1);
  // Element i + 2*j moves to j + 3*i: the value 3 (i = 1, j = 1) lands at position 4. The last
  // argument is the length of the fast index, here 1.
  EXPECT_EQ(b, (std::vector<double>{0, 2, 4, 1, 3, 5}));
  std::vector<double> c(6, -1.0);
  TRNSPS(a.data(), c.data(), 3, 1, 2);
  // With one slow index of length 1 the exchange leaves the storage order unchanged.
  EXPECT_EQ(c, a);
  std::vector<double> d(6, -1.0);
  // A zero length, whether slow or fast, must leave the output untouched.
  TRNSPS(a.data(), d.data(), 0, 3, 2);
  TRNSPS(a.data(), d.data(), 2, 3, 0);
  EXPECT_EQ(d, std::vector<double>(6, -1.0));
}

TEST_F(Dispatcher, NoItemsWriteNothingOnOneCentre) {
  for (int t = 2; t <= 14; ++t) {
    std::vector<double> a(300, 1.25), b(300, 2.5);
    TRNSFM(a.data(), b.data(), t, 1, 0, nullptr);
    EXPECT_TRUE(std::all_of(b.begin(), b.end(), [](double x) { return x == 2.5; })) << t;
  }
}

// Impossible calls end through the fatal-error protocol (exit status 1), not as a normal stop.
TEST_F(Dispatcher, ImpossibleCallsAreFatal) {
  // The fast style forks without re-running the program, so the child keeps the tables and scratch
  // directory set up here.
  GTEST_FLAG_SET(death_test_style, "fast");
  struct Case {
    int type, ncen;
    std::string text;
  } cases[] = {{15, 2, " invalid type 15 in trnsfm.\n"},
               {0, 1, " invalid type 0 in trnsfm.\n"},
               {-3, 2, " invalid type -3 in trnsfm.\n"},
               {1, 1, " what are you calling me for?\n"}};
  for (const Case& c : cases) {
    testing::ScratchDir dir("trnsfm_stop");
    std::vector<double> a(10), b(10), g(3);
    // The redirection happens in the child only; the stderr pattern is empty because the message
    // goes to the file out, which the parent reads afterwards.
    EXPECT_EXIT((testing::to_out_file(), TRNSFM(a.data(), b.data(), c.type, c.ncen, 1, g.data())),
                ::testing::ExitedWithCode(1), "");
    const std::string out = testing::slurp("out");
    EXPECT_NE(out.find(c.text), std::string::npos) << out;
  }
}

}  // namespace
}  // namespace tarvex
