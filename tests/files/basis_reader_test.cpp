#include "files/basis_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recio/recio.h"
#include "state/blocks.h"
#include "support/scratch.h"

namespace tarvex {
namespace {

using testing::ScratchDir;
using testing::slurp;
using testing::spit;

// One atom's results of READBS.
struct Bas {
  std::int32_t ncong = 0, nashg = 0, nd56 = 0, lpmaxg = 0, lpcorg = 0;
  std::vector<std::int32_t> nprcon, lash, iftru, kss, necpt, necpn;
  std::vector<double> zash, coef, mgvb, ecpx1, ecpx2;
  FText<16> name;
  Bas()
      : nprcon(150), lash(150, 1), iftru(150), kss(150), necpt(16), necpn(150), zash(150),
        coef(150, 1.0), mgvb(150), ecpx1(150), ecpx2(150) {}
};

void set_elements() {
  const char* syms[] = {"h ", "he", "li", "be", "b ", "c ", "n ", "o ", "f ", "ne", "na", "mg",
                        "al", "si", "p ", "s ", "cl", "ar", "k ", "ca", "sc", "ti", "v ", "cr",
                        "mn", "fe"};
  for (int z = 1; z <= 26; ++z) ELEMENTS.symlow(z) = syms[z - 1];
  for (int c = 1; c <= 9; ++c) ANGTAB.NCARTL(c) = c * (c + 1) / 2;
  IOUNIT.iout = 6;
  RUNCTL.ilog = 0;
  JOBOPTS.iprt(1) = 0;
  JOBOPTS.iprt(194) = 0;
}

Bas readbs(std::int32_t z, const std::string& name, std::int32_t iforce = 0) {
  ATOMS.iatno(1) = z;
  Bas b;
  b.name = name;
  READBS(1, b.ncong, FView<std::int32_t>(b.nprcon.data(), 150), b.name,
         FView<double>(b.zash.data(), 150), FView<double>(b.coef.data(), 150),
         FView<std::int32_t>(b.lash.data(), 150), FView<double>(b.mgvb.data(), 150), b.nashg,
         FView<std::int32_t>(b.iftru.data(), 150), FView<std::int32_t>(b.kss.data(), 150), b.nd56,
         b.lpmaxg, b.lpcorg, FView<std::int32_t>(b.necpt.data(), 16),
         FView<std::int32_t>(b.necpn.data(), 150), FView<double>(b.ecpx2.data(), 150),
         FView<double>(b.ecpx1.data(), 150), iforce);
  return b;
}

// Each test reads its own basis file as fort.11 in a fresh directory.
class BasisReader : public ::testing::Test {
 protected:
  void SetUp() override {
    set_elements();
    recio::close(11);
    basis_file_forget();
  }
  void TearDown() override {
    recio::close(11);
    basis_file_forget();
  }
  void use_file(const std::string& text) { spit("fort.11", text); }
  void use_data(const std::string& name) {
    spit("fort.11", slurp(std::string(TARVEX_TEST_DATA) + "/basis/" + name));
  }
  // Runs READBS in a child that must end through the fatal protocol; returns its output.
  std::string fatal_output(std::int32_t z, const std::string& name, std::int32_t iforce = 0) {
    EXPECT_EXIT(
        {
          recio::OpenSpec s;
          s.file = "out";
          s.status = "replace";
          recio::open(6, s);
          readbs(z, name, iforce);
        },
        ::testing::ExitedWithCode(1), "");
    return slurp("out");
  }
  ScratchDir dir_;
};

bool has(const std::string& out, const std::string& s) { return out.find(s) != std::string::npos; }

TEST_F(BasisReader, SuffixNames) {
  char a[16];
  std::int32_t np, nd;
  std::string s = "6-*31+g*+       ";
  s.copy(a, 16);
  POLDIF(a, 16, np, nd);
  EXPECT_EQ(std::string(a, 16), "6-31g           ");
  EXPECT_EQ(np, 2);
  EXPECT_EQ(nd, 2);
  s = "6-31++g***      ";
  s.copy(a, 16);
  FIXPLDF(a, 16, 1, 1);
  EXPECT_EQ(std::string(a, 16), "6-31+g*         ");
  s = "6-31++g**       ";
  s.copy(a, 16);
  FIXPLDF(a, 16, 0, 0);
  EXPECT_EQ(std::string(a, 16), "6-31g           ");
}

TEST_F(BasisReader, PolarisationLevelsOfThePopleSet) {
  use_data("6-31g.bas");
  // One star: the shells of flag 0 and 1; hydrogen's p (flag 2) and the diffuse shells skipped.
  Bas h = readbs(1, "6-31G*");
  EXPECT_EQ(h.name, "6-31g*");
  EXPECT_EQ(h.ncong, 2);
  EXPECT_EQ(h.nashg, 4);
  EXPECT_EQ(h.nd56, 6);
  EXPECT_EQ(h.lpmaxg, -1);
  EXPECT_EQ(h.lpcorg, 0);
  EXPECT_EQ(h.zash[0], 18.7311370);
  EXPECT_EQ(h.coef[0], 0.03349460);
  EXPECT_EQ(h.zash[3], 0.1612778);

  Bas c = readbs(6, "6-31g*");
  // s6, sp3 (two shells), sp1 (two shells), d1.
  EXPECT_EQ(c.ncong, 6);
  EXPECT_EQ(c.nashg, 6 + 6 + 2 + 1);
  const std::int32_t nprcon[] = {6, 3, 3, 1, 1, 1};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(c.nprcon[i], nprcon[i]) << i;
  // Levels and function offsets: s at 0, sp3 at 1 (p part 2), sp1 at 5 (p part 6), d at 9.
  const std::int32_t lash[] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 1, 2, 3};
  const std::int32_t off[] = {0, 0, 0, 0, 0, 0, 1, 1, 1, 2, 2, 2, 5, 6, 9};
  for (int i = 0; i < 15; ++i) {
    EXPECT_EQ(c.lash[i], lash[i]) << i;
    EXPECT_EQ(c.iftru[i], off[i]) << i;
    EXPECT_EQ(c.kss[i], -1) << i;
    EXPECT_EQ(c.mgvb[i], 1.0) << i;
  }
  // The sp shell's p primitives share the exponents of its s primitives.
  for (int j = 0; j < 3; ++j) EXPECT_EQ(c.zash[6 + j], c.zash[9 + j]);
  EXPECT_EQ(c.coef[6], -0.1193324);
  EXPECT_EQ(c.coef[9], 0.0689991);
  EXPECT_EQ(c.zash[14], 0.8);

  Bas hh = readbs(1, "6-31++g**");
  EXPECT_EQ(hh.name, "6-31++g**");
  EXPECT_EQ(hh.ncong, 4);
  EXPECT_EQ(hh.lash[4], 2);
  EXPECT_EQ(hh.iftru[5], 2 + 3);  // the diffuse s after the p shell
  Bas plain = readbs(8, "6-31g");
  EXPECT_EQ(plain.name, "6-31g");
  EXPECT_EQ(plain.ncong, 5);
  // The alias is the same set and returns the canonical name.
  EXPECT_EQ(readbs(8, "631+g").name, "6-31+g");
}

TEST_F(BasisReader, TooManySuffixesAreFatal) {
  use_data("6-31g.bas");
  std::string out = fatal_output(6, "6-31g***");
  EXPECT_TRUE(has(out, " Illegal polarization for this basis set")) << out;
  EXPECT_TRUE(has(out, " Basis : 6-31g***")) << out;
  EXPECT_TRUE(has(out, " Only * or ** options allowed")) << out;
  out = fatal_output(6, "6-31+++g");
  EXPECT_TRUE(has(out, " Illegal diffuse functions for this basis set")) << out;
  EXPECT_TRUE(has(out, " Only + or ++ options allowed")) << out;
  use_file("BASIS tiny*\n****\nh\ns 0 1\n 1.0 1.0\n****\n");
  out = fatal_output(1, "tiny+");
  EXPECT_TRUE(has(out, " No diffuse functions allowed")) << out;
  out = fatal_output(1, "tiny**");
  EXPECT_TRUE(has(out, " Only * option allowed")) << out;
}

TEST_F(BasisReader, DShellFormFromTheBasisLine) {
  struct Case {
    const char* words;
    std::int32_t nd56;
  } cases[] = {{"", 5}, {" 6d", 6}, {" 5d", 5}, {" 6d 5d", 5}, {" 5d 6d", 6}};
  for (const Case& c : cases) {
    recio::close(11);
    use_file(std::string("BASIS tiny") + c.words + "\n****\nh\ns 0 1\n 1.0 1.0\n****\n");
    EXPECT_EQ(readbs(1, "tiny").nd56, c.nd56) << c.words;
  }
}

TEST_F(BasisReader, ShellLineForms) {
  use_file(
      "BASIS forms\n"
      "basis a second header line\n"
      "****\n"
      "c  this text is not read\n"
      "sp 0 3\n"
      " 3.0 0.1 0.2\n 2.0, 0.3, 0.4\n 1.0d0 0.5\n 0.6\n"  // values may run on over lines
      "p 0 2 1 - 5 7\n"
      " 9.0 0.7\n 8.0 0.8\n 7.0 0.9\n"
      "d 0 1 mgvb 1.2\n"
      " 0.8 1.0\n"
      "s 0\n"     // no contraction: the offset grows by the previous line's count
      "x 0 1\n"   // unknown type: the level of the previous line (d)
      " 0.5 1.0\n"
      "****\n");
  recio::OpenSpec conn;
  conn.file = "printed";
  conn.status = "replace";
  recio::open(6, conn);
  Bas b = readbs(6, "forms");
  recio::close(6);
  const std::string printed = slurp("printed");
  EXPECT_TRUE(has(printed, " MGVB scaling factor ")) << printed;
  EXPECT_TRUE(has(printed, "1.2")) << printed;
  EXPECT_EQ(b.ncong, 2 + 2 + 1 + 1);
  EXPECT_EQ(b.nashg, 6 + 3 + 1 + 1);
  const std::int32_t nprcon[] = {3, 3, 2, 1, 1, 1};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(b.nprcon[i], nprcon[i]) << i;
  const double zash[] = {3.0, 2.0, 1.0, 3.0, 2.0, 1.0, 9.0, 8.0, 7.0, 0.8, 0.5};
  const double coef[] = {0.1, 0.3, 0.5, 0.2, 0.4, 0.6, 0.7, 0.8, 0.9, 1.0, 1.0};
  const std::int32_t lash[] = {1, 1, 1, 2, 2, 2, 2, 2, 2, 3, 3};
  const std::int32_t kss[] = {-1, -1, -1, -1, -1, -1, 5, 5, 7, -1, -1};
  // Offsets: sp at 0 (p at 1), p at 4, d at 7, "s 0" adds 6 again, x at 19.
  const std::int32_t off[] = {0, 0, 0, 1, 1, 1, 4, 4, 4, 7, 19};
  const double mg[] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1.2, 1};
  for (int i = 0; i < 11; ++i) {
    EXPECT_EQ(b.zash[i], zash[i]) << i;
    EXPECT_EQ(b.coef[i], coef[i]) << i;
    EXPECT_EQ(b.lash[i], lash[i]) << i;
    EXPECT_EQ(b.kss[i], kss[i]) << i;
    EXPECT_EQ(b.iftru[i], off[i]) << i;
    EXPECT_EQ(b.mgvb[i], mg[i]) << i;
  }
  // Forced: every shell line is one contraction of all its primitives.
  Bas f = readbs(6, "forms", -1);
  EXPECT_EQ(f.ncong, 2 + 1 + 1 + 1);
  EXPECT_EQ(f.nprcon[2], 3);
  for (int i = 6; i < 9; ++i) EXPECT_EQ(f.kss[i], -1) << i;
}

TEST_F(BasisReader, BackupSets) {
  // The backup's own name must not stand among the names of the first line: "5d" ends them.
  use_file(
      "BASIS small 5d backup big\n****\nh\ns 0 1\n 1.0 1.0\n****\n"
      "BASIS big 6d\n****\nh\ns 0 1\n 2.0 1.0\n****\no\ns 0 1\n 3.0 1.0\n****\n");
  Bas h = readbs(1, "small");
  EXPECT_EQ(h.name, "small");
  EXPECT_EQ(h.zash[0], 1.0);
  EXPECT_EQ(h.nd56, 5);
  // Oxygen is not in "small": it comes from its backup, with the backup's name and d form.
  Bas o = readbs(8, "small");
  EXPECT_EQ(o.name, "big");
  EXPECT_EQ(o.zash[0], 3.0);
  EXPECT_EQ(o.nd56, 6);
  // An element in no set of the name and its backups is fatal.
  std::string out = fatal_output(6, "small");
  EXPECT_TRUE(has(out, " basis set big not found for atom ")) << out;
  out = fatal_output(6, "nosuch**");
  EXPECT_TRUE(has(out, " basis set nosuch not found in file")) << out;
}

TEST_F(BasisReader, NamesAfterBackupNameTheSet) {
  // Names after "backup" still name the set of their line ...
  use_file("BASIS 6-31g backup sto-3g\n****\nc\ns 0 1\n 4.0 1.0\n****\n");
  Bas c = readbs(6, "sto-3g");
  EXPECT_EQ(c.name, "6-31g");
  EXPECT_EQ(c.zash[0], 4.0);
  recio::close(11);
  // ... unless "ecp" (or 5d, 6d) stands before them.
  use_file(
      "BASIS other ecp backup sto-3g\n****\nn\ns 0 1\n 6.0 1.0\n****\nn 0 0\n****\n"
      "BASIS sto-3g\n****\nn\ns 0 1\n 5.0 1.0\n****\n");
  Bas n = readbs(7, "sto-3g");
  EXPECT_EQ(n.name, "sto-3g");
  EXPECT_EQ(n.zash[0], 5.0);
  Bas e = readbs(7, "other");
  EXPECT_EQ(e.zash[0], 6.0);
  EXPECT_EQ(e.lpmaxg, 0);
  EXPECT_EQ(e.necpt[0], 0);
}

TEST_F(BasisReader, HeaderLinesAndTheEndOfASet) {
  use_file(
      "BASIS one\nbasis more header\n****\nh\ns 0 1\n 1.0 1.0\n****\n"
      "basis a later basis line ends the set\n"
      "****\nc\ns 0 1\n 2.0 1.0\n****\n");
  EXPECT_EQ(readbs(1, "one").zash[0], 1.0);
  const std::string out = fatal_output(6, "one");
  EXPECT_TRUE(has(out, " basis set one not found for atom ")) << out;
}

TEST_F(BasisReader, ElementLineMustFollowASeparator) {
  // "h" two lines after the separator is not an element line; the next block is.
  use_file("BASIS sep\n****\nc\ns 0 1\nh 1.0\n****\nh\ns 0 1\n 7.0 1.0\n****\n");
  EXPECT_EQ(readbs(1, "sep").zash[0], 7.0);
}

TEST_F(BasisReader, EffectiveCorePotentials) {
  use_data("lanl2dz.bas");
  Bas fe = readbs(26, "LANL2DZ");
  EXPECT_EQ(fe.name, "lanl2dz");
  EXPECT_EQ(fe.lpmaxg, 2);
  EXPECT_EQ(fe.lpcorg, 10);
  EXPECT_EQ(fe.necpt[0], 3);
  EXPECT_EQ(fe.necpt[1], 5);
  EXPECT_EQ(fe.necpt[2], 5);
  EXPECT_EQ(fe.necpt[3], 0);
  EXPECT_EQ(fe.necpn[0], 1);
  EXPECT_EQ(fe.ecpx1[0], 392.6149787);
  EXPECT_EQ(fe.ecpx2[0], -10.0);
  EXPECT_EQ(fe.necpn[12], 2);
  EXPECT_EQ(fe.ecpx2[12], -95.3164249);
  // Light elements carry an empty potential.
  Bas h = readbs(1, "lanl2dz");
  EXPECT_EQ(h.lpmaxg, -1);
  EXPECT_EQ(h.necpt[0], 0);
}

TEST_F(BasisReader, FileIsReadAgainWhenItChanges) {
  use_file("BASIS a\n****\nh\ns 0 1\n 1.0 1.0\n****\n");
  EXPECT_EQ(readbs(1, "a").zash[0], 1.0);
  EXPECT_EQ(readbs(1, "a").zash[0], 1.0);
  use_file("BASIS a\n****\nh\ns 0 1\n 2.50 1.0\n****\n");
  EXPECT_EQ(readbs(1, "a").zash[0], 2.5);
}

TEST_F(BasisReader, BadFilesAreFatal) {
  struct Case {
    const char* file;
    const char* message;
  } cases[] = {
      {"BASIS b\n****\nh\ns 0 1\n 1.0 1.0\n", " the asterisks marking the end of the basis set"},
      {"BASIS b\n****\nh\ns\n 1.0 1.0\n****\n",
       " number of exponents not found while reading basis"},
      {"BASIS b\n****\nh\ns 0 1 mgvb\n 1.0 1.0\n****\n", " mgvb scaling factor missing"},
      {"BASIS b\n****\nh\ns 0 1\n 1.0\n", "Error reading from unit 11 in subr readbs"},
      {"BASIS b\n****\nh\ns 0 1\n 1.0 abc\n****\n", "Error reading from unit 11 in subr readbs"},
      {"BASIS b\n****\nh\ns 0 151\n****\n", " Too many primitive gaussian functions/atom."},
      // Contraction counts whose sum does not fit a 4-byte integer, used or skipped.
      {"BASIS b\n****\nh\ns 0 999999999 999999999 999999999\n****\n",
       " Too many primitive gaussian functions/atom."},
      {"BASIS b\n****\nh\ns 9 999999999 999999999 999999999\n****\n",
       " Too many primitive gaussian functions/atom."},
      {"BASIS b\n****\nh\ns 0 -1\n****\n",
       " negative number of exponents while reading basis"},
      {"BASIS b ecp\n****\nh\ns 0 1\n 1.0 1.0\n****\n****\n",
       " Illegal format found while reading ECP info"},
      {"BASIS b ecp\n****\nh\ns 0 1\n 1.0 1.0\n****\nc 1 2\n****\n",
       " Illegal format found while reading ECP info"},
      {"BASIS b ecp\n****\nh\ns 0 1\n 1.0 1.0\n****\nh 1 2\n1 1.0 1.0\n****\n",
       " Illegal format found while reading ECP info"},
      {"BASIS b ecp\n****\nh\ns 0 1\n 1.0 1.0\n****\nh 1 2\np\n1 1.0 1.0\n",
       " Illegal format found while reading ECP info"},
      {"BASIS b ecp\n****\nh\ns 0 1\n 1.0 1.0\n****\nh 1 2\np\n1 1.0 1.0\np\n****\n",
       " Illegal ordering of projections in ECP file"},
      {"BASIS b ecp\n****\nh\ns 0 1\n 1.0 1.0\n****\nh 2 2\np\n****\n",
       " Illegal ordering of projections in ECP file"},
  };
  for (const Case& c : cases) {
    recio::close(11);
    use_file(c.file);
    const std::string out = fatal_output(1, "b");
    EXPECT_TRUE(has(out, c.message)) << c.file << "\n" << out;
    EXPECT_TRUE(has(out, "ERROR: fatal error")) << c.file;
  }
}

TEST_F(BasisReader, AtomicNumberOutsideTheSymbolTableIsFatal) {
  use_file("BASIS b\n****\nh\ns 0 1\n 1.0 1.0\n****\n");
  for (std::int32_t z : {0, 104, -1}) {
    const std::string out = fatal_output(z, "b");
    EXPECT_TRUE(has(out, " no element symbol for atomic number ")) << z << "\n" << out;
  }
}

TEST_F(BasisReader, LimitsOfOneAtom) {
  // 151 primitive shells in lines of at most 150: fatal, not an overrun.
  std::string f = "BASIS big\n****\nh\n";
  for (int i = 0; i < 151; ++i) f += "s 0 1\n 1.0 1.0\n";
  f += "****\n";
  use_file(f);
  std::string out = fatal_output(1, "big");
  EXPECT_TRUE(has(out, " Too many primitive gaussian functions/atom.")) << out;
  EXPECT_TRUE(has(out, " Parameter nsh needs to be increased")) << out;
  recio::close(11);
  // 76 sp primitives are 152 primitive shells.
  f = "BASIS big\n****\nh\nsp 0 76\n";
  for (int i = 0; i < 76; ++i) f += " 1.0 1.0 1.0\n";
  f += "****\n";
  use_file(f);
  out = fatal_output(1, "big");
  EXPECT_TRUE(has(out, " Too many primitive gaussian functions/atom.")) << out;
  recio::close(11);
  // 151 ECP terms.
  f = "BASIS big ecp\n****\nh\ns 0 1\n 1.0 1.0\n****\nh 0 2\ns\n";
  for (int i = 0; i < 151; ++i) f += "2 1.0 1.0\n";
  f += "****\n";
  use_file(f);
  out = fatal_output(1, "big");
  EXPECT_TRUE(has(out, " Too many exponents in ECP.")) << out;
  recio::close(11);
  // Ten projections: k, then s .. j, then k again.
  f = "BASIS big ecp\n****\nh\ns 0 1\n 1.0 1.0\n****\nh 8 2\nk\ns\np\nd\nf\ng\nh\ni\nj\nk\n****\n";
  use_file(f);
  out = fatal_output(1, "big");
  EXPECT_TRUE(has(out, " Illegal ordering of projections in ECP file")) << out;
  recio::close(11);
  // Nine projections are fine.
  f = "BASIS big ecp\n****\nh\ns 0 1\n 1.0 1.0\n****\nh 8 2\nk\n2 1.0 1.0\ns\np\nd\nf\ng\nh\ni\n"
      "j\n2 3.0 4.0\n****\n";
  use_file(f);
  Bas b = readbs(1, "big");
  EXPECT_EQ(b.lpmaxg, 8);
  EXPECT_EQ(b.necpt[0], 1);
  EXPECT_EQ(b.necpt[8], 1);
  EXPECT_EQ(b.ecpx1[1], 3.0);
}

}  // namespace
}  // namespace tarvex
