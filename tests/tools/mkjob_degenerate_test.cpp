// Jobs in groups with degenerate representations from the job maker, run through dulm with the
// one-electron guess: ammonia (C3v), methane (Td) and benzene (D6h) in 6-31G, methane also in
// cc-pVTZ (f functions). The partner functions block the one-electron Hamiltonian into equal
// partner blocks, the orbital energies are those of the job without symmetry, every degenerate
// level holds the partners of one representation, the occupations per representation restrict
// to psi4's occupations in its Abelian subgroup, and benzene's half-filled e2u level ends with
// the Abelian-rerun request.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "oracles/dulm_job.h"
#include "symmetry/symorbs.h"

namespace {

using namespace tarvex;
using namespace tarvex::dulmtest;
using tarvex::testing::run_command;
using tarvex::testing::ScratchDir;
using tarvex::testing::slurp;
using tarvex::testing::spit;

const std::string kPy = "PYTHONPATH=/usr/lib/x86_64-linux-gnu /usr/bin/python3 ";
std::string sym_data(const std::string& f) { return std::string(TARVEX_TEST_DATA) + "/symmetry/" + f; }

struct Molecule {
  const char* name;
  const char* abelian;  // psi4's name of the Abelian subgroup in the input frame
  int charge;
  bool rerun;           // the guess half-fills a degenerate level
  const char* basis = "6-31G";
  const char* basis_file = "6-31g.bas";
};

std::string label(const Molecule& m) {
  std::string b = m.basis;
  b.erase(std::remove_if(b.begin(), b.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }), b.end());
  return std::string(m.name) + (m.charge ? "_cation" : "") + (m.rerun ? "_rerun" : "") + "_" + b;
}

bool make_job_in(const Molecule& m, const std::string& dir, const std::string& extra) {
  const std::string cmd = std::string(TARVEX_MKJOB) + " --xyz " + sym_data(std::string(m.name) + ".xyz") +
                          " --basis-file " + TARVEX_TEST_DATA + "/basis/" + m.basis_file + " --basis '" + m.basis +
                          "' --dir " + dir + " --set iguess=0 --charge " + std::to_string(m.charge) + " " + extra +
                          " >mkjob.log 2>&1";
  return run_command(cmd) == 0;
}

class MkjobDegenerate : public ::testing::TestWithParam<Molecule> {
 protected:
  void TearDown() override { recio::close_all(); }
};

// Orbital energies of the job in dir after its run, sorted.
std::vector<double> energies(int nmo) {
  std::vector<double> e;
  for (int i = 1; i <= nmo; ++i) e.push_back(ORBENER(i));
  std::sort(e.begin(), e.end());
  return e;
}

// Lines of a text.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> v;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) v.push_back(l);
  return v;
}

// The images of the first nc columns of X under operation g, over the basis functions.
Mat images(const Mat& X, int nc, int g) {
  const int n = JOBDIMS.nfb;
  Mat Y(static_cast<std::size_t>(n) * nc, 0.0);
  for (int ia = 1; ia <= MOLDIMS.natom; ++ia) {
    const int ja = SYMOPS.iopmap(ia, SYMOPS.iopinv(g)), na = ATFUNCS.nbfa(ia);
    const int oa = ATFUNCS.ibfa(ia), oj = ATFUNCS.ibfa(ja);
    Mat q(static_cast<std::size_t>(nc) * na), p(q.size());
    for (int f = 0; f < na; ++f)
      for (int o = 0; o < nc; ++o) q[o + static_cast<std::size_t>(nc) * f] = X[(oa + f) + static_cast<std::size_t>(n) * o];
    ROTORBS(ia, q.data(), p.data(), g, nc);
    for (int f = 0; f < na; ++f)
      for (int o = 0; o < nc; ++o) Y[(oj + f) + static_cast<std::size_t>(n) * o] = p[o + static_cast<std::size_t>(nc) * f];
  }
  return Y;
}

TEST_P(MkjobDegenerate, DulmKeepsEnergiesAndTypesDegenerateLevels) {
  const Molecule m = GetParam();
  ScratchDir scratch(label(m));
  const std::string xyz = sym_data(std::string(m.name) + ".xyz"), lis = sym_data(std::string(m.name) + ".lis");
  ASSERT_TRUE(make_job_in(m, "c1", "")) << slurp("mkjob.log");
  ASSERT_EQ(run_tarvex("c1"), 0) << slurp("c1/out");
  load_job("c1");
  const int nmo1 = JOBDIMS.nmo;
  const std::vector<double> e1 = energies(nmo1);
  leave_job();

  ASSERT_TRUE(make_job_in(m, "sym", "--symmetry " + lis)) << slurp("mkjob.log");
  ASSERT_EQ(run_tarvex("sym"), 0) << slurp("sym/out");
  const std::string out = slurp("sym/out");
  load_job("sym");
  const int n = JOBDIMS.nfb, nmo = JOBDIMS.nmo, nocc = JOBDIMS.nocc, ntyp = SYMTYPES.nsymtyp;
  ASSERT_EQ(SYMOPS.nonabel, 1);
  ASSERT_EQ(nmo, nmo1);

  // The job maker's functions: orthonormal, one type each, the one-electron Hamiltonian without
  // blocks between types and with equal blocks for the partners of one representation.
  const Mat S = read_strip(2, n), H = read_strip(17, n), X = read_strip(1, n);
  EXPECT_LT(orthonormality_error(X, S, n, nmo), 1e-12);
  const Mat F = atb(X, ab(H, X, n, n, n), n, n, n);
  std::vector<int> off(ntyp + 2, 0);
  for (int t = 1; t <= ntyp; ++t) off[t + 1] = off[t] + nbfsym(t);
  ASSERT_EQ(off[ntyp + 1], nmo);
  double cross = 0.0, partner = 0.0;
  for (int j = 1; j <= nmo; ++j)
    for (int i = 1; i <= nmo; ++i)
      if (isymso(i) != isymso(j)) cross = std::max(cross, std::fabs(el(F, n, i, j)));
  for (int t = 1; t <= ntyp; ++t)
    for (int u = t + 1; u <= ntyp && SYMTYPES.mapirr(u) == SYMTYPES.mapirr(t); ++u) {
      ASSERT_EQ(nbfsym(u), nbfsym(t));
      for (int j = 1; j <= nbfsym(t); ++j)
        for (int i = 1; i <= nbfsym(t); ++i)
          partner = std::max(partner, std::fabs(el(F, n, off[t] + i, off[t] + j) - el(F, n, off[u] + i, off[u] + j)));
    }
  EXPECT_LT(cross, 1e-10);
  EXPECT_LT(partner, 1e-10);

  // Every function is carried into plus or minus itself by the Abelian subgroup's operations.
  double abel = 0.0;
  ASSERT_GE(ABELSUB.nabel, 2);
  for (int k = 1; k <= ABELSUB.nabel; ++k) {
    const Mat Y = images(X, nmo, ABELSUB.iabel(k));
    const Mat G = atb(X, ab(S, Y, n, n, nmo), n, nmo, nmo);
    for (int j = 1; j <= nmo; ++j)
      for (int i = 1; i <= nmo; ++i)
        abel = std::max(abel, std::fabs(std::fabs(el(G, nmo, i, j)) - (i == j ? 1.0 : 0.0)));
  }
  EXPECT_LT(abel, 1e-10);

  // The orbital energies of the job without symmetry.
  const std::vector<double> e = energies(nmo);
  for (int i = 0; i < nmo; ++i) EXPECT_NEAR(e[i], e1[i], 1e-10) << "orbital " << i + 1;

  // Pure orbitals; each degenerate level holds every partner of one representation equally often.
  const Mat C = read_strip(6, n), XT = read_strip(3, n);
  const Mat B = ab(XT, ab(S, C, n, n, n), n, n, n);
  for (int j = 1; j <= nmo; ++j) {
    ASSERT_GE(isymmo(j), 1) << "orbital " << j;
    double offw = 0.0;
    for (int i = 1; i <= n; ++i)
      if (isymso(i) != isymmo(j)) offw += el(B, n, i, j) * el(B, n, i, j);
    EXPECT_LT(offw, 1e-20) << "orbital " << j << " is not pure";
  }
  // The virtual orbitals are any basis of the complement: the levels of the occupied ones.
  std::vector<int> order(nocc);
  for (int i = 0; i < nocc; ++i) order[i] = i + 1;
  std::sort(order.begin(), order.end(), [](int a, int b) { return ORBENER(a) < ORBENER(b); });
  int degenerate = 0;
  for (int s = 0; s < nocc;) {
    int k = s + 1;
    while (k < nocc && ORBENER(order[k]) - ORBENER(order[s]) < 1e-8) ++k;
    const int rep = SYMTYPES.mapirr(isymmo(order[s]));
    std::map<int, int> per_type;
    for (int q = s; q < k; ++q) {
      EXPECT_EQ(SYMTYPES.mapirr(isymmo(order[q])), rep) << "level at " << ORBENER(order[s]);
      ++per_type[isymmo(order[q])];
    }
    if (m.rerun && k == nocc) EXPECT_LT(k - s, SYMOPS.irrdim(rep)) << "the highest level is not half-filled";
    else EXPECT_EQ(k - s, SYMOPS.irrdim(rep)) << "level at " << ORBENER(order[s]);
    for (const auto& [t, c] : per_type) EXPECT_EQ(c, 1) << SYMTYPES.symnam(t).trimmed();
    if (k - s > 1) ++degenerate;
    s = k;
  }
  EXPECT_GT(degenerate, 0);

  const std::vector<std::string> lines = lines_of(slurp("runflags"));
  ASSERT_GE(lines.size(), 3u);
  if (m.rerun) {
    // One partner of the highest occupied level occupied, the other not.
    EXPECT_EQ(idoabe, 1);
    EXPECT_EQ(lines[2], "          -1");
    EXPECT_NE(out.find("Restart calculation with Abelian point group\n"), std::string::npos) << out;
    EXPECT_NE(slurp("job.txt").find("Restart calculation with Abelian point group"), std::string::npos);
    EXPECT_EQ(out.find(" end of program dulm"), std::string::npos);
    leave_job();
    return;
  }
  EXPECT_EQ(idoabe, 0);
  EXPECT_EQ(lines[2], "           0");
  EXPECT_EQ(SYMFLAGS.isymm, 1) << "symmetry was switched off\n" << out;
  EXPECT_EQ(out.find("not symmetric"), std::string::npos) << out;
  EXPECT_NE(out.find(" end of program dulm"), std::string::npos);

  // Occupied orbitals per representation, restricted to psi4's Abelian subgroup.
  std::vector<int> occ(SYMOPS.nirrep + 1, 0);
  for (int i = 1; i <= nocc; ++i) ++occ[SYMTYPES.mapirr(isymmo(i))];
  leave_job();
  if (!have_psi4()) GTEST_SKIP() << "psi4 is not installed";
  ASSERT_EQ(run_command(kPy + kSrc + "/tests/oracles/symmetry_correlation.py " + lis + " " + xyz + " " + m.abelian +
                        " corr.txt >psi4.log 2>&1"),
            0)
      << slurp("psi4.log");
  ASSERT_EQ(run_command(kPy + kSrc + "/tests/oracles/dulm_core_sym.py " + xyz + " '" + m.basis + "' " + m.abelian + " " +
                        std::to_string(nocc) + " psi4.txt >>psi4.log 2>&1"),
            0)
      << slurp("psi4.log");
  std::ifstream cf("corr.txt"), pf("psi4.txt");
  int nab = 0, nab2 = 0;
  cf >> nab;
  std::vector<std::string> ab_label(nab);
  for (auto& l : ab_label) cf >> l;
  std::vector<int> expect(nab, 0);
  for (int r = 1; r <= SYMOPS.nirrep; ++r) {
    std::string name;
    int dim = 0;
    cf >> name >> dim;
    ASSERT_EQ(dim, SYMOPS.irrdim(r)) << name;
    ASSERT_EQ(occ[r] % dim, 0) << name;
    for (int h = 0; h < nab; ++h) {
      int k = 0;
      cf >> k;
      expect[h] += occ[r] / dim * k;
    }
  }
  ASSERT_TRUE(static_cast<bool>(cf));
  pf >> nab2;
  ASSERT_EQ(nab2, nab);
  std::map<std::string, int> psi4_occ;
  for (int h = 0; h < nab; ++h) {
    std::string l;
    int k = 0;
    pf >> l >> k;
    psi4_occ[l] = k;
  }
  ASSERT_TRUE(static_cast<bool>(pf));
  for (int h = 0; h < nab; ++h) EXPECT_EQ(expect[h], psi4_occ[ab_label[h]]) << ab_label[h];
}

INSTANTIATE_TEST_SUITE_P(Molecules, MkjobDegenerate,
                         ::testing::Values(Molecule{"nh3", "cs", 0, false}, Molecule{"ch4", "d2", 0, false},
                                           Molecule{"benzene", "d2h", 2, false}, Molecule{"benzene", "d2h", 0, true},
                                           Molecule{"ch4", "d2", 0, false, "cc-pVTZ", "cc-pvtz.bas"}),
                         [](const auto& info) { return label(info.param); });

}  // namespace

namespace {

std::string join(const std::vector<std::string>& v, std::size_t from, std::size_t to) {
  std::string s;
  for (std::size_t i = from; i < to; ++i) s += v[i] + "\n";
  return s;
}

// Ammonia's file cut down to C3 (E, C3, C3^2) with the given representation section.
std::string c3_file(const std::string& reps) {
  const auto v = lines_of(slurp(sym_data("nh3.lis")));
  return join(v, 0, 6) + "Point group symmetry C3\nNumber of symmetry operations 3\n" + join(v, 8, 20) + reps;
}

// Ammonia's file with another representation section (after the operations).
std::string nh3_file(const std::string& reps) {
  const auto v = lines_of(slurp(sym_data("nh3.lis")));
  return join(v, 0, 32) + reps;
}

const char* kC3vChars[] = {"1 1 1 1 1 1", "1 1 1 -1 -1 -1", "2 -1 -1 0 0 0"};

TEST(MkjobDegenerateFiles, OneTypePerRepresentationOrOnePerPartner) {
  ScratchDir scratch;
  const std::string xyz = sym_data("nh3.xyz");
  // A complex pair of C3 held as one real two-dimensional representation: its partners cannot
  // be told apart by real functions, so it takes a single type.
  spit("c3_pairs.lis", c3_file("Number of irreducible representations 2\n1 2\nCharacter table\nA 1\n1 1 1\n"
                               "Ea 1\n2 -1 -1\nEb 1\n2 -1 -1\n"));
  spit("c3_one.lis", c3_file("Number of irreducible representations 2\n1 2\nCharacter table\nA 1\n1 1 1\n"
                             "Ea 2\n2 -1 -1\nEb 0\n2 -1 -1\n"));
  spit("c3v_one.lis", nh3_file(std::string("Number of irreducible representations 3\n1 1 2\nCharacter table\nA1 1\n") +
                               kC3vChars[0] + "\nA2 1\n" + kC3vChars[1] + "\nEa 2\n" + kC3vChars[2] + "\nEb 0\n" +
                               kC3vChars[2] + "\n"));
  spit("c3v_badchars.lis", nh3_file(std::string("Number of irreducible representations 3\n1 1 2\nCharacter table\nA1 1\n") +
                                    kC3vChars[0] + "\nA2 1\n" + kC3vChars[1] + "\nEa 1\n2 1 1 0 0 0\nEb 1\n2 1 1 0 0 0\n"));
  spit("c3v_notype.lis", nh3_file(std::string("Number of irreducible representations 3\n1 1 2\nCharacter table\nA1 1\n") +
                                  kC3vChars[0] + "\nA2 0\n" + kC3vChars[1] + "\nEa 1\n" + kC3vChars[2] + "\nEb 1\n" +
                                  kC3vChars[2] + "\n"));
  struct Case {
    const char* file;
    const char* needle;  // empty: the job is made
  } cases[] = {
      {"c3_pairs.lis", "has no real partner functions: give it one symmetry type"},
      {"c3v_badchars.lis", "are not those of an irreducible representation"},
      {"c3v_notype.lis", "representation 2 of"},
      {"c3_one.lis", ""},
      {"c3v_one.lis", ""},
  };
  for (const auto& c : cases) {
    std::filesystem::remove_all("job");
    const bool made = make_job("job", std::string("--set iguess=0 --symmetry ") + c.file, xyz, "6-31G");
    const std::string log = slurp("mkjob.log");
    if (*c.needle) {
      EXPECT_FALSE(made) << c.file;
      EXPECT_NE(log.find(c.needle), std::string::npos) << c.file << "\n" << log;
      EXPECT_FALSE(std::filesystem::exists("job")) << c.file;
      continue;
    }
    ASSERT_TRUE(made) << c.file << "\n" << log;
    // One type holds both partners of E, and dulm keeps the group.
    ASSERT_EQ(run_tarvex("job"), 0) << slurp("job/out");
    const std::string out = slurp("job/out");
    load_job("job");
    EXPECT_EQ(SYMFLAGS.isymm, 1) << c.file;
    const int ntyp = SYMTYPES.nsymtyp;
    EXPECT_EQ(SYMTYPES.symnam(ntyp).trimmed(), "E") << c.file;
    EXPECT_EQ(nbfsym(ntyp), 8) << c.file;
    EXPECT_EQ(out.find("not symmetric"), std::string::npos) << c.file << "\n" << out;
    EXPECT_NE(out.find(" end of program dulm"), std::string::npos) << c.file;
    leave_job();
  }
}

}  // namespace
