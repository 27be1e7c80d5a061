// Symmetry-pure trial orbitals, orbital labels, occupations by type and the symmetry error of
// the overlap, for water (C2v) and ethylene (D2h) in 6-31G**, with psi4's symmetry-adapted
// functions as X and psi4's SCF orbitals.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "files/strip_store.h"
#include "frame/memory.h"
#include "recio/recio.h"
#include "state/blocks.h"
#include "support/scratch.h"
#include "symmetry/symjob.h"
#include "symmetry/symig.h"
#include "symmetry/sympop.h"
#include "symmetry/symsetup.h"

namespace tarvex {
namespace {

using symtest::at;
using symtest::Mat;

// Checks the symmetry code against psi4: overlap error, orbital labels, purification of mixed
// orbitals and occupations per type. psi4_reference fills this record from a text file, and the
// test rescales its data to the job's basis functions before installing the group and the symmetry
// functions X. The steps share the global state blocks and the strips, so their order matters:
// group, then X, then labels, then purification, then populations. Irreps count from 0 here and
// from 1 in the state blocks.
struct Psi4Sym {
  int nbf = 0, nirrep = 0, nocc = 0;
  std::vector<std::string> label;
  std::vector<int> nso, docc;
  std::vector<double> d;           // psi4's self-overlaps
  Mat S;                            // psi4's AO overlap
  std::vector<Mat> U;               // AO x nso per irrep
  std::vector<double> e;            // orbital energies, ascending
  std::vector<int> irrep;           // 0-based
  Mat C;                            // orbitals over psi4's AOs
};

// Returns false when psi4 cannot be imported, the script fails or the file ends early; the caller
// skips the test in each case. The reads must follow the file's order, since the header's counts
// size the arrays that come after it. It works on relative names, so it is called before the test
// moves into the job directory.
bool psi4_reference(const std::string& xyz, const std::string& group, Psi4Sym& r) {
  if (testing::run_command("PYTHONPATH=/usr/lib/x86_64-linux-gnu /usr/bin/python3 -c 'import psi4' "
                           ">/dev/null 2>&1") != 0)
    return false;
  const std::string cmd = "PYTHONPATH=/usr/lib/x86_64-linux-gnu /usr/bin/python3 " + std::string(TARVEX_SOURCE_DIR) +
                          "/tests/oracles/symmetry_psi4.py " + xyz + " '6-31G**' " + group + " psi4.txt >psi4.log 2>&1";
  if (testing::run_command(cmd) != 0) return false;
  std::ifstream in("psi4.txt");
  in >> r.nbf >> r.nirrep >> r.nocc;
  const int n = r.nbf;
  r.label.resize(r.nirrep);
  r.nso.resize(r.nirrep);
  r.docc.resize(r.nirrep);
  for (int h = 0; h < r.nirrep; ++h) in >> r.label[h] >> r.nso[h] >> r.docc[h];
  r.d.resize(n);
  for (auto& x : r.d) in >> x;
  r.S.resize(static_cast<std::size_t>(n) * n);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) in >> at(r.S, n, i, j);
  r.U.resize(r.nirrep);
  for (int h = 0; h < r.nirrep; ++h) {
    r.U[h].resize(static_cast<std::size_t>(n) * r.nso[h]);
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= r.nso[h]; ++j) in >> at(r.U[h], n, i, j);
  }
  r.e.resize(n);
  r.irrep.resize(n);
  for (int i = 0; i < n; ++i) in >> r.e[i] >> r.irrep[i];
  r.C.resize(static_cast<std::size_t>(n) * n);
  // Orbitals are stored one after another, so the orbital index is the outer loop here, unlike in
  // the row-wise reads of S and U above.
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i) in >> at(r.C, n, i, j);
  return static_cast<bool>(in);
}

struct Case {
  const char* name;
  const char* group;
  bool all_orbitals;  // symmetrise all orbitals (else the occupied ones only)
};

class SymmetryPsi4 : public ::testing::TestWithParam<Case> {
 protected:
  // A failing ASSERT leaves the test body before its recio::close(6), so units still open are
  // closed here.
  void TearDown() override { recio::close_all(); }
};

TEST_P(SymmetryPsi4, PureOrbitalsLabelsOccupationsAndOverlapSymmetry) {
  const Case cs = GetParam();
  testing::ScratchDir scratch(cs.name);
  std::string xyz;
  if (std::string(cs.name) == "water") {
    xyz = std::string(TARVEX_SOURCE_DIR) + "/examples/water/water.xyz";
  } else {
    testing::spit("mol.xyz", symtest::kEthyleneXyz);
    xyz = (scratch.path() / "mol.xyz").string();
  }
  ASSERT_TRUE(symtest::make_job(xyz, "job")) << testing::slurp("mkjob.log");
  Psi4Sym ref;
  if (!psi4_reference(xyz, cs.group, ref)) GTEST_SKIP() << "psi4 is not available: " << testing::slurp("psi4.log");
  std::filesystem::current_path("job");
  symtest::load_job();
  const int n = JOBDIMS.nfb;
  ASSERT_EQ(n, ref.nbf);
  recio::OpenSpec out;
  out.file = "out";
  out.status = "replace";
  out.form = "formatted";
  ASSERT_EQ(recio::open(6, out), 0);

  // psi4's functions are ours scaled by sqrt(d): same overlap after the scaling.
  const Mat S = symtest::read_strip(2, n);
  double worst = 0.0;
  // Dividing by sqrt(d_i d_j) normalises psi4's functions: with d_i = 4 and d_j = 1, an overlap of
  // 1.0 becomes 0.5. A different function order would also show up here, before it could confuse
  // the later checks.
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j)
      worst = std::max(worst, std::fabs(at(S, n, i, j) - at(ref.S, n, i, j) / std::sqrt(ref.d[i - 1] * ref.d[j - 1])));
  ASSERT_LT(worst, 1e-8) << "basis functions do not match psi4's";

  // The group's operations by hand, the types named and ordered as psi4's irreps.
  symtest::SignGroup g = std::string(cs.group) == "c2v" ? symtest::c2v() : symtest::d2h();
  {
    symtest::SignGroup ordered = g;
    ordered.irreps = ref.label;
    ordered.parity.clear();
    // Parity rows are picked in the order of psi4's labels, so type h + 1 means psi4's irrep h
    // from here on. A label the group lacks adds no row, and the size check below then fails.
    for (const auto& l : ref.label)
      for (std::size_t h = 0; h < g.irreps.size(); ++h)
        if (g.irreps[h] == l) ordered.parity.push_back(g.parity[h]);
    ASSERT_EQ(ordered.parity.size(), g.parity.size());
    g = ordered;
  }
  symtest::set_group(g, 5);
  std::vector<Mat> sets(ref.nirrep);
  for (int h = 0; h < ref.nirrep; ++h) {
    sets[h] = ref.U[h];
    // Coefficients scale the opposite way to the functions: with d = 4, psi4's function is twice
    // ours, so a coefficient of 0.3 becomes 0.6.
    for (int j = 1; j <= ref.nso[h]; ++j)
      for (int i = 1; i <= n; ++i) at(sets[h], n, i, j) *= std::sqrt(ref.d[i - 1]);
  }
  ASSERT_EQ(symtest::install_x(sets, S), n);
  for (int h = 0; h < ref.nirrep; ++h) EXPECT_EQ(nbfsym(h + 1), ref.nso[h]);

  // SYMERR of the overlap.
  double err = 1.0;
  // err starts at 1.0 so that a call which leaves it untouched fails the limit.
  SYMERR(0, S.data(), err);
  EXPECT_LT(err, 1e-20);

  // psi4's orbitals over our functions; GETMOSY labels them with psi4's irreps.
  Mat C = ref.C;
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i) at(C, n, i, j) *= std::sqrt(ref.d[i - 1]);
  const Mat XT = symtest::read_strip(3, n);
  // b = XT S C expresses the orbitals in the symmetry functions, where a pure orbital has weight
  // in the rows of one type only. GETMOSY labels the orbitals from these weights.
  const Mat b = symtest::mul(XT, n, n, false, symtest::mul(S, n, n, false, C, n, n, false), n, n, false);
  GETMOSY(1, n, b.data());
  for (int i = 1; i <= n; ++i) EXPECT_EQ(isymmo(i), ref.irrep[i - 1] + 1) << "orbital " << i;

  // Mix orbitals of different irreps within the occupied and within the virtual space.
  const int nocc = JOBDIMS.nocc;
  ASSERT_EQ(nocc, ref.nocc);
  Mat Cmix = C;
  const double th = 1e-3;
  for (int i = 1; i < n; ++i) {
    // The pair (nocc, nocc + 1) is skipped because rotating it would mix occupied with virtual
    // orbitals and change the density compared below. Pairs of equal irrep are skipped because
    // their rotation adds no impurity.
    if ((i == nocc) || ref.irrep[i - 1] == ref.irrep[i]) continue;
    for (int k = 1; k <= n; ++k) {
      // Both old values are read before either is overwritten, which keeps the step a true
      // rotation and the orbitals orthonormal. An angle of 1e-3 puts about 1e-6 of squared weight
      // in the wrong type, far above the 1e-20 allowed after purification.
      const double x = at(Cmix, n, k, i), y = at(Cmix, n, k, i + 1);
      at(Cmix, n, k, i) = std::cos(th) * x + std::sin(th) * y;
      at(Cmix, n, k, i + 1) = -std::sin(th) * x + std::cos(th) * y;
    }
  }
  const std::int32_t norb = cs.all_orbitals ? n : nocc;
  WRSTRIP(n, n, 6, 0, Cmix.data());
  const std::int32_t nlab = n;
  ZSYMIGXV(norb, nlab, ref.e.data());
  // No work array may remain registered after the call.
  EXPECT_EQ(MEMTAB.narrays, 0);
  EXPECT_EQ(SYMFLAGS.isymm, 5) << "symmetry was switched off";
  const Mat c23 = symtest::read_strip(23, cs.all_orbitals ? n : n);
  const Mat c6 = symtest::read_strip(6, norb);
  std::map<int, int> occ_by_type;
  for (int i = 1; i <= nlab; ++i) {
    const int t = isymmo(i);
    ASSERT_GE(t, 1);
    double off = 0.0;
    // Rows of strip 23 are symmetry functions, so the squares of the rows whose type differs from
    // the orbital's add up to its impurity.
    for (int k = 1; k <= n; ++k)
      if (isymso(k) != t) off += at(c23, n, k, i) * at(c23, n, k, i);
    EXPECT_LT(off, 1e-20) << "orbital " << i << " is not pure";
    if (i <= nocc) ++occ_by_type[t];
  }
  for (int h = 0; h < ref.nirrep; ++h) EXPECT_EQ(occ_by_type[h + 1], ref.docc[h]) << ref.label[h];
  double pworst = 0.0;
  for (int k = 1; k <= n; ++k)
    for (int l = 1; l <= n; ++l) {
      double p0 = 0.0, p1 = 0.0;
      for (int i = 1; i <= nocc; ++i) {
        // p0 comes from the unmixed orbitals. Rotations inside the occupied space leave this sum
        // unchanged, so purification must bring the same density back.
        p0 += at(C, n, k, i) * at(C, n, l, i);
        p1 += at(c6, n, k, i) * at(c6, n, l, i);
      }
      pworst = std::max(pworst, std::fabs(p0 - p1));
    }
  EXPECT_LT(pworst, 1e-10);

  // Occupations per type equal psi4's doubly occupied counts.
  SHELLS.nshl = 1;
  // One shell holds the occupied orbitals and 0 marks the virtual ones. With fi(1) = 1.0 the
  // populations count orbitals, not electrons: an irrep with three doubly occupied orbitals must
  // give 3, not 6.
  for (int i = 1; i <= n; ++i) SHELLS.ishorb(i) = i <= nocc ? 1 : 0;
  FABCOEF.fi(1) = 1.0;
  const std::int32_t nrow = SYMTYPES.nsymtyp + 1, ncol = 2, flag = 1;
  std::vector<double> a(static_cast<std::size_t>(n) * n), P(static_cast<std::size_t>(nrow) * ncol);
  const std::int32_t ntr = JOBDIMS.ntrans;
  POPSYM(ntr, 9.999999974752427e-07, a.data(), P.data(), nrow, ncol, flag);
  // P is stored by columns with nrow rows, so P[h] is the first column's entry for type h + 1.
  for (int h = 0; h < ref.nirrep; ++h) EXPECT_NEAR(P[h], ref.docc[h], 1e-10) << ref.label[h];

  // The whole check with the table and the overlap and density test keeps the group.
  ZPOPSYM(ntr, 0);
  EXPECT_EQ(SYMFLAGS.isymm, 5);
  EXPECT_EQ(SYMTYPES.nsymtyp, ref.nirrep);
  // Unit 6 is closed before the file is read back, so that the table is completely written.
  recio::close(6);
  const std::string text = testing::slurp("out");
  EXPECT_NE(text.find("  Irreducible     Total no   No of occupied orbitals \n"), std::string::npos);
  for (int h = 0; h < ref.nirrep; ++h) {
    char row[64];
    std::snprintf(row, sizeof row, "  %-8s       %5d  %9d\n", ref.label[h].c_str(), ref.nso[h], ref.docc[h]);
    EXPECT_NE(text.find(row), std::string::npos) << row << text;
  }
  EXPECT_EQ(text.find("not symmetric"), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(Molecules, SymmetryPsi4,
                         ::testing::Values(Case{"water", "c2v", true}, Case{"ethylene", "d2h", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarvex
