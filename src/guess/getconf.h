// High-spin configurations of n electrons in a shell of five spatial orbitals (ten spin
// orbitals, 2i - 1 = +i spin up, 2i = -i spin down), ranked by their single-determinant
// energy from one-electron, Coulomb and exchange values over the five orbitals.
#pragma once
#include <cstdint>

namespace tarvex {

constexpr std::int32_t kMaxConf = 252;  // C(10, 5)

// h, cj, ck: 5 x 5 column by column (only the diagonal of h is used). Prints the ranked table;
// iocc(1..10) := the pairs-first occupation of rank iconf (all 0 when there is no such rank).
// n outside 1..10 is fatal.
void GETCONF(const std::int32_t& n, const double* h, const double* cj, const double* ck,
             const std::int32_t& iconf, std::int32_t* iocc);
// Adds electron k to every configuration of conf (10 x 252, one column each); work the same.
void MKCONF(const std::int32_t& nso, std::int32_t& nconf, const std::int32_t& k, std::int32_t* conf,
            std::int32_t* work);
// Keep the configurations with no more spin-down than spin-up electrons / in which every
// spin-down electron is paired; tab(1..10) the signed spatial orbital of each spin orbital.
void RMSPND(const std::int32_t& nso, std::int32_t& nconf, const std::int32_t& n, std::int32_t* conf,
            std::int32_t* work, const std::int32_t* tab);
void RMCLOP(const std::int32_t& nso, std::int32_t& nconf, const std::int32_t& n, std::int32_t* conf,
            std::int32_t* work, const std::int32_t* tab);
// occ(1..n) signed spatial orbitals in spin-orbital order -> out with the pairs first.
void MKISOP(const std::int32_t* occ, std::int32_t* out, const std::int32_t& nso, const std::int32_t& n,
            std::int32_t& npair);

}  // namespace tarvex
