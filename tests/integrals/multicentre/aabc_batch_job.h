// Batches of the <aa|bc> builders made from a real job: the package's set-up on a job from the
// job maker, the ket primitive-pair data and batch arrays of a list of items (bra atom with one
// ket shell pair) as the class drivers lay them out, a capturing build routine in place of the
// J/K build, and libint2's (aa'|bc) of the same shells as the oracle.
//
// The program's <aa|bc> integrals are libint2's over raw primitives times the component factors
// of the four functions, and one half for a bra pair of one shell with itself (its primitive
// pairs are folded). The two- and three-centre Boys values come from the tabulated grid by
// linear interpolation, about 1e-9 relative: the comparisons allow that, relative to the
// largest integral of the batch.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <unordered_map>
#include <random>
#include <vector>

#include "files/strip_store.h"
#include "frame/memory.h"
#include "integrals/driver/calc0m.h"
#include "integrals/driver/drivers.h"
#include "integrals/driver/entry.h"
#include "integrals/driver/onecentre_job.h"
#include "integrals/driver/onecentre_pairs.h"
#include "integrals/driver/tables.h"
#include "integrals/kernels/components.h"
#include "integrals/kernels/hermite_r.h"
#include "integrals/multicentre/aabcn_prep.h"
#include "integrals/multicentre/mkaabc.h"
#include "integrals/multicentre/zerom.h"
#include "state/atei.h"
#include "state/blocks.h"
#include "support/package_words.h"

namespace tarvex::testing {

using I4 = std::int32_t;

// Two waters 12 angstrom apart: ket pairs of the second molecule are far from the atoms of the
// first for every primitive pair, near (or mixed) for the second's own atoms.
inline const char* kWaterPairXyz =
    "6\nwater pair\nO 0.0 0.0 0.1173\nH 0.0 0.7572 -0.4692\nH 0.0 -0.7572 -0.4692\n"
    "O 12.0 0.3 0.2173\nH 12.1 1.0572 -0.3692\nH 12.0 -0.4572 -0.4692\n";

// One ket shell pair: shell r on atom b, shell s on atom c (ATSHELLS items), r of the higher level.
struct KetEntry {
  I4 b, c, r, s;
};
// A batch item: bra atom a with ket entry e.
struct BatchItem {
  I4 a;
  KetEntry e;
};

// Integrals handed to the build routine, by their four functions (1-based, 16 bits each).
using Quartets = std::unordered_map<std::uint64_t, double>;
inline std::uint64_t quartet_key(I4 a, I4 b, I4 c, I4 d) {
  return static_cast<std::uint64_t>(a) | static_cast<std::uint64_t>(b) << 16 |
         static_cast<std::uint64_t>(c) << 32 | static_cast<std::uint64_t>(d) << 48;
}
inline std::array<I4, 4> functions_of(std::uint64_t k) {
  return {static_cast<I4>(k & 0xffff), static_cast<I4>(k >> 16 & 0xffff),
          static_cast<I4>(k >> 32 & 0xffff), static_cast<I4>(k >> 48)};
}
struct Capture {
  Quartets values;
  std::vector<double> seq;  // every value in the order handed over
  I4 calls = 0, largest = 0, mode = -1, ta = -1, tb = -1;
  std::vector<I4> sizes;  // items of each call
};
inline Capture g_capture;
inline void capture_fok(const I4& n, const I4& npa, const I4& npb, const I4& ta, const I4& tb,
                        const I4* idx, double* x, const I4& mode, double*, double*) {
  Capture& c = g_capture;
  ++c.calls;
  c.sizes.push_back(n);
  c.largest = std::max(c.largest, n);
  c.mode = mode, c.ta = ta, c.tb = tb;
  const I4 lb = pair_lb(ta), ld = pair_lb(tb);
  for (I4 u = 0; u < npa; ++u)
    for (I4 v = 0; v < npb; ++v)
      for (I4 i = 0; i < n; ++i) {
        const std::uint64_t key = quartet_key(idx[i] + u / ncart(lb), idx[i + n] + u % ncart(lb),
                                              idx[i + 2 * n] + v / ncart(ld), idx[i + 3 * n] + v % ncart(ld));
        const double val = x[i + static_cast<std::size_t>(n) * (u + static_cast<std::size_t>(npa) * v)];
        c.values[key] = val;
        c.seq.push_back(val);
      }
}

// The package set up on a job (Coulomb request of a random density, levels that run <aa|bc>).
class AabcBatchJob {
  KeepPackageWords keep_;  // first member: taken before the set-up, put back after it is undone

 public:
  explicit AabcBatchJob(const JobSpec& mol) {
    EXPECT_TRUE(make_job(mol, "job"));
    load("job");
    INTMODE.w94_1(4) = 1;
    const int n = JOBDIMS.nfb;
    std::mt19937_64 rng(3);
    const Mat d = random_density(n, rng);
    WRSTRIP(n, n, 5, 0, d.data());
    JKLIST.njk = 1;
    JKLIST.jkty(1) = 0;
    JKLIST.jkwhat(1) = 1;
    JKLIST.jkrec(1) = 31;
    RUNCTL.levj = 5;
    RUNCTL.levk = 2;
    ghgp_begin(0, call_);
    jb_ = job_basis();
    int sh = 0;
    for (int a = 1; a <= MOLDIMS.natom; ++a)
      for (int s = 1; s <= ATSHELLS.nshat(a); ++s, ++sh) {
        shell_of_[{a, s}] = sh;
        for (std::size_t f = 0; f < jb_.basis.shells[sh].size(); ++f) fn_shell_.push_back(sh);
      }
    eri_ = std::make_unique<oracle::EriEngine>(jb_.basis.max_nprim(), jb_.basis.max_l());
  }
  ~AabcBatchJob() {
    eri_.reset();
    release_setup_arrays();
    ghgp_end(call_);
    leave();
  }

  double* trunk() const { return bw_real(GHGPARR.itrunk); }

  // Ket entries (b != c, level of r >= level of s, one order for equal levels) of pair type t
  // whose atoms take(b, c) accepts.
  template <typename Take>
  std::vector<KetEntry> entries(I4 t, Take take) const {
    std::vector<KetEntry> out;
    for (I4 b = 1; b <= MOLDIMS.natom; ++b)
      for (I4 c = 1; c <= MOLDIMS.natom; ++c) {
        if (b == c || !take(b, c)) continue;
        for (I4 r = 1; r <= ATSHELLS.nshat(b); ++r)
          for (I4 s = 1; s <= ATSHELLS.nshat(c); ++s) {
            const I4 i = ATSHELLS.lshat(b, r), j = ATSHELLS.lshat(c, s);
            if (i < j || (i == j && c > b) || pair_type(i, j) != t) continue;
            out.push_back({b, c, r, s});
          }
      }
    return out;
  }

  // Atoms of kind k (kofs: the kind's first position in katlst).
  std::vector<I4> atoms_of(I4 k) const {
    std::vector<I4> a;
    for (I4 q = 0; q < ATKINDS.nkat(k); ++q) a.push_back(ATKINDS.katlst(ATKINDS.kofs(k) + q));
    return a;
  }

  // libint2's value of every captured quartet, in the program's normalisation.
  double oracle(const std::array<I4, 4>& f) {
    std::array<int, 4> sh, comp;
    for (int x = 0; x < 4; ++x) {
      sh[x] = fn_shell_[f[x] - 1];
      comp[x] = static_cast<int>(f[x] - 1 - jb_.basis.first[sh[x]]);
    }
    const std::uint64_t sk = quartet_key(sh[0], sh[1], sh[2], sh[3]);
    auto it = cache_.find(sk);
    if (it == cache_.end()) {
      const auto& S = jb_.basis.shells;
      it = cache_.emplace(sk, eri_->quartet(S[sh[0]], S[sh[1]], S[sh[2]], S[sh[3]])).first;
    }
    const auto& S = jb_.basis.shells;
    std::size_t o = 0;
    for (int x = 0; x < 4; ++x) o = o * S[sh[x]].size() + comp[x];
    double v = it->second[o];
    for (int x = 0; x < 4; ++x) v *= jb_.norm[f[x] - 1];
    return sh[0] == sh[1] ? 0.5 * v : v;
  }
  // Largest deviation from libint2 over the captured quartets, and the largest value.
  void against_oracle(const Quartets& q, double& dev, double& scale) {
    dev = scale = 0.0;
    for (const auto& [key, v] : q) {
      const double r = oracle(functions_of(key));
      dev = std::max(dev, std::fabs(v - r));
      scale = std::max(scale, std::fabs(r));
    }
  }

 private:
  GhgpCall call_;
  JobBasis jb_;
  std::map<std::pair<int, int>, int> shell_of_;
  std::vector<int> fn_shell_;
  std::unique_ptr<oracle::EriEngine> eri_;
  std::unordered_map<std::uint64_t, std::vector<double>> cache_;
};

// The batch arrays of one call for bra pair p of kind kk: ket primitive pairs (primitives of r
// outer, of s inner), the first kcl pairs of every item far and the rest near, far ones
// classical-ready (zero-m values and R integrals of levels 1..L+8 as the older driver keeps them).
struct BatchArrays {
  I4 nb = 0, ncon = 0, kcl = 0, nq = 0, np = 0, p = 0, kk = 0, lev = 0, t = 0, L = 0, Ltot = 0;
  I4 q0max = 0;  // leading bra primitive pairs that may be classical against every far pair
  std::vector<I4> kiat, ifun;
  std::vector<double> gpair, pqcl, pqq, r2pq, ubcd, skd, abd, zcl, rcl;
  std::vector<bool> far;  // (item, ket pair) in the stored order
  std::vector<BatchItem> items;
};

// Far pairs of an item: |P - A|^2 above 4 h TCUT(L+8); kmax limits how many stay far (the rest
// counted near). Every item must end with the same far count. classical: fill ZCL and RCL.
inline BatchArrays batch_arrays(const std::vector<BatchItem>& items, I4 p, I4 kk, I4 kmax = 1000,
                                bool classical = true) {
  BatchArrays B;
  const I4 nb = static_cast<I4>(items.size());
  B.nb = nb, B.p = p, B.kk = kk;
  B.items = items;
  B.lev = AAPRTAB.IPRTYP(p, kk);
  B.np = AAPRTAB.NPPR(p, kk);
  const KetEntry& e0 = items[0].e;
  B.t = pair_type(ATSHELLS.lshat(e0.b, e0.r), ATSHELLS.lshat(e0.c, e0.s));
  B.L = LTOTPR[B.t];
  B.Ltot = LTOTPR[B.lev] + B.L;
  B.ncon = (ATSHELLS.iprmhi(e0.b, e0.r) - ATSHELLS.iprmlo(e0.b, e0.r) + 1) *
           (ATSHELLS.iprmhi(e0.c, e0.s) - ATSHELLS.iprmlo(e0.c, e0.s) + 1);
  struct Prim {
    double P[3], h, q, e, a, b;
  };
  std::vector<std::vector<Prim>> prims(nb);
  std::vector<std::vector<int>> order(nb);
  const double S = std::sqrt(8.0) * DFCONST.ovlfac;
  for (I4 m = 0; m < nb; ++m) {
    const KetEntry& e = items[m].e;
    const double r2 = ATPRMAT.rdistsq(e.b, e.c);
    for (I4 pb = ATSHELLS.iprmlo(e.b, e.r); pb <= ATSHELLS.iprmhi(e.b, e.r); ++pb)
      for (I4 pc = ATSHELLS.iprmlo(e.c, e.s); pc <= ATSHELLS.iprmhi(e.c, e.s); ++pc) {
        Prim x;
        x.a = BASPRIM.exprm(pb, e.b), x.b = BASPRIM.exprm(pc, e.c);
        x.h = 0.5 / (x.a + x.b);
        x.q = 4.0 * x.h * TCUT(B.L + 8);
        for (int d = 0; d < 3; ++d)
          x.P[d] = 2.0 * x.h * (x.a * ATOMS.coord(e.b, d + 1) + x.b * ATOMS.coord(e.c, d + 1));
        x.e = S * std::exp(-2.0 * x.a * x.b * x.h * r2) * std::pow(x.h, B.L + 1.5) *
              BASPRIM.cfprm(pb, e.b) * BASPRIM.cfprm(pc, e.c);
        prims[m].push_back(x);
      }
    EXPECT_EQ(static_cast<I4>(prims[m].size()), B.ncon);
  }
  // Far first, each group in the stored order.
  const double* hz = bw_real(ATEICTL.iaapr(2));
  auto half = [&](I4 q) {
    return hz[(q - 1) + ATEICTL.nprimk * ((p - 1) + static_cast<std::size_t>(ATEICTL.npairk) * (kk - 1))];
  };
  B.q0max = B.np;
  I4 kcl = -1;
  std::vector<std::vector<double>> d2(nb, std::vector<double>(B.ncon));
  for (I4 m = 0; m < nb; ++m) {
    std::vector<int> f, nr;
    double dmin = 1.0e30;
    for (I4 k = 0; k < B.ncon; ++k) {
      const Prim& x = prims[m][k];
      double s = 0;
      for (int d = 0; d < 3; ++d) s += std::pow(x.P[d] - ATOMS.coord(items[m].a, d + 1), 2);
      d2[m][k] = s;
      if (s > x.q && static_cast<I4>(f.size()) < kmax) {
        f.push_back(k);
        dmin = std::min(dmin, s);
      } else {
        nr.push_back(k);
      }
    }
    if (kcl < 0) kcl = static_cast<I4>(f.size());
    EXPECT_EQ(static_cast<I4>(f.size()), kcl) << "item " << m;
    order[m] = f;
    order[m].insert(order[m].end(), nr.begin(), nr.end());
    I4 q = 0;
    while (q < B.np && 4.0 * half(q + 1) * TCUT(B.L + LTOTPR[B.lev]) < dmin) ++q;
    B.q0max = std::min(B.q0max, f.empty() ? 0 : q);
  }
  B.kcl = kcl, B.nq = B.ncon - kcl;
  const std::size_t N = nb, K = B.ncon, KC = kcl, NQ = B.nq;
  B.kiat.resize(N), B.ifun.resize(2 * N), B.gpair.resize(3 * N);
  // Arrays of no column still get a row, so that item offsets stay inside them.
  B.pqcl.resize(std::max(N, N * KC * 3)), B.pqq.resize(std::max(N, N * NQ * 3));
  B.r2pq.resize(N * K), B.ubcd.resize(N * K), B.skd.resize(N * K), B.abd.resize(2 * N * K);
  B.far.resize(N * K);
  for (I4 m = 0; m < nb; ++m) {
    const BatchItem& it = items[m];
    B.kiat[m] = it.a;
    B.ifun[m] = BASPRIM.iprmfn(ATSHELLS.iprmlo(it.e.b, it.e.r), it.e.b) + 1;
    B.ifun[m + N] = BASPRIM.iprmfn(ATSHELLS.iprmlo(it.e.c, it.e.s), it.e.c) + 1;
    for (int d = 0; d < 3; ++d)
      B.gpair[m + N * d] = ATOMS.coord(it.e.c, d + 1) - ATOMS.coord(it.e.b, d + 1);
    for (I4 k = 0; k < B.ncon; ++k) {
      const int src = order[m][k];
      const Prim& x = prims[m][src];
      B.far[m + N * k] = k < kcl;
      for (int d = 0; d < 3; ++d) {
        const double v = x.P[d] - ATOMS.coord(it.a, d + 1);
        if (k < kcl) B.pqcl[m + N * (k + KC * d)] = v;
        else B.pqq[m + N * ((k - kcl) + NQ * d)] = v;
      }
      B.r2pq[m + N * k] = d2[m][src];
      B.ubcd[m + N * k] = x.e;
      B.skd[m + N * k] = x.h;
      B.abd[m + N * k] = x.a;
      B.abd[m + N * (k + K)] = x.b;
    }
  }
  const I4 Lp = B.L + 8, nR = kern::loffset(Lp + 1) - 1, nfar = kcl * nb;
  B.zcl.assign(std::max(N, N * KC * (Lp + 1)), 0.0);
  B.rcl.assign(std::max(N, N * KC * nR), 0.0);
  if (nfar > 0 && classical) {
    CLC0MCL3(nfar, B.ubcd.data(), B.r2pq.data(), B.zcl.data(), Lp);
    CALCR(nfar, Lp, B.rcl.data(), B.pqcl.data(), B.zcl.data());
  }
  return B;
}

}  // namespace tarvex::testing

namespace tarvex::testing {

// The items split into calls whose items share the contraction degree, the far count (at most kmax far pairs each) and
// the classical bra limit, at most cap items per call; a short group repeats its items up to
// at least `least`, so that small trunks cut it into several full batches.
inline std::vector<BatchArrays> grouped(const std::vector<BatchItem>& items, I4 p, I4 kk,
                                        I4 kmax = 1000, std::size_t cap = 128,
                                        std::size_t least = 20) {
  std::map<std::array<I4, 3>, std::vector<BatchItem>> by;
  for (const BatchItem& it : items) {
    const BatchArrays one = batch_arrays({it}, p, kk, kmax, false);
    by[{one.ncon, one.kcl, one.q0max}].push_back(it);
  }
  std::vector<BatchArrays> out;
  for (const auto& [key, list] : by)
    for (std::size_t s = 0; s < list.size(); s += cap) {
      std::vector<BatchItem> part(list.begin() + s, list.begin() + std::min(list.size(), s + cap));
      for (std::size_t r = 0; part.size() < least; ++r) part.push_back(part[r]);
      out.push_back(batch_arrays(part, p, kk, kmax));
    }
  return out;
}

// Items lo+1..lo+cnt of B with bra pairs 1..q0 classical; the captured integrals.
inline const Capture& run_older(AabcBatchJob& job, const BatchArrays& B, I4 q0, I4 lo = 0, I4 cnt = -1) {
  g_capture = Capture{};
  if (cnt < 0) cnt = B.nb - lo;
  const I4 mode = 3;
  MKAABC(cnt, B.nb, B.ncon, B.kcl, B.nq, B.np, q0, B.p, B.kk, B.lev, B.t, B.Ltot, mode, lo,
         B.kiat.data(), B.ifun.data(), B.gpair.data() + lo, B.pqcl.data() + lo, B.pqq.data() + lo,
         B.r2pq.data() + lo, B.ubcd.data() + lo, B.skd.data() + lo, B.abd.data() + lo,
         B.zcl.data() + lo, B.rcl.data() + lo, job.trunk() + (ATEICTL.itrmark - 1), capture_fok);
  EXPECT_EQ(g_capture.mode, mode);
  EXPECT_LE(g_capture.largest, 128);
  return g_capture;
}

// Largest difference of two captures over the same quartets.
inline double max_dev(const Quartets& a, const Quartets& b) {
  EXPECT_EQ(a.size(), b.size());
  double d = 0;
  for (const auto& [k, v] : a) {
    const auto it = b.find(k);
    if (it == b.end()) return 1e300;
    d = std::max(d, std::fabs(v - it->second));
  }
  return d;
}

// One job shared by the builder tests of a suite: two waters in the basis that B names (its
// scratch tag, job name, basis file and basis).
template <typename B>
struct WaterPairJob : ::testing::Test {
  static void SetUpTestSuite() {
    dir = new ScratchDir(B::tag);
    job = new AabcBatchJob({B::name, kWaterPairXyz, B::file, B::basis, ""});
  }
  static void TearDownTestSuite() {
    delete job;
    delete dir;
  }
  static inline ScratchDir* dir = nullptr;
  static inline AabcBatchJob* job = nullptr;
  // Items: bra atoms of kind k that bra accepts, against the entries of type t on atoms ket accepts.
  template <typename Bra, typename Ket>
  static std::vector<BatchItem> items(I4 k, I4 t, Bra bra, Ket ket) {
    std::vector<BatchItem> v;
    const auto es = job->entries(t, ket);
    for (I4 a : job->atoms_of(k))
      if (bra(a))
        for (const KetEntry& e : es) v.push_back({a, e});
    return v;
  }
};

struct WaterPairPopleBasis {
  static constexpr const char *tag = "mkaabc", *name = "w2", *file = "6-31g.bas", *basis = "6-31G**";
};
// The same pair in cc-pVTZ: f shells on the oxygens, d on the hydrogens.
struct WaterPairTzBasis {
  static constexpr const char *tag = "mkaabctz", *name = "w2tz", *file = "cc-pvtz.bas", *basis = "cc-pvtz";
};
// And with g shells on the oxygens.
struct WaterPairGBasis {
  static constexpr const char *tag = "mkaabcg", *name = "w2g", *file = "cc-pvtz-g.bas", *basis = "cc-pvtz-g";
};
using WaterPair = WaterPairJob<WaterPairPopleBasis>;
using WaterPairTz = WaterPairJob<WaterPairTzBasis>;
using WaterPairG = WaterPairJob<WaterPairGBasis>;

inline bool second(I4 a) { return a >= 4; }
inline bool first(I4 a) { return a <= 3; }
inline bool both_second(I4 b, I4 c) { return second(b) && second(c); }
inline bool oxygens(I4 b, I4 c) { return b == 4 && c == 1; }

// The sanitizer build runs the g tests on one pair type and one ket type only (their quartets
// are slow there).
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kLightG = true;
#else
inline constexpr bool kLightG = false;
#endif

// Bra pairs of the triple-zeta tests: every f pair, and the first pair of each other type.
inline bool f_test_pair(I4 p, I4 k) {
  const I4 lev = AAPRTAB.IPRTYP(p, k);
  if (lev >= 6) return true;
  for (I4 q = 1; q < p; ++q)
    if (AAPRTAB.IPRTYP(q, k) == lev) return false;
  return true;
}

// The bra pair (p of kind k) and ket type t combinations of the f tests: the pair or the ket type
// with f shells, f-f kets only on ss, pp and ff bras. f(k, p, t, least), least the fewest items
// a batch of the combination asks for.
template <typename F>
void for_f_combinations(F&& f) {
  for (I4 k = 1; k <= ATKINDS.nkind; ++k)
    for (I4 p = 1; p <= AAPRTAB.npraa(k); ++p)
      for (I4 t = 0; t <= 9; ++t) {
        const I4 lev = AAPRTAB.IPRTYP(p, k);
        if ((lev < 6 && t < 6) || !f_test_pair(p, k)) continue;
        if (t == 9 && lev != 0 && lev != 2 && lev != 9) continue;
        f(k, p, t, t == 9 ? std::size_t{20} : std::size_t{1});
      }
}

inline bool any_atom(I4) { return true; }
inline bool any_pair(I4, I4) { return true; }

// The free trunk of the package cut down until a call's batches hold at most 8 items; restored
// at the end of the scope.
struct SmallTrunk {
  I4 saved = ATEICTL.ntrunk;
  template <typename Run>
  explicit SmallTrunk(Run run) {
    // The largest batch is min(items that fit, 128, items of the call): scaling the free words
    // by 6 / largest keeps room for at least 6 items.
    for (I4 largest = run().largest; largest > 8; largest = run().largest) {
      const std::int64_t free = static_cast<std::int64_t>(ATEICTL.ntrunk) - ATEICTL.itrmark;
      ATEICTL.ntrunk = ATEICTL.itrmark + static_cast<I4>(free * 6 / largest);
    }
  }
  ~SmallTrunk() { ATEICTL.ntrunk = saved; }
};

// A call repeated with a trunk so small that its batches fill their arrays (a few items each,
// the arrays packed without slack): the same integrals as with the package's trunk.
template <typename Run>
void expect_same_when_packed(Run run, const Quartets& reference, const char* what) {
  SmallTrunk small(run);
  const Capture packed = run();
  EXPECT_GT(packed.calls, 1) << what;
  EXPECT_EQ(packed.values, reference) << what;
}


// Boys values from the linearly interpolated table: measured up to 4e-8 of the batch's largest
// integral against libint2.
constexpr double kTol = 1e-7;

// Path of a call: every pair classical, every pair quantum, or mixed (q0 classical bra pairs).
enum Path { kClassical, kQuantum, kMixed };
inline Path path_of(const BatchArrays& B, I4 q0) {
  if (B.np - q0 == 0 && B.nq == 0) return kClassical;
  return B.kcl == 0 || q0 == 0 ? kQuantum : kMixed;
}

// Layout branch of a call: 0 ss|ss, 1 s-type bra, 2 s-type ket, 3 neither.
inline int branch(const BatchArrays& B) {
  return B.Ltot == 0 ? 0 : B.lev == 0 ? 1 : B.t == 0 ? 2 : 3;
}

}  // namespace tarvex::testing
