// The exchange-type <aa|bc> derivative builder on batches of a real job (two waters, 6-31G**):
// its derivatives with respect to the bra atom and the two ket atoms are the central differences
// of the non-derivative builder's integrals with that atom displaced, in the quantum, mixed and
// classical strategies. The derivative builder takes the ket prefactors (and the classical values
// made from them) of the raised level, one more power of 1/(2(a+b)) than the integrals' own, as
// the class driver makes them in gradient mode. The
// tabulated Boys values carry about 1e-9 relative noise, hence five-point differences.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <set>
#include <vector>

#include "integrals/driver/mkfock.h"
#include "integrals/gradients/gradacc.h"
#include "integrals/gradients/mkdaabcko.h"
#include "integrals/multicentre/aabc_batch_job.h"
#include "integrals/multicentre/mkaabcko.h"
#include "support/restore.h"

namespace tarvex::testing {
namespace {

// Zero-m columns Z(nitem, nk, nq, 0:nm-1) of ket pairs koff+1..koff+nk and bra pairs q0+1..q0+nq.
// Five-point differences with a step of 0.02 bohr: measured up to 2.3e-6 of the largest
// derivative of a batch (the Boys noise divided by the step dominates).
constexpr double kTolFd = 1e-5;

std::vector<double> zero_m(const BatchArrays& B, I4 nm, I4 koff, I4 nk, I4 q0, I4 nq) {
  const I4 nitem = B.nb;
  const std::size_t cnt = static_cast<std::size_t>(nitem) * nk * nq;
  std::vector<double> t(std::max<std::size_t>(cnt, 1)), g(t.size()), w(t.size());
  std::vector<double> z(std::max<std::size_t>(cnt * nm, 1));
  const double* hz = bw_real(ATEICTL.iaapr(2));
  for (I4 j = 0; j < nq; ++j)
    for (I4 k = 0; k < nk; ++k)
      for (I4 i = 0; i < nitem; ++i) {
        const std::size_t e = i + nitem * (k + static_cast<std::size_t>(nk) * j);
        const std::size_t r = i + static_cast<std::size_t>(B.nb) * (koff + k);
        const double h = hz[(q0 + j) + ATEICTL.nprimk * ((B.p - 1) + static_cast<std::size_t>(ATEICTL.npairk) * (B.kk - 1))];
        w[e] = 1.0 / (h + B.skd[r]);
        t[e] = w[e] * B.r2pq[r] * 0.5;
      }
  const I4 n = static_cast<I4>(cnt);
  if (n > 0) CALC0MB(t.data(), g.data(), w.data(), z.data(), n, nm);
  return z;
}

// Derivatives handed to the exchange gradient driver, by (centre code, direction, functions).
std::map<std::pair<I4, I4>, Quartets> g_deriv;
double g_worst = 0;
void capture_deriv(const I4& n, const I4& tb, const I4& tk, const I4& icent, const I4* i1,
                   const I4* i2, const I4* i3, const I4* i4, const double* di, const I4&) {
  const I4 lb = pair_lb(tb), ld = pair_lb(tk), ncb = NCARTPR(tb), nck = NCARTPR(tk);
  for (I4 d = 0; d < 3; ++d)
    for (I4 u = 0; u < ncb; ++u)
      for (I4 v = 0; v < nck; ++v)
        for (I4 i = 0; i < n; ++i) {
          const std::uint64_t key = quartet_key(i1[i] + u / ncart(lb), i2[i] + u % ncart(lb),
                                                i3[i] + v / ncart(ld), i4[i] + v % ncart(ld));
          // Bra atom: (n, 3 ncb, nck), direction innermost; ket atoms: (n, ncb, 3 nck).
          const std::size_t col = icent == 1 ? d + 3 * (u + static_cast<std::size_t>(ncb) * v)
                                             : u + ncb * (d + 3 * static_cast<std::size_t>(v));
          g_deriv[{icent, d}][key] = di[i + static_cast<std::size_t>(n) * col];
        }
}

// Helpers on the shared two-water job of the builder tests.
struct Differences {
  AabcBatchJob* job;
  // Integrals of the non-derivative builder for the items of B, rebuilt at the current geometry.
  Quartets integrals(const BatchArrays& B0, I4 nbc) {
    const BatchArrays B = batch_arrays(B0.items, B0.p, B0.kk);
    EXPECT_EQ(B.kcl, B0.kcl);
    const bool quantum = B.kcl == 0 || nbc == 0;
    const I4 nm = B.Ltot + 1;
    const auto zm1 = quantum ? zero_m(B, nm, 0, B.ncon, 0, B.np) : zero_m(B, nm, B.kcl, B.nq, 0, B.np);
    const auto zm2 = zero_m(B, nm, 0, B.kcl, nbc, B.np - nbc);
    g_capture = Capture{};
    AABCKOOUT.fok = capture_fok;
    const I4 ipart = 1, ioff = 0;
    MKAABCKO(B.nb, B.nb, B.ncon, B.kcl, B.nq, B.np, nbc, B.p, B.kk, B.lev, B.t, B.Ltot, ipart,
             ioff, B.kiat.data(), B.ifun.data(), B.gpair.data(), B.pqcl.data(), B.pqq.data(),
             B.r2pq.data(), B.ubcd.data(), B.skd.data(), B.abd.data(), B.zcl.data(), zm1.data(),
             zm2.data(), B.rcl.data(), job->trunk() + (ATEICTL.itrmark - 1));
    AABCKOOUT.fok = AABCKFOK;
    return g_capture.values;
  }
  // Derivatives of the derivative builder at the current geometry.
  void derivatives(const BatchArrays& B0, I4 nbc) {
    BatchArrays B = B0;
    // Ket prefactors of the raised level: one more power of 1/(2 (a + b)), also in the classical
    // values of the far pairs.
    for (std::size_t r = 0; r < B.ubcd.size(); ++r) B.ubcd[r] *= B.skd[r];
    const I4 Lc = B.L + 8, nfar = B.kcl * B.nb;
    if (nfar > 0) {
      CLC0MCL3(nfar, B.ubcd.data(), B.r2pq.data(), B.zcl.data(), Lc);
      CALCR(nfar, Lc, B.rcl.data(), B.pqcl.data(), B.zcl.data());
    }
    const bool quantum = B.kcl == 0 || nbc == 0;
    const I4 nm = B.Ltot + 2;
    const auto zm1 = quantum ? zero_m(B, nm, 0, B.ncon, 0, B.np) : zero_m(B, nm, B.kcl, B.nq, 0, B.np);
    const auto zm2 = zero_m(B, nm, 0, B.kcl, nbc, B.np - nbc);
    g_deriv.clear();
    const testing::Restore<GraabcFn> hook(GRAABCK, capture_deriv);
    const I4 ipart = 1, ioff = 0;
    MKDAABCKO(B.nb, B.nb, B.ncon, B.kcl, B.nq, B.np, nbc, B.p, B.kk, B.lev, B.t, B.Ltot, ipart,
              ioff, B.kiat.data(), B.ifun.data(), B.gpair.data(), B.pqcl.data(), B.pqq.data(),
              B.r2pq.data(), B.ubcd.data(), B.skd.data(), B.abd.data(), B.zcl.data(), zm1.data(),
              zm2.data(), B.rcl.data(), job->trunk() + (ATEICTL.itrmark - 1), nullptr);
  }
  // Atom x moved by s along d from the saved geometry; the squared distances follow.
  decltype(ATOMS.coord) coord0 = ATOMS.coord;
  decltype(ATPRMAT.rdistsq) r2 = ATPRMAT.rdistsq;
  void move(I4 x, I4 d, double s) {
    ATOMS.coord = coord0;
    ATOMS.coord(x, d + 1) += s;
    for (I4 i = 1; i <= MOLDIMS.natom; ++i)
      for (I4 j = 1; j <= MOLDIMS.natom; ++j) {
        double q = 0;
        for (I4 e = 1; e <= 3; ++e) q += std::pow(ATOMS.coord(i, e) - ATOMS.coord(j, e), 2);
        ATPRMAT.rdistsq(i, j) = q;
      }
  }
  void restore() {
    ATOMS.coord = coord0;
    ATPRMAT.rdistsq = r2;
  }
  // Every centre and direction of the batch against the central differences; the atom of each
  // centre is the same for all items (one bra atom, one ket entry per call here).
  void check(const BatchArrays& B, I4 nbc, const char* what) {
    derivatives(B, nbc);
    ASSERT_EQ(g_deriv.size(), 9u) << what;
    const BatchItem& it = B.items[0];
    const I4 atom[5] = {0, it.a, 0, it.e.b, it.e.c};
    const double h = 2.0e-2;
    for (I4 centre : {1, 3, 4})
      for (I4 d = 0; d < 3; ++d) {
        auto at = [&](double s) {
          move(atom[centre], d, s);
          const Quartets q = integrals(B, nbc);
          restore();
          return q;
        };
        const Quartets p1 = at(h), m1 = at(-h), p2 = at(2 * h), m2 = at(-2 * h);
        const Quartets& der = g_deriv.at({centre, d});
        ASSERT_EQ(der.size(), p1.size()) << what;
        double scale = 0, dev = 0;
        for (const auto& [k, v] : der) {
          const double fd = (8 * (p1.at(k) - m1.at(k)) - (p2.at(k) - m2.at(k))) / (12 * h);
          scale = std::max(scale, std::fabs(fd));
          dev = std::max(dev, std::fabs(v - fd));
        }
        EXPECT_GT(scale, 0.0) << what;
        g_worst = std::max(g_worst, dev / scale);
        EXPECT_LE(dev, kTolFd * scale) << what << ": centre " << centre << " direction " << d
                                     << " pair " << B.p << " kind " << B.kk << " types " << B.lev
                                     << " " << B.t;
      }
  }
};

// The first item with three distinct atoms, repeated to a batch of 20 (none: empty).
std::vector<BatchItem> one_item(const std::vector<BatchItem>& v) {
  for (const BatchItem& it : v)
    if (it.a != it.e.b && it.a != it.e.c) return std::vector<BatchItem>(20, it);
  return {};
}

TEST_F(WaterPair, ExchangeDerivativesAreDifferencesOfTheIntegrals) {
  Differences D{job};
  std::set<std::pair<I4, I4>> types;
  for (I4 k = 1; k <= ATKINDS.nkind; ++k)
    for (I4 p = 1; p <= AAPRTAB.npraa(k); ++p) {
      const I4 tb = AAPRTAB.IPRTYP(p, k);
      for (I4 t = 0; t <= 5; ++t) {
        if (tb > 5 || types.count({tb, t})) continue;
        // Near: the second molecule's own atoms, all quantum, and mixed where the pairs allow.
        const auto near = one_item(items(k, t, second, both_second));
        if (near.empty()) continue;
        types.insert({tb, t});
        const BatchArrays B = batch_arrays(near, p, k);
        D.check(B, 0, "quantum");
        // Far: bra atom of the first molecule, classical and mixed.
        const auto far = one_item(items(k, t, first, both_second));
        if (far.empty()) continue;
        const BatchArrays F = batch_arrays(far, p, k);
        if (F.kcl != F.ncon) continue;
        D.check(F, F.np, "classical");
        if (F.np > 1) D.check(F, F.np / 2, "mixed");
      }
    }
  EXPECT_GE(types.size(), 12u);
  RecordProperty("worst_relative_deviation", std::to_string(g_worst));
  std::printf(" worst deviation from the differences: %.2e of the largest derivative\n", g_worst);
}

}  // namespace
}  // namespace tarvex::testing
