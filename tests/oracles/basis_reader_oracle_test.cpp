// The bundled basis-set files read by READBS against the public basis-set files of psi4,
// parsed independently: every exponent, coefficient, level and core-potential term exactly.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "files/basis_reader.h"
#include "recio/recio.h"
#include "state/blocks.h"
#include "support/scratch.h"

namespace tarvex {
namespace {

using testing::ScratchDir;

// Checks READBS by reading the bundled basis-set files and comparing every number with what a
// separate Python parser finds in psi4's .gbs files. reference() runs that parser in a scratch
// directory and gathers its tagged lines into one Atom per element. The test then fills the global
// blocks, copies the basis file to fort.11 and calls READBS once per element, always for atom 1.
// The comparisons are exact, so the script's text must carry enough digits to give back the same
// doubles.
struct Prim {
  double exp, coef;
  int level;
};
// One core-potential term. proj counts from 1, as the test uses proj - 1 to index its tally of
// terms per projection.
struct Term {
  int proj, power;
  double x1, x2;
};
// lmax stays -1 when the script writes no "ecp" line for the element. The test then expects lpmaxg
// to be -1 too and skips the core size and the terms.
struct Atom {
  std::vector<Prim> prims;
  int lmax = -1, ncore = 0;
  std::vector<Term> terms;
};

// An "atom" line selects the element that the following lines belong to, so the order of the
// script's output matters. If the script fails, the map comes back empty and the caller's
// ASSERT_FALSE stops the test.
std::map<std::string, Atom> reference(const std::string& gbs, const std::string& elements) {
  const std::string cmd = "/usr/bin/python3 " + std::string(TARVEX_SOURCE_DIR) +
                          "/tests/oracles/readbs.py " + gbs + " ref.txt " + elements;
  std::map<std::string, Atom> out;
  if (testing::run_command(cmd) != 0) return out;
  std::ifstream in("ref.txt");
  std::string line, cur;
  while (std::getline(in, line)) {
    std::istringstream s(line);
    std::string tag;
    s >> tag;
    if (tag == "atom") {
      s >> cur;
      // Creates the entry at once, so an element without primitives is still compared instead of
      // dropping out.
      out[cur];
    } else if (tag == "prim") {
      std::string e, c;
      Prim p;
      s >> e >> c >> p.level;
      p.exp = std::stod(e);
      p.coef = std::stod(c);
      out[cur].prims.push_back(p);
    } else if (tag == "ecp") {
      s >> out[cur].lmax >> out[cur].ncore;
    } else if (tag == "term") {
      std::string a, b;
      Term t;
      s >> t.proj >> t.power >> a >> b;
      t.x1 = std::stod(a);
      t.x2 = std::stod(b);
      out[cur].terms.push_back(t);
    }
  }
  return out;
}

// Several cases share one .bas file: the requested name picks the set inside it, and gbs names the
// psi4 file that must agree.
struct Case {
  const char* bas;       // file of tests/data/basis
  const char* request;   // basis-set name asked for
  const char* gbs;       // psi4's file of the same set
  bool ecp;
};

// Must hold every symbol in the test's element lists, since at() throws on a missing one.
const std::map<std::string, int> kZ = {{"H", 1},  {"C", 6},   {"N", 7}, {"O", 8},
                                       {"Na", 11}, {"Cl", 17}, {"Fe", 26}};

class BasisReaderOracle : public ::testing::TestWithParam<Case> {};

TEST_P(BasisReaderOracle, ReproducesThePublishedSet) {
  const Case& c = GetParam();
  if (!testing::have_program("/usr/bin/python3") ||
      !std::ifstream(std::string("/usr/share/psi4/basis/") + c.gbs))
    GTEST_SKIP() << "psi4's basis library not installed";
  ScratchDir dir;
  const std::string elements = c.ecp ? "H C N O Na Cl Fe" : "H C N O";
  const auto ref = reference(c.gbs, elements);
  ASSERT_FALSE(ref.empty());
  // Lower-case symbols padded with a blank to two characters, in order of atomic number. They run
  // to 26 because Fe is the heaviest element tested.
  const char* syms[] = {"h ", "he", "li", "be", "b ", "c ", "n ", "o ", "f ", "ne", "na", "mg",
                        "al", "si", "p ", "s ", "cl", "ar", "k ", "ca", "sc", "ti", "v ", "cr",
                        "mn", "fe"};
  for (int z = 1; z <= 26; ++z) ELEMENTS.symlow(z) = syms[z - 1];
  // Cartesian components for the one-based level l: 1, 3 and 6 for s, p and d.
  for (int l = 1; l <= 9; ++l) ANGTAB.NCARTL(l) = l * (l + 1) / 2;
  IOUNIT.iout = 6;
  // Each case puts a different file at fort.11 in a new directory, so unit 11 and the reader's
  // memory of the last file are dropped here and again at the end.
  recio::close(11);
  basis_file_forget();
  testing::spit("fort.11", testing::slurp(std::string(TARVEX_TEST_DATA) + "/basis/" + c.bas));

  for (const auto& [el, atom] : ref) {
    ATOMS.iatno(1) = kZ.at(el);
    std::int32_t ncong, nashg, nd56, lpmaxg, lpcorg;
    std::vector<std::int32_t> nprcon(150), lash(150), iftru(150), kss(150), necpt(16), necpn(150);
    std::vector<double> zash(150), coef(150), mg(150), x1(150), x2(150);
    FText<16> name(c.request);
    // The argument list takes x2 ahead of x1, the reverse of their order in Term.
    READBS(1, ncong, FView<std::int32_t>(nprcon.data(), 150), name, FView<double>(zash.data(), 150),
           FView<double>(coef.data(), 150), FView<std::int32_t>(lash.data(), 150),
           FView<double>(mg.data(), 150), nashg, FView<std::int32_t>(iftru.data(), 150),
           FView<std::int32_t>(kss.data(), 150), nd56, lpmaxg, lpcorg,
           FView<std::int32_t>(necpt.data(), 16), FView<std::int32_t>(necpn.data(), 150),
           FView<double>(x2.data(), 150), FView<double>(x1.data(), 150), -1);
    // Fatal on a mismatch, because the loop below runs over the reference count.
    ASSERT_EQ(nashg, static_cast<std::int32_t>(atom.prims.size())) << el;
    for (std::size_t i = 0; i < atom.prims.size(); ++i) {
      EXPECT_EQ(zash[i], atom.prims[i].exp) << el << " primitive " << i + 1;
      EXPECT_EQ(coef[i], atom.prims[i].coef) << el << " primitive " << i + 1;
      EXPECT_EQ(lash[i], atom.prims[i].level) << el << " primitive " << i + 1;
    }
    EXPECT_EQ(lpmaxg, atom.lmax) << el;
    if (atom.lmax >= 0) {
      EXPECT_EQ(lpcorg, atom.ncore) << el;
      // Terms per projection, counted from the reference. Terms with proj 1, 1 and 2 give 2, 1, 0
      // and so on, so unused projections must come back as zero.
      std::vector<std::int32_t> per(16, 0);
      for (std::size_t k = 0; k < atom.terms.size(); ++k) {
        const Term& t = atom.terms[k];
        ++per[t.proj - 1];
        EXPECT_EQ(necpn[k], t.power) << el << " term " << k + 1;
        EXPECT_EQ(x1[k], t.x1) << el << " term " << k + 1;
        EXPECT_EQ(x2[k], t.x2) << el << " term " << k + 1;
      }
      for (int p = 0; p < 16; ++p) EXPECT_EQ(necpt[p], per[p]) << el << " projection " << p + 1;
    }
  }
  recio::close(11);
  basis_file_forget();
}

INSTANTIATE_TEST_SUITE_P(
    Sets, BasisReaderOracle,
    ::testing::Values(Case{"6-31g.bas", "6-31g", "6-31g.gbs", false},
                      Case{"6-31g.bas", "6-31g*", "6-31gs.gbs", false},
                      Case{"6-31g.bas", "6-31g**", "6-31gss.gbs", false},
                      Case{"6-31g.bas", "6-31+g", "6-31pg.gbs", false},
                      Case{"6-31g.bas", "6-31++g", "6-31ppg.gbs", false},
                      Case{"6-31g.bas", "6-31++g**", "6-31ppgss.gbs", false},
                      Case{"lanl2dz.bas", "lanl2dz", "lanl2dz.gbs", true},
                      Case{"cc-pvtz.bas", "cc-pvtz", "cc-pvtz.gbs", false},
                      Case{"sto-3g.bas", "sto-3g", "sto-3g.gbs", false}));

}  // namespace
}  // namespace tarvex
