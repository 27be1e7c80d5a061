/*
 * Enumerates the ways to place n electrons in ten spin orbitals, drops those that are not high
 * spin, and ranks the rest by energy. GETCONF calls MKCONF once per electron, with k rising from
 * 1, so that each pass extends the columns of the one before. The two filters then shrink the
 * table in place, and MKISOP rearranges a column for printing and for the caller. The tables are
 * static and shared between calls, so GETCONF is not reentrant.
 */
#include "guess/getconf.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "frame/fatal.h"
#include "numlib/sorts.h"
#include "platform/process.h"
#include "recio/recio.h"
#include "state/blocks.h"

namespace tarvex {

namespace {

using I4 = std::int32_t;
constexpr I4 kSo = 10;
constexpr std::array<I4, kSo> kTab = {1, -1, 2, -2, 3, -3, 4, -4, 5, -5};

// Zero-based offset of electron e in configuration c, both counted from 1: cf(3, 2) is 2 + 10 =
// 12.
std::size_t cf(I4 e, I4 c) { return static_cast<std::size_t>(e - 1) + static_cast<std::size_t>(c - 1) * kSo; }

struct ConfWork {
  std::array<I4, kSo * kMaxConf> conf;
  std::array<I4, kSo * kMaxConf> work;
  std::array<double, kMaxConf> e;
  std::array<I4, kMaxConf> idx;
};
ConfWork g_cw;

// Keeps the configurations for which keep(column) holds, in their order.
template <typename Keep>
void filter(I4& nconf, I4 n, I4* conf, I4* work, Keep keep) {
  // Survivors are packed to the front of conf while the copy is read. If the second of three
  // columns fails, the third moves into its place; columns past the new count keep old data.
  std::copy(conf, conf + static_cast<std::size_t>(kSo) * nconf, work);
  I4 m = 0;
  for (I4 c = 1; c <= nconf; ++c) {
    const I4* col = work + cf(1, c);
    if (!keep(col)) continue;
    ++m;
    std::copy(col, col + n, conf + cf(1, m));
  }
  nconf = m;
}

}  // namespace

void MKCONF(const std::int32_t& nso, std::int32_t& nconf, const std::int32_t& k, std::int32_t* conf,
            std::int32_t* work) {
  if (k == 1) {
    std::fill(conf, conf + static_cast<std::size_t>(kSo) * kMaxConf, 0);
    for (I4 c = 1; c <= kSo; ++c) conf[cf(1, c)] = c;
    nconf = kSo;
    return;
  }
  const I4 nold = nconf;
  std::copy(conf, conf + static_cast<std::size_t>(kSo) * nold, work);
  I4 count = 0;
  for (I4 c = 1; c <= nold; ++c) {
    const I4* old = work + cf(1, c);
    // Adding just indices above the last one keeps each column ascending and yields each set once.
    // Column {8} grows to {8,9} and {8,10}, while {10} has no successor and disappears.
    for (I4 s = old[k - 2] + 1; s <= nso; ++s) {
      ++count;
      // Counting goes on past the limit without storing, so the message can report the size that
      // is needed.
      if (count > kMaxConf) continue;
      std::copy(old, old + (k - 1), conf + cf(1, count));
      conf[cf(k, count)] = s;
    }
  }
  if (count > kMaxConf) {
    recio::write_list(IOUNIT.iout, " Need Nconf : ", count);
    recio::write_list(IOUNIT.iout, " max is now : ", kMaxConf);
    platform::exit_process(1);  // a table too small is a failure, not a normal end
  }
  nconf = count;
}

void RMSPND(const std::int32_t& /*nso*/, std::int32_t& nconf, const std::int32_t& n, std::int32_t* conf,
            std::int32_t* work, const std::int32_t* tab) {
  filter(nconf, n, conf, work, [&](const I4* col) {
    I4 up = 0, down = 0;
    for (I4 e = 0; e < n; ++e) (tab[col[e] - 1] > 0 ? up : down) += 1;
    return down <= up;
  });
}

void RMCLOP(const std::int32_t& /*nso*/, std::int32_t& nconf, const std::int32_t& n, std::int32_t* conf,
            std::int32_t* work, const std::int32_t* tab) {
  // With signed orbitals, {+1,-1,+2} stays and {+1,-2} goes. Passing this test implies no more
  // down than up, so the order of the two filters does not affect the result.
  filter(nconf, n, conf, work, [&](const I4* col) {
    for (I4 e = 0; e < n; ++e) {
      const I4 o = tab[col[e] - 1];
      if (o > 0) continue;
      bool paired = false;
      for (I4 f = 0; f < n; ++f) paired = paired || tab[col[f] - 1] == -o;
      if (!paired) return false;
    }
    return true;
  });
}

void MKISOP(const std::int32_t* occ, std::int32_t* out, const std::int32_t& /*nso*/, const std::int32_t& n,
            std::int32_t& npair) {
  // A pair shows up as neighbours because ascending spin orbitals put -i directly after +i. Input
  // 1,2,-2,3 gives 2,-2,1,3 with npair 1. An unpaired spin-down entry would be lost, which RMCLOP
  // rules out beforehand.
  I4 m = 0;
  npair = 0;
  for (I4 e = 0; e + 1 < n; ++e)
    if (occ[e] > 0 && occ[e + 1] == -occ[e]) {
      out[m++] = occ[e];
      out[m++] = -occ[e];
      ++npair;
    }
  for (I4 e = 0; e + 1 < n; ++e)
    if (occ[e] > 0 && occ[e + 1] != -occ[e]) out[m++] = occ[e];
  // The last electron has no right neighbour to compare with, so it is handled outside the loop.
  if (n >= 1 && occ[n - 1] > 0) out[m++] = occ[n - 1];
}

void GETCONF(const std::int32_t& n, const double* h, const double* cj, const double* ck,
             const std::int32_t& iconf, std::int32_t* iocc) {
  const int io = IOUNIT.iout;
  if (n < 1 || n > kSo) {
    GIVEUP();
    recio::write_list(io, " GETCONF: number of d electrons out of range 1..10 ", n);
    SPLAT();
  }
  auto sp = [](const double* m, I4 p, I4 q) {
    const I4 a = std::abs(kTab[p - 1]), b = std::abs(kTab[q - 1]);
    return m[(a - 1) + (b - 1) * 5];
  };
  I4 nconf = 0;
  I4* conf = g_cw.conf.data();
  I4* work = g_cw.work.data();
  for (I4 k = 1; k <= n; ++k) MKCONF(kSo, nconf, k, conf, work);
  RMSPND(kSo, nconf, n, conf, work, kTab.data());
  RMCLOP(kSo, nconf, n, conf, work, kTab.data());
  recio::write_list(io, " No_elec  N_conf ", n, nconf);
  recio::write_list(io, "    Nconf Multip   Econf    Configurations ......");
  recio::write_list(io, "     (AU)                                    ");
  double emin = 1.0e20;
  for (I4 c = 1; c <= nconf; ++c) {
    const I4* s = conf + cf(1, c);
    double e = 0.0;
    // One-electron terms plus J for each pair, less K where the spins are equal. Spin orbitals
    // 1,2,3 give 2 h11 + h22 + J11 + 2 J21 - K21.
    for (I4 a = 0; a < n; ++a) {
      e += sp(h, s[a], s[a]);
      for (I4 b = 0; b < a; ++b) {
        const double x = (kTab[s[a] - 1] > 0) == (kTab[s[b] - 1] > 0) ? sp(ck, s[a], s[b]) : 0.0;
        e += sp(cj, s[a], s[b]) - x;
      }
    }
    g_cw.e[c - 1] = e;
    emin = std::min(emin, e);
  }
  I4* idx = g_cw.idx.data();
  INDEXX(nconf, g_cw.e.data(), idx);
  auto pairs_first = [&](I4 c, I4* out, I4& npair) {
    I4 occ[kSo];
    for (I4 e = 0; e < n; ++e) occ[e] = kTab[conf[cf(e + 1, c)] - 1];
    MKISOP(occ, out, kSo, n, npair);
  };
  for (I4 r = 1; r <= nconf; ++r) {
    const I4 c = idx[r - 1];
    I4 out[kSo] = {};
    I4 npair = 0;
    pairs_first(c, out, npair);
    // After the filters the unpaired electrons are all spin up, so this is 2S + 1: four electrons
    // with one pair give 3.
    const I4 mult = n - 2 * npair + 1;
    recio::write(io, "(\" ZCNF \", 2I5, F12.6, 10I4)", r, mult, g_cw.e[c - 1] - emin,
                 recio::arr(out, static_cast<std::size_t>(n)));
  }
  std::fill(iocc, iocc + kSo, 0);
  if (iconf >= 1 && iconf <= nconf) {
    I4 npair = 0;
    pairs_first(idx[iconf - 1], iocc, npair);
  }
}

}  // namespace tarvex
