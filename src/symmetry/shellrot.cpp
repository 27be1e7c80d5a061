// Shell rotation matrices of the operations and their action on atom-pair blocks.
#include "symmetry/shellrot.h"

#include <cmath>
#include <string>
#include <vector>

#include "core/single_real.h"
#include "frame/fatal.h"
#include "numlib/aoorder.h"
#include "numlib/lrot.h"
#include "numlib/vecalg.h"
#include "recio/recio.h"
#include "state/blocks.h"

namespace tarvex {

namespace {

constexpr int kMax = 45;  // components of the highest shell type (9)

// Work matrices of GETROT for the types above g, and the shell matrix of ROTMAT / ROTTAM.
double g_cart[kMax * kMax];
double g_tmp[kMax * kMax];
double g_rot[kMax * kMax];

[[noreturn]] void getrot_fail_int(const char* msg, std::int32_t v) {
  GIVEUP();
  recio::write_list(IOUNIT.iout, msg, v);
  SPLAT();
}

// Copies the n x n matrix src (leading dimension lds) into t (leading dimension ld).
void copy_block(const double* src, int lds, double* t, int ld, int n) {
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) t[i + static_cast<std::size_t>(ld) * j] = src[i + static_cast<std::size_t>(lds) * j];
}

const double* stored_matrix(bool sh, std::int32_t ltype, std::int32_t iop) {
  switch (ltype) {
    case 3: return sh ? &SHELLROT.dsrot(1, 1, iop) : &SYMOPS.dcrot(1, 1, iop);
    case 4: return sh ? &SHELLROT.fsrot(1, 1, iop) : &SHELLROT.fcrot(1, 1, iop);
    default: return sh ? &SHELLROT.gsrot(1, 1, iop) : &SHELLROT.gcrot(1, 1, iop);
  }
}

// Shell matrix of one shell of type code lt under iop into g_rot (leading dimension n).
const double* shell_matrix(std::int32_t lt, std::int32_t iop, std::int32_t& n) {
  if (lt == 2) {
    n = 3;
    return &SYMOPS.symrot(1, 1, iop);
  }
  if (lt == 3) {
    n = 6;
    return &SYMOPS.dcrot(1, 1, iop);
  }
  n = lt >= 1 && lt <= 30 ? ANGTAB.NCARTL(lt) : 0;
  const std::int32_t one = 1;
  GETROT("ao", g_rot, n, iop, lt, one);
  return g_rot;
}

// Shared body of ROTMAT (left R, right R') and ROTTAM (left R', right R).
void rotate_pair(std::int32_t ia, std::int32_t ib, const double* b, double* c, double* w,
                 std::int32_t iop, std::int32_t ld, bool transposed) {
  const std::size_t L = static_cast<std::size_t>(ld);
  const std::int32_t na = ATFUNCS.nbfa(ia), nb = ATFUNCS.nbfa(ib);
  // Rows: w := R b (or R' b) shell by shell of atom ia.
  std::int32_t r = 1;
  for (std::int32_t k = 1; k <= ATSHELLS.nshat(ia); ++k) {
    const std::int32_t lt = ATSHELLS.lshat(ia, k);
    if (lt == 1) {
      for (std::int32_t j = 1; j <= nb; ++j) w[(r - 1) + L * (j - 1)] = b[(r - 1) + L * (j - 1)];
      ++r;
      continue;
    }
    std::int32_t n = 0;
    const double* R = shell_matrix(lt, iop, n);
    for (std::int32_t j = 1; j <= nb; ++j)
      for (std::int32_t i = 0; i < n; ++i) {
        double s = 0.0;
        for (std::int32_t q = 0; q < n; ++q) {
          const double rr = transposed ? R[q + static_cast<std::size_t>(n) * i] : R[i + static_cast<std::size_t>(n) * q];
          s += rr * b[(r - 1 + q) + L * (j - 1)];
        }
        w[(r - 1 + i) + L * (j - 1)] = s;
      }
    r += n;
  }
  // Columns: c := w R' (or w R) shell by shell of atom ib.
  std::int32_t sc = 1;
  for (std::int32_t k = 1; k <= ATSHELLS.nshat(ib); ++k) {
    const std::int32_t lt = ATSHELLS.lshat(ib, k);
    if (lt == 1) {
      for (std::int32_t i = 1; i <= na; ++i) c[(i - 1) + L * (sc - 1)] = w[(i - 1) + L * (sc - 1)];
      ++sc;
      continue;
    }
    std::int32_t n = 0;
    const double* R = shell_matrix(lt, iop, n);
    for (std::int32_t j = 0; j < n; ++j)
      for (std::int32_t i = 1; i <= na; ++i) {
        double s = 0.0;
        for (std::int32_t q = 0; q < n; ++q) {
          // (w R')(i, j) = sum_q w(i, q) R(j, q); (w R)(i, j) = sum_q w(i, q) R(q, j).
          const double rr = transposed ? R[q + static_cast<std::size_t>(n) * j] : R[j + static_cast<std::size_t>(n) * q];
          s += w[(i - 1) + L * (sc - 1 + q)] * rr;
        }
        c[(i - 1) + L * (sc - 1 + j)] = s;
      }
    sc += n;
  }
}

}  // namespace

void GETROT(std::string_view opt, double* t, const std::int32_t& ld, const std::int32_t& iop,
            const std::int32_t& ltype, const std::int32_t& inorm) {
  if (iop < 1 || iop > SYMOPS.nsymop) getrot_fail_int(" 1)Illegal call to getrot ", iop);
  const std::int32_t n = ltype >= 1 && ltype <= 30 ? ANGTAB.NCARTL(ltype) : 0;
  if (ld < n) {
    GIVEUP();
    recio::write_list(IOUNIT.iout, " Illegal call to getrot ", n, ld);
    SPLAT();
  }
  std::string o(opt.substr(0, std::min<std::size_t>(opt.size(), 2)));
  o.resize(2, ' ');
  const bool ao = o == "ao", sh = o == "sh";
  if (!ao && !sh) {
    GIVEUP();
    recio::write_list(IOUNIT.iout, " 3)Illegal call to getrot ", o);
    SPLAT();
  }
  const std::size_t L = static_cast<std::size_t>(ld);
  if (ltype == 1) {
    t[0] = 1.0;
  } else if (ltype == 2) {
    copy_block(&SYMOPS.symrot(1, 1, iop), 3, t, ld, 3);
  } else if (ltype >= 3 && ltype <= 5) {
    copy_block(stored_matrix(sh, ltype, iop), n, t, ld, n);
  } else if (ltype >= 6 && ltype <= 9) {
    const std::int32_t zero = 0, lmax = kMax;
    if (ao) {
      GETLROT(&SYMOPS.symrot(1, 1, iop), t, ld, ltype, zero);
    } else {
      // t := A' (T B) with B the shell-to-AO and A the AO-to-shell matrix of the level.
      static double A[kMax * kMax], B[kMax * kMax];
      GETLROT(&SYMOPS.symrot(1, 1, iop), g_cart, lmax, ltype, zero);
      MATZLM("getshao", ltype, B);
      MATZLM("getaosh", ltype, A);
      for (std::int32_t j = 0; j < n; ++j)
        for (std::int32_t i = 0; i < n; ++i) {
          double s = 0.0;
          for (std::int32_t q = 0; q < n; ++q) s += g_cart[i + kMax * q] * B[q + kMax * j];
          g_tmp[i + kMax * j] = s;
        }
      for (std::int32_t j = 0; j < n; ++j)
        for (std::int32_t i = 0; i < n; ++i) {
          double s = 0.0;
          for (std::int32_t q = 0; q < n; ++q) s += A[q + kMax * i] * g_tmp[q + kMax * j];
          t[i + L * j] = s;
        }
    }
  } else {
    getrot_fail_int(" 2)Illegal call to getrot ", ltype);
  }
  if (inorm == 0) {
    for (std::int32_t j = 1; j <= n; ++j)
      for (std::int32_t i = 1; i <= n; ++i)
        t[(i - 1) + L * (j - 1)] = t[(i - 1) + L * (j - 1)] * ANGTAB.cnrm(j, ltype) / ANGTAB.cnrm(i, ltype);
  }
}

void ROTMAT(const std::int32_t& ia, const std::int32_t& ib, const double* b, double* c, double* w,
            const std::int32_t& iop, const std::int32_t& ld) {
  rotate_pair(ia, ib, b, c, w, iop, ld, false);
}

void ROTTAM(const std::int32_t& ia, const std::int32_t& ib, const double* b, double* c, double* w,
            const std::int32_t& iop, const std::int32_t& ld) {
  rotate_pair(ia, ib, b, c, w, iop, ld, true);
}

void SYMXYZ(const std::int32_t& k, const std::int32_t& n, const std::int32_t& m, std::int32_t& iflag,
            double* xyzw, std::int32_t* iat) {
  static std::vector<std::int32_t> kept_iat;
  static double kept[128 * 4];
  const std::int32_t g = SYMOPS.igrdop(k);
  if (k == 1) {
    kept_iat.assign(iat, iat + (n > 0 ? n : 0));
    for (int c = 0; c < 4; ++c)
      for (std::int32_t i = 0; i < m; ++i) kept[i + 128 * c] = xyzw[i + 128 * c];
  }
  iflag = 1;
  for (std::int32_t i = 0; i < n && i < static_cast<std::int32_t>(kept_iat.size()); ++i)
    iat[i] = SYMOPS.iopmap(kept_iat[i], g);
  for (std::int32_t i = 0; i < m; ++i) xyzw[i + 128 * 3] = kept[i + 128 * 3] / SYMFLAGS.ngrdop;
  for (int c = 1; c <= 3; ++c)
    for (std::int32_t i = 0; i < m; ++i) {
      double s = 0.0;
      for (int d = 1; d <= 3; ++d) s += kept[i + 128 * (d - 1)] * SYMOPS.symrot(c, d, g);
      xyzw[i + 128 * (c - 1)] = s;
    }
}

void RTOPOL(const double* v, double& theta, double& phi) {
  const double pi = 4.0 * std::atan(1.0);
  const double small = widened(1.0e-8f);
  const double x = v[0], y = v[1], z = v[2];
  const double rho = std::sqrt(x * x + y * y);
  theta = (std::fabs(rho) < small && std::fabs(z) < small) ? 0.0 : std::atan2(rho, z);
  phi = (std::fabs(y) < small && std::fabs(x) < small) ? 0.0 : std::atan2(y, x);
  if (phi < 0.0) {
    phi = phi + pi;
    theta = pi - theta;
  }
}

// c = a x b (c may be a or b).
void CROSS(const double* a, const double* b, double* c) { VPROD(c, a, b); }

}  // namespace tarvex
