// Entry of the two-electron-integral package: the Coulomb and exchange matrices of the request
// list JKLIST from the density under strip label 5, written under the requests' output labels.
#pragma once
#include <cstdint>

namespace tarvex {

// iacc 0: each result replaces what its label held; 1: the stored matrices are added to.
void ZGHGPINT(const std::int32_t& iacc);
// D (nfb x nfb) := J[D] (jkwhat 1) or K[D] (jkwhat 2), one-centre class; labels 5 and 10 are
// overwritten.
void JKATAN(double* d, const std::int32_t& jkwhat);
// The entry in its three parts: set-up (steps before the driver: tables, reordering, pool
// arrays, one-centre pair tables, cut-offs), the driver, and the release of the arrays. Test
// drivers of a single class run between ghgp_begin and ghgp_end.
struct GhgpCall {
  std::int64_t iden = 0, idena = 0, iaojk = 0, iatjk = 0, icvec = 0, icold = 0;
  double tu = 0, ts = 0;
};
void ghgp_begin(const std::int32_t& iacc, GhgpCall& call);
void ghgp_end(GhgpCall& call);
// Primitive-pair cut-offs: apcut(p1, K1, p2, K2) (mxprmk x nkind x mxprmk x nkind).
void SETAPCUT(const double& eps, double* apcut);
// Cut-offs of the two halves of an sp shell made equal (largest magnitude of the four).
void EQUIVAP(double* apcut, double* apcutt);

}  // namespace tarvex
