// Unit 87: Schwarz-type bounds of the shell-block pairs, from libint2.
#include "mkjob/unit87.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "integrals/support/libint_oracle.h"
#include "recio/recio.h"
#include "state/blocks.h"

namespace tarvex::mkjob {

// The bound of a block pair is the square root of its largest |(ij|ij)|, one factor of the Schwarz
// inequality |(ij|kl)| <= sqrt((ij|ij)) sqrt((kl|kl)). Entries of shells and coefs must correspond
// by index and follow the blocks atom by atom; only the item count is checked.
std::vector<std::vector<double>> block_pair_bounds(const std::vector<CShell>& shells,
                                                   const std::vector<std::vector<double>>& coefs) {
  // Items of each block: an sp block (4 functions) holds two items, every other block one.
  std::vector<int> block_of;
  int nblock = 0;
  for (int a = 1; a <= MOLDIMS.natom; ++a)
    for (int b = 1; b <= CSHELLS.nsbl(a); ++b) {
      block_of.push_back(nblock);
      // An sp block followed by a d block gives block_of = 0, 0, 1.
      if (CSHELLS.nblkf(a, b) == 4) block_of.push_back(nblock);
      ++nblock;
    }
  const std::size_t nitem = shells.size();
  if (block_of.size() != nitem) {
    std::fprintf(stderr, "tarvex_mkjob: shell blocks do not match the shells (unit 87)\n");
    std::exit(2);
  }
  std::vector<oracle::OShell> os;
  std::vector<std::vector<double>> fac;  // program normalisation of each component
  for (std::size_t k = 0; k < nitem; ++k) {
    os.push_back(oracle::raw_shell(shells[k].centre, shells[k].l, shells[k].exps, coefs[k]));
    std::vector<double> f;
    for (int c = 1; c <= ANGTAB.NCARTL(shells[k].l + 1); ++c) f.push_back(ANGTAB.cnrm(c, shells[k].l + 1));
    fac.push_back(f);
  }
  oracle::OracleBasis all;
  for (const auto& s : os) all.add(s, 0);
  oracle::EriEngine eng(all.max_nprim(), all.max_l());
  std::vector<std::vector<double>> bound(nblock, std::vector<double>(nblock, 0.0));
  for (std::size_t p = 0; p < nitem; ++p)
    for (std::size_t q = 0; q <= p; ++q) {
      const double* x = eng.compute(os[p], os[q], os[p], os[q]);
      const std::size_t np = os[p].size(), nq = os[q].size();
      double m = 0.0;
      if (x)
        for (std::size_t i = 0; i < np; ++i)
          for (std::size_t j = 0; j < nq; ++j) {
            // Picks (ij|ij) from the row-major buffer: np = 3, nq = 1, i = 2, j = 0 gives x[8],
            // the last of 9. Each component occurs twice in it, so its factor enters squared.
            const double f = fac[p][i] * fac[q][j];
            m = std::max(m, std::fabs(x[((i * nq + j) * np + i) * nq + j]) * f * f);
          }
      // Several item pairs can fall on one block pair, so the maximum accumulates. Block numbers
      // never decrease along the items, so this element is on or below the diagonal and the mirror
      // element is copied from it.
      double& b1 = bound[block_of[p]][block_of[q]];
      b1 = std::max(b1, std::sqrt(m));
      bound[block_of[q]][block_of[p]] = b1;
    }
  return bound;
}

// Each atom yields two records in turn: a 201-entry index, then its bounds with the blocks of all
// atoms.
void write_unit87(const std::vector<std::vector<double>>& bound) {
  const int natom = MOLDIMS.natom;
  std::vector<int> first(natom + 1, 0);  // first block of each atom, 0-based
  for (int a = 1; a <= natom; ++a) first[a] = first[a - 1] + CSHELLS.nsbl(a);
  for (int ia = 1; ia <= natom; ++ia) {
    std::int32_t head[201] = {};
    std::vector<double> v;
    for (int a = 1; a <= natom; ++a) {
      // Starts count from 1: for atoms of 2 and 3 blocks, the first atom's index begins 1, 5 and
      // its last entry, the total length, is 10.
      head[a - 1] = static_cast<std::int32_t>(v.size()) + 1;
      for (int i = 0; i < CSHELLS.nsbl(ia); ++i)
        for (int j = 0; j < CSHELLS.nsbl(a); ++j) v.push_back(bound[first[ia - 1] + i][first[a - 1] + j]);
    }
    head[200] = static_cast<std::int32_t>(v.size());
    if (recio::write_record(87, head, sizeof head) != 0 ||
        recio::write_record(87, v.data(), v.size() * sizeof(double)) != 0) {
      std::fprintf(stderr, "tarvex_mkjob: cannot write unit 87\n");
      std::exit(2);
    }
  }
  recio::close(87);
}

}  // namespace tarvex::mkjob
