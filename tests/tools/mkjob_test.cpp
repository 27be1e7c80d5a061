// The job maker against psi4: a prepared job holds an orthonormalising X, the nuclear
// repulsion energy, and a one-electron Hamiltonian whose eigenvalues in the orthonormal basis
// are psi4's core-Hamiltonian guess orbital energies.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "files/datafile.h"
#include "files/strip_store.h"
#include "frame/scratch.h"
#include "recio/recio.h"
#include "state/blocks.h"
#include "support/scratch.h"

// LAPACK's symmetric eigenvalue routine. The two trailing sizes are the hidden lengths that
// Fortran expects for the character arguments.
extern "C" void dsyev_(const char*, const char*, const int*, double*, const int*, double*, double*,
                       const int*, int*, std::size_t, std::size_t);

namespace {

using tarvex::testing::ScratchDir;
using tarvex::testing::have_program;
using tarvex::testing::run_command;
using tarvex::testing::slurp;

const std::string kSrc = TARVEX_SOURCE_DIR;
const std::string kMkjob = TARVEX_MKJOB;

// The set name follows from the file name: 6-31g.bas gives 6-31G**, and anything else is taken as
// cc-pVTZ. The set name is quoted to keep its asterisks from the shell. Each call overwrites
// mkjob.log, so read it before the next run.
std::string mkjob_cmd(const std::string& dir, const std::string& basis, const std::string& extra = "") {
  return kMkjob + " --xyz " + kSrc + "/examples/water/water.xyz --basis-file " + kSrc +
         "/tests/data/basis/" + basis + " --basis '" + (basis == "6-31g.bas" ? "6-31G**" : "cc-pVTZ") +
         "' --dir " + dir + " " + extra + " >mkjob.log 2>&1";
}

// Eigenvalues of the symmetric n by n matrix a, in ascending order. The matrix is taken by value
// because dsyev overwrites it.
std::vector<double> eigenvalues(std::vector<double> a, int n) {
  std::vector<double> w(n);
  int info = 0, lwork = -1;
  double q;
  // With lwork = -1 this call only asks for the best workspace size, returned in q; the second
  // call does the work.
  dsyev_("N", "U", &n, a.data(), &n, w.data(), &q, &lwork, &info, 1, 1);
  lwork = static_cast<int>(q);
  std::vector<double> work(lwork);
  dsyev_("N", "U", &n, a.data(), &n, w.data(), work.data(), &lwork, &info, 1, 1);
  return w;
}

struct Psi4Ref {
  double enuc = 0;
  std::vector<double> e;
};

// False means the script failed or wrote fewer numbers than its own count announced. The caller
// probes for psi4 first, so it treats this as a failure and not as a reason to skip.
bool psi4_reference(const std::string& basis, Psi4Ref& ref) {
  const std::string cmd = "PYTHONPATH=/usr/lib/x86_64-linux-gnu /usr/bin/python3 " + kSrc +
                          "/tests/oracles/psi4_core.py " + kSrc + "/examples/water/water.xyz '" + basis +
                          "' 0 1 psi4.txt >psi4.log 2>&1";
  if (run_command(cmd) != 0) return false;
  std::ifstream f("psi4.txt");
  int n = 0;
  f >> ref.enuc >> n;
  ref.e.resize(n);
  for (auto& x : ref.e) f >> x;
  return static_cast<bool>(f);
}

class MkjobPsi4 : public ::testing::TestWithParam<std::pair<const char*, const char*>> {};

TEST_P(MkjobPsi4, OrthonormalBasisAndCoreHamiltonianMatchPsi4) {
  ScratchDir scratch;
  const auto [file, name] = GetParam();
  // Comes before the psi4 probe, so a job maker that fails is reported even where psi4 is not
  // installed.
  ASSERT_EQ(run_command(mkjob_cmd("job", file)), 0) << slurp("mkjob.log");
  if (run_command("PYTHONPATH=/usr/lib/x86_64-linux-gnu /usr/bin/python3 -c 'import psi4' 2>/dev/null") != 0)
    GTEST_SKIP() << "psi4 is not installed";
  Psi4Ref ref;
  ASSERT_TRUE(psi4_reference(name, ref)) << slurp("psi4.log");

  // The job's files are found relative to the working directory, so this has to precede the reads
  // below.
  std::filesystem::current_path("job");
  tarvex::recio::close_all();  // units of an earlier case may still be connected
  tarvex::READIT();
  tarvex::INITIO();
  const int n = tarvex::JOBDIMS.nfb;
  // Must stop the test on a mismatch, because the last loop indexes both lists with the same k.
  ASSERT_EQ(n, static_cast<int>(ref.e.size()));
  EXPECT_NEAR(tarvex::ENERGIES(2), ref.enuc, 1e-10);

  // Square matrices stored by columns: strip 2 is the overlap, 17 the one-electron Hamiltonian and
  // 1 the orthonormalising X.
  std::vector<double> S(n * n), H(n * n), X(n * n);
  tarvex::RDSTRIP(n, n, 2, 0, S.data());
  tarvex::RDSTRIP(n, n, 17, 0, H.data());
  tarvex::RDSTRIP(n, n, 1, 0, X.data());
  // Zero-based columns of X for the functions with a positive type; isymso itself counts from 1.
  std::vector<int> use;
  for (int i = 1; i <= n; ++i)
    if (tarvex::isymso(i) > 0) use.push_back(i - 1);
  const int m = static_cast<int>(use.size());
  ASSERT_EQ(m, tarvex::JOBDIMS.nmo);

  // X' S X and X' H X over the usable functions.
  std::vector<double> xsx(m * m), xhx(m * m);
  double dev = 0;
  for (int a = 0; a < m; ++a)
    for (int b = 0; b < m; ++b) {
      long double s = 0, h = 0;
      for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
          // The same product of X elements weights both matrices, so one pass over i and j gives
          // both sums.
          const double xx = X[i + use[a] * n] * X[j + use[b] * n];
          s += xx * S[i + j * n];
          h += xx * H[i + j * n];
        }
      xsx[a + b * m] = static_cast<double>(s);
      xhx[a + b * m] = static_cast<double>(h);
      dev = std::max(dev, std::abs(xsx[a + b * m] - (a == b ? 1.0 : 0.0)));
    }
  // The energies depend on this: eigenvalues of X' H X solve the problem with overlap S only if X'
  // S X is the unit matrix.
  EXPECT_LT(dev, 1e-12);
  const auto e = eigenvalues(xhx, m);
  ASSERT_EQ(m, n) << "psi4 keeps every function of this basis";
  // dsyev returns ascending values, so the reference list must be in ascending order too.
  for (int k = 0; k < m; ++k) EXPECT_NEAR(e[k], ref.e[k], 1e-10) << "orbital " << k + 1;
}

INSTANTIATE_TEST_SUITE_P(Water, MkjobPsi4,
                         ::testing::Values(std::make_pair("6-31g.bas", "6-31G**"),
                                           std::make_pair("cc-pvtz.bas", "cc-pVTZ")),
                         [](const auto& info) {
                           return std::string(info.param.first).substr(0, 4) == "6-31" ? std::string("b631gss")
                                                                                     : std::string("ccpvtz");
                         });

// The two jobs differ only in their directory name, so this also requires that the name does not
// get into the compared files.
TEST(Mkjob, SameJobTwiceGivesIdenticalFiles) {
  ScratchDir scratch;
  ASSERT_EQ(run_command(mkjob_cmd("a", "6-31g.bas")), 0) << slurp("mkjob.log");
  ASSERT_EQ(run_command(mkjob_cmd("b", "6-31g.bas")), 0) << slurp("mkjob.log");
  for (const char* f : {"fort.50", "fort.81", "fort.12", "nextex"}) {
    const std::string a = slurp(std::string("a/") + f), b = slurp(std::string("b/") + f);
    // Two empty strings would compare equal, so the content is checked first. The comparison below
    // uses EXPECT_TRUE to keep whole files out of the failure message.
    EXPECT_FALSE(a.empty()) << f;
    EXPECT_TRUE(a == b) << f << " differs";
  }
}

TEST(Mkjob, BadInputGivesMessageAndNoJob) {
  ScratchDir scratch;
  // Announces 201 atoms but lists none, so the limit of 200 has to be reported from the count
  // line.
  tarvex::testing::spit("big.xyz", "201\n\n");
  tarvex::testing::spit("xe.xyz", "1\n\nXe 0 0 0\n");
  const std::string xyz = kSrc + "/examples/water/water.xyz";
  const std::string bas = kSrc + "/tests/data/basis/6-31g.bas";
  // Neutral water has 10 electrons: multiplicity 2 needs an odd number, and charge 11 would leave
  // 10 - 11 = -1. Xe is a real element but has no entry in the basis file, so that message comes
  // from the basis lookup.
  struct Case {
    std::string args, needle;
  } cases[] = {
      {"--xyz missing.xyz --basis-file " + bas + " --basis 6-31G", "missing.xyz"},
      {"--xyz " + xyz + " --basis-file missing.bas --basis 6-31G", "missing.bas"},
      {"--xyz xe.xyz --basis-file " + bas + " --basis 6-31G", "not found for atom"},
      {"--xyz " + xyz + " --basis-file " + bas + " --basis 6-31G --mult 2", "do not fit"},
      {"--xyz " + xyz + " --basis-file " + bas + " --basis 6-31G --charge 11", "do not fit"},
      {"--xyz big.xyz --basis-file " + bas + " --basis 6-31G", "at most 200"},
  };
  for (const auto& c : cases) {
    EXPECT_NE(run_command(kMkjob + " " + c.args + " --dir job >log 2>&1"), 0) << c.args;
    EXPECT_NE(slurp("log").find(c.needle), std::string::npos) << c.args << "\n" << slurp("log");
    EXPECT_FALSE(std::filesystem::exists("job")) << c.args;
    // A job may be refused after work has begun, so names with "partial" are looked for as well as
    // the final directory.
    for (const auto& e : std::filesystem::directory_iterator("."))
      EXPECT_EQ(e.path().filename().string().find("partial"), std::string::npos) << c.args;
  }
}

}  // namespace
