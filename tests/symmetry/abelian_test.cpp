// Abelian subgroups of small groups named by their operations, and the local frames of atoms
// from their site groups and their neighbours.
#include <gtest/gtest.h>

#include <cmath>

#include "grouptab_test.h"
#include "symmetry/abelian.h"

namespace tarvex {
namespace {

// A group of two operations: the identity and the second with the given name and matrix.
void two_operations(const char* name, std::int32_t n, std::int32_t m, std::int32_t det) {
  grouptest::molecule(1);
  SYMOPS.nsymop = 2;
  SYMOPS.symrot.fill(0.0);
  for (int i = 1; i <= 3; ++i) SYMOPS.symrot(i, i, 1) = 1.0;
  MAKESYMF(n, m, det, 0.0, 0.0, &SYMOPS.symrot(1, 1, 2));
  SYMTYPES.opnam(1) = "E";
  SYMTYPES.opnam(2) = name;
  SYMTYPES.grpnam = "G2";
  grouptest::open_out();
  TBLMUL();
}

TEST(Abelian, TwoOperationGroupsAreNamedByTheirSecondOperation) {
  testing::ScratchDir scratch;
  struct Case {
    const char* op;
    std::int32_t n, m, det;
    const char* name;
  } cases[] = {{"sigma_xy", 1, 1, -1, "Cs"}, {"i", 2, 1, -1, "Ci"}, {"C2", 2, 1, 1, "C2"}};
  for (const auto& c : cases) {
    two_operations(c.op, c.n, c.m, c.det);
    ABEGRP();
    EXPECT_EQ(SYMTYPES.abenam.trimmed(), c.name);
    EXPECT_EQ(ABELSUB.nabel, 2);
    EXPECT_EQ(ABELSUB.ncabel, 1);
    recio::close_all();
  }
  two_operations("X", 2, 1, 1);
  EXPECT_EXIT(ABEGRP(), ::testing::ExitedWithCode(1), "");
  const std::string out = grouptest::read_out();
  EXPECT_NE(out.find(" Error in Setting Abelian Subgroup "), std::string::npos);
  EXPECT_NE(out.find(" inv,nc2,nsig           0           0           0"), std::string::npos) << out;
}

TEST(Abelian, SiteFramesOfWaterAndOfACubicGroup) {
  testing::ScratchDir scratch;
  grouptest::load_group("c2v.lis");
  // Oxygen on the axis: z towards the atom, y the normal of the first plane containing it.
  std::vector<std::int32_t> site{1, 2, 3, 4};
  double u[9];
  std::int32_t ifail = -1;
  SETUR(1, u, 4, site.data(), ifail, 0);
  EXPECT_EQ(ifail, 0);
  EXPECT_NEAR(u[2 + 3 * 2], 1.0, 1e-15);   // z row along +z
  EXPECT_NEAR(std::fabs(u[1 + 3 * 1]), 1.0, 1e-15);  // y row along the normal (0, 1, 0)
  // A site group without a reflection finds no frame.
  std::vector<std::int32_t> e{1, 2};
  SETUR(1, u, 2, e.data(), ifail, 0);
  EXPECT_EQ(ifail, 1);
  JOBOPTS.iprt(198) = 3;
  ATOMGRP();
  EXPECT_NE(grouptest::read_out().find(" Small group for atom "), std::string::npos);
  recio::close_all();

  grouptest::load_group("oh.lis");
  std::vector<std::int32_t> all(48);
  for (int k = 0; k < 48; ++k) all[k] = k + 1;
  SETUR(1, u, 48, all.data(), ifail, 0);
  EXPECT_EQ(ifail, 0);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(u[r + 3 * c], CUBAXES.cubaxes(c + 1, r + 1));
  recio::close_all();
}

TEST(Abelian, NeighbourFrames) {
  testing::ScratchDir scratch;
  grouptest::molecule(3);
  grouptest::open_out();
  ATOMS.coord.fill(0.0);
  ATOMS.coord(1, 3) = 1.0;   // atom 1 on the z axis
  ATOMS.coord(2, 3) = 2.0;   // its only neighbour further along z
  ATOMS.coord(3, 1) = 5.0;
  BONDTAB.ibond.fill(0);
  for (int a = 1; a <= 3; ++a)
    for (int b = 1; b <= 3; ++b) {
      double r2 = 0;
      for (int c = 1; c <= 3; ++c) r2 += std::pow(ATOMS.coord(b, c) - ATOMS.coord(a, c), 2);
      ATPRMAT.rdist(a, b) = std::sqrt(r2);
      ATPRMAT.w66m3(a, b) = ATOMS.coord(b, 1) - ATOMS.coord(a, 1);
      ATPRMAT.w66m4(a, b) = ATOMS.coord(b, 2) - ATOMS.coord(a, 2);
      ATPRMAT.w66m5(a, b) = ATOMS.coord(b, 3) - ATOMS.coord(a, 3);
    }
  BONDTAB.ibond(1, 2) = BONDTAB.ibond(2, 1) = 1;
  double u[9];
  std::int32_t ifail = 0;
  // One neighbour along z: no direction from it and no second neighbour to try.
  NAYSYM(1, u, ifail, 3);
  EXPECT_EQ(ifail, 2);
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(u[2 + 3 * c], c == 2 ? 1.0 : 0.0, 1e-15);
  // With a second neighbour off the axis it gives the frame.
  BONDTAB.ibond(1, 3) = BONDTAB.ibond(3, 1) = 1;
  NAYSYM(1, u, ifail, 0);
  EXPECT_EQ(ifail, 0);
  EXPECT_NEAR(std::fabs(u[1 + 3 * 1]), 1.0, 1e-15);  // y = z x (5, 0, -1) along y
  // No neighbour at all is fatal.
  BONDTAB.ibond(3, 1) = 0;
  EXPECT_EXIT(NAYSYM(3, u, ifail, 0), ::testing::ExitedWithCode(1), "");
  recio::close_all();
  EXPECT_NE(testing::slurp("out").find(" Can't find neighbor to atom"), std::string::npos);
}

}  // namespace
}  // namespace tarvex
