// Gathers, scatters and the contraction passes of one batch and request.
#include "integrals/driver/semble.h"

#include <cstddef>

#include "frame/fatal.h"
#include "integrals/driver/march.h"
#include "integrals/driver/tables.h"
#include "recio/recio.h"
#include "state/blocks.h"

namespace tarvex {

namespace {

// Item loop, four items at a time.
template <typename Body>
inline void for_items(I4 n, Body&& body) {
  // The remainder loop takes the last n mod 4 items, so for n = 10 the calls run f = 0..7 in two
  // rounds, then 8 and 9. Items come in ascending order, and n = 0 calls nothing.
  I4 f = 0;
  for (; f + 4 <= n; f += 4) {
    body(f);
    body(f + 1);
    body(f + 2);
    body(f + 3);
  }
  for (; f < n; ++f) body(f);
}

// 0-based element offsets of the pool arrays; mu, nu are 1-based function numbers.
struct Layout {
  // These sizes and the strip offset are copied when a Layout is built. Gathers and scatters
  // therefore build one per call, after STRIPPOS describes the current strip block; a Layout kept
  // across a change of strip would address the wrong columns.
  std::size_t nfb, nbfat;
  I4 icoloff;
  Layout()
      : nfb(static_cast<std::size_t>(JOBDIMS.nfb)),
        nbfat(static_cast<std::size_t>(ATOMORBS.nbfat)),
        icoloff(STRIPPOS.icoloff) {}
  // DEN(mu, col) with col the strip column of function nu.
  std::size_t strip(I4 mu, I4 nu) const {
    // Needs nu > icoloff, since a smaller nu would wrap in the unsigned cast. With nfb = 10 and
    // icoloff = 4, mu = 3 and nu = 6 give 2 + 10 * 1 = 12.
    return static_cast<std::size_t>(mu - 1) + nfb * static_cast<std::size_t>(nu - icoloff - 1);
  }
  // DENA(mu - ibfa(A), nu - ibfa(A), A).
  std::size_t atom(I4 mu, I4 nu, I4 a) const {
    // Both functions must belong to atom a, because its offset is taken off each of them. With
    // nbfat = 5, a = 2 and offset 5, mu = 7 and nu = 6 give 1 + 5 * (0 + 5 * 1) = 26.
    const I4 off = ATFUNCS.ibfa(a);
    return static_cast<std::size_t>(mu - off - 1) +
           nbfat * (static_cast<std::size_t>(nu - off - 1) + nbfat * static_cast<std::size_t>(a - 1));
  }
  std::size_t orb(I4 mu, I4 p) const {
    return static_cast<std::size_t>(mu - 1) + nfb * static_cast<std::size_t>(p - 1);
  }
};

// Where FLIN and FLOUT find the element of an item's pair.
enum class Source { Strip, StripT, Atom, None };
// Order matters: a pair with both shells in the strip uses the direct element and not also the
// transposed one, and a one-atom pair in the strip goes to the strip rather than to the atom
// block. The tests see the first function of each shell, so the answer holds for the whole shell
// only if the strip block does not split it.
inline Source source(I4 ia, I4 ib) {
  if (STRIPPOS.instrip(ib) == 1) return Source::Strip;
  if (STRIPPOS.instrip(ia) == 1) return Source::StripT;
  if (BFATOM(ia) == BFATOM(ib)) return Source::Atom;
  return Source::None;
}

// Calls body(f, a, b, e) for every element, e its 0-based position in an n x NA x NB block.
template <typename Body>
inline void for_block(I4 n, I4 na, I4 nb, Body&& body) {
  const std::size_t nn = static_cast<std::size_t>(n);
  for (I4 b = 0; b < nb; ++b)
    for (I4 a = 0; a < na; ++a) {
      // With n = 4 and na = 3, the element f = 1, a = 2, b = 1 lies at 1 + 4 * (2 + 3 * 1) = 21.
      const std::size_t e0 = nn * (static_cast<std::size_t>(a) + static_cast<std::size_t>(na) * b);
      for_items(n, [&](I4 f) { body(f, a, b, e0 + static_cast<std::size_t>(f)); });
    }
}

}  // namespace

std::int64_t aojk_slice(I4 k) {
  // k is 1-based, so request 1 starts at 0. The cast comes first so that the whole product is
  // formed in 64 bits; nfb = 100, ncolden = 20 and k = 3 give 4000.
  return static_cast<std::int64_t>(k - 1) * JOBDIMS.nfb * ATEICTL.ncolden;
}
std::int64_t atjk_slice(I4 k) {
  return static_cast<std::int64_t>(k - 1) * ATOMORBS.nbfat * ATOMORBS.nbfat * MOLDIMS.natom;
}

void FLIN(const I4& n, const I4& na, const I4& nb, const I4* ia, const I4* ib, double* g,
          const double* den, const double* dena, const double*, const double*, const I4&,
          const I4&) {
  const Layout l;
  for_block(n, na, nb, [&](I4 f, I4 a, I4 b, std::size_t e) {
    const I4 mu = ia[f] + a, nu = ib[f] + b;
    switch (source(ia[f], ib[f])) {
      case Source::Strip: g[e] = den[l.strip(mu, nu)]; break;
      // Reading (nu, mu) in place of (mu, nu) relies on a symmetric density.
      case Source::StripT: g[e] = den[l.strip(nu, mu)]; break;
      case Source::Atom: g[e] = dena[l.atom(mu, nu, BFATOM(ia[f]))]; break;
      // No element of this pass: a defined zero, never what the work block held before.
      case Source::None: g[e] = 0.0; break;
    }
  });
}

// No test of the pair is made here: both shells of an item must lie on the same atom, as the atom
// of the first one supplies the offset for both.
void FLINAA(const I4& n, const I4& na, const I4& nb, const I4* ia, const I4* ib, double* g,
            const double*, const double* dena, const double*, const double*, const I4&,
            const I4&) {
  const Layout l;
  for_block(n, na, nb, [&](I4 f, I4 a, I4 b, std::size_t e) {
    g[e] = dena[l.atom(ia[f] + a, ib[f] + b, BFATOM(ia[f]))];
  });
}

// Unlike FLIN there is no fallback, so the caller must pass pairs whose second shell is in the
// strip block.
void FLINBC(const I4& n, const I4& na, const I4& nb, const I4* ia, const I4* ib, double* g,
            const double* den, const double*, const double*, const double*, const I4&,
            const I4&) {
  const Layout l;
  for_block(n, na, nb, [&](I4 f, I4 a, I4 b, std::size_t e) {
    g[e] = den[l.strip(ia[f] + a, ib[f] + b)];
  });
}

void FLINGVB(const I4& n, const I4& na, const I4& nb, const I4* ia, const I4* ib, double* g,
             const double*, const double*, const double* c, const double* cold, const I4& ip,
             const I4&) {
  const Layout l;
  // The switch is read once, outside the loops. COLD is touched in this branch alone, so the other
  // one works without a second orbital set.
  if (RUNCTL.jkcold == 1) {
    for_block(n, na, nb, [&](I4 f, I4 a, I4 b, std::size_t e) {
      const std::size_t m = l.orb(ia[f] + a, ip), v = l.orb(ib[f] + b, ip);
      g[e] = c[m] * c[v] - cold[m] * cold[v];
    });
  } else {
    for_block(n, na, nb, [&](I4 f, I4 a, I4 b, std::size_t e) {
      g[e] = c[l.orb(ia[f] + a, ip)] * c[l.orb(ib[f] + b, ip)];
    });
  }
}

void FLINNE(const I4& n, const I4& na, const I4& nb, const I4* ia, const I4* ib, double* g,
            const double*, const double*, const double* c, const double*, const I4& ip,
            const I4& iq) {
  const Layout l;
  for_block(n, na, nb, [&](I4 f, I4 a, I4 b, std::size_t e) {
    const I4 mu = ia[f] + a, nu = ib[f] + b;
    // Averaging both orders makes the block symmetric in mu and nu. For ip = iq it reduces to
    // C(mu, ip) C(nu, ip), the plain branch of FLINGVB.
    g[e] = 0.5 * (c[l.orb(mu, ip)] * c[l.orb(nu, iq)] + c[l.orb(mu, iq)] * c[l.orb(nu, ip)]);
  });
}

void FLOUT(const I4& n, const I4& na, const I4& nb, const I4* ia, const I4* ib, const double* v,
           double* aojk, double* atjk, const I4& kflag) {
  const Layout l;
  const bool filter = kflag == 1;
  for_block(n, na, nb, [&](I4 f, I4 a, I4 b, std::size_t e) {
    // INTMARK counts from 1 while f counts from 0. The marks must come from a CRAPOLA call on this
    // same batch, since they are stored by item position and not by shell.
    if (filter && INTMARK(f + 1) == 0) return;
    const I4 mu = ia[f] + a, nu = ib[f] + b;
    switch (source(ia[f], ib[f])) {
      case Source::Strip: aojk[l.strip(mu, nu)] += v[e]; break;
      // The contribution is stored under the transposed index, matching the way FLIN reads such a
      // pair. A pair with both shells in the strip is added once, as (mu, nu); its mirror element
      // gets nothing here.
      case Source::StripT: aojk[l.strip(nu, mu)] += v[e]; break;
      case Source::Atom: atjk[l.atom(mu, nu, BFATOM(ia[f]))] += v[e]; break;
      case Source::None: break;
    }
  });
}

void FLOUTAA(const I4& n, const I4& na, const I4& nb, const I4* ia, const I4* ib, const double* v,
             double*, double* atjk, const I4&) {
  const Layout l;
  for_block(n, na, nb, [&](I4 f, I4 a, I4 b, std::size_t e) {
    atjk[l.atom(ia[f] + a, ib[f] + b, BFATOM(ia[f]))] += v[e];
  });
}

void FLOUTBC(const I4& n, const I4& na, const I4& nb, const I4* ia, const I4* ib, const double* v,
             double* aojk, double*, const I4&) {
  const Layout l;
  for_block(n, na, nb, [&](I4 f, I4 a, I4 b, std::size_t e) {
    aojk[l.strip(ia[f] + a, ib[f] + b)] += v[e];
  });
}

void FLOUTAADEB(const I4& n, const I4& na, const I4& nb, const I4* ia, const I4* ib,
                const double* v, double*, double* atjk, const I4&) {
  const Layout l;
  // The block is n x NB x NA: walk it in its own order with a and b exchanged.
  for_block(n, nb, na, [&](I4 f, I4 b, I4 a, std::size_t e) {
    atjk[l.atom(ia[f] + a, ib[f] + b, BFATOM(ia[f]))] += v[e];
  });
}

void FLOUTBCDEB(const I4& n, const I4& na, const I4& nb, const I4* ia, const I4* ib,
                const double* v, double* aojk, double*, const I4&) {
  const Layout l;
  for_block(n, nb, na, [&](I4 f, I4 b, I4 a, std::size_t e) {
    aojk[l.strip(ia[f] + a, ib[f] + b)] += v[e];
  });
}

void SEMBLE(const I4& n, const I4& n1, const I4& n2, const I4& n3, const I4& n4, const I4* i1,
            const I4* i2, const I4* i3, const I4* i4, const I4& k, double* g, double* o,
            const double* x, const double* den, double* aojk, const double* dena, double* atjk,
            const double* c, const double* cold, const I4& ip, const I4& iq, GatherFn gcd,
            GatherFn gab, GatherFn gex, ScatterFn sab, ScatterFn scd, ScatterFn sex,
            const I4& jkwhat, const I4& jon, const I4& kon, const I4& kflag) {
  // A null output stays null instead of being offset, so a caller may leave out an array that its
  // chosen scatters do not touch.
  double* const aojkk = aojk ? aojk + aojk_slice(k) : nullptr;
  double* const atjkk = atjk ? atjk + atjk_slice(k) : nullptr;
  const I4 nofilter = 0;
  if (jkwhat == 1 && jon == 1) {
    // Coulomb: the density of shells 3 and 4 yields the output of shells 1 and 2, then the roles
    // are exchanged. The work blocks g and o serve both halves, so a result must be scattered
    // before the next contraction reuses o. Marks are not applied here, whatever kflag says.
    gcd(n, n3, n4, i3, i4, g, den, dena, c, cold, ip, iq);
    MARCHIJ(n, n1, n2, n3, n4, o, g, x);
    sab(n, n1, n2, i1, i2, o, aojkk, atjkk, nofilter);
    gab(n, n1, n2, i1, i2, g, den, dena, c, cold, ip, iq);
    MARCHKL(n, n1, n2, n3, n4, o, g, x);
    scd(n, n3, n4, i3, i4, o, aojkk, atjkk, nofilter);
  } else if (jkwhat == 2 && kon == 1) {
    // Exchange: the density pair takes one shell from the bra and one from the ket, and the result
    // goes to the two remaining shells. The four passes cover 13 to 24, 24 to 13, 14 to 23 and 23
    // to 14. As above, gather, contraction and scatter must stay together because g and o are
    // reused.
    gex(n, n1, n3, i1, i3, g, den, dena, c, cold, ip, iq);
    MARCHJL(n, n1, n2, n3, n4, o, g, x);
    sex(n, n2, n4, i2, i4, o, aojkk, atjkk, kflag);
    gex(n, n2, n4, i2, i4, g, den, dena, c, cold, ip, iq);
    MARCHIK(n, n1, n2, n3, n4, o, g, x);
    sex(n, n1, n3, i1, i3, o, aojkk, atjkk, kflag);
    gex(n, n1, n4, i1, i4, g, den, dena, c, cold, ip, iq);
    MARCHJK(n, n1, n2, n3, n4, o, g, x);
    sex(n, n2, n3, i2, i3, o, aojkk, atjkk, kflag);
    gex(n, n2, n3, i2, i3, g, den, dena, c, cold, ip, iq);
    MARCHIL(n, n1, n2, n3, n4, o, g, x);
    sex(n, n1, n4, i1, i4, o, aojkk, atjkk, kflag);
  }
}

void CRAPOLA(const I4& n, const I4* i1, const I4* i2, const I4* i3, const I4* i4) {
  for (I4 f = 0; f < n; ++f) {
    const I4 a = BFATOM(i1[f]);
    I4 b = BFATOM(i2[f]);
    // The search stops at the first atom that differs from a: atoms 3, 3, 5, 3 give the pair (3,
    // 5). Further distinct atoms in the item would not be looked at.
    if (b == a) b = BFATOM(i3[f]);
    if (b == a) b = BFATOM(i4[f]);
    if (b == a) {
      const I4 io = IOUNIT.iout;
      const I4 item = f + 1;
      GIVEUP();
      recio::write_list(io, " this is a diatomic integral???");
      recio::write_list(io, item, n, i1[f], i2[f], i3[f], i4[f]);
      recio::write_list(io, BFATOM(i1[f]), BFATOM(i2[f]), BFATOM(i3[f]), BFATOM(i4[f]));
      SPLAT();
    }
    // The mark is reduced to 0 or 1, and it stays in the global INTMARK until the next call
    // overwrites it. The batch length n must therefore fit the size of INTMARK.
    INTMARK(f + 1) = PAIRMARK(a, b) == 1 ? 1 : 0;
  }
}

void SEMBLEJAA(const I4& n, const I4& na, const I4& nb, const I4& k, const I4* ia, const I4* ib,
               const double* v, double* aojk, double* atjk) {
  const I4 nofilter = 0;
  // The strip output may be null because FLOUTAADEB ignores it; atjk is required.
  FLOUTAADEB(n, na, nb, ia, ib, v, aojk ? aojk + aojk_slice(k) : nullptr, atjk + atjk_slice(k),
             nofilter);
}

void SEMBLEJBC(const I4& n, const I4& na, const I4& nb, const I4& k, const I4* ia, const I4* ib,
               const double* v, double* aojk, double* atjk) {
  const I4 nofilter = 0;
  // Here the needs are reversed: aojk is required and atjk may be null.
  FLOUTBCDEB(n, na, nb, ia, ib, v, aojk + aojk_slice(k), atjk ? atjk + atjk_slice(k) : nullptr,
             nofilter);
}

void UKPDUMP(const I4& n, const I4& m, const I4& l, const I4* idx, const double* t, double* out) {
  const std::size_t nn = static_cast<std::size_t>(n), ll = static_cast<std::size_t>(l);
  for (I4 d = 0; d < l; ++d)
    for (I4 e = 0; e < m; ++e) {
      double* row = out + nn * (static_cast<std::size_t>(e) + static_cast<std::size_t>(m) * d);
      // The value does not depend on e, so a row is repeated m times to match a block with m
      // components in the middle index. IDX is 1-based: with l = 3, IDX(f) = 2 and d = 1 the
      // element read is t[1 + 3 * 1] = t[4].
      for_items(n, [&](I4 f) { row[f] = t[static_cast<std::size_t>(d) + ll * (idx[f] - 1)]; });
    }
}

}  // namespace tarvex
