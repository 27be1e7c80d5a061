// Fock and density matrices from the orbitals and the stored Coulomb and exchange matrices.
#include "numlib/fock.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "files/strip_store.h"
#include "frame/fatal.h"
#include "frame/memory.h"
#include "numlib/blasnames.h"
#include "recio/recio.h"
#include "state/blocks.h"

namespace tarvex {

namespace {

// Builds Fock and density matrices from strips on file, and also converts matrices between basis
// orders and damps point weights. GETFOCK starts from the H0 strip and adds the stored J and K
// matrices with coefficients taken from the shell tables or a fixed table. DENTAL and DENTALB load
// the occupied orbitals into the caller's c, form the core part as one matrix product and then add
// the remaining orbitals one by one. DENTALA reads no strip, so c must already hold those
// orbitals. Dimensions and occupations come from the shared state blocks.
constexpr std::int32_t kOrbLabel = 6;
constexpr std::int32_t kH0Label = 17;

// Coefficient list of the current GETFOCK call: cJ, cK of each pair in order.
std::vector<double> fock_coefs;

// One factor is widened before multiplying, because the square of a large n, such as 50000, does
// not fit in 32 bits.
inline std::int64_t sq(std::int32_t n) { return static_cast<std::int64_t>(n) * n; }

// c := the first nocc orbitals of the orbital strip.
void read_occupied(double* c) {
  const std::int32_t nfb = JOBDIMS.nfb;
  const std::int32_t nocc = JOBDIMS.nocc;
  // With no occupied orbitals nothing is read and c keeps its old contents.
  if (nocc > 0) RDSTRIP(nfb, nocc, kOrbLabel, 0, c);
}

// d := sum over k = 1..ncore of c_k c_k'.
void core_density(double* d, const double* c) {
  const std::int32_t nfb = JOBDIMS.nfb;
  const std::int32_t ncore = JOBDIMS.ncore;
  if (ncore > 0) {
    SGEMM("N", "T", nfb, nfb, ncore, 1.0, c, nfb, c, nfb, 0.0, d, nfb);
  } else {
    // The zeroing matters even without a core, since add_orbital accumulates into d.
    for (std::int64_t i = 0; i < sq(nfb); ++i) d[i] = 0.0;
  }
}

// d := d + wt c_k c_k'.
void add_orbital(double* d, const double* c, std::int32_t k, double wt) {
  const std::int32_t nfb = JOBDIMS.nfb;
  const double* ck = c + static_cast<std::int64_t>(k - 1) * nfb;
  for (std::int32_t j = 0; j < nfb; ++j) {
    double* dj = d + static_cast<std::int64_t>(j) * nfb;
    for (std::int32_t i = 0; i < nfb; ++i) dj[i] = dj[i] + wt * ck[i] * ck[j];
  }
}

[[noreturn]] void bad_flag(std::int32_t iflag) {
  GIVEUP();
  recio::write_list(IOUNIT.iout, " Unrecognized flag to getfock ");
  recio::write_list(IOUNIT.iout, iflag, HAMTYPE.iurohf);
  SPLAT();
}

}  // namespace

// Chooses a scale s for H0 and a flat coefficient list, then accumulates the strips in list order.
// A negative flag, or one above 3 in the restricted open-shell form, ends in bad_flag. On return w
// holds the last matrix read.
void GETFOCK(const std::int32_t& iflag, double* f, double* w) {
  const std::int32_t nfb = JOBDIMS.nfb;
  const std::int32_t nham = MOLDIMS.nham;
  const std::int32_t iurohf = HAMTYPE.iurohf;
  double s = 1.0;
  fock_coefs.clear();
  if (iurohf == 0 && iflag >= 1) {
    const std::int32_t l = SHELLS.ishham(iflag);
    // iflag is a shell number that ishham maps to the index l of the coefficient tables. Here H0
    // is scaled by the occupation fi(l); the other branches leave s at 1.
    s = FABCOEF.fi(l);
    for (std::int32_t h = 1; h <= nham; ++h) {
      fock_coefs.push_back(FABCOEF.aj(l, SHELLS.ishham(h)));
      fock_coefs.push_back(FABCOEF.bk(l, SHELLS.ishham(h)));
    }
  } else if (iurohf == 0 && iflag == 0) {
    for (std::int32_t h = 1; h <= nham; ++h) {
      const double fh = FABCOEF.fi(SHELLS.ishham(h));
      // For two Hamiltonians with fi of 1 and 0.5 the list becomes 2, -1, 1, -0.5.
      fock_coefs.push_back(2.0 * fh);
      fock_coefs.push_back(-fh);
    }
  } else if (iurohf >= 1 && iflag >= 0 && iflag <= 3) {
    static const double kRohf[4][4] = {
        {1.0, -0.5, 1.0, -0.5}, {1.0, -0.5, 1.0, -0.5}, {1.0, -1.0, 1.0, 0.0}, {1.0, 0.0, 1.0, -1.0}};
    // Four coefficients are set whatever nham is, so strips base+1 to base+4 must exist. Row 2,
    // for example, gives H0 + J1 - K1 + J2, and row 3 gives H0 + J1 + J2 - K2.
    fock_coefs.assign(kRohf[iflag], kRohf[iflag] + 4);
  } else {
    bad_flag(iflag);
  }

  RDSTRIP(nfb, nfb, kH0Label, 0, f);
  const blas_int nn = static_cast<blas_int>(sq(nfb));
  // Scaling comes before the sums so that s acts on H0 alone.
  SSCAL(nn, s, f, 1);
  const std::int32_t base = CARRY186.w186_1(1);
  for (std::size_t k = 1; k <= fock_coefs.size(); ++k) {
    // J and K alternate on file as in the list: pair h lies at base+2h-1 and base+2h.
    RDSTRIP(nfb, nfb, base + static_cast<std::int32_t>(k), 0, w);
    SAXPY(nn, fock_coefs[k - 1], w, 1, f, 1);
  }
}

void DENTAL(const double& scale, double* d, double* c) {
  const std::int32_t nfb = JOBDIMS.nfb;
  read_occupied(c);
  core_density(d, c);
  for (std::int32_t k = JOBDIMS.ncore + 1; k <= JOBDIMS.nocc; ++k)
    add_orbital(d, c, k, FABCOEF.fi(SHELLS.ishorb(k)));
  // The scale is applied last and so covers core and open orbitals alike: with scale 2 a core
  // orbital weighs 2 and one with fi of 0.5 weighs 1.
  SSCAL(static_cast<blas_int>(sq(nfb)), scale, d, 1);
}

void DENTALA(const std::int32_t& iatom, const double& scale, double* da, const double* c) {
  const std::int32_t nfb = JOBDIMS.nfb;
  const std::int32_t ncore = JOBDIMS.ncore;
  const std::int32_t nocc = JOBDIMS.nocc;
  const std::int32_t ld = ATOMORBS.nbfat;
  // ibfa is the offset before the atom's first function. With ibfa 5 and nbfa 3, rows 6 to 8 of
  // the full density become rows 1 to 3 of da; rows of da past nbfa are left as they were.
  const std::int32_t i0 = ATFUNCS.ibfa(iatom);
  const std::int32_t na = ATFUNCS.nbfa(iatom);
  auto cc = [c, nfb](std::int32_t i, std::int32_t k) {
    return c[(i - 1) + static_cast<std::int64_t>(k - 1) * nfb];
  };
  for (std::int32_t nu = 1; nu <= nfb; ++nu) {
    for (std::int32_t p = 1; p <= na; ++p) {
      double sum = 0.0;
      for (std::int32_t k = 1; k <= ncore; ++k) sum += cc(i0 + p, k) * cc(nu, k);
      for (std::int32_t k = ncore + 1; k <= nocc; ++k)
        sum += FABCOEF.fi(SHELLS.ishorb(k)) * cc(i0 + p, k) * cc(nu, k);
      da[(p - 1) + static_cast<std::int64_t>(nu - 1) * ld] = scale * sum;
    }
  }
}

void DENTALB(double* dc, double* dt, double* c) {
  const std::int32_t nfb = JOBDIMS.nfb;
  read_occupied(c);
  core_density(dc, c);
  // The copy must precede the loop, which adds to dt and leaves dc as the pure core part.
  for (std::int64_t i = 0; i < sq(nfb); ++i) dt[i] = dc[i];
  for (std::int32_t k = JOBDIMS.ncore + 1; k <= JOBDIMS.nocc; ++k) add_orbital(dt, c, k, 1.0);
}

void ZRTNDCN(const double* a, double* b, const std::int32_t& n, const std::int32_t& m,
             const std::int32_t& mode) {
  std::int64_t imap = 0, icnt = 0;
  FMALLOC("rtndcn:1", 1, 3 * static_cast<std::int64_t>(n), imap);
  FMALLOC("rtndcn:2", 1, n, icnt);
  RTNDCN(a, b, n, m, bw_int(imap), bw_int(icnt), mode);
  FFREE(icnt);
  FFREE(imap);
}

// First groups the second-order functions by the working function they belong to, then fills the
// upper triangle of b from those groups and mirrors it. cnt and the rows of map are indexed by
// working function but sized by n, so m must not exceed n.
void RTNDCN(const double* a, double* b, const std::int32_t& n, const std::int32_t& m,
            std::int32_t* map, std::int32_t* cnt, const std::int32_t& mode) {
  auto mp = [map, n](std::int32_t j, std::int32_t s) -> std::int32_t& {
    return map[(j - 1) + static_cast<std::int64_t>(s - 1) * n];
  };
  auto aa = [a, n](std::int32_t i, std::int32_t j) {
    return a[(i - 1) + static_cast<std::int64_t>(j - 1) * n];
  };
  auto bb = [b, m](std::int32_t i, std::int32_t j) -> double& {
    return b[(i - 1) + static_cast<std::int64_t>(j - 1) * m];
  };
  for (std::int32_t k = 1; k <= n; ++k) cnt[k - 1] = 0;
  for (std::int64_t k = 0; k < 3 * static_cast<std::int64_t>(n); ++k) map[k] = 0;
  for (std::int64_t k = 0; k < sq(m); ++k) b[k] = 0.0;
  for (std::int32_t k = 1; k <= n; ++k) {
    // The sign of a table entry is ignored here; only its magnitude selects the group.
    const std::int32_t j = std::abs(DCNTAB.idcn(k));
    // Each working function collects at most three functions of the second order.
    if (j < 1 || j > m || cnt[j - 1] >= 3) {
      GIVEUP();
      recio::write_list(IOUNIT.iout, " rtndcn: bad basis-order conversion entry ", k, j);
      SPLAT();
    }
    cnt[j - 1] += 1;
    // k rises through the loop, so member 1 of a group is its lowest-numbered function, the one
    // that mode < 1 uses.
    mp(j, cnt[j - 1]) = k;
  }
  for (std::int32_t i = 1; i <= m; ++i) {
    for (std::int32_t j = 1; j <= i; ++j) {
      // A working function without a member keeps zeros.
      if (cnt[i - 1] == 0 || cnt[j - 1] == 0) continue;
      if (mode < 1) {
        const std::int32_t ki = mp(i, 1), kj = mp(j, 1);
        bb(j, i) = aa(ki, kj) / (DCNTAB.dcnfac(ki) * DCNTAB.dcnfac(kj));
      } else {
        double sum = 0.0;
        for (std::int32_t s = 1; s <= cnt[i - 1]; ++s) {
          for (std::int32_t t = 1; t <= cnt[j - 1]; ++t) {
            const std::int32_t ks = mp(i, s), kt = mp(j, t);
            // If i collects functions 2 and 5 with factors 1 and -1, and j has function 1 with
            // factor 1, the result is a(2,1) - a(5,1).
            sum += DCNTAB.dcnfac(ks) * DCNTAB.dcnfac(kt) * aa(ks, kt);
          }
        }
        bb(j, i) = sum;
      }
    }
  }
  // Mirroring makes b symmetric by construction, so a is expected to be symmetric too.
  for (std::int32_t i = 1; i <= m; ++i)
    for (std::int32_t j = 1; j < i; ++j) bb(i, j) = bb(j, i);
}

void FIXWGT(double* pts, const std::int32_t& ld, const std::int32_t& n, double& wmax,
            const std::int32_t& iatom, const double& alpha) {
  // Starting at 0 means that weights with no positive value also leave wmax at 0.
  wmax = 0.0;
  const double rx = ATOMS.coord(iatom, 1);
  const double ry = ATOMS.coord(iatom, 2);
  const double rz = ATOMS.coord(iatom, 3);
  for (std::int32_t k = 0; k < n; ++k) {
    const double dx = pts[k] - rx;
    const double dy = pts[k + ld] - ry;
    const double dz = pts[k + 2 * static_cast<std::int64_t>(ld)] - rz;
    double& w = pts[k + 3 * static_cast<std::int64_t>(ld)];
    // The weight column is overwritten, so a second call damps again. With alpha 0.5 and a
    // distance of 2 the factor is exp(-2), about 0.135.
    w = w * std::exp(-alpha * (dx * dx + dy * dy + dz * dz));
    if (w > wmax) wmax = w;
  }
}

}  // namespace tarvex
