// Symmetry records S1 to S14.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "files/symrec.h"
#include "recio/recio.h"
#include "state/blocks.h"
#include "support/records.h"
#include "support/scratch.h"

namespace {

using namespace tarvex;
using tarvex::testing::ScratchDir;

using tarvex::testing::Keep;

using tarvex::testing::slurp;

// One global block as raw bytes. It points at the live block and owns nothing.
struct Area {
  void* p;
  std::size_t n;
};
#define A(x) Area { static_cast<void*>(&x), sizeof(x) }
// The blocks that fill and image walk, in one fixed order. MOLDIMS is not among them, so a fill
// leaves natom alone.
std::vector<Area> symmetry_areas() {
  return {A(OPAXES), A(SHELLROT), A(SYMOPS), A(ATPRSYM), A(CUBAXES), A(SUBGROUPS), A(ABELSUB)};
}
#undef A

// The byte depends on its offset in the block and on the seed. Seeds 1 and 100 differ by 99, which
// the shift by 3 turns into 12 or 13, so no byte is equal after the two fills: offset 0 gets 0,
// then 12.
void fill(unsigned seed) {
  for (const Area& a : symmetry_areas()) {
    auto* p = static_cast<unsigned char*>(a.p);
    for (std::size_t i = 0; i < a.n; ++i) p[i] = static_cast<unsigned char>((i * 131 + seed) >> 3);
  }
}

std::string image() {
  std::string s;
  for (const Area& a : symmetry_areas()) s.append(static_cast<const char*>(a.p), a.n);
  return s;
}

std::size_t records_in(const std::string& f) { return tarvex::testing::unframe(f).size(); }

// SYMSAVE or SYMREAD on unit 34, connected to the unformatted file for the call.
void on_unit34(const char* name, const char* status, void (*call)(const std::int32_t&)) {
  recio::OpenSpec s;
  s.file = name;
  s.status = status;
  s.form = "unformatted";
  // A failed assertion leaves this helper only: the call is skipped, but the test goes on.
  ASSERT_EQ(recio::open(34, s), 0);
  call(34);
  recio::close(34);
}
void save(const char* name) { on_unit34(name, "replace", SYMSAVE); }
void restore(const char* name) { on_unit34(name, "old", SYMREAD); }

// Compares raw bytes, padding included, so T needs no operator==.
template <typename T>
bool same(const T& a, const T& b) {
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// Copies of the blocks as saved.
OpaxesBlock g_opaxes;
ShellrotBlock g_shellrot;
SymopsBlock g_symops;
AtprsymBlock g_atprsym;
CubaxesBlock g_cubaxes;
SubgroupsBlock g_subgroups;
AbelsubBlock g_abelsub;

// The blocks the symmetry records touch, kept as the other tests find them.
struct KeptBlocks {
  Keep<decltype(MOLDIMS)> moldims{MOLDIMS};
  Keep<decltype(OPAXES)> opaxes{OPAXES};
  Keep<decltype(SHELLROT)> shellrot{SHELLROT};
  Keep<decltype(SYMOPS)> symops{SYMOPS};
  Keep<decltype(ATPRSYM)> atprsym{ATPRSYM};
  Keep<decltype(CUBAXES)> cubaxes{CUBAXES};
  Keep<decltype(SUBGROUPS)> subgroups{SUBGROUPS};
  Keep<decltype(ABELSUB)> abelsub{ABELSUB};
};

TEST(SymRec, SaveThenReadRestoresTheRecordsAndTheAbelianWords) {
  KeptBlocks keep;
  ScratchDir dir("symrec");
  MOLDIMS.natom = 3;
  fill(1);
  // Set after the fill, which would overwrite these words, and before the copies are taken.
  ABELSUB.nabel = 2;
  ABELSUB.iabel(1) = 1;
  ABELSUB.iabel(2) = 4;
  ABELSUB.ncabel = 2;
  ABELSUB.icabel(2) = 3;
  g_opaxes = OPAXES, g_shellrot = SHELLROT, g_symops = SYMOPS, g_atprsym = ATPRSYM;
  g_cubaxes = CUBAXES, g_subgroups = SUBGROUPS, g_abelsub = ABELSUB;
  save("sym.bin");
  // Fourteen records do not depend on natom, and each atom adds three: 14 + 9 = 23 for natom = 3.
  EXPECT_EQ(records_in(slurp("sym.bin")), 14u + 3 * 3);
  // Changes each byte of the blocks, so a match with the saved copies can only come from the file.
  fill(100);
  // The state just before the read, for checking words that the read must not touch. The checks
  // before the delete are EXPECTs, which do not leave the test, so the delete is reached.
  const SymopsBlock* later = new SymopsBlock(SYMOPS);
  restore("sym.bin");
  EXPECT_TRUE(same(OPAXES, g_opaxes));
  EXPECT_TRUE(same(SHELLROT, g_shellrot));
  EXPECT_TRUE(same(CUBAXES.cubaxes, g_cubaxes.cubaxes) && CUBAXES.icubic == g_cubaxes.icubic);
  EXPECT_TRUE(same(CUBAXES.opsort, g_cubaxes.opsort) && same(CUBAXES.opkey, g_cubaxes.opkey));
  EXPECT_TRUE(same(ABELSUB, g_abelsub));
  EXPECT_EQ(ABELSUB.nabel, 2);
  EXPECT_EQ(ABELSUB.iabel(2), 4);
  EXPECT_EQ(ABELSUB.icabel(2), 3);
  EXPECT_TRUE(same(SYMOPS.symrot, g_symops.symrot) && same(SYMOPS.iopmap, g_symops.iopmap));
  EXPECT_TRUE(same(SYMOPS.dcrot, g_symops.dcrot) && same(SYMOPS.iopinv, g_symops.iopinv));
  EXPECT_TRUE(same(SYMOPS.irrdim, g_symops.irrdim));
  EXPECT_EQ(SYMOPS.nirrep, g_symops.nirrep);
  EXPECT_EQ(SYMOPS.nonabel, g_symops.nonabel);
  // Words of the fixed records and words that are not saved keep their values.
  EXPECT_TRUE(same(SYMOPS.igrdop, later->igrdop) && same(SYMOPS.nopord, later->nopord));
  EXPECT_EQ(SYMOPS.nsymop, later->nsymop);
  delete later;
  EXPECT_TRUE(same(ATPRSYM.iratm, g_atprsym.iratm));
  EXPECT_TRUE(same(SUBGROUPS.isubgr, g_subgroups.isubgr) && same(SUBGROUPS.icmpop, g_subgroups.icmpop));
  EXPECT_TRUE(same(SUBGROUPS.nopsub, g_subgroups.nopsub) && same(SUBGROUPS.isubat, g_subgroups.isubat));
  EXPECT_EQ(SUBGROUPS.nsubgr, g_subgroups.nsubgr);
  for (int j = 1; j <= 200; ++j)
    for (int i = 1; i <= 200; ++i) {
      // Only the natom by natom corner is on the file. Word (4, 1) lies just outside it and must
      // still hold the second fill, which differs from the saved copy in each byte.
      const bool saved = i <= 3 && j <= 3;
      if (saved) {
        ASSERT_EQ(ATPRSYM.iatpr(i, j), g_atprsym.iatpr(i, j));
        ASSERT_EQ(ATPRSYM.iopatpr(i, j), g_atprsym.iopatpr(i, j));
        ASSERT_EQ(SUBGROUPS.isubpr(i, j), g_subgroups.isubpr(i, j));
      } else if (i == 4 && j == 1) {
        EXPECT_NE(ATPRSYM.iatpr(i, j), g_atprsym.iatpr(i, j));  // rows beyond natom not on the file
      }
    }
}

TEST(SymRec, NoAtomsMeansNoColumnRecords) {
  KeptBlocks keep;
  ScratchDir dir("symrec");
  MOLDIMS.natom = 0;
  fill(3);
  save("sym0.bin");
  EXPECT_EQ(records_in(slurp("sym0.bin")), 14u);
  // Taken with no new fill after the save, so the read must put back the same bytes and disturb
  // nothing else in the seven blocks.
  const std::string before = image();
  restore("sym0.bin");
  EXPECT_EQ(image(), before);
}

}  // namespace
