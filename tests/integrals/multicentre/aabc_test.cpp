// The older <aa|bc> class against libint2, alone over whole matrices (as the full-matrix driver
// runs it) and through the package entry in strip mode.
//
// The class takes the quartets (aa|bc) with the bra pair on one atom a and the ket pair on two
// different atoms b and c, a any atom (b or c included), each unordered ket shell pair once. At
// levj 4 every ket pair of unit 87 is strong (cut(21) = cut(24) = 0), so J gets (aa|bc) for every
// bra atom; libint2's side is every ordered quartet (ab|cd) with a = b, c != d and its mirror
// c = d, a != b (atoms). K gets only the combinations whose bra atom is b or c of a marked pair
// (levk 2): the quartets with three shells on one atom and one on another, all their orders.
//
// The two- and three-centre Boys values come from the linearly interpolated table (about 1e-9
// relative): the tolerance is relative to the largest element of the contribution.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "frame/memory.h"
#include "integrals/driver/drivers.h"
#include "integrals/driver/mkfock.h"
#include "integrals/multicentre/aabc.h"
#include "integrals/support/class_job.h"
#include "recio/recio.h"
#include "support/output.h"
#include "support/package_words.h"
#include "support/scratch.h"

namespace tarvex::testing {
namespace {

bool aabc_quartet(int a, int b, int c, int d) { return (a == b && c != d) || (c == d && a != b); }

double max_abs(const Mat& a) {
  double m = 0.0;
  for (double x : a) m = std::max(m, std::fabs(x));
  return m;
}
double rel_dev(const Mat& got, const Mat& want) {
  EXPECT_EQ(got.size(), want.size());
  double d = 0.0;
  for (std::size_t i = 0; i < got.size(); ++i) d = std::max(d, std::fabs(got[i] - want[i]));
  return d / max_abs(want);
}
Mat minus(const Mat& a, const Mat& b) {
  Mat r(a.size());
  for (std::size_t i = 0; i < a.size(); ++i) r[i] = a[i] - b[i];
  return r;
}

// Every ket pair strong, primitive cut-offs tight, every atom pair marked.
ClassRun strong(int levj, int levk, int mode) {
  ClassRun r;
  r.levj = levj, r.levk = levk, r.mode = mode;
  r.mark_all = true;
  r.cuts = {{21, 0.0}, {24, 0.0}};
  return r;
}

// The class alone over whole matrices with the full-matrix driver's settings (one strip block of
// every atom), then its finish: atom blocks added, M + M', the main program's order.
// With out_file the output goes to "out" in the job's directory.
// trunk_words > 0 cuts the work trunk to that many words.
JK class_alone(ClassJob& job, const Mat& d, const ClassRun& r, bool out_file = false,
               std::int32_t trunk_words = 0) {
  const auto back = std::filesystem::current_path();
  job.prepare_only(d, r);
  if (out_file) to_out_file();
  const int n = JOBDIMS.nfb, natom = MOLDIMS.natom, njk = JKLIST.njk;
  const std::int32_t mode = INTMODE.w94_1(4);
  INTMODE.w94_1(4) = 1;
  GhgpCall c;
  ghgp_begin(0, c);
  INTMODE.w94_1(4) = mode;
  if (trunk_words > 0) ATEICTL.ntrunk = trunk_words;
  const std::size_t nn = static_cast<std::size_t>(n) * n, nb = ATOMORBS.nbfat;
  double *den = bw_real(c.iden), *f = bw_real(c.iaojk), *fa = bw_real(c.iatjk);
  RDSTRIP(n, n, 5, 0, den);
  SWAPMAT(den);
  std::fill(f, f + njk * nn, 0.0);
  std::fill(fa, fa + njk * nb * nb * natom, 0.0);
  auto blk = [&](int a, int i, int j) { return (i - 1) + nb * ((j - 1) + nb * (a - 1)); };
  auto el = [&](int a, int i, int j) {
    return (ATFUNCS.ibfa(a) + i - 1) + n * static_cast<std::size_t>(ATFUNCS.ibfa(a) + j - 1);
  };
  double* dena = bw_real(c.idena);
  for (int a = 1; a <= natom; ++a)
    for (int j = 1; j <= ATFUNCS.nbfa(a); ++j)
      for (int i = 1; i <= ATFUNCS.nbfa(a); ++i) dena[blk(a, i, j)] = den[el(a, i, j)];
  STRIPPOS.iatlo = 1;
  STRIPPOS.iathi = natom;
  STRIPPOS.icoloff = 0;
  for (int g = 1; g <= n; ++g) STRIPPOS.instrip(g) = 1;
  AABC(AABCFOK, bw_real(ATEICTL.iapcut));
  release_setup_arrays();
  JK out;
  for (int k = 0; k < njk; ++k) {
    double* m = f + nn * k;
    for (int a = 1; a <= natom; ++a)
      for (int j = 1; j <= ATFUNCS.nbfa(a); ++j)
        for (int i = 1; i <= ATFUNCS.nbfa(a); ++i) m[el(a, i, j)] += fa[blk(a, i, j) + nb * nb * natom * k];
    for (int i = 0; i < n; ++i)
      for (int j = 0; j <= i; ++j) m[i + n * j] = m[j + n * i] = m[i + n * j] + m[j + n * i];
    SWAPBAK(m);
    (JKLIST.jkwhat(k + 1) == 1 ? out.j : out.k).assign(m, m + nn);
  }
  ghgp_end(c);
  MEMINIT();
  recio::close_all();
  std::filesystem::current_path(back);
  return out;
}

const JobSpec kWaterDimer{"water dimer 6-31G**", kWaterDimerXyz, "6-31g.bas", "6-31G**", "--unit87"};
// f functions on oxygen, d on hydrogen.
const JobSpec kWaterTz{"water cc-pVTZ", kWaterXyz, "cc-pvtz.bas", "cc-pvtz", "--unit87"};

void report(const char* what, const JobSpec& s, double rel, double scale) {
  std::printf("[ measured ] %s, %s: relative deviation %.3e (largest element %.3e)\n", what,
              s.name.c_str(), rel, scale);
}

// J and K of the class alone, random and SCF-like densities, against libint2 over its quartets;
// the water dimer's ket pairs are partly far from the bra atoms, so the classical and mixed
// kernels run beside the quantum one. In full-matrix mode every combination built adds both J
// and K; with the strip build only those whose bra atom is b or c of a marked pair add K.
TEST(AabcLibint, ClassAloneJAndK) {
  const KeepPackageWords keep;
  for (const JobSpec& mol : {kWaterDimer, kWaterTz}) {
    ScratchDir dir;
    ClassJob job(mol);
    ASSERT_TRUE(job.made());
    for (int which = 0; which < 2; ++which) {
      const Mat d = which == 0 ? job.random_density(11) : job.scf_density();
      const JK wj = job.reference(d, aabc_quartet, true, false);
      for (int mode : {1, 0}) {
        const JK got = class_alone(job, d, strong(4, 2, mode));
        const Mat wk = mode == 1 ? job.reference(d, aabc_quartet, false, true).k
                                 : job.reference(d, class_filter(AtomClass::aaab), false, true).k;
        const double rj = rel_dev(got.j, wj.j), rk = rel_dev(got.k, wk);
        std::printf("[ measured ] %s, %s density, %s: J %.3e (largest %.3e), K %.3e (largest %.3e)\n",
                    mol.name.c_str(), which ? "SCF-like" : "random", mode ? "full" : "strip", rj,
                    max_abs(wj.j), rk, max_abs(wk));
        EXPECT_GT(max_abs(wj.j), 1e-2);
        EXPECT_GT(max_abs(wk), 1e-3);
        EXPECT_LT(rj, 3e-8) << mol.name << " mode " << mode;
        EXPECT_LT(rk, 3e-8) << mol.name << " mode " << mode;
      }
    }
  }
}

// The categories of the ket pairs (strip build): without pair marks K gets nothing; levj below 4 gives no J;
// weak ket pairs (cut(24) above every magnitude) build only bra types up to p-p, and only ss for
// a hydrogen bra atom, so J falls short of the strong result but stays close.
TEST(AabcLibint, CategoriesOfTheCombinations) {
  const KeepPackageWords keep;
  ScratchDir dir;
  ClassJob job(kWaterDimer);
  ASSERT_TRUE(job.made());
  const Mat d = job.random_density(5);
  ClassRun r = strong(4, 2, 0);
  r.mark_all = false;
  const JK nomark = class_alone(job, d, r);
  EXPECT_EQ(max_abs(nomark.k), 0.0);
  const JK full = class_alone(job, d, strong(4, 2, 0));
  EXPECT_LT(rel_dev(nomark.j, full.j), 1e-14);
  const JK exch = class_alone(job, d, strong(3, 2, 0));
  EXPECT_EQ(max_abs(exch.j), 0.0);
  EXPECT_LT(rel_dev(exch.k, full.k), 1e-14);
  r = strong(4, 1, 0);
  r.cuts[24] = 1e30;
  const JK weak = class_alone(job, d, r);
  const double rw = rel_dev(weak.j, full.j);
  EXPECT_GT(rw, 1e-6);
}

// Which ket pairs are taken (unit 87 against cut(21), or a marked atom pair) and which of them are
// strong (against cut(24)), in a basis of s and p shells only, where a weak pair builds all the
// bra types a strong one does: every taken pair gives the class's whole J, whatever its
// category; with cut(21) above every magnitude only the marked pairs are taken, and they give J
// only when they are strong (a pair below both cut-offs serves exchange alone). The water
// dimer's ket pairs are partly far from the bra atoms, so every kernel runs.
TEST(AabcLibint, TakenAndStrongPairsFollowTheirOwnCutOffs) {
  const KeepPackageWords keep;
  ScratchDir dir;
  const JobSpec mol{"water dimer 6-31G", kWaterDimerXyz, "6-31g.bas", "6-31G", "--unit87"};
  ClassJob job(mol);
  ASSERT_TRUE(job.made());
  const Mat d = job.random_density(13);
  const Mat want = job.reference(d, aabc_quartet, true, false).j;
  ASSERT_GT(max_abs(want), 1e-2);
  struct Case {
    const char* name;
    double cut21, cut24;
    bool marks;
    bool whole;  // the whole J of the class, else none of it
  };
  const Case cases[] = {
      {"taken and strong", 0.0, 0.0, false, true},
      {"taken, weak", 0.0, 1e30, false, true},
      {"taken, weak, marked", 0.0, 1e30, true, true},
      {"none taken", 1e30, 0.0, false, false},
      {"none taken but marked", 1e30, 0.0, true, true},
      {"marked only, below both cut-offs", 1e30, 1e30, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClassRun r;
    r.levj = 4, r.levk = 1, r.mode = 0;
    r.want_k = false;
    r.mark_all = c.marks;
    r.cuts = {{21, c.cut21}, {24, c.cut24}};
    const Mat j = class_alone(job, d, r).j;
    if (c.whole) {
      EXPECT_LT(rel_dev(j, want), 3e-8);
    } else {
      EXPECT_EQ(max_abs(j), 0.0);
    }
  }
}

// Through the entry in strip mode (the f functions send strip mode to this generation): the
// class's J is J(levj 4) - J(levj 2), against libint2; several strips equal one.
TEST(AabcLibint, StripModeThroughTheEntry) {
  const KeepPackageWords keep;
  Mat one, several;
  for (const char* extra : {"--unit87", "--unit87 --strip-columns 12"}) {
    ScratchDir dir;
    JobSpec mol = kWaterTz;
    mol.extra = extra;
    ClassJob job(mol);
    ASSERT_TRUE(job.made());
    const Mat d = job.random_density(7);
    ClassRun r = strong(4, 1, 0);
    r.want_k = false;
    const Mat j4 = job.run(d, r).j;
    r.levj = 2;
    const Mat j = minus(j4, job.run(d, r).j);
    const Mat want = job.reference(d, aabc_quartet, true, false).j;
    const double rel = rel_dev(j, want);
    report(extra, mol, rel, max_abs(want));
    EXPECT_LT(rel, 3e-8);
    (std::string(extra).find("strip") != std::string::npos ? several : one) = j;
  }
  EXPECT_LT(rel_dev(several, one), 1e-12);
}

// Full-matrix mode through the entry at levj 5, levk 2, every pair marked, where every class
// runs: the complete J and K equal libint2's over all quartets; the class's J share is
// J(levj 5) - J(levj 2) at levk 1 (the four-centre classes add J at both levels).
TEST(AabcLibint, FullModeThroughTheEntry) {
  const KeepPackageWords keep;
  ScratchDir dir;
  ClassJob job(kWaterDimer);
  ASSERT_TRUE(job.made());
  const Mat d = job.scf_density();
  const JK all = job.run(d, strong(5, 2, 1));
  const JK want = job.reference(d, [](int, int, int, int) { return true; });
  const double rj = rel_dev(all.j, want.j), rk = rel_dev(all.k, want.k);
  std::printf("[ measured ] complete J %.3e, K %.3e in full-matrix mode\n", rj, rk);
  EXPECT_LT(rj, 3e-8);
  EXPECT_LT(rk, 3e-8);
  ClassRun r = strong(5, 1, 1);
  r.want_k = false;
  const Mat j5 = job.run(d, r).j;
  r.levj = 2;
  const Mat j = minus(j5, job.run(d, r).j);
  EXPECT_LT(rel_dev(j, job.reference(d, aabc_quartet, true, false).j), 3e-8);
}

// Ket shell pairs of more than 169 significant primitive pairs (two 14-primitive s shells: 190
// on the closer atom pairs): the ket lists and bins are sized from the job, so the class alone
// gives libint2's J and K in both modes.
TEST(AabcLibint, LongContractionsOfTheKetPairs) {
  const KeepPackageWords keep;
  ScratchDir dir;
  {
    std::ofstream b("h14.bas");
    b << "BASIS h14 6d\n****\nh\ns   0 14\n";
    double e = 500.0;
    for (int k = 0; k < 14; ++k, e /= 2.2) b << "  " << e << "  0.1\n";
    b << "****\n";
  }
  const JobSpec mol{"h4", "4\nh4\nH 0 0 0\nH 0 0 0.9\nH 0 0.8 1.6\nH 1.0 0.2 0.3\n",
                     std::filesystem::absolute("h14.bas").string(), "h14", "--unit87 --cut 25=0"};
  ClassJob job(mol);
  ASSERT_TRUE(job.made());
  const Mat d = job.random_density(1);
  const JK wj = job.reference(d, aabc_quartet, true, false);
  for (int mode : {1, 0}) {
    const JK got = class_alone(job, d, strong(4, 2, mode));
    const Mat wk = mode == 1 ? job.reference(d, aabc_quartet, false, true).k
                             : job.reference(d, class_filter(AtomClass::aaab), false, true).k;
    EXPECT_GT(max_abs(wj.j), 1e-2);
    EXPECT_LT(rel_dev(got.j, wj.j), 3e-8) << "mode " << mode;
    EXPECT_LT(rel_dev(got.k, wk), 3e-8) << "mode " << mode;
  }
}

// A trunk whose third cannot hold one item's batch data: a batch limit of 0 would never flush its
// bin, so the run ends with a message.
TEST(AabcDeath, TrunkTooSmallForOneItemIsFatal) {
  const KeepPackageWords keep;
  GTEST_FLAG_SET(death_test_style, "fast");
  ScratchDir dir;
  ClassJob job(kWaterDimer);
  ASSERT_TRUE(job.made());
  const Mat d = job.random_density(2);
  EXPECT_EXIT(class_alone(job, d, strong(4, 1, 1), true, 40), ::testing::ExitedWithCode(1), "");
  const std::string out = slurp((job.dir() / "out").string());
  EXPECT_NE(out.find("procbc: trunk too small for one batch item"), std::string::npos) << out;
}

}  // namespace
}  // namespace tarvex::testing
