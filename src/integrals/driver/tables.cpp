// Term lists, pair-type and Cartesian tables of the integral package and their set-up.
#include "integrals/driver/tables.h"

#include <algorithm>
#include <cmath>

#include "core/single_real.h"
#include "frame/fatal.h"
#include "numlib/blasnames.h"
#include "recio/recio.h"

namespace tarvex {

namespace {

// ---- static term source ----
struct Quad {
  I4 t, ib, ia, k;
};

constexpr bool quad_greater(const Quad& a, const Quad& b) {
  if (a.t != b.t) return a.t > b.t;
  if (a.ib != b.ib) return a.ib > b.ib;
  if (a.ia != b.ia) return a.ia > b.ia;
  return a.k > b.k;
}

// Stored orders of the two-centre lists pp .. fd, each term as the digits t ib ia k; the other
// lists stand in descending lexicographic order.
constexpr const char* kStoredOrder[kNPairTypes] = {
    nullptr,
    nullptr,
    "2000 1010 0001 1100 0110",
    "2000 1010 0001 0020",
    "3000 2010 1001 1020 0011 2100 1110 0101 0120",
    "4000 3010 2001 3100 2110 1101 1011 0002 2020 1120 0021 0111 2200 1210 0201 0220",
    "3000 2010 1001 1020 0011 0030",
    "4000 3010 2001 2020 1011 0002 1030 0021 3100 2110 1101 1120 0111 0130",
    "5000 4010 3001 2011 1002 3020 2030 1021 0012 0031 1220 0230 1111 0121 1201 0211 2210 "
    "2120 1130 4100 3200 3110 2101 0102",
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

// The term set of pair type (la, lb) on two centres in descending lexicographic order.
constexpr int two_centre_set(I4 la, I4 lb, Quad* out) {
  int n = 0;
  for (I4 i = 0; i <= la; ++i)
    for (I4 j = 0; j <= lb; ++j)
      for (I4 k = 0; 2 * k <= i + j; ++k) out[n++] = Quad{i + j - 2 * k, lb - j, la - i, k};
  for (int a = 1; a < n; ++a)
    for (int b = a; b > 0 && quad_greater(out[b], out[b - 1]); --b) {
      const Quad q = out[b];
      out[b] = out[b - 1];
      out[b - 1] = q;
    }
  return n;
}

constexpr TermsrcData make_termsrc() {
  TermsrcData s{};
  int pos = 0;
  auto put = [&](const Quad& q) {
    s.quads[4 * pos] = q.t;
    s.quads[4 * pos + 1] = q.ib;
    s.quads[4 * pos + 2] = q.ia;
    s.quads[4 * pos + 3] = q.k;
    ++pos;
  };
  for (I4 l = 0; l <= 8; ++l)
    for (I4 k = 0; 2 * k <= l; ++k) put(Quad{l - 2 * k, 0, 0, k});
  for (I4 t = 0; t < kNPairTypes; ++t) {
    const I4 la = pair_la(t), lb = pair_lb(t);
    s.counts[t] = (la + lb) / 2 + 1;
    Quad set[80]{};
    const int n = two_centre_set(la, lb, set);
    s.counts[kNPairTypes + t] = n;
    if (const char* p = kStoredOrder[t]) {
      while (*p) {
        if (*p == ' ') {
          ++p;
          continue;
        }
        put(Quad{p[0] - '0', p[1] - '0', p[2] - '0', p[3] - '0'});
        p += 4;
      }
    } else {
      for (int q = 0; q < n; ++q) put(set[q]);
    }
  }
  return s;
}

template <typename T>
constexpr T fill_pairtab(const I4 (&c1)[kNPairTypes], const I4 (&c2)[kNPairTypes]) {
  T a{};
  for (I4 t = 0; t < kNPairTypes; ++t) {
    a(t, 1) = c1[t];
    a(t, 2) = c2[t];
  }
  return a;
}

constexpr TermtabBlock make_termtab() {
  TermtabBlock b{};
  b.IFTERM = fill_pairtab<PairTab>({1, 2, 3, 3, 5, 7, 5, 7, 10, 13, 7, 10, 13, 17, 21},
                                   {26, 27, 29, 34, 38, 47, 63, 69, 83, 107, 143, 152, 172,
                                    206, 256});
  b.NHBLK = fill_pairtab<PairTab>({1, 3, 7, 7, 13, 22, 13, 22, 34, 50, 22, 34, 50, 70, 95},
                                  {1, 4, 14, 11, 34, 76, 24, 69, 145, 264, 46, 125, 251, 440,
                                   711});
  constexpr I4 ncartpr[kNPairTypes] = {1, 3, 9, 6, 18, 36, 10, 30, 60, 100, 15, 45, 90, 150,
                                       225};
  constexpr I4 ntrbuf[kNPairTypes] = {1, 3, 12, 12, 42, 36, 10, 30, 60, 435, 72, 207, 456,
                                      870, 1506};
  for (I4 t = 0; t < kNPairTypes; ++t) {
    const I4 la = pair_la(t), lb = pair_lb(t), l = la + lb;
    b.NCARTPR(t) = ncartpr[t];
    b.NTRBUF(t) = ntrbuf[t];
    b.MXTERM(1, t, 1) = 0;
    b.MXTERM(2, t, 1) = 0;
    b.MXTERM(3, t, 1) = l / 2;
    b.MXTERM(1, t, 2) = lb;
    b.MXTERM(2, t, 2) = la;
    b.MXTERM(3, t, 2) = l / 2;
    b.IFLEV(t, 1) = l % 2 == 0 ? 1 : 9;
    b.IFLEV(t, 2) = 17;
    b.NLEV(t, 1) = l / 2 + 1;
    b.NLEV(t, 2) = l + 1;
  }
  for (I4 i = 1; i <= 8; ++i) {
    b.LEVLST.data_[i - 1] = 2 * (i - 1);
    b.LEVLST.data_[8 + i - 1] = 2 * i - 1;
  }
  for (I4 i = 17; i <= 32; ++i) b.LEVLST.data_[i - 1] = i - 17;
  return b;
}

constexpr PairTab kNcmpab = fill_pairtab<PairTab>(
    {1, 3, 3, 6, 6, 6, 10, 10, 10, 10, 15, 15, 15, 15, 15},
    {1, 1, 3, 1, 3, 6, 1, 3, 6, 10, 1, 3, 6, 10, 15});

using StepTab = BArray<I4, Dim<0, 8>, Dim<1, 2>>;
constexpr StepTab make_steps(const I4 (&c1)[9], const I4 (&c2)[9]) {
  StepTab a{};
  for (I4 t = 0; t <= 8; ++t) {
    a(t, 1) = c1[t];
    a(t, 2) = c2[t];
  }
  return a;
}

constexpr RArr<10> make_twopow() {
  RArr<10> a{};
  double v = 1.0;
  for (int j = 0; j < 10; ++j) a.data_[j] = (v *= 2.0);
  return a;
}

// ---- component reordering ----
// Exchanges that take the main order into the package order, and back, for shells of 6 and
// 10 components.
constexpr I4 kSwap6[3][2] = {{2, 4}, {3, 6}, {3, 5}};
constexpr I4 kSwap10[6][2] = {{8, 9}, {5, 6}, {2, 6}, {3, 5}, {6, 7}, {5, 10}};
constexpr I4 kBack6[3][2] = {{2, 4}, {3, 6}, {5, 6}};
constexpr I4 kBack10[6][2] = {{8, 9}, {5, 6}, {2, 5}, {3, 6}, {2, 7}, {3, 10}};

// The exchanges (1-based positions) that take the components of one level into the package's
// lexicographic order, and back.
struct SwapList {
  I4 n = 0;
  I4 p[10][2] = {};
};

// The main program's order of a level is the one `ipow` of the data file gives. When `ipow`
// holds no order of the level (a state without the angular tables), the standard main order
// (xx, yy, zz, xy, xz, yz and xxx, yyy, zzz, xyy, xxy, xxz, xzz, yzz, yyz, xyz) is taken.
SwapList level_swaps(I4 nc, bool back) {
  const I4 code = nc == 6 ? 3 : 4, deg = code - 1;
  I4 lexpos[10];
  bool seen[10] = {};
  bool ok = true;
  for (I4 c = 1; c <= nc && ok; ++c) {
    const I4 ax = ANGTAB.ipow(c, code, 1) - 1, ay = ANGTAB.ipow(c, code, 2) - 1, az = ANGTAB.ipow(c, code, 3) - 1;
    ok = ax >= 0 && ay >= 0 && az >= 0 && ax + ay + az == deg;
    if (!ok) break;
    const I4 q = (deg - ax) * (deg - ax + 1) / 2 + az;
    ok = !seen[q];
    seen[q] = true;
    lexpos[c - 1] = q;
  }
  SwapList out;
  if (!ok) {
    auto take = [&out](const auto& tab) {
      for (const auto& e : tab) {
        out.p[out.n][0] = e[0];
        out.p[out.n][1] = e[1];
        ++out.n;
      }
    };
    if (nc == 6)
      take(back ? kBack6 : kSwap6);
    else
      take(back ? kBack10 : kSwap10);
    return out;
  }
  // Selection: position k receives the component whose lexicographic place is k.
  I4 cur[10];
  for (I4 i = 0; i < nc; ++i) cur[i] = i;
  SwapList fwd;
  for (I4 k = 0; k < nc; ++k) {
    I4 j = k;
    while (lexpos[cur[j]] != k) ++j;
    if (j != k) {
      std::swap(cur[j], cur[k]);
      fwd.p[fwd.n][0] = k + 1;
      fwd.p[fwd.n][1] = j + 1;
      ++fwd.n;
    }
  }
  if (!back) return fwd;
  for (I4 i = 0; i < fwd.n; ++i) {
    out.p[i][0] = fwd.p[fwd.n - 1 - i][0];
    out.p[i][1] = fwd.p[fwd.n - 1 - i][1];
  }
  out.n = fwd.n;
  return out;
}

// Calls swap(i, j) (0-based functions) for the exchanges of every d and f shell.
template <typename Swap>
void walk_shells(bool back, Swap swap) {
  const SwapList d = level_swaps(6, back), f = level_swaps(10, back);
  I4 before = 0;
  for (I4 a = 1; a <= MOLDIMS.natom; ++a) {
    for (I4 s = 1; s <= CSHELLS.nsha(a); ++s) {
      const I4 nc = CSHELLS.ncmpsh(a, s);
      const SwapList* l = nc == 6 ? &d : nc == 10 ? &f : nullptr;
      if (l)
        for (I4 e = 0; e < l->n; ++e) swap(before + l->p[e][0] - 1, before + l->p[e][1] - 1);
      before += nc;
    }
  }
}

void swap_rows_cols(double* a, bool back) {
  const I4 n = JOBDIMS.nfb;
  const I4 one = 1;
  walk_shells(back, [&](I4 i, I4 j) {
    // Rows i and j, then columns i and j.
    SSWAP(n, a + i, n, a + j, n);
    SSWAP(n, a + static_cast<std::ptrdiff_t>(i) * n, one, a + static_cast<std::ptrdiff_t>(j) * n,
          one);
  });
}

}  // namespace

// ---- global tables ----
constinit const TermsrcData TERMSRC = make_termsrc();
constinit TermtabBlock TERMTAB = make_termtab();
constinit const PairTab NCMPAB = kNcmpab;
constinit const BArray<I4, Dim<0, 8>, Dim<1, 2>> LLOWER =
    make_steps({666, 0, -1, 1, 2, -4, 3, 4, 5}, {666, 666, 1, 666, 3, 4, 666, 6, 7});
constinit const BArray<I4, Dim<0, 8>, Dim<1, 2>> LRAISE =
    make_steps({1, 3, 4, 6, 7, 8, 10, 11, 12}, {-1, 2, -4, 4, 5, -8, 7, 8, 9});
constinit const RArr<10> TWOPOW = make_twopow();
XyzidxTable XYZIDX{};
CartnrmBlock CARTNRM{};
IArr<3 * 680> XYZTRIP{};
BArray<double, Dim<0, kMaxBoysOrder>> TCUT{};
IArr<MXBF> BFATOM{};
IArr<kMxbtaabc> INTMARK{};
IArr<MXATOM, MXATOM> PAIRMARK{};

void GETN1234(const I4& t, I4& n1, I4& n2) {
  n1 = NCMPAB(t, 1);
  n2 = NCMPAB(t, 2);
}

void MKINDXYZ(XyzidxTable& table, const I4& lmax) {
  for (I4 l = lmax; l >= 0; --l) {
    I4 count = 0;
    for (I4 lx = l; lx >= 0; --lx)
      for (I4 ly = l - lx; ly >= 0; --ly) table(lx, ly, l - lx - ly) = count++;
  }
}

void COPYTERMS(IArr<4, kNTerms>& termq, PairTab& nterm) {
  for (std::size_t i = 0; i < termq.size(); ++i) termq.data()[i] = TERMSRC.quads[i];
  for (I4 t = 0; t < kNPairTypes; ++t) {
    nterm(t, 1) = TERMSRC.counts[t];
    nterm(t, 2) = TERMSRC.counts[kNPairTypes + t];
  }
}

void DADATA() {
  TermtabBlock& b = TERMTAB;
  COPYTERMS(b.TERMQ, b.NTERM);

  // Components of one [p|q] block.
  for (I4 c = 1; c <= 2; ++c)
    for (I4 d = 1; d <= 2; ++d)
      for (I4 t1 = 0; t1 < kNPairTypes; ++t1)
        for (I4 t2 = 0; t2 < kNPairTypes; ++t2) {
          I4 sum = 0;
          for (I4 q = b.IFTERM(t2, c); q < b.IFTERM(t2, c) + b.NTERM(t2, c); ++q)
            for (I4 v = b.IFLEV(t1, d); v < b.IFLEV(t1, d) + b.NLEV(t1, d); ++v)
              sum += ncart(b.TERMQ(1, q) + b.LEVLST(v));
          b.NPQCMP(t2, t1, c, d) = sum;
        }

  // Normalisation ratios of the components of levels 0..16.
  auto df = [](I4 l) { return DFCONST.dfact(l + 1); };
  for (I4 l = 0; l <= kMaxBoysOrder; ++l) {
    I4 i = 0;
    for (I4 lx = l; lx >= 0; --lx)
      for (I4 ly = l - lx; ly >= 0; --ly) {
        const I4 lz = l - lx - ly;
        CARTNRM.NORMC(++i, l) = std::sqrt(df(l) / (df(lx) * df(ly) * df(lz)));
      }
  }

  // Exponent triples of levels 0..14; LTRIP counts triples, XYZTRIP words.
  I4 pos = 1;
  for (I4 l = 0; l <= 14; ++l) {
    CARTNRM.LTRIP(l) = (pos - 1) / 3 + 1;
    for (I4 lx = l; lx >= 0; --lx)
      for (I4 ly = l - lx; ly >= 0; --ly) {
        XYZTRIP(pos++) = lx;
        XYZTRIP(pos++) = ly;
        XYZTRIP(pos++) = l - lx - ly;
      }
  }
}

void GRAMMA(const I4& m, double& g) {
  const double pi = 4.0 * std::atan(1.0);
  if (m == 0) {
    g = std::sqrt(pi);
    return;
  }
  g = std::sqrt(pi) / 2.0;
  for (I4 i = 2; i <= m; ++i) g *= static_cast<double>(i) - 0.5;
}

void CALCTCUT(const double& eps, const I4& m, double& x) {
  constexpr double tol = widened(1.0e-14f);
  double g;
  GRAMMA(m, g);
  const double c = g * eps;
  const double a = static_cast<double>(m) - 0.5;
  double f = std::pow(x, a) * std::exp(-x);
  double d = 0.0;
  for (int it = 1; it <= 500; ++it) {
    d = f - c;
    const double fp = (a / x - 1.0) * f;
    x = x - d / fp;
    f = std::pow(x, a) * std::exp(-x);
    // The change of f is measured against the target c: an absolute 1e-14 stops short of the
    // root for thresholds below about 1e-12 (at 1e-20 order 0 would end at 31.7 instead of
    // 43.6). With eps = 0 there is no root and the change is measured against 1: x stops where
    // x^(m - 1/2) e^(-x) is below some 1e-14 (31.748 for order 0).
    const double scale = c > 0.0 ? c : 1.0;
    if (std::fabs((f - c) - d) < tol * scale || std::fabs(d / (fp * x)) < tol) return;
  }
  const double err = (f - c) - d;
  const I4 io = IOUNIT.iout;
  GIVEUP();
  recio::write_list(io, "inadequate convergence in 500 iterations, calctcut");
  recio::write(io, "(A,E15.7,I6,2X,E15.7,2X,2E15.7)", " eps,g,m,x0,error ", eps, m, g, x, err);
  SPLAT();
}

void fill_tcut(const double& eps) {
  for (I4 m = 0; m <= kMaxBoysOrder; ++m) {
    TCUT(m) = m == 0 ? 3.0 : TCUT(m - 1);
    CALCTCUT(eps, m, TCUT(m));
  }
}

void SIZEUP() {
  // Tables are sized for g shells: refuse anything else before it indexes them.
  for (I4 a = 1; a <= MOLDIMS.natom; ++a)
    for (I4 s = 1; s <= ATSHELLS.nshat(a); ++s) {
      const I4 l = ATSHELLS.lshat(a, s);
      if (l < 1 || l > kMaxShellType) {
        GIVEUP();
        recio::write_list(IOUNIT.iout,
                          " integral package: shell type code not supported (s = 1 .. g = 5)");
        recio::write_list(IOUNIT.iout, " atom ", a, " shell ", s, " type code ", l);
        SPLAT();
      }
    }
  ATEICTL.mxprmk = 0;
  ATEICTL.mxshk = 0;
  I4 g = 0;
  for (I4 k = 1; k <= ATKINDS.nkind; ++k) {
    const I4 r = ATKINDS.katlst(ATKINDS.kofs(k));
    if (BASPRIM.nprm(r) > ATEICTL.mxprmk) ATEICTL.mxprmk = BASPRIM.nprm(r);
    if (ATSHELLS.nshat(r) > ATEICTL.mxshk) ATEICTL.mxshk = ATSHELLS.nshat(r);
    for (I4 s = 1; s <= ATSHELLS.nshat(r); ++s) {
      const I4 deg = BASPRIM.ncontr(ATSHELLS.iprmlo(r, s), r);
      if (deg > g) g = deg;
    }
  }
  ATEICTL.npairk = ATEICTL.mxshk * (ATEICTL.mxshk + 1) / 2;
  ATEICTL.nprimk = g * g;
  STRIPPOS.mxcomp = 0;
  for (I4 a = 1; a <= MOLDIMS.natom; ++a)
    for (I4 s = 1; s <= CSHELLS.nsha(a); ++s)
      if (CSHELLS.ncmpsh(a, s) > STRIPPOS.mxcomp) STRIPPOS.mxcomp = CSHELLS.ncmpsh(a, s);
}

void fill_bfatom() {
  I4 g = 0;
  for (I4 a = 1; a <= MOLDIMS.natom; ++a)
    for (I4 i = 1; i <= ATFUNCS.nbfa(a); ++i) BFATOM(++g) = a;
}

void MKDIST(double* dist) {
  const I4 n = MOLDIMS.natom;
  FView<double> d(dist, n, n, 3);
  for (I4 a = 1; a <= n; ++a)
    for (I4 b = 1; b <= a; ++b)
      for (I4 x = 1; x <= 3; ++x) {
        d(a, b, x) = ATOMS.coord(b, x) - ATOMS.coord(a, x);
        d(b, a, x) = -d(a, b, x);
      }
}

void SWAPMAT(double* a) { swap_rows_cols(a, false); }
void SWAPBAK(double* a) { swap_rows_cols(a, true); }

void SWAPEV(double* c) {
  const I4 n = JOBDIMS.nfb;
  const I4 ncol = JOBDIMS.nocc;
  walk_shells(false, [&](I4 i, I4 j) { SSWAP(ncol, c + i, n, c + j, n); });
}

void LISTJK() {
  // Count first: nothing is stored into a list that cannot hold it.
  const I4 nwant = (JOBDIMS.ncore > 0 ? 2 : 0) + 2 * std::max(0, JOBDIMS.nocc - JOBDIMS.ncore);
  if (nwant > kMaxRequests) {
    GIVEUP();
    recio::write_list(IOUNIT.iout, " error in jklist ", nwant, 150);
    SPLAT();
  }
  JklistBlock& l = JKLIST;
  l.njk = 0;
  auto add = [&](I4 ty, I4 what, I4 rec, I4 orb) {
    ++l.njk;
    l.jkty(l.njk) = ty;
    l.jkwhat(l.njk) = what;
    l.jkrec(l.njk) = rec;
    l.jkpair(l.njk) = orb;
    l.jkpair2(l.njk) = orb;
  };
  if (JOBDIMS.ncore > 0) {
    add(0, 1, 1001, 0);
    add(0, 2, 1002, 0);
  }
  for (I4 i = JOBDIMS.ncore + 1; i <= JOBDIMS.nocc; ++i) {
    const I4 h = SHELLS.ihorb(i);
    add(1, 1, 2 * h + 999, i);
    add(1, 2, 2 * h + 1000, i);
  }
}

void setup_integral_tables(double eps) {
  FNORM.fnorm1 = std::sqrt(FNORM.w59_1(5));
  FNORM.fnorm2 = std::sqrt(FNORM.w59_1(6));
  ATEICTL.sqrt2 = std::sqrt(2.0);
  ATEICTL.sqrt12 = std::sqrt(static_cast<double>(12.0f));
  ATEICTL.sqrt27 = std::sqrt(static_cast<double>(27.0f));
  MKINDXYZ(XYZIDX, 9);
  DADATA();
  fill_tcut(eps);
}

void set_standard_basis_constants() {
  double f = 1.0;  // (2L - 1)!!, 1 for L = 0
  for (I4 l = 0; l < 17; ++l) {
    if (l > 0) f *= static_cast<double>(2 * l - 1);
    DFCONST.dfact(l + 1) = f;
  }
  DFCONST.pi = 4.0 * std::atan(1.0);
  DFCONST.dnorm = std::sqrt(3.0);
  DFCONST.ovlfac = DFCONST.pi * std::sqrt(DFCONST.pi);
  DFCONST.twopi = 2.0 * DFCONST.pi;
  FNORM.w59_1(5) = 5.0;
  FNORM.w59_1(6) = 15.0;
}

}  // namespace tarvex
