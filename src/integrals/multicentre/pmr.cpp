/*
 * Builds the coefficients that turn the Boys integrals [0]^(m) into Hermite integrals of levels
 * 1..L, and contracts them with ket vectors. CALPMR runs the recursion in place from order L down
 * to 1 and records in NMR which packed slot of Pmr holds each order; the contraction routines look
 * a slot up there before they read a column. PQTAB must have filled PQIDX before PMRBYUQK,
 * PMRBYUQKCL or CLASPROJ, which use it to find the component of a bra and ket product. PMRZEROCL
 * supplies the RCL that CLASPROJ sums. The routines that walk the bra levels also set the shared
 * LPOS table.
 */
#include "integrals/multicentre/pmr.h"

#include <algorithm>
#include <cstddef>

#include "frame/fatal.h"
#include "integrals/driver/tables.h"
#include "integrals/kernels/components.h"
#include "integrals/multicentre/pipectl.h"
#include "recio/recio.h"
#include "state/blocks.h"

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("vect-cost-model=dynamic")
#endif

namespace tarvex {

// With istr0ok at 0, pmr_by_ket only numbers the bra positions and leaves PMRUQ and LOHI as they
// were; PROCABCN sets it to 1 on entry.
PipectlBlock PIPECTL{};

namespace {

using idx = std::ptrdiff_t;
using I4 = std::int32_t;
using kern::cpos;
using kern::loffset;

// Upper bound on nh1 that CALCRNM checks; a larger value ends the run.
constexpr I4 kMaxComponents = 2000;

[[noreturn]] void die_out(const char* text) {
  recio::write_list(IOUNIT.iout, text);
  SPLAT();
}

// Exponent triple of component k (0-based, lexicographic) of level l.
struct Triple {
  I4 x, y, z;
};
// Calls f(k, triple) with x falling first, then y: level 2 gives xx, xy, xz, yy, yz, zz as k =
// 0..5. CALCRNM writes components by this k and reads them back through cpos, so the two orders
// must agree.
template <typename F>
void for_components(I4 l, F&& f) {
  I4 k = 0;
  for (I4 lx = l; lx >= 0; --lx)
    for (I4 ly = l - lx; ly >= 0; --ly) f(k++, Triple{lx, ly, l - lx - ly});
}

// This kernel and those below promise through __restrict that out overlaps no input, so callers
// must pass distinct columns.
inline void set_scaled(idx n, double* __restrict out, const double* __restrict v,
                       const double* __restrict a) {
  for (idx i = 0; i < n; ++i) out[i] = v[i] * a[i];
}
inline void set_scaled_minus(idx n, double* __restrict out, const double* __restrict v,
                             const double* __restrict a, double f, const double* __restrict b) {
  for (idx i = 0; i < n; ++i) out[i] = v[i] * a[i] - f * b[i];
}
inline void set_const(idx n, double* __restrict out, double c) {
  for (idx i = 0; i < n; ++i) out[i] = c;
}
inline void set_minus(idx n, double* __restrict out, double f, const double* __restrict b) {
  for (idx i = 0; i < n; ++i) out[i] = -f * b[i];
}
// Diagonal level-2 case in which v * a and the constant -1 fall on the same order and so share one
// column.
inline void set_scaled_less1(idx n, double* __restrict out, const double* __restrict v,
                             const double* __restrict a) {
  for (idx i = 0; i < n; ++i) out[i] = v[i] * a[i] - 1.0;
}
inline void add_product(idx n, double* __restrict out, const double* __restrict a,
                        const double* __restrict b) {
  for (idx i = 0; i < n; ++i) out[i] += a[i] * b[i];
}
inline void add_to(idx n, double* __restrict out, const double* __restrict a) {
  for (idx i = 0; i < n; ++i) out[i] += a[i];
}
inline void clear(idx n, double* __restrict out) {
  for (idx i = 0; i < n; ++i) out[i] = 0.0;
}

// Number c of the component that sums the triples a and b (level la + lb > 0).
I4 sum_component(I4 level, const Triple& a, const Triple& b, I4 nh1) {
  // loffset is the 1-based number of a level's first component and cpos counts from 0: x plus y at
  // level 2 gives 4 + 1 = 5, the xy component.
  const I4 c = loffset(level) + cpos(a.x + b.x, a.y + b.y, a.z + b.z);
  if (c > nh1) die_out("N rpointer found");
  return c;
}

// PMRUQ of the rows r0..r1-1 (leading dimension nr) for the bra positions of the levels with
// iclsl = 1; the other rows of those positions are cleared.
void pmr_by_ket(I4 NB, idx nr, idx r0, idx r1, I4 nh1, I4 L, I4 nterm, const I4* iclsl, I4 nlevk,
                const I4* levk, const I4* terms, I4* lohi, const I4* nmr, const double* pmr,
                const double* uqd, double* pmruq, const I4* pqidx) {
  const idx cnt = r1 - r0;
  I4 p = 0;
  for (I4 il = 0; il < nlevk; ++il) {
    const I4 lb = levk[il];
    LPOS(lb) = p;
    // Skipped levels still advance p, since PMRUQ, LOHI and PQIDX are addressed by the position in
    // the full level list.
    if (iclsl[lb] == 0) {
      p += kern::ncart(lb);
      continue;
    }
    for_components(lb, [&](I4, const Triple&) {
      ++p;
      if (PIPECTL.istr0ok == 0) return;
      double* slice = pmruq + nr * (L + 1) * (p - 1);
      clear(nr * (L + 1), slice);
      // lo = 1000 marks that nothing was added and becomes -1 below; hi already starts at -1.
      // Contributions at orders 2 and 4 alone give LOHI = (2, 4), so a reader of that range meets
      // a zero column at order 3.
      I4 lo = 1000, hi = -1;
      // kk runs on across the terms, so the columns of UQD must follow the term list: a term of
      // level 1 and then one of level 0 use columns 1..3 and 4.
      I4 kk = 0;
      for (I4 r = 0; r < nterm; ++r) {
        const I4 t = terms[4 * r];
        for (I4 k = 1; k <= kern::ncart(t); ++k) {
          ++kk;
          const double* u = uqd + nr * (kk - 1) + r0;
          // Two levels of 0 mean the plain [0]^(0): its coefficient is 1, it has no Pmr column,
          // and PQTAB writes no PQIDX entry for it.
          if (lb == 0 && t == 0) {
            add_to(cnt, slice + r0, u);
            lo = std::min(lo, 0);
            hi = std::max(hi, 0);
            continue;
          }
          const I4 c = pqidx[(p - 1) + static_cast<idx>(NB) * (ktrip(t) + k - 1)];
          for (I4 m = 1; m <= L; ++m) {
            const I4 s = nmr[(m - 1) + static_cast<idx>(L) * (c - 1)];
            if (s == 0) continue;
            add_product(cnt, slice + nr * m + r0, pmr + nr * ((c - 1) + static_cast<idx>(nh1) * (s - 1)) + r0, u);
            lo = std::min(lo, m);
            hi = std::max(hi, m);
          }
        }
      }
      lohi[p - 1] = lo == 1000 ? -1 : lo;
      lohi[p - 1 + NB] = hi;
    });
  }
}

}  // namespace

void ZERONMR(const I4& L, const I4& ncol, I4* nmr) {
  std::fill(nmr, nmr + static_cast<idx>(L) * ncol, 0);
}

void PMRZERO(const I4& n, const I4& ns, const I4& nh1, double* pmr) {
  const idx total = static_cast<idx>(n) * nh1 * ns;
  if (total > 0) clear(total, pmr);
}

// Sets order m alone; CALPMR clears the level-1 part of NMR first, so that the order of the
// previous pass does not remain.
void CALCR1M(const I4& m, const I4& n, const I4& L, const I4& /*nh1*/, double* pmr,
             const double* pq, I4* nmr) {
  const idx nn = n;
  for (I4 c = 0; c < 3; ++c) {
    std::copy(pq + nn * c, pq + nn * (c + 1), pmr + nn * c);
    nmr[(m - 1) + static_cast<idx>(L) * c] = 1;
  }
}

// Component c is direction dir[c] times the level-1 component src[c], minus 1 on the diagonal.
// With L = 2 and m0 = 1, level 1 sits at order 2, so xx gets -1 in slot 1 for order 1 and x*x in
// slot 2 for order 2, while xy gets x*y in slot 1.
void CALCR2M(const I4& m0, const I4& n, const I4& L, const I4& nh1, double* pmr2,
             const double* pmr, const double* pq, I4* nmr2, const I4* nmr) {
  const idx nn = n, slot = nn * nh1;
  // xx xy xz yy yz zz: source direction of level 1, multiplying direction, diagonal.
  static constexpr I4 src[6] = {0, 0, 0, 1, 1, 2};
  static constexpr I4 dir[6] = {0, 1, 2, 1, 2, 2};
  static constexpr bool diag[6] = {true, false, false, true, false, true};
  for (I4 c = 0; c < 6; ++c) {
    const double* v = pq + nn * dir[c];
    I4 cnt = 0;
    for (I4 m = 1; m <= L; ++m) {
      const I4 a = nmr[(m - 1) + static_cast<idx>(L) * src[c]];
      double* out = pmr2 + nn * c + slot * cnt;
      const double* pa = a ? pmr + nn * src[c] + slot * (a - 1) : nullptr;
      if (m != m0) {
        if (!a) continue;
        set_scaled(nn, out, v, pa);
      } else if (a) {
        if (diag[c])
          set_scaled_less1(nn, out, v, pa);
        else
          set_scaled(nn, out, v, pa);
      } else if (diag[c]) {
        set_const(nn, out, -1.0);
      } else {
        continue;
      }
      nmr2[(m - 1) + static_cast<idx>(L) * c] = ++cnt;
    }
  }
}

// Lowers the first non-zero exponent e, trying x, then y, then z: R(e) = v R(e-1) - (e-1) R(e-2),
// order by order. For xxx this is x R_xx - 2 R_x; with R_xx = x^2 [0]^(3) - [0]^(2) and R_x = x
// [0]^(2) it gives x^3 [0]^(3) - 3x [0]^(2).
void CALCRNM(const I4& n, const I4& L, const I4& nh1, const I4& l, double* pmrl, const double* pq,
             const double* pmrl1, const double* pmrl2, I4* nmrl, const I4* nmrl1,
             const I4* nmrl2) {
  if (nh1 > kMaxComponents) die_out("NC TOO SMALL IN CALCRNM");
  const idx nn = n, slot = nn * nh1, LL = L;
  for_components(l, [&](I4 kc, const Triple& tr) {
    // p2 stays -1 when e = 1: the factor e - 1 is zero then, so there is no second source to read.
    I4 d, e, p1, p2 = -1;
    if (tr.x >= 1) {
      d = 0, e = tr.x, p1 = cpos(tr.x - 1, tr.y, tr.z);
      if (e >= 2) p2 = cpos(tr.x - 2, tr.y, tr.z);
    } else if (tr.y >= 1) {
      d = 1, e = tr.y, p1 = cpos(tr.x, tr.y - 1, tr.z);
      if (e >= 2) p2 = cpos(tr.x, tr.y - 2, tr.z);
    } else {
      d = 2, e = tr.z, p1 = cpos(tr.x, tr.y, tr.z - 1);
      if (e >= 2) p2 = cpos(tr.x, tr.y, tr.z - 2);
    }
    const double* v = pq + nn * d;
    const double f = static_cast<double>(e - 1);
    I4 cnt = 0;
    for (I4 m = 1; m <= L; ++m) {
      const I4 a = nmrl1[(m - 1) + LL * p1];
      const I4 b = p2 >= 0 ? nmrl2[(m - 1) + LL * p2] : 0;
      // The orders of both sources are merged in rising m, and an order absent from both uses up
      // no slot. The slot of an order can therefore differ between a component and its sources.
      if (!a && !b) continue;
      double* out = pmrl + nn * kc + slot * cnt;
      const double* pa = a ? pmrl1 + nn * p1 + slot * (a - 1) : nullptr;
      const double* pb = b ? pmrl2 + nn * p2 + slot * (b - 1) : nullptr;
      if (a && b)
        set_scaled_minus(nn, out, v, pa, f, pb);
      else if (a)
        set_scaled(nn, out, v, pa);
      else
        set_minus(nn, out, f, pb);
      nmrl[(m - 1) + LL * kc] = ++cnt;
    }
  });
}

void CALPMR(const I4& n, const I4& L, const I4& nh1, I4* nmr, double* pmr, const double* pq) {
  if (L == 0) return;
  const idx nn = n, LL = L;
  ZERONMR(L, 3, nmr);
  CALCR1M(L, n, L, nh1, pmr, pq, nmr);
  // Each pass moves the array down one order. Levels are rebuilt from the highest down because
  // level l reads levels l-1 and l-2 as the previous pass left them; level 1 comes last for the
  // same reason. For L = 3, pass m = 2 builds levels 2 and 1, and pass m = 1 builds levels 3, 2
  // and 1.
  for (I4 m = L - 1; m >= 1; --m) {
    for (I4 l = L - m + 1; l >= 3; --l) {
      const I4 c0 = loffset(l) - 1, c1 = loffset(l - 1) - 1, c2 = loffset(l - 2) - 1;
      const I4 nc = kern::ncart(l);
      // CALCRNM writes just the orders it finds, so entries of the previous pass would otherwise
      // go on naming stale slots.
      ZERONMR(L, nc, nmr + LL * c0);
      CALCRNM(n, L, nh1, l, pmr + nn * c0, pq, pmr + nn * c1, pmr + nn * c2, nmr + LL * c0,
              nmr + LL * c1, nmr + LL * c2);
    }
    ZERONMR(L, 6, nmr + LL * 3);
    CALCR2M(m, n, L, nh1, pmr + nn * 3, pmr, pq, nmr + LL * 3, nmr);
    ZERONMR(L, 3, nmr);
    CALCR1M(m, n, L, nh1, pmr, pq, nmr);
  }
}

void NMRLOAD(const I4& nh1, const I4& L, I4* nmr, const I4* nmra, const I4& lmaxk) {
  for (I4 c = 1; c <= nh1; ++c)
    for (I4 m = 1; m <= L; ++m) {
      // The table has stride lmaxk and is repacked to stride L, which the readers of NMR use: with
      // lmaxk = 6 and L = 4, order 1 of component 2 moves from index 6 to index 4.
      I4 v = nmra[(m - 1) + static_cast<idx>(lmaxk) * (c - 1)];
      if (v > L + 1) {
        I4 cc = c, mm = m, l1 = L + 1;
        recio::write_list(RUNCTL.ilog, "NM TO LARGE R M NMR lmax+1", cc, mm, v, l1);
        SPLAT();
      }
      nmr[(m - 1) + static_cast<idx>(L) * (c - 1)] = v;
    }
}

// Entries are filed by ket level and component, not by term, so terms of equal level rewrite the
// same values and several calls with different term lists can fill one table.
void PQTAB(const I4& nh1, const I4& NB, const I4& nterm, const I4& /*nbound*/, const I4& nlevk,
           const I4* levk, const I4* terms, I4* pqidx) {
  I4 p = 0;
  for (I4 il = 0; il < nlevk; ++il) {
    const I4 lb = levk[il];
    LPOS(lb) = p;
    for_components(lb, [&](I4, const Triple& a) {
      ++p;
      for (I4 r = 0; r < nterm; ++r) {
        const I4 t = terms[4 * r];
        if (lb + t == 0) continue;
        for_components(t, [&](I4 k, const Triple& b) {
          // Any level up to 14: in gradient mode the raised ket lists meet the raised bra
          // levels too, whose sums no builder reads.
          pqidx[(p - 1) + static_cast<idx>(NB) * (ktrip(t) + k)] =
              sum_component(lb + t, a, b, std::max(nh1, loffset(15) - 1));
        });
      }
    });
  }
}

void PMRBYUQK(const I4& NB, const I4& n, const I4& nh1, const I4& L, const I4& nterm,
              const I4* iclsl, const I4& nlevk, const I4* levk, const I4* terms, I4* lohi,
              const I4* nmr, const double* pmr, const double* uqd, double* pmruq,
              const I4* pqidx) {
  pmr_by_ket(NB, n, 0, n, nh1, L, nterm, iclsl, nlevk, levk, terms, lohi, nmr, pmr, uqd, pmruq,
             pqidx);
}

void PMRBYUQKCL(const I4& NB, const I4& ndo, const I4& ncl, const I4& /*nq*/, const I4& ncon,
                const I4& nh1, const I4& L, const I4& nterm, const I4* iclsl, const I4& nlevk,
                const I4* levk, const I4* terms, I4* lohi, const I4* nmr, const double* pmr,
                const double* uqd, double* pmruq, const I4* pqidx) {
  // Far columns come first, so the near rows start at ndo*ncl: ndo = 4, ncl = 2 and ncon = 5 sum
  // rows 8..19 and leave rows 0..7 at zero.
  const idx nr = static_cast<idx>(ndo) * ncon;
  pmr_by_ket(NB, nr, static_cast<idx>(ndo) * ncl, nr, nh1, L, nterm, iclsl, nlevk, levk, terms,
             lohi, nmr, pmr, uqd, pmruq, pqidx);
}

void PMRZEROCL(const I4& nh1, const I4& L, const I4& /*L2*/, const I4& ndo, const I4& ncon,
               const I4& ncl, const double* zcl, const double* pmr, const I4* nmr, double* rcl) {
  // The far columns lead in Pmr too, so its first ndo*ncl rows are read while its stride stays
  // ndo*ncon.
  const idx nr = static_cast<idx>(ndo) * ncl, ld = static_cast<idx>(ndo) * ncon;
  if (nr <= 0) return;
  // Component 0 is [0]^(0) itself; the others start from zero and gather their orders below.
  std::copy(zcl, zcl + nr, rcl);
  clear(nr * nh1, rcl + nr);
  for (I4 c = 1; c <= nh1; ++c)
    for (I4 m = 1; m <= L; ++m) {
      const I4 s = nmr[(m - 1) + static_cast<idx>(L) * (c - 1)];
      if (s == 0) continue;
      add_product(nr, rcl + nr * c, zcl + nr * m, pmr + ld * ((c - 1) + static_cast<idx>(nh1) * (s - 1)));
    }
}

void CLASPROJ(const I4& /*nsub*/, const I4& NB, const I4& ndo, const I4& ncon, const I4& ncl,
              const I4& /*nh1*/, const I4& nterm, const I4* /*kids*/, const I4& nlevk,
              const I4* levk, const I4* pqidx, const I4* terms, const double* rcl,
              const double* uqd, double* clproj) {
  const idx nd = ndo, nr = nd * ncl, ld = nd * ncon;
  I4 p = 0;
  for (I4 il = 0; il < nlevk; ++il) {
    const I4 lb = levk[il];
    LPOS(lb) = p;
    for_components(lb, [&](I4, const Triple&) {
      ++p;
      double* out = clproj + nd * (p - 1);
      clear(nd, out);
      I4 kk = 0;
      for (I4 r = 0; r < nterm; ++r) {
        const I4 t = terms[4 * r];
        for (I4 k = 1; k <= kern::ncart(t); ++k) {
          ++kk;
          // Column 0 of RCL is the level-0 integral, which PQIDX does not list, so it is chosen
          // here.
          const I4 c = lb + t == 0 ? 0 : pqidx[(p - 1) + static_cast<idx>(NB) * (ktrip(t) + k - 1)];
          const double* rc = rcl + nr * c;
          const double* u = uqd + ld * (kk - 1);
          // The far columns collapse into one value per combination. UQD is stepped by ncon
          // columns per component and RCL by ncl.
          for (I4 kc = 0; kc < ncl; ++kc) add_product(nd, out, u + nd * kc, rc + nd * kc);
        }
      }
    });
  }
}

// Reads the second row of slot 1, so n must be at least 2.
void PRINTME(const I4& n, const I4& nh, const double* pmr) {
  for (I4 ir = 1; ir <= nh; ++ir) {
    double v = pmr[1 + static_cast<idx>(n) * (ir - 1)];
    recio::write_list(0, "Pmr(2,ir,1)", ir, v);
  }
}

void PZEROS(const I4& /*nx*/, const I4& ncomp, const I4& n, const I4& nc, const I4& L,
            const I4& nb, const double* a, const double* z, double* out) {
  const idx nn = n;
  for (I4 b = 0; b < nb; ++b)
    for (I4 m = 0; m <= L; ++m) {
      // Sums are added to what out holds, so the caller sets its start values. ncomp is just the
      // stride; nc may be smaller and limits the sum.
      double* o = out + nn * (m + static_cast<idx>(L + 1) * b);
      for (I4 c = 0; c < nc; ++c)
        add_product(nn, o, a + nn * (c + static_cast<idx>(ncomp) * b), z + nn * (c + static_cast<idx>(ncomp) * m));
    }
}

}  // namespace tarvex
