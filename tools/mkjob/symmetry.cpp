// Symmetry-adapted orthonormal functions for the job maker.
#include "mkjob/symmetry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "frame/memory.h"
#include "numlib/aoorder.h"
#include "recio/recio.h"
#include "state/blocks.h"
#include "symmetry/fold.h"
#include "symmetry/grouptab.h"
#include "symmetry/symfile.h"
#include "symmetry/symorbs.h"

extern "C" void dsyev_(const char* jobz, const char* uplo, const int* n, double* a, const int* lda, double* w,
                       double* work, const int* lwork, int* info, std::size_t, std::size_t);

namespace fs = std::filesystem;

namespace tarvex::mkjob {

namespace {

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

// Q (n x n): column mu is the image of basis function mu under operation g.
void image_matrix(std::int32_t g, std::vector<double>& Q) {
  const std::int32_t n = JOBDIMS.nfb, ld = fold_block_size();
  const std::size_t N = static_cast<std::size_t>(n);
  std::vector<double> q(N * ld), p(N * ld);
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
  if (SYMOPS.nonabel != 0)
    sym_fail("the group of " + file + " has degenerate representations; the job maker builds Abelian groups only");
  const std::int32_t nop = SYMOPS.nsymop, ntyp = SYMTYPES.nsymtyp;
  // Characters of the kept types (one type per representation here), before the Abelian
  // subgroup takes the table's place.
  std::vector<double> chi(static_cast<std::size_t>(ntyp) * nop);
  for (std::int32_t t = 1; t <= ntyp; ++t)
    for (std::int32_t g = 1; g <= nop; ++g) chi[(t - 1) + static_cast<std::size_t>(ntyp) * (g - 1)] = ABELSUB.chartab(SYMTYPES.mapirr(t), g);
  SETSYM0();

  const int n = JOBDIMS.nfb;
  const std::size_t N = static_cast<std::size_t>(n);
  std::vector<std::vector<double>> Q(static_cast<std::size_t>(nop), std::vector<double>(N * N));
  for (std::int32_t g = 1; g <= nop; ++g) image_matrix(g, Q[g - 1]);

  // Per type: the projector P, the overlap P' S P, its eigenvectors above the drop threshold.
  std::fill(X.begin(), X.end(), 0.0);
  std::vector<double> P(N * N), SP(N * N), A(N * N), w(N);
  std::vector<double> seval;
  int col = 0;
  for (std::int32_t t = 1; t <= ntyp; ++t) {
    std::fill(P.begin(), P.end(), 0.0);
    for (std::int32_t g = 1; g <= nop; ++g) {
      const double c = chi[(t - 1) + static_cast<std::size_t>(ntyp) * (g - 1)] / nop;
      for (std::size_t e = 0; e < N * N; ++e) P[e] += c * Q[g - 1][e];
    }
    for (std::size_t j = 0; j < N; ++j)
      for (std::size_t i = 0; i < N; ++i) {
        double s = 0.0;
        for (std::size_t k = 0; k < N; ++k) s += S[i + N * k] * P[k + N * j];
        SP[i + N * j] = s;
      }
    for (std::size_t j = 0; j < N; ++j)
      for (std::size_t i = 0; i < N; ++i) {
        double s = 0.0;
        for (std::size_t k = 0; k < N; ++k) s += P[k + N * i] * SP[k + N * j];
        A[i + N * j] = s;
      }
    int info = 0, lwork = -1;
    double qw;
    dsyev_("V", "U", &n, A.data(), &n, w.data(), &qw, &lwork, &info, 1, 1);
    lwork = static_cast<int>(qw);
    std::vector<double> work(static_cast<std::size_t>(lwork));
    dsyev_("V", "U", &n, A.data(), &n, w.data(), work.data(), &lwork, &info, 1, 1);
    if (info != 0) sym_fail("diagonalisation of a symmetry block of the overlap failed");
    std::int32_t cnt = 0;
    for (int k = n - 1; k >= 0; --k) {
      if (w[k] < drop) continue;
      const double f = 1.0 / std::sqrt(w[k]);
      for (std::size_t i = 0; i < N; ++i) {
        double s = 0.0;
        for (std::size_t q = 0; q < N; ++q) s += P[i + N * q] * A[q + N * k];
        X[i + N * col] = s * f;
      }
      ++col;
      ++cnt;
      isymso(col) = t;
      SEVAL(col) = w[k];
    }
    nbfsym(t) = cnt;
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
