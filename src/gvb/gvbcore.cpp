// Core projection of the first natural orbitals, the new valence core, the merged occupied set
// and its orthonormalisation.
#include <cmath>
#include <vector>

#include "files/strip_store.h"
#include "frame/fatal.h"
#include "gvb/gvbprint.h"
#include "gvb/sorpa.h"
#include "numlib/blasnames.h"
#include "numlib/diablk.h"
#include "numlib/sorts.h"

namespace tarvex {

using namespace gvb;
using I4 = std::int32_t;

namespace {

// Eigenvalues shared by lowdin, RESETCOR and ORDRCOR. Each call overwrites them, so they must be
// used before the next eigenproblem, and these routines cannot run in parallel. The 1000 entries
// set the limit that check_size enforces before OSSYEV is called.
double g_eig[1000];
double g_work[3000];

std::vector<I4> range(I4 a, I4 b) {
  std::vector<I4> v;
  for (I4 i = a; i <= b; ++i) v.push_back(i);
  return v;
}
void ilist_range(I4 a, I4 b) {
  const auto v = range(a, b);
  ilist(v.data(), static_cast<I4>(v.size()));
}

void check_size(I4 m, std::string_view who) {
  if (m > 1000) {
    GIVEUP();
    recio::write_list(iout(), " ", who, ": more than 1000 orbitals in one eigenproblem ", m);
    SPLAT();
  }
}

// Projection report of columns off+1..off+np onto the input valence space; A(i,k) in w (ld n).
void project(I4 np, I4 nv, I4 off, double* w, double* c1, double* c2, std::string_view title) {
  const I4 n = JOBDIMS.nfb, nocc = JOBDIMS.nocc, p = plev();
  if (p >= 2) {
    blank();
    recio::write_list(iout(), title);
    blank();
  }
  RDSTRIP(n, nocc, 6, 0, w);
  for (I4 i = 1; i <= np; ++i) {
    for (I4 r = 1; r <= n; ++r) c1[at(r, i, n)] = w[at(r, off + i, n)];
    if (p > 3) {
      recio::write_list(iout(), " Project GVB orbital ", i);
      rlist(c1 + at(1, i, n), n);
    }
  }
  RDSTRIP(n, nv, 20, 0, c2);
  // Row i of w becomes the products of orbital i with the nv columns of strip 20. No overlap
  // matrix is applied here, so these are true overlaps only while strip 20 holds S times the
  // valence core, which RESETCOR later overwrites.
  SGEMM("t", "n", np, nv, n, 1.0, c1, n, c2, n, 0.0, w, n);
  for (I4 i = 1; i <= np; ++i) {
    // The sum of squares is the share of a normalised orbital that lies in an orthonormal valence
    // space: products 0.6 and 0.7 give 0.36 + 0.49 = 0.85, and 1 means that it lies there wholly.
    double s = 0.0;
    std::vector<double> row(static_cast<std::size_t>(nv));
    for (I4 k = 1; k <= nv; ++k) {
      row[static_cast<std::size_t>(k - 1)] = w[at(i, k, n)];
      s += w[at(i, k, n)] * w[at(i, k, n)];
    }
    if (p >= 2) recio::write_list(iout(), " Projection of GVB orbital to core ", i, s);
    if (p > 3) rlist(row.data(), nv);
  }
}

// Symmetric orthonormalisation of the m columns of c1 (ld n); O^(-1/2) through w and c2.
void lowdin(I4 m, double* w, double* c1, double* c2, std::string_view name, bool eigprint, I4 pmat) {
  const I4 n = JOBDIMS.nfb, p = plev();
  check_size(m, name);
  // w starts as S and ends as the m x m matrix C' S C, so whatever a caller kept in w or c2 is
  // lost and has to be read again.
  RDSTRIP(n, n, 2, 0, w);
  SGEMM("n", "n", n, m, n, 1.0, w, n, c1, n, 0.0, c2, n);
  SGEMM("t", "n", m, m, n, 1.0, c1, n, c2, n, 0.0, w, n);
  if (p >= pmat) {
    recio::write_list(iout(), " Matrix GVB*S*GVB ");
    rows(w, n, m, m);
  }
  I4 info = 0;
  OSSYEV(name, m, w, n, g_eig, g_work, 3000, info);
  if (p >= 2) {
    recio::write_list(iout(), " eigenvalues from GVB*S*GVB ");
    rlist(g_eig, m);
  }
  // The result scales with one over the root of each eigenvalue, so a value near zero would blow
  // up rounding noise; the smallest one accepted, 1e-3, already gives a factor of about 32.
  for (I4 k = 1; k <= m; ++k)
    if (g_eig[k - 1] < double(1.0e-3f)) {
      GIVEUP();
      if (eigprint) {
        recio::write_list(iout(), " Eigenvectors of GVB*S*GVB ");
        rows(w, n, m, m);
      }
      recio::write_list(iout(), " Error : Found too small eigenvalue");
      recio::write_list(iout(), " While symmetrically orthogonalizing", " the GVB Natural Orbitals");
      SPLAT();
    }
  // Builds O^(-1/2) as the sum over k of V(i,k) V(j,k) / sqrt(e_k). For two unit vectors of
  // overlap 0.6 the eigenvalues are 0.4 and 1.6, which gives 1.19 on the diagonal and -0.40 off
  // it. It is stored with leading dimension m, not n, and the next product has to pass m as well.
  for (I4 j = 1; j <= m; ++j)
    for (I4 i = 1; i <= m; ++i) {
      double s = 0.0;
      for (I4 k = 1; k <= m; ++k) s += w[at(i, k, n)] * w[at(j, k, n)] / std::sqrt(g_eig[k - 1]);
      c2[at(i, j, m)] = s;
    }
  SGEMM("n", "n", n, m, m, 1.0, c1, n, c2, m, 0.0, w, n);
  for (std::size_t i = 0; i < static_cast<std::size_t>(n) * static_cast<std::size_t>(m); ++i) c1[i] = w[i];
}

void sym_header(I4 m, I4 off, std::string_view title) {
  if (plev() >= 2) {
    blank();
    recio::write_list(iout(), " +++++ Symmetrically Orthogonalized the ", title, " orbitals ");
    ilist_range(off + 1, off + m);
    blank();
  }
}

// Rebuilds C' S C to show how close it is to the unit matrix. It overwrites w and c2, so it has to
// follow the caller's last WRSTRIP.
void overlap_check(I4 m, double* w, double* c1, double* c2, std::string_view title) {
  const I4 n = JOBDIMS.nfb;
  RDSTRIP(n, n, 2, 0, w);
  SGEMM("n", "n", n, m, n, 1.0, w, n, c1, n, 0.0, c2, n);
  SGEMM("t", "n", m, m, n, 1.0, c1, n, c2, n, 0.0, w, n);
  recio::write_list(iout(), title);
  rows(w, n, m, m);
}

// Copies columns off+1 .. off+m of the n-row matrix w into c1 (printed above level 3).
void take_columns(I4 m, I4 off, I4 n, I4 p, const double* w, double* c1) {
  for (I4 k = 1; k <= m; ++k) {
    for (I4 r = 1; r <= n; ++r) c1[at(r, k, n)] = w[at(r, off + k, n)];
    if (p > 3) {
      recio::write_list(iout(), " Raw GVB orbital ", off + k);
      rlist(c1 + at(1, k, n), n);
    }
  }
}

// Puts the m columns of c1 back as columns off+1 .. off+m of w (printed above level 3).
void put_columns(I4 m, I4 off, I4 n, I4 p, double* w, const double* c1) {
  for (I4 k = 1; k <= m; ++k) {
    for (I4 r = 1; r <= n; ++r) w[at(r, off + k, n)] = c1[at(r, k, n)];
    if (p > 3) {
      recio::write_list(iout(), " Symmetrically orthogonalized GVB orbital ", off + k);
      rlist(c1 + at(1, k, n), n);
    }
  }
}

}  // namespace

// Replaces columns off+1 to off+np of strip 6 by their projections onto the valence core. project
// leaves the overlaps A in w, and C A' with the core orbitals C of strip 8 gives the new columns.
// They are not normalised: an orbital with projection 0.85 keeps squared length 0.85 until
// ORTHSYM1 treats the same columns. Since it needs strip 20 as S times the core, it comes before
// RESETCOR.
void PROJCORE(const std::int32_t& np, const std::int32_t& nv, const std::int32_t& off, double* w, double* c1,
              double* c2) {
  const I4 n = JOBDIMS.nfb, nocc = JOBDIMS.nocc, p = plev();
  project(np, nv, off, w, c1, c2, " +++++ Project GVB 1st natural orbitals to core");
  RDSTRIP(n, nv, 8, 0, c2);
  SGEMM("n", "t", n, np, nv, 1.0, c2, n, w, n, 0.0, c1, n);
  RDSTRIP(n, nocc, 6, 0, w);
  for (I4 i = 1; i <= np; ++i) {
    for (I4 r = 1; r <= n; ++r) w[at(r, off + i, n)] = c1[at(r, i, n)];
    if (p > 3) {
      recio::write_list(iout(), " Core-projected GVB orbital ", i);
      rlist(c1 + at(1, i, n), n);
    }
  }
  WRSTRIP(n, nocc, 6, 0, w);
}

// Only reports: strip 6 stays as it is, unlike after PROJCORE, though w, c1 and c2 are
// overwritten.
void PROJCOR2(const std::int32_t& np, const std::int32_t& nv, const std::int32_t& off, double* w, double* c1,
              double* c2) {
  project(np, nv, off, w, c1, c2, " +++++ Project GVB 2nd natural orbitals to core");
}

// Orthonormalises columns off+1 to off+m of strip 6 among themselves and ignores their overlap
// with the other columns. The strip is read twice because lowdin uses w for its matrices.
void ORTHSYM1(const std::int32_t& m, const std::int32_t& off, double* w, double* c1, double* c2,
              std::string_view title) {
  const I4 n = JOBDIMS.nfb, nocc = JOBDIMS.nocc, p = plev();
  sym_header(m, off, title);
  RDSTRIP(n, nocc, 6, 0, w);
  take_columns(m, off, n, p, w, c1);
  lowdin(m, w, c1, c2, "orthsym1", true, 3);
  RDSTRIP(n, nocc, 6, 0, w);
  put_columns(m, off, n, p, w, c1);
  WRSTRIP(n, nocc, 6, 0, w);
  if (p > 4) overlap_check(m, w, c1, c2, " Matrix GVB*S*GVB ");
}

// Reads the list from strip 20 but writes the result to strip 6, so strip 20 keeps the raw set.
// Columns 1 to off pass through unchanged. Strip 6 then no longer holds the pair orbitals in the
// places where MERGGVB looks for them, so MERGGVB has to come first.
void ORTHSYM2(const std::int32_t& m, const std::int32_t& off, double* w, double* c1, double* c2,
              std::string_view title) {
  const I4 n = JOBDIMS.nfb, p = plev(), nt = off + m;
  sym_header(m, off, title);
  RDSTRIP(n, nt, 20, 0, w);
  take_columns(m, off, n, p, w, c1);
  lowdin(m, w, c1, c2, "orthsym2", false, 4);
  RDSTRIP(n, nt, 20, 0, w);
  put_columns(m, off, n, p, w, c1);
  WRSTRIP(n, nt, 6, 0, w);
  if (p > 4) {
    recio::write_list(iout(), " Matrix GVB * S * GVB ", nt, nt);
    RDSTRIP(n, nt, 6, 0, c1);
    overlap_check(nt, w, c1, c2, " Matrix GVB*S*GVB ");
  }
}

// Finds the nc directions of the valence core that overlap least with the first np columns of
// strip 6. With A the np x nv overlaps, it diagonalises 1 - A'A: an eigenvalue near 1 marks a
// direction free of the pair orbitals, one near 0 a direction they use up. For nv = 5 and two
// orthonormal pair orbitals inside the core the eigenvalues are 0, 0, 1, 1, 1, so nc = 3 passes.
// The new orbitals overwrite strip 20.
void RESETCOR(const std::int32_t& np, const std::int32_t& nv, const std::int32_t& nc, double* w, double* c1,
              double* c2) {
  const I4 n = JOBDIMS.nfb, nocc = JOBDIMS.nocc, p = plev();
  check_size(nv, "resetcor");
  if (p >= 2) {
    blank();
    recio::write_list(iout(), " +++++ Obtain new core orbitals ", nc);
    blank();
  }
  RDSTRIP(n, nocc, 6, 0, w);
  for (I4 i = 1; i <= np; ++i)
    for (I4 r = 1; r <= n; ++r) c1[at(r, i, n)] = w[at(r, i, n)];
  RDSTRIP(n, nv, 20, 0, c2);
  SGEMM("t", "n", np, nv, n, 1.0, c1, n, c2, n, 0.0, w, n);
  if (p > 3)
    for (I4 i = 1; i <= np; ++i) {
      double s = 0.0;
      std::vector<double> row(static_cast<std::size_t>(nv));
      for (I4 k = 1; k <= nv; ++k) {
        row[static_cast<std::size_t>(k - 1)] = w[at(i, k, n)];
        s += w[at(i, k, n)] * w[at(i, k, n)];
      }
      recio::write_list(iout(), " Projection of GVB orbital to core ", i, s);
      rlist(row.data(), nv);
    }
  SGEMM("t", "n", nv, nv, np, 1.0, w, n, w, n, 0.0, c2, n);
  if (p >= 4) {
    recio::write_list(iout(), " Matrix Core*S*GVB * GVB*S*Core ");
    rows(c2, n, nv, nv);
  }
  for (I4 j = 1; j <= nv; ++j)
    for (I4 i = 1; i <= nv; ++i) c2[at(i, j, n)] = -c2[at(i, j, n)] + (i == j ? 1.0 : 0.0);
  I4 info = 0;
  if (nv > 0) OSSYEV("resetcor", nv, c2, n, g_eig, g_work, 3000, info);
  if (p >= 2) {
    recio::write_list(iout(), " eigenvalues of 1 - Core*S*GVB*GVB*S*Core");
    rlist(g_eig, nv);
  }
  for (I4 j = 1; j <= nv; ++j)
    for (I4 i = 1; i <= nv; ++i) w[at(i, j, n)] = c2[at(i, j, n)];
  RDSTRIP(n, nv, 8, 0, c1);
  SGEMM("n", "n", n, nv, nv, 1.0, c1, n, w, n, 0.0, c2, n);
  std::vector<double> neg(static_cast<std::size_t>(std::max(nv, 1)));
  std::vector<I4> idx(static_cast<std::size_t>(std::max(nv, 1)));
  for (I4 k = 1; k <= nv; ++k) neg[static_cast<std::size_t>(k - 1)] = -g_eig[k - 1];
  if (nv > 0) INDEXX(nv, neg.data(), idx.data());
  if (p > 2) ilist(idx.data(), nv);
  // nc may not exceed nv, since idx has no further entries. w can be reused here because its
  // eigenvectors have already gone into c2.
  for (I4 c = 1; c <= nc; ++c) {
    const I4 k = idx[static_cast<std::size_t>(c - 1)];
    for (I4 r = 1; r <= n; ++r) w[at(r, c, n)] = c2[at(r, k, n)];
    if (p >= 4) {
      recio::write_list(iout(), " New Core Orbital ", c, k);
      rlist(w + at(1, c, n), n);
      recio::write_list(iout(), " ");
    }
    // Such a direction is nearly a combination of pair orbitals, so keeping it as core would make
    // the occupied set almost linearly dependent.
    if (g_eig[k - 1] < double(1.0e-3f)) {
      GIVEUP();
      recio::write_list(iout(), " Error : found too small eigenvalue ");
      recio::write_list(iout(), " while forming new core orbitals ");
      SPLAT();
    }
  }
  // Columns past nc are zeroed so that strip 20 keeps nv columns, the number MERGCOR reads.
  for (I4 c = 1; c <= nv; ++c)
    for (I4 r = 1; r <= n; ++r) c2[at(r, c, n)] = c <= nc ? w[at(r, c, n)] : 0.0;
  WRSTRIP(n, nv, 20, 0, c2);
}

// Rotates the new core orbitals among themselves so that the strip 17 matrix is diagonal in them,
// which leaves the space they span unchanged. The eigenproblem has no overlap matrix, so the
// columns of strip 20 have to be orthonormal, and RESETCOR must have run.
void ORDRCOR(const std::int32_t& nc, double* w, double* c1, double* c2) {
  const I4 n = JOBDIMS.nfb, p = plev();
  check_size(nc, "ordrcor ");
  if (p >= 2) {
    blank();
    recio::write_list(iout(), " Reorder new core orbitals ");
    blank();
  }
  RDSTRIP(n, n, 17, 0, w);
  RDSTRIP(n, nc, 20, 0, c1);
  SGEMM("n", "n", n, nc, n, 1.0, w, n, c1, n, 0.0, c2, n);
  SGEMM("t", "n", nc, nc, n, 1.0, c1, n, c2, n, 0.0, w, n);
  I4 info = 0;
  OSSYEV("ordrcor ", nc, w, n, g_eig, g_work, 3000, info);
  if (p >= 2) {
    recio::write_list(iout(), " Eigenvalues of H0 in core space ");
    rlist(g_eig, nc, "(7F10.5)");
    recio::write_list(iout(), " Eigenvecs of H0 in core space ");
    rows(w, n, nc, nc, "(7F10.5)");
  }
  SGEMM("n", "n", n, nc, nc, 1.0, c1, n, w, n, 0.0, c2, n);
  WRSTRIP(n, nc, 20, 0, c2);
}

// Starts from the nocc columns of strip 25, keeps the ninr inner ones, puts the nc new core
// orbitals behind them and the open shells next. With nocc = 10, ngvb = 2, nopen = 1, ninr = 2 and
// nc = 3 the core lands in columns 3 to 5 and the open orbital moves from 8 to 6. Columns 7 to 10
// keep old contents until MERGGVB fills them.
void MERGCOR(const std::int32_t& nv, const std::int32_t& nc, const std::int32_t& ninr, double* c1, double* c2) {
  const I4 n = JOBDIMS.nfb, nocc = JOBDIMS.nocc, nopen = JOBDIMS.nopen, ngvb = STATEKW.ngvb, p = plev();
  if (p >= 2) {
    blank();
    recio::write_list(iout(), " +++++ Merge Inner with New Valence Orbitals");
    blank();
  }
  RDSTRIP(n, nocc, 25, 0, c2);
  RDSTRIP(n, nv, 20, 0, c1);
  if (p >= 2) {
    recio::write_list(iout(), " Old Valence Orbital Positions ");
    ilist_range(1, nc);
    recio::write_list(iout(), " New Valence Orbital Positions ");
    ilist_range(ninr + 1, ninr + nc);
    recio::write_list(iout(), " Old Open Orbital Positions ");
    ilist_range(nocc - nopen - ngvb + 1, nocc - ngvb);
    recio::write_list(iout(), " New Open Orbital Positions ");
    ilist_range(ninr + nc + 1, ninr + nc + nopen);
    blank();
  }
  for (I4 c = 1; c <= nc; ++c)
    for (I4 r = 1; r <= n; ++r) c2[at(r, ninr + c, n)] = c1[at(r, c, n)];
  // Source and target share c2. Ascending order reads each column before it is overwritten, as
  // long as the target does not lie behind the source.
  for (I4 j = 1; j <= nopen; ++j)
    for (I4 r = 1; r <= n; ++r) c2[at(r, ninr + nc + j, n)] = c2[at(r, nocc - nopen - ngvb + j, n)];
  WRSTRIP(n, nocc, 20, 0, c2);
  if (p > 3) {
    blank();
    recio::write_list(iout(), " Core+Open List of Orbitals ");
    blank();
    for (I4 j = 1; j <= ninr + nc + nopen; ++j) {
      recio::write_list(iout(), " Orbital ", j);
      rlist(c2 + at(1, j, n), n);
    }
  }
}

// Fills the last 2 ngvb columns of strip 20, so MERGCOR has to come first. With nocc = 10 and ngvb
// = 2 the first natural orbitals go to columns 7 and 8, the second to 9 and 10, with the pair
// order kept in both groups.
void MERGGVB(double* w, double* c1) {
  const I4 n = JOBDIMS.nfb, nocc = JOBDIMS.nocc, ngvb = STATEKW.ngvb, p = plev();
  if (p >= 2) {
    blank();
    recio::write_list(iout(), " +++++ Merge GVB orbitals to Core+Open ");
    blank();
  }
  RDSTRIP(n, nocc, 6, 0, w);
  RDSTRIP(n, nocc, 20, 0, c1);
  const I4 q1 = nocc - 2 * ngvb + 1, q2 = nocc - ngvb + 1;
  if (p >= 2) {
    recio::write_list(iout(), " 1st GVB Natural Orbital Put at Positions ");
    ilist_range(q1, q2 - 1);
    recio::write_list(iout(), " 2nd GVB Natural Orbital Put at Positions ");
    ilist_range(q2, nocc);
    blank();
  }
  for (I4 k = 1; k <= ngvb; ++k)
    for (I4 r = 1; r <= n; ++r) {
      c1[at(r, q1 + k - 1, n)] = w[at(r, k, n)];
      c1[at(r, q2 + k - 1, n)] = w[at(r, ngvb + k, n)];
    }
  WRSTRIP(n, nocc, 20, 0, c1);
  if (p > 3) {
    recio::write_list(iout(), " Complete List of Orbitals ");
    for (I4 j = 1; j <= nocc; ++j) {
      recio::write_list(iout(), " Orbital ", j);
      rlist(c1 + at(1, j, n), n);
    }
  }
}

// Schmidt orthonormalisation on the strip given by label. Columns 1 to nlead become orthonormal in
// turn; columns nlead+1 to ncol lose their components along them but are neither normalised nor
// made orthogonal among themselves. The overlap matrix is formed once and then updated together
// with the columns, which avoids a product with S at each step. Column 1 is only scaled and later
// ones give way to it, so the column order decides the result.
void ORTHGVB(const std::int32_t& label, const std::int32_t& ncol, const std::int32_t& nlead, double* w,
             double* c1, double* c2) {
  const I4 n = JOBDIMS.nfb, p = plev();
  if (p >= 2) {
    blank();
    recio::write_list(iout(), " +++++ Schmidt-Orthogonalize GVB 2nd NO to rest of occupied");
    recio::write_list(iout(), nlead, ncol, ATOMORBS.northo);
    blank();
  }
  RDSTRIP(n, n, 2, 0, w);
  RDSTRIP(n, ncol, label, 0, c1);
  SGEMM("n", "n", n, ncol, n, 1.0, w, n, c1, n, 0.0, c2, n);
  SGEMM("t", "n", ncol, ncol, n, 1.0, c1, n, c2, n, 0.0, w, n);
  auto O = [&](I4 i, I4 j) -> double& { return w[at(i, j, n)]; };
  if (p >= 3) {
    recio::write_list(iout(), " Diagonal Overlap Matrix over Occupied Space");
    for (I4 i = 1; i <= ncol; ++i) recio::write(iout(), "(' Diagonal value ',I5,F10.6)", i, O(i, i));
    recio::write_list(iout(), " Projection to previous Occupied Space");
    for (I4 i = 1; i <= ncol; ++i) {
      double s = 0.0;
      for (I4 k = 1; k < i; ++k) s += O(i, k) * O(i, k);
      recio::write(iout(), "(' Diagonal/Projection value ',I5,2F10.6)", i, O(i, i), s);
    }
  }
  if (p >= 4) {
    recio::write_list(iout(), " Overlap Matrix over Occupied Space");
    rows(w, n, ncol, ncol);
  }
  for (I4 i = 1; i <= nlead; ++i) {
    const double d = O(i, i);
    if (p >= 3) recio::write(iout(), "(' Diagonal value ',I5,F10.6)", i, d);
    // A vanishing running norm means the orbital set is linearly dependent.
    if (!(d > 1.0e-14)) {
      GIVEUP();
      recio::write_list(iout(), " ORTHGVB : linearly dependent occupied orbitals at column ", i, d);
      SPLAT();
    }
    const double f = 1.0 / std::sqrt(d);
    for (I4 k = i; k <= ncol; ++k) O(k, i) *= f;
    for (I4 r = 1; r <= n; ++r) c1[at(r, i, n)] *= f;
    // Keeps the lower triangle of O equal to the overlaps of the updated columns. With unit
    // columns of overlap 0.6, v is 0.6 and O(2,2) falls from 1 to 0.64, so the next step scales by
    // 1 / 0.8 = 1.25.
    for (I4 j = i + 1; j <= ncol; ++j) {
      const double v = O(j, i);
      for (I4 k = j; k <= ncol; ++k) O(k, j) -= v * O(k, i);
      for (I4 r = 1; r <= n; ++r) c1[at(r, j, n)] -= v * c1[at(r, i, n)];
    }
  }
  WRSTRIP(n, ncol, label, 0, c1);
  if (p >= 4) {
    recio::write_list(iout(), " Almost Final List of Orbitals ");
    for (I4 j = 1; j <= ncol; ++j) {
      recio::write_list(iout(), " Final Orbital ", j);
      rlist(c1 + at(1, j, n), n);
    }
  }
}

}  // namespace tarvex
