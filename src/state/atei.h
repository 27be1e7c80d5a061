// Words of the two-electron-integral package: request list, control block, strip position,
// statistics and the Boys-function table.
#pragma once
#include <cstdint>

#include "state/types.h"

namespace tarvex {

// Request list, filled by the callers of the package.
struct JklistBlock {
  std::int32_t njk;      // requests, 0..300
  IArr<300> jkty;        // 0 density of strip 5, 1 density of orbital jkpair
  IArr<300> jkwhat;      // 1 J, 2 K
  IArr<300> jkrec;       // strip label of the result
  IArr<300> jkpair;      // orbital of a jkty 1 request
  IArr<300> jkpair2;     // second orbital index
};
static_assert(sizeof(JklistBlock) == (1 + 1500) * 4);
extern JklistBlock JKLIST;

// Control block, refilled at every call of the package entry (pool indices into bw).
struct AteictlBlock {
  std::int32_t iapcut;   // "apcut   "
  IArr<4> iaapr;         // the four parts of "aa pairs"
  std::int32_t itrunk;   // "trunk   "
  std::int32_t ntrunk;   // words of the trunk
  std::int32_t itrmark;  // first free trunk word
  std::int32_t idist;    // "dist tbl"
  std::int32_t mxprmk;   // most primitive shells on a representative atom
  std::int32_t mxshk;    // most shells on a representative atom
  std::int32_t npairk;   // mxshk (mxshk + 1) / 2
  std::int32_t nprimk;   // square of the largest contraction degree
  std::int32_t ncolden;  // columns of the density and output work arrays
  std::int32_t iden;     // "den ghgp"
  std::int32_t iaojk;    // "aojkghgp"
  std::int32_t idena;    // "denaghgp"
  std::int32_t iatjk;    // "atjkghgp"
  std::int32_t icvec;    // "cvecghgp"
  std::int32_t icold;    // "coldghgp"
  std::int32_t igradp;   // copy of igrad
  std::int32_t ifull4;
  double sqrt2;
  double sqrt12;
  double sqrt27;
};
extern AteictlBlock ATEICTL;

// Strip position, refilled by the drivers for every strip block.
struct StripposBlock {
  std::int32_t mxcomp;     // largest component count of a contracted shell
  std::int32_t iblk;       // current strip block
  std::int32_t iatlo;      // first and last atom of the current block
  std::int32_t iathi;
  IArr<MXBF> instrip;      // 1 when function g's column lies in the current block
  std::int32_t icoloff;    // columns of the blocks before the current one
};
extern StripposBlock STRIPPOS;

// Statistics: six totals, then six tables S(0:14, 0:14) by the two pair types of a batch.
struct IntstatBlock {
  RArr<6> total;
  RArr<15, 15, 6> stat;  // stat(tA + 1, tB + 1, k)
};
extern IntstatBlock INTSTAT;

// Boys-function table (0:10001, 0:16), filled by FNU(BOYSTAB.data(), 10000, 17). Not on the
// data file; order 16 serves quartets of four g shells.
struct BoystabBlock {
  RArr<10002, 17> tab;
  double& operator()(long g, long m) { return tab(g + 1, m + 1); }
  const double& operator()(long g, long m) const { return tab(g + 1, m + 1); }
  double* data() { return tab.data(); }
};
extern BoystabBlock BOYSTAB;

}  // namespace tarvex
