// The multi-centre test driver itself: the class of a quartet by its atoms, and one call of the
// package entry through the driver against libint2 over the classes the call covers.
#include "integrals/support/class_job.h"

#include <gtest/gtest.h>

#include "support/package_words.h"
#include "support/scratch.h"

namespace tarvex::testing {
namespace {

TEST(ClassJob, QuartetClassesByAtoms) {
  struct Case {
    int a, b, c, d;
    AtomClass cls;
  };
  const Case cases[] = {
      {1, 1, 1, 1, AtomClass::aaaa}, {1, 1, 2, 2, AtomClass::aabb}, {1, 1, 1, 2, AtomClass::aaab},
      {1, 2, 2, 2, AtomClass::aaab}, {1, 2, 1, 2, AtomClass::abab}, {1, 2, 2, 1, AtomClass::abab},
      {1, 1, 2, 3, AtomClass::aabc}, {2, 3, 1, 1, AtomClass::aabc}, {1, 2, 1, 3, AtomClass::abac},
      {2, 1, 3, 2, AtomClass::abac}, {1, 2, 3, 4, AtomClass::abcd},
  };
  for (const Case& k : cases) {
    // The class is the same for the eight orderings that leave (ab|cd) unchanged.
    const int p[8][4] = {{k.a, k.b, k.c, k.d}, {k.b, k.a, k.c, k.d}, {k.a, k.b, k.d, k.c},
                         {k.b, k.a, k.d, k.c}, {k.c, k.d, k.a, k.b}, {k.d, k.c, k.a, k.b},
                         {k.c, k.d, k.b, k.a}, {k.d, k.c, k.b, k.a}};
    for (const auto& q : p)
      EXPECT_EQ(atom_class(q[0], q[1], q[2], q[3]), k.cls) << q[0] << q[1] << q[2] << q[3];
  }
}

// Water in several strips and in one: levj 2 adds the <aa|bb> Coulomb terms to the one-centre J
// (interpolated Boys values: 1e-7), K stays one-centre; both layouts give the same J and K, for
// a random and for an SCF-like density.
TEST(ClassJob, EntryThroughTheDriverMatchesLibint) {
  const KeepPackageWords keep;
  ScratchDir dir;
  ClassJob strips({"w", kWaterXyz, "6-31g.bas", "6-31G**", "--strip-columns 12"}, "strips");
  ClassJob one({"w", kWaterXyz, "6-31g.bas", "6-31G**", ""}, "one");
  ASSERT_TRUE(strips.made() && one.made());
  EXPECT_FALSE(std::filesystem::exists(one.dir() / "fort.87"));  // unit 87 only on request
  ClassRun run;
  run.levj = 2;
  run.mode = 0;
  for (const Mat& d : {strips.random_density(5), strips.scf_density()}) {
    const JK got = strips.run(d, run);
    const JK want_j = strips.reference(d, class_filter({AtomClass::aaaa, AtomClass::aabb}), true, false);
    const JK want_k = strips.reference(d, class_filter(AtomClass::aaaa), false, true);
    EXPECT_LT(max_diff(got.j, want_j.j), 1e-7);
    EXPECT_LT(max_diff(got.k, want_k.k), 1e-10);
    const JK whole = one.run(d, run);
    EXPECT_LT(max_diff(got.j, whole.j), 1e-12);
    EXPECT_LT(max_diff(got.k, whole.k), 1e-12);
  }
  // The SCF-like density holds the electrons: tr(DS) = nelec.
  const Mat s = one.job_matrix(2);
  const Mat d = one.scf_density();
  double tr = 0.0;
  for (std::size_t e = 0; e < d.size(); ++e) tr += d[e] * s[e];
  EXPECT_NEAR(tr, 10.0, 1e-10);
}

}  // namespace
}  // namespace tarvex::testing
