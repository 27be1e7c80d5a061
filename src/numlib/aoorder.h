// Per-level transformation tables of the data file: the AO-to-shell and shell-to-AO matrices
// (record 126) and the Cartesian expansions of the spherical components (record 125).
#pragma once
#include <cstdint>
#include <string_view>

namespace tarvex {

// Views of the tables (level code L = 1..9, n(L) = NCARTL(L) Cartesian components).
double& aosh_elem(std::int32_t pos);           // aosh(pos), pos = 1..4917
double& shao_elem(std::int32_t pos);           // shao(pos)
std::int32_t& iaosh(std::int32_t k, std::int32_t L);  // start of column k of level L (45 x 9)
double& xlm_elem(std::int32_t pos);            // xlm(pos)
std::int32_t& ixlm(std::int32_t k, std::int32_t L);   // start of spherical component k (17 x 9)

// opt (7 characters, exact): "getaosh", "putaosh", "getshao", "putshao"; x has leading
// dimension 45 and its n(L) x n(L) block is copied from or into the level-L matrix.
void MATZLM(std::string_view opt, const std::int32_t& L, double* x);
// opt "get..." or "put..." (first three characters): columns 1..2L-1 of x (leading dimension 45)
// hold the n(L) Cartesian coefficients of each spherical component.
void MATXLM(std::string_view opt, const std::int32_t& L, double* x);

}  // namespace tarvex
