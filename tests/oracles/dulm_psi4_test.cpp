// The dulm mode with the one-electron Hamiltonian guess against psi4's core-Hamiltonian guess:
// water in 6-31G** without symmetry (orbital energies and the occupied projector) and with its
// C2v symmetry switched on (symmetry-pure orbitals with psi4's occupations per irrep).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "oracles/dulm_job.h"
#include "symmetry/symjob.h"

namespace {

using namespace tarvex;
using namespace tarvex::dulmtest;
using tarvex::testing::run_command;
using tarvex::testing::ScratchDir;
using tarvex::testing::slurp;

// The assignment in front sets PYTHONPATH for that one command only. It is the interpreter and
// path that have_psi4 probes, so a passed probe holds for the scripts started with this prefix.
const std::string kPy = "PYTHONPATH=/usr/lib/x86_64-linux-gnu /usr/bin/python3 ";

// The reference is read from psi4.txt before load_job, because load_job makes the job directory
// the working directory and the relative name would no longer resolve.
TEST(DulmPsi4, WaterCoreGuessMatchesPsi4) {
  ScratchDir scratch;
  if (!have_psi4()) GTEST_SKIP() << "psi4 is not installed";
  ASSERT_TRUE(make_job("job", "--set iguess=0 --iprt 105=2")) << slurp("mkjob.log");
  ASSERT_EQ(run_tarvex("job"), 0) << slurp("job/out");
  EXPECT_NE(slurp("job/out").find("Occupied Orbitals- HF i.g."), std::string::npos);
  ASSERT_EQ(run_command(kPy + kSrc + "/tests/oracles/psi4_core.py " + kWater + " '6-31G**' 0 1 psi4.txt 5 >psi4.log 2>&1"), 0)
      << slurp("psi4.log");
  std::ifstream f("psi4.txt");
  double enuc = 0;
  int np = 0;
  // The first number is read only to step past it; np then sizes the energies and the square
  // matrix. A short or malformed file leaves the stream failed, which the assertion after the
  // loops catches.
  f >> enuc >> np;
  std::vector<double> e(np);
  for (auto& x : e) f >> x;
  Mat P(static_cast<std::size_t>(np) * np);
  for (int i = 1; i <= np; ++i)
    for (int j = 1; j <= np; ++j) f >> P[(i - 1) + static_cast<std::size_t>(np) * (j - 1)];
  ASSERT_TRUE(static_cast<bool>(f));

  load_job("job");
  const int n = JOBDIMS.nfb, nocc = JOBDIMS.nocc;
  ASSERT_EQ(n, np);
  ASSERT_EQ(nocc, 5);
  for (int i = 1; i <= n; ++i) EXPECT_NEAR(ORBENER(i), e[i - 1], 1e-10) << "orbital " << i;
  const Mat C = read_strip(6, n), S = read_strip(2, n);
  EXPECT_LT(orthonormality_error(C, S, n, n), 1e-10);
  // Projectors are compared instead of coefficients because an orbital's sign cancels in C C'. The
  // scaling by sqrt(S(i,i) S(j,j)) also cancels the normalisation of the basis functions: doubling
  // a function halves its coefficients and doubles the square root of its diagonal overlap.
  const Mat Q = scaled_projector(C, S, n, nocc);
  double d = 0.0;
  for (std::size_t k = 0; k < Q.size(); ++k) d = std::max(d, std::fabs(Q[k] - P[k]));
  EXPECT_LT(d, 1e-8);
  leave_job();
}

TEST(DulmPsi4, WaterC2vGivesPureOrbitalsWithPsi4Occupations) {
  ScratchDir scratch;
  if (!have_psi4()) GTEST_SKIP() << "psi4 is not installed";
  ASSERT_TRUE(make_job("job", "--set iguess=0")) << slurp("mkjob.log");
  ASSERT_EQ(run_command(kPy + kSrc + "/tests/oracles/dulm_core_sym.py " + kWater + " '6-31G**' c2v 5 psi4.txt >psi4.log 2>&1"), 0)
      << slurp("psi4.log");
  std::ifstream f("psi4.txt");
  int nirrep = 0;
  f >> nirrep;
  std::map<std::string, int> occ;
  for (int h = 0; h < nirrep; ++h) {
    std::string l;
    int k = 0;
    f >> l >> k;
    occ[l] = k;
  }
  std::vector<double> e(5);
  std::vector<std::string> lab(5);
  for (int i = 0; i < 5; ++i) f >> e[i] >> lab[i];
  ASSERT_TRUE(static_cast<bool>(f));

  // Give the job water's C2v group and a symmetry-adapted orthonormal basis.
  load_job("job");
  symtest::set_group(symtest::c2v(), 5);
  const int n = JOBDIMS.nfb;
  // The count must equal n, otherwise the adapted functions would not span the whole basis.
  ASSERT_EQ(symtest::install_x(symtest::projected_functions(symtest::c2v()), read_strip(2, n)), n);
  // The child process sees only what is saved in the job, and the return to the parent directory
  // makes the relative name "job" valid again.
  save_job();

  ASSERT_EQ(run_tarvex("job"), 0) << slurp("job/out");
  load_job("job");
  ASSERT_EQ(SYMFLAGS.isymm, 5) << "symmetry was switched off\n" << slurp("out");
  const int nocc = JOBDIMS.nocc;
  std::map<std::string, int> ours;
  for (int i = 1; i <= nocc; ++i) {
    // The type is used as a 1-based index into symnam just below, so a zero must stop the test
    // here.
    ASSERT_GE(isymmo(i), 1);
    ++ours[std::string(SYMTYPES.symnam(isymmo(i)).view().substr(0, 2))];
    EXPECT_NEAR(ORBENER(i), e[i - 1], 1e-10) << "orbital " << i;
    EXPECT_EQ(std::string(SYMTYPES.symnam(isymmo(i)).view().substr(0, 2)), lab[i - 1]) << "orbital " << i;
  }
  // Looking up a label that no occupied orbital had creates a zero entry, so an irrep listed with
  // occupation 0 compares correctly.
  for (const auto& [l, k] : occ) EXPECT_EQ(ours[l], k) << l;

  // Every orbital lies in its own type: X' S C has no weight on functions of another type.
  const Mat C = read_strip(6, n), S = read_strip(2, n), XT = read_strip(3, n);
  EXPECT_LT(orthonormality_error(C, S, n, n), 1e-10);
  // B(i,j) is the amplitude of orbital j on adapted function i. The squares are summed, so the
  // limit 1e-20 below means a stray amplitude of at most about 1e-10.
  const Mat B = ab(XT, ab(S, C, n, n, n), n, n, n);
  for (int j = 1; j <= n; ++j) {
    double off = 0.0;
    for (int i = 1; i <= n; ++i)
      if (isymso(i) != isymmo(j)) off += el(B, n, i, j) * el(B, n, i, j);
    EXPECT_LT(off, 1e-20) << "orbital " << j << " is not pure";
  }
  leave_job();
}

}  // namespace
