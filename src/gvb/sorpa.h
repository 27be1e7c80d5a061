// The sorpa mode: the GVB initial guess from the converged orbitals of strip 6 and the GVB pair
// table, with the pair table preparation and its checks.
#pragma once
#include <cstdint>
#include <string_view>

#include "gvb/gvbstate.h"

namespace tarvex {

void SORPA();
// Input valence space: strips 8 (Cval), 19 (S Cval Cval' S) and 20 (S Cval).
void ZIDUNNO(const std::int32_t& nval);
void IDUNNO(const std::int32_t& nval, double* s, double* c, double* sc);
// Strip label := the nfb x nfb zero matrix (w an nfb x nfb work array).
void CLEARNXN(const std::int32_t& label, double* w);
// Orients, sorts and checks GVBPAIRS; sets GVBCOUNT and GVBATOM (not nvalat).
void PREPGVB();
void CHKLON1();
void CHKLON2();

// Bond pairs.
void GVBBOND(const std::int32_t& k, const std::int32_t& ngvb, double* w);
void GETNOS(const std::int32_t& k, const std::int32_t& ngvb, double* w);
void SETSGVB(const std::int32_t& n, const std::int32_t& ioff, double* w, double* c1, double* sc1);
// Lone pairs: natural orbitals from the atom block and its exchange operator.
void GVBLONE(const GvbcountBlock& cnt, const std::int32_t& k, const std::int32_t& ngvb, double* w);

// Projection, new core, merging and orthogonalisation.
void PROJCORE(const std::int32_t& np, const std::int32_t& nv, const std::int32_t& off, double* w, double* c1,
              double* c2);
void ORTHSYM1(const std::int32_t& m, const std::int32_t& off, double* w, double* c1, double* c2,
              std::string_view title);
void PROJCOR2(const std::int32_t& np, const std::int32_t& nv, const std::int32_t& off, double* w, double* c1,
              double* c2);
void RESETCOR(const std::int32_t& np, const std::int32_t& nv, const std::int32_t& nc, double* w, double* c1,
              double* c2);
void ORDRCOR(const std::int32_t& nc, double* w, double* c1, double* c2);
void MERGCOR(const std::int32_t& nv, const std::int32_t& nc, const std::int32_t& ninr, double* c1, double* c2);
void MERGGVB(double* w, double* c1);
void ORTHGVB(const std::int32_t& label, const std::int32_t& ncol, const std::int32_t& nlead, double* w,
             double* c1, double* c2);
void ORTHSYM2(const std::int32_t& m, const std::int32_t& off, double* w, double* c1, double* c2,
              std::string_view title);

}  // namespace tarvex
