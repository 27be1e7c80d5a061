// The newer <aa|bc> class through the package entry (strip mode, levj 4) against libint2.
//
// The class covers the quartets (aa|bc) with the bra pair on one atom a and the ket pair on two
// different atoms b and c, a any atom (b or c included), each unordered ket shell pair once; it
// adds to J both (aa|bc) D(bc) on the atom block of a and (bc|aa) D(aa) on the (b, c) elements.
// libint2 takes the ordered quartets (ab|cd) with a = b, c != d and their mirrors c = d, a != b.
// Its contribution is J(levj 4) - J(levj 2): the <aa|bb> and one-centre classes cancel.
//
// The two- and three-centre Boys values come from the linearly interpolated table (about 1e-9
// relative), which sets the tolerance: relative to the largest element of the contribution.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "integrals/multicentre/aabcn_job.h"
#include "support/package_words.h"
#include "support/scratch.h"

namespace tarvex::testing {
namespace {

bool aabc_only(int a, int b, int c, int d) { return (a == b && c != d) || (c == d && a != b); }

Mat diff(const Mat& a, const Mat& b) {
  Mat r(a.size());
  for (std::size_t i = 0; i < a.size(); ++i) r[i] = a[i] - b[i];
  return r;
}

// The class's J contribution of a random density: J(levj 4) - J(levj 2) of the loaded job.
Mat class_j(const Mat& d) {
  const Mat j4 = entry_j(d);
  RUNCTL.levj = 2;
  ZGHGPINT(0);
  return diff(j4, read_label(31));
}

Mat reference(const Mat& d) {
  Mat jr;
  oracle_jk(job_basis(), d, &jr, nullptr, aabc_only);
  return jr;
}

// Makes and loads the job, with a unit 87 that takes every ket pair; a random density.
Mat loaded(const JobSpec& mol, unsigned seed) {
  EXPECT_TRUE(make_job(mol, "job"));
  load("job");
  write_unit87(1.0);
  std::mt19937_64 rng(seed);
  return random_density(JOBDIMS.nfb, rng);
}

struct Measured {
  double rel, scale;
};
Measured compare(const Mat& got, const Mat& want) {
  const double s = max_abs(want);
  return {max_diff(got, want) / s, s};
}

const JobSpec kWaterDimer{"water dimer 6-31G**", kWaterDimerXyz, "6-31g.bas", "6-31G**", ""};
const JobSpec kEthylene{"ethylene cc-pVDZ", kEthyleneXyz, "cc-pvdz.bas", "cc-pvdz", ""};
// Four hydrogen atoms in STO-3G: one combination whose ket pair has a single primitive pair far
// from the bra atom, with no combination near for every bra primitive pair.
const JobSpec kH4{"H4 STO-3G", "4\nh4\nH 0 0 0\nH 0 0 0.9\nH 0 0.8 1.6\nH 1.0 0.2 0.3\n", "sto-3g.bas",
                  "sto-3g", ""};

// The job maker's thresholds (every ket pair taken: unit 87 holds 1 for each): the contribution
// equals libint2's to the accuracy of the interpolated Boys values.
TEST(AabcnLibint, CoulombContributionOfTheClass) {
  const KeepPackageWords keep;
  for (const auto& mol : {kWaterDimer, kEthylene}) {
    ScratchDir dir;
    const Mat d = loaded(mol, 17);
    const Measured m = compare(class_j(d), reference(d));
    EXPECT_GT(m.scale, 1e-2) << mol.name;
    EXPECT_LT(m.rel, 1e-8) << mol.name << " scale " << m.scale;
    std::printf("[ measured ] %s: <aa|bc> J relative error %.3e (largest element %.3e)\n",
                mol.name.c_str(), m.rel, m.scale);
    leave();
  }
}

// The far (classical) treatment of ket primitive pairs against every pair near (iopt 450): the
// two differ, and both equal libint2's. H4 mixes classical and quantum bra primitive pairs
// against far ket pairs without any combination near for all bra primitive pairs.
TEST(AabcnLibint, FarPairsAgainstEveryPairNear) {
  for (const auto& mol : {kH4, kWaterDimer}) {
    ScratchDir dir;
    const Mat d = loaded(mol, 23);
    const Mat want = reference(d);
    const Mat mixed = class_j(d);
    JOBOPTS.iopt(450) = 450;
    const Mat near = class_j(d);
    JOBOPTS.iopt(450) = 0;
    EXPECT_GT(max_diff(mixed, near), 0.0) << mol.name << ": no far pair";
    EXPECT_LT(compare(mixed, near).rel, 1e-8) << mol.name;
    EXPECT_LT(compare(mixed, want).rel, 1e-8) << mol.name;
    EXPECT_LT(compare(near, want).rel, 1e-8) << mol.name;
    leave();
  }
}

// The R-integral array built once per flush for all ket groups (iopt 431, cleared first with
// iopt 432) gives the per-group result; the sp shells of 6-31G** put several pair types in a list.
TEST(AabcnLibint, RIntegralArrayOfTheWholeFlush) {
  ScratchDir dir;
  const Mat d = loaded(kWaterDimer, 37);
  const Mat per_group = class_j(d);
  for (int clear : {0, 432}) {
    JOBOPTS.iopt(431) = 431;
    JOBOPTS.iopt(432) = clear;
    const Mat flush = class_j(d);
    EXPECT_LT(max_diff(flush, per_group), 1e-13 * max_abs(per_group)) << clear;
  }
  JOBOPTS.iopt(431) = JOBOPTS.iopt(432) = 0;
  leave();
}

// Twenty hydrogen atoms with one s primitive each, 1.2 angstrom apart on a grid: 190 ket pairs of
// one primitive pair, one waiting list that fills to its weight of 128 and is handed on, then
// the rest at the end of the sweep.
TEST(AabcnLibint, KetListsLongerThanOneBatch) {
  const KeepPackageWords keep;
  ScratchDir dir;
  const std::string basis = std::filesystem::absolute("one-s.bas").string();
  std::ofstream(basis) << "! test basis\nBASIS one-s 6d\n****\nh\ns   0  1\n  0.45  1.0\n****\n";
  std::string xyz = "20\nh20\n";
  for (int a = 0; a < 20; ++a)
    xyz += "H " + std::to_string(1.2 * (a % 3)) + " " + std::to_string(1.2 * ((a / 3) % 3)) + " " +
           std::to_string(1.2 * (a / 9)) + "\n";
  const JobSpec mol{"H20 one s", xyz, basis, "one-s", ""};
  const Mat d = loaded(mol, 53);
  const Measured m = compare(class_j(d), reference(d));
  EXPECT_LT(m.rel, 1e-8) << mol.name << " scale " << m.scale;
  leave();
}

// Several strips (at most 12 columns each, ket atoms c of one strip at a time) equal one strip.
TEST(AabcnLibint, SeveralStripsEqualOneStrip) {
  const KeepPackageWords keep;
  Mat one, several;
  for (const char* extra : {"", " --strip-columns 12"}) {
    ScratchDir dir;
    JobSpec mol = kWaterDimer;
    mol.extra = extra;
    const Mat d = loaded(mol, 29);
    if (*extra) {
      EXPECT_GE(STRIPGEOM.nstrip, 3);
    }
    (*extra ? several : one) = class_j(d);
    leave();
  }
  EXPECT_LT(max_diff(one, several), 1e-12 * max_abs(one));
}

// Looser primitive cut-offs (1e-10): products below the threshold are dropped and the Boys
// asymptotics start earlier; the error stays at the size of the threshold.
TEST(AabcnLibint, LooserThresholds) {
  const KeepPackageWords keep;
  ScratchDir dir;
  JobSpec mol = kEthylene;
  mol.extra = " --cut 28=1e-10";
  const Mat d = loaded(mol, 31);
  EXPECT_EQ(CUTOFFS.cut(28), 1e-10);
  const Measured m = compare(class_j(d), reference(d));
  std::printf("[ measured ] %s, cut(28) 1e-10: relative error %.3e\n", mol.name.c_str(), m.rel);
  EXPECT_LT(m.rel, 1e-8);
  leave();
}

// The ket-pair magnitudes of unit 87 from the job maker (Schwarz-type bounds sqrt((bc|bc))) with
// cut(21): a ket pair below it is left out. Each left-out pair changes an element by at most its
// bound times sqrt((aa|aa)) times the density's largest element, summed over the pairs: the
// error stays at the size of cut(21).
TEST(AabcnLibint, KetPairsOfUnit87BelowTheThreshold) {
  const KeepPackageWords keep;
  ScratchDir dir;
  JobSpec mol = kWaterDimer;
  mol.extra = " --unit87";
  ASSERT_TRUE(make_job(mol, "job"));
  load("job");
  std::mt19937_64 rng(41);
  const Mat d = random_density(JOBDIMS.nfb, rng);
  const Mat want = reference(d);
  for (double cut : {1e-10, 1e-6, 1e-3}) {
    CUTOFFS.cut(21) = CUTOFFS.cut(24) = cut;
    const Measured m = compare(class_j(d), want);
    std::printf("[ measured ] %s, cut(21) %.0e: relative error %.3e\n", mol.name.c_str(), cut, m.rel);
    EXPECT_LT(m.rel, std::max(1e-8, 10 * cut)) << cut;
  }
  leave();
}

// Whole-matrix processing with pair marks and the exchange-type builder switched on: J over the
// class as before; K over the quartets whose bra atom is one of the two ket atoms, (aa|ab) and
// its permutations, the only combinations the marks add to.
TEST(AabcnLibint, ExchangeOfMarkedPairs) {
  const KeepPackageWords keep;
  ScratchDir dir;
  const Mat d = loaded(kWaterDimer, 43);
  Mat jr, kr;
  oracle_jk(job_basis(), d, &jr, &kr, class_filter(AtomClass::aaab));
  const Mat jall = reference(d);
  Mat j, k;
  class_alone(d, 4, 2, true, 1, j, k);
  EXPECT_LT(compare(j, jall).rel, 1e-8);
  const Measured m = compare(k, kr);
  std::printf("[ measured ] %s: exchange of marked pairs, relative error %.3e (largest %.3e)\n",
              kWaterDimer.name.c_str(), m.rel, m.scale);
  EXPECT_LT(m.rel, 1e-8);
  leave();
}

}  // namespace
}  // namespace tarvex::testing
