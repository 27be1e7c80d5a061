// A small molecule in the integral package's basis tables (contracted shells, primitives,
// kinds, distances), the pool arrays of a full-matrix J/K call, and the same basis for libint2.
#pragma once
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "frame/memory.h"
#include "integrals/driver/tables.h"
#include "integrals/support/libint_oracle.h"
#include "numlib/boys_table.h"
#include "state/blocks.h"

namespace tarvex::testing {

struct JobShell {
  int l;                      // angular momentum (sp: 1 with sp = true)
  std::vector<double> e, c;   // exponents, coefficients (p part for sp)
  std::vector<double> cs = {};  // s coefficients of an sp shell
  bool sp = false;
};
struct JobAtom {
  int z, kind;
  std::array<double, 3> r;
  std::vector<JobShell> shells;
};

class AbabJob {
 public:
  // Full-matrix layout, requests J (1) and K (2) of the density in "den ghgp".
  explicit AbabJob(const std::vector<JobAtom>& atoms, std::int64_t ntrunk = 4000000) : atoms_(atoms) {
    set_standard_basis_constants();
    setup_integral_tables();
    static const bool boys = [] {
      FNU(BOYSTAB.data(), kBoysGrid, kBoysOrders);
      return true;
    }();
    (void)boys;
    const int na = static_cast<int>(atoms.size());
    MOLDIMS.natom = na;
    int nf = 0, nbfat = 0, mxprm = 0, nkind = 0;
    for (int a = 1; a <= na; ++a) {
      const JobAtom& at = atoms[a - 1];
      nkind = std::max(nkind, at.kind);
      ATOMS.iatno(a) = at.z;
      for (int x = 0; x < 3; ++x) ATOMS.coord(a, x + 1) = at.r[x];
      ATFUNCS.ibfa(a) = nf;
      int prim = 0, fn = 0, js = 0;
      for (const JobShell& s : at.shells) {
        ++js;
        const int np = static_cast<int>(s.e.size());
        const int ncomp = s.sp ? 4 : oracle::cart_components(s.l).size();
        CSHELLS.nblkf(a, js) = ncomp;
        // An sp shell: s primitives at lo..hi, the p primitives (used by the integrals) np after.
        CSHELLS.iprlo(a, js) = prim + 1;
        CSHELLS.iprhi(a, js) = prim + np;
        CSHELLS.iprsh(a, js) = s.sp ? np : 0;
        const int first = nf + fn + (s.sp ? 1 : 0);  // 0-based first function of the p part
        for (int k = 0; k < np; ++k) {
          const int pos = prim + k + 1;
          BASPRIM.exprm(pos, a) = s.e[k];
          BASPRIM.cfprm(pos, a) = s.sp ? s.cs[k] : s.c[k];
          BASPRIM.iprmfn(pos, a) = s.sp ? first - 1 : first;
          if (s.sp) {
            BASPRIM.exprm(pos + np, a) = s.e[k];
            BASPRIM.cfprm(pos + np, a) = s.c[k];
            BASPRIM.iprmfn(pos + np, a) = first;
          }
        }
        BASPRIM.ncontr(prim + 1 + (s.sp ? np : 0), a) = np;
        prim += s.sp ? 2 * np : np;
        fn += ncomp;
        if (s.sp) {
          oshells_.push_back({a, 0, nf + fn - 4, s.e, s.cs});
          oshells_.push_back({a, 1, nf + fn - 3, s.e, s.c});
        } else {
          oshells_.push_back({a, s.l, nf + fn - ncomp, s.e, s.c});
        }
      }
      CSHELLS.nsha(a) = js;
      ATFUNCS.nbfa(a) = fn;
      nf += fn;
      nbfat = std::max(nbfat, fn);
      mxprm = std::max(mxprm, prim);
    }
    ATKINDS.nkind = nkind;
    int ofs = 0;
    for (int k = 1; k <= nkind; ++k) {
      ATKINDS.kofs(k) = ofs + 1;
      ATKINDS.nkat(k) = 0;
      for (int a = 1; a <= na; ++a)
        if (atoms[a - 1].kind == k) {
          ATKINDS.katlst(ofs + (++ATKINDS.nkat(k))) = a;
          ATKINDS.kindat(a) = k;
        }
      ofs += ATKINDS.nkat(k);
    }
    for (int a = 1; a <= na; ++a)
      for (int b = 1; b <= na; ++b) {
        double r2 = 0;
        for (int x = 1; x <= 3; ++x) r2 += std::pow(ATOMS.coord(a, x) - ATOMS.coord(b, x), 2);
        ATPRMAT.rdistsq(a, b) = r2;
      }
    nfb = nf;
    JOBDIMS.nfb = nf;
    ATOMORBS.nbfat = nbfat;
    fill_bfatom();
    STRIPPOS.icoloff = 0;
    STRIPPOS.iatlo = 1;
    STRIPPOS.iathi = na;
    for (int g = 1; g <= nfb; ++g) STRIPPOS.instrip(g) = 1;
    STRIPPOS.mxcomp = 15;
    ATEICTL.ncolden = nfb;
    ATEICTL.igradp = 0;
    ATEICTL.ifull4 = 0;
    ATEICTL.mxprmk = mxprm;
    INTMODE.w94_1(4) = 1;
    RUNCTL.jkcold = 0;
    RUNCTL.levj = 5;
    RUNCTL.levk = 2;
    CARRY15.w15_1 = 0;
    SYMFLAGS.nfoldop = 0;
    JOBOPTS.iopt(60) = 0;
    JOBOPTS.iopt(160) = 0;
    JOBOPTS.iprt(99) = 0;
    for (int w = 180; w <= 183; ++w) JOBOPTS.iprt(w) = 0;
    for (int a = 1; a <= MXATOM; ++a)
      for (int b = 1; b <= MXATOM; ++b) PAIRMARK(a, b) = 0;
    JKLIST.njk = 2;
    JKLIST.jkty(1) = JKLIST.jkty(2) = 0;
    JKLIST.jkwhat(1) = 1;
    JKLIST.jkwhat(2) = 2;
    MEMINIT();
    alloc("den ghgp", static_cast<std::int64_t>(nfb) * nfb, ATEICTL.iden);
    alloc("denaghgp", static_cast<std::int64_t>(nbfat) * nbfat * na, ATEICTL.idena);
    alloc("aojkghgp", static_cast<std::int64_t>(nfb) * nfb * 2, ATEICTL.iaojk);
    alloc("atjkghgp", static_cast<std::int64_t>(nbfat) * nbfat * na * 2, ATEICTL.iatjk);
    ATEICTL.icvec = 0;
    ATEICTL.icold = 0;
    const std::int64_t napc = static_cast<std::int64_t>(mxprm) * nkind * mxprm * nkind;
    alloc("apcut   ", napc, ATEICTL.iapcut);
    for (std::int64_t e = 0; e < napc; ++e) bw_real(ATEICTL.iapcut)[e] = 1.0e30;
    alloc("trunk   ", ntrunk, ATEICTL.itrunk);
    ATEICTL.ntrunk = static_cast<std::int32_t>(ntrunk);
    ATEICTL.itrmark = 1;
  }
  ~AbabJob() { MEMINIT(); }

  double* den() const { return bw_real(ATEICTL.iden); }
  double* out(int k) const { return bw_real(ATEICTL.iaojk) + static_cast<std::size_t>(k - 1) * nfb * nfb; }
  double* trunk() const { return bw_real(ATEICTL.itrunk); }

  // A random symmetric density into "den ghgp"; outputs zeroed.
  std::vector<double> fill(std::mt19937_64& rng) {
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<double> d(static_cast<std::size_t>(nfb) * nfb);
    for (int j = 0; j < nfb; ++j)
      for (int i = 0; i <= j; ++i) d[i + nfb * j] = d[j + nfb * i] = u(rng);
    std::copy(d.begin(), d.end(), den());
    std::fill(out(1), out(1) + 2 * static_cast<std::size_t>(nfb) * nfb, 0.0);
    return d;
  }

  // Output k made symmetric: the class drivers store each element pair once.
  std::vector<double> symmetric_out(int k) const {
    std::vector<double> s(static_cast<std::size_t>(nfb) * nfb);
    const double* o = out(k);
    for (int j = 0; j < nfb; ++j)
      for (int i = 0; i < nfb; ++i) s[i + nfb * j] = o[i + nfb * j] + o[j + nfb * i];
    return s;
  }

  // libint2's J and K over the quartets `take` selects, for functions normalised the program's
  // way (every Cartesian component scaled like x^l).
  void reference(const std::vector<double>& d, const oracle::QuartetFilter& take,
                 std::vector<double>& j, std::vector<double>& k) const {
    oracle::OracleBasis basis;
    std::vector<double> nrm;
    for (const auto& s : oshells_) {
      basis.add(oracle::raw_shell(atoms_[s.atom - 1].r, s.l, s.e, s.c), s.atom);
      for (const auto& c : oracle::cart_components(s.l)) nrm.push_back(oracle::normc(c[0], c[1], c[2]));
    }
    // Functions in the order of the program: the shells were added in that order.
    std::vector<double> dn(d.size());
    for (int b = 0; b < nfb; ++b)
      for (int a = 0; a < nfb; ++a) dn[a + nfb * b] = nrm[a] * nrm[b] * d[a + nfb * b];
    oracle::coulomb_exchange(basis, dn, take, &j, &k);
    for (int b = 0; b < nfb; ++b)
      for (int a = 0; a < nfb; ++a) {
        j[a + nfb * b] *= nrm[a] * nrm[b];
        k[a + nfb * b] *= nrm[a] * nrm[b];
      }
  }

  int nfb = 0;

 private:
  struct OShell {
    int atom, l, first;
    std::vector<double> e, c;
  };
  static void alloc(const char* name, std::int64_t n, std::int32_t& idx) {
    std::int64_t ipt;
    FMALLOC(name, 2, n, ipt);
    idx = static_cast<std::int32_t>(ipt);
  }
  std::vector<JobAtom> atoms_;
  std::vector<OShell> oshells_;
};

// Water-like and methane-like fragments with s, p, d (and f) shells; no sp shells.
inline std::vector<JobAtom> four_atoms() {
  JobShell s3{0, {130.7, 23.8, 6.44}, {0.154, 0.535, 0.445}};
  JobShell s1{0, {0.38}, {1.0}};
  JobShell p3{1, {5.03, 1.17, 0.38}, {0.156, 0.607, 0.392}};
  JobShell d1{2, {1.2}, {1.0}};
  JobShell f1{3, {0.9}, {1.0}};
  JobShell hs2{0, {3.42, 0.62}, {0.35, 0.7}};
  JobShell hs1{0, {0.17}, {1.0}};
  JobShell hp1{1, {0.8}, {1.0}};
  return {
      {8, 1, {0.0, 0.0, 0.1}, {s3, s1, p3, d1}},
      {1, 2, {1.43, 0.0, -0.9}, {hs2, hs1, hp1}},
      {1, 2, {-1.43, 0.2, -0.9}, {hs2, hs1, hp1}},
      {6, 3, {0.3, 2.6, 1.1}, {s3, p3, d1, f1}},
  };
}

}  // namespace tarvex::testing
