// A small fake job for the J/K build tests: three atoms with s..g, s..d and p..f shells, the
// package's pool arrays, random symmetric densities, and dense reference contractions.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "frame/memory.h"
#include "integrals/driver/tables.h"
#include "state/blocks.h"

namespace tarvex::testing {

struct Shell {
  int atom, code, first, nc;  // first: 1-based first function
};

class JkJob {
 public:
  // njk requests, nocc orbitals; full-matrix layout (ncolden = nfb, every column in the strip).
  explicit JkJob(int njk = 2, int nocc = 4) : njk_(njk), nocc_(nocc) {
    set_standard_basis_constants();
    setup_integral_tables();
    const int codes[3][5] = {{1, 2, 3, 4, 5}, {1, 2, 3, 0, 0}, {2, 3, 4, 0, 0}};
    MOLDIMS.natom = 3;
    int nf = 0, nbfat = 0;
    for (int a = 1; a <= 3; ++a) {
      ATFUNCS.ibfa(a) = nf;
      int ns = 0, na = 0;
      for (int code : codes[a - 1]) {
        if (code == 0) continue;
        ++ns;
        const int nc = ncart(code - 1);
        shells.push_back({a, code, nf + na + 1, nc});
        CSHELLS.ncmpsh(a, ns) = nc;
        ATSHELLS.lshat(a, ns) = code;
        na += nc;
      }
      CSHELLS.nsha(a) = ns;
      ATSHELLS.nshat(a) = ns;
      ATFUNCS.nbfa(a) = na;
      nf += na;
      nbfat = std::max(nbfat, na);
    }
    nfb = nf;
    JOBDIMS.nfb = nf;
    JOBDIMS.nocc = nocc;
    ATOMORBS.nbfat = nbfat;
    fill_bfatom();
    STRIPPOS.icoloff = 0;
    for (int g = 1; g <= nfb; ++g) STRIPPOS.instrip(g) = 1;
    STRIPPOS.mxcomp = 15;
    ATEICTL.ncolden = nfb;
    INTMODE.w94_1(4) = 1;
    RUNCTL.jkcold = 0;
    RUNCTL.levj = 1;
    RUNCTL.levk = 1;
    CARRY15.w15_1 = 0;
    JOBOPTS.iprt(99) = 0;
    for (int w = 180; w <= 183; ++w) JOBOPTS.iprt(w) = 0;
    MEMINIT();
    alloc("den ghgp", static_cast<std::int64_t>(nfb) * nfb, ATEICTL.iden);
    alloc("denaghgp", static_cast<std::int64_t>(nbfat) * nbfat * 3, ATEICTL.idena);
    alloc("aojkghgp", static_cast<std::int64_t>(nfb) * nfb * njk, ATEICTL.iaojk);
    alloc("atjkghgp", static_cast<std::int64_t>(nbfat) * nbfat * 3 * njk, ATEICTL.iatjk);
    alloc("cvecghgp", static_cast<std::int64_t>(nfb) * nocc, ATEICTL.icvec);
    ATEICTL.icold = 0;
  }
  ~JkJob() { MEMINIT(); }

  double* den() const { return bw_real(ATEICTL.iden); }
  double* dena() const { return bw_real(ATEICTL.idena); }
  double* aojk() const { return bw_real(ATEICTL.iaojk); }
  double* atjk() const { return bw_real(ATEICTL.iatjk); }
  double* cvec() const { return bw_real(ATEICTL.icvec); }
  int nbfat() const { return ATOMORBS.nbfat; }

  // A random symmetric density D (nfb x nfb) into "den ghgp" and its atom blocks into
  // "denaghgp"; random orbitals into "cvecghgp"; outputs zeroed.
  std::vector<double> fill(std::mt19937_64& rng) {
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<double> d(static_cast<std::size_t>(nfb) * nfb);
    for (int j = 0; j < nfb; ++j)
      for (int i = 0; i <= j; ++i) d[i + nfb * j] = d[j + nfb * i] = u(rng);
    for (std::size_t e = 0; e < d.size(); ++e) den()[e] = d[e];
    const int nb = nbfat();
    for (int a = 1; a <= 3; ++a)
      for (int s = 1; s <= ATFUNCS.nbfa(a); ++s)
        for (int r = 1; r <= ATFUNCS.nbfa(a); ++r)
          dena()[(r - 1) + nb * ((s - 1) + nb * (a - 1))] =
              d[(ATFUNCS.ibfa(a) + r - 1) + nfb * (ATFUNCS.ibfa(a) + s - 1)];
    for (int e = 0; e < nfb * nocc_; ++e) cvec()[e] = u(rng);
    zero_outputs();
    return d;
  }
  void zero_outputs() {
    const int nb = nbfat();
    for (std::int64_t e = 0; e < static_cast<std::int64_t>(nfb) * nfb * njk_; ++e) aojk()[e] = 0;
    for (std::int64_t e = 0; e < static_cast<std::int64_t>(nb) * nb * 3 * njk_; ++e) atjk()[e] = 0;
  }
  // Output of request k at (mu, nu): from the strip outputs, or from the atom block.
  double strip_out(int k, int mu, int nu) const {
    return aojk()[(k - 1) * static_cast<std::size_t>(nfb) * nfb + (mu - 1) + nfb * (nu - 1)];
  }
  double atom_out(int k, int mu, int nu) const {
    const int a = BFATOM(mu), nb = nbfat(), off = ATFUNCS.ibfa(a);
    return atjk()[(k - 1) * static_cast<std::size_t>(nb) * nb * 3 + (mu - off - 1) +
                  nb * ((nu - off - 1) + nb * (a - 1))];
  }
  // Shells of a type code on an atom (0: any atom).
  std::vector<int> shells_of(int code, int atom = 0) const {
    std::vector<int> v;
    for (std::size_t s = 0; s < shells.size(); ++s)
      if (shells[s].code == code && (atom == 0 || shells[s].atom == atom)) v.push_back(int(s));
    return v;
  }

  std::vector<Shell> shells;
  int nfb = 0;

 private:
  static void alloc(const char* name, std::int64_t n, std::int32_t& idx) {
    std::int64_t ipt;
    FMALLOC(name, 2, n, ipt);
    idx = static_cast<std::int32_t>(ipt);
  }
  int njk_, nocc_;
};

// A batch of quartets: the first functions of the four shells and random integrals.
struct Batch {
  int n = 0, ta = 0, tb = 0, c[4] = {1, 1, 1, 1};
  std::vector<std::int32_t> i1, i2, i3, i4;
  std::vector<double> x;
};

// n quartets of pair types ta (shells 1, 2) and tb (3, 4), shells picked at random among
// those of the job (on atom `atom` only when it is not 0).
inline Batch random_batch(const JkJob& job, int ta, int tb, int n, std::mt19937_64& rng,
                          int atom = 0) {
  Batch b;
  b.n = n;
  b.ta = ta;
  b.tb = tb;
  GETN1234(ta, b.c[0], b.c[1]);
  GETN1234(tb, b.c[2], b.c[3]);
  const int codes[4] = {pair_la(ta) + 1, pair_lb(ta) + 1, pair_la(tb) + 1, pair_lb(tb) + 1};
  std::vector<std::int32_t>* cols[4] = {&b.i1, &b.i2, &b.i3, &b.i4};
  for (int f = 0; f < n; ++f)
    for (int s = 0; s < 4; ++s) {
      const auto cand = job.shells_of(codes[s], atom);
      cols[s]->push_back(job.shells[cand[rng() % cand.size()]].first);
    }
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  b.x.resize(static_cast<std::size_t>(n) * b.c[0] * b.c[1] * b.c[2] * b.c[3]);
  for (auto& v : b.x) v = u(rng);
  return b;
}

// Dense J and K contributions of a batch with density d (nfb x nfb), at the positions the
// passes name; mag holds the sums of the terms' magnitudes.
struct Dense {
  std::vector<double> j, k, jmag, kmag;
};
inline Dense dense_jk(const Batch& b, const std::vector<double>& d, int nfb) {
  Dense r;
  const std::size_t nn = static_cast<std::size_t>(nfb) * nfb;
  r.j.assign(nn, 0.0);
  r.k = r.jmag = r.kmag = r.j;
  auto D = [&](int m, int v) { return d[(m - 1) + static_cast<std::size_t>(nfb) * (v - 1)]; };
  auto add = [&](std::vector<double>& o, std::vector<double>& mg, int m, int v, double t) {
    o[(m - 1) + static_cast<std::size_t>(nfb) * (v - 1)] += t;
    mg[(m - 1) + static_cast<std::size_t>(nfb) * (v - 1)] += std::fabs(t);
  };
  const int* c = b.c;
  for (int f = 0; f < b.n; ++f)
    for (int a = 0; a < c[0]; ++a)
      for (int bb = 0; bb < c[1]; ++bb)
        for (int cc = 0; cc < c[2]; ++cc)
          for (int dd = 0; dd < c[3]; ++dd) {
            const double x =
                b.x[f + b.n * ((a * c[1] + bb) + c[0] * c[1] * (cc * c[3] + dd))];
            const int mu = b.i1[f] + a, nu = b.i2[f] + bb, la = b.i3[f] + cc, si = b.i4[f] + dd;
            add(r.j, r.jmag, mu, nu, 2 * x * D(la, si));
            add(r.j, r.jmag, la, si, 2 * x * D(mu, nu));
            add(r.k, r.kmag, nu, si, x * D(mu, la));
            add(r.k, r.kmag, mu, la, x * D(nu, si));
            add(r.k, r.kmag, nu, la, x * D(mu, si));
            add(r.k, r.kmag, mu, si, x * D(nu, la));
          }
  return r;
}

}  // namespace tarvex::testing
