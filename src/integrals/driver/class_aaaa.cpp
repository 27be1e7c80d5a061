// The <aa|aa> class: driver, batch planner and make routine.
#include "integrals/driver/class_aaaa.h"

#include <algorithm>

#include "frame/fatal.h"
#include "frame/memory.h"
#include "integrals/driver/onecentre_pairs.h"
#include "integrals/kernels/hermite_r.h"
#include "integrals/kernels/pq_bra.h"
#include "integrals/kernels/pq_ket.h"
#include "integrals/kernels/primsums.h"
#include "integrals/transforms/trnsfm.h"
#include "recio/recio.h"
#include "state/blocks.h"

namespace tarvex {

namespace {
// Computes two-electron integrals whose bra and ket pairs sit on the same atom and passes them,
// batch by batch, to a J/K routine. The driver walks type codes, contraction classes, atom kinds
// and atoms, collects item lists, and calls the make routine when a batch fills or a class
// combination ends. Region starts from the planner tell the make routine and its helpers where
// each stage lives in the trunk, from weights through Boys values and R integrals to contracted
// Cartesian blocks. The driver must set the symmetry flag and hold the Fock work arrays before the
// make calls that use them.
constexpr I4 loff(I4 L) { return L * (L + 1) * (L + 2) / 6; }
enum { R1, R2, R3, R4, R5, R6, R7, R8, R9, R10, R11, R12, R13, R14, R15, R16, R17, R18, R19 };
}  // namespace

// Offsets count words for one item, so a single layout scales to any batch size. Regions needed up
// to the R integrals are stacked first; the contraction and transform regions are then laid over
// those no longer needed, and the larger of the two ends is the cost.
std::int64_t aabb_words_per_item(I4 m1, I4 m2, I4 la, I4 lb, I4 lc, I4 ld, I4* o) {
  const I4 m = m1 * m2, mm = std::max(m1, m2);
  const I4 La = la - 1, Lb = lb - 1, Lc = lc - 1, L = La + Lb + Lc + (ld - 1);
  const I4 tab = pair_type(la, lb), tcd = pair_type(lc, ld);
  const I4 nR = loff(L + 1);
  // R15 and R16 take turns holding Hermite blocks and Cartesian components, so each side is sized
  // by the larger count.
  const I4 nh1 = std::max(NHBLK(tab, 1), NCARTPR(tab)), nh2 = std::max(NHBLK(tcd, 1), NCARTPR(tcd));
  const I4 x1 = std::max({1, MXTERM(1, tcd, 1), MXTERM(1, tab, 1)});
  const I4 x2 = std::max({1, MXTERM(2, tcd, 1), MXTERM(2, tab, 1)});
  const I4 x3 = std::max(MXTERM(3, tab, 1), MXTERM(3, tcd, 1));
  const I4 npq = NPQCMP(tab, tcd, 1, 1);
  const I4 cc = ncart(La) * std::max(ncart(Lb), ncart(Lc));
  I4 w = 0;
  auto put = [&](int reg, I4 words) {
    o[reg] = w;
    w += words;
  };
  put(R19, 4);
  put(R1, 2 * m1);
  put(R2, 2 * m2);
  // The level-zero component stays in the first column of R7, hence nR - 1. L = 1 gives loff(2) -
  // 1 = 3 words per primitive quartet, L = 0 gives none.
  put(R8, (nR - 1) * m);
  put(R7, (L + 1) * m);
  put(R3, 3 * m);
  put(R4, m);
  put(R5, m);
  put(R6, m);
  const I4 end1 = w;
  // Rewinds to just behind the first column of R7. R1, R2, R8 and that column survive into the
  // contraction, while the higher Boys orders and R3 to R6 are overwritten. With la = 2, the other
  // codes 1 and m1 = m2 = 1, R7 starts at 11, the first phase ends at 19 and R15 starts at 12.
  w = o[R7] + m;
  put(R15, nh1 * nh2);
  put(R14, ncart(L));
  put(R9, (x1 - 1) * mm);
  put(R10, (x2 - 1) * mm);
  put(R11, x3 * mm);
  put(R12, m);
  put(R13, npq * m2);
  put(R16, nh1 * nh2);
  put(R17, cc);
  put(R18, cc);
  return std::max(end1, w);
}

void GTAABB(I4& nb, const I4& m1, const I4& m2, const I4& la, const I4& lb, const I4& lc,
            const I4& ld, I4* r) {
  I4 o[kNRegions];
  const std::int64_t words = aabb_words_per_item(m1, m2, la, lb, lc, ld, o);
  const std::int64_t cap = ATEICTL.ntrunk / words;
  if (cap < 1) {
    GIVEUP();
    recio::write_list(IOUNIT.iout, " one-centre pair batch: the trunk cannot hold one item");
    recio::write_list(IOUNIT.iout, " words needed ", words, " words granted ", ATEICTL.ntrunk);
    recio::write_list(IOUNIT.iout, " type codes ", la, lb, lc, ld, " primitive pairs ", m1, m2);
    SPLAT();
  }
  nb = static_cast<I4>(std::min<std::int64_t>(cap, kMxbtaabc));
  // Region starts are 1-based: offset 12 with nb = 128 becomes 1537.
  for (int k = 0; k < kNRegions; ++k) r[k] = o[k] * nb + 1;
}

void pack_regions(const I4* r, I4 nb, I4 n, I4* packed) {
  // The division is exact because r[k] - 1 is a multiple of the planned nb, so nb must be the
  // planner's value, not n. Start 1537 with nb = 128 and n = 5 becomes 61.
  for (int k = 0; k < kNRegions; ++k) packed[k] = (r[k] - 1) / nb * n + 1;
}

void AAAA(FokFn fok, double* trunk) {
  AABCFLG.isymsk = (JOBOPTS.iopt(60) == 0 && SYMFLAGS.nfoldop >= 2) ? 1 : 0;
  const AaprtabBlock& T = AAPRTAB;
  const AaclassBlock& C = AACLASS;
  const I4 npairk = ATEICTL.npairk, nprimk = ATEICTL.nprimk;
  const double* w = bw_real(ATEICTL.iaapr(1));
  const double* h = bw_real(ATEICTL.iaapr(2));
  const double* e = bw_real(ATEICTL.iaapr(3));
  I4 P1[kMxbtaabc], P2[kMxbtaabc], O1[kMxbtaabc], O2[kMxbtaabc], A1[kMxbtaabc];
  I4 r[kNRegions];
  // Sized for the largest capacity the planner can return; the FokWork in each MKAAAA call borrows
  // it instead of allocating.
  const aabb_detail::FokWork held(kMxbtaabc, true);
  // The bounds let each unordered combination of pair types appear once: la = 2, lb = 1 meets the
  // kets (1,1) and (2,1), but not (2,2).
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
              for (I4 K = 1; K <= ATKINDS.nkind; ++K)
                for (I4 i1 = 1; i1 <= C.nclpr(tab, c1, K); ++i1) {
                  const I4 p1 = C.lclpr(tab, c1, K, i1);
                  for (I4 q = ATKINDS.kofs(K); q < ATKINDS.kofs(K) + ATKINDS.nkat(K); ++q) {
                    const I4 a = ATKINDS.katlst(q);
                    if (AABCFLG.isymsk == 1 && ATPRSYM.iatpr(a, a) < 0) continue;
                    // c1 and c2 both run over all classes, so with equal pair types a pair of
                    // pairs would turn up in both orders; p2 <= p1 keeps one of them. Different
                    // types cannot produce such duplicates.
                    const I4 limit = tcd == tab ? p1 : T.npraa(K);
                    for (I4 i2 = 1; i2 <= C.nclpr(tcd, c2, K); ++i2) {
                      const I4 p2 = C.lclpr(tcd, c2, K, i2);
                      if (p2 > limit) continue;
                      // Planning waits for the first surviving item, so an empty class combination
                      // cannot trip the fatal trunk check.
                      if (!planned) {
                        GTAABB(nb, m1, m2, la, lb, lc, ld, r);
                        planned = true;
                      }
                      P1[n] = p1 + kPairsPerAtom * (a - 1);
                      P2[n] = p2 + kPairsPerAtom * (a - 1);
                      // Primitive data is stored by kind, not by atom, and the offset is 0-based.
                      // With npairk = 10 and nprimk = 4, pair 3 of kind 2 starts at (2 + 10) * 4 =
                      // 48.
                      O1[n] = (p1 - 1 + npairk * (K - 1)) * nprimk;
                      O2[n] = (p2 - 1 + npairk * (K - 1)) * nprimk;
                      A1[n] = a;
                      if (++n == nb) {
                        MKAAAA(n, m1, m2, la, lb, lc, ld, trunk, r, P1, P2, O1, O2, A1, A1, w, h, e,
                               nullptr, fok);
                        n = 0;
                      }
                    }
                  }
                }
              // Items left over when the kinds are exhausted. A nonzero n implies that r and nb
              // have been planned.
              if (n > 0) {
                I4 rp[kNRegions];
                pack_regions(r, nb, n, rp);
                MKAAAA(n, m1, m2, la, lb, lc, ld, trunk, rp, P1, P2, O1, O2, A1, A1, w, h, e, nullptr,
                       fok);
              }
            }
        }
  AABCFLG.isymsk = 0;
}

namespace aabb_detail {

namespace {
// The live holder, if there is one; borrowers copy its indices, so it must outlive them.
const FokWork* g_held = nullptr;
}  // namespace

// A borrower does not compare n with the holder's size, so n must stay within the holder's
// capacity. Only one holder may be live at a time, since g_held records a single one.
FokWork::FokWork(I4 n, bool hold) : held(hold) {
  if (!hold && g_held != nullptr) {
    ifv = g_held->ifv;
    idv = g_held->idv;
    owned = false;
    return;
  }
  const std::int64_t mc = STRIPPOS.mxcomp;
  const std::int64_t nfv = (ATEICTL.ifull4 != 0 ? mc * mc * mc : mc * mc) * n;
  FMALLOC("fv      ", 2, nfv, ifv);
  FMALLOC("dv      ", 2, mc * mc * n, idv);
  if (hold) g_held = this;
}
FokWork::~FokWork() {
  if (!owned) return;
  if (held) g_held = nullptr;
  FFREE(idv);
  FFREE(ifv);
}
double* FokWork::fv() const { return bw_real(ifv); }
double* FokWork::dv() const { return bw_real(idv); }

void first_functions(I4 n, const I4* p1, const I4* p2, I4* i1, I4* i2, I4* i3, I4* i4) {
  const I4* ip1 = AAPRTAB.IPAIR1.data();
  const I4* ip2 = AAPRTAB.IPAIR2.data();
  for (I4 i = 0; i < n; ++i) {
    i1[i] = ip1[p1[i] - 1];
    i2[i] = ip2[p1[i] - 1];
    i3[i] = ip1[p2[i] - 1];
    i4[i] = ip2[p2[i] - 1];
  }
}

// Each output has two columns, with the item index fastest and the primitive index next. The
// second column therefore starts at n * m1 (or n * m2), which is where the contraction calls pick
// it up.
void copy_exponents(I4 n, I4 m1, I4 m2, const I4* o1, const I4* o2, const double* e, double* r1,
                    double* r2) {
  const std::int64_t D =
      static_cast<std::int64_t>(ATEICTL.nprimk) * ATEICTL.npairk * ATKINDS.nkind;
  for (I4 c = 0; c < 2; ++c) {
    for (I4 j = 0; j < m1; ++j)
      for (I4 i = 0; i < n; ++i) r1[i + n * (j + m1 * c)] = e[o1[i] + j + D * c];
    for (I4 j = 0; j < m2; ++j)
      for (I4 i = 0; i < n; ++i) r2[i + n * (j + m2 * c)] = e[o2[i] + j + D * c];
  }
}

// Each transform or transpose moves the data between R15 and R16, so the returned region depends
// on the number of steps. With tab and tcd both at least 2 there are three steps, ending in R16.
double* pq_to_cartesian(I4 n, I4 m1, I4 m2, I4 tab, I4 tcd, double* trunk, const I4* r) {
  auto at = [&](int reg) { return trunk + (r[reg] - 1); };
  const I4 flag = 0;
  const I4 nh1 = NHBLK(tab, 1), nh2 = NHBLK(tcd, 1);
  const double* r1 = at(R1);
  const double* r2 = at(R2);
  RTOPQBC(n, m1, m2, &TERMQ(1, IFTERM(tab, 1)), NTERM(tab, 1), &MXTERM(1, tab, 1),
          &LEVLST(IFLEV(tcd, 1)), NLEV(tcd, 1), r1, r1 + n * m1, at(R7), at(R8), at(R13), nullptr,
          at(R9), at(R10), at(R11), at(R12), flag);
  RTOPQKC(n, m2, &TERMQ(1, IFTERM(tab, 1)), NTERM(tab, 1), &LEVLST(IFLEV(tcd, 1)), NLEV(tcd, 1),
          &TERMQ(1, IFTERM(tcd, 1)), NTERM(tcd, 1), &MXTERM(1, tcd, 1), r2, r2 + n * m2, at(R13),
          at(R14), at(R15), nh1, nh2, nullptr, at(R9), at(R10), at(R11), at(R12), flag, SMEAR);
  double* r15 = at(R15);
  double* r16 = at(R16);
  const I4 one = 1;
  const I4 npab = NCARTPR(tab);
  const I4 lab = npab * n;
  if (tab == 0) {
    if (tcd < 2) return r15;
    TRNSFM(r15, r16, tcd, one, lab, nullptr);
    return r16;
  }
  if (tab == 1) {
    TRNSPS(r15, r16, nh2, nh1, n);
    if (tcd < 2) return r16;
    TRNSFM(r16, r15, tcd, one, lab, nullptr);
    return r15;
  }
  const I4 lk = n * nh2;
  TRNSFM(r15, r16, tab, one, lk, nullptr);
  // Makes the ket index the slowest one, so that TRNSFM can treat npab * n as one run length for
  // the ket.
  TRNSPS(r16, r15, nh2, npab, n);
  if (tcd < 2) return r15;
  TRNSFM(r15, r16, tcd, one, lab, nullptr);
  return r16;
}

}  // namespace aabb_detail

void MKAAAA(const I4& n, const I4& m1, const I4& m2, const I4& la, const I4& lb, const I4& lc,
            const I4& ld, double* trunk, const I4* r, const I4* p1, const I4* p2, const I4* o1,
            const I4* o2, const I4* a1, const I4* /*a2*/, const double* w, const double* h,
            const double* e, const double* /*dist*/, FokFn fok) {
  using namespace aabb_detail;
  auto at = [&](int reg) { return trunk + (r[reg] - 1); };
  const FokWork work(n);
  I4 I1[kMxbtaabc], I2[kMxbtaabc], I3[kMxbtaabc], I4_[kMxbtaabc];
  first_functions(n, p1, p2, I1, I2, I3, I4_);
  // R7 serves as scratch here; the factors must be used up before CALC0M1C writes the Boys values
  // over them. The driver visits each pair of pairs once, and 0.5 marks an item whose bra and ket
  // are the same pair.
  double* scale = at(R7);
  for (I4 i = 0; i < n; ++i) scale[i] = (I1[i] == I3[i] && I2[i] == I4_[i]) ? 0.5 : 1.0;
  double* rho = at(R4);
  double* pre = at(R6);
  const bool sym = AABCFLG.isymsk > 0;
  for (I4 j1 = 0; j1 < m1; ++j1)
    for (I4 j2 = 0; j2 < m2; ++j2) {
      double* rr = rho + static_cast<std::int64_t>(n) * (j2 + m2 * j1);
      double* pr = pre + static_cast<std::int64_t>(n) * (j2 + m2 * j1);
      for (I4 i = 0; i < n; ++i) {
        rr[i] = 1.0 / (h[o1[i] + j1] + h[o2[i] + j2]);
        pr[i] = scale[i] * w[o1[i] + j1] * w[o2[i] + j2];
      }
      if (sym)
        for (I4 i = 0; i < n; ++i) pr[i] *= ATPRSYM.iatprfac(a1[i], a1[i]);
    }
  const I4 L = la + lb + lc + ld - 4;
  const I4 tab = pair_type(la, lb), tcd = pair_type(lc, ld);
  const I4 N = n * m1 * m2;
  // One-centre R integrals of level j need the Boys orders below j only.
  const I4 mcount = std::min(L + 1, 16);
  CALC0M1C(pre, rho, at(R7), N, mcount);
  double* x;
  // With L = 0 the Boys values need no Hermite step: the sums run over the bra primitives, the
  // slowest index, and then over the ket primitives.
  if (L == 0) {
    const I4 nm2 = n * m2, one = 1;
    VASTRO(nm2, m1, one, at(R7), at(R13), 1.0);
    VASTRO(n, m2, one, at(R13), at(R15), 1.0);
    x = at(R15);
  } else {
    CALCR1C(N, L, at(R8), at(R7));
    copy_exponents(n, m1, m2, o1, o2, e, at(R1), at(R2));
    x = pq_to_cartesian(n, m1, m2, tab, tcd, trunk, r);
  }
  fok(n, NCARTPR(tab), NCARTPR(tcd), tab, tcd, I1, I2, I3, I4_, x, work.fv(), work.dv());
}

}  // namespace tarvex
