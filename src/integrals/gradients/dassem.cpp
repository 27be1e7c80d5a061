// Derivative-integral assembly of a batch.
//
// d/dA_d of x^a y^b z^c e^(-alpha r_A^2) is the shell raised in d (the 2 alpha factor already in the
// raised integrals) minus the power times the shell lowered in d. The pair transforms scale the xy-type
// d components by dnorm and the xxy-type and xyz f components by fnorm1 and dnorm fnorm1; those weights
// are divided out of the input elements and multiplied into the output element.
#include "integrals/gradients/dassem.h"

#include <string>

#include "frame/fatal.h"
#include "state/basis.h"

namespace tarvex {

namespace {

using I4 = std::int32_t;

constexpr I4 ncart(I4 l) { return (l + 1) * (l + 2) / 2; }

struct Comp {
  I4 p[3];
};

// Component c (0-based) of a shell of angular momentum l: ax descending, then ay descending.
Comp component(I4 l, I4 c) {
  I4 k = 0;
  for (I4 ax = l; ax >= 0; --ax)
    for (I4 ay = l - ax; ay >= 0; --ay, ++k)
      if (k == c) return {{ax, ay, l - ax - ay}};
  return {{0, 0, 0}};
}

I4 index(const Comp& c) {
  const I4 l = c.p[0] + c.p[1] + c.p[2];
  const I4 r = l - c.p[0];
  return r * (r + 1) / 2 + (r - c.p[1]);
}

double weight(const Comp& c, double dn, double f1) {
  const I4 l = c.p[0] + c.p[1] + c.p[2];
  const I4 nz = (c.p[0] > 0) + (c.p[1] > 0) + (c.p[2] > 0);
  if (l == 2 && nz == 2) return dn;
  if (l == 3 && nz == 2) return f1;
  if (l == 3 && nz == 3) return dn * f1;
  return 1.0;
}

// Column of element (u, v) in the pair block of shells lu, lv: the higher shell first.
I4 pair_column(I4 lu, const Comp& u, I4 lv, const Comp& v) {
  return lu >= lv ? index(v) + ncart(lv) * index(u) : index(u) + ncart(lu) * index(v);
}

struct Term {
  I4 cr, cl;      // raised and lowered input columns; cl < 0 without a lowered term
  double fr, fl;  // their factors
};

}  // namespace

void DASSEM(const double* din, double* dout, const I4& n, const I4& itype, const I4& iflag, const I4& ncen) {
  const double dn = DFCONST.dnorm, f1 = FNORM.fnorm1;
  if (ncen != 1 && ncen != 2) DIE("invalid center count " + std::to_string(ncen) + " in dassem.");
  if (itype < 1 || itype > 5) DIE("invalid type " + std::to_string(itype) + " in dassem.");
  const bool second = ncen == 2 && iflag != 1;
  if (second && itype == 1) DIE("hit 210 in dassem.");
  if (second && itype == 3) DIE("hit 220 in dassem.");
  static constexpr I4 kLa[6] = {0, 1, 1, 2, 2, 2}, kLb[6] = {0, 0, 1, 0, 1, 2};
  const I4 la = kLa[itype], lb = kLb[itype];
  // Raised and lowered blocks: shells (la + 1, lb), (la - 1, lb) or, on the second centre,
  // (la, lb + 1), (la, lb - 1).
  const I4 rla = second ? la : la + 1, rlb = second ? lb + 1 : lb;
  const I4 nR = ncart(rla) * ncart(rlb);
  Term t[108];
  I4 k = 0;
  for (I4 ia = 0; ia < ncart(la); ++ia)
    for (I4 ib = 0; ib < ncart(lb); ++ib) {
      const Comp a = component(la, ia), b = component(lb, ib);
      const double wab = weight(a, dn, f1) * weight(b, dn, f1);
      for (I4 d = 0; d < 3; ++d, ++k) {
        Comp ra = a, rb = b;
        (second ? rb : ra).p[d] += 1;
        t[k].cr = pair_column(rla, ra, rlb, rb);
        t[k].fr = wab / (weight(ra, dn, f1) * weight(rb, dn, f1));
        const I4 m = ncen == 1 ? a.p[d] + b.p[d] : (second ? b.p[d] : a.p[d]);
        t[k].cl = -1;
        t[k].fl = 0.0;
        if (m == 0) continue;
        Comp lu = a, lv = b;
        I4 llu = la, llv = lb;
        if (second) {
          lv.p[d] -= 1;
          llv = lb - 1;
        } else if (a.p[d] > 0) {
          lu.p[d] -= 1;
          llu = la - 1;
        } else if (itype != 4) {
          // One atom, a has no power in d: (b - e_d, a) of the lowered block.
          lu = b;
          lu.p[d] -= 1;
          lv = a;
          llu = lb - 1;
          llv = la;
        } else {
          // dp on one atom with b = e_d: the monomial of (a, s) as (a - e_k, e_k) of the pp block.
          I4 kk = 2;
          while (a.p[kk] == 0) --kk;
          lu = a;
          lu.p[kk] -= 1;
          lv = Comp{{0, 0, 0}};
          lv.p[kk] = 1;
          llu = 1;
          llv = 1;
        }
        t[k].cl = nR + pair_column(llu, lu, llv, lv);
        t[k].fl = m * wab / (weight(lu, dn, f1) * weight(lv, dn, f1));
      }
    }
  if (n <= 0) return;
  const std::int64_t nn = n;
  for (I4 j = 0; j < k; ++j) {
    double* o = dout + nn * j;
    const double* r = din + nn * t[j].cr;
    const double fr = t[j].fr;
    if (t[j].cl < 0) {
      for (std::int64_t i = 0; i < nn; ++i) o[i] = fr * r[i];
    } else {
      const double* l = din + nn * t[j].cl;
      const double fl = t[j].fl;
      for (std::int64_t i = 0; i < nn; ++i) o[i] = fr * r[i] - fl * l[i];
    }
  }
}

}  // namespace tarvex
