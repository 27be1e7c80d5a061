// One bra one-centre pair of one atom kind for the <aa|bc> batch builder tests and their
// derivative twins: the pair position tables (pair 1 of atom 1 at functions 2 and 5: the
// builder's injected ones and the package's own) and the "aa pairs" parts of npr primitive pairs
// (prefactors, factors, moments of every split point) in the pool.
#pragma once
#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "frame/memory.h"
#include "integrals/driver/onecentre_pairs.h"
#include "integrals/multicentre/mkaabcn.h"
#include "state/atei.h"
#include "state/blocks.h"
#include "integrals/kernels/kernel_setup.h"

namespace tarvex::testing {

struct OneBraPair {
  std::vector<std::int32_t> ip1, ip2;
  std::int64_t parts[4] = {0, 0, 0, 0};
  std::int32_t saved[2] = {0, 0};
  // Call after MEMINIT.
  OneBraPair(std::int32_t npr, std::mt19937_64& rng) : ip1(666 * 200, 0), ip2(666 * 200, 0) {
    ip1[0] = 2, ip2[0] = 5;
    AABCNPOS = {ip1.data(), ip2.data()};
    saved[0] = AAPRTAB.IPAIR1(1, 1), saved[1] = AAPRTAB.IPAIR2(1, 1);
    AAPRTAB.IPAIR1(1, 1) = 2, AAPRTAB.IPAIR2(1, 1) = 5;
    ATKINDS.nkind = 1;
    ATEICTL.nprimk = npr;
    ATEICTL.npairk = 1;
    const std::int64_t sizes[4] = {npr, npr, 2 * npr, 4 * (npr + 1)};
    const double lo[4] = {0.5, 0.5, 0.3, -1}, hi[4] = {2, 2, 3, 1};
    for (int q = 0; q < 4; ++q) {
      const std::vector<double> v = uniform(rng, static_cast<std::size_t>(sizes[q]), lo[q], hi[q]);
      FMALLOC("aa pairs", 2, sizes[q], parts[q]);
      std::copy(v.begin(), v.end(), bw_real(parts[q]));
      ATEICTL.iaapr(q + 1) = static_cast<std::int32_t>(parts[q]);
    }
  }
  ~OneBraPair() {
    AAPRTAB.IPAIR1(1, 1) = saved[0], AAPRTAB.IPAIR2(1, 1) = saved[1];
    for (int q = 3; q >= 0; --q) FFREE(parts[q]);
  }
};

}  // namespace tarvex::testing
