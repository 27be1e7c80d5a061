// Symmetry-adapted orthonormal functions for the job maker.
//
// Every irreducible representation of dimension d gets either d symmetry types, one per partner,
// or a single type that holds all its partners. Partner functions come from the transfer
// operators P_ab = (d/|G|) sum_g D_ab(g) O_g with real orthogonal representation matrices D(g),
// found once per representation in the group's regular representation: partner a of a function
// of partner 1 is P_a1 times it, so the partners of one level are images of each other and the
// one-electron blocks of the partners are equal.
#include "mkjob/symmetry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>

#include "frame/memory.h"
#include "numlib/aoorder.h"
#include "numlib/blasnames.h"
#include "recio/recio.h"
#include "state/blocks.h"
#include "symmetry/fold.h"
#include "symmetry/grouptab.h"
#include "symmetry/symfile.h"
#include "symmetry/symorbs.h"

namespace fs = std::filesystem;

namespace tarvex::mkjob {

namespace {

using Mat = std::vector<double>;  // column-major

[[noreturn]] void sym_fail(const std::string& msg) {
  std::fprintf(stderr, "tarvex_mkjob: %s\n", msg.c_str());
  std::exit(2);
}

// The basis holds every shell as its Cartesian components in the component order of ANGTAB:
// the AO-to-shell and shell-to-AO tables of every level are unit matrices.
void unit_shell_tables() {
  if (iaosh(1, 1) != 0) return;
  std::int32_t pos = 1;
  for (std::int32_t L = 1; L <= 9; ++L) {
    const std::int32_t n = ANGTAB.NCARTL(L);
    for (std::int32_t k = 1; k <= n; ++k) {
      iaosh(k, L) = pos;
      for (std::int32_t i = 0; i < n; ++i) {
        aosh_elem(pos + i) = i == k - 1 ? 1.0 : 0.0;
        shao_elem(pos + i) = i == k - 1 ? 1.0 : 0.0;
      }
      pos += n;
    }
  }
}

double geometry_deviation() {
  double dev = 0.0;
  for (std::int32_t a = 1; a <= MOLDIMS.natom; ++a)
    for (std::int32_t k = 1; k <= SYMOPS.nsymop; ++k) {
      const std::int32_t b = SYMOPS.iopmap(a, k);
      for (std::int32_t i = 1; i <= 3; ++i) {
        double r = 0.0;
        for (std::int32_t j = 1; j <= 3; ++j) r += SYMOPS.symrot(i, j, k) * ATOMS.coord(a, j);
        dev = std::max(dev, std::fabs(r - ATOMS.coord(b, i)));
      }
    }
  return dev;
}

// Q (n x n): column mu is the image of basis function mu under operation g. The functions of
// atom a go to the atom that g^-1 carries a to: Q is the action of g^-1 on functions.
void image_matrix(std::int32_t g, Mat& Q) {
  const std::int32_t n = JOBDIMS.nfb, ld = fold_block_size();
  const std::size_t N = static_cast<std::size_t>(n);
  Mat q(N * ld), p(N * ld);
  std::fill(Q.begin(), Q.end(), 0.0);
  for (std::int32_t ia = 1; ia <= MOLDIMS.natom; ++ia) {
    const std::int32_t ja = SYMOPS.iopmap(ia, SYMOPS.iopinv(g));
    const std::int32_t na = ATFUNCS.nbfa(ia), oa = ATFUNCS.ibfa(ia), oj = ATFUNCS.ibfa(ja);
    std::fill(q.begin(), q.end(), 0.0);
    for (std::int32_t f = 0; f < na; ++f) q[(oa + f) + N * f] = 1.0;
    ROTORBS(ia, q.data(), p.data(), g, n);
    for (std::int32_t f = 0; f < na; ++f)
      for (std::size_t o = 0; o < N; ++o) Q[(oj + f) + N * o] = p[o + N * f];
  }
}

// Eigenvalues (ascending) and eigenvectors of the symmetric n x n matrix a, in place.
void eigh(int n, Mat& a, std::vector<double>& w) {
  w.assign(static_cast<std::size_t>(n), 0.0);
  if (n == 0) return;
  blas_int info = 0;
  double q = 0.0;
  SSYEV("V", "U", n, a.data(), n, w.data(), &q, -1, info);
  Mat work(static_cast<std::size_t>(q));
  SSYEV("V", "U", n, a.data(), n, w.data(), work.data(), static_cast<blas_int>(work.size()), info);
  if (info != 0) sym_fail("diagonalisation of a symmetry block failed");
}

// c := op(a) op(b), c m x n.
void gemm(const char* ta, const char* tb, int m, int n, int k, const double* a, int lda, const double* b, int ldb,
          double* c, int ldc) {
  SGEMM(ta, tb, m, n, k, 1.0, a, lda, b, ldb, 0.0, c, ldc);
}

// Reproducible numbers in [0, 1) for the generic combinations below.
struct Draws {
  std::mt19937 gen{20240611u};
  double next() { return static_cast<double>(gen()) / 4294967296.0; }
};

struct Rep {
  std::int32_t dim = 1;
  std::int32_t kind = 1;            // sum of chi^2 / |G|: 1 real, 2 a complex pair, 4 quaternionic
  std::string name;                 // for messages
  std::vector<double> chi;          // character of each operation
  std::vector<std::int32_t> types;  // its kept symmetry types, in partner order
  Mat D;                            // dim x dim per operation, when its partners are typed
  double d(int i, int j, int g) const { return D[i + dim * (j + static_cast<std::size_t>(dim) * g)]; }
};

// Real orthogonal matrices D(g) of the representation, from one irreducible invariant subspace
// of the regular representation L_g e_h = e_gh: the isotypic part of the regular representation
// is d copies of the representation, and a generic symmetric operator of the right action
// (which commutes with L) separates them. The partners are then made pure in the Abelian
// subgroup where it distinguishes them.
void representation_matrices(Rep& r, const std::string& file, Draws& rnd) {
  const int G = SYMOPS.nsymop, d = r.dim, d2 = d * d;
  const std::size_t NG = static_cast<std::size_t>(G);
  auto mt = [](int g, int h) { return multab(g + 1, h + 1) - 1; };

  Mat P(NG * NG, 0.0);
  for (int g = 0; g < G; ++g)
    for (int h = 0; h < G; ++h) P[mt(g, h) + NG * h] += d * r.chi[g] / G;
  std::vector<double> w;
  eigh(G, P, w);
  Mat B;
  for (int k = 0; k < G; ++k)
    if (w[k] > 0.5) B.insert(B.end(), P.begin() + NG * k, P.begin() + NG * (k + 1));
  if (static_cast<int>(B.size() / NG) != d2)
    sym_fail("the characters of " + r.name + " in " + file + " are not those of an irreducible representation");

  Mat C(NG * NG, 0.0);
  for (int k = 0; k < G; ++k) {
    const double c = rnd.next();
    for (int h = 0; h < G; ++h) {
      C[mt(h, k) + NG * h] += c;
      C[h + NG * mt(h, k)] += c;
    }
  }
  Mat CB(NG * d2), M(static_cast<std::size_t>(d2) * d2);
  gemm("N", "N", G, d2, G, C.data(), G, B.data(), G, CB.data(), G);
  gemm("T", "N", d2, d2, G, B.data(), G, CB.data(), G, M.data(), d2);
  std::vector<double> ev;
  eigh(d2, M, ev);
  // The eigenvalues come in d clusters of d; take the cluster best set apart from the others.
  double scale = 1.0;
  for (double e : ev) scale = std::max(scale, std::fabs(e));
  int best = -1;
  double best_gap = 0.0;
  for (int s = 0; s < d2; s += d) {
    if (ev[s + d - 1] - ev[s] > 1.0e-8 * scale) continue;
    double gap = 1.0e300;
    if (s > 0) gap = std::min(gap, ev[s] - ev[s - 1]);
    if (s + d < d2) gap = std::min(gap, ev[s + d] - ev[s + d - 1]);
    if (gap > best_gap) {
      best_gap = gap;
      best = s;
    }
  }
  if (best < 0 || best_gap < 1.0e-6 * scale)
    sym_fail(r.name + " in " + file +
             " has no real partner functions: give it one symmetry type (code 2, its partners code 0)");
  Mat U(NG * d);
  gemm("N", "N", G, d, d2, B.data(), G, M.data() + static_cast<std::size_t>(d2) * best, d2, U.data(), G);

  r.D.assign(static_cast<std::size_t>(d2) * G, 0.0);
  auto Dg = [&](int g) { return r.D.data() + static_cast<std::size_t>(d2) * g; };
  for (int g = 0; g < G; ++g)
    for (int j = 0; j < d; ++j)
      for (int i = 0; i < d; ++i) {
        double s = 0.0;
        for (int h = 0; h < G; ++h) s += U[mt(g, h) + NG * i] * U[h + NG * j];
        Dg(g)[i + d * j] = s;
      }

  // Partners pure in the Abelian subgroup (its operations are their own inverses).
  Mat A(static_cast<std::size_t>(d2), 0.0);
  for (int k = 1; k <= ABELSUB.nabel; ++k) {
    const double c = rnd.next();
    const double* D = Dg(ABELSUB.iabel(k) - 1);
    for (int j = 0; j < d; ++j)
      for (int i = 0; i < d; ++i) A[i + d * j] += c * 0.5 * (D[i + d * j] + D[j + d * i]);
  }
  eigh(d, A, ev);
  Mat T(static_cast<std::size_t>(d2));
  for (int g = 0; g < G; ++g) {
    gemm("N", "N", d, d, d, Dg(g), d, A.data(), d, T.data(), d);
    gemm("T", "N", d, d, d, A.data(), d, T.data(), d, Dg(g), d);
  }

  double dev = 0.0;
  for (int g = 0; g < G; ++g) {
    double tr = 0.0;
    for (int i = 0; i < d; ++i) tr += Dg(g)[i + d * i];
    dev = std::max(dev, std::fabs(tr - r.chi[g]));
    gemm("N", "T", d, d, d, Dg(g), d, Dg(g), d, T.data(), d);
    for (int j = 0; j < d; ++j)
      for (int i = 0; i < d; ++i) dev = std::max(dev, std::fabs(T[i + d * j] - (i == j ? 1.0 : 0.0)));
  }
  if (dev > 1.0e-8) sym_fail("no orthogonal matrices found for " + r.name + " in " + file);
}

// The representations of the group with their characters and kept types; checked against the
// file's type list.
std::vector<Rep> representations(const std::string& file) {
  const std::int32_t nop = SYMOPS.nsymop;
  std::vector<Rep> reps(static_cast<std::size_t>(SYMOPS.nirrep));
  std::int32_t row = 0;  // character rows stay in the file's order of all types
  for (std::size_t r = 0; r < reps.size(); ++r) {
    reps[r].dim = SYMOPS.irrdim(static_cast<std::int32_t>(r) + 1);
    reps[r].name = "representation " + std::to_string(r + 1);
    for (std::int32_t g = 1; g <= nop; ++g) reps[r].chi.push_back(ABELSUB.chartab(row + 1, g));
    row += reps[r].dim;
  }
  for (std::int32_t t = 1; t <= SYMTYPES.nsymtyp; ++t) {
    Rep& r = reps[static_cast<std::size_t>(SYMTYPES.mapirr(t)) - 1];
    if (r.types.empty()) r.name = "representation " + std::string(SYMTYPES.symnam(t).trimmed());
    r.types.push_back(t);
  }
  for (Rep& r : reps) {
    if (r.types.empty()) sym_fail(r.name + " of " + file + " has no symmetry type");
    if (r.types.size() != 1 && static_cast<std::int32_t>(r.types.size()) != r.dim)
      sym_fail(r.name + " of " + file + " has " + std::to_string(r.types.size()) + " symmetry types: give it one or " +
               std::to_string(r.dim));
    double s = 0.0;
    for (double c : r.chi) s += c * c;
    const double k = s / nop;
    r.kind = static_cast<std::int32_t>(std::lround(k));
    if ((r.kind != 1 && r.kind != 2 && r.kind != 4) || std::fabs(k - r.kind) > 1.0e-4 ||
        std::fabs(r.chi[0] - r.dim) > 1.0e-4)
      sym_fail("the characters of " + r.name + " in " + file + " are not those of an irreducible representation");
    if (r.kind != 1 && r.types.size() > 1)
      sym_fail(r.name + " in " + file +
               " has no real partner functions: give it one symmetry type (code 2, its partners code 0)");
  }
  return reps;
}

// Columns first: the first component of magnitude above 1e-6 of column c is positive.
double sign_of(const double* c, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    if (std::fabs(c[i]) > 1.0e-6) return c[i] < 0 ? -1.0 : 1.0;
  return 1.0;
}

}  // namespace

std::string take_symmetry_arg(int& argc, char** argv) {
  std::string file;
  int out = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--symmetry") == 0) {
      if (i + 1 >= argc) sym_fail("missing value after --symmetry");
      file = fs::absolute(argv[++i]).string();
      continue;
    }
    argv[out++] = argv[i];
  }
  argc = out;
  argv[argc] = nullptr;
  return file;
}

void apply_symmetry(const std::string& file, const std::vector<double>& S, std::vector<double>& X,
                    std::vector<double>& XT, double drop) {
  if (!fs::is_regular_file(file)) sym_fail("cannot open " + file);
  std::error_code ec;
  fs::copy_file(file, "symtry.lis", fs::copy_options::overwrite_existing, ec);
  if (ec) sym_fail("cannot copy " + file + " into the job");

  // A reference point on no symmetry element chooses the orbit representatives.
  symref(1) = 0.0123456789;
  symref(2) = 0.0234567891;
  symref(3) = 0.0345678912;
  unit_shell_tables();
  MEMINIT();
  SYMFLAGS.isymm = 1;
  const std::int32_t quiet = 1;
  RDSYM(quiet);
  recio::close(kSymUnit);
  if (SYMFLAGS.isymm == 0) return;  // one operation: the C1 job stands

  const double dev = geometry_deviation();
  if (dev > 1.0e-6)
    sym_fail("the geometry is off the symmetry of " + file + " by " + std::to_string(dev) + " bohr");
  // The characters before the Abelian subgroup takes the table's place.
  std::vector<Rep> reps = representations(file);
  SETSYM0();
  Draws rnd;
  for (Rep& r : reps)
    if (r.types.size() > 1) representation_matrices(r, file, rnd);

  const std::int32_t nop = SYMOPS.nsymop;
  const int n = JOBDIMS.nfb;
  const std::size_t N = static_cast<std::size_t>(n);

  // The projectors, accumulated over the operations: per representation with one type its
  // character projector (d / (kind |G|)) sum_g chi(g) Q_g, else the transfer operators P_a1
  // (a = 1..d). Q_g is the action of g^-1, so P_a1 = (d/|G|) sum_g D_a1(g^-1) Q_g = (d/|G|) sum_g D_1a(g) Q_g.
  std::vector<std::size_t> first(reps.size());
  std::size_t nproj = 0;
  for (std::size_t r = 0; r < reps.size(); ++r) {
    first[r] = nproj;
    nproj += reps[r].types.size();
  }
  std::vector<Mat> P(nproj, Mat(N * N, 0.0));
  {
    Mat Q(N * N);
    for (std::int32_t g = 0; g < nop; ++g) {
      image_matrix(g + 1, Q);
      for (std::size_t r = 0; r < reps.size(); ++r) {
        const Rep& rep = reps[r];
        const double f = static_cast<double>(rep.dim) / (rep.kind * nop);
        for (std::size_t a = 0; a < rep.types.size(); ++a) {
          const double c = f * (rep.types.size() == 1 ? rep.chi[g] : rep.d(0, static_cast<int>(a), g));
          if (c == 0.0) continue;
          Mat& p = P[first[r] + a];
          for (std::size_t e = 0; e < N * N; ++e) p[e] += c * Q[e];
        }
      }
    }
  }

  // Per representation: canonical orthogonalisation in the first partner's space (eigenvalues
  // of P' S P at or above the drop threshold, largest first), the other partners its images.
  std::fill(X.begin(), X.end(), 0.0);
  Mat SP(N * N), A(N * N);
  std::vector<double> w;
  int col = 0;
  for (std::size_t r = 0; r < reps.size(); ++r) {
    const Rep& rep = reps[r];
    const Mat& P1 = P[first[r]];
    gemm("N", "N", n, n, n, S.data(), n, P1.data(), n, SP.data(), n);
    gemm("T", "N", n, n, n, P1.data(), n, SP.data(), n, A.data(), n);
    eigh(n, A, w);
    int m = 0;
    for (int k = n - 1; k >= 0 && w[k] >= drop; --k) {
      const double f = 1.0 / std::sqrt(w[k]);
      double* x = X.data() + N * (col + m);
      gemm("N", "N", n, 1, n, P1.data(), n, A.data() + N * k, n, x, n);
      const double s = f * sign_of(x, N);
      for (std::size_t i = 0; i < N; ++i) x[i] *= s;
      SEVAL(col + m + 1) = w[k];
      ++m;
    }
    const int c1 = col;
    for (std::size_t a = 0; a < rep.types.size(); ++a) {
      double* xa = X.data() + N * col;
      if (a > 0 && m > 0) {
        gemm("N", "N", n, m, n, P[first[r] + a].data(), n, X.data() + N * c1, n, xa, n);
        const double s = sign_of(xa, N);
        for (std::size_t e = 0; e < N * m; ++e) xa[e] *= s;
      }
      for (int k = 0; k < m; ++k) {
        isymso(col + k + 1) = rep.types[a];
        SEVAL(col + k + 1) = SEVAL(c1 + k + 1);
      }
      nbfsym(rep.types[a]) = m;
      col += m;
    }
  }
  if (col > n) sym_fail("the symmetry blocks hold more functions than the basis");
  const int nmo = col;
  for (int c = nmo + 1; c <= n; ++c) {
    isymso(c) = 0;
    SEVAL(c) = 0.0;
  }
  for (int i = 1; i <= n; ++i) isymmo(i) = isymso(i) > 0 ? isymso(i) : 0;
  for (std::size_t j = 0; j < N; ++j)
    for (std::size_t i = 0; i < N; ++i) XT[j + N * i] = X[i + N * j];
  if (JOBDIMS.nocc > nmo)
    sym_fail(std::to_string(JOBDIMS.nocc) + " occupied orbitals, the symmetry-adapted basis holds " +
             std::to_string(nmo));
  JOBDIMS.nmo = nmo;
  JOBDIMS.nvirt = nmo - JOBDIMS.nocc;
}

void fill_unit_shell_tables() { unit_shell_tables(); }

}  // namespace tarvex::mkjob
