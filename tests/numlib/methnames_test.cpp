// Method names and the GVB pair rotation.
#include "numlib/methnames.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "recio/recio.h"
#include "state/blocks.h"
#include "support/output.h"
#include "support/scratch.h"

namespace tarvex {
namespace {

// The buffer starts full of '#', so positions that DFTNAM fails to fill show up in the comparison.
// Trailing blanks are removed, which turns an all-blank name into an empty string.
std::string dft(std::int32_t idft, std::int32_t igvb = 0, std::int32_t iro = 0, std::int32_t n = 80) {
  std::string s(static_cast<std::size_t>(n), '#');
  DFTNAM(s.data(), n, idft, igvb, iro);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

TEST(MethNames, DftnamTable) {
  // The positive codes read digit by digit from the right: 22111 is Slater, Becke88, VWN, LYP and
  // the Becke three-parameter mix. A zero in the last place gives HF, as in code 10. For code 0,
  // igvb takes precedence over iro.
  struct Case {
    std::int32_t idft, igvb, iro;
    const char* name;
  } cases[] = {
      {101, 0, 0, "DFT=Slater+VWN"},
      {1311, 0, 0, "DFT=Slater+Becke88+PZ81+Perdew86"},
      {2011, 0, 0, "DFT=Slater+Becke88+LYP (BLYP)"},
      {22111, 0, 0, "DFT=Becke_3_Parameter/HF+Slater+Becke88+VWN+LYP (B3LYP)"},
      {24411, 0, 0, "DFT=Becke_3_Parameter/HF+Slater+Becke88+PW91+PW-GGAIIC (B3GGA-II)"},
      {21411, 0, 0, "DFT=Becke_3_Parameter/HF+Slater+Becke88+PW91+Perdew86 (B3P86)"},
      {10, 0, 0, "DFT=HF+Becke88"},
      {10109, 0, 0, "DFT=Half_and_Half/HF+Xalpha+VWN"},
      {101, 0, 1, "RODFT=Slater+VWN"},
      {0, 0, 0, "HF"},
      {0, 0, 1, "ROHF"},
      {0, 1, 1, "GVB"},
      {-3, 0, 0, "G92/BHandHLYP"},
      {-9, 0, 0, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(dft(c.idft, c.igvb, c.iro), c.name) << c.idft;
}

TEST(MethNames, ScfmethAndSparmeth) {
  // ilmp2 changes just the SPARMETH name, and among these cases just for RHF: RGVB with ilmp2 = 1
  // stays T:RGVB. Code 9999 falls back to the plain name DFT.
  struct Case {
    std::int32_t idft, igvb, iro, ilmp2;
    const char* scf;
    const char* spar;
  } cases[] = {
      {0, 0, 0, 1, "RHF", "T:RLMP2"},       {0, 0, 1, 0, "ROHF", "T:ROHF"},
      {0, 1, 0, 1, "RGVB", "T:RGVB"},       {0, 2, 1, 0, "ROGVB", "T:ROGVB"},
      {22111, 0, 0, 0, "B3LYP", "T:B3LYP"}, {9999, 0, 0, 0, "DFT", "T:DFT"},
      {24411, 0, 0, 0, "B3GGA2", "T:B3GGA2"}, {-1, 0, 0, 0, "Customized Functional",
                                                "T:Customized Functional"},
  };
  for (const auto& c : cases) {
    FText<24> name;
    SCFMETH(name, c.idft, c.igvb, c.iro);
    EXPECT_EQ(name.trimmed(), c.scf);
    SPARMETH(name, c.idft, c.igvb, c.iro, c.ilmp2, 7);
    EXPECT_EQ(name.trimmed(), c.spar);
  }
  // A short name keeps the first characters.
  FText<3> small;
  SCFMETH(small, -2, 0, 0);
  EXPECT_EQ(small.str(), "G92");
}

TEST(MethNames, AddAndChangeText) {
  char name[8];
  std::memset(name, ' ', 8);
  // Text is added after the last non-blank character, so the padding of "ab  " does not separate
  // it from "cd".
  ADDSTRG(name, 8, "ab  ", 4);
  ADDSTRG(name, 8, " ", 1);
  ADDSTRG(name, 8, "cd", 2);
  // The appended blank leaves the last non-blank where it was.
  EXPECT_EQ(std::string(name, 8), "abcd    ");
  // The position counts the characters kept in front, so writing starts at the second one. The
  // trailing blanks of "XY  " are not copied, or the d would be lost.
  CHGSTRG(1, name, 8, "XY  ", 4);
  EXPECT_EQ(std::string(name, 8), "aXYd    ");
}

class MethNamesFatal : public ::testing::Test {
 protected:
  template <typename F>
  std::string fatal_output(F f) {
    return testing::unit66_fatal_output(f, dir_.path() / "fatal.txt");
  }
  testing::ScratchDir dir_{"methnames"};
};

TEST_F(MethNamesFatal, AddstrgIntoFullName) {
  const std::string out = fatal_output([] {
    char name[4] = {'a', 'b', 'c', 'd'};
    // Even a blank needs room: four characters in use plus one make the 5 in the message.
    ADDSTRG(name, 4, " ", 1);
  });
  EXPECT_NE(out.find(" Error in addstrg            5"), std::string::npos) << out;
}

TEST_F(MethNamesFatal, ChgstrgChecksPositionAndEnd) {
  std::string out = fatal_output([] {
    char name[4] = {'a', ' ', ' ', ' '};
    CHGSTRG(0, name, 4, "x", 1);
  });
  EXPECT_NE(out.find(" Error in chgstrg            0"), std::string::npos) << out;
  out = fatal_output([] {
    char name[4] = {'a', ' ', ' ', ' '};
    // Two characters kept plus three new ones end at 5, beyond the length of 4, and that end is
    // what the message reports.
    CHGSTRG(2, name, 4, "xyz", 3);
  });
  EXPECT_NE(out.find(" Error in chgstrg            5"), std::string::npos) << out;
}

TEST(MethNames, GvborbsSplitsPairs) {
  JOBDIMS.nfb = 3;
  STATEKW.ngvb = 1;
  GVBCOEF.cigvb(1) = 0.8;
  // The second member of a pair is stored 500 entries after the first; here the pair is orbitals 1
  // and 3, columns c[0..2] and c[6..8].
  GVBCOEF.cigvb(501) = -0.8;
  GVBCOEF.iorbgvb(1) = 1;
  GVBCOEF.iorbgvb(501) = 3;
  double c[9] = {1, 0, 0, 5, 6, 7, 0, 1, 0};
  // With c2 = -c1 the fraction f is 0, so a = b = sqrt(0.5) and the new orbitals are a phi1 + b
  // phi3 and a phi1 - b phi3.
  GVBORBS(c);
  const double r = std::sqrt(0.5);
  EXPECT_DOUBLE_EQ(c[0], r);
  EXPECT_DOUBLE_EQ(c[1], r);
  EXPECT_DOUBLE_EQ(c[6], r);
  EXPECT_DOUBLE_EQ(c[7], -r);
  EXPECT_EQ(c[3], 5.0);  // orbitals outside the pair stay
  // A pair with c1 = 0.9, c2 = -0.3: f = (0.6/1.2)/2 = 0.25, a = sqrt(0.75), b = sqrt(0.25).
  GVBCOEF.cigvb(1) = 0.9;
  GVBCOEF.cigvb(501) = -0.3;
  double d[9] = {1, 0, 0, 0, 0, 0, 0, 1, 0};
  GVBORBS(d);
  EXPECT_DOUBLE_EQ(d[0], std::sqrt(0.75));
  EXPECT_DOUBLE_EQ(d[1], 0.5);
  EXPECT_DOUBLE_EQ(d[6], std::sqrt(0.75));
  EXPECT_DOUBLE_EQ(d[7], -0.5);
  // Equal coefficients and |f| > 1/2 leave the pair's natural orbitals as they are.
  for (auto [c1, c2] : {std::pair{0.7, 0.7}, std::pair{0.9, 0.3}}) {
    GVBCOEF.cigvb(1) = c1;
    GVBCOEF.cigvb(501) = c2;
    double e[9] = {1, 0, 0, 0, 0, 0, 0, 1, 0};
    GVBORBS(e);
    EXPECT_EQ(e[0], 1.0);
    EXPECT_EQ(e[7], 1.0);
    EXPECT_EQ(e[1], 0.0);
  }
}

}  // namespace
}  // namespace tarvex
