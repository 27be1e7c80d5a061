// Orbital rotation, Hessian rotation, Hessian files and the &hess section.
#include "restart/hessout.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "frame/fatal.h"
#include "numlib/blasnames.h"
#include "numlib/lrot.h"
#include "recio/recio.h"
#include "state/blocks.h"

namespace tarvex {

namespace {

// Turns orbital coefficients and Cartesian Hessians with a molecule's rotation, moves Hessians
// between the caller's array and unformatted units 89 and 36, and prints them as text for the
// restart file. Both rotations build an intermediate in the caller's work array and leave the
// result in place of the input. The four file routines share one reader and one writer, which
// convert between the array's leading dimension n and the order nh used on file. Inconsistent
// sizes end in a message between GIVEUP and SPLAT.
int iout() { return IOUNIT.iout; }

bool is_unit_matrix(const double* r) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      if (std::fabs(r[i + 3 * j] - (i == j ? 1.0 : 0.0)) > 1.0e-10) return false;
  return true;
}

void read_hessian(std::int32_t unit, std::string_view routine, double* h, std::int32_t n,
                  std::int32_t& nh) {
  if (recio::inquire(unit).opened) recio::rewind(unit);
  nh = 0;
  int st = recio::read_unformatted(unit, nh);
  if (st != 0) RDERROR2(unit, routine, st);
  // An order below 1 has no matrix record after it. h stays untouched, so a caller that needs
  // zeros must fill it beforehand.
  if (nh < 1) return;
  if (nh > n) {
    GIVEUP();
    recio::write_list(iout(), " ", std::string(routine), ": the Hessian file holds a matrix of order ",
                      nh);
    recio::write_list(iout(), " larger than 3 x natom = ", n);
    SPLAT();
  }
  // The record is packed with columns of length nh, while those of h are n apart. With nh = 6 and
  // n = 9 the second column starts at buf[6] and goes to h[9]; elements of h outside the nh x nh
  // corner keep their values.
  std::vector<double> buf(static_cast<std::size_t>(nh) * nh);
  st = recio::read_unformatted(unit, recio::arr(buf.data(), buf.size()));
  if (st != 0) RDERROR2(unit, routine, st);
  for (std::int32_t j = 0; j < nh; ++j)
    for (std::int32_t i = 0; i < nh; ++i)
      h[i + static_cast<std::size_t>(j) * n] = buf[i + static_cast<std::size_t>(j) * nh];
}

void save_hessian(std::int32_t unit, std::string_view routine, const double* h, std::int32_t n,
                  std::int32_t nh) {
  if (nh > n) {
    GIVEUP();
    recio::write_list(iout(), " ", std::string(routine), ": Hessian order ", nh,
                      " exceeds its array of order ", n);
    SPLAT();
  }
  if (recio::inquire(unit).opened) recio::rewind(unit);
  int st = recio::write_unformatted(unit, nh);
  if (st != 0) WRERROR2(unit, routine, st);
  // An empty Hessian is stored as the order record alone, which read_hessian accepts.
  if (nh < 1) return;
  std::vector<double> buf(static_cast<std::size_t>(nh) * nh);
  for (std::int32_t j = 0; j < nh; ++j)
    for (std::int32_t i = 0; i < nh; ++i)
      buf[i + static_cast<std::size_t>(j) * nh] = h[i + static_cast<std::size_t>(j) * n];
  st = recio::write_unformatted(unit, recio::arr(buf.data(), buf.size()));
  if (st != 0) WRERROR2(unit, routine, st);
  recio::flush(unit);
}

}  // namespace

void ORBSROT(double* c, double* work, std::int32_t norb, const double* rot) {
  // A function cnrm(j) m_j of the turned molecule is, at the turned point, the old function at
  // rot' x: the coefficients go by the transpose of the matrix of rot', which is GETLROT1(rot).
  // (For p shells both forms are rot itself.)
  double td[36], tf[100], tg[225];
  const std::int32_t zero = 0, l6 = 6, l10 = 10, l15 = 15, t3 = 3, t4 = 4, t5 = 5;
  GETLROT1(rot, td, l6, t3, zero);
  GETLROT1(rot, tf, l10, t4, zero);
  GETLROT1(rot, tg, l15, t5, zero);
  const std::int32_t nfb = JOBDIMS.nfb;
  // Compared element by element within 1.0e-10, so rounding noise in rot still counts as no
  // rotation.
  const bool unit_rot = is_unit_matrix(rot);
  const blas_int one = 1;
  for (std::int32_t j = 1; j <= norb; ++j) {
    double* cj = c + static_cast<std::size_t>(j - 1) * nfb;
    double* wj = work + static_cast<std::size_t>(j - 1) * nfb;
    // p is the 1-based position in the column where the current shell begins. It advances by the
    // shell size, so the shells must be listed in the order of the basis functions.
    std::int32_t p = 1;
    for (int a = 1; a <= MOLDIMS.natom; ++a)
      for (int s = 1; s <= ATSHELLS.nshat(a); ++s) {
        const std::int32_t ty = ATSHELLS.lshat(a, s);
        const double* t = nullptr;
        blas_int m = 0;
        // Types 2 to 5 have 3, 6, 10 and 15 Cartesian functions and a matrix of that order. The
        // one-function types leave t null, which means a plain copy further down.
        switch (ty) {
          case 0: case 1: case -1: m = 1; break;
          case 2: t = rot; m = 3; break;
          case 3: t = td; m = 6; break;
          case 4: t = tf; m = 10; break;
          case 5: t = tg; m = 15; break;
          default:
            if (ty > 5) {
              GIVEUP();
              recio::write_list(iout(), " Routine orbsrot can only do up to G");
              SPLAT();
            }
            // A pure shell keeps its coefficients only when nothing turns.
            if (!unit_rot) {
              GIVEUP();
              recio::write_list(iout(), " Routine orbsrot cannot rotate pure shells: atom ", a,
                                " shell ", s, " type ", ty);
              SPLAT();
            }
            // Size of a pure shell: type -3 gives 5 functions and type -4 gives 7.
            m = 2 * (-ty) - 1;
            break;
        }
        if (p - 1 + m > nfb) break;  // caught by the coverage check below
        if (t == nullptr) {
          for (blas_int q = 0; q < m; ++q) wj[p - 1 + q] = cj[p - 1 + q];
        } else {
          SGEMV("N", m, m, 1.0, t, m, cj + (p - 1), one, 0.0, wj + (p - 1), one);
        }
        p += m;
      }
    // work replaces whole columns of c below, so a column that was not filled to nfb would bring
    // leftover scratch values into the orbitals.
    if (p - 1 != nfb) {
      GIVEUP();
      recio::write_list(iout(), " Routine orbsrot: the shells of the atoms cover ", p - 1,
                        " of the ", nfb, " basis functions");
      SPLAT();
    }
  }
  // The products are collected in work because SGEMV must not write over the coefficients it is
  // still reading.
  const blas_int ntot = nfb * norb;
  SCOPY(ntot, work, one, c, one);
}

void HESSROT(std::int32_t itrans, const double* rot, double* h, std::int32_t n, double* work) {
  double r[9];
  // r is column-major like rot: r[i + 3 * j] is row i, column j. Taking the transpose here lets
  // both directions share the two passes below.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r[i + 3 * j] = itrans == 0 ? rot[i + 3 * j] : rot[j + 3 * i];
  if (JOBOPTS.iprt(192) > 4) {
    recio::write_list(iout(), "...hessrot:");
    for (int i = 0; i < 3; ++i) recio::write(iout(), "(3f12.7)", r[i], r[i + 3], r[i + 6]);
  }
  const blas_int three = 3;
  const int nat = n / 3;
  // First pass, work = B h. B is block diagonal, so each atom needs only R times its own three
  // rows; for atom 2 these start at h + 3, with stride n between columns. n has to be a multiple
  // of 3, or the last rows belong to no atom.
  for (int a = 1; a <= nat; ++a)
    SGEMM("N", "N", three, n, three, 1.0, r, three, h + (3 * a - 3), n, 0.0, work + (3 * a - 3), n);
  // Second pass, h = work B', by column triples. It can write into h because the first pass has
  // already used all of it.
  for (int a = 1; a <= nat; ++a)
    SGEMM("N", "T", n, three, three, 1.0, work + static_cast<std::size_t>(3 * a - 3) * n, n, r,
          three, 0.0, h + static_cast<std::size_t>(3 * a - 3) * n, n);
}

void RDHESS(double* h, std::int32_t n, std::int32_t& nh) { read_hessian(89, "rdhess", h, n, nh); }
void SAVHESS(const double* h, std::int32_t n, std::int32_t nh) { save_hessian(89, "savhess", h, n, nh); }
void RDHESSIN(double* h, std::int32_t n, std::int32_t& nh) { read_hessian(36, "rdhessin", h, n, nh); }
void SAVHESSIN(const double* h, std::int32_t n, std::int32_t nh) {
  save_hessian(36, "savhessin", h, n, nh);
}

void OUTHESS(std::int32_t unit, const double* h, std::int32_t n, std::int32_t nh) {
  for (std::int32_t jb = 1; jb <= nh; jb += 5) {
    if (recio::write(unit, "(i4)", jb) != 0) WRERROR(unit, "outhess");
    for (std::int32_t r = jb; r <= nh; ++r) {
      // Rows stop at the diagonal or at the block's fifth column. With nh = 7 the first block has
      // rows 1 to 7 with 1, 2, 3, 4, 5, 5, 5 values, and the second, headed 6, has rows 6 and 7
      // with 1 and 2 values. Elements above the diagonal are dropped, so h must be symmetric.
      const std::int32_t je = std::min(r, jb + 4);
      std::vector<double> row;
      for (std::int32_t c = jb; c <= je; ++c) row.push_back(h[(r - 1) + static_cast<std::size_t>(c - 1) * n]);
      if (recio::write(unit, "(i4,1p,5e14.6)", r, recio::arr(row.data(), row.size())) != 0)
        WRERROR(unit, "outhess");
    }
  }
}

void OUTHESC(std::int32_t unit, const double* h, std::int32_t n, std::int32_t nh,
             std::int32_t nupd) {
  // Integer halving: five updates give two columns.
  const std::int32_t ncol = nupd / 2;
  // Tested before h is indexed: ncol <= nh <= n keeps the columns inside an n x n array.
  if (ncol > nh || nh > n) {
    GIVEUP();
    recio::write_list(iout(), " outhesc: update count ", nupd, " asks for ", ncol,
                      " columns of a stored Hessian of order ", nh);
    SPLAT();
  }
  for (std::int32_t j = 1; j <= ncol; ++j)
    if (recio::write(unit, "(1p,5e14.6)",
                     recio::arr(h + static_cast<std::size_t>(j - 1) * n, static_cast<std::size_t>(nh))) != 0)
      WRERROR(unit, "outhesc");
  const double* sets[4] = {CARRY78.w78_2.data(), CARRY156.w156_1.data(), CARRY156.w156_2.data(),
                           CARRY156.w156_3.data()};
  const int nat = MOLDIMS.natom;
  // Each set is a 200 x 3 array by columns, but is written atom by atom as x, y, z; the third
  // component of atom 2 is v[401]. A separate write for each set makes it start on a new line.
  for (const double* v : sets) {
    std::vector<double> run;
    for (int i = 1; i <= nat; ++i)
      for (int k = 1; k <= 3; ++k) run.push_back(v[(i - 1) + 200 * (k - 1)]);
    if (recio::write(unit, "(1p,5e14.6)", recio::arr(run.data(), run.size())) != 0)
      WRERROR(unit, "outhesc");
  }
}

void CARTIN(std::int32_t& iallcart, std::int32_t& nfix, std::int32_t& nscanc, std::int32_t& nstar,
            std::int32_t& nfixq) {
  // Stays 1 only if no atom has iztyp below 2. Such atoms clear it and add nothing to the counts.
  iallcart = 1;
  nfix = nscanc = nstar = nfixq = 0;
  for (int i = 1; i <= MOLDIMS.natom; ++i) {
    if (ZMATDEF.iztyp(i) < 2) {
      iallcart = 0;
      continue;
    }
    for (int k = 1; k <= 3; ++k) {
      if (ZMATDEF.mk1(i, k) != 0) {
        ++nfix;
        // nfixq is the part of nfix on atoms whose fourth flag is zero.
        if (ATOMFLAGS(i, 4) == 0) ++nfixq;
      }
      if (ZMATDEF.mk2(i, k) != 0) ++nstar;
      // The sign of iv is ignored, and the range test comes first so that izvtag is indexed only
      // with 1 to 600.
      const int v = std::abs(ZMATDEF.iv(i, k));
      if (v >= 1 && v <= 600 && ZVARNAM.izvtag(v) > 1) ++nscanc;
    }
  }
}

}  // namespace tarvex
