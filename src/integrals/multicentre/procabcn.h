// Class pipeline of the newer <aa|bc> generation for one ket group of a flushed batch: the
// per-combination data laid out in the trunk, the Hermite R-integral array of the near products,
// the near/far split of the combinations for every bra primitive pair, the strategy of each
// block and the builder calls.
#pragma once
#include <cstdint>

#include "integrals/multicentre/zerom.h"

namespace tarvex {

// Switch of the exchange-type builders of this pipeline: they run only while nkexch > 0.
struct AabcnExchBlock {
  std::int32_t nkexch;
};
extern AabcnExchBlock AABCNEXCH;

// Trunk positions (1-based words from the group's fill mark o0) of one call's layout.
struct ProcabcnLayout {
  std::int64_t o[30];
};

// Positions of the layout for ndo combinations of ncon ket primitive pairs (ncl far), level sum
// L, NB bra components, T ket terms, H2 ket Hermite blocks; nh1 = LOFFSET(L+1) - 1.
ProcabcnLayout procabcn_layout(std::int32_t o0, std::int32_t ndo, std::int32_t ncon,
                               std::int32_t ncl, std::int32_t L, std::int32_t NB, std::int32_t T,
                               std::int32_t H2);

// The 41 arguments of the class pipeline, then the ket primitive arrays of the list and the bra
// kinds' exponent-pair tables. ntrg, ntlg (2): the term counts of the raised and lowered ket types
// of both sides; uc..ucl2: the group's coefficient arrays (the four gradient ones and their
// counts are not read outside gradient mode); pmra, nmra: a pre-built R-integral array (null: none).
void PROCABCN(const std::int32_t& iuq, const std::int32_t& irho, const std::int32_t& ifill,
              const std::int32_t& nhb2, const std::int32_t& nsub, const std::int32_t& iuc,
              const std::int32_t& t, const std::int32_t& ncon, const std::int32_t& ncl,
              const std::int32_t* subket, const std::int32_t* isel, const std::int32_t& ndo,
              const std::int32_t& nbat, const std::int32_t& lsum, const std::int32_t& ltotk,
              const std::int32_t& icatk, const std::int32_t& nbmax, const std::int32_t* nzrest,
              const std::int32_t* izof1, const std::int32_t* izof2, const std::int32_t* izof3,
              const std::int32_t* izfar, const std::int32_t* izrow, const std::int64_t& izm1,
              const std::int64_t& izm2, const std::int64_t& izm3, const std::int64_t& izmcl,
              const std::int32_t& k, const std::int32_t* ntrg, const std::int32_t* ntlg,
              const double* dsel, const double* uc, const double* ucr1, const double* ucr2,
              const double* ucl1, const double* ucl2, const double* ubc, const double* pmra,
              const std::int32_t* nmra, const void* fok, double* trunk, const KetPrimArrays& ket,
              const ExpPairTables& tab);

}  // namespace tarvex
