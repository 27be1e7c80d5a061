// What the integral package reads of a job that the job maker does not write: the atom kinds
// (one kind per element), the first function of every shell, the f normalisation words of
// FNORM, as the suite's earlier programs leave them. Call between load_job and save_job.
#pragma once
#include <vector>

#include "integrals/driver/onecentre_pairs.h"
#include "state/blocks.h"

namespace tarvex::dulmtest {

inline void add_package_records() {
  FNORM.w59_1(5) = 5.0;
  FNORM.w59_1(6) = 15.0;
  AtkindsBlock& k = ATKINDS;
  k.nkind = 0;
  std::vector<int> zs;
  for (int a = 1; a <= MOLDIMS.natom; ++a) {
    int kind = 0;
    for (std::size_t q = 0; q < zs.size(); ++q)
      if (zs[q] == ATOMS.iatno(a)) kind = static_cast<int>(q) + 1;
    if (kind == 0) {
      zs.push_back(ATOMS.iatno(a));
      kind = ++k.nkind;
      k.nkat(kind) = 0;
    }
    k.kindat(a) = kind;
    ++k.nkat(kind);
  }
  int pos = 0;
  for (int kind = 1; kind <= k.nkind; ++kind) {
    k.kofs(kind) = pos + 1;
    for (int a = 1; a <= MOLDIMS.natom; ++a)
      if (k.kindat(a) == kind) k.katlst(++pos) = a;
  }
  for (int a = 1; a <= MOLDIMS.natom; ++a)
    for (int s = 1; s <= ATSHELLS.nshat(a); ++s) ISHBF(a, s) = BASPRIM.iprmfn(ATSHELLS.iprmlo(a, s), a) + 1;
}

}  // namespace tarvex::dulmtest
