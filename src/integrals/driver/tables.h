// Tables and records of the two-electron-integral package: pair types, term lists, Cartesian
// tables, Boys cut-offs, the atom of each basis function, batch marks, and the set-up routines
// that the package entry runs before any batch is built.
//
// Pair types: a shell's type code is its angular momentum + 1 (1 s .. 5 g); two shells of
// codes l1 >= l2 form pair type t = l1 (l1 - 1)/2 + l2 - 1 (0 ss, 1 ps, 2 pp, 3 ds, 4 dp,
// 5 dd, 6 fs, 7 fp, 8 fd, 9 ff, 10 gs, 11 gp, 12 gd, 13 gf, 14 gg). Inside the package the
// Cartesian components of a level stand in lexicographic order (xx, xy, xz, yy, yz, zz).
//
// Tables that are 0-based in one of their indices are BArray (explicit bounds per index);
// the others are 1-based FArray. Every table keeps one global instance; the short names
// (TERMQ, NTERM, NORMC, ...) are references into their blocks.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/farray.h"
#include "state/blocks.h"

namespace tarvex {

// ---- arrays with explicit index bounds ----
template <long Lo, long Hi>
struct Dim {
  static constexpr long lo = Lo;
  static constexpr long n = Hi - Lo + 1;
};

// Column-major array whose index d runs over Dims[d]::lo .. Dims[d]::lo + n - 1.
template <typename T, typename... Dims>
struct BArray {
  static constexpr std::size_t rank = sizeof...(Dims);
  static constexpr long lo[rank] = {Dims::lo...};
  static constexpr long ext[rank] = {Dims::n...};
  static constexpr std::size_t total = static_cast<std::size_t>((Dims::n * ...));
  T data_[total];

  template <typename... I>
  constexpr T& operator()(I... idx) { return data_[offset(static_cast<long>(idx)...)]; }
  template <typename... I>
  constexpr const T& operator()(I... idx) const { return data_[offset(static_cast<long>(idx)...)]; }
  constexpr T* data() { return data_; }
  constexpr const T* data() const { return data_; }
  static constexpr std::size_t size() { return total; }
  template <typename... I>
  static constexpr std::size_t offset(I... idx) {
    static_assert(sizeof...(I) == rank, "wrong number of indices");
    const long ix[] = {idx...};
    std::size_t off = 0, stride = 1;
    for (std::size_t d = 0; d < rank; ++d) {
#ifdef TARVEX_BOUNDS_CHECK
      if (ix[d] < lo[d] || ix[d] >= lo[d] + ext[d])
        detail::bounds_fail(ix[d] - lo[d] + 1, ext[d], static_cast<int>(d + 1));
#endif
      off += static_cast<std::size_t>(ix[d] - lo[d]) * stride;
      stride *= static_cast<std::size_t>(ext[d]);
    }
    return off;
  }
};

// ---- limits ----
constexpr std::int32_t kMaxShellType = 5;  // g
constexpr std::int32_t kNPairTypes = 15;   // ss .. gg
constexpr std::int32_t kMxbtaabc = 128;    // shell quartets of one batch
constexpr std::int32_t kMaxBoysOrder = 16; // four g shells: orders 0..16
constexpr std::int32_t kNTerms = 324;
constexpr std::int32_t kMaxRequests = 300; // entries of JKLIST

using I4 = std::int32_t;
using PairTab = BArray<I4, Dim<0, 14>, Dim<1, 2>>;  // (pair type, 1 one- / 2 two-centre)

// Components of one level L (angular momentum).
constexpr I4 ncart(I4 l) { return (l + 1) * (l + 2) / 2; }
// Pair type of two shells of type codes l1 >= l2.
constexpr I4 pair_type(I4 l1, I4 l2) { return l1 * (l1 - 1) / 2 + l2 - 1; }
// Angular momenta (la >= lb) of pair type t.
constexpr I4 pair_la(I4 t) {
  I4 la = 0;
  while ((la + 1) * (la + 2) / 2 <= t) ++la;
  return la;
}
constexpr I4 pair_lb(I4 t) { return t - pair_la(t) * (pair_la(t) + 1) / 2; }

// ---- term tables ----
struct TermtabBlock {
  IArr<4, kNTerms> TERMQ;  // (t, ib, ia, k); 1-25 one-centre L = 0..8, 26-324 two-centre ss..gg
  PairTab IFTERM;          // first term of a pair type's list
  PairTab NTERM;           // terms of the list (copied at set-up)
  BArray<I4, Dim<1, 3>, Dim<0, 14>, Dim<1, 2>> MXTERM;  // largest ib, ia, k over a list
  IArr<32> LEVLST;         // 1-8 even levels 0..14, 9-16 odd 1..15, 17-32 levels 0..15
  PairTab IFLEV;           // first position of a pair type's levels in LEVLST
  PairTab NLEV;            // levels of the pair type
  BArray<I4, Dim<0, 14>, Dim<0, 14>, Dim<1, 2>, Dim<1, 2>> NPQCMP;  // computed at set-up
  PairTab NHBLK;           // Hermite blocks of a pair transform
  BArray<I4, Dim<0, 14>> NCARTPR;  // Cartesian component pairs
  BArray<I4, Dim<0, 14>> NTRBUF;   // blocks of each transform work array
};
extern TermtabBlock TERMTAB;
inline auto& TERMQ = TERMTAB.TERMQ;
inline auto& IFTERM = TERMTAB.IFTERM;
inline auto& NTERM = TERMTAB.NTERM;
inline auto& MXTERM = TERMTAB.MXTERM;
inline auto& LEVLST = TERMTAB.LEVLST;
inline auto& IFLEV = TERMTAB.IFLEV;
inline auto& NLEV = TERMTAB.NLEV;
inline auto& NPQCMP = TERMTAB.NPQCMP;
inline auto& NHBLK = TERMTAB.NHBLK;
inline auto& NCARTPR = TERMTAB.NCARTPR;
inline auto& NTRBUF = TERMTAB.NTRBUF;

// Static source of the term lists: 24 lists (one-centre L = 0..8, two-centre ss..gg) and the
// 30 counts of NTERM (column 1 by pair type, then column 2).
struct TermsrcData {
  I4 quads[4 * kNTerms];
  I4 counts[2 * kNPairTypes];
};
extern const TermsrcData TERMSRC;

// Static pair-type tables.
extern const PairTab NCMPAB;  // ncart of the first (column 1) and second (column 2) shell
// Pair type after lowering / raising the first (column 1) or second (column 2) shell of pair
// types 0..8; 666 none, -t pair type t with its shells swapped.
extern const BArray<I4, Dim<0, 8>, Dim<1, 2>> LLOWER;
extern const BArray<I4, Dim<0, 8>, Dim<1, 2>> LRAISE;
extern const RArr<10> TWOPOW;  // 2, 4, .., 1024

// ---- Cartesian tables ----
using XyzidxTable = BArray<I4, Dim<0, 9>, Dim<0, 9>, Dim<0, 9>>;
// 0-based position of x^a y^b z^c among the components of degree a + b + c <= 9.
extern XyzidxTable XYZIDX;

struct CartnrmBlock {
  BArray<I4, Dim<0, 14>> LTRIP;  // first triple (column of XYZTRIP(3, 680)) of level L
  BArray<I4, Dim<0, 14>> LPOS;   // filled by the multi-centre classes
  BArray<double, Dim<1, 153>, Dim<0, 16>> NORMC;  // sqrt(df(L)/(df(lx) df(ly) df(lz)))
};
extern CartnrmBlock CARTNRM;
inline auto& LTRIP = CARTNRM.LTRIP;
inline auto& LPOS = CARTNRM.LPOS;
inline auto& NORMC = CARTNRM.NORMC;

// Exponent triples (lx, ly, lz) of all components of levels 0..14, level by level.
extern IArr<3 * 680> XYZTRIP;

// ---- set-up tables ----
// Boys order m: the argument beyond which the asymptotic form of F_m is used (m = 0..16).
extern BArray<double, Dim<0, kMaxBoysOrder>> TCUT;
// Atom of each basis function.
extern IArr<MXBF> BFATOM;
// Per item of the current batch: 1 when its exchange contributions are scattered (filter 1).
extern IArr<kMxbtaabc> INTMARK;
// Atom pairs whose exchange contributions the filter keeps (nothing here stores into it).
extern IArr<MXATOM, MXATOM> PAIRMARK;

// ---- routines ----
// N1 := NCMPAB(t, 1), N2 := NCMPAB(t, 2).
void GETN1234(const I4& t, I4& n1, I4& n2);
// Numbers the components of every degree lmax .. 0 in lexicographic order.
void MKINDXYZ(XyzidxTable& table, const I4& lmax);
// Term lists, NPQCMP, NORMC (from DFCONST's double factorials), XYZTRIP and LTRIP.
void DADATA();
// Copies TERMSRC into termq (4 x 324) and its counts into nterm.
void COPYTERMS(IArr<4, kNTerms>& termq, PairTab& nterm);
// g := Gamma(m + 1/2).
void GRAMMA(const I4& m, double& g);
// x (start value in, result out) solves x^(m - 1/2) e^(-x) = eps Gamma(m + 1/2) by Newton
// steps, until the change of x^(m - 1/2) e^(-x) is below 1e-14 of the target (of 1 when eps is
// 0: then x is where x^(m - 1/2) e^(-x) falls below some 1e-14) or the relative step below
// 1e-14; not converged in 500 steps is fatal (eps = 1e-300 for order 0 from 3: the root lies
// near 690, and far from it each step moves x by about 1).
void CALCTCUT(const double& eps, const I4& m, double& x);
// TCUT(0..16) for threshold eps, each order started from the one below (order 0 from 3).
void fill_tcut(const double& eps);
// mxprmk, mxshk, npairk, nprimk of ATEICTL and mxcomp of STRIPPOS. A shell type code
// outside 1..5 (above g) on any atom is fatal, naming the atom and the shell.
void SIZEUP();
// BFATOM from nbfa of ATFUNCS.
void fill_bfatom();
// dist(a, b, x) = coord(b, x) - coord(a, x): natom x natom x 3, first index fastest.
void MKDIST(double* dist);
// Component reordering between the main program's order and the package's (d and f shells):
// SWAPMAT rows and columns of an nfb x nfb matrix, SWAPEV the rows of the nfb x nocc
// orbitals, SWAPBAK the inverse of SWAPMAT.
void SWAPMAT(double* a);
void SWAPEV(double* c);
void SWAPBAK(double* a);
// Request list of a GVB calculation (core J and K, then J and K of every other orbital).
void LISTJK();

// The table set-up of the package entry in one call: fnorm1, fnorm2 (FNORM), sqrt2, sqrt12,
// sqrt27 (ATEICTL), XYZIDX, the term and Cartesian tables (DADATA) and TCUT for the
// threshold eps. Needs DFCONST and FNORM as the data file gives them (see below); no job
// dimensions and no pool.
void setup_integral_tables(double eps = 1.0e-14);
// The basis constants the suite's earlier programs store in the data file: DFCONST's double
// factorials (2L - 1)!!, dnorm, pi, ovlfac, twopi, and FNORM words 5 and 6 (5 and 15). For
// tests and tools that build a job without the data file.
void set_standard_basis_constants();

}  // namespace tarvex
