// Element shell tables, shell-text expansion and the shell order of an atom's orbitals.
#include "guess/atmorb.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recio/recio.h"
#include "state/blocks.h"
#include "support/output.h"
#include "support/scratch.h"

namespace tarvex {
namespace {

using I4 = std::int32_t;

using testing::to_out_file;

TEST(Atmorb, TablesHoldTheShellOrderOfEachRow) {
  ATMORB();
  EXPECT_EQ(ELEMENTS.cornam(1), "");
  EXPECT_EQ(ELEMENTS.valnam(2), "1s");
  EXPECT_EQ(ELEMENTS.cornam(10), "1s");
  EXPECT_EQ(ELEMENTS.valnam(25), "4s3d");
  EXPECT_EQ(ELEMENTS.cornam(36), "1s2s2p3s3p3d");
  EXPECT_EQ(ELEMENTS.valnam(57), "6s5d");
  EXPECT_EQ(ELEMENTS.valnam(71), "6s5d4f");
  // 4f before 5s for Hf-Hg, after 5p from Tl on.
  EXPECT_EQ(ELEMENTS.cornam(72), "1s2s2p3s3p3d4s4p4d4f5s5p");
  EXPECT_EQ(ELEMENTS.cornam(80), "1s2s2p3s3p3d4s4p4d4f5s5p");
  EXPECT_EQ(ELEMENTS.cornam(81), "1s2s2p3s3p3d4s4p4d5s5p4f5d");
  EXPECT_EQ(ELEMENTS.cornam(103), "1s2s2p3s3p3d4s4p4d5s5p4f5d6s6p");
  EXPECT_EQ(ELEMENTS.valnam(89), "7s6d");
  EXPECT_EQ(ELEMENTS.valnam(103), "7s6d5f");
}

TEST(Atmorb, FcpstrCopiesOneEntryForward) {
  FText<3> t[4] = {FText<3>("ab"), FText<3>("xyz"), FText<3>("q"), FText<3>("r")};
  FCPSTR(t[0].data(), 3, 2, 4);
  EXPECT_EQ(t[0], "ab");
  for (int i = 1; i < 4; ++i) EXPECT_EQ(t[i], "xyz");
}

TEST(Countel, ExpandsTokensIntoAngularTypes) {
  I4 n = 0;
  I4 lt[64];
  FText<2> nm[64];
  COUNTEL("4s3d", 4, n, lt, nm);
  ASSERT_EQ(n, 6);
  EXPECT_EQ(std::vector<I4>(lt, lt + n), (std::vector<I4>{1, 5, 6, 7, 8, 9}));
  EXPECT_EQ(nm[0], "4s");
  EXPECT_EQ(nm[5], "3d");
  COUNTEL("5f", 2, n, lt, nm);
  EXPECT_EQ(std::vector<I4>(lt, lt + n), (std::vector<I4>{10, 11, 12, 13, 14, 15, 16}));
  COUNTEL("2p    ", 6, n, lt, nm);  // blank tokens add nothing
  EXPECT_EQ(std::vector<I4>(lt, lt + n), (std::vector<I4>{2, 3, 4}));
  COUNTEL("1s2", 3, n, lt, nm);  // a token without its letter
  EXPECT_EQ(n, 1);
  COUNTEL("1s2s", 2, n, lt, nm);  // only len characters count
  EXPECT_EQ(n, 1);
}

struct OrderCase {
  const char* name;
  I4 z, necp;
  std::vector<I4> ltyp;   // in: types in energy order
  std::vector<I4> iord;   // expected positions
  std::vector<I4> tout;   // expected types
};

class OrderatCases : public ::testing::TestWithParam<OrderCase> {};

TEST_P(OrderatCases, KeepsShellOrder) {
  const OrderCase& c = GetParam();
  ATMORB();
  JOBOPTS.iprt(10) = 0;
  ATOMS.iatno(2) = c.z;
  std::vector<I4> lt = c.ltyp, io(lt.size() + 4, -7);
  I4 nkeep = -1;
  const I4 ia = 2, nat = static_cast<I4>(lt.size()), nfa = 30;
  ORDERAT(ia, nat, nkeep, nfa, c.necp, lt.data(), io.data());
  ASSERT_EQ(nkeep, static_cast<I4>(c.iord.size()));
  EXPECT_EQ(std::vector<I4>(io.begin(), io.begin() + nkeep), c.iord);
  EXPECT_EQ(std::vector<I4>(lt.begin(), lt.begin() + nkeep), c.tout);
}

const I4 s = 1;
INSTANTIATE_TEST_SUITE_P(
    Elements, OrderatCases,
    ::testing::Values(
        // Sc: 3d below 4s in the file, 4p unoccupied; kept order 1s 2s 2p 3s 3p 4s 3d.
        OrderCase{"scandium", 21, 0, {s, s, 2, 3, 4, s, 2, 3, 4, 5, 6, 7, 8, 9, s, 2, 3, 4},
                  {1, 2, 3, 4, 5, 6, 7, 8, 9, 15, 10, 11, 12, 13, 14},
                  {s, s, 2, 3, 4, s, 2, 3, 4, s, 5, 6, 7, 8, 9}},
        // Sc with 10 ECP electrons: 3s 3p stay as inner orbitals.
        OrderCase{"scandium_ecp10", 21, 10, {s, 2, 3, 4, 5, 6, 7, 8, 9, s},
                  {1, 2, 3, 4, 10, 5, 6, 7, 8, 9}, {s, 2, 3, 4, s, 5, 6, 7, 8, 9}},
        // Y with 28 ECP electrons: 4s 4p inner, then 5s 4d.
        OrderCase{"yttrium_ecp28", 39, 28, {s, 2, 3, 4, 5, 6, 7, 8, 9, s},
                  {1, 2, 3, 4, 10, 5, 6, 7, 8, 9}, {s, 2, 3, 4, s, 5, 6, 7, 8, 9}},
        // K with 12 ECP electrons: only the 3p shell stays inner.
        OrderCase{"potassium_ecp12", 19, 12, {2, 3, 4, s, 2, 3, 4}, {1, 2, 3, 4, 5, 6, 7},
                  {2, 3, 4, s, 2, 3, 4}},
        // ECP that replaces every inner shell.
        OrderCase{"sodium_ecp10", 11, 10, {s, 2, 3, 4}, {1, 2, 3, 4}, {s, 2, 3, 4}},
        // An unoccupied 3s of carbon is dropped.
        OrderCase{"carbon_extra_3s", 6, 0, {s, s, 2, 3, 4, s}, {1, 2, 3, 4, 5}, {s, s, 2, 3, 4}},
        // Fewer orbitals than the shell list asks for: nkeep = natocc.
        OrderCase{"oxygen_short", 8, 0, {s, s, 2}, {1, 2, 3}, {s, s, 2}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Orderat, ShortListStillNeedsItsTypes) {
  // The third expected type is a p x component; the short list offers only a y.
  ATMORB();
  ATOMS.iatno(1) = 8;
  testing::ScratchDir dir("orderat_missing");
  std::vector<I4> lt{1, 1, 3}, io(3);
  I4 nkeep = 0;
  EXPECT_EXIT((to_out_file(), ORDERAT(1, 3, nkeep, 14, 0, lt.data(), io.data())), ::testing::ExitedWithCode(1), "");
  EXPECT_NE(testing::slurp(dir.path() / "out").find(" Can't find orbital of type            2"), std::string::npos);
}

struct BadEcp {
  I4 z, necp;
};
class OrderatBadEcp : public ::testing::TestWithParam<BadEcp> {};

TEST_P(OrderatBadEcp, IsFatal) {
  ATMORB();
  const BadEcp c = GetParam();
  ATOMS.iatno(3) = c.z;
  testing::ScratchDir dir("orderat_ecp");
  std::vector<I4> lt(20, 1), io(20);
  I4 nkeep = 0;
  EXPECT_EXIT((to_out_file(), ORDERAT(3, 20, nkeep, 20, c.necp, lt.data(), io.data())), ::testing::ExitedWithCode(1),
              "");
  const std::string out = testing::slurp(dir.path() / "out");
  EXPECT_NE(out.find(" Invalid number of core electrons " + std::string(12 - std::to_string(c.necp).size(), ' ') +
                     std::to_string(c.necp)),
            std::string::npos)
      << out;
  EXPECT_NE(out.find(" For atom            3"), std::string::npos) << out;
}

// d = 16 and d = 2 fit no rule, an odd count leaves an odd d, and Ga with d = 8 would move 3d
// components into the places of an s and a p shell.
INSTANTIATE_TEST_SUITE_P(Cases, OrderatBadEcp,
                         ::testing::Values(BadEcp{21, 2}, BadEcp{21, 16}, BadEcp{21, 11}, BadEcp{31, 20}));

TEST(Orderat, PrintsItsStepsAtLevelFour) {
  ATMORB();
  testing::ScratchDir dir("orderat_print");
  recio::OpenSpec sp;
  sp.file = "p.txt";
  sp.status = "replace";
  ASSERT_EQ(recio::open(66, sp), 0);
  const I4 saved = IOUNIT.iout;
  IOUNIT.iout = 66;
  JOBOPTS.iprt(10) = 4;
  ATOMS.iatno(1) = 21;
  std::vector<I4> lt{s, 2, 3, 4, 5, 6, 7, 8, 9, s}, io(10);
  I4 nkeep = 0;
  ORDERAT(1, 10, nkeep, 43, 10, lt.data(), io.data());
  JOBOPTS.iprt(10) = 0;
  recio::close(66);
  IOUNIT.iout = saved;
  const std::string out = testing::slurp(dir.path() / "p.txt");
  for (const char* want : {" orderat           21          10          43\n", " ia,nat,cornam   1s2s2p3s3p", "ndiff=8 3s",
                           " ia,nacor            1           4\n", " ia,valnam   4s3d  ", " ltyp ", " iuse "})
    EXPECT_NE(out.find(want), std::string::npos) << want << "\n" << out;
}

}  // namespace
}  // namespace tarvex
