// The keyword registry: hash slots, triangular probing, flags and the fatal limits.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "recio/recio.h"
#include "restart/keyreg.h"
#include "state/blocks.h"
#include "support/output.h"
#include "support/scratch.h"

namespace tarvex {
namespace {

using testing::ScratchDir;

class KeyRegistry : public ::testing::Test {
 protected:
  void SetUp() override {
    recio::close_all();
    IOUNIT.iout = 6;
    JOBOPTS.iprt.fill(0);
    CLEARKEYHASH();
  }
  template <typename F>
  std::string fatal_output(F f) {
    return testing::unit66_fatal_output(f, dir_.path() / "fatal.txt");
  }
  ScratchDir dir_{"keyreg"};
};

TEST_F(KeyRegistry, HomeSlotsComputedByHand) {
  // h = (127 h + c) mod 32767, slot = trunc(128 frac(32767 frac(h g))), g = (sqrt 5 - 1)/2
  struct Case {
    const char* key;
    int slot;
  } cases[] = {{"abc", 103}, {"iguess", 48}, {"basis", 49}, {"ABC", 50}, {"a", 78},
               {"zzzzzzzzzz", 87}, {"abc       ", 103}};
  for (const auto& c : cases) EXPECT_EQ(IKEYHASH(c.key, 128), c.slot) << c.key;
}

TEST_F(KeyRegistry, InsertLookupAndCollisions) {
  EXPECT_EQ(IKEYSLOT("abc", 1), 103);
  EXPECT_EQ(IKEYSLOT("abc", 1), 103);
  EXPECT_EQ(KEYREG.nkywd, 1);
  EXPECT_EQ(IKEYSLOT("ABC", 0), -1);  // case matters
  // kaa, kcf and kdu share home slot 90: then 91, then 93 (triangular steps)
  EXPECT_EQ(IKEYSLOT("kaa", 1), 90);
  EXPECT_EQ(IKEYSLOT("kcf", 1), 91);
  EXPECT_EQ(IKEYSLOT("kdu", 1), 93);
  EXPECT_EQ(IKEYSLOT("kdu", 0), 93);
  EXPECT_EQ(KEYREG.nkywd, 4);
  EXPECT_EQ(KEYREG.nprobe, 1 + 2 + 2);
  EXPECT_EQ(KEYREG.key(93), "kdu");
  // inserted but not marked, then marked
  EXPECT_EQ(ISUSRIN("kcf"), 0);
  SETUSRIN("kcf");
  EXPECT_EQ(ISUSRIN("kcf"), 1);
  EXPECT_EQ(KEYREG.flag(91), 1);
  EXPECT_EQ(ISUSRIN("nothere"), 0);
  EXPECT_EQ(KEYREG.nkywd, 4);  // a lookup without insertion adds nothing
  CLEARKEYHASH();
  EXPECT_EQ(KEYREG.nkywd, 0);
  EXPECT_EQ(IKEYSLOT("kcf", 0), -1);
}

TEST_F(KeyRegistry, FullTableAndLongKeys) {
  std::set<int> slots;
  for (int k = 0; k < 128; ++k) {
    const std::string key = "key" + std::to_string(k);
    SETUSRIN(key);
    slots.insert(IKEYSLOT(key, 0));
  }
  EXPECT_EQ(slots.size(), 128u);  // every slot reached
  EXPECT_EQ(KEYREG.nkywd, 128);
  EXPECT_EQ(IKEYSLOT("another", 0), -1);
  std::string out = fatal_output([] { SETUSRIN("key128"); });
  EXPECT_NE(out.find(" Keyword table is full\n mxkywd, nkywd:    128   128\n islot:     -1"),
            std::string::npos)
      << out;
  CLEARKEYHASH();
  EXPECT_EQ(IKEYSLOT("abcdefghij", 1), IKEYHASH("abcdefghij", 128));
  out = fatal_output([] { IKEYSLOT("abcdefghijk", 1); });
  EXPECT_NE(out.find("keyword too long in ikeyslot (max 10 char)"), std::string::npos);
}

}  // namespace
}  // namespace tarvex
