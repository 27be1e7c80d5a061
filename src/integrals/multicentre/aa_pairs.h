// Read access to the "aa pairs" parts of the one-centre set-up, as the <aa|bc> builders and their
// derivative twins use them: per bra primitive pair one prefactor (part 1) and two factors
// (part 3), and per split point four classical bra moments (part 4).
#pragma once
#include <cstddef>
#include <cstdint>

#include "frame/memory.h"
#include "state/atei.h"
#include "state/blocks.h"

namespace tarvex::aapr {

struct AaPairs {
  const double *w, *fa, *fb, *mom;
  std::ptrdiff_t np, npk, nk;
  // Word of primitive pair j of one-centre pair p of kind k in parts 1 and 3.
  std::ptrdiff_t at(std::int32_t j, std::int32_t p, std::int32_t k) const {
    return (j - 1) + np * ((p - 1) + npk * (k - 1));
  }
  double wgt(std::int32_t j, std::int32_t p, std::int32_t k) const { return w[at(j, p, k)]; }
  double a(std::int32_t j, std::int32_t p, std::int32_t k) const { return fa[at(j, p, k)]; }
  double b(std::int32_t j, std::int32_t p, std::int32_t k) const { return fb[at(j, p, k)]; }
  // Moment c (1..4) of pair p of kind k for the split point a2 (quantum tail of a2 pairs).
  double m(std::int32_t p, std::int32_t k, std::int32_t c, std::int32_t a2) const {
    return mom[(p - 1) + npk * ((k - 1) + nk * ((c - 1) + 4 * static_cast<std::ptrdiff_t>(a2)))];
  }
};

inline AaPairs aa_pairs() {
  AaPairs a;
  a.np = ATEICTL.nprimk, a.npk = ATEICTL.npairk, a.nk = ATKINDS.nkind;
  a.w = bw_real(ATEICTL.iaapr(1));
  a.fa = bw_real(ATEICTL.iaapr(3));
  a.fb = a.fa + a.np * a.npk * a.nk;
  a.mom = bw_real(ATEICTL.iaapr(4));
  return a;
}

}  // namespace tarvex::aapr
