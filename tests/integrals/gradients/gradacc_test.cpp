// The gradient accumulation drivers on hand-made derivative arrays: each request's contraction
// against a dense sum over the batch, the kinds that the part codes and class levels switch, and
// the refusals.
#include "integrals/gradients/gradacc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "../multicentre/fatal_check.h"
#include "integrals/driver/class_aabb.h"
#include "integrals/driver/jk_job.h"
#include "integrals/driver/tables.h"
#include "integrals/gradients/gradkern.h"
#include "state/blocks.h"
#include "support/package_words.h"

namespace tarvex::testing {
namespace {

using Vec = std::vector<double>;

// A derivative batch: item shells, their counts and random derivative integrals (n x 3 x the
// four counts) in the layout of the centre code (plain for 1, 2; M for 3, 4).
struct DBatch {
  Batch b;
  Vec di;
};

DBatch dbatch(const JkJob& job, int ta, int tb, int n, std::mt19937_64& rng) {
  DBatch d{random_batch(job, ta, tb, n, rng), {}};
  d.di.resize(3 * d.b.x.size());
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (auto& v : d.di) v = u(rng);
  return d;
}

// DI(f, x; i, j, k, l) in the layout of centre code c (0-based components).
double di_at(const DBatch& d, int c, int f, int x, int i, int j, int k, int l) {
  const int* nc = d.b.c;
  const std::size_t n = d.b.n;
  const std::size_t ket = l + static_cast<std::size_t>(nc[3]) * k, bra = j + static_cast<std::size_t>(nc[1]) * i;
  if (c <= 2) return d.di[f + n * (x + 3 * (bra + nc[0] * nc[1] * ket))];
  return d.di[f + n * (bra + nc[0] * nc[1] * (x + 3 * ket))];
}

// Q: request k's matrix, a random symmetric matrix in its strip slice and atom blocks.
Vec fill_request(const JkJob& job, int k, std::mt19937_64& rng) {
  const int n = job.nfb, nb = job.nbfat();
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  Vec q(static_cast<std::size_t>(n) * n);
  for (int c = 0; c < n; ++c)
    for (int r = 0; r <= c; ++r) q[r + n * c] = q[c + n * r] = u(rng);
  double* s = job.aojk() + aojk_slice(k);
  double* a = job.atjk() + atjk_slice(k);
  for (std::size_t e = 0; e < q.size(); ++e) s[e] = q[e];
  for (int at = 1; at <= 3; ++at)
    for (int j = 1; j <= ATFUNCS.nbfa(at); ++j)
      for (int i = 1; i <= ATFUNCS.nbfa(at); ++i)
        a[(i - 1) + nb * ((j - 1) + nb * (at - 1))] = q[(ATFUNCS.ibfa(at) + i - 1) + n * (ATFUNCS.ibfa(at) + j - 1)];
  return q;
}

// Dense gradient of one request at the atom of the shell of centre code c: Coulomb, twice the
// density of the undifferentiated pair times the request matrix of the differentiated one;
// exchange, the two pairings of the four shells across bra and ket (P on the pairs of the shell
// partnering the centre).
Vec dense(const DBatch& d, int c, bool coulomb, const std::function<double(int, int)>& P,
          const std::function<double(int, int)>& Q) {
  Vec g(3 * MXATOM, 0.0);
  const Batch& b = d.b;
  const std::vector<std::int32_t>* cols[4] = {&b.i1, &b.i2, &b.i3, &b.i4};
  for (int f = 0; f < b.n; ++f) {
    const int p[4] = {b.i1[f], b.i2[f], b.i3[f], b.i4[f]};
    const int atom = BFATOM((*cols[c - 1])[f]);
    for (int i = 0; i < b.c[0]; ++i)
      for (int j = 0; j < b.c[1]; ++j)
        for (int k = 0; k < b.c[2]; ++k)
          for (int l = 0; l < b.c[3]; ++l) {
            const int m[4] = {p[0] + i, p[1] + j, p[2] + k, p[3] + l};
            double w;
            if (coulomb) {
              w = c <= 2 ? 2 * P(m[3], m[2]) * Q(m[1], m[0]) : 2 * P(m[1], m[0]) * Q(m[3], m[2]);
            } else {
              // The centre's shell and its bra or ket partner take Q, the other two P.
              static const int pairs[5][2][4] = {{},
                                                 {{1, 3, 0, 2}, {1, 2, 0, 3}},
                                                 {{0, 2, 1, 3}, {0, 3, 1, 2}},
                                                 {{1, 3, 0, 2}, {0, 3, 1, 2}},
                                                 {{0, 2, 1, 3}, {1, 2, 0, 3}}};
              w = 0;
              for (const auto& s : pairs[c]) w += P(m[s[0]], m[s[1]]) * Q(m[s[2]], m[s[3]]);
            }
            for (int x = 0; x < 3; ++x) g[(atom - 1) + MXATOM * x] += w * di_at(d, c, f, x, i, j, k, l);
          }
  }
  return g;
}

Vec flat(const RArr<MXATOM, 3>& a) {
  Vec v(3 * MXATOM);
  for (int x = 1; x <= 3; ++x)
    for (int r = 1; r <= MXATOM; ++r) v[(r - 1) + MXATOM * (x - 1)] = a(r, x);
  return v;
}

double max_abs_diff(const Vec& a, const Vec& b) {
  double m = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) m = std::max(m, std::fabs(a[i] - b[i]));
  return m;
}

double max_abs(const Vec& a) { return max_abs_diff(a, Vec(a.size(), 0.0)); }

// A 4-byte integer as free-form output writes it.
std::string i12(int v) {
  std::string s = std::to_string(v);
  return std::string(12 - s.size(), ' ') + s;
}

void request(int k, int ty, int what, int pair = 0) {
  JKLIST.jkty(k) = ty;
  JKLIST.jkwhat(k) = what;
  JKLIST.jkpair(k) = pair;
}

struct Fixture {
  JkJob job{2, 4};
  std::mt19937_64 rng{11};
  Vec d, q1, q2;
  Fixture() {
    d = job.fill(rng);
    q1 = fill_request(job, 1, rng);
    q2 = fill_request(job, 2, rng);
    JKLIST.njk = 2;
    request(1, 0, 1);
    request(2, 0, 2);
    GRADAABB = GRADAABC = GRADABAB = GradBlock{};
  }
  std::function<double(int, int)> P() const {
    return [this](int r, int c) { return d[(r - 1) + job.nfb * static_cast<std::size_t>(c - 1)]; };
  }
  std::function<double(int, int)> Q(int k) const {
    const Vec& q = k == 1 ? q1 : q2;
    return [this, &q](int r, int c) { return q[(r - 1) + job.nfb * static_cast<std::size_t>(c - 1)]; };
  }
};

constexpr double kTol = 1e-12;

// <aa|bc>, older generation: both kinds in full-matrix mode at every centre; in strip processing
// the part code switches them (1: exchange only, 2: Coulomb only, 3: both).
TEST(GradientDrivers, AabcKindsByPartCode) {
  const KeepPackageWords keep;
  Fixture fx;
  // pp|dp: four different component counts.
  const DBatch d = dbatch(fx.job, 2, 4, 7, fx.rng);
  struct Case {
    int mode, ipart;
    bool j, k;
  };
  for (const Case cs : {Case{1, 1, true, true}, Case{0, 1, false, true}, Case{0, 2, true, false},
                        Case{0, 3, true, true}}) {
    INTMODE.w94_1(4) = cs.mode;
    for (int c = 1; c <= 4; ++c) {
      GRADAABC = GradBlock{};
      GRAABC(d.b.n, d.b.ta, d.b.tb, c, d.b.i1.data(), d.b.i2.data(), d.b.i3.data(), d.b.i4.data(), d.di.data(),
             cs.ipart);
      const Vec gj = dense(d, c, true, fx.P(), fx.Q(1)), gk = dense(d, c, false, fx.P(), fx.Q(2));
      SCOPED_TRACE(::testing::Message() << "mode " << cs.mode << " ipart " << cs.ipart << " centre " << c);
      EXPECT_LT(max_abs_diff(flat(GRADAABC.gradj), cs.j ? gj : Vec(gj.size(), 0.0)), kTol);
      EXPECT_LT(max_abs_diff(flat(GRADAABC.gradk), cs.k ? gk : Vec(gk.size(), 0.0)), kTol);
      EXPECT_GT(max_abs(gj), 0.1);
      EXPECT_EQ(max_abs(flat(GRADAABB.gradj)) + max_abs(flat(GRADABAB.gradj)), 0.0);
    }
  }
  // The exchange-type driver takes exchange requests only: a Coulomb request of an unknown kind is
  // passed over without a word; nothing is reset between calls, so two calls add twice.
  INTMODE.w94_1(4) = 1;
  request(1, 5, 1);
  GRADAABC = GradBlock{};
  for (int t = 0; t < 2; ++t)
    GRAABCK(d.b.n, d.b.ta, d.b.tb, 3, d.b.i1.data(), d.b.i2.data(), d.b.i3.data(), d.b.i4.data(), d.di.data(), 3);
  Vec gk = dense(d, 3, false, fx.P(), fx.Q(2));
  for (auto& v : gk) v *= 2;
  EXPECT_EQ(max_abs(flat(GRADAABC.gradj)), 0.0);
  EXPECT_LT(max_abs_diff(flat(GRADAABC.gradk), gk), kTol);
}

// A request of the GVB-orbital kind takes its first factor from the orbital's pair density; a
// later density request of the same call uses the density again.
TEST(GradientDrivers, OrbitalRequestsAndDensityRequests) {
  const KeepPackageWords keep;
  Fixture fx;
  const DBatch d = dbatch(fx.job, 3, 1, 5, fx.rng);
  INTMODE.w94_1(4) = 1;
  JKLIST.njk = 2;
  request(1, 1, 1, 3);
  request(2, 0, 2);
  RUNCTL.levj = 5;
  RUNCTL.levk = 2;
  GRABAB(d.b.n, 3, 1, 2, 1, 2, d.b.i1.data(), d.b.i2.data(), d.b.i3.data(), d.b.i4.data(), d.di.data());
  const int n = fx.job.nfb;
  const double* cv = fx.job.cvec();
  auto orb = [&](int r, int c) { return cv[(r - 1) + n * 2] * cv[(c - 1) + n * 2]; };
  EXPECT_LT(max_abs_diff(flat(GRADABAB.gradj), dense(d, 2, true, orb, fx.Q(1))), kTol);
  EXPECT_LT(max_abs_diff(flat(GRADABAB.gradk), dense(d, 2, false, fx.P(), fx.Q(2))), kTol);
  EXPECT_GT(max_abs(flat(GRADABAB.gradk)), 0.1);
}

// <ab|ab>: Coulomb at levj 5 or -1, exchange at levk 2 or -1; other levels switch them off.
TEST(GradientDrivers, AbabKindsByClassLevels) {
  const KeepPackageWords keep;
  Fixture fx;
  const DBatch d = dbatch(fx.job, 1, 2, 6, fx.rng);
  struct Case {
    int levj, levk;
    bool j, k;
  };
  for (const Case cs : {Case{5, 2, true, true}, Case{-1, -1, true, true}, Case{4, 3, false, false},
                        Case{5, 3, true, false}}) {
    RUNCTL.levj = cs.levj;
    RUNCTL.levk = cs.levk;
    GRADABAB = GradBlock{};
    GRABAB(d.b.n, 2, 1, 2, 2, 4, d.b.i1.data(), d.b.i2.data(), d.b.i3.data(), d.b.i4.data(), d.di.data());
    const Vec gj = dense(d, 4, true, fx.P(), fx.Q(1)), gk = dense(d, 4, false, fx.P(), fx.Q(2));
    SCOPED_TRACE(::testing::Message() << "levj " << cs.levj << " levk " << cs.levk);
    EXPECT_LT(max_abs_diff(flat(GRADABAB.gradj), cs.j ? gj : Vec(gj.size(), 0.0)), kTol);
    EXPECT_LT(max_abs_diff(flat(GRADABAB.gradk), cs.k ? gk : Vec(gk.size(), 0.0)), kTol);
  }
}

// <aa|bb>: the bra atom's derivative and its negative on the ket atom; exchange only for the items
// whose atom pair PAIRMARK keeps, and only at levk beyond 1.
TEST(GradientDrivers, AabbTwoAtomsAndMarks) {
  const KeepPackageWords keep;
  Fixture fx;
  // ds on one of atoms 1, 2 against pp on the other.
  DBatch d;
  {
    std::mt19937_64& rng = fx.rng;
    Batch b;
    b.n = 9;
    b.ta = 3;
    b.tb = 2;
    GETN1234(3, b.c[0], b.c[1]);
    GETN1234(2, b.c[2], b.c[3]);
    auto pick = [&](int code, int atom) {
      const auto s = fx.job.shells_of(code, atom);
      return fx.job.shells[s[rng() % s.size()]].first;
    };
    for (int f = 0; f < b.n; ++f) {
      const int a = 1 + static_cast<int>(rng() % 2), o = 3 - a;  // atoms 1 and 2, either way round
      b.i1.push_back(pick(3, a));
      b.i2.push_back(pick(1, a));
      b.i3.push_back(pick(2, o));
      b.i4.push_back(pick(2, o));
    }
    d.b = b;
    d.di.resize(static_cast<std::size_t>(b.n) * 3 * b.c[0] * b.c[1] * b.c[2] * b.c[3]);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (auto& v : d.di) v = u(rng);
  }
  // Ket-atom part: the same contraction with P and Q swapped between the pairs, negated.
  auto aabb = [&](bool coulomb, const std::function<double(int, int)>& q) {
    Vec g = dense(d, 1, coulomb, fx.P(), q);
    if (coulomb) {
      // P over the bra pair, Q over the ket pair, to the ket atom (plain layout throughout).
      Vec t(3 * MXATOM, 0.0);
      for (int f = 0; f < d.b.n; ++f) {
        const int at = BFATOM(d.b.i3[f]);
        for (int i = 0; i < d.b.c[0]; ++i)
          for (int j = 0; j < d.b.c[1]; ++j)
            for (int k = 0; k < d.b.c[2]; ++k)
              for (int l = 0; l < d.b.c[3]; ++l) {
                const double w = -2 * fx.P()(d.b.i2[f] + j, d.b.i1[f] + i) * q(d.b.i4[f] + l, d.b.i3[f] + k);
                for (int x = 0; x < 3; ++x) t[(at - 1) + MXATOM * x] += w * di_at(d, 1, f, x, i, j, k, l);
              }
      }
      for (std::size_t e = 0; e < g.size(); ++e) g[e] += t[e];
    } else {
      // K2413 to both atoms, K2314 to the bra atom, K1423 to the ket atom.
      Vec t(3 * MXATOM, 0.0);
      for (int f = 0; f < d.b.n; ++f) {
        const int ab = BFATOM(d.b.i1[f]), kt = BFATOM(d.b.i3[f]);
        for (int i = 0; i < d.b.c[0]; ++i)
          for (int j = 0; j < d.b.c[1]; ++j)
            for (int k = 0; k < d.b.c[2]; ++k)
              for (int l = 0; l < d.b.c[3]; ++l) {
                const int m[4] = {d.b.i1[f] + i, d.b.i2[f] + j, d.b.i3[f] + k, d.b.i4[f] + l};
                const double a = fx.P()(m[1], m[3]) * q(m[0], m[2]);
                const double bk = fx.P()(m[1], m[2]) * q(m[0], m[3]);
                const double ck = fx.P()(m[0], m[3]) * q(m[1], m[2]);
                for (int x = 0; x < 3; ++x) {
                  const double v = di_at(d, 1, f, x, i, j, k, l);
                  t[(ab - 1) + MXATOM * x] += (a + bk) * v;
                  t[(kt - 1) + MXATOM * x] -= (a + ck) * v;
                }
              }
      }
      g = t;
    }
    return g;
  };
  for (int mark : {0, 1}) {
    for (int a = 1; a <= 3; ++a)
      for (int b = 1; b <= 3; ++b) PAIRMARK(a, b) = mark;
    for (const int lev : {1, 2}) {
      RUNCTL.levj = RUNCTL.levk = lev;
      GRADAABB = GradBlock{};
      GRAABB(d.b.n, 3, 1, 2, 2, 1, d.b.i1.data(), d.b.i2.data(), d.b.i3.data(), d.b.i4.data(), d.di.data());
      SCOPED_TRACE(::testing::Message() << "PAIRMARK " << mark << " levels " << lev);
      const Vec gj = aabb(true, fx.Q(1)), gk = aabb(false, fx.Q(2));
      EXPECT_LT(max_abs_diff(flat(GRADAABB.gradj), lev == 2 ? gj : Vec(gj.size(), 0.0)), kTol);
      EXPECT_LT(max_abs_diff(flat(GRADAABB.gradk), lev == 2 && mark ? gk : Vec(gk.size(), 0.0)), kTol);
      if (lev == 2) {
        EXPECT_GT(max_abs(gj), 0.1);
      }
    }
  }
  for (int a = 1; a <= 3; ++a)
    for (int b = 1; b <= 3; ++b) PAIRMARK(a, b) = 0;
}

// Newer <aa|bc> generation, ket already contracted: the request matrix over the two index columns
// (rows from jc2, columns from jc1) against the (n, 3, nc2, nc1) array, Coulomb requests only, to
// the atom of jc1 (centre 1) or of jc2.
TEST(GradientDrivers, AabcnzCoulombOnly) {
  const KeepPackageWords keep;
  Fixture fx;
  const int n = 8;
  const DBatch d = dbatch(fx.job, 4, 0, n, fx.rng);  // dp bra; only its (n, 3, 3, 6) part is read
  std::vector<std::int32_t> ind;
  for (const auto* col : {&d.b.i3, &d.b.i4, &d.b.i1, &d.b.i2}) ind.insert(ind.end(), col->begin(), col->end());
  INTMODE.w94_1(4) = 0;
  for (const int icent : {1, 2}) {
    for (const int ipart : {1, 2}) {
      GRADAABC = GradBlock{};
      GRAABCNZ(n, 4, icent, 3, 4, ind.data(), d.di.data(), ipart);
      Vec g(3 * MXATOM, 0.0);
      for (int f = 0; f < n && ipart == 2; ++f) {
        const int at = BFATOM(icent == 1 ? d.b.i1[f] : d.b.i2[f]);
        for (int i = 0; i < d.b.c[0]; ++i)
          for (int j = 0; j < d.b.c[1]; ++j)
            for (int x = 0; x < 3; ++x)
              g[(at - 1) + MXATOM * x] +=
                  fx.Q(1)(d.b.i2[f] + j, d.b.i1[f] + i) * d.di[f + n * (x + 3 * (j + d.b.c[1] * i))];
      }
      SCOPED_TRACE(::testing::Message() << "icent " << icent << " ipart " << ipart);
      EXPECT_LT(max_abs_diff(flat(GRADAABC.gradj), g), kTol);
      EXPECT_EQ(max_abs(flat(GRADAABC.gradk)), 0.0);
    }
  }
}

// The kernels add to the buffer and never clear it; the adds follow the items in order.
TEST(GradientDrivers, KernelsAddAndEightam) {
  const int n = 5, nc = 3;
  std::mt19937_64 rng(3);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  Vec di(static_cast<std::size_t>(n) * 3 * nc * nc * nc * nc), d1(n * nc * nc), d2(d1), buf(3 * n, 1.0), ref(buf);
  for (auto* v : {&di, &d1, &d2})
    for (auto& e : *v) e = u(rng);
  // K1423M: D1 (f, i, l), D2 (f, j, k), DI in the M layout.
  for (int i = 0; i < nc; ++i)
    for (int j = 0; j < nc; ++j)
      for (int k = 0; k < nc; ++k)
        for (int l = 0; l < nc; ++l)
          for (int x = 0; x < 3; ++x)
            for (int f = 0; f < n; ++f)
              ref[f + n * x] += d1[f + n * (i + nc * l)] * d2[f + n * (j + nc * k)] *
                                di[f + n * (j + nc * (i + nc * (x + 3 * (l + nc * k))))];
  K1423M(n, nc, nc, nc, nc, di.data(), d1.data(), d2.data(), buf.data());
  EXPECT_LT(max_abs_diff(buf, ref), 1e-12);
  MOLDIMS.natom = 2;
  GRADAABC = GradBlock{};
  GRADAABC.gradj(1, 1) = 1.5;
  GRADAABC.gradj(2, 3) = -2.0;
  GRADAABC.gradj(3, 2) = 4.0;  // beyond natom: left alone
  EIGHTAM();
  EXPECT_EQ(GRADAABC.gradj(1, 1), 12.0);
  EXPECT_EQ(GRADAABC.gradj(2, 3), -16.0);
  EXPECT_EQ(GRADAABC.gradj(3, 2), 4.0);
  GRADAABC = GradBlock{};
}

TEST(GradientDriverRefusals, BatchTooBigAndRequestKind) {
  const KeepPackageWords keep;
  expect_fatal(
      [] {
        JkJob job;
        JKLIST.njk = 0;
        std::vector<std::int32_t> ind(129, 1);
        std::vector<double> di(129 * 3, 0.0);
        GRAABC(129, 0, 0, 1, ind.data(), ind.data(), ind.data(), ind.data(), di.data(), 1);
      },
      " batch too big graabc: " + i12(129));
  // 128 items pass.
  {
    JkJob job;
    JKLIST.njk = 0;
    std::vector<std::int32_t> ind(128, 1);
    std::vector<double> di(128 * 3, 0.0);
    GRAABB(128, 1, 1, 1, 1, 1, ind.data(), ind.data(), ind.data(), ind.data(), di.data());
  }
  struct Case {
    std::function<void(const std::int32_t*, const double*)> run;
    std::string text;
  };
  const std::vector<Case> cases = {
      {[](const std::int32_t* i, const double* di) { GRAABC(1, 0, 0, 1, i, i, i, i, di, 1); },
       " unsupported jkty in graabc " + i12(2) + i12(7)},
      {[](const std::int32_t* i, const double* di) { GRABAB(1, 1, 1, 1, 1, 1, i, i, i, i, di); },
       " unsupported jkty in grabab " + i12(2) + i12(7)},
      {[](const std::int32_t* i, const double* di) { GRAABB(1, 1, 1, 1, 1, 1, i, i, i, i, di); },
       " unsupported jkty in graabb " + i12(2) + i12(7)},
      {[](const std::int32_t* i, const double* di) { GRAABC(1, 15, 0, 1, i, i, i, i, di, 1); },
       " gradient accumulation: pair type " + i12(15) + "  lies outside ss..gg"},
  };
  for (const Case& c : cases)
    expect_fatal(
        [&] {
          JkJob job;
          JKLIST.njk = 2;
          request(1, 0, 1);
          request(2, 7, 2);
          const std::int32_t ind[2] = {1, 1};
          const double di[3] = {0, 0, 0};
          c.run(ind, di);
        },
        c.text);
}

}  // namespace
}  // namespace tarvex::testing
