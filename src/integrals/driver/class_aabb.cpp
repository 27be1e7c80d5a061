// The <aa|bb> class: driver, make routine, and the gradient planner and make routine.
#include "integrals/driver/class_aabb.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

#include "frame/fatal.h"
#include "frame/memory.h"
#include "integrals/driver/calc0m.h"
#include "integrals/driver/onecentre_pairs.h"
#include "integrals/gradients/dassem.h"
#include "integrals/gradients/gradacc.h"
#include "integrals/kernels/hermite_r.h"
#include "integrals/kernels/pq_bra.h"
#include "integrals/kernels/pq_ket.h"
#include "integrals/kernels/primsums.h"
#include "integrals/multicentre/batch_index.h"
#include "integrals/transforms/trnsfm.h"
#include "recio/recio.h"
#include "state/blocks.h"

namespace tarvex {

namespace {
// Handles integrals with the bra pair on one atom and the ket pair on another, both for J/K builds
// and for gradients. One driver enumerates atom pairs in blocks and fills batches; the planner and
// make routine it is given decide which of the two jobs is done. Both make routines first fill the
// primitive quartet columns, then form Boys values, R integrals and contracted blocks in trunk
// regions that partly overlap, so their steps must keep their order. The plain path ends in the
// J/K routine, the gradient path in the accumulator behind GRAABB.
constexpr I4 loff(I4 L) { return L * (L + 1) * (L + 2) / 6; }
enum { R1, R2, R3, R4, R5, R6, R7, R8, R9, R10, R11, R12, R13, R14, R15, R16, R17, R18, R19 };
}  // namespace

// mk and gt must belong together, because gt lays out the regions that mk assumes. Both are called
// with the same type codes and contraction lengths.
void AABB(MakeFn mk, PlanFn gt, FokFn fok, double* trunk) {
  AABCFLG.isymsk = (JOBOPTS.iopt(60) == 0 && SYMFLAGS.nfoldop >= 2) ? 1 : 0;
  const AaclassBlock& C = AACLASS;
  const I4 natom = MOLDIMS.natom, npairk = ATEICTL.npairk, nprimk = ATEICTL.nprimk;
  const I4 lo = STRIPPOS.iatlo, hi = STRIPPOS.iathi;
  const double* w = bw_real(ATEICTL.iaapr(1));
  const double* h = bw_real(ATEICTL.iaapr(2));
  const double* e = bw_real(ATEICTL.iaapr(3));
  const double* dist = bw_real(ATEICTL.idist);
  I4 P1[kMxbtaabc], P2[kMxbtaabc], O1[kMxbtaabc], O2[kMxbtaabc], A1[kMxbtaabc], A2[kMxbtaabc];
  I4 r[kNRegions];
  const aabb_detail::FokWork held(kMxbtaabc, true);
  // Without a valid strip start there is no work; the flag is cleared here too, and the held
  // arrays are released on return.
  if (lo < 1) {
    AABCFLG.isymsk = 0;
    return;
  }
  // Atom a runs over the whole molecule in blocks of 15: natom = 32 gives 1-15, 16-30 and 31-32.
  for (I4 kb = 1; 15 * (kb - 1) < natom; ++kb) {
    const I4 blo = 15 * kb - 14, bhi = std::min(15 * kb, natom);
    // Atom b is limited to the strip lo..hi, also cut by 15: lo = 10, hi = 40 gives 10-24, 25-39
    // and 40-40. A batch never mixes blocks, since leftovers are flushed inside these loops.
    for (I4 kk = 1; kk <= (hi - lo) / 15 + 1; ++kk) {
      const I4 klo = lo + 15 * (kk - 1), khi = std::min(lo + 15 * kk - 1, hi);
      for (I4 la = 1; la <= 5; ++la)
        for (I4 lb = 1; lb <= la; ++lb)
          for (I4 lc = 1; lc <= la; ++lc)
            for (I4 ld = 1; ld <= (lc == la ? lb : lc); ++ld) {
              const I4 tab = pair_type(la, lb), tcd = pair_type(lc, ld);
              for (I4 c1 = 1; c1 <= C.nclsaa(tab); ++c1)
                for (I4 c2 = 1; c2 <= C.nclsaa(tcd); ++c2) {
                  const I4 m1 = C.nppaa(c1, tab), m2 = C.nppaa(c2, tcd);
                  I4 nb = 0, n = 0;
                  bool planned = false;
                  for (I4 Ka = 1; Ka <= ATKINDS.nkind; ++Ka)
                    for (I4 i1 = 1; i1 <= C.nclpr(tab, c1, Ka); ++i1) {
                      const I4 p1 = C.lclpr(tab, c1, Ka, i1);
                      for (I4 Kb = 1; Kb <= ATKINDS.nkind; ++Kb)
                        for (I4 i2 = 1; i2 <= C.nclpr(tcd, c2, Kb); ++i2) {
                          const I4 p2 = C.lclpr(tcd, c2, Kb, i2);
                          for (I4 qa = ATKINDS.kofs(Ka); qa < ATKINDS.kofs(Ka) + ATKINDS.nkat(Ka); ++qa) {
                            const I4 a = ATKINDS.katlst(qa);
                            if (a < blo || a > bhi) continue;
                            for (I4 qb = ATKINDS.kofs(Kb); qb < ATKINDS.kofs(Kb) + ATKINDS.nkat(Kb); ++qb) {
                              const I4 b = ATKINDS.katlst(qb);
                              if (b < klo || b > khi || b == a) continue;
                              // With equal pair types, exchanging the two atoms gives the same set
                              // of quartets, so b < a keeps one order. With different types both
                              // orders are distinct and both are kept.
                              if (tcd == tab && b > a - 1) continue;
                              // The lookup is made with the larger atom first. Pairs with an entry
                              // of zero or less are dropped, and quartet_columns multiplies the
                              // kept ones by iatprfac.
                              if (AABCFLG.isymsk == 1 && ATPRSYM.iatpr(std::max(a, b), std::min(a, b)) <= 0)
                                continue;
                              // Limits checked by the planner, such as the shell limit in GTDAABB,
                              // thus apply only to class combinations that yield an item.
                              if (!planned) {
                                gt(nb, m1, m2, la, lb, lc, ld, r);
                                planned = true;
                              }
                              // The pair position depends on the atom, whereas the primitive
                              // offset below depends on the atom's kind, so atoms of one kind
                              // share exponents and weights.
                              P1[n] = p1 + kPairsPerAtom * (a - 1);
                              P2[n] = p2 + kPairsPerAtom * (b - 1);
                              O1[n] = ((Ka - 1) * npairk + p1 - 1) * nprimk;
                              O2[n] = ((Kb - 1) * npairk + p2 - 1) * nprimk;
                              A1[n] = a;
                              A2[n] = b;
                              if (++n == nb) {
                                mk(n, m1, m2, la, lb, lc, ld, trunk, r, P1, P2, O1, O2, A1, A2, w, h, e, dist, fok);
                                n = 0;
                              }
                            }
                          }
                        }
                    }
                  if (n > 0) {
                    I4 rp[kNRegions];
                    pack_regions(r, nb, n, rp);
                    mk(n, m1, m2, la, lb, lc, ld, trunk, rp, P1, P2, O1, O2, A1, A2, w, h, e, dist, fok);
                  }
                }
            }
    }
  }
  AABCFLG.isymsk = 0;
}

namespace {

// R3 (PQ vectors), R4 (1/(H1 + H2)), R5 (T) and R6 (weights) of the batch's primitive quartets.
void quartet_columns(I4 n, I4 m1, I4 m2, double* trunk, const I4* r, const I4* o1, const I4* o2,
                     const I4* a1, const I4* a2, const double* w, const double* h, const double* dist) {
  const I4 natom = MOLDIMS.natom;
  const std::int64_t N = static_cast<std::int64_t>(n) * m1 * m2;
  double* pq = trunk + (r[R3] - 1);
  double* rho = trunk + (r[R4] - 1);
  double* t = trunk + (r[R5] - 1);
  double* wt = trunk + (r[R6] - 1);
  const bool sym = AABCFLG.isymsk > 0;
  for (I4 j1 = 0; j1 < m1; ++j1)
    for (I4 j2 = 0; j2 < m2; ++j2) {
      // Item fastest, then ket primitive, then bra primitive; the later contraction over m1 and
      // then m2 relies on this order.
      const std::int64_t q = static_cast<std::int64_t>(n) * (j2 + static_cast<std::int64_t>(m2) * j1);
      for (I4 i = 0; i < n; ++i) {
        double d2 = 0.0;
        for (I4 x = 0; x < 3; ++x) {
          // dist holds three natom by natom planes, one per Cartesian component, and the component
          // order carries over to the columns of R3.
          const double v = dist[(a1[i] - 1) + natom * ((a2[i] - 1) + static_cast<std::int64_t>(natom) * x)];
          pq[q + i + N * x] = v;
          d2 += v * v;
        }
        const double rr = 1.0 / (h[o1[i] + j1] + h[o2[i] + j2]);
        rho[q + i] = rr;
        // For example, a vector (1, 2, 2) with rr = 0.5 gives d2 = 9 and T = 2.25.
        t[q + i] = rr * d2 * 0.5;
        // No factor of one half for identical pairs is needed here, because the driver never pairs
        // an atom with itself.
        wt[q + i] = w[o1[i] + j1] * w[o2[i] + j2];
        if (sym) wt[q + i] *= ATPRSYM.iatprfac(a1[i], a2[i]);
      }
    }
}

}  // namespace

void MKAABB(const I4& n, const I4& m1, const I4& m2, const I4& la, const I4& lb, const I4& lc,
            const I4& ld, double* trunk, const I4* r, const I4* p1, const I4* p2, const I4* o1,
            const I4* o2, const I4* a1, const I4* a2, const double* w, const double* h,
            const double* e, const double* dist, FokFn fok) {
  using namespace aabb_detail;
  auto at = [&](int reg) { return trunk + (r[reg] - 1); };
  I4 I1[kMxbtaabc], I2[kMxbtaabc], I3[kMxbtaabc], I4_[kMxbtaabc];
  first_functions(n, p1, p2, I1, I2, I3, I4_);
  quartet_columns(n, m1, m2, trunk, r, o1, o2, a1, a2, w, h, dist);
  const FokWork work(n);
  const I4 L = la + lb + lc + ld - 4;
  const I4 tab = pair_type(la, lb), tcd = pair_type(lc, ld);
  const I4 N = n * m1 * m2, mcount = L + 1;
  // Works in place: R4 is divided by T where T > 1 and R6 ends up holding grid values, so neither
  // the weights nor 1/(H1 + H2) can be read afterwards. The largest L is 16, which asks for 17
  // orders, exactly the table's limit.
  CALC0M(at(R5), at(R6), at(R4), at(R7), N, mcount);
  double* x;
  if (L == 0) {
    const I4 nm2 = n * m2, one = 1;
    VASTRO(nm2, m1, one, at(R7), at(R13), 1.0);
    VASTRO(n, m2, one, at(R13), at(R15), 1.0);
    x = at(R15);
  } else {
    // Must come before the contraction, whose regions overlap R3 and the higher columns of R7.
    CALCR(N, L, at(R8), at(R3), at(R7));
    copy_exponents(n, m1, m2, o1, o2, e, at(R1), at(R2));
    x = pq_to_cartesian(n, m1, m2, tab, tcd, trunk, r);
  }
  fok(n, NCARTPR(tab), NCARTPR(tcd), tab, tcd, I1, I2, I3, I4_, x, work.fv(), work.dv());
}

namespace {
// Pair type of (l1, l2) raised by one angular step: the first shell when they are equal.
I4 raised_type(I4 l1, I4 l2) { return l1 == l2 ? pair_type(l1 + 1, l2) : pair_type(l1, l2 + 1); }
}  // namespace

// Follows the two-phase scheme of aabb_words_per_item, but with room for one more angular step and
// three derivative directions.
std::int64_t daabb_words_per_item(I4 m1, I4 m2, I4 la, I4 lb, I4 lc, I4 ld, I4* o) {
  const I4 m = m1 * m2, mm = std::max(m1, m2);
  const I4 L = la + lb + lc + ld - 4;
  // Sizing by the raised types covers the raised and the lowered bra passes alike.
  const I4 tab = raised_type(la, lb), tcd = raised_type(lc, ld);
  const I4 x1 = std::max({1, MXTERM(1, tcd, 1), MXTERM(1, tab, 1)}) + 1;
  const I4 x2 = std::max({1, MXTERM(2, tcd, 1), MXTERM(2, tab, 1)}) + 1;
  const I4 x3 = std::max(MXTERM(3, tab, 1), MXTERM(3, tcd, 1)) + 2;
  const I4 cc = ncart(la - 1) * std::max(ncart(lb - 1), ncart(lc - 1));
  I4 wds = 0;
  auto put = [&](int reg, I4 words) {
    o[reg] = wds;
    wds += words;
  };
  put(R19, 4);
  put(R1, 2 * m1);
  put(R2, 2 * m2);
  // One level more than for plain integrals: for four s shells, R8 takes 3 words and R7 takes 2
  // per primitive quartet, instead of 0 and 1.
  put(R8, (loff(L + 2) - 1) * m);
  put(R7, (L + 2) * m);
  put(R3, 3 * m);
  put(R4, m);
  put(R5, m);
  put(R6, 3 * m);
  const I4 end1 = wds;
  // R1, R2, R8 and the first column of R7 stay outside the overlap. This matters more here than in
  // the plain layout, because MKDAABB runs the contraction twice from the same inputs.
  wds = o[R7] + m;
  put(R15, 3 * NHBLK(tcd, 1) * NHBLK(tab, 1));
  put(R14, ncart(L + 1));
  put(R9, (x1 - 1) * mm);
  put(R10, (x2 - 1) * mm);
  put(R11, x3 * mm);
  put(R12, m);
  put(R13, NPQCMP(tab, tcd, 1, 1) * m2);
  put(R16, 3 * NCARTPR(tab) * NHBLK(tcd, 1));
  put(R17, cc);
  put(R18, cc);
  return std::max(end1, wds);
}

// The type check comes first because the layout looks up raised types in the tables. Testing la
// and lc is enough, as the driver keeps lb <= la and ld <= lc.
void GTDAABB(I4& nb, const I4& m1, const I4& m2, const I4& la, const I4& lb, const I4& lc,
             const I4& ld, I4* r) {
  I4 o[kNRegions];
  // The bra pair is differentiated: its type must lie within the derivative assembly (up to dd).
  if (la > 3 || lc > 3) {
    GIVEUP();
    recio::write_list(IOUNIT.iout, " <aa|bb> derivative integrals: type codes ", la, lb, lc, ld,
                      " lie beyond the derivative assembly (pairs up to d-d)");
    SPLAT();
  }
  const std::int64_t words = daabb_words_per_item(m1, m2, la, lb, lc, ld, o);
  const std::int64_t cap = ATEICTL.ntrunk / words;
  if (cap < 1) {
    GIVEUP();
    recio::write_list(IOUNIT.iout, " egads. <aa|bb> derivative batch: the trunk cannot hold one item");
    recio::write_list(IOUNIT.iout, " words needed ", words, " words granted ", ATEICTL.ntrunk);
    SPLAT();
  }
  nb = static_cast<I4>(std::min<std::int64_t>(cap, kMxbtaabc));
  for (int k = 0; k < kNRegions; ++k) r[k] = o[k] * nb + 1;
}

// MKDAABB calls the accumulator through this variable, so another routine of the same signature
// can be put in its place; it must not be null when a gradient batch runs.
GraabbFn GRAABB = graabb_accumulate;

// Differentiates the bra pair by combining integrals over a raised and a lowered bra type, then
// transforms the ket as in the plain case. The J/K routine is ignored; results leave through
// GRAABB.
void MKDAABB(const I4& n, const I4& m1, const I4& m2, const I4& la, const I4& lb, const I4& lc,
             const I4& ld, double* trunk, const I4* r, const I4* p1, const I4* p2, const I4* o1,
             const I4* o2, const I4* a1, const I4* a2, const double* w, const double* h,
             const double* e, const double* dist, FokFn /*fok*/) {
  using namespace aabb_detail;
  auto at = [&](int reg) { return trunk + (r[reg] - 1); };
  I4 I1[kMxbtaabc], I2[kMxbtaabc], I3[kMxbtaabc], I4_[kMxbtaabc];
  first_functions(n, p1, p2, I1, I2, I3, I4_);
  quartet_columns(n, m1, m2, trunk, r, o1, o2, a1, a2, w, h, dist);
  const I4 L = la + lb + lc + ld - 4;
  const I4 tab = pair_type(la, lb), tcd = pair_type(lc, ld);
  // One angular step more than the plain class, so lr is at least 1 and no separate path for L = 0
  // is needed. The planner's limit of 3 on the codes keeps L at 8 or less, hence at most 10
  // orders.
  const I4 N = n * m1 * m2, mcount = L + 2, lr = L + 1;
  CALC0M(at(R5), at(R6), at(R4), at(R7), N, mcount);
  CALCR(N, lr, at(R8), at(R3), at(R7));
  copy_exponents(n, m1, m2, o1, o2, e, at(R1), at(R2));
  const I4 flag = 0, one = 1;
  const I4 nh2 = NHBLK(tcd, 1), nk = n * nh2;
  const double* r1 = at(R1);
  const double* r2 = at(R2);
  // Bra pair (terms, count, largest powers, Hermite blocks) against the ket pair, into R15.
  auto pq = [&](const I4* bt, I4 nbt, const I4* bmx, const I4* kt, I4 nkt, I4 nhb) {
    RTOPQBC(n, m1, m2, bt, nbt, bmx, &LEVLST(IFLEV(tcd, 1)), NLEV(tcd, 1), r1, r1 + n * m1, at(R7),
            at(R8), at(R13), nullptr, at(R9), at(R10), at(R11), at(R12), flag);
    RTOPQKC(n, m2, kt, nkt, &LEVLST(IFLEV(tcd, 1)), NLEV(tcd, 1), &TERMQ(1, IFTERM(tcd, 1)),
            NTERM(tcd, 1), &MXTERM(1, tcd, 1), r2, r2 + n * m2, at(R13), at(R14), at(R15), nhb, nh2,
            nullptr, at(R9), at(R10), at(R11), at(R12), flag, SMEAR);
  };
  const I4 tr = LRAISE(tab, 1);
  // First pass, with the raised bra type; contraction and ket step use the same unshifted term
  // list.
  pq(&TERMQ(1, IFTERM(tr, 1)), NTERM(tr, 1), &MXTERM(1, tr, 1), &TERMQ(1, IFTERM(tr, 1)), NTERM(tr, 1),
     NHBLK(tr, 1));
  double* x = at(R15);
  const I4 np = NCARTPR(tab);
  // When the raised type is 0 or 1, R15 already holds the three directions and no assembly
  // follows.
  if (tr > 1) {
    double* r16 = at(R16);
    // Saves the raised integrals in R16 before the second pass overwrites R15.
    TRNSFM(at(R15), r16, tr, one, nk, nullptr);
    // The table entry may be negative; only its magnitude selects the lowered type.
    const I4 tl = std::abs(LLOWER(tab, 1));
    const I4 ntl = NTERM(tl, 1);
    // One-centre term lists hold at most five terms.
    std::array<I4, 4 * 16> shifted{};
    I4 mx[3];
    static constexpr I4 kOff[3] = {0, 0, 1};
    // Copies the lowered type's terms with the third power raised by one and fills mx with the
    // matching largest powers. The bra contraction takes this shifted copy while the ket step
    // takes the plain list, so both must keep the same terms in the same order.
    SETPNB(shifted.data(), &TERMQ(1, IFTERM(tl, 1)), ntl, mx, &MXTERM(1, tl, 1), kOff);
    pq(shifted.data(), ntl, mx, &TERMQ(1, IFTERM(tl, 1)), ntl, NHBLK(tl, 1));
    // The lowered block is placed directly behind the raised one, since DASSEM receives a single
    // input pointer for both.
    double* low = r16 + static_cast<std::int64_t>(nk) * NCARTPR(tr);
    // Types 0 and 1 need no transform, so a copy is enough.
    if (tl < 2) {
      const I4 words = nk * NCARTPR(tl);
      std::copy(at(R15), at(R15) + words, low);
    } else {
      TRNSFM(at(R15), low, tl, one, nk, nullptr);
    }
    // R15 can be reused as output because both passes are now in R16.
    DASSEM(r16, at(R15), nk, tab, one, one);
  }
  if (tcd > 0) {
    // The three directions are treated as extra bra components, so one transpose and one ket
    // transform handle them together.
    const I4 nb3 = 3 * np;
    TRNSPS(at(R15), at(R16), nh2, nb3, n);
    x = at(R16);
    // x follows the data: R15 for tcd = 0, R16 after the transpose for tcd = 1, and R15 again
    // after the ket transform.
    if (tcd >= 2) {
      TRNSFM(at(R16), at(R15), tcd, one, nb3 * n, nullptr);
      x = at(R15);
    }
  }
  GRAABB(n, la, lb, lc, ld, one, I1, I2, I3, I4_, x);
}

}  // namespace tarvex
