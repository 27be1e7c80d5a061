// Gathers, contraction passes and scatters against dense contractions, and the J/K build
// routines with their switches and statistics.
#include "integrals/driver/semble.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "integrals/driver/jk_job.h"
#include "integrals/driver/mkfock.h"
#include "support/package_words.h"

namespace tarvex {
namespace {

using testing::Batch;
using testing::JkJob;
using testing::dense_jk;
using testing::random_batch;

// The bound is relative to a magnitude the caller supplies, so large terms that cancel are not
// held to an unreachable absolute error.
constexpr double kTol = 1e-13;

void expect_close(double got, double want, double mag, const char* what, int m, int v) {
  // With mag 0 the bound is 1e-300, so a result that should be zero has to be zero for practical
  // purposes. A NaN fails too, because it compares false with any bound. ASSERT_LE leaves this
  // helper alone; the calling loop goes on to the next element.
  ASSERT_LE(std::fabs(got - want), kTol * mag + 1e-300) << what << " at " << m << " " << v;
}

// Requests: 1 J and 2 K, both on the density strip.
void two_requests() {
  // Request k adds into output slice k, so after this call the tests read J from slice 1 and K
  // from slice 2.
  JKLIST.njk = 2;
  JKLIST.jkty(1) = 0;
  JKLIST.jkwhat(1) = 1;
  JKLIST.jkty(2) = 0;
  JKLIST.jkwhat(2) = 2;
}

void run_semble(JkJob& job, const Batch& b, int k, int what, std::vector<double>& g,
                std::vector<double>& o) {
  // kk is the output slice and w the kind of contraction, 1 for J and 2 for K. The two ones after
  // w leave both kinds switched on.
  const std::int32_t kk = k, w = what, one = 1, zero = 0, ip = 0;
  // The general gather FLIN and scatter FLOUT fill every slot here, so where an element is read or
  // added depends on the job's strip marks and not on the routine chosen.
  SEMBLE(b.n, b.c[0], b.c[1], b.c[2], b.c[3], b.i1.data(), b.i2.data(), b.i3.data(), b.i4.data(),
         kk, g.data(), o.data(), b.x.data(), job.den(), job.aojk(), job.dena(), job.atjk(),
         job.cvec(), nullptr, ip, ip, FLIN, FLIN, FLIN, FLOUT, FLOUT, FLOUT, w, one, one, zero);
}

// Runs J and K as two separate SEMBLE calls on one batch and compares the strip output, element by
// element, with a dense contraction of the same integrals and density.
TEST(Semble, FullMatrixEveryPairTypeCombinationMatchesDenseContraction) {
  const testing::KeepPackageWords keep;
  JkJob job;
  std::mt19937_64 rng(11);
  const std::vector<double> d = job.fill(rng);
  // Five quartets times at most 15 x 15 = 225 Cartesian components, the size of a gg pair. The NaN
  // fill makes a contraction that reads an element nobody has gathered show up as a failed
  // comparison.
  std::vector<double> g(5 * 225, std::nan("")), o(5 * 225, std::nan(""));
  for (int ta = 0; ta < kNPairTypes; ++ta)
    for (int tb = 0; tb < kNPairTypes; ++tb) {
      SCOPED_TRACE(::testing::Message() << "types " << ta << " " << tb);
      // The scatters add to what is there. Without this reset a combination would carry the sums
      // of the ones before it, while its reference is built from its own batch.
      job.zero_outputs();
      const Batch b = random_batch(job, ta, tb, 5, rng);
      run_semble(job, b, 1, 1, g, o);
      run_semble(job, b, 2, 2, g, o);
      const auto ref = dense_jk(b, d, job.nfb);
      for (int v = 1; v <= job.nfb; ++v)
        for (int m = 1; m <= job.nfb; ++m) {
          // Zero-based column-major offset of the one-based pair (m, v): m = 3, v = 2 gives 2 +
          // nfb.
          const std::size_t e = (m - 1) + std::size_t(job.nfb) * (v - 1);
          expect_close(job.strip_out(1, m, v), ref.j[e], ref.jmag[e], "J", m, v);
          expect_close(job.strip_out(2, m, v), ref.k[e], ref.kmag[e], "K", m, v);
        }
      // The strip holds the whole result in this setup, so nothing may land in the atom blocks as
      // well. Their extent is nbfat squared for each of 3 atoms and 2 request slices.
      for (int e = 0; e < job.nbfat() * job.nbfat() * 3 * 2; ++e) ASSERT_EQ(job.atjk()[e], 0.0);
    }
}

// <aa|aa>: atom-diagonal gathers and scatters through AAAAFOK, every pair-type combination on
// the atom with s..g shells.
TEST(Semble, OneCentreBuildEveryPairTypeCombination) {
  JkJob job;
  std::mt19937_64 rng(12);
  const std::vector<double> d = job.fill(rng);
  // With no function marked as in the strip, a pair on one atom has to go through that atom's
  // block, for the density as for the output.
  for (int g = 1; g <= job.nfb; ++g) STRIPPOS.instrip(g) = 0;
  two_requests();
  std::vector<double> gw(7 * 225), ow(7 * 225);
  for (int ta = 0; ta < kNPairTypes; ++ta)
    for (int tb = 0; tb < kNPairTypes; ++tb) {
      SCOPED_TRACE(::testing::Message() << "types " << ta << " " << tb);
      job.zero_outputs();
      Batch b = random_batch(job, ta, tb, 7, rng, 1);
      const auto ref = dense_jk(b, d, job.nfb);
      AAAAFOK(b.n, NCARTPR(ta), NCARTPR(tb), ta, tb, b.i1.data(), b.i2.data(), b.i3.data(),
              b.i4.data(), b.x.data(), ow.data(), gw.data());
      // Atom 1's functions come first in the basis, so the same m and v serve its block and the
      // full reference matrix, whose stride is still nfb.
      for (int v = 1; v <= ATFUNCS.nbfa(1); ++v)
        for (int m = 1; m <= ATFUNCS.nbfa(1); ++m) {
          const std::size_t e = (m - 1) + std::size_t(job.nfb) * (v - 1);
          expect_close(job.atom_out(1, m, v), ref.j[e], ref.jmag[e], "J", m, v);
          expect_close(job.atom_out(2, m, v), ref.k[e], ref.kmag[e], "K", m, v);
        }
      // The counterpart of the routing check: one-centre results must leave the strip output of
      // both requests untouched.
      for (int e = 0; e < job.nfb * job.nfb * 2; ++e) ASSERT_EQ(job.aojk()[e], 0.0);
    }
}

// J of the density strip and K of one GVB orbital's density, as two requests of one batch.
TEST(Semble, GvbOrbitalRequestUsesTheOrbitalDensity) {
  const testing::KeepPackageWords keep;
  JkJob job(2, 4);
  std::mt19937_64 rng(13);
  const std::vector<double> d = job.fill(rng);
  for (int g = 1; g <= job.nfb; ++g) STRIPPOS.instrip(g) = 0;
  JKLIST.njk = 2;
  JKLIST.jkty(1) = 0;
  JKLIST.jkwhat(1) = 1;
  JKLIST.jkty(2) = 1;
  JKLIST.jkwhat(2) = 2;
  // Orbitals count from 1, so 3 means the column that starts at offset 2 * nfb in cvec, the one c
  // points to below.
  JKLIST.jkpair(2) = 3;
  std::vector<double> dorb(d.size());
  const double* c = job.cvec() + std::size_t(job.nfb) * 2;
  // The orbital's density is the outer product of its coefficient column with itself. It is built
  // densely so that the reference needs none of the gather code under test.
  for (int v = 0; v < job.nfb; ++v)
    for (int m = 0; m < job.nfb; ++m) dorb[m + std::size_t(job.nfb) * v] = c[m] * c[v];
  std::vector<double> gw(6 * 225), ow(6 * 225);
  Batch b = random_batch(job, 5, 9, 6, rng, 1);
  AAAAFOK(b.n, NCARTPR(5), NCARTPR(9), 5, 9, b.i1.data(), b.i2.data(), b.i3.data(), b.i4.data(),
          b.x.data(), ow.data(), gw.data());
  // Two references over the same integrals: J is checked with the full density and K with the
  // orbital's. A request that picked up the other's density would fail its comparison.
  const auto rj = dense_jk(b, d, job.nfb);
  const auto rk = dense_jk(b, dorb, job.nfb);
  for (int v = 1; v <= ATFUNCS.nbfa(1); ++v)
    for (int m = 1; m <= ATFUNCS.nbfa(1); ++m) {
      const std::size_t e = (m - 1) + std::size_t(job.nfb) * (v - 1);
      expect_close(job.atom_out(1, m, v), rj.j[e], rj.jmag[e], "J", m, v);
      expect_close(job.atom_out(2, m, v), rk.k[e], rk.kmag[e], "K", m, v);
    }
}

// Strip mode: the columns of atom 2 form the block. A pair reads the strip element, its
// transpose, the atom block, or (two atoms outside the block) a zero.
TEST(Semble, StripBlockGatherAndScatterRules) {
  const testing::KeepPackageWords keep;
  JkJob job(1);
  std::mt19937_64 rng(14);
  const std::vector<double> d = job.fill(rng);
  // off is the number of functions before atom 2, so strip column c stands for function off + c of
  // the full matrix.
  const int off = ATFUNCS.ibfa(2), nb2 = ATFUNCS.nbfa(2), n = job.nfb;
  for (int g = 1; g <= n; ++g) STRIPPOS.instrip(g) = BFATOM(g) == 2 ? 1 : 0;
  STRIPPOS.icoloff = off;
  ATEICTL.ncolden = nb2;
  // Packs atom 2's columns as an n x nb2 matrix, which is the shape the gathers expect once
  // icoloff and ncolden are set.
  for (int c = 1; c <= nb2; ++c)
    for (int r = 1; r <= n; ++r) job.den()[(r - 1) + n * (c - 1)] = d[(r - 1) + n * (off + c - 1)];
  // Items: (atom 1 p, atom 2 d), (atom 2 d, atom 1 p), (atom 1 p, atom 1 s), (atom 1 p, atom 3 p).
  const auto p1 = job.shells[job.shells_of(2, 1)[0]].first;
  // The first argument of shells_of is 1 for s, 2 for p, 3 for d and 4 for f, the second is the
  // atom. The results are one-based function numbers in the full basis.
  const auto d2 = job.shells[job.shells_of(3, 2)[0]].first;
  const auto s1 = job.shells[job.shells_of(1, 1)[0]].first;
  const auto p3 = job.shells[job.shells_of(2, 3)[0]].first;
  // One pair block of 3 x 6 per item (the s and p items use the first rows and columns).
  const std::vector<std::int32_t> ia = {p1, d2, p1, p1}, ib = {d2, p1, s1, p3};
  const int items = 4;
  // The NaN fill separates a zero that was written from an element that was skipped, which matters
  // for the fourth item.
  std::vector<double> g(items * 3 * 6, std::numeric_limits<double>::quiet_NaN());
  // Extents 3 and 1 take three functions of the first shell and the first function of the second.
  // The item index runs fastest, so component a of item i is g[i + items * a].
  FLIN(items, 3, 1, ia.data(), ib.data(), g.data(), job.den(), job.dena(), nullptr, nullptr, 0, 0);
  auto D = [&](int m, int v) { return d[(m - 1) + n * (v - 1)]; };
  for (int a = 0; a < 3; ++a) {
    EXPECT_EQ(g[0 + items * a], D(p1 + a, d2));      // strip element
    EXPECT_EQ(g[1 + items * a], D(d2 + a, p1));      // transposed (only the first in the block)
    EXPECT_EQ(g[2 + items * a], D(p1 + a, s1));      // atom block
    EXPECT_EQ(g[3 + items * a], 0.0) << "two atoms outside the block: zero, never garbage";
  }
  // Scatter of ones: the same rules, the last item dropped.
  std::vector<double> v(items * 3, 1.0);
  // Because each scattered value is 1, the output counts how many contributions reached an
  // element.
  FLOUT(items, 3, 1, ia.data(), ib.data(), v.data(), job.aojk(), job.atjk(), 0);
  // Items 1 and 2 meet at (p1, d2).
  EXPECT_EQ(job.aojk()[(p1 - 1) + n * (d2 - off - 1)], 2.0);
  // Away from the shared element the two items part: item 1 runs down the rows p1 + a in column
  // d2, and item 2, transposed, runs along row p1 through the columns d2 + a.
  for (int a = 1; a < 3; ++a) {
    EXPECT_EQ(job.aojk()[(p1 + a - 1) + n * (d2 - off - 1)], 1.0);
    EXPECT_EQ(job.aojk()[(p1 - 1) + n * (d2 + a - off - 1)], 1.0);
  }
  for (int a = 0; a < 3; ++a) EXPECT_EQ(job.atom_out(1, p1 + a, s1), 1.0);
  // Summing both outputs in full also catches contributions that went to a wrong place. Three
  // items of three components give 9: 6 in the strip, counting the shared element twice, and 3 in
  // atom 1's block.
  double total = 0;
  for (int e = 0; e < n * nb2; ++e) total += job.aojk()[e];
  for (int e = 0; e < job.nbfat() * job.nbfat() * 3; ++e) total += job.atjk()[e];
  EXPECT_EQ(total, 9.0);
  // With the filter on and no item marked, nothing is added.
  INTMARK.fill(0);
  // The last argument turns the filter on. The outputs are not cleared, so an unchanged total of 9
  // shows that the marks held back each item.
  FLOUT(items, 3, 1, ia.data(), ib.data(), v.data(), job.aojk(), job.atjk(), 1);
  double again = 0;
  for (int e = 0; e < n * nb2; ++e) again += job.aojk()[e];
  for (int e = 0; e < job.nbfat() * job.nbfat() * 3; ++e) again += job.atjk()[e];
  EXPECT_EQ(again, 9.0);
}

TEST(Semble, OneRuleGathersAndBlockScatters) {
  JkJob job(2);
  std::mt19937_64 rng(15);
  const std::vector<double> d = job.fill(rng);
  const int n = job.nfb;
  const auto f1 = job.shells[job.shells_of(4, 1)[0]].first;  // f on atom 1
  const auto d1 = job.shells[job.shells_of(3, 1)[0]].first;  // d on atom 1
  const std::int32_t ia[1] = {f1}, ib[1] = {d1};
  std::vector<double> g(60);
  FLINBC(1, 10, 6, ia, ib, g.data(), job.den(), nullptr, nullptr, nullptr, 0, 0);
  // Zero-based components 3 of f and 5 of d. With one item the offset is 3 + 10 * 5, and the
  // one-based shell starts turn into f1 + 2 and d1 + 4 in the density.
  EXPECT_EQ(g[3 + 10 * 5], d[(f1 + 2) + n * (d1 + 4)]);
  FLINAA(1, 10, 6, ia, ib, g.data(), nullptr, job.dena(), nullptr, nullptr, 0, 0);
  EXPECT_EQ(g[3 + 10 * 5], d[(f1 + 2) + n * (d1 + 4)]);
  const double* c = job.cvec();
  // Orbital 2 is the column at offset n, and the gathered element is the product of its two
  // coefficients.
  FLINGVB(1, 10, 6, ia, ib, g.data(), nullptr, nullptr, c, nullptr, 2, 0);
  EXPECT_EQ(g[3 + 10 * 5], c[f1 + 2 + n] * c[d1 + 4 + n]);
  // Orbitals 1 and 3, at offsets 0 and 2n, give a symmetrised product: half the sum of both
  // orders, so that exchanging the two functions leaves the element unchanged.
  FLINNE(1, 10, 6, ia, ib, g.data(), nullptr, nullptr, c, nullptr, 1, 3);
  EXPECT_DOUBLE_EQ(g[3 + 10 * 5],
                   0.5 * (c[f1 + 2] * c[d1 + 4 + 2 * n] + c[f1 + 2 + 2 * n] * c[d1 + 4]));
  // Blocks stored n x NB x NA, through the k-th slices.
  std::vector<double> v(60);
  // Distinct values make a swapped index visible. With the second shell's index running faster,
  // component (3, 5) sits at 5 + 6 * 3 = 23 and holds 24.
  for (int e = 0; e < 60; ++e) v[e] = e + 1;
  SEMBLEJAA(1, 10, 6, 2, ia, ib, v.data(), job.aojk(), job.atjk());
  EXPECT_EQ(job.atom_out(2, f1 + 3, d1 + 5), v[5 + 6 * 3]);
  SEMBLEJBC(1, 10, 6, 2, ia, ib, v.data(), job.aojk(), job.atjk());
  EXPECT_EQ(job.strip_out(2, f1 + 3, d1 + 5), v[5 + 6 * 3]);
  EXPECT_EQ(job.strip_out(1, f1 + 3, d1 + 5), 0.0);
  // UKPDUMP: OUT(f, e, d) = T(d, IDX(f)).
  const double t[6] = {1, 2, 3, 4, 5, 6};  // 2 rows, 3 columns
  const std::int32_t idx[2] = {3, 1};
  double out[2 * 2 * 2];
  // By columns T has rows 1 3 5 and 2 4 6. IDX picks columns 3 and 1, giving 5 1 for the first row
  // and 6 2 for the second, and each pair is repeated for the two values of e.
  UKPDUMP(2, 2, 2, idx, t, out);
  const double want[8] = {5, 1, 5, 1, 6, 2, 6, 2};
  for (int e = 0; e < 8; ++e) EXPECT_EQ(out[e], want[e]);
}

TEST(Semble, RequestKindsAndSwitches) {
  const testing::KeepPackageWords keep;
  JkJob job(2);
  std::mt19937_64 rng(16);
  const std::vector<double> d = job.fill(rng);
  two_requests();
  std::vector<double> g(225 * 3), o(225 * 3);
  const Batch b = random_batch(job, 2, 4, 3, rng);
  // Absolute values keep contributions of opposite sign from cancelling to zero, and taking strip
  // and atom blocks together makes the check independent of where a result is routed.
  auto sum_out = [&](int k) {
    double s = 0;
    for (int e = 0; e < job.nfb * job.nfb; ++e) s += std::fabs(job.aojk()[(k - 1) * job.nfb * job.nfb + e]);
    for (int e = 0; e < job.nbfat() * job.nbfat() * 3; ++e)
      s += std::fabs(job.atjk()[(k - 1) * job.nbfat() * job.nbfat() * 3 + e]);
    return s;
  };
  Batch x = b;
  // jkwhat 1 with jon 0 does nothing; jkwhat 3 does nothing.
  const std::int32_t k1 = 1, w1 = 1, w3 = 3, zero = 0, one = 1;
  SEMBLE(x.n, x.c[0], x.c[1], x.c[2], x.c[3], x.i1.data(), x.i2.data(), x.i3.data(), x.i4.data(),
         k1, g.data(), o.data(), x.x.data(), job.den(), job.aojk(), job.dena(), job.atjk(),
         job.cvec(), nullptr, zero, zero, FLIN, FLIN, FLIN, FLOUT, FLOUT, FLOUT, w1, zero, one, zero);
  SEMBLE(x.n, x.c[0], x.c[1], x.c[2], x.c[3], x.i1.data(), x.i2.data(), x.i3.data(), x.i4.data(),
         k1, g.data(), o.data(), x.x.data(), job.den(), job.aojk(), job.dena(), job.atjk(),
         job.cvec(), nullptr, zero, zero, FLIN, FLIN, FLIN, FLOUT, FLOUT, FLOUT, w3, one, one, zero);
  EXPECT_EQ(sum_out(1), 0.0);

  // AAAAFOK with levj 0, levk 1: exchange only.
  RUNCTL.levj = 0;
  Batch a = random_batch(job, 5, 3, 3, rng, 1);
  AAAAFOK(a.n, NCARTPR(5), NCARTPR(3), 5, 3, a.i1.data(), a.i2.data(), a.i3.data(), a.i4.data(),
          a.x.data(), o.data(), g.data());
  EXPECT_EQ(sum_out(1), 0.0);
  EXPECT_GT(sum_out(2), 0.0);
  // AABBFOK with both levels 1 runs nothing.
  job.zero_outputs();
  // Slice 2 still held the exchange of the previous call, hence the reset above; from here a zero
  // sum means that neither contraction ran.
  RUNCTL.levj = RUNCTL.levk = 1;
  Batch ab = random_batch(job, 2, 2, 3, rng);
  for (int f = 0; f < 3; ++f) {  // A A B B: p shells of atoms 1 and 3
    // Only the shell indices are replaced. The random integrals can stay, since these checks ask
    // whether a contraction ran and not for its value.
    ab.i1[f] = ab.i2[f] = job.shells[job.shells_of(2, 1)[0]].first;
    ab.i3[f] = ab.i4[f] = job.shells[job.shells_of(2, 3)[0]].first;
  }
  AABBFOK(ab.n, 9, 9, 2, 2, ab.i1.data(), ab.i2.data(), ab.i3.data(), ab.i4.data(), ab.x.data(),
          o.data(), g.data());
  EXPECT_EQ(sum_out(1) + sum_out(2), 0.0);
  // Levels 2: Coulomb runs; exchange only for marked atom pairs.
  RUNCTL.levj = RUNCTL.levk = 2;
  // The Coulomb part of (AA|BB) stays within each atom, while exchange couples A with B, which is
  // why the pair mark governs the latter.
  PAIRMARK.fill(0);
  AABBFOK(ab.n, 9, 9, 2, 2, ab.i1.data(), ab.i2.data(), ab.i3.data(), ab.i4.data(), ab.x.data(),
          o.data(), g.data());
  EXPECT_GT(sum_out(1), 0.0);
  EXPECT_EQ(sum_out(2), 0.0);
  PAIRMARK(1, 3) = 1;
  // Slice 2 was zero up to this call, so what it holds afterwards comes from the mark just set on
  // atoms 1 and 3. Slice 1 has grown as well and is not looked at.
  AABBFOK(ab.n, 9, 9, 2, 2, ab.i1.data(), ab.i2.data(), ab.i3.data(), ab.i4.data(), ab.x.data(),
          o.data(), g.data());
  EXPECT_GT(sum_out(2), 0.0);
  PAIRMARK.fill(0);

  // AABCKFOK2 ignores Coulomb requests; AABCFOKW2 ignores exchange requests.
  job.zero_outputs();
  JKLIST.njk = 1;
  JKLIST.jkwhat(1) = 1;
  const std::int32_t cls3 = 3, cls1 = 1;
  AABCKFOK2(x.n, NCARTPR(2), NCARTPR(4), 2, 4, x.i1.data(), x.i2.data(), x.i3.data(),
            x.i4.data(), x.x.data(), cls3, o.data(), g.data());
  EXPECT_EQ(sum_out(1), 0.0);
  JKLIST.jkwhat(1) = 2;
  std::vector<double> v(3 * 9, 1.0);
  AABCFOKW2(3, 9, 2, cls3, x.i1.data(), x.i2.data(), v.data());
  EXPECT_EQ(sum_out(1), 0.0);
  // Strip mode: iclass 1 runs only exchange, 2 only Coulomb; full-matrix mode both.
  INTMODE.w94_1(4) = 0;
  // Puts the J and K pair back, as the checks above had cut the list to one request and changed
  // its kind.
  two_requests();
  AABCFOK2(x.n, NCARTPR(2), NCARTPR(4), 2, 4, x.i1.data(), x.i2.data(), x.i3.data(), x.i4.data(),
           x.x.data(), cls1, o.data(), g.data());
  EXPECT_EQ(sum_out(1), 0.0);
  EXPECT_GT(sum_out(2), 0.0);
  job.zero_outputs();
  const std::int32_t cls2 = 2;
  std::vector<std::int32_t> idx;
  // AABCFOK takes the four index columns as one array, end to end: for 3 quartets i1 fills 0 to 2,
  // i2 3 to 5, i3 6 to 8 and i4 9 to 11.
  for (auto* col : {&x.i1, &x.i2, &x.i3, &x.i4}) idx.insert(idx.end(), col->begin(), col->end());
  AABCFOK(x.n, NCARTPR(2), NCARTPR(4), 2, 4, idx.data(), x.x.data(), cls2, o.data(), g.data());
  EXPECT_GT(sum_out(1), 0.0);
  EXPECT_EQ(sum_out(2), 0.0);
  job.zero_outputs();
  AABCFOKW(3, 9, 2, cls1, idx.data(), v.data());
  EXPECT_EQ(sum_out(1), 0.0) << "strip mode, exchange-only class: no Coulomb blocks";
  INTMODE.w94_1(4) = 1;
  const std::vector<double> v18(3 * 18, 1.0);  // the ket block of dp: n x 3 x 6
  AABCFOKWB(3, 18, 4, cls1, idx.data(), v18.data());
  EXPECT_GT(sum_out(1), 0.0);
  EXPECT_EQ(sum_out(2), 0.0);
}

TEST(Semble, StatisticsGrowBySquaresOfTheIntegrals) {
  const testing::KeepPackageWords keep;
  JkJob job(1);
  std::mt19937_64 rng(17);
  job.fill(rng);
  // With no requests there is nothing to contract, so the call is left with the statistics.
  JKLIST.njk = 0;
  INTSTAT = {};
  JOBOPTS.iprt(99) = 2;
  std::vector<double> g(225 * 4), o(225 * 4);
  Batch a = random_batch(job, 4, 3, 4, rng, 1);
  double want = 0;
  for (double v : a.x) want += v * v;
  AAAAFOK(a.n, NCARTPR(4), NCARTPR(3), 4, 3, a.i1.data(), a.i2.data(), a.i3.data(), a.i4.data(),
          a.x.data(), o.data(), g.data());
  // The tolerance is relative, since the routine may add the squares in another order than the
  // loop above.
  EXPECT_NEAR(INTSTAT.total(4), want, 1e-12 * want);
  // The table counts pair types from 1, so types 4 and 3 are found at 5 and 4. The last index is
  // the same class 4 as in the total, and class 5 must stay empty.
  EXPECT_NEAR(INTSTAT.stat(5, 4, 4), want, 1e-12 * want);
  EXPECT_EQ(INTSTAT.total(5), 0.0);
  // Switch and counters are global, so both are set back before another test runs.
  JOBOPTS.iprt(99) = 0;
  INTSTAT = {};
}

}  // namespace
}  // namespace tarvex
